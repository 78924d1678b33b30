// Profile (ini) files in the configuration folder: values round-trip, other lines
// survive, and no write can make up lines.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include "platform/base/winerror.h"
#include "platform/shell/profile.h"
#include "tests/support/registry_home.h"

namespace fs = std::filesystem;

namespace {

// Fixture whose tests pass the bare name "program.ini" to the profile functions, while File()
// gives the place in the registry home where that name must land.
class ShellProfile : public gk::test::RegistryHomeTest {
 protected:
  ShellProfile() : RegistryHomeTest("gk-profile") {}

  std::string File() const { return home_ + "/glimmerkit/program.ini"; }
  std::string Text() const {
    std::ifstream in(File(), std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  }
  // With a null section or key the answer is a list of names, each ended by a NUL, with one more
  // NUL after the last. The returned count leaves out that final NUL, so one is added to compare
  // the whole list.
  static std::string Read(const char* section, const char* key, const char* fallback = "", DWORD size = 256) {
    char buffer[256];
    const DWORD n = GetPrivateProfileStringA(section, key, fallback, buffer, size, "program.ini");
    return std::string(buffer, n + (key == nullptr || section == nullptr ? 1 : 0));
  }
};

TEST_F(ShellProfile, ValuesRoundTrip) {
  EXPECT_EQ(GetPrivateProfileIntA("MenuXP", "GradientWidth", 30, "program.ini"), 30u);  // no file yet
  // The trailing spaces of a fallback are trimmed before it is returned.
  EXPECT_EQ(Read("MenuXP", "Missing", "fallback  "), "fallback");
  ASSERT_TRUE(WritePrivateProfileStringA("MenuXP", "GradientWidth", "42", "program.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("Другой раздел", "Имя", "значение = с пробелами", "program.ini"));
  // Section names match without regard to case, so this key joins [MenuXP] instead of starting a
  // second section. It goes to the end of that section, ahead of the one written later.
  ASSERT_TRUE(WritePrivateProfileStringA("menuxp", "Negative", "-7", "program.ini"));
  ASSERT_TRUE(WritePrivateProfileStringA("MenuXP", "Hex", "0x1F trailing", "program.ini"));
  EXPECT_EQ(Text(), "[MenuXP]\nGradientWidth=42\nNegative=-7\nHex=0x1F trailing\n\n[Другой раздел]\n"
                    "Имя=значение = с пробелами\n");
  EXPECT_EQ(GetPrivateProfileIntA("menuxp", "gradientwidth", 30, "program.ini"), 42u);
  EXPECT_EQ(static_cast<int>(GetPrivateProfileIntA("MenuXP", "Negative", 0, "program.ini")), -7);
  // Hexadecimal is understood and reading stops at the first character that does not fit: 0x1F is
  // 31 and " trailing" is ignored.
  EXPECT_EQ(GetPrivateProfileIntA("MenuXP", "Hex", 0, "program.ini"), 31u);
  EXPECT_EQ(Read("Другой раздел", "Имя"), "значение = с пробелами");
  // A size of 9 leaves eight bytes beside the terminator, which is four Cyrillic letters of two
  // bytes each.
  EXPECT_EQ(Read("Другой раздел", "Имя", "", 9), "знач");  // cut, never inside a character
  EXPECT_EQ(Read(nullptr, nullptr), std::string("MenuXP\0Другой раздел\0", sizeof "MenuXP\0Другой раздел\0"));
  EXPECT_EQ(Read("MenuXP", nullptr), std::string("GradientWidth\0Negative\0Hex\0", sizeof "GradientWidth\0Negative\0Hex\0"));

  // Removing a key and a section; a hand-edited file keeps its comments and CR LF.
  ASSERT_TRUE(WritePrivateProfileStringA("MenuXP", "Negative", nullptr, "program.ini"));
  // A null key removes the whole section, whereas a null value with a key removes just that key.
  ASSERT_TRUE(WritePrivateProfileStringA("Другой раздел", nullptr, nullptr, "program.ini"));
  EXPECT_EQ(Text(), "[MenuXP]\nGradientWidth=42\nHex=0x1F trailing\n\n");
  std::ofstream(File(), std::ios::binary) << "; settings\r\n[A]\r\n  key = \"quoted value\"  \r\nnot a pair\r\n";
  EXPECT_EQ(Read("a", "KEY"), "quoted value");
  ASSERT_TRUE(WritePrivateProfileStringA("A", "other", "2", "program.ini"));
  // The added line takes the CR LF ending the file already uses, and the indented, quoted and
  // malformed lines stay byte for byte as they were.
  EXPECT_EQ(Text(), "; settings\r\n[A]\r\n  key = \"quoted value\"  \r\nnot a pair\r\nother=2\r\n");
}

TEST_F(ShellProfile, WritesThatWouldMakeUpLinesAreRefused) {
  ASSERT_TRUE(WritePrivateProfileStringA("S", "k", "v", "program.ini"));
  const std::string before = Text();
  struct Case {
    const char* section;
    const char* key;
    const char* value;
  };
  // Each row would change the structure if written as is: a line break in a value or section, "="
  // in a key, "]" in a section name, a key that reads as a header or comment, a blank key, or no
  // section at all.
  const Case cases[] = {
      {"S", "k", "v\n[Evil]\nk=1"}, {"S", "k=x", "v"},  {"S]x", "k", "v"},   {"S\r", "k", "v"},
      {"S", "[T]", "v"},            {"S", ";k", "v"},   {"S", "  ", "v"},     {nullptr, "k", "v"},
  };
  for (const Case& c : cases) {
    EXPECT_FALSE(WritePrivateProfileStringA(c.section, c.key, c.value, "program.ini")) << (c.key ? c.key : "");
    EXPECT_EQ(GetLastError(), ERROR_INVALID_PARAMETER);
  }
  EXPECT_EQ(Text(), before);
  // Only the complete file ever shows: no temporary is left beside it.
  size_t entries = 0;
  // Counts regular files only; a leftover temporary beside program.ini would make this two.
  for (const auto& e : fs::directory_iterator(home_ + "/glimmerkit")) entries += e.is_regular_file() ? 1 : 0;
  EXPECT_EQ(entries, 1u);
}

}  // namespace
