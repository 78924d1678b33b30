// Opening links and files, the browser command, mail and help, each through stand-in
// xdg-open and xdg-email programs that record their arguments.
#include <gtest/gtest.h>

#include <algorithm>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/registry/registry.h"
#include "platform/user/windowpos.h"
#include "platform/shell/htmlhelp.h"
#include "platform/shell/mapi.h"
#include "platform/shell/modules.h"
#include "platform/shell/shellexecute.h"
#include "platform/user/window.h"
#include "tests/support/registry_home.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;
using Calls = std::vector<std::vector<std::string>>;

namespace {

class ShellOpen : public gk::test::RegistryHomeTest {
 protected:
  ShellOpen() : RegistryHomeTest("gk-shell-open") {}

  void SetUp() override {
    RegistryHomeTest::SetUp();
    dir_ = gk::test::MakeTempFolder("gk-shell-files");
    tools_.Add("xdg-open");
    tools_.Add("xdg-email");
  }
  void TearDown() override {
    gk::test::RemoveTempFolder(dir_);
    RegistryHomeTest::TearDown();
  }

  // Creates missing parent folders, so a name such as "Help/index.html" works at once. Binary mode
  // keeps the bytes as given, and the unnamed stream closes at the end of its statement, so the
  // file is complete before the path is returned.
  std::string Put(const std::string& name, const std::string& text = "x") {
    const std::string path = dir_ + "/" + name;
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream(path, std::ios::binary) << text;
    return path;
  }

  // ShellExecuteA packs its result into a handle type. As a number, anything above 32 means
  // success and smaller values are the SE_ERR codes, which is why the tests compare integers.
  static INT_PTR Open(const char* verb, const std::string& file, const char* parameters = nullptr,
                      const char* directory = nullptr) {
    return reinterpret_cast<INT_PTR>(ShellExecuteA(nullptr, verb, file.c_str(), parameters, directory, SW_SHOWNORMAL));
  }

  // The browser command as the classes root answers it.
  static std::string BrowserCommand() {
    HKEY key = nullptr;
    if (RegOpenKeyExA(HKEY_CLASSES_ROOT, "http\\shell\\open\\command", 0, KEY_READ, &key) != ERROR_SUCCESS) return {};
    char text[256] = {};
    DWORD size = sizeof text;
    // A null value name reads the key's default value. A missing key or a failed read both give an
    // empty string, which the caller's comparison then reports.
    const LONG r = RegQueryValueExA(key, nullptr, nullptr, nullptr, reinterpret_cast<BYTE*>(text), &size);
    RegCloseKey(key);
    return r == ERROR_SUCCESS ? text : "";
  }

