/*
 * Reads strings and binary resources through the Windows-style calls and compares them with known
 * text or with the source files on disk. Most tests use a module made from a test table, while one
 * reads the program's own strings. Binary data goes from FindResourceA through LoadResource to
 * LockResource, with SizeofResource giving its length. The failure tests also check the last
 * error, which they clear beforehand.
 */
#include "platform/resources/resources.h"

#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/winerror.h"

namespace gk::res {
extern const ModuleTable kTestResources;
}

namespace {

HINSTANCE TestModule() { return GkModuleFromTable(&gk::res::kTestResources); }

// A file that can't be opened gives an empty string, which then shows up as a size mismatch in the
// caller. Binary mode keeps the bytes unchanged.
std::string FileBytes(const std::string& rel) {
  std::ifstream in(std::string(GK_TEST_DATA) + "/res/" + rel, std::ios::binary);
  return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

TEST(Resources, StringsComeBackWhole) {
  char buf[256];
  // The length is in bytes: nine Cyrillic letters of 2 bytes each, plus the comma and the space,
  // make 20.
  EXPECT_EQ(LoadStringA(TestModule(), 7, buf, sizeof buf), 20);
  EXPECT_STREQ(buf, "Привет, мир");
  EXPECT_GT(LoadStringA(TestModule(), 8, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "tab\there \"quoted\" \"doubled\" back\\slash\nline");
  // The highest id that fits in 16 bits is an ordinary one here.
  EXPECT_EQ(LoadStringA(TestModule(), 65535, buf, sizeof buf), 4);
}

TEST(Resources, ShortBufferNeverCutsACharacter) {
  // "Привет" is 2 bytes a letter: a buffer of 6 holds 5 bytes, so only two letters fit.
  struct Case { int size; const char* expect; };
  // One byte is kept for the closing zero. Size 2 leaves one byte, too few for a letter, so the
  // result is empty; size 7 leaves six, exactly three letters.
  const Case cases[] = {{1, ""}, {2, ""}, {3, "П"}, {6, "Пр"}, {7, "При"}};
  for (const Case& c : cases) {
    char buf[16];
    // The filler makes a missing closing zero visible, as the comparison would run on into the
    // x's.
    std::memset(buf, 'x', sizeof buf);
    int n = LoadStringA(TestModule(), 7, buf, c.size);
    EXPECT_STREQ(buf, c.expect) << "buffer " << c.size;
    EXPECT_EQ(n, static_cast<int>(std::strlen(c.expect)));
  }
  // A buffer of size 0 gets nothing written and the call fails.
  char untouched[4] = "abc";
  SetLastError(0);
  EXPECT_EQ(LoadStringA(TestModule(), 7, untouched, 0), 0);
  EXPECT_STREQ(untouched, "abc");
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
}

TEST(Resources, MissingStringFailsLikeLoadString) {
  // The old contents must be replaced by an empty string, so a caller that ignores the result
  // shows nothing stale.
  char buf[16] = "junk";
  SetLastError(0);
  EXPECT_EQ(LoadStringA(TestModule(), 2, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "");
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  EXPECT_EQ(GkFindString(TestModule(), 2, nullptr), nullptr);
}

TEST(Resources, ProgramStringTable) {
  char buf[128];
  ASSERT_GT(LoadStringA(AfxGetResourceHandle(), 101, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "&О программе Glimmerkit...");
  // The test module does have a string with this id, so finding none here shows that the two
  // modules are kept apart.
  EXPECT_EQ(LoadStringA(nullptr, 0xFFFF, buf, sizeof buf), 0);
}

TEST(Resources, BinaryResourcesByTypeAndId) {
  struct Case { LPCSTR name; LPCSTR type; const char* file; };
  // The pairs cover the ways to ask: type names match in any case, "#300" means the number 300,
  // and names are found as text.
  const Case cases[] = {
      {MAKEINTRESOURCE(130), "PNGImage", "PNGImage/130.png"},
      {MAKEINTRESOURCE(130), "pngimage", "PNGImage/130.png"},
      {MAKEINTRESOURCE(200), RT_BITMAP, "BITMAP/200.bmp"},
      {MAKEINTRESOURCE(300), RT_HTML, "HTML/300.html"},
      {"#300", RT_HTML, "HTML/300.html"},
      {"About", RT_HTML, "HTML/about.htm"},
  };
  for (const Case& c : cases) {
    HRSRC r = FindResourceA(TestModule(), c.name, c.type);
    ASSERT_NE(r, nullptr) << c.file;
    HGLOBAL h = LoadResource(TestModule(), r);
    ASSERT_NE(h, nullptr);
    const void* p = LockResource(h);
    std::string expect = FileBytes(c.file);
    // Comparing pointers works because RT_BITMAP is a small number cast to a pointer, not text.
    if (c.type == RT_BITMAP) expect.erase(0, 14);  // bitmaps are kept without their file header
    // The sizes must agree before memcmp, which reads the expected length from both sides.
    ASSERT_EQ(SizeofResource(TestModule(), r), expect.size()) << c.file;
    EXPECT_EQ(std::memcmp(p, expect.data(), expect.size()), 0) << c.file;
  }
}

TEST(Resources, MissingBinaryResources) {
  SetLastError(0);
  EXPECT_EQ(FindResourceA(TestModule(), MAKEINTRESOURCE(131), "PNGImage"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
  // A type that has no resources at all gives a different error from a missing id within a known
  // type.
  EXPECT_EQ(FindResourceA(TestModule(), MAKEINTRESOURCE(130), "GIFImage"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_TYPE_NOT_FOUND);
  // A numbered id does not find a resource of the same number in another type.
  EXPECT_EQ(FindResourceA(TestModule(), MAKEINTRESOURCE(200), RT_HTML), nullptr);
  EXPECT_EQ(LoadResource(TestModule(), nullptr), nullptr);
  EXPECT_EQ(LockResource(nullptr), nullptr);
}

}  // namespace
