/*
 * Works out where the program, its data and its temporary files live, and offers the platform's
 * path calls on top of that. The program folder comes from the path of the running executable
 * unless SetProgramFolder has set another, which then also serves as the data folder. Temporary
 * names start from TempFolder, and PrivateTempFolder adds one folder per process that is removed
 * at exit. The override and the private folder are shared between threads, each behind its own
 * mutex.
 */
#include "platform/kernel/paths.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <strings.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <random>
#include <vector>

#include "platform/base/winerror.h"
#include "platform/kernel/syserror.h"

namespace gk {
namespace {

std::mutex& ProgramFolderMutex() {
  static std::mutex* m = new std::mutex;
  return *m;
}
// Read and written only with ProgramFolderMutex() held; an empty string means no override.
std::string& ProgramFolderOverride() {
  static std::string* s = new std::string;
  return *s;
}

std::string ExecutablePath() {
  std::vector<char> buffer(4096);
  for (;;) {
    const ssize_t n = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
    if (n < 0) return {};
    // readlink adds no zero and cuts a long path without an error, so a result that fills the
    // buffer may be incomplete. Only a shorter one is accepted; otherwise the buffer doubles, from
    // 4096 to 8192 and so on.
    if (static_cast<size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<size_t>(n));
    buffer.resize(buffer.size() * 2);
  }
}

// Copies `text` with its zero when it fits; answers like the platform's path calls:
// the length copied, or the size needed (with the zero) when it does not fit.
DWORD CopyOut(const std::string& text, DWORD size, LPSTR buffer) {
  // For "abc", a size of 4 copies and answers 3, while a size of 3 answers 4 and leaves the buffer
  // alone. An answer below the size given therefore means success.
  if (buffer == nullptr || text.size() + 1 > size) return static_cast<DWORD>(text.size() + 1);
  std::memcpy(buffer, text.c_str(), text.size() + 1);
  return static_cast<DWORD>(text.size());
}

// The first `count` UTF-8 characters of `text`, never half a character.
std::string FirstCharacters(const char* text, size_t count) {
  size_t end = 0;
  for (size_t chars = 0; text[end] != '\0'; ++end) {
    const bool starts = (static_cast<unsigned char>(text[end]) & 0xC0) != 0x80;
    // Stop at the start of character count + 1, so the trailing bytes of the last wanted character
    // are still taken. For "aéb" and a count of 2 the loop ends at 'b', after three bytes.
    if (starts && chars++ == count) break;
  }
  return std::string(text, end);
}

}  // namespace

bool HasExtensionNoCase(std::string_view name, std::string_view extension) {
  // The size test comes first because the subtraction would wrap for a name shorter than the
  // extension. The length is passed on, so the views need no closing zero.
  return name.size() >= extension.size() &&
         strncasecmp(name.data() + name.size() - extension.size(), extension.data(), extension.size()) == 0;
}

// Both "/a/" with "/b" and "/a" with "b" give "/a/b". An empty folder adds no slash, since that
// would turn a relative name into an absolute one.
std::string JoinPath(std::string_view folder, std::string_view name) {
  std::string out(folder);
  if (!out.empty() && out.back() == '/') {
    while (!name.empty() && name.front() == '/') name.remove_prefix(1);
  } else if (!out.empty() && !name.empty() && name.front() != '/') {
    out += '/';
  }
  out += name;
  return out;
}

void AppendSlash(std::string& path) {
  // An empty path stays empty; a slash alone would name the root.
  if (!path.empty() && path.back() != '/') path += '/';
}

std::string ProgramFolderOf(const std::string& executable) {
  const auto slash = executable.find_last_of('/');
  if (slash == std::string::npos) return ".";
  const std::string folder = slash == 0 ? "/" : executable.substr(0, slash);
  // <prefix>/bin/<program> beside <prefix>/share/glimmerkit: the installed layout.
  const auto parent = folder.find_last_of('/');
  // "/usr/bin/tool" has the folder "/usr/bin" and so leads to "/usr/share/glimmerkit", which is
  // used only if it exists as a folder.
  if (parent == std::string::npos || folder.compare(parent + 1, std::string::npos, "bin") != 0) return folder;
  const std::string shared = JoinPath(folder.substr(0, parent), "share/glimmerkit");
  struct stat info {};
  if (::stat(shared.c_str(), &info) == 0 && S_ISDIR(info.st_mode)) return shared;
  return folder;
}

std::string ProgramFolder() {
  {
    std::lock_guard<std::mutex> lock(ProgramFolderMutex());
    if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
  }
  return ProgramFolderOf(ExecutablePath());
}

// Answers the program folder itself, except in the installed layout, where data goes to a folder
// of the user's own that is created on demand.
std::string ProgramDataFolder() {
  {
    std::lock_guard<std::mutex> lock(ProgramFolderMutex());
    if (!ProgramFolderOverride().empty()) return ProgramFolderOverride();
  }
  const std::string exe = ExecutablePath();
  const std::string folder = ProgramFolderOf(exe);
  const auto slash = exe.find_last_of('/');
  // The two differ only when ProgramFolderOf chose the shared folder.
  if (slash == std::string::npos || folder == (slash == 0 ? "/" : exe.substr(0, slash))) return folder;
  const char* dataHome = std::getenv("XDG_DATA_HOME");
  const char* home = std::getenv("HOME");
  std::string data;
  // A relative value is passed over, as it would point elsewhere after each change of the current
  // directory.
  if (dataHome != nullptr && dataHome[0] == '/') {
    data = dataHome;
  } else if (home != nullptr && home[0] == '/') {
    data = JoinPath(home, ".local/share");
  } else {
    return folder;  // nowhere of the user's own: the shared folder, read-only as it is
  }
  const std::string own = JoinPath(data, "glimmerkit");
  // Each missing level for the owner only.
  for (size_t at = 1; at != std::string::npos;) {
    // Goes from slash to slash: "/home", "/home/u" and so on. At the last level find gives npos,
    // substr then takes the whole path, and the loop ends. Levels that exist already just make
    // mkdir fail with EEXIST.
    at = own.find('/', at + 1);
    ::mkdir(own.substr(0, at).c_str(), 0700);
  }
  return own;
}

void SetProgramFolder(const std::string& folder) {
  std::lock_guard<std::mutex> lock(ProgramFolderMutex());
  ProgramFolderOverride() = folder;
  // "/opt/app//" becomes "/opt/app", but the root keeps its only slash.
  while (ProgramFolderOverride().size() > 1 && ProgramFolderOverride().back() == '/') {
    ProgramFolderOverride().pop_back();
  }
}

std::string TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  std::string folder = (tmp && tmp[0] == '/') ? tmp : "/tmp";
  AppendSlash(folder);
  return folder;
}

