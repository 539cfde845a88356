#include "ListCrc.h"

#include <string>

#include "Fault.h"

namespace ListCrc {
namespace {

using Crc32Fn = std::int32_t (*)(const std::uint16_t*);
using FindCrcFn = std::int32_t (*)(const std::uint32_t*, std::int32_t);
using FindCrcCrcFn = std::int32_t (*)(const std::uint32_t*, std::int32_t, std::int32_t);

struct Binding {
  std::unique_ptr<Loader> loader;
  void* library = nullptr;
  void* crc32 = nullptr;
  void* crc = nullptr;
  void* findCrc = nullptr;
  void* findCrcCrc = nullptr;
};

Binding& State() {
  static Binding binding;
  return binding;
}

std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The address of an export, loading the library first if needed.
void* Resolve(void*& slot, const char* exportName) {
  if (slot != nullptr) return slot;
  Binding& b = State();
  if (!b.loader) b.loader = MakePlatformLoader();
  if (b.library == nullptr) {
    b.library = b.loader->Load(LibraryName);
    if (b.library == nullptr) {
      throw Fault(FaultNumber::DllNotFound, std::wstring(L"File not found: ") + LibraryName);
    }
  }
  slot = b.loader->Find(b.library, exportName);
  if (slot == nullptr) {
    throw Fault(FaultNumber::EntryPointNotFound,
                L"Can't find DLL entry point " + Widen(exportName) + L" in " + LibraryName);
  }
  return slot;
}

template <typename Fn>
Fn As(void* address) {
  return reinterpret_cast<Fn>(address);
}

}  // namespace

void UseLoader(std::unique_ptr<Loader> loader) {
  State() = Binding{};
  State().loader = std::move(loader);
}

std::int32_t CRC32(const std::uint16_t* text) { return As<Crc32Fn>(Resolve(State().crc32, "CRC32"))(text); }

std::int32_t CRC(const std::uint16_t* text) { return As<Crc32Fn>(Resolve(State().crc, "CRC"))(text); }

std::int32_t FindCRC(const std::uint32_t* list, std::int32_t key) {
  return As<FindCrcFn>(Resolve(State().findCrc, "FindCRC"))(list, key);
}

std::int32_t FindCRCCRC(const std::uint32_t* pairs, std::int32_t first, std::int32_t second) {
  return As<FindCrcCrcFn>(Resolve(State().findCrcCrc, "FindCRCCRC"))(pairs, first, second);
}

}  // namespace ListCrc

std::int32_t TextCRC(const std::wstring& text) {
  // wchar_t is UTF-16 on Windows; elsewhere the text is narrowed to its code
  // units first (characters beyond the BMP do not occur in paths we key).
  if constexpr (sizeof(wchar_t) == 2) {
    return ListCrc::CRC(reinterpret_cast<const std::uint16_t*>(text.c_str()));
  } else {
    std::u16string units;
    units.reserve(text.size());
    for (wchar_t c : text) units.push_back(static_cast<char16_t>(c));
    return ListCrc::CRC(reinterpret_cast<const std::uint16_t*>(units.c_str()));
  }
}
