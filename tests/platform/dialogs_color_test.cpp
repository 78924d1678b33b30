// The colour dialog: the colour model, then the dialog driven by injected mouse and
// keys from its owner's WM_ENTERIDLE, and its pictures in both looks.
#include "platform/dialogs/colordialog.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/look.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/surface.h"
#include "platform/user/window.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"
#include "platform/controls/edit.h"
#include "tests/support/golden.h"
#include "tests/support/dialog_script.h"

namespace {

using gk::dialogs::ColorFromHls;
using gk::dialogs::Hls;
using gk::dialogs::HlsFromColor;
using gk::user::InjectKey;
using gk::user::MouseButton;

// Hue runs round a circle of 240 (red 0, green 80, blue 160), while luminance and saturation run
// from 0 to 240. Teal RGB(0, 128, 128) has its highest channel at 128 and its lowest at 0; their
// mean is 64, and 64 * 240 / 255 = 60.2 gives luminance 60.
TEST(ColorModel, HlsOfPureAndGreyColoursAndBack) {
  struct Case {
    COLORREF colour;
    Hls hls;        // hue, luminance, saturation
    COLORREF back;  // the colour of those numbers
  };
  // A grey has no hue of its own, and the table holds it to hue 160 with saturation 0. Greys 127
  // and 128 come to 119.53 and 120.47, both luminance 120, and 120 * 255 / 240 = 127.5 goes back
  // to 127.
  const Case cases[] = {
      {RGB(255, 0, 0), {0, 120, 240}, RGB(255, 0, 0)},
      {RGB(0, 255, 0), {80, 120, 240}, RGB(0, 255, 0)},
      {RGB(0, 0, 255), {160, 120, 240}, RGB(0, 0, 255)},
      {RGB(255, 255, 0), {40, 120, 240}, RGB(255, 255, 0)},
      {RGB(0, 128, 128), {120, 60, 240}, RGB(0, 128, 128)},
      {RGB(255, 255, 255), {160, 240, 0}, RGB(255, 255, 255)},
      {RGB(0, 0, 0), {160, 0, 0}, RGB(0, 0, 0)},
      {RGB(192, 192, 192), {160, 181, 0}, RGB(192, 192, 192)},
      {RGB(127, 127, 127), {160, 120, 0}, RGB(127, 127, 127)},
      {RGB(128, 128, 128), {160, 120, 0}, RGB(127, 127, 127)},  // 241 steps cannot hold 256 greys
      {RGB(255, 0, 1), {0, 120, 240}, RGB(255, 0, 0)},           // a hue just below 240 wraps to 0
  };
  for (const Case& c : cases) {
    const Hls hls = HlsFromColor(c.colour);
    // A COLORREF keeps blue in its high byte, so teal is printed here in hex as 808000.
    EXPECT_EQ(hls.hue, c.hls.hue) << std::hex << c.colour;
    EXPECT_EQ(hls.luminance, c.hls.luminance) << std::hex << c.colour;
    EXPECT_EQ(hls.saturation, c.hls.saturation) << std::hex << c.colour;
    EXPECT_EQ(ColorFromHls(hls), c.back) << std::hex << c.colour;
    // A colour may change on the way there and back, but its numbers must not: grey 128 gives 120,
    // comes back as 127, and 127 gives 120 again. Without this a colour would drift with repeated
    // conversion.
    EXPECT_EQ(HlsFromColor(ColorFromHls(hls)), hls) << std::hex << c.colour;
  }
  // Values beyond the scales are held at its ends.
  EXPECT_EQ(ColorFromHls(Hls{500, 999, -3}), RGB(255, 255, 255));
}

// --- the dialog --------------------------------------------------------------------

using gk::test::DialogScript;
using ModalStep = DialogScript::Step;

// Injected mouse positions are screen coordinates, so the point in the control's client area is
// converted first. It may lie outside the control.
POINT At(HWND dialog, int id, int x, int y) {
  POINT p{x, y};
  ClientToScreen(GetDlgItem(dialog, id), &p);
  return p;
}

// The move through the midpoint gives the control a position on the way as well as the final one.
// The release repeats the last position, so it adds no movement of its own.
void Drag(POINT from, POINT to) {
  gk::user::InjectMouseButtonAt(MouseButton::kLeft, true, from);
  gk::user::InjectMouseMove(POINT{(from.x + to.x) / 2, (from.y + to.y) / 2});
  gk::user::InjectMouseMove(to);
  gk::user::InjectMouseButtonAt(MouseButton::kLeft, false, to);
}

// A swatch's centre: cell `cell` of a grid of 8 columns and `rows` rows.
POINT Swatch(HWND dialog, int id, int rows, int cell) {
  // A client rectangle starts at 0, 0, so right and bottom are the width and height. With 6 rows
  // in a grid of 160 by 120, cell 8 is column 0, row 1, and its centre is 160 * 1 / 16 = 10, 120 *
  // 3 / 12 = 30.
  RECT r{};
  GetClientRect(GetDlgItem(dialog, id), &r);
  const int col = cell % 8, row = cell / 8;
  return At(dialog, id, r.right * (2 * col + 1) / 16, r.bottom * (2 * row + 1) / (2 * rows));
}

// One CHOOSECOLOR serves all the runs of a test, so the colour left by one run is the starting
// colour of the next unless the test sets it again.
class ColorDialogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // White marks a custom box that nothing has filled; the tests compare untouched boxes with it.
    for (COLORREF& c : custom_) c = RGB(255, 255, 255);
    cc_.lStructSize = sizeof cc_;
    cc_.hwndOwner = script_.owner;
    cc_.lpCustColors = custom_;
  }
  // Opens the dialog and runs the steps, one per idle turn of its loop.
  BOOL Run(std::vector<ModalStep> steps) {
    // The steps are handed over before the call, because ChooseColor does not return until the
    // dialog closes. The last step therefore has to be one that closes it.
    script_.Run(std::move(steps));
    const BOOL answer = ChooseColor(&cc_);
    EXPECT_FALSE(script_.ranOut);
    return answer;
  }
  DialogScript script_;
  COLORREF custom_[16]{};
  CHOOSECOLOR cc_{};
};