namespace {

// The private folder of the process; it goes when the process ends (static
// destruction), only in the process that made it, so a forked child that exits
// leaves it alone.
class PrivateFolder {
 public:
  ~PrivateFolder() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!folder_.empty() && owner_ == ::getpid()) {
      std::error_code ec;
      // With an error_code a failed removal is reported in ec instead of thrown; an exception
      // leaving a destructor would end the program.
      std::filesystem::remove_all(folder_, ec);
    }
  }

  std::string Get() {
    std::lock_guard<std::mutex> lock(mutex_);
    // A forked child inherits folder_ but has another process id, so it makes a folder of its own.
    // A folder that has been deleted meanwhile is replaced as well.
    if (!folder_.empty() && owner_ == ::getpid() && StillOurs()) return folder_;
    std::string pattern = JoinPath(TempFolder(), "Glimmerkit-XXXXXX");
    // mkdtemp writes the chosen letters over the X's, so it needs a writable copy with a closing
    // zero.
    std::vector<char> name(pattern.begin(), pattern.end());
    name.push_back('\0');
    if (::mkdtemp(name.data()) == nullptr) return std::string();
    folder_ = name.data();
    AppendSlash(folder_);
    owner_ = ::getpid();
    return folder_;
  }

 private:
  // A folder (not a link) of this user, as mkdtemp made it.
  bool StillOurs() const {
    struct stat st;
    return ::lstat(folder_.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && st.st_uid == ::getuid();
  }

  std::mutex mutex_;
  std::string folder_;
  // The process that made folder_.
  pid_t owner_ = 0;
};

}  // namespace

