#include "Naming.h"

#include "Utilities.h"

namespace FileWatch {

bool IsBitmapName(const std::wstring& name) {
  return name.size() >= 4 && LowerCase(name.substr(name.size() - 4)) == L".bmp";
}

bool IsScreenshotName(const std::wstring& name) {
  return name.compare(0, 10, L"ScreenShot") == 0 && name.size() >= 10 && IsBitmapName(name);
}

namespace {

std::wstring TwoDigits(int value) {
  std::wstring digits = std::to_wstring(value);
  return digits.size() < 2 ? L"0" + digits : digits;
}

}  // namespace

std::wstring FormatStamp(const DateTime& time, const std::array<std::wstring, 12>& monthNames) {
  const std::wstring month =
      time.Month >= 1 && time.Month <= 12 ? monthNames[static_cast<std::size_t>(time.Month - 1)] : L"";
  std::wstring year = std::to_wstring(time.Year);
  while (year.size() < 4) year = L"0" + year;
  return month + L" " + std::to_wstring(time.Day) + L" " + year + L" " + TwoDigits(time.Hour) + L"_" +
         TwoDigits(time.Minute) + L"_" + TwoDigits(time.Second);
}

std::wstring ChooseStamp(const std::wstring& prefix, const std::wstring& stamp,
                         const std::function<bool(const std::wstring&)>& exists) {
  if (!exists(prefix + stamp + L".jpg")) return stamp;
  for (std::int32_t n = 2; n <= HighestSuffix; ++n) {
    const std::wstring candidate = stamp + L" " + std::to_wstring(n);
    if (!exists(prefix + candidate + L".jpg")) return candidate;
  }
  return stamp;
}

}  // namespace FileWatch
