// Files and folders: open modes, sharing, reading and seeking, attributes and times,
// wildcard search, copying, temporary files and paths.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/kernel/findfile.h"
#include "platform/kernel/handles.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/process.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

class KernelFiles : public gk::test::TempFolderTest {
 protected:
  KernelFiles() : TempFolderTest("gk-kernel") {}
  // Fixes the security and template arguments of CreateFileA at null. The attrs value carries
  // attributes and flags alike, so FILE_FLAG_BACKUP_SEMANTICS goes through it too.
  static HANDLE Open(const std::string& p, DWORD access, DWORD share, DWORD disposition, DWORD attrs = 0) {
    return CreateFileA(p.c_str(), access, share, nullptr, disposition, attrs, nullptr);
  }
};

// The three opens the image streams make, and what they find.
TEST_F(KernelFiles, ImageStreamOpenModes) {
  const std::string f = Path("a.bin");
  EXPECT_EQ(Open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(Open(Path("no/such/a.bin"), GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);

  HANDLE w = Open(f, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(w, INVALID_HANDLE_VALUE);
  // A successful open sets the last error as well: the refusal just before left
  // ERROR_PATH_NOT_FOUND, which must be gone. With OPEN_ALWAYS further down the open succeeds but
  // reports ERROR_ALREADY_EXISTS, which is how a caller learns that the file was there before.
  EXPECT_EQ(GetLastError(), ERROR_SUCCESS);
  DWORD n = 0;
  ASSERT_TRUE(WriteFile(w, "hello", 5, &n, nullptr));
  EXPECT_EQ(n, 5u);
  EXPECT_TRUE(FlushFileBuffers(w));
  char buf[8];
  EXPECT_FALSE(ReadFile(w, buf, 1, &n, nullptr));  // opened for writing only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(w);

  HANDLE rw = Open(f, GENERIC_READ | GENERIC_WRITE, 0, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL);
  ASSERT_NE(rw, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  // Asking for 8 bytes of a 5-byte file succeeds with n = 5, so the count and not the result tells
  // how much of buf is filled.
  ASSERT_TRUE(ReadFile(rw, buf, 8, &n, nullptr));
  EXPECT_EQ(std::string(buf, n), "hello");
  ASSERT_TRUE(ReadFile(rw, buf, 8, &n, nullptr));  // the end: success, nothing read
  EXPECT_EQ(n, 0u);
  CloseHandle(rw);

  HANDLE r = Open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  ASSERT_NE(r, INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetFileSize(r, nullptr), 5u);
  EXPECT_FALSE(WriteFile(r, "x", 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  CloseHandle(r);

  EXPECT_EQ(Open(f, GENERIC_WRITE, 0, CREATE_NEW), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
}

// Two handles on one file have to agree both ways: the access of the second must be covered by the
// share mode of the first, and the access of the first by the share mode of the second. In the
// case {R, SR, W, SRW} the second handle tolerates the reader, but the reader shares only reading,
// so the open is refused.
TEST_F(KernelFiles, SharingRefusals) {
  constexpr DWORD R = GENERIC_READ, W = GENERIC_WRITE, RW = R | W;
  constexpr DWORD SR = FILE_SHARE_READ, SRW = FILE_SHARE_READ | FILE_SHARE_WRITE;
  struct Case { DWORD access1, share1, access2, share2; bool allowed; };
  const Case cases[] = {
      {R, SR, R, SR, true},      // two readers that let each other read
      {R, SR, RW, 0, false},     // a reader, then an exclusive writer
      {RW, 0, R, SR, false},     // an exclusive writer, then a reader
      {W, 0, W, 0, false},
      {R, SR, W, SRW, false},    // the reader does not share writing
      {R, SRW, W, SRW, true},
      {RW, 0, 0, 0, true},       // a name-only open (probing) never conflicts
  };
  const std::string f = Path("s.bin");
  Put("s.bin", "keep");
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.access1 << "/" << c.share1 << " then " << c.access2 << "/" << c.share2);
    HANDLE a = Open(f, c.access1, c.share1, OPEN_EXISTING);
    ASSERT_NE(a, INVALID_HANDLE_VALUE);
    HANDLE b = Open(f, c.access2, c.share2, OPEN_EXISTING);
    EXPECT_EQ(b != INVALID_HANDLE_VALUE, c.allowed);
    // Both handles are closed in each round, since one left open would decide the outcome of the
    // next case.
    if (b != INVALID_HANDLE_VALUE) CloseHandle(b);
    else EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
    CloseHandle(a);
  }
  // A refused re-creation leaves the open file's bytes alone.
  HANDLE held = Open(f, R, SR, OPEN_EXISTING);
  // CREATE_ALWAYS empties an existing file, so the sharing check has to come before the
  // truncation. The "keep" read back below would otherwise be an empty string.
  EXPECT_EQ(Open(f, W, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  EXPECT_FALSE(DeleteFileA(f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(held);
  EXPECT_EQ(Get("s.bin"), "keep");
  // Closing releases: the exclusive open works now.
  HANDLE x = Open(f, RW, 0, OPEN_EXISTING);
  EXPECT_NE(x, INVALID_HANDLE_VALUE);
  CloseHandle(x);
}

// Another process sees an open without sharing as locked.
TEST_F(KernelFiles, NoSharingReachesOtherProcesses) {
  if (!gk::test::HaveTool("flock")) GTEST_SKIP() << "flock(1) not installed";
  const std::string f = Path("x.bin");
  Put("x.bin", "x");
  // Runs flock as a child that asks for a shared lock (-s) without waiting (-n). The exit code is
  // 0 when the lock was granted and "true" ran, and something else when an exclusive lock stands
  // in the way.
  auto probe = [&] {
    HANDLE p = gk::StartProcess({"flock", "-n", "-s", f, "true"});
    EXPECT_NE(p, nullptr);
    EXPECT_EQ(WaitForSingleObject(p, INFINITE), WAIT_OBJECT_0);
    // Starts at a value other than 0, so a failed query of the exit code is not taken for a
    // granted lock.
    DWORD code = 99;
    GetExitCodeProcess(p, &code);
    CloseHandle(p);
    return code;
  };
  HANDLE h = Open(f, GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_NE(probe(), 0u);
  CloseHandle(h);
  h = Open(f, GENERIC_READ, FILE_SHARE_READ, OPEN_EXISTING);
  EXPECT_EQ(probe(), 0u);  // shared reading lets the other reader in
  CloseHandle(h);
}

TEST_F(KernelFiles, SeekAndSizeBeyond32Bits) {
  HANDLE h = Open(Path("big.bin"), GENERIC_READ | GENERIC_WRITE, 0, CREATE_ALWAYS);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  ASSERT_TRUE(WriteFile(h, "0123456789", 10, &n, nullptr));
  // The file has 10 bytes, so 4 back from the end is 6 and 2 further is 8. Going back 9 from there
  // would give -1, which is refused.
  EXPECT_EQ(SetFilePointer(h, -4, nullptr, FILE_END), 6u);
  EXPECT_EQ(SetFilePointer(h, 2, nullptr, FILE_CURRENT), 8u);
  EXPECT_EQ(SetFilePointer(h, -9, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  EXPECT_EQ(GetLastError(), ERROR_NEGATIVE_SEEK);
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, 7), INVALID_SET_FILE_POINTER);
  char c;
  ASSERT_TRUE(ReadFile(h, &c, 1, &n, nullptr));  // the failed seeks left the position
  EXPECT_EQ(c, '8');

  // 5 GiB + 3 (a sparse file): only the 64-bit forms can say so.
  LONG high = 1;
  // The high word is read and written: going in, 1 adds 4 GiB to the 1 GiB + 3 of the low word;
  // coming out, it holds the upper half of the new position.
  EXPECT_EQ(SetFilePointer(h, 0x40000003, &high, FILE_BEGIN), 0x40000003u);
  EXPECT_EQ(high, 1);
  // Moving by 0 asks for the current position. It does not fit into 32 bits and no high word was
  // passed, so the call fails instead of returning a cut-off number.
  EXPECT_EQ(SetFilePointer(h, 0, nullptr, FILE_CURRENT), INVALID_SET_FILE_POINTER);
  // The end of the file is set at the current position, so this grows the file from 10 bytes and
  // also shows that the failed query above did not move the position.
  ASSERT_TRUE(SetEndOfFile(h));
  DWORD sizeHigh = 0;
  EXPECT_EQ(GetFileSize(h, &sizeHigh), 0x40000003u);
  EXPECT_EQ(sizeHigh, 1u);
  EXPECT_EQ(GetFileSize(h, nullptr), INVALID_FILE_SIZE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_TOO_LARGE);
  // The same pair of calls shortens a file: seek to 4, then cut there.
  EXPECT_EQ(SetFilePointer(h, 4, nullptr, FILE_BEGIN), 4u);
  ASSERT_TRUE(SetEndOfFile(h));
  EXPECT_EQ(GetFileSize(h, nullptr), 4u);
  CloseHandle(h);
  EXPECT_FALSE(ReadFile(h, &c, 1, &n, nullptr));
  EXPECT_EQ(GetLastError(), ERROR_INVALID_HANDLE);
}

TEST_F(KernelFiles, AttributesAndReadOnlyOverwrite) {
  const std::string f = Path("ro.txt");
  Put("ro.txt", "old");
  Put(".hidden", "");
  fs::create_directory(Path("sub"));
  EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_NORMAL);
  // The leading dot alone makes the file hidden; no attribute was set on it.
  EXPECT_EQ(GetFileAttributesA(Path(".hidden").c_str()), FILE_ATTRIBUTE_HIDDEN);
  EXPECT_EQ(GetFileAttributesA(Path("sub").c_str()), FILE_ATTRIBUTE_DIRECTORY);
  EXPECT_EQ(GetFileAttributesA(Path("none").c_str()), INVALID_FILE_ATTRIBUTES);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_READONLY));
  EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_READONLY);
  // The attribute is kept as a missing write permission for the owner, so other programs see it
  // too.
  EXPECT_EQ(fs::status(f).permissions() & fs::perms::owner_write, fs::perms::none);
  // A read-only file refuses writing and deleting, whoever runs the test.
  EXPECT_EQ(Open(f, GENERIC_WRITE, 0, CREATE_ALWAYS), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  // The superuser may write in spite of the permission bits, and POSIX lets a file be deleted by
  // the rights on its folder. Both refusals therefore need a check of the attribute itself.
  EXPECT_FALSE(DeleteFileA(f.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // The writing stream's way: clear the attribute, re-create with it.
  ASSERT_TRUE(SetFileAttributesA(f.c_str(), FILE_ATTRIBUTE_NORMAL));
  // The read-only attribute given at creation binds later opens only. This handle keeps its write
  // access, so the three bytes still go in.
  HANDLE h = Open(f, GENERIC_WRITE, 0, CREATE_ALWAYS, FILE_ATTRIBUTE_READONLY);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  DWORD n;
  EXPECT_TRUE(WriteFile(h, "new", 3, &n, nullptr));
  CloseHandle(h);
  EXPECT_EQ(Get("ro.txt"), "new");
  EXPECT_EQ(GetFileAttributesA(f.c_str()), FILE_ATTRIBUTE_READONLY);

  // Folders open only for probing, with the backup flag.
  EXPECT_EQ(Open(Path("sub"), 0, FILE_SHARE_READ, OPEN_EXISTING), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);
  h = Open(Path("sub"), 0, FILE_SHARE_READ, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS);
  EXPECT_NE(h, INVALID_HANDLE_VALUE);
  CloseHandle(h);
}

TEST_F(KernelFiles, TimesAgreeEverywhere) {
  // 2004-07-15 13:45:09 UTC.
  const timespec when{1089899109, 500000000};
  const FILETIME ft = gk::kernel::FileTimeFromTimespec(when);
  const ULONGLONG v = (static_cast<ULONGLONG>(ft.dwHighDateTime) << 32) | ft.dwLowDateTime;
  // A FILETIME counts 100-ns units from 1601. The first term is the distance to 1970 and the
  // second is 1089899109.5 s times 10,000,000, so the half second must survive the conversion.
  EXPECT_EQ(v, 116444736000000000ULL + 10898991095000000ULL);
  const timespec back = gk::kernel::TimespecFromFileTime(ft);
  EXPECT_EQ(back.tv_sec, when.tv_sec);
  EXPECT_EQ(back.tv_nsec, when.tv_nsec);
  // One second before 1970 is negative as a timespec but still a positive FILETIME, so the way
  // back has to subtract with a sign.
  const FILETIME before1970 = gk::kernel::FileTimeFromTimespec(timespec{-1, 0});
  EXPECT_EQ(gk::kernel::TimespecFromFileTime(before1970).tv_sec, -1);

  Put("t.txt", "12345");
  HANDLE h = Open(Path("t.txt"), GENERIC_READ | GENERIC_WRITE, 0, OPEN_EXISTING);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  // A null creation time means that it is not to be set, which is why c is fetched below but not
  // compared.
  ASSERT_TRUE(SetFileTime(h, nullptr, &ft, &ft));
  FILETIME c, a, w;
  ASSERT_TRUE(GetFileTime(h, &c, &a, &w));
  EXPECT_EQ(w.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(w.dwHighDateTime, ft.dwHighDateTime);
  EXPECT_EQ(a.dwLowDateTime, ft.dwLowDateTime);
  CloseHandle(h);

  WIN32_FILE_ATTRIBUTE_DATA data{};
  // The time set through the handle must come out the same by handle, by path and by search, here
  // after the handle has been closed.
  ASSERT_TRUE(GetFileAttributesExA(Path("t.txt").c_str(), GetFileExInfoStandard, &data));
  EXPECT_EQ(data.ftLastWriteTime.dwLowDateTime, ft.dwLowDateTime);
  EXPECT_EQ(data.nFileSizeLow, 5u);
  EXPECT_EQ(data.nFileSizeHigh, 0u);
  WIN32_FIND_DATAA found{};
  HANDLE s = FindFirstFile(Path("t.txt").c_str(), &found);
  ASSERT_NE(s, INVALID_HANDLE_VALUE);
  EXPECT_EQ(found.ftLastWriteTime.dwHighDateTime, ft.dwHighDateTime);
  EXPECT_EQ(found.nFileSizeLow, 5u);
  FindClose(s);
}

TEST(KernelWildcard, MatchTable) {
  struct Case { const char* pattern; const char* name; bool match; };
  const Case cases[] = {
      {"*", "anything", true},         {"*", ".", true},
      {"*.jpg", "a.JPG", true},        {"*.JPG", "photo.jpg", true},
      {"*.jpg", "a.jpeg", false},      {"*.jpg", "a.jpg.bak", false},
      {"?.png", "a.png", true},        {"?.png", "ab.png", false},
      {"*.*", "noext", true},          {"name.*", "name", true},
      {"name.*", "names", false},      {"a*b*c", "aXXbYYc", true},
      {"a*b*c", "aXXbYY", false},      {"*a*a*a*a*b", "aaaaaaaaaaaaaaaaaaaaaaaaaaaaaaaa", false},
      {"????.jpg", "Фото.jpg", true},  {"фото.jpg", "ФОТО.jpg", false},  // only ASCII folds
      {"Ф*", "Фото.jpg", true},        {"", "", true},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gk::kernel::MatchesWildcard(c.pattern, c.name), c.match) << c.pattern << " vs " << c.name;
  }
}

TEST_F(KernelFiles, FindFilesByPattern) {
  for (const char* name : {"a.jpg", "B.JPG", "c.png", "noext", "x.tar.gz", "Фото.jpg"}) Put(name, "1");
  fs::create_directory(Path("Thumbs"));
  // Collects the names a pattern finds. A search that cannot start gives an empty set; one that
  // starts must end with ERROR_NO_MORE_FILES, so a walk broken off by another error does not pass
  // for a complete one.
  auto list = [&](const std::string& pattern) {
    std::set<std::string> names;
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFile(Path(pattern).c_str(), &d);
    if (h == INVALID_HANDLE_VALUE) return names;
    // FindFirstFile has already filled in the first entry, so it is stored before FindNextFile
    // overwrites it.
    do names.insert(d.cFileName);
    while (FindNextFile(h, &d));
    // Read before FindClose, which could replace the last error.
    EXPECT_EQ(GetLastError(), ERROR_NO_MORE_FILES);
    EXPECT_TRUE(FindClose(h));
    return names;
  };
  using S = std::set<std::string>;
  EXPECT_EQ(list("*"), (S{".", "..", "a.jpg", "B.JPG", "c.png", "noext", "x.tar.gz", "Фото.jpg", "Thumbs"}));
  EXPECT_EQ(list("*.jpg"), (S{"a.jpg", "B.JPG", "Фото.jpg"}));
  // "?" takes exactly one character, so the four-letter Cyrillic name drops out here although
  // "*.jpg" finds it.
  EXPECT_EQ(list("?.jpg"), (S{"a.jpg", "B.JPG"}));
  EXPECT_EQ(list("*.gz"), (S{"x.tar.gz"}));
  EXPECT_EQ(list("noext.*"), (S{"noext"}));
  // A name without wildcards is also looked up regardless of case, and the result carries the
  // spelling on disk.
  EXPECT_EQ(list("thumbs"), (S{"Thumbs"}));

  // Links say so, also when they dangle, so that tree walks can leave them out.
  fs::create_directory_symlink(dir_, Path("loop"));
  fs::create_symlink(Path("gone"), Path("dangling"));
  auto attributesOf = [&](const char* name) {
    WIN32_FIND_DATAA d;
    HANDLE h = FindFirstFile(Path(name).c_str(), &d);
    EXPECT_NE(h, INVALID_HANDLE_VALUE) << name;
    FindClose(h);
    // After closing, h is only compared and not used. When nothing was found, d was not filled in,
    // so 0 is returned in its place.
    return h == INVALID_HANDLE_VALUE ? 0 : d.dwFileAttributes;
  };
  // A link to a folder shows the folder bit of its target plus the reparse bit. This one points to
  // the folder that contains it, so a walk that followed it would go round in circles. A dangling
  // link has no target to ask and shows the reparse bit alone.
  EXPECT_EQ(attributesOf("loop"), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(attributesOf("dangling"), FILE_ATTRIBUTE_REPARSE_POINT);
  EXPECT_EQ(GetFileAttributesA(Path("loop").c_str()), FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT);

  WIN32_FIND_DATAA d;
  HANDLE h = FindFirstFile(Path("Thumbs").c_str(), &d);
  ASSERT_NE(h, INVALID_HANDLE_VALUE);
  EXPECT_EQ(d.dwFileAttributes, FILE_ATTRIBUTE_DIRECTORY);
  FindClose(h);
  // The two failures are told apart: the folder exists but nothing in it matches, or the folder
  // itself is missing.
  EXPECT_EQ(FindFirstFile(Path("*.bmp").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);
  EXPECT_EQ(FindFirstFile(Path("missing/*").c_str(), &d), INVALID_HANDLE_VALUE);
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
  EXPECT_FALSE(FindClose(INVALID_HANDLE_VALUE));
}

TEST_F(KernelFiles, CopyAndMove) {
  Put("src.txt", "payload");
  const std::string src = Path("src.txt"), dst = Path("dst.txt");
  ASSERT_TRUE(SetFileAttributesA(src.c_str(), FILE_ATTRIBUTE_READONLY));
  // TRUE forbids replacing an existing target. It does not matter for this first copy, but it
  // makes the second one fail.
  ASSERT_TRUE(CopyFile(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(Get("dst.txt"), "payload");
  // The copy takes over the read-only attribute of its source, and that is what makes the
  // overwriting copy below fail with ERROR_ACCESS_DENIED.
  EXPECT_EQ(GetFileAttributesA(dst.c_str()), FILE_ATTRIBUTE_READONLY);
  EXPECT_FALSE(CopyFile(src.c_str(), dst.c_str(), TRUE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_EXISTS);
  EXPECT_FALSE(CopyFile(src.c_str(), dst.c_str(), FALSE));  // the target is read-only
  EXPECT_EQ(GetLastError(), ERROR_ACCESS_DENIED);

  // A target in use stays as it was; nothing is left behind.
  Put("busy.txt", "busy");
  HANDLE h = CreateFileA(Path("busy.txt").c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_EXISTING, 0,
                         nullptr);
  EXPECT_FALSE(CopyFile(src.c_str(), Path("busy.txt").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_SHARING_VIOLATION);
  CloseHandle(h);
  EXPECT_EQ(Get("busy.txt"), "busy");
  ASSERT_TRUE(CopyFile(src.c_str(), Path("busy.txt").c_str(), FALSE));
  EXPECT_EQ(Get("busy.txt"), "payload");
  EXPECT_FALSE(CopyFile(Path("none").c_str(), Path("n2").c_str(), FALSE));
  EXPECT_EQ(GetLastError(), ERROR_FILE_NOT_FOUND);

  // MoveFile does not replace an existing target, whereas a plain POSIX rename would do so
  // silently, so the target has to be checked for.
  EXPECT_FALSE(MoveFile(Path("busy.txt").c_str(), dst.c_str()));
  EXPECT_EQ(GetLastError(), ERROR_ALREADY_EXISTS);
  ASSERT_TRUE(MoveFile(Path("busy.txt").c_str(), Path("moved.txt").c_str()));
  EXPECT_EQ(Get("moved.txt"), "payload");
  size_t entries = 0;
  for (auto& e : fs::directory_iterator(dir_)) entries += e.is_regular_file();
  EXPECT_EQ(entries, 3u);  // src, dst, moved: no temporary copies remain
}

TEST_F(KernelFiles, TemporaryFilesAreExclusive) {
  const char* old = std::getenv("TMPDIR");
  // Copied, because the setenv calls below may invalidate the pointer that getenv returned.
  const std::string saved = old ? old : "";
  ::setenv("TMPDIR", dir_.c_str(), 1);
  char small[4];
  // A buffer that is too small yields the size needed with the terminating zero; one that is large
  // enough yields the length without it. Hence need is len + 1 below.
  const DWORD need = GetTempPathA(sizeof small, small);
  char path[MAX_PATH];
  const DWORD len = GetTempPathA(MAX_PATH, path);
  ::setenv("TMPDIR", "relative/dir", 1);
  // A relative TMPDIR is ignored, since it would mean a different folder after each change of the
  // current directory.
  EXPECT_EQ(gk::TempFolder(), "/tmp/");
  // Put back before the first ASSERT, which could leave the test early. The variable path keeps
  // naming the test's own folder.
  if (old) ::setenv("TMPDIR", saved.c_str(), 1);
  else ::unsetenv("TMPDIR");
  EXPECT_EQ(std::string(path), dir_ + "/");
  EXPECT_EQ(len, dir_.size() + 1);
  EXPECT_EQ(need, len + 1);

  std::set<std::string> names;
  for (int i = 0; i < 20; ++i) {
    char name[MAX_PATH];
    // With 0 as the number the function chooses one itself and creates the file, which reserves
    // the name. Of the prefix only three characters are used, so "error" becomes "err".
    const UINT unique = GetTempFileNameA(path, "error", 0, name);
    ASSERT_NE(unique, 0u);
    names.insert(name);
    EXPECT_EQ(fs::path(name).filename().string().substr(0, 3), "err");
    struct stat st;
    ASSERT_EQ(::stat(name, &st), 0);
    // Only the owner may read or write the new file, whatever the process's umask would have
    // allowed.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(st.st_size, 0);
  }
  EXPECT_EQ(names.size(), 20u);
  // Callers racing on several threads never share a name.
  std::mutex mutex;
  std::set<std::string> raced;
  std::vector<std::thread> threads;
  for (int t = 0; t < 8; ++t) {
    threads.emplace_back([&] {
      for (int i = 0; i < 25; ++i) {
        char name[MAX_PATH];
        // A failed call is not reported here, but it leaves the set short of 8 × 25 = 200 names
        // and so fails the count after the join.
        if (GetTempFileNameA(path, "rc", 0, name) == 0) continue;
        // The lock covers the set only. The name is made before it is taken, so the threads do
        // compete there.
        std::lock_guard<std::mutex> lock(mutex);
        raced.insert(name);
      }
    });
  }
  for (std::thread& t : threads) t.join();
  EXPECT_EQ(raced.size(), 200u);
  char name[MAX_PATH];
  // A number other than 0 is used as given, in four upper-case hex digits: 0x1A2B gives "1A2B" and
  // 1 gives "0001". No file is created, so the caller has no claim on the name.
  EXPECT_EQ(GetTempFileNameA(path, "abc", 0x1A2B, name), 0x1A2Bu);  // names only
  EXPECT_EQ(std::string(name), dir_ + "/abc1A2B.tmp");
  EXPECT_FALSE(fs::exists(name));
  // The three letters kept are six bytes in UTF-8; a cut after three bytes would split the second
  // letter.
  EXPECT_EQ(GetTempFileNameA(path, "ошибка", 1, name), 1u);  // three characters, not three bytes
  EXPECT_EQ(std::string(name), dir_ + "/оши0001.tmp");
  // A folder name of MAX_PATH characters leaves no room for a file name in the buffer, so the call
  // must refuse with 0 instead of writing past the end.
  const std::string longDir(MAX_PATH, 'd');
  EXPECT_EQ(GetTempFileNameA(longDir.c_str(), "abc", 0, name), 0u);
}

// Installed as <prefix>/bin/glimmerkit beside <prefix>/share/glimmerkit, the program finds
// its folder there; anywhere else (a build folder, a copied folder) beside the executable.
TEST_F(KernelFiles, ProgramFolderOfInstalledAndCopiedPrograms) {
  fs::create_directories(Path("usr/bin"));
  fs::create_directories(Path("usr/share/glimmerkit"));
  fs::create_directories(Path("opt/bin"));
  fs::create_directories(Path("build/share/glimmerkit"));
  struct Case { std::string executable, folder; };
  // None of these executables is created, so the answer comes from the path and from which folders
  // exist. In the sbin case share/glimmerkit does lie beside the folder, but the folder's name
  // rules it out. A program in the root gives "/" and a bare name gives ".".
  const Case cases[] = {
      {Path("usr/bin/glimmerkit"), Path("usr/share/glimmerkit")},
      {Path("opt/bin/glimmerkit"), Path("opt/bin")},            // no share/glimmerkit beside bin
      {Path("build/glimmerkit"), Path("build")},                // share/ below, not beside
      {Path("usr/sbin/glimmerkit"), Path("usr/sbin")},          // only a folder named bin
      {"/glimmerkit", "/"},
      {"glimmerkit", "."},
  };
  for (const Case& c : cases) EXPECT_EQ(gk::ProgramFolderOf(c.executable), c.folder) << c.executable;
  // A test's own program folder is also where the program writes.
  gk::SetProgramFolder(dir_);
  EXPECT_EQ(gk::ProgramDataFolder(), dir_);
  // The setting belongs to the whole process, so it must not stay behind for the tests that
  // follow.
  gk::SetProgramFolder("");
}

// The private folder: the owner's alone, the same on every call, made anew when it has
// gone, and removed at the end of the process that made it (a child's at the child's
// exit, never the parent's).
TEST(KernelPaths, PrivateTempFolderIsTheOwnersAndGoesWithItsProcess) {
  const std::string folder = gk::PrivateTempFolder();
  ASSERT_FALSE(folder.empty());
  EXPECT_EQ(folder.back(), '/');
  // A result of 0 from rfind with start 0 means that the folder begins with this text.
  EXPECT_EQ(folder.rfind(gk::TempFolder() + "Glimmerkit-", 0), 0u);
  struct stat st;
  // lstat does not follow links, so a symbolic link in the folder's place would be seen as such
  // and not judged by its target.
  ASSERT_EQ(::lstat(folder.c_str(), &st), 0);
  EXPECT_EQ(st.st_mode & 0777, 0700u);
  EXPECT_EQ(gk::PrivateTempFolder(), folder);

  // The child's folder name is known only in the child, so it comes back through this pipe.
  int pipeFds[2];
  ASSERT_EQ(::pipe(pipeFds), 0);
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The fork copied whatever the parent remembers about its folder, yet the child must get one
    // of its own. The picture put into it means that the removal has to deal with a folder that is
    // not empty.
    const std::string own = gk::PrivateTempFolder();
    { std::ofstream(own + "picture.jpg") << "x"; }
    const ssize_t written = ::write(pipeFds[1], own.data(), own.size());
    // std::exit runs the registered exit handlers, which _exit would skip. Returning instead would
    // let the child carry on with the remaining tests.
    std::exit(written == static_cast<ssize_t>(own.size()) ? 0 : 1);
  }
  ::close(pipeFds[1]);
  char buffer[4096];
  std::string childFolder;
  // read returns 0 only when every write end is closed, which is why the parent closed its own
  // first; otherwise this loop would wait forever. One read may also deliver just part of the
  // name.
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) childFolder.append(buffer, static_cast<size_t>(n));
  ::close(pipeFds[0]);
  int status = 0;
  ::waitpid(child, &status, 0);
  ASSERT_FALSE(childFolder.empty());
  EXPECT_NE(childFolder, folder);
  // Checked after waitpid, because the folder is sure to be gone only when the child has finished
  // exiting.
  EXPECT_FALSE(fs::exists(childFolder));
  EXPECT_TRUE(fs::is_directory(folder));

  fs::remove_all(folder);
  const std::string again = gk::PrivateTempFolder();
  // The new folder only has to exist; its name may differ from the first.
  EXPECT_TRUE(fs::is_directory(again));
}

TEST(KernelPaths, JoinAndProgramFolder) {
  struct Case { const char* folder; const char* name; const char* joined; };
  const Case cases[] = {
      {"/a", "b", "/a/b"}, {"/a/", "b", "/a/b"}, {"/a/", "/b", "/a/b"}, {"", "b", "b"},
      {"/a", "", "/a"},    {"/", "b", "/b"},     {"a", "b/c/", "a/b/c/"},
  };
  for (const Case& c : cases) EXPECT_EQ(gk::JoinPath(c.folder, c.name), c.joined);
  std::string s = "x";
  gk::AppendSlash(s);
  // The second call finds the slash in place and adds none.
  gk::AppendSlash(s);
  EXPECT_EQ(s, "x/");
  s.clear();
  gk::AppendSlash(s);
  // An empty path stays empty, because a slash would turn it into the root folder.
  EXPECT_EQ(s, "");

  char exe[MAX_PATH * 4];
  const DWORD n = GetModuleFileName(nullptr, exe, sizeof exe);
  ASSERT_GT(n, 0u);
  EXPECT_EQ(gk::ProgramFolder(), fs::path(exe).parent_path().string());
  char tiny[5];
  // A buffer that is too small is reported by returning its full size. It still holds a terminated
  // string: 4 characters of the path and the zero.
  EXPECT_EQ(GetModuleFileName(nullptr, tiny, sizeof tiny), sizeof tiny);
  EXPECT_EQ(GetLastError(), ERROR_INSUFFICIENT_BUFFER);
  EXPECT_EQ(std::string(tiny), std::string(exe, 4));
  gk::SetProgramFolder("/opt/gk/");
  // The folder is handed out without its final slash, in the same form as the parent path it is
  // compared with elsewhere.
  EXPECT_EQ(gk::ProgramFolder(), "/opt/gk");
  gk::SetProgramFolder("");
  EXPECT_EQ(gk::ProgramFolder(), fs::path(exe).parent_path().string());

  char cwd[MAX_PATH * 4];
  ASSERT_GT(GetCurrentDirectory(sizeof cwd, cwd), 0u);
  EXPECT_EQ(std::string(cwd), fs::current_path().string());
  EXPECT_FALSE(SetCurrentDirectory("/no/such/folder"));
  EXPECT_EQ(GetLastError(), ERROR_PATH_NOT_FOUND);
}

}  // namespace
