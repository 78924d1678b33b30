/*
 * Keeps a failure alive until somebody reads it. Results share a reference-counted exception
 * object, and the unread flag sits in that object and not in the handle, so reading through one
 * handle counts for the others too. A null pointer stands for success. Hold puts a new failure
 * into an empty handle, and Release decides whether the last reference throws, deletes or does
 * neither. Text from the string table is loaded only when what() is asked for it and no message is
 * set.
 */
#include "platform/afx/errorresult.h"

#include <cstdio>
#include <cstring>
#include <new>

#include "platform/resources/resources.h"

CMException::CMException(int code, DWORD context1, bool heapOwned, bool mustCheck, DWORD context2,
                         DWORD context3) noexcept
    : m_code(code), m_heapOwned(heapOwned), m_mustCheck(mustCheck), m_context{context3, context2, context1} {
  m_inline[0] = '\0';
}

// The copy starts with no references and not heap-owned, so Release does not delete one that was
// thrown by value. The text is copied too, since two objects sharing one heap block would both
// free it.
CMException::CMException(const CMException& other)
    : std::exception(), m_code(other.m_code), m_heapOwned(false), m_mustCheck(false) {
  m_inline[0] = '\0';
  std::memcpy(m_context, other.m_context, sizeof m_context);
  if (other.m_message != nullptr) SetMessage(other.m_message);
}

// Reference count, ownership and unread flag belong to the object itself and are not assigned.
CMException& CMException::operator=(const CMException& other) {
  if (this == &other) return *this;
  m_code = other.m_code;
  std::memcpy(m_context, other.m_context, sizeof m_context);
  if (other.m_message != nullptr) {
    SetMessage(other.m_message);
  } else {
    FreeMessage();
  }
  return *this;
}

CMException::~CMException() { FreeMessage(); }

void CMException::FreeMessage() noexcept {
  if (m_message != nullptr && m_message != m_inline) delete[] m_message;
  m_message = nullptr;
}

void CMException::SetMessage(const char* text) {
  FreeMessage();
  if (text == nullptr) return;
  const size_t bytes = std::strlen(text) + 1;
  // 511 characters and the terminator make 512 bytes and fit inline; one more character goes to
  // the heap.
  if (bytes <= kInlineMessageSize) {
    // The text may be our own inline buffer (a copy of ourselves): memmove.
    std::memmove(m_inline, text, bytes);
    m_message = m_inline;
    return;
  }
  char* block = new char[bytes];
  std::memcpy(block, text, bytes);
  m_message = block;
}

const char* CMException::what() const noexcept {
  if (m_message != nullptr) return m_message;
  // The text is cached in the object, so later calls skip the lookup. An exception leaving this
  // noexcept function would end the program, hence the catch-all below.
  m_message = m_inline;
  m_inline[0] = '\0';
  try {
    LoadErrorText(m_code, m_inline, kInlineMessageSize);
  } catch (...) {
    m_inline[0] = '\0';
  }
  return m_message;
}

void CMException::Throw() const { throw CMException(*this); }

int CMException::AddRef() noexcept { return m_refCount.fetch_add(1) + 1; }

int CMException::Release() noexcept(false) {
  const int count = m_refCount.fetch_sub(1) - 1;
  if (count > 0) return count;
  // A destructor that throws while another exception unwinds would end the program, so an unread
  // failure is let go then.
  if (MustCheck() && std::uncaught_exceptions() == 0 && m_code != 0) {
    SetMustCheck(false);
    // The thrown copy is made first; the guard frees a heap-owned original while the
    // copy propagates.
    struct DeleteOnExit {
      CMException* object;
      ~DeleteOnExit() { delete object; }
    } guard{m_heapOwned ? this : nullptr};
    Throw();
  }
  // The shared out-of-memory object is not heap-owned: its count can fall to 0 and rise again
  // without the object going away.
  if (m_heapOwned) delete this;
  return 0;
}

CMException& CMException::SharedOutOfMemory() {
  // Never destroyed, so results released during process exit still find it.
  alignas(CMException) static unsigned char storage[sizeof(CMException)];
  static CMException* const shared = new (storage) CMException(ME_OUT_OF_MEMORY);
  return *shared;
}

// ---------------------------------------------------------------------------

CErrorResult::CErrorResult(int code, DWORD context1, DWORD context2, DWORD context3) {
  if (code != 0) Set(code, context1, context2, context3);
}

CErrorResult::CErrorResult(const CErrorResult& other) noexcept(false) {
  // Starting from a null pointer, assignment takes a reference and marks the failure unread again,
  // even if it had been read through the original.
  if (other.m_exception != nullptr) *this = other;
}

CErrorResult::CErrorResult(const CMException& exception) {
  if (exception.GetCode() == 0) return;
  CMException* copy = nullptr;
  try {
    copy = new CMException(exception);
    copy->SetHeapOwned(true);
  } catch (const std::bad_alloc&) {
    // The result then carries code 102 instead of the caught one.
    copy = &CMException::SharedOutOfMemory();
  }
  Hold(copy);
}

