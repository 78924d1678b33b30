// The save-preset dialog: dialog 110 "Сохранить стиль", asking for the name under
// which the settings of every command are saved as a style (a preset file of the
// Styles folder).
//
// OK takes the name as typed, trimmed, with ".gkst" added unless it ends in exactly
// that, and refuses (string 1098, the dialog stays open) a name the batch engine
// refuses: an empty one, one with '/', '\' or a control character, "." and "..".
// When the style exists, string 1096 asks whether to replace it; No keeps the dialog
// open with the name in the edit.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/dialog.h"

class CSavePresetDialog : public CDialog {
 public:
  enum { IDD = 110 };
  static constexpr int kNameEdit = 1056;
  static constexpr UINT kReplacePrompt = 1096;
  static constexpr UINT kBadNamePrompt = 1098;

  explicit CSavePresetDialog(CWnd* parent = nullptr);

  // The file name, extension included: the result after IDOK.
  CString m_fileName;

 protected:
  void OnOK() override;
};

// The batch engine's question for a preset name (CWindowHooks::AskPresetName): the
// dialog over the main window; IDOK with the file name, or IDCANCEL.
int AskPresetNameWithDialog(CString& fileName);
