#pragma once
// File access: every read and write of the system's files goes through here.
//
// PAF's files are files of fixed-length records, numbered from 1: record n of
// length L is the L bytes at offset (n - 1) * L. A record read wholly or partly
// beyond the end of the file is filled up with zero bytes; a record written
// beyond the end extends the file. The user's text file is read by lines, and
// REPEAT.$$$ is written and read back as one line.
//
// Paths are given as the user typed them: a backslash is a directory
// separator, a leading drive letter ("C:") is dropped, and every name is
// matched without regard to case (hostPath). Failures raise paf::Failure.

#include <sys/types.h>

#include <cstdint>
#include <initializer_list>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "paf/failure.h"
#include "paf/write_overlay.h"

namespace paf {

class Transaction;
class UndoRecorder;

// What watches the writes of a file, given to it when it is opened: the undo
// recorder of the import in progress, which saves the bytes a write replaces,
// and the write overlay of a dry run, which keeps every write in memory. The
// owner (an import job) may change them between writes; the file asks for
// them at each write.
struct FileObservers {
  UndoRecorder* undo = nullptr;
  WriteOverlay* overlay = nullptr;
};

enum class NameMatch {
  IgnoringCase,  // PAF's files and the user's text file
  Exact,         // the system's own files, always created under one spelling
};

// The path on this system for a path as typed (see above). A name holding
// one of the characters * ? " < > | is rejected as the file system of the
// typed form rejects it.
std::string hostPath(std::string_view typed, NameMatch match = NameMatch::IgnoringCase);

// Opens `host` (a path on this system) without waiting: a FIFO or a device
// could otherwise hold open() or the first read for ever (O_NONBLOCK and
// O_CLOEXEC are added to `flags`). Only a regular file is kept: anything else
// is closed again and reported as notRegular, with error EISDIR for a
// directory and 0 otherwise. Uses only async-signal-safe calls.
struct OpenedFile {
  int fd = -1;              // the open file, or -1
  int error = 0;            // errno of a failed open
  bool notRegular = false;  // opened, but a FIFO, device, socket or directory
  uint64_t size = 0;        // the length of the regular file opened
};
OpenedFile openRegular(const char* host, int flags, mode_t mode = 0666) noexcept;

// The failure of an open that openRegular reported, raised as `op` of `path`.
[[noreturn]] void failOpen(const OpenedFile& opened, Operation op, const std::string& path);

// Reads up to out.size() bytes at `offset` of `fd`, again after a signal;
// fewer only where the file ends. Returns the number read. A failure is `op`
// of `path`.
size_t readAt(int fd, std::span<uint8_t> out, uint64_t offset, Operation op, const std::string& path);
// Writes all of `bytes` at `offset` of `fd`, again after a signal; a write
// that makes no progress is a full disk. A failure is `op` of `path`.
void writeAt(int fd, std::span<const uint8_t> bytes, uint64_t offset, Operation op, const std::string& path);

// The typed form of a path of this system, which hostPath takes back to the
// same path: a leading drive-like "X:" is kept behind "./". Nothing when no
// typed form names it: a backslash, or one of * ? " < > |.
std::optional<std::string> typedFormOf(std::string_view systemPath);

// A record number the system computed with a fraction, rounded to the
// nearest whole number, a half going to the even one.
int64_t roundRecordNumber(double n);

class RecordFile {
 public:
  enum class Access {
    // read and write; a missing file is created empty. With a write overlay
    // among its observers the file is only read, and the writes are kept in
    // memory.
    ReadWrite,
    ReadOnly,  // read only; a missing file reads as an empty file
  };

  RecordFile(std::string_view path, size_t recordLength, Access access = Access::ReadWrite,
             const FileObservers* observers = nullptr);
  ~RecordFile();
  RecordFile(const RecordFile&) = delete;
  RecordFile& operator=(const RecordFile&) = delete;

  size_t recordLength() const { return recordLength_; }
  const std::string& path() const { return path_; }  // as typed
  const std::string& host() const { return host_; }  // the path on this system

