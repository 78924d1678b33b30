#include "app/OptionsPage.h"

#include "batch/applicationmodel.h"

IMPLEMENT_DYNCREATE(COptionsPage, CPropertyPagePlus)

BEGIN_MESSAGE_MAP(COptionsPage, CPropertyPagePlus)
  ON_WM_DESTROY()
END_MESSAGE_MAP()

namespace {

CApplicationModel* g_lentModel = nullptr;

}  // namespace

CApplicationModel& COptionsPage::BoundModel() {
  return g_lentModel != nullptr ? *g_lentModel : GetApplicationModel();
}

void COptionsPage::SetModel(CApplicationModel* model) { g_lentModel = model; }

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

void COptionsPage::Notify(CChangeListener* sender) { m_pNotifier->NotifyListeners(sender); }

void COptionsPage::OnDestroy() {
  m_pNotifier->RemoveListener(this);
  m_listening = false;
  CPropertyPagePlus::OnDestroy();
}