// Enter closes the dialog with TRUE. The key goes to whichever window has the focus, so the dialog
// handle is not needed.
const ModalStep kEnter = [](HWND) { DialogScript::Key(VK_RETURN); };

TEST_F(ColorDialogTest, InitialColourShowsInEveryField) {
  cc_.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  cc_.rgbResult = RGB(0, 128, 128);
  const BOOL answer = Run({[](HWND d) {
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorHue), "120");
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorSaturation), "240");
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorLuminance), "60");
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorRed), "0");
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorGreen), "128");
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorBlue), "128");
                             EXPECT_EQ(DialogScript::ItemText(d, gk::dialogs::kColorHtml), "#008080");
                             // The preview, and the basic grid's focus on its swatch.
                             RECT window{};
                             // The item's centre is in screen coordinates and the surface starts
                             // at the window's own corner, so the corner is subtracted. The
                             // surface pixel reads as red, green, blue from the high byte down,
                             // unlike a COLORREF, where the same teal is 0x808000.
                             GetWindowRect(d, &window);
                             const POINT p = DialogScript::CentreOfItem(d, gk::dialogs::kColorPreview);
                             EXPECT_EQ(gk::user::GetWindowSurface(d).Pixel32(p.x - window.left, p.y - window.top),
                                       0x008080u);
                             EXPECT_EQ(GetFocus(), GetDlgItem(d, gk::dialogs::kColorBasicGrid));
                           },
                           kEnter});
  EXPECT_TRUE(answer);
  EXPECT_EQ(cc_.rgbResult, RGB(0, 128, 128));
}

