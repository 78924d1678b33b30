/*
 * Shows a modal tree of folders and returns the chosen one as an item-id list, a marked block
 * holding a path. SHBrowseForFolder keeps a FolderDialog on its stack and passes it through
 * WM_INITDIALOG, after which DialogProc finds it in DWLP_USER. Tree items carry indexes into its
 * paths vector, and branches are read from disk only when opened or when SelectPath walks through
 * them. Accept stores the choice before ending the dialog, and the list is made from it once the
 * modal loop has returned.
 */
#include "platform/dialogs/folderdialog.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/imagelist.h"
#include "platform/controls/static.h"
#include "platform/controls/tree.h"
#include "platform/dialogs/dialogparts.h"
#include "platform/dialogs/filedialog.h"
#include "platform/dialogs/places.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"
#include "platform/gdi/icons.h"
#include "platform/controls/edit.h"
#include "platform/kernel/paths.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/messagebox.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

// An item-id list: a marker and the folder's path.
struct ITEMIDLIST {
  // SHGetPathFromIDList compares this with kListMarker before it reads the path.
  uint32_t marker;
  // Only the first byte is declared; the block is allocated long enough for the whole text and its
  // zero.
  char path[1];
};

namespace {
constexpr uint32_t kListMarker = 0x4C444947;  // "GIDL"
}

// A request for zero bytes asks for one, so null means only that memory ran out.
void* CoTaskMemAlloc(size_t bytes) { return std::malloc(bytes ? bytes : 1); }
void CoTaskMemFree(void* block) { std::free(block); }

LPITEMIDLIST ILCreateFromPath(LPCSTR path) {
  if (!path || path[0] != '/') return nullptr;
  const size_t n = std::strlen(path);
  // Counted from the offset of path, not from sizeof, which includes padding. "/tmp" takes 4 bytes
  // of marker, 4 of text and 1 for the zero: 9.
  auto* list = static_cast<ITEMIDLIST*>(CoTaskMemAlloc(offsetof(ITEMIDLIST, path) + n + 1));
  if (!list) return nullptr;
  list->marker = kListMarker;
  std::memcpy(list->path, path, n + 1);
  return list;
}

// The output is emptied before the list is looked at, so each failure with a non-null buffer
// leaves an empty string.
BOOL SHGetPathFromIDList(LPCITEMIDLIST list, LPSTR path) {
  if (!path) return FALSE;
  path[0] = 0;
  if (!list || list->marker != kListMarker) return FALSE;
  const size_t n = std::strlen(list->path);
  if (n >= static_cast<size_t>(MAX_PATH)) return FALSE;  // never past the caller's MAX_PATH bytes
  std::memcpy(path, list->path, n + 1);
  return TRUE;
}

