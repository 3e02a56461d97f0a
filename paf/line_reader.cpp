// The text file, read by lines (file_access.h).
#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <functional>
#include <map>
#include <optional>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "paf/code_page.h"
#include "paf/file_access.h"
#include "paf/file_access_detail.h"
#include "paf/io_hooks.h"
#include "paf/journal.h"
#include "paf/undo.h"
#include "paf/write_overlay.h"

namespace paf {

// --------------------------------------------------------------- LineReader

// The fuzz targets are built with a small window, so that its ends fall
// inside their inputs.
#ifdef TEXTLOOM_LINE_WINDOW
static constexpr size_t kLineBufferSize = TEXTLOOM_LINE_WINDOW;
#else
static constexpr size_t kLineBufferSize = 64 * 1024;
#endif
// A text longer than the window is read on to its end in pieces of this size.
static constexpr size_t kScanPiece = std::min<size_t>(kLineBufferSize, 16 * 1024);
static constexpr uint8_t kCtrlZ = 0x1A;
static constexpr std::string_view kByteOrderMark = "\xEF\xBB\xBF";
static constexpr std::string_view kUtf16LittleEndianMark = "\xFF\xFE";
static constexpr std::string_view kUtf16BigEndianMark = "\xFE\xFF";
static constexpr size_t kFirstBytes = 16;
// A UTF-16 text is decoded whole; a larger one is refused.
static constexpr size_t kMostUtf16Text = 64 << 20;

namespace {

// A file as it stands: which file, and its length and times.
struct FileIdentity {
  uint64_t device = 0, inode = 0, size = 0;
  int64_t modified = 0, changed = 0;  // nanoseconds
  bool operator==(const FileIdentity&) const = default;
};

FileIdentity identityOf(const struct stat& st) {
  auto ns = [](const timespec& t) { return static_cast<int64_t>(t.tv_sec) * 1'000'000'000 + t.tv_nsec; };
  return {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino),
          static_cast<uint64_t>(st.st_size), ns(st.st_mtim), ns(st.st_ctim)};
}

// The kind of a text, found over its bytes fed in order. The UTF-8 test
// looks at the text without its NULs; a character may be split between two
// feeds.
class TextScan {
 public:
  void feed(const uint8_t* data, size_t n) {
    if (ended_) return;
    if (const void* z = std::memchr(data, kCtrlZ, n)) {
      n = static_cast<size_t>(static_cast<const uint8_t*>(z) - data);
      ended_ = true;  // nothing after a Ctrl-Z is text
    }
    carriageReturn_ = carriageReturn_ || std::memchr(data, '\r', n);
    lineFeed_ = lineFeed_ || std::memchr(data, '\n', n);
    uint64_t above127 = 0;
    for (size_t i = 0; i < n; ++i) above127 += data[i] >> 7;
    above127_ += above127;
    const bool nul = std::memchr(data, 0, n);
    for (size_t i = 0; i < n && start_.size() < kByteOrderMark.size(); ++i)
      if (data[i] != 0) start_ += static_cast<char>(data[i]);
    if (above127 == 0 && unfinished_.empty()) return;  // ASCII is well-formed
    std::string_view text(reinterpret_cast<const char*>(data), n);
    if (nul || !unfinished_.empty()) {
      text_ = unfinished_;
      for (char ch : text)
        if (ch != 0) text_ += ch;
      text = text_;
    }
    size_t whole = wholeCharacters(text);
    notUtf8_ += strayUtf8Bytes(text.substr(0, whole));
    unfinished_ = std::string(text.substr(whole));
  }
  bool ended() const { return ended_; }
  TextKind kind() const {
    // A character cut short at the end of the text is no character.
    const uint64_t notUtf8 = notUtf8_ + unfinished_.size();
    return {.unixLineEnds = !carriageReturn_ && lineFeed_,
            .utf8 = above127_ > 0 && notUtf8 == 0,
            .above127 = above127_,
            .notUtf8 = notUtf8};
  }
  bool startsWithByteOrderMark() const { return start_ == kByteOrderMark; }

