// Whether a control of the Settings window stands where the layout lets it:
// a label may take more of its frame than its designed box, a check box or a
// radio button more width, every other control exactly its designed box. Shared by the window's
// tests in this process and in the real program.
#pragma once

#include <string>

#include "config/SettingsLayout.h"

// Empty when the control placed at placed (in its container, at dpi) stands
// where it may; otherwise what is wrong.
inline std::string PlacementFault(const ControlSpec& item, const PixelRect& placed, int dpi, int stretch = 1000) {
  const PixelRect design = ScaleRect(item, dpi, stretch);
  const auto right = [](const PixelRect& r) { return r.Left + r.Width; };
  const auto bottom = [](const PixelRect& r) { return r.Top + r.Height; };
  const bool box = item.Kind == ControlKind::CheckBox || item.Kind == ControlKind::RadioButton;
  // A drop-down list is as tall as its list, which the system draws below.
  if (item.Kind == ControlKind::ComboBox) {
    return placed.Left == design.Left && placed.Top == design.Top && placed.Width == design.Width
               ? ""
               : "not at its designed place";
  }
  if (item.Kind != ControlKind::Label && !box) {
    return placed == design ? "" : "not at its designed place";
  }
  if (box &&
      (placed.Left != design.Left || placed.Top != design.Top || placed.Height != design.Height)) {
    return "a check box only grows in width";
  }
  if (placed.Left > design.Left || placed.Top > design.Top || right(placed) < right(design) ||
      bottom(placed) < bottom(design)) {
    return "smaller than its designed box";
  }
  for (const ControlSpec& other : SettingsControls) {
    if (other.Id == item.ParentId) {
      const PixelRect frame = ScaleRect(other, dpi, stretch);
      if (placed.Left < 0 || placed.Top < 0 || right(placed) > frame.Width || bottom(placed) > frame.Height) {
        return "reaches out of its frame";
      }
    } else if (other.ParentId == item.ParentId && other.Id != item.Id) {
      const PixelRect r = ScaleRect(other, dpi, stretch);
      if (placed.Left < right(r) && r.Left < right(placed) && placed.Top < bottom(r) && r.Top < bottom(placed)) {
        return "overlaps another control of its frame";
      }
    }
  }
  return "";
}
