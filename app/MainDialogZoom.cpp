// The main dialog's zoom of the preview: the zoom buttons, the zoom box (its list, its
// typed text and "Fit") and the box following the preview's zoom. Every factor goes
// through the preview's SetZoom or StepZoom, which keep it inside the view's limits.
#include <cstdlib>

#include "app/MainDialog.h"

void CMainDialog::OnZoomIn() {
  if (m_pPreview != nullptr) m_pPreview->StepZoom(0);
}

void CMainDialog::OnZoomOut() {
  if (m_pPreview != nullptr) m_pPreview->StepZoom(1);
}

void CMainDialog::OnZoomChanged(double, double) {
  // While a typed factor is applied the box keeps what the user typed.
  if (m_zoomTyping || m_pPreview == nullptr || m_zoomBox.GetSafeHwnd() == nullptr) return;
  m_zoomBox.SetWindowText(m_pPreview->GetZoomText());
}

void CMainDialog::OnZoomSelChange() {
  if (m_pPreview == nullptr) return;
  const int entry = m_zoomBox.GetCurSel();
  double zoom = 0;
  if (entry == 0) {
    // "Fit" becomes the factor that fits, written out, so the box shows what it did.
    zoom = m_pPreview->GetFitZoom();
    m_zoomBox.DeleteString(0);
    m_zoomBox.InsertString(0, CZoomImageView::FormatZoomPercent(zoom));
    m_zoomBox.SetCurSel(0);
  } else if (entry >= 1 && entry <= CZoomImageView::kZoomPresetCount) {
    zoom = CZoomImageView::kZoomPresets[entry - 1];
  } else {
    return;
  }
  m_pPreview->SetZoom(zoom);
}

void CMainDialog::OnZoomDropDown() {
  // The open list always offers "Fit" first. The selected entry stays selected while the
  // box still shows it; a factor the buttons or the keyboard set since (150 %, a typed
  // one) stays in the box with no entry selected, so cancelling the list keeps it.
  const int selected = m_zoomBox.GetCurSel();
  CString shown, entry;
  m_zoomBox.GetWindowText(shown);
  if (selected > 0) m_zoomBox.GetLBText(selected, entry);
  m_zoomBox.DeleteString(0);
  m_zoomBox.InsertString(0, "Fit");
  if (selected == 0 || (selected > 0 && entry == shown)) {
    m_zoomBox.SetCurSel(selected);
  } else {
    m_zoomBox.SetCurSel(-1);
    m_zoomBox.SetWindowText(shown);
  }
}

void CMainDialog::OnZoomEditChange() {
  if (m_pPreview == nullptr) return;
  CString text;
  m_zoomBox.GetWindowText(text);
  const double typed = std::atof(text) / 100.0;
  const double zoom = CZoomImageView::ClampZoom(typed);
  // A factor still being typed (below the smallest) does not move the zoom.
  if (typed < zoom) return;
  m_zoomTyping = true;
  m_pPreview->SetZoom(zoom);
  m_zoomTyping = false;
}

void CMainDialog::OnZoomKillFocus() {
  // Writes the factor in effect back into the box.
  if (m_pPreview != nullptr) m_pPreview->SetZoom(m_pPreview->GetZoom());
}
