// Replays the committed fuzzing corpus (seeds and every input that once
// crashed): each file is refused with a Fault or decoded and encoded.
#include <gtest/gtest.h>

#include <filesystem>

#include "imaging/BmpDecoder.h"
#include "imaging/BmpFile.h"
#include "shared/Fault.h"
#include "tests/support/JpegSinks.h"
#include "imaging/JpegWriter.h"
#include "tests/imaging/TestFiles.h"

namespace {

TEST(BmpCorpus, EveryFileIsRefusedOrDecoded) {
  const std::filesystem::path folder = QUARROW_IMAGING_CORPUS;
  std::size_t files = 0, decoded = 0;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    if (!entry.is_regular_file()) continue;
    ++files;
    SCOPED_TRACE(entry.path().filename().string());
    const std::wstring path = imagingtest::W(entry.path());
    bool memoryOk = false;
    try {
      const auto image = imaging::DecodeBmp(imagingtest::ReadAll(path));
      memoryOk = true;
      ++decoded;
      imagingtest::CountingSink sink;
      imaging::EncodeJpeg(image, {.Quality = 85}, {}, sink);
      EXPECT_GT(sink.bytes, 0u);
    } catch (const Fault&) {
    }
    // The file reader agrees with the memory reader.
    bool fileOk = false;
    try {
      (void)imaging::ReadBmpFile(path);
      fileOk = true;
    } catch (const Fault&) {
    }
    EXPECT_EQ(fileOk, memoryOk);
  }
  EXPECT_GE(files, 80u);
  EXPECT_GE(decoded, 30u);
}

}  // namespace
