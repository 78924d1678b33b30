// The program as a user runs it: the application object and its main dialog on the
// headless presenter, with settings and program folder of the benchmark's own.
//
//   BM_FolderOf500Pictures  a folder of 500 12-megapixel JPEGs (4000 x 3000) is added
//                           when the main dialog shows: the time from the start of the
//                           program to the first thumbnail painted in the grid
//                           (first_thumbnail_ms), and thumbnails delivered per second
//                           while the grid is shown until the last one is in
//   BM_PreviewRebuild       the preview of one 12-megapixel picture rebuilt with resize
//                           (into 1600 x 1600), a frame and a shadow set: from the
//                           request to the new picture in the preview
//   BM_MemoryWith5000       5,000 pictures in the list, every thumbnail loaded: the
//                           growth of the resident memory (rss_growth_mb) and per
//                           picture (kb_per_picture)
//
// The pictures are made once into <build folder>/bench-pictures (GK_PROGRAM_BENCH_PICTURES
// names another folder) and kept: 20 different 12-megapixel pictures under 500 names (hard
// links, to spare the disk; the page cache holds them either way), and 10 pictures of
// 1600 x 1200 under 5,000 names for the memory figure (a thumbnail is the same size
// whatever the picture's); vipsthumbnail and djpeg -scale 1/8 can be timed on the same
// files for comparison.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "app/MainApp.h"
#include "app/MainDialog.h"
#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/imagefilelist.h"
#include "controls/ThumbnailView.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "platform/display/headlesspresenter.h"
#include "platform/kernel/paths.h"
#include "platform/user/messagebox.h"

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// --- the pictures ---------------------------------------------------------------------

// Smooth shapes of every size with a little noise, different for each seed, so that the
// file compresses like a photograph.
void Paint(CRasterImage& image, int width, int height, int seed) {
  if (image.Create(width, height, PF_RGB24) != 0) return;
  uint32_t state = 1u + static_cast<uint32_t>(seed) * 7919u;
  const double fx = 6.0 + seed % 5, fy = 4.0 + seed % 3;
  for (int y = 0; y < height; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    const double v = static_cast<double>(y) / height;
    for (int x = 0; x < width; ++x) {
      const double u = static_cast<double>(x) / width;
      state = state * 1103515245u + 12345u;
      const int noise = static_cast<int>(state >> 28) - 8;
      const double wave = std::sin(u * fx + seed) * std::cos(v * fy - seed) + 0.3 * std::sin((u + v) * 40.0);
      row[3 * x] = static_cast<BYTE>(std::clamp(128 + static_cast<int>(90 * wave) + noise, 0, 255));
      row[3 * x + 1] = static_cast<BYTE>(std::clamp(static_cast<int>(200 * v) + 30 + noise, 0, 255));
      row[3 * x + 2] = static_cast<BYTE>(std::clamp(static_cast<int>(160 * u) + 60 - noise, 0, 255));
    }
  }
}

std::string PictureRoot() {
  if (const char* named = getenv("GK_PROGRAM_BENCH_PICTURES"); named != nullptr && named[0] != '\0') return named;
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) return "bench-pictures";
  exe[n] = '\0';
  return (fs::path(exe).parent_path() / "bench-pictures").string();
}

std::string Numbered(const char* format, int i) {
  char name[32];
  std::snprintf(name, sizeof name, format, i);
  return name;
}

// <root>/<name>/ with `count` files p0000.jpg... over `distinct` pictures of
// width x height; made when missing. "" when it cannot be made.
std::string PictureFolder(const std::string& name, int count, int distinct, int width, int height) {
  const fs::path folder = fs::path(PictureRoot()) / name;
  const fs::path done = folder / ".complete";
  if (fs::exists(done)) return folder.string();
  std::error_code ec;
  fs::create_directories(folder / "distinct", ec);
  for (int i = 0; i < distinct; ++i) {
    const fs::path file = folder / "distinct" / Numbered("d%d.jpg", i);
    if (fs::exists(file)) continue;
    CRasterImage image;
    Paint(image, width, height, i);
    CJpegSaveOptions options;
    options.quality = 90;
    const std::string part = file.string() + ".part";
    if (SaveJpegFile(nullptr, part.c_str(), &image, &options).GetCode() != 0) return {};
    fs::rename(part, file, ec);
  }
  for (int i = 0; i < count; ++i) {
    const fs::path link = folder / Numbered("p%04d.jpg", i);
    if (!fs::exists(link)) fs::create_hard_link(folder / "distinct" / Numbered("d%d.jpg", i % distinct), link, ec);
    if (ec) return {};
  }
  std::ofstream(done.string()) << count << "\n";
  return folder.string();
}

