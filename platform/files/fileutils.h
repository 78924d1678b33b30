// File and folder helpers shared by the engine, the gallery generator and the windows:
// copying a file or a folder tree, splitting a multi-select dialog's result, sorting
// name lists, reading an Exif date, storing paths relative to the program folder, and
// checking, creating or clearing an output folder before a run. They hold no state.
//
// Paths use '/'. Copies never destroy what was there: a file is written under a
// hidden name beside its target and renamed into place only when it is complete, so a
// copy that fails leaves an existing target as it was. Tree copies and deletes never
// follow symbolic links and never leave the folder they were given.
#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/afx/errorresult.h"
#include "platform/afx/cstring.h"
#include "platform/afx/ctime.h"
#include "platform/base/wintypes.h"

// The placeholder that stands for the program folder in stored paths.
constexpr const char* kAppPathPlaceholder = "{APP_PATH}";

// True when both names are the same text or name the same existing file (a hard
// link, "..", a symbolic link).
bool IsSameFile(const char* a, const char* b);

// Writes a new `target` through `write`, which is given the name of a fresh hidden
// file beside the target to fill; that file is renamed over the target only when
// `write` answers true (an exception counts as false), and removed otherwise, so a
// failure leaves what was there untouched. 0; 200 no file can be made beside the
// target (its folder is missing or cannot be written); 203 writing or the rename
// failed.
int ReplaceFileThrough(const std::string& target, const std::function<bool(const std::string& part)>& write);
// The same for a file whose whole contents are `bytes`, flushed before the rename.
int ReplaceFileContents(const std::string& target, std::string_view bytes);

// Copies one file. 0 copied; 201 the source cannot be opened for reading (or is a
// folder); 200 the target cannot be created (a missing folder of one level is made
// first: the target up to its last '/'); 202 read error; 203 write, flush or close
// error; 101 the target is the source itself (the same path or the same file).
CErrorResult CopyOneFile(const char* source, const char* target);

// Without '*' or '?' in the source: CopyOneFile. Otherwise every match of the source
// pattern in its folder is copied into the target's folder (the target up to its last
// '/') under its own name, a matching folder with everything in it. 101 when the
// source or the target has no '/'; a pattern that matches nothing (or a missing
// source folder) copies nothing and answers 0. A failing single copy inside the tree
// is thrown as a CMException carrying its code. Passed over: symbolic links, files
// that would be copied onto themselves, and the source folder that holds the target
// (so a tree is never copied into itself). A target sub-folder comes into existence
// with its first file.
CErrorResult CopyFolder(const char* source, const char* target);

// ---- Paths kept inside a folder ------------------------------------------------------
//
// For content that comes from outside (template packages and their scripts): every
// path is taken relative to a root folder ('/' separated), resolved with all its
// links, and only what lies inside the root is opened, and the very thing that was
// checked (openat2 with RESOLVE_BENEATH where the kernel has it, otherwise each
// component opened from the root without following any link). A path that leads
// out fails with errno EXDEV (or ELOOP / ENOTDIR for a link in the fallback).
// Descriptors are close-on-exec; -1 with errno on failure.
namespace gk::inside {

enum class Access {
  kRead,        // an existing regular file (never a FIFO or a device)
  kWriteFresh,  // a new file: whatever stood under the name (link, hard link) is
                // removed first, never written through
  kAppend,      // an existing regular file with no other hard link, else a new one
};
int OpenFile(const std::string& root, std::string_view relative, Access access);
// An existing regular file anywhere, for reading; a FIFO or a device is refused
// (EACCES) without waiting for a writer. Links are followed.
int OpenRegularFile(const std::string& path);
// A folder (O_PATH); with `create`, missing folders on the way are made.
int OpenFolder(const std::string& root, std::string_view relative, bool create);
// Replaces `relative` with `bytes`: written beside it under a hidden name and renamed
// over it, so an existing link or hard link is replaced, never written through. The
// folder must exist. 0; 200 the file cannot be created; 203 writing failed.
int ReplaceFile(const std::string& root, std::string_view relative, std::string_view bytes);
// The path of `path` (absolute, or relative to the current folder) relative to
// `root`, compared as written and with the root's links resolved; false when it is
// not below the root (the root itself is not below it). ".." is taken by the text.
bool RelativeTo(const std::string& root, const std::string& path, std::string* relative);
// Tests only: take the component walk even where openat2 is there.
void UseComponentWalkForTests(bool on);

// What CopyFolder does, with the source kept inside `sourceRoot` and the target
// inside `targetRoot` (both paths relative to their roots). Missing target folders
// are made, every level. Links inside a wildcard copy are never followed; each one
// that leads out of the source root, a source that does and a target folder that
// leads out of the target root are handed to `outside` and passed over. On failure `failed` names the file that failed:
// 201 its source cannot be read, 200 its target cannot be created, 202 / 203 read
// or write errors; 101 bad arguments. Nothing is thrown.
int CopyFolder(const std::string& sourceRoot, std::string_view source, const std::string& targetRoot,
               std::string_view target, const std::function<void(const std::string& path)>& outside,
               std::string* failed);

}  // namespace gk::inside

