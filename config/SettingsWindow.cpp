#include "config/SettingsWindow.h"

#include <commctrl.h>
#include <oleacc.h>
#include <uxtheme.h>
#include <vssym32.h>

#include <algorithm>
#include <memory>
#include <set>
#include <utility>
#include <vector>

#include "shared/SettingsKeys.h"
#include "shared/WinSupport.h"
#include "config/AccessibleName.h"
#include "config/WindowsModule.h"
#include "config/WindowDpi.h"

namespace {

constexpr const wchar_t* WindowClass = L"QuarrowSettingsWindow";
constexpr const wchar_t* LinkScrollerClass = L"QuarrowLinkScroller";
constexpr UINT_PTR TickerId = 1;
// Not in the headers of the oldest systems the window runs on.
constexpr UINT WmDpiChanged = 0x02E0;
// There is no sizing border and no maximize box, so the size comes from the layout alone. Creation
// and WindowRectForClient must use the same style, or the computed frame would not fit the client
// area.
constexpr DWORD WindowStyle = WS_OVERLAPPED | WS_CAPTION | WS_SYSMENU | WS_MINIMIZEBOX | WS_CLIPCHILDREN;


// The outer rectangle around a client area of the given size. Its left and top usually come out
// negative, so callers take differences of its edges, not right and bottom alone. The fallback
// knows nothing of dpi, which is one reason ApplyDpi measures the client area afterwards.
RECT WindowRectForClient(int width, int height, int dpi) {
  RECT rect{0, 0, width, height};
  using AdjustFn = BOOL(WINAPI*)(RECT*, DWORD, BOOL, DWORD, UINT);
  static const auto adjustForDpi = EntryPoint<AdjustFn>(GetModuleHandleW(L"user32.dll"), "AdjustWindowRectExForDpi");
  if (!adjustForDpi || !adjustForDpi(&rect, WindowStyle, FALSE, 0, static_cast<UINT>(dpi))) {
    AdjustWindowRectEx(&rect, WindowStyle, FALSE, 0);
  }
  return rect;
}

// Controls start with no size or place; ApplyDpi gives them both. For a child window the menu
// argument carries the control's id, which WM_COMMAND and GetDlgCtrlID later report.
HWND Create(const wchar_t* className, const wchar_t* text, DWORD style, DWORD exStyle, HWND parent, int id,
            HINSTANCE instance) {
  return CreateWindowExW(exStyle, className, text, style | WS_CHILD | WS_VISIBLE, 0, 0, 0, 0, parent,
                         reinterpret_cast<HMENU>(static_cast<INT_PTR>(id)), instance, nullptr);
}

std::wstring WindowText(HWND window) {
  // The extra character is room for the terminating null that GetWindowTextW writes. Its answer
  // leaves the null out, so the resize trims it: a five-letter caption gets a buffer of six and
  // ends as five.
  std::wstring text(static_cast<std::size_t>(GetWindowTextLengthW(window)) + 1, L'\0');
  text.resize(static_cast<std::size_t>(GetWindowTextW(window, text.data(), static_cast<int>(text.size()))));
  return text;
}

// The brush and colours the container answers for a static control, as the
// system's own controls ask for them.
HBRUSH StaticBrush(HWND control, HDC dc) {
  // The parent also sets text colours on dc while it answers, so this call matters for the text
  // drawn later as well as for the brush. When the parent is a frame, FrameProc passes the
  // question on to the window.
  const auto brush = reinterpret_cast<HBRUSH>(
      SendMessageW(GetParent(control), WM_CTLCOLORSTATIC, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(control)));
  return brush ? brush : GetSysColorBrush(COLOR_BTNFACE);
}

// Measuring and drawing share these flags so that widths agree with what is painted. Text stays on
// one line because labels are broken into lines beforehand, and an ampersand is shown as itself.
constexpr UINT TextFlags = DT_SINGLELINE | DT_NOPREFIX;

// DT_CALCRECT only measures and draws nothing. The answer depends on the font selected into dc, so
// the window's font must be in there first.
int TextWidth(HDC dc, const std::wstring& text) {
  RECT r{};
  DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &r, DT_CALCRECT | TextFlags);
  return r.right - r.left;
}

// An object selected into a device context for the owner's life; the one it
// replaced goes back in at the end.
class ScopedSelectObject {
 public:
  ScopedSelectObject(HDC dc, HGDIOBJ object) : dc_(dc), old_(SelectObject(dc, object)) {}
  ~ScopedSelectObject() {
    // The old object is null when the selection failed, and then there is nothing to put back. A
    // font must not stay selected when it is deleted or its device context released.
    if (old_) SelectObject(dc_, old_);
  }
  ScopedSelectObject(const ScopedSelectObject&) = delete;
  ScopedSelectObject& operator=(const ScopedSelectObject&) = delete;

 private:
  HDC dc_;
  HGDIOBJ old_;
};

// A device context of the control with the window's font selected.
class FontDc {
 public:
  FontDc(HWND control, HGDIOBJ font) : dc_(control), font_(dc_.Get(), font) {}
  HDC get() const { return dc_.Get(); }

 private:
  // The order of these two members matters: they are destroyed in reverse, so the font is
  // deselected while the device context is still held.
  WindowDc dc_;
  ScopedSelectObject font_;
};


// The height of a line of the control's font: what a scrolling box shows a
// whole number of and scrolls by.
int LineHeight(HWND control, HGDIOBJ font) {
  if (!font) return 16;
  const WindowDc dc(control);
  const ScopedSelectObject chosen(dc.Get(), font);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.Get(), &metrics);
  return std::max(1, static_cast<int>(metrics.tmHeight));
}

// The device context of a whole window, its non-client part too.
class WholeWindowDc {
 public:
  explicit WholeWindowDc(HWND window) : window_(window), dc_(GetWindowDC(window)) {}
  ~WholeWindowDc() {
    if (dc_) ReleaseDC(window_, dc_);
  }
  WholeWindowDc(const WholeWindowDc&) = delete;
  WholeWindowDc& operator=(const WholeWindowDc&) = delete;
  HDC Get() const { return dc_; }

 private:
  HWND window_;
  HDC dc_;
};

// A scrolling box's client area cut to whole lines, so that no line shows
// cut at the bottom; the strip below is painted as the background.
void CutToWholeLines(HWND box, LPARAM lParam, int line) {
  if (!(GetWindowLongPtrW(box, GWL_STYLE) & WS_VSCROLL)) return;
  RECT& client = reinterpret_cast<NCCALCSIZE_PARAMS*>(lParam)->rgrc[0];
  const int height = client.bottom - client.top;
  if (height > line) client.bottom = client.top + height / line * line;
}

void PaintBelowLines(HWND box) {
  RECT window{};
  GetWindowRect(box, &window);
  RECT client{};
  GetClientRect(box, &client);
  MapWindowPoints(box, nullptr, reinterpret_cast<POINT*>(&client), 2);
  if (client.bottom >= window.bottom) return;
  // Across the whole width: the scroll bar stops where the lines do.
  RECT strip{0, client.bottom - window.top, window.right - window.left, window.bottom - window.top};
  const WholeWindowDc dc(box);
  if (dc.Get()) FillRect(dc.Get(), &strip, StaticBrush(box, dc.Get()));
}

