// Image file lists: the model behind every thumbnail grid (the main picture list, the
// mask picker, the texture picker and, in batch/presetlist.h, the preset picker).
//
// A list holds one CImageFileEntry per picture file, in display order, refuses a
// path it already holds (exact comparison), adds folders (picture extensions only,
// sorted without regard to case, a folder's own files before those of its
// sub-folders; symbolic links are never followed), removes and reorders entries, and
// loads the missing thumbnails on a loader thread of its own. After each thumbnail
// it posts WM_THUMBNAIL_LOADED (WM_USER + 666) to the notify window: (index, 0) when
// loaded, (index, -1) when the file was unreadable and its entry was taken out.
//
// Locking. One re-entrant critical section guards the entries, the path set and the
// notify window; every change of the entries holds it, and the loader holds it while
// it examines and decodes one entry, so a reader under Lock() sees no half-loaded
// entry. Waiting for the loader (StopLoading, the destructor, StartLoader after a
// loader ended) never happens with the lock held: a caller's hold is released for
// the wait and taken again afterwards.
//
// The loader. StartLoader starts at most one loader (the running flag is claimed
// with a compare-and-exchange by the starter, so two quick starts never run two
// loaders, and a start that arrives while a loader finishes its last pass makes it
// run one more). LoadFrom makes a running loader jump to an index and come back for
// the items it skipped; StopLoading asks it to stop between two items and joins it.
// Every entry is announced exactly once per load attempt.
//
// Derived lists that override LoadItem (or anything LoadItem calls, such as
// GetThumbnailSize) must call StopLoading in their own destructor, because the
// loader may still be calling them while the base part is torn down.
#pragma once

#include <atomic>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "batch/thumbnailprovider.h"
#include "imaging/core/RasterImage.h"
#include "imaging/filters/ImageLoad.h"
#include "platform/afx/cstring.h"
#include "platform/afx/geometry.h"
#include "platform/afx/sync.h"
#include "platform/base/wintypes.h"

class CImageFileList;
class CWinThread;

// One picture of a list.
class CImageFileEntry {
 public:
  CImageFileEntry();
  // Frees the picture information's section list.
  virtual ~CImageFileEntry();
  CImageFileEntry(const CImageFileEntry&) = delete;
  CImageFileEntry& operator=(const CImageFileEntry&) = delete;

  CRasterImage m_thumbnail;  // empty until loaded
  CRasterImage m_preview;    // drawn while the thumbnail is not ready (preset previews)
  CString m_path;            // full path; empty for the texture list's "no texture" entry
  CString m_displayName;     // by default the file name part of the path
  int m_loaded = 0;          // a load of the thumbnail was attempted
  int m_rotation = 0;        // degrees: 0, 90, 180 or 270
  // Filled by the thumbnail load. pixelFormat -1 means "no picture information". The
  // entry owns m_info.sections.
  CImageFileInfo m_info;
};

// Told by a list when a folder scan starts and when a folder was removed (the main
// window shows the folder in its status line).
class CImageListObserver {
 public:
  virtual ~CImageListObserver() = default;
  virtual void OnFolderScanStarted(CImageFileList* list, const char* folder) = 0;
  virtual void OnFolderRemoved(CImageFileList* list, const char* folder) = 0;
};

// Opens a file with the desktop's default application (the double click on an item).
// The default runs xdg-open on the path, without a shell; tests install a recorder.
using ImageOpenHandler = void (*)(const char* path);
// Installs `handler` (null restores the default); answers the previous one.
ImageOpenHandler SetImageOpenHandler(ImageOpenHandler handler);

// Whether a file name ends, without regard to case, in one of the picture extensions
// the lists take: .jpg .jpeg .png .bmp .dib .tif .tiff .gif.
bool IsImageFileName(const char* name);

// `text` with the markup characters of the tooltip's HTML subset (< > & ") written
// as entities, so that a file or camera name is shown as it is. The HTML drawer reads
// exactly these four entities back inside its text runs, after the text is cut into
// runs and tags, so an escaped "<" never opens a tag (controls/HtmlTag.h). Its own
// escape for a literal "<" is "<<"; any other "&" is an ordinary character there.
CString EscapeTooltipText(const char* text);

class CImageFileList : public CThumbnailProvider {
 public:
  // The thumbnail size of the main list's cells.
  static constexpr int kThumbnailWidth = 85;
  static constexpr int kThumbnailHeight = 85;
  // LoadItem's answer for an index not below the count.
  static constexpr int kBadIndex = 101;

  CImageFileList();
  // Stops the loader, deletes every entry.
  ~CImageFileList() override;
  CImageFileList(const CImageFileList&) = delete;
  CImageFileList& operator=(const CImageFileList&) = delete;

  // --- CThumbnailProvider -------------------------------------------------------
  int GetCount() override;
  CString GetDisplayName(int index) override;
  CRasterImage* GetThumbnail(int index) override;
  CString GetTooltipText(int index) override;
  CSize GetThumbnailSize() override { return CSize(kThumbnailWidth, kThumbnailHeight); }
  CSize GetImageSize(int index) override;
  // No file icons on this platform yet: null.
  HICON GetFileIcon(int index) override;
  CString GetPath(int index) override;
  bool LoadCachedPreview(int index) override;  // false: the base lists keep no cache
  CRasterImage* GetPreviewImage(int index) override;
  void LoadFrom(int index) override;
  void StopLoading() override;
  void SetNotifyWindow(HWND window) override;
  void Lock() override;
  void Unlock() override;
  bool IsEditable() override { return true; }
  bool HasTooltips() override { return true; }
  bool MoveItems(std::vector<int>& indices, int target) override;
  void OpenItem(int index) override;  // the open handler on the entry's path