namespace gk::dialogs {
namespace {

namespace fs = std::filesystem;

constexpr int kMargin = 10;
constexpr int kGap = 7;
constexpr int kButtonWidth = 75;
constexpr int kButtonHeight = 23;
constexpr int kTitleHeight = 32;
constexpr int kStatusHeight = 18;
constexpr SIZE kDefaultSize{340, 420};
constexpr SIZE kMinimumSize{300, 260};  // the new style can be resized down to this

// The state of one open dialog. paths only grows while the dialog lives, so an index kept in an
// item stays good, but a pointer or reference into the vector may not survive the next Insert.
struct FolderDialog {
  BROWSEINFOA* info = nullptr;
  HWND dlg = nullptr;
  HWND tree = nullptr;
  std::vector<std::string> paths;  // the tree items' lParam indexes into this
  std::string chosen;
  HIMAGELIST images = nullptr;
};

// Null until InitDialog has stored the pointer; DialogProc relies on that for messages that come
// earlier.
FolderDialog* StateOf(HWND dlg) { return reinterpret_cast<FolderDialog*>(GetWindowLongPtr(dlg, DWLP_USER)); }

// Names, not full paths, in byte order. A folder that can't be opened gives an empty list, the
// same as one without subfolders. With firstOnly the reading stops at the first hit, which is
// enough to tell whether the folder has a branch to open.
std::vector<std::string> Subfolders(const std::string& path, bool firstOnly) {
  std::vector<std::string> names;
  DIR* dir = opendir(path.c_str());
  if (!dir) return names;
  while (dirent* e = readdir(dir)) {
    if (e->d_name[0] == '.') continue;  // ".", ".." and hidden folders
    const std::string child = path == "/" ? "/" + std::string(e->d_name) : path + "/" + e->d_name;
    // Some file systems report no type, and a link may lead to a folder, so both go on to
    // IsFolder; other non-folders are dropped without that extra check.
    if (e->d_type != DT_DIR && !(e->d_type == DT_UNKNOWN || e->d_type == DT_LNK)) continue;
    if (!IsFolder(child)) continue;
    names.push_back(e->d_name);
    if (firstOnly) break;
  }
  closedir(dir);
  std::sort(names.begin(), names.end());
  return names;
}

// Stores the path first, because the item's lParam is the index of that new entry. PathOf makes
// the way back.
HTREEITEM Insert(FolderDialog& d, HTREEITEM parent, const std::string& text, const std::string& path) {
  d.paths.push_back(path);
  TVINSERTSTRUCTA in{};
  in.hParent = parent;
  in.hInsertAfter = TVI_LAST;
  in.item.mask = TVIF_TEXT | TVIF_CHILDREN | TVIF_PARAM | TVIF_IMAGE | TVIF_SELECTEDIMAGE;
  in.item.pszText = const_cast<char*>(text.c_str());
  // The tree asks for the child count through TVN_GETDISPINFO when it needs it, so adding an item
  // doesn't read its folder.
  in.item.cChildren = I_CHILDRENCALLBACK;
  // These two numbers follow the order in which FolderPictures adds its images: 0 closed, 1 open.
  in.item.iImage = 0;
  in.item.iSelectedImage = 1;
  in.item.lParam = static_cast<LPARAM>(d.paths.size() - 1);
  return reinterpret_cast<HTREEITEM>(SendMessage(d.tree, TVM_INSERTITEM, 0, reinterpret_cast<LPARAM>(&in)));
}

HTREEITEM Next(HWND tree, WPARAM how, HTREEITEM item) {
  return reinterpret_cast<HTREEITEM>(SendMessage(tree, TVM_GETNEXTITEM, how, reinterpret_cast<LPARAM>(item)));
}

// Null for a null item, a failed query or an index out of range. The pointer leads into d.paths,
// so copy the string before anything that can call Insert.
const std::string* PathOf(FolderDialog& d, HTREEITEM item) {
  TVITEMA v{};
  v.mask = TVIF_PARAM;
  v.hItem = item;
  if (!item || !SendMessage(d.tree, TVM_GETITEM, 0, reinterpret_cast<LPARAM>(&v))) return nullptr;
  const auto i = static_cast<size_t>(v.lParam);
  return i < d.paths.size() ? &d.paths[i] : nullptr;
}

// Adds the subfolders of an item once: an item that already has a child counts as filled. A folder
// that had none is read again on the next call.
void Fill(FolderDialog& d, HTREEITEM item) {
  if (Next(d.tree, TVGN_CHILD, item)) return;
  const std::string* path = PathOf(d, item);
  if (!path) return;
  const std::string folder = *path;  // a copy: paths grows
  for (const std::string& name : Subfolders(folder, false)) Insert(d, item, name, gk::JoinPath(folder, name));
}

void Notify(FolderDialog& d, UINT message, LPARAM lParam) {
  if (d.info->lpfn) d.info->lpfn(d.dlg, message, lParam, d.info->lParam);
}

// Opens the branches down to `path` and selects the deepest folder of it there is.
bool SelectPath(FolderDialog& d, const std::string& wanted, bool expand) {
  if (wanted.empty() || wanted[0] != '/') return false;
  const std::string path = NormalPath(wanted);
  HTREEITEM best = nullptr;
  size_t bestLength = 0;
  for (HTREEITEM root = Next(d.tree, TVGN_ROOT, nullptr); root; root = Next(d.tree, TVGN_NEXT, root)) {
    const std::string* p = PathOf(d, root);
    if (!p) continue;
    // The slash check keeps "/homework" out of "/home", while "/home/ann" passes because the
    // character after the prefix is '/'. The root "/" ends in its own slash and needs no such
    // check.
    const bool inside = path == *p || (path.compare(0, p->size(), *p) == 0 && (*p == "/" || path[p->size()] == '/'));
    // The longest root wins: with "/" and "/home/ann" both present, "/home/ann/x" starts from the
    // second. Between equal lengths the later root is taken.
    if (inside && p->size() >= bestLength) best = root, bestLength = p->size();
  }
  if (!best) return false;
  HTREEITEM at = best;
  // Below "/home/ann" the rest of "/home/ann/x" is "/x"; below "/" it is "home/ann/x". That is why
  // the loop drops a leading slash only if there is one.
  std::string rest = path.substr(std::min(bestLength, path.size()));
  while (!rest.empty()) {
    if (rest[0] == '/') rest.erase(0, 1);
    const std::string name = rest.substr(0, rest.find('/'));
    rest = rest.size() > name.size() ? rest.substr(name.size()) : std::string();
    if (name.empty()) break;
    // The children must be in the tree before they can be searched, even when the user has never
    // opened this branch.
    Fill(d, at);
    HTREEITEM found = nullptr;
    for (HTREEITEM c = Next(d.tree, TVGN_CHILD, at); c && !found; c = Next(d.tree, TVGN_NEXT, c)) {
      const std::string* p = PathOf(d, c);
      if (p && p->substr(p->rfind('/') + 1) == name) found = c;
    }
    // A name the tree doesn't show, such as a hidden folder, ends the walk, and the folder reached
    // so far is selected.
    if (!found) break;
    // Only the parent of a folder that was found is opened; the last folder stays closed unless
    // expand asks for it below.
    SendMessage(d.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(at));
    at = found;
  }
  SendMessage(d.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(at));
  if (expand) {
    Fill(d, at);
    SendMessage(d.tree, TVM_EXPAND, TVE_EXPAND, reinterpret_cast<LPARAM>(at));
  }
  SendMessage(d.tree, TVM_ENSUREVISIBLE, 0, reinterpret_cast<LPARAM>(at));
  return true;
}

std::string SelectedPath(FolderDialog& d) {
  const std::string* p = PathOf(d, Next(d.tree, TVGN_CARET, nullptr));
  return p ? *p : std::string();
}

// The label of a folder. It serves the root set by pidlRoot, the edit box and pszDisplayName;
// Accept depends on the edit box getting exactly this text.
std::string NameOf(const std::string& path) {
  if (path == "/") return "Файловая система";
  if (path == HomeFolder()) return "Домашняя папка";
  return path.substr(path.rfind('/') + 1);
}

// Tries the plain name, then the same with " (2)" up to " (999)". Letting mkdir report a name in
// use avoids a separate test that another process could overtake.
void NewFolder(FolderDialog& d) {
  HTREEITEM parent = Next(d.tree, TVGN_CARET, nullptr);
  const std::string* p = PathOf(d, parent);
  if (!p) return;
  // A copy, since SelectPath may fill branches and move the strings in d.paths.
  const std::string folder = *p;
  std::string path;
  for (int n = 1; n < 1000; ++n) {
    path = gk::JoinPath(folder, n == 1 ? std::string("Новая папка") : "Новая папка (" + std::to_string(n) + ")");
    if (mkdir(path.c_str(), 0777) == 0) break;
    // Only a taken name is worth another number; a missing permission, say, would fail the same
    // way 999 times.
    if (errno != EEXIST) {
      MessageBox(d.dlg, ("Не удалось создать папку.\n" + folder).c_str(), "Обзор папок", MB_OK | MB_ICONHAND);
      return;
    }
    // Left empty after the last try, so the code below can tell that no folder was made.
    path.clear();
  }
  if (path.empty()) return;
  SelectPath(d, path, false);
}

// Stacks the title and status from the top and the buttons and edit box from the bottom, and the
// tree gets what remains. The optional controls take room only if InitDialog made them.
void Layout(FolderDialog& d) {
  HWND dlg = d.dlg;
  RECT c;
  GetClientRect(dlg, &c);
  const UINT flags = d.info->ulFlags;
  int y = kMargin;
  MoveWindow(GetDlgItem(dlg, kFolderDialogTitle), kMargin, y, c.right - 2 * kMargin, kTitleHeight, TRUE);
  y += kTitleHeight + 4;
  if (HWND status = GetDlgItem(dlg, kFolderDialogStatus)) {
    MoveWindow(status, kMargin, y, c.right - 2 * kMargin, kStatusHeight, TRUE);
    y += kStatusHeight + 4;
  }
  const int buttonsY = c.bottom - kMargin - kButtonHeight;
  // With a client height of 400 the buttons start at 367 and the tree ends at 360. With an edit
  // box the tree ends at 332 and the box covers 339 to 360.
  int treeBottom = buttonsY - kGap;
  if (HWND edit = GetDlgItem(dlg, kFolderDialogEdit)) {
    treeBottom -= kButtonHeight - 2 + kGap;
    MoveWindow(edit, kMargin, treeBottom + kGap, c.right - 2 * kMargin, kButtonHeight - 2, TRUE);
  }
  // A very low window still leaves the tree 20 pixels, even if it then overlaps the controls
  // below.
  MoveWindow(d.tree, kMargin, y, c.right - 2 * kMargin, std::max<int>(treeBottom - y, 20), TRUE);
  MoveWindow(GetDlgItem(dlg, IDCANCEL), c.right - kMargin - kButtonWidth, buttonsY, kButtonWidth, kButtonHeight, TRUE);
  MoveWindow(GetDlgItem(dlg, IDOK), c.right - kMargin - 2 * kButtonWidth - kGap, buttonsY, kButtonWidth, kButtonHeight,
             TRUE);
  if (HWND make = GetDlgItem(dlg, kFolderDialogNewFolder))
    MoveWindow(make, kMargin, buttonsY, 110, kButtonHeight, TRUE);
  (void)flags;
}

// Folder pictures for the tree: closed and open.
HIMAGELIST FolderPictures() {
  HIMAGELIST list = ImageList_Create(16, 16, ILC_COLOR32, 2, 0);
  for (int open = 0; open < 2; ++open) {
    // Pixels that no fill touches stay zero. The upper bounds given to fill are exclusive, so the
    // calls below reach at most column 14 and row 13.
    std::vector<uint32_t> px(16 * 16, 0);
    auto fill = [&](int x0, int y0, int x1, int y1, uint32_t c) {
      for (int y = y0; y < y1; ++y)
        for (int x = x0; x < x1; ++x) px[static_cast<size_t>(y * 16 + x)] = c;
    };
    fill(1, 3, 7, 5, 0xFFE0B23C);
    fill(1, 5, 15, 14, 0xFFC4922A);
    fill(2, 6, 14, 13, open ? 0xFFFADC78 : 0xFFF6CC5C);
    HBITMAP bitmap = gk::gdi::NewPixelSection(16, 16, px.data());
    ImageList_Add(list, bitmap, nullptr);
    DeleteObject(bitmap);
  }
  return list;
}

void InitDialog(HWND dlg, FolderDialog& d) {
  d.dlg = dlg;
  // Done before any control is made, so that messages arriving during the set-up find the state.
  SetWindowLongPtr(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  const UINT flags = d.info->ulFlags;
  const bool newStyle = flags & BIF_NEWDIALOGSTYLE;
  MakeDialogChild(dlg, WC_STATIC, d.info->lpszTitle ? d.info->lpszTitle : "", SS_LEFT | SS_NOPREFIX, kFolderDialogTitle);
  if (flags & BIF_STATUSTEXT) MakeDialogChild(dlg, WC_STATIC, "", SS_LEFT | SS_NOPREFIX, kFolderDialogStatus);
  d.tree = MakeDialogChild(dlg, WC_TREEVIEW, "", WS_TABSTOP | TVS_HASBUTTONS | TVS_HASLINES | TVS_LINESATROOT | TVS_SHOWSELALWAYS,
                     kFolderDialogTree, WS_EX_CLIENTEDGE);
  d.images = FolderPictures();
  SendMessage(d.tree, TVM_SETIMAGELIST, TVSIL_NORMAL, reinterpret_cast<LPARAM>(d.images));
  if (flags & BIF_EDITBOX) MakeDialogChild(dlg, "Edit", "", WS_TABSTOP | ES_AUTOHSCROLL, kFolderDialogEdit, WS_EX_CLIENTEDGE);
  if (newStyle && !(flags & BIF_NONEWFOLDERBUTTON))
    MakeDialogChild(dlg, WC_BUTTON, "Создать папку", WS_TABSTOP | BS_PUSHBUTTON, kFolderDialogNewFolder);
  MakeDialogChild(dlg, WC_BUTTON, "ОК", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  MakeDialogChild(dlg, WC_BUTTON, "Отмена", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);

  // The roots: the given folder alone, else home, the file system and the volumes.
  char root[MAX_PATH];
  // A root that is no list of ours, doesn't fit or is no longer a folder is passed over, and the
  // standard places are shown instead.
  if (d.info->pidlRoot && SHGetPathFromIDList(d.info->pidlRoot, root) && IsFolder(root)) {
    Insert(d, TVI_ROOT, NameOf(root), root);
  } else {
    for (const Place& p : StandardPlaces())
      if (p.picture != RowPicture::kFolder) Insert(d, TVI_ROOT, p.name, p.path);
  }

  PlaceDialog(dlg, kDefaultSize);
  Layout(d);
  SendMessage(d.tree, TVM_SELECTITEM, TVGN_CARET, reinterpret_cast<LPARAM>(Next(d.tree, TVGN_ROOT, nullptr)));
  SetFocus(d.tree);
  // Comes last: a callback that answers with BFFM_SETSELECTION finds the roots in place, and its
  // choice isn't replaced by the selection of the first root.
  Notify(d, BFFM_INITIALIZED, 0);
}

// Takes the selected folder unless the edit box holds something else. Each early return leaves
// chosen empty.
void Accept(FolderDialog& d) {
  std::string path = SelectedPath(d);
  if (HWND edit = GetDlgItem(d.dlg, kFolderDialogEdit)) {
    const std::string typed = WindowText(edit);
    // The selection handler writes NameOf into the box, so equal text means that the user typed
    // nothing new. Without this test a label such as "Домашняя папка" would be looked up as a
    // folder name.
    if (!typed.empty() && typed != NameOf(path)) {
      const std::string full = ResolveTypedPath(path, typed);
      if (!IsFolder(full)) {
        // With BIF_VALIDATE the callback takes the place of the message box. If there is no
        // callback the dialog just stays open.
        if (d.info->ulFlags & BIF_VALIDATE) {
          if (d.info->lpfn &&
              d.info->lpfn(d.dlg, BFFM_VALIDATEFAILED, reinterpret_cast<LPARAM>(typed.c_str()), d.info->lParam) == 0)
            EndDialog(d.dlg, IDCANCEL);
        } else {
          MessageBox(d.dlg, (typed + "\nПапка не найдена.").c_str(), "Обзор папок", MB_OK | MB_ICONEXCLAMATION);
        }
        return;
      }
      path = full;
    }
  }
  if (path.empty()) return;
  d.chosen = path;
  EndDialog(d.dlg, IDOK);
}

INT_PTR DialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitDialog(dlg, *reinterpret_cast<FolderDialog*>(lParam));
    // FALSE because InitDialog has already given the focus to the tree; TRUE would let the dialog
    // manager choose.
    return FALSE;
  }
  FolderDialog* d = StateOf(dlg);
  if (!d) return FALSE;
  // A dialog procedure returns only whether it handled the message; the sender's result has to go
  // through DWLP_MSGRESULT.
  auto answer = [dlg](LRESULT value) {
    SetWindowLongPtr(dlg, DWLP_MSGRESULT, value);
    return TRUE;
  };
  switch (message) {
    case WM_SIZE:
      Layout(*d);
      return TRUE;
    case WM_GETMINMAXINFO:
      reinterpret_cast<MINMAXINFO*>(lParam)->ptMinTrackSize = POINT{kMinimumSize.cx, kMinimumSize.cy};
      return TRUE;
    case WM_NOTIFY: {
      auto* header = reinterpret_cast<NMHDR*>(lParam);
      if (header->hwndFrom != d->tree) return FALSE;
      if (header->code == TVN_GETDISPINFO) {
        auto* info = reinterpret_cast<NMTVDISPINFOA*>(header);
        // Answers the question left open by I_CHILDRENCALLBACK. The disk is read only as far as
        // the first subfolder.
        if (info->item.mask & TVIF_CHILDREN) {
          const auto i = static_cast<size_t>(info->item.lParam);
          info->item.cChildren = i < d->paths.size() && !Subfolders(d->paths[i], true).empty() ? 1 : 0;
        }
      } else if (header->code == TVN_ITEMEXPANDING) {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(header);
        // The children are added before the branch opens; the same notification for closing needs
        // nothing.
        if (nm->action & TVE_EXPAND) Fill(*d, nm->itemNew.hItem);
      } else if (header->code == TVN_SELCHANGED) {
        auto* nm = reinterpret_cast<NMTREEVIEWA*>(header);
        const std::string* p = PathOf(*d, nm->itemNew.hItem);
        if (p) {
          if (HWND edit = GetDlgItem(dlg, kFolderDialogEdit)) SetWindowText(edit, NameOf(*p).c_str());
          // The list belongs to this handler and is freed right after the call, so a callback that
          // wants the folder later must copy the path.
          LPITEMIDLIST list = ILCreateFromPath(p->c_str());
          Notify(*d, BFFM_SELCHANGED, reinterpret_cast<LPARAM>(list));
          CoTaskMemFree(list);
        }
      }
      return answer(0);
    }
    case BFFM_SETSELECTION:
    case BFFM_SETEXPANDED: {
      char path[MAX_PATH];
      // A non-zero wParam means that lParam is a path, zero that it is an item-id list. A null
      // path or a foreign list leaves target empty, which SelectPath refuses, and the sender gets
      // FALSE.
      std::string target;
      if (wParam) target = lParam ? reinterpret_cast<const char*>(lParam) : "";
      else if (SHGetPathFromIDList(reinterpret_cast<LPCITEMIDLIST>(lParam), path)) target = path;
      return answer(SelectPath(*d, target, message == BFFM_SETEXPANDED) ? TRUE : FALSE);
    }
    case BFFM_ENABLEOK:
      EnableWindow(GetDlgItem(dlg, IDOK), lParam != 0);
      return answer(0);
    case BFFM_SETSTATUSTEXT:
      if (HWND status = GetDlgItem(dlg, kFolderDialogStatus))
        SetWindowText(status, lParam ? reinterpret_cast<const char*>(lParam) : "");
      return answer(0);
    case WM_COMMAND:
      switch (LOWORD(wParam)) {
        case IDOK:
          Accept(*d);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case kFolderDialogNewFolder:
          if (HIWORD(wParam) == BN_CLICKED) NewFolder(*d);
          return TRUE;
        default:
          return FALSE;
      }
    default:
      return FALSE;
  }
}

// The folder's name, cut to MAX_PATH bytes without splitting a character.
void CopyDisplayName(const std::string& name, LPSTR out) {
  // UTF-8 continuation bytes have the form 10xxxxxx. If the first byte to be dropped is one, the
  // cut lies inside a character and moves back to its start: for a two-byte Cyrillic letter, by
  // one byte.
  size_t n = std::min<size_t>(name.size(), MAX_PATH - 1);
  while (n > 0 && n < name.size() && (static_cast<unsigned char>(name[n]) & 0xC0) == 0x80) --n;
  std::memcpy(out, name.data(), n);
  out[n] = 0;
}

}  // namespace
}  // namespace gk::dialogs

