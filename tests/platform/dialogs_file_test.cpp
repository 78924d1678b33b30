// The open and save dialogs driven by keys and mouse over a temporary home folder, and
// the same call answered by a stand-in file-chooser portal on a private session bus.
#include "platform/dialogs/filedialog.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/dialogs/filelist.h"
#include "platform/dialogs/places.h"
#include "platform/dialogs/portal.h"
#include "platform/gdi/look.h"
#include "platform/user/paint.h"
#include "platform/user/messagebox.h"
#include "platform/user/surface.h"
#include "tests/support/dialog_script.h"
#include "tests/platform/portal_standin.h"
#include "tests/support/golden.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using gk::test::DialogScript;

// The buffer's strings up to the double zero.
std::vector<std::string> Strings(const char* buffer) {
  // Several strings lie one after another, each with its own zero, and an empty one ends the list:
  // "dir\0a.jpg\0\0" gives two entries. The buffer must end this way, or the loop would read past
  // it.
  std::vector<std::string> out;
  for (const char* p = buffer; *p; p += std::strlen(p) + 1) out.push_back(p);
  return out;
}

// Text beyond 511 bytes is cut off to leave room for the final zero.
std::string Text(HWND hwnd) {
  char text[512] = {};
  GetWindowText(hwnd, text, sizeof text);
  return text;
}

// The names come in the order of the rows on screen, so an index into the result is also a row
// number. A control without a FileList gives an empty result.
std::vector<std::string> ListNames(HWND dlg) {
  std::vector<std::string> names;
  const gk::dialogs::FileList* list = gk::dialogs::FileList::Of(GetDlgItem(dlg, kFileDialogList));
  for (int i = 0; list && i < list->Count(); ++i) names.push_back(list->Row(i).cells[0]);
  return names;
}

// Labels and patterns alternate, each ended by a zero, and the literal's own zero after the last
// one closes the list. The first pattern list ends in a semicolon, so the dialog has to cope with
// an empty last entry.
constexpr char kFilter[] = "Изображения\0*.jpg;*.png;\0PNG\0*.png\0Все файлы\0*.*\0";

