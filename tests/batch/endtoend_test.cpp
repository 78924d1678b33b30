// The batch road from real files to real files, driven the way the batch wizard drives
// it: the output folder is checked, the overwrite choice stored, the model builds the
// job from the main picture list under the naming rules, the runner's worker runs
// Load, Rotate, Resize, Marker, Frame, Shadow, Flatten and Save on every picture, and
// the page waits on its progress sink while messages are pumped.
//
// The inputs are made by ImageMagick and libjpeg's cjpeg (one JPEG carries Exif data
// written by exiftool) and the outputs are checked with ImageMagick: format, size and
// pixels at chosen places. Skipped when ImageMagick is missing.
//
// Every input is 120 x 90 in four flat quadrants: red, lime / blue, yellow. The
// pipeline fits it into 60 x 60 (60 x 45; 45 x 60 when the list turns it a quarter)
// and sharpens it, blends a 10 x 10 white marker into the bottom right corner, cuts
// the left half away with a mask (frame mode 0), casts a hard shadow 4 pixels to the
// right (the canvas grows by 4 on the left and right) and lays the result onto
// magenta. Flat areas survive resampling and sharpening unchanged, so the quadrants'
// colours can be checked well inside them.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/commands/markercommand.h"
#include "batch/commands/resizerotatecommands.h"
#include "batch/commands/shadowflattencommands.h"
#include "batch/commands/webimagecommand.h"
#include "platform/files/fileutils.h"
#include "batch/progresssink.h"
#include "batch/settings.h"
#include "imaging/core/LibraryTables.h"
#include "platform/user/message.h"
#include "tests/batch/model_sandbox.h"
#include "tests/batch/recording_sink.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;
using gk::test::Bytes;

constexpr int kShadowDistance = 4;
constexpr int kMarkerSide = 10;
constexpr COLORREF kBackground = RGB(255, 0, 255);

struct Rgb {
  int r = 0, g = 0, b = 0;
};
const Rgb kMagenta{255, 0, 255};
const Rgb kWhite{255, 255, 255};
const Rgb kBlack{0, 0, 0};

std::string Quote(const std::string& path) { return "'" + path + "'"; }

// One input of the suite: its file name and how far its colours may stray.
struct Input {
  const char* name;
  int tolerance;   // lossy sources
  int rotation;    // the list's rotation of the picture
  bool broken;     // not a picture: skipped by the run
};

// In list order (the folder is listed by name); the broken file sits in the middle.
const Input kInputs[] = {
    {"a_truecolour.bmp", 2, 0, false}, {"b_palette.bmp", 2, 0, false}, {"c_cjpeg.jpg", 12, 0, false},
    {"d_exif.jpg", 12, 0, false},      {"e_broken.jpg", 0, 0, true},   {"f_grey.jpg", 12, 0, false},
    {"g_palette.gif", 2, 0, false},    {"h_alpha.png", 2, 0, false},   {"i_lzw.tif", 2, 0, false},
    {"j_turned.png", 2, 90, false},
};

// What ImageMagick reads from a file: its format, size and RGB bytes.
struct Decoded {
  std::string format;
  int width = 0;
  int height = 0;
  Bytes rgb;

  Rgb At(int x, int y) const {
    const size_t i = (static_cast<size_t>(y) * width + x) * 3;
    if (x < 0 || y < 0 || x >= width || y >= height || i + 2 >= rgb.size()) return {-1000, -1000, -1000};
    return {rgb[i], rgb[i + 1], rgb[i + 2]};
  }
};

// One ImageMagick run per file: "FORMAT W H\n" and then the raw RGB bytes.
bool Decode(const std::string& path, Decoded& out) {
  Bytes bytes;
  if (!gk::test::RunShell("convert " + Quote(path) + " -format '%m %w %h\\n' -identify -depth 8 rgb:- 2>/dev/null",
                          &bytes)) {
    return false;
  }
  const auto newline = std::find(bytes.begin(), bytes.end(), '\n');
  if (newline == bytes.end()) return false;
  const std::string header(bytes.begin(), newline);
  char format[32] = {};
  if (std::sscanf(header.c_str(), "%31s %d %d", format, &out.width, &out.height) != 3) return false;
  out.format = format;
  out.rgb.assign(newline + 1, bytes.end());
  return out.rgb.size() == static_cast<size_t>(out.width) * out.height * 3;
}

