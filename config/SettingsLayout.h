// The Settings window's controls as designed: kind, container, place and size
// in twips, caption and tab index. Platform-free, so the window, its tests
// and the test driver share one table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

enum class ControlKind { Frame, Label, PushButton, CheckBox, VScrollBar, ListBox, Link };
enum class TextAlign { Left, Center, Right };

// Control identifiers, also used by the test driver to find the controls.
namespace ControlId {
inline constexpr int FrameServer = 101;
inline constexpr int LabelServerStatus = 102;
inline constexpr int CmdStartStop = 103;
inline constexpr int FrameQuality = 104;
inline constexpr int QSlider = 105;
inline constexpr int LabelQuality = 106;
inline constexpr int Frame1 = 107;
inline constexpr int CheckStartup = 108;
inline constexpr int FrameGames = 109;
inline constexpr int LabelGames = 110;
inline constexpr int FrameError = 111;
inline constexpr int LabelError = 112;
inline constexpr int FrameFolders = 113;
inline constexpr int ListFolders = 114;
inline constexpr int CmdAddFolder = 115;
inline constexpr int CmdRemoveFolder = 116;
inline constexpr int FrameShots = 117;
inline constexpr int LinkShots = 118;
}  // namespace ControlId

struct ControlSpec {
  const wchar_t* Name;
  ControlKind Kind;
  int Id;
  int ParentId;  // 0: the window itself
  int Left, Top, Width, Height;  // twips, relative to the container
  const wchar_t* Caption;
  int TabIndex;
  TextAlign Align;
};

inline constexpr const wchar_t* SettingsCaption = L"Quarrow Screenshot Manager Configuration Utility";
inline constexpr int ClientWidthTwips = 6510;
// The folders' frame and the screenshots' frame below the designed 3090.
inline constexpr int ClientHeightTwips = 5460;
inline constexpr const wchar_t* FontFace = L"Tahoma";
inline constexpr int FontCentiPoints = 975;
inline constexpr int FontWeight = 400;
inline constexpr unsigned TickerMilliseconds = 250;

// In tab order, each frame before the controls it contains: creating them in
// this order gives the tab order and keeps every frame below its contents.
inline constexpr std::array<ControlSpec, 18> SettingsControls = {{
    {L"FrameQuality", ControlKind::Frame, ControlId::FrameQuality, 0, 5055, 0, 1455, 1770, L"Image Quality", 1,
     TextAlign::Left},
    {L"QSlider", ControlKind::VScrollBar, ControlId::QSlider, ControlId::FrameQuality, 75, 270, 1305, 1065, L"", 0,
     TextAlign::Left},
    {L"LabelQuality", ControlKind::Label, ControlId::LabelQuality, ControlId::FrameQuality, 75, 1455, 1305, 225, L"",
     11, TextAlign::Center},
    {L"FrameServer", ControlKind::Frame, ControlId::FrameServer, 0, 0, 0, 5055, 885, L"Quarrow Screenshot Manager", 2,
     TextAlign::Left},
    {L"CmdStartStop", ControlKind::PushButton, ControlId::CmdStartStop, ControlId::FrameServer, 2565, 270, 2415, 495,
     L"Running, Click to Stop", 3, TextAlign::Center},
    {L"LabelServerStatus", ControlKind::Label, ControlId::LabelServerStatus, ControlId::FrameServer, 60, 390, 2445,
     315, L"Current Operational Status:", 4, TextAlign::Right},
    {L"Frame1", ControlKind::Frame, ControlId::Frame1, 0, 0, 870, 5055, 900, L"Quarrow Screenshot Manager Settings", 5,
     TextAlign::Left},
    {L"CheckStartup", ControlKind::CheckBox, ControlId::CheckStartup, ControlId::Frame1, 315, 330, 4455, 345,
     L"Start Quarrow Screenshot Manager at Login", 6, TextAlign::Left},
    {L"FrameGames", ControlKind::Frame, ControlId::FrameGames, 0, 0, 1755, 6510, 660,
     L"Quarrow Games being monitored by Screenshot Manager", 7, TextAlign::Left},
    {L"LabelGames", ControlKind::Label, ControlId::LabelGames, ControlId::FrameGames, 90, 240, 6330, 300, L"", 8,
     TextAlign::Center},
    // 690 twips rather than the 705 designed, which reached one pixel below
    // the client area and hid the frame's bottom line.
    {L"FrameError", ControlKind::Frame, ControlId::FrameError, 0, 0, 2400, 6510, 690,
     L"Information / Warnings / Errors", 9, TextAlign::Left},
    {L"LabelError", ControlKind::Label, ControlId::LabelError, ControlId::FrameError, 90, 270, 6330, 300, L"", 10,
     TextAlign::Center},
    // The folders the player adds, after the designed controls.
    {L"FrameFolders", ControlKind::Frame, ControlId::FrameFolders, 0, 0, 3075, 6510, 1500,
     L"Folders you added for other games", 12, TextAlign::Left},
    {L"ListFolders", ControlKind::ListBox, ControlId::ListFolders, ControlId::FrameFolders, 90, 270, 4245, 1110, L"",
     13, TextAlign::Left},
    {L"CmdAddFolder", ControlKind::PushButton, ControlId::CmdAddFolder, ControlId::FrameFolders, 4425, 270, 1995, 495,
     L"&Add Folder...", 14, TextAlign::Center},
    {L"CmdRemoveFolder", ControlKind::PushButton, ControlId::CmdRemoveFolder, ControlId::FrameFolders, 4425, 885,
     1995, 495, L"&Remove Folder", 15, TextAlign::Center},
    // Each game's Screen Shots folder, opened from its name; two lines of
    // room for five games and the player's folders.
    {L"FrameShots", ControlKind::Frame, ControlId::FrameShots, 0, 0, 4560, 6510, 900,
     L"Open the screenshots of a game", 16, TextAlign::Left},
    {L"LinkShots", ControlKind::Link, ControlId::LinkShots, ControlId::FrameShots, 90, 270, 6330, 540, L"", 17,
     TextAlign::Left},
}};