TEST_F(ColorDialogTest, EveryWayOfPickingGivesItsColour) {
  using namespace gk::dialogs;
  // The keyboard case starts from teal's own swatch, cell 19: Right leads to cell 20, and Down
  // adds a row of 8 to reach cell 28.
  struct Case {
    const char* what;
    ModalStep act;
    // Worked from teal's numbers. Up in the bar takes luminance 60 to 61, and 2 * 61 * 255 / 240 =
    // 129.6 gives 130. Left in the field takes hue 120 to 119, which lowers blue from 128 to 124.
    // Saturation 0 leaves a grey of 60 * 255 / 240 = 63.75, cut to 63.
    COLORREF expected;
  };
  // From teal: hue 120, luminance 60, saturation 240.
  const Case cases[] = {
      {"basic swatch", [](HWND d) { DialogScript::Click(Swatch(d, kColorBasicGrid, 6, 8)); }, RGB(255, 0, 0)},
      {"basic grid keys", [](HWND) { DialogScript::Key(VK_RIGHT); DialogScript::Key(VK_DOWN); }, BasicColors()[28]},
      {"field dragged past its corner",
       [](HWND d) {
         // The drag ends far outside the field and is held at its top left corner, hue 0 and
         // saturation 240. Luminance stays 60, which makes the result dark red and not full red.
         const POINT c = DialogScript::CentreOfItem(d, kColorField);
         Drag(c, POINT{c.x - 500, c.y - 500});
       },
       RGB(128, 0, 0)},
      {"bar dragged past its top",
       [](HWND d) {
         // Held at the top of the bar, luminance is 240, and that is white whatever the hue and
         // saturation.
         const POINT c = DialogScript::CentreOfItem(d, kColorBar);
         Drag(c, POINT{c.x, c.y - 500});
       },
       RGB(255, 255, 255)},
      {"bar clicked at its foot",
       [](HWND d) {
         // The bottom of a rectangle is exclusive, so the bar's last row of pixels is bottom - 1;
         // it must give luminance 0, not 1.
         RECT r{};
         GetClientRect(GetDlgItem(d, kColorBar), &r);
         DialogScript::Click(At(d, kColorBar, 5, r.bottom - 1));
       },
       RGB(0, 0, 0)},
      {"field keys", [](HWND d) { SetFocus(GetDlgItem(d, kColorField)); DialogScript::Key(VK_LEFT); }, RGB(0, 128, 124)},
      {"bar keys", [](HWND d) { SetFocus(GetDlgItem(d, kColorBar)); DialogScript::Key(VK_UP); }, RGB(0, 130, 130)},
      {"hue", [](HWND d) { DialogScript::TypeInto(d, kColorHue, "0"); }, RGB(128, 0, 0)},
      {"saturation", [](HWND d) { DialogScript::TypeInto(d, kColorSaturation, "0"); }, RGB(63, 63, 63)},
      {"luminance", [](HWND d) { DialogScript::TypeInto(d, kColorLuminance, "240"); }, RGB(255, 255, 255)},
      {"red beyond its range", [](HWND d) { DialogScript::TypeInto(d, kColorRed, "999"); }, RGB(255, 128, 128)},
      {"green", [](HWND d) { DialogScript::TypeInto(d, kColorGreen, "7"); }, RGB(0, 7, 128)},
      {"blue", [](HWND d) { DialogScript::TypeInto(d, kColorBlue, "255"); }, RGB(0, 128, 255)},
      {"html", [](HWND d) { DialogScript::TypeInto(d, kColorHtml, "#ff8000"); }, RGB(255, 128, 0)},
      {"html half typed", [](HWND d) { DialogScript::TypeInto(d, kColorHtml, "#ff80"); }, RGB(0, 128, 128)},
  };
  for (const Case& c : cases) {
    // The previous case wrote its own colour into the structure, so teal and the flags are set
    // again for each one.
    cc_.Flags = CC_RGBINIT | CC_FULLOPEN;
    cc_.rgbResult = RGB(0, 128, 128);
    std::string fields;
    EXPECT_TRUE(Run({c.act, [&](HWND d) {
                       // The edits are read in a step of their own, after the input injected by
                       // the act has been handled and before Enter closes the dialog. The order is
                       // hue, saturation, luminance, which differs from the order of the Hls
                       // members.
                       for (int id : {kColorHue, kColorSaturation, kColorLuminance, kColorRed, kColorGreen, kColorBlue})
                         fields += DialogScript::ItemText(d, id) + " ";
                     },
                     kEnter}))
        << c.what;
    EXPECT_EQ(cc_.rgbResult, c.expected) << c.what << std::hex << " got " << cc_.rgbResult;
    // The other edits follow: the colour's numbers, and the typed ones where typed.
    const Hls hls = HlsFromColor(c.expected);
    // The red, green and blue edits must show the resulting colour in every case, even where a
    // number was typed out of range: red typed as 999 has to read 255 here.
    const std::string rgb = std::to_string(GetRValue(c.expected)) + " " + std::to_string(GetGValue(c.expected)) + " " +
                            std::to_string(GetBValue(c.expected)) + " ";
    EXPECT_NE(fields.find(rgb), std::string::npos) << c.what << ": " << fields;
    // These two cases set a whole colour, so all six edits can be worked out from it. Elsewhere
    // the numbers shown may differ from those of the colour: luminance 240 typed over teal gives
    // white, whose own hue is 160 and saturation 0.
    if (std::string(c.what) == "basic swatch" || std::string(c.what) == "html") {
      EXPECT_EQ(fields, std::to_string(hls.hue) + " " + std::to_string(hls.saturation) + " " +
                            std::to_string(hls.luminance) + " " + rgb)
          << c.what;
    }
  }
}

