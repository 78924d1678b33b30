// Small JPEG files that declare pictures too large to create: the reader, the
// thumbnail loader and the lossless transform refuse them with the out-of-memory code
// of a picture too large, before libjpeg takes memory for the declared size.
//
// The memory is measured two ways. Under AddressSanitizer, which reserves far more
// address space than any limit could allow, the sanitizer's allocation hooks add up
// every byte allocated while the file is read. Without it the reading runs in a forked
// child whose address space is limited to a little more than it already uses.
#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>

#include "imaging/core/JpegCodec.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/core/RasterImage.h"
#include "tests/imaging/core/JpegTestSupport.h"

#if defined(__SANITIZE_ADDRESS__)
#define GK_TEST_ASAN 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define GK_TEST_ASAN 1
#endif
#endif

#ifdef GK_TEST_ASAN
// The sanitizer runtime's hook registration (its header does not come with every
// compiler).
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*malloc_hook)(const volatile void*, size_t),
                                                         void (*free_hook)(const volatile void*));
#endif

using namespace jpegtest;

namespace {

// What reading one of these files may cost: the decoder's state and buffers, never
// anything that grows with the declared size.
constexpr uint64_t kBudget = uint64_t{32} << 20;

#ifdef GK_TEST_ASAN
std::atomic<bool> counting{false};
std::atomic<uint64_t> allocated{0};

void CountMalloc(const volatile void*, size_t size) {
  if (counting.load(std::memory_order_relaxed)) allocated.fetch_add(size, std::memory_order_relaxed);
}
void IgnoreFree(const volatile void*) {}

// Runs `work` and answers its code; `*bytes` is every byte allocated meanwhile.
int RunMeasured(const std::function<int()>& work, uint64_t* bytes) {
  static const bool installed = __sanitizer_install_malloc_and_free_hooks(CountMalloc, IgnoreFree) != 0;
  EXPECT_TRUE(installed);
  allocated = 0;
  counting = true;
  const int code = work();
  counting = false;
  *bytes = allocated;
  return code;
}
#else
uint64_t AddressSpaceInUse() {
  FILE* status = std::fopen("/proc/self/status", "r");
  if (status == nullptr) return 0;
  char line[256];
  uint64_t kilobytes = 0;
  while (std::fgets(line, sizeof line, status) != nullptr)
    if (std::sscanf(line, "VmSize: %lu kB", &kilobytes) == 1) break;
  std::fclose(status);
  return kilobytes * 1024;
}

// Runs `work` in a child limited to its present address space plus the budget and
// answers the code the child sends back; a child that sent none gives -1.
int RunMeasured(const std::function<int()>& work, uint64_t* bytes) {
  *bytes = 0;
  const uint64_t limit = AddressSpaceInUse() + kBudget;
  int channel[2];
  if (pipe(channel) != 0) return -1;
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    close(channel[0]);
    const rlimit small{limit, limit};
    if (setrlimit(RLIMIT_AS, &small) != 0) _exit(1);
    const int code = work();
    _exit(write(channel[1], &code, sizeof code) == sizeof code ? 0 : 1);
  }
  close(channel[1]);
  int code = -1;
  if (pid < 0 || read(channel[0], &code, sizeof code) != sizeof code) code = -1;
  close(channel[0]);
  int status = 0;
  if (pid > 0) waitpid(pid, &status, 0);
  return code;
}
#endif

// A real JPEG of 64 x 48 pixels from our writer, baseline or progressive.
Bytes SmallJpeg(const std::string& path, bool progressive) {
  CRasterImage image;
  EXPECT_EQ(CodeOf(image.CreateRgb(64, 48)), 0);
  for (int y = 0; y < 48; ++y) {
    BYTE* row = nullptr;
    EXPECT_EQ(CodeOf(image.GetRow(&row, y)), 0);
    for (int x = 0; x < 64 * 3; ++x) row[x] = static_cast<BYTE>(x * 7 + y * 13);
    image.CommitRow(y);
  }
  CJpegSaveOptions options;
  options.progressive = progressive ? 1 : 0;
  EXPECT_EQ(CodeOf(SaveJpegFile(nullptr, path.c_str(), &image, &options)), 0);
  return ReadAll(path);
}

// The bytes with the frame header's size replaced.
Bytes DeclaringSize(Bytes bytes, int width, int height) {
  for (size_t i = 2; i + 9 <= bytes.size(); ++i) {
    if (bytes[i] == 0xFF && (bytes[i + 1] == 0xC0 || bytes[i + 1] == 0xC2)) {
      bytes[i + 5] = static_cast<uint8_t>(height >> 8);
      bytes[i + 6] = static_cast<uint8_t>(height);
      bytes[i + 7] = static_cast<uint8_t>(width >> 8);
      bytes[i + 8] = static_cast<uint8_t>(width);
      return bytes;
    }
  }
  ADD_FAILURE() << "no frame header";
  return bytes;
}

class JpegSizeLimit : public TempFolder {};

TEST_F(JpegSizeLimit, DeclaredPicturesTooLargeToCreateAreRefusedWithoutTheirMemory) {
  struct Case {
    bool progressive;
    int size;
  } cases[] = {{true, 60000}, {true, 32767}, {false, 60000}, {false, 32767}};
  for (const Case& c : cases) {
    const std::string name = std::string(c.progressive ? "progressive " : "baseline ") + std::to_string(c.size);
    const Bytes small = SmallJpeg(Path("small.jpg"), c.progressive);
    CRasterImage loaded;
    ASSERT_EQ(CodeOf(LoadJpegFile(nullptr, Path("small.jpg").c_str(), &loaded)), 0) << name;
    const Bytes file = DeclaringSize(small, c.size, c.size);
    ASSERT_LT(file.size(), 8192u) << name;
    const std::string path = Path("large.jpg");
    WriteAll(path, file);

    const std::function<int()> paths[] = {
        [&] {
          CRasterImage image;
          return CodeOf(LoadJpegFile(nullptr, path.c_str(), &image));
        },
        [&] {
          CRasterImage image;
          int fullSize[2] = {0, 0};
          CJpegSectionList* sections = nullptr;
          try {
            return LoadJpegThumbnail(path.c_str(), &image, fullSize, &sections, 160, 120);
          } catch (const CMException& e) {
            return e.GetCode();
          }
        },
        [&] { return CodeOf(TransformJpegFile(nullptr, path.c_str(), Path("turned.jpg").c_str(), 5)); },
    };
    const char* pathNames[] = {"load", "thumbnail", "transform"};
    for (int p = 0; p < 3; ++p) {
      uint64_t bytes = 0;
      EXPECT_EQ(RunMeasured(paths[p], &bytes), ME_OUT_OF_MEMORY) << name << ", " << pathNames[p];
      EXPECT_LT(bytes, kBudget) << name << ", " << pathNames[p];
    }
  }
}

}  // namespace
