// The platform-free part of the settings store: reading a number from a text.
#include "shared/SettingsStore.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <string>

double ReadNumber(const std::wstring& text) {
  // Keep only what counts: blanks, tabs and line feeds are skipped wherever
  // they stand, so "8 5" is 85 and "- 3" is -3.
  std::string number;
  bool digits = false, period = false, fraction = false;
  for (wchar_t c : text) {
    if (c == L' ' || c == L'\t' || c == L'\n') continue;
    if ((c == L'+' || c == L'-') && number.empty()) {
      number += static_cast<char>(c);
    } else if (c >= L'0' && c <= L'9') {
      number += static_cast<char>(c);
      (period ? fraction : digits) = true;
    } else if (c == L'.' && !period) {
      number += '.';
      period = true;
    } else {
      break;
    }
  }
  if (!digits && !fraction) return 0;
  // A period without digits after it ends the number before the period.
  if (period && !fraction) number.pop_back();
  const bool negative = number[0] == '-';
  const char* first = number.data() + ((number[0] == '+' || number[0] == '-') ? 1 : 0);
  double value = 0;
  const auto [end, error] = std::from_chars(first, number.data() + number.size(), value);
  (void)end;
  if (error == std::errc::result_out_of_range) {
    // Beyond double: huge when the whole part has a digit other than 0,
    // otherwise a fraction too small to matter.
    bool whole = false;
    for (const char* p = first; p < number.data() + number.size() && *p != '.'; ++p) whole = whole || *p != '0';
    value = whole ? std::numeric_limits<double>::infinity() : 0.0;
  }
  value = std::nearbyint(value);  // the default rounding: halves to the even neighbour
  if (negative) value = -value;
  return value == 0 ? 0.0 : value;
}
