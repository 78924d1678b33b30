/*
 * Passes pictures between a batch job and its items and keeps snapshots of results by name. In
 * both classes m_picture is the picture in use, perhaps borrowed, while m_owned is set only when
 * the object must free it. TakeItemPicture moves the ownership into the job and ReturnItemPicture
 * hands it back, so the two calls belong together. Copies of a job share its lock and snapshots
 * but no owned picture.
 */
#include "batch/batchjob.h"

#include <utility>

// --- CBatchItem ------------------------------------------------------------------------

CBatchItem::CBatchItem(CRasterImage* picture, const CParameterStore& store) : m_picture(picture), m_store(store) {}

// A borrowed picture is shared with the copy; an owned one is left out, as it has a single owner
// and the copy's pointer would dangle once that owner frees it.
CBatchItem::CBatchItem(const CBatchItem& other)
    : m_index(other.m_index),
      m_picture(other.OwnsPicture() ? nullptr : other.m_picture),
      m_store(other.m_store),
      m_info(other.m_info) {}

CBatchItem& CBatchItem::operator=(const CBatchItem& other) {
  // Without this test, self-assignment would free the item's own picture.
  if (this != &other) {
    m_index = other.m_index;
    m_store = other.m_store;
    m_info = other.m_info;
    m_owned.reset();
    m_picture = other.OwnsPicture() ? nullptr : other.m_picture;
  }
  return *this;
}

// --- CBatchJob -------------------------------------------------------------------------

CBatchJob::CBatchJob() : m_lock(new CCriticalSection), m_snapshots(new CSnapshotMap) {}

// The items and the per-item random state are not copied, so a copy starts without them.
CBatchJob::CBatchJob(const CBatchJob& other)
    : m_store(other.m_store),
      m_picture(other.OwnsPicture() ? nullptr : other.m_picture),
      m_lock(other.m_lock),
      m_lockWhileRunning(other.m_lockWhileRunning),
      m_parameters(other.m_parameters),
      m_tracker(other.m_tracker),
      m_sink(other.m_sink),
      m_notifyWindow(other.m_notifyWindow),
      m_snapshots(other.m_snapshots),
      m_keepSnapshots(other.m_keepSnapshots),
      m_loadUpright(other.m_loadUpright),
      m_workerCount(other.m_workerCount),
      m_largestPicturePixels(other.m_largestPicturePixels),
      m_randomSeed(other.m_randomSeed),
      m_seeded(other.m_seeded) {}

CBatchJob::~CBatchJob() = default;

CRasterImage* CBatchJob::CreatePicture() {
  auto picture = std::make_unique<CRasterImage>();
  m_picture = picture.get();
  // Frees the picture owned before, if there was one; m_picture already points to the new one by
  // then.
  m_owned = std::move(picture);
  return m_picture;
}

void CBatchJob::DeletePicture() {
  if (OwnsPicture()) m_owned.reset();
  m_picture = nullptr;
}

void CBatchJob::StartItemRandom(size_t index) {
  // One multiplicative hash step spreads neighbouring indices over the sequence.
  const uint64_t mixed = (static_cast<uint64_t>(index) + 1) * 0x9E3779B97F4A7C15ull;
  // The start value depends only on the job's seed and the index, not on which worker takes the
  // item. Adding 1 keeps index 0 from hashing to zero: it mixes in 0x9E3779B9, and index 1 mixes
  // in 0x3C6EF372.
  m_itemRandom = m_randomSeed ^ static_cast<uint32_t>(mixed >> 32);
  m_itemIndex = index;
}

void CBatchJob::TakeItemPicture(CBatchItem& item) {
  m_owned = std::move(item.m_owned);
  // Remembers the address for ReturnItemPicture, which only compares it. The item's m_picture is
  // deliberately left set for that comparison.
  m_ownedWhenTaken = m_owned.get();
  m_picture = item.m_picture;
  m_itemInfo = item.m_info;
}

void CBatchJob::ReturnItemPicture(CBatchItem& item, bool succeeded) {
  CRasterImage* previous = item.m_picture;
  // Ownership goes back after a failure too, so a picture that is still alive stays with its item.
  item.m_owned = std::move(m_owned);
  if (succeeded) {
    item.m_picture = m_picture;
  } else if (previous != nullptr && previous == m_ownedWhenTaken && previous != item.m_owned.get()) {
    // The failing command freed the item's picture before it failed (a save that
    // deletes its picture and then reports the write error): keep what is alive.
    item.m_picture = m_picture;
  }
  m_ownedWhenTaken = nullptr;
}

void CBatchJob::FreeItemPictures() {
  for (CBatchItem& item : m_items) {
    if (!item.m_owned) continue;
    // Both plain pointers may name the picture about to be freed, so they are cleared first.
    // Borrowed pictures are left alone.
    if (m_picture == item.m_owned.get()) m_picture = nullptr;
    if (item.m_picture == item.m_owned.get()) item.m_picture = nullptr;
    item.m_owned.reset();
  }
  if (m_owned) {
    if (m_picture == m_owned.get()) m_picture = nullptr;
    m_owned.reset();
  }
}

int CBatchJob::SaveSnapshot(const std::string& name, const CParameterList& parameters) {
  if (!KeepsSnapshots() || m_picture == nullptr) return snapshot_status::kDisabled;
  CSnapshot& entry = (*m_snapshots)[name];
  // Saving again under the same name reuses the entry, so the old picture is dropped before the
  // new one is made.
  entry.picture.Clear();
  try {
    // Unread failures of these two calls are thrown as CMException.
    entry.picture.CreateLike(*m_picture, ACCESS_READ_WRITE);
    CopyImagePixels(entry.picture, *m_picture);
    entry.parameters = parameters;
  } catch (...) {
    // A half-made snapshot must not stand for the command's result next time.
    m_snapshots->erase(name);
    throw;
  }
  return snapshot_status::kOk;
}

int CBatchJob::RestoreSnapshot(const std::string& name) {
  if (!KeepsSnapshots()) return snapshot_status::kDisabled;
  auto it = m_snapshots->find(name);
  if (it == m_snapshots->end()) return snapshot_status::kNotFound;
  // An existing picture is refilled in place, so other pointers to it stay valid. The lookup comes
  // first: an unknown name leaves the picture untouched.
  CRasterImage* picture = m_picture != nullptr ? m_picture : CreatePicture();
  picture->Clear();
  picture->CreateLike(it->second.picture, ACCESS_READ_WRITE);
  CopyImagePixels(*picture, it->second.picture);
  return snapshot_status::kOk;
}
