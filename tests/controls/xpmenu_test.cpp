// The XP-style menus: the HLS colour tools, the item data InitMenuPopup packs, the
// measured sizes, the WM_MENUCHAR answers, and menus drawn this way through the menu
// loop by injected keys (pictures in tests/data/menus/, see the README there).
#include "controls/XPMenu.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "controls/XPMenuTools.h"
#include "imaging/core/LibraryTables.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/gdi/look.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/surface.h"
#include "tests/support/golden.h"

namespace {

TEST(XPMenuColours, HlsRoundTripsAndAdjustments) {
  // Exact values of the packing: hue in bits 0-7, lightness 8-15, saturation 16-23.
  EXPECT_EQ(RgbToHls(RGB(255, 0, 0)), 0xFF7FFFu);  // red lies at 360 degrees, hue 255
  EXPECT_EQ(RgbToHls(RGB(0, 0, 255)), 0xFF7F00u | 0xAAu);  // 240 degrees
  EXPECT_EQ(RgbToHls(RGB(128, 128, 128)), 0x008000u);
  const COLORREF colours[] = {RGB(0, 0, 0),       RGB(255, 255, 255), RGB(255, 0, 0),   RGB(0, 255, 0),
                              RGB(0, 0, 255),     RGB(180, 196, 228), RGB(0, 103, 192), RGB(243, 243, 243),
                              RGB(212, 208, 200), RGB(10, 36, 106),   RGB(255, 128, 0), RGB(90, 10, 200)};
  for (COLORREF c : colours) {
    const COLORREF back = HlsToRgb(RgbToHls(c));
    EXPECT_LE(std::abs(GetRValue(back) - GetRValue(c)), 4) << std::hex << c;
    EXPECT_LE(std::abs(GetGValue(back) - GetGValue(c)), 4) << std::hex << c;
    EXPECT_LE(std::abs(GetBValue(back) - GetBValue(c)), 4) << std::hex << c;
    EXPECT_EQ(AdjustColor(c, -100, 0), RGB(0, 0, 0)) << std::hex << c;
    EXPECT_EQ(AdjustColor(c, 100, 0), RGB(255, 255, 255)) << std::hex << c;
  }
  EXPECT_EQ(AdjustColor(RGB(255, 255, 255), 75, 0), RGB(255, 255, 255));
  // Lightening keeps the hue and moves the lightness toward white by the percentage.
  const DWORD lighter = RgbToHls(AdjustColor(RGB(0, 103, 192), 50, 0));
  EXPECT_NEAR(static_cast<int>((lighter >> 8) & 0xFF), 96 + (255 - 96) / 2, 2);
  EXPECT_NEAR(static_cast<int>(lighter & 0xFF), static_cast<int>(RgbToHls(RGB(0, 103, 192)) & 0xFF), 2);
}

// A window with XP menus, passing its menu messages on as the main dialog does, and
// running one script step per idle time of a menu loop.
class XPOwner : public CWnd {
 public:
  std::vector<std::function<void(HWND)>> steps;
  size_t next = 0;

 protected:
  afx_msg void OnInitMenuPopup(CMenu* popup, UINT index, BOOL sysMenu) {
    CWnd::OnInitMenuPopup(popup, index, sysMenu);
    CXPMenu::InitMenuPopup(this, popup, CXPMenu::IsEnabledForWindow(this), false);
  }
  afx_msg void OnMeasureItem(int, LPMEASUREITEMSTRUCT measure) { CXPMenu::MeasureItem(measure); }
  afx_msg void OnDrawItem(int id, LPDRAWITEMSTRUCT draw) {
    if (!CXPMenu::DrawItem(draw, this)) CWnd::OnDrawItem(id, draw);
  }
  afx_msg LRESULT OnMenuChar(UINT ch, UINT flags, CMenu* menu) {
    return CXPMenu::IsOwnerDrawMenu(menu) ? CXPMenu::MenuChar(menu, ch, flags) : CWnd::OnMenuChar(ch, flags, menu);
  }
  afx_msg LRESULT OnEnterIdle(WPARAM kind, LPARAM window) {
    if (kind != MSGF_MENU) return 0;
    if (next < steps.size()) {
      auto step = steps[next++];
      step(reinterpret_cast<HWND>(window));
    } else {
      ADD_FAILURE() << "menu still open after the script";
      EndMenu();
    }
    return 0;
  }
  DECLARE_MESSAGE_MAP()
};

BEGIN_MESSAGE_MAP(XPOwner, CWnd)
  ON_WM_INITMENUPOPUP()
  ON_WM_MEASUREITEM()
  ON_WM_DRAWITEM()
  ON_WM_MENUCHAR()
  ON_MESSAGE(WM_ENTERIDLE, OnEnterIdle)
END_MESSAGE_MAP()

void Key(UINT vk) {
  gk::user::InjectKey(vk, true);
  gk::user::InjectKey(vk, false);
}

class XPMenuTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { ASSERT_EQ(InitImageLibrary(), 0); }
  void SetUp() override {
    gk::gdi::SetActiveLook(gk::gdi::Look::kFlat);
    ASSERT_TRUE(owner_.CreateEx(0, AfxRegisterWndClass(0), "", WS_POPUP | WS_VISIBLE, 100, 100, 300, 200, nullptr, nullptr));
    gk::user::InjectActivation(owner_.m_hWnd);
    gk::user::PumpUntilIdle();
    CXPMenu::EnableForWindow(&owner_, true);
  }
  void TearDown() override {
    owner_.DestroyWindow();
    gk::gdi::SetActiveLook(gk::gdi::LookFromSettings());
    CMenu::DeleteTempMap();
  }
  static ULONG_PTR Data(CMenu& menu, UINT pos) {
    MENUITEMINFOA info{};
    info.cbSize = sizeof info;
    info.fMask = MIIM_DATA | MIIM_FTYPE;
    menu.GetMenuItemInfo(pos, &info, TRUE);
    return info.dwItemData;
  }
  XPOwner owner_;
};