// Appends every name of a buffer of zero-terminated names that ends with an empty
// name (a null buffer holds none); answers true.
bool SplitMultiString(const char* buffer, std::vector<CString>& names);

// In place: without regard to case (ASCII letters), equal names keeping their order;
// by plain byte order.
void SortCStringsNoCase(std::vector<CString>& names);
void SortStdStrings(std::vector<std::string>& names);

// "YYYY:MM:DD HH:MM:SS" as a local time; a missing part counts 0. False, with `time`
// unchanged, when the text holds no ':'.
bool ParseExifDateTime(const char* text, CTime& time);

// A path that begins with the program folder (without regard to case, up to a
// separator or the end of the path) becomes kAppPathPlaceholder + the rest; a path
// that begins with the placeholder (without regard to case) gets the program folder
// back. Other paths come back unchanged.
CString CompactAppPath(const char* programFolder, const char* path);
CString ExpandAppPath(const char* programFolder, const char* path);

// Deletes a file, a folder with everything in it, or every match of a wildcard in the
// last component (never looking into sub-folders for matches); with `toTrash` into
// the desktop's trash, where it can be restored. False only when the operation was
// aborted; other failures are not reported.
bool DeleteTree(const char* path, bool toTrash = false);

// Removes one trailing '/' (the root "/" stays); adds one unless there is one already.
// An empty path stays empty.
void StripTrailingSeparator(CString& path);
void EnsureTrailingSeparator(CString& path);

// Opens the path without access rights (folders open too) and closes it again; true
// when it could be opened. `lastError` receives the error of the open.
bool ProbeFolder(const char* path, DWORD& lastError);

// Results of PrepareOutputFolder.
namespace output_folder {
constexpr int kReady = 0;       // the folder ends with '/'
constexpr int kFailed = -1;     // invalid name, not a folder, or not creatable
constexpr int kKept = -2;       // an existing gallery folder is kept as it is
constexpr int kDeclined = -3;   // the user declined or cancelled
}  // namespace output_folder

// Checks the output folder of a run and creates it when it is missing: after asking
// (string 1198, Yes/No) unless `dontAskToCreate`; an invalid name shows string 1200,
// a failed creation or a file in its place string 1102. With `gallery`, an existing
// folder is offered for clean-up (Yes/No/Cancel, not asked with `dontAskToClear`): its
// pages, style sheets and pictures ("*.html", "*.css", "*.jpg") and the sub-folders
// "Thumbs", "Images" and "Misc" go to the trash. The clean-up never takes a file of
// `keep` (the pictures the gallery is made of): such a file stays, and so does a
// sub-folder holding one. The folder text is trimmed on the right and given back
// ending in '/'.
int PrepareOutputFolder(CString& folder, bool dontAskToCreate, bool gallery, bool dontAskToClear,
                        const std::vector<std::string>& keep = {});
