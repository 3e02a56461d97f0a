/*
 * Builds the three texts that describe one individual and puts them on screen with a yes/no
 * question. The texts are gathered before the screen is cleared, so file reading comes first and
 * drawing after. The answer either ends the selection with a Picked or, during a name scan, comes
 * back empty so that the scan moves on.
 */
#include "selection/candidate.h"

#include "console/console.h"
#include "paf/date.h"
#include "paf/names.h"
#include "selection/family_summary.h"
#include "selection/file_numbers.h"

namespace selection {

using console::Colour;
using console::Console;
using console::hot;
using console::Key;
using console::printAt;

CandidateText candidateText(paf::FileTable& files, std::string_view marrPath,
                            const paf::IndividualRecord& person) {
  // Every text is built afresh from this record alone.
  CandidateText t;
  t.names = paf::personNameText(files.records(file_number::kSelectionNames), person);
  paf::DateText date = paf::birthOrChristeningText(person);
  // A christening without a date text is labelled "Born : " with nothing after it.
  t.date =
      (date.source == paf::DateSource::Christening && !date.text.empty() ? "Chr  : " : "Born : ") + date.text;
  // With both records at 1 or below, chooseRelative would find nobody, so MARR2.DAT is not opened
  // at all.
  if (paf::ownMarriageRecord(person) > 1 || paf::parentsMarriageRecord(person) > 1)
    t.family = buildFamilySummary(files, marrPath, person);
  return t;
}

std::optional<Picked> confirmCandidate(const Selection& s, const SelectionValues& values, double rin,
                                       const paf::IndividualRecord* scanned) {
  namespace fn = file_number;
  Console& c = s.console;
  paf::IndividualRecord person =
      scanned ? *scanned
              : paf::readIndividual(s.files.records(fn::kSelectionIndividuals), paf::wholeRin(rin));
  CandidateText text = candidateText(s.files, s.marrPath, person);

  c.clear();
  printAt(c, {4, 10}, "RIN " + console::numberText(rin), Colour::Bright);
  console::tabTo(c, 25);
  c.write(text.names);
  printAt(c, {5, 25}, text.date, Colour::Grey);
  printAt(c, {6, 25}, text.family);
  c.moveTo({10, 16});
  console::printHotKeyPrompt(c, {{"Is this the individual you want ["}, hot("Y"), {"/N] ? "}});
  console::errorBeep(c);

  Key answer = console::waitForKeyIn(c, "NnYy");
  if (answer.in("Yy")) return Picked{Choice::Chosen, rin, answer};
  // Only a typed RIN may close the files here: during a name scan, scanNamed still reads from the
  // open INDIV2.DAT.
  if (values.rinTyped()) {
    s.files.closeAll();
    return offerSearchAgain(s, rin);
  }

  console::blankArea(c, {10, 15}, 40);
  c.moveTo({10, 24});
  console::printHotKeyPrompt(c, {{"<"}, hot("C"), {">ontinue or <"}, hot("Q"), {">uit ?"}});
  Key choice = console::waitForKeyIn(c, "CcQq");
  if (choice.in("Qq")) return Picked{Choice::QuitHere, rin, choice};
  console::blankArea(c, {10, 15}, 40);
  printAt(c, {10, 30}, "** SEARCHING **", Colour::Bright);
  // Grey stays in force for the not-found line that searchByName prints once the scan runs out.
  c.setColour(Colour::Grey);
  // The visitor in searchByName turns this into true, and scanNamed goes on to the next record.
  return std::nullopt;
}

}  // namespace selection
