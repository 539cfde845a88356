// Writes the tests' sample bitmaps, good and broken, into a folder: the
// fuzzer's seeds.  make_bmp_corpus FOLDER
#include <cctype>
#include <cstdio>
#include <fstream>
#include <string>

#include "tests/imaging/BmpSamples.h"

namespace {
// Each character other than a letter or digit becomes '-', so a sample named "a b/c" with the
// prefix "good-" gives "good-a-b-c.bmp", one plain name inside the folder.
std::string FileName(const std::string& prefix, const std::string& name) {
  std::string out = prefix;
  // Without the cast a negative char would be an undefined argument to isalnum.
  for (const char c : name) out += std::isalnum(static_cast<unsigned char>(c)) ? c : '-';
  return out + ".bmp";
}
// A path that cannot be opened leaves the stream failed, so the result is false.
bool Write(const std::string& path, const std::vector<std::uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
  return out.good();
}
}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::fprintf(stderr, "usage: make_bmp_corpus FOLDER\n");
    return 2;
  }
  // The folder must exist already, since ofstream creates none.
  const std::string folder = argv[1];
  for (const auto& s : bmptest::ValidSamples()) {
    if (!Write(folder + "/" + FileName("good-", s.name), s.bytes)) return 1;
  }
  for (const auto& s : bmptest::MalformedSamples()) {
    if (!Write(folder + "/" + FileName("bad-", s.name), s.bytes)) return 1;
  }
  return 0;
}
