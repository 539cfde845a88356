/*
 * Turns an export's name into a callable address, with one process-wide Binding as the shared
 * state. CRC and FindCRC take their address through Kept, which asks Export only while their slot
 * is null. Export makes the loader, loads the library and looks the name up, each step only if it
 * has not succeeded before. TextCRC sits on top and supplies the NUL-terminated 16-bit units.
 */
#include "manager/ListCrc.h"

#include <map>
#include <string>

#include "shared/Fault.h"

namespace ListCrc {
namespace {

using CrcFn = std::int32_t (*)(const std::uint16_t*);
using FindCrcFn = std::int32_t (*)(const std::uint32_t*, std::int32_t);

struct Binding {
  std::unique_ptr<Loader> loader;
  void* library = nullptr;
  std::map<std::string, void*> exports;  // those found, by name
  // The manager's two, at hand: they are called for every listed file.
  void* crc = nullptr;
  void* findCrc = nullptr;
};

Binding& State() {
  static Binding binding;
  return binding;
}

std::wstring Widen(const char* text) { return std::wstring(text, text + std::char_traits<char>::length(text)); }

// The slot is a reference into the Binding. When Export throws, it stays null, so the next call
// tries again.
void* Kept(void*& slot, const char* exportName) {
  if (slot == nullptr) slot = Export(exportName);
  return slot;
}

// Nothing checks Fn against the export: the pointer type must match its real signature.
template <typename Fn>
Fn As(void* address) {
  return reinterpret_cast<Fn>(address);
}

}  // namespace

void UseLoader(std::unique_ptr<Loader> loader) {
  // A whole new Binding also drops the two kept addresses, which would otherwise still lead into
  // the old loader's library.
  State() = Binding{};
  State().loader = std::move(loader);
}

void* Export(const char* exportName) {
  Binding& b = State();
  const auto known = b.exports.find(exportName);
  if (known != b.exports.end()) return known->second;
  if (!b.loader) b.loader = MakePlatformLoader();
  if (b.library == nullptr) {
    b.library = b.loader->Load(LibraryName);
    if (b.library == nullptr) {
      throw Fault(FaultNumber::DllNotFound, std::wstring(L"File not found: ") + LibraryName);
    }
  }
  void* address = b.loader->Find(b.library, exportName);
  if (address == nullptr) {
    throw Fault(FaultNumber::EntryPointNotFound,
                L"Can't find DLL entry point " + Widen(exportName) + L" in " + LibraryName);
  }
  b.exports.emplace(exportName, address);
  return address;
}

std::int32_t CRC(const std::uint16_t* text) { return As<CrcFn>(Kept(State().crc, "CRC"))(text); }

std::int32_t FindCRC(const std::uint32_t* list, std::int32_t key) {
  return As<FindCrcFn>(Kept(State().findCrc, "FindCRC"))(list, key);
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
    // The cast keeps the low 16 bits where wchar_t is wider: U+1F600 would become 0xF600.
    for (wchar_t c : text) units.push_back(static_cast<char16_t>(c));
    return ListCrc::CRC(reinterpret_cast<const std::uint16_t*>(units.c_str()));
  }
}
