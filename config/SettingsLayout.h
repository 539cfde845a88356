// The Settings window's controls as designed: kind, container, place and size
// in twips, caption and tab index. Platform-free, so the window, its tests
// and the test driver share one table.
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "config/TextIds.h"

// A Lead is a plain static text that names the control after it, its
// mnemonic moving the focus there; a ComboBox a drop-down list.
enum class ControlKind { Frame, Label, PushButton, CheckBox, VScrollBar, ListBox, Link, RadioButton, Lead, ComboBox };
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
inline constexpr int FrameOutput = 119;
inline constexpr int LabelFormat = 120;
inline constexpr int OptJpeg = 121;
inline constexpr int OptPng = 122;
inline constexpr int OptJpegPng = 123;
inline constexpr int LabelNaming = 124;
inline constexpr int OptClassic = 125;
inline constexpr int OptSortable = 126;
inline constexpr int LabelSaveFolderLead = 127;
inline constexpr int LabelSaveFolder = 128;
inline constexpr int CmdChooseSaveFolder = 129;
inline constexpr int CmdOpenSaveFolder = 130;
inline constexpr int CmdDefaultSaveFolder = 131;
inline constexpr int LabelSaveNote = 132;
inline constexpr int CmdMoveOut = 133;
inline constexpr int CmdTurnOnShots = 134;
inline constexpr int CmdScreenshots = 135;
inline constexpr int FrameSignals = 136;
inline constexpr int CheckSound = 137;
inline constexpr int CheckClipboard = 138;
inline constexpr int OptWebp = 139;
inline constexpr int OptJpegWebp = 140;
inline constexpr int LabelLanguage = 141;
inline constexpr int ListLanguage = 142;
}  // namespace ControlId

struct ControlSpec {
  const wchar_t* Name;
  ControlKind Kind;
  int Id;
  int ParentId;  // 0: the window itself
  int Left, Top, Width, Height;  // twips, relative to the container
  const wchar_t* Caption;  // the English text of TextId, as designed
  int TabIndex;
  TextAlign Align;
  int TextId;  // config/TextIds.h; 0: the control shows no text of its own
};

// Wider than the designed 6510 by what the formats' row needs.
inline constexpr int ClientWidthTwips = 7200;
// The folders' frame, the screenshots' and the signals' frames side by side
// and the output's frame below the designed 3090, the settings' frame taller
// by the language choice's row: at 144 DPI the window fits the work area of
// a 1080-pixel screen at 150 % with its taskbar.
inline constexpr int ClientHeightTwips = 9675;
inline constexpr const wchar_t* FontFace = L"Tahoma";
inline constexpr int FontCentiPoints = 975;
inline constexpr int FontWeight = 400;
inline constexpr unsigned TickerMilliseconds = 250;

