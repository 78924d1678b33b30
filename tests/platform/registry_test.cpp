/*
 * Checks a registry kept in text files under a per-test home folder, first through the Win32-style
 * Reg* calls and then at the level of the text format. The fixture provides the folder, the small
 * helpers write and read values through key handles, and the tests inspect both the handles and
 * the files those calls leave behind. Forked children play the part of other processes: they
 * write, die half-way or compete, and the parent then reads the result. A process may keep stores
 * in memory, so tests that must see the file itself drop that cache first.
 */
#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "platform/registry/regfile.h"
#include "platform/registry/registry.h"
#include "platform/registry/regtree.h"
#include "tests/support/file_bytes.h"
#include "tests/support/registry_home.h"

namespace {

namespace fs = std::filesystem;

// CreateKey and OpenKey use this path by default, so a test that passes no path writes and reads
// the same key.
constexpr const char* kSettingsKey = "Software\\Glimmerkit\\TestList";

class RegistryTest : public gk::test::RegistryHomeTest {
 protected:
  RegistryTest() : RegistryHomeTest("gk-registry") {}
  void TearDown() override {
    // The hook belongs to the process, not to the fixture, so one left installed would also fire
    // in the tests that follow.
    gk::registry::SetBeforeReplaceHook(nullptr);
    RegistryHomeTest::TearDown();
  }

  std::string Folder() const { return home_ + "/glimmerkit"; }
  std::string StoreFile() const { return Folder() + "/current-user.reg"; }

