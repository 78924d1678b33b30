/*
 * Keeps an ordered list of image files with their thumbnails and picture facts, filled from
 * folders or single paths and decoded by one background thread. The entries are guarded by a lock
 * that one thread may take repeatedly; ReleaseLock drops all its levels before a decode or a wait,
 * and RestoreLock takes them back. StartLoader runs RunLoader, which repeats LoaderPass until
 * nothing is left to load, and each pass calls LoadItem and posts the outcome to the notify
 * window. Because entries can move or vanish while the lock is free, the loading code finds them
 * again by pointer and path instead of relying on an old index.
 */
#include "batch/imagefilelist.h"

#include <locale.h>

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>
#include <unordered_set>

#include "platform/files/fileutils.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/JpegSections.h"
#include "platform/afx/ctime.h"
#include "platform/afx/thread.h"
#include "platform/kernel/findfile.h"
#include "platform/kernel/paths.h"
#include "platform/kernel/process.h"
#include "platform/kernel/sync.h"
#include "platform/user/message.h"
#include "platform/user/window.h"

const char* const kNoTextureName = "Без текстуры";

namespace {

// Holds the list's lock for a scope.
class ListLock {
 public:
  // The qualified call is bound to this class directly, so it does the same thing while a derived
  // object is being built or destroyed.
  explicit ListLock(CImageFileList* list) : m_list(list) { m_list->CImageFileList::Lock(); }
  ~ListLock() { m_list->CImageFileList::Unlock(); }
  ListLock(const ListLock&) = delete;
  ListLock& operator=(const ListLock&) = delete;

 private:
  CImageFileList* m_list;
};

void OpenWithDesktop(const char* path) {
  // An argument vector, never a shell line: the path cannot turn into a command.
  HANDLE process = gk::StartProcess({"xdg-open", path});
  if (process != nullptr) CloseHandle(process);
}

// Atomic, so that a handler can be exchanged while another thread is opening an item.
std::atomic<ImageOpenHandler> g_openHandler{OpenWithDesktop};

// The text before the last '/' ("" when there is none).
CString FolderOf(const CString& path) {
  const int slash = path.ReverseFind('/');
  // A file directly under the root also gives "": in "/x.jpg" the slash is at 0 and Left(0) is
  // empty.
  return slash < 0 ? CString() : path.Left(slash);
}

// Without a slash ReverseFind gives -1, so Mid starts at 0 and the whole text is the name.
CString FileNameOf(const CString& path) { return path.Mid(path.ReverseFind('/') + 1); }

// A fixed-size text field of the Exif record, which need not be terminated.
CString RecordText(const char* field, size_t size) { return CString(field, static_cast<int>(strnlen(field, size))); }

const char* ColorText(int pixelFormat) {
  switch (pixelFormat) {
    case 0: return "Greyscale";
    case 1: return "Greyscale with transparency";
    case 2: return "True Color";
    case 3: return "True Color with transparency";
    case 5: return "Monochrome";
    case 6: return "16 colors";
    case 7: return "256 colors";
    default: return "";
  }
}

const char* TypeText(int fileFormat) {
  switch (fileFormat) {
    case 2: return "Windows Bitmap";
    case 17: return "GIF file";
    case 23: return "JPEG file";
    case 39: return "PNG file";
    case 50: return "TIFF file";
    default: return "";
  }
}

// The limits are 1024 and 1048576: 1023 gives "1023 Bytes", 1536 gives "1.5 KB" and 1048576 gives
// "1.00 MB". The last value below a megabyte, 1048575, rounds to "1024.0 KB".
CString SizeText(DWORD size) {
  CString text;
  if (size <= 1023) {
    text.Format("%d Bytes", static_cast<int>(size));
  } else if (size > 1048575) {
    text.Format("%.2f MB", size / 1048576.0);
  } else {
    text.Format("%.1f KB", size / 1024.0);
  }
  return text;
}

// The time in the user's own date and time format. The locale is switched for this
// thread only, so other threads formatting at the same time are not disturbed.
CString FormatLocalTime(const CTime& time) {
  locale_t userLocale = newlocale(LC_TIME_MASK, "", static_cast<locale_t>(nullptr));
  locale_t previous = userLocale != nullptr ? uselocale(userLocale) : nullptr;
  CString text = time.Format("%c");
  if (userLocale != nullptr) {
    // The thread must have its former locale back before this one is freed, since a locale in use
    // may not be freed. When newlocale fails, the text is made with the locale already in force.
    uselocale(previous);
    freelocale(userLocale);
  }
  return text;
}

// The record owns its sections, so they are deleted before the assignment overwrites the pointer.
// Pixel format -1 means nothing is known yet; 0 would not do, as it stands for greyscale.
void ResetInfo(CImageFileInfo& info) {
  delete info.sections;
  info = CImageFileInfo();
  info.pixelFormat = -1;
}

}  // namespace

