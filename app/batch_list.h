#pragma once
// The list of a batch, `textloom add --batch LIST DIR`: one line an
// individual and a text file, either
//
//   RIN FILE                          12 letters/smith-1883.txt
//   SURNAME, Given[ Second]<TAB>FILE  SMITH, John Henry<TAB>letters/smith.txt
//
// FILE relative to the folder of LIST (or absolute); empty lines and lines
// whose first character other than a blank is '#' are passed over. A line
// ends at a carriage return or a line feed, as a text file's lines do.

#include <string>
#include <string_view>
#include <vector>

#include "app/command_line.h"

namespace app {

struct BatchLine {
  int line = 0;      // its number in LIST, from 1
  long rin = 0;      // given by its RIN, or 0: by its name
  AddRequest name;   // by its name: lastName, firstName, secondName
  std::string file;  // as LIST gives it
  std::string path;  // as the file layer takes it
};

struct BatchProblem {
  int line = 0;
  std::string what;
};

struct BatchList {
  std::vector<BatchLine> lines;
  std::vector<BatchProblem> problems;  // lines that are neither form
};

// The lines of the list file `listPath` (a path of this system). A list
// that cannot be read raises paf::Failure.
BatchList readBatchList(const std::string& listPath);

}  // namespace app
