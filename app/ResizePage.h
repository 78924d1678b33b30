// CResizePage: the option page of "ResizeCommand": whether pictures are resized, the
// mode, the target width and height, the percentage and sharpening.
//
// Which size edits are enabled follows the mode (width and height for the fitting and
// cropping modes, only the height or only the width for the two one-sided modes, only
// the percentage for the percentage mode), and nothing but the enable box is enabled
// while resizing is off. A mode or enable change refreshes the page itself too; the
// other edits leave the page alone and reach the preview and the other listeners.
#pragma once

#include "app/OptionsPage.h"
#include "controls/NumericEditCtrl.h"
#include "platform/afx/listctrls.h"

class CResizePage : public COptionsPage {
 public:
  static constexpr UINT IDD = 107;
  static constexpr int kWidthId = 1019;
  static constexpr int kHeightId = 1020;
  static constexpr int kPercentsId = 1057;
  static constexpr int kModeId = 1034;
  static constexpr int kEnableId = 1082;
  static constexpr int kSharpenId = 1116;
  static constexpr int kModeCount = 8;

  CResizePage();

  BOOL OnInitDialog() override;
  int OnChanged() override;

  CNumericEditCtrl& WidthEdit() { return m_widthEdit; }
  CNumericEditCtrl& HeightEdit() { return m_heightEdit; }
  CNumericEditCtrl& PercentsEdit() { return m_percentsEdit; }

 protected:
  afx_msg void OnWidthChange();
  afx_msg void OnHeightChange();
  afx_msg void OnPercentsChange();
  afx_msg void OnModeChange();
  afx_msg void OnEnableClicked();
  afx_msg void OnSharpenClicked();
  // Writes an edit's position into `index` when it differs from `kept`.
  void StoreEdit(CNumericEditCtrl& edit, int index, int& kept);

  int m_width = 0;
  int m_height = 0;
  int m_percents = 0;
  int m_mode = 0;
  CNumericEditCtrl m_widthEdit;
  CNumericEditCtrl m_heightEdit;
  CNumericEditCtrl m_percentsEdit;
  CComboBox m_modeBox;
  CButton m_enableBox;
  CButton m_sharpenBox;

  DECLARE_MESSAGE_MAP()
};
