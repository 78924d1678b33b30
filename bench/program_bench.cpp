// The program as a user runs it: the application object and its main dialog on the
// headless presenter, with settings and program folder of the benchmark's own.
//
//   BM_ColdStart            the program started in a new process (this benchmark run
//                           again with only its child part, output thrown away) with a
//                           folder of 500 12-megapixel JPEGs added when the main dialog
//                           shows: from just before the process is made to the main
//                           window shown (window_ms) and to the first thumbnail
//                           painted in the grid (first_thumbnail_ms); the process's own
//                           start (loading, static set-up, fonts) is included
//   BM_FolderOf500Pictures  the same inside this process, so from the second iteration
//                           on with fonts and tables already made: to the window shown,
//                           to the first thumbnail painted, and thumbnails delivered per
//                           second from the window shown until the last one is in
//   BM_PreviewRebuild/0     the preview of a 12-megapixel picture (4000 x 3000) with
//                           resize (into 1600 x 1600), a frame and a shadow set, rebuilt
//                           after a change of the resize width as an option page makes
//                           it (the setting written, the store's listeners told): from
//                           the change to the new picture painted in the preview. The
//                           preview keeps the decoded picture, so decoding is not
//                           included; resize, frame, shadow and flatten all run again
//   BM_PreviewRebuild/1     the same settings, the focus moved to the other of two
//                           12-megapixel pictures by the arrow key in the grid: from the
//                           key to the new picture painted, decoding and the grid's
//                           deliberate delay before a rebuild (kPreviewDelayMs)
//                           included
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
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <algorithm>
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

// Paints the grid now, every visible cell: what a user sees once the loader delivered.
void PaintGrid() {
  CWnd* view = MainDialog()->GetThumbnailView();
  view->Invalidate(FALSE);
  view->UpdateWindow();
}

// When the main window showed and when its grid first painted a loaded thumbnail, the
// folder having been added as the window showed.
struct StartTimes {
  Clock::time_point shown{}, added{}, first{};
};

// The start-up steps shared by the in-process and the new-process runs: true while
// there is more to wait for. Adds `folder` as the window shows; with `untilAll`, waits
// after the first thumbnail until every one of `count` is in and stamps `last`.
class StartSteps {
 public:
  StartSteps(const std::string& folder, StartTimes& times) : folder_(folder), times_(times) {}
  bool operator()() {
    if (phase_ == 0) {
      if (!DialogShown()) return true;
      times_.shown = Clock::now();
      MainDialog()->AddFolderImages(folder_.c_str(), false, true);
      times_.added = Clock::now();
      phase_ = 1;
      return true;
    }
    if (LoadedCount() == 0) return true;
    PaintGrid();
    times_.first = Clock::now();
    return false;
  }

 private:
  std::string folder_;
  StartTimes& times_;
  int phase_ = 0;
};

std::string BigFolder() { return PictureFolder("12mp-500", 500, 20, 4000, 3000); }

void BM_FolderOf500Pictures(benchmark::State& state) {
  const std::string folder = BigFolder();
  if (folder.empty()) {
    state.SkipWithError("cannot make the pictures");
    return;
  }
  Stage stage;
  double firstSum = 0, shownSum = 0, addSum = 0, rateSum = 0;
  for (auto _ : state) {
    GetApplicationModel().GetImageList().RemoveAll();
    const Clock::time_point start = Clock::now();
    StartTimes times;
    StartSteps steps(folder, times);
    Clock::time_point last{};
    bool started = false;
    ProgramRun run([&] {
      if (!started) {
        started = !steps();
        return true;
      }
      if (LoadedCount() < 500) return true;
      last = Clock::now();
      return false;
    });
    state.SetIterationTime(Seconds(last - start));
    firstSum += Seconds(times.first - start) * 1000;
    shownSum += Seconds(times.shown - start) * 1000;
    addSum += Seconds(times.added - times.shown) * 1000;
    rateSum += 500 / Seconds(last - times.shown);
  }
  GetApplicationModel().GetImageList().RemoveAll();
  const double n = static_cast<double>(state.iterations());
  state.counters["first_thumbnail_ms"] = firstSum / n;
  state.counters["thumbnails_per_second"] = rateSum / n;
  state.counters["window_shown_ms"] = shownSum / n;
  state.counters["adding_ms"] = addSum / n;
}
BENCHMARK(BM_FolderOf500Pictures)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- a start in a new process -----------------------------------------------------------

