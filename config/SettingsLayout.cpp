/*
 * Computes text geometry for the Settings window from the constant SettingsControls table, keeping
 * no state between calls. The steps chain: TextRoom gives the rectangle a text may fill,
 * BreakLines splits the text to that width with the caller's measuring function, and LineTops
 * spreads the resulting lines over the height. CaptionLeft and FrameNameOf answer separate
 * questions about frames.
 */
#include "config/SettingsLayout.h"

#include <algorithm>

namespace {

// Between a text and its frame's side, and the frame's border.
constexpr int TextInsetTwips = 45;
constexpr int BorderPixels = 2;
constexpr int CaptionIndentTwips = 120;

// Null for an id not in the table, which includes the parent id 0 of a top-level control.
const ControlSpec* Find(int id) {
  for (const ControlSpec& item : SettingsControls) {
    if (item.Id == id) return &item;
  }
  return nullptr;
}

}  // namespace

// Works in two passes, sideways first, because the vertical pass looks for neighbours above and
// below the already widened span. Coordinates are relative to the frame.
PixelRect TextRoom(const ControlSpec& control, int dpi, int captionHeight, int stretch) {
  const PixelRect design = ScaleRect(control, dpi, stretch);
  const ControlSpec* frame = Find(control.ParentId);
  if (!frame) return design;
  const PixelRect outer = ScaleRect(*frame, dpi, stretch);
  const int inset = TwipsToPixels(TextInsetTwips, dpi);

  int left = inset;
  int right = outer.Width - inset;
  const int designRight = design.Left + design.Width;
  const int designBottom = design.Top + design.Height;
  for (const ControlSpec& other : SettingsControls) {
    if (other.ParentId != control.ParentId || other.Id == control.Id) continue;
    const PixelRect r = ScaleRect(other, dpi, stretch);
    // Only controls sharing some pixel row limit the width; boxes that merely touch at an edge do
    // not.
    if (r.Top >= designBottom || design.Top >= r.Top + r.Height) continue;
    if (r.Left + r.Width <= design.Left) left = std::max(left, r.Left + r.Width);
    if (r.Left >= designRight) right = std::min(right, r.Left);
  }
  // The room never gets smaller than the designed box, even where the inset or a neighbour cuts
  // into it.
  left = std::min(left, design.Left);
  right = std::max(right, designRight);
  switch (control.Align) {
    case TextAlign::Left: left = design.Left; break;
    case TextAlign::Right: right = designRight; break;
    case TextAlign::Center: {
      // The smaller free side counts for both: LabelQuality at 96 DPI spans 5 to 92 within 3 to
      // 94, so it grows 2 pixels each way.
      const int grow = std::min(design.Left - left, right - designRight);
      left = design.Left - grow;
      right = designRight + grow;
      break;
    }
  }

  int top = captionHeight - 1;
  int bottom = outer.Height - BorderPixels;
  for (const ControlSpec& other : SettingsControls) {
    if (other.ParentId != control.ParentId || other.Id == control.Id) continue;
    const PixelRect r = ScaleRect(other, dpi, stretch);
    if (r.Left >= right || left >= r.Left + r.Width) continue;
    if (r.Top + r.Height <= design.Top) top = std::max(top, r.Top + r.Height);
    if (r.Top >= designBottom) bottom = std::min(bottom, r.Top);
  }
  top = std::min(top, design.Top);
  bottom = std::max(bottom, designBottom);
  return {left, top, right - left, bottom - top};
}

int CaptionLeft(int frameWidth, int textWidth, int dpi) {
  const int indent = TwipsToPixels(CaptionIndentTwips, dpi);
  // At 96 DPI the indent is 8 pixels: in a 100-pixel frame an 80-pixel text starts at 8, a
  // 90-pixel one at 5.
  if (indent + textWidth + indent <= frameWidth) return indent;
  return std::max(TwipsToPixels(CaptionGapTwips, dpi), (frameWidth - textWidth) / 2);
}

