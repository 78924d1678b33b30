/*
 * Keeps the mask controls and the preview in step with the parameter list. OnChanged carries
 * parameters into the controls and goes through ShowMask or ClearMask; the click handlers carry
 * edits back. Choosing a mask takes two steps: OpenMaskPopup refills the model's mask list and
 * shows a popup over it, and the choice arrives later as a message in WindowProc, as an index into
 * that same list. The preview is handed a bare pointer to the picture that m_mask owns, so the two
 * must be changed in a fixed order.
 */
#include "app/MaskPage.h"

#include "batch/applicationmodel.h"
#include "batch/commands/framecommand.h"
#include "controls/ThumbnailPopup.h"
#include "controls/ZoomImageView.h"
#include "platform/afx/winapp.h"
#include "platform/controls/button.h"
#include "platform/files/fileutils.h"

BEGIN_MESSAGE_MAP(CMaskPage, COptionsPage)
  ON_BN_CLICKED(CMaskPage::kEnableId, OnEnableClicked)
  ON_BN_CLICKED(CMaskPage::kLoadId, OnLoadClicked)
  ON_BN_CLICKED(CMaskPage::kInnerId, OnInnerClicked)
  ON_BN_CLICKED(CMaskPage::kOuterId, OnOuterClicked)
  ON_BN_CLICKED(CMaskPage::kRandomId, OnRandomClicked)
  ON_WM_SHOWWINDOW()
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CMaskPage::CMaskPage() : COptionsPage(IDD, "FrameCommand") {}

CMaskPage::~CMaskPage() = default;

BOOL CMaskPage::OnInitDialog() {
  COptionsPage::OnInitDialog();
  m_pPreview = CPreviewWnd::CreateFromDlgItem(this, kPreviewId);
  if (m_pPreview != nullptr) {
    m_pPreview->m_bZoomPan = false;
    m_pPreview->m_bCenter = true;
    m_pPreview->ShowWindow(SW_SHOW);
    m_pPreview->OnInitialUpdate();
  }
  OnChanged();
  return TRUE;
}

// The parameter holds the path in compact form, so it has to be expanded against the program
// folder before it can name a file or be looked up in the mask list.
CString CMaskPage::ExpandedMaskPath() {
  return ExpandAppPath(GetModel().GetProgramFolder().GetString(), GetString(FrameCommand::kMaskPathName).GetString());
}

int CMaskPage::OnChanged() {
  // Without a window there are no controls to fill; OnInitDialog runs this refresh once they
  // exist.
  if (m_hWnd == nullptr) return 0;
  const bool enabled = GetBool(FrameCommand::kEnableMask);
  CheckDlgButton(kEnableId, enabled ? BST_CHECKED : BST_UNCHECKED);
  const int position = GetInt(FrameCommand::kMaskPosition);
  // A position other than 0 or 1 leaves both radios unchecked.
  CheckDlgButton(kInnerId, position == 0 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kOuterId, position == 1 ? BST_CHECKED : BST_UNCHECKED);
  CheckDlgButton(kRandomId, GetBool(FrameCommand::kRandomize) ? BST_CHECKED : BST_UNCHECKED);
  if (enabled) {
    ShowMask(ExpandedMaskPath());
  } else {
    ClearMask();  // a preset that turns the mask off leaves no mask on show
  }
  GetDlgItem(kLoadId)->EnableWindow(enabled);
  EnableRadios();
  return 0;
}

void CMaskPage::EnableRadios() {
  // The radios need three things at once: mode 1, the mask enabled and a mask path set. With mode
  // 1 and the mask enabled but no path, they stay grey until WindowProc stores one.
  const bool on = GetInt(FrameCommand::kMode) == 1 && GetBool(FrameCommand::kEnableMask) &&
                  !GetString(FrameCommand::kMaskPathName).IsEmpty();
  GetDlgItem(kInnerId)->EnableWindow(on);
  GetDlgItem(kOuterId)->EnableWindow(on);
}

bool CMaskPage::ShowMask(const CString& path) {
  CWaitCursor wait;
  if (path.IsEmpty() || m_pPreview == nullptr) return false;
  CRect client;
  m_pPreview->GetClientRect(&client);
  // The new picture is loaded aside, so a failed load leaves both m_mask and the preview as they
  // were.
  auto mask = std::make_unique<CRasterImage>();
  if (LoadMaskImage(nullptr, *mask, client.Width(), client.Height(), path.GetString(),
                    GetBool(FrameCommand::kStretch), false)
          .GetCode() != 0) {
    return false;
  }
  // The preview gets the new picture before the assignment to m_mask frees the old one; the other
  // way round it would for a moment hold a pointer to a destroyed image.
  m_pPreview->SetImage(mask.get());
  m_mask = std::move(mask);
  return true;
}