  // Gives bare file names, not paths, in whatever order the folder lists them. Tests use it to
  // count temporary and set-aside files, whose names end in a part that is not known beforehand.
  std::vector<std::string> FilesStartingWith(const std::string& prefix) const {
    std::vector<std::string> out;
    // The folder appears only with the first write, and directory_iterator throws on a missing
    // one.
    if (!fs::exists(Folder())) return out;
    for (const auto& entry : fs::directory_iterator(Folder())) {
      const std::string name = entry.path().filename().string();
      // Searching backwards from position 0 can match only at the start, so this is a "starts
      // with" test.
      if (name.rfind(prefix, 0) == 0) out.push_back(name);
    }
    return out;
  }
};

std::string ReadFileText(const std::string& path) { return gk::test::ReadText(path); }
void WriteFileText(const std::string& path, const std::string& text) { gk::test::WriteText(path, text); }

// Opens the key if it exists and creates it otherwise. A failure is recorded but does not stop the
// test, and the null handle comes back to the caller. The caller closes the key.
HKEY CreateKey(const char* path = kSettingsKey, HKEY root = HKEY_CURRENT_USER) {
  HKEY key = nullptr;
  EXPECT_EQ(RegCreateKeyExA(root, path, 0, nullptr, REG_OPTION_NON_VOLATILE,
                            KEY_READ | KEY_SET_VALUE | KEY_CREATE_SUB_KEY, nullptr, &key, nullptr),
            ERROR_SUCCESS);
  return key;
}

LONG SetDword(HKEY key, const char* name, DWORD v) {
  // The value goes in lowest byte first, whatever the byte order of the machine: 0x12345678
  // becomes 78 56 34 12. QueryDword puts it together in the same order.
  const BYTE bytes[4] = {BYTE(v), BYTE(v >> 8), BYTE(v >> 16), BYTE(v >> 24)};
  return RegSetValueExA(key, name, 0, REG_DWORD, bytes, 4);
}

// Written the way the parameters write texts: without the terminating zero.
LONG SetText(HKEY key, const char* name, const std::string& text) {
  return RegSetValueExA(key, name, 0, REG_SZ, reinterpret_cast<const BYTE*>(text.data()),
                        static_cast<DWORD>(text.size()));
}

// A missing value, another type and a wrong size all give nullopt, so a test that needs the exact
// error code has to call RegQueryValueExA itself.
std::optional<DWORD> QueryDword(HKEY key, const char* name) {
  BYTE buf[4] = {};
  DWORD type = 0, size = sizeof buf;
  if (RegQueryValueExA(key, name, nullptr, &type, buf, &size) != ERROR_SUCCESS || type != REG_DWORD || size != 4) {
    return std::nullopt;
  }
  return DWORD(buf[0]) | DWORD(buf[1]) << 8 | DWORD(buf[2]) << 16 | DWORD(buf[3]) << 24;
}

// Asks for the size first, so a text of any length comes back whole.
std::optional<std::string> QueryText(HKEY key, const char* name) {
  DWORD type = 0, size = 0;
  // Size 0 counts as a failure because even an empty text is reported with its terminating zero,
  // as size 1.
  if (RegQueryValueExA(key, name, nullptr, &type, nullptr, &size) != ERROR_SUCCESS || type != REG_SZ || size == 0) {
    return std::nullopt;
  }
  std::vector<BYTE> buf(size);
  // The second call must fill exactly the size the first one announced, and the last byte must be
  // the zero that is cut off below.
  if (RegQueryValueExA(key, name, nullptr, &type, buf.data(), &size) != ERROR_SUCCESS || size != buf.size() ||
      buf.back() != 0) {
    return std::nullopt;
  }
  // Building the string from a length keeps zeros inside the text, which AllBytes needs because
  // its first byte is one.
  return std::string(reinterpret_cast<const char*>(buf.data()), size - 1);
}

// Any failure gives nullptr. The handle can only read, so writing tests go through CreateKey
// instead.
HKEY OpenKey(const char* path = kSettingsKey, HKEY root = HKEY_CURRENT_USER) {
  HKEY key = nullptr;
  return RegOpenKeyExA(root, path, 0, KEY_READ, &key) == ERROR_SUCCESS ? key : nullptr;
}

// Runs `body` in a forked child and answers its exit status (as waitpid reports it).
template <typename Body>
int InChild(Body body) {
  const pid_t pid = fork();
  // _exit skips the exit handlers and the rest of the test, so the child neither tears down the
  // home folder nor reports results of its own. An EXPECT that fails in the child does not reach
  // the parent; only the answer of body does, as 0 for true and 1 for false.
  if (pid == 0) _exit(body() ? 0 : 1);
  int status = 0;
  waitpid(pid, &status, 0);
  return status;
}

std::string AllBytes() {
  std::string s;
  // The counter is an int because an 8-bit one could never reach 256 and the loop would not end.
  for (int i = 0; i < 256; ++i) s += static_cast<char>(i);
  return s;
}

// Puts line breaks, quotes, backslashes, a control byte, a byte that is not valid UTF-8 and real
// multi-byte letters into one text, so that quoting has to cope with all of them together.
const std::string kOddText = "line one\nline two\r\n\ttab \"quoted\" back\\slash \x01 \xFF Привет {APP_PATH}";

TEST_F(RegistryTest, ValuesOfBothTypesSurviveAFreshProcess) {
  const int status = InChild([] {
    HKEY key = CreateKey();
    // The chain stops at the first write that fails, and the child then exits with 1. 0xFFFFFFFE
    // is -2 as a signed number, so it checks that the top bit survives.
    bool ok = key != nullptr && SetDword(key, "Width", 800) == ERROR_SUCCESS &&
              SetDword(key, "Negative", 0xFFFFFFFE) == ERROR_SUCCESS &&
              SetDword(key, "FloatBits", 0x3FC00000) == ERROR_SUCCESS &&  // 1.5f
              SetText(key, "Odd", kOddText) == ERROR_SUCCESS && SetText(key, "Empty", "") == ERROR_SUCCESS &&
              SetText(key, "Long", std::string(1000, 'x') + "end") == ERROR_SUCCESS &&
              SetText(key, "Bytes", AllBytes()) == ERROR_SUCCESS;
    return ok && RegCloseKey(key) == ERROR_SUCCESS;
  });
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);

