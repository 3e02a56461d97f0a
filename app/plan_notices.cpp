/*
 * Reads the text, plans its import for a range of RINs and puts what the plan found to the user as
 * at most two questions. Damage throws before either is asked. The answer about repeats picks
 * which fit of the plan, with or without them, the second question is about. Both are drawn by one
 * routine that wraps sentences into a fixed block of rows, and a quit at either ends the import
 * and closes its files.
 */
#include "app/plan_notices.h"

#include <string>
#include <vector>

#include "app/file_numbers.h"
#include "import/import_plan.h"
#include "paf/database.h"
#include "paf/file_access.h"

namespace app {

using console::Colour;
using console::Console;
using console::hot;
using console::printAt;
namespace fn = app::file_number;

namespace {

constexpr console::Position kTitleAt{10, 29};
constexpr int kFirstMessageRow = 12;
constexpr int kLastMessageRow = 16;
constexpr int kMessageColumn = 10;
constexpr size_t kMessageWidth = 60;
constexpr console::Position kKeysAt{18, 15};

// A sentence of the plan as the screen writes it: a capital at the start
// and a full stop at the end.
std::string asSentence(std::string text) {
  if (!text.empty() && text[0] >= 'a' && text[0] <= 'z') text[0] = static_cast<char>(text[0] - 'a' + 'A');
  return text + ".";
}

// The sentences on rows 12 to 16, each broken between words to fit the
// width, an empty row between them.
void drawMessage(Console& c, const std::vector<std::string>& sentences) {
  int row = kFirstMessageRow;
  for (const std::string& sentence : sentences) {
    if (sentence.empty()) continue;
    // Here row already stands one below the last line printed, so a first sentence on rows 12 and
    // 13 puts the next on row 15.
    if (row > kFirstMessageRow) ++row;
    std::string line;
    size_t at = 0;
    while (at < sentence.size() && row <= kLastMessageRow) {
      size_t end = sentence.find(' ', at);
      if (end == std::string::npos) end = sentence.size();
      const std::string word = sentence.substr(at, end - at);
      // A line of 55 characters and a word of 5 would need 61 with the space, so the line is
      // printed first. A word longer than the width is not split.
      if (!line.empty() && line.size() + 1 + word.size() > kMessageWidth) {
        printAt(c, {row++, kMessageColumn}, line, Colour::Grey);
        line.clear();
      }
      line += (line.empty() ? "" : " ") + word;
      at = end + 1;
    }
    if (!line.empty() && row <= kLastMessageRow) printAt(c, {row++, kMessageColumn}, line, Colour::Grey);
  }
}

console::Key notice(Console& c, const std::vector<std::string>& sentences,
                    std::initializer_list<console::PromptPiece> keys) {
  c.clear();
  printAt(c, kTitleAt, "***  NOTE  ***", Colour::Bright);
  drawMessage(c, sentences);
  c.moveTo(kKeysAt);
  console::printHotKeyPrompt(c, keys);
  c.newLine();
  const console::Key key = console::waitForKey(c);
  c.setColour(Colour::Grey);
  c.clear();
  return key;
}

std::string repeatSentence(const importer::ImportPlan& plan, const std::vector<importer::PlanTarget>& targets,
                           long lines) {
  if (plan.targets == 1)
    return "the notes of RIN " + std::to_string(targets.front().rin) + " already end with " +
           (lines == 1 ? std::string("this line") : "these " + importer::groupedNumber(lines) + " lines");
  return importer::repeatCountText(static_cast<long>(plan.repeats.size()), plan.targets, lines);
}

SessionState quitAtNotice(Session& s) {
  s.endImport();
  s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  return SessionState::Terminated;
}

}  // namespace

std::optional<SessionState> planImportScreens(Session& s, paf::Rin first, paf::Rin last) {
  std::vector<importer::PlanText> texts;
  {
    paf::LineReader text(s.v.TextPath, paf::NameMatch::IgnoringCase, s.textReading);
    texts.push_back(importer::readPlanText(text));
  }
  std::vector<importer::PlanTarget> targets;
  // The position in this list is what plan.repeats holds: with first 5, index 2 stands for RIN 7.
  for (paf::Rin rin = first; rin <= last; ++rin) targets.push_back({rin, 0});
  // The import's start makes the note file check again when another
  // program wrote the files while a prompt waited.
  const importer::ImportPlan plan =
      importer::planImportIn(s.v.DbDir, texts, targets, {.noteFileCheck = true});
  if (auto damaged = importer::damageFailure(plan, paf::databasePath(s.v.DbDir, paf::PafFile::Notes)))
    throw *damaged;

  // An empty set, unlike no set, says that a plan was made and passes nobody over.
  s.passOver.emplace();
  bool skipping = false;
  if (!plan.repeats.empty()) {
    const console::Key key = notice(
        s.console, {asSentence(repeatSentence(plan, targets, texts.front().addedLines))},
        {{"Do you want to <"}, hot("S"), {">kip, <"}, hot("A"), {">dd again or <"}, hot("Q"), {">uit ?"}});
    if (key.in("Ss")) {
      skipping = true;
      for (size_t i : plan.repeats) s.passOver->insert(targets[i].rin);
    } else if (!key.in("Aa")) {
      // Any key but S or A quits, Enter included, so a stray key adds nothing.
      return quitAtNotice(s);
    }
  }
  // The fit has to match the RINs that will really be written, so it follows the answer about
  // repeats.
  const importer::ImportFit& fit = skipping ? plan.skippingRepeats : plan.everyTarget;
  if (fit.cutShort()) {
    const std::string full = importer::noteFileFullText(fit, plan.targets);
    const std::string limit = importer::lineLimitText(fit, plan.targets);
    // An empty text stays empty, as asSentence would make it a lone full stop; drawMessage then
    // passes it over without using a row.
    const console::Key key =
        notice(s.console, {full.empty() ? full : asSentence(full), limit.empty() ? limit : asSentence(limit)},
               {{"Do you want to <"}, hot("P"), {">roceed or <"}, hot("Q"), {">uit ?"}});
    if (!key.in("Pp")) return quitAtNotice(s);
  }
  return std::nullopt;
}

}  // namespace app