// The links moved in their box so that pos is the first row shown.
void ScrollLinksTo(HWND scroller, int pos) {
  if (pos == GetScrollPos(scroller, SB_VERT)) return;
  SetScrollPos(scroller, SB_VERT, pos, TRUE);
  SetWindowPos(GetWindow(scroller, GW_CHILD), nullptr, 0, -pos, 0, 0, SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
}

// The link that has the keyboard focus, or -1.
int FocusedLink(HWND link, int count) {
  for (int i = 0; i < count; ++i) {
    LITEM item{};
    item.mask = LIF_ITEMINDEX | LIF_STATE;
    item.iLink = i;
    item.stateMask = LIS_FOCUSED;
    if (SendMessageW(link, LM_GETITEM, 0, reinterpret_cast<LPARAM>(&item)) && (item.state & LIS_FOCUSED)) return i;
  }
  return -1;
}

// The focused link's row scrolled into the box's view. The control tells
// no link's place, so rows are hit-tested for it: the links stand in order,
// so a search halving the rows finds its row in a few.
void ShowFocusedLink(HWND link, int count) {
  const HWND scroller = GetParent(link);
  const int focused = FocusedLink(link, count);
  if (focused < 0 || !(GetWindowLongPtrW(scroller, GWL_STYLE) & WS_VSCROLL)) return;
  const auto font = reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0));
  const int step = LineHeight(link, font);
  int across = 2;
  if (font) {
    const WindowDc dc(link);
    const ScopedSelectObject chosen(dc.Get(), font);
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.Get(), &metrics);
    across = std::max(1, static_cast<int>(metrics.tmAveCharWidth) / 2);
  }
  RECT area{};
  GetClientRect(link, &area);
  // The first and last link in a row; none: a row of plain text, which
  // stands after the links.
  const auto linksIn = [&](int row) {
    int first = -1;
    int last = -1;
    for (int x = 0; x < area.right; x += across) {
      LHITTESTINFO hit{};
      hit.pt = {x, row * step + step / 2};
      if (!SendMessageW(link, LM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))) continue;
      if (first < 0) first = hit.item.iLink;
      last = hit.item.iLink;
    }
    return std::pair{first, last};
  };
  int low = 0;
  int high = std::max(0, static_cast<int>(area.bottom) / step - 1);
  while (low <= high) {
    const int row = (low + high) / 2;
    const auto [first, last] = linksIn(row);
    if (first >= 0 && focused >= first && focused <= last) {
      RECT view{};
      GetClientRect(scroller, &view);
      const int top = row * step;
      const int pos = GetScrollPos(scroller, SB_VERT);
      if (top < pos) {
        ScrollLinksTo(scroller, top);
      } else if (top + step > pos + view.bottom) {
        ScrollLinksTo(scroller, top + step - view.bottom);
      }
      return;
    }
    if (first < 0 || focused < first) {
      high = row - 1;
    } else {
      low = row + 1;
    }
  }
}

// A name kept for as long as the program runs: an accessible object handed
// out may read it after the window has changed its language. A few texts a
// language at most.
const wchar_t* LastingName(const std::wstring& name) {
  static std::set<std::wstring> names;
  return names.insert(name).first->c_str();
}

// The answer to WM_GETOBJECT for a control's client object named by its
// frame; 0, so the system answers itself, for anything else.
LRESULT AnswerNamed(HWND control, WPARAM wParam, LPARAM lParam, const Texts::Book& texts) {
  const int id = GetDlgCtrlID(control);
  const ControlSpec* named = nullptr;
  for (const ControlSpec& item : SettingsControls) {
    if (item.Id == id) named = &item;
  }
  int name = named ? FrameNameOf(*named) : 0;
  // A drop-down list by the text that leads to it, which Wine does not read.
  const ControlSpec* lead = nullptr;
  for (const ControlSpec& item : SettingsControls) {
    if (named && &item == named) break;
    lead = &item;
  }
  if (named && named->Kind == ControlKind::ComboBox && lead && lead->Kind == ControlKind::Lead) name = lead->TextId;
  if (name == 0) return 0;
  return AnswerWithName(control, wParam, lParam, LastingName(Texts::WithoutMnemonics(texts.Text(name))),
                        named->Kind == ControlKind::Label);
}

LRESULT CALLBACK NamedProc(HWND control, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR, DWORD_PTR self) {
  if (message == WM_GETOBJECT) {
    const Texts::Book& texts = reinterpret_cast<const SettingsWindow*>(self)->Book();
    if (const LRESULT answer = AnswerNamed(control, wParam, lParam, texts)) return answer;
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(control, NamedProc, 0);
  }
  return DefSubclassProc(control, message, wParam, lParam);
}

int LabelControl(LabelId label) {
  switch (label) {
    case LabelId::ServerStatus: return ControlId::LabelServerStatus;
    case LabelId::Quality: return ControlId::LabelQuality;
    case LabelId::Games: return ControlId::LabelGames;
    case LabelId::Error: return ControlId::LabelError;
    case LabelId::SaveFolder: return ControlId::LabelSaveFolder;
    case LabelId::SaveNote: return ControlId::LabelSaveNote;
  }
  return 0;
}

}  // namespace

// Must run before a SettingsWindow is constructed, since CreateControls creates a control of the
// link class, which has to be registered by then.
void Form_Initialize() {
  StartCommonControls(0);
  // The link control is not among the classes the designed window asks for.
  StartCommonControls(ICC_LINK_CLASS);
}

SettingsWindow::SettingsWindow(HINSTANCE instance)
    : resources_(instance), texts_(resources_, Texts::Language::English) {
  WNDCLASSEXW windowClass{};
  windowClass.cbSize = sizeof(windowClass);
  windowClass.lpfnWndProc = WindowProc;
  windowClass.hInstance = instance;
  windowClass.hIcon = LoadIconW(instance, MAKEINTRESOURCEW(1));
  windowClass.hIconSm = static_cast<HICON>(LoadImageW(instance, MAKEINTRESOURCEW(1), IMAGE_ICON,
                                                      GetSystemMetrics(SM_CXSMICON), GetSystemMetrics(SM_CYSMICON), 0));
  windowClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
  windowClass.hbrBackground = GetSysColorBrush(COLOR_BTNFACE);
  windowClass.lpszClassName = WindowClass;
  RegisterClassExW(&windowClass);  // fails harmlessly when a second window registers it again

  window_ = CreateWindowExW(0, WindowClass, texts_.Text(IDS_SETTINGS_TITLE).c_str(), WindowStyle, CW_USEDEFAULT, CW_USEDEFAULT, 100, 100,
                            nullptr, nullptr, instance, this);
  if (!window_) return;
  CreateControls(instance);
  // The defaults until the logic loads the settings; no warning yet.
  SetFormat(OutputSettings::Format::Jpeg);
  SetNaming(OutputSettings::Naming::Classic);
  ShowWindow(Control(ControlId::CmdMoveOut), SW_HIDE);
  ShowWindow(Control(ControlId::CmdTurnOnShots), SW_HIDE);
  ApplyDpi(DpiOf(window_));
}

SettingsWindow::~SettingsWindow() {
  // WindowProc clears window_ at WM_NCDESTROY, so a window the user has already closed is not
  // destroyed twice. Destroying it here, before the members go, means the controls are gone before
  // font_ is deleted.
  if (window_) DestroyWindow(window_);
}

