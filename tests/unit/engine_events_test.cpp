// The note append engine as a program without screens uses it: a database
// opened on a directory, a text file and a RIN in; the events of the run and
// its result out.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "import/engine.h"
#include "support/notes_integrity.h"
#include "support/paf_builder.h"
#include "support/temp_dir.h"

using namespace testing_support;

namespace {

// The events of a run as one line: "1 2 limit closing".
class RecordedEvents : public importer::ImportEvents {
 public:
  void lineRead(long n) override { add(std::to_string(n)); }
  void lineLimitReached() override { add("limit"); }
  void noteFileFull() override { add("full"); }
  void closingNotes() override { add("closing"); }
  std::string seen;

 private:
  void add(const std::string& e) { seen += (seen.empty() ? "" : " ") + e; }
};

std::vector<std::string> numbered(int n) {
  std::vector<std::string> lines;
  for (int i = 1; i <= n; ++i) lines.push_back("line " + std::to_string(i));
  return lines;
}

// RIN 1 with these note lines, the text file TEXT.TXT with `text`.
void writeFiles(const TempDir& dir, const std::vector<std::string>& notes, const std::string& text,
                long highestNoteRecord = 0) {
  PafBuilder db;
  db.person(Person{});
  if (!notes.empty()) db.notes(1, notes);
  if (highestNoteRecord > 0) db.highestNoteRecord(highestNoteRecord);
  db.write(dir.path());
  writeFile(dir / "TEXT.TXT", text);
}

TEST(EngineEvents, EachRunReportsItsLinesItsEndAndWhatItDid) {
  struct Case {
    const char* name;
    int existingLines;  // plain lines already in RIN 1's notes (0: no notes)
    int textLines;
    long highestNoteRecord;  // 0: as the builder leaves it
    std::string events;
    importer::RunEnd end;
    long linesRead;
    std::vector<std::string> linesAfter;  // RIN 1's note lines after a run to the end of the text
  };
  const Case cases[] = {
      {"three lines into new notes",
       0,
       3,
       0,
       "1 2 3 closing",
       importer::RunEnd::EndOfText,
       3,
       {"", "line 1", "line 2", "line 3"}},
      {"an empty text file", 0, 0, 0, "closing", importer::RunEnd::EndOfText, 0, {}},
      {"the limit: 702 lines there, the third read is dropped",
       702,
       5,
       0,
       "1 2 limit closing",
       importer::RunEnd::LineLimit,
       3,
       {}},
      {"no record left for new notes", 0, 2, 32767, "full", importer::RunEnd::NoteFileFull, 0, {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    std::string text;
    for (const auto& line : numbered(c.textLines)) text += line + "\r\n";
    writeFiles(dir, numbered(c.existingLines), text, c.highestNoteRecord);
    const DatabaseImage before = DatabaseImage::of(dir.path());

    RecordedEvents events;
    importer::ImportResult result;
    {
      paf::Database database(dir.typed());
      paf::LineReader reader(dir.typed() + "TEXT.TXT");
      result = importer::appendTextToNotes(database, reader, 1, events);
    }
    EXPECT_EQ(events.seen, c.events);
    EXPECT_STREQ(importer::runEndName(result.end), importer::runEndName(c.end));
    EXPECT_EQ(result.linesRead, c.linesRead);
    EXPECT_EQ(result.existingLines, c.existingLines);
    const DatabaseImage after = DatabaseImage::of(dir.path());
    if (c.end == importer::RunEnd::EndOfText) {
      EXPECT_EQ(noteLinesOf(after.notes, noteLinkOf(after.indiv, 1)), c.linesAfter);
    }
    if (c.end == importer::RunEnd::NoteFileFull) {
      EXPECT_EQ(after.notes, before.notes) << "nothing written";
    } else {
      EXPECT_EQ(importFaults(before, after, {1}), "");
    }
  }
}

TEST(EngineEvents, AFailedRunIsRolledBackBeforeTheFailureLeaves) {
  TempDir dir;
  // The second line is not text: the run fails after it has written.
  writeFiles(dir, {"Old"}, "New\r\n" + std::string(40000, 'x') + "\r\n");
  const DatabaseImage before = DatabaseImage::of(dir.path());
  RecordedEvents events;
  {
    paf::Database database(dir.typed());
    paf::LineReader reader(dir.typed() + "TEXT.TXT");
    paf::Transaction journal(dir.typed(), paf::Transaction::Scope::OneIndividual, 1, 1);
    try {
      importer::appendTextToNotes(database, reader, 1, events, &journal);
      ADD_FAILURE() << "no failure";
    } catch (const paf::Failure& f) {
      EXPECT_EQ(f.operation(), paf::Operation::ReadLine);
      EXPECT_EQ(f.category(), paf::Category::TooLarge);
      // Undone already, while the journal is still in the caller's hands.
      EXPECT_EQ(DatabaseImage::of(dir.path()).notes, before.notes);
    }
  }
  EXPECT_EQ(events.seen, "1");
  EXPECT_FALSE(std::filesystem::exists(dir / std::string(paf::kJournalName)));
}

}  // namespace