CErrorResult::~CErrorResult() noexcept(false) {
  CMException* held = m_exception;
  m_exception = nullptr;
  if (held != nullptr) held->Release();
}

// Overwrites the pointer without a release, so callers empty the handle first.
void CErrorResult::Hold(CMException* exception) {
  exception->SetMustCheck(true);
  exception->AddRef();
  m_exception = exception;
}

CErrorResult& CErrorResult::operator=(const CErrorResult& other) noexcept(false) {
  if (m_exception != other.m_exception) {
    CMException* incoming = other.m_exception;
    // Take the new reference before letting go of the old one: the old release may
    // throw, and the incoming object must stay alive through that.
    if (incoming != nullptr) incoming->AddRef();
    CMException* old = m_exception;
    // Stored before the release, so the handle already has its new value if that throws.
    m_exception = incoming;
    if (incoming != nullptr && incoming->GetCode() != 0) incoming->SetMustCheck(true);
    if (old != nullptr) old->Release();
  } else if (m_exception != nullptr && m_exception->GetCode() != 0) {
    m_exception->SetMustCheck(true);
  }
  return *this;
}

void CErrorResult::Set(int code, DWORD context1, DWORD context2, DWORD context3) {
  if (m_exception != nullptr) {
    CMException* old = m_exception;
    m_exception = nullptr;
    old->SetMustCheck(false);
    old->Release();
  }
  if (code == 0) return;
  CMException* created = new (std::nothrow) CMException(code, context1, true, true, context2, context3);
  if (created == nullptr) created = &CMException::SharedOutOfMemory();
  Hold(created);
}

void CErrorResult::SetCode(int code) {
  if (code == ME_OUT_OF_MEMORY) {
    if (m_exception != nullptr) {
      CMException* old = m_exception;
      m_exception = nullptr;
      old->SetMustCheck(false);
      old->Release();
    }
    Hold(&CMException::SharedOutOfMemory());
    return;
  }
  Set(code);
}

int CErrorResult::GetCode() const {
  if (m_exception == nullptr) return 0;
  m_exception->SetMustCheck(false);
  return m_exception->GetCode();
}

bool CErrorResult::operator==(int value) const {
  if (m_exception == nullptr) return value == 0;
  m_exception->SetMustCheck(false);
  return m_exception->GetCode() == value;
}

void CErrorResult::ThrowIfFailed() const {
  if (m_exception == nullptr) return;
  // The thrown copy now carries the failure; left unread, the held one could be thrown a second
  // time when its last handle goes after the catch.
  m_exception->SetMustCheck(false);
  if (m_exception->GetCode() != 0) m_exception->Throw();
}

void ThrowError(int code) {
  if (code != 0) throw CMException(code);
}

// ---------------------------------------------------------------------------

namespace {

// Fills `format` with the code: the first %u, %d or %i takes the number, %% is a
// percent sign, and any other directive is copied as text, so a table text can
// never make the formatter read arguments that are not there.
void FormatWithCode(const char* format, unsigned code, char* buffer, size_t size) {
  size_t out = 0;
  bool used = false;
  auto put = [&](char c) {
    // One byte is kept for the terminator: size 4 takes at most 3 characters. The caller rules out
    // size 0.
    if (out + 1 < size) buffer[out++] = c;
  };
  for (const char* p = format; *p != '\0'; ++p) {
    if (p[0] == '%' && p[1] == '%') {
      put('%');
      ++p;
    } else if (!used && p[0] == '%' && (p[1] == 'u' || p[1] == 'd' || p[1] == 'i')) {
      char digits[16];
      // The letter picks the sign: code -1 prints as 4294967295 for %u and as -1 for %d. The
      // longest result, -2147483648, needs 12 of the 16 bytes.
      std::snprintf(digits, sizeof digits, p[1] == 'u' ? "%u" : "%d", p[1] == 'u' ? code : static_cast<int>(code));
      for (const char* d = digits; *d != '\0'; ++d) put(*d);
      // A second directive is copied as it stands: "%d of %d" with 5 gives "5 of %d".
      used = true;
      ++p;
    } else {
      put(*p);
    }
  }
  buffer[out] = '\0';
}

}  // namespace

void LoadErrorText(int code, char* buffer, size_t size) {
  if (buffer == nullptr || size == 0) return;
  buffer[0] = '\0';
  HINSTANCE module = AfxGetResourceHandle();
  // Negative codes become large unsigned numbers and so skip the lookup by id as well.
  const unsigned id = static_cast<unsigned>(code);
  // String ids are 16 bits wide: a larger code has no text of its own.
  if (id <= 0xFFFF) {
    const int limit = size > 0xFFFF ? 0xFFFF : static_cast<int>(size);
    if (LoadStringA(module, id, buffer, limit) > 0) return;
  }
  char format[kInlineMessageSize];
  if (LoadStringA(module, 0xFFFF, format, static_cast<int>(kInlineMessageSize - 1)) <= 0) {
    std::snprintf(format, sizeof format, "%s", "Undefined error - %u");
  }
  FormatWithCode(format, id, buffer, size);
}
