#include "Utilities.h"

std::wstring TrimAtNul(const std::wstring& text) {
  const auto nul = text.find(L'\0');
  return nul == std::wstring::npos ? text : text.substr(0, nul);
}