ImageOpenHandler SetImageOpenHandler(ImageOpenHandler handler) {
  // The previous handler is returned so that the caller can put it back; null selects the
  // desktop's opener again.
  return g_openHandler.exchange(handler != nullptr ? handler : OpenWithDesktop);
}

bool IsImageFileName(const char* name) {
  static const char* const kExtensions[] = {".jpg", ".jpeg", ".png", ".bmp", ".dib", ".tif", ".tiff", ".gif"};
  for (const char* extension : kExtensions)
    if (gk::HasExtensionNoCase(name, extension)) return true;
  return false;
}

// Each input character is looked at once, so the '&' of an inserted entity is not escaped again:
// "a<b&c" becomes "a&lt;b&amp;c". The text must not be null.
CString EscapeTooltipText(const char* text) {
  std::string out;
  for (const char* p = text; *p != '\0'; ++p) {
    switch (*p) {
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '&': out += "&amp;"; break;
      case '"': out += "&quot;"; break;
      default: out += *p;
    }
  }
  return CString(out);
}

// --- CImageFileEntry ------------------------------------------------------------------

CImageFileEntry::CImageFileEntry() { m_info.pixelFormat = -1; }

CImageFileEntry::~CImageFileEntry() { delete m_info.sections; }

// --- CImageFileList: lock -------------------------------------------------------------

CImageFileList::CImageFileList() = default;

CImageFileList::~CImageFileList() {
  // The loader thread works on this object's entries, so it has to be finished before they are
  // deleted.
  CImageFileList::StopLoading();
  CImageFileList::RemoveAll();
}

void CImageFileList::Lock() {
  m_lock.Lock();
  // The depth is changed only while m_lock is held and so needs no guard of its own. The owner is
  // stored at the first level and stays for the nested ones.
  if (m_lockDepth++ == 0) m_lockOwner.store(std::this_thread::get_id());
}

void CImageFileList::Unlock() {
  // An Unlock by a thread that does not hold the lock is ignored.
  if (!HeldByThisThread()) return;
  // The owner is cleared before m_lock is released. Afterwards another thread could already have
  // stored its id, and clearing would wipe that out.
  if (--m_lockDepth == 0) m_lockOwner.store(std::thread::id());
  m_lock.Unlock();
}

// Needs no lock: a thread's id is stored only by that thread itself, so a change made by another
// one at the same moment cannot give a wrong answer here.
bool CImageFileList::HeldByThisThread() const { return m_lockOwner.load() == std::this_thread::get_id(); }

// Gives up every level this thread holds and returns their number for RestoreLock; 0 makes both
// calls do nothing. Until the lock is restored other threads may edit the list, so indices and
// entry pointers have to be checked again afterwards.
int CImageFileList::ReleaseLock() {
  if (!HeldByThisThread()) return 0;
  const int depth = m_lockDepth;
  for (int n = 0; n < depth; ++n) CImageFileList::Unlock();
  return depth;
}

void CImageFileList::RestoreLock(int depth) {
  for (int n = 0; n < depth; ++n) CImageFileList::Lock();
}

// --- CImageFileList: reading ----------------------------------------------------------

int CImageFileList::GetCount() {
  ListLock lock(this);
  return static_cast<int>(m_entries.size());
}

// The entry still belongs to the list and is deleted when it is removed, so a caller must hold the
// lock for as long as it uses the pointer.
CImageFileEntry* CImageFileList::GetEntry(int index) {
  ListLock lock(this);
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return nullptr;
  return m_entries[index];
}

CString CImageFileList::GetDisplayName(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  return entry != nullptr ? entry->m_displayName : CString();
}

CString CImageFileList::GetPath(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  return entry != nullptr ? entry->m_path : CString();
}

