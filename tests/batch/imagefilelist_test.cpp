/*
 * Exercises CImageFileList and its folder and texture variants against real files in a temporary
 * folder: adding, finding, moving and removing entries, background thumbnail loading, tooltips and
 * opening. The loader tests share one path: the list gets a RecordingWindow as notify window, a
 * loader thread works through the entries, and each result arrives as a WM_THUMBNAIL_LOADED
 * message that the window stores as an index and code pair. Those messages are seen only while the
 * test's own thread pumps them, so such a test calls WaitForLoader before it looks at the results.
 * The window is declared before the list, so the list is destroyed first and its loader never
 * outlives the window it reports to.
 */
#include "batch/imagefilelist.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <fstream>
#include <iterator>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "tests/batch/exif_app1.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "platform/user/message.h"
#include "platform/user/window.h"
#include "tests/support/list_loader_wait.h"
#include "tests/support/temp_folder.h"

namespace {

// A file that cannot be opened gives an empty vector, not an error.
std::vector<uint8_t> ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

void WriteBytes(const std::string& path, const std::vector<uint8_t>& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// The byte at offset x of row y is (x + 7 * y) modulo 256, where x counts bytes, not pixels:
// offset 5 of row 2 holds 19, and offset 250 of row 1 wraps from 257 to 1. The row start is
// computed from the stride, as rows may be longer than width * 3 bytes.
CRasterImage Gradient(int width, int height) {
  CRasterImage image;
  if (image.Create(width, height, PF_RGB24) != 0) return image;
  for (int y = 0; y < height; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int x = 0; x < width * 3; ++x) row[x] = static_cast<BYTE>(x + 7 * y);
  }
  return image;
}

// A window of this thread that records every WM_THUMBNAIL_LOADED it receives.
class RecordingWindow {
 public:
  RecordingWindow() {
    WNDCLASSA wc{};
    wc.lpfnWndProc = &RecordingWindow::Proc;
    wc.lpszClassName = "GkImageListTestNotify";
    RegisterClass(&wc);
    hwnd = CreateWindowEx(0, wc.lpszClassName, "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    // The object is attached only after CreateWindowEx returns, so messages sent during creation
    // find no user data. This is why Proc tests self for null.
    SetWindowLongPtr(hwnd, GWLP_USERDATA, reinterpret_cast<LONG_PTR>(this));
  }
  ~RecordingWindow() { DestroyWindow(hwnd); }

  // The message carries the item's index in w and the result in l: 0 for a loaded thumbnail, -1
  // for an entry taken out of the list. Recorded messages still go on to DefWindowProc.
  static LRESULT Proc(HWND h, UINT message, WPARAM w, LPARAM l) {
    if (message == WM_THUMBNAIL_LOADED) {
      auto* self = reinterpret_cast<RecordingWindow*>(GetWindowLongPtr(h, GWLP_USERDATA));
      if (self != nullptr) self->received.emplace_back(static_cast<int>(w), static_cast<int>(l));
    }
    return DefWindowProc(h, message, w, l);
  }

  // Empties the calling thread's queue without blocking. It must run on the thread that created
  // the window, which is also why received needs no lock.
  void Pump() {
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
  }
  int Count(int code) const {
    int n = 0;
    for (const auto& r : received) n += r.second == code ? 1 : 0;
    return n;
  }

  HWND hwnd = nullptr;
  // Pairs of index and code in order of arrival. An index is the item's position when the message
  // was made, so later removals can leave it pointing at another item.
  std::vector<std::pair<int, int>> received;
};

class ImageFileListTest : public gk::test::TempFolderTest {
 protected:
  ImageFileListTest() : TempFolderTest("imagefilelist") {}

