/*
 * Tests a tree control on real folders: keys, mouse, typed letters, wheel and pictures. MakeTree
 * inserts only the top folders; when a branch is about to expand, the tree notifies the parent,
 * and OnNotify reads that folder from disk and inserts its children before the expansion goes on.
 * The link between the two is an item's lParam, an index into paths_. The tests then walk the tree
 * with Next and read it with Text, Expanded and ItemRect, and fills_ tells how often a branch was
 * filled.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/gdi/look.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/tree.h"
#include "platform/gdi/icons.h"
#include "platform/user/paint.h"
#include "platform/user/surface.h"
#include "tests/platform/controls_parent.h"
#include "tests/support/golden.h"
#include "tests/support/temp_folder.h"

namespace {

namespace fs = std::filesystem;

// A tree of the folders below a temporary folder, filled a branch at a time when the
// branch is first expanded, as a folder picker fills it.
class TreeTest : public gk::test::ControlParentTest {
 protected:
  void SetUp() override {
    ControlParentTest::SetUp();
    gk::controls::RegisterTreeClass();
    root_ = gk::test::MakeTempFolder("gk-tree");
    // With an empty root the folders below would be created relative to the working directory, so
    // the setup stops here.
    ASSERT_FALSE(root_.empty());
    // Gives three top folders with two, one and no subfolders, the cases the tests rely on.
    for (const char* dir : {"Альбом", "Альбом/Лето", "Альбом/Зима", "Архив", "Архив/2019", "Весна"})
      fs::create_directories(fs::path(root_) / dir);
    onNotify_ = [this](NMHDR* header) -> LRESULT { return OnNotify(header); };
  }
  // Windows first, folders last: OnNotify reads below root_ whenever the tree asks about an item.
  void TearDown() override {
    ControlParentTest::TearDown();
    gk::test::RemoveTempFolder(root_);
  }
  static std::vector<std::string> Subfolders(const std::string& path) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(path))
      if (entry.is_directory()) names.push_back(entry.path().filename().string());
    // A directory is listed in no fixed order, and the tests expect a certain one. Bytes are
    // compared, which puts "Зима" before "Лето".
    std::sort(names.begin(), names.end());
    return names;
  }
  // Inserts one level only. The caller may pass an element of paths_, which push_back can move, so
  // a reference would dangle after the first folder.
  void InsertFolders(HTREEITEM parent, std::string path) {  // a copy: paths_ grows
    for (const std::string& name : Subfolders(path)) {
      paths_.push_back(path + "/" + name);
      TVINSERTSTRUCTA in{};
      in.hParent = parent;
      in.hInsertAfter = TVI_LAST;
      in.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
      in.item.pszText = const_cast<char*>(name.c_str());
      // Whether the item has children is not stored; the tree asks with TVN_GETDISPINFO when it
      // needs to know, and OnNotify looks at the disk.
      in.item.cChildren = I_CHILDRENCALLBACK;
      in.item.iImage = 0;
      in.item.iSelectedImage = 1;
      // The index of the path just added. The top folders get 0, 1 and 2, and filling the first
      // branch next gives its children 3 and 4.
      in.item.lParam = static_cast<LPARAM>(paths_.size() - 1);
      ASSERT_NE(SendMessage(tree_, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)), 0);
    }
  }
  // Answers two notifications: whether a folder has subfolders, and that a branch is about to
  // open. The result is 0 throughout, so it refuses nothing.
  LRESULT OnNotify(NMHDR* header) {
    if (header->code == TVN_GETDISPINFO) {
      auto* info = reinterpret_cast<NMTVDISPINFOA*>(header);
      if (info->item.mask & TVIF_CHILDREN)
        info->item.cChildren = Subfolders(paths_[static_cast<size_t>(info->item.lParam)]).empty() ? 0 : 1;
    } else if (header->code == TVN_ITEMEXPANDING) {
      auto* nm = reinterpret_cast<NMTREEVIEWA*>(header);
      // A branch that has children is left alone, which prevents duplicates. After a collapse with
      // reset it has none, so it is filled again.
      if (nm->action == TVE_EXPAND && !Next(TVGN_CHILD, nm->itemNew.hItem)) {
        ++fills_;
        InsertFolders(nm->itemNew.hItem, paths_[static_cast<size_t>(nm->itemNew.lParam)]);
      }
    }
    return 0;
  }
  // tree_ must be set before the folders are inserted, since InsertFolders sends its messages
  // there. A second tree in the same test appends to paths_, so its indices simply start higher.
  HWND MakeTree(HWND parent) {
    tree_ = CreateWindowEx(0, WC_TREEVIEW, "", WS_CHILD | WS_VISIBLE | TVS_HASBUTTONS | TVS_HASLINES |
                           TVS_LINESATROOT | TVS_SHOWSELALWAYS, 10, 10, 200, 160, parent, nullptr, nullptr, nullptr);
    EXPECT_NE(tree_, nullptr);
    InsertFolders(TVI_ROOT, root_);
    return tree_;
  }
  // The default suits queries that start from no item, such as the root, the selected item or the
  // first and last visible ones.
  HTREEITEM Next(WPARAM what, HTREEITEM from = nullptr) const {
    return reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_GETNEXTITEM, what, reinterpret_cast<LPARAM>(from)));
  }
  std::string Text(HTREEITEM item) const {
    char buffer[128] = {0};
    TVITEMA v{};
    v.mask = TVIF_TEXT;
    v.hItem = item;
    v.pszText = buffer;
    v.cchTextMax = sizeof buffer;
    // A failed query gives a text no folder here has, so a comparison shows a missing item
    // plainly.
    if (!SendMessage(tree_, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&v))) return "<none>";
    return buffer;
  }
  std::string Selected() const { return Text(Next(TVGN_CARET)); }
  bool Expanded(HTREEITEM item) const {
    TVITEMA v{};
    v.mask = TVIF_STATE;
    v.hItem = item;
    // The tree returns the state bits asked for in stateMask; the structure starts zeroed, so
    // without an answer the item counts as collapsed.
    v.stateMask = TVIS_EXPANDED;
    SendMessage(tree_, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&v));
    return v.state & TVIS_EXPANDED;
  }
  // The message takes its item through the rectangle itself: the handle is written over the first
  // bytes, and the tree reads it there before storing the result. With textOnly the result is the
  // label, otherwise the whole row. An item hidden in a collapsed branch has no rectangle and
  // fails the expectation.
  RECT ItemRect(HTREEITEM item, bool textOnly) const {
    RECT r{};
    *reinterpret_cast<HTREEITEM*>(&r) = item;
    EXPECT_TRUE(SendMessage(tree_, TVM_GETITEMRECT, textOnly, reinterpret_cast<LPARAM>(&r)));
    return r;
  }
  std::string root_;
  // Full path of each inserted folder, found by lParam. Entries are never removed, since that
  // would shift the indices of items still in the tree.
  std::vector<std::string> paths_;
  // How often OnNotify filled a branch, the top level not counted.
  int fills_ = 0;
  HWND tree_ = nullptr;
};

TEST_F(TreeTest, ALazyFolderTreeExpandsByKeys) {
  HWND parent = MakeParent(100, 100, 220, 180);
  MakeTree(parent);
  const HTREEITEM album = Next(TVGN_ROOT);
  EXPECT_EQ(Text(album), "Альбом");
  EXPECT_EQ(Text(Next(TVGN_NEXT, album)), "Архив");
  EXPECT_EQ(Next(TVGN_CHILD, album), nullptr);  // not filled yet
  SetFocus(tree_);
  ASSERT_TRUE(SendMessage(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(album)));
  codes_.clear();

  Press(VK_RIGHT);  // fills and expands
  EXPECT_EQ(fills_, 1);
  EXPECT_TRUE(Expanded(album));
  EXPECT_EQ(Text(Next(TVGN_CHILD, album)), "Зима");
  // How often the tree asks about children depends on painting and keys, so those codes are
  // removed before the order of the others is compared.
  codes_.erase(std::remove(codes_.begin(), codes_.end(), TVN_GETDISPINFO), codes_.end());
  EXPECT_EQ(codes_, (std::vector<UINT>{TVN_ITEMEXPANDING, TVN_ITEMEXPANDED}));
  Press(VK_RIGHT);  // to the first child
  EXPECT_EQ(Selected(), "Зима");
  EXPECT_EQ(Next(TVGN_PARENT, Next(TVGN_CARET)), album);
  Press(VK_DOWN);
  EXPECT_EQ(Selected(), "Лето");
  Press(VK_RIGHT);  // no subfolders: nothing to expand
  EXPECT_EQ(Selected(), "Лето");
  Press(VK_LEFT);  // to the parent
  EXPECT_EQ(Selected(), "Альбом");
  Press(VK_LEFT);  // collapses
  EXPECT_FALSE(Expanded(album));
  Press(VK_DOWN);
  // The branch is collapsed, so the down key skips its hidden children.
  EXPECT_EQ(Selected(), "Архив");

  // Typed letters find the next visible item; within a second they add up.
  gk::user::InjectText("в");
  gk::user::PumpUntilIdle();
  EXPECT_EQ(Selected(), "Весна");
  // Past the one second limit, so the letters below start a new search instead of adding to "в".
  // The second letter is needed to tell "Альбом" from "Архив".
  gk::user::AdvanceTestClock(2000);
  gk::user::InjectText("ал");
  gk::user::PumpUntilIdle();
  EXPECT_EQ(Selected(), "Альбом");

  // A refused selection stays where it was.
  onNotify_ = [](NMHDR* header) -> LRESULT { return header->code == TVN_SELCHANGING ? TRUE : FALSE; };
  Press(VK_END);
  EXPECT_EQ(Selected(), "Альбом");
  // The filling handler has to be back before the expansions below, or the reset branch would stay
  // empty.
  onNotify_ = [this](NMHDR* header) -> LRESULT { return OnNotify(header); };

  // TVM_EXPAND asks only before the first expansion; the branch is filled once.
  codes_.clear();
  EXPECT_TRUE(SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(album)));
  codes_.erase(std::remove(codes_.begin(), codes_.end(), TVN_GETDISPINFO), codes_.end());
  // The branch was expanded before and still has its children, so neither expansion notification
  // comes.
  EXPECT_TRUE(codes_.empty());
  EXPECT_EQ(fills_, 1);
  // Collapsing with a reset empties the branch; the next expansion fills it again.
  SendMessage(tree_, TVM_EXPAND, TVE_COLLAPSE | TVE_COLLAPSERESET, reinterpret_cast<LPARAM>(album));
  EXPECT_EQ(Next(TVGN_CHILD, album), nullptr);
  SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(album));
  EXPECT_EQ(fills_, 2);
  // Three top folders and the two children of the refilled branch; the other branch was never
  // opened.
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 5);
}

TEST_F(TreeTest, ALazyFolderTreeExpandsByTheMouse) {
  HWND parent = MakeParent(100, 100, 220, 180);
  MakeTree(parent);
  const HTREEITEM archive = Next(TVGN_NEXT, Next(TVGN_ROOT));
  const HTREEITEM spring = Next(TVGN_NEXT, archive);
  const RECT row = ItemRect(archive, false);
  const RECT label = ItemRect(archive, true);
  const int indent = static_cast<int>(SendMessage(tree_, TVM_GETINDENT, 0, 0));
  // Half an indent from the left is the middle of the button column of a top item, because
  // TVS_LINESATROOT gives that level a column too.
  TVHITTESTINFO hit{POINT{indent / 2, (row.top + row.bottom) / 2}, 0, nullptr};
  EXPECT_EQ(reinterpret_cast<HTREEITEM>(SendMessage(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit))), archive);
  EXPECT_EQ(hit.flags, TVHT_ONITEMBUTTON);
  // A folder without subfolders has no button.
  const RECT springRow = ItemRect(spring, false);
  hit.pt = POINT{indent / 2, (springRow.top + springRow.bottom) / 2};
  SendMessage(tree_, TVM_HITTEST, 0, reinterpret_cast<LPARAM>(&hit));
  EXPECT_EQ(hit.flags, TVHT_ONITEMINDENT);

  ClickAt(tree_, POINT{indent / 2, (row.top + row.bottom) / 2});  // the button
  EXPECT_TRUE(Expanded(archive));
  EXPECT_EQ(Text(Next(TVGN_CHILD, archive)), "2019");
  EXPECT_EQ(Text(Next(TVGN_NEXTVISIBLE, archive)), "2019");
  // The child now lies between the two top rows, so going up from the last one reaches it.
  EXPECT_EQ(Next(TVGN_PREVIOUSVISIBLE, spring), Next(TVGN_CHILD, archive));
  EXPECT_EQ(GetFocus(), tree_);

  // The label was measured before the branch opened, but the children appear below this row, so
  // the point still holds.
  ClickAt(tree_, POINT{(label.left + label.right) / 2, (label.top + label.bottom) / 2});  // the label
  EXPECT_EQ(Selected(), "Архив");
  gk::user::AdvanceTestClock(1000);  // no double click with the next one
  const RECT albumLabel = ItemRect(Next(TVGN_ROOT), true);
  ClickAt(tree_, POINT{albumLabel.left + 5, albumLabel.top + 3}, true);  // a double click toggles
  EXPECT_EQ(Selected(), "Альбом");
  EXPECT_TRUE(Expanded(Next(TVGN_ROOT)));
  // One filling by the button click and one by the double click on the other branch.
  EXPECT_EQ(fills_, 2);
  EXPECT_EQ(Text(Next(TVGN_LASTVISIBLE)), "Весна");
}

TEST_F(TreeTest, TheWheelAndEnsureVisibleMoveTheScrollPosition) {
  HWND parent = MakeParent(100, 100, 220, 180);
  // The folders must exist before MakeTree reads the disk. With the three from SetUp they make 33
  // rows, too many for a tree 160 pixels high.
  for (int i = 0; i < 30; ++i) fs::create_directories(fs::path(root_) / ("Папка " + std::to_string(100 + i)));
  MakeTree(parent);
  const HTREEITEM first = Next(TVGN_ROOT);
  EXPECT_EQ(Next(TVGN_FIRSTVISIBLE), first);
  SetFocus(tree_);
  // This screen point is over the tree, which spans 110..310 by 110..270, and the tree has the
  // focus as well, so the wheel message reaches it.
  gk::user::InjectMouseMove(POINT{150, 150});
  gk::user::InjectWheel(-WHEEL_DELTA);
  gk::user::PumpUntilIdle();
  HTREEITEM top = Next(TVGN_FIRSTVISIBLE);
  // One notch down scrolls by three items, and the new first row must sit exactly at the top.
  EXPECT_EQ(top, Next(TVGN_NEXT, Next(TVGN_NEXT, Next(TVGN_NEXT, first))));
  EXPECT_EQ(ItemRect(top, false).top, 0);

  // This is the last item not hidden in a collapsed branch, whether or not it is scrolled into
  // view; at this point it lies below the window.
  const HTREEITEM last = Next(TVGN_LASTVISIBLE);
  EXPECT_TRUE(SendMessage(tree_, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(last)));
  RECT client;
  GetClientRect(tree_, &client);
  const RECT r = ItemRect(last, false);
  EXPECT_GE(r.top, 0);
  EXPECT_LE(r.bottom, client.bottom);
  // TVI_ROOT stands for the whole tree, so everything goes at once.
  SendMessage(tree_, TVM_DELETEITEM, 0, reinterpret_cast<LPARAM>(TVI_ROOT));
  EXPECT_EQ(SendMessage(tree_, TVM_GETCOUNT, 0, 0), 0);
  EXPECT_EQ(Next(TVGN_ROOT), nullptr);
}

// A 16 x 16 folder picture: yellow with a darker edge on magenta, which is left out.
HBITMAP FolderStrip() {
  // Two pictures side by side in one strip of 32 x 16, the second lighter; it becomes image 1,
  // shown for the selected item. The caller owns the bitmap.
  std::vector<uint32_t> pixels(32 * 16, 0xFF00FF);
  for (int image = 0; image < 2; ++image) {
    const uint32_t fill = image == 0 ? 0xF0C850 : 0xF8E090, edge = 0xB08820;
    for (int y = 3; y < 14; ++y) {
      for (int x = 1; x < 15; ++x) {
        // Rows 3 and 4 stay magenta right of column 6, which leaves a raised tab at the upper
        // left. The edge in row 5 then closes the folder's top beside it.
        const bool tab = y < 5 && x > 6;
        if (tab) continue;
        const bool border = y == 3 || y == 13 || x == 1 || x == 14 || (y == 5 && x > 6);
        // A row of the strip is 32 wide, so the second picture's pixel at x = 1, y = 3 is 3 * 32 +
        // 16 + 1 = 113.
        pixels[static_cast<size_t>(y) * 32 + image * 16 + x] = border ? edge : fill;
      }
    }
  }
  return gk::gdi::NewPixelSection(32, 16, pixels.data());
}

TEST_F(TreeTest, PicturesOfBothLooks) {
  HIMAGELIST images = ImageList_Create(16, 16, ILC_COLOR32 | ILC_MASK, 2, 0);
  HBITMAP strip = FolderStrip();
  // The answer is the index of the first picture added, which must be 0 to match the numbers in
  // InsertFolders. The list copies the pixels, so the strip can go right after.
  ASSERT_EQ(ImageList_AddMasked(images, strip, RGB(255, 0, 255)), 0);
  DeleteObject(strip);
  for (const char* look : {"0", "1"}) {
    gk::gdi::SetActiveLook(std::string(look) == "1" ? gk::gdi::Look::kClassic : gk::gdi::Look::kFlat);
    HWND parent = MakeParent(100, 100, 220, 180);
    MakeTree(parent);
    SendMessage(tree_, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(images));
    const HTREEITEM album = Next(TVGN_ROOT);
    // OnNotify fills the branch during this call, so the child selected next already exists.
    SendMessage(tree_, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(album));
    SendMessage(tree_, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Next(TVGN_CHILD, album)));
    SetFocus(tree_);
    gk::user::PumpUntilIdle();
    EXPECT_TRUE(gk::test::MatchesGolden(gk::user::GetWindowSurface(parent),
                                        std::string("controls/tree-") + (look[0] == '1' ? "classic" : "flat") +
                                            ".png"));
    DestroyWindow(parent);
    made_.pop_back();
  }
  // The list is shared by the trees of both rounds and the tree does not own it, so it is
  // destroyed once, after the last window.
  ImageList_Destroy(images);
}

}  // namespace
