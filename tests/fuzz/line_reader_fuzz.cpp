// The text-file line reader on arbitrary bytes, against a model of its rules
// that holds the whole text in memory: the kind of the text, every line, the
// length of a line in characters, the line limit, and the failure of a read
// at the end. The reader is built with a window of TEXTLOOM_LINE_WINDOW
// bytes, so that its ends fall inside the inputs. An input longer than the
// window gets a number of its own in front: what the reader remembers of the
// long text before is never taken for this one, and a second reader of the
// same file must take it.

#include <cerrno>
#include <cstdlib>
#include <string>
#include <vector>

#include "fuzz_file.h"
#include "paf/code_page.h"
#include "paf/failure.h"
#include "paf/file_access.h"

namespace {

constexpr size_t kWindow = TEXTLOOM_LINE_WINDOW;
constexpr size_t kLimit = 64;

struct Model {
  paf::TextKind kind;
  std::vector<std::string> lines;
};

Model modelOf(const std::string& file) {
  std::string text;  // up to the first Ctrl-Z, without NULs
  for (char ch : file.substr(0, file.find('\x1A')))
    if (ch != 0) text += ch;
  Model m;
  bool above127 = false;
  for (char ch : text) above127 = above127 || static_cast<unsigned char>(ch) > 127;
  m.kind.unixLineEnds = text.find('\r') == std::string::npos && text.find('\n') != std::string::npos;
  m.kind.utf8 = above127 && paf::isValidUtf8(text);
  if (m.kind.utf8 && text.starts_with("\xEF\xBB\xBF")) text.erase(0, 3);
  for (size_t i = 0; i < text.size();) {
    std::string line;
    bool afterLineFeed = false;
    while (i < text.size()) {
      char b = text[i++];
      if (m.kind.unixLineEnds ? b == '\n' : b == '\r' && !afterLineFeed) {
        if (!m.kind.unixLineEnds && i < text.size() && text[i] == '\n') ++i;
        break;
      }
      line += b;
      afterLineFeed = b == '\n';
    }
    m.lines.push_back(line);
  }
  return m;
}

size_t charactersOf(const std::string& line, bool utf8) {
  if (!utf8) return line.size();
  size_t n = 0;
  for (char ch : line) n += (static_cast<unsigned char>(ch) & 0xC0) != 0x80;
  return n;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string file(reinterpret_cast<const char*>(data), size);
  const bool longText = size >= kWindow;
  if (longText) {
    static unsigned long version = 0;
    file.insert(0, std::to_string(++version) + "x");
  }
  const Model model = modelOf(file);
  const std::string path =
      fuzzing::asFile("text.txt", reinterpret_cast<const uint8_t*>(file.data()), file.size());
  paf::LineReader reader(path);
  const paf::TextKind kind = reader.kind();
  if (kind.unixLineEnds != model.kind.unixLineEnds || kind.utf8 != model.kind.utf8) std::abort();
  if (longText) {
    const paf::TextKind again = paf::LineReader(path).kind();
    if (again.unixLineEnds != kind.unixLineEnds || again.utf8 != kind.utf8) std::abort();
  }
  for (size_t i = 0; i < model.lines.size(); ++i) {
    const std::string& expected = model.lines[i];
    if (reader.atEnd()) std::abort();
    if (i % 3 == 2) {
      if (reader.skipLine() != charactersOf(expected, kind.utf8)) std::abort();
      continue;
    }
    try {
      if (reader.readLine(kLimit) != expected || expected.size() > kLimit) std::abort();
    } catch (const paf::Failure& f) {
      // a line over the limit: consumed all the same
      if (expected.size() <= kLimit || f.error() != EFBIG) std::abort();
    }
  }
  if (!reader.atEnd()) std::abort();
  try {
    reader.readLine();
    std::abort();  // reading at the end must fail
  } catch (const paf::Failure&) {
  }
  return 0;
}
