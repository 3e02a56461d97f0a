// The text-file line reader on arbitrary bytes: lines never hold a NUL, the
// reader always reaches the end, and a line limit is kept.

#include <cstdlib>

#include "fuzz_file.h"
#include "paf/failure.h"
#include "paf/file_access.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string path = fuzzing::asFile("text.txt", data, size);
  paf::LineReader reader(path);
  size_t consumed = 0;
  size_t lines = 0;
  while (!reader.atEnd()) {
    try {
      std::string line = reader.readLine(64);
      if (line.size() > 64 || line.find('\0') != std::string::npos) std::abort();
      consumed += line.size();
    } catch (const paf::Failure&) {
      // a line over the limit: consumed all the same
    }
    if (++lines > size + 1) std::abort();  // every line takes at least one byte
  }
  if (consumed > size) std::abort();
  try {
    reader.readLine();
    std::abort();  // reading at the end must fail
  } catch (const paf::Failure&) {
  }
  return 0;
}