CRasterImage* CImageFileList::GetThumbnail(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  return entry != nullptr && entry->m_thumbnail.IsValid() ? &entry->m_thumbnail : nullptr;
}

CRasterImage* CImageFileList::GetPreviewImage(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  return entry != nullptr && entry->m_preview.IsValid() ? &entry->m_preview : nullptr;
}

CSize CImageFileList::GetImageSize(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  return entry != nullptr ? CSize(entry->m_info.width, entry->m_info.height) : CSize(0, 0);
}

HICON CImageFileList::GetFileIcon(int) { return nullptr; }

bool CImageFileList::LoadCachedPreview(int) { return false; }

void CImageFileList::SetRotation(int index, int rotation) {
  ListLock lock(this);
  if (CImageFileEntry* entry = GetEntry(index)) entry->m_rotation = rotation;
}

int CImageFileList::GetRotation(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  return entry != nullptr ? entry->m_rotation : 0;
}

int CImageFileList::FindPath(const char* path) {
  // Entries without a path (the texture list's "no texture") are never found.
  if (path == nullptr || *path == '\0') return -1;
  ListLock lock(this);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    // Case is ignored here, while m_pathSet and RemovePath compare the exact text. With "/a/X.jpg"
    // and "/a/x.jpg" both listed, the earlier one is found for either spelling.
    if (m_entries[i]->m_path.CompareNoCase(path) == 0) return static_cast<int>(i);
  }
  return -1;
}

// The caller must hold the lock. Only pointer values are compared, so a pointer to an entry
// deleted meanwhile may be passed and gives -1.
int CImageFileList::IndexOfEntry(const CImageFileEntry* entry) const {
  auto it = std::find(m_entries.begin(), m_entries.end(), entry);
  return it == m_entries.end() ? -1 : static_cast<int>(it - m_entries.begin());
}

CString CImageFileList::GetTooltipText(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  if (entry == nullptr) return CString();
  const CString name = EscapeTooltipText(entry->m_displayName);
  const CImageFileInfo& info = entry->m_info;
  if (!entry->m_loaded || info.pixelFormat == -1) return name;

  CTime time(info.attributes.ftLastWriteTime);
  const char* timeLabel = "Modified: ";
  // Brings its own line break, so a picture without a camera model leaves no blank line in the
  // text.
  CString cameraLine;
  if (info.sections != nullptr && info.sections->GetRecord() != nullptr) {
    const ExifRecord* record = info.sections->GetRecord();
    const CString model = RecordText(record->model, sizeof record->model);
    if (!model.IsEmpty()) {
      cameraLine.Format("<b>Camera: <font color=\"#363072\" style=\"b\">%s</font></b>\n",
                        EscapeTooltipText(model).GetString());
    }
    const CString taken = RecordText(record->dateTaken, sizeof record->dateTaken);
    if (!taken.IsEmpty() && ParseExifDateTime(taken, time)) timeLabel = "Taken On: ";
  }
  const CString folderLine = CString("Папка: ") + EscapeTooltipText(FolderOf(entry->m_path));
  CString text;
  text.Format("<b>%s</b>\n%dx%d - %s, %s\n%s\n%s%s%s\n%s", name.GetString(), info.width, info.height,
              ColorText(info.pixelFormat), SizeText(info.attributes.nFileSizeLow).GetString(),
              TypeText(info.fileFormat), cameraLine.GetString(), timeLabel,
              EscapeTooltipText(FormatLocalTime(time)).GetString(), folderLine.GetString());
  return text;
}

// --- CImageFileList: editing ----------------------------------------------------------

void CImageFileList::AddFile(const char* path, const char* displayName) {
  const CString file(path);
  {
    ListLock lock(this);
    if (m_pathSet.count(file.str()) != 0) return;
  }
  // The lock taken above is free again here, so this method adds no lock of its own around the
  // observer's call. The observer hears of a folder once per run of new files: /a/1.jpg, /a/2.jpg
  // and /b/1.jpg make two calls.
  if (m_observer != nullptr) {
    const CString folder = FolderOf(file);
    if (folder != m_currentFolder) {
      m_observer->OnFolderScanStarted(this, folder);
      m_currentFolder = folder;
    }
  }
  ListLock lock(this);
  // The observer may have added the same path meanwhile.
  if (!m_pathSet.insert(file.str()).second) return;
  auto* entry = new CImageFileEntry;
  entry->m_path = file;
  entry->m_displayName = (displayName == nullptr || *displayName == '\0') ? FileNameOf(file) : CString(displayName);
  m_entries.push_back(entry);
  LoadCachedPreview(static_cast<int>(m_entries.size()) - 1);
}