constexpr const char* kChildEnv = "GK_PROGRAM_BENCH_CHILD";  // the child's answer file

int64_t Nanoseconds(Clock::time_point t) {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(t.time_since_epoch()).count();
}

// The child: starts the program once and writes when the window showed and when the
// first thumbnail was painted (the steady clock is the system's monotonic clock, the
// same in every process).
void ColdStartChild(benchmark::State& state) {
  const std::string folder = BigFolder();
  for (auto _ : state) {
    Stage stage;
    StartTimes times;
    StartSteps steps(folder, times);
    ProgramRun run([&] { return steps(); });
    std::ofstream(getenv(kChildEnv)) << Nanoseconds(times.shown) << " " << Nanoseconds(times.first) << "\n";
  }
}
const bool g_childRegistered = [] {
  const char* answer = getenv(kChildEnv);
  if (answer != nullptr && answer[0] != '\0') {
    benchmark::RegisterBenchmark("ColdStartChild", &ColdStartChild)->Iterations(1);
  }
  return true;
}();

void BM_ColdStart(benchmark::State& state) {
  if (BigFolder().empty()) {
    state.SkipWithError("cannot make the pictures");
    return;
  }
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  if (n <= 0) {
    state.SkipWithError("cannot find this program");
    return;
  }
  exe[n] = '\0';
  const std::string answer = Sandbox::Instance().root + "/child-times";
  std::vector<std::string> env;
  for (char** e = environ; *e != nullptr; ++e) {
    if (std::string(*e).rfind(std::string(kChildEnv) + "=", 0) != 0) env.emplace_back(*e);
  }
  env.push_back(std::string(kChildEnv) + "=" + answer);
  std::vector<char*> envp;
  for (std::string& e : env) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::string filter = "--benchmark_filter=^ColdStartChild/";
  char* argv[] = {exe, filter.data(), nullptr};
  posix_spawn_file_actions_t quiet;
  posix_spawn_file_actions_init(&quiet);
  posix_spawn_file_actions_addopen(&quiet, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&quiet, 2, "/dev/null", O_WRONLY, 0);
  double shownSum = 0, firstSum = 0;
  for (auto _ : state) {
    fs::remove(answer);
    const int64_t start = Nanoseconds(Clock::now());
    pid_t child = 0;
    int status = 0;
    if (posix_spawn(&child, exe, &quiet, nullptr, argv, envp.data()) != 0 || waitpid(child, &status, 0) != child ||
        !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError("the child run failed");
      break;
    }
    int64_t shown = 0, first = 0;
    std::ifstream(answer) >> shown >> first;
    if (shown <= start || first < shown) {
      state.SkipWithError("the child wrote no times");
      break;
    }
    state.SetIterationTime(static_cast<double>(first - start) / 1e9);
    shownSum += static_cast<double>(shown - start) / 1e6;
    firstSum += static_cast<double>(first - start) / 1e6;
  }
  posix_spawn_file_actions_destroy(&quiet);
  const double runs = static_cast<double>(state.iterations());
  state.counters["window_ms"] = shownSum / runs;
  state.counters["first_thumbnail_ms"] = firstSum / runs;
}
BENCHMARK(BM_ColdStart)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);

// --- the preview ------------------------------------------------------------------------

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

