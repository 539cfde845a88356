// The Windows version query.
#pragma once

// Asks the platform and records its answer (OSVersion.h); may be called again.
void GetOSVersion();
