#pragma once
// A key as the system reads it: one character, or, for a key that produces
// none (function and cursor keys), a NUL followed by the PC scan code. A
// character above U+007F typed on the terminal is a key of its own, kept as
// the character: what it becomes in a line is the line input's choice.

#include <string>
#include <string_view>

namespace console {

struct Key {
  char ch = 0;             // the character; 0 for an extended key, a wide key or no key
  unsigned char scan = 0;  // the scan code of an extended key
  char32_t wide = 0;       // a typed character above U+007F

  static constexpr Key character(char c) { return Key{c, 0, 0}; }
  static constexpr Key extended(unsigned char code) { return Key{0, code, 0}; }
  static constexpr Key typed(char32_t c) { return Key{0, 0, c}; }

  bool none() const { return ch == 0 && scan == 0 && wide == 0; }
  bool isExtended() const { return ch == 0 && scan != 0; }
  bool isWide() const { return wide != 0; }
  // True when the key is one of the characters in `set`; an extended key is
  // never in a key set.
  bool in(std::string_view set) const { return ch != 0 && set.find(ch) != std::string_view::npos; }
  bool is(char c) const { return ch != 0 && ch == c; }
  // The key upper-cased (a to z become A to Z); extended keys unchanged.
  Key upper() const { return (ch >= 'a' && ch <= 'z') ? Key{static_cast<char>(ch - 32), 0} : *this; }
  // The key as a text of one or two characters ("" for no key); a wide key
  // as its UTF-8.
  std::string text() const;
  friend bool operator==(const Key&, const Key&) = default;
};

namespace keys {
inline constexpr Key Enter = Key::character('\r');
inline constexpr Key Escape = Key::character(27);
inline constexpr Key Backspace = Key::character(8);
inline constexpr Key Tab = Key::character('\t');
inline constexpr Key F1 = Key::extended(59);
inline constexpr Key F2 = Key::extended(60);
inline constexpr Key F10 = Key::extended(68);
inline constexpr Key F11 = Key::extended(133);
inline constexpr Key F12 = Key::extended(134);
inline constexpr Key Home = Key::extended(71);
inline constexpr Key Up = Key::extended(72);
inline constexpr Key PgUp = Key::extended(73);
inline constexpr Key Left = Key::extended(75);
inline constexpr Key Right = Key::extended(77);
inline constexpr Key End = Key::extended(79);
inline constexpr Key Down = Key::extended(80);
inline constexpr Key PgDn = Key::extended(81);
inline constexpr Key Ins = Key::extended(82);
inline constexpr Key Del = Key::extended(83);
inline constexpr Key F(int n) {  // F1 to F12
  return n <= 10 ? Key::extended(static_cast<unsigned char>(58 + n))
                 : Key::extended(static_cast<unsigned char>(122 + n));
}
}  // namespace keys

// A readable name for a key ("F1", "Enter", "x"), for test messages.
std::string keyName(const Key& key);

// The UTF-8 of a character; empty for a value that is no character.
std::string utf8Of(char32_t ch);

}  // namespace console