  // REQUIRES: out.size() == recordLength(). A record number of 0 or below
  // is a failure.
  void read(int64_t record, std::span<uint8_t> out);
  void write(int64_t record, std::span<const uint8_t> data);
  // `count` consecutive records from `first` in one transfer; records beyond
  // the end read as zero bytes. REQUIRES: out.size() == count * length.
  void readRecords(int64_t first, size_t count, std::span<uint8_t> out);
  void writeRecords(int64_t first, std::span<const uint8_t> data);
  // Shortens the file to `newLength` bytes (nothing when it is not longer).
  // Under a transaction the truncation is held back like a write.
  void truncate(uint64_t newLength);
  // The length in bytes. Only this handle writes the file while it is open,
  // so the length is asked of the system again only after a write.
  uint64_t length();
  // Flushes what was written to the disk.
  void sync();
  // Reads the whole file into memory at once; every later read is served
  // from there. REQUIRES: the file is only read.
  void loadWhole();
  // Keeps what the last records read or written hold, as the file now holds
  // them (only this handle writes the file while it is open): a read of one
  // of them is served from memory, and, when `skipUnchangedWrites`, a write
  // that would leave its bytes as they are is not made. For a long run over
  // one file, such as the import to all individuals.
  void keepRecentRecords(bool skipUnchangedWrites = true);
  // For a run through the file in order, with keepRecentRecords: a read of
  // records not known reads `bytes` from the first of them on in one
  // transfer, and what follows them is then known too.
  void readAhead(size_t bytes) { readAhead_ = bytes; }
  // For many reads all over the file, with keepRecentRecords: the file as it
  // is now is read whole, once, and every later read of the bytes it holds
  // is served from memory, patched by the writes through this handle.
  void keepImage();
  // What keepRecentRecords, readAhead and keepImage keep is forgotten: the file may
  // have been changed behind this handle (a run rolled back).
  void forgetRecent();
  // The bytes [offset, offset + n) as the file holds them now, when this
  // handle knows them without reading; else nullptr.
  const uint8_t* knownBytes(uint64_t offset, size_t n) const;
  void close();
  bool isOpen() const { return fd_ >= 0; }
  // The open descriptor, -1 when closed or absent.
  int descriptor() const { return fd_; }
  // While a transaction covers the file, every write goes through its
  // journal, and what it holds back is read back from it (journal.h).
  bool journaled() const { return transaction_ != nullptr; }
  void setTransaction(Transaction* transaction) {
    transaction_ = transaction;
    lengthKnown_ = false;  // the journal may have changed the file meanwhile
  }

 private:
  void transferIn(int64_t first, std::span<uint8_t> out);
  void transferOut(int64_t first, std::span<const uint8_t> data);

  std::string path_;
  std::string host_;
  size_t recordLength_;
  int fd_ = -1;
  bool absent_ = false;  // read-only and missing: reads as empty
  // loadWhole: every byte of the file, read at once.
  std::optional<std::vector<uint8_t>> whole_;
  const FileObservers* observers_;
  // Under a write overlay (write_overlay.h): the writes kept in memory.
  WriteOverlay::File* kept_ = nullptr;
  Transaction* transaction_ = nullptr;
  // keepRecentRecords: the last transfers, oldest first overwritten.
  struct Recent {
    uint64_t offset = 0;
    std::vector<uint8_t> bytes;
  };
  void remember(uint64_t offset, std::span<const uint8_t> bytes);
  void readWindow(uint64_t offset, std::span<uint8_t> out);
  static constexpr size_t kRecentTransfers = 8;
  std::vector<Recent> recent_;
  size_t nextRecent_ = 0;
  // readAhead: the bytes read ahead, kept apart from the last transfers.
  size_t readAhead_ = 0;
  Recent window_;
  // keepImage: the file from its start, as long as it was when read.
  void loadImage();
  Recent image_;
  bool wantImage_ = false;
  bool imageLoaded_ = false;
  bool skipUnchangedWrites_ = false;
  // The length as last seen, valid until the next write through this file.
  uint64_t knownLength_ = 0;
  bool lengthKnown_ = false;
};

// What a text file holds, decided over its whole text (up to its last byte
// or its first Ctrl-Z, NUL bytes left out) before its first line is read.
// Of a file read as UTF-16, the text is what it decodes to.
struct TextKind {
  // No carriage return in the text, but at least one line feed: a Unix text
  // file, in which every line feed ends a line.
  bool unixLineEnds = false;
  // The text is well-formed UTF-8 and holds at least one byte above 127.
  bool utf8 = false;
  // The file begins with a UTF-16 byte-order mark (FF FE or FE FF).
  bool utf16 = false;
  // The bytes above 127 of the text, and those of them that are no part of
  // a well-formed UTF-8 character.
  uint64_t above127 = 0;
  uint64_t notUtf8 = 0;
};

// How the bytes of a text file are taken as characters; chosen for an
// import and held by each reader of its text file, stored nowhere.
enum class TextReading {
  AsFound,          // as the text calls for: Utf16 after a UTF-16 byte-order
                    // mark, else Utf8 when the text is well-formed UTF-8, else Remove
  Utf8,             // UTF-8; a byte that is no part of a character is removed
  Utf8Windows1252,  // UTF-8; a byte that is no part of a character is read as Windows-1252
  Windows1252,      // Windows-1252, and so Latin-1
  CodePage437,      // PAF's own code page: the bytes stand as they are
  Utf16,            // UTF-16 by its byte-order mark; little-endian without one
  Remove,           // the bytes above 127 are removed
};

// Reads a text file by PAF's line rules: a line ends at a carriage return
// (a line feed right after it is taken with it); a line feed that does not
// follow a carriage return stays in the line, and so does a carriage return
// right after such a line feed; NUL bytes are dropped; the file ends at its
// last byte or at the first Ctrl-Z. In a Unix text file (TextKind) every
// line feed ends a line instead. A byte-order mark at the start of a UTF-8
// text file is no part of its first line. Lines of any length are read whole;
// the bytes of a line are given as they stand, except in a file read as
// UTF-16, which is read whole and decoded to UTF-8 first (a byte-order mark
// is then no part of the text either).
class LineReader {
 public:
  explicit LineReader(std::string_view path, NameMatch match = NameMatch::IgnoringCase,
                      TextReading reading = TextReading::AsFound);
  ~LineReader();
  LineReader(const LineReader&) = delete;
  LineReader& operator=(const LineReader&) = delete;

