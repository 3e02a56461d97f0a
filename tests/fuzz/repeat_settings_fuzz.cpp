// The REPEAT.$$$ reader on arbitrary lines: it either refuses the line or
// reads eleven values that format back to a line it reads the same way.

#include <cstdlib>
#include <string_view>

#include "app/carry_over.h"
#include "paf/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string_view line(reinterpret_cast<const char*>(data), size);
  app::ImportSettings settings;
  try {
    settings = app::parseSettings(line);
  } catch (const paf::Failure&) {
    return 0;
  }
  std::string again = app::formatSettings(settings);
  app::ImportSettings reread = app::parseSettings(again);
  // NaN never equals itself; compare the text form instead.
  if (app::formatSettings(reread) != again) std::abort();
  return 0;
}
