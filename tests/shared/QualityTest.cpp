// The stored JPEG quality's one rule, which both programs apply through
// Quality::Load: each program's own tests keep only a case or two of it.
#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "shared/Quality.h"

namespace {

// A settings store of one program's values; a missing one reads as the
// default text, as the shared store answers it.
struct FakeStore {
  std::map<std::wstring, std::wstring> values;  // "section|key"
  std::vector<std::wstring> writes;
  std::wstring GetSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                          const std::wstring& defaultText) {
    EXPECT_EQ(application, L"SHOTWARD");
    const auto found = values.find(section + L"|" + key);
    return found == values.end() ? defaultText : found->second;
  }
  void SaveSetting(const std::wstring& application, const std::wstring& section, const std::wstring& key,
                   const std::wstring& text) {
    EXPECT_EQ(application, L"SHOTWARD");
    values[section + L"|" + key] = text;
    writes.push_back(section + L"|" + key + L"=" + text);
  }
};

TEST(Quality, AStoredQualityIsUsedAsStoredAnythingElseIsAndBecomes100) {
  struct Case {
    std::optional<std::wstring> stored;  // nothing: no value
    std::int32_t used;
    bool replaced;  // by "100"
  };
  const std::vector<Case> cases = {
      // no quality
      {std::nullopt, 100, true},
      {L"", 100, true},
      {L"   ", 100, true},
      {L"abc", 100, true},
      {L"0", 100, true},
      {L"0.4", 100, true},  // rounds to 0
      {L"0.5", 100, true},  // and so does a half: halves go to even
      {L"-5", 100, true},
      {L"101", 100, true},
      {L"100.6", 100, true},  // rounds to 101
      {L"250", 100, true},
      {L"99999999999", 100, true},
      {L"4294967381", 100, true},  // 85 beyond 2^32: not taken modulo
      {L"-99999999999", 100, true},
      // a quality, whatever its spelling, left as it was stored
      {L"1", 1, false},
      {L"5", 5, false},  // below the window's slider
      {L"10", 10, false},
      {L"55", 55, false},
      {L"100", 100, false},
      {L"1.5", 2, false},
      {L"84.5", 84, false},
      {L"85.5", 86, false},
      {L"100.5", 100, false},
      {L"85 ", 85, false},
      {L" 8 5", 85, false},
      {L"85.0", 85, false},
      {L"085", 85, false},
      {L"85abc", 85, false},
  };
  for (const Case& c : cases) {
    const std::string what = c.stored ? testing::PrintToString(*c.stored) : "no value";
    FakeStore store;
    if (c.stored) store.values[L"Quality|Value"] = *c.stored;
    EXPECT_EQ(Quality::Load(store), c.used) << what;
    EXPECT_EQ(store.values[L"Quality|Value"], c.replaced ? L"100" : *c.stored) << what;
    EXPECT_EQ(store.writes, c.replaced ? std::vector<std::wstring>{L"Quality|Value=100"} : std::vector<std::wstring>{})
        << what;
    // Read is the same rule without the store.
    const Quality::Reading reading = Quality::Read(c.stored.value_or(L""));
    EXPECT_EQ(reading.Value, c.used) << what;
    EXPECT_EQ(reading.Replacement, c.replaced ? std::optional<std::wstring>(L"100") : std::nullopt) << what;
  }
}

}  // namespace
