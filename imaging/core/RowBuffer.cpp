/*
 * Supplies pixel rows to filters in two ways, with a plain byte buffer beside them. A window
 * copies picture rows into separate planes, one per selected channel, in the kernels' element
 * type; the caller attaches it, reads elements and advances it row by row, which reloads just the
 * bottom row. A cache hands out converted copies of row spans, counts the locks on them and writes
 * them back through a second converter on release. Both keep a bare pointer to the image from
 * attach to detach, so the image must stay alive that long.
 */
#include "imaging/core/RowBuffer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "imaging/core/ConversionTables.h"
#include "platform/afx/errorresult.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"
#include "imaging/core/RowKernels.h"

void* AllocateBuffer(size_t size) { return ::operator new(size, std::nothrow); }

void FreeBuffer(void* pointer, size_t) { ::operator delete(pointer); }

// ---- CByteBuffer -----------------------------------------------------------------------

int CByteBuffer::Allocate(int size) {
  // The old contents are gone even when the new size is then refused.
  Free();
  if (size < 0) return ME_BAD_ARGUMENT;
  m_size = size;
  m_data = static_cast<BYTE*>(AllocateBuffer(static_cast<size_t>(size)));
  // A size of 0 succeeds, since operator new returns a non-null pointer for it.
  return m_data != nullptr ? ME_SUCCESS : ME_OUT_OF_MEMORY;
}

int CByteBuffer::Reserve(int size) {
  // The pointer is tested too because a failed Allocate leaves the size set with no data. Reserve
  // never shrinks: asking for 40 bytes after 100 keeps the 100. Growing discards the old contents.
  if (m_data != nullptr && m_size >= size) return ME_SUCCESS;
  return Allocate(size);
}

void CByteBuffer::Free() {
  FreeBuffer(m_data, static_cast<size_t>(m_size));
  m_data = nullptr;
  m_size = 0;
}

void FillWithPattern(BYTE* buffer, size_t length, const BYTE* pattern, size_t patternLength) {
  if (buffer == nullptr || pattern == nullptr || patternLength == 0) return;
  if (patternLength == 1) {
    std::memset(buffer, pattern[0], length);
    return;
  }
  // The pattern starts afresh at buffer[0] and may be cut at the end: a, b, c over 8 bytes gives a
  // b c a b c a b.
  for (size_t i = 0; i < length; ++i) buffer[i] = pattern[i % patternLength];
}

// ---- CRowWindow ------------------------------------------------------------------------

CRowWindow::CRowWindow(int elementType, int width, int height, int anchorX, int anchorY, int edgeMode,
                       DWORD edgeColor)
    : m_elementType(elementType),
      m_elementSize(GetKernelElementSize(elementType)),
      m_width(width),
      m_height(height),
      m_anchorX(anchorX),
      m_anchorY(anchorY),
      m_edgeMode(edgeMode),
      m_edgeColor(edgeColor),
      m_usable(m_elementSize > 0 && width >= 1 && height >= 1 && anchorX >= 0 && anchorX < width && anchorY >= 0 &&
               anchorY < height) {}