// The dialogs depend on state of the whole process: environment, current folder, time zone,
// chooser and mount table. SetUp pins each of them over a temporary home, and TearDown puts them
// back.
class FileDialogTest : public gk::test::TempFolderTest {
 protected:
  FileDialogTest() : TempFolderTest("gk-filedlg") {}
  void SetUp() override {
    TempFolderTest::SetUp();
    saved_ = fs::current_path();
    // The old values have to be recorded before the setenv calls below, or TearDown would restore
    // the test's own values.
    keep("HOME");
    keep("XDG_CONFIG_HOME");
    keep("TZ");
    keep("GK_FILE_CHOOSER");
    setenv("HOME", dir_.c_str(), 1);
    setenv("XDG_CONFIG_HOME", (dir_ + "/.config").c_str(), 1);
    setenv("TZ", "UTC", 1);
    // The C library takes up the changed TZ here.
    tzset();
    unsetenv("GK_FILE_CHOOSER");
    gk::dialogs::SetFileChooser(gk::dialogs::FileChooser::kBuiltin);
    pictures_ = dir_ + "/Pictures";
    // Parent folders are made as needed, so the first entry also creates Pictures.
    for (const char* d : {"Pictures/Архив", "Desktop", ".config"}) fs::create_directories(dir_ + "/" + d);
    // The sizes are all different, which gives sorting by size a single right answer. c.txt
    // matches neither of the first two filters, so it can be reached by typing its name but is not
    // listed under them.
    const std::pair<const char*, size_t> files[] = {
        {"a.jpg", 100}, {"b.png", 3000}, {"c.txt", 10}, {"Лето.jpg", 2'500'000}, {"Архив/d.png", 5}};
    time_t when = 1714564800;  // 1 May 2024 12:00 UTC
    for (auto [name, size] : files) {
      const std::string path = pictures_ + "/" + name;
      std::ofstream(path) << std::string(size, 'x');
      // The first time is that of access, the second that of modification. The stream above is
      // already closed, so no later write can disturb them. Each file is 25 hours newer than the
      // one before: a.jpg 1 May 12:00, b.png 2 May 13:00.
      const timespec times[2] = {{when, 0}, {when, 0}};
      utimensat(AT_FDCWD, path.c_str(), times, 0);
      when += 86400 + 3600;
    }
    // Creating a file changes the modification time of its folder, so the folders get their times
    // after all the files are in place: 6 May 17:00.
    for (const char* d : {"Pictures/Архив", "Pictures"}) {
      const timespec times[2] = {{when, 0}, {when, 0}};
      utimensat(AT_FDCWD, (dir_ + "/" + d).c_str(), times, 0);
    }
    gk::dialogs::SetMountTable("");  // no volumes: the places are the same on every machine
    gk::DefaultMessageBoxRecorder().Clear();
  }
  void TearDown() override {
    gk::dialogs::SetMountTable("/proc/self/mounts");
    // A test may have left the current folder inside the temporary one, so it is changed back
    // before the base class tears that down.
    fs::current_path(saved_);
    // A variable that was not set is removed again and not set to an empty string, since programs
    // can tell the two apart.
    for (auto& [name, value] : env_) {
      if (value.first) setenv(name.c_str(), value.second.c_str(), 1);
      else unsetenv(name.c_str());
    }
    tzset();
    gk::dialogs::SetFileChooser(gk::dialogs::FileChooser::kAuto);
    gk::DefaultMessageBoxRecorder().Clear();
    TempFolderTest::TearDown();
  }
  // The value is copied, because the pointer from getenv may not survive a later setenv. A null
  // pointer must not reach std::string, so an unset name is stored as false with an empty text.
  void keep(const char* name) {
    const char* v = std::getenv(name);
    env_.push_back({name, {v != nullptr, v ? v : ""}});
  }
  // The structure only borrows its pointers: the buffer belongs to the caller, and the folder
  // points into pictures_, which must not change while the structure is in use. What the buffer
  // holds at the call is the proposed name.
  OPENFILENAMEA Open(DWORD flags, char* buffer, DWORD size) {
    OPENFILENAMEA ofn{};
    ofn.lStructSize = sizeof ofn;
    ofn.hwndOwner = script_.owner;
    ofn.lpstrFilter = kFilter;
    ofn.nFilterIndex = 1;
    ofn.lpstrFile = buffer;
    ofn.nMaxFile = size;
    ofn.lpstrInitialDir = pictures_.c_str();
    ofn.Flags = flags;
    return ofn;
  }
  static HWND Item(HWND dlg, int id) { return GetDlgItem(dlg, id); }
  // Types into the name box and presses Enter.
  static DialogScript::Step TypeName(const std::string& text) {
    // The text is captured by value because the step runs after this function has returned. Other
    // steps also call the result at once, as TypeName("x")(dlg).
    return [text](HWND dlg) {
      SetFocus(Item(dlg, kFileDialogName));
      DialogScript::Type(text);
      DialogScript::Key(VK_RETURN);
    };
  }
  static POINT RowCentre(HWND dlg, const std::string& name) {
    const gk::dialogs::FileList* list = gk::dialogs::FileList::Of(Item(dlg, kFileDialogList));
    const std::vector<std::string> names = ListNames(dlg);
    // The position in the list of names serves as the row number. The resulting point goes
    // straight to Click.
    const auto it = std::find(names.begin(), names.end(), name);
    EXPECT_NE(it, names.end()) << name;
    return DialogScript::Centre(list->RowRect(static_cast<int>(it - names.begin())));
  }

  DialogScript script_;
  std::string pictures_;
  fs::path saved_;
  // Each entry holds the name, whether it was set, and its value.
  std::vector<std::pair<std::string, std::pair<bool, std::string>>> env_;
};

// OFN_EXPLORER makes a multiple choice come back as zero-separated strings; the older style
// separates them with spaces.
constexpr DWORD kMulti = OFN_ALLOWMULTISELECT | OFN_EXPLORER | OFN_FILEMUSTEXIST | OFN_HIDEREADONLY;

