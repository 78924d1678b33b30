// The batch pipeline per picture: a 12-megapixel JPEG (4000 x 3000) is loaded, fitted
// into a 1024 x 1024 box (1024 x 768) and sharpened, and saved as a JPEG of quality 85,
// all through the batch commands (LoadCommand, ResizeCommand, SaveCommand).
//
//   BM_Pipeline          the three commands on one picture, the way the job runner's
//                        worker calls them (CJobRunner::RunNow)
//   BM_Stage/0..3        the parts on their own: decode, resize, sharpen (resize with
//                        sharpening minus resize), encode; they show where the time goes
//   BM_PipelineFolder    only with GK_PIPELINE_INPUT and GK_PIPELINE_OUTPUT set: one
//                        batch job over every .jpg of the input folder through the job
//                        runner, written to the output folder, on as many workers as a
//                        batch run gets (GK_PIPELINE_PROCESSORS=n: as if the program
//                        could use n processors); scripts/bench-compare runs it under
//                        /usr/bin/time beside other tools
//
// The commands read their lists from a private, empty registry below the temporary
// folder, so the user's saved settings never change what is measured.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "batch/batchjob.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/jobrunner.h"
#include "batch/parameterstore.h"
#include "batch/progresssink.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"

namespace {

namespace fs = std::filesystem;

constexpr int kSourceWidth = 4000;
constexpr int kSourceHeight = 3000;
constexpr int kLongSide = 1024;
constexpr int kJpegQuality = 85;
constexpr int kSourceQuality = 92;

std::string Env(const char* name) {
  const char* text = getenv(name);
  return text != nullptr ? text : "";
}

// A scratch folder for the source picture, the outputs and the private registry,
// removed at exit. XDG_CONFIG_HOME points into it before the first command is made.
struct Scratch {
  std::string root;
  Scratch() {
    char pattern[] = "/tmp/gk-pipeline-bench-XXXXXX";
    if (mkdtemp(pattern) == nullptr) return;
    root = pattern;
    fs::create_directory(root + "/config");
    setenv("XDG_CONFIG_HOME", (root + "/config").c_str(), 1);
    InitImageLibrary();  // as the program does at start-up
  }
  ~Scratch() {
    std::error_code ignored;
    if (!root.empty()) fs::remove_all(root, ignored);
  }
};

Scratch& TheScratch() {
  static Scratch scratch;
  return scratch;
}

// Smooth gradients, soft-edged blocks and a little noise: it compresses and resamples
// like a photograph rather than like flat colour or pure noise.
void Paint(CRasterImage& image) {
  if (image.Create(kSourceWidth, kSourceHeight, PF_RGB24) != 0) return;
  uint32_t state = 7;
  for (int y = 0; y < kSourceHeight; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int x = 0; x < kSourceWidth; ++x) {
      state = state * 1664525u + 1013904223u;
      const int noise = static_cast<int>(state >> 28) - 8;
      const int block = ((x / 333) * 37 + (y / 250) * 59) % 96;
      row[3 * x] = static_cast<BYTE>(std::clamp(x * 160 / kSourceWidth + block + noise, 0, 255));
      row[3 * x + 1] = static_cast<BYTE>(std::clamp(y * 160 / kSourceHeight + block / 2 + noise, 0, 255));
      row[3 * x + 2] = static_cast<BYTE>(std::clamp(200 - block + noise, 0, 255));
    }
  }
}

// The 12-megapixel source file, written once.
const std::string& SourceFile() {
  static const std::string path = [] {
    Scratch& scratch = TheScratch();
    if (scratch.root.empty()) return std::string();
    CRasterImage image;
    Paint(image);
    CJpegSaveOptions options;
    options.quality = kSourceQuality;
    const std::string file = scratch.root + "/source.jpg";
    if (!image.IsValid() || SaveJpegFile(nullptr, file.c_str(), &image, &options).GetCode() != 0) {
      return std::string();
    }
    return file;
  }();
  return path;
}

