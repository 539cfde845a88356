// The checksum of a typical lower-cased screenshot path, and a search of
// checksum lists of 50, 1,000 and 100,000 entries for a key that is absent
// (the whole list is read). The reference beside each is the plain standard
// library doing the same job: std::find over the list, and a byte-sum loop.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "listcrc/CrcAlgorithms.h"

namespace {

std::u16string TypicalPath() {
  return u"c:\\program files (x86)\\bethesda softworks\\oblivion\\screenshot1234.bmp";
}

void BM_CRC_Path(benchmark::State& state) {
  const std::u16string path = TypicalPath();
  for (auto _ : state) {
    benchmark::DoNotOptimize(CrcAlgorithms::CrcText(path.c_str()));
  }
  state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(path.size()));
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_CRC_Path);

// Reference: a loop that only sums the low bytes, the least a checksum must do.
void BM_Reference_ByteSum_Path(benchmark::State& state) {
  const std::u16string path = TypicalPath();
  for (auto _ : state) {
    std::uint32_t sum = 0;
    for (const char16_t* p = path.c_str(); (*p & 0xFF) != 0; ++p) sum += static_cast<std::uint32_t>(*p & 0xFF);
    benchmark::DoNotOptimize(sum);
  }
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}
BENCHMARK(BM_Reference_ByteSum_Path);

std::vector<std::uint32_t> List(std::int64_t entries) {
  std::vector<std::uint32_t> list;
  list.reserve(static_cast<std::size_t>(entries) + 1);
  for (std::int64_t i = 0; i < entries; ++i) list.push_back(static_cast<std::uint32_t>(i * 2654435761u + 1u) | 1u);
  list.push_back(0);
  return list;
}

void PerEntry(benchmark::State& state) {
  state.counters["ns_per_call"] = benchmark::Counter(static_cast<double>(state.iterations()),
                                                     benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
  state.counters["ns_per_entry"] = benchmark::Counter(
      static_cast<double>(state.iterations() * state.range(0)), benchmark::Counter::kIsRate | benchmark::Counter::kInvert);
}

void BM_FindCRC_Absent(benchmark::State& state) {
  const auto list = List(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(CrcAlgorithms::FindCrc(list.data(), 2u));  // even keys are never in the list
  }
  PerEntry(state);
}
BENCHMARK(BM_FindCRC_Absent)->Arg(50)->Arg(1000)->Arg(100000);

void BM_Reference_StdFind_Absent(benchmark::State& state) {
  const auto list = List(state.range(0));
  for (auto _ : state) {
    benchmark::DoNotOptimize(std::find(list.begin(), list.end() - 1, 2u));
  }
  PerEntry(state);
}
BENCHMARK(BM_Reference_StdFind_Absent)->Arg(50)->Arg(1000)->Arg(100000);

}  // namespace

BENCHMARK_MAIN();
