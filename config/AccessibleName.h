// A name for a screen reader where the system finds none: a control that
// shows no text of its own is named as a label before it would name it.
#pragma once

#include <windows.h>

// The answer to WM_GETOBJECT for control's client object: the system's own
// object but for its name, which is name (static: it outlives the window)
// or, when byText, the control's text while it shows one. 0, so that the
// system answers itself, for any other object.
LRESULT AnswerWithName(HWND control, WPARAM wParam, LPARAM lParam, const wchar_t* name, bool byText);
