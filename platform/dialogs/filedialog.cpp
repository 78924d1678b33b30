/*
 * Runs the open and save dialogs behind GetOpenFileName and GetSaveFileName. Run checks the
 * caller's structure, tries the portal chooser when the setting permits it, and otherwise, or when
 * the portal fails, runs the built-in dialog. There one FileDialog on Run's stack holds the state:
 * InitDialog attaches it to the window, Navigate and ReadFolder refill its entries, and DialogProc
 * passes user actions to them and to Accept. Row numbers in the file list are indexes into
 * entries, so the two must change together. Accept checks the names and writes the result into the
 * caller's structure before it ends the dialog.
 */
#include "platform/dialogs/filedialog.h"

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "platform/controls/button.h"
#include "platform/controls/commctrl.h"
#include "platform/controls/edit.h"
#include "platform/controls/static.h"
#include "platform/dialogs/dialogparts.h"
#include "platform/dialogs/filelist.h"
#include "platform/dialogs/fileresult.h"
#include "platform/dialogs/places.h"
#include "platform/dialogs/portal.h"
#include "platform/kernel/paths.h"
#include "platform/resources/templates.h"
#include "platform/user/dialog.h"
#include "platform/user/focus.h"
#include "platform/user/input.h"
#include "platform/user/messagebox.h"
#include "platform/user/screen.h"
#include "platform/user/windowpos.h"
#include "platform/user/windowtree.h"

namespace {
// Kept per thread, so a caller must ask for the error on the thread that ran the dialog.
thread_local DWORD g_commDlgError = 0;
std::atomic<int> g_chooser{static_cast<int>(gk::dialogs::FileChooser::kAuto)};
}  // namespace

DWORD CommDlgExtendedError() { return g_commDlgError; }

