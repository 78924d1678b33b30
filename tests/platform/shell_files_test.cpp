// The shell's file operations: folder chains, deleting (into the trash too),
// copying, moving and renaming.
#include <gtest/gtest.h>

#include <cstring>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/gdi/icons.h"
#include "platform/shell/fileinfo.h"
#include "platform/shell/shellfiles.h"
#include "tests/support/surface_png.h"
#include "tests/support/percent_text.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// Each test works on paths inside a temporary folder from the base class, and Path, Put and Get
// take names relative to it.
class ShellFiles : public gk::test::TempFolderTest {
 protected:
  ShellFiles() : TempFolderTest("gk-shell") {}

  // Runs one operation on lists given with '|' between the names.
  static int Run(UINT function, const std::string& from, const std::string& to, FILEOP_FLAGS flags,
                 BOOL* aborted = nullptr) {
    // "a|b" becomes a, zero, b, zero, and c_str() supplies the second zero that closes the list. A
    // name that itself contains '|' can't be passed this way.
    auto list = [](std::string names) {
      for (char& c : names)
        if (c == '|') c = '\0';
      return names + '\0';  // the string's own zero ends the list
    };
    // Both strings must outlive the call, since the operation structure only points into them.
    const std::string f = list(from), t = list(to);
    SHFILEOPSTRUCTA op{};
    op.wFunc = function;
    op.pFrom = f.c_str();
    // An empty target is passed as a null pointer, not as an empty list.
    op.pTo = to.empty() ? nullptr : t.c_str();
    op.fFlags = flags;
    const int result = SHFileOperation(&op);
    // The structure is new on every run, so the caller's flag never carries over from an earlier
    // operation.
    if (aborted) *aborted = op.fAnyOperationsAborted;
    return result;
  }
};