bool CRowWindow::Attach(CRasterImage& image, int selection) {
  // Detaching first means that a false return below leaves the window detached, not still on the
  // previous image.
  Detach();
  if (!m_usable || !image.IsValid()) return false;
  const CPixelFormat format = image.GetPixelFormat();
  const int bytesPerPixel = format.GetBitsPerPixel() / 8;
  if (bytesPerPixel == 0) return false;
  int layoutCount = 0;
  const int* layout = format.GetChannelLayout(&layoutCount);
  int selected = 0;
  BYTE edge[4] = {0, 0, 0, 0};
  int ids[4] = {0, 0, 0, 0}, offsets[4] = {0, 0, 0, 0};
  for (int i = 0; i < layoutCount; ++i) {
    const int offset = format.GetChannelOffset(layout[i]);
    // The edge colour is laid out like a pixel of the image, so LoadRow can use one channel offset
    // for both. It is filled for unselected channels as well, hence before the selection test.
    if (offset < bytesPerPixel) edge[offset] = static_cast<BYTE>(GetColorChannel(m_edgeColor, layout[i]));
    if (!IsChannelInSelection(selection, layout[i])) continue;
    if (selected == 4) return false;
    ids[selected] = layout[i];
    offsets[selected] = offset;
    ++selected;
  }
  if (selected == 0) return false;
  // A window 5 wide with anchor 2 over an image 100 wide gives 105 elements, for image columns -2
  // to 102. The sum is taken in 64 bits so that it cannot overflow.
  const int64_t rowLength = int64_t{m_width} + image.GetWidth();
  // The widest element is 8 bytes, so this bound keeps the byte length of a plane within an int.
  if (rowLength > INT32_MAX / 8) return false;

  m_image = &image;
  m_bytesPerPixel = bytesPerPixel;
  m_channelCount = selected;
  m_rowLength = static_cast<int>(rowLength);
  std::copy(ids, ids + 4, m_channelIds);
  std::copy(offsets, offsets + 4, m_channelOffsets);
  std::copy(edge, edge + 4, m_edgePixel);
  m_selected = 0;
  try {
    // Planes start as null so that Detach can delete a partly allocated set when a later new
    // throws.
    m_rows.assign(static_cast<size_t>(m_height), std::vector<BYTE*>(static_cast<size_t>(selected), nullptr));
    for (auto& row : m_rows)
      for (BYTE*& plane : row) plane = new BYTE[static_cast<size_t>(m_rowLength) * m_elementSize];
  } catch (const std::bad_alloc&) {
    Detach();
    return false;
  }
  m_currentRow = 0;
  try {
    // With 3 rows and anchor 1 this loads image rows -1, 0 and 1; LoadRow maps the ones outside
    // the image.
    for (int i = 0; i < m_height; ++i) LoadRow(i, i - m_anchorY);
  } catch (...) {
    Detach();
    throw;
  }
  return true;
}

void CRowWindow::Detach() {
  for (auto& row : m_rows)
    for (BYTE* plane : row) delete[] plane;
  m_rows.clear();
  m_image = nullptr;
  m_channelCount = 0;
  m_rowLength = 0;
  m_selected = 0;
}

// Reads one image row per step. The new bottom row is H - 1 + current - anchor: with 3 rows and
// anchor 1, moving to row 1 loads image row 2.
bool CRowWindow::Advance() {
  if (m_image == nullptr || m_currentRow + 1 >= m_image->GetHeight()) return false;
  ++m_currentRow;
  // Only the lists of plane pointers move, not the pixels. The oldest row's planes come last and
  // are overwritten next, so a pointer from GetRowData must be fetched again after each step.
  std::rotate(m_rows.begin(), m_rows.begin() + 1, m_rows.end());
  LoadRow(m_height - 1, m_height - 1 + m_currentRow - m_anchorY);
  return true;
}

void CRowWindow::SelectChannel(int index) {
  if (m_image != nullptr && index >= 0 && index < m_channelCount) m_selected = index;
}

int CRowWindow::GetSelectedChannelId() const { return m_channelIds[m_selected]; }

// x counts from the left margin: image column c is element c + anchorX.
void* CRowWindow::GetRowData(int x, int row) const {
  if (m_image == nullptr || x < 0 || x >= m_rowLength || row < 0 || row >= m_height) return nullptr;
  return m_rows[static_cast<size_t>(row)][static_cast<size_t>(m_selected)] + static_cast<size_t>(x) * m_elementSize;
}

void CRowWindow::StoreElement(BYTE* plane, int index, int value) const {
  switch (m_elementType) {
    case kKernelInt16: reinterpret_cast<int16_t*>(plane)[index] = static_cast<int16_t>(value); break;
    case kKernelInt32: reinterpret_cast<int32_t*>(plane)[index] = value; break;
    case kKernelFloat: reinterpret_cast<float*>(plane)[index] = static_cast<float>(value); break;
    default: reinterpret_cast<double*>(plane)[index] = value; break;
  }
}

