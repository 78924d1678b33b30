// The folder picker over the folder dialog, driven by keys and mouse over a temporary
// home folder, and the link opener with a recording xdg-open.
#include "controls/FolderBrowser.h"
#include "controls/UrlOpener.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/controls/tree.h"
#include "platform/dialogs/folderdialog.h"
#include "platform/dialogs/places.h"
#include "platform/gdi/look.h"
#include "platform/registry/registry.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "tests/support/dialog_script.h"
#include "tests/support/golden.h"
#include "tests/support/registry_home.h"
#include "tests/support/shell_tools.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

// Converts each corner on its own from screen to client coordinates of the dialog, so that
// controls can be compared with one another wherever the dialog opens. It has to be called while
// the dialog is open.
RECT ClientRectOf(HWND dlg, int id) {
  RECT r{};
  GetWindowRect(GetDlgItem(dlg, id), &r);
  POINT a{r.left, r.top}, b{r.right, r.bottom};
  ScreenToClient(dlg, &a);
  ScreenToClient(dlg, &b);
  return RECT{a.x, a.y, b.x, b.y};
}

class FolderPickerTest : public gk::test::RegistryHomeTest {
 protected:
  FolderPickerTest() : RegistryHomeTest("gk-picker") {}
  void SetUp() override {
    RegistryHomeTest::SetUp();
    // An unset HOME is kept as an empty string, because a std::string cannot be built from a null
    // pointer.
    const char* home = std::getenv("HOME");
    savedHome_ = home ? home : "";
    setenv("HOME", home_.c_str(), 1);
    // Replaces the machine's real mounts for the length of the test; TearDown puts
    // /proc/self/mounts back.
    gk::dialogs::SetMountTable("");
    // create_directories makes the parent Альбом as well. Зима and Лето have to be siblings, since
    // the first test steps from one to the other with a single Up.
    for (const char* d : {"Альбом/Лето", "Альбом/Зима", "Архив"}) fs::create_directories(home_ + "/" + d);
  }
  void TearDown() override {
    setenv("HOME", savedHome_.c_str(), 1);
    gk::dialogs::SetMountTable("/proc/self/mounts");
    RegistryHomeTest::TearDown();
  }
  std::string savedHome_;
};

// Each Run hands over its steps before Browse blocks in the dialog, and the steps then run inside
// that call. They save what they see in locals captured by reference, which are checked once
// Browse has returned. One picker serves all three dialogs, so the flag set by the first carries
// into the second.
TEST_F(FolderPickerTest, StartsAtTheFolderAndReturnsTheChoiceWithItsCheckBox) {
  DialogScript script;
  CFolderBrowser picker;
  CString path = (home_ + "/Альбом/Лето").c_str();
  std::string start;
  RECT box{}, tree{}, ok{};
  // Starts as the opposite of what is expected, so a first step that never ran would fail the
  // check below.
  bool ticked = true;
  script.Run({
      [&](HWND dlg) {
        start = DialogScript::TreeSelection(GetDlgItem(dlg, kFolderDialogTree));
        box = ClientRectOf(dlg, CFolderBrowser::kSubfoldersCheckId);
        tree = ClientRectOf(dlg, kFolderDialogTree);
        ok = ClientRectOf(dlg, IDOK);
        ticked = IsDlgButtonChecked(dlg, CFolderBrowser::kSubfoldersCheckId) == BST_CHECKED;
        // Clicked last, after the box's first state and the rectangles have been read. This click
        // is what makes GetIncludeSubfolders true after OK.
        DialogScript::Click(DialogScript::CentreOf(GetDlgItem(dlg, CFolderBrowser::kSubfoldersCheckId)));
      },
      [&](HWND dlg) {
        EXPECT_TRUE(DialogScript::PictureInLook(dlg, gk::gdi::Look::kFlat, "controls/folder-picker-flat.png"));
        // Keys go to the window with the focus, so the tree needs it back after the click on the
        // check box.
        SetFocus(GetDlgItem(dlg, kFolderDialogTree));
        DialogScript::Key(VK_UP);  // Зима
        DialogScript::Key(VK_RETURN);
      },
  });
  // The path goes both ways: it names the folder to start at and receives the one chosen.
  ASSERT_TRUE(picker.Browse(CWnd::FromHandle(script.owner), path, "Добавление изображений",
                            CFolderBrowser::kModeSubfolders));
  EXPECT_FALSE(script.ranOut);
  EXPECT_EQ(std::string(path), home_ + "/Альбом/Зима");
  EXPECT_TRUE(picker.GetIncludeSubfolders());
  EXPECT_EQ(start, "Лето");
  EXPECT_FALSE(ticked);
  // From the tree's left edge to OK, on OK's row and as high.
  EXPECT_EQ(box.left, tree.left);
  EXPECT_EQ(box.right, ok.left);
  EXPECT_EQ(box.top, ok.top);
  EXPECT_EQ(box.bottom, ok.bottom);
  EXPECT_EQ(picker.GetSafeHwnd(), nullptr);  // let go with the dialog

  // Cancel: the path and the flag stay; the box showed the flag. Tab reaches the box
  // right after the tree, Space unticks it.
  HWND tabbed = nullptr, boxWindow = nullptr;
  bool stillTicked = true;
  script.Run({
      [&](HWND dlg) {
        // The first dialog left this variable false, so true here can only come from the box
        // showing the kept flag.
        ticked = IsDlgButtonChecked(dlg, CFolderBrowser::kSubfoldersCheckId) == BST_CHECKED;
        boxWindow = GetDlgItem(dlg, CFolderBrowser::kSubfoldersCheckId);
        SetFocus(GetDlgItem(dlg, kFolderDialogTree));
        DialogScript::Key(VK_TAB);
      },
      [&](HWND) {
        // The focus is read one step after Tab was sent, when the dialog has had its turn to
        // handle the key. Space then goes to whatever has the focus, so it unticks the box only if
        // Tab got there.
        tabbed = GetFocus();
        DialogScript::Key(VK_SPACE);
      },
      [&](HWND dlg) {
        stillTicked = IsDlgButtonChecked(dlg, CFolderBrowser::kSubfoldersCheckId) == BST_CHECKED;
        DialogScript::Key(VK_ESCAPE);
      },
  });
  EXPECT_FALSE(picker.Browse(CWnd::FromHandle(script.owner), path, "Добавление изображений",
                             CFolderBrowser::kModeSubfolders));
  EXPECT_TRUE(ticked);
  EXPECT_EQ(tabbed, boxWindow);
  EXPECT_FALSE(stillTicked);
  EXPECT_EQ(std::string(path), home_ + "/Альбом/Зима");
  EXPECT_TRUE(picker.GetIncludeSubfolders());

  // Mode 4: the new style with an edit box, and no check box.
  bool edit = false, check = true;
  // Both flags start as the opposite of the expected result. Enter without moving the selection
  // has to return the start folder itself.
  script.Run({[&](HWND dlg) {
    edit = GetDlgItem(dlg, kFolderDialogEdit) != nullptr;
    check = GetDlgItem(dlg, CFolderBrowser::kSubfoldersCheckId) != nullptr;
    DialogScript::Key(VK_RETURN);
  }});
  path = (home_ + "/Архив").c_str();
  ASSERT_TRUE(picker.Browse(CWnd::FromHandle(script.owner), path, "Папка", CFolderBrowser::kModeEditBox));
  EXPECT_EQ(std::string(path), home_ + "/Архив");
  EXPECT_TRUE(edit);
  EXPECT_FALSE(check);
}

