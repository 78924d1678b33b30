// The folder dialog driven by keys and mouse over a temporary home folder: a caller
// that subclasses it from the callback, adds a check box beside the tree and picks the
// start folder, the new dialog style with its edit box and "Создать папку", and the
// item-id lists.
#include "platform/dialogs/folderdialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/controls/tree.h"
#include "platform/dialogs/places.h"
#include "platform/gdi/look.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "tests/support/dialog_script.h"
#include "tests/support/golden.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

constexpr int kCheckId = 1911;

std::string Text(HWND hwnd) {
  char text[512] = {};
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// A list that gives no path turns into "(none)", so a failed expectation shows that text and the
// unset buffer is not read.
std::string PathOf(LPCITEMIDLIST list) {
  char path[MAX_PATH];
  return SHGetPathFromIDList(list, path) ? path : "(none)";
}

class FolderDialogTest : public gk::test::TempFolderTest {
 protected:
  FolderDialogTest() : TempFolderTest("gk-folderdlg") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    const char* home = std::getenv("HOME");
    // getenv may answer null, which a std::string cannot be built from; an unset HOME is kept as
    // an empty string.
    savedHome_ = home ? home : "";
    setenv("HOME", dir_.c_str(), 1);
    gk::dialogs::SetMountTable("");
    // The arrow keys below count on this tree: under Альбом come Зима and Лето, then Архив, then
    // Весна.
    for (const char* d : {"Альбом/Лето", "Альбом/Зима", "Архив/2019", "Весна"}) fs::create_directories(dir_ + "/" + d);
  }
  void TearDown() override {
    setenv("HOME", savedHome_.c_str(), 1);
    // The table is set by a free function and outlives the fixture, so a later test in the process
    // would otherwise work with the one from SetUp.
    gk::dialogs::SetMountTable("/proc/self/mounts");
    TempFolderTest::TearDown();
  }
  std::string savedHome_;
  DialogScript script_;
};

// What a caller like the program's folder picker does from the callback.
struct Caller {
  std::string start;
  bool includeSubfolders = false;  // read when OK is pressed
  std::vector<std::string> changes;
  WNDPROC dialogProc = nullptr;
  // A window procedure gets no user pointer, so Subclass reaches its Caller through this static.
  // It allows one such dialog at a time and must point to a live Caller while the dialog is open.
  static Caller* current;

  // The box is read before the command is passed on, because the dialog's own handling of OK
  // closes it and takes the child window away.
  static LRESULT Subclass(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_COMMAND && LOWORD(wParam) == IDOK)
      current->includeSubfolders = SendMessage(GetDlgItem(dlg, kCheckId), BM_GETCHECK, 0, 0) == BST_CHECKED;
    return CallWindowProc(current->dialogProc, dlg, message, wParam, lParam);
  }
  static int Callback(HWND dlg, UINT message, LPARAM lParam, LPARAM data) {
    auto* self = reinterpret_cast<Caller*>(data);
    if (message == BFFM_INITIALIZED) {
      // Set before the procedure is exchanged, since Subclass dereferences it for the first
      // message it gets.
      current = self;
      self->dialogProc = reinterpret_cast<WNDPROC>(
          SetWindowLongPtr(dlg, GWLP_WNDPROC, reinterpret_cast<LONG_PTR>(&Subclass)));
      RECT tree{}, ok{};
      GetWindowRect(GetDlgItem(dlg, kFolderDialogTree), &tree);
      GetWindowRect(GetDlgItem(dlg, IDOK), &ok);
      // The box starts at the tree's left edge in the row of OK and ends where OK begins: with the
      // tree at x 10 and OK at x 200 it is 190 wide. Window rectangles are in screen coordinates,
      // a child's position in client ones, hence the conversion.
      POINT a{tree.left, ok.top};
      ScreenToClient(dlg, &a);
      HWND box = CreateWindowEx(0, WC_BUTTON, "Включая подпапки", WS_CHILD | WS_VISIBLE | BS_AUTOCHECKBOX, a.x, a.y,
                                ok.left - tree.left, ok.bottom - ok.top, dlg,
                                reinterpret_cast<HMENU>(static_cast<LONG_PTR>(kCheckId)), nullptr, nullptr);
      SendMessage(box, WM_SETFONT, SendMessage(GetDlgItem(dlg, kFolderDialogTree), WM_GETFONT, 0, 0), FALSE);
      SendMessage(dlg, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>(self->start.c_str()));
    } else if (message == BFFM_SELCHANGED) {
      const std::string path = PathOf(reinterpret_cast<LPCITEMIDLIST>(lParam));
      self->changes.push_back(path);
      // The comparison is the flag itself: for dir_/Архив find succeeds, the flag is 0 and OK goes
      // grey.
      SendMessage(dlg, BFFM_ENABLEOK, 0, path.find("Архив") == std::string::npos);
      const std::string shown = gk::dialogs::DisplayPath(path);
      SendMessage(dlg, BFFM_SETSTATUSTEXT, 0, reinterpret_cast<LPARAM>(shown.c_str()));
    }
    return 0;
  }
};
Caller* Caller::current = nullptr;

