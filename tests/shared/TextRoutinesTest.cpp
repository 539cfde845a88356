/*
 * Table tests for two text helpers, in which a row pairs an input with the result it must give.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "shared/Processes.h"
#include "shared/Utilities.h"

namespace {

struct Case {
  std::wstring in;
  std::wstring out;
};

TEST(TrimAtNul, CutsAtTheFirstNul) {
  // Inputs with an inner NUL state their length, such as 4 for the first, because the literal
  // alone would end at that NUL.
  const std::vector<Case> cases = {
      {L"", L""},
      {std::wstring(L"\0abc", 4), L""},
      {L"C:\\Games\\Oblivion", L"C:\\Games\\Oblivion"},
      {std::wstring(L"Oblivion\0    ", 13), L"Oblivion"},
      {std::wstring(L"a\0b\0", 4), L"a"},
  };
  for (const auto& c : cases) EXPECT_EQ(TrimAtNul(c.in), c.out);
}

TEST(StripPath, KeepsWhatFollowsTheLastBackslash) {
  // Only a backslash separates: forward slashes come back whole.
  const std::vector<Case> cases = {
      {L"C:\\Windows\\notepad.exe", L"notepad.exe"},
      {L"notepad.exe", L"notepad.exe"},
      {L"C:\\Windows\\", L""},
      {L"", L""},
      {L"C:/Windows/notepad.exe", L"C:/Windows/notepad.exe"},
      {L"\\\\server\\share\\Sp\u00E4ter.exe", L"Sp\u00E4ter.exe"},
  };
  for (const auto& c : cases) EXPECT_EQ(StripPath(c.in), c.out);
}

}  // namespace