// Fills every plane of one window row. A row outside the image is first mapped to a row inside it,
// or filled with the edge colour without touching the image.
void CRowWindow::LoadRow(int windowRow, int y) {
  const int width = m_image->GetWidth();
  const int height = m_image->GetHeight();
  std::vector<BYTE*>& planes = m_rows[static_cast<size_t>(windowRow)];
  if (y < 0 || y >= height) {
    if (m_edgeMode == kWindowWrap) {
      // Row -1 of 10 becomes 9, and -11 becomes 9 again. The 64-bit negation cannot overflow.
      y = y < 0 ? height - ((-static_cast<int64_t>(y) - 1) % height) - 1 : y % height;
    } else if (m_edgeMode == kWindowConstant) {
      for (int c = 0; c < m_channelCount; ++c)
        for (int x = 0; x < m_rowLength; ++x) StoreElement(planes[c], x, m_edgePixel[m_channelOffsets[c]]);
      return;
    } else {
      y = std::clamp(y, 0, height - 1);
    }
  }
  const BYTE* row = m_image->GetPixelPointer(y, 0, width);
  for (int x = 0; x < m_rowLength; ++x) {
    const int column = x - m_anchorX;  // image column of element x
    const BYTE* pixel = nullptr;
    if (column >= 0 && column < width) {
      pixel = row + static_cast<size_t>(column) * m_bytesPerPixel;
    } else if (m_edgeMode == kWindowWrap) {
      // The remainder of a negative column is negative or zero, so the width is added before the
      // second one: for width 10, column -1 gives 9 and column 12 gives 2.
      const int wrapped = static_cast<int>(((column % width) + width) % width);
      pixel = row + static_cast<size_t>(wrapped) * m_bytesPerPixel;
    } else if (m_edgeMode != kWindowConstant) {
      pixel = row + static_cast<size_t>(column < 0 ? 0 : width - 1) * m_bytesPerPixel;
    }
    for (int c = 0; c < m_channelCount; ++c) {
      const int offset = m_channelOffsets[c];
      // The pixel is null only in constant mode, outside the image's columns.
      StoreElement(planes[c], x, pixel != nullptr ? pixel[offset] : m_edgePixel[offset]);
    }
  }
  // y is the mapped row by now, the same one that was requested above.
  if (!m_image->IsDirect()) m_image->CommitRow(y);
}

// ---- alpha row converters ----------------------------------------------------------------

void CAlphaRowConverter::Convert(BYTE* destination, const BYTE* source, int count) {
  if (destination == nullptr || source == nullptr || count <= 0) return;
  // memmove allows the destination to overlap the source or be the same row.
  std::memmove(destination, source, static_cast<size_t>(count) * m_bytesPerPixel);
  if (m_function != nullptr) m_function(destination, count);
}

// The caller owns the result; handing it to a CScanlineCache passes that ownership on.
CAlphaRowConverter* CreateAlphaRowConverter(int format, bool unpremultiply) {
  if (format == PF_GREY_ALPHA)
    return new (std::nothrow) CAlphaRowConverter(2, unpremultiply ? UnpremultiplyGreyAlphaRow : PremultiplyGreyAlphaRow);
  if (format == PF_ARGB32)
    return new (std::nothrow) CAlphaRowConverter(4, unpremultiply ? UnpremultiplyArgbRow : PremultiplyArgbRow);
  return nullptr;
}

// ---- CScanlineCache ----------------------------------------------------------------------

CScanlineCache::CScanlineCache(CRowConverter* load, CRowConverter* store) : m_load(load), m_store(store) {}

CScanlineCache::~CScanlineCache() {
  Detach();
  delete m_load;
  delete m_store;
}

bool CScanlineCache::Attach(CRasterImage& image, int slots, int rowBytes) {
  Detach();
  if (slots <= 0 || !image.IsValid()) return false;
  const int bits = image.GetBitsPerPixel();
  // Rounds up to whole bytes: 10 pixels of 1 bit need 2.
  const int64_t rowNeeded = (int64_t{bits} * image.GetWidth() + 7) / 8;
  const int64_t size = std::max<int64_t>(rowBytes, rowNeeded);
  if (size > INT32_MAX) return false;
  try {
    m_slots.resize(static_cast<size_t>(slots));
    for (Slot& slot : m_slots) slot.buffer.assign(static_cast<size_t>(size), 0);
  } catch (const std::bad_alloc&) {
    m_slots.clear();
    return false;
  }
  m_image = &image;
  m_rowBytes = static_cast<int>(size);
  m_bitsPerPixel = bits;
  return true;
}