  // True when no further line can be read.
  bool atEnd();
  // The next line. Reading at the end is a failure. A line longer than
  // `limit` bytes raises Failure(ReadLine, ..., EFBIG) after the line has
  // been consumed.
  std::string readLine(size_t limit = SIZE_MAX);
  // As readLine, without a copy where the line stands whole in the reader's
  // buffer: the view is of the buffer, or of `room`, which then holds the
  // line. It is good until the next read.
  std::string_view readLine(std::string& room, size_t limit = SIZE_MAX);
  // Consumes the next line and returns its length in characters, keeping
  // none of it. In a UTF-8 text file a character counts once, however many
  // bytes it has.
  size_t skipLine();
  // The kind of the text. The first call (or the first look for a line)
  // reads the text up to its end: the first 64 KiB are kept for the lines,
  // and only a longer text is read on to its end first. The kind of the last
  // longer text is remembered for that file as it stands, so that opening it
  // again (once per individual of an import to all) does not read it twice.
  TextKind kind();
  // The reading chosen when the file was opened, and the reading it comes
  // to (never AsFound), decided with the kind.
  TextReading chosenReading() const { return chosen_; }
  TextReading reading();
  // The first bytes of the file as they stand (NULs too), up to 16, read
  // with the kind.
  std::string_view firstBytes();
  // Reads the file from its start again; a file that its buffer holds whole
  // is not read again.
  void rewind();
  uint64_t length();
  void close();
  const std::string& path() const { return path_; }

 private:
  int peekByte();  // the next byte after dropping NULs, or -1 at the end
  void fill();
  void classify();
  template <typename Sink>
  void scanLine(Sink&& sink);

  void decodeUtf16();

  std::string path_;
  int fd_ = -1;
  uint64_t size_ = 0;  // the length when opened
  TextReading chosen_ = TextReading::AsFound;
  TextReading reading_ = TextReading::Remove;
  std::string firstBytes_;
  std::unique_ptr<uint8_t[]> buffer_;
  size_t pos_ = 0;
  size_t end_ = 0;
  bool eof_ = false;  // the file has no more bytes (or a Ctrl-Z was met)
  bool classified_ = false;
  TextKind kind_;
  int fills_ = 0;         // reads after the first window that brought bytes
  size_t textStart_ = 0;  // where the text begins in the first window (after a byte order mark)
};

// Creates a small file of the system's own and writes lines to it; its name
// is matched exactly. A regular file of that name is replaced, never written
// through: the lines go to a new file that close() renames into place, so
// that another name of the old file (a hard link) keeps its bytes. A
// symbolic link, a FIFO, a device or a directory of that name is refused.
class LineWriter {
 public:
  // Under a dry run's write overlay nothing is created: a failure.
  explicit LineWriter(std::string_view path, const FileObservers* observers = nullptr);
  ~LineWriter();
  LineWriter(const LineWriter&) = delete;
  LineWriter& operator=(const LineWriter&) = delete;
  void write(std::string_view bytes);
  void close();

 private:
  std::string path_;
  std::string host_;
  std::string replacement_;  // the new file that close() renames to host_, if any
  int fd_ = -1;
};

// Removes a file; a missing file is a failure.
void deleteFile(std::string_view path, NameMatch match = NameMatch::IgnoringCase,
                const FileObservers* observers = nullptr);

// A file is present when it exists and is longer than 0 bytes. The test
// creates nothing and needs only read access. A directory that does not
// exist or a rejected name is a failure.
bool presenceTest(std::string_view path);

// The open files of a phase, held under the numbers 1 to 4; each phase
// closes what the one before it left open.
class FileTable {
 public:
  RecordFile& openRecords(int number, std::string_view path, size_t recordLength,
                          RecordFile::Access access = RecordFile::Access::ReadWrite);
  LineReader& openLineInput(int number, std::string_view path, NameMatch match = NameMatch::IgnoringCase,
                            TextReading reading = TextReading::AsFound);
  LineWriter& openLineOutput(int number, std::string_view path);
  RecordFile& records(int number);
  LineReader& lineInput(int number);
  LineWriter& lineOutput(int number);
  bool isOpen(int number) const;
  // Closes each named file; numbers that are not open are passed over.
  void close(std::initializer_list<int> numbers);
  void closeAll();
  // Closes everything, ignoring failures (for a reset or an unwinding).
  void dropAll() noexcept;

 private:
  struct Slot {
    std::unique_ptr<RecordFile> records;
    std::unique_ptr<LineReader> lines;
    std::unique_ptr<LineWriter> output;
    bool open() const { return records || lines || output; }
  };
  Slot& slot(int number);
  const Slot& slot(int number) const;
  Slot slots_[4];
};

}  // namespace paf
