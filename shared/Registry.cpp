// The platform-free part of the Registry module: key path texts, the answer's
// clean-up and the module's own failure hook.
#include "Registry.h"

#include <array>
#include <string_view>

#include "FailureHook.h"
#include "RegistryLogic.h"
#include "Utilities.h"

namespace {

constexpr std::array<std::wstring_view, 7> HiveNames = {
    L"HKEY_CLASSES_ROOT", L"HKEY_CURRENT_USER",     L"HKEY_LOCAL_MACHINE", L"HKEY_USERS",
    L"HKEY_PERFORMANCE_DATA", L"HKEY_CURRENT_CONFIG", L"HKEY_DYN_DATA",
};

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

std::uint32_t GetHiveHandle(const std::wstring& name) {
  const std::wstring upper = UpperAscii(name);
  for (std::size_t i = 0; i < HiveNames.size(); ++i)
    if (upper == HiveNames[i]) return RegistryLogic::FirstHiveHandle + static_cast<std::uint32_t>(i);
  return 0;
}

std::uint32_t SplitKeyPath(std::wstring& path) {
  if (path.compare(0, 5, L"HKEY_") != 0 || path.size() < 5 || path.back() == L'\\') {
    Registry::ReportFailure(L"Incorrect Format:\n\n" + path);
    return 0;
  }
  const auto slash = path.find(L'\\');
  if (slash == std::wstring::npos) {
    const std::uint32_t hive = GetHiveHandle(path);
    path.clear();
    return hive;
  }
  const std::uint32_t hive = GetHiveHandle(path.substr(0, slash));
  path = path.substr(slash + 1);
  return hive;
}

namespace RegistryLogic {

std::wstring BufferText(const std::vector<std::uint8_t>& bytes) {
  // Spaces as little-endian code units, then the value's bytes over them.
  std::vector<std::uint8_t> buffer(ReadBufferBytes);
  for (std::size_t i = 0; i < buffer.size(); i += 2) buffer[i] = 0x20;
  for (std::size_t i = 0; i < bytes.size() && i < buffer.size(); ++i) buffer[i] = bytes[i];
  std::wstring text(ReadBufferBytes / 2, L' ');
  for (std::size_t i = 0; i < text.size(); ++i)
    text[i] = static_cast<wchar_t>(buffer[2 * i] | static_cast<std::uint32_t>(buffer[2 * i + 1]) << 8);
  return text;
}

std::wstring ValueAnswer(const std::wstring& bufferText, bool cleanUp) {
  std::wstring answer = TrimSpaces(bufferText);
  if (answer.empty()) return answer;
  // Only the value's terminating NUL goes: a text stored without one keeps
  // its last character.
  if (answer.back() == L'\0') answer.pop_back();
  if (cleanUp) {
    std::wstring single;
    for (std::size_t i = 0; i < answer.size(); ++i) {
      single += answer[i];
      if (answer[i] == L'\\' && i + 1 < answer.size() && answer[i + 1] == L'\\') ++i;
    }
    answer = single;
    if (!answer.empty() && answer.back() == L'\0') answer.pop_back();
  }
  return answer;
}

std::wstring GetStringValueWith(const std::wstring& keyPath, const std::wstring& valueName, bool cleanUp,
                                RegistryPlatform& platform) {
  return Absorb(registryHook, L"Registry.GetStringValue", std::wstring{}, [&](std::wstring& answer) {
    std::wstring subKey = keyPath;
    const std::uint32_t hive = SplitKeyPath(subKey);
    if (hive == 0) return;
    std::vector<std::uint8_t> bytes;
    const ReadOutcome outcome = platform.Read(hive, subKey, valueName, bytes);
    answer = outcome == ReadOutcome::Read ? ValueAnswer(BufferText(bytes), cleanUp) : L"Error";
  });
}

}  // namespace RegistryLogic
