/*
 * Moves values between the page's controls and the parameter list of "FrameCommand". OnChanged
 * goes from the parameters to the controls; the handlers that store a value go the other way and
 * end in Notify. One table ties the numeric edits to their parameters, so both directions walk the
 * same order. The texture picker works apart from this: it stays in m_picker after
 * OpenTexturePicker returns, and its end reaches the page as a message in WindowProc.
 */
#include "app/FramePage.h"

#include "app/TextureDialog.h"
#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/shadowflattencommands.h"
#include "controls/ColorPopup.h"
#include "platform/afx/winapp.h"
#include "platform/files/fileutils.h"

BEGIN_MESSAGE_MAP(CFramePage, COptionsPage)
  ON_EN_CHANGE(CFramePage::kWidthId, OnEditChange)
  ON_EN_CHANGE(CFramePage::kRoundnessId, OnEditChange)
  ON_EN_CHANGE(CFramePage::kThicknessId, OnEditChange)
  ON_EN_CHANGE(CFramePage::kLightAngleId, OnEditChange)
  ON_EN_CHANGE(CFramePage::kLightAltitudeId, OnEditChange)
  ON_EN_CHANGE(CFramePage::kStrengthId, OnEditChange)
  ON_CONTROL_RANGE(BN_CLICKED, CFramePage::kNoneId, CFramePage::kBevelId, OnModeClicked)
  ON_BN_CLICKED(CFramePage::kKeepColourId, OnKeepColourClicked)
  ON_BN_CLICKED(CFramePage::kColorId, OnColorClicked)
  ON_MESSAGE(kColorPopupChosen, OnColorChosen)
  ON_BN_CLICKED(CFramePage::kTextureButtonId, OnTextureClicked)
  ON_WM_SHOWWINDOW()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

struct EditBinding {
  int id;
  int index;
};

// An entry's position here is also its position in m_edits, so the order has to agree with Edit(i)
// in the header and with kLightAngleEdit.
constexpr EditBinding kBindings[CFramePage::kEditCount] = {
    {CFramePage::kWidthId, FrameCommand::kWidth},
    {CFramePage::kRoundnessId, FrameCommand::kRoundness},
    {CFramePage::kThicknessId, FrameCommand::kFrameThickness},
    {CFramePage::kLightAngleId, FrameCommand::kLightAngle},
    {CFramePage::kLightAltitudeId, FrameCommand::kLightAltitude},
    {CFramePage::kStrengthId, FrameCommand::k3DStrength},
};
// Width, roundness and thickness take positions 0 to 2 of kBindings, so the light angle is 3.
// Reordering the table without changing this would write another edit's value into the shadow's
// angle.
constexpr int kLightAngleEdit = 3;

// The controls of the artistic frame alone, and those of every frame.
constexpr int kArtisticControls[] = {CFramePage::kTextureGroupId, CFramePage::kStrengthLabelId,
                                     CFramePage::kTextureButtonId, CFramePage::kStrengthId,
                                     CFramePage::kKeepColourId,    CFramePage::kColorId};
constexpr int kFrameControls[] = {CFramePage::kWidthId, CFramePage::kRoundnessId, CFramePage::kThicknessId,
                                  CFramePage::kLightAngleId, CFramePage::kLightAltitudeId};

// With more textures than two rows hold, the picker grows to its largest grid.
constexpr int kTwoRowsOfTextures = 24;

}  // namespace

CFramePage::CFramePage() : COptionsPage(IDD, "FrameCommand") {}

CFramePage::~CFramePage() = default;

BOOL CFramePage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_colorButton.SubclassDlgItem(kColorId, this);
  for (int i = 0; i < kEditCount; ++i) {
    int minimum = 0, maximum = 100;
    GetIntRange(kBindings[i].index, &minimum, &maximum);
    m_edits[i].CreateFromDlgItem(static_cast<UINT>(kBindings[i].id), this, minimum, maximum,
                                 GetInt(kBindings[i].index));
  }
  // Comes last because OnChanged writes to the colour button and the edits, which have to be
  // attached to their controls first.
  OnChanged();
  return TRUE;
}