void SettingsWindow::CreateControls(HINSTANCE instance) {
  ControlKind previous = ControlKind::Frame;
  for (const ControlSpec& item : SettingsControls) {
    // A run of radio buttons is one group: its first starts it and the
    // control after its last ends it.
    const bool radio = item.Kind == ControlKind::RadioButton;
    const DWORD group = radio != (previous == ControlKind::RadioButton) ? WS_GROUP : 0;
    previous = item.Kind;
    const HWND parent = item.ParentId == 0 ? window_ : controls_.at(item.ParentId);
    const DWORD align = item.Align == TextAlign::Center ? SS_CENTER : item.Align == TextAlign::Right ? SS_RIGHT
                                                                                                      : SS_LEFT;
    const std::wstring text = item.TextId ? texts_.Text(item.TextId) : std::wstring();
    const wchar_t* caption = text.c_str();
    HWND control = nullptr;
    switch (item.Kind) {
      case ControlKind::Frame:
        // A frame contains its controls and passes their notifications on.
        // Neighbouring frames overlap by a pixel: the one above keeps its
        // bottom line.
        control = Create(L"BUTTON", caption, BS_GROUPBOX | WS_CLIPCHILDREN | WS_CLIPSIBLINGS,
                         WS_EX_CONTROLPARENT, parent, item.Id, instance);
        SetWindowSubclass(control, FrameProc, 0, reinterpret_cast<DWORD_PTR>(this));
        break;
      case ControlKind::Label:
        control = Create(L"STATIC", caption, SS_NOPREFIX | align | group, 0, parent, item.Id, instance);
        SetWindowSubclass(control, LabelProc, 0, reinterpret_cast<DWORD_PTR>(this));
        break;
      case ControlKind::PushButton:
        control = Create(L"BUTTON", caption, BS_PUSHBUTTON | WS_TABSTOP | group, 0, parent, item.Id, instance);
        break;
      case ControlKind::RadioButton:
        // Checking one gives it the group's tab stop.
        control = Create(L"BUTTON", caption, BS_AUTORADIOBUTTON | group, 0, parent, item.Id, instance);
        break;
      case ControlKind::CheckBox:
        control = Create(L"BUTTON", caption, BS_AUTOCHECKBOX | WS_TABSTOP, 0, parent, item.Id, instance);
        break;
      case ControlKind::Lead:
        // Its mnemonic moves the focus to the control after it.
        control = Create(L"STATIC", caption, SS_LEFT | SS_CENTERIMAGE, 0, parent, item.Id, instance);
        break;
      case ControlKind::ComboBox:
        control = Create(WC_COMBOBOXW, L"", CBS_DROPDOWNLIST | WS_VSCROLL | WS_TABSTOP, 0, parent, item.Id, instance);
        SetWindowSubclass(control, NamedProc, 0, reinterpret_cast<DWORD_PTR>(this));
        break;
      case ControlKind::Link: {
        // The links stand in a box of their own that scrolls them when they
        // need more lines than their room.
        WNDCLASSEXW scrollerClass{};
        scrollerClass.cbSize = sizeof(scrollerClass);
        scrollerClass.lpfnWndProc = ScrollerProc;
        scrollerClass.hInstance = instance;
        scrollerClass.hCursor = LoadCursorW(nullptr, IDC_ARROW);
        scrollerClass.lpszClassName = LinkScrollerClass;
        RegisterClassExW(&scrollerClass);  // fails harmlessly when registered already
        // Its text, which nothing draws, names it for a screen reader.
        linkScroller_ = Create(LinkScrollerClass, texts_.Text(FrameNameOf(item)).c_str(), WS_CLIPCHILDREN, WS_EX_CONTROLPARENT, parent, 0,
                               instance);
        control = Create(WC_LINK, L"", WS_TABSTOP, 0, linkScroller_, item.Id, instance);
        SetWindowSubclass(control, LinkProc, 0, reinterpret_cast<DWORD_PTR>(this));
        break;
      }
      case ControlKind::ListBox:
        control = Create(L"LISTBOX", L"",
                         LBS_NOTIFY | LBS_NOINTEGRALHEIGHT | LBS_HASSTRINGS | WS_VSCROLL | WS_HSCROLL | WS_TABSTOP,
                         WS_EX_CLIENTEDGE, parent, item.Id, instance);
        SetWindowSubclass(control, NamedProc, 0, reinterpret_cast<DWORD_PTR>(this));
        break;
      case ControlKind::VScrollBar: {
        control = Create(L"SCROLLBAR", L"", SBS_VERT | WS_TABSTOP, 0, parent, item.Id, instance);
        SetWindowSubclass(control, NamedProc, 0, reinterpret_cast<DWORD_PTR>(this));
        SCROLLINFO info{};
        info.cbSize = sizeof(info);
        info.fMask = SIF_RANGE | SIF_POS | SIF_PAGE;
        info.nMin = 0;
        info.nMax = SettingsKeys::SliderMax;
        SetScrollInfo(control, SB_CTL, &info, FALSE);
        break;
      }
    }
    controls_[item.Id] = control;
  }

  tooltip_ = CreateWindowExW(WS_EX_TOPMOST, TOOLTIPS_CLASSW, nullptr, WS_POPUP | TTS_ALWAYSTIP | TTS_NOPREFIX,
                             CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT, window_, nullptr, instance,
                             nullptr);
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  tool.uFlags = TTF_IDISHWND | TTF_SUBCLASS;
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(Control(ControlId::CmdStartStop));
  tool.lpszText = tooltipText_.data();
  SendMessageW(tooltip_, TTM_ADDTOOLW, 0, reinterpret_cast<LPARAM>(&tool));
}

HWND SettingsWindow::Control(int id) const {
  const auto found = controls_.find(id);
  return found == controls_.end() ? nullptr : found->second;
}

namespace {

// Every language's own name, as the language choice lists them.
std::wstring LanguageNames(const Texts::Book& texts) {
  std::wstring names = texts.Text(IDS_LANGUAGE_WINDOWS);
  for (const Texts::LanguageFacts& facts : Texts::Languages) names += texts.Text(facts.NameId);
  return names;
}

}  // namespace

GdiObject SettingsWindow::ChooseFont(int dpi) {
  std::wstring sample = texts_.Text(IDS_SETTINGS_TITLE) + texts_.Text(IDS_NO_GAME) + texts_.Text(IDS_PROTON_WARNING);
  for (const ControlSpec& item : SettingsControls) {
    if (item.TextId) sample += texts_.Text(item.TextId);
  }
  ChosenFont chosen = FontWithGlyphs(FacesFor(texts_.Lang(), dpi), sample, dpi);
  fontFace_ = chosen.Face;
  return std::move(chosen.Font);
}

int SettingsWindow::NeededStretch(int dpi, int captionHeight) const {
  int needed = 1000;
  const auto want = [&](int need, int room) {
    if (room > 0 && need > room) needed = std::max(needed, static_cast<int>((need * 1000LL + room - 1) / room) + 5);
  };
  const int gap = TwipsToPixels(CaptionGapTwips, dpi);
  for (const ControlSpec& item : SettingsControls) {
    if (!item.TextId) continue;
    const HWND control = Control(item.Id);
    const FontDc dc(control, font_.Get());
    std::vector<std::wstring> texts = {WindowText(control)};
    if (item.Id == ControlId::CmdStartStop) {
      texts.clear();
      for (const int id : {IDS_RUNNING_CAPTION, IDS_STOPPED_CAPTION, IDS_STARTING_CAPTION, IDS_STOPPING_CAPTION}) {
        texts.push_back(texts_.Text(id));
      }
    }
    for (const std::wstring& text : texts) {
      // Measured as drawn without prefix processing: a little wider.
      const int width = TextWidth(dc.get(), text);
      const PixelRect design = ScaleRect(item, dpi);
      switch (item.Kind) {
        // A caption too wide for the indent is centred, the gap beside it.
        case ControlKind::Frame: want(width + gap + 1, design.Width); break;
        case ControlKind::PushButton: {
          // The common controls' own measure where they have one, for the
          // caption the button shows.
          SIZE ideal{};
          if (texts.size() == 1 && SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal))) {
            want(static_cast<int>(ideal.cx), design.Width);
          }
          want(width + 4, design.Width);
          break;
        }
        case ControlKind::CheckBox:
        case ControlKind::RadioButton:
          want(GetSystemMetrics(SM_CXMENUCHECK) + 4 + width, TextRoom(item, dpi, captionHeight).Width);
          break;
        case ControlKind::Label: want(width, TextRoom(item, dpi, captionHeight).Width); break;
        // A plain static text draws its mnemonic as an underline.
        case ControlKind::Lead: want(TextWidth(dc.get(), Texts::WithoutMnemonics(text)), design.Width); break;
        default: break;
      }
    }
  }
  return std::min(needed, MostStretch);
}

void SettingsWindow::SetTexts(const Texts::Book& texts, std::size_t chosen) {
  texts_ = texts;
  SetWindowTextW(window_, texts_.Text(IDS_SETTINGS_TITLE).c_str());
  for (const ControlSpec& item : SettingsControls) {
    // The logic writes the button's caption as the manager runs or not.
    if (!item.TextId || item.Id == ControlId::CmdStartStop) continue;
    SetWindowTextW(Control(item.Id), texts_.Text(item.TextId).c_str());
  }
  for (const ControlSpec& item : SettingsControls) {
    if (item.Kind == ControlKind::Link) SetWindowTextW(linkScroller_, texts_.Text(FrameNameOf(item)).c_str());
  }
  const HWND list = Control(ControlId::ListLanguage);
  SendMessageW(list, CB_RESETCONTENT, 0, 0);
  SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts_.Text(IDS_LANGUAGE_WINDOWS).c_str()));
  for (const Texts::LanguageFacts& facts : Texts::Languages) {
    SendMessageW(list, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(texts_.Text(facts.NameId).c_str()));
  }
  SendMessageW(list, CB_SETCURSEL, static_cast<WPARAM>(chosen), 0);
  if (!links_.empty()) {
    linkMarkup_.clear();
    SetShotLinks(links_);
  }
  // Shown: it keeps its place; not yet: centred again.
  RECT place{};
  GetWindowRect(window_, &place);
  ApplyDpi(dpi_, IsWindowVisible(window_) ? &place : nullptr);
}

