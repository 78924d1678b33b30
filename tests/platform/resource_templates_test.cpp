// Dialogs, menus, accelerators and string tables written in a resource script come
// back field by field; the program's own resources are all there.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/resources/resourceloaders.h"

namespace gk::res {
// A const object at namespace scope has internal linkage by default, so extern is what ties this
// name to the table defined in another translation unit.
extern const ModuleTable kTestResources;
}

namespace {

using gk::res::DialogItem;
using gk::res::DialogTemplate;
using gk::res::MenuItemTemplate;
using gk::res::MenuTemplate;

// Tests that pass this handle read the test table; those that pass nullptr read the program's own
// resources.
HINSTANCE TestModule() { return GkModuleFromTable(&gk::res::kTestResources); }

// The last two bits mean group and tab stop on child controls only. Windows reuses the same values
// for the minimize and maximize boxes of top-level windows.
constexpr uint32_t kChild = 0x40000000, kVisible = 0x10000000, kGroup = 0x00020000, kTabStop = 0x00010000;

// Fields without a parameter here keep DialogItem's defaults. The slider and the icon below set
// their extra fields by hand.
DialogItem Item(std::string cls, std::string text, int id, uint32_t style, int16_t x, int16_t y, int16_t cx,
                int16_t cy) {
  DialogItem i;
  i.className = std::move(cls);
  i.text = std::move(text);
  i.id = id;
  i.style = style;
  i.x = x;
  i.y = y;
  i.cx = cx;
  i.cy = cy;
  return i;
}

TEST(ResourceTemplates, DialogComesBackFieldByField) {
  DialogTemplate d;
  ASSERT_TRUE(gk::res::LoadDialogTemplate(TestModule(), MAKEINTRESOURCE(300), &d));
  EXPECT_TRUE(d.extended);
  // DS_MODALFRAME | WS_POPUP | WS_CAPTION | WS_SYSMENU, and DS_SETFONT for the FONT line.
  EXPECT_EQ(d.style, 0x80u | 0x80000000u | 0x00C00000u | 0x00080000u | 0x40u);
  EXPECT_EQ(d.exStyle, 0x80u);  // WS_EX_TOOLWINDOW
  EXPECT_EQ(d.x, 10);
  EXPECT_EQ(d.y, 20);
  EXPECT_EQ(d.cx, 200);
  EXPECT_EQ(d.cy, 100);
  EXPECT_EQ(d.helpId, 77u);
  EXPECT_EQ(d.caption, "Тест \"диалога\"");
  EXPECT_EQ(d.className, "TestDialogClass");
  // A menu referred to by number fills the number and leaves the name empty.
  EXPECT_EQ(d.menu, (gk::res::ResourceRef{400, ""}));
  EXPECT_EQ(d.pointSize, 8);
  EXPECT_EQ(d.weight, 700);
  EXPECT_TRUE(d.italic);
  EXPECT_EQ(d.charset, 204);
  EXPECT_EQ(d.faceName, "MS Sans Serif");

  DialogItem slider = Item("msctls_trackbar32", "Slider", 1002, kChild | kVisible | kTabStop | 0x8, 7, 30, 120, 15);
  slider.exStyle = 0x20000;  // WS_EX_STATICEDGE
  slider.helpId = 55;
  // An icon control names its picture by number, so the number goes into textResource and the text
  // stays empty.
  DialogItem icon = Item("Static", "", 1003, kChild | kVisible | 0x3, 160, 7, 0, 0);
  icon.textResource = 128;
  // The order matters, because controls are compared by position. The list box's x of -4 checks
  // that negative coordinates keep their sign.
  const std::vector<DialogItem> expect = {
      Item("Static", "Имя:", -1, kChild | kVisible | kGroup, 7, 9, 40, 8),
      // ES_AUTOHSCROLL added, WS_BORDER of the short form taken away by NOT.
      Item("Edit", "", 1001, kChild | kVisible | kTabStop | 0x80, 50, 7, 100, 14),
      slider,
      Item("Button", "OK", 1, kChild | kVisible | kTabStop | 0x1, 90, 80, 50, 14),
      icon,
      Item("Button", "A", 1004, kChild | kVisible | kGroup | 0x9, 7, 50, 30, 10),
      Item("ListBox", "", 1005, kChild | kVisible | 0x00800000 | 0x1, -4, 60, 32, 30),
  };
  // This must stop the test on a mismatch, because the loop below indexes both vectors up to the
  // expected size.
  ASSERT_EQ(d.items.size(), expect.size());
  for (size_t i = 0; i < expect.size(); ++i) EXPECT_TRUE(d.items[i] == expect[i]) << "control " << i;

  // A dialog named by a word, without STYLE: WS_POPUP | WS_BORDER | WS_SYSMENU.
  DialogTemplate named;
  // The plain template form is expected here, so extended is false. The style is 0x80000000 +
  // 0x00800000 + 0x00080000, without the 0x40 font bit seen in dialog 300.
  ASSERT_TRUE(gk::res::LoadDialogTemplate(TestModule(), "settings", &named));
  EXPECT_FALSE(named.extended);
  EXPECT_EQ(named.style, 0x80880000u);
  EXPECT_TRUE(named.items.empty());
}

// Type 0 is an ordinary text item and state 0 an enabled, unchecked one, so the short calls
// describe plain entries.
MenuItemTemplate MenuItem(std::string text, unsigned id, unsigned type = 0, unsigned state = 0) {
  MenuItemTemplate i;
  i.text = std::move(text);
  i.id = id;
  i.type = type;
  i.state = state;
  return i;
}

// The id is left 0, as popups of the plain menu form carry none. The extended menu below sets its
// popup's id and help id afterwards.
MenuItemTemplate Popup(std::string text, std::vector<MenuItemTemplate> items, unsigned state = 0) {
  MenuItemTemplate i = MenuItem(std::move(text), 0, 0, state);
  i.popup = true;
  i.items = std::move(items);
  return i;
}

TEST(ResourceTemplates, MenusComeBackFieldByField) {
  MenuTemplate m;
  ASSERT_TRUE(gk::res::LoadMenuTemplate(TestModule(), MAKEINTRESOURCE(400), &m));
  MenuTemplate expect;
  expect.items = {
      Popup("&Файл",
            {MenuItem("&Открыть...\tCtrl+O", 1, 0, MFS_CHECKED), MenuItem("", 0, MFT_SEPARATOR),
             MenuItem("Выход", 2, 0, MFS_GRAYED), Popup("Sub", {MenuItem("Deep", 3, MFT_MENUBARBREAK)}, MFS_DISABLED)}),
      MenuItem("Help", 4, MFT_RIGHTJUSTIFY),
  };
  EXPECT_TRUE(m == expect);

  // The same m is loaded again on purpose. Menu 400 had two top-level entries, so the size of 1
  // checked below also shows that the loader replaces old contents instead of adding to them.
  ASSERT_TRUE(gk::res::LoadMenuTemplate(TestModule(), MAKEINTRESOURCE(401), &m));
  MenuItemTemplate edit = Popup("Edit", {MenuItem("Copy", 11, MFT_RADIOCHECK, MFS_CHECKED | MFS_DEFAULT),
                                         MenuItem("", 0, MFT_SEPARATOR)});
  edit.id = 10;
  edit.helpId = 99;
  EXPECT_TRUE(m.extended);
  ASSERT_EQ(m.items.size(), 1u);
  EXPECT_TRUE(m.items[0] == edit);

  // Clearing the error first proves that the code read below was set by this call.
  SetLastError(0);
  EXPECT_FALSE(gk::res::LoadMenuTemplate(TestModule(), MAKEINTRESOURCE(402), &m));
  EXPECT_EQ(GetLastError(), ERROR_RESOURCE_NAME_NOT_FOUND);
}

TEST(ResourceTemplates, AcceleratorsComeBackAsATable) {
  // The A-suffixed and plain names must lead to the same table, so the handles are compared as
  // well as the contents.
  HACCEL table = LoadAcceleratorsA(TestModule(), MAKEINTRESOURCE(500));
  ASSERT_NE(table, nullptr);
  EXPECT_EQ(LoadAccelerators(TestModule(), MAKEINTRESOURCE(500)), table);  // one table per resource
  // The fields are flags, key and command. Without FVIRTKEY the key is a character code, so 'a'
  // here is the lower-case letter, while 'A' with FVIRTKEY is the key itself whatever the case.
  const std::vector<ACCEL> expect = {
      {FVIRTKEY | FCONTROL, 'F', 1010}, {0, 3, 20}, {0, 'a', 21}, {FVIRTKEY | FSHIFT | FALT, 'A', 22},
      {FVIRTKEY, 0x70, 1086},  // VK_F1
      {FALT, 65, 23},
  };
  // A null destination copies nothing and returns the number of entries, which is how a caller
  // learns what size to allocate.
  ASSERT_EQ(CopyAcceleratorTable(table, nullptr, 0), static_cast<int>(expect.size()));
  // Two spare slots tell the number copied from the capacity: with room for 8, the call must still
  // return 6.
  std::vector<ACCEL> got(expect.size() + 2);
  ASSERT_EQ(CopyAcceleratorTable(table, got.data(), static_cast<int>(got.size())), static_cast<int>(expect.size()));
  // The unused slots are dropped, or the comparison would fail on length alone.
  got.resize(expect.size());
  EXPECT_EQ(got, expect);
  // A buffer smaller than the table is filled as far as it goes, and the return value is the
  // number copied.
  EXPECT_EQ(CopyAcceleratorTable(table, got.data(), 2), 2);
  // Destroying a table loaded from resources reports success but leaves it usable, since other
  // callers hold the same handle.
  EXPECT_TRUE(DestroyAcceleratorTable(table));
  EXPECT_EQ(CopyAcceleratorTable(table, nullptr, 0), static_cast<int>(expect.size()));  // resource tables stay

  // A value that was never handed out as a handle must yield 0, not be followed as a pointer.
  EXPECT_EQ(CopyAcceleratorTable(reinterpret_cast<HACCEL>(1), nullptr, 0), 0);
  EXPECT_FALSE(DestroyAcceleratorTable(nullptr));
  EXPECT_EQ(LoadAccelerators(TestModule(), MAKEINTRESOURCE(300)), nullptr);  // 300 is a dialog
}

// Windows stores strings sixteen ids to a block, and 1 and 9 belong to the same block. Both must
// be found, so one script's strings may not hide the other's.
TEST(ResourceTemplates, StringTablesOfSeveralScriptsMerge) {
  char buf[64];
  EXPECT_GT(LoadStringA(TestModule(), 9, buf, sizeof buf), 0);
  EXPECT_STREQ(buf, "from the second script");
  EXPECT_GT(LoadStringA(TestModule(), 1, buf, sizeof buf), 0);
}

// Every prefix of good data, and counts that promise more than is there, are refused.
TEST(ResourceTemplates, DamagedTemplateBytesAreRefused) {
  size_t size = 0;
  const auto* dialog = static_cast<const char*>(
      gk::res::FindResourceBytes(TestModule(), MAKEINTRESOURCE(300), RT_DIALOG, &size));
  ASSERT_NE(dialog, nullptr);
  DialogTemplate d;
  // The loop starts at 0 bytes and ends one byte short of the whole. A reader that ignores a
  // missing tail, even a single byte, fails here, and the message gives the length.
  for (size_t n = 0; n < size; ++n) EXPECT_FALSE(gk::res::ReadDialogTemplate(dialog, n, &d)) << n;
  // One byte too many is refused as well, so the reader has to end exactly at the given size. The
  // temporary string lives until the call returns.
  std::string longer(dialog, size);
  EXPECT_FALSE(gk::res::ReadDialogTemplate((longer + "x").data(), size + 1, &d));

  size_t menuSize = 0;
  const auto* menu = static_cast<const char*>(
      gk::res::FindResourceBytes(TestModule(), MAKEINTRESOURCE(400), RT_MENU, &menuSize));
  ASSERT_NE(menu, nullptr);
  MenuTemplate m;
  for (size_t n = 0; n < menuSize; ++n) EXPECT_FALSE(gk::res::ReadMenuTemplate(menu, n, &m)) << n;

  // A menu nested deeper than the reader allows.
  MenuTemplate deep;
  // Points at the innermost popup so far. It stays valid because each step adds to that popup's
  // own items and never to the vector that holds the popup.
  MenuItemTemplate* level = nullptr;
  deep.items.push_back(Popup("0", {}));
  level = &deep.items[0];
  // With the popup made above, this gives 40 nested levels.
  for (int i = 1; i < 40; ++i) {
    level->items.push_back(Popup(std::to_string(i), {}));
    level = &level->items[0];
  }
  // The bytes come from the writer itself, so it is the depth that gets them refused and not a
  // malformed record.
  std::string bytes = gk::res::WriteMenuTemplate(deep);
  EXPECT_FALSE(gk::res::ReadMenuTemplate(bytes.data(), bytes.size(), &m));

  // An accelerator count far beyond the bytes.
  std::string accel = gk::res::WriteAcceleratorTable({{FVIRTKEY, 'A', 1}});
  // These bytes belong to the entry count. The header now claims tens of thousands of entries
  // while the data holds one, so the reader has to check the count against the size before using
  // it.
  accel[4] = '\xFF';
  accel[5] = '\xFF';
  std::vector<ACCEL> table;
  EXPECT_FALSE(gk::res::ReadAcceleratorTable(accel.data(), accel.size(), &table));
  EXPECT_FALSE(gk::res::ReadDialogTemplate(nullptr, 100, &d));
}

// The program's dialogs, with the sizes the windows are laid out for.
TEST(ProgramResources, DialogsMenuAndAccelerators) {
  // A cx of 0 means that the size is not checked. minItems is a lower bound, so adding controls to
  // a dialog does not break the test, but removing them may.
  struct Case { unsigned id; int cx, cy; size_t minItems; };
  const Case cases[] = {
      {100, 331, 172, 3},  {102, 492, 303, 30}, {103, 0, 0, 20}, {104, 0, 0, 4},   {105, 0, 0, 11},
      {106, 0, 0, 6},      {107, 0, 0, 10},     {108, 0, 0, 12}, {109, 0, 0, 14},  {110, 0, 0, 4},
      {111, 0, 0, 20},     {112, 0, 0, 13},     {113, 0, 0, 17}, {203, 0, 0, 6},   {208, 361, 220, 6},
      {209, 336, 167, 11}, {210, 328, 179, 21}, {211, 369, 182, 9}, {212, 376, 182, 11}, {213, 414, 182, 11},
      {216, 0, 0, 12},     {217, 0, 0, 4},      {226, 0, 0, 9},  {253, 372, 118, 5}, {254, 0, 0, 2},
  };
  for (const Case& c : cases) {
    DialogTemplate d;
    ASSERT_TRUE(gk::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCE(c.id), &d)) << c.id;
    if (c.cx != 0) {
      EXPECT_EQ(d.cx, c.cx) << c.id;
      EXPECT_EQ(d.cy, c.cy) << c.id;
    }
    EXPECT_GE(d.items.size(), c.minItems) << c.id;
    EXPECT_EQ(d.faceName, "MS Sans Serif") << c.id;
  }