  // The helpers that use ASSERT return void because the macro leaves the function with a plain
  // return.
  void SaveJpeg(const std::string& name, int width = 120, int height = 90) {
    CRasterImage image = Gradient(width, height);
    ASSERT_EQ(SaveJpegFile(nullptr, Path(name).c_str(), &image, nullptr), 0);
  }
  // At 40 x 200 this is the portrait case: its height, not its width, is what exceeds the 85 pixel
  // thumbnail limit.
  void SavePng(const std::string& name) {
    CRasterImage image = Gradient(40, 200);
    ASSERT_EQ(SavePngFile(nullptr, Path(name).c_str(), &image, false), 0);
  }
  void SaveBmp(const std::string& name, int width = 8, int height = 8) {
    CRasterImage image = Gradient(width, height);
    ASSERT_EQ(SaveBmpFile(nullptr, Path(name).c_str(), image, 0, 0), 0);
  }
  void MakeFolder(const std::string& name) { ASSERT_EQ(mkdir(Path(name).c_str(), 0700), 0); }

  // Runs the loader to its end, pumping the window's messages.
  static void WaitForLoader(CImageFileList& list, RecordingWindow& window) {
    gk::test::WaitForListLoader(list, [&window] { window.Pump(); });
  }

  // Gives display names in list order. An entry added without a caption shows its file name
  // without the folder.
  static std::vector<std::string> Names(CImageFileList& list) {
    std::vector<std::string> names;
    for (int i = 0; i < list.GetCount(); ++i) names.push_back(list.GetDisplayName(i).str());
    return names;
  }
};

// Copies each reported folder into a string, so the pointer need only be valid during the call.
class RecordingObserver : public CImageListObserver {
 public:
  void OnFolderScanStarted(CImageFileList*, const char* folder) override { started.push_back(folder); }
  void OnFolderRemoved(CImageFileList*, const char* folder) override { removed.push_back(folder); }
  std::vector<std::string> started;
  std::vector<std::string> removed;
};

TEST_F(ImageFileListTest, AddFileRefusesExactDuplicatesAndFindPathIgnoresCase) {
  CImageFileList list;
  RecordingObserver observer;
  list.SetObserver(&observer);
  list.AddFile("/p/one/a.jpg");
  list.AddFile("/p/one/a.jpg", "other");
  list.AddFile("/p/one/A.jpg", "Caption");
  list.AddFile("/p/two/b.png");
  ASSERT_EQ(list.GetCount(), 3);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "Caption", "b.png"}));
  // Entries 0 and 1 both match when case is ignored, and the first one is returned. Adding
  // compares exactly, which is why both could enter the list.
  EXPECT_EQ(list.FindPath("/p/one/A.JPG"), 0);
  EXPECT_EQ(list.FindPath("/p/one/a.jpg"), 0);
  EXPECT_EQ(list.FindPath("/nowhere"), -1);
  // Two files of /p/one were accepted, yet the folder is reported once.
  EXPECT_EQ(observer.started, (std::vector<std::string>{"/p/one", "/p/two"}));
  // Out of range answers.
  EXPECT_EQ(list.GetDisplayName(3), "");
  EXPECT_EQ(list.GetPath(-1), "");
  EXPECT_EQ(list.GetThumbnail(0), nullptr);  // not loaded yet
  EXPECT_EQ(list.GetImageSize(9).cx, 0);
  EXPECT_EQ(list.LoadItem(3), CImageFileList::kBadIndex);
  EXPECT_EQ(list.GetTooltipText(0), "a.jpg");
  EXPECT_TRUE(list.RemovePath("/p/one/a.jpg"));
  EXPECT_FALSE(list.RemovePath("/p/one/a.jpg"));
  list.AddFile("/p/one/a.jpg");  // the path left the set with its entry
  EXPECT_EQ(list.GetCount(), 3);
}