TEST_F(FileDialogTest, SeveralFilesByMouseFillALargeBufferAndOverflowASmallOne) {
  std::vector<std::string> seen;
  // Click a.jpg, Ctrl+click b.png, then OK.
  auto pick = [&](HWND dlg) {
    seen = ListNames(dlg);
    DialogScript::Click(RowCentre(dlg, "a.jpg"));
    DialogScript::Click(RowCentre(dlg, "b.png"), true);
  };
  auto ok = [](HWND dlg) { DialogScript::Click(DialogScript::CentreOf(Item(dlg, IDOK))); };
  std::string name;
  // The name box is read in the second step, when both clicks have been handled, and before OK
  // closes the dialog.
  script_.Run({pick, [&](HWND dlg) { name = Text(Item(dlg, kFileDialogName)); ok(dlg); }});
  // The filler is not zero, so the double zero that Strings relies on has to be written by the
  // dialog. The first byte is cleared to propose no name.
  std::vector<char> large(32768, '\x7F');
  large[0] = 0;
  OPENFILENAMEA ofn = Open(kMulti, large.data(), static_cast<DWORD>(large.size()));
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_FALSE(script_.ranOut);
  // Folders first, then the files the first filter shows, by name.
  EXPECT_EQ(seen, (std::vector<std::string>{"Архив", "a.jpg", "b.png", "Лето.jpg"}));
  EXPECT_EQ(name, "\"a.jpg\" \"b.png\"");
  EXPECT_EQ(Strings(large.data()), (std::vector<std::string>{pictures_, "a.jpg", "b.png"}));
  // The offset leads to the first file name, past the folder and its zero. For the single file
  // further down it is the same number, with a slash in place of the zero.
  EXPECT_EQ(ofn.nFileOffset, pictures_.size() + 1);
  EXPECT_EQ(ofn.nFilterIndex, 1u);
  EXPECT_EQ(fs::current_path(), fs::path(pictures_));  // OK makes it the current folder
  EXPECT_EQ(CommDlgExtendedError(), 0u);

  // The same choice into 20 bytes: refused, with the size needed in the first two bytes.
  fs::current_path(saved_);
  script_.Run({TypeName("\"a.jpg\" \"Лето.jpg\"")});
  char small[20] = {};
  ofn = Open(kMulti | OFN_NOCHANGEDIR, small, sizeof small);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), FNERR_BUFFERTOOSMALL);
  // The folder and its zero, "a.jpg" with its zero (6), "Лето.jpg" with its zero (13), and the
  // closing zero: for a folder of 30 bytes, 51.
  const size_t needed = pictures_.size() + 1 + 6 + 13 + 1;  // "Лето.jpg" is 12 bytes
  // The size is stored low byte first. The casts keep a byte of 0x80 or more from turning
  // negative.
  EXPECT_EQ(static_cast<unsigned char>(small[0]) | static_cast<unsigned char>(small[1]) << 8, needed);
  EXPECT_EQ(fs::current_path(), saved_);

  // One file in the multi-select dialog comes back as its full path.
  script_.Run({TypeName("b.png")});
  // The buffer still holds the earlier choice, which would otherwise be taken as the proposed
  // name.
  large[0] = 0;
  ofn = Open(kMulti | OFN_NOCHANGEDIR, large.data(), static_cast<DWORD>(large.size()));
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(std::string(large.data()), pictures_ + "/b.png");
  EXPECT_EQ(ofn.nFileOffset, pictures_.size() + 1);
  // The extension's offset points just after the dot.
  EXPECT_EQ(std::string(large.data() + ofn.nFileExtension), "png");
  EXPECT_EQ(fs::current_path(), saved_);
}