int CFramePage::OnChanged() {
  // Without a window there are no controls to fill; OnInitDialog calls this again once they exist.
  if (m_hWnd == nullptr) return 0;
  COLORREF colour = 0;
  if (const CGenericParameter* parameter = GetParameterList().GetParameter(FrameCommand::kFrameColor)) {
    parameter->GetColor(colour);
  }
  m_colorButton.SetColor(colour);
  CheckDlgButton(kKeepColourId, GetBool(FrameCommand::kKeepTextureColour) ? BST_CHECKED : BST_UNCHECKED);
  const int mode = GetInt(FrameCommand::kMode);
  CheckDlgButton(kNoneId, mode == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kArtisticId, mode == 1 ? BST_CHECKED : BST_UNCHECKED);
  // Any mode besides 0 and 1 shows as bevel, so exactly one button is checked. A stored 5 would
  // check bevel, and EnableByMode(5) treats it the same way: frame controls on, artistic ones off.
  CheckDlgButton(kBevelId, mode != 0 && mode != 1 ? BST_CHECKED : BST_UNCHECKED);
  for (int i = 0; i < kEditCount; ++i) m_edits[i].SetPos(GetInt(kBindings[i].index), false);
  EnableByMode(mode);
  // Has to follow EnableByMode, which in mode 1 has just enabled these two controls; without a
  // texture name they go off again.
  if (GetString(FrameCommand::kTextureName).IsEmpty()) {
    GetDlgItem(kStrengthId)->EnableWindow(FALSE);
    GetDlgItem(kKeepColourId)->EnableWindow(FALSE);
  }
  return 0;
}

// Mode 0 disables both groups, mode 1 enables both, and mode 2 enables the frame controls but not
// the artistic ones. It changes only the enabled state; the parameters keep their values.
void CFramePage::EnableByMode(int mode) {
  for (int id : kArtisticControls) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(mode == 1);
  }
  for (int id : kFrameControls) {
    if (CWnd* control = GetDlgItem(id)) control->EnableWindow(mode != 0);
  }
}

// Shared by the six edits and not told which one changed, so it stores all of them. The shadow's
// angle is therefore rewritten on a width change too.
void CFramePage::OnEditChange() {
  for (int i = 0; i < kEditCount; ++i) SetInt(kBindings[i].index, m_edits[i].GetPos());
  if (CGenericParameter* angle =
          GetModel().GetCommandParameters("ShadowCommand").GetParameter(ShadowCommand::kScreenAngle)) {
    angle->SetInt(m_edits[kLightAngleEdit].GetPos());
  }
  Notify(this);
}

// The clicked id is ignored and the mode is read from the buttons; when neither artistic nor bevel
// is checked, it is 0.
void CFramePage::OnModeClicked(UINT) {
  int mode = 0;
  if (IsDlgButtonChecked(kArtisticId) == BST_CHECKED) {
    mode = 1;
  } else if (IsDlgButtonChecked(kBevelId) == BST_CHECKED) {
    mode = 2;
  }
  SetInt(FrameCommand::kMode, mode);
  EnableByMode(mode);
  Notify(this);
}

void CFramePage::OnKeepColourClicked() {
  SetBool(FrameCommand::kKeepTextureColour, IsDlgButtonChecked(kKeepColourId) == BST_CHECKED);
  Notify(this);
}

// Only opens the popup, starting from the button's present colour. Nothing is stored until
// kColorPopupChosen brings the choice to OnColorChosen.
void CFramePage::OnColorClicked() {
  CString pickText, moreText;
  pickText.LoadString(kScreenPickTextId);
  moreText.LoadString(kMoreColorsTextId);
  OpenColorPopupBelow(&m_colorButton, m_colorButton.GetColor(), this, pickText, moreText, kColorId);
}

