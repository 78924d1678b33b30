#include "app/MainApp.h"

#include "app/MainDialog.h"
#include "batch/jobrunner.h"
#include "imaging/core/LibraryTables.h"
#include "platform/controls/commctrl.h"

BEGIN_MESSAGE_MAP(CMainApp, CWinApp)
  ON_COMMAND(kHelpCommand, OnHelp)
END_MESSAGE_MAP()

CMainApp::CMainApp() : CWinApp(nullptr) {}

BOOL CMainApp::InitInstance() {
  InitCommonControls();
  Enable3dControls();
  InitImageLibrary();
  // The runner's relay window belongs to this thread: made before any window starts a job.
  CJobRunner::Instance();
  {
    CMainDialog dialog;
    m_pMainWnd = &dialog;
    dialog.DoModal();
    m_pMainWnd = nullptr;
  }
  // The main window's end posted the end of the program: its code is the exit code.
  ::PeekMessage(&m_msgCur, nullptr, WM_QUIT, WM_QUIT, PM_REMOVE);
  return FALSE;
}

int CMainApp::ExitInstance() {
  // A worker left running by a stop still reads the tables: they stay then.
  if (CJobRunner::Instance().GetStragglerCount() == 0) ExitImageLibrary();
  return CWinApp::ExitInstance();
}

void CMainApp::OnHelp() {
  if (CWnd* main = AfxGetMainWnd()) main->SendMessage(WM_COMMAND, CMainDialog::kHelpId, 0);
}
