#include "ManagerPlatform.h"

#include <exception>

namespace Manager {
namespace {
Platform* current = nullptr;
}

Platform& Os() {
  // Nothing of the manager runs before its platform is set.
  if (current == nullptr) std::terminate();
  return *current;
}

void UsePlatform(Platform& platform) { current = &platform; }

}  // namespace Manager
