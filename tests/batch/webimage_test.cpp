// WebImageCommand on real JPEG, PNG and TIFF files: when it copies, turns losslessly
// (checked against jpegtran) or re-encodes; what it records for the gallery pages;
// the background of transparent pictures; sources that are their own target; and
// failures that still keep the size lists aligned with the pictures.
#include "batch/commands/webimagecommand.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "batch/applicationmodel.h"
#include "batch/batchjob.h"
#include "batch/commands/loadsavecommands.h"
#include "batch/jobrunner.h"
#include "batch/settings.h"
#include "templates/GalleryTemplate.h"
#include "templates/ScreenshotLoader.h"
#include "imaging/core/FormatDetect.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/core/PngCodec.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/TiffCodec.h"
#include "platform/user/message.h"
#include "tests/batch/model_sandbox.h"
#include "tests/support/file_bytes.h"
#include "tests/support/image_rgba.h"
#include "tests/support/shell_tools.h"

namespace {

using gk::test::ReadAll;

enum class Source { kJpeg, kPng, kTiff };

// What a test asks of the command (the gallery job builder's values).
struct Request {
  std::string source;
  std::string target;
  int angle = 0;
  int boxWidth = 80;
  int boxHeight = 60;
  bool resize = true;
};

// A smooth RGB picture (JPEG keeps it well); sizes in whole 16-pixel blocks, so a
// lossless turn trims nothing.
void FillSmooth(CRasterImage& image, int width, int height) {
  ASSERT_EQ(image.Create(width, height, PF_RGB24).GetCode(), 0);
  for (int y = 0; y < height; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < width; ++x) {
      row[3 * x] = BYTE(40 + x * 150 / width);
      row[3 * x + 1] = BYTE(30 + y * 180 / height);
      row[3 * x + 2] = BYTE(220 - (x + y) * 100 / (width + height));
    }
    image.CommitRow(y);
  }
}

// Left half fully transparent, right half opaque pure blue (ARGB) or mid grey (grey
// with alpha); 32 x 16, so each half is whole JPEG blocks.
void FillHalfTransparent(CRasterImage& image, int format) {
  const int bytes = format == PF_ARGB32 ? 4 : 2;
  ASSERT_EQ(image.Create(32, 16, format).GetCode(), 0);
  for (int y = 0; y < 16; ++y) {
    BYTE* row = nullptr;
    ASSERT_EQ(image.AccessRow(&row, y).GetCode(), 0);
    for (int x = 0; x < 32; ++x) {
      BYTE* p = row + x * bytes;
      const bool opaque = x >= 16;
      if (bytes == 4) {
        p[0] = 255, p[1] = 0, p[2] = 0, p[3] = opaque ? 255 : 0;
      } else {
        p[0] = 128, p[1] = opaque ? 255 : 0;
      }
    }
    image.CommitRow(y);
  }
}

// Red, green, blue of pixel (x, y) of a decoded file.
std::vector<int> PixelOf(const std::string& path, int x, int y) {
  CRasterImage image;
  EXPECT_EQ(LoadJpegFile(nullptr, path.c_str(), &image).GetCode(), 0);
  const std::vector<uint8_t> rgba = gk::test::ToRgba(image);
  const size_t at = (static_cast<size_t>(y) * image.GetWidth() + x) * 4;
  if (at + 3 >= rgba.size()) return {};
  return {rgba[at], rgba[at + 1], rgba[at + 2]};
}

void ExpectNear(const std::vector<int>& actual, COLORREF expected) {
  ASSERT_EQ(actual.size(), 3u);
  EXPECT_NEAR(actual[0], int(expected & 0xFF), 3);
  EXPECT_NEAR(actual[1], int((expected >> 8) & 0xFF), 3);
  EXPECT_NEAR(actual[2], int((expected >> 16) & 0xFF), 3);
}

CSize JpegSizeOf(const std::string& path) {
  int width = 0, height = 0, format = 0;
  ReadJpegFileInfo(path.c_str(), &width, &height, &format);
  return CSize(width, height);
}

int FormatOf(const std::string& path) {
  int format = 0;
  CErrorResult result = DetectImageFileFormat(path.c_str(), &format);
  return result.GetCode() == 0 ? format : -1;
}

// Accepts every screenshot without reading it.
CErrorResult LoadNoScreenshot(const char*, CRasterImage*) { return CErrorResult(); }

