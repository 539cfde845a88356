/* Moves the X pointer to x, y on the default screen: warp_pointer X Y. */
#include <X11/Xlib.h>
#include <stdio.h>
#include <stdlib.h>

int main(int argc, char** argv) {
  if (argc != 3) {
    fputs("usage: warp_pointer X Y\n", stderr);
    return 2;
  }
  Display* display = XOpenDisplay(NULL);
  if (!display) return 1;
  XWarpPointer(display, None, DefaultRootWindow(display), 0, 0, 0, 0, atoi(argv[1]), atoi(argv[2]));
  XSync(display, False);
  XCloseDisplay(display);
  return 0;
}
