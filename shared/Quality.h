// The JPEG quality both programs share through the settings store, read by
// one rule: a stored value that stands for a quality from 1 to 100 is that
// quality and stays as it was stored (a REG_DWORD too); anything else (none,
// empty, not a number, 0, negative, above 100) is the default 100, which is
// then stored in its stead, so that what the window shows is what the
// manager uses.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "shared/SettingsKeys.h"

namespace Quality {

inline constexpr std::int32_t Lowest = SettingsKeys::LowestQuality;
inline constexpr std::int32_t Highest = SettingsKeys::HighestQuality;
inline constexpr std::int32_t Default = 100;

// The quality a stored text stands for (the number reading of ReadNumber),
// nothing when it stands for none.
std::optional<std::int32_t> Parse(const std::wstring& stored);
// As a program writes it: decimal digits, nothing else.
std::wstring Text(std::int32_t quality);

struct Reading {
  std::int32_t Value = Default;  // the one to show and use
  // What to store in place of the value read; nothing: leave it as it is.
  std::optional<std::wstring> Replacement;
};
// From the stored text; the store answers a missing value as the empty text.
Reading Read(const std::wstring& stored);

// Reads the quality from a settings store (GetSetting and SaveSetting of the
// shared store, or a program's port to it) and stores the default in place
// of a value that is no quality.
template <class Store>
std::int32_t Load(Store& store) {
  using namespace SettingsKeys;
  const Reading reading = Read(store.GetSetting(Application, QualitySection, ValueKey, L""));
  if (reading.Replacement) store.SaveSetting(Application, QualitySection, ValueKey, *reading.Replacement);
  return reading.Value;
}

}  // namespace Quality
