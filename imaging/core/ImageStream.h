// The byte streams every codec reads and writes through: one abstract stream, a file
// stream over a kernel file handle and a growable memory stream. Failures are thrown
// as CMException with an MErrorCode; the codec entry points turn them into results.
//
// Codes: 101 misuse of a file stream (no name, wrong mode, already open, null buffer,
// name too long), 110 misuse of a memory stream (already open, closed, wrong mode),
// 102 memory that cannot grow, 200/201 opening for writing/reading, 202 read errors
// and short exact reads, 203 write and flush errors (and a finished file that cannot
// be put in place), 204 delete errors, 208 size and seek errors.
//
// Saving never destroys the file that was there: a file stream opened for writing
// (mode 3) writes a hidden temporary file beside the target. Close flushes it and
// renames it over the target; the replaced file is kept under a hidden name until the
// stream is opened again or destroyed, so a Delete after that Close (what a writer
// does when it gives up) puts the old file back. A write or flush that failed, a
// Delete while still open, or destroying the stream without closing it, remove the
// temporary file only. An existing file's permissions (read-only included) carry
// over to its replacement; a symbolic link is written through to the file it names.
//
// Limits: sizes and positions are 32-bit (GetSize, Seek); a memory stream holds at
// most kMaxMemoryStreamSize bytes and fails with 102 beyond; names hold at most
// kMaxStreamNameLength bytes.
#pragma once

#include <cstddef>
#include <string>

#include "platform/base/wintypes.h"

// Open modes shared by both streams.
enum ImageStreamMode : int {
  IMAGE_STREAM_CLOSED = 0,
  IMAGE_STREAM_READ = 1,
  IMAGE_STREAM_READWRITE = 2,
  IMAGE_STREAM_WRITE = 3,
};

// Seek origins.
enum ImageStreamOrigin : int {
  IMAGE_SEEK_BEGIN = 0,
  IMAGE_SEEK_CURRENT = 1,
  IMAGE_SEEK_END = 2,
};

constexpr size_t kMaxStreamNameLength = 512;
constexpr size_t kMaxMemoryStreamSize = 0x7FFFFFFF;

class CImageStream {
 public:
  CImageStream() = default;
  CImageStream(const CImageStream&) = delete;
  CImageStream& operator=(const CImageStream&) = delete;
  virtual ~CImageStream() = default;

  virtual void Open(int mode) = 0;
  virtual void Write(const void* buffer, DWORD count) = 0;
  virtual void Flush() = 0;
  // Answers the bytes read; with `exact`, fewer than `count` throws 202.
  virtual DWORD Read(void* buffer, DWORD count, bool exact) = 0;
  virtual void Close() = 0;
  virtual void Delete() = 0;
  virtual DWORD GetSize() = 0;
  // Answers the new position.
  virtual DWORD Seek(LONG offset, int origin) = 0;
  virtual const char* GetName() = 0;

  void WriteByte(BYTE value);
  // One byte without the exact flag; 0 at the end of the data.
  BYTE ReadByte();
};

class CFileImageStream : public CImageStream {
 public:
  CFileImageStream();
  // Throws 101 for a null name or one longer than kMaxStreamNameLength.
  explicit CFileImageStream(const char* name);
  ~CFileImageStream() override;

  // Throws 101 when a name is already set, or for a null or too long name.
  void SetName(const char* name);

  void Open(int mode) override;
  void Write(const void* buffer, DWORD count) override;
  void Flush() override;
  DWORD Read(void* buffer, DWORD count, bool exact) override;
  // Never fails, except that finishing a write (mode 3) throws 203 when the new file
  // cannot be flushed or put in place; the target is then as it was.
  void Close() override;
  void Delete() override;
  DWORD GetSize() override;
  DWORD Seek(LONG offset, int origin) override;
  const char* GetName() override { return m_name; }

 private:
  HANDLE OpenReplacement();
  void CommitReplacement();
  void DiscardReplacement() noexcept;
  void DropBackup() noexcept;
  void ResetSession() noexcept;

  char m_name[kMaxStreamNameLength + 1];
  HANDLE m_handle;
  int m_mode;

  // A write in mode 3: the file being written, and the file it is to replace (the
  // name, or what a symbolic link of that name points to).
  std::string m_tempName;
  std::string m_target;
  bool m_writeFailed = false;
  // After a completed write: the replaced file under its hidden name (empty when the
  // target is new), until the stream is opened again or destroyed.
  bool m_committed = false;
  std::string m_backupName;
  // The last open for writing failed: there is nothing of ours to delete.
  bool m_writeOpenFailed = false;
};

class CMemoryImageStream : public CImageStream {
 public:
  CMemoryImageStream() = default;
  // Empty and open in `mode`.
  explicit CMemoryImageStream(int mode);
  ~CMemoryImageStream() override;

  void Open(int mode) override;
  void Write(const void* buffer, DWORD count) override;
  void Flush() override {}
  DWORD Read(void* buffer, DWORD count, bool exact) override;
  void Close() override;
  void Delete() override;
  DWORD GetSize() override;
  DWORD Seek(LONG offset, int origin) override;
  const char* GetName() override { return ""; }

  // Re-allocates the block to exactly `size` bytes (at most kMaxMemoryStreamSize);
  // false, with block and capacity unchanged, when that fails. A smaller block cuts
  // the data to its size.
  bool Reserve(size_t size);

 private:
  BYTE* m_data = nullptr;
  size_t m_end = 0;
  size_t m_position = 0;
  size_t m_capacity = 0;
  int m_mode = IMAGE_STREAM_CLOSED;
};

// Byte order of pixels between the library's blue, green, red and the red, green,
// blue of the JPEG and PNG libraries. Destination and source may be the same row.
void ConvertRgbToBgrRow(BYTE* destination, const BYTE* source, int count);
void ConvertRgbaToBgraRow(BYTE* destination, const BYTE* source, int count);
// The exchange of ConvertRgbToBgrRow with the source first, for the writers.
void ConvertBgrToRgbRow(const BYTE* source, BYTE* destination, int count);
