// CFileDialog over our open dialog: a multiple choice of 200 files through a 32 KB
// buffer of the caller's, the same choice refused by the object's own small buffer,
// and the parts of a single file's path.
#include "platform/afx/filedialog.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs/places.h"
#include "tests/support/dialog_script.h"
#include "tests/support/temp_folder.h"

namespace {

using gk::test::DialogScript;

constexpr DWORD kFlags = OFN_HIDEREADONLY | OFN_ALLOWMULTISELECT | OFN_FILEMUSTEXIST | OFN_NOCHANGEDIR;
// Pairs of label and patterns, closed by a double bar. The first pair is in force at the start,
// which keeps notes.txt out of the list.
constexpr char kFilter[] = "Изображения|*.jpg;*.png|Все файлы|*.*||";

// Fills a temporary folder with 200 pictures and one text file, and fixes the file chooser and
// mount table so that the desktop and its drives do not affect the outcome. TearDown puts both
// settings back.
class AfxFileDialogTest : public gk::test::TempFolderTest {
 protected:
  AfxFileDialogTest() : TempFolderTest("gk-afxfiledlg") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    gk::dialogs::SetFileChooser(gk::dialogs::FileChooser::kBuiltin);
    gk::dialogs::SetMountTable("");
    for (int i = 0; i < 200; ++i) {
      char name[64];
      // Three digits with leading zeros make the order by name equal the order of creation, so
      // results can be compared index by index. The space and the two-byte letters test how names
      // are separated and measured.
      std::snprintf(name, sizeof name, "снимок %03d.jpg", i);
      names_.push_back(name);
      std::ofstream(Path(name)) << "x";
    }
    std::ofstream(Path("notes.txt")) << "не картинка";
  }
  void TearDown() override {
    gk::dialogs::SetFileChooser(gk::dialogs::FileChooser::kAuto);
    gk::dialogs::SetMountTable("/proc/self/mounts");
    TempFolderTest::TearDown();
  }
  // Every file the list shows, then OK (the keys arrive after the step).
  static std::vector<DialogScript::Step> ChooseAll() {
    // Two steps are needed because keys are handled after a step returns: moving the focus within
    // the first would send Ctrl+A to the name field instead of the list.
    return {[](HWND dlg) {
              SetFocus(GetDlgItem(dlg, kFileDialogList));
              DialogScript::Chord(VK_CONTROL, 'A');
            },
            [](HWND dlg) {
              SetFocus(GetDlgItem(dlg, kFileDialogName));
              DialogScript::Key(VK_RETURN);
            }};
  }
  std::vector<std::string> names_;
  DialogScript script_;
};

TEST_F(AfxFileDialogTest, TwoHundredFilesComeBackInFull) {
  CFileDialog dialog(TRUE, nullptr, nullptr, kFlags, kFilter, CWnd::FromHandle(script_.owner));
  // Each name takes 20 bytes and a terminating zero, so 200 of them need 4200 bytes besides the
  // folder. That fits here but not into MAX_PATH. The zero at the start means no suggested name,
  // and the buffer must live until the paths have been read.
  std::vector<char> buffer(32768, 0);
  dialog.m_ofn.lpstrFile = buffer.data();
  dialog.m_ofn.nMaxFile = static_cast<DWORD>(buffer.size());
  dialog.m_ofn.lpstrInitialDir = dir_.c_str();
  // The script is set up before DoModal, which does not return until the dialog has closed.
  script_.Run(ChooseAll());
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_FALSE(script_.ranOut);
  std::vector<std::string> paths;
  for (POSITION pos = dialog.GetStartPosition(); pos;) paths.push_back(std::string(dialog.GetNextPathName(pos)));
  ASSERT_EQ(paths.size(), names_.size());
  for (size_t i = 0; i < names_.size(); ++i) EXPECT_EQ(paths[i], dir_ + "/" + names_[i]);
  EXPECT_EQ(std::string(dialog.GetPathName()), dir_);  // the folder
  EXPECT_EQ(dialog.m_ofn.nFilterIndex, 1u);

  // The object's own buffer of MAX_PATH bytes cannot take them.
  CFileDialog small(TRUE, nullptr, nullptr, kFlags, kFilter, CWnd::FromHandle(script_.owner));
  small.m_ofn.lpstrInitialDir = dir_.c_str();
  script_.Run(ChooseAll());
  EXPECT_EQ(small.DoModal(), IDCANCEL);
  // DoModal answers IDCANCEL for a failure as well as for a real cancel; only the extended error
  // tells them apart.
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
}

TEST_F(AfxFileDialogTest, OneFileAndItsParts) {
  // FALSE makes this a save dialog. The file exists already, but without OFN_OVERWRITEPROMPT no
  // question comes up that the script would have to answer.
  CFileDialog dialog(FALSE, "jpg", "снимок 007", OFN_HIDEREADONLY | OFN_NOCHANGEDIR, kFilter,
                     CWnd::FromHandle(script_.owner));
  dialog.m_ofn.lpstrInitialDir = dir_.c_str();
  script_.Run({[](HWND dlg) {
    SetFocus(GetDlgItem(dlg, kFileDialogName));
    DialogScript::Key(VK_RETURN);  // the name the constructor gave, with the filter's extension
  }});
  ASSERT_EQ(dialog.DoModal(), IDOK);
  EXPECT_EQ(std::string(dialog.GetPathName()), dir_ + "/снимок 007.jpg");
  EXPECT_EQ(std::string(dialog.GetFileName()), "снимок 007.jpg");
  EXPECT_EQ(std::string(dialog.GetFileExt()), "jpg");
  EXPECT_EQ(std::string(dialog.GetFileTitle()), "снимок 007");
  EXPECT_FALSE(dialog.GetReadOnlyPref());
  // A single choice is walked like a multiple one: the first step gives the full path and sets the
  // position to null.
  POSITION pos = dialog.GetStartPosition();
  EXPECT_EQ(std::string(dialog.GetNextPathName(pos)), dir_ + "/снимок 007.jpg");
  EXPECT_EQ(pos, nullptr);

  // Cancel: nothing to walk.
  CFileDialog empty(TRUE, nullptr, nullptr, kFlags, kFilter, CWnd::FromHandle(script_.owner));
  script_.Run({[](HWND) { DialogScript::Key(VK_ESCAPE); }});
  EXPECT_EQ(empty.DoModal(), IDCANCEL);
  EXPECT_EQ(empty.GetStartPosition(), nullptr);
}

}  // namespace
