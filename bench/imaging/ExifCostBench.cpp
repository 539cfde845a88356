// What the EXIF segment costs a conversion: the same bitmap saved with and
// without it, in one process (bench/imaging/run interleaves the rounds), and
// the segment's own building.
//   exif_cost_bench BITMAP.bmp [benchmark options]
#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <string>

#include "imaging/Exif.h"
#include "imaging/FileIO.h"
#include "imaging/PhotoObject.h"
#include "shared/Utilities.h"

namespace {

std::wstring bitmap;
const imaging::ExifFields Fields{{{2011, 7, 5, 22, 30, 1}, 120, 129543714010000000}, L"Oblivion", 3840, 2160};

std::wstring Target() {
  return WideFromUtf8((std::filesystem::temp_directory_path() / "exif_cost_bench.jpg").string());
}

void Save(benchmark::State& state, bool withExif) {
  PhotoObject photo;
  photo.CreateFromBMPFile(bitmap);
  const std::wstring target = Target();
  std::uintmax_t size = 0;
  for (auto _ : state) {
    imaging::RemoveFile(target);
    // The segment is built inside the timed loop, as each conversion does.
    photo.Save(imaging::PictureKind::Jpeg, target, {95, false, true, false}, withExif ? imaging::ScreenshotExtras(Fields)
                                                                 : imaging::JpegExtras{});
    size = std::filesystem::file_size(Utf8Text(target));
  }
  state.counters["bytes"] = static_cast<double>(size);
  imaging::RemoveFile(target);
}

void BM_SaveWithoutExif(benchmark::State& state) { Save(state, false); }
void BM_SaveWithExif(benchmark::State& state) { Save(state, true); }

void BM_BuildExifSegment(benchmark::State& state) {
  std::size_t size = 0;
  for (auto _ : state) {
    const imaging::JpegMarker marker = imaging::ExifMarker(Fields);
    size = marker.data.size() + 4;
    benchmark::DoNotOptimize(marker.data.data());
  }
  state.counters["bytes"] = static_cast<double>(size);
}

}  // namespace

BENCHMARK(BM_BuildExifSegment);
// Several rounds each, so that a busy moment of the machine shows as spread.
BENCHMARK(BM_SaveWithoutExif)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);
BENCHMARK(BM_SaveWithExif)->Unit(benchmark::kMillisecond)->Repetitions(5)->ReportAggregatesOnly(true);

int main(int argc, char** argv) {
  if (argc < 2) {
    std::fprintf(stderr, "usage: exif_cost_bench BITMAP.bmp [benchmark options]\n");
    return 2;
  }
  bitmap = WideFromUtf8(argv[1]);
  argv[1] = argv[0];
  --argc;
  ++argv;
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  return 0;
}
