// The error model of the file services, the image library and the code above them.
//
// Inside the library a failure is thrown as a CMException; at every entry point it is
// caught and handed back as a CErrorResult. A result holding a failure must be looked
// at: reading its code (GetCode, == or != against an integer) marks it read, and when
// the last handle on an unread failure goes away the failure is thrown again from that
// point (unless an exception is already propagating). Everything that can drop the
// last handle is therefore declared noexcept(false).
//
// Out of memory never allocates: every such result shares one pre-made exception.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <exception>

#include "platform/base/wintypes.h"

enum MErrorCode : int32_t {
  ME_SUCCESS = 0,
  ME_CANCELLED = 100,
  ME_BAD_ARGUMENT = 101,
  ME_OUT_OF_MEMORY = 102,
  ME_JPEG_COMPONENTS = 103,
  ME_MISSING_SOURCE = 106,
  ME_WRONG_STATE = 110,
  ME_FOLDER_OPEN = 118,
  ME_MAIL_REFUSED = 124,
  ME_FILE_CREATE = 200,
  ME_FILE_OPEN = 201,
  ME_FILE_READ = 202,
  ME_FILE_WRITE = 203,
  ME_FILE_DELETE = 204,
  ME_FILE_SEEK = 208,
  ME_GALLERY_SCRIPT = 217,
  ME_BMP_FORMAT = 300,
  ME_GIF_DECODE = 304,
  ME_TIFF_DECODE = 318,
  ME_JPEG_LIBRARY = 512,
  ME_EXIF_THUMBNAIL = 524,
  ME_PNG_LIBRARY = 551,
  ME_PNG_INFO = 554,
  ME_TEMPLATE_NO_SCRIPT = 579,
  ME_BITMAP_BITS = 801,
  ME_DIB_COMPRESSION = 806,
  ME_TEMPLATE_PARSE = 1560,
  ME_JOB_EMPTY = 22000,
};

// Bytes of the inline message buffer: messages of up to kInlineMessageSize - 1
// characters are kept inside the exception, longer ones on the heap.
constexpr size_t kInlineMessageSize = 512;

class CMException : public std::exception {
 public:
  explicit CMException(int code = 0, DWORD context1 = 0, bool heapOwned = false, bool mustCheck = false,
                       DWORD context2 = 0, DWORD context3 = 0) noexcept;
  // Copies code, context and message text; the copy is unshared and unflagged.
  // Throws std::bad_alloc when a long message cannot be copied.
  CMException(const CMException& other);
  CMException& operator=(const CMException& other);
  ~CMException() override;

  // The message set with SetMessage, else the text of the code from the string table.
  const char* what() const noexcept override;
  // Throws a copy of this object by value.
  [[noreturn]] virtual void Throw() const;

  // Copies `text` (null clears the message). Throws std::bad_alloc for a long text
  // that cannot be stored; the old message is then gone.
  void SetMessage(const char* text);
  bool HasMessage() const { return m_message != nullptr; }
  bool IsMessageInline() const { return m_message == m_inline; }

  int GetCode() const { return m_code; }
  DWORD GetContext1() const { return m_context[2]; }
  DWORD GetContext2() const { return m_context[1]; }
  DWORD GetContext3() const { return m_context[0]; }

  bool IsHeapOwned() const { return m_heapOwned; }
  bool MustCheck() const { return m_mustCheck.load(std::memory_order_relaxed); }
  void SetMustCheck(bool on) { m_mustCheck.store(on, std::memory_order_relaxed); }
  void SetHeapOwned(bool on) { m_heapOwned = on; }
  int GetRefCount() const { return m_refCount.load(); }

  int AddRef() noexcept;
  // Drops a reference. When it was the last one and the failure was never read (and
  // nothing is propagating yet), throws a copy of it; a heap-owned object is deleted
  // on the way. Otherwise a heap-owned object is deleted. Answers the new count.
  int Release() noexcept(false);

  // The one out-of-memory object shared by every out-of-memory result.
  static CMException& SharedOutOfMemory();

 private:
  void FreeMessage() noexcept;

  int m_code;
  std::atomic<int32_t> m_refCount{0};
  bool m_heapOwned;
  std::atomic<bool> m_mustCheck;
  mutable char* m_message = nullptr;
  mutable char m_inline[kInlineMessageSize];
  // Stored third, second, first, as callers have always laid them out.
  DWORD m_context[3];
};

class CErrorResult {
 public:
  CErrorResult() noexcept = default;
  // A failure with `code` (success when 0).
  CErrorResult(int code, DWORD context1 = 0, DWORD context2 = 0, DWORD context3 = 0);
  CErrorResult(const CErrorResult& other) noexcept(false);
  // The form in which entry points hand back a caught exception.
  CErrorResult(const CMException& exception);
  CErrorResult& operator=(const CErrorResult& other) noexcept(false);
  ~CErrorResult() noexcept(false);

  // Replacing a held failure never throws: it is marked read first.
  void Set(int code, DWORD context1 = 0, DWORD context2 = 0, DWORD context3 = 0);
  // As Set without context; 102 always takes the shared out-of-memory object.
  void SetCode(int code);

  // Reading the code marks the failure read.
  int GetCode() const;
  bool operator==(int value) const;
  bool operator!=(int value) const { return !(*this == value); }

  // The held exception (null for success), for showing its message; does not read it.
  const CMException* GetException() const { return m_exception; }
  // Throws the held failure, if any, as a CMException (marking this handle read).
  void ThrowIfFailed() const;

 private:
  void Hold(CMException* exception);

  CMException* m_exception = nullptr;
};

// Writes the message text of `code` into `buffer` (always terminated when size > 0):
// the string whose id is the code, else string 0xFFFF as a format, else
// "Undefined error - %u", filled with the code.
void LoadErrorText(int code, char* buffer, size_t size);

// Throws a CMException with `code` when it is not 0.
void ThrowError(int code);
