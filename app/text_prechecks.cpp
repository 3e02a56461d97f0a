/*
 * Puts what the importer finds in a text file before the user ahead of the import, one screen per
 * finding, and reports whether to go on. runTextPrechecks opens the file and hands it to answer,
 * which asks the importer for its findings, shows a warning or notice where one applies and stops
 * at the first refusal. The drawing functions print and wait for a key; answer keeps that key in
 * LastKey and decides what it means. The chosen reading of the bytes stays in the session's
 * textReading, and the outcome decides which files are closed at the end.
 */
#include "app/text_prechecks.h"

#include <cstdint>
#include <string>
#include <string_view>

#include "app/file_numbers.h"
#include "import/prechecks.h"
#include "import/text_reading.h"
#include "paf/notes.h"

namespace app {

using console::Colour;
using console::Console;
using console::hot;
using console::printAt;
namespace fn = app::file_number;

namespace {

// The warning names the limit as fixed text.
static_assert(paf::kNoteLineLimit == 704);

// P in either case goes on; every other key counts as a refusal, so the Q that the prompts offer
// needs no test of its own.
bool isProceed(const console::Key& key) { return key.in("Pp"); }

// The size warning on a cleared screen; returns the key that answers it.
console::Key sizeWarning(Console& c, uint64_t length) {
  c.clear();
  printAt(c, {9, 30}, "*** WARNING ***", Colour::Bright);
  printAt(c, {11, 12}, "The file you are importing is ", Colour::Grey);
  console::print(c, console::numberText(static_cast<double>(length)), Colour::Bright);
  console::print(c, " bytes long.", Colour::Grey);
  printAt(c, {12, 12}, "If the total of lines in the text you are adding and");
  printAt(c, {13, 12}, "the lines already in this individuals note pad are");
  printAt(c, {14, 12}, "more than ");
  console::print(c, "704 ", Colour::Bright);
  console::print(c, "then input will terminate with ", Colour::Grey);
  printAt(c, {15, 12}, "the input of line number ");
  console::print(c, "704", Colour::Bright);
  console::print(c, ".", Colour::Grey);
  c.moveTo({18, 20});
  printHotKeyPrompt(c, {{"Do you want to <"}, hot("P"), {">roceed or <"}, hot("Q"), {">uit ?"}});
  c.newLine();
  return console::waitForKey(c);
}

// The long-line notice, drawn over what the screen holds; returns the key
// that answers it.
console::Key longLineNotice(Console& c) {
  console::errorBeep(c);
  console::errorBeep(c);
  // Row 10 alone is blanked, in columns 15 to 54. A STANDBY line left in row 12, columns 27 to 41,
  // is overprinted by the 45 characters that start at column 15.
  console::blankArea(c, {10, 15}, 40);
  printAt(c, {10, 29}, "***  NOTE  ***", Colour::Bright);
  printAt(c, {12, 15}, "Your lines are more than 80 characters long !", Colour::Grey);
  printAt(c, {13, 14}, "Proper display formatting in PAF may not occur !");
  c.moveTo({15, 18});
  printHotKeyPrompt(c, {{"Do you want to <"}, hot("P"), {">roceed or <"}, hot("Q"), {">uit "}});
  c.newLine();
  return console::waitForKey(c);
}

// The notices that follow the long-line notice stand in rows 10 to 18, over
// what the screen holds: they are blanked before one is drawn and after it
// is answered.
void blankNoticeRows(Console& c) {
  for (int row = 10; row <= 18; ++row) console::blankArea(c, {row, 1}, 80);
}

// Common start of the notices in rows 10 to 18. The blanking must come before the title, which
// stands in row 10, and Grey is set last because the callers print their lines without naming a
// colour.
void noticeTitle(Console& c) {
  console::errorBeep(c);
  console::errorBeep(c);
  blankNoticeRows(c);
  printAt(c, {10, 29}, "***  NOTE  ***", Colour::Bright);
  c.setColour(Colour::Grey);
}

// The prompt stands in row 18, the last row blankNoticeRows covers, so it goes away together with
// the notice.
console::Key proceedOrQuit(Console& c) {
  c.moveTo({18, 18});
  printHotKeyPrompt(c, {{"Do you want to <"}, hot("P"), {">roceed or <"}, hot("Q"), {">uit "}});
  c.newLine();
  return console::waitForKey(c);
}

// The notice for a file that begins as a document that is no plain text.
console::Key notPlainTextNotice(Console& c, std::string_view kind) {
  noticeTitle(c);
  printAt(c, {12, 15}, "Your file is not a plain text file !");
  printAt(c, {13, 15}, "Its first bytes are those of " + std::string(kind) + ".");
  printAt(c, {14, 15}, "Save it as plain text to import its words.");
  return proceedOrQuit(c);
}

// One reading of the reading notice: its key, its name and the sample line.
void readingRow(Console& c, int row, const char* key, std::string_view name, std::string_view sample) {
  // The widths fill the row exactly: "<" in column 3, the one-character key in 4, the label of 2 +
  // 29 characters in 5 to 35 and the sample in 36 to 80. A longer name would be cut by the resize;
  // the longest in use has 28 characters.
  constexpr int kNameWidth = 29;
  constexpr size_t kSampleWidth = 45;  // to the last column
  c.moveTo({row, 3});
  console::print(c, "<", Colour::Grey);
  console::print(c, key, Colour::Bright);
  std::string label = "> " + std::string(name);
  label.resize(kNameWidth + 2, ' ');
  console::print(c, label, Colour::Grey);
  console::print(c, sample.substr(0, kSampleWidth), Colour::Bright);
  c.setColour(Colour::Grey);
}

// The reading notice: the first line with a byte that is not UTF-8 under
// each reading, each with its key.
console::Key readingNotice(Console& c, const importer::TextCheck& check,
                           const importer::ReadingSample& sample) {
  noticeTitle(c);
  printAt(c, {12, 15},
          "Your file holds " + std::to_string(check.notUtf8) +
              (check.notUtf8 == 1 ? " byte above 127 that is" : " bytes above 127 that are") +
              " not UTF-8 !");
  printAt(c, {13, 15}, "Line " + std::to_string(sample.line) + ", the first with one, would be stored as:");
  readingRow(c, 14, "D", "DOS code page 437", sample.codePage437);
  // This label and readingOf both go by mostlyUtf8, so W chooses the reading it is shown with;
  // change them together.
  readingRow(c, 15, "W", check.mostlyUtf8 ? "UTF-8, the rest Windows-1252" : "Windows-1252 or Latin-1",
             sample.windows1252);
  readingRow(c, 16, "R", "remove them", sample.removed);
  c.moveTo({18, 18});
  printHotKeyPrompt(
      c,
      {{"Choose <"}, hot("D"), {">, <"}, hot("W"), {"> or <"}, hot("R"), {">, or <"}, hot("Q"), {">uit "}});
  c.newLine();
  return console::waitForKey(c);
}

// The notice of the characters a text read as Unicode drops.
console::Key droppedNotice(Console& c, const importer::DroppedCharacters& dropped) {
  noticeTitle(c);
  const bool one = dropped.count == 1;
  printAt(c, {12, 15},
          std::to_string(dropped.count) +
              (one ? " character of your file has" : " characters of your file have") +
              " no place in PAF's notes:");
  printAt(c, {13, 15},
          std::string(one ? "it" : "they") + " will be dropped. The first, in line " +
              std::to_string(dropped.firstLine) + ":");
  std::string shown;
  // The two-space separator is left out only while shown is still empty, that is, before the first
  // character.
  for (char32_t ch : dropped.first) shown += (shown.empty() ? "" : "  ") + importer::codePointText(ch);
  printAt(c, {14, 15}, shown);
  return proceedOrQuit(c);
}

// The reading that the answer to the reading notice chooses; AsFound for a
// quit.
paf::TextReading readingOf(const console::Key& key, const importer::TextCheck& check) {
  // AsFound doubles as the sign of a quit, which answer tests for, so no offered key may map to
  // it.
  if (key.in("Dd")) return paf::TextReading::CodePage437;
  if (key.in("Ww"))
    return check.mostlyUtf8 ? paf::TextReading::Utf8Windows1252 : paf::TextReading::Windows1252;
  if (key.in("Rr")) return paf::TextReading::Remove;
  return paf::TextReading::AsFound;
}

// The key is stored before it is tested, so LastKey also holds a refusing key, and a later notice
// overwrites an earlier answer. Refusing the size warning gives QuitQuiet; refusing any other
// notice gives QuitTerminated.
PrecheckOutcome answer(Session& s, paf::LineReader& text) {
  const importer::TextCheck check = importer::checkText(text);
  Console& c = s.console;
  if (!check.notPlainText.empty()) {
    const console::Key key = notPlainTextNotice(c, check.notPlainText);
    s.v.LastKey = key;
    if (!isProceed(key)) return PrecheckOutcome::QuitTerminated;
    blankNoticeRows(c);
  }
  if (check.large) {
    const console::Key key = sizeWarning(c, check.size);
    s.v.LastKey = key;
    if (!isProceed(key)) return PrecheckOutcome::QuitQuiet;
    // Clears columns 10 to 69 of the rows the warning used, then leaves STANDBY on the screen
    // while the remaining checks run.
    for (int row = 8; row <= 18; ++row) console::blankArea(c, {row, 10}, 60);
    printAt(c, {12, 27}, "**  STANDBY  **", Colour::Bright);
  }
  if (check.longLine) {
    const console::Key key = longLineNotice(c);
    s.v.LastKey = key;
    if (!isProceed(key)) return PrecheckOutcome::QuitTerminated;
    // Just the four rows the long-line notice wrote, in columns 10 to 64; its longest line ends in
    // column 61.
    for (int row : {10, 12, 13, 15}) console::blankArea(c, {row, 10}, 55);
  }
  // Points at the text as found unless a reading is chosen below. Reopening uses the same file
  // number, so from then on the code goes through reader and no longer through text.
  paf::LineReader* reader = &text;
  if (check.needsReading) {
    const importer::ReadingSample sample = importer::readingSample(text);
    const console::Key key = readingNotice(c, check, sample);
    s.v.LastKey = key;
    s.textReading = readingOf(key, check);
    if (s.textReading == paf::TextReading::AsFound) return PrecheckOutcome::QuitTerminated;
    blankNoticeRows(c);
    // The text as the import will read it.
    reader =
        &s.files.openLineInput(fn::kPrecheckText, s.v.TextPath, paf::NameMatch::IgnoringCase, s.textReading);
  }
  // Comes last because what is dropped depends on the reading chosen above; it also runs when no
  // reading had to be chosen.
  const importer::DroppedCharacters dropped = importer::droppedCharacters(*reader);
  if (dropped.count > 0) {
    const console::Key key = droppedNotice(c, dropped);
    s.v.LastKey = key;
    if (!isProceed(key)) return PrecheckOutcome::QuitTerminated;
    blankNoticeRows(c);
  }
  return PrecheckOutcome::Proceed;
}

}  // namespace

// A new outcome needs a row in the table, otherwise its name comes out as "?".
const char* outcomeName(PrecheckOutcome outcome) {
  struct Named {
    PrecheckOutcome outcome;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {PrecheckOutcome::Proceed, "Proceed"},
      {PrecheckOutcome::QuitQuiet, "QuitQuiet"},
      {PrecheckOutcome::QuitTerminated, "QuitTerminated"},
  };
  for (const Named& n : kNames)
    if (n.outcome == outcome) return n.name;
  return "?";
}

// The reading is reset first so that a choice made for an earlier file does not carry over.
// Closing goes by file number, so it also fits a text that answer has reopened; after Proceed or
// QuitQuiet only that file is closed.
PrecheckOutcome runTextPrechecks(Session& s) {
  s.textReading = paf::TextReading::AsFound;
  paf::LineReader& text = s.files.openLineInput(fn::kPrecheckText, s.v.TextPath);
  PrecheckOutcome outcome = answer(s, text);
  if (outcome == PrecheckOutcome::QuitTerminated)
    s.files.close({fn::kImportIndividuals, fn::kImportNotes, fn::kImportText});
  else
    s.files.close({fn::kPrecheckText});
  return outcome;
}

}  // namespace app