  // Makes the reads below come from the file the child wrote and not from anything this process
  // remembers.
  gk::registry::DropCachedStores();
  HKEY key = OpenKey("software\\GLIMMERKIT\\testlist");  // case does not matter
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(QueryDword(key, "Width"), 800u);
  EXPECT_EQ(QueryDword(key, "negative"), 0xFFFFFFFEu);
  EXPECT_EQ(QueryDword(key, "FloatBits"), 0x3FC00000u);
  EXPECT_EQ(QueryText(key, "Odd"), kOddText);
  EXPECT_EQ(QueryText(key, "Empty"), "");
  EXPECT_EQ(QueryText(key, "Long"), std::string(1000, 'x') + "end");
  EXPECT_EQ(QueryText(key, "Bytes"), AllBytes());
  EXPECT_EQ(QueryDword(key, "Odd"), std::nullopt);  // the type is kept
  RegCloseKey(key);

  // And the other way round: what this process writes, a child reads.
  key = CreateKey();
  ASSERT_EQ(SetDword(key, "Width", 1024), ERROR_SUCCESS);
  RegCloseKey(key);
  // The child starts with a copy of the parent's memory, cached stores included. Without the drop
  // it could answer from that copy and prove nothing about the file.
  const int readStatus = InChild([] {
    gk::registry::DropCachedStores();
    HKEY k = OpenKey();
    // "Long" was written by the first child, so finding it shows that the parent's write of
    // "Width" kept the other values.
    return k != nullptr && QueryDword(k, "Width") == 1024u && QueryText(k, "Long").has_value();
  });
  EXPECT_TRUE(WIFEXITED(readStatus) && WEXITSTATUS(readStatus) == 0);
}

TEST_F(RegistryTest, QueryReportsMissingEmptyAndSizes) {
  HKEY key = CreateKey();
  ASSERT_EQ(SetText(key, "Empty", ""), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "Path", std::string(255, 'p')), ERROR_SUCCESS);
  ASSERT_EQ(SetText(key, "LongPath", std::string(256, 'q')), ERROR_SUCCESS);
  // The array is 10 bytes, nine letters and the zero, and sizeof passes the zero along, unlike
  // SetText.
  const char zeroEnded[] = "with zero";
  ASSERT_EQ(RegSetValueExA(key, "ZeroEnded", 0, REG_SZ, reinterpret_cast<const BYTE*>(zeroEnded), sizeof zeroEnded),
            ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "Number", 7), ERROR_SUCCESS);

  struct Case {
    const char* name;
    DWORD bufferSize;  // given to the query with a real buffer
    LONG result;
    DWORD sizeAfter;
    DWORD type;
  };
  // A missing value must leave both the size and the type as the caller set them, hence 256 and 99
  // in the first row.
  const Case cases[] = {
      {"Missing", 256, ERROR_FILE_NOT_FOUND, 256, 99},
      {"Empty", 256, ERROR_SUCCESS, 1, REG_SZ},
      {"Path", 256, ERROR_SUCCESS, 256, REG_SZ},       // 255 bytes and the zero fill the buffer exactly
      {"LongPath", 256, ERROR_MORE_DATA, 257, REG_SZ},  // the caller learns what to retry with
      {"ZeroEnded", 256, ERROR_SUCCESS, 10, REG_SZ},   // a written zero is not doubled
      {"Number", 64, ERROR_SUCCESS, 4, REG_DWORD},
      {"Number", 3, ERROR_MORE_DATA, 4, REG_DWORD},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::vector<BYTE> buf(c.bufferSize, 0xAA);
    // 99 is a marker that none of the stored values has as its type, so an untouched type can be
    // told from a written one.
    DWORD type = 99, size = c.bufferSize;
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, &type, buf.data(), &size), c.result);
    EXPECT_EQ(size, c.sizeAfter);
    EXPECT_EQ(type, c.type);
    if (c.result == ERROR_MORE_DATA) {
      EXPECT_EQ(buf[0], 0xAA);  // a short buffer is left alone
    }
    if (c.result == ERROR_SUCCESS && c.type == REG_SZ) {
      EXPECT_EQ(buf[size - 1], 0);
    }
    // The size alone, with no buffer.
    DWORD needed = 0;
    // With no buffer the call only measures, so it succeeds even for the rows that end in
    // ERROR_MORE_DATA above, and must name the same size.
    EXPECT_EQ(RegQueryValueExA(key, c.name, nullptr, nullptr, nullptr, &needed),
              c.result == ERROR_FILE_NOT_FOUND ? ERROR_FILE_NOT_FOUND : ERROR_SUCCESS);
    if (c.result != ERROR_FILE_NOT_FOUND) {
      EXPECT_EQ(needed, c.sizeAfter);
    }
  }
  // QueryText measures first and so gets the text that did not fit into 256 bytes.
  EXPECT_EQ(QueryText(key, "LongPath"), std::string(256, 'q'));
  EXPECT_EQ(QueryText(key, "ZeroEnded"), "with zero");

  BYTE buf[8];
  // These calls must fail on their arguments alone: a buffer without a size, a number that is not
  // 4 bytes, a type other than text or number, and a length without data. What buf holds does not
  // matter.
  EXPECT_EQ(RegQueryValueExA(key, "Number", nullptr, nullptr, buf, nullptr), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "Short", 0, REG_DWORD, buf, 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "Binary", 0, 3 /* REG_BINARY */, buf, 2), ERROR_INVALID_PARAMETER);
  EXPECT_EQ(RegSetValueExA(key, "Null", 0, REG_SZ, nullptr, 5), ERROR_INVALID_PARAMETER);

  // Deleting makes a value missing again; an empty name is the default value.
  EXPECT_EQ(RegDeleteValueA(key, "EMPTY"), ERROR_SUCCESS);
  // The delete above used another case. Failing with the original spelling shows that both name
  // one value.
  EXPECT_EQ(RegDeleteValueA(key, "Empty"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryText(key, "Empty"), std::nullopt);
  // A null name and an empty name reach the same value, so it is written with one and read with
  // the other.
  ASSERT_EQ(SetText(key, nullptr, "default"), ERROR_SUCCESS);
  EXPECT_EQ(QueryText(key, ""), "default");
  RegCloseKey(key);
}

