/*
 * Fixes how ReadNumber turns the start of a text into a whole number held in a double, with 0 as
 * the answer where no number can be read.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "shared/SettingsStore.h"

namespace {

TEST(ReadNumber, LeadingNumberRoundedHalvesToEven) {
  struct Case {
    std::wstring text;
    double number;
  };
  // Skipped characters may stand inside the number, so "8 5" is 85. Others end it: 85.5.5 is read
  // as 85.5 and rounds to 86.
  const std::vector<Case> cases = {
      {L"85", 85},
      {L" 85", 85},
      {L"85 ", 85},
      {L"85.0", 85},
      {L"085", 85},
      {L"84.5", 84},
      {L"85.5", 86},
      {L"84.51", 85},
      {L"-2.5", -2},
      {L"-3.5", -4},
      {L"+7", 7},
      {L"8 5", 85},
      {L"\t8\n5\t", 85},
      {L"- 3", -3},
      {L"85abc", 85},
      {L"85.5.5", 86},
      {L"85,5", 85},      // the period is the decimal point whatever the locale
      {L"1e2", 1},        // no exponent
      {L"&H10", 0},       // no hexadecimal
      {L"85.", 85},
      {L".6", 1},
      {L"-.4", 0},
      {L"abc", 0},
      {L"", 0},
      {L"   ", 0},
      {L"-", 0},
      {L".", 0},
      {L"+-5", 0},
      {L"\r85", 0},       // only blanks, tabs and line feeds are skipped
      {L"\u0665", 0},     // digits of other scripts are no digits here
      {L"150", 150},
      {L"2147483648", 2147483648.0},
  };
  for (const auto& c : cases) EXPECT_EQ(ReadNumber(c.text), c.number) << '"' << std::string(c.text.begin(), c.text.end()) << '"';
}

TEST(ReadNumber, HugeNumbersStayHugeAndTinyOnesRoundToZero) {
  const std::wstring many(400, L'9');
  // 400 nines exceed the largest double, about 1.8e308. Further down, 1e20 is beyond a 64-bit
  // integer and must still come out exactly.
  EXPECT_TRUE(std::isinf(ReadNumber(many)));
  EXPECT_GT(ReadNumber(many), 0);
  EXPECT_LT(ReadNumber(L"-" + many), 0);
  EXPECT_TRUE(std::isinf(ReadNumber(L"000" + many + L".5")));
  EXPECT_EQ(ReadNumber(L"0." + std::wstring(400, L'0') + L"1"), 0);
  EXPECT_EQ(ReadNumber(L"1" + std::wstring(20, L'0')), 1e20);
  // 0 and -0 compare equal, so only the sign bit shows that -0.2 gives a plain 0.
  EXPECT_FALSE(std::signbit(ReadNumber(L"-0.2")));
}

}  // namespace
