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

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

// The variants the library's dispatch chooses among (x86_64-w64-mingw32-nm
// on libisal.a), with the plain signatures of the routines they stand for.
extern "C" {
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
  std::uint64_t arguments[4];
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
      "mov 40(%rbp), %rax\n"
      "movdqu 0(%rax), %xmm6; movdqu 16(%rax), %xmm7; movdqu 32(%rax), %xmm8; movdqu 48(%rax), %xmm9\n"
      "movdqu 64(%rax), %xmm10; movdqu 80(%rax), %xmm11; movdqu 96(%rax), %xmm12; movdqu 112(%rax), %xmm13\n"
      "movdqu 128(%rax), %xmm14; movdqu 144(%rax), %xmm15\n"
      "mov $0x1111, %rbx; mov $0x2222, %rsi; mov $0x3333, %rdi; mov $0x4444, %r12\n"
      "mov $0x5555, %r13; mov $0x6666, %r14; mov $0x7777, %r15\n"
      "mov 8(%rbp), %rcx; mov 16(%rbp), %rdx; mov 24(%rbp), %r8; mov 32(%rbp), %r9\n"
      "sub $32, %rsp\n"
      "call *0(%rbp)\n"
      "add $32, %rsp\n"
      "mov 48(%rbp), %rax\n"
      "movdqu %xmm6, 0(%rax); movdqu %xmm7, 16(%rax); movdqu %xmm8, 32(%rax); movdqu %xmm9, 48(%rax)\n"
      "movdqu %xmm10, 64(%rax); movdqu %xmm11, 80(%rax); movdqu %xmm12, 96(%rax); movdqu %xmm13, 112(%rax)\n"
      "movdqu %xmm14, 128(%rax); movdqu %xmm15, 144(%rax)\n"
      "mov 56(%rbp), %rax\n"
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
std::string Changed(const void* function, std::uint64_t a, std::uint64_t b, std::uint64_t c) {
  std::uint8_t in[160], out[160];
  for (int i = 0; i < 160; ++i) in[i] = static_cast<std::uint8_t>(i * 37 + 11);
  std::memset(out, 0, sizeof out);
  std::uint64_t gpr[7] = {};
  Call call{function, {a, b, c, 0}, in, out, gpr};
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
  bool sse41 = false, sse42 = false, clmul = false, avx = false, avx2 = false, avx512 = false, avx512g2 = false;
};

Features ThisProcessor() {
  Features f;
  unsigned a = 0, b = 0, c = 0, d = 0;
  if (!__get_cpuid(1, &a, &b, &c, &d)) return f;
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

enum class Shape { Checksum, Histogram };

struct Variant {
  const char* name;
  const void* function;
  Shape shape;
  const char* needs;  // the features, as the skip names them
  bool (*runs)(const Features&);
};

const Variant Variants[] = {
    {"adler32_base", reinterpret_cast<const void*>(&adler32_base), Shape::Checksum, "", [](const Features&) { return true; }},
    {"adler32_sse", reinterpret_cast<const void*>(&adler32_sse), Shape::Checksum, "SSE4.2",
     [](const Features& f) { return f.sse42; }},
    {"adler32_avx2_4", reinterpret_cast<const void*>(&adler32_avx2_4), Shape::Checksum, "AVX2",
     [](const Features& f) { return f.avx2; }},
    {"crc32_gzip_refl_base", reinterpret_cast<const void*>(&crc32_gzip_refl_base), Shape::Checksum, "",
     [](const Features&) { return true; }},
    {"crc32_gzip_refl_by8", reinterpret_cast<const void*>(&crc32_gzip_refl_by8), Shape::Checksum, "SSE4.1 and PCLMULQDQ",
     [](const Features& f) { return f.sse41 && f.clmul; }},
    {"crc32_gzip_refl_by8_02", reinterpret_cast<const void*>(&crc32_gzip_refl_by8_02), Shape::Checksum,
     "AVX and PCLMULQDQ", [](const Features& f) { return f.avx && f.clmul; }},
    {"crc32_gzip_refl_by16_10", reinterpret_cast<const void*>(&crc32_gzip_refl_by16_10), Shape::Checksum,
     "AVX-512 with VPCLMULQDQ, VAES, GFNI, VBMI2, VNNI, BITALG and VPOPCNTDQ",
     [](const Features& f) { return f.avx512g2; }},
    {"isal_update_histogram_base", reinterpret_cast<const void*>(&isal_update_histogram_base), Shape::Histogram, "",
     [](const Features&) { return true; }},
    {"isal_update_histogram_01", reinterpret_cast<const void*>(&isal_update_histogram_01), Shape::Histogram, "SSE4.2",
     [](const Features& f) { return f.sse42; }},
    {"isal_update_histogram_04", reinterpret_cast<const void*>(&isal_update_histogram_04), Shape::Histogram, "AVX2",
     [](const Features& f) { return f.avx2; }},
};

class IsalVariant : public ::testing::TestWithParam<Variant> {};

// Each variant keeps the registers and answers as the plain one does.
TEST_P(IsalVariant, KeepsWhatWindowsCallersRelyOn) {
  const Variant& v = GetParam();
  if (!v.runs(ThisProcessor())) GTEST_SKIP() << v.name << " needs " << v.needs << ", which this processor lacks";
  std::vector<std::uint8_t> input(100000);
  std::uint32_t seed = 777;
  for (std::size_t i = 0; i < input.size(); ++i) {
    seed = seed * 1103515245 + 12345;
    input[i] = static_cast<std::uint8_t>((i % 37) * 7 + (seed >> 29));
  }
  const auto address = [](const void* p) { return static_cast<std::uint64_t>(reinterpret_cast<std::uintptr_t>(p)); };
  if (v.shape == Shape::Checksum) {
    EXPECT_EQ(Changed(v.function, 1, address(input.data()), input.size()), "");
    const bool adler = std::string(v.name).rfind("adler32", 0) == 0;
    using Sum = std::uint32_t (*)(std::uint32_t, const unsigned char*, std::uint64_t);
    const Sum variant = reinterpret_cast<Sum>(const_cast<void*>(v.function));
    const std::uint32_t plain = adler ? adler32_base(1, input.data(), input.size())
                                      : crc32_gzip_refl_base(1, input.data(), input.size());
    EXPECT_EQ(variant(1, input.data(), input.size()), plain);
  } else {
    // The variants find their matches each its own way: only that it ran
    // is the same.
    isal_huff_histogram histogram{};
    EXPECT_EQ(Changed(v.function, address(input.data()), input.size(), address(&histogram)), "");
    std::uint64_t counted = 0;
    for (const std::uint64_t n : histogram.lit_len_histogram) counted += n;
    EXPECT_GT(counted, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(EveryExportedVariant, IsalVariant, ::testing::ValuesIn(Variants),
                         [](const ::testing::TestParamInfo<Variant>& param) { return std::string(param.param.name); });

}  // namespace
