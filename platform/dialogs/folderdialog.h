// The folder dialog: SHBrowseForFolder with BROWSEINFOA, SHGetPathFromIDList, and the
// item-id lists that stand for folders (our own opaque blocks of the task allocator:
// free them with CoTaskMemFree).
//
// The dialog ("#32770"): the caller's title text at the top, a status line with
// BIF_STATUSTEXT, the tree of folders (control 14145: the home folder, the file system
// and the mounted volumes, each branch filled when it is first opened), with
// BIF_EDITBOX a box for a folder name or path below it, and the buttons: with
// BIF_NEWDIALOGSTYLE (and without BIF_NONEWFOLDERBUTTON) "Создать папку" at the left,
// which makes a new folder inside the selected one; OK (1) and "Отмена" (2) at the
// right. The new dialog style can be resized. Every folder is a file-system folder, so
// BIF_RETURNONLYFSDIRS changes nothing; BIF_USENEWUI is the new style with the edit box.
//
// The callback (lpfn) hears BFFM_INITIALIZED once the dialog is made (lParam 0),
// BFFM_SELCHANGED with the item-id list of each newly selected folder (valid during the
// call), and with BIF_VALIDATE, BFFM_VALIDATEFAILED with the text of the edit box when
// it names no folder (answer 0 to close the dialog with nothing, else it stays). It may
// send the dialog BFFM_SETSELECTION (wParam TRUE: lParam a path; FALSE: an item-id
// list), BFFM_SETEXPANDED (the same, and the branch is opened), BFFM_ENABLEOK (lParam
// non-zero enables OK) and BFFM_SETSTATUSTEXT (lParam the text).
//
// On OK the answer is a new item-id list, and pszDisplayName (MAX_PATH bytes) gets the
// folder's name; Cancel answers null.
#pragma once

#include <cstddef>

#include "platform/base/wintypes.h"

struct ITEMIDLIST;
using LPITEMIDLIST = ITEMIDLIST*;
using LPCITEMIDLIST = const ITEMIDLIST*;
using PIDLIST_ABSOLUTE = ITEMIDLIST*;
using PCIDLIST_ABSOLUTE = const ITEMIDLIST*;

using BFFCALLBACK = int (*)(HWND dialog, UINT message, LPARAM lParam, LPARAM data);

struct BROWSEINFOA {
  HWND hwndOwner;
  LPCITEMIDLIST pidlRoot;  // a folder the tree starts from; null for the whole tree
  LPSTR pszDisplayName;
  LPCSTR lpszTitle;
  UINT ulFlags;
  BFFCALLBACK lpfn;
  LPARAM lParam;
  int iImage;
};
using BROWSEINFO = BROWSEINFOA;
using LPBROWSEINFOA = BROWSEINFOA*;

constexpr UINT BIF_RETURNONLYFSDIRS = 0x0001;
constexpr UINT BIF_DONTGOBELOWDOMAIN = 0x0002;
constexpr UINT BIF_STATUSTEXT = 0x0004;
constexpr UINT BIF_RETURNFSANCESTORS = 0x0008;
constexpr UINT BIF_EDITBOX = 0x0010;
constexpr UINT BIF_VALIDATE = 0x0020;
constexpr UINT BIF_NEWDIALOGSTYLE = 0x0040;
constexpr UINT BIF_USENEWUI = BIF_NEWDIALOGSTYLE | BIF_EDITBOX;
constexpr UINT BIF_NONEWFOLDERBUTTON = 0x0200;

// To the callback.
constexpr UINT BFFM_INITIALIZED = 1;
constexpr UINT BFFM_SELCHANGED = 2;
constexpr UINT BFFM_VALIDATEFAILED = 3;
// To the dialog.
constexpr UINT BFFM_SETSTATUSTEXT = 0x0400 + 100;
constexpr UINT BFFM_ENABLEOK = 0x0400 + 101;
constexpr UINT BFFM_SETSELECTION = 0x0400 + 102;
constexpr UINT BFFM_SETEXPANDED = 0x0400 + 106;

// The control ids of the dialog.
constexpr int kFolderDialogTree = 14145;
constexpr int kFolderDialogTitle = 14146;
constexpr int kFolderDialogStatus = 14147;
constexpr int kFolderDialogEdit = 14148;
constexpr int kFolderDialogNewFolder = 14150;

LPITEMIDLIST SHBrowseForFolder(BROWSEINFOA* info);
inline LPITEMIDLIST SHBrowseForFolderA(BROWSEINFOA* info) { return SHBrowseForFolder(info); }
// The folder's path into `path` (MAX_PATH bytes); FALSE (and an empty text) for a path
// that does not fit or a list that is not one of ours.
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path);
inline BOOL SHGetPathFromIDListA(LPCITEMIDLIST list, LPSTR path) { return SHGetPathFromIDList(list, path); }
// A new item-id list for an absolute path (null for anything else).
LPITEMIDLIST ILCreateFromPath(LPCSTR path);

// The task allocator.
void* CoTaskMemAlloc(size_t bytes);
void CoTaskMemFree(void* block);
