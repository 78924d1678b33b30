/*
 * Builds the list of starting folders for the dialogs and finds the home folder that the list and
 * the "~" form of paths depend on. StandardPlaces resolves the home folder, looks up the two user
 * folders in user-dirs.dirs, then reads the mount table for removable volumes. Nothing is cached,
 * so a changed environment or file shows at the next call. The one piece of shared state is the
 * mount table's path, kept behind a mutex.
 */
#include "platform/dialogs/places.h"

#include <pwd.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <sstream>

namespace gk::dialogs {
namespace {

namespace fs = std::filesystem;

std::mutex g_mountsMutex;
std::string g_mounts = "/proc/self/mounts";

// Returns a copy, so the lock is released before the caller opens and reads the table.
std::string MountTable() {
  std::lock_guard<std::mutex> lock(g_mountsMutex);
  return g_mounts;
}

// With the error_code form, a missing or unreadable path answers false instead of throwing.
bool IsFolder(const std::string& path) {
  std::error_code ec;
  return !path.empty() && fs::is_directory(path, ec);
}

// XDG_<NAME>_DIR of user-dirs.dirs ("$HOME/Pictures"), else home + fallback.
std::string UserFolder(const std::string& key, const std::string& fallback) {
  const std::string home = HomeFolder();
  const char* config = std::getenv("XDG_CONFIG_HOME");
  const std::string file = (config && *config ? std::string(config) : home + "/.config") + "/user-dirs.dirs";
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    // The "=" in the comparison keeps a longer key with the same beginning from matching; comment
    // lines fail it too.
    if (line.compare(0, key.size() + 1, key + "=") != 0) continue;
    std::string value = line.substr(key.size() + 1);
    if (value.size() >= 2 && value.front() == '"' && value.back() == '"') value = value.substr(1, value.size() - 2);
    // With home "/home/ann", "$HOME/Pictures" becomes "/home/ann" + "/Pictures".
    if (value.compare(0, 5, "$HOME") == 0) value = home + value.substr(5);
    // A value that is still not absolute is passed over, and the search goes on to the next line.
    if (!value.empty() && value[0] == '/') return value;
  }
  return home + "/" + fallback;
}

// The octal escapes of /proc/self/mounts ("\040" for a blank).
std::string Unescape(const std::string& field) {
  std::string out;
  for (size_t i = 0; i < field.size(); ++i) {
    // Three characters must follow the backslash, so a cut-off escape at the end is copied as it
    // stands. "\040" is octal 40, which is 32, a blank.
    if (field[i] == '\\' && i + 3 < field.size()) {
      out.push_back(static_cast<char>(std::strtol(field.substr(i + 1, 3).c_str(), nullptr, 8)));
      i += 3;
    } else {
      out.push_back(field[i]);
    }
  }
  return out;
}

}  // namespace

std::string HomeFolder() {
  if (const char* home = std::getenv("HOME"); home && *home == '/') return home;
  if (const passwd* pw = getpwuid(getuid()); pw && pw->pw_dir && *pw->pw_dir == '/') return pw->pw_dir;
  return "/";
}

std::string DisplayPath(const std::string& path) {
  const std::string home = HomeFolder();
  if (home == "/") return path;
  if (path == home) return "~";
  // The test for "/" after the prefix keeps "/home/ann2" from turning into "~2" when home is
  // "/home/ann".
  if (path.compare(0, home.size(), home) == 0 && path.size() > home.size() && path[home.size()] == '/')
    return "~" + path.substr(home.size());
  return path;
}

std::vector<Place> StandardPlaces() {
  std::vector<Place> out;
  const std::string home = HomeFolder();
  if (IsFolder(home)) out.push_back(Place{"Домашняя папка", home, RowPicture::kHome});
  const std::string pictures = UserFolder("XDG_PICTURES_DIR", "Pictures");
  // An entry of plain "$HOME" resolves to the home folder, which would otherwise be listed twice.
  if (IsFolder(pictures) && pictures != home) out.push_back(Place{"Изображения", pictures, RowPicture::kFolder});
  const std::string desktop = UserFolder("XDG_DESKTOP_DIR", "Desktop");
  if (IsFolder(desktop) && desktop != home) out.push_back(Place{"Рабочий стол", desktop, RowPicture::kFolder});
  out.push_back(Place{"Файловая система", "/", RowPicture::kVolume});
  std::ifstream mounts(MountTable());
  std::string line;
  while (std::getline(mounts, line)) {
    std::istringstream fields(line);
    std::string device, point;
    fields >> device >> point;
    point = Unescape(point);
    const bool removable = point.compare(0, 7, "/media/") == 0 || point.compare(0, 11, "/run/media/") == 0 ||
                           point.compare(0, 5, "/mnt/") == 0;
    if (!removable || !IsFolder(point)) continue;
    // The last path component is the name: "/media/ann/USB" is shown as "USB".
    out.push_back(Place{point.substr(point.rfind('/') + 1), point, RowPicture::kVolume});
  }
  return out;
}

void SetMountTable(const std::string& path) {
  std::lock_guard<std::mutex> lock(g_mountsMutex);
  g_mounts = path;
}

}  // namespace gk::dialogs