// The preview's settings: fitted into `width` x 1600, an artistic frame 40 pixels wide
// and a shadow.
bool SetPreviewWork(int width) {
  CGenericParameter* settings[] = {
      Setting("ResizeCommand", ResizeCommand::kEnableResize), Setting("ResizeCommand", ResizeCommand::kThumbnailWidth),
      Setting("ResizeCommand", ResizeCommand::kThumbnailHeight), Setting("FrameCommand", FrameCommand::kMode),
      Setting("FrameCommand", FrameCommand::kWidth), Setting("ShadowCommand", ShadowCommand::kEnableShadow)};
  for (CGenericParameter* p : settings) {
    if (p == nullptr) return false;
  }
  settings[0]->SetBool(true, true);
  settings[1]->SetInt(width);
  settings[2]->SetInt(1600);
  settings[3]->SetInt(1);
  settings[4]->SetInt(40);
  settings[5]->SetBool(true, true);
  return true;
}

std::string ResultText() {
  CString text;
  MainDialog()->GetDlgItemText(CMainDialog::kResultSizeId, text);
  return static_cast<LPCTSTR>(text);
}

bool ShowsResult() { return ResultText().find('x') != std::string::npos; }

// The size the preview shows for a 4000 x 3000 picture fitted into `width` x 1600: the
// frame adds 40 on each side, the shadow 20 to the right and below.
std::string ExpectedSize(int width) {
  const int w = std::min(width, 1600 * 4 / 3), h = w * 3 / 4;
  return std::to_string(w + 100) + "x" + std::to_string(h + 100);
}

void BM_PreviewRebuild(benchmark::State& state) {
  const bool moveFocus = state.range(0) != 0;
  const std::string folder = PictureFolder("12mp-two", 2, 2, 4000, 3000);
  if (folder.empty()) {
    state.SkipWithError("cannot make the pictures");
    return;
  }
  Stage stage;
  GetApplicationModel().GetImageList().RemoveAll();
  if (!SetPreviewWork(1600)) {
    state.SkipWithError("the resize, frame or shadow settings are missing");
    return;
  }
  std::vector<double> times;
  const size_t wanted = static_cast<size_t>(state.max_iterations);
  Clock::time_point asked{};
  std::string wrong;  // a size line that does not match the settings
  int phase = 0, width = 1600;
  ProgramRun run([&] {
    if (phase == 0) {
      if (!DialogShown()) return true;
      MainDialog()->AddFolderImages(folder.c_str(), false, true);
      MainDialog()->EnsureSelection();
      phase = 1;
      return true;
    }
    if (phase == 1 && !(LoadedCount() == 2 && ShowsResult())) return true;
    if (phase == 2) {
      if (!ShowsResult()) return true;
      MainDialog()->GetPreviewWnd()->UpdateWindow();
      times.push_back(Seconds(Clock::now() - asked));
      if (ResultText().find(ExpectedSize(width)) == std::string::npos) {
        wrong = ResultText() + ", not " + ExpectedSize(width);
        return false;
      }
      if (times.size() == wanted) return false;
    }
    MainDialog()->SetDlgItemText(CMainDialog::kResultSizeId, "");
    MainDialog()->GetPreviewWnd()->UpdateWindow();
    if (moveFocus) {
      CThumbnailView* view = MainDialog()->GetThumbnailView();
      const UINT key = view->GetFocusItem() == 0 ? VK_RIGHT : VK_LEFT;
      asked = Clock::now();
      view->SendMessage(WM_KEYDOWN, key, 0);
    } else {
      // What an option page does with an edit: the value written, then every listener
      // told (the main dialog rebuilds the preview at once).
      width = width == 1600 ? 1599 : 1600;
      asked = Clock::now();
      Setting("ResizeCommand", ResizeCommand::kThumbnailWidth)->SetInt(width);
      GetApplicationModel().GetParameterStore().NotifyListeners(nullptr);
    }
    phase = 2;
    return true;
  });
  if (!wrong.empty()) {
    state.SkipWithError(("the preview shows " + wrong).c_str());
    return;
  }
  size_t i = 0;
  for (auto _ : state) state.SetIterationTime(i < times.size() ? times[i++] : 0.0);
  state.SetLabel(ExpectedSize(width));
  GetApplicationModel().GetImageList().RemoveAll();
}
BENCHMARK(BM_PreviewRebuild)->Arg(0)->Arg(1)->Iterations(10)->UseManualTime()->Unit(benchmark::kMillisecond);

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