void SettingsWindow::ApplyDpi(int dpi, const RECT* suggested) {
  dpi_ = dpi;
  GdiObject font = ChooseFont(dpi);
  // The language choice lists every language in its own script.
  std::vector<std::wstring> listFaces = FacesFor(Texts::Language::ChineseSimplified, dpi);
  listFaces.insert(listFaces.begin(), fontFace_);
  GdiObject listFont = FontWithGlyphs(listFaces, LanguageNames(texts_), dpi).Font;
  for (const ControlSpec& item : SettingsControls) {
    const HGDIOBJ used = item.Kind == ControlKind::ComboBox ? listFont.Get() : font.Get();
    SendMessageW(Control(item.Id), WM_SETFONT, reinterpret_cast<WPARAM>(used), FALSE);
  }
  font_ = std::move(font);  // the controls no longer use the old one
  listFont_ = std::move(listFont);

  int captionHeight = 0;
  {
    const FontDc dc(window_, font_.Get());
    TEXTMETRICW metrics{};
    GetTextMetricsW(dc.get(), &metrics);
    captionHeight = metrics.tmHeight;
  }
  stretch_ = NeededStretch(dpi, captionHeight);
  const int stretch = stretch_;
  SetPropW(window_, StretchProperty, reinterpret_cast<HANDLE>(static_cast<INT_PTR>(stretch)));
  designInRoom_.clear();
  for (const ControlSpec& item : SettingsControls) {
    const HWND control = Control(item.Id);
    PixelRect r = ScaleRect(item, dpi, stretch);
    if (item.Kind == ControlKind::Label) {
      const PixelRect room = TextRoom(item, dpi, captionHeight, stretch);
      designInRoom_[item.Id] = {r.Left - room.Left, r.Top - room.Top, r.Width, r.Height};
      r = room;
    } else if (item.Kind == ControlKind::CheckBox || item.Kind == ControlKind::RadioButton) {
      // Common controls 6 measure a check box; older ones leave it to us:
      // the box, four pixels, the caption.
      // The larger of the two, as the common controls and Wine's differ.
      SIZE ideal{};
      SendMessageW(control, BCM_GETIDEALSIZE, 0, reinterpret_cast<LPARAM>(&ideal));
      {
        const FontDc dc(control, font_.Get());
        const int measured = GetSystemMetrics(SM_CXMENUCHECK) + 4 + TextWidth(dc.get(), WindowText(control)) + 2;
        ideal.cx = std::max(static_cast<int>(ideal.cx), measured);
      }
      r.Width = std::max(r.Width, std::min(static_cast<int>(ideal.cx), TextRoom(item, dpi, captionHeight, stretch).Width));
    } else if (item.Kind == ControlKind::ComboBox) {
      // Its height is its list's, opened below it: every entry.
      r.Height += static_cast<int>(LanguageChoices) * (captionHeight + 2);
    }
    if (item.Kind == ControlKind::Link) {
      MoveWindow(linkScroller_, r.Left, r.Top, r.Width, r.Height, FALSE);
      continue;  // the links are placed in their box
    }
    MoveWindow(control, r.Left, r.Top, r.Width, r.Height, FALSE);
  }
  FitLinks();
  for (const ControlSpec& item : SettingsControls) {
    if (item.Kind == ControlKind::Label) FitLabel(Control(item.Id));
  }
  FitFolderList();

  const int clientWidth = TwipsToPixels(Stretched(ClientWidthTwips, stretch), dpi);
  const RECT frame = WindowRectForClient(clientWidth, TwipsToPixels(ClientHeightTwips, dpi), dpi);
  const int width = frame.right - frame.left;
  const int height = frame.bottom - frame.top;
  int left = 0;
  int top = 0;
  if (suggested) {
    left = suggested->left;
    top = suggested->top;
  } else {
    MONITORINFO monitor{};
    monitor.cbSize = sizeof(monitor);
    GetMonitorInfoW(MonitorFromWindow(window_, MONITOR_DEFAULTTOPRIMARY), &monitor);
    const RECT& area = monitor.rcWork;
    left = area.left + std::max(0L, (area.right - area.left - width) / 2);
    top = area.top + std::max(0L, (area.bottom - area.top - height) / 2);
  }
  SetWindowPos(window_, nullptr, left, top, width, height, SWP_NOZORDER | SWP_NOACTIVATE);
  // The frame may be drawn at another DPI than the one asked for (the
  // system's, before the move to a new monitor): correct by what is seen.
  RECT client{};
  GetClientRect(window_, &client);
  const int dx = clientWidth - client.right;
  const int dy = TwipsToPixels(ClientHeightTwips, dpi) - client.bottom;
  if (dx != 0 || dy != 0) {
    SetWindowPos(window_, nullptr, 0, 0, width + dx, height + dy, SWP_NOZORDER | SWP_NOACTIVATE | SWP_NOMOVE);
  }
  RedrawWindow(window_, nullptr, nullptr, RDW_INVALIDATE | RDW_ERASE | RDW_ALLCHILDREN);
}

void SettingsWindow::Show(int showCommand) {
  ShowWindow(window_, showCommand);
  UpdateWindow(window_);
  SetFocus(Control(ControlId::QSlider));
}

// Calls a handler of the logic and counts it as running for its duration. Until events_ is set,
// notifications are dropped. Handlers can nest, which is why this is a counter and not a flag.
template <class Handler, class... Args>
void SettingsWindow::Raise(Handler handler, Args... args) {
  if (!events_) return;
  ++handlersRunning_;
  (events_->*handler)(args...);
  --handlersRunning_;
}

LRESULT CALLBACK SettingsWindow::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
  // The first message to carry the object. window_ is set here because further messages reach
  // OnMessage before CreateWindowExW returns. Messages arriving earlier find no object and get the
  // default treatment.
  if (message == WM_NCCREATE) {
    const auto* create = reinterpret_cast<const CREATESTRUCTW*>(lParam);
    auto* self = static_cast<SettingsWindow*>(create->lpCreateParams);
    self->window_ = window;
    SetWindowLongPtrW(window, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(self));
  }
  auto* self = reinterpret_cast<SettingsWindow*>(GetWindowLongPtrW(window, GWLP_USERDATA));
  if (!self) return DefWindowProcW(window, message, wParam, lParam);
  // The last message a window gets. Clearing both links keeps later code from using a dead handle
  // and the destructor from destroying the window again.
  if (message == WM_NCDESTROY) {
    SetWindowLongPtrW(window, GWLP_USERDATA, 0);
    self->window_ = nullptr;
    return DefWindowProcW(window, message, wParam, lParam);
  }
  return self->OnMessage(message, wParam, lParam);
}

