// POSIX side of the workers: on Linux a new thread inherits its maker's
// nice value, so there is nothing to hand over.
#include "imaging/Workers.h"

namespace imaging {

int CallerThreadPriority() noexcept { return 0; }
void SetCurrentThreadPriority(int) noexcept {}

}  // namespace imaging
