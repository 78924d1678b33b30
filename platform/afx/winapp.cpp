/*
 * Keeps the application object and the services around it: settings, the wait cursor and program
 * start. The constructor publishes the object process-wide and as the calling thread's CWinThread,
 * so it has to exist before AfxWinMain runs. Settings live in a profile file until SetRegistryKey
 * names a non-empty key, and from then on under the current user's registry. Wait-cursor requests
 * pass through the application's DoWaitCursor when there is one and end in a shared nesting count.
 */
#include "platform/afx/winapp.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <string>

#include "platform/dialogs/messageboxdialog.h"
#include "platform/registry/registry.h"
#include "platform/resources/resources.h"
#include "platform/shell/profile.h"
#include "platform/user/cursor.h"
#include "platform/user/resimages.h"

IMPLEMENT_DYNAMIC(CWinApp, CWinThread)

namespace gk::afx {
void SetCurrentThread(CWinThread* thread);
}  // namespace gk::afx

namespace {

std::atomic<CWinApp*> gApp{nullptr};
// How many wait requests are open. The cursor changes only on the steps from 0 to 1 and from 1 to
// 0, so nested requests do not flicker.
std::atomic<int> gWaitLevel{0};

// The system's wait cursor while shown; the cursor it replaced comes back after.
void ShowSystemWaitCursor(bool show) {
  static std::atomic<HCURSOR> replaced{nullptr};
  if (show) {
    HCURSOR wait = ::LoadCursor(nullptr, IDC_WAIT);
    HCURSOR old = ::SetCursor(wait);
    // When the wait cursor is already up, as it can be on a restore, the earlier saved cursor is
    // kept. Storing the wait cursor over it would bring that back at the end.
    if (old != wait) replaced.store(old);
  } else {
    ::SetCursor(replaced.exchange(nullptr));
  }
}

std::atomic<gk::afx::WaitCursorShower> gWaitShower{ShowSystemWaitCursor};

void ShowWait(bool show) {
  // With a null shower nothing is displayed, but the level is still counted.
  if (gk::afx::WaitCursorShower shower = gWaitShower.load()) shower(show);
}

void WaitCursorStep(int code) {
  if (code > 0) {
    if (gWaitLevel.fetch_add(1) == 0) ShowWait(true);
  } else if (code < 0) {
    int level = gWaitLevel.load();
    // A failed exchange reloads the level and tries again, and the test against 0 keeps surplus
    // ends from taking the count below zero.
    while (level > 0 && !gWaitLevel.compare_exchange_weak(level, level - 1)) {
    }
    // This is the level before the decrement: 2 means an outer request is still open, 1 means the
    // last one has just ended, and 0 means there was nothing to end.
    if (level == 1) ShowWait(false);
  } else if (gWaitLevel.load() > 0) {
    ShowWait(true);
  }
}

void DoWait(int code) {
  if (CWinApp* app = AfxGetApp()) app->DoWaitCursor(code);
  else WaitCursorStep(code);
}

bool InRegistry(const CWinApp& app) { return app.m_pszRegistryKey != nullptr && *app.m_pszRegistryKey != '\0'; }

// The registry key of a profile section; null when it cannot be opened.
HKEY OpenSection(const CWinApp& app, LPCTSTR section, bool create) {
  if (app.m_pszProfileName == nullptr || section == nullptr) return nullptr;
  // Call this only when InRegistry holds, as the registry key is appended without a null check.
  // Key "Vendor", profile name "App" and section "Window" give Software\Vendor\App\Window. The
  // caller closes the returned key.
  std::string path = "Software\\";
  path += app.m_pszRegistryKey;
  path += '\\';
  path += app.m_pszProfileName;
  path += '\\';
  path += section;
  HKEY key = nullptr;
  LONG status = create ? RegCreateKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, nullptr, REG_OPTION_NON_VOLATILE,
                                         KEY_READ | KEY_WRITE, nullptr, &key, nullptr)
                       : RegOpenKeyExA(HKEY_CURRENT_USER, path.c_str(), 0, KEY_READ, &key);
  return status == ERROR_SUCCESS ? key : nullptr;
}

}  // namespace