LRESULT CALLBACK SettingsWindow::FrameProc(HWND frame, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_VSCROLL:
    case WM_HSCROLL:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORSCROLLBAR:
      // Controls notify their direct parent, which here is the frame. The window's answer is
      // returned unchanged, because the colour messages need the brush it gives.
      return SendMessageW(reinterpret_cast<SettingsWindow*>(self)->window_, message, wParam, lParam);
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return reinterpret_cast<const SettingsWindow*>(self)->Paint(&SettingsWindow::PaintFrame, frame, message, wParam);
    case WM_UPDATEUISTATE:
      // The button would draw itself at once, its own way.
      return DefWindowProcW(frame, message, wParam, lParam);
    case WM_NCDESTROY:
      // The subclass is removed before the window goes, and the message still travels on to the
      // control's own procedure.
      RemoveWindowSubclass(frame, FrameProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(frame, message, wParam, lParam);
}

LRESULT CALLBACK SettingsWindow::LinkProc(HWND link, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                          DWORD_PTR self) {
  if (message == WM_KEYDOWN && wParam == VK_TAB) {
    // The control moves among its links and wraps round: at either end the
    // key goes on to the window's next control, as at any other.
    const bool back = GetKeyState(VK_SHIFT) < 0;
    const auto count = static_cast<int>(reinterpret_cast<const SettingsWindow*>(self)->linkEntries_.size());
    const int focused = FocusedLink(link, count);
    if (focused < 0 || (back ? focused == 0 : focused == count - 1)) {
      const HWND window = reinterpret_cast<const SettingsWindow*>(self)->window_;
      SetFocus(GetNextDlgTabItem(window, link, back ? TRUE : FALSE));
      return 0;
    }
    // The link Tab moved to may stand out of the box's view.
    const LRESULT result = DefSubclassProc(link, message, wParam, lParam);
    ShowFocusedLink(link, count);
    return result;
  } else if (message == WM_GETOBJECT) {
    if (const LRESULT answer = AnswerNamed(link, wParam, lParam, reinterpret_cast<const SettingsWindow*>(self)->texts_)) {
      return answer;
    }
  } else if (message == WM_SETFOCUS) {
    const LRESULT result = DefSubclassProc(link, message, wParam, lParam);
    ShowFocusedLink(link, static_cast<int>(reinterpret_cast<const SettingsWindow*>(self)->linkEntries_.size()));
    return result;
  } else if (message == WM_NCDESTROY) {
    RemoveWindowSubclass(link, LinkProc, 0);
  }
  return DefSubclassProc(link, message, wParam, lParam);
}

LRESULT CALLBACK SettingsWindow::LabelProc(HWND label, UINT message, WPARAM wParam, LPARAM lParam, UINT_PTR,
                                           DWORD_PTR self) {
  switch (message) {
    case WM_SETTEXT:
    case WM_ENABLE:
    case WM_UPDATEUISTATE: {
      // The static control would draw its text at once, wrapped and cut at
      // its edges; it is drawn here, at the next paint.
      const LRESULT result = DefWindowProcW(label, message, wParam, lParam);
      if (message == WM_SETTEXT) reinterpret_cast<const SettingsWindow*>(self)->FitLabel(label);
      InvalidateRect(label, nullptr, FALSE);
      return result;
    }
    case WM_VSCROLL:
      if (lParam == 0) {
        ScrollLabel(label, LOWORD(wParam), 0);
        return 0;
      }
      break;
    case WM_MOUSEWHEEL:
      if (GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL) {
        ScrollLabel(label, -1, -GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA);
        return 0;
      }
      break;
    case WM_NCHITTEST:
      // A static control lets the mouse through to its frame; its scroll bar
      // takes it.
      if (GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL) {
        const LRESULT hit = DefWindowProcW(label, message, wParam, lParam);
        if (hit == HTVSCROLL) return hit;
      }
      break;
    case WM_GETOBJECT:
      if (const LRESULT answer =
              AnswerNamed(label, wParam, lParam, reinterpret_cast<const SettingsWindow*>(self)->texts_)) {
        return answer;
      }
      break;
    case WM_NCCALCSIZE:
      if (wParam) {
        const LRESULT result = DefSubclassProc(label, message, wParam, lParam);
        CutToWholeLines(label, lParam, LineHeight(label, reinterpret_cast<const SettingsWindow*>(self)->font_.Get()));
        return result;
      }
      break;
    case WM_NCPAINT: {
      const LRESULT result = DefSubclassProc(label, message, wParam, lParam);
      PaintBelowLines(label);
      return result;
    }
    case WM_ERASEBKGND:
    case WM_PAINT:
    case WM_PRINTCLIENT:
      return reinterpret_cast<const SettingsWindow*>(self)->Paint(&SettingsWindow::PaintLabel, label, message, wParam);
    case WM_NCDESTROY:
      RemoveWindowSubclass(label, LabelProc, 0);
      break;
    default:
      break;
  }
  return DefSubclassProc(label, message, wParam, lParam);
}

// Shared by frames and labels. WM_PRINTCLIENT brings its own device context in wParam and must not
// use BeginPaint; WM_PAINT needs BeginPaint and EndPaint, or the area would stay invalid and the
// message keep coming.
LRESULT SettingsWindow::Paint(void (SettingsWindow::*paint)(HWND, HDC) const, HWND control, UINT message,
                              WPARAM wParam) const {
  if (message == WM_PRINTCLIENT) {
    (this->*paint)(control, reinterpret_cast<HDC>(wParam));
  } else if (message == WM_PAINT) {
    PAINTSTRUCT ps{};
    const HDC dc = BeginPaint(control, &ps);
    (this->*paint)(control, dc);
    EndPaint(control, &ps);
  } else {
    return 1;  // the background too is painted whole at WM_PAINT
  }
  return 0;
}

// The font must already be selected into dc. The box is one text line high and moved up a pixel:
// with a text height of 16 it runs from -1 to 15.
RECT SettingsWindow::CaptionBox(HWND frame, HDC dc) const {
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT client{};
  GetClientRect(frame, &client);
  const int width = TextWidth(dc, WindowText(frame));
  const int left = CaptionLeft(client.right, width, dpi_);
  return {left, -1, left + width, metrics.tmHeight - 1};
}

// Measures with the same font and the same routine as painting, so the answer matches the caption
// on screen.
RECT SettingsWindow::FrameCaption(int id) const {
  const HWND frame = Control(id);
  const FontDc dc(frame, font_.Get());
  return CaptionBox(frame, dc.get());
}

void SettingsWindow::PaintFrame(HWND frame, HDC dc) const {
  RECT client{};
  GetClientRect(frame, &client);
  FillRect(dc, &client, StaticBrush(frame, dc));
  const ScopedSelectObject font(dc, font_.Get());
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  RECT caption = CaptionBox(frame, dc);
  RECT border = client;
  // Puts the border's top line at the middle of the caption: a text height of 16 gives 7, halfway
  // between -1 and 15.
  border.top = metrics.tmHeight / 2 - 1;

  // The border, broken where the caption stands.
  const HTHEME theme = GetWindowTheme(frame);
  // The excluded area must be undone before the caption is drawn, or the caption itself would be
  // clipped away. The saved state already holds the font, so restoring keeps it selected.
  const int saved = SaveDC(dc);
  const int gap = TwipsToPixels(CaptionGapTwips, dpi_);
  ExcludeClipRect(dc, caption.left - gap, caption.top, caption.right + gap, caption.bottom);
  // There is no theme when visual styles are off; the border and the caption then fall back to the
  // classic look.
  if (theme) {
    DrawThemeBackground(theme, dc, BP_GROUPBOX, GBS_NORMAL, &border, nullptr);
  } else {
    DrawEdge(dc, &border, EDGE_ETCHED, BF_RECT);
  }
  RestoreDC(dc, saved);

  const std::wstring text = WindowText(frame);
  SetBkMode(dc, TRANSPARENT);
  if (theme) {
    DrawThemeText(theme, dc, BP_GROUPBOX, GBS_NORMAL, text.c_str(), static_cast<int>(text.size()), TextFlags, 0,
                  &caption);
  } else {
    DrawTextW(dc, text.c_str(), static_cast<int>(text.size()), &caption, TextFlags);
  }
}

bool SettingsWindow::LinesCrowd(HWND label, HDC dc, int width) const {
  // The whole room, whatever a scrolling label's whole lines leave of it.
  RECT outer{};
  GetWindowRect(label, &outer);
  const int height = outer.bottom - outer.top;
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const auto lines = BreakLines(WindowText(label), width, [dc](const std::wstring& line) { return TextWidth(dc, line); });
  const auto design = designInRoom_.find(GetDlgCtrlID(label));
  const PixelRect box = design == designInRoom_.end() ? PixelRect{0, 0, width, height} : design->second;
  const auto tops = LineTops(static_cast<int>(lines.size()), metrics.tmHeight, box.Top, box.Height, height);
  // Lines closer than the characters' height run into each other.
  return tops.size() > 1 && tops[1] - tops[0] < -FontHeight(dpi_);
}

void SettingsWindow::FitLabel(HWND label) const {
  if (!label) return;
  RECT outer{};
  GetWindowRect(label, &outer);
  const int fullWidth = outer.right - outer.left;
  const FontDc dc(label, font_.Get());
  const bool scrolls = LinesCrowd(label, dc.get(), fullWidth);
  const bool scrolled = (GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL) != 0;
  if (scrolls != scrolled) ShowScrollBar(label, SB_VERT, scrolls ? TRUE : FALSE);
  if (!scrolls) return;
  // The view cut anew to whole lines of the font in use.
  SetWindowPos(label, nullptr, 0, 0, 0, 0, SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  // The lines at the width left beside the scroll bar, a whole line a step.
  RECT client{};
  GetClientRect(label, &client);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc.get(), &metrics);
  const auto lines = BreakLines(WindowText(label), client.right, [&dc](const std::wstring& line) {
    return TextWidth(dc.get(), line);
  });
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  GetScrollInfo(label, SB_VERT, &info);
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS | SIF_DISABLENOSCROLL;
  info.nMin = 0;
  info.nMax = std::max(0, static_cast<int>(lines.size()) - 1);
  info.nPage = static_cast<UINT>(std::max(1, static_cast<int>(client.bottom) / std::max(1, static_cast<int>(metrics.tmHeight))));
  info.nPos = std::clamp(info.nPos, 0, std::max(0, info.nMax + 1 - static_cast<int>(info.nPage)));
  SetScrollInfo(label, SB_VERT, &info, TRUE);
}

void SettingsWindow::ScrollLabel(HWND label, int code, int by) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  if (!GetScrollInfo(label, SB_VERT, &info)) return;
  const int page = std::max(1, static_cast<int>(info.nPage));
  int pos = info.nPos;
  switch (code) {
    case SB_LINEUP: pos -= 1; break;
    case SB_LINEDOWN: pos += 1; break;
    case SB_PAGEUP: pos -= page; break;
    case SB_PAGEDOWN: pos += page; break;
    case SB_TOP: pos = info.nMin; break;
    case SB_BOTTOM: pos = info.nMax; break;
    case SB_THUMBTRACK: pos = info.nTrackPos; break;
    case SB_THUMBPOSITION: pos = info.nTrackPos; break;
    case -1: pos += by; break;  // the wheel
    default: return;
  }
  pos = std::clamp(pos, info.nMin, std::max(info.nMin, info.nMax + 1 - page));
  if (pos == info.nPos) return;
  SetScrollPos(label, SB_VERT, pos, TRUE);
  InvalidateRect(label, nullptr, FALSE);
}