TEST_F(ShellFiles, FolderChainsAndRecursiveDelete) {
  const std::string chain = Path("a/b/c");
  EXPECT_FALSE(CreateDirectory(chain.c_str(), nullptr));  // one level only
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_EQ(SHCreateDirectoryEx(nullptr, chain.c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));
  EXPECT_EQ(GetFileAttributesA(chain.c_str()), FILE_ATTRIBUTE_DIRECTORY);
  // A trailing slash still names the same folder, so the result is "already exists" and not a
  // failure to create.
  EXPECT_EQ(SHCreateDirectoryEx(nullptr, (chain + "/").c_str(), nullptr), static_cast<int>(ERROR_ALREADY_EXISTS));
  EXPECT_FALSE(CreateDirectory(chain.c_str(), nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  Put("file", "");
  // A plain file stands where a parent folder is needed, so the chain can't be made.
  EXPECT_NE(SHCreateDirectoryEx(nullptr, Path("file/sub").c_str(), nullptr), static_cast<int>(ERROR_SUCCESS));

  // A gallery folder: pages, style sheets, pictures and a picture folder with a link
  // that points outside, which must survive.
  fs::create_directories(Path("g/Thumbs/deep"));
  for (const char* f : {"g/index.html", "g/page2.HTML", "g/style.css", "g/keep.txt", "g/Thumbs/deep/t.jpg"}) {
    Put(f, "x");
  }
  Put("outside.txt", "precious");
  fs::create_symlink(Path("outside.txt"), Path("g/Thumbs/link"));
  // This link leads back to the test's root, which contains the link itself. A delete that
  // followed it would take outside.txt and a/b/c too, and both are checked below.
  fs::create_directory_symlink(dir_, Path("g/Thumbs/dirlink"));
  ::chmod(Path("g/Thumbs/deep/t.jpg").c_str(), 0444);
  // Unlike Run, this takes a list whose names are already separated by zeros, and each caller adds
  // the zero after the last name.
  auto del = [](const std::string& names) {
    SHFILEOPSTRUCTA op{};
    op.wFunc = FO_DELETE;
    op.pFrom = names.c_str();  // std::string keeps one zero; the second is added below
    op.fFlags = FOF_SILENT | FOF_NOCONFIRMATION;
    return SHFileOperation(&op);
  };
  // Adding '\0' as a character keeps it inside the std::string, where a "\0" literal would add
  // nothing. The last pattern matches no file.
  const std::string list = Path("g/*.html") + '\0' + Path("g/*.css") + '\0' + Path("g/Thumbs") + '\0' +
                           Path("g/*.jpg") + '\0';
  // Success is expected although *.jpg matches nothing and t.jpg is read-only. On POSIX, removing
  // a file needs write permission on its folder, not on the file.
  EXPECT_EQ(del(list), 0);
  EXPECT_FALSE(fs::exists(Path("g/index.html")));
  // The pattern was *.html, so matching ignores case.
  EXPECT_FALSE(fs::exists(Path("g/page2.HTML")));
  EXPECT_FALSE(fs::exists(Path("g/style.css")));
  // symlink_status looks at the name itself, so even a leftover link in this place would count as
  // existing.
  EXPECT_FALSE(fs::exists(fs::symlink_status(Path("g/Thumbs"))));
  EXPECT_TRUE(fs::exists(Path("g/keep.txt")));
  EXPECT_EQ(Get("outside.txt"), "precious");
  EXPECT_TRUE(fs::exists(Path("a/b/c")));
  // A plain name that is missing is an error, unlike a pattern without matches.
  EXPECT_EQ(del(Path("g/Thumbs") + '\0'), static_cast<int>(ERROR_FILE_NOT_FOUND));
  // "*" never reaches "." or "..": the folder's own parent is left alone.
  EXPECT_EQ(del(Path("a/b/*") + '\0'), 0);
  EXPECT_TRUE(fs::exists(Path("a/b")));
  EXPECT_FALSE(fs::exists(Path("a/b/c")));
  EXPECT_TRUE(fs::exists(Path("file")));
  // This is the real root folder, so the call has to refuse it outright.
  EXPECT_EQ(del(std::string("/") + '\0'), static_cast<int>(ERROR_ACCESS_DENIED));
}

TEST_F(ShellFiles, DeleteIntoTrash) {
  const char* old = std::getenv("XDG_DATA_HOME");
  // The value is copied because setenv may invalidate the pointer from getenv. Afterwards old
  // serves only to tell whether the variable was set.
  const std::string saved = old ? old : "";
  ::setenv("XDG_DATA_HOME", Path("data").c_str(), 1);
  SHFILEOPSTRUCTA op{};
  op.wFunc = FO_DELETE;
  op.fFlags = FOF_SILENT | FOF_ALLOWUNDO;
  Put("my style.gkst", "one");
  // op.pFrom points into this string for both deletes, so it must not change or go away before the
  // second one.
  std::string from = Path("my style.gkst") + '\0';
  op.pFrom = from.c_str();
  EXPECT_EQ(SHFileOperation(&op), 0);
  Put("my style.gkst", "two");
  EXPECT_EQ(SHFileOperation(&op), 0);
  // The environment is restored before the checks, so an ASSERT that leaves the test early can't
  // leave it changed. A variable that was unset is removed, not set to empty.
  if (old) ::setenv("XDG_DATA_HOME", saved.c_str(), 1);
  else ::unsetenv("XDG_DATA_HOME");

  EXPECT_FALSE(fs::exists(Path("my style.gkst")));
  EXPECT_EQ(Get("data/Trash/files/my style.gkst"), "one");
  // The second item of the same name gets a number and doesn't overwrite the first. Its info
  // record below carries the same number.
  EXPECT_EQ(Get("data/Trash/files/my style.gkst.2"), "two");
  const std::string info = Get("data/Trash/info/my style.gkst.trashinfo");
  // rfind with position 0 can match only at the start, so this checks how the record begins.
  EXPECT_EQ(info.rfind("[Trash Info]\nPath=", 0), 0u) << info;
  // Only the space is written in its escaped form here, so the folder's own path is expected to
  // appear in the record unescaped.
  const std::string encoded = fs::path(Path("my%20style.gkst")).lexically_normal().string();
  EXPECT_NE(info.find("Path=" + encoded + "\n"), std::string::npos) << info;
  EXPECT_NE(info.find("\nDeletionDate=20"), std::string::npos) << info;
  EXPECT_TRUE(fs::exists(Path("data/Trash/info/my style.gkst.2.trashinfo")));

  // The record leads back: its Path, decoded, is where the item came from.
  const size_t at = info.find("Path=") + 5;
  const std::string original = gk::test::PercentDecoded(info.substr(at, info.find('\n', at) - at));
  EXPECT_EQ(original, fs::path(Path("my style.gkst")).lexically_normal().string());
  // Restoring is a plain rename, which works because the trash and the original place lie under
  // the same temporary folder.
  ASSERT_EQ(::rename(Path("data/Trash/files/my style.gkst").c_str(), original.c_str()), 0);
  EXPECT_EQ(Get("my style.gkst"), "one");
}

TEST_F(ShellFiles, CopyMoveAndRename) {
  fs::create_directories(Path("src/sub"));
  Put("src/a.jpg", "A");
  Put("src/b.jpg", "B");
  Put("src/sub/c.txt", "C");
  Put("outside.txt", "precious");
  fs::create_symlink(Path("outside.txt"), Path("src/link"));

  // A pattern goes into a folder that is made for it; a folder tree copies whole,
  // with the link as a link.
  EXPECT_EQ(Run(FO_COPY, Path("src/*.jpg"), Path("out/pics"), FOF_SILENT), 0);
  EXPECT_EQ(Get("out/pics/a.jpg"), "A");
  EXPECT_EQ(Get("out/pics/b.jpg"), "B");
  // The target doesn't exist yet, so the copy of src becomes tree itself, with sub directly below
  // it and not in tree/src.
  EXPECT_EQ(Run(FO_COPY, Path("src"), Path("tree"), FOF_SILENT), 0);
  EXPECT_EQ(Get("tree/sub/c.txt"), "C");
  EXPECT_TRUE(fs::is_symlink(Path("tree/link")));
  EXPECT_TRUE(fs::exists(Path("src/a.jpg")));

  // Without FOF_NOCONFIRMATION an existing file is kept, as if the user said No.
  Put("src/a.jpg", "A2");
  BOOL aborted = FALSE;
  // Skipping the file still returns 0. Only the aborted flag tells the caller that something was
  // left undone.
  EXPECT_EQ(Run(FO_COPY, Path("src/a.jpg"), Path("out/pics"), FOF_SILENT, &aborted), 0);
  EXPECT_TRUE(aborted);
  EXPECT_EQ(Get("out/pics/a.jpg"), "A");
  EXPECT_EQ(Run(FO_COPY, Path("src/a.jpg"), Path("out/pics"), FOF_SILENT | FOF_NOCONFIRMATION, &aborted), 0);
  EXPECT_FALSE(aborted);
  EXPECT_EQ(Get("out/pics/a.jpg"), "A2");

  // Moving two names into an existing folder merges; the sources go.
  EXPECT_EQ(Run(FO_MOVE, Path("src/b.jpg") + "|" + Path("src/sub"), Path("tree"), FOF_NOCONFIRMATION), 0);
  EXPECT_FALSE(fs::exists(Path("src/b.jpg")));
  EXPECT_FALSE(fs::exists(Path("src/sub")));
  EXPECT_EQ(Get("tree/b.jpg"), "B");

  // Refused: into its own tree, and renaming over a name.
  EXPECT_EQ(Run(FO_COPY, Path("tree"), Path("tree/sub"), FOF_NOCONFIRMATION), static_cast<int>(ERROR_INVALID_PARAMETER));
  EXPECT_EQ(Run(FO_COPY, Path("src/a.jpg"), Path("tree/sub"), FOF_NOCONFIRMATION), 0);  // into the folder
  EXPECT_EQ(Get("tree/sub/a.jpg"), "A2");
  Put("name.txt", "n");
  // FOF_NOCONFIRMATION lets copies and moves replace files, but a rename onto an existing name
  // fails even so.
  EXPECT_EQ(Run(FO_RENAME, Path("name.txt"), Path("outside.txt"), FOF_NOCONFIRMATION), static_cast<int>(ERROR_ALREADY_EXISTS));
  EXPECT_EQ(Get("outside.txt"), "precious");
  EXPECT_EQ(Run(FO_RENAME, Path("name.txt"), Path("new name.txt"), 0), 0);
  EXPECT_EQ(Get("new name.txt"), "n");
  EXPECT_EQ(Run(FO_MOVE, Path("missing"), Path("x"), 0), static_cast<int>(ERROR_FILE_NOT_FOUND));
  // The operations are numbered 1 to 4, so 7 is none of them.
  EXPECT_EQ(Run(7, Path("new name.txt"), "", 0), static_cast<int>(ERROR_INVALID_FUNCTION));
}

TEST_F(ShellFiles, FileIconsByKind) {
  fs::create_directory(Path("folder"));
  Put("photo.JPG", "");
  Put("notes.txt", "");
  struct Case {
    std::string path;
    UINT flags;
    int index;
  };
  // The upper-case extension still counts as a picture. Asking for the open icon makes a
  // difference for folders but not for files.
  const Case cases[] = {
      {Path("notes.txt"), SHGFI_ICON, gk::shell::kDocumentIconIndex},
      {Path("photo.JPG"), SHGFI_ICON | SHGFI_OPENICON, gk::shell::kPictureIconIndex},
      {Path("folder"), SHGFI_ICON, gk::shell::kFolderIconIndex},
      {Path("folder"), SHGFI_ICON | SHGFI_OPENICON, gk::shell::kOpenFolderIconIndex},
  };
  // One 128 by 32 image of 32-bit pixels. An icon's index picks its column, so a pixel row starts
  // at y * 128 + index * 32: row 1 of index 2 starts at 192.
  std::vector<uint32_t> strip(4 * 32 * 32);  // the four side by side, for a person to look at
  std::vector<HICON> seen;
  for (const Case& c : cases) {
    SHFILEINFOA info;
    ASSERT_NE(SHGetFileInfoA(c.path.c_str(), 0, &info, sizeof info, c.flags), 0u) << c.path;
    EXPECT_EQ(info.iIcon, c.index) << c.path;
    const auto icon = gk::gdi::LookupAs<gk::gdi::Icon>(info.hIcon);
    ASSERT_TRUE(icon);
    EXPECT_EQ(icon->width, 32);
    // Each kind must have its own handle, or two kinds would share one picture.
    for (HICON other : seen) EXPECT_NE(other, info.hIcon);
    seen.push_back(info.hIcon);
    for (int y = 0; y < 32; ++y)
      std::memcpy(&strip[static_cast<size_t>(y) * 128 + c.index * 32], icon->colour->Row(y), 32 * 4);
    // Destroying reports success, yet asking again must give the same handle, as checked below.
    EXPECT_TRUE(DestroyIcon(info.hIcon));  // shared: still there for the next caller
    SHFILEINFOA again;
    SHGetFileInfoA(c.path.c_str(), 0, &again, sizeof again, c.flags);
    EXPECT_EQ(again.hIcon, info.hIcon);
  }
  gk::test::WriteBgraPng(gk::test::PngOutputPath("shell-file-icons.png"), 128, 32,
                         reinterpret_cast<const uint8_t*>(strip.data()), 128 * 4, true);
  SHFILEINFOA info;
  EXPECT_EQ(SHGetFileInfoA(Path("missing").c_str(), 0, &info, sizeof info, SHGFI_ICON), 0u);
  // The file exists, but with no flags nothing is asked for, and the call returns 0 just as for a
  // missing file.
  EXPECT_EQ(SHGetFileInfoA(Path("notes.txt").c_str(), 0, &info, sizeof info, 0), 0u);
}

}  // namespace