// --- the program ------------------------------------------------------------------------

// Settings and program folder of the benchmark's own, removed at exit.
struct Sandbox {
  std::string root;
  Sandbox() {
    char pattern[] = "/tmp/gk-program-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root = pattern;
    fs::create_directories(root + "/config");
    fs::create_directories(root + "/program");
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    gk::SetProgramFolder(root + "/program");
    std::atexit([] {
      std::error_code ignored;
      fs::remove_all(Instance().root, ignored);
    });
  }
  static Sandbox& Instance();
};
Sandbox& g_sandbox = *new Sandbox;  // the exit handler still reads it
Sandbox& Sandbox::Instance() { return g_sandbox; }

CMainDialog* MainDialog() { return static_cast<CMainDialog*>(AfxGetMainWnd()); }

bool DialogShown() {
  CMainDialog* dialog = MainDialog();
  return dialog != nullptr && dialog->m_hWnd != nullptr && ::IsWindowVisible(dialog->m_hWnd);
}

int LoadedCount() {
  CImageFileList& list = GetApplicationModel().GetImageList();
  list.Lock();
  int loaded = 0;
  for (int i = 0; i < list.GetCount(); ++i) loaded += list.GetEntry(i)->m_loaded != 0 ? 1 : 0;
  list.Unlock();
  return loaded;
}

// Runs the program; `tick` is called every millisecond inside its modal loop until it
// answers false, and then the main dialog is closed.
class ProgramRun {
 public:
  explicit ProgramRun(std::function<bool()> tick) : tick_(std::move(tick)) {
    current_ = this;
    CMainApp app;
    timer_ = SetTimer(nullptr, 0, 1, &ProgramRun::Tick);
    app.InitInstance();
    KillTimer(nullptr, timer_);
    app.ExitInstance();
    MSG quit;
    while (::PeekMessage(&quit, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE)) {
    }
    current_ = nullptr;
  }

 private:
  static void Tick(HWND, UINT, UINT_PTR, DWORD) {
    ProgramRun* self = current_;
    if (self == nullptr || self->busy_ || self->done_) return;
    self->busy_ = true;
    if (!self->tick_()) {
      self->done_ = true;
      if (CWnd* main = AfxGetMainWnd()) main->PostMessage(WM_CLOSE);
    }
    self->busy_ = false;
  }

  static inline ProgramRun* current_ = nullptr;
  std::function<bool()> tick_;
  UINT_PTR timer_ = 0;
  bool busy_ = false;
  bool done_ = false;
};

// What the benchmarks share: the headless screen and no message box on it.
struct Stage {
  gk::display::HeadlessPresenter presenter;
  gk::MessageBoxRecorder boxes;
  gk::MessageBoxHandler* previous = gk::SetMessageBoxHandler(&boxes);
  ~Stage() { gk::SetMessageBoxHandler(previous); }
};

double Seconds(Clock::duration d) { return std::chrono::duration<double>(d).count(); }

void BM_FolderOf500Pictures(benchmark::State& state) {
  const std::string folder = PictureFolder("12mp-500", 500, 20, 4000, 3000);
  if (folder.empty()) {
    state.SkipWithError("cannot make the pictures");
    return;
  }
  Stage stage;
  double firstSum = 0, shownSum = 0, addSum = 0, rateSum = 0;
  for (auto _ : state) {
    GetApplicationModel().GetImageList().RemoveAll();
    Clock::time_point start = Clock::now(), shown{}, added{}, first{}, last{};
    int phase = 0;
    ProgramRun run([&] {
      if (phase == 0) {
        if (!DialogShown()) return true;
        shown = Clock::now();
        MainDialog()->AddFolderImages(folder.c_str(), false, true);
        added = Clock::now();
        phase = 1;
      } else if (phase == 1) {
        if (LoadedCount() == 0) return true;
        // The view paints what the loader delivered.
        MainDialog()->GetThumbnailView()->UpdateWindow();
        first = Clock::now();
        phase = 2;
      } else if (LoadedCount() < 500) {
        return true;
      } else {
        last = Clock::now();
        return false;
      }
      return true;
    });
    state.SetIterationTime(Seconds(last - start));
    firstSum += Seconds(first - start) * 1000;
    shownSum += Seconds(shown - start) * 1000;
    addSum += Seconds(added - shown) * 1000;
    rateSum += 500 / Seconds(last - shown);
  }
  GetApplicationModel().GetImageList().RemoveAll();
  const double n = static_cast<double>(state.iterations());
  state.counters["first_thumbnail_ms"] = firstSum / n;
  state.counters["thumbnails_per_second"] = rateSum / n;
  state.counters["window_shown_ms"] = shownSum / n;
  state.counters["adding_ms"] = addSum / n;
}
BENCHMARK(BM_FolderOf500Pictures)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// A setting of a command in the program's store (the command's own list copied there
// when the store holds none yet); null when there is no such setting.
CGenericParameter* Setting(const char* command, int index) {
  CApplicationModel& model = GetApplicationModel();
  CParameterStore& store = model.GetParameterStore();
  if (store.Find(command) == nullptr) {
    if (GenericCommand* own = model.FindCommand(command)) store[command] = own->GetParameters();
  }
  return store[command].GetParameter(index);
}