// The list takes ownership and will delete the entry. Its path is not entered in m_pathSet, so
// AddFile would not recognise it as a duplicate.
int CImageFileList::AppendEntry(CImageFileEntry* entry) {
  ListLock lock(this);
  m_entries.push_back(entry);
  return static_cast<int>(m_entries.size()) - 1;
}

void CImageFileList::AddFolder(const char* folder, bool recursive, bool startLoader) {
  CString base(folder);
  if (!base.IsEmpty()) {
    EnsureTrailingSeparator(base);
    std::vector<CString> files;
    std::vector<CString> folders;
    WIN32_FIND_DATAA data;
    HANDLE search = FindFirstFile(base + "*", &data);
    if (search != INVALID_HANDLE_VALUE) {
      do {
        const char* name = data.cFileName;
        // Following these two names in a recursive scan would never end.
        if (strcmp(name, ".") == 0 || strcmp(name, "..") == 0) continue;
        if ((data.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
          // A linked folder may lead back up the tree, so scans never follow one.
          if (recursive && (data.dwFileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0) folders.push_back(base + name);
        } else if (IsImageFileName(name)) {
          files.push_back(base + name);
        }
      } while (FindNextFile(search, &data));
      FindClose(search);
    }
    // Names are collected and sorted before anything is added, so the order does not depend on the
    // file system, and a folder's own files come before those of its subfolders.
    SortCStringsNoCase(files);
    SortCStringsNoCase(folders);
    for (const CString& file : files) AddFile(file, "");
    // Inner calls do not start the loader; the outermost call does so once, after the whole tree
    // has been listed.
    for (const CString& sub : folders) AddFolder(sub, true, false);
  }
  if (startLoader) StartLoader();
}

void CImageFileList::RemoveAt(int index) {
  ListLock lock(this);
  if (index < 0 || index >= static_cast<int>(m_entries.size())) return;
  CImageFileEntry* entry = m_entries[index];
  // Without this AddFile would refuse the same file later. It reads the entry's path and so comes
  // before the delete.
  m_pathSet.erase(entry->m_path.str());
  m_entries.erase(m_entries.begin() + index);
  delete entry;
}

// The end is exclusive, and a range that does not fit the list is refused as a whole, not clipped.
// Removal runs backwards so that the indices still to come stay valid: 2 to 5 removes 4, 3 and 2.
void CImageFileList::RemoveRange(int first, int end) {
  ListLock lock(this);
  const int count = static_cast<int>(m_entries.size());
  if (first < 0 || first >= count || end < first || end > count) return;
  for (int i = end - 1; i >= first; --i) RemoveAt(i);
}

bool CImageFileList::RemoveFolder(const char* folder, bool withSubFolders) {
  ListLock lock(this);
  if (m_entries.empty()) return false;
  CString base(folder);
  StripTrailingSeparator(base);
  if (base.IsEmpty()) return false;  // an empty prefix would match every entry
  // Below the folder means below it at a path boundary: "/a/pic" does not hold
  // "/a/pictures/x.jpg".
  CString prefix = base;
  EnsureTrailingSeparator(prefix);
  bool removed = false;
  CString lastReported;
  bool reported = false;
  int runEnd = -1;  // one past the last index of the current run; -1: no run
  int runFirst = -1;
  for (int i = static_cast<int>(m_entries.size()) - 1; i >= 0; --i) {
    const CString& path = m_entries[i]->m_path;
    const CString entryFolder = FolderOf(path);
    // The prefix ends in a separator, so the test with subfolders also covers files lying directly
    // in the folder.
    const bool match = withSubFolders ? strncmp(path, prefix, prefix.GetLength()) == 0 : entryFolder == base;
    if (!match) continue;
    // Told while the entries still exist and the lock is held. Matches in a row from one folder
    // are reported once; if another matching folder's entries lie between them, the folder is
    // reported again.
    if (m_observer != nullptr && (!reported || entryFolder != lastReported)) {
      m_observer->OnFolderRemoved(this, entryFolder);
      lastReported = entryFolder;
      reported = true;
    }
    // Neighbouring matches are gathered into one run, removed when a gap shows up. With matches at
    // 1, 4 and 5, index 1 is not next to 4, so RemoveRange(4, 6) runs here and RemoveRange(1, 2)
    // after the loop. Removing behind the walk leaves the lower indices unchanged.
    if (runFirst >= 0 && i != runFirst - 1) {
      RemoveRange(runFirst, runEnd);
      runEnd = -1;
    }
    if (runEnd < 0) runEnd = i + 1;
    runFirst = i;
    removed = true;
  }
  if (runEnd >= 0) RemoveRange(runFirst, runEnd);
  return removed;
}

void CImageFileList::RemoveAll() {
  ListLock lock(this);
  // The loader may be decoding one of these without the lock; LoadItem then no longer finds its
  // entry and drops the result.
  for (CImageFileEntry* entry : m_entries) delete entry;
  m_entries.clear();
  m_pathSet.clear();
}

bool CImageFileList::RemovePath(const char* path) {
  ListLock lock(this);
  for (size_t i = 0; i < m_entries.size(); ++i) {
    if (m_entries[i]->m_path.Compare(path) == 0) {
      RemoveAt(static_cast<int>(i));
      return true;
    }
  }
  return false;
}

// Target -1 deletes the chosen items; 0 to the entry count is the gap they move to, counted before
// the move. They keep the order given in indices. A false answer leaves both the list and indices
// untouched.
bool CImageFileList::MoveItems(std::vector<int>& indices, int target) {
  ListLock lock(this);
  const int count = static_cast<int>(m_entries.size());
  if (target == -1 && count == 0) return false;
  if (target < -1 || target > count) return false;
  // Every index must name a distinct item; the entries are then moved or deleted by
  // identity, so indices given in any order never hit a neighbour that moved up.
  std::vector<CImageFileEntry*> chosen;
  std::unordered_set<int> seen;
  for (int index : indices) {
    if (index < 0 || index >= count || !seen.insert(index).second) return false;
    chosen.push_back(m_entries[index]);
  }
  if (target == -1) {
    for (auto it = chosen.rbegin(); it != chosen.rend(); ++it) RemoveAt(IndexOfEntry(*it));
    return true;
  }
  // Chosen items in front of the target leave gaps, so the insertion point moves down by their
  // number. For A B C D E with indices 3, 0 and target 2, one item lies before it: the rest is B C
  // E, insertion is at 1, and the result is B D A C E with indices 1, 2.
  int before = 0;
  for (int index : indices) before += index < target ? 1 : 0;
  std::vector<CImageFileEntry*> rest;
  rest.reserve(m_entries.size());
  for (int i = 0; i < count; ++i) {
    if (seen.count(i) == 0) rest.push_back(m_entries[i]);
  }
  const int at = target - before;
  rest.insert(rest.begin() + at, chosen.begin(), chosen.end());
  m_entries.swap(rest);
  for (size_t n = 0; n < indices.size(); ++n) indices[n] = at + static_cast<int>(n);
  return true;
}

void CImageFileList::OpenItem(int index) {
  // A copy of the path, so the handler does not depend on the entry staying in the list. Entries
  // without a path are not opened.
  const CString path = GetPath(index);
  if (GetEntry(index) != nullptr && !path.IsEmpty()) g_openHandler.load()(path);
}

// --- CImageFileList: loading ----------------------------------------------------------

int CImageFileList::LoadItem(int index) {
  ListLock lock(this);
  CImageFileEntry* entry = GetEntry(index);
  if (entry == nullptr) return kBadIndex;
  // Copied because the entry may be deleted while the lock is free; the copy also serves
  // afterwards to tell whether it is still the same file.
  const CString path = entry->m_path;
  const CSize size = GetThumbnailSize();
  // The decode runs without the list's lock: the views keep reading and painting the
  // list meanwhile (a 12-megapixel picture takes tens of milliseconds).
  const int depth = ReleaseLock();
  CRasterImage thumbnail;
  CImageFileInfo info;
  ResetInfo(info);
  int result = 0;
  // These exceptions become result codes so that the lock is restored below and the loader sees an
  // ordinary failure.
  try {
    result = LoadImageThumbnail(path, &thumbnail, size.cx, size.cy, &info, 0, 0xFFFFFF);
  } catch (const CMException& exception) {
    result = exception.GetCode();
  } catch (const std::bad_alloc&) {
    result = ME_OUT_OF_MEMORY;
  }
  if (result != 0) thumbnail.Clear();
  RestoreLock(depth);
  // Removed meanwhile (a new entry at the same address would name another file).
  if (IndexOfEntry(entry) < 0 || entry->m_path.str() != path.str()) {
    // No entry takes these sections over, so they are freed here.
    ResetInfo(info);
    return 0;  // nothing of this list's to remove
  }
  ResetInfo(entry->m_info);
  // The plain copy hands the sections to the entry, which deletes them later; the local record
  // must not be reset after this.
  entry->m_info = info;
  entry->m_thumbnail.Clear();
  entry->m_thumbnail.MoveFrom(thumbnail);
  // Set after a failed decode too, so a later pass does not try the file again.
  entry->m_loaded = 1;
  return result;
}

HWND CImageFileList::GetNotifyWindow() {
  ListLock lock(this);
  return m_notifyWindow;
}

void CImageFileList::SetNotifyWindow(HWND window) {
  ListLock lock(this);
  m_notifyWindow = window;
}

// PostMessage does not wait for the receiver, so the loader may call this while holding the lock.
// The index is the one at posting time and may be out of date when the window handles it. Code 0
// means loaded, -1 removed.
void CImageFileList::PostNotify(int index, LPARAM code) {
  HWND window = GetNotifyWindow();
  if (window != nullptr && IsWindow(window)) PostMessage(window, WM_THUMBNAIL_LOADED, static_cast<WPARAM>(index), code);
}

void CImageFileList::LoadFrom(int index) {
  // Stored before the counter rises, because the loader looks at the counter first and then reads
  // the index.
  InterlockedExchange(&m_restartIndex, index);
  InterlockedIncrement(&m_restartCounter);
}

void CImageFileList::StartLoader() {
  // A loader that is running sees this request when it finishes its pass.
  InterlockedExchange(&m_startRequest, 1);
  // The starter claims the running flag, so of two quick starts only one proceeds.
  if (InterlockedCompareExchange(&m_loaderRunning, 1, 0) != 0) return;
  // The thread to be joined may still need the list's lock to finish. m_threadMutex is taken only
  // after that lock is released, here as in StopLoading, so the two cannot block each other.
  const int depth = ReleaseLock();
  {
    std::lock_guard<std::mutex> guard(m_threadMutex);
    JoinLoaderThread();  // a loader that has just given up the flag
    // Created suspended so that automatic deletion is off and the pointer is stored before it
    // runs; a quick thread could otherwise delete itself before it is joined.
    CWinThread* thread = AfxBeginThread(LoaderThreadProc, this, THREAD_PRIORITY_NORMAL, 0, CREATE_SUSPENDED);
    if (thread == nullptr) {
      // Given back so that a later StartLoader can try again.
      InterlockedExchange(&m_loaderRunning, 0);
    } else {
      // Kept until StopLoading or the next start has waited for it.
      thread->m_bAutoDelete = FALSE;
      m_loaderThread = thread;
      thread->ResumeThread();
    }
  }
  RestoreLock(depth);
}

// The caller must hold m_threadMutex but not the list's lock. The thread object outlives its
// thread because automatic deletion was turned off, so it is deleted here.
void CImageFileList::JoinLoaderThread() {
  if (m_loaderThread == nullptr) return;
  WaitForSingleObject(m_loaderThread->m_hThread, INFINITE);
  delete m_loaderThread;
  m_loaderThread = nullptr;
}

void CImageFileList::StopLoading() {
  // The loader needs the list's lock between two items: waiting for it while holding
  // the lock would never end.
  const int depth = ReleaseLock();
  {
    std::lock_guard<std::mutex> guard(m_threadMutex);
    if (m_loaderThread != nullptr) {
      InterlockedIncrement(&m_stopRequest);
      JoinLoaderThread();
      // Cleared only after the thread has ended; left set, it would stop the next loader at once.
      // m_threadMutex keeps a new one from starting in between.
      InterlockedExchange(&m_stopRequest, 0);
    }
  }
  RestoreLock(depth);
}

UINT CImageFileList::LoaderThreadProc(LPVOID param) {
  static_cast<CImageFileList*>(param)->RunLoader();
  return 0;
}

void CImageFileList::RunLoader() {
  // The starter has set the running flag already.
  for (;;) {
    // Cleared before the pass, so a request that arrives during it is still seen below.
    InterlockedExchange(&m_startRequest, 0);
    const bool done = LoaderPass();
    if (InterlockedCompareExchange(&m_stopRequest, 0, 0) != 0) break;
    // The pass jumped to a restart index and may have left entries out. With a jump from 2 to 6,
    // entries 2 to 5 get their turn in the next pass, which begins at 0.
    if (!done) continue;
    {
      // Entries moved in front of the loader during the pass wait for another one.
      ListLock lock(this);
      if (std::any_of(m_entries.begin(), m_entries.end(), [](const CImageFileEntry* e) { return !e->m_loaded; }))
        continue;
    }
    if (InterlockedCompareExchange(&m_startRequest, 0, 0) != 0) continue;
    InterlockedExchange(&m_loaderRunning, 0);
    // A start that came after the last look found the flag still set and left the work
    // to this loader: take the flag back and do it, unless that start has won it.
    if (InterlockedCompareExchange(&m_startRequest, 0, 0) != 0 && InterlockedCompareExchange(&m_stopRequest, 0, 0) == 0 &&
        InterlockedCompareExchange(&m_loaderRunning, 1, 0) == 0)
      continue;
    return;
  }
  InterlockedExchange(&m_loaderRunning, 0);
}

// Walks the list once from the front and answers false if a LoadFrom request made it jump. It also
// answers true when told to stop, so RunLoader checks the stop request before using the result.
bool CImageFileList::LoaderPass() {
  bool done = true;
  int i = 0;
  for (;;) {
    // Taken anew for each item, so other threads can get at the list between two items.
    ListLock lock(this);
    int count = static_cast<int>(m_entries.size());
    if (InterlockedCompareExchange(&m_stopRequest, 0, 0) != 0) return true;
    if (InterlockedCompareExchange(&m_restartCounter, 0, 0) != 0) {
      done = false;
      InterlockedExchange(&m_restartCounter, 0);
      i = InterlockedCompareExchange(&m_restartIndex, 0, 0);
      // A restart index past the end becomes the last entry. In an empty list it becomes -1 and
      // then 0, and the test below ends the pass.
      if (i >= count) i = count - 1;
      if (i < 0) i = 0;
    }
    if (count == 0 || i >= count) return done;
    CImageFileEntry* entry = m_entries[i];
    if (!entry->m_loaded) {
      const int result = LoadItem(i);
      // A derived loader may have let the lock go; find the entry again.
      const int at = IndexOfEntry(entry);
      if (at >= 0) {
        if (result == 0) {
          PostNotify(at, 0);
          // The entry may have moved during the decode; the walk goes on from where it is now.
          i = at;
        } else {
          RemoveAt(at);
          PostNotify(at, -1);
          // The following entry has moved into the freed place, and the increment below lands on
          // it: after a failure at 3, i becomes 2 and then 3.
          i = at - 1;
        }
      }
    }
    ++i;
  }
}

// --- CFolderImageList, CTextureImageList ---------------------------------------------

CFolderImageList::~CFolderImageList() { StopLoading(); }

// Refuses the delete form with target -1 as well, and leaves indices as they were.
bool CFolderImageList::MoveItems(std::vector<int>&, int) { return false; }

void CFolderImageList::Reload(const char* folder, bool recursive, bool startLoader) {
  RemoveAll();
  AddFolder(folder, recursive, startLoader);
  m_filled = 1;
}

void CTextureImageList::Reload(const char* folder, bool recursive, bool startLoader) {
  RemoveAll();
  auto* entry = new CImageFileEntry;
  entry->m_displayName = kNoTextureName;
  // Counts as loaded so that the loader passes it over; a decode of its empty path that failed
  // would remove it from the list.
  entry->m_loaded = 1;
  CErrorResult loaded = LoadPngResource(&entry->m_thumbnail, kNoTextureResource);
  if (loaded != 0) entry->m_thumbnail.Clear();  // the entry is shown by its name alone
  // Appended only when complete, since a running loader or a view can see it from here on, and
  // before the folder's files so that it stands first.
  AppendEntry(entry);
  AddFolder(folder, recursive, startLoader);
  m_filled = 1;
}