  // Loads the thumbnail of the entry at `index` at GetThumbnailSize onto white,
  // filling its picture information, and marks it loaded (also on failure). 0, the
  // loader's error code, or kBadIndex. Holds the lock for the whole decode. An
  // override must mark the entry loaded too: the loader runs until none is left.
  virtual int LoadItem(int index);

  // --- Editing --------------------------------------------------------------------
  // Adds a path not yet in the list (exact comparison). An empty display name
  // becomes the text after the path's last '/'. Tells the observer when the file's
  // folder differs from that of the previous file added.
  void AddFile(const char* path, const char* displayName = "");
  // Adds the picture files of `folder` sorted by full path without regard to case,
  // then (recursive) those of its sub-folders, depth first; symbolic links are
  // skipped. A folder that cannot be listed adds nothing.
  void AddFolder(const char* folder, bool recursive, bool startLoader);
  void RemoveAt(int index);
  // Removes first .. end - 1; nothing unless first is valid and first <= end <= count.
  void RemoveRange(int first, int end);
  // Removes the entries that lie directly in `folder` (its folder part equal to it
  // without regard to case) or, with `withSubFolders`, anywhere below it (a path
  // beginning with the folder followed by '/'). True when something was removed.
  bool RemoveFolder(const char* folder, bool withSubFolders);
  void RemoveAll();
  // Removes the entry whose path equals `path` exactly; true when one was removed.
  bool RemovePath(const char* path);
  // The first entry whose path equals `path` without regard to case; -1 when none.
  int FindPath(const char* path);
  // Starts the loader unless one runs.
  void StartLoader();

  // --- Entries (for the model, the job builders and the list file; hold Lock() while
  // using a pointer) ------------------------------------------------------------------
  // Null out of range.
  CImageFileEntry* GetEntry(int index);
  // Sets an entry's rotation (degrees); out of range does nothing.
  void SetRotation(int index, int rotation);
  int GetRotation(int index);

  void SetObserver(CImageListObserver* observer) { m_observer = observer; }
  CImageListObserver* GetObserver() const { return m_observer; }
  HWND GetNotifyWindow();

 protected:
  // Appends an entry built by a derived list (the texture list's "no texture" entry)
  // without entering the path set; takes ownership. Answers its index.
  int AppendEntry(CImageFileEntry* entry);
  // The index of `entry`, -1 when it is no longer in the list. Call under the lock.
  int IndexOfEntry(const CImageFileEntry* entry) const;
  // Called for each new entry under the lock (a derived list fills its preview).
  // Loaders of derived lists that must run long work without the lock (the preset
  // renderer runs jobs) release it with ReleaseLock and take it back with
  // RestoreLock; entries may then have moved, so they find theirs with IndexOfEntry.
  int ReleaseLock();             // answers how often this thread held the lock
  void RestoreLock(int depth);

  // The loader thread's body.
  static UINT LoaderThreadProc(LPVOID param);
  void RunLoader();

  std::vector<CImageFileEntry*> m_entries;  // owned, in display order
  CCriticalSection m_lock;

 private:
  // The lock's owner and depth, so that waits for the loader can step out of it.
  bool HeldByThisThread() const;
  void PostNotify(int index, LPARAM code);
  // One pass of the loader; false when a restart arrived during it.
  bool LoaderPass();
  // Waits for a loader thread object that has ended (or is ending) and frees it.
  void JoinLoaderThread();

  CImageListObserver* m_observer = nullptr;
  std::set<std::string> m_pathSet;
  HWND m_notifyWindow = nullptr;
  CWinThread* m_loaderThread = nullptr;
  std::mutex m_threadMutex;  // guards m_loaderThread (never held by the loader)
  LONG m_stopRequest = 0;
  LONG m_restartIndex = 0;
  LONG m_restartCounter = 0;
  LONG m_loaderRunning = 0;
  LONG m_startRequest = 0;  // a start that found a loader running: one more pass
  CString m_currentFolder;

  std::atomic<std::thread::id> m_lockOwner{};
  int m_lockDepth = 0;  // touched by the owner only
};

// The mask picker's list: the pictures of a folder, not editable.
class CFolderImageList : public CImageFileList {
 public:
  ~CFolderImageList() override;
  CSize GetThumbnailSize() override { return CSize(80, 60); }
  bool IsEditable() override { return false; }
  bool MoveItems(std::vector<int>& indices, int target) override;  // false
  void OpenItem(int) override {}
  // Empties the list and adds the folder; then the list counts as filled.
  void Reload(const char* folder, bool recursive, bool startLoader);
  bool IsFilled() const { return m_filled != 0; }

 protected:
  int m_filled = 0;
};

// The texture picker's list: a first "no texture" entry, then a folder's pictures.
class CTextureImageList : public CFolderImageList {
 public:
  // The "PNGImage" resource shown by the "no texture" entry.
  static constexpr UINT kNoTextureResource = 162;

  // Empties the list, appends the "no texture" entry (empty path, already loaded, not
  // findable by path), then adds the folder; then the list counts as filled.
  void Reload(const char* folder, bool recursive, bool startLoader);
};

// The display name of the texture list's first entry.
extern const char* const kNoTextureName;
