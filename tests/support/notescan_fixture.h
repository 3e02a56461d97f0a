#pragma once
// Small verbs for notescan's tests: note records and note text as bytes, a
// family of three to add notes to, and the command line run with streams.

#include <algorithm>
#include <filesystem>
#include <initializer_list>
#include <sstream>
#include <string>
#include <vector>

#include "support/paf_builder.h"
#include "support/temp_dir.h"
#include "tools/notescan/check.h"
#include "tools/notescan/cli.h"

namespace notescan_testing {

using testing_support::Bytes;
using testing_support::PafBuilder;

inline void put16(Bytes& b, size_t at, int v) {
  auto u = static_cast<uint16_t>(static_cast<int16_t>(v));
  b[at] = static_cast<uint8_t>(u & 0xFF);
  b[at + 1] = static_cast<uint8_t>(u >> 8);
}

inline int get16(const Bytes& b, size_t at) {
  return static_cast<int16_t>(static_cast<uint16_t>(b[at] | (b[at + 1] << 8)));
}

// A 256-byte note record: the link to the next record, then the text.
inline Bytes noteRec(int next, const Bytes& text) {
  Bytes r(256, 0);
  put16(r, 0, next);
  std::copy(text.begin(), text.end(), r.begin() + 2);
  return r;
}

inline Bytes text(std::initializer_list<int> bytes) {
  Bytes b;
  for (int v : bytes) b.push_back(static_cast<uint8_t>(v));
  return b;
}

inline Bytes lines(const std::vector<std::string>& ls) { return testing_support::encodeNoteLines(ls); }

inline std::vector<std::string> manyLines(int n, const std::string& stem = "line ") {
  std::vector<std::string> ls;
  for (int i = 1; i <= n; ++i) ls.push_back(stem + std::to_string(i));
  return ls;
}

inline void appendBytes(const std::filesystem::path& file, size_t n, uint8_t value = 0x55) {
  Bytes b = testing_support::readFile(file);
  b.insert(b.end(), n, value);
  testing_support::writeFile(file, b);
}

inline void overwrite(const std::filesystem::path& file, size_t at, const std::string& bytes) {
  Bytes b = testing_support::readFile(file);
  std::copy(bytes.begin(), bytes.end(), b.begin() + static_cast<std::ptrdiff_t>(at));
  testing_support::writeFile(file, b);
}

// Three individuals without notes; each case adds its own.
inline PafBuilder family() {
  PafBuilder b;
  b.person({.surname = "Smith", .given1 = "John", .given2 = "Henry"});
  b.person({.surname = "Jones", .given1 = "Mary", .given2 = "", .sex = 'F'});
  b.person({.surname = "brown", .given1 = "Alan", .given2 = ""});
  return b;
}

inline std::string joined(const std::vector<std::string>& ls) {
  std::string s;
  for (const auto& l : ls) s += l + "\n";
  return s;
}

// The report's lines, damage and notices, one per line.
inline std::string problemLines(const notescan::Report& r) {
  std::string s;
  for (const auto& p : r.problems) s += p.line + "\n";
  return s;
}

struct CliRun {
  int code;
  std::string out;
  std::string err;
};

inline CliRun notescanRun(std::vector<std::string> args) {
  std::ostringstream out, err;
  int code = notescan::runCommand(args, out, err);
  return {code, out.str(), err.str()};
}

}  // namespace notescan_testing
