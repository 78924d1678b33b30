// LoadCommand and SaveCommand: real files of every readable format through a load
// and a save into every output form, checked with ImageMagick; empty pictures after
// a failed load; saves that fail and keep the file that was there.
#include "batch/commands/loadsavecommands.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "batch/batchjob.h"
#include "batch/jobrunner.h"
#include "imaging/core/BmpCodec.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/TiffCodec.h"
#include "tests/support/registry_sandbox.h"
#include "tests/support/file_bytes.h"
#include "tests/support/shell_tools.h"
#include "tests/support/temp_folder.h"

namespace {

using gk::test::Bytes;
using gk::test::HaveTool;
using gk::test::ReadAll;
using gk::test::RunShell;

constexpr int kWidth = 37;  // odd, so rows carry padding in every format
constexpr int kHeight = 23;

// Sizes the save commands of a test recorded, in order.
std::vector<CSize> g_recorded;
void RecordSize(size_t, CSize size) { g_recorded.push_back(size); }

// A smooth picture (JPEG keeps it well) with an alpha ramp for the ARGB source.
void MakePicture(CRasterImage& image, int format) {
  ASSERT_EQ(image.Create(kWidth, kHeight, format).GetCode(), 0);
  const int bytes = format == PF_ARGB32 ? 4 : format == PF_RGB24 ? 3 : 1;
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < kWidth; ++x) {
      const BYTE values[4] = {BYTE(40 + x * 5), BYTE(30 + y * 8), BYTE(200 - x * 2 - y * 2), BYTE(60 + x * 5)};
      if (bytes == 1) {
        row[x] = BYTE(20 + x * 3 + y * 4);
      } else {
        std::copy(values, values + bytes, row + x * bytes);
      }
    }
    image.CommitRow(y);
  }
}

class LoadSaveTest : public gk::test::RegistrySandbox {
 protected:
  void SetUp() override {
    RegistrySandbox::SetUp();
    dir_ = gk::test::MakeTempFolder("gk-loadsave");
    ASSERT_FALSE(dir_.empty());
    g_recorded.clear();
    SaveCommand::SetSizeRecorder(&RecordSize);
  }
  void TearDown() override {
    SaveCommand::SetSizeRecorder(nullptr);
    gk::test::RemoveTempFolder(dir_);
    RegistrySandbox::TearDown();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  CParameterList LoadList(const std::string& source) {
    CParameterList list = load_.GetParameters();
    list.GetParameter(LoadCommand::kLoadFileName)->SetString(source.c_str());
    return list;
  }

  struct SaveSettings {
    int format = SaveCommand::kFormatPng;
    int quality = 80;
    int jpegFormat = 0;
    int compression = 0;
    int bmpType = 0;
    bool deleteIterator = true;
  };
  CParameterList SaveList(const std::string& target, const SaveSettings& s) {
    CParameterList list = save_.GetParameters();
    list.GetParameter(SaveCommand::kSaveFileName)->SetString(target.c_str());
    list.GetParameter(SaveCommand::kOutputFormat)->SetInt(s.format);
    list.GetParameter(SaveCommand::kOutputJPEGQuality)->SetInt(s.quality);
    list.GetParameter(SaveCommand::kJPEGFormat)->SetInt(s.jpegFormat);
    list.GetParameter(SaveCommand::kBMPCompression)->SetInt(s.compression);
    list.GetParameter(SaveCommand::kBMPType)->SetInt(s.bmpType);
    list.GetParameter(SaveCommand::kDeleteIterator)->SetBool(s.deleteIterator, true);
    return list;
  }

  int RunLoad(CBatchJob& job, const std::string& source) {
    CParameterList list = LoadList(source);
    job.SetParameters(&list);
    const int status = load_.Execute(&job);
    job.SetParameters(nullptr);
    return status;
  }
  int RunSave(CBatchJob& job, const std::string& target, const SaveSettings& settings) {
    CParameterList list = SaveList(target, settings);
    job.SetParameters(&list);
    const int status = save_.Execute(&job);
    job.SetParameters(nullptr);
    return status;
  }

  // The first frame as 8-bit RGBA, decoded by ImageMagick.
  static Bytes DecodeWithImageMagick(const std::string& path) {
    Bytes out;
    EXPECT_TRUE(RunShell("convert '" + path + "[0]' -depth 8 rgba:-", &out)) << path;
    return out;
  }
  static std::string Identify(const std::string& format, const std::string& path) {
    Bytes out;
    EXPECT_TRUE(RunShell("identify -format '" + format + "' '" + path + "[0]'", &out)) << path;
    return std::string(out.begin(), out.end());
  }

  std::string dir_;
  LoadCommand load_;
  SaveCommand save_;
};

uint32_t LittleEndian32(const Bytes& bytes, size_t offset) {
  if (bytes.size() < offset + 4) return 0xFFFFFFFF;
  return uint32_t(bytes[offset]) | uint32_t(bytes[offset + 1]) << 8 | uint32_t(bytes[offset + 2]) << 16 |
         uint32_t(bytes[offset + 3]) << 24;
}

// RGBA laid onto opaque white, the way the JPEG writer flattens alpha.
Bytes OnWhite(Bytes rgba) {
  for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
    const int a = rgba[i + 3];
    for (int c = 0; c < 3; ++c) rgba[i + c] = BYTE((rgba[i + c] * a + 255 * (255 - a) + 127) / 255);
    rgba[i + 3] = 255;
  }
  return rgba;
}