  gk::test::RecordingTools tools_;
  std::string dir_;
};

TEST_F(ShellOpen, LinksAndFilesReachTheOpenerAsOneArgument) {
  // Spaces, both kinds of quotes, a tab, a pipe, a redirection and command substitution: a shell
  // or a word splitter on the way would break this up, and a shell would also create the file
  // "pwned" that is looked for at the end.
  const std::string link = "-new-window \"quoted\" 'single' $(touch pwned) `id`; a b\tc|d>e";
  const std::string odd = Put("-odd \"name\" $x.txt");
  const std::string mailto = "mailto:someone@example.org?subject=Два слова&body=a b";
  fs::create_directory(dir_ + "/a folder");

  ASSERT_EQ(BrowserCommand(), "xdg-open \"%1\"");
  EXPECT_GT(Open(nullptr, BrowserCommand(), link.c_str()), 32);  // a web link, as the link opener starts it
  EXPECT_GT(Open("open", mailto), 32);
  // The recorded argument is the full path under dir_, so the leading dash of the name cannot be
  // taken for an option.
  EXPECT_GT(Open("open", "-odd \"name\" $x.txt", nullptr, dir_.c_str()), 32);  // relative to the folder
  EXPECT_GT(Open(nullptr, "https://example.org/a b?q=\"x\""), 32);
  EXPECT_GT(Open("explore", dir_ + "/a folder/"), 32);
  // One entry per Open call in call order, each with exactly one argument. The folder was passed
  // with a trailing slash and arrives without it.
  EXPECT_EQ(tools_.Calls("xdg-open"),
            (Calls{{link}, {mailto}, {odd}, {"https://example.org/a b?q=\"x\""}, {dir_ + "/a folder"}}));
  EXPECT_FALSE(fs::exists("pwned"));
}

TEST_F(ShellOpen, InstalledBrowserCommandsRunWithoutAShell) {
  tools_.Add("browser");
  const std::string program = tools_.folder() + "/browser";
  const std::string link = "http://example.org/?a=1&b=2 \"x\"";
  EXPECT_GT(Open(nullptr, program, link.c_str()), 32);                  // a program path, cut out of the command
  EXPECT_GT(Open(nullptr, "browser --new-tab=%u", link.c_str()), 32);   // a whole command with its placeholder
  EXPECT_GT(Open(nullptr, "\"" + program + "\" --remote", link.c_str()), 32);  // no placeholder: appended
  // The three run side by side, so they are recorded in the order they get there.
  Calls calls = tools_.CallsOnceThere("browser", 3);
  // A placeholder is replaced inside its own word, so "--new-tab=" and the link stay one argument,
  // while an appended link becomes a second argument after "--remote".
  Calls expected{{link}, {"--new-tab=" + link}, {"--remote", link}};
  std::sort(calls.begin(), calls.end());
  std::sort(expected.begin(), expected.end());
  EXPECT_EQ(calls, expected);
  EXPECT_TRUE(tools_.Calls("xdg-open").empty());
}

TEST_F(ShellOpen, FailuresFollowTheResultRules) {
  const std::string file = Put("picture.jpg");
  struct Case {
    const char* verb;
    std::string file;
    int exitStatus;  // of the stand-in xdg-open; -1 removes it
    INT_PTR result;
  };
  const Case cases[] = {
      {"open", dir_ + "/missing.jpg", 0, SE_ERR_FNF},
      {"open", dir_ + "/no/such/folder.jpg", 0, SE_ERR_PNF},
      {nullptr, "no such program", 0, SE_ERR_FNF},  // not a command without parameters
      {"print", file, 0, SE_ERR_NOASSOC},
      {"explore", file, 0, SE_ERR_NOASSOC},
      {"open", file, 3, SE_ERR_NOASSOC},  // xdg-open found no program for it
      {"open", file, 4, SE_ERR_NOASSOC},
      {"open", file, 2, SE_ERR_FNF},
      {"open", file, -1, SE_ERR_NOASSOC},  // no xdg-open at all
  };
  for (const Case& c : cases) {
    // Each row installs or removes xdg-open for itself, so no row depends on the state the
    // previous one left.
    if (c.exitStatus < 0) tools_.Remove("xdg-open");
    else tools_.Add("xdg-open", c.exitStatus);
    EXPECT_EQ(Open(c.verb, c.file), c.result) << c.file << " " << c.exitStatus;
    EXPECT_NE(GetLastError(), ERROR_SUCCESS);
  }
}

TEST_F(ShellOpen, MailGoesToTheComposer) {
  HMODULE mapi = LoadLibraryA("MAPI32.DLL");
  ASSERT_NE(mapi, nullptr);
  // A different spelling, with folder and lower case, must give the same module handle.
  EXPECT_EQ(LoadLibraryA("c:\\windows\\system32\\mapi32.dll"), mapi);
  const auto send = reinterpret_cast<LPMAPISENDMAIL>(GetProcAddress(mapi, "MAPISendMail"));
  ASSERT_NE(send, nullptr);
  EXPECT_EQ(GetProcAddress(mapi, "MAPILogon"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_PROC_NOT_FOUND);

  const std::vector<std::string> paths = {Put("first picture.jpg"), Put("-second.jpg"), Put("third \"q\".jpg")};
  std::vector<MapiFileDesc> files(paths.size());
  for (size_t i = 0; i < paths.size(); ++i) {
    // Position -1 is MAPI's way of saying that the attachment has no place of its own in the
    // message text.
    files[i].nPosition = static_cast<ULONG>(-1);
    // The descriptors only point into paths, so that vector must stay alive and unchanged until
    // the last send.
    files[i].lpszPathName = const_cast<char*>(paths[i].c_str());
  }
  std::string subject = "3 изображений для вас";
  std::string body = "Вам было отправлено 3 изображений.\nОбъщий размер: 3 Bytes";
  MapiRecipDesc to{};
  to.ulRecipClass = MAPI_TO;
  to.lpszAddress = const_cast<char*>("SMTP:a b,c@example.org");
  MapiMessage message{};
  message.lpszSubject = subject.data();
  message.lpszNoteText = body.data();
  message.nFileCount = static_cast<ULONG>(files.size());
  message.lpFiles = files.data();
  // The zeroed message has no recipients yet, so this first send carries three attachments and no
  // address.
  EXPECT_EQ(send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0), SUCCESS_SUCCESS);
  message.nRecipCount = 1;
  message.lpRecips = &to;
  message.nFileCount = 1;
  EXPECT_EQ(send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0), SUCCESS_SUCCESS);
  const std::vector<std::string> head = {"--utf8", "--subject", subject, "--body", body};
  std::vector<std::string> three = head, one = head;
  for (const std::string& p : paths) three.insert(three.end(), {"--attach", p});
  // The recipient comes last as a mailto link: the "SMTP:" prefix is dropped, the space becomes
  // %20 and the comma %2C, so a single address cannot be read as two.
  one.insert(one.end(), {"--attach", paths[0], "mailto:a%20b%2Cc@example.org"});
  EXPECT_EQ(tools_.Calls("xdg-email"), (Calls{three, one}));

