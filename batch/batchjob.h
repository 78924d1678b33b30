// CBatchJob and CBatchItem: the processing context of one run of a pipeline.
//
// A job holds the pictures to process (items, each with its own parameter store,
// looked up before the job-wide store), the picture and parameter list that the
// running command works on, the progress tracker and sink, the window to tell when
// the run went through, and, for preview jobs, the snapshots: copies of the picture
// as it was after each command, keyed by command name, so that a preview that only
// changes a late command need not recompute the early ones.
//
// Pictures. An item is built with a picture that stays its lender's (the main
// window's preview picture) or with none. A picture that a command makes during the
// run (CBatchJob::CreatePicture) belongs to the item being processed and is freed
// with it, also when the job is cancelled or a command fails half-way. Commands
// therefore make and free pictures only through CreatePicture and DeletePicture,
// never with new and delete; DeletePicture frees only a picture the job owns and
// merely lets go of a lent one.
//
// Workers. A job asks for a worker count: 1 (the default: preview jobs, the preset
// renderer, the e-mail job) or kAllProcessors, which lets the runner share the items
// out among as many workers as the machine allows (workercount.h), judged by the
// largest picture the builder found. Jobs that keep snapshots or run under their
// lock always get one. Whatever the count, the results are those of one worker:
// every item draws its random numbers from its own sequence, started from the run's
// seed and its index, and records its sizes under its index.
//
// Sharing. Copies of a job (the runner makes one per worker) start without items
// and share the job's lock and snapshot map through CSharedPointer. The snapshot map
// is only touched by a worker holding the lock (jobrunner.cpp), so successive preview
// runs never use it at once.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/parameterlist.h"
#include "batch/parameterstore.h"
#include "batch/sharedpointer.h"
#include "imaging/core/RasterImage.h"
#include "platform/afx/sync.h"
#include "platform/base/wintypes.h"

class CProgressSink;
class CProgressTracker;

// What the image list knew of an item's source file when the job was built: its
// size and file format id. Items keep a copy, so a job never depends on the list
// entry that described the picture staying alive (or unchanged) while it runs.
struct CItemPictureInfo {
  int width = 0;
  int height = 0;
  int fileFormat = 0;
};

class CBatchItem {
 public:
  // `picture` stays the caller's (may be null); the store is copied.
  explicit CBatchItem(CRasterImage* picture = nullptr, const CParameterStore& store = CParameterStore());
  // A copy shares a lent picture; a picture the item owns stays with it (the copy
  // starts without one).
  CBatchItem(const CBatchItem& other);
  CBatchItem& operator=(const CBatchItem& other);
  CBatchItem(CBatchItem&&) noexcept = default;
  CBatchItem& operator=(CBatchItem&&) noexcept = default;
  ~CBatchItem() = default;

  CRasterImage* GetPicture() const { return m_picture; }
  bool OwnsPicture() const { return m_picture != nullptr && m_picture == m_owned.get(); }
  CParameterStore& GetStore() { return m_store; }
  const CParameterStore& GetStore() const { return m_store; }
  // Hands a picture the item owns to the caller; the pointer stays.
  CRasterImage* ReleasePicture() { return m_owned.release(); }

  // Empty unless the job builder recorded what it knew of the source.
  const std::optional<CItemPictureInfo>& GetPictureInfo() const { return m_info; }
  void SetPictureInfo(const CItemPictureInfo& info) { m_info = info; }

  // The item's position in the job it was built in (the runner numbers the items
  // before it shares them out among its workers): what the item records is kept in
  // this order, and its random draws start from it.
  size_t GetIndex() const { return m_index; }
  void SetIndex(size_t index) { m_index = index; }

 private:
  friend class CBatchJob;

  size_t m_index = 0;
  CRasterImage* m_picture = nullptr;
  std::unique_ptr<CRasterImage> m_owned;  // a picture made during the run
  CParameterStore m_store;
  std::optional<CItemPictureInfo> m_info;
};

// A picture as it was after a command ran, with the list it ran with.
struct CSnapshot {
  CRasterImage picture;
  CParameterList parameters;
};
using CSnapshotMap = std::map<std::string, CSnapshot>;

namespace snapshot_status {
constexpr int kOk = 0;
constexpr int kDisabled = -1;  // the job keeps no snapshots (or has no picture to keep)
constexpr int kNotFound = -2;
}  // namespace snapshot_status

class CBatchJob {
 public:
  // No items, empty store, a new lock and a new empty snapshot map.
  CBatchJob();
  // Everything but the items; lock and snapshot map shared, a lent picture pointer
  // copied (a picture the other owns is not).
  CBatchJob(const CBatchJob& other);
  CBatchJob& operator=(const CBatchJob&) = delete;
  ~CBatchJob();

  // --- items --------------------------------------------------------------------
  std::vector<CBatchItem>& GetItems() { return m_items; }
  const std::vector<CBatchItem>& GetItems() const { return m_items; }
  void AddItem(const CBatchItem& item) { m_items.push_back(item); }
  size_t GetItemCount() const { return m_items.size(); }

  CParameterStore& GetStore() { return m_store; }
  const CParameterStore& GetStore() const { return m_store; }

