// Whether a new process draws the face it asks for: quarrow_fontface FACE
// ends with 0 when it does and 1 when the system draws another font instead.
#include <windows.h>

#include "shared/Handles.h"

int wmain(int argc, wchar_t** argv) {
  if (argc != 2) return 2;
  LOGFONTW wanted{};
  wanted.lfHeight = -13;
  wanted.lfWeight = FW_NORMAL;
  lstrcpynW(wanted.lfFaceName, argv[1], LF_FACESIZE);
  const GdiObject font(CreateFontIndirectW(&wanted));
  const WindowDc screen(nullptr);
  const HDC dc = screen.Get();
  const HGDIOBJ old = SelectObject(dc, font.Get());
  wchar_t face[LF_FACESIZE] = {};
  GetTextFaceW(dc, LF_FACESIZE, face);
  SelectObject(dc, old);
  return lstrcmpiW(face, argv[1]) == 0 ? 0 : 1;
}