TEST_F(FolderDialogTest, CallbackSelectsTheStartFolderAndACallerCheckBoxIsRead) {
  Caller caller;
  caller.start = dir_ + "/Альбом/Лето";
  std::string first, status;
  bool okEnabledOnArchive = true;
  // The steps are handed over before SHBrowseForFolder, which does not return until the dialog has
  // closed.
  script_.Run({
      [&](HWND dlg) {
        first = DialogScript::TreeSelection(GetDlgItem(dlg, kFolderDialogTree));
        DialogScript::Click(DialogScript::CentreOf(GetDlgItem(dlg, kCheckId)));
      },
      [&](HWND dlg) {
        EXPECT_TRUE(DialogScript::PictureInLook(dlg, gk::gdi::Look::kClassic, "dialogs/folder_browse.png"));
        // The click has moved the focus to the check box; without this the arrow key would not
        // reach the tree.
        SetFocus(GetDlgItem(dlg, kFolderDialogTree));
        DialogScript::Key(VK_DOWN);  // Лето is the last of Альбом: Архив follows
      },
      [&](HWND dlg) {
        okEnabledOnArchive = IsWindowEnabled(GetDlgItem(dlg, IDOK));
        status = Text(GetDlgItem(dlg, kFolderDialogStatus));
        // From Архив one step up is Лето, the next Зима. Leaving Архив also makes the callback
        // enable OK again before Return is pressed.
        DialogScript::Key(VK_UP);
        DialogScript::Key(VK_UP);  // Зима
      },
      [](HWND) { DialogScript::Key(VK_RETURN); },
  });
  char name[MAX_PATH] = {};
  BROWSEINFOA info{};
  info.hwndOwner = script_.owner;
  info.pszDisplayName = name;
  info.lpszTitle = "Добавление изображений";
  info.ulFlags = BIF_RETURNONLYFSDIRS | BIF_STATUSTEXT;
  info.lpfn = &Caller::Callback;
  info.lParam = reinterpret_cast<LPARAM>(&caller);
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  ASSERT_NE(chosen, nullptr);
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(PathOf(chosen), dir_ + "/Альбом/Зима");
  CoTaskMemFree(chosen);
  EXPECT_STREQ(name, "Зима");
  EXPECT_EQ(first, "Лето");
  EXPECT_TRUE(caller.includeSubfolders);
  EXPECT_FALSE(okEnabledOnArchive);
  EXPECT_EQ(status, "~/Архив");
  ASSERT_FALSE(caller.changes.empty());
  EXPECT_EQ(caller.changes.back(), dir_ + "/Альбом/Зима");
  EXPECT_EQ(GetDlgItem(script_.owner, kCheckId), nullptr);

  // Cancel: nothing, and the name buffer left alone.
  std::strcpy(name, "как было");
  script_.Run({[](HWND) { DialogScript::Key(VK_ESCAPE); }});
  EXPECT_EQ(SHBrowseForFolder(&info), nullptr);
  EXPECT_STREQ(name, "как было");
}

TEST_F(FolderDialogTest, NewStyleMakesAFolderAndTakesATypedPath) {
  std::string made;
  bool madeButton = false;
  script_.Run({
      [&](HWND dlg) {
        madeButton = GetDlgItem(dlg, kFolderDialogNewFolder) != nullptr;
        // No callback is set here, so the step itself selects the folder in which the button is to
        // make the new one.
        SendMessage(dlg, BFFM_SETSELECTION, TRUE, reinterpret_cast<LPARAM>((dir_ + "/Весна").c_str()));
        DialogScript::Click(DialogScript::CentreOf(GetDlgItem(dlg, kFolderDialogNewFolder)));
      },
      [&](HWND dlg) {
        made = DialogScript::TreeSelection(GetDlgItem(dlg, kFolderDialogTree));
        SetFocus(GetDlgItem(dlg, kFolderDialogEdit));
        // The ~ stands for HOME, which SetUp points at dir_, so the typed text ends as
        // dir_/Архив/2019.
        DialogScript::Type("~/Архив/2019");
        DialogScript::Key(VK_RETURN);
      },
  });
  BROWSEINFOA info{};
  info.hwndOwner = script_.owner;
  info.ulFlags = BIF_USENEWUI | BIF_RETURNONLYFSDIRS;
  LPITEMIDLIST chosen = SHBrowseForFolder(&info);
  ASSERT_NE(chosen, nullptr);
  EXPECT_EQ(PathOf(chosen), dir_ + "/Архив/2019");
  CoTaskMemFree(chosen);
  EXPECT_TRUE(madeButton);
  EXPECT_EQ(made, "Новая папка");
  EXPECT_TRUE(fs::is_directory(dir_ + "/Весна/Новая папка"));

  // Item-id lists: a path that does not fit MAX_PATH and a block that is not one give nothing.
  LPITEMIDLIST longList = ILCreateFromPath(("/" + std::string(300, 'x')).c_str());
  // The slash and 300 letters exceed MAX_PATH, which is 260. The buffer starts as "x" so that the
  // empty text afterwards shows that the failing call cleared it.
  char path[MAX_PATH] = "x";
  EXPECT_FALSE(SHGetPathFromIDList(longList, path));
  EXPECT_STREQ(path, "");
  CoTaskMemFree(longList);
  EXPECT_EQ(ILCreateFromPath("relative"), nullptr);
  int notAList[4] = {};
  EXPECT_FALSE(SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(notAList), path));
}

}  // namespace
