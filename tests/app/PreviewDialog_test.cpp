// The preview dialog and the JPEG options dialog, run modally and driven by injected
// input: a change during a run restarts it and only the newest result is shown; the
// JPEG dialog's size is the size of the file the save command writes; the slider
// recomputes on release, typing at every change; Cancel gives the settings back; the
// zoom box; pictures of both dialogs.
#include "app/JpegOptionsDialog.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "batch/commands/loadsavecommands.h"
#include "imaging/core/ProgressTracker.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/trackbar.h"
#include "platform/gdi/look.h"
#include "platform/user/input.h"
#include "tests/support/command_job.h"
#include "tests/support/dialog_script.h"

namespace {

using gk::test::DialogScript;
using gk::user::PumpUntilIdle;

// The new setting travels in wParam. TestPreviewDialog::RunOperation posts this message and its
// WindowProc answers it, so the change comes through the message queue while a run is under way.
constexpr UINT kSettingMessage = WM_APP + 17;

// Text past 255 bytes is cut. The buffer starts empty, so a control without text gives "".
std::string ItemText(HWND dialog, int id) {
  char text[256] = "";
  GetDlgItemText(dialog, id, text, sizeof text);
  return text;
}

// The number in the quality's numeric edit.
std::string QualityText(CJpegOptionsDialog& dialog) {
  // Reads what the edit displays, not m_nQuality. The slider test needs the two apart, because
  // during a drag the number moves while the quality stays.
  CString text;
  dialog.QualityEdit().Edit().GetWindowText(text);
  return text.str();
}

// A 160 x 120 picture of soft gradients and a few sharp edges.
CRasterImage MakePicture() {
  CRasterImage picture;
  EXPECT_EQ(picture.CreateRgb(160, 120).GetCode(), 0);
  for (int y = 0; y < 120; ++y) {
    // Rows are reached through the stride, since a row may be longer in memory than its 3 * 160
    // bytes of pixels.
    BYTE* row = picture.GetBits() + static_cast<ptrdiff_t>(y) * picture.GetStride();
    for (int x = 0; x < 160; ++x) {
      // The square covers x 41 to 89 and y 31 to 79, so its border gives the hard edges that JPEG
      // quality affects most.
      const bool square = x > 40 && x < 90 && y > 30 && y < 80;
      row[3 * x + 0] = static_cast<BYTE>(square ? 30 : x * 255 / 160);
      row[3 * x + 1] = static_cast<BYTE>(square ? 200 : y * 255 / 120);
      // Bytes are stored blue, green, red. The red ramp wraps: x + y reaches 159 + 119 = 278,
      // which becomes 22, and the jump from 255 to 0 adds a sharp diagonal.
      row[3 * x + 2] = static_cast<BYTE>(square ? 240 : (x + y) % 256);
    }
  }
  return picture;
}

// A preview dialog whose operation fills the output with the colour of its setting,
// polling as it goes; the first run posts itself a change of setting, as input that
// arrives during a run would.
class TestPreviewDialog : public CPreviewDialog {
 public:
  // The template id is 0 because the tests pass a template in memory to InitModalIndirect. The
  // other numbers must match the control ids in PreviewTemplate: 1000 is the picture area, 1008
  // and 1006 the + and - buttons, 1188 the zoom box.
  TestPreviewDialog() : CPreviewDialog(0, 1000, 1111, 1008, 1006, 1188) {}
  int setting = 1;
  // When false, RunOperation ignores the tracker's request to stop, finishes its loop and answers
  // success, so the dialog itself has to discard the outdated result.
  bool honoursCancel = true;
  std::vector<int> runs;  // the setting each run started with
  std::vector<int> ends;  // what each run answered

