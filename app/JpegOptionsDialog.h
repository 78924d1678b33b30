// CJpegOptionsDialog: dialog 113, the JPEG quality (a numeric edit and a slider) and
// mode (standard, optimised, progressive; lossless stays hidden) with a preview of the
// picture as it looks after compression and the size of the compressed file.
//
// The opener sets the source picture, m_nQuality and m_nMode before DoModal and reads
// them after IDOK; Cancel gives them back as they were. The size shown is the size of
// the file a JPEG save with the same quality and mode writes (SaveCommand::JpegOptionsFor).
#pragma once

#include "app/PreviewDialog.h"
#include "controls/NumericEditCtrl.h"
#include "imaging/core/JpegCodec.h"

// "Размер: " and the size: "%.2f MB" from 1048576 bytes on, else "%.1f KB".
CString FormatJpegSizeText(unsigned long long bytes);

class CJpegOptionsDialog : public CPreviewDialog {
 public:
  enum { IDD = 113 };
  // The controls of the dialog.
  static constexpr UINT kPreviewId = 1000;
  static constexpr UINT kQualityEditId = 1040;
  static constexpr UINT kQualitySliderId = 1109;
  static constexpr UINT kSizeTextId = 1110;
  static constexpr UINT kInfoId = 1111;
  static constexpr UINT kFirstModeId = 1112;  // 1112 to 1115: modes 0 to 3
  static constexpr UINT kLastModeId = 1115;
  static constexpr UINT kZoomOutId = 1006;
  static constexpr UINT kZoomInId = 1008;
  static constexpr UINT kZoomComboId = 1188;

  explicit CJpegOptionsDialog(CWnd* parent = nullptr);

  BOOL OnInitDialog() override;
  CErrorResult RunOperation(CProgressTracker* tracker, CRasterImage* source, CRasterImage* output) override;
  // Gives quality and mode back as the opener set them.
  void OnCancel() override;

  int m_nQuality = 100;  // 0 to 100
  int m_nMode = 0;

  CNumericEditCtrl& QualityEdit() { return m_qualityEdit; }
  // The compressed size of the picture shown; 0 before the first result.
  unsigned long long GetCompressedSize() const { return m_nCompressedSize; }

 protected:
  afx_msg void OnQualityChanged();
  afx_msg void OnSliderReleased(NMHDR* header, LRESULT* result);
  afx_msg void OnHScroll(UINT code, UINT pos, CScrollBar* scrollBar);
  afx_msg void OnModeClicked(UINT id);
  // Quality = the slider's position, and the preview again, when they differ.
  void TakeSliderQuality();
  DECLARE_MESSAGE_MAP()

  CNumericEditCtrl m_qualityEdit;
  int m_nOpenedQuality = 100;
  int m_nOpenedMode = 0;
  unsigned long long m_nCompressedSize = 0;
};
