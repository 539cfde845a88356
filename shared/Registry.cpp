// The platform-free part of the Registry module: key path texts, the answer's
// clean-up and the module's own failure hook.
#include "shared/Registry.h"

#include <array>
#include <string_view>

#include "shared/FailureHook.h"
#include "shared/RegistryLogic.h"

namespace {

// The order is part of the contract: a name's index is added to FirstHiveHandle, and HiveKey in
// RegistryWin.cpp lists its keys in the same order. HKEY_LOCAL_MACHINE has index 2 and so becomes
// 0x80000002.
constexpr std::array<std::wstring_view, 7> HiveNames = {
    L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER",     L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
    L"HKEY_PERFORMANCE_DATA", L"HKEY_CURRENT_CONFIG", L"HKEY_DYN_DATA",
};

// Changes only a to z, so the result does not depend on the locale.
std::wstring UpperAscii(std::wstring text) {
  for (auto& c : text)
    if (c >= L'a' && c <= L'z') c = static_cast<wchar_t>(c - (L'a' - L'A'));
  return text;
}

FailureHook registryHook;

}  // namespace

namespace Registry {

void SetFailureSink(FailureSink* sink) { registryHook.SetSink(sink); }

void ReportFailure(const std::wstring& text) { registryHook.Report(text); }

}  // namespace Registry

// Ignores case and wants the whole name. 0 is free to mean unknown, as the handles start at
// 0x80000000.
std::uint32_t GetHiveHandle(const std::wstring& name) {
  const std::wstring upper = UpperAscii(name);
  for (std::size_t i = 0; i < HiveNames.size(); ++i)
    if (upper == HiveNames[i]) return RegistryLogic::FirstHiveHandle + static_cast<std::uint32_t>(i);
  return 0;
}

// Works on path in place: HKEY_CURRENT_USER\Software\Games returns 0x80000001 and leaves
// Software\Games. A malformed path is reported and left unchanged; an unknown hive also gives 0,
// but without a report and with path already cut.
std::uint32_t SplitKeyPath(std::wstring& path) {
  // The prefix test comes first so that back() is never called on an empty path. The prefix must
  // be in capitals, though the rest of the hive name may be in any case.
  if (path.compare(0, 5, L"HKEY_") != 0 || path.size() < 5 || path.back() == L'\\') {
    Registry::ReportFailure(L"Incorrect Format:\n\n" + path);
    return 0;
  }
  const auto slash = path.find(L'\\');
  if (slash == std::wstring::npos) {
    const std::uint32_t hive = GetHiveHandle(path);
    // A hive alone is valid; the empty sub-key stands for the hive itself.
    path.clear();
    return hive;
  }
  const std::uint32_t hive = GetHiveHandle(path.substr(0, slash));
  path = path.substr(slash + 1);
  return hive;
}

namespace RegistryLogic {

std::wstring ValueText(const std::vector<std::uint8_t>& bytes) {
  std::wstring text;
  for (std::size_t i = 0; i < bytes.size(); i += 2) {
    const std::uint32_t high = i + 1 < bytes.size() ? bytes[i + 1] : 0u;
    // The low byte comes first: 0x41 0x00 gives the letter A.
    const auto unit = static_cast<wchar_t>(bytes[i] | high << 8);
    if (unit == L'\0') break;
    text += unit;
  }
  return text;
}

std::wstring ExpandEnvironment(const std::wstring& text, const Environment& environment) {
  std::wstring expanded;
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find(L'%', at);
    // The npos check matters: npos + 1 wraps to 0 and would search again from the start.
    const std::size_t close = open == std::wstring::npos ? open : text.find(L'%', open + 1);
    if (close == std::wstring::npos) {
      expanded += text.substr(at);
      break;
    }
    expanded += text.substr(at, open - at);
    const std::wstring name = text.substr(open + 1, close - open - 1);
    const std::optional<std::wstring> value = name.empty() ? std::nullopt : environment(name);
    // Inserted values are not scanned again. An empty name, as in a%%b, keeps both percent signs.
    expanded += value ? *value : text.substr(open, close - open + 1);
    // The closing percent sign is used up even when the name is not set: with X unset, %X%TEMP%
    // stays whole, because only TEMP% is left to scan.
    at = close + 1;
  }
  return expanded;
}

std::wstring ValueAnswer(const std::vector<std::uint8_t>& bytes, ValueType type, bool cleanUp,
                         const Environment& environment) {
  // The NUL first: spaces an installer left before it are no part of a path.
  std::wstring answer = ValueText(bytes);
  // Spaces and quotes are removed in any mixture, so blanks just inside the quotes go too. A text
  // of nothing else ends with first equal to last and becomes empty.
  const auto around = [](wchar_t c) { return c == L' ' || c == L'"'; };
  std::size_t first = 0, last = answer.size();
  while (first < last && around(answer[first])) ++first;
  while (last > first && around(answer[last - 1])) --last;
  answer = answer.substr(first, last - first);
  // Expanded after the trimming, so spaces or quotes that come from a variable's value stay.
  if (type == ValueType::ExpandableText) answer = ExpandEnvironment(answer, environment);
  if (cleanUp) {
    std::wstring single;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      single += answer[i];
      // Skips the second of a pair only, so three backslashes in a row become two.
      if (answer[i] == L'\\' && i + 1 < answer.size() && answer[i + 1] == L'\\') ++i;
    }
    answer = single;
  }
  return answer;
}

std::optional<std::wstring> GetStringValueWith(const std::wstring& keyPath, const std::wstring& valueName,
                                               bool cleanUp, RegistryPlatform& platform) {
  using Answer = std::optional<std::wstring>;
  return Absorb(registryHook, L"Registry.GetStringValue", Answer{}, [&](Answer& answer) {
    // A copy, since SplitKeyPath overwrites its argument.
    std::wstring subKey = keyPath;
    const std::uint32_t hive = SplitKeyPath(subKey);
    if (hive == 0) return;
    std::vector<std::uint8_t> bytes;
    ValueType type = ValueType::Other;
    // bytes and type count only after a successful read. Returning early leaves the answer as
    // nothing, which differs from an empty text.
    if (platform.Read(hive, subKey, valueName, bytes, type) != ReadOutcome::Read) return;
    answer = ValueAnswer(bytes, type, cleanUp, [&](const std::wstring& name) { return platform.Variable(name); });
  });
}

}  // namespace RegistryLogic