TEST_F(RegistryTest, KeysOpenCreateDeleteAndAccess) {
  // Starts as a non-null dummy, so the null found afterwards must have been stored by the failed
  // open.
  HKEY none = reinterpret_cast<HKEY>(1);
  EXPECT_EQ(RegOpenKeyExA(HKEY_CURRENT_USER, "Software\\Glimmerkit", 0, KEY_READ, &none), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(none, nullptr);
  EXPECT_FALSE(fs::exists(Folder()));  // reading creates nothing

  DWORD disposition = 0;
  HKEY key = nullptr;
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "Software\\Glimmerkit\\ResizeCommand", 0, nullptr, 0, KEY_ALL_ACCESS,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_CREATED_NEW_KEY);
  RegCloseKey(key);
  // Another case and a trailing backslash must still lead to the key made above, which the
  // disposition confirms.
  ASSERT_EQ(RegCreateKeyExA(HKEY_CURRENT_USER, "SOFTWARE\\glimmerkit\\ResizeCommand\\", 0, nullptr, 0, KEY_READ,
                            nullptr, &key, &disposition),
            ERROR_SUCCESS);
  EXPECT_EQ(disposition, REG_OPENED_EXISTING_KEY);
  // The first spelling is the one kept.
  EXPECT_NE(ReadFileText(StoreFile()).find("\"Software\\\\Glimmerkit\\\\ResizeCommand\""), std::string::npos);

  // A key opened for reading cannot write, nor create below itself.
  EXPECT_EQ(SetDword(key, "Width", 1), ERROR_ACCESS_DENIED);
  HKEY sub = nullptr;
  EXPECT_EQ(RegCreateKeyExA(key, "Sub", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr, &sub, nullptr), ERROR_ACCESS_DENIED);
  RegCloseKey(key);

  // Opening relative to an open key, and the roots are separate stores.
  HKEY parent = OpenKey("Software\\Glimmerkit");
  ASSERT_NE(parent, nullptr);
  EXPECT_EQ(RegOpenKeyExA(parent, "resizecommand", 0, KEY_READ, &sub), ERROR_SUCCESS);
  RegCloseKey(sub);
  EXPECT_EQ(OpenKey("Software\\Glimmerkit", HKEY_LOCAL_MACHINE), nullptr);
  HKEY browser = OpenKey("http\\shell\\open\\command", HKEY_CLASSES_ROOT);  // built in while no file is there
  ASSERT_NE(browser, nullptr);
  RegCloseKey(browser);
  // The built-in key is served from memory, and reading it must not write it out.
  EXPECT_FALSE(fs::exists(Folder() + "/classes-root.reg"));
  HKEY machine = CreateKey("SOFTWARE\\kitbasic", HKEY_LOCAL_MACHINE);
  ASSERT_EQ(SetText(machine, "font", "swiss13"), ERROR_SUCCESS);
  RegCloseKey(machine);
  EXPECT_TRUE(fs::exists(Folder() + "/local-machine.reg"));
  // The same path under the current user stays missing, since the key was created in the machine's
  // store only.
  EXPECT_EQ(OpenKey("SOFTWARE\\kitbasic"), nullptr);

  // Deleting: not while sub-keys exist; a handle on a deleted key says so.
  HKEY resize = OpenKey("Software\\Glimmerkit\\ResizeCommand");
  EXPECT_EQ(RegDeleteKeyA(HKEY_CURRENT_USER, "Software\\Glimmerkit"), ERROR_ACCESS_DENIED);
  EXPECT_EQ(RegDeleteKeyA(parent, "ResizeCommand"), ERROR_SUCCESS);
  EXPECT_EQ(RegDeleteKeyA(parent, "ResizeCommand"), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(QueryDword(resize, "Width"), std::nullopt);
  DWORD size = 0;
  // QueryDword hides the reason for a failure, so the code is checked directly: a deleted key is
  // not the same as a missing value.
  EXPECT_EQ(RegQueryValueExA(resize, "Width", nullptr, nullptr, nullptr, &size), ERROR_KEY_DELETED);

  EXPECT_EQ(RegCloseKey(resize), ERROR_SUCCESS);
  // A stale handle can still be closed, but only once. From then on it is invalid rather than
  // deleted, as the write below also shows. Closing a predefined root is accepted.
  EXPECT_EQ(RegCloseKey(resize), ERROR_INVALID_HANDLE);
  EXPECT_EQ(RegCloseKey(HKEY_CURRENT_USER), ERROR_SUCCESS);
  EXPECT_EQ(SetDword(resize, "Width", 1), ERROR_INVALID_HANDLE);
  RegCloseKey(parent);
}

// SIGKILL cannot be caught, so no cleanup code gets to run, as in a real sudden death.
void KillSelf() { raise(SIGKILL); }

TEST_F(RegistryTest, WriterKilledMidWriteLeavesLastCompleteState) {
  HKEY key = CreateKey();
  ASSERT_EQ(SetText(key, "Path", "old"), ERROR_SUCCESS);
  ASSERT_EQ(SetDword(key, "Width", 1), ERROR_SUCCESS);
  RegCloseKey(key);
  // The exact bytes are kept, because the store must later match them and not merely hold the same
  // values.
  const std::string complete = ReadFileText(StoreFile());

  // The child dies with its new file written and flushed but not yet in place.
  const int status = InChild([] {
    // Installed after the fork, so only the child is affected and the parent can go on writing.
    gk::registry::SetBeforeReplaceHook(KillSelf);
    HKEY k = CreateKey();
    SetText(k, "Path", std::string(5000, 'n'));
    // Reached only if the hook did not fire. The child then exits normally and the WIFSIGNALED
    // check fails.
    return false;
  });
  ASSERT_TRUE(WIFSIGNALED(status));
  EXPECT_EQ(WTERMSIG(status), SIGKILL);
  ASSERT_EQ(FilesStartingWith("current-user.reg.tmp-").size(), 1u);
  // And a writer that died half-way through its temporary file.
  WriteFileText(Folder() + "/current-user.reg.tmp-99999-1", complete.substr(0, complete.size() / 2));

  // From here on the finished store counts and neither leftover may be taken for it, not even the
  // first, which is complete.
  gk::registry::DropCachedStores();
  EXPECT_EQ(ReadFileText(StoreFile()), complete);
  key = OpenKey();
  ASSERT_NE(key, nullptr);
  EXPECT_EQ(QueryText(key, "Path"), "old");
  EXPECT_EQ(QueryDword(key, "Width"), 1u);
  RegCloseKey(key);

  // The next writer clears what the dead ones left.
  key = CreateKey();
  ASSERT_EQ(SetDword(key, "Width", 2), ERROR_SUCCESS);
  EXPECT_TRUE(FilesStartingWith("current-user.reg.tmp-").empty());
  // The text of the dead writer was thrown away with its file, not merged into the store.
  EXPECT_EQ(QueryText(key, "Path"), "old");
  RegCloseKey(key);
}

// Two children each add 30 values to one key at the same time. If either saved over a state it had
// read before the other's write, some of the 60 values would be missing at the end.
TEST_F(RegistryTest, TwoProcessesWritingAtOnceBothLand) {
  constexpr int kPerWriter = 30;
  // A pipe serves as the starting gate: nothing is ever written to it, and its closing is the
  // signal.
  int gate[2];
  ASSERT_EQ(pipe(gate), 0);
  pid_t pids[2];
  for (int w = 0; w < 2; ++w) {
    pids[w] = fork();
    if (pids[w] == 0) {
      // read reports the end only when every copy of the write end is closed, so a child that kept
      // its own would wait forever.
      close(gate[1]);
      char c;
      (void)!read(gate[0], &c, 1);  // both start when the gate closes
      HKEY key = CreateKey();
      bool ok = key != nullptr;
      for (int i = 0; i < kPerWriter && ok; ++i) {
        const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
        // The value tells writer and index apart: writer 1 at index 5 stores 1005 under "w1-5", so
        // a mixed-up entry shows.
        ok = SetDword(key, name.c_str(), DWORD(w * 1000 + i)) == ERROR_SUCCESS;
      }
      _exit(ok ? 0 : 1);
    }
  }
  close(gate[0]);
  // With the parent's copy gone, the waiting reads return 0 and both children go on.
  close(gate[1]);
  for (pid_t pid : pids) {
    int status = 0;
    waitpid(pid, &status, 0);
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  }
  HKEY key = OpenKey();
  ASSERT_NE(key, nullptr);
  for (int w = 0; w < 2; ++w) {
    for (int i = 0; i < kPerWriter; ++i) {
      const std::string name = "w" + std::to_string(w) + "-" + std::to_string(i);
      EXPECT_EQ(QueryDword(key, name.c_str()), DWORD(w * 1000 + i)) << name;
    }
  }
  RegCloseKey(key);
}

TEST_F(RegistryTest, CorruptStoreIsMovedAsideAndReported) {
  HKEY key = CreateKey();
  ASSERT_EQ(SetDword(key, "Width", 5), ERROR_SUCCESS);
  RegCloseKey(key);
  // The damage is the last line, after intact ones, so the whole store must be refused and not
  // just cut at the bad line. It is the sixth line of the file, which the report has to name; a
  // change in how many lines the store writes moves that number.
  const std::string broken = ReadFileText(StoreFile()) + "value \"Bad\" sz \"unterminated\n";

  // The second round repeats the damage while the first set-aside file is still there, so the new
  // one needs a name of its own.
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    WriteFileText(StoreFile(), broken);
    ::testing::internal::CaptureStderr();
    // The cache is not dropped here, so the open has to notice by itself that the file changed.
    key = OpenKey();  // the store starts empty...
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(key, nullptr);
    EXPECT_NE(err.find("current-user.reg"), std::string::npos) << err;
    EXPECT_NE(err.find("line 6"), std::string::npos) << err;
    // ...and the old file is kept beside it, never overwritten by a later one.
    const auto aside = FilesStartingWith("current-user.reg.corrupt-");
    ASSERT_EQ(aside.size(), size_t(round));
    for (const std::string& name : aside) EXPECT_EQ(ReadFileText(Folder() + "/" + name), broken);
    // Opening alone does not write a fresh store; the next writer does.
    EXPECT_FALSE(fs::exists(StoreFile()));

    key = CreateKey();
    // The 5 stood in an intact line of the broken file, and it must not leak into the new store.
    EXPECT_EQ(QueryDword(key, "Width"), std::nullopt);
    ASSERT_EQ(SetDword(key, "Width", 6), ERROR_SUCCESS);
    RegCloseKey(key);
  }
}

