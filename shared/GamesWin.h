// The games' discovery over the real system (Games.h has the rules).
#pragma once

#include "shared/Games.h"

namespace Games {

// The system's answers: the registry, the known folders and the file system
// through the shared modules.
DiscoveryPlatform& SystemDiscovery();

}  // namespace Games