  // Spot checks of rectangles the main window is laid out by.
  DialogTemplate main;
  ASSERT_TRUE(gk::res::LoadDialogTemplate(nullptr, MAKEINTRESOURCE(102), &main));
  // Gives the first control with the id, or nullptr. The pointer leads into main.items, so it is
  // good only while main is left unchanged.
  auto find = [&](int id) -> const DialogItem* {
    for (const DialogItem& i : main.items)
      if (i.id == id) return &i;
    return nullptr;
  };
  const DialogItem* tab = find(1009);
  ASSERT_NE(tab, nullptr);
  EXPECT_EQ(tab->className, "SysTabControl32");
  // Comparing the four numbers as one vector makes a failure print the whole rectangle.
  EXPECT_EQ((std::vector<int>{tab->x, tab->y, tab->cx, tab->cy}), (std::vector<int>{283, 155, 205, 144}));
  ASSERT_NE(find(1166), nullptr);
  EXPECT_EQ(find(1166)->style & kVisible, 0u);  // the gallery wizard button starts hidden
  EXPECT_EQ(find(1010)->text, "Добавить папку...");
  EXPECT_NE(main.style & 0x00040000u, 0u);  // WS_THICKFRAME: resizable

  MenuTemplate menu;
  ASSERT_TRUE(gk::res::LoadMenuTemplate(nullptr, MAKEINTRESOURCE(238), &menu));
  ASSERT_EQ(menu.items.size(), 1u);
  ASSERT_TRUE(menu.items[0].popup);
  std::vector<unsigned> ids;
  // Separators are recorded as 0, so the expected list checks where the groups divide as well as
  // the order of the commands.
  for (const MenuItemTemplate& i : menu.items[0].items) ids.push_back(i.type == MFT_SEPARATOR ? 0 : i.id);
  EXPECT_EQ(ids, (std::vector<unsigned>{1010, 1002, 0, 1014, 32772, 0, 1018, 1016}));
  EXPECT_EQ(menu.items[0].items[1].text, "Добавить файлы...\tCtrl+O");