  // --- the current picture ---------------------------------------------------------
  CRasterImage* GetPicture() const { return m_picture; }
  // Points the job at a picture that stays the caller's.
  void SetPicture(CRasterImage* picture) { m_picture = picture; }
  // A new empty picture owned by the job (for the item being processed) becomes the
  // current one; a picture the job owned before is freed.
  CRasterImage* CreatePicture();
  // The current picture goes: freed when the job owns it, else only let go of.
  void DeletePicture();
  bool OwnsPicture() const { return m_picture != nullptr && m_picture == m_owned.get(); }
  // Hands the picture the job owns to the caller (RunNow's record); the current
  // pointer stays.
  CRasterImage* ReleasePicture() { return m_owned.release(); }

  // The worker's hand-over: the item's picture (and its ownership) and a copy of its
  // picture information become the job's before a command ...
  void TakeItemPicture(CBatchItem& item);
  // ... and comes back after it. With `succeeded` the item takes the job's current
  // picture; otherwise it keeps the one it had, unless the command freed that one.
  void ReturnItemPicture(CBatchItem& item, bool succeeded);
  // Frees every picture the items own (end of a run); the current pointer is cleared
  // when it pointed at one of them.
  void FreeItemPictures();
  // The picture information of the item last taken (empty when it had none).
  const std::optional<CItemPictureInfo>& GetItemPictureInfo() const { return m_itemInfo; }

  // --- run state -------------------------------------------------------------------
  CCriticalSection* GetLock() const { return m_lock.Get(); }
  bool IsLockWhileRunning() const { return m_lockWhileRunning != 0; }
  void SetLockWhileRunning(bool on) { m_lockWhileRunning = on ? 1 : 0; }
  CParameterList* GetParameters() const { return m_parameters; }
  void SetParameters(CParameterList* parameters) { m_parameters = parameters; }
  CProgressTracker* GetTracker() const { return m_tracker; }
  void SetTracker(CProgressTracker* tracker) { m_tracker = tracker; }
  CProgressSink* GetSink() const { return m_sink; }
  void SetSink(CProgressSink* sink) { m_sink = sink; }
  HWND GetNotifyWindow() const { return m_notifyWindow; }
  void SetNotifyWindow(HWND window) { m_notifyWindow = window; }
  // With this on, LoadCommand turns every picture upright by the Exif orientation of
  // its file, as a browser shows it (the gallery jobs); off, pixels come as stored.
  bool LoadsUpright() const { return m_loadUpright; }
  void SetLoadUpright(bool on) { m_loadUpright = on; }

  // --- workers ---------------------------------------------------------------------
  static constexpr int kAllProcessors = 0;
  int GetWorkerCount() const { return m_workerCount; }
  // 1 or more: at most that many; kAllProcessors: as many as the machine allows.
  void SetWorkerCount(int count) { m_workerCount = count < 0 ? 1 : count; }
  // Pixels of the job's largest picture, as its file declares (0 unknown).
  uint64_t GetLargestPicturePixels() const { return m_largestPicturePixels; }
  void SetLargestPicturePixels(uint64_t pixels) { m_largestPicturePixels = pixels; }

  // --- random draws ----------------------------------------------------------------
  // The run's seed (the runner sets one from the clock when the job has none).
  bool HasRandomSeed() const { return m_seeded; }
  uint32_t GetRandomSeed() const { return m_randomSeed; }
  void SetRandomSeed(uint32_t seed) {
    m_randomSeed = seed;
    m_seeded = true;
  }
  // The sequence of the item being processed (see TakeItemPicture), advanced by every
  // draw; commands draw from it with gk_rand_step.
  uint32_t& ItemRandomState() { return m_itemRandom; }
  // The index of the item being processed.
  size_t GetItemIndex() const { return m_itemIndex; }
  void SetItemIndex(size_t index) { m_itemIndex = index; }
  // Starts the sequence of the item at `index` from the run's seed.
  void StartItemRandom(size_t index);

  // --- snapshots -------------------------------------------------------------------
  bool KeepsSnapshots() const { return m_keepSnapshots != 0; }
  void SetKeepSnapshots(bool on) { m_keepSnapshots = on ? 1 : 0; }
  CSnapshotMap& GetSnapshots() const { return *m_snapshots; }
  // Keeps a deep copy of the current picture and a copy of `parameters` under the
  // name, replacing an older snapshot of that name. -1 with snapshots off or without a
  // current picture. Picture failures (memory) are thrown as CMException.
  int SaveSnapshot(const std::string& name, const CParameterList& parameters);
  // Copies the snapshot's pixels into the current picture (a new picture owned by the
  // job when there is none). -1 with snapshots off, -2 for an unknown name.
  int RestoreSnapshot(const std::string& name);

 private:
  std::vector<CBatchItem> m_items;
  CParameterStore m_store;
  CRasterImage* m_picture = nullptr;
  CSharedPointer<CCriticalSection> m_lock;
  int m_lockWhileRunning = 0;
  CParameterList* m_parameters = nullptr;
  CProgressTracker* m_tracker = nullptr;
  CProgressSink* m_sink = nullptr;
  HWND m_notifyWindow = nullptr;
  CSharedPointer<CSnapshotMap> m_snapshots;
  int m_keepSnapshots = 0;
  bool m_loadUpright = false;
  int m_workerCount = 1;
  uint64_t m_largestPicturePixels = 0;
  uint32_t m_randomSeed = 0;
  bool m_seeded = false;
  uint32_t m_itemRandom = 0;
  size_t m_itemIndex = 0;

  std::unique_ptr<CRasterImage> m_owned;     // a picture made during the run
  CRasterImage* m_ownedWhenTaken = nullptr;  // what the item owned at TakeItemPicture
  std::optional<CItemPictureInfo> m_itemInfo;  // the taken item's, copied
};
