/*
 * Runs an image operation on the interface thread and keeps the dialog alive by pumping messages
 * from the tracker's poll callback. Requests come in through UpdatePreviewSoon, which posts a
 * message, or UpdatePreview, which starts at once; while m_running is set both only raise
 * m_restart, which OnPoll reads to stop the pass and UpdatePreview reads to begin another. Zoom
 * travels both ways: OnCmdMsg turns button and combo notifications into calls on the preview, and
 * OnZoomChanged brings the preview's zoom back to the combo.
 */
#include "app/PreviewDialog.h"

#include <cmath>
#include <cstdlib>

#include "imaging/core/ProgressTracker.h"
#include "platform/user/notify.h"
#include "platform/user/message.h"

namespace {

// The combo box's first entry: fit the picture to the window.
constexpr const char* kFitText = "Fit";

}  // namespace

BEGIN_MESSAGE_MAP(CPreviewDialog, CDialog)
  ON_WM_DESTROY()
  ON_MESSAGE(CPreviewDialog::kUpdatePreviewMessage, OnUpdatePreviewMessage)
END_MESSAGE_MAP()

CPreviewDialog::CPreviewDialog(UINT templateId, UINT previewId, UINT infoId, UINT zoomInId, UINT zoomOutId,
                               UINT zoomComboId, CWnd* parent)
    : CDialog(templateId, parent),
      m_nPreviewId(previewId),
      m_nInfoId(infoId),
      m_nZoomInId(zoomInId),
      m_nZoomOutId(zoomOutId),
      m_nZoomComboId(zoomComboId) {}

CErrorResult CPreviewDialog::RunOperation(CProgressTracker*, CRasterImage*, CRasterImage*) { return CErrorResult(); }

BOOL CPreviewDialog::OnInitDialog() {
  CDialog::OnInitDialog();
  m_pPreview = CPreviewWnd::CreateFromDlgItem(this, m_nPreviewId);
  if (m_pPreview != nullptr) m_pPreview->m_pZoomListener = this;

  // A picture that cannot be loaded leaves a plain text button.
  m_btnZoomIn.LoadImage(kZoomInPicture).GetCode();
  m_btnZoomOut.LoadImage(kZoomOutPicture).GetCode();
  m_btnZoomIn.SubclassDlgItem(m_nZoomInId, this);
  m_btnZoomOut.SubclassDlgItem(m_nZoomOutId, this);
  m_btnZoomIn.SetAutoSize(true);
  m_btnZoomOut.SetAutoSize(true);

  // Entry 0 is the fit entry and the presets follow in array order, so entry n stands for
  // kZoomPresets[n - 1]; OnZoomSelected relies on this.
  if (m_zoomCombo.SubclassDlgItem(m_nZoomComboId, this)) {
    m_zoomCombo.AddString(kFitText);
    for (double factor : CZoomImageView::kZoomPresets) m_zoomCombo.AddString(CZoomImageView::FormatZoomPercent(factor));
  }

  if (m_pPreview != nullptr) {
    // Called by hand to give the combo its first text. OnZoomChanged ignores both arguments and
    // asks the preview for its text, so the 1.0 has no effect.
    OnZoomChanged(m_pPreview->GetZoom(), 1.0);
    m_pPreview->m_bCenter = true;
    m_pPreview->ShowWindow(SW_SHOW);
    m_pPreview->OnInitialUpdate();
  }
  return TRUE;
}

void CPreviewDialog::OnDestroy() {
  // The preview goes with its window; nothing may reach it afterwards.
  if (m_pPreview != nullptr) m_pPreview->m_pZoomListener = nullptr;
  // Null is also the signal to a run in progress: OnPoll stops it, and UpdatePreview neither
  // restarts nor shows a result.
  m_pPreview = nullptr;
  CDialog::OnDestroy();
}

void CPreviewDialog::OnZoomChanged(double, double) {
  // While the user types, writing the formatted zoom back would replace the half-typed number
  // under the caret.
  if (m_bTyping || m_pPreview == nullptr || m_zoomCombo.m_hWnd == nullptr) return;
  m_zoomCombo.SetWindowText(m_pPreview->GetZoomText());
}

