// CShadowPage: the option page of "ShadowCommand": whether pictures cast a drop
// shadow, its direction, distance, sharpness and strength. The direction is one
// setting with the frame's light angle: an edit of it writes the frame's angle too,
// and showing the page takes the frame's angle again, since the frame page may have
// changed it meanwhile.
//
// CBackgroundPage: the colour onto which "FlattenCommand" lays transparent pictures,
// chosen in the colour popup, or keeping the transparency.
#pragma once

#include "app/OptionsPage.h"
#include "controls/HoverButton.h"
#include "controls/NumericEditCtrl.h"

class CShadowPage : public COptionsPage {
 public:
  static constexpr UINT IDD = 105;
  static constexpr int kEnableId = 1068;
  static constexpr int kAngleId = 1030;
  static constexpr int kDistanceId = 1033;
  static constexpr int kFocusId = 1023;
  static constexpr int kIntensityId = 1024;
  static constexpr int kEditCount = 4;

  CShadowPage();

  BOOL OnInitDialog() override;
  int OnChanged() override;

  // The edits in the order 1030, 1033, 1023, 1024.
  CNumericEditCtrl& Edit(int i) { return m_edits[i]; }

 protected:
  void EnableEdits(bool enabled);

  afx_msg void OnEditChange();
  afx_msg void OnEnableClicked();
  afx_msg void OnShowWindow(BOOL show, UINT status);

  CNumericEditCtrl m_edits[kEditCount];

  DECLARE_MESSAGE_MAP()
};

class CBackgroundPage : public COptionsPage {
 public:
  static constexpr UINT IDD = 104;
  static constexpr int kColorId = 1046;
  static constexpr int kTransparentId = 1132;

  CBackgroundPage();

  BOOL OnInitDialog() override;
  int OnChanged() override;

  CColorButton& ColorButton() { return m_colorButton; }

 protected:
  CParameterList& FlattenParameters();

  afx_msg void OnColorClicked();
  afx_msg LRESULT OnColorChosen(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTransparentClicked();

  CColorButton m_colorButton;

  DECLARE_MESSAGE_MAP()
};