class WebImageTest : public gk::test::ModelSandbox {
 protected:
  void SetUp() override {
    ModelSandbox::SetUp();
    dir_ = pictures;
    WebImageCommand::SetModel(model.get());
    web_ = static_cast<WebImageCommand*>(model->FindCommand("WebImageCommand"));
    ASSERT_NE(web_, nullptr);
  }
  void TearDown() override {
    WebImageCommand::SetModel(nullptr);
    ModelSandbox::TearDown();
  }

  std::string Path(const std::string& name) const { return dir_ + "/" + name; }

  // Writes a smooth picture in the format; answers the information the image list
  // would have given for it.
  CItemPictureInfo MakeSource(const std::string& name, Source kind, int width, int height) {
    CRasterImage image;
    FillSmooth(image, width, height);
    const std::string path = Path(name);
    int format = IMAGE_FORMAT_JPEG;
    switch (kind) {
      case Source::kJpeg: {
        CJpegSaveOptions options;
        options.quality = 90;
        EXPECT_EQ(SaveJpegFile(nullptr, path.c_str(), &image, &options).GetCode(), 0);
        break;
      }
      case Source::kPng:
        EXPECT_EQ(SavePngFile(nullptr, path.c_str(), &image, false).GetCode(), 0);
        format = IMAGE_FORMAT_PNG;
        break;
      case Source::kTiff:
        EXPECT_EQ(SaveTiffFile(nullptr, path.c_str(), &image, nullptr).GetCode(), 0);
        format = IMAGE_FORMAT_TIFF;
        break;
    }
    return CItemPictureInfo{width, height, format};
  }

  CParameterList ListFor(const Request& request) const {
    CParameterList list = web_->GetParameters();
    list.GetParameter(WebImageCommand::kSrcPath)->SetString(request.source.c_str());
    list.GetParameter(WebImageCommand::kTargetPath)->SetString(request.target.c_str());
    list.GetParameter(WebImageCommand::kRotationAngle)->SetInt(request.angle);
    list.GetParameter(WebImageCommand::kTargetWidth)->SetInt(request.boxWidth);
    list.GetParameter(WebImageCommand::kTargetHeight)->SetInt(request.boxHeight);
    list.GetParameter(WebImageCommand::kJpegQuality)->SetInt(90);
    list.GetParameter(WebImageCommand::kResizeImages)->SetBool(request.resize, true);
    return list;
  }

  // Runs the command the way a worker does: the item's information is taken over
  // with its picture before the command runs.
  int Run(const Request& request, const std::optional<CItemPictureInfo>& info) {
    CParameterList list = ListFor(request);
    CBatchItem item;
    if (info) item.SetPictureInfo(*info);
    CBatchJob job;
    job.TakeItemPicture(item);
    job.SetParameters(&list);
    return web_->Execute(&job);
  }

  // The saved sizes and file sizes the model holds, as pairs.
  std::vector<CSize> SavedSizes() const {
    std::vector<CSize> sizes;
    for (int i = 0; i < model->GetSavedSizeCount(); ++i) sizes.push_back(model->GetSavedSize(i));
    return sizes;
  }

  // Selects a template whose default background is `html`.
  void SelectTemplate(const std::string& html) {
    const std::string path = Path("Templates/t.gkt");
    std::filesystem::create_directories(Path("Templates"));
    gk::test::WriteText(path, "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<template><name>T</name>"
                              "<scriptfile>page.bas</scriptfile><screenshot>s.png</screenshot>"
                              "<defaultbackground>" + html + "</defaultbackground></template>\n");
    const auto previous = gk::templates::SetScreenshotLoader(&LoadNoScreenshot);
    auto loaded = std::make_unique<CGalleryTemplate>();
    CErrorResult result = loaded->Load(path.c_str());
    gk::templates::SetScreenshotLoader(previous);
    ASSERT_EQ(result.GetCode(), 0);
    model->GetTemplates().push_back(loaded.release());
    model->SetSelectedTemplateIndex(static_cast<int>(model->GetTemplates().size()) - 1);
  }

  std::string dir_;  // where the pictures are made
  WebImageCommand* web_ = nullptr;
};