LRESULT CFramePage::OnColorChosen(WPARAM wParam, LPARAM) {
  const auto colour = static_cast<COLORREF>(wParam);
  m_colorButton.SetColor(colour);
  if (CGenericParameter* parameter = GetParameterList().GetParameter(FrameCommand::kFrameColor)) {
    parameter->SetColor(colour, true);
  }
  Notify(this);
  return 0;
}

void CFramePage::OnTextureClicked() { OpenTexturePicker(); }

// Reloads the texture list, finds the current texture in it, then builds and shows the picker. The
// picker is set up completely before Create, and the view is used only after Create has succeeded.
void CFramePage::OpenTexturePicker() {
  CTextureImageList& textures = GetModel().GetTextureList();
  const CString programFolder = GetModel().GetProgramFolder();
  // Stays -1 when no texture path is set; both uses below test for it, so nothing is preselected
  // then.
  int current = -1;
  {
    CWaitCursor wait;
    textures.Reload((programFolder + "/Textures/").GetString(), false, true);
    const CString path = ExpandAppPath(programFolder.GetString(), GetString(FrameCommand::kTextureName).GetString());
    if (!path.IsEmpty()) current = textures.FindPath(path.GetString());
  }

  m_picker = std::make_unique<CThumbnailPickerWnd>();
  // 24 textures leave the popup's own row count; the 25th switches to kMaxRows.
  if (textures.GetCount() > kTwoRowsOfTextures) m_picker->m_nRows = CThumbnailPopup::kMaxRows;
  m_picker->m_pDialog = new CTextureDialog(GetModel(), textures);
  m_picker->m_nDialogTemplate = CTextureDialog::IDD;
  m_picker->m_hOwner = m_hWnd;

  CRect anchor;
  GetDlgItem(kTextureButtonId)->GetWindowRect(&anchor);
  anchor.InflateRect(5, 5);
  if (!m_picker->Create(this, &textures, kPickerViewId, anchor, false)) {
    // A dialog the picker never took is still ours.
    delete m_picker->m_pDialog;
    // The picker itself stays in m_picker, so it must not keep the address of the deleted dialog.
    m_picker->m_pDialog = nullptr;
    textures.StopLoading();
    return;
  }
  CThumbnailView* view = m_picker->GetView();
  // The list reports to the view from here on; WindowProc takes the view out again when the popup
  // ends, so the list does not keep a dead window.
  textures.SetNotifyWindow(view->m_hWnd);
  view->m_clrSelected = view->m_clrNormal = ::GetSysColor(COLOR_WINDOW);
  view->m_bMultiSelect = false;
  if (current >= 0) view->SelectItem(current);
  view->SetFocus();
  m_picker->ShowPicker();
  if (current >= 0) view->EnsureFocusVisible();
}

LRESULT CFramePage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CThumbnailPopup::EndPopupMessage()) {
    GetModel().GetTextureList().SetNotifyWindow(nullptr);
    // The texture name may have changed while the picker was open, so it is read afresh here.
    const bool textured = !GetString(FrameCommand::kTextureName).IsEmpty();
    GetDlgItem(kStrengthId)->EnableWindow(textured);
    GetDlgItem(kKeepColourId)->EnableWindow(textured);
    return 0;
  }
  return COptionsPage::WindowProc(message, wParam, lParam);
}

void CFramePage::OnShowWindow(BOOL show, UINT status) {
  COptionsPage::OnShowWindow(show, status);
  // Takes the angle from the stored parameter, not from the edit, and does so only when the page
  // appears, not when it is hidden.
  if (show) m_edits[kLightAngleEdit].SetPos(GetInt(FrameCommand::kLightAngle), true);
}

void CFramePage::OnDestroy() {
  // Goes before the base handler, while the page's window, which is the picker's owner, still
  // exists.
  m_picker.reset();
  COptionsPage::OnDestroy();
}
