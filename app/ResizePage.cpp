/*
 * Carries the resize settings between the command's parameters and the page's controls. OnChanged
 * goes one way, reading the parameters into the members and controls; the notification handlers go
 * the other, storing a parameter and then calling Notify. The members hold the values last shown,
 * which lets a handler ignore a notification that brings nothing new.
 */
#include "app/ResizePage.h"

#include "batch/commands/resizerotatecommands.h"

BEGIN_MESSAGE_MAP(CResizePage, COptionsPage)
  ON_EN_CHANGE(kWidthId, OnWidthChange)
  ON_EN_CHANGE(kHeightId, OnHeightChange)
  ON_EN_CHANGE(kPercentsId, OnPercentsChange)
  ON_CBN_SELCHANGE(kModeId, OnModeChange)
  ON_BN_CLICKED(kEnableId, OnEnableClicked)
  ON_BN_CLICKED(kSharpenId, OnSharpenClicked)
END_MESSAGE_MAP()

namespace {

// The modes in ResizeMode order.
const char* const kModeTexts[CResizePage::kModeCount] = {
    "Нет", "По высоте", "По ширене", "Точный размер", "В процентах", "Авто обрезка", "Обрезка вдоль", "Обрезка поперёк",
};

struct SizeEdits {
  bool width, height, percents;
};

// The numbers are indexes into kModeTexts: 1 is by height, 2 by width and 4 by percentage. The
// default also covers mode 0, where width and height stay usable.
SizeEdits EditsOfMode(int mode) {
  switch (mode) {
    case 1: return {false, true, false};
    case 2: return {true, false, false};
    case 4: return {false, false, true};
    default: return {true, true, false};
  }
}

}  // namespace

CResizePage::CResizePage() : COptionsPage(IDD, "ResizeCommand") {}

BOOL CResizePage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_modeBox.SubclassDlgItem(kModeId, this);
  m_enableBox.SubclassDlgItem(kEnableId, this);
  m_sharpenBox.SubclassDlgItem(kSharpenId, this);
  for (const char* text : kModeTexts) m_modeBox.AddString(text);

  struct {
    CNumericEditCtrl& edit;
    int id;
    int index;
  } edits[] = {{m_widthEdit, kWidthId, ResizeCommand::kThumbnailWidth},
               {m_heightEdit, kHeightId, ResizeCommand::kThumbnailHeight},
               {m_percentsEdit, kPercentsId, ResizeCommand::kPercents}};
  for (auto& e : edits) {
    // The range of 0 to 100 is a starting one; it is replaced only when GetIntRange supplies the
    // parameter's own limits.
    e.edit.CreateFromDlgItem(static_cast<UINT>(e.id), this, 0, 100, 0);
    int minimum = 0, maximum = 100;
    if (GetIntRange(e.index, &minimum, &maximum)) e.edit.SetRange(minimum, maximum);
  }
  m_sharpenBox.SetCheck(GetBool(ResizeCommand::kSharpen) ? BST_CHECKED : BST_UNCHECKED);
  // Comes last because it selects a mode and sets positions, which need the filled list and the
  // final ranges.
  OnChanged();
  return TRUE;
}

int CResizePage::OnChanged() {
  // Without a window there are no controls to update; OnInitDialog calls this again once they
  // exist.
  if (m_hWnd == nullptr) return 0;
  // The members are loaded before SetPos, so a change notification caused by it would find the
  // position equal to the kept value and store nothing.
  m_width = GetInt(ResizeCommand::kThumbnailWidth);
  m_height = GetInt(ResizeCommand::kThumbnailHeight);
  m_percents = GetInt(ResizeCommand::kPercents);
  m_widthEdit.SetPos(m_width, false);
  m_heightEdit.SetPos(m_height, false);
  m_percentsEdit.SetPos(m_percents, false);
  const bool enabled = GetBool(ResizeCommand::kEnableResize);
  m_mode = GetInt(ResizeCommand::kResizeMode);

  // A stored mode outside the list leaves the selection and the size edits as they were.
  if (m_mode >= 0 && m_mode < kModeCount) {
    m_modeBox.SetCurSel(m_mode);
    const SizeEdits on = EditsOfMode(m_mode);
    // Both conditions must hold: mode 2 enables the width alone, and with resizing off not even
    // that.
    m_widthEdit.EnableWindow(enabled && on.width);
    m_heightEdit.EnableWindow(enabled && on.height);
    m_percentsEdit.EnableWindow(enabled && on.percents);
  }
  m_modeBox.EnableWindow(enabled);
  m_sharpenBox.EnableWindow(enabled);
  m_enableBox.SetCheck(enabled ? BST_CHECKED : BST_UNCHECKED);
  m_sharpenBox.SetCheck(GetBool(ResizeCommand::kSharpen) ? BST_CHECKED : BST_UNCHECKED);
  return 0;
}

void CResizePage::StoreEdit(CNumericEditCtrl& edit, int index, int& kept) {
  // Listeners hear of an edit only when StoreEditPosition reports a change; passing this page
  // leaves it out of the refresh.
  if (StoreEditPosition(edit, index, kept)) Notify(this);
}

void CResizePage::OnWidthChange() { StoreEdit(m_widthEdit, ResizeCommand::kThumbnailWidth, m_width); }
void CResizePage::OnHeightChange() { StoreEdit(m_heightEdit, ResizeCommand::kThumbnailHeight, m_height); }
void CResizePage::OnPercentsChange() { StoreEdit(m_percentsEdit, ResizeCommand::kPercents, m_percents); }

void CResizePage::OnModeChange() {
  const int selection = m_modeBox.GetCurSel();
  // Picking the current mode again neither stores nor notifies.
  if (selection == m_mode) return;
  m_mode = selection;
  // No selection (-1) or an index past the list is stored as mode 0.
  SetInt(ResizeCommand::kResizeMode, selection >= 1 && selection < kModeCount ? selection : 0);
  Notify(nullptr);
}

void CResizePage::OnEnableClicked() {
  SetInt(ResizeCommand::kEnableResize, m_enableBox.GetCheck() == BST_CHECKED);
  // Null leaves no listener out, so this page's own OnChanged also runs and updates which controls
  // are enabled.
  Notify(nullptr);
}

void CResizePage::OnSharpenClicked() {
  SetInt(ResizeCommand::kSharpen, m_sharpenBox.GetCheck() == BST_CHECKED);
  Notify(this);
}
