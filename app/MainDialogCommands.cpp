// The main dialog's commands that leave the pictures alone: help, the web site, the
// flat drawing of its menus and the gallery wizard.
#include "app/MainDialog.h"

#include <string>

#include "app/GenerateSheet.h"
#include "batch/applicationmodel.h"
#include "batch/settings.h"
#include "controls/UrlOpener.h"
#include "controls/XPMenu.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/winapp.h"
#include "platform/kernel/paths.h"
#include "platform/shell/htmlhelp.h"

namespace {

// The help file's name in the program folder, and the home page.
constexpr UINT kHelpFileString = 1145;
constexpr UINT kHomePageString = 1267;

CString StringOf(UINT id) {
  CString text;
  if (!text.LoadString(id)) text.Empty();
  return text;
}

}  // namespace

// --- help and the web site ----------------------------------------------------------------

UINT CMainDialog::FocusHelpContext() const {
  HWND focus = ::GetFocus();
  if (focus == nullptr || (focus != m_hWnd && !::IsChild(m_hWnd, focus))) return 0;
  if (CWnd* help = GetDlgItem(kHelpId); help != nullptr && help->m_hWnd == focus) return 0;
  for (HWND w = focus; w != nullptr; w = ::GetParent(w)) {
    CWnd* window = CWnd::FromHandlePermanent(w);
    if (window != nullptr && window->IsKindOf(RUNTIME_CLASS(CDialog))) {
      const UINT context = static_cast<CDialog*>(window)->m_nIDHelp;
      if (context != 0) return context;
    }
    if (w == m_hWnd) break;
  }
  return 0;
}

void CMainDialog::ShowHelp(UINT context) {
  // "<program folder>/program.chm": the help viewer finds the pages beside it.
  const CString name = StringOf(kHelpFileString);
  const std::string file = gk::JoinPath(gk::ProgramFolder(), static_cast<LPCTSTR>(name));
  if (context == 0) {
    HtmlHelpA(m_hWnd, file.c_str(), HH_DISPLAY_TOPIC, 0);
  } else {
    HtmlHelpA(m_hWnd, file.c_str(), HH_HELP_CONTEXT, context);
  }
}

// A click gives the help button the focus, so it shows the contents; F1 (the same
// command) shows the page of the window the user is in.
void CMainDialog::OnHelpContents() { ShowHelp(FocusHelpContext()); }

LRESULT CMainDialog::OnCommandHelp(WPARAM, LPARAM lParam) {
  ShowHelp(lParam != 0 ? static_cast<UINT>(lParam) : FocusHelpContext());
  return 0;
}

void CMainDialog::OnWebSite() {
  const CString home = StringOf(kHomePageString);
  if (home.IsEmpty()) return;
  CUrlOpener opener;
  opener.Open(home, TRUE);
}

// --- the gallery wizard ------------------------------------------------------------------

void CMainDialog::OnGallery() {
  CApplicationModel& model = GetApplicationModel();
  // The wizard offers the templates as they are in the folder now.
  model.LoadTemplates();
  CGenerateSheet sheet(CGenerateSheet::kCaption);
  CGenericParameter* folder = model.GetWebGallerySettings().GetParameter(web_settings::kLastOutputWebDir);
  if (folder != nullptr) folder->GetString(sheet.m_directoriesPage.m_strOutputFolder);
  sheet.m_directoriesPage.m_bSeveralSelected = SelectedCount() > 1;
  if (sheet.DoModal() != IDCANCEL && folder != nullptr) folder->SetString(sheet.m_directoriesPage.m_strOutputFolder);
}

// --- menus -------------------------------------------------------------------------------

void CMainDialog::InstallMenus() {
  CXPMenu::EnableForWindow(this, true);
  auto buttonPicture = [this](int id) -> CRasterImage* {
    for (int i = 0; i < kPictureButtonCount; ++i) {
      if (kPictureButtons[i].id != id || !m_buttons[i].GetImage().IsValid()) continue;
      // The menus only read the picture; it lives as long as the button.
      return const_cast<CRasterImage*>(&m_buttons[i].GetImage());
    }
    return nullptr;
  };
  auto enter = [this](UINT command, CRasterImage* picture) {
    if (picture == nullptr) return;
    CXPMenu::SetItemImage(command, picture);
    m_menuPictureIds.push_back(command);
  };
  enter(kRotateLeftId, buttonPicture(kRotateLeftId));
  enter(kRotateRightId, buttonPicture(kRotateRightId));
  enter(kRemoveSelectedId, buttonPicture(kDeleteStyleId));
  enter(kBatchModeCommand, buttonPicture(kBatchWizardId));
  enter(kGalleryModeCommand, buttonPicture(kGalleryWizardId));
  for (const auto& [command, resource] : m_commandPictures) {
    CRasterImage& picture = m_menuPictures[command];
    if (LoadPngResource(&picture, resource).GetCode() == 0) enter(command, &picture);
  }
}

void CMainDialog::UninstallMenus() {
  for (UINT command : m_menuPictureIds) CXPMenu::SetItemImage(command, nullptr);
  m_menuPictureIds.clear();
  CXPMenu::EnableForWindow(this, false);
}

void CMainDialog::InitMenuItems(CMenu* popup, UINT index, BOOL sysMenu) {
  if (popup == nullptr) return;
  AfxUpdateMenuCommandUI(popup, this, FALSE);
  CWnd::OnInitMenuPopup(popup, index, sysMenu);
  CXPMenu::InitMenuPopup(this, popup, CXPMenu::IsEnabledForWindow(this), false);
}

void CMainDialog::OnMeasureItem(int id, LPMEASUREITEMSTRUCT item) {
  if (item != nullptr && item->CtlType == ODT_MENU) {
    CXPMenu::MeasureItem(item);
    return;
  }
  CDialog::OnMeasureItem(id, item);
}

void CMainDialog::OnDrawItem(int id, LPDRAWITEMSTRUCT item) {
  if (item != nullptr && CXPMenu::DrawItem(item, this)) return;
  CDialog::OnDrawItem(id, item);
}

LRESULT CMainDialog::OnMenuChar(UINT character, UINT flags, CMenu* menu) {
  if (menu != nullptr && CXPMenu::IsOwnerDrawMenu(menu)) return CXPMenu::MenuChar(menu, character, flags);
  return CDialog::OnMenuChar(character, flags, menu);
}
