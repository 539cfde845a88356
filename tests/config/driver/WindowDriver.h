// Finds the Settings window of a running WARDSET.exe by its window class and
// reads and drives its controls from another process.
#pragma once

#include <windows.h>

#include <functional>
#include <string>

namespace driver {

// The visible top-level window with the Settings caption; of processId when
// not 0. Null when none appears within timeoutMs.
HWND FindSettingsWindow(DWORD processId, DWORD timeoutMs);
// Any visible top-level window of the process.
bool HasVisibleWindow(DWORD processId);
// A control of the window, by its identifier, at any depth.
HWND FindControl(HWND window, int id);

std::wstring Text(HWND control);
bool Enabled(HWND control);
bool Checked(HWND checkBox);
int ScrollPosition(HWND scrollBar);
void ScrollRange(HWND scrollBar, int& minimum, int& maximum);
// The tooltip text of a tool window, read through the tooltip control that
// the window owns.
std::wstring TooltipText(HWND window, HWND tool);
// Position and size relative to the parent's client area.
RECT RectInParent(HWND control);
SIZE ClientSize(HWND window);

// A press as the button or check box sees it; returns once it is handled.
void Click(HWND control);
// A key press on the control that has the keyboard focus.
void Key(HWND control, WORD virtualKey);

// Polls until done answers true or timeoutMs has passed.
bool WaitFor(const std::function<bool()>& done, DWORD timeoutMs);

// Writes the window as it is on the screen to a PNG file.
bool SaveWindowPng(HWND window, const std::wstring& path);

}  // namespace driver