std::string PrivateTempFolder() {
  // Built on the first call, so its destructor runs at a normal exit.
  static PrivateFolder folder;
  return folder.Get();
}

}  // namespace gk

DWORD GetModuleFileName(HMODULE, LPSTR buffer, DWORD size) {
  const std::string exe = gk::ExecutablePath();
  if (exe.empty()) {
    SetLastError(ERROR_FILE_NOT_FOUND);
    return 0;
  }
  if (buffer == nullptr || size == 0) {
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return 0;
  }
  // A path of 10 bytes and a size of 5 give 4 bytes and a zero, and the answer 5. An answer equal
  // to the size thus tells the caller that the path was cut.
  if (exe.size() + 1 > size) {
    std::memcpy(buffer, exe.data(), size - 1);
    buffer[size - 1] = '\0';
    SetLastError(ERROR_INSUFFICIENT_BUFFER);
    return size;
  }
  std::memcpy(buffer, exe.c_str(), exe.size() + 1);
  SetLastError(ERROR_SUCCESS);
  return static_cast<DWORD>(exe.size());
}

DWORD GetTempPath(DWORD size, LPSTR buffer) { return gk::CopyOut(gk::TempFolder(), size, buffer); }

// With a number given, this only builds the name and neither creates the file nor checks for it.
// With 0 it looks for a free number and leaves an empty file behind to hold the name.
UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  if (path == nullptr || out == nullptr) {
    SetLastError(ERROR_INVALID_PARAMETER);
    return 0;
  }
  const std::string head = gk::JoinPath(path, gk::FirstCharacters(prefix ? prefix : "", 3));
  auto nameFor = [&](UINT number) {
    char tail[16];
    // The mask keeps the number to four digits, so the tail is always 8 characters, such as
    // "00A3.tmp".
    std::snprintf(tail, sizeof tail, "%04X.tmp", number & 0xFFFF);
    return head + tail;
  };
  // The tail takes 8 bytes and the zero one more, so out must have room for MAX_PATH bytes.
  if (head.size() + 8 >= static_cast<size_t>(MAX_PATH)) {
    SetLastError(ERROR_BUFFER_OVERFLOW);
    return 0;
  }
  if (unique != 0) {
    const std::string name = nameFor(unique);
    std::memcpy(out, name.c_str(), name.size() + 1);
    return unique & 0xFFFF;
  }
  // Start at a random number so that several programs rarely race for the same names;
  // O_EXCL makes a taken name a retry, never a shared file.
  std::random_device device;
  const UINT start = device() % 0xFFFF;
  for (UINT i = 0; i < 0xFFFF; ++i) {
    // Runs through 1 to 0xFFFF once each and never gives 0, which means failure. From a start of
    // 0xFFFE the first number is 0xFFFF and the next is 1.
    const UINT number = (start + i) % 0xFFFF + 1;
    const std::string name = nameFor(number);
    const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
    if (fd >= 0) {
      ::close(fd);
      std::memcpy(out, name.c_str(), name.size() + 1);
      SetLastError(ERROR_SUCCESS);
      return number;
    }
    // Only a taken name is worth another try; an error such as a missing folder would come back
    // for each number.
    if (errno != EEXIST) {
      gk::kernel::SetLastErrorFromErrno(errno, name);
      return 0;
    }
  }
  SetLastError(ERROR_FILE_EXISTS);
  return 0;
}

DWORD GetCurrentDirectory(DWORD size, LPSTR buffer) {
  std::vector<char> cwd(4096);
  while (::getcwd(cwd.data(), cwd.size()) == nullptr) {
    if (errno != ERANGE) {
      gk::kernel::SetLastErrorFromErrno(errno);
      return 0;
    }
    cwd.resize(cwd.size() * 2);
  }
  return gk::CopyOut(cwd.data(), size, buffer);
}

BOOL SetCurrentDirectory(LPCSTR path) {
  if (path == nullptr || *path == '\0' || ::chdir(path) != 0) {
    // For a null or empty path chdir was not called and errno would be left over from something
    // else, so ENOENT stands in.
    gk::kernel::SetLastErrorFromErrno(path && *path ? errno : ENOENT, path ? path : "");
    return FALSE;
  }
  return TRUE;
}
