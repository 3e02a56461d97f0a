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

Next confirmCandidate(app::Session& session, const SelectionValues& values,
                      const paf::IndividualRecord* scanned) {
  Console& c = session.console;
  paf::IndividualRecord person =
      scanned ? *scanned : paf::readIndividual(session.files.records(1), session.v.TargetRin);

  // Every text is built afresh from this record alone.
  std::string names = paf::personNameText(session.files.records(2), person);
  paf::DateText date = paf::birthOrChristeningText(person);
  std::string label =
      date.source == paf::DateSource::Christening && !date.text.empty() ? "Chr  : " : "Born : ";
  std::string family;
  if (paf::ownMarriageRecord(person) > 1 || paf::parentsMarriageRecord(person) > 1)
    family = buildFamilySummary(session, person);

  c.clear();
  printAt(c, {4, 10}, "RIN " + console::numberText(session.v.TargetRin), Colour::Bright);
  console::tabTo(c, 25);
  c.write(names);
  printAt(c, {5, 25}, label + date.text, Colour::Grey);
  printAt(c, {6, 25}, family);
  c.moveTo({10, 16});
  console::printHotKeyPrompt(c, {{"Is this the individual you want ["}, hot("Y"), {"/N] ? "}});
  console::errorBeep(c);

  Key answer = waitForKeyIn(session, "NnYy");
  if (answer.in("Yy")) return Next::Import;
  if (values.rinTyped()) {
    session.files.closeAll();
    return offerSearchAgain(session);
  }

  console::blankArea(c, {10, 15}, 40);
  c.moveTo({10, 24});
  console::printHotKeyPrompt(c, {{"<"}, hot("C"), {">ontinue or <"}, hot("Q"), {">uit ?"}});
  Key choice = waitForKeyIn(session, "CcQq");
  if (choice.in("Qq")) return Next::FinishedQuiet;
  console::blankArea(c, {10, 15}, 40);
  printAt(c, {10, 30}, "** SEARCHING **", Colour::Bright);
  c.setColour(Colour::Grey);
  return Next::ScanOn;
}

}  // namespace selection
