/*
 * Moves codec bytes to and from a disk file or a growable memory block, and exchanges red and blue
 * in pixel rows. For files, the mode given to Open decides the path: reading and read-write use
 * the named file itself, while writing goes to a hidden sibling that Close renames into place. The
 * session fields carry the outcome from one call to the next, so that Delete can tell an
 * unfinished write, a completed one and a failed open apart. The memory stream keeps its bytes
 * across Close, so one object can be written, closed and opened again for reading. Failures leave
 * as CMException through one helper.
 */
#include "imaging/core/ImageStream.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <random>
#include <system_error>

#include "platform/afx/errorresult.h"
#include "platform/base/winerror.h"
#include "platform/kernel/files.h"
#include "platform/kernel/handles.h"

namespace fs = std::filesystem;

namespace {

// How many random names a hidden sibling file may try before giving up.
constexpr int kSiblingAttempts = 64;
// Bytes of the target's own name kept in a sibling's name, so that the sibling's
// last component stays within the 255 bytes a file system allows.
constexpr size_t kSiblingBaseBytes = 200;

[[noreturn]] void Fail(int code) { throw CMException(code); }

// ".<name>.<8 hex digits><suffix>" in the target's folder.
std::string SiblingName(const std::string& target, const char* suffix) {
  // One generator per thread, seeded once: threads need no lock, and repeated attempts draw new
  // names.
  thread_local std::mt19937 generator{std::random_device{}()};
  const size_t slash = target.rfind('/');
  // Without a slash the sibling is relative to the current folder, like the target. For "a/b.jpg"
  // the base starts at 2, giving "a/.b.jpg.0012ABCD.tmp" for a draw of 0x0012ABCD.
  const size_t baseStart = slash == std::string::npos ? 0 : slash + 1;
  size_t baseBytes = std::min(target.size() - baseStart, kSiblingBaseBytes);
  // Never cut a UTF-8 character in half.
  while (baseBytes > 0 && baseStart + baseBytes < target.size() &&
         (static_cast<unsigned char>(target[baseStart + baseBytes]) & 0xC0) == 0x80) {
    // The first byte left out must not be a continuation byte (10xxxxxx). If the cut at 200 falls
    // inside a two-byte character, the count drops to 199 and the whole character is left out.
    --baseBytes;
  }
  // A tail is 13 characters with the suffixes used here, so the longest sibling name is 1 + 200 +
  // 13 = 214 bytes.
  char tail[32];
  std::snprintf(tail, sizeof tail, ".%08X%s", static_cast<unsigned>(generator()), suffix);
  return target.substr(0, baseStart) + "." + target.substr(baseStart, baseBytes) + tail;
}

// The file a write to `name` replaces: a symbolic link is written through.
std::string ReplacementTarget(const char* name) {
  std::error_code ec;
  // symlink_status looks at the link itself; plain status would follow it and never report a link.
  if (fs::is_symlink(fs::symlink_status(name, ec))) {
    const fs::path resolved = fs::weakly_canonical(name, ec);
    if (!ec) return resolved.string();
  }
  return name;
}

// Failures are swallowed, because this runs in the destructor and in clean-up that is already
// reporting another error.
void RemoveQuietly(const std::string& path) noexcept {
  std::error_code ec;
  fs::remove(path, ec);
}

}  // namespace

// ---------------------------------------------------------------------------
// CImageStream

void CImageStream::WriteByte(BYTE value) { Write(&value, 1); }

BYTE CImageStream::ReadByte() {
  BYTE value = 0;
  Read(&value, 1, false);
  return value;
}

// ---------------------------------------------------------------------------
// CFileImageStream

CFileImageStream::CFileImageStream() : m_name{}, m_handle(INVALID_HANDLE_VALUE), m_mode(IMAGE_STREAM_CLOSED) {}

// Once the delegated constructor has returned, the destructor runs even if SetName throws; it then
// finds an invalid handle and no backup, and does nothing.
CFileImageStream::CFileImageStream(const char* name) : CFileImageStream() { SetName(name); }

CFileImageStream::~CFileImageStream() {
  // A write never closed was not finished: the target keeps what it had.
  if (m_handle != INVALID_HANDLE_VALUE) {
    // A temporary name together with an open handle marks a write still in progress.
    if (!m_tempName.empty()) {
      DiscardReplacement();
    } else {
      CloseHandle(m_handle);
    }
  }
  // From here on a completed write can no longer be undone.
  DropBackup();
}

