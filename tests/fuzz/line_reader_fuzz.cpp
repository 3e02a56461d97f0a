// The text-file line reader on arbitrary bytes, against a model of its rules
// that holds the whole text in memory: the kind of the text (its bytes above
// 127 and those that are not UTF-8, a UTF-16 file decoded), every line, the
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

Model modelOf(std::string file) {
  Model m;
  // A UTF-16 byte-order mark: the file is read as the UTF-8 it decodes to.
  m.kind.utf16 = file.starts_with("\xFF\xFE") || file.starts_with("\xFE\xFF");
  if (m.kind.utf16) file = paf::utf16ToUtf8(file);
  std::string text;  // up to the first Ctrl-Z, without NULs
  for (char ch : file.substr(0, file.find('\x1A')))
    if (ch != 0) text += ch;
  for (char ch : text) m.kind.above127 += static_cast<unsigned char>(ch) > 127;
  m.kind.notUtf8 = paf::strayUtf8Bytes(text);
  m.kind.unixLineEnds = text.find('\r') == std::string::npos && text.find('\n') != std::string::npos;
  m.kind.utf8 = m.kind.above127 > 0 && m.kind.notUtf8 == 0;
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
  auto same = [](const paf::TextKind& a, const paf::TextKind& b) {
    return a.unixLineEnds == b.unixLineEnds && a.utf8 == b.utf8 && a.utf16 == b.utf16 &&
           a.above127 == b.above127 && a.notUtf8 == b.notUtf8;
  };
  if (!same(kind, model.kind)) std::abort();
  if (longText && !same(paf::LineReader(path).kind(), kind)) std::abort();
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
