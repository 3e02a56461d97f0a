#pragma once
// A small demo database: twelve individuals of one family over three
// generations, with names, dates, marriages and notes, and a short text file
// to append to their notes with textloom.

#include <string_view>

namespace notescan {

inline constexpr std::string_view kSampleTextName = "SAMPLE.TXT";

// The RIN of the demo individual whose notes lie just below the line limit.
inline constexpr int kDemoNearLimitRin = 3;
// Its note line count.
inline constexpr long kDemoNearLimitLines = 700;

// Writes INDIV2.DAT, NAME2.DAT, MARR2.DAT, NOTES2.DAT and SAMPLE.TXT into
// `dir`, creating the directory when it does not exist. Refuses, before
// writing anything, when any of those files is there with content already:
// Failure(Open, path, EEXIST). Write failures are raised as the file layer
// raises them.
void writeDemoDatabase(std::string_view dir);

}  // namespace notescan
