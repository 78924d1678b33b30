/*
 * Connects a page to its parameter list and to the notifier that announces changes in it. The
 * constructor fixes the model and notifier for the page's lifetime, while the list is looked up
 * again on each access. Reads and writes go through the typed helpers, which tolerate a missing
 * parameter. Registration as a listener follows the window: OnInitDialog adds the page, and
 * OnDestroy or, failing that, the destructor takes it out.
 */
#include "app/OptionsPage.h"

#include "batch/applicationmodel.h"
#include "controls/NumericEditCtrl.h"

IMPLEMENT_DYNCREATE(COptionsPage, CPropertyPagePlus)

BEGIN_MESSAGE_MAP(COptionsPage, CPropertyPagePlus)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

// Not owned: the lender must keep the model alive as long as pages bound to it exist.
CApplicationModel* g_lentModel = nullptr;

}  // namespace

CApplicationModel& COptionsPage::BoundModel() {
  return g_lentModel != nullptr ? *g_lentModel : GetApplicationModel();
}

// Pages already made keep their model, since they copied the pointer when constructed.
void COptionsPage::SetModel(CApplicationModel* model) { g_lentModel = model; }

// m_pNotifier is derived from m_pModel, so the model must stay declared first in the class:
// members are initialised in declaration order.
COptionsPage::COptionsPage() : m_pModel(&BoundModel()), m_pNotifier(&m_pModel->GetParameterStore()) {}

COptionsPage::COptionsPage(UINT templateId, LPCTSTR commandName, UINT captionId, UINT headerTitleId,
                           UINT headerSubTitleId)
    : CPropertyPagePlus(templateId, captionId, headerTitleId, headerSubTitleId),
      m_strCommandName(commandName != nullptr ? commandName : ""),
      m_pModel(&BoundModel()),
      m_pNotifier(&m_pModel->GetParameterStore()) {}

COptionsPage::~COptionsPage() {
  // A page destroyed with its window still up must not stay behind in the notifier.
  if (m_listening) m_pNotifier->RemoveListener(this);
}

CParameterList& COptionsPage::GetParameterList() {
  if (m_strCommandName.IsEmpty()) return m_pModel->GetApplicationSettings();
  return m_pModel->GetCommandParameters(m_strCommandName.GetString());
}

BOOL COptionsPage::OnInitDialog() {
  CPropertyPagePlus::OnInitDialog();
  m_pNotifier->AddListener(this);
  m_listening = true;
  return TRUE;
}

int COptionsPage::OnChanged() { return 0; }

int COptionsPage::GetInt(int index) {
  int value = 0;
  // The value is preset because a missing parameter never touches it.
  if (const CGenericParameter* parameter = GetParameterList().GetParameter(index)) parameter->GetInt(value);
  return value;
}

bool COptionsPage::GetBool(int index) {
  bool value = false;
  if (const CGenericParameter* parameter = GetParameterList().GetParameter(index)) parameter->GetBool(value);
  return value;
}

CString COptionsPage::GetString(int index) {
  CString value;
  if (const CGenericParameter* parameter = GetParameterList().GetParameter(index)) parameter->GetString(value);
  return value;
}

void COptionsPage::SetInt(int index, int value) {
  if (CGenericParameter* parameter = GetParameterList().GetParameter(index)) parameter->SetInt(value);
}

void COptionsPage::SetBool(int index, bool value) {
  // The second argument turns persistence on for each boolean edit.
  if (CGenericParameter* parameter = GetParameterList().GetParameter(index)) parameter->SetBool(value, true);
}

void COptionsPage::SetString(int index, const CString& value) {
  if (CGenericParameter* parameter = GetParameterList().GetParameter(index)) parameter->SetString(value);
}

bool COptionsPage::GetIntRange(int index, int* minimum, int* maximum) {
  // The cast gives null both for a missing parameter and for one of another kind, so a single test
  // covers both.
  const auto* integer = dynamic_cast<const CIntegerParameter*>(GetParameterList().GetParameter(index));
  if (integer == nullptr) return false;
  *minimum = integer->GetMinimum();
  *maximum = integer->GetMaximum();
  return true;
}

bool COptionsPage::StoreEditPosition(const CNumericEditCtrl& edit, int index, int& kept) {
  const int position = edit.GetPos();
  if (position == kept) return false;
  // The kept value is updated before the write, so a repeated notification for the same number
  // finds nothing to do. With kept at 5 and the edit at 7, the first call writes 7 and returns
  // true, the next returns false.
  kept = position;
  SetInt(index, position);
  return true;
}

void COptionsPage::Notify(CChangeListener* sender) { m_pNotifier->NotifyListeners(sender); }

void COptionsPage::OnDestroy() {
  m_pNotifier->RemoveListener(this);
  // Clearing the flag keeps the destructor from removing the listener a second time.
  m_listening = false;
  CPropertyPagePlus::OnDestroy();
}