// Largest and mean difference over the colour channels and, when `withAlpha`, alpha.
void Difference(const Bytes& a, const Bytes& b, bool withAlpha, int* largest, double* mean) {
  *largest = 0;
  double sum = 0;
  size_t count = 0;
  for (size_t i = 0; i < a.size() && i < b.size(); ++i) {
    if (i % 4 == 3 && !withAlpha) continue;
    const int d = std::abs(int(a[i]) - int(b[i]));
    *largest = std::max(*largest, d);
    sum += d;
    ++count;
  }
  *mean = count == 0 ? 0 : sum / double(count);
}

// Every source the loaders read, through a job of LoadCommand and SaveCommand, into
// every output form; the output's pixels against ImageMagick's reading of the source.
TEST_F(LoadSaveTest, EverySourceFormatIntoEveryOutputForm) {
  if (!HaveTool("convert") || !HaveTool("identify")) GTEST_SKIP() << "ImageMagick is not installed";

  // The sources, made with our own writers (GIF, which we only read, by ImageMagick).
  CRasterImage rgb, grey, argb, indexed;
  MakePicture(rgb, PF_RGB24);
  MakePicture(grey, PF_GREY8);
  MakePicture(argb, PF_ARGB32);
  RGBQUAD palette[16];
  for (int i = 0; i < 16; ++i) palette[i] = {BYTE(i * 16), BYTE(255 - i * 16), BYTE(i * 9), 0};
  ASSERT_EQ(indexed.Create(kWidth, kHeight, PF_INDEX4, nullptr, palette, 16).GetCode(), 0);
  for (int y = 0; y < kHeight; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(indexed.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < kWidth; ++x) {
      const int index = (x + y) / 4;  // bands of neighbouring colours
      row[x / 2] = x % 2 == 0 ? BYTE((row[x / 2] & 0x0F) | index << 4) : BYTE((row[x / 2] & 0xF0) | index);
    }
    indexed.CommitRow(y);
  }
  CJpegSaveOptions fine;
  fine.quality = 95;
  ASSERT_EQ(SaveBmpFile(nullptr, Path("rgb.bmp").c_str(), rgb, 0, 0).GetCode(), 0);
  ASSERT_EQ(SaveBmpFile(nullptr, Path("index4.bmp").c_str(), indexed, 0, 0).GetCode(), 0);
  ASSERT_EQ(SaveJpegFile(nullptr, Path("rgb.jpg").c_str(), &rgb, &fine).GetCode(), 0);
  ASSERT_EQ(SaveJpegFile(nullptr, Path("grey.jpg").c_str(), &grey, &fine).GetCode(), 0);
  ASSERT_EQ(SavePngFile(nullptr, Path("argb.png").c_str(), &argb, false).GetCode(), 0);
  ASSERT_EQ(SaveTiffFile(nullptr, Path("rgb.tif").c_str(), &rgb).GetCode(), 0);
  ASSERT_TRUE(RunShell("convert '" + Path("rgb.bmp") + "' +dither -colors 256 '" + Path("colours.gif") + "'"));

  struct Source {
    const char* name;
    int loadedFormat;  // indexed pictures come in as RGB, grey and alpha stay
    bool alpha;
  };
  const Source sources[] = {
      {"rgb.bmp", PF_RGB24, false},  {"index4.bmp", PF_RGB24, false}, {"rgb.jpg", PF_RGB24, false},
      {"grey.jpg", PF_GREY8, false}, {"argb.png", PF_ARGB32, true},  {"rgb.tif", PF_RGB24, false},
      {"colours.gif", PF_RGB24, false},
  };

  struct Output {
    const char* suffix;
    SaveSettings settings;
    const char* magick;  // what identify calls the written file (BMP3 Windows, BMP2 OS/2 header)
  };
  const Output outputs[] = {
      {"plain.bmp", {SaveCommand::kFormatBmp}, "BMP3"},
      {"rle.bmp", {SaveCommand::kFormatBmp, 80, 0, BMP_COMPRESSION_RLE}, "BMP3"},
      {"os2.bmp", {SaveCommand::kFormatBmp, 80, 0, 0, BMP_HEADER_OS2}, "BMP2"},
      {"plain.jpg", {SaveCommand::kFormatJpeg, 90, 0}, "JPEG"},
      {"optimised.jpg", {SaveCommand::kFormatJpeg, 90, 1}, "JPEG"},
      {"progressive.jpg", {SaveCommand::kFormatJpeg, 60, 2}, "JPEG"},
      {"out.png", {SaveCommand::kFormatPng}, "PNG"},
      {"out.tif", {SaveCommand::kFormatTiff}, "TIFF"},
  };

  for (const Source& source : sources) {
    const Bytes expected = DecodeWithImageMagick(Path(source.name));
    ASSERT_EQ(expected.size(), size_t(kWidth) * kHeight * 4) << source.name;
    const bool lossySource = std::string(source.name).ends_with(".jpg");
    Bytes plainJpeg, plainJpegPixels;  // the plain JPEG output, for the optimised one
    for (const Output& output : outputs) {
      SCOPED_TRACE(std::string(source.name) + " -> " + output.suffix);
      const std::string target = Path(std::string(source.name) + "." + output.suffix);
      const SaveSettings& settings = output.settings;
      CBatchJob job;
      ASSERT_EQ(RunLoad(job, Path(source.name)), 0);
      ASSERT_NE(job.GetPicture(), nullptr);
      EXPECT_EQ(int(job.GetPicture()->GetPixelFormat()), source.loadedFormat);
      g_recorded.clear();
      ASSERT_EQ(RunSave(job, target, settings), 0);
      EXPECT_EQ(job.GetPicture(), nullptr);  // DeleteIterator
      ASSERT_EQ(g_recorded.size(), 1u);
      EXPECT_EQ(g_recorded[0], CSize(kWidth, kHeight));

      const bool jpegOut = settings.format == SaveCommand::kFormatJpeg;
      // The JPEG quality and scan form are read back too: JPEG, quality, "JPEG" for
      // progressive, "None" otherwise.
      std::string described = std::string(output.magick) + " 37 23";
      if (jpegOut) described += " " + std::to_string(settings.quality) + (settings.jpegFormat == 2 ? " JPEG" : " None");
      EXPECT_EQ(Identify(jpegOut ? "%m %w %h %Q %[interlace]" : "%m %w %h", target), described);
      Bytes want = jpegOut && source.alpha ? OnWhite(expected) : expected;
      const Bytes got = DecodeWithImageMagick(target);
      ASSERT_EQ(got.size(), want.size());
      int largest = 0;
      double mean = 0;
      // JPEG keeps no alpha; a BMP keeps it only in its fourth byte, which readers
      // take as they please, so alpha is compared for PNG and TIFF.
      const bool alphaKept = settings.format == SaveCommand::kFormatPng || settings.format == SaveCommand::kFormatTiff;
      Difference(got, want, alphaKept, &largest, &mean);
      if (jpegOut) {
        // Loose enough for chroma subsampling at band edges; a swapped channel or a
        // shifted row is off by tens.
        EXPECT_LT(mean, 5.0);
        EXPECT_LE(largest, 48);
      } else {
        // A lossless copy of what our reader decoded; libjpeg's own decode of a JPEG
        // source may round a level differently than ImageMagick's.
        EXPECT_LE(largest, lossySource ? 2 : 0);
      }

      const Bytes file = ReadAll(target);
      if (settings.format == SaveCommand::kFormatBmp) {
        const uint32_t headerSize = LittleEndian32(file, 14);
        EXPECT_EQ(headerSize, settings.bmpType == BMP_HEADER_OS2 ? 12u : 40u);
        if (headerSize == 40) {
          // Run-length encoding is only for 8-bit rows: the grey picture here.
          const bool rle = settings.compression == BMP_COMPRESSION_RLE && source.loadedFormat == PF_GREY8;
          EXPECT_EQ(LittleEndian32(file, 30), rle ? 1u : 0u);
        }
      }
      if (jpegOut) {
        if (settings.jpegFormat == 0 && settings.quality == 90) {
          plainJpeg = file;
          plainJpegPixels = got;
        }
        if (settings.jpegFormat == 1) {
          EXPECT_LT(file.size(), plainJpeg.size());  // optimised Huffman tables, same pixels
          EXPECT_EQ(got, plainJpegPixels);
        }
      }
    }
  }
}

