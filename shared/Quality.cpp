/*
 * Turns a stored text into a JPEG quality and supplies the default, with the text to store, when
 * it stands for none.
 */
#include "shared/Quality.h"

#include "shared/SettingsStore.h"

namespace Quality {

std::optional<std::int32_t> Parse(const std::wstring& stored) {
  const double number = ReadNumber(stored);
  // Also false for the infinities of numbers beyond double.
  if (!(number >= Lowest && number <= Highest)) return std::nullopt;
  // Checked first, as converting a double outside 32 bits is undefined.
  return static_cast<std::int32_t>(number);
}

std::wstring Text(std::int32_t quality) { return std::to_wstring(quality); }

Reading Read(const std::wstring& stored) {
  if (const std::optional<std::int32_t> quality = Parse(stored)) return {*quality, std::nullopt};
  return {Default, Text(Default)};
}

}  // namespace Quality