// Rows still locked are committed without running the store converter, so buffer changes reach the
// image only through ReleaseRow.
void CScanlineCache::Detach() {
  if (m_image != nullptr) {
    for (Slot& slot : m_slots)
      if (slot.locks > 0) m_image->CommitRow(slot.y);
  }
  m_slots.clear();
  m_image = nullptr;
  m_rowBytes = 0;
}

size_t CScanlineCache::SpanBytes(int count) const {
  return static_cast<size_t>((int64_t{count} * m_bitsPerPixel + 7) / 8);
}

bool CScanlineCache::Take(Slot& slot, int y, int x, int count) {
  BYTE* row = m_image->GetPixelPointer(y, x, count);
  if (row == nullptr) return false;
  slot.imageRow = row;
  return true;
}

// A slot's lock count is kFree when it holds nothing, 0 when its copy is cached but unlocked, and
// above 0 while callers hold it. At most one slot holds a given row, which lets ReleaseRow find it
// by y alone.
BYTE* CScanlineCache::AcquireRow(int y, int x, int count) {
  if (m_image == nullptr || y < 0 || y >= m_image->GetHeight() || x < 0 || count <= 0 ||
      int64_t{x} + count > m_image->GetWidth() || SpanBytes(count) > static_cast<size_t>(m_rowBytes))
    return nullptr;
  for (Slot& slot : m_slots) {
    if (slot.locks == kFree || slot.y != y) continue;
    if (slot.x != x || slot.count != count) {
      // Another span of a row already held cannot be given out beside it.
      if (slot.locks > 0) return nullptr;
      break;
    }
    // ReleaseRow dropped the image pointer with the last lock, so it is fetched again; the buffer
    // is kept as it was.
    if (slot.locks == 0 && !Take(slot, y, x, count)) return nullptr;
    ++slot.locks;
    return slot.buffer.data();
  }
  Slot* chosen = nullptr;
  // Free slots go first, so a cached copy is evicted only when none is left, and then the first
  // unlocked one.
  for (Slot& slot : m_slots)
    if (slot.locks == kFree) {
      chosen = &slot;
      break;
    }
  if (chosen == nullptr)
    for (Slot& slot : m_slots)
      if (slot.locks == 0) {
        chosen = &slot;
        break;
      }
  if (chosen == nullptr) return nullptr;
  // A cached slot of the same row with another span is replaced, not duplicated.
  for (Slot& slot : m_slots)
    if (&slot != chosen && slot.locks == 0 && slot.y == y) slot.locks = kFree;
  // Marked free before the image is asked, so a failure cannot leave the slot claiming its old
  // row.
  chosen->locks = kFree;
  if (!Take(*chosen, y, x, count)) return nullptr;
  chosen->locks = 1;
  chosen->y = y;
  chosen->x = x;
  chosen->count = count;
  if (m_load != nullptr)
    m_load->Convert(chosen->buffer.data(), chosen->imageRow, count);
  else
    std::memcpy(chosen->buffer.data(), chosen->imageRow, SpanBytes(count));
  return chosen->buffer.data();
}

void CScanlineCache::ReleaseRow(int y) {
  if (m_image == nullptr) return;
  for (Slot& slot : m_slots) {
    if (slot.locks <= 0 || slot.y != y) continue;
    // Each release writes, not just the last, so a row locked twice is stored twice. With no store
    // converter, changes to the buffer are not written back.
    if (m_store != nullptr && slot.imageRow != nullptr) m_store->Convert(slot.imageRow, slot.buffer.data(), slot.count);
    if (--slot.locks == 0) {
      // The copy stays cached with a lock count of 0 for the next AcquireRow.
      slot.imageRow = nullptr;
      m_image->CommitRow(y);
    }
    return;
  }
}