 private:
  // The length of `s` without a character whose lead byte stands among its
  // last three bytes and whose further bytes have not come yet.
  static size_t wholeCharacters(std::string_view s) {
    for (size_t back = 1; back <= 3 && back <= s.size(); ++back) {
      auto b = static_cast<uint8_t>(s[s.size() - back]);
      if (b < 0x80) break;
      if (b >= 0xC0) {
        size_t length = b >= 0xF0 ? 4 : b >= 0xE0 ? 3 : 2;
        return back < length ? s.size() - back : s.size();
      }
    }
    return s.size();
  }

  bool ended_ = false;
  bool carriageReturn_ = false, lineFeed_ = false;
  uint64_t above127_ = 0, notUtf8_ = 0;
  std::string start_;       // the first bytes of the text
  std::string unfinished_;  // a character not yet whole
  std::string text_;        // the bytes of one feed without NULs
};

// An import to all individuals opens the same text file once per
// individual: the kind of the last long text scanned is remembered for the
// file as it was then, with the first window of its text.
struct ScannedText {
  FileIdentity file;
  size_t window = 0;  // a hash of the first window
  TextKind kind;
  bool byteOrderMark = false;
};
std::optional<ScannedText>& lastScannedText() {
  static std::optional<ScannedText> remembered;
  return remembered;
}

}  // namespace

LineReader::LineReader(std::string_view path, NameMatch match, TextReading reading)
    : path_(path), chosen_(reading) {
  std::string host;
  OpenedFile opened;
  if (match == NameMatch::Exact) {
    host = hostPath(path, match);
    opened = openRegular(host.c_str(), O_RDONLY);
  } else {
    opened = openTyped(path, O_RDONLY, host);
  }
  if (opened.fd < 0) failOpen(opened, Operation::Open, path_);
  fd_ = opened.fd;
  size_ = opened.size;
  // Not zero-filled: only what read() delivers is ever looked at.
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(kLineBufferSize);
}

LineReader::~LineReader() {
  if (fd_ >= 0) ::close(fd_);
}

void LineReader::fill() {
  if (eof_) return;
  for (;;) {
    ssize_t n = ::read(fd_, buffer_.get(), kLineBufferSize);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
    if (n == 0) {
      // The bytes of the last read stay in the buffer, for a rewind.
      eof_ = true;
      return;
    }
    pos_ = 0;
    end_ = static_cast<size_t>(n);
    ++fills_;
    return;
  }
}

int LineReader::peekByte() {
  for (;;) {
    if (pos_ == end_) {
      if (eof_ || fd_ < 0) return -1;
      fill();
      if (pos_ == end_) return -1;
    }
    uint8_t b = buffer_[pos_];
    if (b == 0) {
      ++pos_;
      continue;
    }
    if (b == kCtrlZ) {  // nothing after a Ctrl-Z is read
      eof_ = true;
      pos_ = end_;
      return -1;
    }
    return b;
  }
}

void LineReader::classify() {
  classified_ = true;
  // The first window of the text is read for the lines as well. A file that
  // it holds whole, as the file stood when it was opened, needs no further
  // read.
  while (!eof_ && end_ < kLineBufferSize) {
    ssize_t n = ::read(fd_, buffer_.get() + end_, kLineBufferSize - end_);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
    end_ += static_cast<size_t>(n);
    if (n == 0 || end_ == size_) eof_ = true;
  }
  firstBytes_.assign(reinterpret_cast<const char*>(buffer_.get()), std::min<size_t>(end_, kFirstBytes));
  const bool utf16Mark =
      firstBytes_.starts_with(kUtf16LittleEndianMark) || firstBytes_.starts_with(kUtf16BigEndianMark);
  const bool utf16 = chosen_ == TextReading::Utf16 || (chosen_ == TextReading::AsFound && utf16Mark);
  if (utf16) decodeUtf16();
  TextScan scan;
  scan.feed(buffer_.get(), end_);
  bool byteOrderMark = scan.startsWithByteOrderMark();
  kind_ = scan.kind();
  if (!scan.ended() && !eof_) {
    auto& remembered = lastScannedText();
    struct stat st;
    if (::fstat(fd_, &st) != 0) throw Failure(Operation::ReadLine, path_, errno);
    const FileIdentity identity = identityOf(st);
    size_t window =
        std::hash<std::string_view>{}(std::string_view(reinterpret_cast<const char*>(buffer_.get()), end_));
    if (remembered && remembered->file == identity && remembered->window == window) {
      kind_ = remembered->kind;
      byteOrderMark = remembered->byteOrderMark;
    } else {
      // The rest of the text, read past the window without moving the
      // file's position: the lines go on from the end of the window.
      auto chunk = std::make_unique_for_overwrite<uint8_t[]>(kScanPiece);
      auto offset = static_cast<off_t>(end_);
      while (!scan.ended()) {
        ssize_t n = ::pread(fd_, chunk.get(), kScanPiece, offset);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
        if (n == 0) break;
        scan.feed(chunk.get(), static_cast<size_t>(n));
        offset += n;
      }
      kind_ = scan.kind();
      remembered = ScannedText{identity, window, kind_, byteOrderMark};
    }
  }
  kind_.utf16 = utf16Mark;
  if (chosen_ != TextReading::AsFound)
    reading_ = chosen_;
  else
    reading_ = utf16 ? TextReading::Utf16 : kind_.utf8 ? TextReading::Utf8 : TextReading::Remove;
  const bool readAsUtf8 = reading_ == TextReading::Utf8 || reading_ == TextReading::Utf8Windows1252;
  if (byteOrderMark && (kind_.utf8 || readAsUtf8))
    for (size_t i = 0; i < kByteOrderMark.size() && peekByte() >= 0; ++i) ++pos_;
  textStart_ = pos_;
}

// The whole file, decoded from UTF-16 into the buffer: its lines are then
// read as those of a UTF-8 text file.
void LineReader::decodeUtf16() {
  std::string raw(reinterpret_cast<const char*>(buffer_.get()), end_);
  for (;;) {
    if (raw.size() > kMostUtf16Text)
      throw Failure(Operation::ReadLine, path_, EFBIG, "a UTF-16 text file above 64 MiB");
    char piece[kScanPiece];
    ssize_t n = ::read(fd_, piece, sizeof piece);
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) throw Failure(Operation::ReadLine, path_, errno);
    if (n == 0) break;
    raw.append(piece, static_cast<size_t>(n));
  }
  const std::string text = utf16ToUtf8(raw);
  buffer_ = std::make_unique_for_overwrite<uint8_t[]>(text.size());
  std::memcpy(buffer_.get(), text.data(), text.size());
  pos_ = 0;
  end_ = text.size();
  eof_ = true;
  fills_ = 0;
}

