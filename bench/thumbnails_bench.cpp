// Thumbnails per second of an image file list's background loader over a folder of
// 12-megapixel JPEGs (4000 x 3000), once without Exif data (every thumbnail is a
// scaled decode) and once with an Exif thumbnail in each file (read instead).
//
// The folders are made once, before the timed loops, below the temporary folder and
// removed at exit. GK_THUMBNAIL_BENCH_FILES sets the number of files (default 200).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "batch/imagefilelist.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "tests/batch/exif_app1.h"

namespace {

namespace fs = std::filesystem;

constexpr int kWidth = 4000;
constexpr int kHeight = 3000;

int FileCount() {
  const char* text = getenv("GK_THUMBNAIL_BENCH_FILES");
  const int count = text != nullptr ? atoi(text) : 200;
  return count > 0 ? count : 200;
}

// A picture with smooth shapes and a little noise, so that it compresses like a photo.
void Paint(CRasterImage& image, int width, int height) {
  if (image.Create(width, height, PF_RGB24) != 0) return;
  uint32_t state = 1;
  for (int y = 0; y < height; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int x = 0; x < width; ++x) {
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>(state >> 29);
      row[3 * x] = static_cast<BYTE>(x * 255 / width + noise);
      row[3 * x + 1] = static_cast<BYTE>(y * 255 / height + noise);
      row[3 * x + 2] = static_cast<BYTE>(((x / 200 + y / 200) % 2) * 120 + noise);
    }
  }
}

std::vector<uint8_t> Encode(int width, int height, const std::string& scratch) {
  CRasterImage image;
  Paint(image, width, height);
  CJpegSaveOptions options;
  options.quality = 90;
  std::vector<uint8_t> bytes;
  if (SaveJpegFile(nullptr, scratch.c_str(), &image, &options) != 0) return bytes;
  std::ifstream in(scratch, std::ios::binary);
  bytes.assign(std::istreambuf_iterator<char>(in), {});
  fs::remove(scratch);
  return bytes;
}

struct Folders {
  std::string root;
  std::string plain;
  std::string withExif;
  int count = 0;

  Folders() {
    char pattern[] = "/tmp/gk-thumbnails-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root = pattern;
    plain = root + "/plain";
    withExif = root + "/exif";
    fs::create_directory(plain);
    fs::create_directory(withExif);
    count = FileCount();
    // One encode each; the files are copies under their own names.
    const std::vector<uint8_t> picture = Encode(kWidth, kHeight, root + "/picture.jpg");
    const std::vector<uint8_t> small = Encode(160, 120, root + "/small.jpg");
    const std::vector<uint8_t> exif =
        gk::test::InsertAfterSoi(picture, gk::test::BuildExifApp1("Bench camera", "2024:01:02 03:04:05", small));
    for (int i = 0; i < count; ++i) {
      const std::string name = "/p" + std::to_string(1000 + i) + ".jpg";
      std::ofstream(plain + name, std::ios::binary).write(reinterpret_cast<const char*>(picture.data()),
                                                          static_cast<std::streamsize>(picture.size()));
      std::ofstream(withExif + name, std::ios::binary).write(reinterpret_cast<const char*>(exif.data()),
                                                             static_cast<std::streamsize>(exif.size()));
    }
  }
  ~Folders() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
};

Folders& TheFolders() {
  static Folders folders;
  return folders;
}

bool AllLoaded(CImageFileList& list) {
  list.Lock();
  bool done = true;
  for (int i = 0; i < list.GetCount() && done; ++i) done = list.GetEntry(i)->m_loaded != 0;
  list.Unlock();
  return done;
}

// range 0: 0 plain files, 1 files with an Exif thumbnail.
void BM_LoadFolderThumbnails(benchmark::State& state) {
  Folders& folders = TheFolders();
  if (folders.count == 0) {
    state.SkipWithError("cannot make the picture folders");
    return;
  }
  const std::string& folder = state.range(0) != 0 ? folders.withExif : folders.plain;
  int loaded = 0;
  for (auto _ : state) {
    CImageFileList list;
    list.AddFolder(folder.c_str(), false, true);
    while (!AllLoaded(list)) usleep(500);
    list.StopLoading();
    loaded = list.GetCount();
  }
  state.SetItemsProcessed(state.iterations() * loaded);
  state.counters["thumbnails_per_second"] =
      benchmark::Counter(static_cast<double>(loaded), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_LoadFolderThumbnails)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