  // The composer's end decides the answer; a missing file stops before it starts.
  message.nRecipCount = 0;
  tools_.Add("xdg-email", 130);
  EXPECT_EQ(send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0), MAPI_E_USER_ABORT);
  tools_.Add("xdg-email", 4);
  EXPECT_EQ(send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0), MAPI_E_FAILURE);
  std::string gone = dir_ + "/gone.jpg";
  files[0].lpszPathName = gone.data();
  EXPECT_EQ(send(0, 0, &message, MAPI_LOGON_UI | MAPI_DIALOG, 0), MAPI_E_ATTACHMENT_NOT_FOUND);
  EXPECT_EQ(tools_.Calls("xdg-email").size(), 4u);
  EXPECT_TRUE(FreeLibrary(mapi));
}

TEST_F(ShellOpen, NoMailProgramMeansNoMapi) {
  // Without the composer the library itself fails to load, with the same error as an unknown name,
  // so a caller learns that mail is unavailable before it builds a message.
  tools_.Remove("xdg-email");
  EXPECT_EQ(LoadLibraryA("MAPI32.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_EQ(LoadLibraryA("UNKNOWN.DLL"), nullptr);
  EXPECT_EQ(GetLastError(), ERROR_MOD_NOT_FOUND);
  EXPECT_FALSE(FreeLibrary(nullptr));
}

TEST_F(ShellOpen, HelpOpensTheAskedPage) {
  const std::string index = Put("Help/index.html"), main = Put("Help/main.html");
  Put("secret.html");
  // The map mixes CR LF and LF endings, decimal and hexadecimal ids, a comment and a line with no
  // valid id. Id 0x20 names a page that is never created, and id 5 points at the file placed
  // outside Help.
  Put("Help/contexts.txt", "# id page\r\n1086 main.html\r\n0x20 options.html\n5 ../secret.html\nbad main.html\n");
  const std::string chm = dir_ + "/program.chm";
  struct Case {
    std::string file;
    UINT command;
    // Holds a number for HH_HELP_CONTEXT, but a pointer to the topic's text, or 0 for none, for
    // HH_DISPLAY_TOPIC.
    DWORD_PTR data;
    std::string page;
  };
  const Case cases[] = {
      {chm, HH_DISPLAY_TOPIC, 0, index},
      {chm, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>("main.html"), main},
      {chm, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>("main.html#zoom"), "file://" + main + "#zoom"},
      {chm + "::/main.html>main", HH_DISPLAY_TOPIC, 0, main},
      {chm, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>("../secret.html"), index},
      {chm, HH_DISPLAY_TOPIC, reinterpret_cast<DWORD_PTR>("missing.html"), index},
      {chm, HH_HELP_CONTEXT, 1086, main},
      {chm, HH_HELP_CONTEXT, 0x20, index},  // mapped to a page that is not there
      {chm, HH_HELP_CONTEXT, 5, index},     // mapped out of the folder
      {chm, HH_HELP_CONTEXT, 999, index},
  };
  Calls expected;
  for (const Case& c : cases) {
    // The return value is null even when a page opens, so the last error is what tells success
    // from failure.
    EXPECT_EQ(HtmlHelpA(nullptr, c.file.c_str(), c.command, c.data), nullptr);
    EXPECT_EQ(GetLastError(), ERROR_SUCCESS) << c.file << " " << c.data;
    expected.push_back({c.page});
  }
  // Closing opens nothing, so it adds no entry to expected.
  HtmlHelpA(nullptr, chm.c_str(), HH_CLOSE_ALL, 0);
  EXPECT_EQ(tools_.Calls("xdg-open"), expected);

  // With the whole folder gone even the index fallback is missing, so the call reports an error
  // and the number of recorded calls stays the same.
  fs::remove_all(dir_ + "/Help");
  HtmlHelpA(nullptr, chm.c_str(), HH_DISPLAY_TOPIC, 0);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(tools_.Calls("xdg-open").size(), expected.size());
}

}  // namespace