TextKind LineReader::kind() {
  if (!classified_ && fd_ >= 0) classify();
  return kind_;
}

TextReading LineReader::reading() {
  kind();
  return reading_;
}

std::string_view LineReader::firstBytes() {
  kind();
  return firstBytes_;
}

bool LineReader::atEnd() {
  // Within a line, or at the start of one, the next byte decides.
  if (classified_ && pos_ < end_ && buffer_[pos_] != 0 && buffer_[pos_] != kCtrlZ) return false;
  kind();
  return peekByte() < 0;
}

// Where the run of bytes that need no decision, from `to` on, ends: at a
// NUL, Ctrl-Z, carriage return or line feed, or at `end`. Sixteen bytes at a
// time where the processor can: only a control code can end a run.
static const uint8_t* endOfRun(const uint8_t* to, const uint8_t* end) {
  while (to < end) {
#if defined(__SSE2__)
    if (end - to >= 16) {
      const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(to));
      const __m128i control = _mm_cmpeq_epi8(_mm_min_epu8(bytes, _mm_set1_epi8(kCtrlZ)), bytes);
      const auto found = static_cast<unsigned>(_mm_movemask_epi8(control));
      if (found == 0) {
        to += 16;
        continue;
      }
      to += std::countr_zero(found);
    }
#endif
    const uint8_t b = *to;
    if (b <= kCtrlZ && (b == 0 || b == '\r' || b == '\n' || b == kCtrlZ)) return to;
    ++to;
  }
  return to;
}