std::vector<SettingsWindow::DrawnLine> SettingsWindow::LayOutLabel(HWND label, HDC dc) const {
  RECT client{};
  GetClientRect(label, &client);
  TEXTMETRICW metrics{};
  GetTextMetricsW(dc, &metrics);
  const auto lines = BreakLines(WindowText(label), client.right, [dc](const std::wstring& line) {
    return TextWidth(dc, line);
  });
  const auto design = designInRoom_.find(GetDlgCtrlID(label));
  const PixelRect box = design == designInRoom_.end() ? PixelRect{0, 0, client.right, client.bottom} : design->second;
  auto tops = LineTops(static_cast<int>(lines.size()), metrics.tmHeight, box.Top, box.Height, client.bottom);
  if (GetWindowLongPtrW(label, GWL_STYLE) & WS_VSCROLL) {
    // Too many lines for the room: one under the other, from the line
    // scrolled to; those out of view are drawn clipped away.
    const int first = GetScrollPos(label, SB_VERT);
    for (std::size_t i = 0; i < tops.size(); ++i) tops[i] = (static_cast<int>(i) - first) * metrics.tmHeight;
  }
  std::vector<DrawnLine> drawn;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    drawn.push_back({lines[i], RECT{0, tops[i], client.right, tops[i] + metrics.tmHeight}});
  }
  return drawn;
}

std::vector<SettingsWindow::DrawnLine> SettingsWindow::LabelLines(int id) const {
  const HWND label = Control(id);
  const FontDc dc(label, font_.Get());
  return LayOutLabel(label, dc.get());
}

void SettingsWindow::PaintLabel(HWND label, HDC dc) const {
  RECT client{};
  GetClientRect(label, &client);
  FillRect(dc, &client, StaticBrush(label, dc));
  const ScopedSelectObject font(dc, font_.Get());
  // The static control's type bits hold its alignment; since the label is painted here, that has
  // to be translated into the matching drawing flag.
  const auto style = static_cast<DWORD>(GetWindowLongPtrW(label, GWL_STYLE)) & SS_TYPEMASK;
  const UINT align = style == SS_CENTER ? DT_CENTER : style == SS_RIGHT ? DT_RIGHT : DT_LEFT;
  SetBkMode(dc, TRANSPARENT);
  for (DrawnLine& line : LayOutLabel(label, dc)) {
    DrawTextW(dc, line.Text.c_str(), static_cast<int>(line.Text.size()), &line.Box, TextFlags | align);
  }
}

LRESULT SettingsWindow::OnMessage(UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
      if (HIWORD(wParam) == BN_CLICKED) OnClicked(LOWORD(wParam));
      if (HIWORD(wParam) == CBN_SELCHANGE && LOWORD(wParam) == ControlId::ListLanguage) {
        const auto chosen = static_cast<std::int32_t>(SendMessageW(Control(ControlId::ListLanguage), CB_GETCURSEL, 0, 0));
        if (chosen >= 0) Raise(&Settings::ListLanguage_Change, chosen);
      }
      return 0;
    case WM_NOTIFY: {
      // A link chosen with the mouse, or with Enter once Tab has reached it.
      const auto* header = reinterpret_cast<const NMHDR*>(lParam);
      if (header->idFrom == static_cast<UINT_PTR>(ControlId::LinkShots) &&
          (header->code == NM_CLICK || header->code == NM_RETURN)) {
        const int link = reinterpret_cast<const NMLINK*>(lParam)->item.iLink;
        if (link >= 0 && static_cast<std::size_t>(link) < linkEntries_.size()) {
          Raise(&Settings::LinkShots_Click, linkEntries_[static_cast<std::size_t>(link)]);
        }
        return 0;
      }
      break;
    }
    case WM_VSCROLL:
      if (reinterpret_cast<HWND>(lParam) == Control(ControlId::QSlider)) OnScroll(LOWORD(wParam));
      return 0;
    case WM_TIMER:
      // A tick never runs inside another handler (the shell's open operation
      // may pump messages).
      if (wParam == TickerId && handlersRunning_ == 0) Raise(&Settings::Ticker_Timer);
      return 0;
    case WM_ACTIVATE:
      if (LOWORD(wParam) == WA_INACTIVE) lastFocus_ = GetFocus();
      break;
    case WM_SETFOCUS:
      if (buttonHadFocus_) return 0;
      SetFocus(lastFocus_ && lastFocus_ != window_ && IsWindowEnabled(lastFocus_) ? lastFocus_ : Control(ControlId::QSlider));
      return 0;
    case WM_NEXTDLGCTL: {
      // As a dialog answers it: the keyboard's way to a control, which the
      // dialog manager sends for a text's mnemonic (the language's lead).
      const HWND target = LOWORD(lParam) ? reinterpret_cast<HWND>(wParam)
                                         : GetNextDlgTabItem(window_, GetFocus(), wParam ? TRUE : FALSE);
      if (target) SetFocus(target);
      return 0;
    }
    case WmDpiChanged: {
      ApplyDpi(HIWORD(wParam), reinterpret_cast<const RECT*>(lParam));
      return 0;
    }
    case WM_DESTROY:
      RemovePropW(window_, StretchProperty);
      KillTimer(window_, TickerId);
      PostQuitMessage(0);
      return 0;
    default:
      break;
  }
  return DefWindowProcW(window_, message, wParam, lParam);
}

void SettingsWindow::OnClicked(int id) {
  using OutputSettings::Format;
  using OutputSettings::Naming;
  switch (id) {
    case ControlId::CmdStartStop: Raise(&Settings::CmdStartStop_Click); break;
    case ControlId::CheckStartup: Raise(&Settings::CheckStartup_Click); break;
    case ControlId::CmdAddFolder: Raise(&Settings::CmdAddFolder_Click); break;
    case ControlId::CmdRemoveFolder: Raise(&Settings::CmdRemoveFolder_Click); break;
    case ControlId::OptJpeg: Raise(&Settings::OptFormat_Click, Format::Jpeg); break;
    case ControlId::OptPng: Raise(&Settings::OptFormat_Click, Format::Png); break;
    case ControlId::OptJpegPng: Raise(&Settings::OptFormat_Click, Format::JpegPng); break;
    case ControlId::OptWebp: Raise(&Settings::OptFormat_Click, Format::Webp); break;
    case ControlId::OptJpegWebp: Raise(&Settings::OptFormat_Click, Format::JpegWebp); break;
    case ControlId::OptClassic: Raise(&Settings::OptNaming_Click, Naming::Classic); break;
    case ControlId::OptSortable: Raise(&Settings::OptNaming_Click, Naming::Sortable); break;
    case ControlId::CmdChooseSaveFolder: Raise(&Settings::CmdChooseSaveFolder_Click); break;
    case ControlId::CmdOpenSaveFolder: Raise(&Settings::CmdOpenSaveFolder_Click); break;
    case ControlId::CmdDefaultSaveFolder: Raise(&Settings::CmdDefaultSaveFolder_Click); break;
    case ControlId::CmdMoveOut: Raise(&Settings::CmdMoveOut_Click); break;
    case ControlId::CmdTurnOnShots: Raise(&Settings::CmdTurnOnShots_Click); break;
    case ControlId::CheckSound: Raise(&Settings::CheckSignal_Click, Signal::Sound); break;
    case ControlId::CheckClipboard: Raise(&Settings::CheckSignal_Click, Signal::Clipboard); break;
    case ControlId::CmdScreenshots:
      if (onScreenshots_) onScreenshots_();
      break;
    default: break;
  }
}