class UrlOpenerTest : public gk::test::RegistryHomeTest {
 protected:
  UrlOpenerTest() : RegistryHomeTest("gk-urlopener") {}
  void SetUp() override {
    RegistryHomeTest::SetUp();
    tools_.Add("xdg-open");
  }
  // The ASSERT macros return from the function they are in, which is why this one is void. A
  // failure here ends only the helper, and the calling test goes on.
  static void SetBrowserCommand(const char* command) {
    HKEY key = nullptr;
    ASSERT_EQ(RegCreateKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, nullptr, REG_OPTION_NON_VOLATILE,
                              KEY_READ | KEY_SET_VALUE, nullptr, &key, nullptr),
              ERROR_SUCCESS);
    // The null name writes the key's default value, and the size counts the closing zero that a
    // REG_SZ value carries.
    ASSERT_EQ(RegSetValueExA(key, nullptr, 0, REG_SZ, reinterpret_cast<const BYTE*>(command),
                             static_cast<DWORD>(std::strlen(command) + 1)),
              ERROR_SUCCESS);
    RegCloseKey(key);
  }
  gk::test::RecordingTools tools_;
};

// The link holds blanks, both kinds of quotes and a word that looks like an option. Splitting it
// at blanks or passing it through a shell unquoted would give several arguments or altered text.
TEST_F(UrlOpenerTest, LinksReachTheLauncherAsOneArgument) {
  const std::string link = "https://example.org/a b/\"quoted\" 'x' --help";
  const std::string mail = "MAILTO:Иван Петров <ivan@example.org>";
  CUrlOpener opener;
  opener.Open(link.c_str(), FALSE);
  opener.Open(link.c_str(), TRUE);  // through the desktop's browser command, xdg-open "%1"
  opener.Open(mail.c_str(), TRUE);  // mail links always open with "open"
  const auto calls = tools_.CallsOnceThere("xdg-open", 3);
  // Stops the test before calls[0] to calls[2] are read from a shorter list.
  ASSERT_EQ(calls.size(), 3u);
  EXPECT_EQ(calls[0], std::vector<std::string>{link});
  EXPECT_EQ(calls[1], std::vector<std::string>{link});
  EXPECT_EQ(calls[2], std::vector<std::string>{mail});
}

// A quoted path ends at its closing quote. An unquoted one ends at the first blank after the last
// backslash, so the blank in "Program Files" does not cut it. The last case has neither a leading
// quote nor a backslash and comes back whole, arguments included.
TEST_F(UrlOpenerTest, BrowserCommandIsCutToItsProgram) {
  struct Case { const char* stored; const char* program; };
  const Case cases[] = {
      {"\"C:\\Program Files\\Browser\\browser.exe\"", "C:\\Program Files\\Browser\\browser.exe"},
      {"  \"/opt/browser/run\" -url \"%1\"", "/opt/browser/run"},  // the quote that closes the path
      {"C:\\Apps\\browser.exe -nohome \"%1\"", "C:\\Apps\\browser.exe"},
      {"C:\\Program Files\\B\\b.exe", "C:\\Program Files\\B\\b.exe"},  // no blank after the last backslash
      {"xdg-open \"%1\"", "xdg-open \"%1\""},
  };
  for (const Case& c : cases) {
    SetBrowserCommand(c.stored);
    // A new opener for each case, because the second call on the same one is expected to answer
    // from its cache and would not show a changed registry value.
    CUrlOpener opener;
    EXPECT_EQ(std::string(opener.GetBrowserCommand()), c.program) << c.stored;
    EXPECT_EQ(std::string(opener.GetBrowserCommand()), c.program) << "cached: " << c.stored;
  }
}

}  // namespace
