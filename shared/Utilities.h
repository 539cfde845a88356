// Small routines of the Utilities module, the part every platform has: texts
// and the privilege rule. The calls on the own process are in UtilitiesWin.h.
#pragma once

#include <cstdint>
#include <string>

// The characters before the first NUL; the whole text when it holds none.
std::wstring TrimAtNul(const std::wstring& text);

// Spaces (only the character 32) removed at both ends, or at the end only.
std::wstring TrimSpaces(const std::wstring& text);
std::wstring TrimTrailingSpaces(const std::wstring& text);
// Lower case for names compared without regard to case: ASCII, Latin-1,
// Latin Extended-A, Greek and Cyrillic letters; every other character stays.
// The same answer on every platform, whatever the user's locale.
std::wstring LowerCase(const std::wstring& text);

// The text as UTF-16 code units and as UTF-8 bytes, alike on every platform
// (wide texts are UTF-16 on Windows, UTF-32 elsewhere); a unit that is no
// character (an unpaired surrogate) becomes U+FFFD.
std::u16string Utf16Text(const std::wstring& text);
std::string Utf8Text(const std::wstring& text);
// One character's UTF-8 bytes added to out.
void AppendUtf8(std::string& out, std::uint32_t codePoint);
// UTF-8 bytes as a wide text; a malformed sequence (overlong, a surrogate,
// beyond U+10FFFF, cut short) becomes U+FFFD.
std::wstring WideFromUtf8(const std::string& text);

// Whether a privilege change counts as made: the adjusting call succeeded and
// left no error (the platform answers success with ERROR_NOT_ALL_ASSIGNED
// when the account lacks the privilege).
bool PrivilegeChangeMade(bool adjusted, std::uint32_t lastError);