TEST_F(FileDialogTest, MissingFileIsRefusedAndTypedPathsFoldersAndPatternsAreFollowed) {
  std::vector<std::string> afterPattern, afterFolder, afterUp;
  std::string pathText;
  script_.Run({
      TypeName("нет.jpg"),  // refused: the dialog stays
      TypeName("*.png"),    // a pattern: only those are shown
      [&](HWND dlg) {
        // The pattern applies to files; the folder stays in the list so that one can still move
        // about.
        afterPattern = ListNames(dlg);
        TypeName("~/Pictures/Архив")(dlg);  // a typed folder is opened
      },
      [&](HWND dlg) {
        afterFolder = ListNames(dlg);
        pathText = Text(Item(dlg, kFileDialogPath));
        // Backspace goes up a folder when the list has the focus; in the name box it would edit
        // the text.
        SetFocus(Item(dlg, kFileDialogList));
        DialogScript::Key(VK_BACK);  // up again
      },
      [&](HWND dlg) {
        afterUp = ListNames(dlg);
        // The path is taken from the folder shown, Pictures, and comes back without its dots.
        // c.txt is accepted although the pattern *.png is still in force.
        TypeName("../Pictures/./c.txt")(dlg);
      },
  });
  char buffer[1024] = {};
  OPENFILENAMEA ofn = Open(OFN_FILEMUSTEXIST | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, buffer, sizeof buffer);
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(std::string(buffer), pictures_ + "/c.txt");
  const auto boxes = gk::DefaultMessageBoxRecorder().Entries();
  // Just the missing file raised a box; the pattern, the folder and the last path did not.
  ASSERT_EQ(boxes.size(), 1u);
  EXPECT_EQ(boxes[0].text, "нет.jpg\nФайл не найден.\nПроверьте правильность указанного имени файла.");
  EXPECT_EQ(afterPattern, (std::vector<std::string>{"Архив", "b.png"}));
  EXPECT_EQ(afterFolder, (std::vector<std::string>{"d.png"}));  // the pattern still holds
  EXPECT_EQ(pathText, "~/Pictures/Архив");
  EXPECT_EQ(afterUp.front(), "Архив");

  // Cancel: FALSE, no error, the buffer as it was.
  std::strcpy(buffer, "keep");
  script_.Run({[](HWND) { DialogScript::Key(VK_ESCAPE); }});
  ofn = Open(OFN_FILEMUSTEXIST, buffer, sizeof buffer);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  // Cancelling and failing both return FALSE, and zero here is what tells them apart.
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(buffer, "keep");
}

TEST_F(FileDialogTest, SaveAsksBeforeReplacingAndAddsTheFilterExtension) {
  // One answer is queued for two questions. The first box takes No; the second finds the queue
  // empty and is answered Yes, as the check of boxes[1] shows.
  gk::DefaultMessageBoxRecorder().QueueAnswer(IDNO);
  script_.Run({TypeName("a"), TypeName("a")});  // a.jpg exists: No keeps the dialog, Yes takes it
  char buffer[512] = "начальное";
  OPENFILENAMEA ofn = Open(OFN_OVERWRITEPROMPT | OFN_HIDEREADONLY | OFN_NOCHANGEDIR, buffer, sizeof buffer);
  ofn.lpstrFilter = "JPEG\0*.jpg\0BMP\0*.bmp\0";
  ofn.lpstrDefExt = "jpg";
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(std::string(buffer), pictures_ + "/a.jpg");
  const auto boxes = gk::DefaultMessageBoxRecorder().Entries();
  ASSERT_EQ(boxes.size(), 2u);
  EXPECT_EQ(boxes[0].text, "a.jpg уже существует.\nВы хотите заменить его?");
  EXPECT_EQ(boxes[0].type, static_cast<UINT>(MB_YESNO | MB_ICONEXCLAMATION));
  EXPECT_EQ(boxes[1].answer, IDYES);
  // The flag reports an extension other than lpstrDefExt. Here both are jpg; in the second half
  // .bmp sets it.
  EXPECT_FALSE(ofn.Flags & OFN_EXTENSIONDIFFERENT);

  // The second filter picked from the dropped list: its extension, its index.
  std::string initialName;
  bool dropped = false, closed = false;
  auto chooser = [](HWND dlg) { return gk::dialogs::FileList::Of(Item(dlg, kFileDialogType)); };
  script_.Run({[&](HWND dlg) {
                 initialName = Text(Item(dlg, kFileDialogName));
                 DialogScript::Click(DialogScript::CentreOf(Item(dlg, kFileDialogType)));
               },
               [&](HWND dlg) {
                 // The dropped list is a window of its own and also a FileList, so its rows are
                 // found in the same way. Row 1 counts from 0, which makes it filter index 2.
                 HWND list = chooser(dlg)->DroppedList();
                 dropped = list != nullptr;
                 if (list) DialogScript::Click(DialogScript::Centre(gk::dialogs::FileList::Of(list)->RowRect(1)));
               },
               [&](HWND dlg) {
                 closed = chooser(dlg)->DroppedList() == nullptr;
                 TypeName("новый")(dlg);
               }});
  // The structure is used again with its first filter, and the new text in the buffer is the name
  // to propose.
  std::strcpy(buffer, "исходный");
  gk::DefaultMessageBoxRecorder().Clear();
  ASSERT_TRUE(GetSaveFileName(&ofn));
  EXPECT_EQ(initialName, "исходный");
  EXPECT_TRUE(dropped);
  EXPECT_TRUE(closed);
  // The extension comes from the filter picked in the dialog and takes precedence over the default
  // jpg.
  EXPECT_EQ(std::string(buffer), pictures_ + "/новый.bmp");
  EXPECT_EQ(ofn.nFilterIndex, 2u);
  EXPECT_TRUE(ofn.Flags & OFN_EXTENSIONDIFFERENT);
  EXPECT_TRUE(gk::DefaultMessageBoxRecorder().Entries().empty());  // nothing to replace
}