// The preview's settings: fitted into 1600 x 1600, a frame and a shadow.
bool SetPreviewWork() {
  CGenericParameter* settings[] = {
      Setting("ResizeCommand", ResizeCommand::kEnableResize), Setting("ResizeCommand", ResizeCommand::kThumbnailWidth),
      Setting("ResizeCommand", ResizeCommand::kThumbnailHeight), Setting("FrameCommand", FrameCommand::kMode),
      Setting("FrameCommand", FrameCommand::kWidth), Setting("ShadowCommand", ShadowCommand::kEnableShadow)};
  for (CGenericParameter* p : settings) {
    if (p == nullptr) return false;
  }
  settings[0]->SetBool(true, true);
  settings[1]->SetInt(1600);
  settings[2]->SetInt(1600);
  settings[3]->SetInt(1);
  settings[4]->SetInt(40);
  settings[5]->SetBool(true, true);
  return true;
}

bool ShowsResult() {
  CString text;
  MainDialog()->GetDlgItemText(CMainDialog::kResultSizeId, text);
  return std::string(static_cast<LPCTSTR>(text)).find('x') != std::string::npos;
}

void BM_PreviewRebuild(benchmark::State& state) {
  const std::string folder = PictureFolder("12mp-one", 1, 1, 4000, 3000);
  if (folder.empty()) {
    state.SkipWithError("cannot make the picture");
    return;
  }
  Stage stage;
  GetApplicationModel().GetImageList().RemoveAll();
  if (!SetPreviewWork()) {
    state.SkipWithError("the resize, frame or shadow settings are missing");
    return;
  }
  std::vector<double> times;
  const size_t wanted = static_cast<size_t>(state.max_iterations);
  Clock::time_point asked{};
  std::string result;  // the size line at the end
  int phase = 0;
  ProgramRun run([&] {
    if (phase == 0) {
      if (!DialogShown()) return true;
      MainDialog()->AddFolderImages(folder.c_str(), false, true);
      MainDialog()->EnsureSelection();
      phase = 1;
      return true;
    }
    if (phase == 1 && !(LoadedCount() == 1 && ShowsResult())) return true;
    if (phase == 2) {
      if (!ShowsResult()) return true;
      times.push_back(Seconds(Clock::now() - asked));
      if (times.size() == wanted) {
        CString text;
        MainDialog()->GetDlgItemText(CMainDialog::kResultSizeId, text);
        result = static_cast<LPCTSTR>(text);
        return false;
      }
    }
    MainDialog()->SetDlgItemText(CMainDialog::kResultSizeId, "");
    asked = Clock::now();
    MainDialog()->StartPreviewTimer(false);
    phase = 2;
    return true;
  });
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(i < times.size() ? times[i++] : 0.0);
  state.SetLabel(result);
  GetApplicationModel().GetImageList().RemoveAll();
}
BENCHMARK(BM_PreviewRebuild)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

long ResidentKb() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::stol(line.substr(6));
  }
  return 0;
}

void BM_MemoryWith5000(benchmark::State& state) {
  const std::string folder = PictureFolder("2mp-5000", 5000, 10, 1600, 1200);
  if (folder.empty()) {
    state.SkipWithError("cannot make the pictures");
    return;
  }
  Stage stage;
  long growth = 0;
  for (auto _ : state) {
    GetApplicationModel().GetImageList().RemoveAll();
    long before = 0;
    ProgramRun run([&] {
      if (!DialogShown()) return true;
      if (before == 0) {
        before = ResidentKb();
        MainDialog()->AddFolderImages(folder.c_str(), false, true);
        return true;
      }
      if (LoadedCount() < 5000) return true;
      MainDialog()->GetThumbnailView()->UpdateWindow();
      growth = ResidentKb() - before;
      return false;
    });
  }
  GetApplicationModel().GetImageList().RemoveAll();
  state.counters["rss_growth_mb"] = static_cast<double>(growth) / 1024.0;
  state.counters["kb_per_picture"] = static_cast<double>(growth) / 5000.0;
}
BENCHMARK(BM_MemoryWith5000)->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