  CErrorResult RunOperation(CProgressTracker* tracker, CRasterImage* source, CRasterImage* output) override {
    const int mine = setting;
    runs.push_back(mine);
    // Only the first run posts. If each run did, each restart would cause another change and the
    // dialog would not settle. Posting returns at once, so the change arrives later, during the
    // loop below.
    if (runs.size() == 1) PostMessage(kSettingMessage, 2, 0);
    // Each setting gets its own colour, so a test can tell from one pixel which run is shown: 1
    // gives RGB(100, 0, 155) and 2 gives RGB(200, 0, 55). Settings outside 0 to 2 would leave the
    // byte range.
    const CColorValue colour(RGB(mine * 100, 0, 255 - mine * 100));
    if (output->CreateRgb(source->GetWidth(), source->GetHeight(), &colour).GetCode() != 0) return CErrorResult(102);
    tracker->SetTotal(1000);
    for (int i = 0; i < 1000; ++i) {
      // A nonzero answer means the run should stop. The thousand steps give the posted change time
      // to arrive before the loop ends; the test relies on this when it expects the first run to
      // be cancelled.
      if (tracker->SetPosition(i) != 0 && honoursCancel) {
        ends.push_back(ME_CANCELLED);
        return CErrorResult(ME_CANCELLED);
      }
    }
    ends.push_back(0);
    return CErrorResult();
  }
  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override {
    if (message == kSettingMessage) {
      // The setting is stored before UpdatePreview, so the run that it causes reads the new value.
      setting = static_cast<int>(wParam);
      UpdatePreview();
      return 0;
    }
    return CPreviewDialog::WindowProc(message, wParam, lParam);
  }
  BOOL OnInitDialog() override {
    // The base class initialises first; only then is the first preview requested.
    CPreviewDialog::OnInitDialog();
    UpdatePreview();
    return TRUE;
  }
};

// The preview dialog's own layout: preview, zoom controls, OK and Cancel.
gk::res::DialogTemplate PreviewTemplate() {
  gk::res::DialogTemplate t;
  // DS_SETFONT makes the point size and face name below count. Positions and sizes are in dialog
  // units, which scale with that font, so changing it moves every control and alters the golden
  // picture.
  t.style = DS_SETFONT | DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU;
  t.pointSize = 8;
  t.faceName = "MS Sans Serif";
  t.caption = "Просмотр";
  t.cx = 220, t.cy = 200;
  // Adds one control; WS_CHILD and WS_VISIBLE are supplied here, so callers pass only the extra
  // styles. The order of the calls is also the tab order.
  auto item = [&t](const char* cls, const char* text, int id, uint32_t style, int16_t x, int16_t y, int16_t cx,
                   int16_t cy) {
    gk::res::DialogItem i;
    i.className = cls;
    i.text = text;
    i.id = id;
    i.style = WS_CHILD | WS_VISIBLE | style;
    i.x = x, i.y = y, i.cx = cx, i.cy = cy;
    t.items.push_back(i);
  };
  item("Static", "", 1000, WS_BORDER, 7, 7, 206, 160);
  item("Button", "-", 1006, WS_TABSTOP, 7, 176, 14, 14);
  item("Button", "+", 1008, WS_TABSTOP, 23, 176, 14, 14);
  // The height of 80 includes the drop-down list, not just the closed box.
  item("ComboBox", "", 1188, CBS_DROPDOWN | WS_VSCROLL | WS_TABSTOP, 41, 176, 48, 80);
  item("Static", "", 1111, 0, 95, 179, 20, 8);
  item("Button", "OK", IDOK, BS_DEFPUSHBUTTON | WS_TABSTOP, 113, 176, 48, 14);
  item("Button", "Отмена", IDCANCEL, WS_TABSTOP, 165, 176, 48, 14);
  return t;
}

class PreviewDialogTest : public gk::test::CommandTest {
 protected:
  // Pins what could make the golden pictures differ between runs: the look, the clock and the
  // mouse position. The current look is kept so that TearDown can put it back.
  void SetUp() override {
    CommandTest::SetUp();
    InitCommonControls();
    look_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    gk::user::SetTestClock(100000);
    gk::user::InjectMouseMove(POINT{1270, 790});
    script_ = std::make_unique<DialogScript>();
  }
  // Undoes SetUp in reverse. The script goes first, then the temporary CWnd wrappers such as the
  // one Owner() may have made, and the base class is torn down last.
  void TearDown() override {
    script_.reset();
    CWnd::DeleteTempMap();
    gk::user::UseRealClock();
    gk::gdi::SetActiveLook(look_);
    CommandTest::TearDown();
  }
  // The wrapper may be a temporary one, which TearDown deletes, so fetch it when needed instead of
  // keeping it.
  CWnd* Owner() { return CWnd::FromHandle(script_->owner); }