std::vector<std::wstring> BreakLines(const std::wstring& text, int width,
                                     const std::function<int(const std::wstring&)>& measure) {
  if (text.empty()) return {};
  // Text that fits keeps its repeated spaces; text that is broken loses them, since empty words
  // are skipped below.
  if (measure(text) <= width) return {text};
  // The words, and the parts of a path too wide for a line, which join
  // without a space.
  struct Piece {
    std::wstring Text;
    bool Glued;
  };
  std::vector<Piece> pieces;
  std::size_t start = 0;
  while (start <= text.size()) {
    std::size_t end = text.find(L' ', start);
    if (end == std::wstring::npos) end = text.size();
    const std::wstring word = text.substr(start, end - start);
    start = end + 1;
    if (word.empty()) continue;
    if (measure(word) <= width) {
      pieces.push_back({word, false});
      continue;
    }
    std::size_t from = 0;
    while (from < word.size()) {
      const std::size_t slash = word.find(L'\\', from);
      // The backslash stays with the part before it, and only a word's first part is joined with a
      // space.
      const std::size_t to = slash == std::wstring::npos ? word.size() : slash + 1;
      const std::wstring part = word.substr(from, to - from);
      if (measure(part) <= width) {
        pieces.push_back({part, from != 0});
      } else {
        // Each Chinese or Japanese character a piece; other runs whole.
        std::size_t run = 0;
        for (std::size_t i = 1; i <= part.size(); ++i) {
          // A run ends where either neighbour is breakable, or at the end of the part: two Latin
          // letters followed by two ideographs make three pieces.
          if (i < part.size() && !BreaksBetween(part[i]) && !BreaksBetween(part[i - 1])) continue;
          pieces.push_back({part.substr(run, i - run), from != 0 || run != 0});
          run = i;
        }
      }
      from = to;
    }
  }
  std::vector<std::wstring> lines;
  std::wstring line;
  for (const Piece& piece : pieces) {
    const std::wstring longer = line.empty() ? piece.Text : line + (piece.Glued ? L"" : L" ") + piece.Text;
    // An empty line accepts any piece, so one that is too wide still gets placed.
    if (line.empty() || measure(longer) <= width) {
      line = longer;
    } else {
      lines.push_back(line);
      line = piece.Text;
    }
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}

// Surrogate halves lie outside these ranges, so a pair is never split.
bool BreaksBetween(wchar_t c) {
  return (c >= 0x3000 && c <= 0x30FF) ||  // CJK punctuation, hiragana, katakana
         (c >= 0x3400 && c <= 0x4DBF) || (c >= 0x4E00 && c <= 0x9FFF) ||  // ideographs
         (c >= 0xF900 && c <= 0xFAFF) || (c >= 0xFF00 && c <= 0xFFEF);    // compatibility, full-width forms
}

std::vector<int> LineTops(int count, int lineHeight, int designTop, int designHeight, int roomHeight) {
  if (count <= 0) return {};
  // The inner max keeps the upper bound from falling below 0, which std::clamp requires.
  if (count == 1) return {std::clamp(designTop, 0, std::max(0, roomHeight - lineHeight))};
  int pitch = lineHeight;
  // Three 16-pixel lines in a 40-pixel room get a pitch of 12, so tops 0, 12 and 24. The minimum
  // of 1 keeps the tops ascending.
  if (lineHeight + pitch * (count - 1) > roomHeight) pitch = std::max(1, (roomHeight - lineHeight) / (count - 1));
  const int block = lineHeight + pitch * (count - 1);
  const int top = std::clamp(designTop + (designHeight - block) / 2, 0, std::max(0, roomHeight - block));
  std::vector<int> tops;
  for (int i = 0; i < count; ++i) tops.push_back(top + i * pitch);
  return tops;
}

int FrameNameOf(const ControlSpec& control) {
  // A label is judged by its caption in the table, not by what it shows at the moment.
  const bool textless = control.Kind == ControlKind::VScrollBar || control.Kind == ControlKind::ListBox ||
                        control.Kind == ControlKind::Link || (control.Kind == ControlKind::Label && !*control.Caption);
  if (!textless) return 0;
  for (const ControlSpec& frame : SettingsControls) {
    if (frame.Id == control.ParentId) return frame.TextId;
  }
  return 0;
}