void SettingsWindow::CheckRadio(std::initializer_list<int> group, int checked) {
  for (const int id : group) {
    const WPARAM state = id == checked ? BST_CHECKED : BST_UNCHECKED;
    const HWND radio = Control(id);
    if (static_cast<WPARAM>(SendMessageW(radio, BM_GETCHECK, 0, 0)) != state) SendMessageW(radio, BM_SETCHECK, state, 0);
  }
}

void SettingsWindow::SetFormat(OutputSettings::Format format) {
  using OutputSettings::Format;
  int checked = ControlId::OptJpeg;
  switch (format) {
    case Format::Png: checked = ControlId::OptPng; break;
    case Format::JpegPng: checked = ControlId::OptJpegPng; break;
    case Format::Webp: checked = ControlId::OptWebp; break;
    case Format::JpegWebp: checked = ControlId::OptJpegWebp; break;
    case Format::Jpeg: break;
  }
  CheckRadio({ControlId::OptJpeg, ControlId::OptPng, ControlId::OptJpegPng, ControlId::OptWebp, ControlId::OptJpegWebp},
             checked);
}

void SettingsWindow::SetNaming(OutputSettings::Naming naming) {
  CheckRadio({ControlId::OptClassic, ControlId::OptSortable},
             naming == OutputSettings::Naming::Sortable ? ControlId::OptSortable : ControlId::OptClassic);
}

namespace {

int SignalControl(Signal signal) {
  return signal == Signal::Sound ? ControlId::CheckSound : ControlId::CheckClipboard;
}

}  // namespace

