/*
 * Two option pages that edit command parameters held by the application model. On each page
 * OnChanged copies the parameters into the controls, while the control handlers write the other
 * way and then call Notify. The shadow page works through parallel tables of control ids and
 * parameter indices, and it keeps its angle equal to the light angle of "FrameCommand". The
 * background page works on the parameters of "FlattenCommand".
 */
#include "app/ShadowPage.h"

#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "batch/commands/shadowflattencommands.h"
#include "controls/ColorPopup.h"

// --- Shadow ---------------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CShadowPage, COptionsPage)
  ON_EN_CHANGE(CShadowPage::kAngleId, OnEditChange)
  ON_EN_CHANGE(CShadowPage::kDistanceId, OnEditChange)
  ON_EN_CHANGE(CShadowPage::kFocusId, OnEditChange)
  ON_EN_CHANGE(CShadowPage::kIntensityId, OnEditChange)
  ON_BN_CLICKED(CShadowPage::kEnableId, OnEnableClicked)
  ON_WM_SHOWWINDOW()
END_MESSAGE_MAP()

namespace {

// Edit i shows parameter i + 1 of "ShadowCommand".
constexpr int kShadowEditIds[CShadowPage::kEditCount] = {CShadowPage::kAngleId, CShadowPage::kDistanceId,
                                                         CShadowPage::kFocusId, CShadowPage::kIntensityId};
// Must keep the order of kShadowEditIds, since the loops pair the two by position. The angle has
// to stay first: OnEditChange and OnShowWindow address it as m_edits[0].
constexpr int kShadowIndices[CShadowPage::kEditCount] = {ShadowCommand::kScreenAngle, ShadowCommand::kDistance,
                                                         ShadowCommand::kFocus, ShadowCommand::kIntensity};

// The result can be null, so callers test it before use.
CGenericParameter* FrameLightAngle(CApplicationModel& model) {
  return model.GetCommandParameters("FrameCommand").GetParameter(FrameCommand::kLightAngle);
}

}  // namespace

CShadowPage::CShadowPage() : COptionsPage(IDD, "ShadowCommand") {}

BOOL CShadowPage::OnInitDialog() {
  const BOOL result = COptionsPage::OnInitDialog();
  for (int i = 0; i < kEditCount; ++i) {
    // These limits hold if GetIntRange does not set others.
    int minimum = 0, maximum = 100;
    GetIntRange(kShadowIndices[i], &minimum, &maximum);
    m_edits[i].CreateFromDlgItem(static_cast<UINT>(kShadowEditIds[i]), this, minimum, maximum,
                                 GetInt(kShadowIndices[i]));
  }
  // The edits must exist by now, because OnChanged sets their positions and enables or disables
  // them.
  OnChanged();
  return result;
}

int CShadowPage::OnChanged() {
  // Without a window there are no controls to fill; OnInitDialog calls this again once they are
  // there.
  if (m_hWnd == nullptr) return 0;
  for (int i = 0; i < kEditCount; ++i) m_edits[i].SetPos(GetInt(kShadowIndices[i]), false);
  const bool enabled = GetBool(ShadowCommand::kEnableShadow);
  CheckDlgButton(kEnableId, enabled ? BST_CHECKED : BST_UNCHECKED);
  EnableEdits(enabled);
  return 0;
}

void CShadowPage::EnableEdits(bool enabled) {
  for (CNumericEditCtrl& edit : m_edits) edit.EnableWindow(enabled);
}

// One handler serves all four edits, so it stores every position, whichever edit changed.
void CShadowPage::OnEditChange() {
  for (int i = 0; i < kEditCount; ++i) SetInt(kShadowIndices[i], m_edits[i].GetPos());
  // The next OnShowWindow copies the frame's angle over the shadow's. Without this write, an angle
  // typed here would be lost when the page is shown again.
  if (CGenericParameter* angle = FrameLightAngle(GetModel())) angle->SetInt(m_edits[0].GetPos());
  Notify(this);
}

void CShadowPage::OnEnableClicked() {
  const bool enabled = IsDlgButtonChecked(kEnableId) == BST_CHECKED;
  SetBool(ShadowCommand::kEnableShadow, enabled);
  EnableEdits(enabled);
  Notify(this);
}

void CShadowPage::OnShowWindow(BOOL show, UINT status) {
  COptionsPage::OnShowWindow(show, status);
  if (!show) return;
  // Stays 0 when the frame has no such parameter, and the shadow angle is then set to 0 too.
  int angle = 0;
  if (const CGenericParameter* light = FrameLightAngle(GetModel())) light->GetInt(angle);
  SetInt(ShadowCommand::kScreenAngle, angle);
  m_edits[0].SetPos(angle, true);
}

// --- Background -----------------------------------------------------------------------

BEGIN_MESSAGE_MAP(CBackgroundPage, COptionsPage)
  ON_BN_CLICKED(CBackgroundPage::kColorId, OnColorClicked)
  ON_MESSAGE(kColorPopupChosen, OnColorChosen)
  ON_BN_CLICKED(CBackgroundPage::kTransparentId, OnTransparentClicked)
END_MESSAGE_MAP()

CBackgroundPage::CBackgroundPage() : COptionsPage(IDD, "") {}

CParameterList& CBackgroundPage::FlattenParameters() { return GetModel().GetCommandParameters("FlattenCommand"); }

BOOL CBackgroundPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_colorButton.SubclassDlgItem(kColorId, this);
  OnChanged();
  return TRUE;
}

int CBackgroundPage::OnChanged() {
  if (m_hWnd == nullptr) return 0;
  CParameterList& list = FlattenParameters();
  // Black and not transparent are what the controls show if a parameter is missing.
  COLORREF colour = 0;
  bool transparent = false;
  if (const CGenericParameter* p = list.GetParameter(FlattenCommand::kBackgroundColor)) p->GetColor(colour);
  if (const CGenericParameter* p = list.GetParameter(FlattenCommand::kTransparent)) p->GetBool(transparent);
  m_colorButton.SetColor(colour);
  CheckDlgButton(kTransparentId, transparent ? BST_CHECKED : BST_UNCHECKED);
  // The colour can be picked only while transparency is not kept.
  m_colorButton.EnableWindow(!transparent);
  return 0;
}

// The choice does not come back from this call: it arrives as the kColorPopupChosen message, which
// the message map routes to OnColorChosen.
void CBackgroundPage::OnColorClicked() {
  OpenColorPopupBelow(&m_colorButton, m_colorButton.GetColor(), this, "Захватить цвет с экрана", "Болше цветов...",
                      kColorId);
}

LRESULT CBackgroundPage::OnColorChosen(WPARAM wParam, LPARAM) {
  // The popup's message carries the chosen colour in wParam.
  const auto colour = static_cast<COLORREF>(wParam);
  m_colorButton.SetColor(colour);
  if (CGenericParameter* p = FlattenParameters().GetParameter(FlattenCommand::kBackgroundColor)) {
    p->SetColor(colour, true);
  }
  Notify(this);
  return 0;
}

void CBackgroundPage::OnTransparentClicked() {
  const bool transparent = IsDlgButtonChecked(kTransparentId) == BST_CHECKED;
  if (CGenericParameter* p = FlattenParameters().GetParameter(FlattenCommand::kTransparent)) p->SetBool(transparent, true);
  Notify(this);
  m_colorButton.EnableWindow(!transparent);
}