  HACCEL keys = LoadAccelerators(nullptr, MAKEINTRESOURCE(166));
  ACCEL entries[3];
  ASSERT_EQ(CopyAcceleratorTable(keys, entries, 3), 3);
  EXPECT_EQ(entries[0], (ACCEL{FVIRTKEY | FCONTROL, 'F', 1010}));
  EXPECT_EQ(entries[1], (ACCEL{FVIRTKEY | FCONTROL, 'O', 1002}));
  EXPECT_EQ(entries[2], (ACCEL{FVIRTKEY, 0x70, 1086}));
}

// Every string and picture the program's code loads by id is in its resources.
TEST(ProgramResources, EveryLoadedIdIsFound) {
  const unsigned strings[] = {101,  1090, 1093, 1102, 1155, 1157, 1159, 1161, 1163, 1167,
                              1170, 1173, 1174, 1176, 1177, 1194, 1198, 1200, 1251, 1253};
  // Only presence is checked, not the text. The id in the message shows which string is gone.
  for (unsigned id : strings) EXPECT_NE(GkFindString(nullptr, id, nullptr), nullptr) << "string " << id;
  EXPECT_NE(FindResourceA(nullptr, MAKEINTRESOURCE(162), "PNGImage"), nullptr);  // the no-texture picture
}

}  // namespace
