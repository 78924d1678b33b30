/*
 * Carries values between a page's controls and the selected template's parameters. The page events
 * call the virtual LoadControls and StoreControls, and derived pages build those from the Load and
 * Store helpers here. Each helper looks the parameter up again by name, so no pointer is kept when
 * another template gets selected. The enabled state is the link between the two halves: loading
 * disables a control that has no usable parameter, and storing skips disabled controls.
 */
#include "app/GeneratePage.h"

#include "batch/applicationmodel.h"
#include "controls/HoverButton.h"
#include "controls/NumericEditCtrl.h"
#include "platform/afx/htmlcolor.h"
#include "platform/controls/propsheetdefs.h"
#include "templates/GalleryTemplate.h"

IMPLEMENT_DYNAMIC(CGeneratePage, CPropertyPagePlus)

BEGIN_MESSAGE_MAP(CGeneratePage, CPropertyPagePlus)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

CGeneratePage::CGeneratePage() = default;

CGeneratePage::CGeneratePage(UINT templateId, UINT captionId, UINT headerTitleId, UINT headerSubTitleId)
    : CPropertyPagePlus(templateId, captionId, headerTitleId, headerSubTitleId) {}

CApplicationModel& CGeneratePage::Model() const { return m_model != nullptr ? *m_model : GetApplicationModel(); }

// The first showing loads twice, here and in OnSetActive, so a page's LoadControls must stand
// being repeated.
BOOL CGeneratePage::OnInitDialog() {
  CPropertyPagePlus::OnInitDialog();
  LoadControls();
  return TRUE;
}

BOOL CGeneratePage::OnSetActive() {
  LoadControls();
  return CPropertyPagePlus::OnSetActive();
}

// Stores before the base class is asked, so the values are written whatever it answers.
BOOL CGeneratePage::OnKillActive() {
  StoreControls();
  return CPropertyPagePlus::OnKillActive();
}

void CGeneratePage::OnDestroy() {
  // Must come before the base handler, while the child controls can still be read. A page that was
  // left earlier is stored a second time here.
  StoreControls();
  CPropertyPagePlus::OnDestroy();
}

void CGeneratePage::PostWizardButtons(DWORD buttons) {
  CWnd* sheet = GetParent();
  if (sheet != nullptr) sheet->PostMessage(PSM_SETWIZBUTTONS, 0, static_cast<LPARAM>(buttons));
}

// Both name and type have to match: a string parameter asked for as TPT_INTEGER counts as absent.
bool CGeneratePage::HasTemplateParameter(const char* name, int type) const {
  CGalleryTemplate* selected = Model().GetSelectedTemplate();
  if (selected == nullptr) return false;
  const CTemplateParameter* parameter = selected->FindParameter(name);
  return parameter != nullptr && parameter->Type == type;
}

CTemplateStringParameter* CGeneratePage::GetStringParameter(const char* name) const {
  if (!HasTemplateParameter(name, TPT_STRING)) return nullptr;
  // The check above guarantees a selected template, so it is used without a test. The cast can
  // still give null, so callers test the result.
  return dynamic_cast<CTemplateStringParameter*>(Model().GetSelectedTemplate()->FindParameter(name));
}

CTemplateIntegerParameter* CGeneratePage::GetIntegerParameter(const char* name) const {
  if (!HasTemplateParameter(name, TPT_INTEGER)) return nullptr;
  return dynamic_cast<CTemplateIntegerParameter*>(Model().GetSelectedTemplate()->FindParameter(name));
}

void CGeneratePage::LoadEditFromParameter(int id, const char* name) {
  CWnd* control = GetDlgItem(id);
  if (control == nullptr) return;
  CTemplateStringParameter* parameter = GetStringParameter(name);
  // Another template chosen meanwhile may have the parameter again.
  control->EnableWindow(parameter != nullptr);
  if (parameter != nullptr) control->SetWindowText(parameter->Value);
}

void CGeneratePage::StoreEditToParameter(int id, const char* name) {
  CWnd* control = GetDlgItem(id);
  CTemplateStringParameter* parameter = GetStringParameter(name);
  // A disabled edit may show text from a template chosen earlier; storing it would put that text
  // into the wrong place.
  if (control == nullptr || parameter == nullptr || !control->IsWindowEnabled()) return;
  control->GetWindowText(parameter->Value);
}

void CGeneratePage::LoadNumericEditFromParameter(CNumericEditCtrl& edit, int id, const char* name) {
  CTemplateIntegerParameter* parameter = GetIntegerParameter(name);
  if (parameter != nullptr && edit.CreateFromDlgItem(static_cast<UINT>(id), this, parameter->Min, parameter->Max,
                                                     parameter->Value)) {
    // The control may have been disabled under an earlier template that lacked the parameter. If
    // making the edit fails, control falls through to the disabling below.
    edit.EnableWindow(TRUE);
    return;
  }
  if (CWnd* control = GetDlgItem(id)) control->EnableWindow(FALSE);
}

void CGeneratePage::StoreNumericEditToParameter(CNumericEditCtrl& edit, const char* name) {
  CTemplateIntegerParameter* parameter = GetIntegerParameter(name);
  // Only an edit made for this parameter holds its value; a disabled placeholder does not.
  if (parameter == nullptr || edit.GetSafeHwnd() == nullptr || !edit.IsWindowEnabled()) return;
  parameter->Value = edit.GetPos();
}

void CGeneratePage::LoadColorButtonFromParameter(CColorButton& button, int id, const char* name) {
  // Later loads find the button already attached and go straight on; subclassing is tried only
  // while it has no window.
  if (button.GetSafeHwnd() == nullptr && !button.SubclassDlgItem(static_cast<UINT>(id), this)) return;
  CTemplateStringParameter* parameter = GetStringParameter(name);
  bool ok = false;
  const COLORREF colour = parameter != nullptr ? ParseHtmlColor(parameter->Value, &ok) : 0;
  // `ok` is false both for a missing parameter and for text that is no colour, so one test covers
  // the two cases.
  button.EnableWindow(ok);
  if (ok) button.SetColor(colour);
}

void CGeneratePage::StoreColorButtonToParameter(CColorButton& button, const char* name) {
  CTemplateStringParameter* parameter = GetStringParameter(name);
  // Because an unreadable colour text disabled the button at loading, that text stays in the
  // template as it was and is not replaced by the button's colour.
  if (parameter == nullptr || button.GetSafeHwnd() == nullptr || !button.IsWindowEnabled()) return;
  parameter->Value = FormatHtmlColor(button.GetColor());
}
