// CNamingPage: the first step of the batch wizard: the naming rules of the output
// files (a prefix or suffix text, a running number with its start and width, the
// source name dropped), kept in ApplicationSettings, with an example name.
//
// The example is the name the batch engine gives the first picture of a run whose
// source is called m_strExampleSource ("image"), with the JPEG extension, computed by
// the engine's own naming (CApplicationModel::MakeOutputName), so it never differs
// from what a run writes.
//
// The page loads its controls once, when its window is made, and neither refreshes on
// change notifications nor sends any: nothing else shows the naming rules.
#pragma once

#include "app/OptionsPage.h"
#include "controls/NumericEditCtrl.h"
#include "platform/afx/listctrls.h"

class CNamingPage : public COptionsPage {
 public:
  static constexpr UINT IDD = 109;
  static constexpr int kAffixUsageId = 1128;
  static constexpr int kAffixModeId = 1035;
  static constexpr int kAffixTextId = 1073;
  static constexpr int kNumberingId = 1130;
  static constexpr int kStartId = 1025;
  static constexpr int kWidthId = 1059;
  static constexpr int kIgnoreNameId = 1143;
  static constexpr int kExampleId = 1122;
  static constexpr int kCaptionId = 1223;
  static constexpr int kHeaderTitleId = 1206;
  static constexpr int kHeaderSubTitleId = 1208;
  static constexpr int kHeaderPictureId = 224;

  CNamingPage();

  int GetHeaderPictureID() override { return kHeaderPictureId; }
  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;

  // The example name the page shows.
  CString MakeExampleName();

  CNumericEditCtrl& StartEdit() { return m_startEdit; }
  CNumericEditCtrl& WidthEdit() { return m_widthEdit; }

  // The source name the example stands for.
  CString m_strExampleSource = "image";

 protected:
  void Load();
  void UpdateExample();
  void EnableAffix();
  void EnableNumbering();

  afx_msg void OnPaint();
  afx_msg void OnAffixUsageClicked();
  afx_msg void OnAffixModeChange();
  afx_msg void OnAffixTextChange();
  afx_msg void OnNumberingClicked();
  afx_msg void OnStartChange();
  afx_msg void OnWidthChange();
  afx_msg void OnIgnoreNameClicked();

  CNumericEditCtrl m_startEdit;
  CNumericEditCtrl m_widthEdit;
  CButton m_affixUsageBox;
  CComboBox m_affixModeBox;
  CButton m_numberingBox;
  CButton m_ignoreNameBox;

  // What the page last loaded or wrote.
  bool m_affixUsed = false;
  int m_affixMode = 0;  // 0 prefix, 1 suffix
  CString m_affixText;
  bool m_numbered = false;
  int m_start = 0;
  int m_width = 0;
  bool m_ignoreName = false;
  bool m_loading = false;

  DECLARE_MESSAGE_MAP()
};