int CancelAlways(CProgressTracker*) { return 1; }

// Any command after a load: answers -1 for an empty picture, as every command does,
// and notes what it saw.
class ProbeCommand : public GenericCommand {
 public:
  ProbeCommand() { Setup("ProbeCommand", false); }
  int Execute(CBatchJob* job) override {
    CRasterImage* picture = PictureToWorkOn(job);
    seen.push_back(picture == nullptr ? 0 : picture->GetWidth());
    return picture == nullptr ? command_status::kFailed : command_status::kOk;
  }
  std::vector<int> seen;
};

// A source that cannot be read leaves an empty picture, never the picture from
// before; the later commands refuse it and the save writes nothing, yet records a
// size so the gallery's size list stays in step with the items.
TEST_F(LoadSaveTest, UnreadableSourceLeavesAnEmptyPictureThatLaterCommandsRefuse) {
  CRasterImage rgb;
  MakePicture(rgb, PF_RGB24);
  ASSERT_EQ(SavePngFile(nullptr, Path("good.png").c_str(), &rgb, false).GetCode(), 0);
  Bytes png = ReadAll(Path("good.png"));
  png.resize(60);  // past the header, inside the pixel data
  gk::test::WriteAll(Path("cut.png"), png);
  gk::test::WriteAll(Path("short.bmp"), Bytes{'B', 'M', 1, 2, 3});
  gk::test::WriteText(Path("notes.jpg"), std::string(200, 'x'));
  gk::test::WriteAll(Path("empty.png"), Bytes{});

  for (const char* name : {"missing.png", "short.bmp", "notes.jpg", "cut.png", "empty.png"}) {
    SCOPED_TRACE(name);
    CBatchJob job;
    // The job still holds the previous picture, as a job reused for the next file does.
    CRasterImage* before = job.CreatePicture();
    MakePicture(*before, PF_RGB24);
    EXPECT_EQ(RunLoad(job, Path(name)), 0);
    ASSERT_NE(job.GetPicture(), nullptr);
    EXPECT_FALSE(job.GetPicture()->IsValid());
    EXPECT_EQ(job.GetPicture()->GetWidth(), 0);

    g_recorded.clear();
    const std::string target = Path(std::string(name) + ".out.png");
    EXPECT_EQ(RunSave(job, target, {}), command_status::kFailed);
    EXPECT_FALSE(std::filesystem::exists(target));
    EXPECT_EQ(g_recorded, std::vector<CSize>{CSize(0, 0)});
    EXPECT_EQ(job.GetPicture(), nullptr);
  }

  // Through the runner: the unreadable item writes nothing, the next one is whole.
  ProbeCommand probe;
  CSharedPointer<CBatchJob> job(new CBatchJob);
  job->GetStore()["ProbeCommand"] = probe.GetParameters();
  for (const char* name : {"missing.png", "good.png"}) {
    CParameterStore store;
    store["LoadCommand"] = LoadList(Path(name));
    store["SaveCommand"] = SaveList(Path(std::string(name) + ".bmp"), {SaveCommand::kFormatBmp});
    job->AddItem(CBatchItem(nullptr, store));
  }
  g_recorded.clear();
  {
    CJobRunner runner;
    EXPECT_EQ(runner.Start(job, {&load_, &probe, &save_}, true), 0);
    EXPECT_EQ(runner.Shutdown(), 0);
  }
  EXPECT_EQ(probe.seen, (std::vector<int>{0, kWidth}));
  EXPECT_EQ(g_recorded, (std::vector<CSize>{CSize(0, 0), CSize(kWidth, kHeight)}));
  EXPECT_FALSE(std::filesystem::exists(Path("missing.png.bmp")));
  CRasterImage written;
  ASSERT_EQ(LoadBmpFile(nullptr, Path("good.png.bmp").c_str(), &written).GetCode(), 0);
  EXPECT_EQ(written.GetSize(), CSize(kWidth, kHeight));
}

