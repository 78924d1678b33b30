// Small owners of GDI objects for drawing code that makes and frees its objects within
// one call: a handle deleted on scope exit, and a memory device context with one
// bitmap selected, put back and deleted on scope exit.
#pragma once

#include "platform/base/wintypes.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"

// Deletes a pen, brush, bitmap or region when it goes out of scope.
template <class Handle>
class ScopedGdiObject {
 public:
  ScopedGdiObject() = default;
  explicit ScopedGdiObject(Handle handle) : m_handle(handle) {}
  ~ScopedGdiObject() { Reset(); }
  ScopedGdiObject(const ScopedGdiObject&) = delete;
  ScopedGdiObject& operator=(const ScopedGdiObject&) = delete;

  Handle Get() const { return m_handle; }
  explicit operator bool() const { return m_handle != nullptr; }
  void Reset(Handle handle = nullptr) {
    if (m_handle) DeleteObject(m_handle);
    m_handle = handle;
  }
  // Hands the handle over to the caller.
  Handle Release() {
    Handle h = m_handle;
    m_handle = nullptr;
    return h;
  }

 private:
  Handle m_handle = nullptr;
};

// A memory context compatible with `like` (the screen when null) with `bitmap`
// selected; the context's first bitmap goes back in before the context is deleted.
class ScopedMemoryDc {
 public:
  explicit ScopedMemoryDc(HDC like, HBITMAP bitmap = nullptr) : m_dc(CreateCompatibleDC(like)) {
    if (m_dc && bitmap) Select(bitmap);
  }
  ~ScopedMemoryDc() {
    if (!m_dc) return;
    if (m_selected) SelectObject(m_dc, m_old);
    DeleteDC(m_dc);
  }
  ScopedMemoryDc(const ScopedMemoryDc&) = delete;
  ScopedMemoryDc& operator=(const ScopedMemoryDc&) = delete;

  // False when the context could not be made or the bitmap not selected.
  bool Select(HBITMAP bitmap) {
    if (!m_dc) return false;
    HGDIOBJ previous = SelectObject(m_dc, bitmap);
    if (previous == nullptr || previous == HGDI_ERROR) return false;
    if (!m_selected) m_old = previous;
    m_selected = true;
    return true;
  }
  HDC Get() const { return m_dc; }
  explicit operator bool() const { return m_dc != nullptr && m_selected; }

 private:
  HDC m_dc = nullptr;
  HGDIOBJ m_old = nullptr;
  bool m_selected = false;
};
