// Without Windows the "library" is the linked-in algorithms, so the manager's
// platform-free code runs natively against the same checksums.
#include <cstring>

#include "listcrc/CrcAlgorithms.h"
#include "manager/ListCrc.h"

namespace ListCrc {
namespace {

// These wrappers have the exact signatures ListCrc.cpp casts the addresses to, so a change on one
// side needs the same on the other. The cast keeps the bits: a checksum of 0xFFFFFFFF comes out as
// -1.
std::int32_t Crc32Native(const std::uint16_t* text) { return static_cast<std::int32_t>(CrcAlgorithms::Crc32Text(text)); }
std::int32_t CrcNative(const std::uint16_t* text) { return static_cast<std::int32_t>(CrcAlgorithms::CrcText(text)); }
// The key arrives signed and is turned back, -1 to 0xFFFFFFFF, to match the unsigned list.
std::int32_t FindCrcNative(const std::uint32_t* list, std::int32_t key) {
  return CrcAlgorithms::FindCrc(list, static_cast<std::uint32_t>(key));
}
std::int32_t FindCrcCrcNative(const std::uint32_t* pairs, std::int32_t first, std::int32_t second) {
  return CrcAlgorithms::FindCrcCrc(pairs, static_cast<std::uint32_t>(first), static_cast<std::uint32_t>(second));
}

// The loader itself serves as the library handle: Load only needs a non-null answer for the one
// known name, and Find ignores the handle.
class LinkedLoader final : public Loader {
 public:
  void* Load(const std::wstring& libraryName) override {
    return libraryName == LibraryName ? this : nullptr;
  }
  void* Find(void*, const char* exportName) override {
    if (std::strcmp(exportName, "CRC32") == 0) return reinterpret_cast<void*>(&Crc32Native);
    if (std::strcmp(exportName, "CRC") == 0) return reinterpret_cast<void*>(&CrcNative);
    if (std::strcmp(exportName, "FindCRC") == 0) return reinterpret_cast<void*>(&FindCrcNative);
    if (std::strcmp(exportName, "FindCRCCRC") == 0) return reinterpret_cast<void*>(&FindCrcCrcNative);
    // Export turns this null into an EntryPointNotFound Fault.
    return nullptr;
  }
};

}  // namespace

std::unique_ptr<Loader> MakePlatformLoader() { return std::make_unique<LinkedLoader>(); }

}  // namespace ListCrc
