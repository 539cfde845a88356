#include "tests/config/driver/WindowDriver.h"

#include <commctrl.h>
#include <wincodec.h>

#include <vector>

#include "shared/Handles.h"

namespace driver {
namespace {

// By its class: its caption is in the player's language.
constexpr const wchar_t* SettingsClass = L"QuarrowSettingsWindow";

// A zero or null criterion matches anything. The caption counts only without a class name, the
// owner only with one.
struct Search {
  DWORD processId;
  const wchar_t* caption;
  const wchar_t* className;
  HWND owner;
  HWND found;
};

BOOL CALLBACK MatchTopLevel(HWND window, LPARAM lParam) {
  auto& search = *reinterpret_cast<Search*>(lParam);
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  if (search.processId && pid != search.processId) return TRUE;
  if (search.className) {
    wchar_t name[64] = {};
    GetClassNameW(window, name, 64);
    if (lstrcmpiW(name, search.className) != 0) return TRUE;
    if (search.owner && GetWindow(window, GW_OWNER) != search.owner) return TRUE;
    if (lstrcmpiW(search.className, SettingsClass) == 0 && !IsWindowVisible(window)) return TRUE;
  } else {
    if (!IsWindowVisible(window)) return TRUE;
    if (search.caption && Text(window) != search.caption) return TRUE;
  }
  search.found = window;
  return FALSE;
}

// EnumWindows also returns FALSE when the callback stops it early, so the outcome is read from the
// record instead.
HWND FindTopLevel(Search search) {
  EnumWindows(MatchTopLevel, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

struct ChildSearch {
  int id;
  HWND found;
};

// EnumChildWindows also descends into nested children, so the first match may lie deeper than a
// direct child.
BOOL CALLBACK MatchChild(HWND window, LPARAM lParam) {
  auto& search = *reinterpret_cast<ChildSearch*>(lParam);
  if (GetDlgCtrlID(window) != search.id) return TRUE;
  search.found = window;
  return FALSE;
}

}  // namespace

HWND FindSettingsWindow(DWORD processId, DWORD timeoutMs) {
  HWND found = nullptr;
  WaitFor([&] { return (found = FindTopLevel({processId, nullptr, SettingsClass, nullptr, nullptr})) != nullptr; },
          timeoutMs);
  return found;
}

bool HasVisibleWindow(DWORD processId) {
  return FindTopLevel({processId, nullptr, nullptr, nullptr, nullptr}) != nullptr;
}

HWND FindControl(HWND window, int id) {
  ChildSearch search{id, nullptr};
  EnumChildWindows(window, MatchChild, reinterpret_cast<LPARAM>(&search));
  return search.found;
}

std::wstring Text(HWND control) {
  // WM_GETTEXT is carried across processes; GetWindowText is not.
  const auto length = SendMessageW(control, WM_GETTEXTLENGTH, 0, 0);
  // One extra character holds the terminator, which the copied count leaves out: "Start" needs 6
  // and is trimmed back to 5.
  std::wstring text(static_cast<std::size_t>(length) + 1, L'\0');
  const auto copied = SendMessageW(control, WM_GETTEXT, static_cast<WPARAM>(text.size()),
                                   reinterpret_cast<LPARAM>(text.data()));
  text.resize(static_cast<std::size_t>(copied));
  return text;
}

bool Enabled(HWND control) { return IsWindowEnabled(control) != FALSE; }

bool Checked(HWND checkBox) { return SendMessageW(checkBox, BM_GETCHECK, 0, 0) == BST_CHECKED; }

int ScrollPosition(HWND scrollBar) { return static_cast<int>(SendMessageW(scrollBar, SBM_GETPOS, 0, 0)); }

// The zeroed record makes both limits 0 if the call fails.
void ScrollRange(HWND scrollBar, int& minimum, int& maximum) {
  SCROLLINFO info{};
  info.cbSize = sizeof(info);
  info.fMask = SIF_RANGE;
  GetScrollInfo(scrollBar, SB_CTL, &info);
  minimum = info.nMin;
  maximum = info.nMax;
}

// The system does not translate pointers in TTM_GETTEXTW between processes, so the record and its
// text pointer must be addresses valid in the tooltip's process. The block holds the TOOLINFOW
// first and the text right after it. Failures come back as bracketed text.
std::wstring TooltipText(HWND window, HWND tool) {
  DWORD pid = 0;
  GetWindowThreadProcessId(window, &pid);
  const HWND tooltip = FindTopLevel({pid, nullptr, TOOLTIPS_CLASSW, window, nullptr});
  if (!tooltip) return L"<no tooltip control>";
  const UniqueHandle owner(OpenProcess(PROCESS_VM_OPERATION | PROCESS_VM_READ | PROCESS_VM_WRITE, FALSE, pid));
  if (!owner) return L"<cannot open the process>";
  const HANDLE process = owner.Get();
  // The tool record and the text buffer live in the window's process.
  constexpr std::size_t Chars = 512;
  const std::size_t size = sizeof(TOOLINFOW) + Chars * sizeof(wchar_t);
  const RemoteMemory block(process, size);
  char* const remote = block.Get();
  std::wstring text = L"<cannot read the tooltip>";
  if (remote) {
    TOOLINFOW info{};
    info.cbSize = sizeof(info);
    info.hwnd = window;
    // The tooltip finds a tool by hwnd and uId together, so this matches one registered under its
    // control's handle.
    info.uId = reinterpret_cast<UINT_PTR>(tool);
    info.lpszText = reinterpret_cast<wchar_t*>(remote + sizeof(TOOLINFOW));
    // Written first so that the buffer reads as an empty string if the tooltip stores nothing.
    const wchar_t empty = L'\0';
    if (WriteProcessMemory(process, remote, &info, sizeof(info), nullptr) &&
        WriteProcessMemory(process, remote + sizeof(TOOLINFOW), &empty, sizeof(empty), nullptr)) {
      SendMessageW(tooltip, TTM_GETTEXTW, Chars, reinterpret_cast<LPARAM>(remote));
      std::vector<wchar_t> buffer(Chars, L'\0');
      if (ReadProcessMemory(process, remote + sizeof(TOOLINFOW), buffer.data(), Chars * sizeof(wchar_t), nullptr)) {
        // Keeps the assignment below from running past the buffer.
        buffer.back() = L'\0';
        text = buffer.data();
      }
    }
  }
  return text;
}

RECT RectInParent(HWND control) {
  RECT rect{};
  GetWindowRect(control, &rect);
  // Treats the rectangle as two points. With the parent's client area starting at screen 100,200,
  // a corner at 130,250 becomes 30,50.
  MapWindowPoints(nullptr, GetParent(control), reinterpret_cast<POINT*>(&rect), 2);
  return rect;
}

SIZE ClientSize(HWND window) {
  RECT rect{};
  GetClientRect(window, &rect);
  return {rect.right - rect.left, rect.bottom - rect.top};
}

// Returns only after the click is handled, so a handler that opens a modal dialog holds the caller
// until it closes.
void Click(HWND control) { SendMessageW(control, BM_CLICK, 0, 0); }

void Key(HWND control, WORD virtualKey) {
  // Sent, not posted: each returns once the control has handled it.
  SendMessageW(control, WM_KEYDOWN, virtualKey, 1);
  SendMessageW(control, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
}

// The condition is tested before the clock, so the wait can overrun slightly: with 120 ms, the
// tests fall at about 0, 50, 100 and 150.
bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs) {
  const ULONGLONG end = GetTickCount64() + timeoutMs;
  for (;;) {
    if (done()) return true;
    if (GetTickCount64() >= end) return false;
    Sleep(50);
  }
}

// Copies screen pixels, so anything covering the window appears in the picture too.
bool SaveWindowPng(HWND window, const std::wstring& path) {
  RECT rect{};
  GetWindowRect(window, &rect);
  const int width = rect.right - rect.left;
  const int height = rect.bottom - rect.top;
  const WindowDc screenDc(nullptr);
  const HDC screen = screenDc.Get();
  const MemoryDc memoryDc(CreateCompatibleDC(screen));
  const HDC memory = memoryDc.Get();
  const GdiObject picture(CreateCompatibleBitmap(screen, width, height));
  const auto bitmap = static_cast<HBITMAP>(picture.Get());
  const HGDIOBJ old = SelectObject(memory, bitmap);
  BitBlt(memory, 0, 0, width, height, screen, rect.left, rect.top, SRCCOPY);
  // The bitmap must leave the device context before WIC reads it and before it is deleted.
  SelectObject(memory, old);

  bool saved = false;
  // Only a successful start is balanced by CoUninitialize below; the inner scope releases the
  // interfaces before that.
  const bool comStarted = SUCCEEDED(CoInitializeEx(nullptr, COINIT_MULTITHREADED));
  {
    ComPtr<IWICImagingFactory> factory;
    ComPtr<IWICBitmap> image;
    ComPtr<IWICStream> stream;
    ComPtr<IWICBitmapEncoder> encoder;
    ComPtr<IWICBitmapFrameEncode> frame;
    // The chain stops at the first failure. The frame must be committed before the encoder.
    if (SUCCEEDED(CoCreateInstance(CLSID_WICImagingFactory, nullptr, CLSCTX_INPROC_SERVER, IID_IWICImagingFactory,
                                   factory.PutVoid())) &&
        SUCCEEDED(factory->CreateBitmapFromHBITMAP(bitmap, nullptr, WICBitmapIgnoreAlpha, image.Put())) &&
        SUCCEEDED(factory->CreateStream(stream.Put())) &&
        SUCCEEDED(stream->InitializeFromFilename(path.c_str(), GENERIC_WRITE)) &&
        SUCCEEDED(factory->CreateEncoder(GUID_ContainerFormatPng, nullptr, encoder.Put())) &&
        SUCCEEDED(encoder->Initialize(stream.Get(), WICBitmapEncoderNoCache)) &&
        SUCCEEDED(encoder->CreateNewFrame(frame.Put(), nullptr)) && SUCCEEDED(frame->Initialize(nullptr)) &&
        SUCCEEDED(frame->WriteSource(image.Get(), nullptr)) && SUCCEEDED(frame->Commit()) &&
        SUCCEEDED(encoder->Commit())) {
      saved = true;
    }
  }
  if (comStarted) CoUninitialize();
  return saved;
}

}  // namespace driver