TEST_F(ColorDialogTest, CustomColoursComeBackAndCancelChangesNothing) {
  using namespace gk::dialogs;
  // A colour that is in the array before the call must show up in its box, so that box 3 can be
  // picked below.
  custom_[3] = RGB(1, 2, 3);
  cc_.Flags = CC_RGBINIT | CC_FULLOPEN;
  cc_.rgbResult = RGB(0, 128, 128);
  // Picking custom box 3 takes its colour and makes it the place "Add" fills.
  EXPECT_TRUE(Run({[](HWND d) { DialogScript::Click(Swatch(d, kColorCustomGrid, 2, 3)); },
                   [](HWND d) {
                     EXPECT_EQ(DialogScript::ItemText(d, kColorHtml), "#010203");
                     DialogScript::TypeInto(d, kColorHtml, "#102030");
                   },
                   [](HWND d) { DialogScript::Click(DialogScript::CentreOfItem(d, kColorAdd)); }, [](HWND d) { DialogScript::TypeInto(d, kColorHtml, "#405060"); },
                   [](HWND d) { DialogScript::Click(DialogScript::CentreOfItem(d, kColorAdd)); },
                   kEnter}));
  EXPECT_EQ(cc_.rgbResult, RGB(0x40, 0x50, 0x60));
  // The first Add fills box 3, the one picked, and moves on to box 4, which the second Add fills.
  // Box 5 is next in line and stays white.
  EXPECT_EQ(custom_[3], RGB(0x10, 0x20, 0x30));
  EXPECT_EQ(custom_[4], RGB(0x40, 0x50, 0x60));
  EXPECT_EQ(custom_[5], RGB(255, 255, 255));

  // Cancel, Esc and the close box: FALSE, the colour and the custom colours untouched.
  const ModalStep ways[] = {[](HWND d) { DialogScript::Click(DialogScript::CentreOfItem(d, IDCANCEL)); }, [](HWND) { DialogScript::Key(VK_ESCAPE); },
                       [](HWND d) { PostMessage(d, WM_CLOSE, 0, 0); }};
  // Each way out is tried after the red edit has been changed and Add has been clicked, so there
  // is both a new colour and a new custom colour to throw away.
  for (const ModalStep& way : ways) {
    EXPECT_FALSE(Run({[](HWND d) { DialogScript::TypeInto(d, kColorRed, "9"); }, [](HWND d) { DialogScript::Click(DialogScript::CentreOfItem(d, kColorAdd)); }, way}));
    EXPECT_EQ(cc_.rgbResult, RGB(0x40, 0x50, 0x60));
    EXPECT_EQ(custom_[0], RGB(255, 255, 255));
  }
}

