/*
 * Keeps a JPEG quality and mode in step with an edit, a slider and radio buttons, and shows what
 * they do to the preview picture. The control handlers bring a change into m_nQuality or m_nMode
 * and ask for a new preview. RunOperation makes it by writing the picture as JPEG into memory and
 * reading it back. Because the members change while the dialog is open, OnInitDialog remembers the
 * opening values and OnCancel restores them.
 */
#include "app/JpegOptionsDialog.h"

#include <algorithm>
#include <cstdio>

#include "batch/commands/loadsavecommands.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressTracker.h"
#include "platform/controls/trackbar.h"
#include "platform/user/notify.h"

// 1536 bytes give "1.5 KB" and 1572864 give "1.50 MB". Just below the limit, 1048575 bytes round
// to "1024.0 KB".
CString FormatJpegSizeText(unsigned long long bytes) {
  char size[64];
  if (bytes >= 1048576ULL) {
    snprintf(size, sizeof size, "%.2f MB", static_cast<double>(bytes) / 1048576.0);
  } else {
    snprintf(size, sizeof size, "%.1f KB", static_cast<double>(bytes) / 1024.0);
  }
  return CString("Размер: ") + size;
}

BEGIN_MESSAGE_MAP(CJpegOptionsDialog, CPreviewDialog)
  ON_EN_CHANGE(CJpegOptionsDialog::kQualityEditId, OnQualityChanged)
  ON_NOTIFY(NM_RELEASEDCAPTURE, CJpegOptionsDialog::kQualitySliderId, OnSliderReleased)
  ON_WM_HSCROLL()
  ON_CONTROL_RANGE(BN_CLICKED, CJpegOptionsDialog::kFirstModeId, CJpegOptionsDialog::kLastModeId, OnModeClicked)
END_MESSAGE_MAP()

CJpegOptionsDialog::CJpegOptionsDialog(CWnd* parent)
    : CPreviewDialog(IDD, kPreviewId, kInfoId, kZoomInId, kZoomOutId, kZoomComboId, parent) {}

BOOL CJpegOptionsDialog::OnInitDialog() {
  CPreviewDialog::OnInitDialog();
  // Taken before the controls are filled, because their change handlers write to the members.
  m_nOpenedQuality = m_nQuality;
  m_nOpenedMode = m_nMode;
  m_qualityEdit.CreateFromDlgItem(kQualityEditId, this, 0, 100, m_nQuality);
  SendDlgItemMessage(kQualitySliderId, TBM_SETRANGE, FALSE, MAKELONG(0, 100));
  SendDlgItemMessage(kQualitySliderId, TBM_SETPOS, TRUE, m_nQuality);
  // Mode 2 checks button 1114. A mode outside 0 to 3 would name some other control, so no button
  // is checked and m_nMode keeps its value until the user picks one.
  if (m_nMode >= 0 && m_nMode <= 3) CheckRadioButton(kFirstModeId, kLastModeId, kFirstModeId + m_nMode);
  UpdatePreview();
  return TRUE;
}

void CJpegOptionsDialog::OnCancel() {
  m_nQuality = m_nOpenedQuality;
  m_nMode = m_nOpenedMode;
  CPreviewDialog::OnCancel();
}

void CJpegOptionsDialog::OnQualityChanged() {
  // A change reported before the edit is attached is ignored; there is no number to read yet.
  if (m_qualityEdit.m_hWnd == nullptr) return;
  m_nQuality = m_qualityEdit.GetPos();
  SendDlgItemMessage(kQualitySliderId, TBM_SETPOS, TRUE, m_nQuality);
  // Not from inside the control's change: a digit typed during the run must reach it.
  UpdatePreviewSoon();
}

void CJpegOptionsDialog::OnSliderReleased(NMHDR*, LRESULT* result) {
  TakeSliderQuality();
  *result = 0;
}

void CJpegOptionsDialog::TakeSliderQuality() {
  const int position = static_cast<int>(SendDlgItemMessage(kQualitySliderId, TBM_GETPOS, 0, 0));
  // A thumb released where it started costs no new compression.
  if (position == m_nQuality) return;
  m_nQuality = position;
  m_qualityEdit.SetPos(m_nQuality, false);
  UpdatePreview();
}

void CJpegOptionsDialog::OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar) {
  // WM_HSCROLL also arrives for other bars, with a null pointer for a window's own scroll bar, so
  // only messages from the quality slider may touch the edit.
  CWnd* slider = GetDlgItem(kQualitySliderId);
  if (slider != nullptr && scrollBar != nullptr && scrollBar->m_hWnd == slider->m_hWnd &&
      m_qualityEdit.m_hWnd != nullptr) {
    m_qualityEdit.SetPos(static_cast<int>(slider->SendMessage(TBM_GETPOS, 0, 0)), false);
    // A key moved the thumb: no release follows, so the quality follows now.
    if (code == TB_ENDTRACK && ::GetCapture() != slider->m_hWnd) TakeSliderQuality();
  }
  CPreviewDialog::OnHScroll(code, pos, scrollBar);
}

void CJpegOptionsDialog::OnModeClicked(UINT) {
  const int checked = GetCheckedRadioButton(kFirstModeId, kLastModeId);
  if (checked == 0) return;
  // The reverse of the step in OnInitDialog: button 1114 gives mode 2.
  m_nMode = checked - static_cast<int>(kFirstModeId);
  UpdatePreview();
}

CErrorResult CJpegOptionsDialog::RunOperation(CProgressTracker* tracker, CRasterImage* source, CRasterImage* output) {
  const CJpegSaveOptions options = SaveCommand::JpegOptionsFor(m_nQuality, m_nMode);
  CMemoryImageStream stream;
  CProgressTracker steps(tracker);
  // One step for writing the JPEG and one for reading it back, so both share the caller's
  // progress.
  steps.SetStepCount(2);
  CErrorResult written = WriteJpeg(&steps, &stream, source, &options);
  if (written.GetCode() != 0) return written;
  // Opened only to ask for the size, and closed again before ReadJpeg is given the stream.
  stream.Open(IMAGE_STREAM_READ);
  const unsigned long long size = stream.GetSize();
  stream.Close();
  CErrorResult read = ReadJpeg(&steps, &stream, output);
  // Size and text change only when both steps succeeded; after a failure they still describe the
  // last good result.
  if (read.GetCode() == 0) {
    m_nCompressedSize = size;
    SetDlgItemText(kSizeTextId, FormatJpegSizeText(size));
  }
  return read;
}