struct PixelRect {
  int Left, Top, Width, Height;
  friend bool operator==(const PixelRect&, const PixelRect&) = default;
};

// Twips to pixels at dpi, rounded to the nearest pixel. Edges are converted,
// not sizes, so that neighbours stay flush at any DPI.
inline constexpr int TwipsToPixels(int twips, int dpi) {
  const long long scaled = static_cast<long long>(twips) * dpi;
  return static_cast<int>(scaled >= 0 ? (scaled + 720) / 1440 : -((-scaled + 720) / 1440));
}
inline constexpr PixelRect ScaleRect(const ControlSpec& c, int dpi) {
  const int left = TwipsToPixels(c.Left, dpi);
  const int top = TwipsToPixels(c.Top, dpi);
  return {left, top, TwipsToPixels(c.Left + c.Width, dpi) - left, TwipsToPixels(c.Top + c.Height, dpi) - top};
}
// The font's cell height in pixels (negative: character height) at dpi.
inline constexpr int FontHeight(int dpi) { return -((FontCentiPoints * dpi + 3600) / 7200); }

// --- Where texts go. A frame's caption is drawn one pixel above its top, as
// the system draws it, so its cell ends at captionHeight - 1; the frame's
// border takes two pixels.

// The part of its frame a label's text (or a check box's caption) may take:
// the inside of the frame below the caption, widened from the designed box
// towards the frame's sides as far as no other control of the frame stands
// beside it, keeping the side the text is aligned to (a centred text keeps
// its centre). So a text a little wider than its designed box still shows in
// one line, and one that needs two lines has the height for them.
PixelRect TextRoom(const ControlSpec& control, int dpi, int captionHeight);

// The left edge of a frame's caption: the usual indent, or, when the caption
// would not fit beside it, centred in the frame. The border stops
// CaptionGapTwips short of the caption on either side.
int CaptionLeft(int frameWidth, int textWidth, int dpi);
inline constexpr int CaptionGapTwips = 30;

// The text broken at spaces into the fewest lines that measure no wider than
// width; a word wider than width gets a line of its own. No text, no line.
std::vector<std::wstring> BreakLines(const std::wstring& text, int width,
                                     const std::function<int(const std::wstring&)>& measure);

// The top of each of count lines lineHeight high in a room roomHeight high.
// One line stands at the top of the designed box (designTop, relative to the
// room), where a static control draws it; several are centred on the designed
// box and moved closer together where the room is short, so that all of them
// stay inside it.
std::vector<int> LineTops(int count, int lineHeight, int designTop, int designHeight, int roomHeight);