TEST_F(XPMenuTest, InitMenuPopupPacksTheSizesAndMeasureItemUsesThem) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING, 1, "&Открыть\tCtrl+O");
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING, 2, "Я\tCtrl+Shift+Alt+F12, затем ещё одно очень длинное сочетание клавиш");
  // A window without the property: nothing changes.
  CXPMenu::InitMenuPopup(&owner_, &menu, false, false);
  EXPECT_FALSE(CXPMenu::IsOwnerDrawMenu(&menu));
  EXPECT_EQ(Data(menu, 0), 0u);
  CXPMenu::InitMenuPopup(&owner_, &menu, true, false);
  EXPECT_TRUE(CXPMenu::IsOwnerDrawMenu(&menu));
  const ULONG_PTR first = Data(menu, 0), separator = Data(menu, 1), third = Data(menu, 2);
  EXPECT_EQ(first, third);  // every item carries the menu's widest label and shortcut
  EXPECT_EQ(first & 0xFF, 20u);  // the dialog font is small: the 20-pixel item
  EXPECT_GT(separator, 0u);
  EXPECT_LT(separator, 0x100u);
  const int label = static_cast<int>(first >> 16);
  EXPECT_GT(label, 30);  // "Открыть" without its "&"
  // The shortcut is wider than 255 pixels: only its low 8 bits stay.
  HDC dc = GetDC(owner_.m_hWnd);
  CSelectStockFont font(dc, DEFAULT_GUI_FONT);
  SIZE wide{};
  const std::string shortcut = "Ctrl+Shift+Alt+F12, затем ещё одно очень длинное сочетание клавиш";
  GetTextExtentPoint32(dc, shortcut.c_str(), static_cast<int>(shortcut.size()), &wide);
  ReleaseDC(owner_.m_hWnd, dc);
  ASSERT_GT(wide.cx, 255);
  EXPECT_EQ((first >> 8) & 0xFF, static_cast<ULONG_PTR>(wide.cx & 0xFF));
  // Measuring: label + shortcut + 42 pixels; a registered taller picture makes the item taller.
  MEASUREITEMSTRUCT m{ODT_MENU, 0, 1, 0, 0, first};
  CXPMenu::MeasureItem(&m);
  EXPECT_EQ(m.itemWidth, static_cast<UINT>(label + (wide.cx & 0xFF) + 42));
  EXPECT_EQ(m.itemHeight, 20u);
  CRasterImage tall;
  ASSERT_EQ(tall.Create(16, 26, 3).GetCode(), 0);
  CXPMenu::SetItemImage(1, &tall);
  CXPMenu::MeasureItem(&m);
  EXPECT_EQ(m.itemHeight, 26u);
  CXPMenu::SetItemImage(1, nullptr);
  MEASUREITEMSTRUCT notMenu{4, 0, 1, 7, 9, first};  // ODT_BUTTON: left alone
  CXPMenu::MeasureItem(&notMenu);
  EXPECT_EQ(notMenu.itemWidth, 7u);
  DRAWITEMSTRUCT notMenuDraw{};
  notMenuDraw.CtlType = 4;
  EXPECT_FALSE(CXPMenu::DrawItem(&notMenuDraw, &owner_));
}

