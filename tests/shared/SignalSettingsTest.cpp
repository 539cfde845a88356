#include <gtest/gtest.h>

#include <map>
#include <optional>
#include <string>

#include "shared/SignalSettings.h"

namespace {

using namespace SignalSettings;

TEST(SignalSettings, SwitchesReadAsStoredAndAnythingElseAsNone) {
  const struct {
    std::wstring text;
    std::optional<bool> on;
  } cases[] = {
      {L"On", true},     {L"Off", false},   {L"on", true},      {L"OFF", false},
      {L"  On ", true},  {L"Off   ", false}, {std::wstring(L"On\0Off", 6), true},
      {L"", std::nullopt}, {L"1", std::nullopt}, {L"0", std::nullopt}, {L"Yes", std::nullopt},
      {L"O n", std::nullopt}, {L"Onn", std::nullopt}, {L"On Off", std::nullopt},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.text.begin(), c.text.end()));
    EXPECT_EQ(ParseSwitch(c.text), c.on);
  }
  EXPECT_EQ(ParseSwitch(SwitchText(true)), true);
  EXPECT_EQ(ParseSwitch(SwitchText(false)), false);
}

struct Store {
  std::map<std::wstring, std::wstring> values;
  std::wstring GetSetting(const std::wstring& app, const std::wstring& section, const std::wstring& key,
                          const std::wstring& def) {
    EXPECT_EQ(app, L"SHOTWARD");
    EXPECT_EQ(key, L"Value");
    const auto it = values.find(section);
    return it == values.end() ? def : it->second;
  }
};

TEST(SignalSettings, LoadGivesTheDefaultsForWhatIsMissingOrOdd) {
  const struct {
    std::map<std::wstring, std::wstring> stored;
    bool sound, clipboard;
  } cases[] = {
      {{}, true, false},
      {{{L"Sound", L"Off"}}, false, false},
      {{{L"Clipboard", L"On"}}, true, true},
      {{{L"Sound", L"Off"}, {L"Clipboard", L"On"}}, false, true},
      {{{L"Sound", L"maybe"}, {L"Clipboard", L"maybe"}}, true, false},
      {{{L"sound", L"Off"}}, true, false},  // another section's name is another setting's
  };
  for (const auto& c : cases) {
    Store store{c.stored};
    const Signals signals = Load(store);
    EXPECT_EQ(signals.Sound, c.sound);
    EXPECT_EQ(signals.Clipboard, c.clipboard);
  }
}

}  // namespace
