// CMaskPage: the option page of "FrameCommand"'s mask: whether a mask from the
// program's Masks folder shapes the frame, which one (chosen in a drop-down grid of
// mask thumbnails and shown in a small preview on the page), whether it cuts the inner
// or the outer frame (only for the artistic frame), and whether each picture gets a
// randomly mirrored or turned copy of it.
//
// The page shares "FrameCommand" with the frame page: each refreshes when the other
// edits, so the inner/outer choice follows the frame mode.
#pragma once

#include <memory>

#include "app/OptionsPage.h"
#include "imaging/core/RasterImage.h"

class CPreviewWnd;

class CMaskPage : public COptionsPage {
 public:
  static constexpr UINT IDD = 106;
  static constexpr int kEnableId = 1052;
  static constexpr int kLoadId = 1054;
  static constexpr int kPreviewId = 1053;
  static constexpr int kInnerId = 1131;
  static constexpr int kOuterId = 1132;
  static constexpr int kRandomId = 1218;
  static constexpr UINT kPopupViewId = 888;
  // The popup's cells: masks are white on black.
  static constexpr COLORREF kCellColour = 0;
  static constexpr COLORREF kSelectedCellColour = 0x804040;

  CMaskPage();
  ~CMaskPage() override;

  BOOL OnInitDialog() override;
  int OnChanged() override;

  // The mask preview; null before the page is made or when it could not be.
  CPreviewWnd* Preview() const { return m_pPreview; }
  // Shows the mask file `path` ("{APP_PATH}" expanded) in the preview; false, with the
  // preview unchanged, for an empty path or a file that cannot be read.
  bool ShowMask(const CString& path);

 protected:
  void EnableRadios();
  void ClearMask();
  void OpenMaskPopup();
  CString ExpandedMaskPath();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnEnableClicked();
  afx_msg void OnLoadClicked();
  afx_msg void OnInnerClicked();
  afx_msg void OnOuterClicked();
  afx_msg void OnRandomClicked();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnDestroy();

  CPreviewWnd* m_pPreview = nullptr;  // deletes itself with its window
  std::unique_ptr<CRasterImage> m_mask;

  DECLARE_MESSAGE_MAP()
};