  // Runs the JPEG dialog over `picture` with the given settings and the script's steps.
  INT_PTR RunJpeg(CJpegOptionsDialog& dialog, CRasterImage* picture, int quality, int mode,
                  std::vector<DialogScript::Step> steps) {
    // Everything is set before DoModal, which blocks until the dialog closes. The steps therefore
    // have to be handed over beforehand, and the last one must close the dialog. The picture is
    // passed as a plain pointer, may be null, and must outlive the call.
    dialog.m_pParentWnd = Owner();
    dialog.SetSourceImage(picture);
    dialog.m_nQuality = quality;
    dialog.m_nMode = mode;
    script_->Run(std::move(steps));
    const INT_PTR result = dialog.DoModal();
    EXPECT_FALSE(script_->ranOut);
    return result;
  }
  static DialogScript::Step Press(int id) {
    // The id is captured by value because the step runs inside the modal loop, long after Press
    // has returned.
    return [id](HWND dialog) { DialogScript::Click(DialogScript::CentreOf(GetDlgItem(dialog, id))); };
  }

  std::unique_ptr<DialogScript> script_;
  gk::gdi::Look look_ = gk::gdi::Look::kFlat;
};

// The unit is chosen from the byte count before rounding: 1048575 / 1024 is 1023.999, which rounds
// to 1024.0 but stays in KB, while one byte more switches to MB and two decimals. 3670016 /
// 1048576 is exactly 3.5.
TEST_F(PreviewDialogTest, SizeTextUnits) {
  EXPECT_EQ(FormatJpegSizeText(0).str(), "Размер: 0.0 KB");
  EXPECT_EQ(FormatJpegSizeText(2560).str(), "Размер: 2.5 KB");
  EXPECT_EQ(FormatJpegSizeText(1048575).str(), "Размер: 1024.0 KB");
  EXPECT_EQ(FormatJpegSizeText(1048576).str(), "Размер: 1.00 MB");
  EXPECT_EQ(FormatJpegSizeText(3670016).str(), "Размер: 3.50 MB");
}

TEST_F(PreviewDialogTest, AChangeDuringARunRestartsItAndOnlyTheNewestResultShows) {
  const gk::res::DialogTemplate t = PreviewTemplate();
  CRasterImage picture = MakePicture();
  // An operation that stops when asked, and one that gets to its end regardless: the
  // result of a run overtaken by a change is never shown either way.
  for (bool honours : {true, false}) {
    SCOPED_TRACE(honours);
    TestPreviewDialog dialog;
    dialog.honoursCancel = honours;
    dialog.InitModalIndirect(&t, Owner());
    dialog.SetSourceImage(&picture);
    COLORREF shown = 0;
    script_->Run({[&](HWND hwnd) {
      CRasterImage* image = dialog.GetPreview()->GetImage();
      ASSERT_NE(image, nullptr);
      // The whole output has one colour, so the first pixel is enough. Its bytes are blue, green,
      // red, hence the reversed indexes.
      const BYTE* pixel = image->GetBits();
      shown = RGB(pixel[2], pixel[1], pixel[0]);
      EXPECT_FALSE(dialog.IsRunning());
      // Posted rather than sent, so this step returns before the dialog starts to close.
      PostMessage(hwnd, WM_COMMAND, IDOK, 0);
    }});
    EXPECT_EQ(dialog.DoModal(), IDOK);
    EXPECT_EQ(dialog.runs, (std::vector<int>{1, 2}));
    // With cancelling ignored, both runs answer 0, yet the first one's RGB(100, 0, 155) must still
    // not be what is shown.
    EXPECT_EQ(dialog.ends, (std::vector<int>{honours ? ME_CANCELLED : 0, 0}));
    EXPECT_EQ(shown, RGB(200, 0, 55));  // the second setting's colour
  }
}

TEST_F(PreviewDialogTest, ShownSizeIsTheSizeOfTheSavedFile) {
  CRasterImage picture = MakePicture();
  struct Case {
    int quality, mode;
  };
  std::vector<unsigned long long> sizes;
  for (const Case& c : {Case{100, 0}, Case{75, 1}, Case{40, 2}, Case{10, 0}, Case{90, 3}}) {
    SCOPED_TRACE(testing::Message() << c.quality << " mode " << c.mode);
    CJpegOptionsDialog dialog;
    std::string text;
    EXPECT_EQ(RunJpeg(dialog, &picture, c.quality, c.mode,
                      {[&](HWND hwnd) {
                         text = ItemText(hwnd, CJpegOptionsDialog::kSizeTextId);
                         // The mode buttons have consecutive ids starting at kFirstModeId, so mode
                         // 2 is kFirstModeId + 2.
                         EXPECT_EQ(IsDlgButtonChecked(hwnd, CJpegOptionsDialog::kFirstModeId + c.mode), BST_CHECKED);
                         EXPECT_EQ(SendDlgItemMessage(hwnd, CJpegOptionsDialog::kQualitySliderId, TBM_GETPOS, 0, 0),
                                   c.quality);
                       },
                       Press(IDOK)}),
              IDOK);

    SaveCommand save;
    CParameterList list = save.GetParameters();
    const std::string path = home_ + "/saved.jpg";
    list.GetParameter(SaveCommand::kSaveFileName)->SetString(CString(path.c_str()));
    list.GetParameter(SaveCommand::kOutputFormat)->SetInt(SaveCommand::kFormatJpeg);
    list.GetParameter(SaveCommand::kOutputJPEGQuality)->SetInt(c.quality);
    list.GetParameter(SaveCommand::kJPEGFormat)->SetInt(c.mode);
    list.GetParameter(SaveCommand::kDeleteIterator)->SetBool(false, false);
    CRasterImage copy;
    // The save command works on a copy, so each case starts from the same picture.
    ASSERT_EQ(copy.Duplicate(picture).GetCode(), 0);
    ASSERT_EQ(Run(save, list, copy), 0);
    const auto written = std::filesystem::file_size(path);
    EXPECT_EQ(dialog.GetCompressedSize(), written);
    EXPECT_EQ(text, FormatJpegSizeText(written).str());
    sizes.push_back(written);
  }
  // Without this, the equalities above would also hold if dialog and command both ignored the
  // quality. The indexes stand for qualities 100, 40 and 10.
  EXPECT_GT(sizes[0], sizes[2]);  // the qualities really differ
  EXPECT_GT(sizes[2], sizes[3]);
}

TEST_F(PreviewDialogTest, SliderRecomputesOnReleaseTypingAtEveryChangeAndCancelRestores) {
  CRasterImage picture = MakePicture();
  CJpegOptionsDialog dialog;
  unsigned long long atStart = 0, whileDragging = 0;
  POINT grab{}, dropAt{};
  const INT_PTR result = RunJpeg(
      dialog, &picture, 80, 1,
      {[&](HWND hwnd) {
         atStart = dialog.GetCompressedSize();
         HWND slider = GetDlgItem(hwnd, CJpegOptionsDialog::kQualitySliderId);
         RECT thumb{}, channel{};
         SendMessage(slider, TBM_GETTHUMBRECT, 0, reinterpret_cast<LPARAM>(&thumb));
         SendMessage(slider, TBM_GETCHANNELRECT, 0, reinterpret_cast<LPARAM>(&channel));
         grab = POINT{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
         // Two pixels from the channel's left end gives a quality near the minimum. It must be
         // computed before grab is converted, since both points are still in the slider's client
         // coordinates here and injection needs screen coordinates.
         dropAt = POINT{channel.left + 2, grab.y};
         ClientToScreen(slider, &grab);
         ClientToScreen(slider, &dropAt);
         // The button stays down when this step ends, so the next step sees the dialog in the
         // middle of the drag.
         gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, grab);
         gk::user::InjectMouseMove(dropAt);
       },
       [&](HWND) {
         // The number follows at once; the quality and the preview wait for the release.
         EXPECT_LT(std::stoi(QualityText(dialog)), 20);
         EXPECT_EQ(dialog.m_nQuality, 80);
         whileDragging = dialog.GetCompressedSize();
         gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, dropAt);
       },
       [&](HWND) {
         EXPECT_LT(dialog.m_nQuality, 20);
         EXPECT_EQ(std::to_string(dialog.m_nQuality), QualityText(dialog));
         EXPECT_LT(dialog.GetCompressedSize(), atStart);
         // Typing: every digit recomputes.
         dialog.QualityEdit().Edit().SetFocus();
         // Ending at 55 also shows that typing replaces the old number instead of adding to it.
         DialogScript::Type("55");
       },
       [&](HWND hwnd) {
         EXPECT_EQ(dialog.m_nQuality, 55);
         EXPECT_EQ(SendDlgItemMessage(hwnd, CJpegOptionsDialog::kQualitySliderId, TBM_GETPOS, 0, 0), 55);
         // Selects mode 2, as the next step checks.
         DialogScript::Click(DialogScript::CentreOf(GetDlgItem(hwnd, 1114)));
       },
       [&](HWND hwnd) {
         EXPECT_EQ(dialog.m_nMode, 2);
         // Keys on the slider: the quality follows the number at once.
         SetFocus(GetDlgItem(hwnd, CJpegOptionsDialog::kQualitySliderId));
         // One arrow key moves the slider by one, from 55 to 56, and no mouse release is needed
         // for the quality to follow.
         DialogScript::Key(VK_RIGHT);
       },
       [&](HWND) {
         EXPECT_EQ(dialog.m_nQuality, 56);
         EXPECT_EQ(QualityText(dialog), "56");
         EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(dialog.m_hWnd), "golden/app/jpegoptions.png"));
       },
       Press(IDCANCEL)});
  EXPECT_EQ(result, IDCANCEL);
  // An unchanged size proves that nothing was recompressed before the release.
  EXPECT_EQ(whileDragging, atStart);
  // By now the members held 56 and 2, so Cancel has to write back the values from before DoModal.
  EXPECT_EQ(dialog.m_nQuality, 80);
  EXPECT_EQ(dialog.m_nMode, 1);
}

