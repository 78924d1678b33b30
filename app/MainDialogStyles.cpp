// The main dialog's styles: saving the current settings as a style, the styles popup
// (every style rendered on the focus picture) and applying the chosen one, and
// deleting the style in use.
#include "app/MainDialog.h"
#include "app/SavePresetDialog.h"
#include "batch/applicationmodel.h"
#include "batch/presets.h"
#include "controls/ThumbnailPopup.h"
#include "platform/user/input.h"

namespace {

constexpr UINT kStylePopupId = 888;

}  // namespace

int CMainDialog::CStyleNameListener::OnChanged() {
  // Any change of a parameter means the settings are no longer the named style.
  if (m_owner->m_styleButton.GetSafeHwnd() != nullptr) m_owner->m_styleButton.SetWindowText("");
  return 0;
}

void CMainDialog::OnSaveStyle() {
  CPreset& preset = GetCurrentPreset();
  if (preset.SaveAs(GetApplicationModel().GetParameterStore()) != 0) return;
  m_styleButton.SetWindowText(preset.GetName());
  if (CWnd* w = GetDlgItem(kDeleteStyleId)) w->EnableWindow(TRUE);
}

void CMainDialog::OnLoadStyle() {
  CApplicationModel& model = GetApplicationModel();
  CImageFileList& images = model.GetImageList();
  int focus = m_pThumbnails != nullptr ? m_pThumbnails->GetFocusItem() : -1;
  if (focus < 0) focus = 0;
  CString samplePath;
  int sampleRotation = 0;
  if (focus < images.GetCount()) {
    samplePath = images.GetPath(focus);
    sampleRotation = images.GetRotation(focus);
  }
  CPresetList& presets = model.GetPresetList();
  presets.Refresh(samplePath, sampleRotation, false);

  CRect anchor;
  m_styleButton.GetWindowRect(&anchor);
  anchor.InflateRect(5, 5);
  CThumbnailPopup* popup = CThumbnailPopup::CreatePopup(this, &presets, kStylePopupId, anchor, false);
  if (popup == nullptr) return;
  presets.SetNotifyWindow(popup->m_hWnd);
  popup->m_bMultiSelect = false;
  popup->m_bShowCaptions = true;
  popup->UpdateCellSize();
  // The captions make the cells taller: the popup is sized again for them.
  popup->PlaceFor(anchor);
  const CString current = GetCurrentPreset().GetPath();
  if (!current.IsEmpty()) {
    const int index = presets.FindPath(current);
    if (index >= 0) {
      popup->SelectItem(index);
      popup->EnsureFocusVisible();
    }
  }
  popup->ShowPopup();
  presets.Refresh(samplePath, sampleRotation, true);
}

LRESULT CMainDialog::OnStyleChosen(WPARAM wParam, LPARAM lParam) {
  if (wParam != kStylePopupId) return 0;
  CApplicationModel& model = GetApplicationModel();
  CPresetList& presets = model.GetPresetList();
  const int index = static_cast<int>(lParam);
  if (index < 0 || index >= presets.GetCount()) return 0;
  const CString path = presets.GetPath(index);
  EnsureSelection();
  // Reads the style, makes it current, stores the settings and tells every listener
  // (which rebuilds the preview and clears the caption set below).
  if (ApplyPreset(model, path) != 0) return 0;
  if (CWnd* w = GetDlgItem(kDeleteStyleId)) w->EnableWindow(TRUE);
  m_styleButton.SetWindowText(GetCurrentPreset().GetName());
  return 0;
}

void CMainDialog::OnDeleteStyle() {
  // Shift held: deleted for good, else into the trash.
  const bool recycle = ::GetKeyState(VK_SHIFT) >= 0;
  if (!GetCurrentPreset().Delete(recycle)) return;
  m_styleButton.SetWindowText("");
  if (CWnd* w = GetDlgItem(kDeleteStyleId)) {
    // The keys keep working when the button pressed is the one disabled.
    if (::GetFocus() == w->m_hWnd) NextDlgCtrl();
    w->EnableWindow(FALSE);
  }
}

int CMainDialog::Hooks::AskPresetName(CString& fileName) { return AskPresetNameWithDialog(fileName); }
