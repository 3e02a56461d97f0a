/*
 * Turns keys into text, either as the characters they carry or as readable names.
 */
#include "console/key.h"

#include <unicode/utf8.h>

namespace console {

std::string utf8Of(char32_t ch) {
  uint8_t buf[U8_MAX_LENGTH];
  int32_t n = 0;
  UBool error = false;
  // Sets `error` for surrogates and values above 0x10FFFF, which then give an empty string.
  U8_APPEND(buf, n, U8_MAX_LENGTH, static_cast<UChar32>(ch), error);
  if (error) return {};
  return std::string(reinterpret_cast<const char*>(buf), static_cast<size_t>(n));
}

std::string Key::text() const {
  if (none()) return {};
  // The braces build a two-character string, so the leading NUL is kept as data.
  if (isExtended()) return std::string{'\0', static_cast<char>(scan)};
  if (isWide()) return utf8Of(wide);
  return std::string(1, ch);
}

std::string keyName(const Key& key) {
  struct Named {
    Key key;
    const char* name;
  };
  static constexpr Named kNames[] = {
      {keys::Enter, "Enter"}, {keys::Escape, "Escape"}, {keys::Backspace, "Backspace"},
      {keys::Tab, "Tab"},     {keys::F11, "F11"},       {keys::F12, "F12"},
      {keys::Home, "Home"},   {keys::Up, "Up"},         {keys::PgUp, "PgUp"},
      {keys::Left, "Left"},   {keys::Right, "Right"},   {keys::End, "End"},
      {keys::Down, "Down"},   {keys::PgDn, "PgDn"},     {keys::Ins, "Ins"},
      {keys::Del, "Del"},
  };
  // The table goes first, so that Enter or Tab gives a name and not its raw control character.
  for (const auto& n : kNames)
    if (n.key == key) return n.name;
  // Scan codes 59 to 68 run in sequence: 59 gives F1, 68 gives F10. F11 and F12 lie outside that
  // run and come from the table.
  if (key.isExtended() && key.scan >= 59 && key.scan <= 68) return "F" + std::to_string(key.scan - 58);
  if (key.isExtended()) return "scan " + std::to_string(key.scan);
  if (key.none()) return "(no key)";
  if (key.isWide()) return key.text();
  return std::string(1, key.ch);
}

}  // namespace console
