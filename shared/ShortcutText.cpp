// Shortcut properties as text: hot keys ("Ctrl+Alt+K") and icon locations
// ("C:\\x.exe,0"), both ways.
#include <iomanip>
#include <sstream>
#include <string_view>

#include "shared/FileUtilsLogic.h"
#include "shared/Utilities.h"

namespace FileUtilsLogic {

namespace {

struct KeyName {
  std::uint8_t Code;
  std::wstring_view Name;
};
// Virtual-key codes with a name of their own.
constexpr KeyName KeyNames[] = {
    {0x08, L"Backspace"}, {0x09, L"Tab"},       {0x0D, L"Enter"},      {0x13, L"Pause"},     {0x14, L"CapsLock"},
    {0x1B, L"Esc"},       {0x20, L"Space"},     {0x21, L"PageUp"},     {0x22, L"PageDown"},  {0x23, L"End"},
    {0x24, L"Home"},      {0x25, L"Left"},      {0x26, L"Up"},         {0x27, L"Right"},     {0x28, L"Down"},
    {0x2C, L"PrintScreen"}, {0x2D, L"Insert"},  {0x2E, L"Delete"},     {0x6A, L"Multiply"},  {0x6B, L"Add"},
    {0x6D, L"Subtract"},  {0x6E, L"Decimal"},   {0x6F, L"Divide"},     {0x90, L"NumLock"},   {0x91, L"ScrollLock"},
};

// Digits and letters are their own key codes; the number pad and function keys are counted from
// the start of their ranges, so 0x87 gives 0x87 - 0x70 + 1 = F24. A code found in neither the
// ranges nor the table comes out as hex. KeyCode must accept every form made here, or a formatted
// hot key could not be parsed again.
std::wstring KeyText(std::uint8_t code) {
  if ((code >= '0' && code <= '9') || (code >= 'A' && code <= 'Z')) return std::wstring(1, static_cast<wchar_t>(code));
  if (code >= 0x60 && code <= 0x69) return L"NumPad" + std::to_wstring(code - 0x60);
  if (code >= 0x70 && code <= 0x87) return L"F" + std::to_wstring(code - 0x70 + 1);
  for (const auto& k : KeyNames)
    if (k.Code == code) return std::wstring(k.Name);
  std::wostringstream hex;
  // Adding 0 widens the byte to int so that it is written as a number. The width holds for the
  // next item alone and is therefore set after the prefix: 5 becomes 0x05.
  hex << L"0x" << std::uppercase << std::hex << std::setw(2) << std::setfill(L'0') << code + 0;
  return hex.str();
}

// Takes bare digits: a sign, a space or an upper-case hex letter gives no value, and so does empty
// text. The length limit also keeps the sum from overflowing, since nine decimal digits stay below
// 2^32.
std::optional<std::uint32_t> SmallNumber(std::wstring_view digits, int base, std::size_t maxDigits = 4) {
  if (digits.empty() || digits.size() > maxDigits) return std::nullopt;
  std::uint32_t value = 0;
  for (wchar_t c : digits) {
    std::uint32_t d;
    if (c >= L'0' && c <= L'9') d = static_cast<std::uint32_t>(c - L'0');
    else if (base == 16 && c >= L'a' && c <= L'f') d = static_cast<std::uint32_t>(c - L'a' + 10);
    else return std::nullopt;
    // "24" in base 10 runs 2, then 2 * 10 + 4 = 24; "1b" in base 16 runs 1, then 1 * 16 + 11 = 27.
    value = value * static_cast<std::uint32_t>(base) + d;
  }
  return value;
}

// Expects text already in lower case, as ParseHotKey passes it. A numbered form that is out of
// range, such as "numpad12" or "f25", falls through to the later tests and ends with no value.
std::optional<std::uint8_t> KeyCode(const std::wstring& lower) {
  if (lower.size() == 1) {
    const wchar_t c = lower[0];
    if (c >= L'0' && c <= L'9') return static_cast<std::uint8_t>(c);
    if (c >= L'a' && c <= L'z') return static_cast<std::uint8_t>(c - L'a' + L'A');
  }
  if (lower.starts_with(L"numpad"))
    if (auto n = SmallNumber(std::wstring_view(lower).substr(6), 10); n && *n <= 9) return static_cast<std::uint8_t>(0x60 + *n);
  // The length test leaves a lone "f" to be the letter key. "f5" gives 0x70 + 5 - 1 = 0x74.
  if (lower.size() >= 2 && lower[0] == L'f')
    if (auto n = SmallNumber(std::wstring_view(lower).substr(1), 10); n && *n >= 1 && *n <= 24)
      return static_cast<std::uint8_t>(0x70 + *n - 1);
  // Zero is refused because a zero key byte means "no hot key" to FormatHotKey.
  if (lower.starts_with(L"0x"))
    if (auto n = SmallNumber(std::wstring_view(lower).substr(2), 16); n && *n >= 1 && *n <= 0xFF)
      return static_cast<std::uint8_t>(*n);
  for (const auto& k : KeyNames)
    if (lower == LowerCase(std::wstring(k.Name))) return k.Code;
  // Extra spellings accepted on input; KeyText writes "Esc" and "Delete".
  if (lower == L"escape") return std::uint8_t{0x1B};
  if (lower == L"del") return std::uint8_t{0x2E};
  return std::nullopt;
}

}  // namespace

// The low byte is the key and the high byte the modifiers: 0x064B has flags 6, Control and Alt,
// and key 0x4B, so it reads "Ctrl+Alt+K". With a zero key byte the text is empty whatever the
// flags say.
std::wstring FormatHotKey(std::uint16_t hotKey) {
  const auto code = static_cast<std::uint8_t>(hotKey & 0xFF);
  if (code == 0) return {};
  const auto flags = static_cast<std::uint16_t>(hotKey >> 8);
  std::wstring text;
  if (flags & HotKeyFlag::Control) text += L"Ctrl+";
  if (flags & HotKeyFlag::Alt) text += L"Alt+";
  if (flags & HotKeyFlag::Shift) text += L"Shift+";
  if (flags & HotKeyFlag::Ext) text += L"Ext+";
  return text + KeyText(code);
}

// Blank text is a valid answer of 0, no hot key, while nullopt means the text could not be
// understood. Parts before the last plus must be modifiers, in any order and harmlessly repeated;
// the last part must be a key, so "Ctrl+" fails.
std::optional<std::uint16_t> ParseHotKey(const std::wstring& text) {
  const std::wstring trimmed = TrimSpaces(text);
  if (trimmed.empty()) return std::uint16_t{0};
  std::uint16_t flags = 0;
  std::size_t start = 0;
  for (;;) {
    const auto plus = trimmed.find(L'+', start);
    const bool last = plus == std::wstring::npos;
    const std::wstring part = LowerCase(TrimSpaces(last ? trimmed.substr(start) : trimmed.substr(start, plus - start)));
    if (last) {
      const auto code = KeyCode(part);
      if (!code) return std::nullopt;
      return static_cast<std::uint16_t>(flags << 8 | *code);
    }
    if (part == L"ctrl" || part == L"control") flags |= HotKeyFlag::Control;
    else if (part == L"alt") flags |= HotKeyFlag::Alt;
    else if (part == L"shift") flags |= HotKeyFlag::Shift;
    else if (part == L"ext") flags |= HotKeyFlag::Ext;
    else return std::nullopt;
    start = plus + 1;
  }
}

std::wstring FormatIconLocation(const IconLocation& icon) { return icon.File + L"," + std::to_wstring(icon.Index); }

// Splits at the last comma because a path may hold commas itself: "C:\\a,b.exe,-3" gives file
// "C:\\a,b.exe" and index -3. When no number follows that comma, the whole text is the file and
// the index is 0.
IconLocation ParseIconLocation(const std::wstring& text) {
  const auto comma = text.rfind(L',');
  if (comma != std::wstring::npos) {
    std::wstring number = TrimSpaces(text.substr(comma + 1));
    const bool negative = !number.empty() && number[0] == L'-';
    if (negative) number.erase(0, 1);
    // At most nine digits are accepted, so both the value and its negative fit in 32 bits.
    if (auto n = SmallNumber(number, 10, 9))
      return {text.substr(0, comma), negative ? -static_cast<std::int32_t>(*n) : static_cast<std::int32_t>(*n)};
  }
  return {text, 0};
}

}  // namespace FileUtilsLogic