namespace gk::dialogs {

void SetCommDlgError(DWORD error) { g_commDlgError = error; }

void SetFileChooser(FileChooser chooser) { g_chooser = static_cast<int>(chooser); }

FileChooser EffectiveFileChooser() {
  // The environment variable wins over SetFileChooser. A value other than the three known words is
  // ignored, and the stored choice applies.
  if (const char* env = std::getenv("GK_FILE_CHOOSER")) {
    const std::string v = env;
    if (v == "builtin") return FileChooser::kBuiltin;
    if (v == "portal") return FileChooser::kPortal;
    if (v == "auto") return FileChooser::kAuto;
  }
  return static_cast<FileChooser>(g_chooser.load());
}

namespace {

namespace fs = std::filesystem;

constexpr int kMargin = 8;
constexpr int kGap = 6;
constexpr int kRowHeight = 23;
constexpr int kButtonWidth = 84;
constexpr int kLabelWidth = 80;
constexpr int kPlacesWidth = 140;
constexpr SIZE kDefaultSize{640, 420};
constexpr SIZE kMinimumSize{420, 300};

// Guards g_rememberedSize, which dialogs on different threads share. It is not recursive, so it
// must not be held across a call that can send WM_SIZE to the dialog.
std::mutex g_sizeMutex;
// A width of 0 means that no dialog has stored its size yet, and the default size is used.
SIZE g_rememberedSize{0, 0};  // the window size of the last dialog

struct Entry {
  std::string name;
  bool folder = false;
  unsigned long long size = 0;
  time_t modified = 0;
};

// The state of one dialog run. The window keeps a plain pointer to it in DWLP_USER, so it must
// outlive the window; Run owns it and stays on the stack until the modal loop returns.
struct FileDialog {
  OPENFILENAMEA* ofn = nullptr;
  bool save = false;
  bool multiple = false;
  HWND dlg = nullptr;
  std::string folder;
  std::vector<FileFilter> filters;
  // Counted from 0, while nFilterIndex of the caller counts from 1. It stays 0 when there are no
  // filters, so check that filters is not empty before indexing.
  int filterIndex = 0;
  std::string pattern;  // typed into the name box; shown instead of the filter
  // Entry i is row i of the list control. After a change of content or order FillList has to run,
  // or a click would act on the wrong file.
  std::vector<Entry> entries;  // in the list's order
  std::vector<Place> places;
  int sortColumn = 0;
  bool sortDown = false;
  bool ok = false;
};

FileDialog* StateOf(HWND dlg) { return reinterpret_cast<FileDialog*>(GetWindowLongPtr(dlg, DWLP_USER)); }
HWND Item(HWND dlg, int id) { return GetDlgItem(dlg, id); }
FileList* ListOf(HWND dlg, int id) { return FileList::Of(Item(dlg, id)); }

std::string Trim(const std::string& s) {
  const size_t a = s.find_first_not_of(" \t");
  if (a == std::string::npos) return "";
  // For "  a b " the first kept character is at 2 and the last at 4, so 4 - 2 + 1 = 3 characters
  // remain: "a b". Inner spaces stay.
  return s.substr(a, s.find_last_not_of(" \t") - a + 1);
}

bool Exists(const std::string& path) {
  // With the error code a failed lookup answers false instead of throwing.
  std::error_code ec;
  return fs::exists(path, ec);
}

std::string FormatDate(time_t t) {
  struct tm local {};
  localtime_r(&t, &local);
  // The format gives 16 characters for a four-digit year, well within the buffer.
  char text[32];
  std::strftime(text, sizeof text, "%d.%m.%Y %H:%M", &local);
  return text;
}

bool IsPictureName(const std::string& name) {
  static const char* const kinds[] = {"*.jpg", "*.jpeg", "*.png", "*.bmp", "*.dib", "*.gif", "*.tif", "*.tiff"};
  return std::any_of(std::begin(kinds), std::end(kinds), [&](const char* p) { return MatchesPattern(name, p); });
}

bool Shown(const FileDialog& d, const std::string& name) {
  // A typed pattern replaces the filter completely. It stays in force while the user moves between
  // folders, until another file type is picked.
  if (!d.pattern.empty()) return MatchesPattern(name, d.pattern);
  if (d.filters.empty()) return true;
  return MatchesFilter(name, d.filters[static_cast<size_t>(d.filterIndex)]);
}

// The comparison falls back to the name when sizes or times are equal, and equal names answer
// false in both directions. That last case must stay ahead of the inversion for sortDown:
// inverting it would make two equal entries each less than the other, which std::stable_sort does
// not allow. Names compare byte by byte, so "Z" comes before "a".
void SortEntries(FileDialog& d) {
  auto less = [&](const Entry& a, const Entry& b) {
    if (a.folder != b.folder) return a.folder;  // folders first, in either direction
    bool result;
    if (d.sortColumn == 1 && a.size != b.size) result = a.size < b.size;
    else if (d.sortColumn == 2 && a.modified != b.modified) result = a.modified < b.modified;
    else if (a.name != b.name) result = a.name < b.name;
    else return false;
    return d.sortDown ? !result : result;
  };
  std::stable_sort(d.entries.begin(), d.entries.end(), less);
}

// Rebuilds the rows from entries in their present order, without reading the disk. Folders get an
// empty size cell.
void FillList(FileDialog& d) {
  std::vector<ListRow> rows;
  for (const Entry& e : d.entries) {
    ListRow r;
    r.picture = e.folder ? RowPicture::kFolder : IsPictureName(e.name) ? RowPicture::kPicture : RowPicture::kFile;
    r.cells = {e.name, e.folder ? std::string() : FormatFileSize(e.size), FormatDate(e.modified)};
    rows.push_back(std::move(r));
  }
  FileList* list = ListOf(d.dlg, kFileDialogList);
  list->SetRows(std::move(rows));
  list->SetSortMark(d.sortColumn, d.sortDown);
}

// Reads the folder afresh, then sorts and shows it. A folder that can't be opened gives an empty
// list, because the error code ends the loop before its first pass.
void ReadFolder(FileDialog& d) {
  d.entries.clear();
  std::error_code ec;
  const bool hidden = d.ofn->Flags & OFN_FORCESHOWHIDDEN;
  for (fs::directory_iterator it(d.folder, fs::directory_options::skip_permission_denied, ec), end; !ec && it != end;
       it.increment(ec)) {
    Entry e;
    e.name = it->path().filename().string();
    if (!hidden && !e.name.empty() && e.name[0] == '.') continue;
    struct stat st {};
    // stat follows links, so a link to a folder is listed and opened as a folder.
    if (stat(it->path().c_str(), &st) != 0) continue;  // a broken link
    e.folder = S_ISDIR(st.st_mode);
    // The filter applies to files alone; folders stay visible so that the user can still walk
    // through them.
    if (!e.folder && !Shown(d, e.name)) continue;
    e.size = static_cast<unsigned long long>(st.st_size);
    e.modified = st.st_mtime;
    d.entries.push_back(std::move(e));
  }
  SortEntries(d);
  FillList(d);
}

void Navigate(FileDialog& d, const std::string& folder) {
  // The normal form matters below: without a trailing '/' the comparison with "/" and the search
  // for the enclosing place work on plain text.
  d.folder = NormalPath(folder);
  SetWindowText(Item(d.dlg, kFileDialogPath), DisplayPath(d.folder).c_str());
  EnableWindow(Item(d.dlg, kFileDialogUp), d.folder != "/");
  ReadFolder(d);
  // The place the folder lies in is marked.
  FileList* places = ListOf(d.dlg, kFileDialogPlaces);
  int best = -1;
  size_t bestLength = 0;
  for (size_t i = 0; i < d.places.size(); ++i) {
    const std::string& p = d.places[i].path;
    // The character after the prefix must be '/', so "/home/u2" does not count as inside
    // "/home/u". The root needs its own case, since its '/' is already part of the prefix.
    const bool inside = d.folder == p || (d.folder.compare(0, p.size(), p) == 0 &&
                                          (p == "/" || d.folder[p.size()] == '/'));
    // The longest match wins: for "/home/u/docs" both "/" and "/home/u" fit, and length 7 beats
    // length 1. If nothing fits, best stays -1.
    if (inside && p.size() >= bestLength) best = static_cast<int>(i), bestLength = p.size();
  }
  places->SelectOnly(best, false);
}

void GoUp(FileDialog& d) {
  if (d.folder == "/") return;
  // Taken before Navigate, which overwrites d.folder. From "/home/u" the child is "u" and the new
  // folder "/home"; from "/home" the slash is at 0 and the new folder is "/".
  const std::string child = d.folder.substr(d.folder.rfind('/') + 1);
  const size_t slash = d.folder.rfind('/');
  Navigate(d, slash == 0 ? "/" : d.folder.substr(0, slash));
  // The folder we came from is the focus row.
  for (size_t i = 0; i < d.entries.size(); ++i)
    if (d.entries[i].folder && d.entries[i].name == child) ListOf(d.dlg, kFileDialogList)->SelectOnly(static_cast<int>(i), false);
}

// Reads the name box. Without quotes the whole trimmed text is one name, so my file.txt needs
// none. With quotes each quoted part is a name and the text between them is skipped: "a.txt"
// "b.txt" gives two names. SelectionToName writes the same form.
std::vector<std::string> SplitNames(const std::string& text) {
  std::vector<std::string> names;
  if (text.find('"') == std::string::npos) {
    const std::string one = Trim(text);
    if (!one.empty()) names.push_back(one);
    return names;
  }
  for (size_t i = 0; i < text.size();) {
    const size_t open = text.find('"', i);
    if (open == std::string::npos) break;
    const size_t close = text.find('"', open + 1);
    // A missing closing quote takes everything up to the end of the text as the name.
    const std::string name = text.substr(open + 1, close == std::string::npos ? std::string::npos : close - open - 1);
    if (!name.empty()) names.push_back(name);
    if (close == std::string::npos) break;
    i = close + 1;
  }
  return names;
}

std::string Caption(const FileDialog& d) {
  if (d.ofn->lpstrTitle && *d.ofn->lpstrTitle) return d.ofn->lpstrTitle;
  return d.save ? "Сохранить как" : "Открыть";
}

void Warn(const FileDialog& d, const std::string& text) {
  MessageBox(d.dlg, text.c_str(), Caption(d).c_str(), MB_OK | MB_ICONEXCLAMATION);
}

bool HasExtension(const std::string& path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  // The dot must not be the first character of the last part: in "/a/.rc" the slash is at 2 and
  // the dot at 3, so there is no extension. Without a slash, npos + 1 wraps to 0 and the same test
  // holds for a bare name.
  return dot != std::string::npos && dot > slash + 1;
}

// The name with the default extension (the filter's own when it names one).
std::string WithDefaultExtension(const FileDialog& d, const std::string& path) {
  // A null lpstrDefExt turns the addition off even when the filter names an extension. Otherwise
  // the filter's goes first: "report" with filter extension "txt" and default "doc" becomes
  // "report.txt".
  if (!d.ofn->lpstrDefExt || HasExtension(path)) return path;
  std::string ext = d.filters.empty() ? std::string() : FilterExtension(d.filters[static_cast<size_t>(d.filterIndex)]);
  if (ext.empty()) ext = d.ofn->lpstrDefExt;
  return ext.empty() ? path : path + "." + ext;
}

// OK: the names typed or chosen, checked; the dialog ends when they pass.
void Accept(FileDialog& d) {
  HWND focus = GetFocus();
  FileList* list = ListOf(d.dlg, kFileDialogList);
  // OK with the focus on a selected folder row opens that folder instead of taking the name box,
  // which may still hold an earlier file name.
  if (focus == Item(d.dlg, kFileDialogList) && list->FocusRow() >= 0 &&
      d.entries[static_cast<size_t>(list->FocusRow())].folder && list->IsSelected(list->FocusRow())) {
    Navigate(d, gk::JoinPath(d.folder, d.entries[static_cast<size_t>(list->FocusRow())].name));
    return;
  }
  const std::string text = WindowText(Item(d.dlg, kFileDialogName));
  std::vector<std::string> names = SplitNames(text);
  // With nothing typed the dialog stays open without a message.
  if (names.empty()) return;
  if (names.size() == 1) {
    const std::string& one = names.front();
    const std::string path = ResolveTypedPath(d.folder, one);
    // Tested before the wildcards, so a folder whose name contains '*' or '?' can still be opened
    // by typing it.
    if (IsFolder(path)) {
      Navigate(d, path);
      SetWindowText(Item(d.dlg, kFileDialogName), "");
      return;
    }
    // A wildcard without a slash becomes the list's pattern, and the dialog stays open. With a
    // slash the text goes on as an ordinary file name.
    if (one.find_first_of("*?") != std::string::npos && one.find('/') == std::string::npos) {
      d.pattern = one;
      ReadFolder(d);
      return;
    }
  }
  if (names.size() > 1 && !d.multiple) {
    Warn(d, text + "\nНедопустимое имя файла.");
    return;
  }
  std::vector<std::string> paths;
  for (const std::string& name : names) {
    std::string path = ResolveTypedPath(d.folder, name);
    // The max keeps the root: for "/a.txt" the slash is at 0 and one character, "/", is taken; for
    // "/home/a.txt" it is at 5, giving "/home".
    const std::string parent = path.substr(0, std::max<size_t>(path.rfind('/'), 1));
    if ((d.ofn->Flags & (OFN_PATHMUSTEXIST | OFN_FILEMUSTEXIST)) && !IsFolder(parent)) {
      Warn(d, name + "\nПуть не найден.\nПроверьте правильность указанного пути.");
      return;
    }
    if (d.save) {
      // The extension is added before the folder and overwrite checks, so both look at the name
      // that will be returned.
      path = WithDefaultExtension(d, path);
    } else if (!Exists(path) && d.ofn->lpstrDefExt && Exists(WithDefaultExtension(d, path))) {
      // When opening, the name as typed has priority; the extension is tried only if no such file
      // exists and the longer name does.
      path = WithDefaultExtension(d, path);
    }
    if (!d.save && (d.ofn->Flags & OFN_FILEMUSTEXIST) && !Exists(path)) {
      Warn(d, name + "\nФайл не найден.\nПроверьте правильность указанного имени файла.");
      return;
    }
    // A single typed folder was already opened above. This catches folders among several names and
    // names that became a folder once the extension was added.
    if (IsFolder(path)) {
      Warn(d, name + "\nНедопустимое имя файла.");
      return;
    }
    paths.push_back(path);
  }
  // The multiple-selection result names the folder once, followed by bare file names, so files
  // from different folders can't be expressed. Each path is compared with the first one up to its
  // last slash.
  for (const std::string& p : paths) {
    if (p.substr(0, p.rfind('/')) != paths.front().substr(0, paths.front().rfind('/'))) {
      Warn(d, "Все файлы должны лежать в одной папке.");
      return;
    }
  }
  // Looking at the first path is enough: multiple is never set when saving, and several names were
  // refused above. Any answer but Yes leaves the dialog open.
  if (d.save && (d.ofn->Flags & OFN_OVERWRITEPROMPT) && Exists(paths.front())) {
    const std::string name = paths.front().substr(paths.front().rfind('/') + 1);
    if (MessageBox(d.dlg, (name + " уже существует.\nВы хотите заменить его?").c_str(), Caption(d).c_str(),
                   MB_YESNO | MB_ICONEXCLAMATION) != IDYES)
      return;
  }
  // Without the check box (OFN_HIDEREADONLY) the caller's OFN_READONLY bit stays as it was.
  if (HWND ro = Item(d.dlg, kFileDialogReadOnly)) {
    if (SendMessage(ro, BM_GETCHECK, 0, 0) == BST_CHECKED) d.ofn->Flags |= OFN_READONLY;
    else d.ofn->Flags &= ~OFN_READONLY;
  }
  d.ok = WriteFileResult(d.ofn, paths, d.filterIndex);
  // IDABORT tells RunBuiltin that writing the result failed, as opposed to a cancel.
  EndDialog(d.dlg, d.ok ? IDOK : IDABORT);
}

// The name box follows the files selected in the list.
void SelectionToName(FileDialog& d) {
  FileList* list = ListOf(d.dlg, kFileDialogList);
  std::vector<std::string> files;
  for (int row : list->Selection())
    if (!d.entries[static_cast<size_t>(row)].folder) files.push_back(d.entries[static_cast<size_t>(row)].name);
  // Selecting only folders leaves the name box alone, so a typed name survives while browsing.
  if (files.empty()) return;
  std::string text;
  if (files.size() == 1) {
    text = files.front();
  } else {
    // Several names are quoted and separated by a space, as SplitNames expects; a single name goes
    // in bare.
    for (const std::string& f : files) text += (text.empty() ? "\"" : " \"") + f + "\"";
  }
  SetWindowText(Item(d.dlg, kFileDialogName), text.c_str());
}

// Places the controls from the client size, the two bottom rows upwards from the lower edge and
// the list in what is left. For a client area of 640 by 400, typeY is 369, nameY 340 and top 37,
// which leaves a list height of 297; the fields start at 238 and are 304 wide.
void Layout(HWND dlg) {
  RECT c;
  GetClientRect(dlg, &c);
  const int w = c.right, h = c.bottom;
  const int top = kMargin + kRowHeight + kGap;
  const int typeY = h - kMargin - kRowHeight;
  const int nameY = typeY - kGap - kRowHeight;
  const int listX = kMargin + kPlacesWidth + kGap;
  const int listH = nameY - kGap - top;
  const int buttonX = w - kMargin - kButtonWidth;
  const int fieldX = listX + kLabelWidth + 4;
  const int fieldW = buttonX - kGap - fieldX;
  auto place = [&](int id, int x, int y, int cw, int ch) {
    // A control that was not created is skipped, and sizes are held at 1 or more when the window
    // is too small for the sums above.
    if (HWND item = Item(dlg, id)) MoveWindow(item, x, y, std::max(cw, 1), std::max(ch, 1), TRUE);
  };
  place(kFileDialogUp, kMargin, kMargin, 70, kRowHeight);
  place(kFileDialogPath, kMargin + 70 + kGap, kMargin, w - 2 * kMargin - 70 - kGap, kRowHeight);
  const bool readOnly = Item(dlg, kFileDialogReadOnly) != nullptr;
  // The places list ends above the check box if there is one; otherwise it reaches the bottom of
  // the type row.
  place(kFileDialogPlaces, kMargin, top, kPlacesWidth, readOnly ? nameY - kGap - top : typeY + kRowHeight - top);
  place(kFileDialogReadOnly, kMargin, nameY, kPlacesWidth, kRowHeight);
  place(kFileDialogList, listX, top, w - listX - kMargin, listH);
  place(kFileDialogNameLabel, listX, nameY, kLabelWidth, kRowHeight);
  place(kFileDialogName, fieldX, nameY, fieldW, kRowHeight);
  place(kFileDialogTypeLabel, listX, typeY, kLabelWidth, kRowHeight);
  place(kFileDialogType, fieldX, typeY, fieldW, kRowHeight);
  place(IDOK, buttonX, nameY, kButtonWidth, kRowHeight);
  place(IDCANCEL, buttonX, typeY, kButtonWidth, kRowHeight);
  if (FileList* list = ListOf(dlg, kFileDialogList)) {
    const int listW = w - listX - kMargin;
    const int sizeW = 80, dateW = 112;
    // The name column takes what the fixed columns leave: a list 478 wide gives 478 - 80 - 112 -
    // 18 = 268, and never less than 60.
    list->SetColumns({{"Имя", std::max(listW - sizeW - dateW - 18, 60), false},
                      {"Размер", sizeW, true},
                      {"Изменён", dateW, false}},
                     true);
  }
}

// Builds the dialog in a fixed order: state pointer, controls, their rows, size, then the first
// folder. Navigate needs the controls and d.places in position, so it comes near the end.
void InitDialog(HWND dlg, FileDialog& d) {
  d.dlg = dlg;
  // Set before anything else, since DialogProc ignores messages as long as this pointer is null.
  SetWindowLongPtr(dlg, DWLP_USER, reinterpret_cast<LONG_PTR>(&d));
  SetWindowText(dlg, Caption(d).c_str());
  MakeDialogChild(dlg, WC_BUTTON, "Вверх", WS_TABSTOP | BS_PUSHBUTTON, kFileDialogUp);
  MakeDialogChild(dlg, "Edit", "", ES_READONLY | ES_AUTOHSCROLL, kFileDialogPath, WS_EX_CLIENTEDGE);
  HWND places = MakeDialogChild(dlg, kFileListClass, "", WS_TABSTOP, kFileDialogPlaces, WS_EX_CLIENTEDGE);
  HWND list = MakeDialogChild(dlg, kFileListClass, "", WS_TABSTOP | WS_VSCROLL, kFileDialogList, WS_EX_CLIENTEDGE);
  MakeDialogChild(dlg, WC_STATIC, "&Имя файла:", SS_LEFT | SS_CENTERIMAGE, kFileDialogNameLabel);
  MakeDialogChild(dlg, "Edit", "", WS_TABSTOP | ES_AUTOHSCROLL, kFileDialogName, WS_EX_CLIENTEDGE);
  MakeDialogChild(dlg, WC_STATIC, "&Тип файлов:", SS_LEFT | SS_CENTERIMAGE, kFileDialogTypeLabel);
  HWND type = MakeDialogChild(dlg, kFileListClass, "", WS_TABSTOP, kFileDialogType, WS_EX_CLIENTEDGE);
  if (!(d.ofn->Flags & OFN_HIDEREADONLY)) {
    HWND ro = MakeDialogChild(dlg, WC_BUTTON, "Только &чтение", WS_TABSTOP | BS_AUTOCHECKBOX, kFileDialogReadOnly);
    if (d.ofn->Flags & OFN_READONLY) SendMessage(ro, BM_SETCHECK, BST_CHECKED, 0);
  }
  MakeDialogChild(dlg, WC_BUTTON, d.save ? "&Сохранить" : "&Открыть", WS_TABSTOP | BS_DEFPUSHBUTTON, IDOK);
  MakeDialogChild(dlg, WC_BUTTON, "Отмена", WS_TABSTOP | BS_PUSHBUTTON, IDCANCEL);

  FileList::Of(list)->SetMultiple(d.multiple);
  std::vector<ListRow> placeRows;
  for (const Place& p : d.places) placeRows.push_back(ListRow{{p.name}, p.picture});
  FileList::Of(places)->SetRows(std::move(placeRows));
  FileList* types = FileList::Of(type);
  types->SetChooser(true);
  std::vector<ListRow> typeRows;
  for (const FileFilter& f : d.filters) typeRows.push_back(ListRow{{f.description}, RowPicture::kNone});
  // This row is for show only: filters stays empty, so DialogProc's range check ignores a choice
  // of it.
  if (typeRows.empty()) typeRows.push_back(ListRow{{"Все файлы"}, RowPicture::kNone});
  types->SetRows(std::move(typeRows));
  types->SelectOnly(d.filterIndex, false);

  // The size: the last dialog's, else the default, centred on the owner or the screen.
  SIZE size = kDefaultSize;
  {
    // The lock ends with this block because PlaceDialog resizes the window, and the WM_SIZE
    // handler takes the same mutex.
    std::lock_guard<std::mutex> lock(g_sizeMutex);
    if (g_rememberedSize.cx > 0) size = g_rememberedSize;
  }
  PlaceDialog(dlg, size);
  Layout(dlg);

  // The start: the initial folder, else the folder of the path given, else the current one.
  std::string initial = InitialFileText(d.ofn);
  std::string start;
  if (d.ofn->lpstrInitialDir && IsFolder(d.ofn->lpstrInitialDir)) start = d.ofn->lpstrInitialDir;
  const size_t slash = initial.rfind('/');
  if (slash != std::string::npos) {
    // "/home/u/b.txt" splits into the folder "/home/u" and the name "b.txt"; "/b.txt" gives "/". A
    // valid lpstrInitialDir keeps precedence, and then just the name part is used.
    const std::string dir = slash == 0 ? "/" : initial.substr(0, slash);
    if (start.empty() && IsFolder(dir)) start = dir;
    initial = initial.substr(slash + 1);
  }
  if (start.empty()) {
    std::error_code ec;
    start = fs::current_path(ec).string();
    if (ec || start.empty()) start = HomeFolder();
  }
  // A relative start is completed from the current folder, because GoUp and the place search count
  // on a path that begins with '/'.
  if (!start.empty() && start[0] != '/') start = gk::JoinPath(fs::current_path().string(), start);
  Navigate(d, start);
  SetWindowText(Item(dlg, kFileDialogName), initial.c_str());
  SetFocus(Item(dlg, kFileDialogName));
  // The whole name is selected, so typing replaces it.
  SendMessage(Item(dlg, kFileDialogName), EM_SETSEL, 0, -1);
}

INT_PTR DialogProc(HWND dlg, UINT message, WPARAM wParam, LPARAM lParam) {
  if (message == WM_INITDIALOG) {
    InitDialog(dlg, *reinterpret_cast<FileDialog*>(lParam));
    return FALSE;  // the focus is set
  }
  // Messages that arrive before WM_INITDIALOG find no state and are left to the default handling.
  FileDialog* d = StateOf(dlg);
  if (!d) return FALSE;
  switch (message) {
    case WM_SIZE:
      Layout(dlg);
      // A minimised window's size is not worth keeping. The outer window size is stored, not the
      // client size, because PlaceDialog sets the outer size.
      if (!IsIconic(dlg)) {
        RECT r;
        GetWindowRect(dlg, &r);
        std::lock_guard<std::mutex> lock(g_sizeMutex);
        g_rememberedSize = SIZE{r.right - r.left, r.bottom - r.top};
      }
      return TRUE;
    case WM_GETMINMAXINFO: {
      auto* info = reinterpret_cast<MINMAXINFO*>(lParam);
      info->ptMinTrackSize = POINT{kMinimumSize.cx, kMinimumSize.cy};
      return TRUE;
    }
    case WM_COMMAND: {
      const int id = LOWORD(wParam);
      const WORD code = HIWORD(wParam);
      switch (id) {
        case IDOK:
          Accept(*d);
          return TRUE;
        case IDCANCEL:
          EndDialog(dlg, IDCANCEL);
          return TRUE;
        case kFileDialogUp:
          if (code == BN_CLICKED) GoUp(*d);
          return TRUE;
        case kFileDialogPlaces:
          if (code == kListSelChange || code == kListActivate) {
            FileList* places = ListOf(dlg, kFileDialogPlaces);
            const int row = places->FocusRow();
            // The selection is tested too, since the focus row alone does not say that a place was
            // picked.
            if (row >= 0 && row < static_cast<int>(d->places.size()) && places->IsSelected(row))
              Navigate(*d, d->places[static_cast<size_t>(row)].path);
          }
          return TRUE;
        case kFileDialogList: {
          FileList* list = ListOf(dlg, kFileDialogList);
          if (code == kListSelChange) {
            SelectionToName(*d);
          } else if (code == kListActivate && list->FocusRow() >= 0) {
            const Entry& e = d->entries[static_cast<size_t>(list->FocusRow())];
            if (e.folder) {
              // JoinPath builds a new string before Navigate clears entries, so the reference e is
              // not used after it becomes invalid.
              Navigate(*d, gk::JoinPath(d->folder, e.name));
            } else {
              SetWindowText(Item(dlg, kFileDialogName), e.name.c_str());
              Accept(*d);
            }
          } else if (code == kListHeaderClick) {
            const int column = list->ClickedColumn();
            // A click on the current column turns the direction round; another column starts
            // ascending.
            d->sortDown = column == d->sortColumn ? !d->sortDown : false;
            d->sortColumn = column;
            // The entries already read are reordered and shown again without a new look at the
            // disk.
            SortEntries(*d);
            FillList(*d);
          } else if (code == kListGoUp) {
            GoUp(*d);
          }
          return TRUE;
        }
        case kFileDialogType:
          if (code == kListSelChange) {
            const int row = ListOf(dlg, kFileDialogType)->FocusRow();
            if (row >= 0 && row < static_cast<int>(d->filters.size())) {
              d->filterIndex = row;
              // Shown prefers the pattern, so without this the newly chosen file type would have
              // no effect.
              d->pattern.clear();
              ReadFolder(*d);
            }
          }
          return TRUE;
        default:
          return FALSE;
      }
    }
    default:
      return FALSE;
  }
}

BOOL RunBuiltin(FileDialog& d) {
  FileList::Register();
  InitCommonControls();
  gk::res::DialogTemplate t;
  t.style = WS_POPUP | WS_CAPTION | WS_SYSMENU | WS_THICKFRAME | DS_MODALFRAME | DS_SETFONT;
  t.pointSize = 8;
  t.faceName = "MS Shell Dlg";
  // Only a starting size: InitDialog sets the real one. The template lists no controls, as
  // InitDialog creates them in code.
  t.cx = 300, t.cy = 200;
  HWND owner = d.ofn->hwndOwner;
  // An owner that is itself a child window is replaced by its top-level window.
  if (owner) owner = GetAncestor(owner, GA_ROOT);
  HWND dlg = CreateDialogIndirectParam(nullptr, &t, owner, DialogProc, reinterpret_cast<LPARAM>(&d));
  if (!dlg) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  const INT_PTR answer = gk::user::RunModalDialog(dlg, {}, [&d, dlg](MSG* msg) {
    // Alt+Up goes to the folder above, wherever the focus is.
    if (msg->message == WM_SYSKEYDOWN && msg->wParam == VK_UP && (msg->hwnd == dlg || IsChild(dlg, msg->hwnd))) {
      GoUp(d);
      return true;
    }
    return false;
  });
  if (answer == IDOK && d.ok) return TRUE;
  if (answer != IDABORT) SetCommDlgError(0);  // cancelled; IDABORT keeps the buffer error
  return FALSE;
}

BOOL Run(OPENFILENAMEA* ofn, bool save) {
  // Clears the error of an earlier call, so a cancelled portal dialog reports 0.
  SetCommDlgError(0);
  // Two sizes are accepted: the full structure and the shorter one that ends before pvReserved.
  if (!ofn || (ofn->lStructSize != sizeof(OPENFILENAMEA) && ofn->lStructSize != offsetof(OPENFILENAMEA, pvReserved))) {
    SetCommDlgError(CDERR_STRUCTSIZE);
    return FALSE;
  }
  if (!ofn->lpstrFile || ofn->nMaxFile == 0) {
    SetCommDlgError(CDERR_INITIALIZATION);
    return FALSE;
  }
  FileDialog d;
  d.ofn = ofn;
  d.save = save;
  // Multiple selection needs both flags and is never on for saving, which Accept relies on.
  d.multiple = !save && (ofn->Flags & OFN_ALLOWMULTISELECT) && (ofn->Flags & OFN_EXPLORER);
  d.filters = ParseFilters(ofn->lpstrFilter);
  const int count = static_cast<int>(d.filters.size());
  // Converts to counting from 0: with 3 filters, 2 becomes 1, while 0 and 4 are out of range and
  // fall back to the first filter.
  d.filterIndex = ofn->nFilterIndex >= 1 && static_cast<int>(ofn->nFilterIndex) <= count
                      ? static_cast<int>(ofn->nFilterIndex) - 1
                      : 0;
  const FileChooser chooser = EffectiveFileChooser();
  // kPortal tries the portal without asking whether it is available; kAuto asks first.
  if (chooser != FileChooser::kBuiltin && (chooser == FileChooser::kPortal || PortalFileChooserAvailable())) {
    PortalRequest request;
    request.owner = ofn->hwndOwner;
    request.save = save;
    request.multiple = d.multiple;
    request.title = Caption(d);
    request.filters = d.filters;
    request.filterIndex = d.filterIndex;
    std::string initial = InitialFileText(ofn);
    const size_t slash = initial.rfind('/');
    if (ofn->lpstrInitialDir && *ofn->lpstrInitialDir) request.folder = ofn->lpstrInitialDir;
    else if (slash != std::string::npos) request.folder = initial.substr(0, std::max<size_t>(slash, 1));
    request.name = slash == std::string::npos ? initial : initial.substr(slash + 1);
    PortalResult result;
    switch (RunPortalFileChooser(request, &result)) {
      case PortalAnswer::kChosen: {
        std::vector<std::string> paths = result.paths;
        if (save && !paths.empty()) {
          // WithDefaultExtension reads d.filterIndex, so the filter chosen in the portal has to be
          // stored before the call.
          d.filterIndex = result.filterIndex;
          paths.front() = WithDefaultExtension(d, paths.front());
        }
        return WriteFileResult(ofn, paths, result.filterIndex) ? TRUE : FALSE;
      }
      case PortalAnswer::kCancelled:
        return FALSE;
      case PortalAnswer::kFailed:
        break;  // our own dialog instead
    }
  }
  // Fetched only here, since the portal path has no use for the places list.
  d.places = StandardPlaces();
  return RunBuiltin(d);
}

}  // namespace
}  // namespace gk::dialogs

BOOL GetOpenFileName(OPENFILENAMEA* ofn) { return gk::dialogs::Run(ofn, false); }
BOOL GetSaveFileName(OPENFILENAMEA* ofn) { return gk::dialogs::Run(ofn, true); }