bool SettingsWindow::SignalChecked(Signal signal) const {
  return SendMessageW(Control(SignalControl(signal)), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

void SettingsWindow::SetSignalChecked(Signal signal, bool checked) {
  SendMessageW(Control(SignalControl(signal)), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

void SettingsWindow::SetMoveOutShown(bool shown) { ShowButton(ControlId::CmdMoveOut, shown); }

void SettingsWindow::SetTurnOnShown(bool shown) { ShowButton(ControlId::CmdTurnOnShots, shown); }

void SettingsWindow::ShowButton(int id, bool shown) {
  const HWND button = Control(id);
  const bool visible = (GetWindowLongPtrW(button, GWL_STYLE) & WS_VISIBLE) != 0;
  if (visible == shown) return;
  // The keyboard focus moves on rather than staying on a hidden button.
  if (!shown && GetFocus() == button) SetFocus(GetNextDlgTabItem(window_, button, FALSE));
  ShowWindow(button, shown ? SW_SHOWNA : SW_HIDE);
}

// A scroll bar control does not move its own thumb, so the new position is worked out and set
// here. Line and page steps both move by one, and codes not listed, such as the end of scrolling,
// do nothing.
void SettingsWindow::OnScroll(int code) {
  const HWND slider = Control(ControlId::QSlider);
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_ALL;
  GetScrollInfo(slider, SB_CTL, &info);
  int value = info.nPos;
  switch (code) {
    case SB_LINEUP:
    case SB_PAGEUP: value -= 1; break;
    case SB_LINEDOWN:
    case SB_PAGEDOWN: value += 1; break;
    case SB_TOP: value = 0; break;
    case SB_BOTTOM: value = SettingsKeys::SliderMax; break;
    case SB_THUMBTRACK:
    case SB_THUMBPOSITION: value = info.nTrackPos; break;
    default: return;
  }
  value = std::clamp(value, 0, SettingsKeys::SliderMax);
  // No movement raises no event: at SliderMax a step down gives SliderMax + 1, is clamped back and
  // ends here.
  if (value == info.nPos) return;
  // The position is set before the handler runs, so SliderValue already answers the new one.
  SetScrollPos(slider, SB_CTL, value, TRUE);
  Raise(code == SB_THUMBTRACK ? &Settings::QSlider_Scroll : &Settings::QSlider_Change);
}

void SettingsWindow::SetButtonCaption(const std::wstring& text) {
  // Set only on a change: the status refresh writes it four times a second.
  if (text == buttonCaption_) return;
  buttonCaption_ = text;
  SetWindowTextW(Control(ControlId::CmdStartStop), text.c_str());
}

void SettingsWindow::SetButtonTooltip(const std::wstring& text) {
  if (text == tooltipText_) return;
  tooltipText_ = text;
  TOOLINFOW tool{};
  tool.cbSize = sizeof(tool);
  // The window and the id together name the tool, so they must be the same pair CreateControls
  // registered.
  tool.hwnd = window_;
  tool.uId = reinterpret_cast<UINT_PTR>(Control(ControlId::CmdStartStop));
  tool.lpszText = tooltipText_.data();
  SendMessageW(tooltip_, TTM_UPDATETIPTEXTW, 0, reinterpret_cast<LPARAM>(&tool));
}

bool SettingsWindow::ButtonEnabled() const { return IsWindowEnabled(Control(ControlId::CmdStartStop)) != FALSE; }

void SettingsWindow::SetButtonEnabled(bool enabled) {
  const HWND button = Control(ControlId::CmdStartStop);
  // A disabled button cannot keep the focus; the next control would take
  // the player's second Space (the login box, say). The window holds it.
  if (!enabled && GetFocus() == button) {
    buttonHadFocus_ = true;
    SetFocus(window_);
  }
  EnableWindow(button, enabled ? TRUE : FALSE);
  if (enabled && buttonHadFocus_) {
    buttonHadFocus_ = false;
    if (GetFocus() == window_) SetFocus(button);
  }
}

bool SettingsWindow::CheckEnabled() const { return IsWindowEnabled(Control(ControlId::CheckStartup)) != FALSE; }

void SettingsWindow::SetCheckEnabled(bool enabled) {
  const HWND box = Control(ControlId::CheckStartup);
  // Disabling the focused box leaves the focus on no window; the box is
  // enabled again within the same handler and gets it back.
  if (!enabled && GetFocus() == box) checkHadFocus_ = true;
  EnableWindow(box, enabled ? TRUE : FALSE);
  // The focus returns only if the box had it when it was disabled, so a control focused elsewhere
  // does not lose it.
  if (enabled && checkHadFocus_) {
    checkHadFocus_ = false;
    SetFocus(box);
  }
}

bool SettingsWindow::Checked() const {
  return SendMessageW(Control(ControlId::CheckStartup), BM_GETCHECK, 0, 0) == BST_CHECKED;
}

// BM_SETCHECK sends no click notification, so CheckStartup_Click does not run from here.
void SettingsWindow::SetChecked(bool checked) {
  SendMessageW(Control(ControlId::CheckStartup), BM_SETCHECK, checked ? BST_CHECKED : BST_UNCHECKED, 0);
}

std::int32_t SettingsWindow::SliderValue() const { return GetScrollPos(Control(ControlId::QSlider), SB_CTL); }

void SettingsWindow::SetSliderValue(std::int32_t value) {
  // Setting the position sends no scroll message, so no slider handler runs. Values outside the
  // range are brought to its nearest end.
  SetScrollPos(Control(ControlId::QSlider), SB_CTL, std::clamp(value, 0, SettingsKeys::SliderMax), TRUE);
}

std::wstring SettingsWindow::LabelText(LabelId label) const { return WindowText(Control(LabelControl(label))); }

void SettingsWindow::SetLabelText(LabelId label, const std::wstring& text) {
  // Written only on a change, so an idle window repaints nothing.
  const HWND control = Control(LabelControl(label));
  if (WindowText(control) == text) return;
  SetWindowTextW(control, text.c_str());
}

void SettingsWindow::SetShotLinks(const std::vector<ShotLink>& links) {
  // The control numbers its links in the order they stand.
  std::vector<std::int32_t> entries;
  for (std::size_t i = 0; i < links.size(); ++i) {
    if (links[i].Exists) entries.push_back(static_cast<std::int32_t>(i));
  }
  linkEntries_ = std::move(entries);
  links_ = links;
  const std::wstring markup = ShotLinksText(texts_, links, true);
  if (markup == linkMarkup_) return;
  linkMarkup_ = markup;
  SetWindowTextW(Control(ControlId::LinkShots), markup.c_str());
  FitLinks();
}

void SettingsWindow::FitLinks() {
  const HWND link = Control(ControlId::LinkShots);
  if (!link || !linkScroller_) return;
  RECT outer{};
  GetWindowRect(linkScroller_, &outer);
  const int width = outer.right - outer.left;
  const int height = outer.bottom - outer.top;
  const auto idealAt = [link](int w) {
    SIZE size{};
    const auto ideal = SendMessageW(link, LM_GETIDEALHEIGHT, static_cast<WPARAM>(w), reinterpret_cast<LPARAM>(&size));
    return std::max(static_cast<int>(ideal), static_cast<int>(size.cy));
  };
  const bool scrolls = idealAt(width) > height;
  const bool scrolled = (GetWindowLongPtrW(linkScroller_, GWL_STYLE) & WS_VSCROLL) != 0;
  if (scrolls != scrolled) ShowScrollBar(linkScroller_, SB_VERT, scrolls ? TRUE : FALSE);
  // The view cut anew to whole lines of the font in use.
  if (scrolls) {
    SetWindowPos(linkScroller_, nullptr, 0, 0, 0, 0,
                 SWP_FRAMECHANGED | SWP_NOMOVE | SWP_NOSIZE | SWP_NOZORDER | SWP_NOACTIVATE);
  }
  RECT client{};
  GetClientRect(linkScroller_, &client);
  const int step = LineHeight(link, font_.Get());
  // Scrolled a line at a time, so the links take whole lines too.
  const int ideal = scrolls ? (idealAt(client.right) + step - 1) / step * step : client.bottom;
  int pos = 0;
  if (scrolls) {
    SCROLLINFO info{};
    info.cbSize = sizeof(info);
    info.fMask = SIF_POS;
    GetScrollInfo(linkScroller_, SB_VERT, &info);
    info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
    info.nMin = 0;
    info.nMax = ideal - 1;
    info.nPage = static_cast<UINT>(client.bottom);
    info.nPos = std::clamp(info.nPos, 0, std::max(0, ideal - static_cast<int>(client.bottom))) / step * step;
    SetScrollInfo(linkScroller_, SB_VERT, &info, TRUE);
    pos = info.nPos;
  }
  MoveWindow(link, 0, -pos, client.right, std::max(ideal, static_cast<int>(client.bottom)), TRUE);
}

LRESULT CALLBACK SettingsWindow::ScrollerProc(HWND scroller, UINT message, WPARAM wParam, LPARAM lParam) {
  switch (message) {
    case WM_COMMAND:
    case WM_NOTIFY:
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORBTN:
      // The frame passes them on to the window.
      return SendMessageW(GetParent(scroller), message, wParam, lParam);
    case WM_NCCALCSIZE:
      if (wParam) {
        const LRESULT result = DefWindowProcW(scroller, message, wParam, lParam);
        const HWND link = GetWindow(scroller, GW_CHILD);
        CutToWholeLines(scroller, lParam, LineHeight(link, reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0))));
        return result;
      }
      break;
    case WM_NCPAINT: {
      const LRESULT result = DefWindowProcW(scroller, message, wParam, lParam);
      PaintBelowLines(scroller);
      return result;
    }
    case WM_ERASEBKGND: {
      RECT client{};
      GetClientRect(scroller, &client);
      FillRect(reinterpret_cast<HDC>(wParam), &client, StaticBrush(scroller, reinterpret_cast<HDC>(wParam)));
      return 1;
    }
    case WM_MOUSEWHEEL:
    case WM_VSCROLL: {
      SCROLLINFO info{};
      info.cbSize = sizeof(info);
      info.fMask = SIF_ALL;
      if (!(GetWindowLongPtrW(scroller, GWL_STYLE) & WS_VSCROLL) || !GetScrollInfo(scroller, SB_VERT, &info)) return 0;
      const HWND link = GetWindow(scroller, GW_CHILD);
      // A step of a line of the links' font; the box shows whole lines.
      const int step = LineHeight(link, reinterpret_cast<HGDIOBJ>(SendMessageW(link, WM_GETFONT, 0, 0)));
      const int page = std::max(step, static_cast<int>(info.nPage) / step * step);
      int pos = info.nPos;
      if (message == WM_MOUSEWHEEL) {
        pos -= GET_WHEEL_DELTA_WPARAM(wParam) / WHEEL_DELTA * step;
      } else {
        switch (LOWORD(wParam)) {
          case SB_LINEUP: pos -= step; break;
          case SB_LINEDOWN: pos += step; break;
          case SB_PAGEUP: pos -= page; break;
          case SB_PAGEDOWN: pos += page; break;
          case SB_TOP: pos = info.nMin; break;
          case SB_BOTTOM: pos = info.nMax; break;
          case SB_THUMBTRACK:
          case SB_THUMBPOSITION: pos = info.nTrackPos; break;
          default: return 0;
        }
      }
      pos = std::clamp(pos, info.nMin, std::max(info.nMin, info.nMax + 1 - static_cast<int>(info.nPage)));
      ScrollLinksTo(scroller, pos / step * step);
      return 0;
    }
    default:
      break;
  }
  return DefWindowProcW(scroller, message, wParam, lParam);
}

int SettingsWindow::ShotLinksIdealHeight() const {
  const HWND link = Control(ControlId::LinkShots);
  RECT client{};
  GetClientRect(link, &client);
  // LM_GETIDEALSIZE since Windows Vista: the same message, given the width.
  SIZE size{};
  const auto height = SendMessageW(link, LM_GETIDEALHEIGHT, static_cast<WPARAM>(client.right),
                                   reinterpret_cast<LPARAM>(&size));
  // The height may come back as the result, in size, or both. Since size starts at zero, the
  // larger of the two is the one that was filled in.
  return std::max(static_cast<int>(height), static_cast<int>(size.cy));
}

// Ticks arrive as WM_TIMER in OnMessage. A second call with the same id replaces the timer and
// does not add another.
void SettingsWindow::EnableTicker() { SetTimer(window_, TickerId, TickerMilliseconds, nullptr); }

void SettingsWindow::SetFolderLines(const std::vector<std::wstring>& lines) {
  const HWND list = Control(ControlId::ListFolders);
  // Must be read before the list is emptied, because that clears the choice.
  const auto chosen = SendMessageW(list, LB_GETCURSEL, 0, 0);
  SendMessageW(list, LB_RESETCONTENT, 0, 0);
  for (const std::wstring& line : lines) SendMessageW(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(line.c_str()));
  // The choice stays on its place, or on the last line when that went.
  const auto count = static_cast<LRESULT>(lines.size());
  // With the third line chosen (index 2) and two lines left, min(2, 1) chooses the last one. If
  // nothing was chosen, or the list is empty now, nothing is chosen.
  if (chosen != LB_ERR && count > 0) SendMessageW(list, LB_SETCURSEL, static_cast<WPARAM>(std::min(chosen, count - 1)), 0);
  FitFolderList();
}

std::int32_t SettingsWindow::ChosenFolder() const {
  const auto chosen = SendMessageW(Control(ControlId::ListFolders), LB_GETCURSEL, 0, 0);
  return chosen == LB_ERR ? -1 : static_cast<std::int32_t>(chosen);
}

// Sets how far the list scrolls sideways, which a list box does not work out for itself. It
// depends on both the lines and the font, so SetFolderLines and ApplyDpi each call it after
// changing theirs.
void SettingsWindow::FitFolderList() {
  const HWND list = Control(ControlId::ListFolders);
  if (!list) return;
  const FontDc dc(list, font_.Get());
  int widest = 0;
  const auto count = SendMessageW(list, LB_GETCOUNT, 0, 0);
  for (LRESULT i = 0; i < count; ++i) {
    // LB_GETTEXTLEN leaves out the terminating null that LB_GETTEXT writes, hence the extra
    // character, which the resize then removes.
    std::wstring text(static_cast<std::size_t>(SendMessageW(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)) + 1,
                      L'\0');
    text.resize(static_cast<std::size_t>(
        SendMessageW(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text.data()))));
    widest = std::max(widest, TextWidth(dc.get(), text));
  }
  // The list draws its lines a few pixels in from its left edge.
  SendMessageW(list, LB_SETHORIZONTALEXTENT, static_cast<WPARAM>(widest + 8), 0);
}
