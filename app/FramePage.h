// CFramePage: the option page of "FrameCommand"'s frame: the mode (none, artistic with
// a texture, bevel), width, roundness, thickness, the light's angle and altitude, the
// frame colour, and for the artistic frame the texture, its relief and whether it
// keeps its own colours.
//
// "Параметры..." opens the texture picker: the textures of the program's Textures
// folder (the first cell is "no texture") under a CTextureDialog with the texture's
// placement. The light angle is one setting with the shadow's direction: an edit of
// it writes "ShadowCommand"'s angle too, and showing the page writes it again from
// the frame's angle, since the shadow page may have changed it meanwhile.
#pragma once

#include <memory>

#include "app/OptionsPage.h"
#include "controls/HoverButton.h"
#include "controls/NumericEditCtrl.h"
#include "controls/ThumbnailPopup.h"

class CFramePage : public COptionsPage {
 public:
  static constexpr UINT IDD = 111;
  static constexpr int kNoneId = 1104;
  static constexpr int kArtisticId = 1105;
  static constexpr int kBevelId = 1106;
  static constexpr int kWidthId = 1069;
  static constexpr int kRoundnessId = 1070;
  static constexpr int kThicknessId = 1071;
  static constexpr int kLightAngleId = 1074;
  static constexpr int kLightAltitudeId = 1076;
  static constexpr int kColorId = 1045;
  static constexpr int kTextureGroupId = 1107;
  static constexpr int kTextureButtonId = 1004;
  static constexpr int kStrengthLabelId = 1108;
  static constexpr int kStrengthId = 1144;
  static constexpr int kKeepColourId = 1092;
  static constexpr int kEditCount = 6;
  static constexpr UINT kPickerViewId = 888;
  // The colour popup's texts in the string table.
  static constexpr UINT kScreenPickTextId = 1184;
  static constexpr UINT kMoreColorsTextId = 1187;

  CFramePage();
  ~CFramePage() override;

  BOOL OnInitDialog() override;
  int OnChanged() override;

  // The edits in the order 1069, 1070, 1071, 1074, 1076, 1144.
  CNumericEditCtrl& Edit(int i) { return m_edits[i]; }
  CColorButton& ColorButton() { return m_colorButton; }
  // The open texture picker (or the last one), null before the first opening.
  CThumbnailPickerWnd* Picker() const { return m_picker.get(); }

 protected:
  void EnableByMode(int mode);
  void OpenTexturePicker();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnEditChange();
  afx_msg void OnModeClicked(UINT id);
  afx_msg void OnKeepColourClicked();
  afx_msg void OnColorClicked();
  afx_msg LRESULT OnColorChosen(WPARAM wParam, LPARAM lParam);
  afx_msg void OnTextureClicked();
  afx_msg void OnShowWindow(BOOL show, UINT status);
  afx_msg void OnDestroy();

  CNumericEditCtrl m_edits[kEditCount];
  CColorButton m_colorButton;
  std::unique_ptr<CThumbnailPickerWnd> m_picker;

  DECLARE_MESSAGE_MAP()
};