TEST_F(WebImageTest, JpegThatFitsIsCopiedByteForByte) {
  // 64 x 48 into 80 x 60 (and into exactly 64 x 48: a picture that fits is never
  // scaled); 45 degrees has no lossless turn and is ignored on this path.
  struct Case { int boxWidth, boxHeight, angle; };
  for (const Case c : {Case{80, 60, 0}, Case{64, 48, 0}, Case{64, 60, 360}, Case{80, 60, 45}}) {
    SCOPED_TRACE(::testing::Message() << c.boxWidth << "x" << c.boxHeight << " angle " << c.angle);
    model->ClearSavedSizes();
    model->ClearFileSizes();
    const CItemPictureInfo info = MakeSource("a.jpg", Source::kJpeg, 64, 48);
    Request request{Path("a.jpg"), Path("out.jpg"), c.angle, c.boxWidth, c.boxHeight, true};
    std::filesystem::remove(request.target);
    EXPECT_EQ(Run(request, info), 0);
    EXPECT_EQ(ReadAll(request.target), ReadAll(request.source));
    EXPECT_EQ(SavedSizes(), std::vector<CSize>{CSize(64, 48)});
    EXPECT_EQ(model->GetFileSizes(), std::vector<int>{int(std::filesystem::file_size(request.target))});
  }
}

TEST_F(WebImageTest, QuarterAndHalfTurnsAreLosslessAndMatchJpegtran) {
  const CItemPictureInfo info = MakeSource("a.jpg", Source::kJpeg, 64, 48);
  struct Case { int angle; CSize size; const char* jpegtran; };
  for (const Case c : {Case{90, CSize(48, 64), "90"}, Case{180, CSize(64, 48), "180"},
                       Case{270, CSize(48, 64), "270"}}) {
    SCOPED_TRACE(c.angle);
    model->ClearSavedSizes();
    model->ClearFileSizes();
    // No resize is asked for and the picture fits: the turned header's size counts,
    // even though 48 x 64 does not fit the box.
    Request request{Path("a.jpg"), Path("turned.jpg"), c.angle, 80, 60, true};
    EXPECT_EQ(Run(request, info), 0);
    EXPECT_EQ(JpegSizeOf(request.target), c.size);
    EXPECT_EQ(SavedSizes(), std::vector<CSize>{c.size});
    EXPECT_EQ(model->GetFileSizes(), std::vector<int>{int(std::filesystem::file_size(request.target))});

    if (!gk::test::HaveTool("jpegtran")) continue;
    const std::string reference = Path("reference.jpg");
    ASSERT_TRUE(gk::test::RunShell(std::string("jpegtran -rotate ") + c.jpegtran + " '" + request.source + "' > '" +
                                   reference + "'"));
    CRasterImage ours, theirs;
    ASSERT_EQ(LoadJpegFile(nullptr, request.target.c_str(), &ours).GetCode(), 0);
    ASSERT_EQ(LoadJpegFile(nullptr, reference.c_str(), &theirs).GetCode(), 0);
    EXPECT_EQ(gk::test::ToRgba(ours), gk::test::ToRgba(theirs));
  }
  if (!gk::test::HaveTool("jpegtran")) GTEST_SKIP() << "jpegtran is not installed";
}