LPITEMIDLIST SHBrowseForFolder(BROWSEINFOA* info) {
  using namespace gk::dialogs;
  if (!info) return nullptr;
  InitCommonControls();
  // On the stack, which is enough because RunModalDialog returns before it goes out of scope.
  // DialogProc reaches it only by pointer.
  FolderDialog d;
  d.info = info;
  gk::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | DS_MODALFRAME | DS_SETFONT |
            ((info->ulFlags & BIF_NEWDIALOGSTYLE) ? WS_THICKFRAME : 0);
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  t.caption = "Обзор папок";
  t.cx = 200, t.cy = 200;
  // The caller may pass a child control; its top-level window becomes the owner.
  HWND owner = info->hwndOwner ? GetAncestor(info->hwndOwner, GA_ROOT) : nullptr;
  HWND dlg = CreateDialogIndirectParam(nullptr, &t, owner, DialogProc, reinterpret_cast<LPARAM>(&d));
  if (!dlg) return nullptr;
  const INT_PTR result = gk::user::RunModalDialog(dlg);
  // The image list was made for this dialog alone, and is released whether the user chose a folder
  // or not.
  if (d.images) ImageList_Destroy(d.images);
  if (result != IDOK || d.chosen.empty()) return nullptr;
  if (info->pszDisplayName) CopyDisplayName(NameOf(d.chosen), info->pszDisplayName);
  return ILCreateFromPath(d.chosen.c_str());
}