BOOL CPreviewDialog::OnCmdMsg(UINT nID, int nCode, void* pExtra, AFX_CMDHANDLERINFO* pHandlerInfo) {
  // A non-null pHandlerInfo means the framework only asks who would handle the command, so nothing
  // may be carried out then. Notifications answered here with TRUE do not go on to the base
  // class's routing.
  if (pHandlerInfo == nullptr && m_pPreview != nullptr) {
    if (nID == m_nZoomInId && nCode == BN_CLICKED) {
      m_pPreview->StepZoom(0);
      return TRUE;
    }
    if (nID == m_nZoomOutId && nCode == BN_CLICKED) {
      m_pPreview->StepZoom(1);
      return TRUE;
    }
    if (nID == m_nZoomComboId) {
      switch (nCode) {
        case CBN_SELCHANGE:
          OnZoomSelected();
          return TRUE;
        case CBN_KILLFOCUS:
          ApplyZoom(m_pPreview->GetZoom(), false);
          return TRUE;
        case CBN_EDITCHANGE:
          OnZoomTyped();
          return TRUE;
        case CBN_DROPDOWN: {
          // Puts the fit text back in entry 0, which OnZoomSelected may have replaced by a
          // percentage. The selection is saved first because deleting the selected entry clears
          // it; -1 for no selection survives the round trip.
          const int selected = m_zoomCombo.GetCurSel();
          m_zoomCombo.DeleteString(0);
          m_zoomCombo.InsertString(0, kFitText);
          m_zoomCombo.SetCurSel(selected);
          return TRUE;
        }
        default:
          break;
      }
    }
  }
  return CDialog::OnCmdMsg(nID, nCode, pExtra, pHandlerInfo);
}

void CPreviewDialog::OnZoomSelected() {
  const int selected = m_zoomCombo.GetCurSel();
  if (selected < 0) return;
  double zoom = m_pPreview->GetZoom();
  // Choosing fit without a valid picture keeps the current zoom, as there is nothing to fit.
  if (selected == 0) {
    CRasterImage* shown = m_pPreview->GetImage();
    if (shown != nullptr && shown->IsValid()) {
      zoom = m_pPreview->GetFitZoom();
      // The first entry shows the factor it stands for until the list opens again.
      m_zoomCombo.DeleteString(0);
      m_zoomCombo.InsertString(0, CZoomImageView::FormatZoomPercent(zoom));
      m_zoomCombo.SetCurSel(0);
    }
  } else if (selected <= CZoomImageView::kZoomPresetCount) {
    // Skips the fit entry: selection 3 takes kZoomPresets[2].
    zoom = CZoomImageView::kZoomPresets[selected - 1];
  }
  ApplyZoom(zoom, false);
}

void CPreviewDialog::OnZoomTyped() {
  CString text;
  m_zoomCombo.GetWindowText(text);
  // atof stops at the first character that is not part of a number, so "150%" gives 150 and a
  // factor of 1.5; text without a leading number gives 0. A value above the largest zoom is
  // applied as the clamped one, while the typed text stays.
  const double typed = std::atof(text) * 0.01;
  const double clamped = CZoomImageView::ClampZoom(typed);
  // A value below the smallest zoom waits for more digits.
  if (clamped <= typed) ApplyZoom(clamped, true);
}

void CPreviewDialog::ApplyZoom(double zoom, bool typing) {
  // The flag has to be set before SetZoom, so that an OnZoomChanged called from inside it sees the
  // right state. The old value is restored rather than false, which keeps an outer call's state
  // intact.
  const bool wasTyping = m_bTyping;
  m_bTyping = typing;
  m_pPreview->SetZoom(zoom, CZoomImageView::kCentreAnchor);
  m_bTyping = wasTyping;
}

// The run.

int CPreviewDialog::OnProgress(CProgressTracker* tracker) {
  // Word 0 is the dialog's address, stored by UpdatePreview for these static callbacks.
  auto* self = reinterpret_cast<CPreviewDialog*>(tracker->GetCallerWord(0));
  if (self != nullptr && self->m_pPreview != nullptr) self->m_pPreview->SetPos(tracker->GetValue());
  return 0;
}

