/*
 * Tests how the template catalogue scans folders, using a small tree of packages written afresh
 * for each test. The tree mixes packages that load, one that is broken and files that must be
 * passed over. The screenshot loader is replaced for the fixture's life, and message boxes are
 * recorded, so tests can check both the listed names and what the user would have been told.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <string>
#include <vector>

#include "templates/ScreenshotLoader.h"
#include "templates/TemplateCatalogue.h"
#include "tests/templates/PackageFolder.h"

namespace {

using gk::testing::PackageFolder;
using gk::testing::RecordedBoxes;

// Without the script the package lacks its <scriptfile> field, which makes it fail to load.
std::string Package(const std::string& name, bool withScript = true) {
  return "<template><name>" + name + "</name>" + (withScript ? "<scriptfile>p.bas</scriptfile>" : "") +
         "<screenshot>s</screenshot><defaultbackground>#000000</defaultbackground></template>";
}

// Stands in for the real loader, so the screenshot "s" named by the packages need not exist.
CErrorResult LoadNothing(const char*, CRasterImage*) { return CErrorResult(); }

class CatalogueTest : public ::testing::Test {
 protected:
  // Three packages load: one directly in a subfolder, one two levels down and one with an
  // upper-case extension. Broken is tried and refused; the .bak and .txt files must not be tried
  // at all.
  CatalogueTest() : previousLoader_(gk::templates::SetScreenshotLoader(&LoadNothing)) {
    folder_.Write("Templates/Top/top.gkt", Package("Top"));
    folder_.Write("Templates/One/Two/deep.gkt", Package("Deep"));
    folder_.Write("Templates/Caps/CAPS.GKT", Package("Caps"));
    folder_.Write("Templates/Broken/broken.gkt", Package("Broken", false));
    folder_.Write("Templates/Other/other.gkt.bak", Package("Backup"));
    folder_.Write("Templates/Other/readme.txt", "not a package");
  }
  ~CatalogueTest() override { gk::templates::SetScreenshotLoader(previousLoader_); }

  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (const CGalleryTemplate* entry : catalogue_.Templates) names.push_back(entry->GetName().GetString());
    // Sorted, because the order in which a folder lists its entries is not fixed.
    std::sort(names.begin(), names.end());
    return names;
  }
  int Scan(bool clearFirst) { return catalogue_.ScanFolder(folder_.Path("Templates").c_str(), clearFirst).GetCode(); }

  PackageFolder folder_;
  RecordedBoxes boxes_;
  CTemplateCatalogue catalogue_;
  gk::templates::ScreenshotLoader previousLoader_;
};

TEST_F(CatalogueTest, StartsEmptyWithNothingChosen) {
  EXPECT_TRUE(catalogue_.Templates.empty());
  EXPECT_EQ(-1, catalogue_.CurrentIndex);
}

TEST_F(CatalogueTest, ScanFindsPackagesInSubFoldersAndListsOnlyThoseThatLoaded) {
  EXPECT_EQ(0, Scan(true));
  EXPECT_EQ((std::vector<std::string>{"Caps", "Deep", "Top"}), Names());
  // Exactly one message is expected, so it also shows that the files with other extensions were
  // not opened as packages.
  EXPECT_EQ(std::vector<std::string>{"Ошибка в файле шаблона: " + folder_.Path("Templates/Broken/broken.gkt") +
                                     "\nШаблон HTML не имеет <scriptfile> поля."},
            boxes_.Texts());
}

TEST_F(CatalogueTest, RescanReplacesTheTemplatesAndKeepsTheIndex) {
  ASSERT_EQ(0, Scan(true));
  catalogue_.CurrentIndex = 1;
  ASSERT_EQ(0, Scan(true));
  EXPECT_EQ(3u, catalogue_.Templates.size());
  EXPECT_EQ(1, catalogue_.CurrentIndex);
  // Every entry is a newly read object (names compared, as freed addresses may be reused).
  EXPECT_EQ((std::vector<std::string>{"Caps", "Deep", "Top"}), Names());

  // Without clearing, the same three packages are added again, 3 + 3 = 6: duplicates are not
  // filtered. The trailing '/' must make no difference.
  ASSERT_EQ(0, catalogue_.ScanFolder((folder_.Path("Templates") + "/").c_str(), false).GetCode());
  EXPECT_EQ(6u, catalogue_.Templates.size());
  catalogue_.Clear();
  EXPECT_TRUE(catalogue_.Templates.empty());
  // Clear empties the list but leaves the index, so an index of 1 may point past the end; users of
  // it must check the size.
  EXPECT_EQ(1, catalogue_.CurrentIndex);
}

TEST_F(CatalogueTest, MissingFolderGivesAnEmptyCatalogueQuietly) {
  EXPECT_EQ(0, catalogue_.ScanFolder(folder_.Path("Nowhere").c_str(), true).GetCode());
  EXPECT_TRUE(catalogue_.Templates.empty());
  EXPECT_TRUE(boxes_.Texts().empty());
}

// The link leads back to the folder being scanned. Following it would list packages twice or never
// end.
TEST_F(CatalogueTest, LinkedFoldersAreNotFollowed) {
  ASSERT_EQ(0, symlink(folder_.Path("Templates").c_str(), folder_.Path("Templates/One/loop").c_str()));
  EXPECT_EQ(0, Scan(true));
  EXPECT_EQ((std::vector<std::string>{"Caps", "Deep", "Top"}), Names());
}

// A broken package and a missing file both give code 0, so only the list tells whether a template
// was loaded.
TEST_F(CatalogueTest, LoadTemplateListsOnlySuccessfulPackages) {
  EXPECT_EQ(0, catalogue_.LoadTemplate(folder_.Path("Templates/Broken/broken.gkt").c_str()).GetCode());
  EXPECT_EQ(0, catalogue_.LoadTemplate(folder_.Path("Templates/none.gkt").c_str()).GetCode());
  EXPECT_TRUE(catalogue_.Templates.empty());
  EXPECT_EQ(0, catalogue_.LoadTemplate(folder_.Path("Templates/Top/top.gkt").c_str()).GetCode());
  EXPECT_EQ(std::vector<std::string>{"Top"}, Names());
}

}  // namespace
