/*
 * Builds the databases and import texts of the recovery tests; both scenarios start from
 * withPeople and are written into the caller's directory.
 */
#include "support/recovery_scenario.h"

namespace testing_support {

PafBuilder withPeople(std::initializer_list<const char*> surnames) {
  PafBuilder b;
  for (const char* surname : surnames) {
    Person p;
    p.surname = surname;
    b.person(p);
  }
  return b;
}

PafBuilder recoveryDatabase() {
  PafBuilder b = withPeople({"Abel", "Baker", "Cole"});
  const std::string o60(60, 'o');
  b.notes(1, {o60, o60, o60, "the end of the old notes"});
  b.notes(3, {std::string(150, 'c')});
  // Set after the notes, since notes() stores above the highest record in use: an earlier 5 would
  // move them up.
  b.highestNoteRecord(5);
  return b;
}

std::string recoveryText() {
  std::string text;
  // Each line is 38 characters plus CR LF, 40 bytes, so the nine make 360.
  for (int i = 0; i < 9; ++i) text += "A line of the imported text, number " + std::to_string(i) + ".\r\n";
  return text;
}

void writeRecoveryScenario(const TempDir& dir) {
  recoveryDatabase().write(dir.path());
  writeFile(dir / "text.txt", recoveryText());
}

void writeFitsLastRecord(const TempDir& dir) {
  PafBuilder b = withPeople({"Abel", "Baker", "Cole"});
  for (int rin = 1; rin <= 3; ++rin) b.notes(rin, {"old"});
  b.write(dir.path());
  writeFile(dir / "text.txt", "new\r\n");
}

}  // namespace testing_support
