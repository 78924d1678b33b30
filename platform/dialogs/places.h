// The places the file and folder dialogs offer: the home folder, the pictures and
// desktop folders of the freedesktop user folders, the file system and the mounted
// volumes (below /media, /run/media and /mnt).
#pragma once

#include <string>
#include <vector>

#include "platform/dialogs/filelist.h"

namespace gk::dialogs {

struct Place {
  std::string name;
  std::string path;
  RowPicture picture = RowPicture::kFolder;
};

// $HOME, else the user's entry in the password file, else "/".
std::string HomeFolder();
// A path with the home folder written as "~".
std::string DisplayPath(const std::string& path);
// Those that exist, in that order.
std::vector<Place> StandardPlaces();
// Where the mounted volumes are read from ("/proc/self/mounts"; tests give a file of
// their own, "" for none). Safe from any thread.
void SetMountTable(const std::string& path);

}  // namespace gk::dialogs