namespace gk::afx {

WaitCursorShower SetWaitCursorShower(WaitCursorShower shower) { return gWaitShower.exchange(shower); }
int WaitCursorLevel() { return gWaitLevel.load(); }

}  // namespace gk::afx

CWinApp* AfxGetApp() { return gApp.load(); }

CWnd* AfxGetMainWnd() {
  CWinThread* thread = AfxGetThread();
  return thread != nullptr ? thread->GetMainWnd() : nullptr;
}

HINSTANCE AfxGetInstanceHandle() {
  CWinApp* app = AfxGetApp();
  return app != nullptr && app->m_hInstance != nullptr ? app->m_hInstance : GetProgramInstance();
}

CWinApp::CWinApp(LPCTSTR appName) {
  if (appName != nullptr) {
    m_appName = appName;
  } else if (!m_appName.LoadString(gk::AFX_IDS_APP_TITLE)) {
    m_appName = gk::kProgramTitle;
  }
  m_pszAppName = m_appName;
  m_profileName = m_appName + ".ini";
  // The pointer refers to the text inside the string member, so it has to be set again each time
  // that string is assigned, as SetRegistryKey does.
  m_pszProfileName = m_profileName;
  m_hInstance = GetProgramInstance();
  gApp.store(this);
  gk::afx::SetCurrentThread(this);
}

CWinApp::~CWinApp() {
  CWinApp* self = this;
  // Clears the pointer only if it still names this object; an application constructed later stays
  // registered.
  gApp.compare_exchange_strong(self, nullptr);
  if (AfxGetThread() == this) gk::afx::SetCurrentThread(nullptr);
}

BOOL CWinApp::InitApplication() { return TRUE; }
BOOL CWinApp::InitInstance() { return TRUE; }
int CWinApp::Run() { return CWinThread::Run(); }

BOOL CWinApp::OnIdle(LONG count) { return CWinThread::OnIdle(count); }

int CWinApp::ExitInstance() { return CWinThread::ExitInstance(); }

void CWinApp::SetRegistryKey(LPCTSTR key) {
  m_registryKey = key != nullptr ? key : "";
  m_pszRegistryKey = m_registryKey;
  // The name becomes one level of the registry path here, so it loses the ".ini" the constructor
  // gave it.
  m_profileName = m_appName;
  m_pszProfileName = m_profileName;
}

void CWinApp::SetRegistryKey(UINT stringId) {
  CString key;
  key.LoadString(stringId);
  SetRegistryKey(key);
}

UINT CWinApp::GetProfileInt(LPCTSTR section, LPCTSTR entry, int defaultValue) {
  if (!InRegistry(*this)) return GetPrivateProfileInt(section, entry, defaultValue, m_pszProfileName);
  HKEY key = OpenSection(*this, section, false);
  if (key == nullptr) return static_cast<UINT>(defaultValue);
  DWORD type = 0;
  DWORD value = 0;
  DWORD size = sizeof value;
  const LONG status = RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(&value), &size);
  RegCloseKey(key);
  // A value of another type or size counts as absent. A negative default comes back as its
  // unsigned bit pattern, so -1 has to be cast to int again by the caller.
  return status == ERROR_SUCCESS && type == REG_DWORD && size == sizeof value ? value : static_cast<UINT>(defaultValue);
}

