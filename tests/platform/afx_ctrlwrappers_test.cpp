// Control objects: what their members send reads back the same through the control
// (argument orders and packing), owner drawing reflected to a button object, and
// image-list objects with their handle map.
#include "platform/afx/ctrlwrappers.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "platform/afx/imagelist.h"
#include "platform/afx/thread.h"
#include "platform/controls/commctrl.h"

namespace {

// Gives each test a visible parent window for its controls. The common control classes must be
// registered before a control is created, and temporary objects are dropped only after the parent
// and its remaining children are gone.
class AfxControls : public ::testing::Test {
 protected:
  void SetUp() override {
    InitCommonControls();
    ASSERT_TRUE(parent_.CreateEx(0, AfxRegisterWndClass(0), "parent", WS_POPUP | WS_VISIBLE, 0, 0, 400, 300, nullptr,
                                 nullptr));
  }
  void TearDown() override {
    parent_.DestroyWindow();
    gk::afx::DeleteTemporaryObjects();
  }

  CWnd parent_;
};

TEST_F(AfxControls, RangesPositionsAndSelectionsReadBackThroughTheirMessages) {
  CSpinButtonCtrl spin;
  ASSERT_TRUE(spin.Create(WS_VISIBLE, CRect(0, 0, 16, 20), &parent_, 1));
  // The older range message packs both limits as 16-bit halves, so a negative limit shows whether
  // the sign survives unpacking.
  spin.SetRange(-5, 20);
  int lower = 0, upper = 0;
  spin.GetRange(lower, upper);
  EXPECT_EQ(lower, -5);
  EXPECT_EQ(upper, 20);
  // These limits do not fit into 16 bits; a wrapper that sent the packed message would read back
  // other numbers.
  spin.SetRange32(-100000, 100000);
  spin.GetRange32(lower, upper);
  EXPECT_EQ(lower, -100000);
  EXPECT_EQ(upper, 100000);
  spin.SetPos32(-70000);
  EXPECT_EQ(spin.GetPos32(), -70000);

  CSliderCtrl slider;
  ASSERT_TRUE(slider.Create(WS_VISIBLE, CRect(0, 30, 200, 60), &parent_, 2));
  slider.SetRange(10, 90, TRUE);
  slider.GetRange(lower, upper);
  EXPECT_EQ(lower, 10);
  EXPECT_EQ(upper, 90);
  slider.SetPos(95);  // kept inside the range
  EXPECT_EQ(slider.GetPos(), 90);

  CProgressCtrl progress;
  ASSERT_TRUE(progress.Create(WS_VISIBLE, CRect(0, 70, 200, 80), &parent_, 3));
  progress.SetRange32(0, 500);
  progress.GetRange(lower, upper);
  EXPECT_EQ(upper, 500);
  // SetPos and OffsetPos answer the position before the change: 0, then 120, which leaves 120 + 30
  // = 150.
  EXPECT_EQ(progress.SetPos(120), 0);
  EXPECT_EQ(progress.OffsetPos(30), 120);
  EXPECT_EQ(progress.GetPos(), 150);

  CScrollBar bar;
  ASSERT_TRUE(bar.Create(SBS_HORZ | WS_VISIBLE, CRect(0, 90, 200, 106), &parent_, 4));
  SCROLLINFO info{};
  info.fMask = SIF_RANGE | SIF_PAGE | SIF_POS;
  // The last reachable position is nMax - nPage + 1 = 99 - 10 + 1 = 90, so the requested 95 comes
  // back as 90.
  info.nMin = 0, info.nMax = 99, info.nPage = 10, info.nPos = 95;
  bar.SetScrollInfo(&info);
  EXPECT_EQ(bar.GetScrollLimit(), 90);
  EXPECT_EQ(bar.GetScrollPos(), 90);

  CEdit edit;
  ASSERT_TRUE(edit.Create(ES_MULTILINE | WS_VISIBLE, CRect(0, 110, 200, 160), &parent_, 5));
  edit.SetWindowText("один\r\nдва");
  EXPECT_EQ(edit.GetLineCount(), 2);
  // EM_GETLINE adds no terminating zero, hence the explicit length of 4 when the text is compared.
  // Each Cyrillic letter takes two bytes in UTF-8.
  char line[8] = {};
  EXPECT_EQ(edit.GetLine(1, line, 4), 4);  // bytes: "дв"
  EXPECT_EQ(std::string(line, 4), "дв");
  edit.SetSel(2, 6);
  int start = 0, end = 0;
  edit.GetSel(start, end);
  EXPECT_EQ(start, 2);
  EXPECT_EQ(end, 6);
}

TEST_F(AfxControls, TreeTabAndTooltipItems) {
  CTreeCtrl tree;
  ASSERT_TRUE(tree.Create(WS_VISIBLE | TVS_HASBUTTONS, CRect(0, 0, 200, 150), &parent_, 1));
  HTREEITEM root = tree.InsertItem("Папка");
  HTREEITEM child = tree.InsertItem(std::string(300, 'x').c_str(), root);
  ASSERT_NE(child, nullptr);
  EXPECT_EQ(tree.GetItemText(root), CString("Папка"));
  EXPECT_EQ(tree.GetItemText(child).GetLength(), 300);  // longer than the first buffer
  EXPECT_EQ(tree.GetChildItem(root), child);
  EXPECT_EQ(tree.GetParentItem(child), root);
  EXPECT_TRUE(tree.ItemHasChildren(root));
  EXPECT_TRUE(tree.SetItemData(child, 77));
  EXPECT_EQ(tree.GetItemData(child), 77u);
  CRect rect;
  // FALSE asks for the whole row rather than the text alone; its centre must still hit the item.
  EXPECT_TRUE(tree.GetItemRect(root, &rect, FALSE));
  EXPECT_FALSE(rect.IsRectEmpty());
  EXPECT_EQ(tree.HitTest(rect.CenterPoint()), root);

  CTabCtrl tabs;
  ASSERT_TRUE(tabs.Create(WS_VISIBLE, CRect(0, 160, 300, 260), &parent_, 2));
  EXPECT_EQ(tabs.InsertItem(0, "Первая"), 0);
  EXPECT_EQ(tabs.InsertItem(1, "Вторая"), 1);
  EXPECT_EQ(tabs.GetItemCount(), 2);
  tabs.SetCurSel(1);
  EXPECT_EQ(tabs.GetCurSel(), 1);
  CImageList images;
  ASSERT_TRUE(images.Create(16, 16, ILC_COLOR32, 1, 1));
  tabs.SetImageList(&images);
  EXPECT_EQ(tabs.GetImageList(), &images);
  // The tab control only borrows the list. images is declared after tabs and so is destroyed
  // first; the control has to let go of it before that.
  tabs.SetImageList(nullptr);

  CToolTipCtrl tips;
  ASSERT_TRUE(tips.Create(&parent_));
  // Two kinds of tool: a whole window, and below a rectangle inside a window that is told apart by
  // its id. The point (5, 5) lies in the 20 by 20 rectangle, so the hit reports id 9.
  EXPECT_TRUE(tips.AddTool(&tabs, "Вкладки"));
  CRect area(0, 0, 20, 20);
  EXPECT_TRUE(tips.AddTool(&parent_, "Угол", &area, 9));
  EXPECT_EQ(tips.GetToolCount(), 2);
  TOOLINFO hit{};
  EXPECT_TRUE(tips.HitTest(&parent_, CPoint(5, 5), &hit));
  EXPECT_EQ(hit.uId, 9u);
  tips.DelTool(&tabs);
  EXPECT_EQ(tips.GetToolCount(), 1);
  tips.DestroyWindow();
}

// Windows sends WM_DRAWITEM to the parent of an owner-drawn button. DrawItem is reached here only
// if the parent passes the message back to the button's own object.
class CDrawnButton : public CButton {
 public:
  std::vector<UINT> drawn;  // the item ids drawn
  void DrawItem(LPDRAWITEMSTRUCT item) override { drawn.push_back(item->CtlID); }
};

TEST_F(AfxControls, OwnerDrawnButtonGetsItsOwnDrawItem) {
  CDrawnButton button;
  ASSERT_TRUE(button.Create("Кнопка", WS_VISIBLE | BS_OWNERDRAW, CRect(10, 10, 90, 40), &parent_, 42));
  button.Invalidate();
  // Paints at once, without a message loop, so the result can be checked on the next line.
  button.UpdateWindow();
  ASSERT_FALSE(button.drawn.empty());
  EXPECT_EQ(button.drawn.front(), 42u);

  CButton check;
  ASSERT_TRUE(check.Create("Флажок", WS_VISIBLE | BS_AUTOCHECKBOX, CRect(10, 50, 120, 70), &parent_, 43));
  check.SetCheck(BST_CHECKED);
  EXPECT_EQ(check.GetCheck(), static_cast<int>(BST_CHECKED));
  // The button type is a number in the low bits, not a set of flags, so it is masked out before
  // comparing.
  EXPECT_EQ(check.GetButtonStyle() & BS_TYPEMASK, BS_AUTOCHECKBOX);
}

TEST_F(AfxControls, ImageListOwnsItsListAndTemporariesGoAtIdle) {
  // Declared outside the block so that the handle can still be tried after the object is
  // destroyed.
  HIMAGELIST handle = nullptr;
  {
    CImageList list;
    ASSERT_TRUE(list.Create(16, 12, ILC_COLOR32 | ILC_MASK, 2, 2));
    EXPECT_FALSE(list.Create(8, 8, ILC_COLOR32, 1, 1));  // holds one already
    // A strip 32 pixels wide holds two 16 by 12 images, so one Add gives a count of 2 and answers
    // the index of the first, 0. No mask bitmap is passed although the list has a mask.
    std::vector<uint32_t> pixels(32 * 12, 0xFF336699u);
    CBitmap strip;
    ASSERT_TRUE(strip.CreateBitmap(32, 12, 1, 32, pixels.data()));
    EXPECT_EQ(list.Add(&strip, static_cast<CBitmap*>(nullptr)), 0);
    EXPECT_EQ(list.GetImageCount(), 2);
    EXPECT_EQ(list.GetIconSize(), CSize(16, 12));
    handle = list.m_hImageList;
    EXPECT_EQ(CImageList::FromHandle(handle), &list);
    CImageList other;
    EXPECT_FALSE(other.Attach(handle));  // attached elsewhere

    // Taken back, the handle gets a temporary object that idle time frees.
    EXPECT_EQ(list.Detach(), handle);
    CImageList* temporary = CImageList::FromHandle(handle);
    ASSERT_NE(temporary, nullptr);
    EXPECT_EQ(temporary->GetImageCount(), 2);
    EXPECT_EQ(gk::afx::TemporaryImageListCount(), 1u);
    // The pointer temporary is dangling from here on; only the handle may be used.
    gk::afx::DeleteTemporaryObjects();
    EXPECT_EQ(gk::afx::TemporaryImageListCount(), 0u);
    EXPECT_EQ(ImageList_GetImageCount(handle), 2);  // a temporary object never destroys its list
    // Ownership goes back to the object, so that its destructor destroys the list at the end of
    // the block.
    ASSERT_TRUE(list.Attach(handle));
  }
  EXPECT_FALSE(ImageList_Destroy(handle));  // went with its object
}

}  // namespace