TEST_F(FileDialogTest, SortingTypeAheadAndThePicture) {
  std::vector<std::string> bySize, bySizeDown;
  std::string typed;
  auto header = [](HWND dlg, int column) {
    RECT r{};
    GetWindowRect(Item(dlg, kFileDialogList), &r);
    // The last two columns are reached from the right edge of the list, the name column from the
    // left.
    const int x[] = {r.left + 30, r.right - 150, r.right - 60};
    DialogScript::Click(POINT{x[column], r.top + 8});
  };
  script_.Run({
      [&](HWND dlg) { header(dlg, 1); },
      [&](HWND dlg) {
        // The first click on a heading sorts upwards, and a second click on the same one turns the
        // order round. Each result is read one step after its click.
        bySize = ListNames(dlg);
        header(dlg, 1);
      },
      [&](HWND dlg) {
        bySizeDown = ListNames(dlg);
        // Back to sorting by name, so that the picture shows the list in that order.
        header(dlg, 0);
      },
      [&](HWND dlg) {
        SetFocus(Item(dlg, kFileDialogList));
        gk::user::InjectText("л");  // type-ahead, without regard to case
      },
      [&](HWND dlg) {
        typed = Text(Item(dlg, kFileDialogName));
        EXPECT_TRUE(DialogScript::PictureInLook(dlg, gk::gdi::Look::kFlat, "dialogs/file_open.png"));
        DialogScript::Key(VK_ESCAPE);
      },
  });
  char buffer[256] = {};
  OPENFILENAMEA ofn = Open(OFN_ALLOWMULTISELECT | OFN_EXPLORER, buffer, sizeof buffer);
  ofn.lpstrTitle = "Добавить изображения";
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_FALSE(script_.ranOut);
  EXPECT_EQ(bySize, (std::vector<std::string>{"Архив", "a.jpg", "b.png", "Лето.jpg"}));
  // Folders stay on top in both directions; the files alone are turned round.
  EXPECT_EQ(bySizeDown, (std::vector<std::string>{"Архив", "Лето.jpg", "b.png", "a.jpg"}));
  EXPECT_EQ(typed, "Лето.jpg");
  // The unit is 1024 * 1024 bytes: 2,500,000 / 1,048,576 = 2.38, shown with one decimal and a
  // comma.
  EXPECT_EQ(gk::dialogs::FormatFileSize(2'500'000), "2,4 МБ");
}

// The portal: the same call, answered by the stand-in on a private bus.
class PortalFileDialogTest : public FileDialogTest {
 protected:
  void SetUp() override {
    // The common set-up comes first, because it provides the folder for the bus and clears
    // GK_FILE_CHOOSER. It also selects the built-in chooser, which the variable set at the end
    // overrides.
    FileDialogTest::SetUp();
    keep("DBUS_SESSION_BUS_ADDRESS");
    ASSERT_TRUE(bus_.Start(dir_)) << "no dbus-daemon";
    setenv("GK_FILE_CHOOSER", "portal", 1);
  }
  void TearDown() override {
    // The bus is stopped while its folder and address are still in place; the base class then
    // restores the environment, the bus address included.
    bus_.Stop();
    FileDialogTest::TearDown();
  }
  gk::test::PortalStandIn bus_;
};