// Empties the thread's message queue, then answers 1 to stop the run or 0 to go on. The checks
// come after the loop because the dispatched messages are what may destroy the preview or raise
// m_restart.
int CPreviewDialog::OnPoll(CProgressTracker* tracker) {
  auto* self = reinterpret_cast<CPreviewDialog*>(tracker->GetCallerWord(0));
  MSG msg;
  while (::PeekMessage(&msg, nullptr, 0, 0, PM_REMOVE)) {
    if (msg.message == WM_QUIT) {
      // Left for the loop that waits for it.
      ::PostQuitMessage(static_cast<int>(msg.wParam));
      return 1;
    }
    ::TranslateMessage(&msg);
    ::DispatchMessage(&msg);
  }
  // A dialog that went meanwhile wants no more of the run.
  if (self == nullptr || self->m_pPreview == nullptr) return 1;
  return self->m_restart.load() != 0 ? 1 : 0;
}

void CPreviewDialog::UpdatePreviewSoon() {
  if (m_running.load() != 0) {
    m_restart.exchange(1);
    return;
  }
  // One posted message covers a burst: five changes before it is handled lead to one update. If
  // posting fails the flag stays false, so the next call tries again.
  if (m_bUpdatePosted || m_hWnd == nullptr) return;
  m_bUpdatePosted = PostMessage(kUpdatePreviewMessage, 0, 0) != FALSE;
}

LRESULT CPreviewDialog::OnUpdatePreviewMessage(WPARAM, LPARAM) {
  // Left set, the flag would make UpdatePreviewSoon drop later requests.
  m_bUpdatePosted = false;
  UpdatePreview();
  return 0;
}

void CPreviewDialog::UpdatePreview() {
  if (m_running.load() != 0) {
    m_restart.exchange(1);
    return;
  }
  if (m_pSource == nullptr || !m_pSource->IsValid() || m_pPreview == nullptr) return;

  CRasterImage source;
  // The operation gets this copy and not the opener's picture. A failed copy returns before
  // m_running is set, so no state needs undoing.
  if (source.Duplicate(*m_pSource).GetCode() != 0) return;
  CRasterImage output;
  int code = 0;
  for (;;) {
    // Cleared at the start of each pass, so only requests made during this pass count against it.
    // Several of them still cause just one more pass, since the mark is 1 however often it is
    // raised.
    m_restart.exchange(0);
    m_running.exchange(1);
    output.Clear();
    // Each pass has its own tracker, so nothing of a cancelled pass carries over.
    CProgressTracker tracker;
    tracker.SetCallerWord(0, reinterpret_cast<uintptr_t>(this));
    tracker.SetProgressCallback(&CPreviewDialog::OnProgress);
    tracker.SetPollCallback(&CPreviewDialog::OnPoll);
    if (m_pPreview != nullptr) m_pPreview->OnStart();
    try {
      code = RunOperation(&tracker, &source, &output).GetCode();
    } catch (const CMException& e) {
      // A thrown CMException becomes a code like a returned one, so OnDone and the clearing of
      // m_running are still reached.
      code = e.GetCode();
    }
    if (m_pPreview != nullptr) m_pPreview->OnDone();
    // A setting that changed during the run makes its result stale, even when the
    // operation got to its end before it noticed.
    if (m_pPreview == nullptr || m_restart.load() == 0) break;
  }

  if (code == ME_SUCCESS && output.IsValid() && m_pPreview != nullptr) {
    // The preview is handed the address of m_result, a member that outlives this call; output is
    // local and would not.
    m_result.MoveFrom(output);
    m_pPreview->SetImage(&m_result);
    const double zoom = m_pPreview->GetZoom();
    // The scroll area is the zoomed picture in whole pixels, halves rounded up: 333 by 200 at 0.5
    // gives 167 by 100.
    m_pPreview->SetScrollSizes(MM_TEXT, CSize(static_cast<int>(std::lround(m_result.GetWidth() * zoom)),
                                              static_cast<int>(std::lround(m_result.GetHeight() * zoom))));
    m_pPreview->Invalidate(TRUE);
  }
  // Failed and abandoned runs pass here too. With m_running left at 1, later requests would only
  // raise a mark that no loop reads.
  m_running.exchange(0);
}
