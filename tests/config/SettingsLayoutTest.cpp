/*
 * Checks the arithmetic that places the settings window's controls: designed sizes in twips go
 * through TwipsToPixels and ScaleRect to pixel rectangles, and TextRoom, CaptionLeft, BreakLines
 * and LineTops then fit captions into them. The early tests pin single functions with worked
 * numbers. The later ones walk the SettingsControls table at four DPIs, so a control added or
 * moved there is checked without a new case. Text is measured by a fixed-width function, which
 * keeps the expected line breaks independent of fonts.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cwctype>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "tests/config/PlacementCheck.h"
#include "config/SettingsLayout.h"

namespace {

// Casts each wide character to a char, which keeps ASCII names and captions readable in messages
// but not other characters.
std::string Narrow(const std::wstring& text) { return std::string(text.begin(), text.end()); }

// Seven pixels a character, as a stand-in for a font.
int Width(const std::wstring& text) { return static_cast<int>(text.size()) * 7; }

// A pixel count is twips x dpi / 1440, so 15 twips make one pixel at 96 DPI. For 6510 twips at 120
// DPI that is 542.5, and the half goes away from zero to 543; -0.5 likewise becomes -1. The last
// two cases multiply to 5,760,000,000 before the division, which needs a 64-bit intermediate.
TEST(TwipsToPixels, RoundsToTheNearestPixelHalvesAwayFromZero) {
  struct Case {
    int twips, dpi, pixels;
  };
  for (const Case& c : {Case{0, 96, 0}, Case{15, 96, 1}, Case{7, 96, 0}, Case{8, 96, 1},
                        Case{15, 48, 1},     // 0.5
                        Case{45, 48, 2},     // 1.5
                        Case{-15, 48, -1},   // -0.5
                        Case{-7, 96, 0}, Case{-8, 96, -1},
                        // The client area at the usual DPIs: 542.5 and 257.5 at 120.
                        Case{6510, 96, 434}, Case{6510, 120, 543}, Case{6510, 144, 651}, Case{6510, 192, 868},
                        Case{3090, 96, 206}, Case{3090, 120, 258}, Case{3090, 144, 309},
                        // twips x dpi beyond 32 bits
                        Case{30'000'000, 192, 4'000'000}, Case{-30'000'000, 192, -4'000'000}}) {
    EXPECT_EQ(TwipsToPixels(c.twips, c.dpi), c.pixels) << c.twips << " twips at " << c.dpi;
  }
}

// The width is the rounded right edge minus the rounded left edge, not the rounded width. At 120
// DPI the box at 5055 has edges 421.25 and 542.5, which round to 421 and 543 and leave 122 pixels.
// Rounding widths on their own could open a gap or an overlap between two boxes that touch in the
// design.
TEST(ScaleRect, ConvertsTheEdgesSoThatNeighboursStayFlush) {
  const auto box = [](int left, int top, int width, int height) {
    return ControlSpec{L"box", ControlKind::Label, 1, 0, left, top, width, height, L"", 0, TextAlign::Left, 0};
  };
  struct Case {
    ControlSpec control;
    int dpi;
    PixelRect pixels;
  };
  // The quality frame at 120 DPI is 122 pixels wide although its 1455
  // twips alone give 121.25; the box to the right of a 1455-twip one starts
  // where that one ends.
  for (const Case& c : {Case{box(5055, 0, 1455, 1770), 96, {337, 0, 97, 118}},
                        Case{box(5055, 0, 1455, 1770), 120, {421, 0, 122, 148}},
                        Case{box(5055, 0, 1455, 1770), 144, {506, 0, 145, 177}},
                        Case{box(75, 270, 1305, 1065), 96, {5, 18, 87, 71}},
                        Case{box(75, 270, 1305, 1065), 120, {6, 23, 109, 88}},
                        Case{box(75, 270, 1305, 1065), 144, {8, 27, 130, 107}},
                        Case{box(0, 0, 1455, 100), 120, {0, 0, 121, 8}},
                        Case{box(1455, 0, 1455, 100), 120, {121, 0, 122, 8}},
                        Case{box(0, 0, 1455, 100), 144, {0, 0, 146, 10}},
                        Case{box(1455, 0, 1455, 100), 144, {146, 0, 145, 10}}}) {
    const PixelRect r = ScaleRect(c.control, c.dpi);
    EXPECT_EQ(r, c.pixels) << c.control.Left << "," << c.control.Top << " " << c.control.Width << "x"
                           << c.control.Height << " at " << c.dpi << ": " << r.Left << "," << r.Top << " " << r.Width
                           << "x" << r.Height;
  }
}

TEST(TextRoom, GrowsEachLabelInsideItsFrameAroundItsDesignedBox) {
  // At 96 DPI with a 16-pixel caption: the status label keeps its right edge
  // beside the button; the centred labels keep their centres.
  struct Case {
    int id;
    PixelRect room;
  };
  for (const Case& c : {Case{ControlId::LabelServerStatus, {3, 15, 210, 42}},
                        Case{ControlId::LabelQuality, {3, 99, 91, 27}},
                        Case{ControlId::LabelGames, {3, 15, 474, 27}},
                        Case{ControlId::LabelError, {3, 15, 474, 29}}}) {
    for (const ControlSpec& item : SettingsControls) {
      if (item.Id == c.id) {
        EXPECT_EQ(TextRoom(item, 96, 16), c.room) << Narrow(item.Name);
      }
    }
  }
  // The exact numbers above hold for one DPI and one caption height; this sweep checks the rule
  // for every label in the table, with captions both smaller and larger than 16 pixels.
  for (const int dpi : {96, 120, 144, 192}) {
    for (const int caption : {13, 16, 24, 30}) {
      for (const ControlSpec& item : SettingsControls) {
        if (item.Kind != ControlKind::Label) continue;
        const PixelRect room = TextRoom(item, dpi, caption);
        EXPECT_EQ(PlacementFault(item, room, dpi), "") << Narrow(item.Name) << " at " << dpi << ", caption " << caption;
        if (item.Align == TextAlign::Center) {
          const PixelRect design = ScaleRect(item, dpi);
          // Twice the left edge plus the width is twice the centre, so the comparison stays in
          // whole numbers even where the centre falls on half a pixel.
          EXPECT_EQ(2 * room.Left + room.Width, 2 * design.Left + design.Width) << Narrow(item.Name) << " keeps its centre";
        }
      }
    }
  }
}

// Alone in its row a check box may take its frame's width; beside another,
// up to where that one starts.
TEST(TextRoom, LeavesTheCheckBoxItsPlaceAndTheWidthBesideIt) {
  struct Case {
    int id;
    int left, right;  // at 96 DPI
  };
  // The right limits are written as a frame or neighbour edge less a margin of 3 pixels: 383 - 3 =
  // 380 for the first box, 190 - 3 = 187 for the two beside another frame.
  const Case cases[] = {
      {ControlId::CheckStartup, 21, 383 - 3},
      // One a row, beside the screenshots' frame.
      {ControlId::CheckSound, 15, 190 - 3},
      {ControlId::CheckClipboard, 15, 190 - 3},
  };
  std::size_t boxes = 0;
  for (const ControlSpec& item : SettingsControls) {
    if (item.Kind != ControlKind::CheckBox) continue;
    ++boxes;
    // A check box added to the table without a case here stops the test at the assertion below,
    // and the count at the end catches a case whose box has gone.
    const auto c = std::find_if(std::begin(cases), std::end(cases), [&](const Case& k) { return k.id == item.Id; });
    ASSERT_NE(c, std::end(cases)) << Narrow(item.Name);
    const PixelRect room = TextRoom(item, 96, 16);
    EXPECT_EQ(room.Left, c->left) << Narrow(item.Name);
    EXPECT_EQ(room.Left + room.Width, c->right) << Narrow(item.Name);
  }
  EXPECT_EQ(boxes, std::size(cases));
}

// The arguments are the frame's width, the text's width and the DPI. The normal indent is 8 pixels
// at 96 DPI and 12 at 144. An 83-pixel text in a 97-pixel frame has no room for 8 on both sides,
// so it is centred: (97 - 83) / 2 = 7. At 96 pixels centring would give 0, and the minimum of 2
// applies.
TEST(CaptionLeft, IndentsACaptionThatFitsAndCentresOneThatDoesNot) {
  EXPECT_EQ(CaptionLeft(337, 180, 96), 8);
  EXPECT_EQ(CaptionLeft(337, 180, 144), 12);
  EXPECT_EQ(CaptionLeft(97, 83, 96), 7) << "Image Quality in Tahoma";
  EXPECT_EQ(CaptionLeft(97, 92, 96), 2) << "and in a wider font: whole, two pixels from the edges";
  EXPECT_EQ(CaptionLeft(97, 96, 96), 2) << "never closer to the edge than that";
}

// The whole status caption has 27 characters, so a width of 27 * 7 holds it exactly and one pixel
// less forces a break. Runs of spaces vanish at a break, empty text gives no line at all, and a
// word wider than the line stands alone and overflows rather than being split.
TEST(BreakLines, BreaksAtSpacesIntoTheFewestLinesThatFit) {
  struct Case {
    const wchar_t* text;
    int width;
    std::vector<std::wstring> lines;
  };
  const std::vector<Case> cases = {
      {L"", 100, {}},
      {L"Current Operational Status:", 27 * 7, {L"Current Operational Status:"}},
      {L"Current Operational Status:", 27 * 7 - 1, {L"Current Operational", L"Status:"}},
      {L"Current Operational Status:", 19 * 7, {L"Current Operational", L"Status:"}},
      {L"Current Operational Status:", 19 * 7 - 1, {L"Current", L"Operational", L"Status:"}},
      {L"one  two", 3 * 7, {L"one", L"two"}},
      {L"unbreakable", 30, {L"unbreakable"}},
      {L"a unbreakable b", 30, {L"a", L"unbreakable", L"b"}},
      // A path too wide for a line breaks after a backslash; one that fits
      // stays whole on the next line.
      {L"Folder C:\\Games\\Morrowind\\Shots", 12 * 7, {L"Folder C:\\", L"Games\\", L"Morrowind\\", L"Shots"}},
      {L"Folder C:\\Games\\Morrowind\\Shots", 20 * 7, {L"Folder C:\\Games\\", L"Morrowind\\Shots"}},
      {L"In D:\\Shots", 9 * 7, {L"In", L"D:\\Shots"}},
      {L"C:\\averyveryverylongname\\x", 10 * 7, {L"C:\\", L"averyveryverylongname\\", L"x"}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(BreakLines(c.text, c.width, Width), c.lines) << Narrow(c.text) << " in " << c.width;
  }
}

// Two 16-pixel lines make a block of 32, centred on a designed box whose middle is 21.5, so the
// first line starts at about 6. A block that would pass the bottom is pushed up: 42 - 32 = 10.
// When the lines cannot fit at full height they overlap evenly, as with three 15-pixel lines in 29
// pixels at 0, 7 and 14.
TEST(LineTops, PutsOneLineAtTheDesignedTopAndCentresSeveral) {
  struct Case {
    const char* what;
    int count, lineHeight, designTop, designHeight, roomHeight;
    std::vector<int> tops;
  };
  const std::vector<Case> cases = {
      {"no text", 0, 16, 11, 21, 42, {}},
      {"one line where the static control drew it", 1, 16, 11, 21, 42, {11}},
      {"one line taller than the room below its top", 1, 16, 20, 10, 30, {14}},
      {"two lines centred on the designed box", 2, 16, 11, 21, 42, {6, 22}},
      {"two lines kept inside the room", 2, 16, 30, 10, 42, {10, 26}},
      {"two lines closer together in a short room", 2, 24, 4, 24, 44, {0, 20}},
      {"three lines in a short room", 3, 15, 3, 20, 29, {0, 7, 14}},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(LineTops(c.count, c.lineHeight, c.designTop, c.designHeight, c.roomHeight), c.tops) << c.what;
  }
}

// Every control inside its frame and the client area, apart from the other
// controls of its frame, at each DPI: the buttons shown only now and then too.
TEST(Layout, EveryControlStandsInsideItsContainerAndApartFromItsNeighbours) {
  for (const int dpi : {96, 120, 144, 192}) {
    const PixelRect client{0, 0, TwipsToPixels(ClientWidthTwips, dpi), TwipsToPixels(ClientHeightTwips, dpi)};
    for (const ControlSpec& item : SettingsControls) {
      const std::string name = Narrow(item.Name) + " at " + std::to_string(dpi);
      const PixelRect r = ScaleRect(item, dpi);
      PixelRect container = client;
      for (const ControlSpec& frame : SettingsControls) {
        // A child's position counts from its frame's corner, so the container starts at 0,0 and
        // takes just the frame's size. A control whose parent id matches no entry keeps the client
        // area.
        if (frame.Id == item.ParentId) container = {0, 0, ScaleRect(frame, dpi).Width, ScaleRect(frame, dpi).Height};
      }
      EXPECT_GE(r.Left, 0) << name;
      EXPECT_GE(r.Top, 0) << name;
      EXPECT_LE(r.Left + r.Width, container.Width) << name;
      EXPECT_LE(r.Top + r.Height, container.Height) << name;
      for (const ControlSpec& other : SettingsControls) {
        if (other.Id == item.Id || other.ParentId != item.ParentId) continue;
        // Neighbouring frames share their border line, 15 twips.
        const bool frames = item.Kind == ControlKind::Frame;
        const int overlap = frames ? 15 : 0;
        // Frames are compared in twips because their permitted overlap is exactly 15 there, while
        // rounding to pixels could turn it into one pixel or two. Other controls are compared in
        // the pixels they really occupy.
        const PixelRect a = frames ? PixelRect{item.Left, item.Top, item.Width, item.Height} : r;
        const PixelRect o = frames ? PixelRect{other.Left, other.Top, other.Width, other.Height} : ScaleRect(other, dpi);
        const bool apart = a.Left + a.Width - overlap <= o.Left || o.Left + o.Width - overlap <= a.Left ||
                           a.Top + a.Height - overlap <= o.Top || o.Top + o.Height - overlap <= a.Top;
        EXPECT_TRUE(apart) << name << " and " << Narrow(other.Name);
      }
    }
  }
}

// Alt with a letter presses one control only.
TEST(Layout, EachAccessKeyIsTheWindowsOnly) {
  std::map<wchar_t, std::string> keys;
  for (const ControlSpec& item : SettingsControls) {
    const std::wstring caption = item.Caption;
    const std::size_t amp = caption.find(L'&');
    if (amp == std::wstring::npos || amp + 1 >= caption.size()) continue;
    EXPECT_EQ(caption.find(L'&', amp + 1), std::wstring::npos) << Narrow(item.Name) << ": one key a control";
    // Lower case makes &T and &t the same key, since Alt with a letter ignores case. The emplace
    // below leaves an earlier owner in place, which lets the failure message name both controls.
    const wchar_t key = static_cast<wchar_t>(std::towlower(static_cast<wint_t>(caption[amp + 1])));
    const auto [at, added] = keys.emplace(key, Narrow(item.Name));
    EXPECT_TRUE(added) << Narrow(item.Name) << " and " << at->second << " share Alt+" << static_cast<char>(key);
  }
  // The count comes before the indexing, because operator[] would itself insert an empty entry for
  // a missing key.
  EXPECT_EQ(keys.count(L't'), 1u);
  EXPECT_EQ(keys[L't'], "CmdTurnOnShots");
}

}  // namespace
