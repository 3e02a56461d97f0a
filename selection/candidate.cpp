#include "selection/candidate.h"

#include "console/console.h"
#include "paf/date.h"
#include "paf/names.h"
#include "selection/family_summary.h"

namespace selection {

using console::Colour;
using console::Console;
using console::hot;
using console::Key;
using console::printAt;

std::optional<Choice> confirmCandidate(const Selection& s, const SelectionValues& values,
                                       const paf::IndividualRecord* scanned) {
  namespace fn = paf::file_number;
  Console& c = s.console;
  paf::IndividualRecord person =
      scanned ? *scanned
              : paf::readIndividual(s.files.records(fn::kSelectionIndividuals), paf::wholeRin(s.rin));

  // Every text is built afresh from this record alone.
  std::string names = paf::personNameText(s.files.records(fn::kSelectionNames), person);
  paf::DateText date = paf::birthOrChristeningText(person);
  std::string label =
      date.source == paf::DateSource::Christening && !date.text.empty() ? "Chr  : " : "Born : ";
  std::string family;
  if (paf::ownMarriageRecord(person) > 1 || paf::parentsMarriageRecord(person) > 1)
    family = buildFamilySummary(s, person);

  c.clear();
  printAt(c, {4, 10}, "RIN " + console::numberText(s.rin), Colour::Bright);
  console::tabTo(c, 25);
  c.write(names);
  printAt(c, {5, 25}, label + date.text, Colour::Grey);
  printAt(c, {6, 25}, family);
  c.moveTo({10, 16});
  console::printHotKeyPrompt(c, {{"Is this the individual you want ["}, hot("Y"), {"/N] ? "}});
  console::errorBeep(c);

  Key answer = console::waitForKeyIn(c, "NnYy", s.lastKey);
  if (answer.in("Yy")) return Choice::Chosen;
  if (values.rinTyped()) {
    s.files.closeAll();
    return offerSearchAgain(s);
  }

  console::blankArea(c, {10, 15}, 40);
  c.moveTo({10, 24});
  console::printHotKeyPrompt(c, {{"<"}, hot("C"), {">ontinue or <"}, hot("Q"), {">uit ?"}});
  Key choice = console::waitForKeyIn(c, "CcQq", s.lastKey);
  if (choice.in("Qq")) return Choice::QuitHere;
  console::blankArea(c, {10, 15}, 40);
  printAt(c, {10, 30}, "** SEARCHING **", Colour::Bright);
  c.setColour(Colour::Grey);
  return std::nullopt;
}

}  // namespace selection
