// CTextureDialog: dialog 112, the texture properties shown above the texture
// thumbnails inside the frame page's texture picker: angle, scale, the two offsets and
// the opacity of "FrameCommand"'s texture, a reset and a close button.
//
// The dialog looks the list up by name on every use, writes every edit straight into
// it and notifies with no sender, so the frame page and the preview follow. Choosing a
// thumbnail in the picker stores its path (the program folder written "{APP_PATH}";
// the no-texture entry an empty name); a double click or "Готово" closes the picker.
// The picker deletes the dialog with its own window.
#pragma once

#include "controls/NumericEditCtrl.h"
#include "platform/afx/dialog.h"

class CApplicationModel;
class CParameterList;
class CThumbnailProvider;

class CTextureDialog : public CDialog {
 public:
  static constexpr UINT IDD = 112;
  static constexpr int kAngleId = 1038;
  static constexpr int kScaleId = 1061;
  static constexpr int kOffsetXId = 1063;
  static constexpr int kOffsetYId = 1027;
  static constexpr int kOpacityId = 1031;
  static constexpr int kResetId = 1044;
  static constexpr int kDoneId = 1005;
  static constexpr int kEditCount = 5;

  // `textures` is the list the picker shows (the model's texture list).
  CTextureDialog(CApplicationModel& model, CThumbnailProvider& textures);

  BOOL OnInitDialog() override;
  CNumericEditCtrl& Edit(int i) { return m_edits[i]; }

 protected:
  CParameterList& FrameParameters();
  // Writes the five positions and notifies.
  void StoreEdits();
  void Close();

  LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
  afx_msg void OnEditChange();
  afx_msg void OnReset();
  afx_msg void OnDone();
  // Enter and Esc in the dialog: no modal loop to end.
  void OnOK() override {}
  void OnCancel() override {}

  CApplicationModel& m_model;
  CThumbnailProvider& m_textures;
  CNumericEditCtrl m_edits[kEditCount];

  DECLARE_MESSAGE_MAP()
};