TEST_F(WebImageTest, ReencodesWhatIsNotJpegOrNeedsResizing) {
  struct Case {
    const char* name;
    Source kind;
    int width, height;
    int boxWidth, boxHeight, angle;
    bool resize;
    CSize expected;
  };
  const Case cases[] = {
      // A large JPEG is fitted into the box turned with the picture, then turned.
      {"big.jpg", Source::kJpeg, 192, 128, 64, 48, 90, true, CSize(32, 48)},
      {"big.jpg", Source::kJpeg, 192, 128, 64, 48, 0, true, CSize(64, 43)},
      // PNG and TIFF are always re-encoded, resized or not.
      {"small.png", Source::kPng, 64, 48, 80, 60, 0, true, CSize(64, 48)},
      {"big.png", Source::kPng, 192, 144, 64, 48, 0, false, CSize(192, 144)},
      {"big.tif", Source::kTiff, 192, 144, 64, 48, 0, true, CSize(64, 48)},
      {"small.tif", Source::kTiff, 48, 32, 80, 60, 270, true, CSize(32, 48)},
      // As wide as the box and lower: kept as it is, never stretched to the box.
      {"wide.png", Source::kPng, 80, 32, 80, 60, 0, true, CSize(80, 32)},
      // Fits the box only after its quarter turn: turned, not enlarged.
      {"tall.png", Source::kPng, 48, 64, 80, 60, 90, true, CSize(64, 48)},
  };
  const CParameterList storedSave = model->FindCommand("SaveCommand")->GetParameters();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name + std::string(" angle ") + std::to_string(c.angle));
    model->ClearSavedSizes();
    model->ClearFileSizes();
    const CItemPictureInfo info = MakeSource(c.name, c.kind, c.width, c.height);
    // Whatever its extension, the target is a JPEG file.
    Request request{Path(c.name), Path("out.png"), c.angle, c.boxWidth, c.boxHeight, c.resize};
    EXPECT_EQ(Run(request, info), 0);
    EXPECT_EQ(FormatOf(request.target), IMAGE_FORMAT_JPEG);
    EXPECT_EQ(JpegSizeOf(request.target), c.expected);
    EXPECT_EQ(SavedSizes(), std::vector<CSize>{c.expected});
    EXPECT_EQ(model->GetFileSizes(), std::vector<int>{int(std::filesystem::file_size(request.target))});
  }
  // The registered commands ran on copies of their lists.
  EXPECT_TRUE(model->FindCommand("SaveCommand")->GetParameters().IsEqual(storedSave));
}

TEST_F(WebImageTest, PhonePicturesAreWrittenUprightWithOrientationOne) {
  if (!gk::test::HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  // 64 x 48 stored; (0, 0) and the right edge differ, so the turn shows in the pixels.
  struct Case {
    int orientation, angle;
    bool resize;
    int boxWidth, boxHeight;
    CSize expected;
    int cornerX, cornerY;  // where the stored top-left pixel ends up, in the result
  };
  const Case cases[] = {
      // Copied: turned losslessly by the tag, then by the angle.
      {6, 0, true, 80, 60, CSize(48, 64), 47, 0},
      {8, 0, true, 80, 60, CSize(48, 64), 0, 63},
      {3, 0, true, 80, 60, CSize(64, 48), 63, 47},
      {2, 0, true, 80, 60, CSize(64, 48), 63, 0},
      {6, 90, true, 80, 60, CSize(64, 48), 63, 47},
      // A quarter back: the pixels stay, only the tag goes.
      {8, 90, true, 80, 60, CSize(64, 48), 0, 0},
      // Re-encoded: loaded upright, fitted into the box, then turned by the angle.
      {6, 0, true, 32, 32, CSize(24, 32), 23, 0},
      {6, 90, true, 32, 32, CSize(32, 24), 31, 23},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "orientation " << c.orientation << " angle " << c.angle << " box "
                                      << c.boxWidth << "x" << c.boxHeight);
    model->ClearSavedSizes();
    model->ClearFileSizes();
    const CItemPictureInfo info = MakeSource("phone.jpg", Source::kJpeg, 64, 48);
    const std::vector<int> corner = PixelOf(Path("phone.jpg"), 0, 0);
    ASSERT_TRUE(gk::test::RunShell("exiftool -q -overwrite_original -n -Orientation=" +
                                   std::to_string(c.orientation) + " '" + Path("phone.jpg") + "'"));
    ASSERT_EQ(ReadJpegFileOrientation(Path("phone.jpg").c_str()), c.orientation);
    Request request{Path("phone.jpg"), Path("out.jpg"), c.angle, c.boxWidth, c.boxHeight, c.resize};
    std::filesystem::remove(request.target);
    EXPECT_EQ(Run(request, info), 0);
    EXPECT_EQ(JpegSizeOf(request.target), c.expected);
    EXPECT_EQ(SavedSizes(), std::vector<CSize>{c.expected});
    EXPECT_EQ(ReadJpegFileOrientation(request.target.c_str()), 1);
    const std::vector<int> moved = PixelOf(request.target, c.cornerX, c.cornerY);
    ASSERT_EQ(moved.size(), 3u);
    for (int k = 0; k < 3; ++k) EXPECT_NEAR(moved[k], corner[k], 12) << k;
  }
}

