#pragma once
// The database and text file of the tests that stop an import at every point
// (a killed process, a power cut) and recover it: RIN 1 with notes over two
// records, RIN 2 without notes, RIN 3 with notes whose text ends in a second
// half; a text longer than two note records hold.

#include <initializer_list>
#include <string>

#include "support/paf_builder.h"
#include "support/temp_dir.h"

namespace testing_support {

// A builder holding one individual of each surname, RIN 1 upward.
PafBuilder withPeople(std::initializer_list<const char*> surnames);

inline constexpr int kRecoveryIndividuals = 3;
PafBuilder recoveryDatabase();
std::string recoveryText();
// The database and the text as text.txt in dir.
void writeRecoveryScenario(const TempDir& dir);
// Three individuals whose notes each end in a last record with room for the
// one-line text of text.txt.
void writeFitsLastRecord(const TempDir& dir);

}  // namespace testing_support
