// The resource compiler stops at a broken script with its file, line and what is wrong.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace {

// Gives each test an empty folder, into which it puts scripts before calling Compile. The compiler
// takes the folder and not a file, so every script left there takes part.
class ResourceCompiler : public gk::test::TempFolderTest {
 protected:
  ResourceCompiler() : TempFolderTest("rescomp") {}

  // Runs the compiler over the folder; its messages, and whether it succeeded.
  std::pair<bool, std::string> Compile() {
    gk::test::Bytes out;
    // The single quotes keep paths with spaces whole, and 2>&1 brings error messages into the
    // captured output.
    const bool ok = gk::test::RunShell(std::string("'") + GK_RESCOMP + "' '" + Path("out.cpp") + "' kTable '" +
                                           dir_ + "' 2>&1",
                                       &out);
    return {ok, std::string(out.begin(), out.end())};
  }
};

TEST_F(ResourceCompiler, BrokenScriptsFailWithTheirLine) {
  struct Case { const char* script; const char* where; const char* says; };
  const Case cases[] = {
      {"STRINGTABLE\nBEGIN\n  1 \"a\"\n  2 \"unterminated\nEND\n", "bad.rc:4:", "closing quote"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  LTEXT \"x\" 5, 1, 1, 1, 1\nEND\n", "bad.rc:3:", "expected ','"},
      {"1 DIALOG 0, 0, 10, 10\nSTYLE WS_POPUP | WS_BOGUS\nBEGIN\nEND\n", "bad.rc:2:", "unknown name 'WS_BOGUS'"},
      {"1 DIALOG 0, 0, 10, 10\nBEGIN\n  SLIDER \"x\", 5, 1, 1, 1, 1\nEND\n", "bad.rc:3:", "unknown control"},
      {"7 ACCELERATORS\nBEGIN\n  \"a\", 1\n  \"b\", 2, SHIFT\nEND\n", "bad.rc:4:", "need VIRTKEY"},
      {"7 MENU\nBEGIN\n  MENUITEM \"a\", 1\n", "bad.rc:4:", "menu without END"},
      {"// fine so far\n\n7 BITMAP \"missing.bmp\"\n", "bad.rc:3:", "cannot open"},
      {"#include \"resource.h\"\n", "bad.rc:1:", "unknown directive"},
  };
  for (const Case& c : cases) {
    // Reusing the name replaces the previous script, so only one fault is present at a time.
    Put("bad.rc", c.script);
    auto [ok, text] = Compile();
    EXPECT_FALSE(ok) << c.script;
    EXPECT_NE(text.find(c.where), std::string::npos) << text;
    EXPECT_NE(text.find(c.says), std::string::npos) << text;
  }
}

TEST_F(ResourceCompiler, DuplicateIdsAcrossScriptsNameBothPlaces) {
  Put("a.rc", "STRINGTABLE\nBEGIN\n  5 \"x\"\nEND\n");
  Put("b.rc", "\nSTRINGTABLE\nBEGIN\n  4 \"y\"\n  5 \"z\"\nEND\n");
  auto [ok, text] = Compile();
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("b.rc:5:"), std::string::npos) << text;
  EXPECT_NE(text.find("duplicate string id 5"), std::string::npos) << text;
  EXPECT_NE(text.find("a.rc:3"), std::string::npos) << text;

  // Replacing b.rc removes the string clash. DIALOG and DIALOGEX count as one kind of resource, so
  // their equal numbers collide.
  Put("b.rc", "1 DIALOG 0, 0, 1, 1\nBEGIN\nEND\n1 DIALOGEX 0, 0, 2, 2\nBEGIN\nEND\n");
  std::tie(ok, text) = Compile();
  EXPECT_FALSE(ok);
  EXPECT_NE(text.find("b.rc:4:"), std::string::npos) << text;
  EXPECT_NE(text.find("duplicate resource 1"), std::string::npos) << text;

  // With b.rc empty, a.rc alone must compile, which shows that the failures above came from the
  // clashes.
  Put("b.rc", "// empty\n");
  std::tie(ok, text) = Compile();
  EXPECT_TRUE(ok) << text;
}

}  // namespace