TEST_F(WebImageTest, WithoutPictureInformationTheLoadedPictureDecides) {
  MakeSource("a.jpg", Source::kJpeg, 192, 144);
  EXPECT_EQ(Run({Path("a.jpg"), Path("big.jpg"), 0, 64, 48, true}, std::nullopt), 0);
  EXPECT_EQ(JpegSizeOf(Path("big.jpg")), CSize(64, 48));
  MakeSource("b.jpg", Source::kJpeg, 32, 16);
  EXPECT_EQ(Run({Path("b.jpg"), Path("small.jpg"), 0, 64, 48, true}, std::nullopt), 0);
  EXPECT_EQ(JpegSizeOf(Path("small.jpg")), CSize(32, 16));
  EXPECT_EQ(SavedSizes(), (std::vector<CSize>{CSize(64, 48), CSize(32, 16)}));
}

TEST_F(WebImageTest, TransparentPartsTakeTheTemplateBackgroundElseTheSettingElseWhite) {
  CRasterImage argb, greyAlpha;
  FillHalfTransparent(argb, PF_ARGB32);
  FillHalfTransparent(greyAlpha, PF_GREY_ALPHA);
  ASSERT_EQ(SavePngFile(nullptr, Path("argb.png").c_str(), &argb, false).GetCode(), 0);
  ASSERT_EQ(SavePngFile(nullptr, Path("grey.png").c_str(), &greyAlpha, false).GetCode(), 0);
  const CItemPictureInfo info{32, 16, IMAGE_FORMAT_PNG};
  auto run = [&](const char* source) {
    EXPECT_EQ(Run({Path(source), Path("out.jpg"), 0, 80, 60, true}, info), 0);
  };

  // No template selected: the gallery settings' colour.
  model->GetWebGallerySettings().GetParameter(web_settings::kWebBackgroundColor)->SetColor(RGB(0, 160, 40), true);
  run("argb.png");
  ExpectNear(PixelOf(Path("out.jpg"), 4, 8), RGB(0, 160, 40));
  ExpectNear(PixelOf(Path("out.jpg"), 28, 8), RGB(0, 0, 255));
  // Neither template nor setting: white.
  model->GetWebGallerySettings() = CParameterList();
  run("argb.png");
  ExpectNear(PixelOf(Path("out.jpg"), 4, 8), RGB(255, 255, 255));

  // The selected template's background; grey with alpha keeps a coloured one.
  SelectTemplate("#E08020");
  run("argb.png");
  ExpectNear(PixelOf(Path("out.jpg"), 4, 8), RGB(0xE0, 0x80, 0x20));
  run("grey.png");
  ExpectNear(PixelOf(Path("out.jpg"), 4, 8), RGB(0xE0, 0x80, 0x20));
  ExpectNear(PixelOf(Path("out.jpg"), 28, 8), RGB(128, 128, 128));
  EXPECT_EQ(SavedSizes().size(), 4u);
}

TEST_F(WebImageTest, ASourceThatIsItsOwnTargetIsNeverWritten) {
  const CItemPictureInfo jpeg = MakeSource("a.jpg", Source::kJpeg, 64, 48);
  const CItemPictureInfo png = MakeSource("b.png", Source::kPng, 64, 48);
  const gk::test::Bytes jpegBytes = ReadAll(Path("a.jpg"));
  const gk::test::Bytes pngBytes = ReadAll(Path("b.png"));
  const int jpegLength = static_cast<int>(jpegBytes.size());

  // The copy has nothing to do; the file is the gallery picture as it is.
  EXPECT_EQ(Run({Path("a.jpg"), Path("a.jpg"), 0, 80, 60, true}, jpeg), 0);
  // Also under another name for the same file.
  EXPECT_EQ(Run({Path("a.jpg"), dir_ + "/./a.jpg", 0, 80, 60, true}, jpeg), 0);
  // A turn or a re-encode would replace the original: refused.
  EXPECT_EQ(Run({Path("a.jpg"), Path("a.jpg"), 90, 80, 60, true}, jpeg), ME_BAD_ARGUMENT);
  EXPECT_EQ(Run({Path("b.png"), Path("b.png"), 0, 80, 60, true}, png), ME_BAD_ARGUMENT);

  EXPECT_EQ(ReadAll(Path("a.jpg")), jpegBytes);
  EXPECT_EQ(ReadAll(Path("b.png")), pngBytes);
  // The JPEG's own sizes stand for it; nothing was written for the PNG.
  EXPECT_EQ(SavedSizes(), (std::vector<CSize>{CSize(64, 48), CSize(64, 48), CSize(64, 48), CSize(0, 0)}));
  EXPECT_EQ(model->GetFileSizes(), (std::vector<int>{jpegLength, jpegLength, jpegLength, 0}));
}