// The second argument of AddFolder includes subfolders, the third starts the loader. A folder's
// own files come first, sorted without regard to case, then its subfolders in the same kind of
// order: Asub, real, sub.
TEST_F(ImageFileListTest, AddFolderFiltersByExtensionAndSortsDepthFirst) {
  Put("B.JPG", "x");
  Put("a.png", "x");
  Put("notes.txt", "x");
  Put("c.TiFf", "x");
  MakeFolder("sub");
  Put("sub/z.gif", "x");
  Put("sub/Y.dib", "x");
  MakeFolder("Asub");
  Put("Asub/k.jpeg", "x");
  MakeFolder("real");
  Put("real/r.bmp", "x");
  ASSERT_EQ(symlink(Path("real").c_str(), Path("link").c_str()), 0);  // skipped: may loop

  CImageFileList flat;
  flat.AddFolder(dir_.c_str(), false, false);
  EXPECT_EQ(Names(flat), (std::vector<std::string>{"a.png", "B.JPG", "c.TiFf"}));

  CImageFileList deep;
  deep.AddFolder((dir_ + "/").c_str(), true, false);
  EXPECT_EQ(Names(deep), (std::vector<std::string>{"a.png", "B.JPG", "c.TiFf", "k.jpeg", "r.bmp", "Y.dib", "z.gif"}));
  // The folder was given with a trailing slash, and the stored path must still have just one
  // separator there.
  EXPECT_EQ(deep.GetPath(4), Path("real/r.bmp"));

  CImageFileList none;
  none.AddFolder(Path("missing").c_str(), true, true);
  EXPECT_EQ(none.GetCount(), 0);
}

