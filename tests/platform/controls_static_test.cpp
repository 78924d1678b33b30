// The Static class: texts, shapes, pictures and owner drawing in both looks
// (tests/data/controls/, see the README there), pictures set later, and clicks.
#include <gtest/gtest.h>

#include <vector>

#include "platform/controls/static.h"
#include "platform/gdi/icons.h"
#include "platform/user/input.h"
#include "platform/resources/resources.h"
#include "platform/user/resimages.h"
#include "tests/platform/control_host.h"
#include "tests/support/golden.h"

namespace {

using gk::test::ControlHost;

// One colour with a white diagonal, so a shifted or mirrored picture shows in the golden file.
// Pixel i of the diagonal is at i * size + i, which is 17 for i = 1 at size 16. The result holds
// size * size pixels, so the bitmap or icon made from it must be given that same size for both
// width and height.
std::vector<uint32_t> Picture(int size) {
  std::vector<uint32_t> px(static_cast<size_t>(size * size), 0xFFC04020u);
  for (int i = 0; i < size; ++i) px[static_cast<size_t>(i * size + i)] = 0xFFFFFFFFu;
  return px;
}

// Puts one control of each kind on a grid, renders the host once and compares the sheet with the
// golden file of the look. The position follows from the order of the add calls, so a control put
// in between moves the later ones and changes both golden files.
void StaticSheet(gk::gdi::Look look) {
  gk::test::LookScope scope(look);
  ControlHost host(400, 240);
  HBITMAP bitmap = gk::gdi::NewPixelSection(20, 20, Picture(20).data());
  HICON icon = gk::gdi::NewIcon(16, 16, Picture(16), true, POINT{8, 8}, false);
  int cell = 0;
  auto add = [&](const char* text, DWORD style, int h = 26) {
    // Four columns, 100 apart, and rows 32 apart: cell 5 lands at x = 105, y = 37. The 23 cells
    // end in row 5, whose bottom edge is 5 + 5 * 32 + 26 = 191, inside the sheet's height of 200;
    // a seventh row would run past it.
    const int x = 5 + (cell % 4) * 100, y = 5 + (cell / 4) * 32;
    ++cell;
    return host.Add(WC_STATIC, text, style, x, y, 90, h);
  };
  add("Слева &текст", SS_LEFT);
  add("По центру", SS_CENTER);
  add("Справа", SS_RIGHT);
  add("Без &префикса", SS_LEFT | SS_NOPREFIX);
  add("Длинный текст с многоточием в конце", SS_LEFT | SS_ENDELLIPSIS);
  add("/home/user/pictures/album/file.jpg", SS_LEFT | SS_PATHELLIPSIS);
  add("Середина", SS_LEFT | SS_CENTERIMAGE);
  add("Перенос текста по словам", SS_LEFT);
  add("Недоступен", SS_LEFT | WS_DISABLED);
  add("С рамкой", SS_LEFT | SS_SUNKEN);
  add("", SS_BLACKRECT);
  add("", SS_GRAYRECT);
  add("", SS_WHITERECT);
  add("", SS_BLACKFRAME);
  add("", SS_GRAYFRAME);
  add("", SS_WHITEFRAME);
  add("", SS_ETCHEDHORZ);
  add("", SS_ETCHEDVERT);
  add("", SS_ETCHEDFRAME);
  // The same bitmap goes to two controls, so it has to outlive the rendering below. STM_SETIMAGE
  // takes the kind in wParam and the handle in lParam, while STM_SETICON takes the handle in
  // wParam.
  SendMessage(add("", SS_BITMAP), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  SendMessage(add("", SS_ICON | SS_CENTERIMAGE), STM_SETICON, reinterpret_cast<WPARAM>(icon), 0);
  SendMessage(add("", SS_BITMAP | SS_CENTERIMAGE | SS_SUNKEN), STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(bitmap));
  add("", SS_OWNERDRAW);
  gk::test::MemorySheet sheet(400, 200, GetSysColor(COLOR_BTNFACE));
  host.Render(sheet);
  EXPECT_TRUE(gk::test::MatchesGolden(sheet.surface(), std::string("controls/statics-") + gk::test::LookName(look) + ".png"));
  // Only the SS_OWNERDRAW control asks its parent to draw. The assertion stops the test before
  // drawn[0] is read from an empty list.
  ASSERT_EQ(host.drawn.size(), 1u);
  EXPECT_EQ(host.drawn[0].CtlType, ODT_STATIC);
  EXPECT_EQ(host.drawn[0].itemAction, ODA_DRAWENTIRE);
  DestroyIcon(icon);
  DeleteObject(bitmap);
}

TEST(Static, EveryKindFlat) { StaticSheet(gk::gdi::Look::kFlat); }
TEST(Static, EveryKindClassic) { StaticSheet(gk::gdi::Look::kClassic); }

TEST(Static, PicturesSizeTheControl) {
  ControlHost host;
  HBITMAP a = gk::gdi::NewPixelSection(20, 12, std::vector<uint32_t>(240, 0xFF000000u).data());
  HBITMAP b = gk::gdi::NewPixelSection(8, 8, std::vector<uint32_t>(64, 0xFF000000u).data());
  HWND fit = host.Add(WC_STATIC, "", SS_BITMAP, 0, 0, 100, 100);
  HWND keep = host.Add(WC_STATIC, "", SS_BITMAP | SS_CENTERIMAGE, 0, 0, 100, 100);
  // The message returns the picture set before, so the first call answers 0 and the later one with
  // b hands back a.
  EXPECT_EQ(SendMessage(fit, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(a)), 0);
  SendMessage(keep, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(a));
  RECT r{};
  GetClientRect(fit, &r);
  EXPECT_EQ(r.right, 20);
  EXPECT_EQ(r.bottom, 12);
  GetClientRect(keep, &r);
  // SS_CENTERIMAGE keeps the control at 100 x 100 instead of taking the bitmap's 20 x 12.
  EXPECT_EQ(r.right, 100);
  EXPECT_EQ(SendMessage(fit, STM_SETIMAGE, IMAGE_BITMAP, reinterpret_cast<LPARAM>(b)), reinterpret_cast<LRESULT>(a));
  EXPECT_EQ(SendMessage(fit, STM_GETIMAGE, IMAGE_BITMAP, 0), reinterpret_cast<LRESULT>(b));
  // Asking for a kind other than the one set answers 0, not the bitmap's handle.
  EXPECT_EQ(SendMessage(fit, STM_GETIMAGE, IMAGE_ICON, 0), 0);
  EXPECT_EQ(SendMessage(fit, WM_GETDLGCODE, 0, 0), DLGC_STATIC);
  DeleteObject(a);
  DeleteObject(b);
}

TEST(Static, NotifiesClicksOnlyWithNotify) {
  ControlHost host;
  HWND quiet = host.Add(WC_STATIC, "Тихий", SS_LEFT, 0, 0, 80, 20, 1);
  HWND loud = host.Add(WC_STATIC, "Ссылка", SS_LEFT | SS_NOTIFY, 0, 30, 80, 20, 2);
  // Sent straight to the windows, without hit testing, so the silence of the first control comes
  // from its missing SS_NOTIFY and not from clicks passing through it.
  SendMessage(quiet, WM_LBUTTONDOWN, 1, 0);
  SendMessage(loud, WM_LBUTTONDOWN, 1, 0);
  SendMessage(loud, WM_LBUTTONDBLCLK, 1, 0);
  ASSERT_EQ(host.commands.size(), 2u);
  // Id 2 in the first entry shows that the control with id 1 reported nothing.
  EXPECT_EQ(host.commands[0].id, 2);
  EXPECT_EQ(host.commands[0].code, STN_CLICKED);
  EXPECT_EQ(host.commands[1].code, STN_DBLCLK);
  EXPECT_EQ(SendMessage(quiet, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
  // The parent's WM_CTLCOLORSTATIC brush fills the background.
  host.staticBrush = CreateSolidBrush(RGB(250, 0, 0));
  gk::test::MemorySheet sheet(100, 60);
  host.Render(sheet);
  // The last column of the 80 pixel wide control, clear of the left-aligned text, so the
  // background is what gets read.
  EXPECT_EQ(GetPixel(sheet.dc, 79, 1), RGB(250, 0, 0));
  DeleteObject(host.staticBrush);
  // The host must not keep the handle of the deleted brush.
  host.staticBrush = nullptr;
  EXPECT_NE(SendMessage(loud, WM_NCHITTEST, 0, 0), HTTRANSPARENT);
}

}  // namespace

namespace gk::res {
// The declaration has to stand in the named namespace to refer to the table defined elsewhere,
// hence the break in the unnamed one.
extern const ModuleTable kTestResources;
}

namespace {

// The window text of a picture static names its resource.
TEST(Static, PicturesNamedByTheWindowText) {
  ControlHost host;
  HINSTANCE module = GkModuleFromTable(&gk::res::kTestResources);
  HWND icon = CreateWindowEx(0, WC_STATIC, "#128", WS_CHILD | WS_VISIBLE | SS_ICON, 0, 0, 5, 5, host.hwnd, nullptr,
                             module, nullptr);
  HWND bitmap = CreateWindowEx(0, WC_STATIC, "200", WS_CHILD | WS_VISIBLE | SS_BITMAP, 0, 0, 5, 5, host.hwnd, nullptr,
                               module, nullptr);
  // An unknown resource number leaves the control without a picture, and the query for its icon
  // answers 0.
  HWND missing = CreateWindowEx(0, WC_STATIC, "#999", WS_CHILD | SS_ICON, 0, 0, 5, 5, host.hwnd, nullptr, module,
                                nullptr);
  ASSERT_NE(SendMessage(icon, STM_GETICON, 0, 0), 0);
  ASSERT_NE(SendMessage(bitmap, STM_GETIMAGE, IMAGE_BITMAP, 0), 0);
  EXPECT_EQ(SendMessage(missing, STM_GETICON, 0, 0), 0);
  RECT r{};
  GetClientRect(bitmap, &r);
  // The control was created 5 x 5: the bitmap shrinks it to 3 x 2, and the icon below makes it
  // wider.
  EXPECT_EQ(r.right, 3);
  EXPECT_EQ(r.bottom, 2);
  GetClientRect(icon, &r);
  EXPECT_GT(r.right, 5);
}

}  // namespace