TEST_F(PreviewDialogTest, WithoutAPictureThePreviewStaysEmptyAndOkKeepsTheSettings) {
  CJpegOptionsDialog dialog;
  EXPECT_EQ(RunJpeg(dialog, nullptr, 64, 2,
                    {[&](HWND hwnd) {
                       EXPECT_EQ(ItemText(hwnd, CJpegOptionsDialog::kSizeTextId), "");
                       EXPECT_EQ(dialog.GetPreview()->GetImage(), nullptr);
                     },
                     Press(IDOK)}),
            IDOK);
  EXPECT_EQ(dialog.m_nQuality, 64);
  EXPECT_EQ(dialog.m_nMode, 2);
}

TEST_F(PreviewDialogTest, ZoomBox) {
  const gk::res::DialogTemplate t = PreviewTemplate();
  CRasterImage picture = MakePicture();
  TestPreviewDialog dialog;
  dialog.InitModalIndirect(&t, Owner());
  dialog.SetSourceImage(&picture);
  auto typed = [&](const char* text, double zoom) {
    // Text and zoom are captured by value because the step outlives the call to typed. The pump
    // lets the dialog handle the keys before the zoom is read. "150" gives 1.5, "2000" is held at
    // the 1000% limit, and "5" leaves the previous 10.0 in place.
    return [&dialog, text, zoom](HWND hwnd) {
      HWND combo = GetDlgItem(hwnd, 1188);
      SetFocus(combo);
      DialogScript::Type(text);
      PumpUntilIdle();
      EXPECT_DOUBLE_EQ(dialog.GetPreview()->GetZoom(), zoom) << text;
      EXPECT_EQ(ItemText(hwnd, 1188), text);  // the typed text stays
    };
  };
  double before = 0;
  auto comboItem = [](HWND hwnd, int index) {
    char text[64] = "";
    // CB_GETLBTEXT takes no buffer size, so the buffer must be larger than the longest row.
    SendDlgItemMessage(hwnd, 1188, CB_GETLBTEXT, index, reinterpret_cast<LPARAM>(text));
    return std::string(text);
  };
  script_->Run({
      [&](HWND hwnd) {
        EXPECT_EQ(ItemText(hwnd, 1188), "100%");
        EXPECT_EQ(SendDlgItemMessage(hwnd, 1188, CB_GETCOUNT, 0, 0), 10);
        EXPECT_EQ(comboItem(hwnd, 9), "1000%");
      },
      typed("150", 1.5),
      typed("2000", 10.0),
      typed("5", 10.0),  // below the smallest zoom: waits for more digits
      [&](HWND hwnd) {
        // Choosing "Fit": the factor that fits shows in the first row until the list opens.
        SendDlgItemMessage(hwnd, 1188, CB_SETCURSEL, 0, 0);
        // CB_SETCURSEL does not notify the parent, so the test sends the message that a user's
        // choice would cause. The same goes for the CBN_DROPDOWN below.
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(1188, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 1188)));
        const double fit = dialog.GetPreview()->GetFitZoom();
        EXPECT_DOUBLE_EQ(dialog.GetPreview()->GetZoom(), fit);
        EXPECT_EQ(comboItem(hwnd, 0), CZoomImageView::FormatZoomPercent(fit).str());
        EXPECT_NE(comboItem(hwnd, 0), "Fit");
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(1188, CBN_DROPDOWN), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 1188)));
        EXPECT_EQ(comboItem(hwnd, 0), "Fit");
        // The buttons step the zoom.
        before = dialog.GetPreview()->GetZoom();
        // The click is only injected here and takes effect after this step returns, so the next
        // step compares the zoom with the value kept in before.
        DialogScript::Click(DialogScript::CentreOf(GetDlgItem(hwnd, 1008)));
      },
      [&](HWND hwnd) {
        EXPECT_GT(dialog.GetPreview()->GetZoom(), before);
        EXPECT_EQ(ItemText(hwnd, 1188), dialog.GetPreview()->GetZoomText().str());
        // Row 6 is 100%, which brings the zoom back to a known value for the golden picture; the
        // pump then lets pending painting finish.
        SendDlgItemMessage(hwnd, 1188, CB_SETCURSEL, 6, 0);
        SendMessage(hwnd, WM_COMMAND, MAKEWPARAM(1188, CBN_SELCHANGE), reinterpret_cast<LPARAM>(GetDlgItem(hwnd, 1188)));
        EXPECT_DOUBLE_EQ(dialog.GetPreview()->GetZoom(), 1.0);
        PumpUntilIdle();
        EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(hwnd), "golden/app/previewdialog.png"));
      },
      Press(IDCANCEL),
  });
  EXPECT_EQ(dialog.DoModal(), IDCANCEL);
  EXPECT_FALSE(script_->ranOut);
}

}  // namespace