TEST_F(RegistryTest, CorruptStoreThatCannotBeMovedIsLeftAloneAndFails) {
  HKEY key = CreateKey();
  RegCloseKey(key);
  // The header is right and the second line is not, so the file is recognised but cannot be
  // parsed.
  const std::string broken = "glimmerkit-registry 1\nnonsense\n";
  WriteFileText(StoreFile(), broken);
  // A folder the program may not change; root is not bound by that, so the
  // child gives up root first.
  const uid_t nobody = 65534;
  if (geteuid() == 0) {
    // The child must still be able to reach and read the files after it stops being root, so they
    // are handed over first. The iterator does not visit home_ itself, which is why that follows
    // separately.
    for (const auto& entry : fs::recursive_directory_iterator(home_)) {
      ASSERT_EQ(chown(entry.path().c_str(), nobody, nobody), 0);
    }
    ASSERT_EQ(chown(home_.c_str(), nobody, nobody), 0);
  }
  // Reading and entering stay allowed, but renaming a file needs write permission on its folder,
  // so moving the store aside must fail.
  fs::permissions(Folder(), fs::perms::owner_read | fs::perms::owner_exec);
  int out[2];
  ASSERT_EQ(pipe(out), 0);
  const int status = InChild([&] {
    // The group goes first, because after setuid the process no longer has the right to change it.
    if (geteuid() == 0 && (setgid(nobody) != 0 || setuid(nobody) != 0)) return false;
    dup2(out[1], 2);  // the report goes to the parent
    HKEY opened = nullptr;
    const bool openFails =
        RegOpenKeyExA(HKEY_CURRENT_USER, "Software", 0, KEY_READ, &opened) == ERROR_REGISTRY_CORRUPT;
    // Creating must fail as well: a writer that began with an empty store here would destroy the
    // user's file.
    const bool createFails = RegCreateKeyExA(HKEY_CURRENT_USER, "Software", 0, nullptr, 0, KEY_ALL_ACCESS, nullptr,
                                             &opened, nullptr) != ERROR_SUCCESS;
    return openFails && createFails;
  });
  // The parent's own write end has to go, or the read below would hang if the child reported
  // nothing.
  close(out[1]);
  char buf[1024] = {};
  // The child has ended, so its report already waits in the pipe. A failed read gives -1, which
  // max turns into an empty text.
  const std::string err(buf, std::max<ssize_t>(0, read(out[0], buf, sizeof buf - 1)));
  close(out[0]);
  // Gives the rights back before the checks, so that the folder can be changed and removed again
  // even if one of them fails.
  fs::permissions(Folder(), fs::perms::owner_all);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  EXPECT_NE(err.find("left untouched"), std::string::npos) << err;
  EXPECT_EQ(ReadFileText(StoreFile()), broken);
  EXPECT_TRUE(FilesStartingWith("current-user.reg.corrupt-").empty());
}