TEST_F(WebImageTest, FailuresStillRecordOneSizeAndOneLengthPerPicture) {
  const CItemPictureInfo jpeg = MakeSource("a.jpg", Source::kJpeg, 64, 48);
  const CItemPictureInfo png = MakeSource("b.png", Source::kPng, 64, 48);
  gk::test::WriteText(Path("file"), "not a folder");

  // A save that cannot create its file: the picture's size is recorded, the missing
  // target measures 0, and the write failure still reaches the runner.
  EXPECT_THROW(Run({Path("b.png"), Path("file/sub/out.jpg"), 0, 80, 60, true}, png), CMException);
  // A missing source: nothing to save (-1), nothing measured.
  EXPECT_EQ(Run({Path("none.png"), Path("out1.jpg"), 0, 80, 60, true}, png), -1);
  // A turn RotateCommand refuses ends the re-encode.
  EXPECT_EQ(Run({Path("b.png"), Path("out2.jpg"), 45, 80, 60, true}, png), -1);
  // A copy that fails is raised.
  EXPECT_THROW(Run({Path("none.jpg"), Path("out3.jpg"), 0, 80, 60, true}, jpeg), CMException);
  // A turn of a file that is no JPEG: its code, and the missing target is raised.
  gk::test::WriteText(Path("fake.jpg"), std::string(64, 'x'));
  EXPECT_THROW(Run({Path("fake.jpg"), Path("out4.jpg"), 90, 80, 60, true}, jpeg), CMException);
  // No paths at all.
  EXPECT_EQ(Run({"", "", 0, 80, 60, true}, jpeg), -1);

  EXPECT_EQ(SavedSizes(), (std::vector<CSize>{CSize(64, 48), CSize(0, 0), CSize(0, 0), CSize(0, 0), CSize(0, 0),
                                              CSize(0, 0)}));
  EXPECT_EQ(model->GetFileSizes(), (std::vector<int>{0, 0, 0, 0, 0, 0}));
  for (const char* name : {"out1.jpg", "out2.jpg", "out3.jpg", "out4.jpg"})
    EXPECT_FALSE(std::filesystem::exists(Path(name))) << name;
}

TEST_F(WebImageTest, AJobCarriesEachItemsOwnPictureInformation) {
  // The items hold copies: the information they were built from is gone before the
  // job runs.
  CSharedPointer<CBatchJob> job(new CBatchJob);
  auto add = [&](const Request& request, const CItemPictureInfo& source) {
    CItemPictureInfo info = source;
    CParameterStore store;
    store["WebImageCommand"] = ListFor(request);
    CBatchItem item(nullptr, store);
    item.SetPictureInfo(info);
    info = CItemPictureInfo{};
    job->AddItem(item);
  };
  add({Path("a.jpg"), Path("a-out.jpg"), 0, 80, 60, true}, MakeSource("a.jpg", Source::kJpeg, 64, 48));
  add({Path("b.tif"), Path("b-out.jpg"), 90, 80, 60, true}, MakeSource("b.tif", Source::kTiff, 64, 48));
  add({Path("c.jpg"), Path("c-out.jpg"), 270, 80, 60, false}, MakeSource("c.jpg", Source::kJpeg, 64, 48));

  CJobRunner runner;
  runner.Start(job, CPipeline{web_}, false);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (runner.IsRunning() && std::chrono::steady_clock::now() < deadline) {
    gk::user::PumpWaitingMessages();
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  runner.Join();
  gk::user::PumpWaitingMessages();
  EXPECT_EQ(runner.Shutdown(), 0);

  EXPECT_EQ(ReadAll(Path("a-out.jpg")), ReadAll(Path("a.jpg")));  // copied
  EXPECT_EQ(SavedSizes(), (std::vector<CSize>{CSize(64, 48), CSize(48, 64), CSize(48, 64)}));
  EXPECT_EQ(model->GetFileSizes(),
            (std::vector<int>{int(std::filesystem::file_size(Path("a-out.jpg"))),
                              int(std::filesystem::file_size(Path("b-out.jpg"))),
                              int(std::filesystem::file_size(Path("c-out.jpg")))}));
}

}  // namespace