// A save that fails (cancelled half-way, or a folder that is not there) throws the
// writer's code after the size was recorded and the picture freed, and leaves the
// file that was there as it was, with nothing else beside it.
TEST_F(LoadSaveTest, FailedSaveKeepsTheFileThatWasThere) {
  CRasterImage rgb;
  MakePicture(rgb, PF_RGB24);
  ASSERT_EQ(SaveBmpFile(nullptr, Path("source.bmp").c_str(), rgb, 0, 0).GetCode(), 0);
  const Bytes old = {'o', 'l', 'd', ' ', 'f', 'i', 'l', 'e'};

  struct Case {
    int format;
    bool cancel;
    const char* target;
    int code;
  };
  const Case cases[] = {
      {SaveCommand::kFormatBmp, true, "kept.bmp", ME_CANCELLED},
      {SaveCommand::kFormatJpeg, true, "kept.jpg", ME_CANCELLED},
      {SaveCommand::kFormatTiff, true, "kept.tif", ME_CANCELLED},
      {SaveCommand::kFormatPng, true, "kept.png", ME_CANCELLED},
      {SaveCommand::kFormatPng, false, "no-such-folder/out.png", ME_FILE_CREATE},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.target);
    const std::string target = Path(c.target);
    if (c.cancel) gk::test::WriteAll(target, old);
    CBatchJob job;
    ASSERT_EQ(RunLoad(job, Path("source.bmp")), 0);
    CProgressTracker root;
    if (c.cancel) {
      root.SetPollCallback(CancelAlways);
      root.SetProgressCallback(CancelAlways);
      job.SetTracker(&root);
    }
    g_recorded.clear();
    int code = 0;
    try {
      SaveSettings settings;
      settings.format = c.format;
      RunSave(job, target, settings);
    } catch (const CMException& e) {
      code = e.GetCode();
    }
    job.SetParameters(nullptr);
    EXPECT_EQ(code, c.code);
    EXPECT_EQ(g_recorded, std::vector<CSize>{CSize(kWidth, kHeight)});
    EXPECT_EQ(job.GetPicture(), nullptr);
    if (c.cancel) { EXPECT_EQ(ReadAll(target), old); }
  }
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir_)) left.push_back(entry.path().filename());
  std::sort(left.begin(), left.end());
  EXPECT_EQ(left, (std::vector<std::string>{"kept.bmp", "kept.jpg", "kept.png", "kept.tif", "source.bmp"}));
}