TEST_F(ImageFileListTest, RemoveFolderMatchesAtAPathBoundary) {
  const std::vector<std::string> paths = {"/x/pic/1.jpg", "/x/pic/2.jpg", "/x/pictures/3.jpg",
                                          "/x/pic/deep/4.jpg", "/x/Pic/5.jpg", "/x/pic/6.jpg"};
  struct Case {
    const char* folder;
    bool sub;
    // Display names expected to remain, in their old order.
    std::vector<std::string> left;
    std::vector<std::string> reported;
  };
  // A removed entry is reported when its folder differs from that of the entry removed before it.
  // With subfolders, files 1 and 2 give /x/pic, 4 gives /x/pic/deep and 6 gives /x/pic again.
  // Without them 4 stays, so 1, 2 and 6 form one run and give a single report. /x/pi matches
  // nothing, as it ends inside a folder name.
  const Case cases[] = {
      {"/x/pic", true, {"3.jpg", "5.jpg"}, {"/x/pic", "/x/pic/deep", "/x/pic"}},
      {"/x/pic/", false, {"3.jpg", "4.jpg", "5.jpg"}, {"/x/pic"}},
      {"/x/pi", true, {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"}, {}},
      {"/x", false, {"1.jpg", "2.jpg", "3.jpg", "4.jpg", "5.jpg", "6.jpg"}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    CImageFileList list;
    for (const std::string& path : paths) list.AddFile(path.c_str());
    RecordingObserver observer;
    list.SetObserver(&observer);
    EXPECT_EQ(list.RemoveFolder(c.folder, c.sub), c.left.size() != paths.size());
    EXPECT_EQ(Names(list), c.left);
    EXPECT_EQ(observer.removed, c.reported);
    // Kept paths are refused as duplicates and removed ones come back, so the count is 6 in each
    // case.
    for (const std::string& path : paths) list.AddFile(path.c_str());  // removed paths left the set
    EXPECT_EQ(list.GetCount(), 6);
  }
  CImageFileList empty;
  EXPECT_FALSE(empty.RemoveFolder("/x", true));
  CImageFileList relative;
  relative.AddFile("a.jpg");
  EXPECT_FALSE(relative.RemoveFolder("", true));  // not "everything"
  EXPECT_EQ(relative.GetCount(), 1);
}

TEST_F(ImageFileListTest, MoveItemsReordersOrDeletesByIdentity) {
  struct Case {
    std::vector<int> indices;
    // A gap in the list as it was before the move: 0 is the front, 5 the end of five items, and -1
    // deletes instead.
    int target;
    bool result;
    std::vector<std::string> order;
    // The index vector after the call: the items' new positions after a move, unchanged after a
    // deletion or a refusal.
    std::vector<int> rewritten;
  };
  // Moving {0, 2} to gap 4 first takes out two items that lie before the gap, so the block lands
  // at 4 - 2 = 2 and the indices become {2, 3}. The block keeps the order given, so {4, 1} puts 4
  // ahead of 1. A repeated index, an index past the end or a target of 6 refuses the whole call.
  const Case cases[] = {
      {{0, 2}, 4, true, {"1", "3", "0", "2", "4"}, {2, 3}},
      {{4, 1}, 0, true, {"4", "1", "0", "2", "3"}, {0, 1}},
      {{3}, 5, true, {"0", "1", "2", "4", "3"}, {4}},
      {{0, 2}, -1, true, {"1", "3", "4"}, {0, 2}},
      {{3, 1}, -1, true, {"0", "2", "4"}, {3, 1}},  // any order deletes the named items
      {{1, 1}, 3, false, {"0", "1", "2", "3", "4"}, {1, 1}},
      {{7}, 0, false, {"0", "1", "2", "3", "4"}, {7}},
      {{0}, 6, false, {"0", "1", "2", "3", "4"}, {0}},
  };
  for (const Case& c : cases) {
    CImageFileList list;
    for (int i = 0; i < 5; ++i) list.AddFile(("/m/" + std::to_string(i)).c_str());
    std::vector<int> indices = c.indices;
    EXPECT_EQ(list.MoveItems(indices, c.target), c.result);
    EXPECT_EQ(Names(list), c.order);
    EXPECT_EQ(indices, c.rewritten);
  }
  CImageFileList empty;
  std::vector<int> none;
  EXPECT_FALSE(empty.MoveItems(none, -1));

  CImageFileList list;
  for (int i = 0; i < 5; ++i) list.AddFile(("/m/" + std::to_string(i)).c_str());
  // The end is exclusive: items 1 and 2 go, 3 stays.
  list.RemoveRange(1, 3);
  EXPECT_EQ(Names(list), (std::vector<std::string>{"0", "3", "4"}));
  list.RemoveRange(2, 4);  // end beyond the count: nothing
  list.RemoveRange(3, 3);  // first not valid: nothing
  list.RemoveAt(7);
  EXPECT_EQ(list.GetCount(), 3);
}

TEST_F(ImageFileListTest, LoaderAnnouncesEveryThumbnailAndTakesOutUnreadableFiles) {
  SaveJpeg("a.jpg");
  Put("b.jpg", "this is not a picture at all");
  SavePng("c.png");
  Put("d.png", "\x89PNG\r\n\x1a\n broken");
  SaveBmp("e.bmp");
  Put("f.gif", "");

  RecordingWindow window;
  CImageFileList list;
  list.SetNotifyWindow(window.hwnd);
  list.AddFolder(dir_.c_str(), false, true);
  WaitForLoader(list, window);

  EXPECT_EQ(Names(list), (std::vector<std::string>{"a.jpg", "c.png", "e.bmp"}));
  // In order: a loads at 0, b is taken out at 1, c loads at 1, d goes at 2, e loads
  // at 2, f goes at 3.
  EXPECT_EQ(window.received, (std::vector<std::pair<int, int>>{{0, 0}, {1, -1}, {1, 0}, {2, -1}, {2, 0}, {3, -1}}));
  for (int i = 0; i < list.GetCount(); ++i) {
    const CRasterImage* thumbnail = list.GetThumbnail(i);
    ASSERT_NE(thumbnail, nullptr);
    // Both sides must fit in 85 pixels, while GetImageSize below still gives the size of the
    // picture in the file.
    EXPECT_LE(thumbnail->GetWidth(), 85);
    EXPECT_LE(thumbnail->GetHeight(), 85);
  }
  EXPECT_EQ(list.GetImageSize(0).cx, 120);
  EXPECT_EQ(list.GetImageSize(1).cy, 200);
  EXPECT_EQ(list.GetImageSize(2).cx, 8);
  EXPECT_EQ(list.FindPath(Path("b.jpg").c_str()), -1);
}

TEST_F(ImageFileListTest, LoadFromBeyondTheEndContinuesFromTheLastItem) {
  for (int i = 0; i < 4; ++i) SaveBmp("p" + std::to_string(i) + ".bmp");
  RecordingWindow window;
  CImageFileList list;
  list.SetNotifyWindow(window.hwnd);
  list.AddFolder(dir_.c_str(), false, false);
  // Set while no loader runs, so the first message is certain: 100 is brought down to index 3, the
  // last item, and loading then wraps round to 0.
  list.LoadFrom(100);
  list.StartLoader();
  WaitForLoader(list, window);
  ASSERT_EQ(window.received.size(), 4u);
  EXPECT_EQ(window.received[0], std::make_pair(3, 0));
  EXPECT_EQ(window.received[1], std::make_pair(0, 0));
}

// Restarts, stops, new starts and additions while the loader works: every readable
// file is announced once with 0 and every unreadable one once with -1.
TEST_F(ImageFileListTest, RestartsAndStopsUnderLoadLoseAndDoubleNothing) {
  constexpr int kFiles = 48;
  int bad = 0;
  for (int i = 0; i < kFiles; ++i) {
    const std::string name = "f" + std::to_string(100 + i);
    // True for i = 3, 10, 17, 24, 31, 38 and 45, so bad ends at 7.
    if (i % 7 == 3) {
      Put(name + ".jpg", "broken");
      ++bad;
    } else {
      SaveJpeg(name + ".jpg", 640, 480);
    }
  }
  // The first AddFolder leaves out subfolders, so these pictures join the list only in round 5.
  MakeFolder("later");
  constexpr int kLater = 4;
  for (int i = 0; i < kLater; ++i) SaveJpeg("later/l" + std::to_string(i) + ".jpg", 640, 480);
  RecordingWindow window;
  CImageFileList list;
  list.SetNotifyWindow(window.hwnd);
  list.AddFolder(dir_.c_str(), false, true);
  for (int round = 0; round < 12; ++round) {
    // Jumps about the list: 0, 17, 34, then 51 % 48 = 3, and so on. Entries already loaded must
    // not be announced again when the position moves back.
    list.LoadFrom((round * 17) % kFiles);
    window.Pump();
    if (round == 5) list.AddFolder(Path("later").c_str(), false, true);  // joins the running loader
    if (round % 3 == 0) {
      list.Lock();  // a view holding the list while it stops the loader
      // If stopping waited for a loader that itself waited for this lock, the test would hang
      // here.
      list.StopLoading();
      list.Unlock();
    }
    list.StartLoader();
    // The second start finds a loader already requested and must not add another, or items could
    // be announced twice.
    list.StartLoader();
    usleep(2000);
  }
  WaitForLoader(list, window);
  // 48 + 4 - 7 = 45 readable files.
  EXPECT_EQ(window.Count(0), kFiles + kLater - bad);
  EXPECT_EQ(window.Count(-1), bad);
  EXPECT_EQ(list.GetCount(), kFiles + kLater - bad);
}

// A list whose items are slow, recording the thread that loads each.
class SlowList : public CImageFileList {
 public:
  // The loader thread calls the overridden LoadItem, which uses mutex and threads. It has to stop
  // here, since both members are already destroyed when the base destructor runs.
  ~SlowList() override { StopLoading(); }
  // Reads no file: it marks the entry as loaded by hand, so made-up paths count as successes.
  int LoadItem(int index) override {
    usleep(300);
    // Guards the set in case several loaders do run at once, the very thing the test looks for.
    std::lock_guard<std::mutex> guard(mutex);
    threads.insert(std::this_thread::get_id());
    CImageFileEntry* entry = GetEntry(index);
    if (entry == nullptr) return kBadIndex;
    entry->m_loaded = 1;
    return 0;
  }
  std::mutex mutex;
  std::set<std::thread::id> threads;
};

TEST_F(ImageFileListTest, QuickStartsFromManyThreadsRunOneLoader) {
  RecordingWindow window;
  SlowList list;
  list.SetNotifyWindow(window.hwnd);
  // At 300 microseconds or more each, 300 items keep one loader busy for at least 90 ms, long
  // enough for the other starts to meet it at work.
  for (int i = 0; i < 300; ++i) list.AddFile(("/slow/" + std::to_string(i)).c_str());
  std::atomic<bool> go{false};
  std::vector<std::thread> starters;
  for (int t = 0; t < 8; ++t) {
    // Each thread spins until go is set, so that the eight calls to StartLoader fall close
    // together.
    starters.emplace_back([&] {
      while (!go.load()) std::this_thread::yield();
      list.StartLoader();
    });
  }
  go = true;
  for (std::thread& t : starters) t.join();
  WaitForLoader(list, window);
  EXPECT_EQ(list.threads.size(), 1u);
  EXPECT_EQ(window.Count(0), 300);
}

TEST_F(ImageFileListTest, DestroyingAListStopsItsLoader) {
  for (int i = 0; i < 30; ++i) SaveJpeg("d" + std::to_string(i) + ".jpg", 800, 600);
  auto list = std::make_unique<CImageFileList>();
  list->AddFolder(dir_.c_str(), false, true);
  usleep(1000);
  list.reset();  // must wait for the loader, not leave it running on freed memory
  SUCCEED();
}

TEST_F(ImageFileListTest, TooltipShowsPictureDataWithMarkupEscaped) {
  // A JPEG with a camera model and a date of capture, padded to 2,500,000 bytes.
  MakeFolder("a<b>&\"c");
  const std::string name = "a<b>&\"c/x<i>y.jpg";
  SaveJpeg(name, 160, 120);
  std::vector<uint8_t> bytes =
      gk::test::InsertAfterSoi(ReadBytes(Path(name)), gk::test::BuildExifApp1("Cam<script>", "2021:03:04 05:06:07", {}));
  // Done after the EXIF block is inserted, so the total is exactly 2,500,000 bytes: divided by
  // 1,048,576 that is 2.38 MB. The zeros follow the end of the JPEG data.
  bytes.resize(2500000, 0);
  WriteBytes(Path(name), bytes);
  SaveBmp("small.bmp");
  std::vector<uint8_t> small = ReadBytes(Path("small.bmp"));

  CImageFileList list;
  list.AddFile(Path(name).c_str());
  ASSERT_EQ(list.LoadItem(0), 0);
  const std::string tip = list.GetTooltipText(0).str();
  EXPECT_EQ(tip.find("<i>"), std::string::npos) << tip;
  EXPECT_EQ(tip.find("<script>"), std::string::npos) << tip;
  // rfind with position 0 can match only at the start, so this tests a prefix.
  EXPECT_EQ(tip.rfind("<b>x&lt;i&gt;y.jpg</b>\n160x120 - True Color, 2.38 MB\nJPEG file\n", 0), 0u) << tip;
  EXPECT_NE(tip.find("<b>Camera: <font color=\"#363072\" style=\"b\">Cam&lt;script&gt;</font></b>\nTaken On: "),
            std::string::npos)
      << tip;
  // Only the year is checked, which leaves the layout of the date open.
  EXPECT_NE(tip.find("2021"), std::string::npos) << tip;
  EXPECT_NE(tip.find("\nПапка: " + Path("a&lt;b&gt;&amp;&quot;c")), std::string::npos) << tip;

  struct SizeCase {
    size_t size;
    const char* text;
  };
  // The two sides of the unit change: 1023 is still shown in bytes, 1024 becomes 1.0 KB.
  for (const SizeCase& c : {SizeCase{1023, ", 1023 Bytes\n"}, SizeCase{1024, ", 1.0 KB\n"}}) {
    std::vector<uint8_t> padded = small;
    padded.resize(c.size, 0);
    const std::string file = "s" + std::to_string(c.size) + ".bmp";
    WriteBytes(Path(file), padded);
    list.AddFile(Path(file).c_str());
    const int at = list.GetCount() - 1;
    ASSERT_EQ(list.LoadItem(at), 0);
    const std::string text = list.GetTooltipText(at).str();
    EXPECT_NE(text.find(c.text), std::string::npos) << text;
    EXPECT_NE(text.find("Windows Bitmap\n"), std::string::npos) << text;
    EXPECT_NE(text.find("Modified: "), std::string::npos) << text;
  }
  // The ampersands of the new entities must not be escaped again, or &lt; would turn into
  // &amp;lt;.
  EXPECT_EQ(EscapeTooltipText("<a href=\"x\">&</a>"), "&lt;a href=&quot;x&quot;&gt;&amp;&lt;/a&gt;");
}

// A texture list begins with a fixed entry that stands for no texture. It has an empty path,
// cannot be found by that path and is skipped by the loader, so messages come for indices 1 and 2
// only.
TEST_F(ImageFileListTest, FolderAndTextureListsReload) {
  SaveBmp("t1.bmp");
  SaveBmp("t2.bmp");
  RecordingWindow window;
  CTextureImageList textures;
  textures.SetNotifyWindow(window.hwnd);
  EXPECT_FALSE(textures.IsFilled());
  textures.Reload(dir_.c_str(), false, true);
  WaitForLoader(textures, window);
  EXPECT_TRUE(textures.IsFilled());
  EXPECT_EQ(Names(textures), (std::vector<std::string>{kNoTextureName, "t1.bmp", "t2.bmp"}));
  EXPECT_EQ(textures.GetPath(0), "");
  EXPECT_EQ(textures.FindPath(""), -1);
  EXPECT_EQ(window.received, (std::vector<std::pair<int, int>>{{1, 0}, {2, 0}}));  // never loaded from disk
  EXPECT_EQ(textures.GetThumbnailSize().cx, 80);
  EXPECT_FALSE(textures.IsEditable());
  std::vector<int> indices = {0};
  EXPECT_FALSE(textures.MoveItems(indices, 2));
  textures.Reload(dir_.c_str(), false, false);
  // Reload replaces the contents: the fixed entry and two files again, not five entries.
  EXPECT_EQ(textures.GetCount(), 3);

  CFolderImageList masks;
  masks.Reload(dir_.c_str(), false, false);
  EXPECT_EQ(Names(masks), (std::vector<std::string>{"t1.bmp", "t2.bmp"}));
  EXPECT_EQ(masks.GetThumbnailSize().cy, 60);
}

// The handler's lambda captures nothing, so it records through this global.
std::vector<std::string> g_opened;

TEST_F(ImageFileListTest, OpenItemOpensTheEntrysFile) {
  g_opened.clear();
  ImageOpenHandler previous = SetImageOpenHandler([](const char* path) { g_opened.push_back(path); });
  CImageFileList list;
  list.AddFile("/o/a.jpg");
  list.OpenItem(0);
  // Index 1 is past the end and opens nothing. OpenItem on the CFolderImageList below opens
  // nothing either, even for a valid index.
  list.OpenItem(1);
  CFolderImageList masks;
  masks.AddFile("/o/b.jpg");
  masks.OpenItem(0);
  // Puts back the process-wide handler before the check, so later tests do not write to g_opened.
  SetImageOpenHandler(previous);
  EXPECT_EQ(g_opened, (std::vector<std::string>{"/o/a.jpg"}));
}

}  // namespace
