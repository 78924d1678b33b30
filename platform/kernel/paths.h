// Paths of the program: its own file and folder, the temporary folder and unique
// temporary files, the current directory, and the one helper that joins path parts.
//
// Paths use '/'. Wherever the program adds a separator to a folder or joins a folder
// and a name it uses JoinPath / AppendSlash, never a hand-written separator.
#pragma once

#include <string>
#include <string_view>

#include "platform/base/wintypes.h"

namespace gk {

// `folder` and `name` with exactly the separators needed: none added when the folder
// is empty or already ends with '/', a leading '/' of the name dropped when the
// folder has one.
std::string JoinPath(std::string_view folder, std::string_view name);
// Adds '/' unless the path is empty or already ends with one.
void AppendSlash(std::string& path);
// True when the name ends with `extension`, ASCII letters compared without regard to
// case (extensions are matched that way, names and folders are not).
bool HasExtensionNoCase(std::string_view name, std::string_view extension);

// The program folder (templates, textures, masks, help), without a trailing '/': the
// executable's folder, or, for an installed program (the executable in a folder named
// "bin" beside "share/glimmerkit"), that share/glimmerkit folder. Tests may point it at a
// folder of their own with SetProgramFolder (an empty path restores the real one).
std::string ProgramFolder();
void SetProgramFolder(const std::string& folder);
// The program folder for the executable at `executable` (see ProgramFolder).
std::string ProgramFolderOf(const std::string& executable);
// Where the program keeps what it writes of its own (saved styles, the last list),
// without a trailing '/': the program folder, except for an installed program, whose
// folder is shared and read-only: then the user's data folder, $XDG_DATA_HOME/glimmerkit
// (~/.local/share/glimmerkit), made (for the owner only) when missing.
std::string ProgramDataFolder();

// The temporary folder, ending with '/': $TMPDIR when it is an absolute path, else /tmp.
std::string TempFolder();

// The program's own folder below the temporary folder, ending with '/': made on the
// first call under a name nobody else holds ("Glimmerkit-" and six random characters,
// readable and writable by its owner only), made anew when it has gone, and removed
// with everything in it when the process ends normally. Files the program writes for
// a moment (pictures handed to the mail program) go there, never under fixed names
// into the shared temporary folder. Empty when it cannot be made. Safe from any thread.
std::string PrivateTempFolder();

}  // namespace gk

// The executable's path (the module argument is ignored: there is one module). Like
// the platform: answers the length copied; a buffer too small receives as much as
// fits with a terminating zero, and the answer is `size` with
// ERROR_INSUFFICIENT_BUFFER.
DWORD GetModuleFileName(HMODULE module, LPSTR buffer, DWORD size);

// The temporary folder, ending with '/'. Answers its length, or, when the buffer is
// too small (nothing copied), the size needed including the terminating zero.
DWORD GetTempPath(DWORD size, LPSTR buffer);
inline DWORD GetTempPathA(DWORD size, LPSTR buffer) { return GetTempPath(size, buffer); }

// `path` + up to three characters of `prefix` + four hexadecimal digits + ".tmp" into
// `out` (at least MAX_PATH bytes). With unique 0 a free number is chosen and the file
// is created (exclusively, readable and writable by its owner only); answers the
// number used, 0 on failure. A non-zero `unique` only forms the name.
UINT GetTempFileName(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out);
inline UINT GetTempFileNameA(LPCSTR path, LPCSTR prefix, UINT unique, LPSTR out) {
  return GetTempFileName(path, prefix, unique, out);
}

// Length copied; the size needed including the zero when the buffer is too small.
DWORD GetCurrentDirectory(DWORD size, LPSTR buffer);
BOOL SetCurrentDirectory(LPCSTR path);