TEST_F(ColorDialogTest, OpensInFullOnlyWhenAskedOrAllowed) {
  using namespace gk::dialogs;
  // The client area starts at 0, so its right edge is the width.
  auto width = [](HWND d) {
    RECT r{};
    GetClientRect(d, &r);
    return r.right;
  };
  // Both widths are filled in by the steps while the dialog runs and compared after it has closed.
  int closed = 0, opened = 0;
  cc_.Flags = 0;  // no CC_RGBINIT: black
  // A colour that is neither black nor the default white of the boxes shows that the value is
  // ignored without CC_RGBINIT: the result below is black.
  cc_.rgbResult = RGB(9, 9, 9);
  EXPECT_TRUE(Run({[&](HWND d) {
                     closed = width(d);
                     EXPECT_FALSE(IsWindowVisible(GetDlgItem(d, kColorField)));
                     EXPECT_TRUE(IsWindowEnabled(GetDlgItem(d, kColorDefine)));
                     DialogScript::Click(DialogScript::CentreOfItem(d, kColorDefine));
                   },
                   [&](HWND d) {
                     // The width is read one step after the click, when the dialog has had its
                     // turn to handle it and grow.
                     opened = width(d);
                     EXPECT_TRUE(IsWindowVisible(GetDlgItem(d, kColorField)));
                     EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kColorDefine)));
                     EXPECT_EQ(GetFocus(), GetDlgItem(d, kColorField));
                   },
                   kEnter}));
  EXPECT_EQ(cc_.rgbResult, RGB(0, 0, 0));
  // The opened dialog is about twice as wide, less up to 20 pixels: from a closed width of 300 it
  // must exceed 580.
  EXPECT_GT(opened, 2 * closed - 20);

  cc_.Flags = CC_PREVENTFULLOPEN;
  EXPECT_TRUE(Run({[&](HWND d) {
                     // With the flag the dialog has the same closed width as before, and the
                     // button that would widen it is disabled.
                     EXPECT_EQ(width(d), closed);
                     EXPECT_FALSE(IsWindowEnabled(GetDlgItem(d, kColorDefine)));
                   },
                   kEnter}));

  // Nothing to show a dialog for.
  EXPECT_FALSE(ChooseColor(nullptr));
  // Each copy has one thing wrong with it, so a refusal can be put down to that alone. Steps are
  // not queued, as no dialog is to open.
  CHOOSECOLOR bad = cc_;
  bad.lStructSize = 4;
  EXPECT_FALSE(ChooseColor(&bad));
  bad = cc_;
  bad.lpCustColors = nullptr;
  EXPECT_FALSE(ChooseColor(&bad));
}

class ColorDialogPicture : public ColorDialogTest, public ::testing::WithParamInterface<gk::gdi::Look> {
 protected:
  // The look is global to the process. It is saved and changed before the common set-up, and put
  // back last in TearDown, so later tests find the look they expect.
  void SetUp() override {
    before_ = gk::gdi::ActiveLook();
    gk::gdi::SetActiveLook(GetParam());
    ColorDialogTest::SetUp();
  }
  void TearDown() override {
    ColorDialogTest::TearDown();
    gk::gdi::SetActiveLook(before_);
  }
  gk::gdi::Look before_{};
};

TEST_P(ColorDialogPicture, OpenDialog) {
  custom_[0] = RGB(255, 128, 0);
  custom_[1] = RGB(16, 32, 64);
  cc_.Flags = CC_RGBINIT | CC_FULLOPEN | CC_ANYCOLOR;
  cc_.rgbResult = RGB(0, 128, 192);
  const std::string name =
      std::string("dialogs/color-") + (GetParam() == gk::gdi::Look::kFlat ? "flat" : "classic") + ".png";
  // The picture is taken in the first idle turn, before any input has changed the dialog. Esc then
  // closes it, hence FALSE.
  EXPECT_FALSE(Run({[&](HWND d) { EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(d), name)); },
                    [](HWND) { DialogScript::Key(VK_ESCAPE); }}));
}

// The test runs once for each look, with the suffix /0 for flat and /1 for classic in its name.
INSTANTIATE_TEST_SUITE_P(BothLooks, ColorDialogPicture,
                         ::testing::Values(gk::gdi::Look::kFlat, gk::gdi::Look::kClassic));

}  // namespace