void CMaskPage::ClearMask() {
  // The preview lets go of the picture before it is freed.
  if (m_pPreview != nullptr) m_pPreview->SetImage(nullptr);
  m_mask.reset();
}

void CMaskPage::OnEnableClicked() {
  const bool enabled = IsDlgButtonChecked(kEnableId) == BST_CHECKED;
  SetBool(FrameCommand::kEnableMask, enabled);
  GetDlgItem(kLoadId)->EnableWindow(enabled);
  if (enabled) {
    ShowMask(ExpandedMaskPath());
  } else {
    ClearMask();
  }
  // The null sender makes this page hear the change too, through OnChanged. With no path chosen
  // nobody is told, which is why the controls are also updated directly here.
  if (!GetString(FrameCommand::kMaskPathName).IsEmpty()) Notify(nullptr);
  EnableRadios();
}

void CMaskPage::OnLoadClicked() { OpenMaskPopup(); }

void CMaskPage::OpenMaskPopup() {
  CFolderImageList& masks = GetModel().GetMaskList();
  {
    CWaitCursor wait;
    masks.Reload((GetModel().GetProgramFolder() + "/Masks/").GetString(), false, true);
  }
  CRect anchor;
  GetDlgItem(kLoadId)->GetWindowRect(&anchor);
  anchor.InflateRect(5, 5);
  CThumbnailPopup* popup = CThumbnailPopup::CreatePopup(this, &masks, kPopupViewId, anchor, false);
  if (popup == nullptr) {
    // With no popup to show the list, the loading that Reload may have started is called off.
    masks.StopLoading();
    return;
  }
  masks.SetNotifyWindow(popup->m_hWnd);
  popup->m_clrNormal = kCellColour;
  popup->m_clrSelected = kSelectedCellColour;
  popup->m_bTintSelected = true;
  popup->m_bMultiSelect = false;
  const CString current = ExpandedMaskPath();
  // An index of -1 means no current mask in the list, and the popup then opens without a
  // preselected cell.
  const int index = current.IsEmpty() ? -1 : masks.FindPath(current.GetString());
  if (index >= 0) popup->SelectItem(index);
  popup->ShowPopup();
  if (index >= 0) popup->EnsureFocusVisible();
}

LRESULT CMaskPage::WindowProc(UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == CThumbnailPopup::EndPopupMessage()) {
    CFolderImageList& masks = GetModel().GetMaskList();
    const int item = static_cast<int>(lParam);
    // An index outside the list, such as a negative one, becomes an empty path. ShowMask refuses
    // that, so the stored mask stays unchanged.
    const CString path = item >= 0 && item < masks.GetCount() ? masks.GetPath(item) : CString();
    // The path is stored only after the picture has loaded, so an unreadable file never replaces
    // the current setting.
    if (ShowMask(path)) {
      SetString(FrameCommand::kMaskPathName, CompactAppPath(GetModel().GetProgramFolder().GetString(), path.GetString()));
      EnableRadios();
      Notify(this);
    }
    return 0;
  }
  return COptionsPage::WindowProc(message, wParam, lParam);
}

void CMaskPage::OnInnerClicked() {
  SetInt(FrameCommand::kMaskPosition, 0);
  Notify(this);
}

void CMaskPage::OnOuterClicked() {
  SetInt(FrameCommand::kMaskPosition, 1);
  Notify(this);
}

void CMaskPage::OnRandomClicked() { SetBool(FrameCommand::kRandomize, IsDlgButtonChecked(kRandomId) == BST_CHECKED); }

void CMaskPage::OnShowWindow(BOOL show, UINT status) {
  COptionsPage::OnShowWindow(show, status);
  // The frame mode belongs to another page's controls, so the radios are checked again whenever
  // this page comes up.
  if (show) EnableRadios();
}

void CMaskPage::OnDestroy() {
  // This must run while m_pPreview is still set, so that the picture is detached before it is
  // freed.
  ClearMask();
  m_pPreview = nullptr;
  COptionsPage::OnDestroy();
}
