// Sending pictures by mail: the preparation dialog running the selected pictures into
// JPEG files and handing them to a recording xdg-email (which keeps copies of what it
// was given), cancelling it, the copies outliving the program in the user's mail
// folder, and the sender's messages and texts.
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/time.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "app/MailFolder.h"
#include "app/MailPrepareDialog.h"
#include "app/SendFilesByMail.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "imaging/core/RasterImage.h"
#include "platform/controls/commctrl.h"
#include "platform/gdi/look.h"
#include "platform/kernel/paths.h"
#include "platform/user/input.h"
#include "platform/user/surface.h"
#include "platform/user/timer.h"
#include "tests/batch/model_sandbox.h"
#include "tests/support/dialog_script.h"
#include "tests/support/shell_tools.h"

namespace {

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

std::string StringResource(UINT id) {
  char text[512] = {};
  LoadString(nullptr, id, text, sizeof text);
  return text;
}

std::string Shell(const std::string& command) {
  gk::test::Bytes out;
  EXPECT_TRUE(gk::test::RunShell(command, &out)) << command;
  return std::string(out.begin(), out.end());
}

// The values of the four settings the mail replaces.
struct MailSettings {
  COLORREF background = 0;
  bool transparent = false;
  int format = 0;
  int quality = 0;
  bool operator==(const MailSettings&) const = default;
};

class MailTest : public gk::test::ModelSandbox {
 public:
  void SetUp() override {
    ModelSandbox::SetUp();
    InitCommonControls();
    keep_ = home_ + "/kept";
    fs::create_directories(keep_);
  }
  // The send sub-folders of the mail folder (below the recording tools' folder while
  // they live).
  static std::vector<std::string> Sends() {
    std::vector<std::string> sends;
    const std::string mail = MailCopiesFolder();
    if (mail.empty()) return sends;
    for (const auto& entry : fs::directory_iterator(mail))
      if (entry.path().filename().string().rfind(mail_folder::kSendPrefix, 0) == 0) sends.push_back(entry.path().string());
    return sends;
  }

  CParameterList& Flatten() { return model->GetCommandParameters("FlattenCommand"); }
  CParameterList& Save() { return model->GetCommandParameters("SaveCommand"); }
  MailSettings Settings() {
    MailSettings s;
    Flatten().GetParameter(FlattenCommand::kBackgroundColor)->GetColor(s.background);
    Flatten().GetParameter(FlattenCommand::kTransparent)->GetBool(s.transparent);
    Save().GetParameter(SaveCommand::kOutputFormat)->GetInt(s.format);
    Save().GetParameter(SaveCommand::kOutputJPEGQuality)->GetInt(s.quality);
    return s;
  }
  // The user's own settings, none of them the mail's.
  MailSettings UserSettings() {
    Flatten().GetParameter(FlattenCommand::kBackgroundColor)->SetColor(0x0000FF, true);
    Flatten().GetParameter(FlattenCommand::kTransparent)->SetBool(true, true);
    Save().GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatPng);
    Save().GetParameter(SaveCommand::kOutputJPEGQuality)->SetInt(50);
    return Settings();
  }

  // xdg-email that records its call and copies every attachment into keep_.
  void AddKeepingComposer(gk::test::RecordingTools& tools, int status = 0) {
    tools.Add("xdg-email", status,
              "while [ $# -gt 0 ]; do if [ \"$1\" = --attach ]; then /bin/cp \"$2\" '" + keep_ +
                  "/'; shift; fi; shift; done");
  }

  std::vector<std::string> Attachments(const std::vector<std::string>& call) {
    std::vector<std::string> files;
    for (size_t i = 0; i + 1 < call.size(); ++i)
      if (call[i] == "--attach") files.push_back(call[i + 1]);
    return files;
  }
  static std::string After(const std::vector<std::string>& call, const std::string& option) {
    for (size_t i = 0; i + 1 < call.size(); ++i)
      if (call[i] == option) return call[i + 1];
    return "<none>";
  }

  std::vector<std::string> Texts() {
    std::vector<std::string> texts;
    for (const auto& entry : boxes.Entries()) texts.push_back(entry.text);
    return texts;
  }

  gk::test::RecordingHooks hooks_;
  std::string keep_;
};