// The screenshot portal's colour picker, on the same stand-in.
TEST_F(PortalFileDialogTest, TheDesktopsColourPickerAnswersWithThePickedColour) {
  // Response 0 means a colour was picked. Channels run from 0 to 1, and 0.5 * 255 = 127.5 is
  // rounded up to 128.
  bus_.AnswerColor(0, 1.0, 0.5, 0.0);
  COLORREF color = 7;
  EXPECT_EQ(gk::dialogs::RunPortalColorPicker(nullptr, &color), gk::dialogs::PortalAnswer::kChosen);
  EXPECT_EQ(color, RGB(255, 128, 0));
  EXPECT_EQ(bus_.LastCall().method, "PickColor");
  bus_.AnswerColor(1, 0.2, 0.2, 0.2);
  // The 7 is a marker: after a cancel it must still be there, even though the reply carries a
  // colour.
  color = 7;
  EXPECT_EQ(gk::dialogs::RunPortalColorPicker(nullptr, &color), gk::dialogs::PortalAnswer::kCancelled);
  EXPECT_EQ(color, 7u);
}

TEST_F(PortalFileDialogTest, ChosenFilesComeBackThroughTheSameCall) {
  EXPECT_TRUE(gk::dialogs::PortalFileChooserAvailable());
  // The second address spells Лето in percent-encoded UTF-8 bytes. The third is no local file and
  // must be missing from the result.
  bus_.Answer(0, {"file://" + pictures_ + "/a.jpg", "file://" + pictures_ + "/%D0%9B%D0%B5%D1%82%D0%BE.jpg",
                  "https://example.org/x.jpg"});
  std::vector<char> buffer(32768, 0);
  OPENFILENAMEA ofn = Open(kMulti, buffer.data(), static_cast<DWORD>(buffer.size()));
  ofn.nFilterIndex = 2;
  ASSERT_TRUE(GetOpenFileName(&ofn));
  EXPECT_EQ(Strings(buffer.data()), (std::vector<std::string>{pictures_, "a.jpg", "Лето.jpg"}));
  const gk::test::PortalCall call = bus_.LastCall();
  EXPECT_EQ(call.method, "OpenFile");
  EXPECT_TRUE(call.multiple);
  EXPECT_EQ(call.filters, (std::vector<std::string>{"Изображения", "PNG", "Все файлы"}));
  // The filter index goes out as a label and comes back as a number, again counted from 1.
  EXPECT_EQ(call.currentFilter, "PNG");
  EXPECT_EQ(ofn.nFilterIndex, 2u);

  // Save: the proposed name and folder go along; the default extension is added.
  bus_.Answer(0, {"file://" + pictures_ + "/out"});
  char name[512] = "снимок";
  ofn = Open(OFN_OVERWRITEPROMPT | OFN_NOCHANGEDIR, name, sizeof name);
  ofn.lpstrDefExt = "png";
  ofn.nFilterIndex = 2;
  ASSERT_TRUE(GetSaveFileName(&ofn));
  // The portal answered with a name that has no extension, so .png is added after its reply.
  EXPECT_EQ(std::string(name), pictures_ + "/out.png");
  EXPECT_EQ(bus_.LastCall().method, "SaveFile");
  EXPECT_EQ(bus_.LastCall().currentName, "снимок");
  EXPECT_EQ(bus_.LastCall().currentFolder, pictures_);

  // Cancelled in the portal: FALSE without an error.
  bus_.Answer(1, {});
  std::strcpy(name, "keep");
  ofn = Open(0, name, sizeof name);
  EXPECT_FALSE(GetOpenFileName(&ofn));
  EXPECT_EQ(CommDlgExtendedError(), 0u);
  EXPECT_STREQ(name, "keep");
}

// An empty result stands for a refusal. An empty host and localhost both mean this machine; any
// other host or scheme is refused.
TEST(PortalUriTest, OnlyPlainFileAddressesBecomePaths) {
  EXPECT_EQ(gk::dialogs::PathFromFileUri("file:///tmp/a%20b.jpg"), "/tmp/a b.jpg");
  EXPECT_EQ(gk::dialogs::PathFromFileUri("file://localhost/x"), "/x");
  EXPECT_EQ(gk::dialogs::PathFromFileUri("file:///a%00b"), "");  // would cut the name short
  // A percent sign needs two hex digits after it. Wrong digits, or an address that ends too early
  // as in the next case, refuse the whole address and are not kept as plain text.
  EXPECT_EQ(gk::dialogs::PathFromFileUri("file:///a%zz"), "");
  EXPECT_EQ(gk::dialogs::PathFromFileUri("file:///a%4"), "");
  EXPECT_EQ(gk::dialogs::PathFromFileUri("file://host/x"), "");
  EXPECT_EQ(gk::dialogs::PathFromFileUri("sftp://host/x"), "");
}

}  // namespace
