// The manager's binding to listcrc.dll. The library is loaded by name at the
// first call of any of its functions and each export is looked up at its own
// first call and kept. A missing library or export is a Fault of the calling
// routine, never a crash.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace ListCrc {

inline constexpr wchar_t LibraryName[] = L"listcrc.dll";

// How the binding finds the library and its exports; a null answer means not
// found. Tests replace it; the default is the platform's loader.
class Loader {
 public:
  virtual ~Loader() = default;
  virtual void* Load(const std::wstring& libraryName) = 0;
  virtual void* Find(void* library, const char* exportName) = 0;
};

std::unique_ptr<Loader> MakePlatformLoader();

// Replaces the loader and forgets the library and every export address.
void UseLoader(std::unique_ptr<Loader> loader);

// The address of an export, the library loaded first if need be; raises a
// Fault when the library or the export cannot be found.
void* Export(const char* exportName);

// The two exports the manager calls; each raises a Fault as Export does.
std::int32_t CRC(const std::uint16_t* text);
std::int32_t FindCRC(const std::uint32_t* list, std::int32_t key);

}  // namespace ListCrc

// The CRC export applied to a text, handed over as UTF-16 code units ending
// with a NUL.
std::int32_t TextCRC(const std::wstring& text);
