// Byte streams: open modes, exact and partial reads, growth, seeking, deleting, the
// codes of every misuse and failure, and saves that fail without harming the file
// that was there.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <functional>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"
#include "platform/kernel/files.h"
#include "tests/support/full_disk.h"
#include "tests/support/temp_folder.h"

namespace fs = std::filesystem;

namespace {

// The code thrown by `call`, or 0 when it returns.
int CodeOf(const std::function<void()>& call) {
  try {
    call();
  } catch (const CMException& e) {
    return e.GetCode();
  }
  return 0;
}

class ImageStreamFiles : public gk::test::TempFolderTest {
 protected:
  ImageStreamFiles() : TempFolderTest("gk-stream") {}
  // Every name in the folder, hidden ones included: no temporary file may stay.
  std::set<std::string> Names() const {
    std::set<std::string> names;
    for (auto& e : fs::directory_iterator(dir_)) names.insert(e.path().filename().string());
    return names;
  }
};

// What both streams must do alike: write, reopen for reading, exact and partial
// reads, seeking from each origin, the size, reading at the end.
void CheckRoundTrip(CImageStream& s) {
  s.Open(IMAGE_STREAM_WRITE);
  s.Write("0123456789", 10);
  s.WriteByte('A');
  s.Flush();
  EXPECT_EQ(s.GetSize(), 11u);
  s.Close();

  s.Open(IMAGE_STREAM_READ);
  EXPECT_EQ(s.GetSize(), 11u);
  char buf[16] = {};
  EXPECT_EQ(s.Read(buf, 4, true), 4u);
  EXPECT_EQ(std::string(buf, 4), "0123");
  EXPECT_EQ(s.ReadByte(), '4');
  EXPECT_EQ(s.Seek(2, IMAGE_SEEK_CURRENT), 7u);
  EXPECT_EQ(s.Seek(-4, IMAGE_SEEK_END), 7u);
  EXPECT_EQ(CodeOf([&] { s.Read(buf, 10, true); }), ME_FILE_READ);  // 4 bytes left
  EXPECT_EQ(s.Seek(7, IMAGE_SEEK_BEGIN), 7u);
  EXPECT_EQ(s.Read(buf, 10, false), 4u);
  EXPECT_EQ(std::string(buf, 4), "789A");
  EXPECT_EQ(s.Read(buf, 10, false), 0u);
  EXPECT_EQ(s.ReadByte(), 0);
  EXPECT_EQ(s.Seek(0, IMAGE_SEEK_BEGIN), 0u);
  EXPECT_EQ(s.Read(buf, 11, true), 11u);
  EXPECT_EQ(CodeOf([&] { s.Seek(0, 3); }), ME_FILE_SEEK);
  s.Close();
}

TEST_F(ImageStreamFiles, FileRoundTrip) {
  CFileImageStream s(Path("a.bin").c_str());
  EXPECT_STREQ(s.GetName(), Path("a.bin").c_str());
  CheckRoundTrip(s);
  EXPECT_EQ(Get("a.bin"), "0123456789A");
  EXPECT_EQ(Names(), std::set<std::string>{"a.bin"});
}

TEST(ImageStreamMemory, MemoryRoundTrip) {
  CMemoryImageStream s;
  CheckRoundTrip(s);
  EXPECT_STREQ(s.GetName(), "");
}

TEST_F(ImageStreamFiles, OpenFailuresLeaveTheStreamReusable) {
  fs::create_directory(Path("folder"));
  struct Case {
    const char* name;
    int mode;
    int code;
  };
  const Case cases[] = {
      {"missing.bin", IMAGE_STREAM_READ, ME_FILE_OPEN},
      {"no/such/a.bin", IMAGE_STREAM_WRITE, ME_FILE_CREATE},
      {"no/such/a.bin", IMAGE_STREAM_READWRITE, ME_FILE_CREATE},
      {"folder", IMAGE_STREAM_WRITE, ME_FILE_CREATE},
      {"missing.bin", 7, ME_FILE_CREATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.name << " mode " << c.mode);
    CFileImageStream s(Path(c.name).c_str());
    EXPECT_EQ(CodeOf([&] { s.Open(c.mode); }), c.code);
    EXPECT_EQ(CodeOf([&] { s.GetSize(); }), ME_BAD_ARGUMENT);  // closed again
    EXPECT_EQ(CodeOf([&] { s.Open(c.mode); }), c.code);         // and open-able again
  }
  EXPECT_TRUE(fs::is_directory(Path("folder")));
  EXPECT_EQ(Names(), std::set<std::string>{"folder"});

  // Once the file is there, the same stream opens it.
  CFileImageStream s(Path("late.bin").c_str());
  EXPECT_EQ(CodeOf([&] { s.Open(IMAGE_STREAM_READ); }), ME_FILE_OPEN);
  Put("late.bin", "x");
  EXPECT_EQ(CodeOf([&] { s.Open(IMAGE_STREAM_READ); }), 0);
}

TEST_F(ImageStreamFiles, FileMisuseCodes) {
  Put("a.bin", "abc");
  const std::string name = Path("a.bin");
  const std::string longName(kMaxStreamNameLength + 1, 'x');
  char buf[4];
  struct Case {
    const char* what;
    int openMode;  // opened first unless 0
    std::function<void(CFileImageStream&)> call;
    int code;
  };
  const std::vector<Case> cases = {
      {"open twice", IMAGE_STREAM_READ, [](CFileImageStream& s) { s.Open(IMAGE_STREAM_READ); }, ME_BAD_ARGUMENT},
      {"second name", 0, [&](CFileImageStream& s) { s.SetName(name.c_str()); }, ME_BAD_ARGUMENT},
      {"read while writing", IMAGE_STREAM_WRITE, [&](CFileImageStream& s) { s.Read(buf, 1, false); },
       ME_BAD_ARGUMENT},
      {"write while reading", IMAGE_STREAM_READ, [](CFileImageStream& s) { s.Write("x", 1); }, ME_BAD_ARGUMENT},
      {"flush while reading", IMAGE_STREAM_READ, [](CFileImageStream& s) { s.Flush(); }, ME_BAD_ARGUMENT},
      {"null buffer", IMAGE_STREAM_READ, [](CFileImageStream& s) { s.Read(nullptr, 1, false); }, ME_BAD_ARGUMENT},
      {"null write", IMAGE_STREAM_WRITE, [](CFileImageStream& s) { s.Write(nullptr, 1); }, ME_BAD_ARGUMENT},
      {"size closed", 0, [](CFileImageStream& s) { s.GetSize(); }, ME_BAD_ARGUMENT},
      {"seek closed", 0, [](CFileImageStream& s) { s.Seek(0, IMAGE_SEEK_BEGIN); }, ME_BAD_ARGUMENT},
      {"read closed", 0, [&](CFileImageStream& s) { s.Read(buf, 1, false); }, ME_BAD_ARGUMENT},
      {"seek before start", IMAGE_STREAM_READ, [](CFileImageStream& s) { s.Seek(-1, IMAGE_SEEK_BEGIN); },
       ME_FILE_SEEK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CFileImageStream s(name.c_str());
    if (c.openMode != 0) s.Open(c.openMode);
    EXPECT_EQ(CodeOf([&] { c.call(s); }), c.code);
  }
  EXPECT_EQ(Get("a.bin"), "abc");  // an open for writing that was never closed changes nothing

  CFileImageStream unnamed;
  EXPECT_EQ(CodeOf([&] { unnamed.Open(IMAGE_STREAM_READ); }), ME_BAD_ARGUMENT);
  EXPECT_EQ(CodeOf([&] { unnamed.Delete(); }), ME_BAD_ARGUMENT);
  EXPECT_EQ(CodeOf([&] { unnamed.SetName(longName.c_str()); }), ME_BAD_ARGUMENT);
  EXPECT_STREQ(unnamed.GetName(), "");
  EXPECT_EQ(CodeOf([&] { CFileImageStream s(longName.c_str()); }), ME_BAD_ARGUMENT);
  const std::string longest(kMaxStreamNameLength, 'x');
  EXPECT_EQ(CodeOf([&] { CFileImageStream s(longest.c_str()); }), 0);
}

TEST_F(ImageStreamFiles, ReadWriteModeCreatesAndKeepsBytes) {
  Put("b.bin", "hello");
  {
    CFileImageStream s(Path("b.bin").c_str());
    s.Open(IMAGE_STREAM_READWRITE);
    EXPECT_EQ(s.Seek(0, IMAGE_SEEK_END), 5u);
    s.Write("!", 1);
    s.Seek(0, IMAGE_SEEK_BEGIN);
    char buf[8];
    EXPECT_EQ(s.Read(buf, 8, false), 6u);
    EXPECT_EQ(std::string(buf, 6), "hello!");
  }  // the destructor closes
  EXPECT_EQ(Get("b.bin"), "hello!");
  CFileImageStream n(Path("new.bin").c_str());
  n.Open(IMAGE_STREAM_READWRITE);
  n.Close();
  EXPECT_TRUE(fs::exists(Path("new.bin")));
}

TEST_F(ImageStreamFiles, WritingOverAReadOnlyFileKeepsItReadOnly) {
  Put("ro.bin", "old");
  ASSERT_TRUE(SetFileAttributesA(Path("ro.bin").c_str(), FILE_ATTRIBUTE_READONLY));
  CFileImageStream s(Path("ro.bin").c_str());
  s.Open(IMAGE_STREAM_WRITE);
  s.Write("new", 3);
  s.Close();
  EXPECT_EQ(Get("ro.bin"), "new");
  EXPECT_NE(GetFileAttributesA(Path("ro.bin").c_str()) & FILE_ATTRIBUTE_READONLY, 0u);
}

TEST_F(ImageStreamFiles, ReplacementKeepsPermissionsAndWritesThroughLinks) {
  Put("real.bin", "old");
  fs::permissions(Path("real.bin"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read,
                  fs::perm_options::replace);
  fs::create_symlink("real.bin", Path("link.bin"));
  CFileImageStream s(Path("link.bin").c_str());
  s.Open(IMAGE_STREAM_WRITE);
  s.Write("new", 3);
  s.Close();
  EXPECT_TRUE(fs::is_symlink(Path("link.bin")));
  EXPECT_EQ(Get("real.bin"), "new");
  EXPECT_EQ(fs::status(Path("real.bin")).permissions(),
            fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// A save that is abandoned, in every way a writer can abandon one, leaves the file
// that was there as it was and no stray file behind.
TEST_F(ImageStreamFiles, FailedSaveKeepsTheOldFile) {
  struct Case {
    const char* what;
    std::function<void(CFileImageStream&)> finish;
  };
  const std::vector<Case> cases = {
      {"closed, then deleted", [](CFileImageStream& s) { s.Close(); s.Delete(); }},
      {"deleted while open", [](CFileImageStream& s) { s.Delete(); }},
      {"destroyed while open", [](CFileImageStream&) {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    Put("keep.bin", "the old picture");
    {
      CFileImageStream s(Path("keep.bin").c_str());
      s.Open(IMAGE_STREAM_WRITE);
      s.Write("half a new", 10);
      c.finish(s);
      EXPECT_EQ(Get("keep.bin"), "the old picture");
    }
    EXPECT_EQ(Get("keep.bin"), "the old picture");
    EXPECT_EQ(Names(), std::set<std::string>{"keep.bin"});
  }

  // A completed save replaces the file; nothing else is left once the stream goes.
  {
    CFileImageStream s(Path("keep.bin").c_str());
    s.Open(IMAGE_STREAM_WRITE);
    s.Write("new", 3);
    s.Close();
    EXPECT_EQ(Get("keep.bin"), "new");
  }
  EXPECT_EQ(Names(), std::set<std::string>{"keep.bin"});
}

// A write the file system refuses (here: past this process's file size limit) throws
// 203; closing then drops the new file and keeps the old one.
TEST_F(ImageStreamFiles, FailedWriteKeepsTheOldFile) {
  Put("keep.bin", "the old picture");
  gk::test::FullDisk full(4);
  int code = 0;
  {
    CFileImageStream s(Path("keep.bin").c_str());
    s.Open(IMAGE_STREAM_WRITE);
    code = CodeOf([&] { s.Write("0123456789", 10); });
    s.Close();
    // What a writer does when it gives up: Close, then Delete. Neither may touch
    // the file that was there.
    s.Delete();
  }
  full.Free();
  EXPECT_EQ(code, ME_FILE_WRITE);
  EXPECT_EQ(Get("keep.bin"), "the old picture");
  EXPECT_EQ(Names(), std::set<std::string>{"keep.bin"});
}

TEST_F(ImageStreamFiles, DeleteRemovesWhatTheStreamMade) {
  // A new file written and given up is removed.
  CFileImageStream fresh(Path("fresh.bin").c_str());
  fresh.Open(IMAGE_STREAM_WRITE);
  fresh.Write("x", 1);
  fresh.Close();
  EXPECT_TRUE(fs::exists(Path("fresh.bin")));
  fresh.Delete();
  EXPECT_TRUE(Names().empty());

  // A write that could not even be opened has nothing to delete: 204.
  CFileImageStream nowhere(Path("no/such/a.bin").c_str());
  EXPECT_EQ(CodeOf([&] { nowhere.Open(IMAGE_STREAM_WRITE); }), ME_FILE_CREATE);
  EXPECT_EQ(CodeOf([&] { nowhere.Delete(); }), ME_FILE_DELETE);

  // Outside a write, Delete removes the named file, and fails with 204 when it cannot.
  Put("plain.bin", "x");
  CFileImageStream plain(Path("plain.bin").c_str());
  plain.Open(IMAGE_STREAM_READ);
  EXPECT_EQ(CodeOf([&] { plain.Delete(); }), 0);
  EXPECT_FALSE(fs::exists(Path("plain.bin")));
  EXPECT_EQ(CodeOf([&] { plain.Delete(); }), ME_FILE_DELETE);
}

TEST(ImageStreamMemory, BytesSurviveCloseAndReopen) {
  CMemoryImageStream s(IMAGE_STREAM_READWRITE);
  s.Write("abcdef", 6);
  s.Close();
  EXPECT_EQ(CodeOf([&] { s.GetSize(); }), ME_WRONG_STATE);
  // A second writing pass starts again at 0 and keeps the longer end.
  s.Open(IMAGE_STREAM_WRITE);
  s.Write("XY", 2);
  EXPECT_EQ(s.GetSize(), 6u);
  s.Close();
  s.Open(IMAGE_STREAM_READ);
  char buf[8];
  EXPECT_EQ(s.Read(buf, 8, false), 6u);
  EXPECT_EQ(std::string(buf, 6), "XYcdef");
  s.Close();
  s.Delete();
  s.Open(IMAGE_STREAM_READ);
  EXPECT_EQ(CodeOf([&] { s.Read(buf, 1, false); }), ME_FILE_READ);
}

TEST(ImageStreamMemory, MisuseAndSeekCodes) {
  char buf[4];
  struct Case {
    const char* what;
    int mode;
    std::function<void(CMemoryImageStream&)> call;
    int code;
  };
  const std::vector<Case> cases = {
      {"read before any write", IMAGE_STREAM_READ, [&](CMemoryImageStream& s) { s.Read(buf, 1, false); },
       ME_FILE_READ},
      {"write while reading", IMAGE_STREAM_READ, [](CMemoryImageStream& s) { s.Write("x", 1); }, ME_WRONG_STATE},
      {"read while writing", IMAGE_STREAM_WRITE, [&](CMemoryImageStream& s) { s.Read(buf, 1, false); },
       ME_WRONG_STATE},
      {"open twice", IMAGE_STREAM_READ, [](CMemoryImageStream& s) { s.Open(IMAGE_STREAM_READ); }, ME_WRONG_STATE},
      {"seek closed", IMAGE_STREAM_CLOSED, [](CMemoryImageStream& s) { s.Seek(0, IMAGE_SEEK_BEGIN); },
       ME_WRONG_STATE},
      {"size closed", IMAGE_STREAM_CLOSED, [](CMemoryImageStream& s) { s.GetSize(); }, ME_WRONG_STATE},
      {"past the end", IMAGE_STREAM_WRITE, [](CMemoryImageStream& s) { s.Seek(1, IMAGE_SEEK_END); }, ME_FILE_SEEK},
      {"before the start", IMAGE_STREAM_WRITE, [](CMemoryImageStream& s) { s.Seek(-1, IMAGE_SEEK_BEGIN); },
       ME_FILE_SEEK},
      {"back past the start", IMAGE_STREAM_WRITE, [](CMemoryImageStream& s) { s.Seek(-1, IMAGE_SEEK_CURRENT); },
       ME_FILE_SEEK},
      {"end minus too much", IMAGE_STREAM_WRITE, [](CMemoryImageStream& s) { s.Seek(-1, IMAGE_SEEK_END); },
       ME_FILE_SEEK},
      {"unknown origin", IMAGE_STREAM_WRITE, [](CMemoryImageStream& s) { s.Seek(0, 3); }, ME_FILE_SEEK},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    CMemoryImageStream s(c.mode);
    EXPECT_EQ(CodeOf([&] { c.call(s); }), c.code);
  }
}

TEST(ImageStreamMemory, SeekingPastTheEndGrowsWithoutChangingTheSize) {
  CMemoryImageStream s(IMAGE_STREAM_READWRITE);
  s.Write("ab", 2);
  EXPECT_EQ(s.Seek(100, IMAGE_SEEK_BEGIN), 100u);
  EXPECT_EQ(s.GetSize(), 2u);
  s.WriteByte('z');
  EXPECT_EQ(s.GetSize(), 101u);
  s.Seek(0, IMAGE_SEEK_BEGIN);
  std::vector<char> buf(101);
  EXPECT_EQ(s.Read(buf.data(), 101, true), 101u);
  EXPECT_EQ(buf[0], 'a');
  EXPECT_EQ(buf[100], 'z');
  EXPECT_EQ(std::string(buf.begin() + 2, buf.begin() + 100), std::string(98, '\0'));  // the gap reads as zero
}

// Sizes beyond the limit fail with 102 before anything is allocated or copied, and the
// stream stays as it was.
TEST(ImageStreamMemory, GrowthStopsAtTheLimit) {
  CMemoryImageStream s(IMAGE_STREAM_READWRITE);
  s.Write("abc", 3);
  EXPECT_EQ(CodeOf([&] { s.Write("d", 0xFFFFFFFFu); }), ME_OUT_OF_MEMORY);
  EXPECT_EQ(CodeOf([&] { s.Seek(0x7FFFFFFF, IMAGE_SEEK_CURRENT); }), ME_OUT_OF_MEMORY);
  EXPECT_FALSE(s.Reserve(kMaxMemoryStreamSize + 1));
  EXPECT_EQ(s.GetSize(), 3u);
  EXPECT_EQ(s.Seek(0, IMAGE_SEEK_CURRENT), 3u);
  s.Seek(0, IMAGE_SEEK_BEGIN);
  char buf[3];
  EXPECT_EQ(s.Read(buf, 3, true), 3u);
  EXPECT_EQ(std::string(buf, 3), "abc");
}

TEST(ImageStreamRows, ByteOrderExchanges) {
  const BYTE rgb[6] = {1, 2, 3, 4, 5, 6};
  const BYTE bgr[6] = {3, 2, 1, 6, 5, 4};
  BYTE out[8] = {};
  ConvertRgbToBgrRow(out, rgb, 2);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), std::vector<BYTE>(bgr, bgr + 6));
  ConvertBgrToRgbRow(bgr, out, 2);
  EXPECT_EQ(std::vector<BYTE>(out, out + 6), std::vector<BYTE>(rgb, rgb + 6));

  const BYTE rgba[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ConvertRgbaToBgraRow(out, rgba, 2);
  EXPECT_EQ(std::vector<BYTE>(out, out + 8), (std::vector<BYTE>{3, 2, 1, 4, 7, 6, 5, 8}));
  ConvertRgbaToBgraRow(out, out, 2);  // in place
  EXPECT_EQ(std::vector<BYTE>(out, out + 8), std::vector<BYTE>(rgba, rgba + 8));
}

}  // namespace
