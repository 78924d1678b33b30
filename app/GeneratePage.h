// CGeneratePage: the page base of the gallery wizard and of the start-up wizard's
// second page. A property page with a header picture that fills its controls each
// time it is shown (LoadControls) and writes them back each time it is left and when
// its window goes, also when the sheet is cancelled (StoreControls).
//
// The binding operations tie edits, numeric edits and colour buttons to the selected
// gallery template's parameters by name (colours are string parameters holding HTML
// colour text, "#RRGGBB"). A control whose parameter the template lacks (or
// has with another type) is disabled and left alone; nothing is reported. A numeric
// edit is made again over its control at every load, with the parameter's range and
// value, so each activation starts from what the template holds.
#pragma once

#include "app/PropertyPagePlus.h"
#include "platform/afx/msgmap.h"

class CApplicationModel;
class CColorButton;
class CNumericEditCtrl;
class CTemplateIntegerParameter;
class CTemplateStringParameter;

class CGeneratePage : public CPropertyPagePlus {
  DECLARE_DYNAMIC(CGeneratePage)

 public:
  CGeneratePage();
  CGeneratePage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId);

  virtual void LoadControls() {}
  virtual void StoreControls() {}

  BOOL OnInitDialog() override;
  BOOL OnSetActive() override;
  BOOL OnKillActive() override;

  // The model whose templates and settings the page edits; null (the default) means
  // the program's one model.
  void SetModel(CApplicationModel* model) { m_model = model; }
  CApplicationModel& Model() const;

  // A template is selected and has a parameter `name` of `type` (TPT_INTEGER,
  // TPT_STRING).
  bool HasTemplateParameter(const char* name, int type) const;
  CTemplateStringParameter* GetStringParameter(const char* name) const;
  CTemplateIntegerParameter* GetIntegerParameter(const char* name) const;

  void LoadEditFromParameter(int id, const char* name);
  void StoreEditToParameter(int id, const char* name);
  void LoadNumericEditFromParameter(CNumericEditCtrl& edit, int id, const char* name);
  void StoreNumericEditToParameter(CNumericEditCtrl& edit, const char* name);
  // The button is subclassed over control `id` at its first load. A value that is no
  // colour text disables it like a missing parameter.
  void LoadColorButtonFromParameter(CColorButton& button, int id, const char* name);
  void StoreColorButtonToParameter(CColorButton& button, const char* name);

 protected:
  // The sheet's wizard buttons (PSWIZB_ bits), posted so they follow the activation.
  void PostWizardButtons(DWORD buttons);

  afx_msg void OnDestroy();
  DECLARE_MESSAGE_MAP()

 private:
  CApplicationModel* m_model = nullptr;
};