// The three commands with the lists of this work, made after the registry moved.
struct Commands {
  LoadCommand load;
  ResizeCommand resize;
  SaveCommand save;
  CParameterStore jobStore;  // Resize and Save; Load's list is per picture

  explicit Commands(bool sharpen) {
    CParameterList resizeList = resize.GetParameters();
    resizeList.GetParameter(ResizeCommand::kEnableResize)->SetBool(true, true);
    resizeList.GetParameter(ResizeCommand::kResizeMode)->SetInt(0);
    resizeList.GetParameter(ResizeCommand::kThumbnailWidth)->SetInt(kLongSide);
    resizeList.GetParameter(ResizeCommand::kThumbnailHeight)->SetInt(kLongSide);
    resizeList.GetParameter(ResizeCommand::kSharpen)->SetBool(sharpen, true);
    jobStore[resize.GetName()] = resizeList;
    CParameterList saveList = save.GetParameters();
    saveList.GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
    saveList.GetParameter(SaveCommand::kOutputJPEGQuality)->SetInt(kJpegQuality);
    saveList.GetParameter(SaveCommand::kJPEGFormat)->SetInt(0);
    saveList.GetParameter(SaveCommand::kDeleteIterator)->SetBool(true, true);
    jobStore[save.GetName()] = saveList;
  }

  CPipeline Pipeline() { return {&load, &resize, &save}; }

  // Source and target of one picture.
  CParameterStore ItemStore(const std::string& source, const std::string& target) {
    CParameterStore store;
    CParameterList loadList = load.GetParameters();
    loadList.GetParameter(LoadCommand::kLoadFileName)->SetString(source.c_str());
    store[load.GetName()] = loadList;
    CParameterList saveList = jobStore[save.GetName()].Clone();
    saveList.GetParameter(SaveCommand::kSaveFileName)->SetString(target.c_str());
    store[save.GetName()] = saveList;
    return store;
  }
};

// The source file, or empty after telling the benchmark why it cannot run.
std::string SourceOrSkip(benchmark::State& state) {
  TheScratch();
  const std::string& source = SourceFile();
  if (source.empty()) state.SkipWithError("cannot write the source picture");
  return source;
}

