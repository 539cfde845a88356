// Path texts of the FileUtils module.
#include "shared/FileUtils.h"

#include "shared/Utilities.h"

std::wstring AddBackslash(const std::wstring& text) {
  if (!text.empty() && text.back() == L'\\') return text;
  return text + L'\\';
}

// Without a backslash the answer is empty. The cut drops the backslash too, so C:\a gives C:.
std::wstring ParentFolder(const std::wstring& path) {
  const auto slash = path.rfind(L'\\');
  return slash == std::wstring::npos ? std::wstring{} : path.substr(0, slash);
}

// Each end loses at most one quote; a lone quote goes in the first test, hence the second
// emptiness check.
std::wstring Unquote(const std::wstring& text) {
  std::wstring out = TrimSpaces(text);
  if (!out.empty() && out.back() == L'"') out.pop_back();
  if (!out.empty() && out.front() == L'"') out.erase(0, 1);
  return out;
}