TEST_F(XPMenuTest, MenuCharFindsTheSingleAmpersand) {
  struct Case {
    std::vector<const char*> items;
    UINT key;
    UINT flags;
    LRESULT answer;
  };
  const std::vector<Case> cases = {
      {{"&Edit", "S&ave"}, 'E', MF_POPUP, MAKELRESULT(0, MNC_EXECUTE)},
      {{"&Edit", "S&ave"}, 'a', MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)},
      {{"Open", "Save && &Exit"}, 'e', MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)},
      {{"Save &&Exit"}, 'E', MF_POPUP, 0},
      {{"&Правка", "&Вид"}, 0x432 /* в */, MF_POPUP, MAKELRESULT(1, MNC_EXECUTE)},
      {{"&Edit"}, 'E', 0, MAKELRESULT(0, MNC_EXECUTE)},
      {{"&Edit"}, 'E', MF_POPUP | MF_SYSMENU, 0},
      {{"&Edit\tCtrl+&X"}, 'X', MF_POPUP, 0},  // only the label counts
  };
  for (const Case& c : cases) {
    CMenu menu;
    menu.CreatePopupMenu();
    for (size_t i = 0; i < c.items.size(); ++i) menu.AppendMenu(MF_STRING, 100 + i, c.items[i]);
    CXPMenu::InitMenuPopup(&owner_, &menu, true, false);
    EXPECT_EQ(CXPMenu::MenuChar(&menu, c.key, c.flags), c.answer) << c.items.back() << " " << c.key;
  }
}

TEST(XPMenuItem, AnItemTheMenuWillNotChooseIsDisabled) {
  struct Case {
    UINT flags;
    bool disabled;
  };
  for (const Case& c : {Case{MF_ENABLED, false}, Case{MF_GRAYED, true}, Case{MF_DISABLED, true},
                        Case{MF_GRAYED | MF_DISABLED, true}, Case{MF_CHECKED, false}}) {
    CMenu menu;
    menu.CreatePopupMenu();
    menu.AppendMenu(MF_STRING | c.flags, 7, "Пункт");
    EXPECT_EQ(CXPMenuItem(menu.m_hMenu, 7, false).IsDisabled(), c.disabled) << c.flags;
  }
}

TEST_F(XPMenuTest, TheThumbnailMenuDrawnThroughTheMenuLoop) {
  CMenu bar;
  ASSERT_TRUE(bar.LoadMenu(238));
  CMenu* popup = bar.GetSubMenu(0);
  ASSERT_NE(popup, nullptr);
  CRasterImage clearAll, rotate;
  ASSERT_EQ(LoadPngResource(&clearAll, 239).GetCode(), 0);
  ASSERT_EQ(LoadPngResource(&rotate, 155).GetCode(), 0);
  CXPMenu::SetItemImage(32772, &clearAll);
  CXPMenu::SetItemImage(1018, &rotate);
  // Down four times: past the separator to "Удалить всё", whose picture is drawn raised.
  owner_.steps = {[](HWND) { Key(VK_DOWN); }, [](HWND) { Key(VK_DOWN); }, [](HWND) { Key(VK_DOWN); },
                  [](HWND) { Key(VK_DOWN); },
                  [&](HWND w) {
                    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(w), "menus/xp-thumbnails.png"));
                    // The mouse chooses an owner-drawn item as any other.
                    RECT r{};
                    EXPECT_TRUE(GetMenuItemRect(owner_.m_hWnd, popup->m_hMenu, 6, &r));
                    const POINT centre{(r.left + r.right) / 2, (r.top + r.bottom) / 2};
                    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, true, centre);
                    gk::user::InjectMouseButtonAt(gk::user::MouseButton::kLeft, false, centre);
                  }};
  EXPECT_EQ(popup->TrackPopupMenu(TPM_RETURNCMD, 150, 150, &owner_), 1018);
  CXPMenu::SetItemImage(32772, nullptr);
  CXPMenu::SetItemImage(1018, nullptr);
}

TEST_F(XPMenuTest, StatesAndAccessKeysThroughTheMenuLoop) {
  CMenu menu;
  menu.CreatePopupMenu();
  menu.AppendMenu(MF_STRING | MF_CHECKED, 1, "&Показывать подписи");
  menu.AppendMenu(MF_STRING, 2, "&Крупные значки\tCtrl+1");
  menu.AppendMenu(MF_STRING, 3, "&Мелкие значки\tCtrl+2");
  menu.CheckMenuRadioItem(2, 3, 3, MF_BYCOMMAND);
  menu.AppendMenu(MF_SEPARATOR);
  menu.AppendMenu(MF_STRING | MF_DEFAULT, 4, "&Открыть");
  menu.AppendMenu(MF_STRING | MF_GRAYED | MF_CHECKED, 5, "&Удалить\tDel");
  CRasterImage picture;
  ASSERT_EQ(LoadPngResource(&picture, 157).GetCode(), 0);
  CXPMenu::SetItemImage(5, &picture);
  // The access key of an owner-drawn item comes through WM_MENUCHAR; the picture shows
  // first with the second item selected and the keyboard cues on.
  owner_.steps = {[](HWND) { Key(VK_DOWN); }, [](HWND) { Key(VK_DOWN); },
                  [](HWND w) {
                    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(w), "menus/xp-states.png"));
                    gk::user::InjectText("о");
                  }};
  EXPECT_EQ(menu.TrackPopupMenu(TPM_RETURNCMD, 150, 150, &owner_), 4);
  CXPMenu::SetItemImage(5, nullptr);
}

}  // namespace