bool Near(const Rgb& a, const Rgb& b, int tolerance) {
  return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance;
}

std::string Text(const Rgb& c) {
  return "(" + std::to_string(c.r) + "," + std::to_string(c.g) + "," + std::to_string(c.b) + ")";
}

using gk::test::RecordingSink;

// The entries of a folder, hidden ones included.
std::vector<std::string> FolderEntries(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code error;
  for (const fs::directory_entry& entry : fs::directory_iterator(folder, error)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// What one run left behind: the folder's files with their bytes, the job's target
// names, the recorded sizes in their order, and what the progress bar saw.
struct RunOutcome {
  std::map<std::string, Bytes> files;
  std::vector<std::string> names;
  std::vector<CSize> sizes;
  std::vector<int> fileSizes;
  int starts = 0;
  int dones = 0;
  std::vector<int> positions;
};

class EndToEndTest : public gk::test::ModelSandbox {
 protected:
  // The inputs, the marker and the mask are made once for the suite.
  static void SetUpTestSuite() {
    ASSERT_EQ(InitImageLibrary(), 0);  // as the program does at start-up
    if (!gk::test::HaveTool("convert") || !gk::test::HaveTool("identify") || !gk::test::HaveTool("compare")) return;
    source_ = gk::test::MakeTempFolder("gk-endtoend-inputs");
    if (source_.empty()) return;
    const std::string s = source_ + "/";
    const std::string base = Quote(s + "base.png");
    bool ok = gk::test::RunShell("convert -size 60x45 xc:red xc:lime +append \\( -size 60x45 xc:blue xc:yellow "
                                 "+append \\) -append PNG24:" + base) &&
              gk::test::RunShell("convert " + base + " " + Quote(s + "base.ppm"));
    const std::string in = s + "in/";
    fs::create_directory(in);
    const std::vector<std::string> commands = {
        "convert " + base + " -type TrueColor BMP3:" + Quote(in + "a_truecolour.bmp"),
        "convert " + base + " -type Palette BMP3:" + Quote(in + "b_palette.bmp"),
        "convert " + base + " -quality 95 -sampling-factor 1x1 " + Quote(in + "d_exif.jpg"),
        "convert " + base + " " + Quote(in + "g_palette.gif"),
        "convert " + base + " \\( -size 120x90 xc:white -fill black -draw 'rectangle 0,0 59,44' \\) -alpha off "
            "-compose CopyOpacity -composite " + Quote(in + "h_alpha.png"),
        "convert " + base + " -compress lzw " + Quote(in + "i_lzw.tif"),
        "convert " + base + " PNG24:" + Quote(in + "j_turned.png"),
        "convert -size 10x10 xc:white PNG24:" + Quote(s + "marker.png"),
        "convert -size 60x90 xc:black -size 60x90 xc:white +append " + Quote(s + "mask.png"),
    };
    for (const std::string& command : commands) ok = ok && gk::test::RunShell(command);
    // libjpeg's own encoder for two of the JPEGs, one of them grey.
    if (gk::test::HaveTool("cjpeg")) {
      ok = ok && gk::test::RunShell("cjpeg -quality 95 -sample 1x1 " + Quote(s + "base.ppm") + " > " +
                                    Quote(in + "c_cjpeg.jpg")) &&
           gk::test::RunShell("cjpeg -grayscale -quality 95 " + Quote(s + "base.ppm") + " > " +
                              Quote(in + "f_grey.jpg"));
    } else {
      ok = ok && gk::test::RunShell("convert " + base + " -quality 95 " + Quote(in + "c_cjpeg.jpg")) &&
           gk::test::RunShell("convert " + base + " -colorspace Gray -quality 95 " + Quote(in + "f_grey.jpg"));
    }
    if (gk::test::HaveTool("exiftool")) {
      ok = ok && gk::test::RunShell("exiftool -q -overwrite_original -Make=Glimmerkit "
                                    "'-DateTimeOriginal=2021:05:06 07:08:09' " + Quote(in + "d_exif.jpg"));
    }
    // A JPEG start followed by noise.
    Bytes broken = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 'J', 'F', 'I', 'F', 0};
    for (int i = 0; i < 300; ++i) broken.push_back(static_cast<uint8_t>(i * 37 + 11));
    gk::test::WriteAll(in + "e_broken.jpg", broken);
    inputsReady_ = ok;
  }

  static void TearDownTestSuite() {
    if (!source_.empty()) gk::test::RemoveTempFolder(source_);
    source_.clear();
    inputsReady_ = false;
  }

  void SetUp() override {
    ModelSandbox::SetUp();
    if (!inputsReady_) GTEST_SKIP() << "ImageMagick (convert, identify, compare) is needed";
    // Whatever earlier tests of this process left in the thread's queue is handled
    // first, as the program's message loop would have done long ago.
    MSG msg;
    while (PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) DispatchMessage(&msg);
    fs::copy(source_ + "/in", pictures, fs::copy_options::recursive);
    output_ = home_ + "/out";
    Configure();
    CImageFileList& list = model->GetImageList();
    list.AddFolder(pictures.c_str(), false, false);
    ASSERT_EQ(list.GetCount(), static_cast<int>(std::size(kInputs)));
    for (int k = 0; k < list.GetCount(); ++k) {
      ASSERT_EQ(fs::path(list.GetPath(k).GetString()).filename().string(), kInputs[k].name);
      if (kInputs[k].rotation != 0) list.SetRotation(k, kInputs[k].rotation);
    }
  }

  CParameterList& List(const char* command) { return model->GetCommandParameters(command); }
  static void SetInt(CParameterList& list, int index, int value) { list.GetParameter(index)->SetInt(value); }
  static void SetBool(CParameterList& list, int index, bool value) { list.GetParameter(index)->SetBool(value, true); }
  static void SetText(CParameterList& list, int index, const std::string& text) {
    list.GetParameter(index)->SetString(text.c_str());
  }

  // The option pages' settings for this suite's work, and a suffix naming rule.
  void Configure() {
    CParameterList& resize = List("ResizeCommand");
    SetBool(resize, ResizeCommand::kEnableResize, true);
    SetInt(resize, ResizeCommand::kResizeMode, 0);
    SetInt(resize, ResizeCommand::kThumbnailWidth, 60);
    SetInt(resize, ResizeCommand::kThumbnailHeight, 60);
    SetBool(resize, ResizeCommand::kSharpen, true);

    CParameterList& marker = List("MarkerCommand");
    SetBool(marker, MarkerCommand::kEnableMarker, true);
    SetText(marker, MarkerCommand::kMarkerFilePath, source_ + "/marker.png");
    SetInt(marker, MarkerCommand::kMarkerPlacement, 8);
    SetInt(marker, MarkerCommand::kMarkerHorizontalOffset, 0);
    SetInt(marker, MarkerCommand::kMarkerVerticalOffset, 0);
    SetInt(marker, MarkerCommand::kMarkerOpacity, 100);
    SetInt(marker, MarkerCommand::kMarkerSize, 100);

    CParameterList& frame = List("FrameCommand");
    SetInt(frame, FrameCommand::kMode, 0);
    SetBool(frame, FrameCommand::kEnableMask, true);
    SetText(frame, FrameCommand::kMaskPathName, source_ + "/mask.png");
    SetInt(frame, FrameCommand::kMaskPosition, 0);
    SetBool(frame, FrameCommand::kRandomize, false);

    CParameterList& shadow = List("ShadowCommand");
    SetBool(shadow, ShadowCommand::kEnableShadow, true);
    SetInt(shadow, ShadowCommand::kScreenAngle, 0);
    SetInt(shadow, ShadowCommand::kDistance, kShadowDistance);
    SetInt(shadow, ShadowCommand::kFocus, 0);
    SetInt(shadow, ShadowCommand::kIntensity, 100);

    CParameterList& flatten = List("FlattenCommand");
    flatten.GetParameter(FlattenCommand::kBackgroundColor)->SetColor(kBackground, true);
    SetBool(flatten, FlattenCommand::kTransparent, false);

    SetFormat(SaveCommand::kFormatPng);
    CParameterList& save = List("SaveCommand");
    SetInt(save, SaveCommand::kOutputJPEGQuality, 95);
    SetInt(save, SaveCommand::kJPEGFormat, 0);
    SetBool(save, SaveCommand::kDeleteIterator, true);

    CParameterList& settings = model->GetApplicationSettings();
    SetBool(settings, app_settings::kNamePrefixSuffixUsage, true);
    SetInt(settings, app_settings::kNamePrefixSuffixMode, 1);
    SetText(settings, app_settings::kNamePrefixSuffix, "_web");
    SetBool(settings, app_settings::kNameAutoincrementUsage, false);
  }

  void SetFormat(int format) { SetInt(List("SaveCommand"), SaveCommand::kOutputFormat, format); }

  // The wizard's Process button: check or create the folder, store the overwrite
  // choice, build and start the job, then wait for it with messages pumped. The
  // code of the job building.
  int Process(RecordingSink& sink, const std::string& folder, bool overwrite) {
    CString target = folder.c_str();
    EXPECT_EQ(PrepareOutputFolder(target, true, false, true), output_folder::kReady);
    SetBool(model->GetApplicationSettings(), app_settings::kOverwriteExisting, overwrite);
    sink.SetRunning();
    CErrorResult result = model->RunBatch(&sink, target, false, overwrite, false);
    const int code = result.GetCode();
    if (code == 0) sink.WaitUntilDone();
    sink.ClearRunning();
    return code;
  }

  // The target of input k under the suffix rule, with the extension of the format.
  static std::string TargetName(size_t k, const char* extension) {
    return fs::path(kInputs[k].name).stem().string() + "_web" + extension;
  }

  // Checks one output against its input: size, format and pixels at chosen places.
  void ExpectOutput(size_t k, const std::string& path, const char* format, int extraTolerance) {
    SCOPED_TRACE(path);
    Decoded source;
    Decoded result;
    ASSERT_TRUE(Decode(std::string(pictures) + "/" + kInputs[k].name, source));
    ASSERT_TRUE(Decode(path, result));
    EXPECT_EQ(result.format, format);

    // The quadrants after the list's turn (a quarter clockwise puts the top left
    // quadrant top right, the top right one bottom right).
    const bool turned = kInputs[k].rotation == 90;
    const Rgb topRight = turned ? source.At(30, 22) : source.At(90, 22);
    const Rgb bottomRight = turned ? source.At(90, 22) : source.At(90, 67);
    const int w = turned ? 45 : 60;  // the resized picture
    const int h = turned ? 60 : 45;
    EXPECT_EQ(result.width, w + 2 * kShadowDistance);
    EXPECT_EQ(result.height, h);

    const int x0 = kShadowDistance;  // where the picture lies on the canvas
    const int tolerance = kInputs[k].tolerance + extraTolerance;
    struct Probe {
      const char* what;
      int x, y;
      Rgb expected;
    };
    const Probe probes[] = {
        {"margin left of the picture", 1, h / 2, kMagenta},
        {"top left, cut by the mask", x0 + w / 4, h / 4, kMagenta},
        {"bottom left, cut by the mask", x0 + w / 4, 3 * h / 4, kMagenta},
        {"top right quadrant", x0 + 3 * w / 4, h / 4, topRight},
        {"bottom right quadrant", x0 + w / 2 + 5, h / 2 + 5, bottomRight},
        {"marker", x0 + w - kMarkerSide / 2, h - kMarkerSide / 2, kWhite},
        {"shadow right of the picture", x0 + w + kShadowDistance / 2, h / 4, kBlack},
    };
    for (const Probe& probe : probes) {
      const Rgb got = result.At(probe.x, probe.y);
      EXPECT_TRUE(Near(got, probe.expected, tolerance))
          << probe.what << " at (" << probe.x << ", " << probe.y << "): " << Text(got) << ", expected "
          << Text(probe.expected);
    }
  }

  // One run of the batch (or of the gallery's pictures) into `folder`, built as RunBatch
  // (RunGalleryImages) builds it, on as many workers as `processors` allow, with a
  // fixed seed for the random draws; what it left behind.
  RunOutcome RunOn(int processors, const std::string& folder, bool gallery) {
    RunOutcome outcome;
    CString target = (folder + "/").c_str();
    fs::create_directories(folder);
    RecordingSink sink;
    sink.SetRunning();
    CApplicationModel::BuiltJob built = gallery ? model->BuildGalleryImageJob(&sink, target, false)
                                                : model->BuildBatchJob(&sink, target, false, true, false);
    EXPECT_TRUE(built.renamed);
    if (!built.job) return outcome;
    built.job->SetRandomSeed(20261227);
    model->ClearSavedSizes();
    model->ClearFileSizes();
    CJobRunner& runner = CJobRunner::Instance();
    runner.SetProcessorCount(processors);
    const CPipeline pipeline = gallery ? CPipeline{model->FindCommand("WebImageCommand")} : model->GetBatchPipeline();
    runner.Start(built.job, pipeline, false);
    sink.WaitUntilDone();
    sink.ClearRunning();
    runner.SetProcessorCount(0);
    EXPECT_EQ(runner.GetLastWorkerCount(), processors);
    for (const std::string& name : FolderEntries(folder)) outcome.files[name] = gk::test::ReadAll(folder + "/" + name);
    for (const CString& name : gallery ? model->m_galleryPictureNames : model->GetBatchTargetNames())
      outcome.names.push_back(name.GetString());
    for (int i = 0; i < model->GetSavedSizeCount(); ++i) outcome.sizes.push_back(model->GetSavedSize(i));
    outcome.fileSizes = model->GetFileSizes();
    outcome.starts = sink.starts;
    outcome.dones = sink.dones;
    outcome.positions = sink.positions;
    return outcome;
  }

  // The second run gave what the first gave, file for file and byte for byte, and
  // both showed a bar that starts once, never goes back and ends at 100.
  static void ExpectSameRuns(const RunOutcome& one, const RunOutcome& other) {
    for (const auto& [name, bytes] : one.files) {
      ASSERT_EQ(other.files.count(name), 1u) << name;
      EXPECT_TRUE(other.files.at(name) == bytes) << name << " differs";
    }
    EXPECT_EQ(other.files.size(), one.files.size());
    EXPECT_EQ(other.names, one.names);
    EXPECT_EQ(other.sizes, one.sizes);
    EXPECT_EQ(other.fileSizes, one.fileSizes);
    for (const RunOutcome* outcome : {&one, &other}) {
      EXPECT_EQ(outcome->starts, 1);
      EXPECT_EQ(outcome->dones, 1);
      EXPECT_TRUE(std::is_sorted(outcome->positions.begin(), outcome->positions.end()));
      ASSERT_FALSE(outcome->positions.empty());
      EXPECT_EQ(outcome->positions.back(), 100);
    }
  }

  // Runs the list's thumbnail loader through, as the program has done long before a
  // run starts: the entries learn their picture information.
  void LoadThumbnails() {
    CImageFileList& list = model->GetImageList();
    list.StartLoader();
    for (int spins = 0; spins < 2000; ++spins) {
      list.Lock();
      bool done = true;
      for (int k = 0; k < list.GetCount() && done; ++k) done = list.GetEntry(k)->m_loaded != 0;
      list.Unlock();
      if (done) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    list.StopLoading();
  }

  std::string output_;

  static std::string source_;
  static bool inputsReady_;
};

std::string EndToEndTest::source_;
bool EndToEndTest::inputsReady_ = false;

// Every input format through the whole pipeline, written as each output format; the
// broken picture is skipped and the rest written; the progress bar starts once, never
// goes back and ends at 100.
TEST_F(EndToEndTest, EveryFormatThroughTheWholePipeline) {
  struct Output {
    int format;
    const char* extension;
    const char* identified;
    int extraTolerance;  // a lossy writer
  };
  const Output outputs[] = {
      {SaveCommand::kFormatPng, ".png", "PNG", 0},
      {SaveCommand::kFormatBmp, ".bmp", "BMP3", 0},  // the classic Windows header
      {SaveCommand::kFormatTiff, ".tif", "TIFF", 0},
      {SaveCommand::kFormatJpeg, ".jpg", "JPEG", 12},
  };
  for (const Output& out : outputs) {
    SCOPED_TRACE(out.identified);
    SetFormat(out.format);
    const std::string folder = output_ + "-" + (out.extension + 1);
    RecordingSink sink;
    ASSERT_EQ(Process(sink, folder, false), 0);

    EXPECT_EQ(sink.starts, 1);
    EXPECT_EQ(sink.dones, 1);
    ASSERT_FALSE(sink.positions.empty());
    EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
    EXPECT_EQ(sink.positions.back(), 100);

    std::vector<std::string> expected;
    for (size_t k = 0; k < std::size(kInputs); ++k) {
      const std::string name = TargetName(k, out.extension);
      if (kInputs[k].broken) {
        EXPECT_FALSE(fs::exists(folder + "/" + name));
        continue;
      }
      expected.push_back(name);
      ExpectOutput(k, folder + "/" + name, out.identified, out.extraTolerance);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(FolderEntries(folder), expected);  // nothing else, no temporary files
    // One size per picture, the broken one's empty.
    ASSERT_EQ(model->GetSavedSizeCount(), static_cast<int>(std::size(kInputs)));
    EXPECT_EQ(model->GetSavedSize(4), CSize(0, 0));
    EXPECT_EQ(model->GetSavedSize(0), CSize(68, 45));
  }

  // The lossless writers agree pixel for pixel (ImageMagick's own comparison).
  for (const char* other : {".bmp", ".tif"}) {
    Bytes metric;
    gk::test::RunShell("compare -metric AE " + Quote(output_ + "-png/" + TargetName(9, ".png")) + " " +
                           Quote(output_ + "-" + (other + 1) + "/" + TargetName(9, other)) + " null: 2>&1",
                       &metric);
    EXPECT_EQ(std::string(metric.begin(), metric.end()), "0") << other;
  }
}

// One worker and eight give the same run: every output file byte for byte, the same
// names, the same recorded sizes in the same order, and a bar that starts once,
// never goes back and ends at 100. The mask is turned at random, drawn per picture
// from the run's seed, so it lands the same way whichever worker draws it; two
// sources of one name check that the unique names do not depend on the workers.
TEST_F(EndToEndTest, EightWorkersGiveWhatOneGives) {
  SetBool(List("FrameCommand"), FrameCommand::kRandomize, true);
  const std::string twin = pictures + "/a_truecolour.png";  // also becomes a_truecolour_web.png
  fs::copy_file(pictures + "/j_turned.png", twin);
  model->GetImageList().AddFile(twin.c_str());

  const RunOutcome one = RunOn(1, output_ + "-1", false);
  const RunOutcome eight = RunOn(8, output_ + "-8", false);
  ASSERT_EQ(one.files.size(), std::size(kInputs));  // every picture but the broken one, and the twin
  EXPECT_EQ(one.files.count("a_truecolour_web(1).png"), 1u);
  ASSERT_EQ(one.sizes.size(), std::size(kInputs) + 1);
  EXPECT_EQ(one.sizes[4], CSize(0, 0));  // the broken picture's
  ExpectSameRuns(one, eight);
}

// The gallery's pictures likewise: JPEGs that fit are copied (and turned) losslessly,
// the others re-encoded, and the sizes and file lengths the gallery pages are made
// from stay in the order of the pictures.
TEST_F(EndToEndTest, GalleryPicturesOnEightWorkersMatchOne) {
  WebImageCommand::SetModel(model.get());
  CParameterList& web = model->GetWebGallerySettings();
  SetBool(web, web_settings::kWebResizeImages, true);
  SetInt(web, web_settings::kWebLargeImageWidth, 200);  // every picture fits
  SetInt(web, web_settings::kWebLargeImageHeight, 200);
  const std::string twin = pictures + "/a_truecolour.png";  // also becomes a_truecolour.jpg
  fs::copy_file(pictures + "/j_turned.png", twin);
  model->GetImageList().AddFile(twin.c_str());
  model->GetImageList().SetRotation(2, 90);  // c_cjpeg.jpg: a lossless turn
  LoadThumbnails();

  const RunOutcome one = RunOn(1, output_ + "-1", true);
  const RunOutcome eight = RunOn(8, output_ + "-8", true);
  WebImageCommand::SetModel(nullptr);
  EXPECT_EQ(one.files.count("a_truecolour(1).jpg"), 1u);
  ASSERT_EQ(one.sizes.size(), one.names.size());
  ASSERT_EQ(one.fileSizes.size(), one.names.size());
  EXPECT_GT(one.sizes[2].cy, one.sizes[2].cx);  // the JPEG turned upright
  ExpectSameRuns(one, eight);
}

// The main window's preview job is often still running when Process is pressed: the
// batch stops it, and what the preview's worker posted before it ended must not reach
// the batch's progress bar as a second start or an early end.
TEST_F(EndToEndTest, APreviewStoppedByTheBatchLeavesItsProgressAlone) {
  CSharedPointer<CBatchJob> preview(new CBatchJob);
  preview->GetStore() = model->GetParameterStore();
  CParameterStore itemStore;
  CParameterList load = model->FindCommand("LoadCommand")->GetParameters();
  SetText(load, LoadCommand::kLoadFileName, pictures + "/" + kInputs[0].name);
  itemStore["LoadCommand"] = load;
  preview->AddItem(CBatchItem(nullptr, itemStore));
  CJobRunner::Instance().Start(preview, model->GetPreviewPipeline(), true);  // ran through, nothing pumped

  RecordingSink sink;
  ASSERT_EQ(Process(sink, output_, false), 0);
  EXPECT_EQ(sink.starts, 1);
  EXPECT_EQ(sink.dones, 1);
  EXPECT_TRUE(std::is_sorted(sink.positions.begin(), sink.positions.end()));
}

// Overwrite off: targets that exist are left out and keep their bytes; the others are
// written. When every target exists, nothing starts and the user is told.
TEST_F(EndToEndTest, OverwriteOffKeepsExistingTargets) {
  fs::create_directories(output_);
  const std::string kept = output_ + "/" + TargetName(0, ".png");
  gk::test::WriteText(kept, "an older picture");
  RecordingSink sink;
  ASSERT_EQ(Process(sink, output_, false), 0);
  EXPECT_EQ(gk::test::ReadText(kept), "an older picture");
  for (size_t k = 1; k < std::size(kInputs); ++k) {
    EXPECT_EQ(fs::exists(output_ + "/" + TargetName(k, ".png")), !kInputs[k].broken) << kInputs[k].name;
  }

  // Make the broken picture's target too: now every target exists.
  gk::test::WriteText(output_ + "/" + TargetName(4, ".png"), "x");
  const auto before = FolderEntries(output_);
  RecordingSink again;
  boxes.Clear();
  EXPECT_EQ(Process(again, output_, false), ME_JOB_EMPTY);
  EXPECT_EQ(boxes.Entries().size(), 1u);
  EXPECT_EQ(again.starts, 0);
  EXPECT_EQ(FolderEntries(output_), before);

  // Overwrite on replaces it.
  RecordingSink replace;
  ASSERT_EQ(Process(replace, output_, true), 0);
  Decoded result;
  ASSERT_TRUE(Decode(kept, result));
  EXPECT_EQ(result.format, "PNG");
}

// An abort in the middle of a save: the job ends, the picture being written leaves no
// file behind and the older file it was to replace stays, pictures done before stay
// complete, and the progress bar still ends.
TEST_F(EndToEndTest, AbortLeavesNoHalfWrittenFile) {
  fs::create_directories(output_);
  const std::string first = output_ + "/" + TargetName(0, ".png");
  const std::string second = output_ + "/" + TargetName(1, ".png");
  gk::test::WriteText(second, "an older picture");
  const std::string second_name = TargetName(1, ".png");
  // Abort as soon as the second picture's save has opened its temporary file, which
  // the writer keeps hidden beside the target. One worker, so the order is known.
  const std::string folder = output_;
  std::atomic<bool> sawHiddenFile{false};
  auto duringASave = [&] {
    for (const std::string& name : FolderEntries(folder)) {
      if (!name.empty() && name[0] == '.') {
        sawHiddenFile = true;
        return true;
      }
    }
    return sawHiddenFile.load();
  };
  RecordingSink sink;
  sink.abortWhen = [&] { return fs::exists(first) && duringASave(); };
  CJobRunner::Instance().SetProcessorCount(1);
  ASSERT_EQ(Process(sink, output_, true), 0);
  CJobRunner::Instance().SetProcessorCount(0);

  EXPECT_TRUE(sawHiddenFile.load()) << "the abort did not arrive during a save";
  EXPECT_EQ(sink.starts, 1);
  EXPECT_EQ(sink.dones, 1);
  EXPECT_EQ(sink.positions.back(), 100);
  EXPECT_EQ(gk::test::ReadText(second), "an older picture");
  EXPECT_EQ(FolderEntries(output_), (std::vector<std::string>{TargetName(0, ".png"), second_name}));
  ExpectOutput(0, first, "PNG", 0);

  // On every processor the abort reaches all the workers in the middle of their saves:
  // what is there afterwards is whole, or the older file it was to replace.
  fs::remove(first);
  sawHiddenFile = false;
  RecordingSink all;
  all.abortWhen = duringASave;
  ASSERT_EQ(Process(all, output_, true), 0);
  EXPECT_TRUE(sawHiddenFile.load());
  EXPECT_EQ(all.starts, 1);
  EXPECT_EQ(all.dones, 1);
  EXPECT_EQ(all.positions.back(), 100);
  for (const std::string& name : FolderEntries(output_)) {
    ASSERT_NE(name[0], '.') << "a temporary file was left: " << name;
    const std::string path = output_ + "/" + name;
    if (name == second_name && gk::test::ReadText(path) == "an older picture") continue;
    for (size_t k = 0; k < std::size(kInputs); ++k) {
      if (TargetName(k, ".png") == name) ExpectOutput(k, path, "PNG", 0);
    }
  }
}

// The creation times of a batch come from the Exif capture date when the list's
// thumbnail load found one (exiftool wrote it into d_exif.jpg).
TEST_F(EndToEndTest, ExifCaptureDateBecomesTheCreationTime) {
  if (!gk::test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is needed";
  LoadThumbnails();
  CImageFileList& list = model->GetImageList();
  // The unreadable picture left the list.
  ASSERT_EQ(list.GetCount(), static_cast<int>(std::size(kInputs)) - 1);
  CApplicationModel::BuiltJob built = model->BuildBatchJob(nullptr, (output_ + "/").c_str(), false, true, false);
  ASSERT_TRUE(built.job);
  ASSERT_EQ(model->m_creationTimes.size(), std::size(kInputs) - 1);
  EXPECT_EQ(model->m_creationTimes[3], CTime(2021, 5, 6, 7, 8, 9));
  EXPECT_NE(model->m_creationTimes[2], CTime(2021, 5, 6, 7, 8, 9));
}

}  // namespace