// The dialog with a look at each start of its work, before it passes it on.
class WatchedMailDialog : public CMailPrepareDialog {
 public:
  std::function<void(HWND)> onStart;
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == WM_TIMER && wParam == kStartTimer && onStart) onStart(m_hWnd);
    return CMailPrepareDialog::WindowProc(message, wParam, lParam);
  }
};

const char kTail[] = "\nОтправлено с помощью Glimmerkit - посмотрите здесь: https://glimmerkit.example.org/";

TEST_F(MailTest, SelectedPicturesGoAsWhiteBackedJpegsAndTheUsersSettingsStay) {
  if (!gk::test::HaveTool("identify") || !gk::test::HaveTool("convert")) GTEST_SKIP() << "no ImageMagick";
  const std::string clear = pictures + "/clear.png";
  Shell("convert -size 40x30 'xc:rgba(0,0,255,0)' PNG32:'" + clear + "'");
  for (const char* name : {"p0.bmp", "p1.bmp"}) model->GetImageList().AddFile(Put(name, SmallBmp(40, 30)).c_str());
  model->GetImageList().AddFile(clear.c_str());
  model->GetImageList().AddFile(Put("p3.tif.bmp", SmallBmp(40, 30)).c_str());
  hooks_.selected = {0, 2, 3};
  CScopedWindowHooks scoped(&hooks_);
  const MailSettings user = UserSettings();

  std::vector<std::string> kept;
  {
    gk::test::RecordingTools tools;
    AddKeepingComposer(tools);
    WatchedMailDialog dialog;
    dialog.SetModel(model.get());
    dialog.onStart = [&](HWND d) {
      char caption[128] = {};
      GetWindowText(d, caption, sizeof caption);
      EXPECT_STREQ(caption, "Создание изображения для отправки по почте");
      EXPECT_TRUE(gk::test::DialogScript::PictureInLook(d, gk::gdi::Look::kFlat, "golden/app/mail-prepare-flat.png"));
      EXPECT_TRUE(gk::test::DialogScript::PictureInLook(d, gk::gdi::Look::kClassic, "golden/app/mail-prepare-classic.png"));
    };
    EXPECT_EQ(dialog.DoModal(), IDCANCEL);

    const Calls calls = tools.Calls("xdg-email");
    ASSERT_EQ(calls.size(), 1u);
    const std::vector<std::string> files = Attachments(calls[0]);
    ASSERT_EQ(Sends().size(), 1u);
    const std::string folder = Sends()[0] + "/";
    EXPECT_EQ(files, (std::vector<std::string>{folder + "p0.jpg", folder + "clear.jpg", folder + "p3.tif.jpg"}));
    EXPECT_EQ(After(calls[0], "--subject"), "3 изображений для вас");
    uint64_t total = 0;
    for (const std::string& file : files) {
      EXPECT_TRUE(fs::exists(file)) << file;  // kept for the mail program
      kept.push_back(keep_ + "/" + fs::path(file).filename().string());
      total += fs::file_size(kept.back());
    }
    EXPECT_EQ(After(calls[0], "--body"),
              "Вам было отправлено 3 изображений.\nОбъщий размер: " + std::string(MailSizeText(total)) + kTail);
  }
  // The recorder is gone: the real tools are on the PATH again.
  for (const std::string& file : kept) EXPECT_EQ(Shell("identify -format '%m %Q' '" + file + "'"), "JPEG 85");
  // The transparent picture lies on white.
  const std::string corner =
      Shell("convert '" + keep_ + "/clear.jpg' -format '%[fx:int(255*minima.r)] %[fx:int(255*minima.g)] "
            "%[fx:int(255*minima.b)]' info:");
  int r = 0, g = 0, b = 0;
  ASSERT_EQ(std::sscanf(corner.c_str(), "%d %d %d", &r, &g, &b), 3) << corner;
  EXPECT_GE(std::min({r, g, b}), 250) << corner;
  EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
  EXPECT_EQ(Settings(), user);
}