BOOL CWinApp::WriteProfileInt(LPCTSTR section, LPCTSTR entry, int value) {
  if (!InRegistry(*this)) return WriteProfileString(section, entry, std::to_string(value).c_str());
  HKEY key = OpenSection(*this, section, true);
  if (key == nullptr) return FALSE;
  const DWORD v = static_cast<DWORD>(value);
  const LONG status = RegSetValueExA(key, entry, 0, REG_DWORD, reinterpret_cast<const BYTE*>(&v), sizeof v);
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

CString CWinApp::GetProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR defaultValue) {
  if (!InRegistry(*this)) {
    // Grown until the value is not cut.
    for (DWORD size = 256;; size *= 2) {
      std::string buffer(size, '\0');
      const DWORD n = GetPrivateProfileString(section, entry, defaultValue, buffer.data(), size, m_pszProfileName);
      // A cut value fills the buffer to within one or two characters of its size, so a result that
      // close is retried with twice the room: 255 characters in 256 go round again, 251 are
      // accepted. At 16777216 bytes whatever was read is taken, which ends the loop.
      if (n + 4 < size || size >= (1u << 24)) {
        buffer.resize(n);
        return CString(buffer);
      }
    }
  }
  HKEY key = OpenSection(*this, section, false);
  if (key != nullptr) {
    DWORD type = 0;
    DWORD size = 0;
    if (RegQueryValueExA(key, entry, nullptr, &type, nullptr, &size) == ERROR_SUCCESS && type == REG_SZ) {
      std::string text(size, '\0');
      // The first query only asked for the size. If the value has grown since, this one fails and
      // the default is returned.
      if (RegQueryValueExA(key, entry, nullptr, &type, reinterpret_cast<LPBYTE>(text.data()), &size) == ERROR_SUCCESS) {
        RegCloseKey(key);
        // The stored size normally counts the terminator, but registry text may lack one or carry
        // several, so the length is cut to what was read and trailing zeros are dropped.
        text.resize(std::min<size_t>(text.size(), size));
        while (!text.empty() && text.back() == '\0') text.pop_back();
        return CString(text);
      }
    }
    RegCloseKey(key);
  }
  return CString(defaultValue);
}

BOOL CWinApp::WriteProfileString(LPCTSTR section, LPCTSTR entry, LPCTSTR value) {
  if (!InRegistry(*this)) return WritePrivateProfileString(section, entry, value, m_pszProfileName);
  HKEY key = OpenSection(*this, section, true);
  if (key == nullptr) return FALSE;
  LONG status;
  // A null value removes the entry, as it does in the profile file. Removing an entry that does
  // not exist answers FALSE here.
  if (value == nullptr) {
    status = RegDeleteValueA(key, entry);
  } else {
    // The length includes the terminating zero, as REG_SZ data expects.
    status = RegSetValueExA(key, entry, 0, REG_SZ, reinterpret_cast<const BYTE*>(value),
                            static_cast<DWORD>(strlen(value) + 1));
  }
  RegCloseKey(key);
  return status == ERROR_SUCCESS;
}

HICON CWinApp::LoadIcon(UINT id) const { return ::LoadIcon(AfxGetResourceHandle(), MAKEINTRESOURCE(id)); }
HCURSOR CWinApp::LoadCursor(UINT id) const { return ::LoadCursor(AfxGetResourceHandle(), MAKEINTRESOURCE(id)); }

void CWinApp::DoWaitCursor(int code) { WaitCursorStep(code); }

void CCmdTarget::BeginWaitCursor() { DoWait(1); }
void CCmdTarget::EndWaitCursor() { DoWait(-1); }
void CCmdTarget::RestoreWaitCursor() { DoWait(0); }

// Each object adds one level for its lifetime, so nested scopes keep the wait cursor until the
// outermost one ends.
CWaitCursor::CWaitCursor() { DoWait(1); }
CWaitCursor::~CWaitCursor() { DoWait(-1); }
void CWaitCursor::Restore() { DoWait(0); }

int AfxWinMain(HINSTANCE instance, HINSTANCE, LPTSTR commandLine, int showCmd) {
  CWinApp* app = AfxGetApp();
  if (app == nullptr) return -1;
  // A null instance keeps the one the constructor found.
  if (instance != nullptr) app->m_hInstance = instance;
  app->m_lpCmdLine = commandLine;
  app->m_nCmdShow = showCmd;
  // The program's boxes are real dialogs, unless the caller installed its own handler.
  gk::MessageBoxHandler* previous = nullptr;
  const bool install = gk::InstalledMessageBoxHandler() == nullptr;
  if (install) previous = gk::SetMessageBoxHandler(&gk::dialogs::MessageBoxDialogs());
  // If InitApplication fails, InitInstance is not called, and a failure of either skips the
  // message loop. The base ExitInstance then answers the wParam of the last message taken, which
  // is 0 when there was none.
  const int code = (!app->InitApplication() || !app->InitInstance()) ? app->ExitInstance() : app->Run();
  // Put back only if it was replaced above, so a handler the caller installed stays in place.
  if (install) gk::SetMessageBoxHandler(previous);
  return code;
}