// The small rules of the two commands.
TEST_F(LoadSaveTest, EmptyNamesUnknownFormatKeptPictureAndCancelledLoad) {
  CRasterImage rgb;
  MakePicture(rgb, PF_RGB24);
  ASSERT_EQ(SavePngFile(nullptr, Path("source.png").c_str(), &rgb, false).GetCode(), 0);

  CBatchJob job;
  EXPECT_EQ(RunLoad(job, ""), command_status::kFailed);
  EXPECT_EQ(job.GetPicture(), nullptr);
  ASSERT_EQ(RunLoad(job, Path("source.png")), 0);
  EXPECT_EQ(RunSave(job, "", {}), command_status::kFailed);  // nothing written, nothing recorded
  EXPECT_TRUE(g_recorded.empty());
  ASSERT_NE(job.GetPicture(), nullptr);

  // An unknown output format writes nothing, records the size and succeeds; without
  // DeleteIterator the picture lives on for the rest of the pipeline.
  SaveSettings unknown;
  unknown.format = 7;
  unknown.deleteIterator = false;
  EXPECT_EQ(RunSave(job, Path("unknown.out"), unknown), 0);
  EXPECT_FALSE(std::filesystem::exists(Path("unknown.out")));
  EXPECT_EQ(g_recorded, std::vector<CSize>{CSize(kWidth, kHeight)});
  ASSERT_NE(job.GetPicture(), nullptr);
  EXPECT_EQ(job.GetPicture()->GetSize(), CSize(kWidth, kHeight));

  // Run-length encoding asked for a two-colour picture (which it cannot carry) writes
  // it uncompressed instead of failing.
  CRasterImage twoColours;
  const RGBQUAD blackWhite[2] = {{0, 0, 0, 0}, {255, 255, 255, 0}};
  ASSERT_EQ(twoColours.Create(9, 4, PF_INDEX1, nullptr, blackWhite, 2).GetCode(), 0);
  CBatchJob direct;
  direct.SetPicture(&twoColours);
  SaveSettings rle;
  rle.format = SaveCommand::kFormatBmp;
  rle.compression = BMP_COMPRESSION_RLE;
  EXPECT_EQ(RunSave(direct, Path("two.bmp"), rle), 0);
  const Bytes two = ReadAll(Path("two.bmp"));
  EXPECT_EQ(LittleEndian32(two, 28) & 0xFFFF, 1u);  // bits per pixel
  EXPECT_EQ(LittleEndian32(two, 30), 0u);           // no compression
  EXPECT_EQ(direct.GetPicture(), nullptr);            // a lent picture is only let go of
  EXPECT_TRUE(twoColours.IsValid());

  // A cancelled decode answers -6 and leaves the picture as it was.
  CProgressTracker root;
  root.SetPollCallback(CancelAlways);
  root.SetProgressCallback(CancelAlways);
  job.SetTracker(&root);
  CRasterImage* before = job.GetPicture();
  EXPECT_EQ(RunLoad(job, Path("source.png")), command_status::kCancelled);
  EXPECT_EQ(job.GetPicture(), before);
  EXPECT_EQ(job.GetPicture()->GetSize(), CSize(kWidth, kHeight));
}

}  // namespace
