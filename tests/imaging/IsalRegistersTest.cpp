// Windows' calling convention lets a function change xmm0-xmm5 but not
// xmm6-xmm15, rbx, rbp, rsi, rdi or r12-r15. ISA-L's assembly has to keep
// them: its ICF encoder once came back with xmm7-xmm14 changed, which broke
// the doubles of the clang build's callers. Each routine the PNG writer calls
// is called here with those registers set, and they are read back at once:
// the one this processor's dispatch picks, and each variant the library
// exports that the processor can run.
#include <cpuid.h>
#include <gtest/gtest.h>
#include <isa-l/crc.h>
#include <isa-l/igzip_lib.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <iostream>
#include <string>
#include <vector>

// The variants the library's dispatch chooses among (x86_64-w64-mingw32-nm
// on libisal.a), with the plain signatures of the routines they stand for.
extern "C" {
std::uint16_t crc16_t10dif_01(std::uint16_t, const unsigned char*, std::uint64_t);
std::uint16_t crc16_t10dif_02(std::uint16_t, const unsigned char*, std::uint64_t);
std::uint16_t crc16_t10dif_by4(std::uint16_t, const unsigned char*, std::uint64_t);
std::uint16_t crc16_t10dif_by16_10(std::uint16_t, const unsigned char*, std::uint64_t);
std::uint16_t crc16_t10dif_copy_by4(std::uint16_t, std::uint8_t*, const std::uint8_t*, std::uint64_t);
std::uint16_t crc16_t10dif_copy_by4_02(std::uint16_t, std::uint8_t*, const std::uint8_t*, std::uint64_t);
std::uint32_t crc32_ieee_01(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t crc32_ieee_02(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t crc32_ieee_by4(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t crc32_ieee_by16_10(std::uint32_t, const unsigned char*, std::uint64_t);
unsigned int crc32_iscsi_00(unsigned char*, int, unsigned int);
unsigned int crc32_iscsi_01(unsigned char*, int, unsigned int);
unsigned int crc32_iscsi_by16_10(unsigned char*, int, unsigned int);
#define QUARROW_CRC64(name)                                                          \
  std::uint64_t name##_base(std::uint64_t, const unsigned char*, std::uint64_t);   \
  std::uint64_t name##_by8(std::uint64_t, const unsigned char*, std::uint64_t);    \
  std::uint64_t name##_by16_10(std::uint64_t, const unsigned char*, std::uint64_t);
QUARROW_CRC64(crc64_ecma_refl)
QUARROW_CRC64(crc64_ecma_norm)
QUARROW_CRC64(crc64_iso_refl)
QUARROW_CRC64(crc64_iso_norm)
QUARROW_CRC64(crc64_jones_refl)
QUARROW_CRC64(crc64_jones_norm)
#undef QUARROW_CRC64
// The deflate's own steps, each over the stream in the state it is called in.
void isal_deflate_body_base(isal_zstream*);
void isal_deflate_body_01(isal_zstream*);
void isal_deflate_body_02(isal_zstream*);
void isal_deflate_body_04(isal_zstream*);
void isal_deflate_finish_base(isal_zstream*);
void isal_deflate_finish_01(isal_zstream*);
void isal_deflate_icf_body_hash_hist_base(isal_zstream*);
void isal_deflate_icf_body_hash_hist_01(isal_zstream*);
void isal_deflate_icf_body_hash_hist_02(isal_zstream*);
void isal_deflate_icf_body_hash_hist_04(isal_zstream*);
void icf_body_hash1_fillgreedy_lazy(isal_zstream*);
void icf_body_lazyhash1_fillgreedy_greedy(isal_zstream*);
void isal_deflate_icf_finish_hash_hist_base(isal_zstream*);
void isal_deflate_icf_finish_hash_hist_01(isal_zstream*);
void isal_deflate_icf_finish_hash_map_base(isal_zstream*);
void isal_deflate_hash_base(std::uint16_t*, std::uint32_t, std::uint32_t, std::uint8_t*, std::uint32_t);
void isal_deflate_hash_crc_01(std::uint16_t*, std::uint32_t, std::uint32_t, std::uint8_t*, std::uint32_t);
void isal_deflate_hash_mad_base(std::uint16_t*, std::uint32_t, std::uint32_t, std::uint8_t*, std::uint32_t);
// Level 3's match finding: the map of a stream's next input, in the
// library's four-byte match records, and the long matches filled in.
std::uint64_t gen_icf_map_h1_base(isal_zstream*, std::uint32_t*, std::uint64_t);
std::uint64_t gen_icf_map_lh1_04(isal_zstream*, std::uint32_t*, std::uint64_t);
std::uint64_t gen_icf_map_lh1_06(isal_zstream*, std::uint32_t*, std::uint64_t);
void set_long_icf_fg_base(std::uint8_t*, std::uint64_t, std::uint64_t, std::uint32_t*);
void set_long_icf_fg_04(std::uint8_t*, std::uint64_t, std::uint64_t, std::uint32_t*);
void set_long_icf_fg_06(std::uint8_t*, std::uint64_t, std::uint64_t, std::uint32_t*);
std::uint32_t adler32_base(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t adler32_sse(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t adler32_avx2_4(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t crc32_gzip_refl_by8(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t crc32_gzip_refl_by8_02(std::uint32_t, const unsigned char*, std::uint64_t);
std::uint32_t crc32_gzip_refl_by16_10(std::uint32_t, const unsigned char*, std::uint64_t);
void isal_update_histogram_base(std::uint8_t*, int, isal_huff_histogram*);
void isal_update_histogram_01(std::uint8_t*, int, isal_huff_histogram*);
void isal_update_histogram_04(std::uint8_t*, int, isal_huff_histogram*);
}

namespace {

struct Call {
  const void* function;
  std::uint64_t arguments[5];
  const std::uint8_t* xmmIn;  // 10 x 16 bytes for xmm6-xmm15
  std::uint8_t* xmmOut;
  std::uint64_t* gprOut;      // rbx, rsi, rdi, r12, r13, r14, r15 after the call
};

// CallWithMarkedRegisters(Call* call in rcx): saves the caller's registers,
// marks them, calls, reads them back, restores the caller's. rbp holds the
// record through the call, so it is checked by the record still being there.
extern "C" __attribute__((naked)) void CallWithMarkedRegisters(Call*) {
  __asm__(
      "push %rbx; push %rsi; push %rdi; push %r12; push %r13; push %r14; push %r15; push %rbp\n"
      "sub $168, %rsp\n"
      "movdqu %xmm6, 0(%rsp); movdqu %xmm7, 16(%rsp); movdqu %xmm8, 32(%rsp); movdqu %xmm9, 48(%rsp)\n"
      "movdqu %xmm10, 64(%rsp); movdqu %xmm11, 80(%rsp); movdqu %xmm12, 96(%rsp); movdqu %xmm13, 112(%rsp)\n"
      "movdqu %xmm14, 128(%rsp); movdqu %xmm15, 144(%rsp)\n"
      "mov %rcx, %rbp\n"
      "mov 48(%rbp), %rax\n"
      "movdqu 0(%rax), %xmm6; movdqu 16(%rax), %xmm7; movdqu 32(%rax), %xmm8; movdqu 48(%rax), %xmm9\n"
      "movdqu 64(%rax), %xmm10; movdqu 80(%rax), %xmm11; movdqu 96(%rax), %xmm12; movdqu 112(%rax), %xmm13\n"
      "movdqu 128(%rax), %xmm14; movdqu 144(%rax), %xmm15\n"
      "mov $0x1111, %rbx; mov $0x2222, %rsi; mov $0x3333, %rdi; mov $0x4444, %r12\n"
      "mov $0x5555, %r13; mov $0x6666, %r14; mov $0x7777, %r15\n"
      "sub $48, %rsp\n"
      "mov 40(%rbp), %rax; mov %rax, 32(%rsp)\n"
      "mov 8(%rbp), %rcx; mov 16(%rbp), %rdx; mov 24(%rbp), %r8; mov 32(%rbp), %r9\n"
      "call *0(%rbp)\n"
      "add $48, %rsp\n"
      "mov 56(%rbp), %rax\n"
      "movdqu %xmm6, 0(%rax); movdqu %xmm7, 16(%rax); movdqu %xmm8, 32(%rax); movdqu %xmm9, 48(%rax)\n"
      "movdqu %xmm10, 64(%rax); movdqu %xmm11, 80(%rax); movdqu %xmm12, 96(%rax); movdqu %xmm13, 112(%rax)\n"
      "movdqu %xmm14, 128(%rax); movdqu %xmm15, 144(%rax)\n"
      "mov 64(%rbp), %rax\n"
      "mov %rbx, 0(%rax); mov %rsi, 8(%rax); mov %rdi, 16(%rax); mov %r12, 24(%rax)\n"
      "mov %r13, 32(%rax); mov %r14, 40(%rax); mov %r15, 48(%rax)\n"
      "movdqu 0(%rsp), %xmm6; movdqu 16(%rsp), %xmm7; movdqu 32(%rsp), %xmm8; movdqu 48(%rsp), %xmm9\n"
      "movdqu 64(%rsp), %xmm10; movdqu 80(%rsp), %xmm11; movdqu 96(%rsp), %xmm12; movdqu 112(%rsp), %xmm13\n"
      "movdqu 128(%rsp), %xmm14; movdqu 144(%rsp), %xmm15\n"
      "add $168, %rsp\n"
      "pop %rbp; pop %r15; pop %r14; pop %r13; pop %r12; pop %rdi; pop %rsi; pop %rbx\n"
      "ret\n");
}

// The registers the call changed, by name; empty when it kept them all.
std::string Changed(const void* function, std::uint64_t a, std::uint64_t b, std::uint64_t c, std::uint64_t d = 0,
                    std::uint64_t e = 0) {
  std::uint8_t in[160], out[160];
  for (int i = 0; i < 160; ++i) in[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::memset(out, 0, sizeof out);
  std::uint64_t gpr[7] = {};
  Call call{function, {a, b, c, d, e}, in, out, gpr};
  CallWithMarkedRegisters(&call);
  std::string changed;
  for (int r = 0; r < 10; ++r) {
    if (std::memcmp(in + 16 * r, out + 16 * r, 16) != 0) changed += " xmm" + std::to_string(r + 6);
  }
  const char* names[] = {"rbx", "rsi", "rdi", "r12", "r13", "r14", "r15"};
  for (int i = 0; i < 7; ++i) {
    if (gpr[i] != 0x1111u * static_cast<std::uint64_t>(i + 1)) changed += std::string(" ") + names[i];
  }
  return changed;
}

// A routine that breaks the convention, as the ICF encoder once did: the
// check names what it changed, and the fifth argument reaches it.
extern "C" __attribute__((naked)) void ChangesXmm7AndRbx() {
  __asm__(
      "pxor %xmm7, %xmm7\n"
      "mov 40(%rsp), %rax; mov %rax, %rbx\n"
      "ret\n");
}

TEST(IsalRegisters, TheCheckNamesEveryRegisterChanged) {
  EXPECT_EQ(Changed(reinterpret_cast<const void*>(&ChangesXmm7AndRbx), 0, 0, 0, 0, 0x1111), " xmm7");
  EXPECT_EQ(Changed(reinterpret_cast<const void*>(&ChangesXmm7AndRbx), 0, 0, 0, 0, 5), " xmm7 rbx");
}

TEST(IsalRegisters, TheWritersRoutinesKeepWhatWindowsCallersRelyOn) {
  // Rows of a small repeating pattern with some noise: matches of every
  // length, so that the levels' matching and Huffman code all run.
  std::vector<std::uint8_t> input(300000), output(400000), levelBuffer(ISAL_DEF_LVL3_DEFAULT);
  std::uint32_t seed = 12345;
  for (std::size_t i = 0; i < input.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    input[i] = static_cast<std::uint8_t>((i % 51) * 5 + i / 7000 + (seed >> 28) % 3);
  }
  const auto address = [](const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
  EXPECT_EQ(Changed(reinterpret_cast<const void*>(&isal_adler32), 1, address(input.data()), input.size()), "");
  EXPECT_EQ(Changed(reinterpret_cast<const void*>(&crc32_gzip_refl), 0, address(input.data()), input.size()), "");
  for (const std::uint32_t level : {0u, 1u, 2u, 3u}) {
    SCOPED_TRACE("level " + std::to_string(level));
    isal_zstream stream;
    isal_deflate_stateless_init(&stream);
    stream.level = level;
    stream.level_buf = level > 0 ? levelBuffer.data() : nullptr;
    stream.level_buf_size = level > 0 ? static_cast<std::uint32_t>(levelBuffer.size()) : 0;
    stream.gzip_flag = IGZIP_DEFLATE;
    stream.next_in = input.data();
    stream.avail_in = static_cast<std::uint32_t>(input.size());
    stream.next_out = output.data();
    stream.avail_out = static_cast<std::uint32_t>(output.size());
    stream.flush = FULL_FLUSH;
    EXPECT_EQ(Changed(reinterpret_cast<const void*>(&isal_deflate_stateless), address(&stream), 0, 0), "");
    // It ran: all of the input taken, and coded smaller.
    EXPECT_EQ(stream.avail_in, 0u);
    EXPECT_GT(stream.total_out, 0u);
    EXPECT_LT(stream.total_out, input.size());
  }
}

// What the processor offers, as the library's dispatch asks it.
struct Features {
  bool sse3 = false, sse41 = false, sse42 = false, clmul = false, avx = false, avx2 = false, avx512 = false,
       avx512g2 = false;
};

Features ThisProcessor() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
  f.sse3 = (c & bit_SSE3) != 0;
  f.sse41 = (c & bit_SSE4_1) != 0;
  f.sse42 = (c & bit_SSE4_2) != 0;
  f.clmul = (c & bit_PCLMUL) != 0;
  const bool osxsave = (c & bit_OSXSAVE) != 0;
  unsigned xcr0 = 0;
  if (osxsave) {
    unsigned high = 0;
    __asm__ volatile("xgetbv" : "=a"(xcr0), "=d"(high) : "c"(0));
  }
  const bool ymm = osxsave && (xcr0 & 0x6) == 0x6;
  const bool zmm = osxsave && (xcr0 & 0xe6) == 0xe6;
  f.avx = ymm && (c & bit_AVX) != 0;
  unsigned b7 = 0, c7 = 0;
  if (__get_cpuid_max(0, nullptr) >= 7) __cpuid_count(7, 0, a, b7, c7, d);
  f.avx2 = f.avx && (b7 & bit_AVX2) != 0;
  // AVX-512 F, DQ, CD, BW and VL; then VBMI2, GFNI, VAES, VPCLMULQDQ, VNNI,
  // BITALG and VPOPCNTDQ, as the CRC's widest variant needs.
  constexpr unsigned group1 = (1u << 16) | (1u << 17) | (1u << 28) | (1u << 30) | (1u << 31);
  constexpr unsigned group2 = (1u << 6) | (1u << 8) | (1u << 9) | (1u << 10) | (1u << 11) | (1u << 12) | (1u << 14);
  f.avx512 = f.avx2 && zmm && (b7 & group1) == group1;
  f.avx512g2 = f.avx512 && (c7 & group2) == group2;
  return f;
}

// How a variant is called and what shows that it ran.
enum class Shape {
  Checksum,    // (32-bit seed, bytes, length), the same sum as the plain one
  Crc16,       // (16-bit seed, bytes, length)
  Crc16Copy,   // (16-bit seed, to, from, length): the sum and the copy
  Iscsi,       // (bytes, length, seed)
  Crc64,       // (64-bit seed, bytes, length)
  Histogram,   // (bytes, length, histogram)
  Body,        // a stream in the middle of its body, at the variant's level
  Finish,      // a stream whose input is the last, at the variant's level
  Hash,        // (table, mask, index, dictionary, length)
  MatchMap,    // level 3's map of the next input
  LongMatches, // level 3's long matches filled into a map
};

using Sum32 = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::uint64_t);
using Sum16 = std::uint16_t (*)(std::uint16_t, const unsigned char*, std::uint64_t);
using Copy16 = std::uint16_t (*)(std::uint16_t, std::uint8_t*, const std::uint8_t*, std::uint64_t);
using SumIscsi = unsigned int (*)(unsigned char*, int, unsigned int);
using Sum64 = std::uint64_t (*)(std::uint64_t, const unsigned char*, std::uint64_t);
using MapFn = std::uint64_t (*)(isal_zstream*, std::uint32_t*, std::uint64_t);
using LongFn = void (*)(std::uint8_t*, std::uint64_t, std::uint64_t, std::uint32_t*);

struct Variant {
  const char* name;
  const void* function;
  Shape shape;
  const char* needs;  // the features, as the skip names them
  bool (*runs)(const Features&);
  const void* plain = nullptr;  // the plain routine it must agree with
  int level = 0;                // the deflate level a stream shape runs at
};

template <class F>
const void* Address(F* function) {
  return reinterpret_cast<const void*>(function);
}

bool Always(const Features&) { return true; }
bool Sse3Clmul(const Features& f) { return f.sse3 && f.clmul; }
bool Sse41Clmul(const Features& f) { return f.sse41 && f.clmul; }
bool Sse42(const Features& f) { return f.sse42; }
bool Sse42Clmul(const Features& f) { return f.sse42 && f.clmul; }
bool Avx(const Features& f) { return f.avx; }
bool AvxClmul(const Features& f) { return f.avx && f.clmul; }
bool Avx2(const Features& f) { return f.avx2; }
bool Avx512(const Features& f) { return f.avx512; }
bool Avx512G2(const Features& f) { return f.avx512g2; }

constexpr const char* WidestCrc = "AVX-512 with VPCLMULQDQ, VAES, GFNI, VBMI2, VNNI, BITALG and VPOPCNTDQ";

#define QUARROW_CRC64_ROWS(name)                                                                        \
  {#name "_base", Address(&name##_base), Shape::Crc64, "", Always, Address(&name##_base)},               \
      {#name "_by8", Address(&name##_by8), Shape::Crc64, "SSE4.2", Sse42, Address(&name##_base)},        \
      {#name "_by16_10", Address(&name##_by16_10), Shape::Crc64, WidestCrc, Avx512G2, Address(&name##_base)}

// Every variant the dispatchers of the library choose among (its
// multibinary tables), by the feature that gets it chosen.
const Variant Variants[] = {
    {"adler32_base", Address(&adler32_base), Shape::Checksum, "", Always, Address(&adler32_base)},
    {"adler32_sse", Address(&adler32_sse), Shape::Checksum, "SSE4.2", Sse42, Address(&adler32_base)},
    {"adler32_avx2_4", Address(&adler32_avx2_4), Shape::Checksum, "AVX2", Avx2, Address(&adler32_base)},
    {"crc32_gzip_refl_base", Address(&crc32_gzip_refl_base), Shape::Checksum, "", Always, Address(&crc32_gzip_refl_base)},
    {"crc32_gzip_refl_by8", Address(&crc32_gzip_refl_by8), Shape::Checksum, "SSE4.1 and PCLMULQDQ", Sse41Clmul,
     Address(&crc32_gzip_refl_base)},
    {"crc32_gzip_refl_by8_02", Address(&crc32_gzip_refl_by8_02), Shape::Checksum, "AVX and PCLMULQDQ", AvxClmul,
     Address(&crc32_gzip_refl_base)},
    {"crc32_gzip_refl_by16_10", Address(&crc32_gzip_refl_by16_10), Shape::Checksum, WidestCrc, Avx512G2,
     Address(&crc32_gzip_refl_base)},
    {"crc32_ieee_base", Address(&crc32_ieee_base), Shape::Checksum, "", Always, Address(&crc32_ieee_base)},
    {"crc32_ieee_01", Address(&crc32_ieee_01), Shape::Checksum, "SSE3 and PCLMULQDQ", Sse3Clmul,
     Address(&crc32_ieee_base)},
    {"crc32_ieee_by4", Address(&crc32_ieee_by4), Shape::Checksum, "SSE3 and PCLMULQDQ", Sse3Clmul,
     Address(&crc32_ieee_base)},
    {"crc32_ieee_02", Address(&crc32_ieee_02), Shape::Checksum, "AVX and PCLMULQDQ", AvxClmul,
     Address(&crc32_ieee_base)},
    {"crc32_ieee_by16_10", Address(&crc32_ieee_by16_10), Shape::Checksum, WidestCrc, Avx512G2,
     Address(&crc32_ieee_base)},
    {"crc32_iscsi_base", Address(&crc32_iscsi_base), Shape::Iscsi, "", Always, Address(&crc32_iscsi_base)},
    {"crc32_iscsi_00", Address(&crc32_iscsi_00), Shape::Iscsi, "SSE4.2", Sse42, Address(&crc32_iscsi_base)},
    {"crc32_iscsi_01", Address(&crc32_iscsi_01), Shape::Iscsi, "SSE4.2 and PCLMULQDQ", Sse42Clmul,
     Address(&crc32_iscsi_base)},
    {"crc32_iscsi_by16_10", Address(&crc32_iscsi_by16_10), Shape::Iscsi, WidestCrc, Avx512G2,
     Address(&crc32_iscsi_base)},
    {"crc16_t10dif_base", Address(&crc16_t10dif_base), Shape::Crc16, "", Always, Address(&crc16_t10dif_base)},
    {"crc16_t10dif_01", Address(&crc16_t10dif_01), Shape::Crc16, "SSE3 and PCLMULQDQ", Sse3Clmul,
     Address(&crc16_t10dif_base)},
    {"crc16_t10dif_by4", Address(&crc16_t10dif_by4), Shape::Crc16, "SSE3 and PCLMULQDQ", Sse3Clmul,
     Address(&crc16_t10dif_base)},
    {"crc16_t10dif_02", Address(&crc16_t10dif_02), Shape::Crc16, "AVX and PCLMULQDQ", AvxClmul,
     Address(&crc16_t10dif_base)},
    {"crc16_t10dif_by16_10", Address(&crc16_t10dif_by16_10), Shape::Crc16, WidestCrc, Avx512G2,
     Address(&crc16_t10dif_base)},
    {"crc16_t10dif_copy_base", Address(&crc16_t10dif_copy_base), Shape::Crc16Copy, "", Always,
     Address(&crc16_t10dif_copy_base)},
    {"crc16_t10dif_copy_by4", Address(&crc16_t10dif_copy_by4), Shape::Crc16Copy, "SSE4.1 and PCLMULQDQ", Sse41Clmul,
     Address(&crc16_t10dif_copy_base)},
    {"crc16_t10dif_copy_by4_02", Address(&crc16_t10dif_copy_by4_02), Shape::Crc16Copy, "AVX and PCLMULQDQ", AvxClmul,
     Address(&crc16_t10dif_copy_base)},
    QUARROW_CRC64_ROWS(crc64_ecma_refl),
    QUARROW_CRC64_ROWS(crc64_ecma_norm),
    QUARROW_CRC64_ROWS(crc64_iso_refl),
    QUARROW_CRC64_ROWS(crc64_iso_norm),
    QUARROW_CRC64_ROWS(crc64_jones_refl),
    QUARROW_CRC64_ROWS(crc64_jones_norm),
    {"isal_update_histogram_base", Address(&isal_update_histogram_base), Shape::Histogram, "", Always},
    {"isal_update_histogram_01", Address(&isal_update_histogram_01), Shape::Histogram, "SSE4.2", Sse42},
    {"isal_update_histogram_04", Address(&isal_update_histogram_04), Shape::Histogram, "AVX2", Avx2},
    {"isal_deflate_body_base", Address(&isal_deflate_body_base), Shape::Body, "", Always, nullptr, 0},
    {"isal_deflate_body_01", Address(&isal_deflate_body_01), Shape::Body, "SSE4.2", Sse42, nullptr, 0},
    {"isal_deflate_body_02", Address(&isal_deflate_body_02), Shape::Body, "AVX", Avx, nullptr, 0},
    {"isal_deflate_body_04", Address(&isal_deflate_body_04), Shape::Body, "AVX2", Avx2, nullptr, 0},
    {"isal_deflate_finish_base", Address(&isal_deflate_finish_base), Shape::Finish, "", Always, nullptr, 0},
    {"isal_deflate_finish_01", Address(&isal_deflate_finish_01), Shape::Finish, "SSE4.2", Sse42, nullptr, 0},
    {"isal_deflate_icf_body_hash_hist_base_level_1", Address(&isal_deflate_icf_body_hash_hist_base), Shape::Body, "",
     Always, nullptr, 1},
    {"isal_deflate_icf_body_hash_hist_01_level_1", Address(&isal_deflate_icf_body_hash_hist_01), Shape::Body, "SSE4.2",
     Sse42, nullptr, 1},
    {"isal_deflate_icf_body_hash_hist_02_level_1", Address(&isal_deflate_icf_body_hash_hist_02), Shape::Body, "AVX", Avx,
     nullptr, 1},
    {"isal_deflate_icf_body_hash_hist_04_level_1", Address(&isal_deflate_icf_body_hash_hist_04), Shape::Body, "AVX2",
     Avx2, nullptr, 1},
    {"isal_deflate_icf_body_hash_hist_base_level_2", Address(&isal_deflate_icf_body_hash_hist_base), Shape::Body, "",
     Always, nullptr, 2},
    {"isal_deflate_icf_body_hash_hist_01_level_2", Address(&isal_deflate_icf_body_hash_hist_01), Shape::Body, "SSE4.2",
     Sse42, nullptr, 2},
    {"isal_deflate_icf_body_hash_hist_02_level_2", Address(&isal_deflate_icf_body_hash_hist_02), Shape::Body, "AVX", Avx,
     nullptr, 2},
    {"isal_deflate_icf_body_hash_hist_04_level_2", Address(&isal_deflate_icf_body_hash_hist_04), Shape::Body, "AVX2",
     Avx2, nullptr, 2},
    {"icf_body_hash1_fillgreedy_lazy", Address(&icf_body_hash1_fillgreedy_lazy), Shape::Body, "", Always, nullptr, 3},
    {"icf_body_lazyhash1_fillgreedy_greedy", Address(&icf_body_lazyhash1_fillgreedy_greedy), Shape::Body, "AVX2", Avx2,
     nullptr, 3},
    {"isal_deflate_icf_finish_hash_hist_base_level_1", Address(&isal_deflate_icf_finish_hash_hist_base), Shape::Finish,
     "", Always, nullptr, 1},
    {"isal_deflate_icf_finish_hash_hist_01_level_1", Address(&isal_deflate_icf_finish_hash_hist_01), Shape::Finish,
     "SSE4.2", Sse42, nullptr, 1},
    {"isal_deflate_icf_finish_hash_hist_base_level_2", Address(&isal_deflate_icf_finish_hash_hist_base), Shape::Finish,
     "", Always, nullptr, 2},
    {"isal_deflate_icf_finish_hash_hist_01_level_2", Address(&isal_deflate_icf_finish_hash_hist_01), Shape::Finish,
     "SSE4.2", Sse42, nullptr, 2},
    {"isal_deflate_icf_finish_hash_map_base", Address(&isal_deflate_icf_finish_hash_map_base), Shape::Finish, "",
     Always, nullptr, 3},
    {"isal_deflate_hash_base", Address(&isal_deflate_hash_base), Shape::Hash, "", Always},
    {"isal_deflate_hash_crc_01", Address(&isal_deflate_hash_crc_01), Shape::Hash, "SSE4.2", Sse42},
    {"isal_deflate_hash_mad_base", Address(&isal_deflate_hash_mad_base), Shape::Hash, "AVX2", Avx2},
    {"gen_icf_map_h1_base", Address(&gen_icf_map_h1_base), Shape::MatchMap, "", Always, nullptr, 3},
    {"gen_icf_map_lh1_04", Address(&gen_icf_map_lh1_04), Shape::MatchMap, "AVX2", Avx2, nullptr, 3},
    {"gen_icf_map_lh1_06", Address(&gen_icf_map_lh1_06), Shape::MatchMap, "AVX-512", Avx512, nullptr, 3},
    {"set_long_icf_fg_base", Address(&set_long_icf_fg_base), Shape::LongMatches, "", Always,
     Address(&set_long_icf_fg_base), 3},
    {"set_long_icf_fg_04", Address(&set_long_icf_fg_04), Shape::LongMatches, "AVX2", Avx2,
     Address(&set_long_icf_fg_base), 3},
    {"set_long_icf_fg_06", Address(&set_long_icf_fg_06), Shape::LongMatches, "AVX-512", Avx512,
     Address(&set_long_icf_fg_base), 3},
};
#undef QUARROW_CRC64_ROWS

std::uint64_t AddressOf(const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); }

// A stream at level, part way through input: one call of the dispatched
// deflate has taken the first half without a flush, so that it stands in
// its body with its history, hash tables and level buffer set up, and the
// rest of the input follows on where the first half ended.
struct PrimedStream {
  isal_zstream stream;
  std::vector<std::uint8_t> levelBuffer;
  std::vector<std::uint8_t> output;
};

void Prime(PrimedStream& primed, int level, std::uint8_t* input, std::uint32_t size) {
  const std::uint32_t sizes[] = {0, ISAL_DEF_LVL1_DEFAULT, ISAL_DEF_LVL2_DEFAULT, ISAL_DEF_LVL3_DEFAULT};
  primed.levelBuffer.assign(sizes[level], 0);
  primed.output.assign(2 * size + 4096, 0);
  isal_zstream& stream = primed.stream;
  isal_deflate_init(&stream);
  stream.level = static_cast<std::uint32_t>(level);
  stream.level_buf = level > 0 ? primed.levelBuffer.data() : nullptr;
  stream.level_buf_size = static_cast<std::uint32_t>(primed.levelBuffer.size());
  stream.next_in = input;
  stream.avail_in = size / 2;
  stream.next_out = primed.output.data();
  stream.avail_out = static_cast<std::uint32_t>(primed.output.size());
  stream.flush = NO_FLUSH;
  stream.end_of_stream = 0;
  ASSERT_EQ(isal_deflate(&stream), COMP_OK);
  ASSERT_EQ(stream.avail_in, 0u);
  ASSERT_EQ(stream.internal_state.state, ZSTATE_BODY) << "not in the body after the first half";
  stream.avail_in = size - size / 2;
}

class IsalVariant : public ::testing::TestWithParam<Variant> {};

// Each variant keeps the registers and does its work: a sum the same as the
// plain one's, a stream's input taken, a table or map filled.
TEST_P(IsalVariant, KeepsWhatWindowsCallersRelyOn) {
  const Variant& v = GetParam();
  if (!v.runs(ThisProcessor())) GTEST_SKIP() << v.name << " needs " << v.needs << ", which this processor lacks";
  // Leading room: a primed stream's matches may reach back into the bytes
  // its first call held in its own buffer.
  constexpr std::size_t lead = 1 << 16;
  constexpr std::size_t size = 100000;
  std::vector<std::uint8_t> memory(lead + size + 4096);
  std::uint8_t* const input = memory.data() + lead;
  std::uint32_t seed = 777;
  for (std::size_t i = 0; i < size; ++i) {
    seed = seed * 1103515245 + 12345;
    input[i] = static_cast<std::uint8_t>((i % 37) * 7 + (seed >> 29));
  }
  const std::uint64_t at = AddressOf(input);
  switch (v.shape) {
    case Shape::Checksum: {
      EXPECT_EQ(Changed(v.function, 1, at, size), "");
      const auto variant = reinterpret_cast<Sum32>(const_cast<void*>(v.function));
      const auto plain = reinterpret_cast<Sum32>(const_cast<void*>(v.plain));
      EXPECT_EQ(variant(1, input, size), plain(1, input, size));
      break;
    }
    case Shape::Crc16: {
      EXPECT_EQ(Changed(v.function, 1, at, size), "");
      const auto variant = reinterpret_cast<Sum16>(const_cast<void*>(v.function));
      const auto plain = reinterpret_cast<Sum16>(const_cast<void*>(v.plain));
      EXPECT_EQ(variant(1, input, size), plain(1, input, size));
      break;
    }
    case Shape::Crc16Copy: {
      std::vector<std::uint8_t> copy(size);
      EXPECT_EQ(Changed(v.function, 1, AddressOf(copy.data()), at, size), "");
      EXPECT_EQ(std::memcmp(copy.data(), input, size), 0);
      const auto variant = reinterpret_cast<Copy16>(const_cast<void*>(v.function));
      const auto plain = reinterpret_cast<Copy16>(const_cast<void*>(v.plain));
      EXPECT_EQ(variant(1, copy.data(), input, size), plain(1, copy.data(), input, size));
      break;
    }
    case Shape::Iscsi: {
      EXPECT_EQ(Changed(v.function, at, size, 1), "");
      const auto variant = reinterpret_cast<SumIscsi>(const_cast<void*>(v.function));
      const auto plain = reinterpret_cast<SumIscsi>(const_cast<void*>(v.plain));
      EXPECT_EQ(variant(input, static_cast<int>(size), 1), plain(input, static_cast<int>(size), 1));
      break;
    }
    case Shape::Crc64: {
      EXPECT_EQ(Changed(v.function, 1, at, size), "");
      const auto variant = reinterpret_cast<Sum64>(const_cast<void*>(v.function));
      const auto plain = reinterpret_cast<Sum64>(const_cast<void*>(v.plain));
      EXPECT_EQ(variant(1, input, size), plain(1, input, size));
      break;
    }
    case Shape::Histogram: {
      // The variants find their matches each its own way: only that it ran
      // is the same.
      isal_huff_histogram histogram{};
      EXPECT_EQ(Changed(v.function, at, size, AddressOf(&histogram)), "");
      std::uint64_t counted = 0;
      for (const std::uint64_t n : histogram.lit_len_histogram) counted += n;
      EXPECT_GT(counted, 0u);
      break;
    }
    case Shape::Body:
    case Shape::Finish: {
      PrimedStream primed;
      Prime(primed, v.level, input, static_cast<std::uint32_t>(size));
      if (HasFatalFailure()) return;
      isal_zstream& stream = primed.stream;
      stream.end_of_stream = 1;
      if (v.shape == Shape::Finish) stream.internal_state.state = ZSTATE_FLUSH_READ_BUFFER;
      const std::uint32_t before = stream.avail_in;
      const std::uint32_t written = stream.total_out;
      EXPECT_EQ(Changed(v.function, AddressOf(&stream), 0, 0), "");
      // It ran: input taken, code written or held for the block's end.
      EXPECT_LT(stream.avail_in, before);
      EXPECT_NE(stream.internal_state.state, v.shape == Shape::Body ? ZSTATE_NEW_HDR : ZSTATE_FLUSH_READ_BUFFER);
      std::cout << v.name << ": took " << before - stream.avail_in << " of " << before << ", wrote "
                << stream.total_out - written << " bytes, state " << stream.internal_state.state << "\n";
      break;
    }
    case Shape::Hash: {
      std::vector<std::uint16_t> table(1 << 13, 0);
      EXPECT_EQ(Changed(v.function, AddressOf(table.data()), table.size() - 1, 0, at, 4096), "");
      EXPECT_NE(std::count(table.begin(), table.end(), std::uint16_t{0}), static_cast<std::ptrdiff_t>(table.size()));
      break;
    }
    case Shape::MatchMap:
    case Shape::LongMatches: {
      PrimedStream primed;
      Prime(primed, 3, input, static_cast<std::uint32_t>(size));
      if (HasFatalFailure()) return;
      constexpr std::uint64_t span = 4096;
      std::vector<std::uint32_t> map(span + 1024, 0);
      if (v.shape == Shape::MatchMap) {
        EXPECT_EQ(Changed(v.function, AddressOf(&primed.stream), AddressOf(map.data()), span), "");
        EXPECT_NE(std::count(map.begin(), map.begin() + span, 0u), static_cast<std::ptrdiff_t>(span));
      } else {
        const std::uint64_t processed = gen_icf_map_h1_base(&primed.stream, map.data(), span);
        ASSERT_GT(processed, 0u);
        std::vector<std::uint32_t> plain = map;
        reinterpret_cast<LongFn>(const_cast<void*>(v.plain))(primed.stream.next_in, processed, span, plain.data());
        EXPECT_EQ(Changed(v.function, AddressOf(primed.stream.next_in), processed, span, AddressOf(map.data())), "");
        EXPECT_EQ(map, plain) << "not the long matches the plain routine fills in";
      }
      break;
    }
  }
}

INSTANTIATE_TEST_SUITE_P(EveryDispatchedVariant, IsalVariant, ::testing::ValuesIn(Variants),
                         [](const ::testing::TestParamInfo<Variant>& param) { return std::string(param.param.name); });

}  // namespace
