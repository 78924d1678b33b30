// CWinApp: the one application object of the process, and the class library's
// process-wide calls around it.
//
// The application is a global object; its constructor makes it the application of
// the process and the CWinThread of the thread constructing it. AfxWinMain runs it:
// InitApplication, InitInstance, then Run (the message loop) when InitInstance answers
// TRUE, else ExitInstance; it answers the exit code. While it runs, message boxes are
// dialogs (platform/dialogs/messageboxdialog.h) unless a handler was installed before.
//
// The profile (GetProfileInt, ...) is the profile file "<application name>.ini" in the
// configuration folder (platform/shell/profile.h) until SetRegistryKey is called;
// from then on it is kept in the registry under
// HKEY_CURRENT_USER\Software\<registry key>\<application name>\<section>.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/afx/thread.h"
#include "platform/afx/wnd.h"
#include "platform/user/messagebox.h"

class CWinApp : public CWinThread {
  DECLARE_DYNAMIC(CWinApp)

 public:
  explicit CWinApp(LPCTSTR appName = nullptr);  // null: the program's title
  ~CWinApp() override;

  LPCTSTR m_pszAppName = nullptr;
  LPCTSTR m_pszRegistryKey = nullptr;
  LPCTSTR m_pszProfileName = nullptr;
  HINSTANCE m_hInstance = nullptr;
  LPTSTR m_lpCmdLine = nullptr;
  int m_nCmdShow = 1;  // SW_SHOWNORMAL

  virtual BOOL InitApplication();
  BOOL InitInstance() override;  // TRUE
  int Run() override;
  BOOL OnIdle(LONG count) override;
  int ExitInstance() override;

  // Kept for the programs that ask for it; controls are always drawn in 3-D here.
  BOOL Enable3dControls() { return TRUE; }

  void SetRegistryKey(LPCTSTR key);
  void SetRegistryKey(UINT stringId);
  UINT GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue);
  BOOL WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value);
  CString GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue = nullptr);
  BOOL WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value);

  HICON LoadIcon(UINT id) const;
  HCURSOR LoadCursor(UINT id) const;

  // The wait cursor: +1 shows it (nested), -1 takes one level away, 0 shows it again
  // when it is up (after something else changed the cursor).
  virtual void DoWaitCursor(int code);

 private:
  CString m_appName;
  CString m_registryKey;
  CString m_profileName;
};

CWinApp* AfxGetApp();
// The calling thread's main window (the application's, on its thread).
CWnd* AfxGetMainWnd();
HINSTANCE AfxGetInstanceHandle();
// The program's entry into the class library.
int AfxWinMain(HINSTANCE instance, HINSTANCE previous, LPTSTR commandLine, int showCmd);

// Shows the wait cursor while it lives.
class CWaitCursor {
 public:
  CWaitCursor();
  ~CWaitCursor();
  CWaitCursor(const CWaitCursor&) = delete;
  CWaitCursor& operator=(const CWaitCursor&) = delete;
  void Restore();
};

namespace gk::afx {

// What shows and hides the wait cursor (null: nothing). Called with true when the first
// level goes up and when a level is restored, false when the last one goes. The one
// installed at start sets the system's wait cursor (SetCursor) and puts the cursor it
// replaced back at the end. Answers the one it replaces.
using WaitCursorShower = void (*)(bool show);
WaitCursorShower SetWaitCursorShower(WaitCursorShower shower);
// How many wait-cursor levels are up.
int WaitCursorLevel();

}  // namespace gk::afx
