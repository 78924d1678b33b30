// What the batch engine asks of the application windows.
//
// The engine sits below the windows, so it never includes them. Instead it declares
// here the few questions it has for the main window and its views, and the windows
// install an implementation at start-up (tests install recording stand-ins):
//
//   HasThumbnailView  whether the main window's thumbnail view exists yet;
//   IsSelected        whether an item of the main list is selected in that view;
//   RecalcLayout      re-lay the view out (the whole client area for (-1,-1,-1,-1));
//   EnsureSelection   select the first picture when nothing is selected;
//   GetPreviewImage   the picture the preview view shows (null when none);
//   GetMainWindow     the main window (null when none);
//   AskPresetName     the save-preset dialog: IDOK with the chosen file name, or
//                     IDCANCEL.
//
// With nothing installed there is no window: no view (so "selected pictures only"
// selects nothing), no preview picture, and a preset name request is cancelled.
// The base class answers exactly that, so a stand-in overrides only what it needs.
#pragma once

#include "platform/afx/cstring.h"
#include "platform/base/wintypes.h"

class CRasterImage;

class CWindowHooks {
 public:
  virtual ~CWindowHooks() = default;

  virtual bool HasThumbnailView() { return false; }
  virtual bool IsSelected(int /*index*/) { return false; }
  virtual void RecalcLayout(const RECT& /*area*/) {}
  virtual void EnsureSelection() {}
  virtual CRasterImage* GetPreviewImage() { return nullptr; }
  virtual HWND GetMainWindow() { return nullptr; }
  // IDOK and the file name (extension included) in `fileName`, or IDCANCEL.
  virtual int AskPresetName(CString& fileName);
};

// Installs `hooks` (not owned; null uninstalls) and returns the previous ones.
CWindowHooks* InstallWindowHooks(CWindowHooks* hooks);

// The installed hooks, or a shared instance of the base class when none are.
CWindowHooks& GetWindowHooks();

// Installs hooks for one scope and puts the previous ones back at its end.
class CScopedWindowHooks {
 public:
  explicit CScopedWindowHooks(CWindowHooks* hooks) : m_previous(InstallWindowHooks(hooks)) {}
  ~CScopedWindowHooks() { InstallWindowHooks(m_previous); }
  CScopedWindowHooks(const CScopedWindowHooks&) = delete;
  CScopedWindowHooks& operator=(const CScopedWindowHooks&) = delete;

 private:
  CWindowHooks* m_previous;
};