// Passes the line's bytes to `sink` in runs (pointer, length): the bytes
// between two that need a decision (NUL, Ctrl-Z, carriage return, line feed)
// go as one run, each of those bytes on its own as before.
template <typename Sink>
void LineReader::scanLine(Sink&& sink) {
  if (atEnd()) throw Failure(Operation::ReadLine, path_, 0, "read past the end of the file");
  bool afterLineFeed = false;
  for (;;) {
    const uint8_t* from = buffer_.get() + pos_;
    const uint8_t* to = endOfRun(from, buffer_.get() + end_);
    if (to > from) {
      sink(reinterpret_cast<const char*>(from), static_cast<size_t>(to - from));
      pos_ += static_cast<size_t>(to - from);
      afterLineFeed = false;
      continue;
    }
    const int b = peekByte();
    if (b < 0) return;
    ++pos_;
    if (kind_.unixLineEnds) {
      if (b == '\n') return;
    } else if (b == '\r' && !afterLineFeed) {
      if (peekByte() == '\n') ++pos_;
      return;
    }
    const char ch = static_cast<char>(b);
    sink(&ch, 1);
    afterLineFeed = b == '\n';
  }
}

std::string LineReader::readLine(size_t limit) {
  std::string line;
  const std::string_view read = readLine(line, limit);
  if (read.data() != line.data()) line.assign(read);
  return line;
}

std::string_view LineReader::readLine(std::string& room, size_t limit) {
  if (atEnd()) throw Failure(Operation::ReadLine, path_, 0, "read past the end of the file");
  // A line that ends within the buffer at the first byte that needs a
  // decision, where that byte ends it: a line feed in a Unix text file, else
  // a carriage return whose next byte, in the buffer too, is neither a NUL
  // (which would be dropped before a line feed) nor a Ctrl-Z.
  const uint8_t* from = buffer_.get() + pos_;
  const uint8_t* end = buffer_.get() + end_;
  const uint8_t* to = endOfRun(from, end);
  const auto run = static_cast<size_t>(to - from);
  if (run <= limit && to < end) {
    size_t taken = 0;
    if (kind_.unixLineEnds && *to == '\n') {
      taken = 1;
    } else if (!kind_.unixLineEnds && *to == '\r' && to + 1 < end && to[1] != 0 && to[1] != kCtrlZ) {
      taken = to[1] == '\n' ? 2 : 1;
    }
    if (taken > 0) {
      pos_ += run + taken;
      return std::string_view(reinterpret_cast<const char*>(from), run);
    }
  }
  room.clear();
  size_t length = 0;
  scanLine([&](const char* bytes, size_t n) {
    if (length < limit) room.append(bytes, std::min(n, limit - length));
    length += n;
  });
  if (length > limit) throw Failure(Operation::ReadLine, path_, EFBIG, "line too long");
  return room;
}

size_t LineReader::skipLine() {
  size_t length = 0;
  const TextReading r = reading();
  if (r == TextReading::Utf8 || r == TextReading::Utf8Windows1252 || r == TextReading::Utf16) {
    // The bytes that begin a character.
    scanLine([&](const char* bytes, size_t n) {
      for (size_t i = 0; i < n; ++i) length += (static_cast<uint8_t>(bytes[i]) & 0xC0) != 0x80;
    });
  } else {
    scanLine([&](const char*, size_t n) { length += n; });
  }
  return length;
}

void LineReader::rewind() {
  if (fd_ < 0) throw Failure(Operation::ReadLine, path_, EBADF);
  if (!classified_) return;  // nothing read yet
  if (fills_ == 0 && eof_) {
    // The first window holds the whole text (or the text up to a Ctrl-Z,
    // which ends it at the same place again).
    pos_ = textStart_;
    return;
  }
  if (::lseek(fd_, 0, SEEK_SET) != 0) throw Failure(Operation::ReadLine, path_, errno);
  pos_ = end_ = 0;
  eof_ = false;
  fills_ = 0;
  classified_ = false;
}

uint64_t LineReader::length() {
  struct stat st;
  if (fd_ < 0 || ::fstat(fd_, &st) != 0) throw Failure(Operation::FileLength, path_, fd_ < 0 ? EBADF : errno);
  return static_cast<uint64_t>(st.st_size);
}

void LineReader::close() {
  if (fd_ < 0) return;
  int fd = fd_;
  fd_ = -1;
  if (::close(fd) != 0) throw Failure(Operation::Close, path_, errno);
}

}  // namespace paf