TEST_F(MailTest, CancelDuringThePreparationSendsNothingAndLeavesNoFiles) {
  for (int i = 0; i < 8; ++i)
    model->GetImageList().AddFile(Put("big" + std::to_string(i) + ".bmp", SmallBmp(1600, 1200)).c_str());
  hooks_.selected = {0, 1, 2, 3, 4, 5, 6, 7};
  CScopedWindowHooks scoped(&hooks_);
  const MailSettings user = UserSettings();
  gk::test::RecordingTools tools;
  AddKeepingComposer(tools);

  WatchedMailDialog dialog;
  dialog.SetModel(model.get());
  // While the job runs, a thread timer (dispatched by the dialog's wait) presses "Отмена".
  static WatchedMailDialog* watched = nullptr;
  static bool pressed = false;
  static MailSettings during;
  static MailTest* self = nullptr;
  watched = &dialog;
  pressed = false;
  self = this;
  const UINT_PTR timer = SetTimer(nullptr, 0, 20, [](HWND, UINT, UINT_PTR, DWORD) {
    if (pressed || !watched->IsRunning()) return;
    pressed = true;
    during = self->Settings();
    gk::test::DialogScript::Click(gk::test::DialogScript::CentreOfItem(watched->m_hWnd, CMailPrepareDialog::kCancel));
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  KillTimer(nullptr, timer);
  EXPECT_TRUE(pressed);
  EXPECT_EQ(during, user);  // already the user's own while the job ran
  EXPECT_TRUE(tools.Calls("xdg-email").empty());
  EXPECT_FALSE(model->GetBatchTargetNames().empty());
  EXPECT_EQ(Sends(), std::vector<std::string>{});  // the send's folder went with what it held
  EXPECT_TRUE(Texts().empty()) << ::testing::PrintToString(Texts());
  EXPECT_EQ(Settings(), user);
}

// The main window's mail of the one selected picture: its preview written as a JPEG
// named after the source, which stays after the send; a picture that cannot be
// written is not sent.
TEST_F(MailTest, OnePictureGoesAsTheJpegOfItsPreview) {
  CRasterImage picture;
  ASSERT_EQ(picture.CreateRgb(16, 12).GetCode(), 0);
  for (int y = 0; y < 12; ++y)
    for (int x = 0; x < 16 * 3; ++x) picture.GetRowFast(y)[x] = static_cast<BYTE>(x * 5);
  {
    gk::test::RecordingTools tools;
    AddKeepingComposer(tools);
    EXPECT_EQ(SendPictureByMail(&picture, "Море.в.июле.bmp").GetCode(), 0);
    CRasterImage empty;
    EXPECT_NE(SendPictureByMail(&empty, "Пусто.bmp").GetCode(), 0);
    ASSERT_EQ(Sends().size(), 1u);  // none left by the picture that was not written
    const std::string sent = Sends()[0] + "/Море.jpg";
    const Calls calls = tools.Calls("xdg-email");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(Attachments(calls[0]), std::vector<std::string>{sent});
    EXPECT_EQ(After(calls[0], "--subject"), "Изображение для вас");
    EXPECT_TRUE(fs::exists(sent));
  }
  EXPECT_EQ(Texts(), std::vector<std::string>{StringResource(mail_strings::kCannotSavePicture)});
  if (gk::test::HaveTool("identify"))
    EXPECT_EQ(Shell("identify -format '%m %Q %wx%h' '" + keep_ + "/Море.jpg'"), "JPEG 85 16x12");
}

// The copies outlive the program: the program's temporary folder goes at exit, the
// mail folder stays. A send removes the sub-folders of earlier sends older than a day,
// and nothing else: not a recent send, not a link (nor what it points at), not a
// folder of another name. The mail folder is the owner's alone.
TEST_F(MailTest, CopiesOutliveTheProgramAndOldSendsAreRemoved) {
  gk::test::RecordingTools tools;
  tools.Add("xdg-email", 0);
  const std::string mail = MailCopiesFolder();
  ASSERT_EQ(mail, tools.folder() + "/cache/glimmerkit/mail/");
  const std::string outside = home_ + "/outside";
  fs::create_directories(outside);
  std::ofstream(outside + "/keep.txt") << "keep";
  fs::create_directories(mail + "send-old000");
  std::ofstream(mail + "send-old000/a.jpg") << "old";
  fs::create_symlink(outside, mail + "send-old000/link");
  fs::create_directories(mail + "send-new000");
  fs::create_directories(mail + "other");
  fs::create_directory_symlink(outside, mail + "send-link00");
  fs::permissions(mail, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec);
  const timeval twoDaysAgo[2] = {{time(nullptr) - 2 * 24 * 3600, 0}, {time(nullptr) - 2 * 24 * 3600, 0}};
  for (const char* name : {"send-old000", "other", "send-link00"})
    ASSERT_EQ(::lutimes((mail + name).c_str(), twoDaysAgo), 0) << name;

  CRasterImage picture;
  ASSERT_EQ(picture.CreateRgb(8, 8).GetCode(), 0);
  EXPECT_EQ(SendPictureByMail(&picture, "Лес.bmp").GetCode(), 0);
  const Calls calls = tools.Calls("xdg-email");
  ASSERT_EQ(calls.size(), 1u);
  const std::vector<std::string> files = Attachments(calls[0]);
  ASSERT_EQ(files.size(), 1u);
  EXPECT_EQ(files[0].rfind(mail + mail_folder::kSendPrefix, 0), 0u) << files[0];
  fs::remove_all(gk::PrivateTempFolder());  // as at the program's exit
  EXPECT_TRUE(fs::is_regular_file(files[0]));

  EXPECT_FALSE(fs::exists(fs::symlink_status(mail + "send-old000")));
  EXPECT_TRUE(fs::is_directory(mail + "send-new000"));
  EXPECT_TRUE(fs::is_directory(mail + "other"));
  EXPECT_TRUE(fs::is_symlink(mail + "send-link00"));
  EXPECT_EQ(Read(outside + "/keep.txt"), "keep");
  struct stat info {};
  ASSERT_EQ(::stat(mail.c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
  ASSERT_EQ(::stat(fs::path(files[0]).parent_path().c_str(), &info), 0);
  EXPECT_EQ(info.st_mode & 0777, 0700u);
}

// What the sender says and hands over: subject and text by the number and size of the
// files that exist, and a message for each trouble.
TEST_F(MailTest, SenderTextsAndMessages) {
  const std::string small = Put("small.jpg", std::string(1023, 'x'));
  const std::string kilo = Put("kilo.jpg", std::string(1024, 'x'));
  const std::string mega = Put("mega.jpg", std::string(1048576, 'x'));
  const std::string missing = pictures + "/missing.jpg";
  const std::string one = "Вам было отправлено 1 изображение.\nРазмер: ";
  struct Case {
    bool composer;
    int status;  // of the composer
    std::vector<std::string> files;
    const char* body;  // null: not called
    UINT message;      // 0: none
    int code;
  };
  const Case cases[] = {
      {true, 0, {small, missing}, "1023 Bytes", 0, 0},
      {true, 0, {kilo}, "1.0 KB", 0, 0},
      {true, 0, {mega}, "1.00 MB", 0, 0},
      {true, 130, {small}, "1023 Bytes", 0, 0},                     // the user discarded it
      {true, 1, {small}, "1023 Bytes", mail_strings::kSendFailed, 0},  // the composer failed
      {true, 0, {missing}, nullptr, mail_strings::kNoFiles, ME_MAIL_REFUSED},
      {false, 0, {small}, nullptr, mail_strings::kNoMapiLibrary, ME_MAIL_REFUSED},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.files[0] + " status " + std::to_string(c.status));
    boxes.Clear();
    gk::test::RecordingTools tools;
    if (c.composer) tools.Add("xdg-email", c.status);
    std::vector<CString> paths;
    for (const std::string& file : c.files) paths.emplace_back(file.c_str());
    EXPECT_EQ(SendFilesByMail(paths).GetCode(), c.code);
    const Calls calls = tools.Calls("xdg-email");
    if (c.body == nullptr) {
      EXPECT_TRUE(calls.empty());
    } else {
      ASSERT_EQ(calls.size(), 1u);
      EXPECT_EQ(Attachments(calls[0]), std::vector<std::string>{c.files[0]});
      EXPECT_EQ(After(calls[0], "--subject"), "Изображение для вас");
      EXPECT_EQ(After(calls[0], "--body"), one + c.body + kTail);
    }
    EXPECT_EQ(Texts(), c.message == 0 ? std::vector<std::string>{} : std::vector<std::string>{StringResource(c.message)});
  }
}

}  // namespace