TEST(RegistryText, FormatThenParseGivesTheSameTree) {
  gk::registry::RegTree tree;
  bool created;
  // A key without values has no value lines to imply it, so it must survive the round trip by its
  // own entry.
  tree.Create("Software\\Glimmerkit\\Empty", &created);
  gk::registry::RegKey& key = tree.Create("Software\\Glimmerkit\\Named \"Key\"", &created);
  // The last text is not well-formed UTF-8, which must come back byte for byte all the same.
  const std::string texts[] = {"", AllBytes(), kOddText, std::string("\xE0\x80\xAF\xED\xA0\x80\xF4\x90\x80\x80", 10)};
  int n = 0;
  for (const std::string& t : texts) {
    // The first 40 bytes of the text go into the name too, so names pass through the same quoting.
    // The running number keeps them apart.
    const std::string name = "v" + std::to_string(n++) + t.substr(0, 40);
    // The map is indexed by the folded name while the entry keeps the spelling. Both have to agree
    // with what the parser builds, or the comparison of the trees fails.
    key.values[gk::registry::FoldName(name)] = {name, REG_SZ, t};
  }
  // Numbers are held as four bytes, lowest first, so these must print as 0x12345678.
  key.values["d"] = {"D", REG_DWORD, std::string("\x78\x56\x34\x12", 4)};

  const std::string text = gk::registry::FormatRegistryText(tree);
  EXPECT_NE(text.find("value \"D\" dword 0x12345678\n"), std::string::npos);
  // Control bytes have to be escaped in the file. The cast matters where char is signed: bytes
  // from 0x80 up would be negative and fail the comparison.
  for (char c : text) EXPECT_TRUE(c == '\n' || static_cast<unsigned char>(c) >= 0x20) << int(c);
  gk::registry::RegTree back;
  ASSERT_TRUE(gk::registry::ParseRegistryText(text, &back).ok);
  EXPECT_TRUE(back == tree);

  // Hand-edited files: CR LF, comments and blank lines are fine.
  std::string crlf;
  for (char c : text) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
  ASSERT_TRUE(gk::registry::ParseRegistryText(crlf + "# note\r\n\r\n", &back).ok);
  EXPECT_TRUE(back == tree);
}