void BM_Pipeline(benchmark::State& state) {
  const std::string source = SourceOrSkip(state);
  if (source.empty()) return;
  Commands commands(true);
  const CPipeline pipeline = commands.Pipeline();
  const std::string target = TheScratch().root + "/pipeline-out.jpg";
  CParameterStore itemStore = commands.ItemStore(source, target);
  for (auto _ : state) {
    CRunNowRecord record;
    if (CJobRunner::RunNow(record, pipeline, itemStore, commands.jobStore) != 0) {
      state.SkipWithError("a command has no list");
      break;
    }
    delete record.picture;  // freed by SaveCommand already; null then
  }
  if (!fs::exists(target)) state.SkipWithError("nothing was written");
  state.counters["megapixels_per_second"] = benchmark::Counter(
      kSourceWidth * kSourceHeight / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Pipeline)->Unit(benchmark::kMillisecond)->UseRealTime();

// range 0: 0 decode, 1 resize, 2 resize and sharpen, 3 encode the 1024 x 768 result.
void BM_Stage(benchmark::State& state) {
  const std::string source = SourceOrSkip(state);
  if (source.empty()) return;
  const int stage = static_cast<int>(state.range(0));
  Commands commands(stage == 2);
  CRasterImage decoded;
  LoadJpegFile(nullptr, source.c_str(), &decoded).GetCode();
  CRasterImage small;
  {
    CBatchJob job;
    small.Duplicate(decoded).GetCode();
    job.SetPicture(&small);
    job.SetParameters(&commands.jobStore[commands.resize.GetName()]);
    commands.resize.Execute(&job);
  }
  const std::string target = TheScratch().root + "/stage-out.jpg";
  CJpegSaveOptions options;
  options.quality = kJpegQuality;
  for (auto _ : state) {
    if (stage == 0) {
      CRasterImage picture;
      if (LoadJpegFile(nullptr, source.c_str(), &picture).GetCode() != 0) state.SkipWithError("decode failed");
    } else if (stage == 3) {
      if (SaveJpegFile(nullptr, target.c_str(), &small, &options).GetCode() != 0) state.SkipWithError("encode failed");
    } else {
      state.PauseTiming();
      CRasterImage picture;
      picture.Duplicate(decoded).GetCode();
      CBatchJob job;
      job.SetPicture(&picture);
      job.SetParameters(&commands.jobStore[commands.resize.GetName()]);
      state.ResumeTiming();
      if (commands.resize.Execute(&job) != 0) state.SkipWithError("resize failed");
    }
  }
}
BENCHMARK(BM_Stage)->DenseRange(0, 3)->Unit(benchmark::kMillisecond)->UseRealTime();

// A progress sink that only waits; the folder run has no window to move.
class WaitingSink : public CEventProgressSink {
 public:
  void SetPos(int) override {}
};

void BM_PipelineFolder(benchmark::State& state, std::string input, std::string output) {
  std::vector<std::string> files;
  for (const fs::directory_entry& entry : fs::directory_iterator(input)) {
    if (entry.is_regular_file() && entry.path().extension() == ".jpg") files.push_back(entry.path().string());
  }
  std::sort(files.begin(), files.end());
  if (files.empty()) {
    state.SkipWithError("no .jpg files in GK_PIPELINE_INPUT");
    return;
  }
  fs::create_directories(output);
  Commands commands(true);
  CJobRunner& runner = CJobRunner::Instance();
  const std::string processors = Env("GK_PIPELINE_PROCESSORS");
  if (!processors.empty()) runner.SetProcessorCount(std::atoi(processors.c_str()));
  int64_t pixels = 0;
  uint64_t largest = 0;
  for (const std::string& file : files) {
    int width = 0;
    int height = 0;
    if (ReadImageFileSize(file.c_str(), &width, &height) == 0) {
      pixels += static_cast<int64_t>(width) * height;
      largest = std::max(largest, static_cast<uint64_t>(width) * static_cast<uint64_t>(height));
    }
  }
  for (auto _ : state) {
    CSharedPointer<CBatchJob> job(new CBatchJob);
    job->GetStore() = commands.jobStore;
    job->SetWorkerCount(CBatchJob::kAllProcessors);
    job->SetLargestPicturePixels(largest);
    for (const std::string& file : files) {
      const std::string target = output + "/" + fs::path(file).filename().string();
      job->AddItem(CBatchItem(nullptr, commands.ItemStore(file, target)));
    }
    WaitingSink sink;
    job->SetSink(&sink);
    sink.SetRunning();
    runner.Start(job, commands.Pipeline(), false);
    sink.WaitUntilDone(runner);
    sink.ClearRunning();
  }
  state.counters["pictures"] = static_cast<double>(files.size());
  state.counters["workers"] = static_cast<double>(runner.GetLastWorkerCount());
  state.counters["megapixels_per_second"] =
      benchmark::Counter(static_cast<double>(pixels) / 1e6, benchmark::Counter::kIsIterationInvariantRate);
}

// Registered only when the script asks for it.
const bool kFolderRegistered = [] {
  const std::string input = Env("GK_PIPELINE_INPUT");
  const std::string output = Env("GK_PIPELINE_OUTPUT");
  if (input.empty() || output.empty()) return false;
  TheScratch();
  benchmark::RegisterBenchmark("BM_PipelineFolder", BM_PipelineFolder, input, output)
      ->Iterations(1)
      ->Unit(benchmark::kSecond)
      ->UseRealTime();
  return true;
}();

}  // namespace
