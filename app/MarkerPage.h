// CMarkerPage: the option page of "MarkerCommand": whether a marker picture (a logo)
// is blended onto every picture, its file, its place in a 3 x 3 choice of picture
// buttons, its offsets, opacity and size.
//
// The offsets the page takes are narrower than the command's (kOffsetLimit either
// way). The file box stores what is typed, with the program folder written as
// "{APP_PATH}", and rebuilds the preview only once the text names an existing file;
// "..." chooses the file with the open-file dialog.
#pragma once

#include "app/OptionsPage.h"
#include "controls/HoverButton.h"
#include "controls/NumericEditCtrl.h"
#include "platform/afx/ctrlwrappers.h"

class CMarkerPage : public COptionsPage {
 public:
  static constexpr UINT IDD = 103;
  static constexpr int kEnableId = 1080;
  static constexpr int kHorizontalOffsetId = 1060;
  static constexpr int kVerticalOffsetId = 1077;
  static constexpr int kOpacityId = 1022;
  static constexpr int kSizeId = 1078;
  static constexpr int kFileId = 1075;
  static constexpr int kBrowseId = 1043;
  static constexpr int kOffsetLimit = 200;
  static constexpr int kPlacementCount = 9;
  // The placement buttons and their pictures, in MarkerPlacement order.
  static constexpr int kPlacementIds[kPlacementCount] = {1079, 1085, 1091, 1081, 1087, 1094, 1083, 1089, 1097};
  static constexpr int kPlacementPictures[kPlacementCount] = {163, 164, 165, 172, 167, 168, 169, 170, 171};

  CMarkerPage();

  BOOL OnInitDialog() override;
  int OnChanged() override;

  CNumericEditCtrl& OffsetXEdit() { return m_offsetXEdit; }
  CNumericEditCtrl& OffsetYEdit() { return m_offsetYEdit; }
  CNumericEditCtrl& OpacityEdit() { return m_opacityEdit; }
  CNumericEditCtrl& SizeEdit() { return m_sizeEdit; }
  CPngButton& PlacementButton(int placement) { return m_placements[placement]; }

 protected:
  // Asks for the marker file with the open-file dialog; false when cancelled.
  virtual bool ChooseMarkerFile(CString& path);

  afx_msg void OnEnableClicked();
  afx_msg void OnPlacementClicked(UINT id);
  afx_msg void OnOffsetXChange();
  afx_msg void OnOffsetYChange();
  afx_msg void OnOpacityChange();
  afx_msg void OnSizeChange();
  afx_msg void OnFileChange();
  afx_msg void OnBrowse();
  void StoreEdit(CNumericEditCtrl& edit, int index);
  void CheckPlacement(int placement);

  CNumericEditCtrl m_offsetXEdit;
  CNumericEditCtrl m_offsetYEdit;
  CNumericEditCtrl m_opacityEdit;
  CNumericEditCtrl m_sizeEdit;
  CPngButton m_placements[kPlacementCount];

  DECLARE_MESSAGE_MAP()
};
