// The desktop's file chooser through the freedesktop portal
// (org.freedesktop.portal.FileChooser on the session bus named by
// DBUS_SESSION_BUS_ADDRESS): OpenFile or SaveFile, then the Response signal of the
// request object. While the chooser is up the owner is disabled and our windows keep
// painting. Only file:// answers are taken; an address that does not decode to a
// plain absolute path (an escaped zero byte, say) is left out. The desktop's colour
// picker (org.freedesktop.portal.Screenshot) goes the same way.
#pragma once

#include <string>
#include <vector>

#include "platform/base/wintypes.h"
#include "platform/dialogs/fileresult.h"

namespace gk::dialogs {

struct PortalRequest {
  HWND owner = nullptr;
  bool save = false;
  bool multiple = false;
  std::string title;
  std::vector<FileFilter> filters;
  int filterIndex = 0;
  std::string folder;  // where the chooser starts ("" lets it choose)
  std::string name;    // the name proposed for saving
};

struct PortalResult {
  std::vector<std::string> paths;  // full paths, all in one folder
  int filterIndex = 0;             // the filter the user left chosen
};

enum class PortalAnswer { kChosen, kCancelled, kFailed };

// Whether the session bus has the portal (running or startable).
bool PortalFileChooserAvailable();
// kFailed when there is no bus or portal, or it answered with an error.
PortalAnswer RunPortalFileChooser(const PortalRequest& request, PortalResult* result);

// The desktop's colour picker (org.freedesktop.portal.Screenshot.PickColor): the user
// picks a pixel anywhere on the screen. kFailed when there is no bus or portal, it
// answered with an error or without a colour; `color` is set only when chosen.
PortalAnswer RunPortalColorPicker(HWND owner, COLORREF* color);

// "file:///a%20b" gives "/a b"; "" for anything else.
std::string PathFromFileUri(const std::string& uri);

}  // namespace gk::dialogs