// The name can be set once. An empty string is accepted but still counts as no name, so Open
// refuses it.
void CFileImageStream::SetName(const char* name) {
  if (m_name[0] != '\0' || name == nullptr) Fail(ME_BAD_ARGUMENT);
  const size_t length = std::strlen(name);
  if (length > kMaxStreamNameLength) Fail(ME_BAD_ARGUMENT);
  // The extra byte copies the terminator; 512 characters plus it just fill the array.
  std::memcpy(m_name, name, length + 1);
}

void CFileImageStream::ResetSession() noexcept {
  DropBackup();
  m_tempName.clear();
  m_target.clear();
  m_writeFailed = false;
  m_writeOpenFailed = false;
}

void CFileImageStream::Open(int mode) {
  if (m_name[0] == '\0' || m_mode != IMAGE_STREAM_CLOSED || m_handle != INVALID_HANDLE_VALUE) {
    Fail(ME_BAD_ARGUMENT);
  }
  // This precedes the open itself, so the backup of an earlier write is dropped even when the new
  // open fails.
  ResetSession();
  HANDLE handle = INVALID_HANDLE_VALUE;
  switch (mode) {
    case IMAGE_STREAM_READ:
      handle = CreateFileA(m_name, GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING, 0, nullptr);
      break;
    case IMAGE_STREAM_READWRITE:
      // OPEN_ALWAYS creates a missing file and keeps the contents of an existing one. This mode
      // changes the file in place, with no temporary file to fall back on.
      handle = CreateFileA(m_name, GENERIC_READ | GENERIC_WRITE, 0, nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL,
                           nullptr);
      break;
    case IMAGE_STREAM_WRITE:
      handle = OpenReplacement();
      // Remembered for Delete, which must not remove a file this stream never managed to write.
      m_writeOpenFailed = handle == INVALID_HANDLE_VALUE;
      break;
    default:
      break;
  }
  if (handle == INVALID_HANDLE_VALUE) {
    m_mode = IMAGE_STREAM_CLOSED;
    Fail(mode == IMAGE_STREAM_READ ? ME_FILE_OPEN : ME_FILE_CREATE);
  }
  m_handle = handle;
  m_mode = mode;
}