TEST(RegistryText, MalformedTextIsRejectedWithItsLine) {
  const std::string head = "glimmerkit-registry 1\nkey \"A\"\n";
  struct Case {
    std::string text;
    size_t line;
  };
  const Case cases[] = {
      {"glimmerkit-registry 2\n", 1},
      {"something else\n", 1},
      {"glimmerkit-registry 1\nvalue \"x\" dword 0x1\n", 2},  // before any key
      {head + "value \"x\" sz \"open\n", 3},
      {head + "value \"x\" sz \"bad \\q escape\"\n", 3},
      {head + "value \"x\" sz \"bad \\x4\"\n", 3},
      {head + "value \"x\" dword 12\n", 3},
      {head + "value \"x\" dword 0x123456789\n", 3},
      {head + "value \"x\" dword 0xZZ\n", 3},
      {head + "value \"x\" binary 00\n", 3},
      {head + "value \"x\" dword 0x1 extra\n", 3},
      {head + "value \"x\" dword 0x1\nvalue \"X\" dword 0x2\n", 4},  // twice, names fold
      {head + "key A\n", 3},
      {head + "\xFF\n", 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    gk::registry::RegTree tree;
    const gk::registry::ParseResult r = gk::registry::ParseRegistryText(c.text, &tree);
    // A rejection must carry the line and a reason, since the report to the user is made from
    // them.
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.line, c.line);
    EXPECT_FALSE(r.reason.empty());
  }
  gk::registry::RegTree tree;
  // An empty text has no header either, but it is accepted as a store with nothing in it.
  EXPECT_TRUE(gk::registry::ParseRegistryText("", &tree).ok);
}

}  // namespace
