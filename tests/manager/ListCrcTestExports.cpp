/*
 * Forwards each call to the library function that Export finds by name, cast to a pointer type
 * whose signature must match the exported one, since the cast checks nothing.
 */
#include "tests/manager/ListCrcTestExports.h"

#include "manager/ListCrc.h"

namespace ListCrc {
namespace {

using Crc32Fn = std::int32_t (*)(const std::uint16_t*);
using FindCrcCrcFn = std::int32_t (*)(const std::uint32_t*, std::int32_t, std::int32_t);

}  // namespace

std::int32_t CRC32(const std::uint16_t* text) { return reinterpret_cast<Crc32Fn>(Export("CRC32"))(text); }

std::int32_t FindCRCCRC(const std::uint32_t* pairs, std::int32_t first, std::int32_t second) {
  return reinterpret_cast<FindCrcCrcFn>(Export("FindCRCCRC"))(pairs, first, second);
}

}  // namespace ListCrc