// In tab order, each frame before the controls it contains: creating them in
// this order gives the tab order and keeps every frame below its contents.
// Radio buttons standing next to each other in the table are one group,
// which the arrow keys go round.
inline constexpr std::array<ControlSpec, 42> SettingsControls = {{
    {L"FrameQuality", ControlKind::Frame, ControlId::FrameQuality, 0, 5745, 0, 1455, 1920, L"Image Quality", 1,
     TextAlign::Left, IDS_FRAME_QUALITY},
    {L"QSlider", ControlKind::VScrollBar, ControlId::QSlider, ControlId::FrameQuality, 75, 270, 1305, 1215, L"", 0,
     TextAlign::Left, 0},
    {L"LabelQuality", ControlKind::Label, ControlId::LabelQuality, ControlId::FrameQuality, 75, 1605, 1305, 225, L"",
     11, TextAlign::Center, 0},
    {L"FrameServer", ControlKind::Frame, ControlId::FrameServer, 0, 0, 0, 5745, 885, L"Quarrow Screenshot Manager", 2,
     TextAlign::Left, IDS_FRAME_SERVER},
    {L"CmdStartStop", ControlKind::PushButton, ControlId::CmdStartStop, ControlId::FrameServer, 3255, 270, 2415, 495,
     L"Running, Click to Stop", 3, TextAlign::Center, IDS_RUNNING_CAPTION},
    {L"LabelServerStatus", ControlKind::Label, ControlId::LabelServerStatus, ControlId::FrameServer, 60, 390, 3135,
     315, L"Current Operational Status:", 4, TextAlign::Right, IDS_STATUS_LEAD},
    {L"Frame1", ControlKind::Frame, ControlId::Frame1, 0, 0, 870, 5745, 1050, L"Quarrow Screenshot Manager Settings", 5,
     TextAlign::Left, IDS_FRAME_SETTINGS},
    {L"CheckStartup", ControlKind::CheckBox, ControlId::CheckStartup, ControlId::Frame1, 315, 255, 4455, 330,
     L"Start Quarrow Screenshot Manager at Login", 6, TextAlign::Left, IDS_CHECK_STARTUP},
    // The language the window speaks, below: Windows' or one chosen.
    {L"LabelLanguage", ControlKind::Lead, ControlId::LabelLanguage, ControlId::Frame1, 315, 660, 1290, 255,
     L"Lan&guage:", 6, TextAlign::Left, IDS_LANGUAGE_LABEL},
    {L"ListLanguage", ControlKind::ComboBox, ControlId::ListLanguage, ControlId::Frame1, 1650, 615, 2775, 330, L"", 6,
     TextAlign::Left, 0},
    {L"FrameGames", ControlKind::Frame, ControlId::FrameGames, 0, 0, 1905, 7200, 660,
     L"Quarrow Games being monitored by Screenshot Manager", 7, TextAlign::Left, IDS_FRAME_GAMES},
    {L"LabelGames", ControlKind::Label, ControlId::LabelGames, ControlId::FrameGames, 90, 240, 7020, 300, L"", 8,
     TextAlign::Center, 0},
    // 690 twips rather than the 705 designed, which reached one pixel below
    // the client area and hid the frame's bottom line.
    {L"FrameError", ControlKind::Frame, ControlId::FrameError, 0, 0, 2550, 7200, 690,
     L"Information / Warnings / Errors", 9, TextAlign::Left, IDS_FRAME_MESSAGES},
    {L"LabelError", ControlKind::Label, ControlId::LabelError, ControlId::FrameError, 90, 270, 7020, 300, L"", 10,
     TextAlign::Center, 0},
    // The folders the player adds, after the designed controls.
    {L"FrameFolders", ControlKind::Frame, ControlId::FrameFolders, 0, 0, 3225, 7200, 1500,
     L"Folders you added for other games", 12, TextAlign::Left, IDS_FRAME_FOLDERS},
    {L"ListFolders", ControlKind::ListBox, ControlId::ListFolders, ControlId::FrameFolders, 90, 270, 4935, 1110, L"",
     13, TextAlign::Left, 0},
    {L"CmdAddFolder", ControlKind::PushButton, ControlId::CmdAddFolder, ControlId::FrameFolders, 5115, 270, 1995, 495,
     L"&Add Folder...", 14, TextAlign::Center, IDS_ADD_FOLDER},
    {L"CmdRemoveFolder", ControlKind::PushButton, ControlId::CmdRemoveFolder, ControlId::FrameFolders, 5115, 885,
     1995, 495, L"&Remove Folder", 15, TextAlign::Center, IDS_REMOVE_FOLDER},
    // Each game's Screen Shots folder, opened from its name; three lines of
    // room for five games and the player's folders in the longer languages, and a row below for the
    // button that turns a game's own screenshots on. The signals' frame
    // stands beside it.
    {L"FrameShots", ControlKind::Frame, ControlId::FrameShots, 0, 0, 4710, 4365, 1620,
     L"Open the screenshots of a game", 16, TextAlign::Left, IDS_FRAME_SHOTS},
    {L"LinkShots", ControlKind::Link, ControlId::LinkShots, ControlId::FrameShots, 90, 270, 4185, 720, L"", 17,
     TextAlign::Left, 0},
    // Shown only while a game's INI file turns its screenshots off, which
    // the message line says; wide enough for its caption in the wider font
    // Wine draws without Tahoma.
    {L"CmdTurnOnShots", ControlKind::PushButton, ControlId::CmdTurnOnShots, ControlId::FrameShots, 1890, 1020, 2385,
     480, L"&Turn On Screenshots", 18, TextAlign::Center, IDS_TURN_ON_SHOTS},
    // What the manager writes and where; a row each for the format, the
    // names (one a line: the examples are long in a wide font) and the
    // folder, and room for the warning about a Proton prefix.
    {L"FrameOutput", ControlKind::Frame, ControlId::FrameOutput, 0, 0, 6315, 7200, 3360,
     L"How and where the manager saves the pictures", 19, TextAlign::Left, IDS_FRAME_OUTPUT},
    {L"LabelFormat", ControlKind::Label, ControlId::LabelFormat, ControlId::FrameOutput, 90, 300, 900, 255, L"Format:",
     20, TextAlign::Left, IDS_FORMAT_LEAD},
    // Five formats in one row, each as wide as its caption in the wider font
    // Wine draws without Tahoma: the window is wider for them rather than
    // taller, as a second row would not let it fit a 1024-pixel screen at
    // 144 DPI.
    {L"OptJpeg", ControlKind::RadioButton, ControlId::OptJpeg, ControlId::FrameOutput, 1035, 270, 885, 300, L"&JPEG",
     21, TextAlign::Left, IDS_OPT_JPEG},
    {L"OptPng", ControlKind::RadioButton, ControlId::OptPng, ControlId::FrameOutput, 1920, 270, 855, 300, L"&PNG", 22,
     TextAlign::Left, IDS_OPT_PNG},
    {L"OptJpegPng", ControlKind::RadioButton, ControlId::OptJpegPng, ControlId::FrameOutput, 2775, 270, 1590, 300,
     L"JPEG + P&NG", 23, TextAlign::Left, IDS_OPT_JPEG_PNG},
    {L"OptWebp", ControlKind::RadioButton, ControlId::OptWebp, ControlId::FrameOutput, 4365, 270, 990, 300, L"&WebP",
     23, TextAlign::Left, IDS_OPT_WEBP},
    {L"OptJpegWebp", ControlKind::RadioButton, ControlId::OptJpegWebp, ControlId::FrameOutput, 5355, 270, 1755, 300,
     L"JPEG + We&bP", 23, TextAlign::Left, IDS_OPT_JPEG_WEBP},
    {L"LabelNaming", ControlKind::Label, ControlId::LabelNaming, ControlId::FrameOutput, 90, 630, 900, 255, L"Names:",
     24, TextAlign::Left, IDS_NAMING_LEAD},
    {L"OptClassic", ControlKind::RadioButton, ControlId::OptClassic, ControlId::FrameOutput, 1035, 600, 6075, 300,
     L"&Classic: Mar 5 2011 14_07_09", 25, TextAlign::Left, IDS_OPT_CLASSIC},
    {L"OptSortable", ControlKind::RadioButton, ControlId::OptSortable, ControlId::FrameOutput, 1035, 930, 6075, 300,
     L"&Sortable: 2011-03-05 14-07-09", 26, TextAlign::Left, IDS_OPT_SORTABLE},
    {L"LabelSaveFolderLead", ControlKind::Label, ControlId::LabelSaveFolderLead, ControlId::FrameOutput, 90, 1305, 900,
     255, L"Folder:", 27, TextAlign::Left, IDS_SAVE_FOLDER_LEAD},
    // Three lines: a long path breaks after a backslash.
    {L"LabelSaveFolder", ControlKind::Label, ControlId::LabelSaveFolder, ControlId::FrameOutput, 1035, 1305, 6075, 720,
     L"", 28, TextAlign::Left, 0},
    {L"CmdChooseSaveFolder", ControlKind::PushButton, ControlId::CmdChooseSaveFolder, ControlId::FrameOutput, 90,
     2070, 2040, 420, L"C&hoose Folder...", 29, TextAlign::Center, IDS_CHOOSE_SAVE_FOLDER},
    {L"CmdOpenSaveFolder", ControlKind::PushButton, ControlId::CmdOpenSaveFolder, ControlId::FrameOutput, 2580, 2070,
     2040, 420, L"&Open Folder", 30, TextAlign::Center, IDS_OPEN_SAVE_FOLDER},
    {L"CmdDefaultSaveFolder", ControlKind::PushButton, ControlId::CmdDefaultSaveFolder, ControlId::FrameOutput, 5070,
     2070, 2040, 420, L"&Default", 31, TextAlign::Center, IDS_DEFAULT_SAVE_FOLDER},
    {L"LabelSaveNote", ControlKind::Label, ControlId::LabelSaveNote, ControlId::FrameOutput, 90, 2565, 4725, 720, L"",
     32, TextAlign::Left, 0},
    // Shown only beside the warning.
    {L"CmdMoveOut", ControlKind::PushButton, ControlId::CmdMoveOut, ControlId::FrameOutput, 4905, 2670, 2205, 480,
     L"Use &Linux Pictures", 33, TextAlign::Center, IDS_MOVE_OUT},
    // Opens the Screenshots window: in the screenshots' frame, left of the
    // turn-on button.
    {L"CmdScreenshots", ControlKind::PushButton, ControlId::CmdScreenshots, ControlId::FrameShots, 90, 1020, 1710, 480,
     L"Scr&eenshots...", 34, TextAlign::Center, IDS_OPEN_SCREENSHOTS},
    // What the manager does once a picture is saved, one box a row, beside
    // the screenshots' frame.
    {L"FrameSignals", ControlKind::Frame, ControlId::FrameSignals, 0, 4350, 4710, 2850, 1620,
     L"When a screenshot is saved", 35, TextAlign::Left, IDS_FRAME_SIGNALS},
    {L"CheckSound", ControlKind::CheckBox, ControlId::CheckSound, ControlId::FrameSignals, 225, 390, 2535, 300,
     L"Play a so&und", 36, TextAlign::Left, IDS_CHECK_SOUND},
    {L"CheckClipboard", ControlKind::CheckBox, ControlId::CheckClipboard, ControlId::FrameSignals, 225, 930, 2535,
     300, L"Cop&y to the clipboard", 37, TextAlign::Left, IDS_CHECK_CLIPBOARD},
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
// The window grows wider, all of it alike, where a language's texts need
// it: by stretch thousandths of its designed width (1000: as designed).
inline constexpr int Stretched(int twips, int stretch) {
  return static_cast<int>((static_cast<long long>(twips) * stretch + 500) / 1000);
}
inline constexpr PixelRect ScaleRect(const ControlSpec& c, int dpi, int stretch = 1000) {
  const int left = TwipsToPixels(Stretched(c.Left, stretch), dpi);
  const int top = TwipsToPixels(c.Top, dpi);
  return {left, top, TwipsToPixels(Stretched(c.Left + c.Width, stretch), dpi) - left,
          TwipsToPixels(c.Top + c.Height, dpi) - top};
}
// The most the window stretches; a text still wider wraps or is cut.
inline constexpr int MostStretch = 1800;
// The window's stretch as it stands, a property of the window, for tools
// that read its layout from another process.
inline constexpr const wchar_t* StretchProperty = L"QuarrowLayoutStretch";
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
PixelRect TextRoom(const ControlSpec& control, int dpi, int captionHeight, int stretch = 1000);

// The left edge of a frame's caption: the usual indent, or, when the caption
// would not fit beside it, centred in the frame. The border stops
// CaptionGapTwips short of the caption on either side.
int CaptionLeft(int frameWidth, int textWidth, int dpi);
inline constexpr int CaptionGapTwips = 30;

// The text broken at spaces into the fewest lines that measure no wider than
// width; a word wider than width is broken after its backslashes, as a path
// is, then between its Chinese or Japanese characters (which are written
// without spaces), and what is still wider gets a line of its own. No text,
// no line.
std::vector<std::wstring> BreakLines(const std::wstring& text, int width,
                                     const std::function<int(const std::wstring&)>& measure);

// The top of each of count lines lineHeight high in a room roomHeight high.
// One line stands at the top of the designed box (designTop, relative to the
// room), where a static control draws it; several are centred on the designed
// box and moved closer together where the room is short, so that all of them
// stay inside it.
// Chinese and Japanese characters and their punctuation, between which a line
// may break without a space.
bool BreaksBetween(wchar_t c);

std::vector<int> LineTops(int count, int lineHeight, int designTop, int designHeight, int roomHeight);

// The name a screen reader reads for a control that shows no name of its
// own: the caption of its frame (the slider, the list, the links, and a label
// while it shows nothing), by its text id. 0 for the controls named by their
// text.
int FrameNameOf(const ControlSpec& control);