// Creates the hidden file that a write goes to until Close puts it in place.
HANDLE CFileImageStream::OpenReplacement() {
  const std::string target = ReplacementTarget(m_name);
  const DWORD attributes = GetFileAttributesA(target.c_str());
  // Refused before any data is written, since a file could not be renamed over a folder at the
  // end.
  if (attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
    SetLastError(ERROR_ACCESS_DENIED);
    return INVALID_HANDLE_VALUE;
  }
  for (int attempt = 0; attempt < kSiblingAttempts; ++attempt) {
    const std::string temp = SiblingName(target, ".tmp");
    // CREATE_NEW fails when the name is taken, so a file belonging to someone else is never
    // opened. Only that collision leads to another attempt; other errors would repeat for each
    // name.
    HANDLE handle = CreateFileA(temp.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (handle != INVALID_HANDLE_VALUE) {
      // Both names are stored only after success, as a non-empty m_tempName is what makes Close
      // treat the session as a replacement.
      m_tempName = temp;
      m_target = target;
      return handle;
    }
    if (GetLastError() != ERROR_FILE_EXISTS) break;
  }
  return INVALID_HANDLE_VALUE;
}

// CommitReplacement calls this with the handle already closed, hence the test. m_target is kept on
// purpose: set without m_committed, it tells a later Delete that the write was abandoned.
void CFileImageStream::DiscardReplacement() noexcept {
  if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  m_mode = IMAGE_STREAM_CLOSED;
  RemoveQuietly(m_tempName);
  m_tempName.clear();
}

void CFileImageStream::DropBackup() noexcept {
  if (!m_backupName.empty()) RemoveQuietly(m_backupName);
  m_backupName.clear();
  m_committed = false;
}

// Flushes and closes the written file, then renames it over the target. The file it
// replaces stays reachable under a hidden name until DropBackup.
void CFileImageStream::CommitReplacement() {
  // The data is flushed before the rename makes it visible under the target's name. The result is
  // held back because the handle has to be closed either way.
  const bool flushed = FlushFileBuffers(m_handle) != FALSE;
  CloseHandle(m_handle);
  m_handle = INVALID_HANDLE_VALUE;
  m_mode = IMAGE_STREAM_CLOSED;
  if (!flushed) {
    DiscardReplacement();
    Fail(ME_FILE_WRITE);
  }

  std::error_code ec;
  const fs::file_status old = fs::status(m_target, ec);
  std::string backup;
  bool backupByRename = false;
  if (fs::exists(old)) {
    // A failure here is not reported; the rename below sets ec afresh.
    fs::permissions(m_tempName, old.permissions(), fs::perm_options::replace, ec);
    // A second name for the old file keeps it whole while the new one takes its place.
    for (int attempt = 0; attempt < kSiblingAttempts && backup.empty(); ++attempt) {
      const std::string name = SiblingName(m_target, ".bak");
      fs::create_hard_link(m_target, name, ec);
      if (!ec) backup = name;
      else if (ec != std::errc::file_exists) break;
    }
    if (backup.empty()) {
      // A file system without hard links: move the old file aside instead.
      const std::string name = SiblingName(m_target, ".bak");
      // A rename would silently replace a file already bearing this name, so it is used only when
      // free.
      if (!fs::exists(fs::symlink_status(name, ec))) {
        fs::rename(m_target, name, ec);
        if (!ec) {
          backup = name;
          // The target's name is now vacant, so a failure of the final rename has to move the old
          // file back rather than just drop the backup.
          backupByRename = true;
        }
      }
    }
  }
  // With a hard-link backup, this replaces only the target's directory entry; the old contents
  // live on under the second name.
  fs::rename(m_tempName, m_target, ec);
  if (ec) {
    if (backupByRename) {
      std::error_code restore;
      fs::rename(backup, m_target, restore);
    } else if (!backup.empty()) {
      // The target was never moved in this case, so only its extra name goes.
      RemoveQuietly(backup);
    }
    DiscardReplacement();
    Fail(ME_FILE_WRITE);
  }
  m_tempName.clear();
  m_backupName = backup;
  m_committed = true;
}

void CFileImageStream::Close() {
  if (m_handle == INVALID_HANDLE_VALUE) {
    m_mode = IMAGE_STREAM_CLOSED;
    return;
  }
  // Streams opened for reading or read-write have nothing to put in place.
  if (m_tempName.empty()) {
    CloseHandle(m_handle);
    m_handle = INVALID_HANDLE_VALUE;
    m_mode = IMAGE_STREAM_CLOSED;
    return;
  }
  // The failed Write or Flush has already thrown, so the remains are dropped without a second
  // error.
  if (m_writeFailed) {
    DiscardReplacement();
    return;
  }
  CommitReplacement();
}

// What is removed depends on how the last session ended, and the tests run in that order: write in
// progress, failed open, abandoned write, completed write. Only when none applies is the named
// file itself deleted.
void CFileImageStream::Delete() {
  if (m_name[0] == '\0') Fail(ME_BAD_ARGUMENT);
  if (m_handle != INVALID_HANDLE_VALUE && !m_tempName.empty()) {
    // Giving up on a write: only our own file goes.
    DiscardReplacement();
    return;
  }
  // A write in progress has been dealt with above, so this can close a handle but never commit a
  // replacement.
  Close();
  if (m_writeOpenFailed) {
    // Nothing was created; the file of that name, if any, is not ours to remove.
    m_writeOpenFailed = false;
    Fail(ME_FILE_DELETE);
  }
  if (!m_target.empty() && !m_committed) {
    // A write that never completed (its flush, rename or a write failed): only its
    // temporary file was ours, and it is gone; the file that was there stays.
    return;
  }
  if (m_committed) {
    const std::string target = m_target;
    const std::string backup = m_backupName;
    // The state is cleared before the rename, so a second Delete stops at the abandoned-write test
    // above instead of undoing twice.
    m_backupName.clear();
    m_committed = false;
    if (!backup.empty()) {
      // The write is undone: the file that was there comes back.
      std::error_code ec;
      fs::rename(backup, target, ec);
      if (ec) {
        RemoveQuietly(backup);
        Fail(ME_FILE_DELETE);
      }
      return;
    }
    if (!DeleteFileA(target.c_str())) Fail(ME_FILE_DELETE);
    return;
  }
  if (!DeleteFileA(m_name)) Fail(ME_FILE_DELETE);
}

DWORD CFileImageStream::Read(void* buffer, DWORD count, bool exact) {
  if ((m_mode != IMAGE_STREAM_READ && m_mode != IMAGE_STREAM_READWRITE) || m_handle == INVALID_HANDLE_VALUE ||
      buffer == nullptr) {
    Fail(ME_BAD_ARGUMENT);
  }
  DWORD read = 0;
  if (!ReadFile(m_handle, buffer, count, &read, nullptr)) {
    // An end of file reported as an error counts as a read of zero bytes.
    if (GetLastError() != ERROR_HANDLE_EOF) Fail(ME_FILE_READ);
    read = 0;
  }
  if (exact && read != count) Fail(ME_FILE_READ);
  return read;
}

void CFileImageStream::Write(const void* buffer, DWORD count) {
  if ((m_mode != IMAGE_STREAM_READWRITE && m_mode != IMAGE_STREAM_WRITE) || m_handle == INVALID_HANDLE_VALUE ||
      buffer == nullptr) {
    Fail(ME_BAD_ARGUMENT);
  }
  DWORD written = 0;
  if (!WriteFile(m_handle, buffer, count, &written, nullptr) || written != count) {
    // The mark lasts until the next Open: later writes may succeed, but Close will still discard a
    // replacement with a gap in it.
    m_writeFailed = true;
    Fail(ME_FILE_WRITE);
  }
}

void CFileImageStream::Flush() {
  if ((m_mode != IMAGE_STREAM_READWRITE && m_mode != IMAGE_STREAM_WRITE) || m_handle == INVALID_HANDLE_VALUE) {
    Fail(ME_BAD_ARGUMENT);
  }
  if (!FlushFileBuffers(m_handle)) {
    m_writeFailed = true;
    Fail(ME_FILE_WRITE);
  }
}

DWORD CFileImageStream::GetSize() {
  if (m_mode == IMAGE_STREAM_CLOSED || m_handle == INVALID_HANDLE_VALUE) Fail(ME_BAD_ARGUMENT);
  const DWORD size = GetFileSize(m_handle, nullptr);
  if (size == INVALID_FILE_SIZE) Fail(ME_FILE_SEEK);
  return size;
}

DWORD CFileImageStream::Seek(LONG offset, int origin) {
  if (m_mode == IMAGE_STREAM_CLOSED || m_handle == INVALID_HANDLE_VALUE) Fail(ME_BAD_ARGUMENT);
  DWORD method = 0;
  switch (origin) {
    case IMAGE_SEEK_BEGIN: method = FILE_BEGIN; break;
    case IMAGE_SEEK_CURRENT: method = FILE_CURRENT; break;
    case IMAGE_SEEK_END: method = FILE_END; break;
    default: Fail(ME_FILE_SEEK);
  }
  const DWORD position = SetFilePointer(m_handle, offset, nullptr, method);
  if (position == INVALID_SET_FILE_POINTER) Fail(ME_FILE_SEEK);
  return position;
}

// ---------------------------------------------------------------------------
// CMemoryImageStream

CMemoryImageStream::CMemoryImageStream(int mode) : m_mode(mode) {}

CMemoryImageStream::~CMemoryImageStream() { Delete(); }

// Data from an earlier session is kept and the position returns to the start, which lets a reader
// open what a writer closed.
void CMemoryImageStream::Open(int mode) {
  if (m_mode != IMAGE_STREAM_CLOSED) Fail(ME_WRONG_STATE);
  m_position = 0;
  m_mode = mode;
}

bool CMemoryImageStream::Reserve(size_t size) {
  if (size > kMaxMemoryStreamSize) return false;
  // Handled apart because realloc with size 0 may return null, which would look like a failure.
  if (size == 0) {
    std::free(m_data);
    m_data = nullptr;
  } else {
    // The result goes to a separate pointer, since a failed realloc leaves the old block allocated
    // and still in use.
    void* grown = std::realloc(m_data, size);
    if (grown == nullptr) return false;
    m_data = static_cast<BYTE*>(grown);
  }
  m_capacity = size;
  m_end = std::min(m_end, size);
  return true;
}

void CMemoryImageStream::Write(const void* buffer, DWORD count) {
  if (m_mode != IMAGE_STREAM_READWRITE && m_mode != IMAGE_STREAM_WRITE) Fail(ME_WRONG_STATE);
  if (count == 0) return;
  if (buffer == nullptr) Fail(ME_BAD_ARGUMENT);
  // Added in 64 bits, so the sum cannot wrap before it meets the limit. With 4 bytes of data,
  // position 10 and count 2, the block grows to 12, bytes 4 to 9 are zeroed and the end becomes
  // 12.
  const uint64_t newPosition = static_cast<uint64_t>(m_position) + count;
  if (newPosition > kMaxMemoryStreamSize) Fail(ME_OUT_OF_MEMORY);
  if (newPosition > m_capacity && !Reserve(static_cast<size_t>(newPosition))) Fail(ME_OUT_OF_MEMORY);
  // Bytes skipped by a seek past the end read back as zero.
  if (m_position > m_end) std::memset(m_data + m_end, 0, m_position - m_end);
  std::memcpy(m_data + m_position, buffer, count);
  m_position = static_cast<size_t>(newPosition);
  // Overwriting in the middle keeps the end: position 2, count 3 and end 10 leave the position at
  // 5 and the end at 10.
  m_end = std::max(m_end, m_position);
}

DWORD CMemoryImageStream::Read(void* buffer, DWORD count, bool exact) {
  if (m_mode != IMAGE_STREAM_READ && m_mode != IMAGE_STREAM_READWRITE) Fail(ME_WRONG_STATE);
  if (m_data == nullptr) Fail(ME_FILE_READ);
  if (count > 0 && buffer == nullptr) Fail(ME_BAD_ARGUMENT);
  // A seek or a smaller Reserve can leave the position beyond the end; the test keeps the unsigned
  // subtraction from wrapping.
  const size_t left = m_position < m_end ? m_end - m_position : 0;
  const size_t read = std::min<size_t>(count, left);
  if (read > 0) std::memcpy(buffer, m_data + m_position, read);
  m_position += read;
  // By now the available bytes have been copied and the position has advanced, even though the
  // call throws.
  if (exact && read != count) Fail(ME_FILE_READ);
  return static_cast<DWORD>(read);
}

void CMemoryImageStream::Close() {
  m_mode = IMAGE_STREAM_CLOSED;
  m_position = 0;
}

// Leaves the stream as a default-constructed one, so it can be opened again.
void CMemoryImageStream::Delete() {
  std::free(m_data);
  m_data = nullptr;
  m_end = 0;
  m_position = 0;
  m_capacity = 0;
  m_mode = IMAGE_STREAM_CLOSED;
}

DWORD CMemoryImageStream::GetSize() {
  if (m_mode == IMAGE_STREAM_CLOSED) Fail(ME_WRONG_STATE);
  return static_cast<DWORD>(m_end);
}

DWORD CMemoryImageStream::Seek(LONG offset, int origin) {
  if (m_mode == IMAGE_STREAM_CLOSED) Fail(ME_WRONG_STATE);
  int64_t position = 0;
  switch (origin) {
    case IMAGE_SEEK_BEGIN:
    case IMAGE_SEEK_CURRENT:
      position = (origin == IMAGE_SEEK_BEGIN ? 0 : static_cast<int64_t>(m_position)) + offset;
      if (position < 0) Fail(ME_FILE_SEEK);
      // Only the capacity grows, not the data: seeking to 10 in a 4-byte stream still gives a size
      // of 4 until something is written there.
      if (static_cast<uint64_t>(position) > m_capacity) {
        // Growing stops at the same limit as writing.
        if (static_cast<uint64_t>(position) > kMaxMemoryStreamSize) Fail(ME_OUT_OF_MEMORY);
        if (!Reserve(static_cast<size_t>(position))) Fail(ME_OUT_OF_MEMORY);
      }
      break;
    case IMAGE_SEEK_END:
      position = static_cast<int64_t>(m_end) + offset;
      // From the end only backward seeks are allowed: with 100 bytes, -20 gives 80 and +1 fails.
      if (offset > 0 || position < 0) Fail(ME_FILE_SEEK);
      break;
    default:
      Fail(ME_FILE_SEEK);
  }
  m_position = static_cast<size_t>(position);
  return static_cast<DWORD>(m_position);
}

// ---------------------------------------------------------------------------
// Pixel byte order

namespace {

// Exchanges bytes 0 and 2 of each `Bytes`-byte pixel; a fourth byte stays in place.
template <int Bytes>
void ExchangeRedAndBlue(BYTE* destination, const BYTE* source, int count) {
  for (int i = 0; i < count; ++i, destination += Bytes, source += Bytes) {
    // Saved first because destination and source may be the same row, where the next line
    // overwrites it: 10, 20, 30 becomes 30, 20, 10.
    const BYTE first = source[0];
    destination[0] = source[2];
    destination[1] = source[1];
    destination[2] = first;
    // In the 3-byte form, index 3 would already belong to the next pixel.
    if constexpr (Bytes == 4) destination[3] = source[3];
  }
}

}  // namespace

void ConvertRgbToBgrRow(BYTE* destination, const BYTE* source, int count) {
  ExchangeRedAndBlue<3>(destination, source, count);
}

void ConvertRgbaToBgraRow(BYTE* destination, const BYTE* source, int count) {
  ExchangeRedAndBlue<4>(destination, source, count);
}

// The exchange is its own inverse, so the same helper serves; mind that the parameter order is
// reversed.
void ConvertBgrToRgbRow(const BYTE* source, BYTE* destination, int count) {
  ExchangeRedAndBlue<3>(destination, source, count);
}
