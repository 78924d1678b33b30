/*
 * Edits a bitmap in its own buffer and hands it to GDI at drawing time. Create lays out header,
 * colour table and rows; the palette and pixel methods change those bytes directly. Draw copies
 * the rows into a DIB section and blits from it, so pixel edits need no notice. The section takes
 * its colour table when it is made, so palette edits set m_tableChanged and the next Draw builds a
 * new section.
 */
#include "controls/PaletteDib.h"

#include <algorithm>
#include <cstring>

#include "platform/gdi/bitmap.h"
#include "platform/gdi/blit.h"
#include "platform/gdi/dc.h"
#include "platform/gdi/gdiobject.h"

CPaletteDib::~CPaletteDib() { Free(); }

bool CPaletteDib::Create(int width, int height, int bitsPerPixel) {
  // The former picture goes first, so a refused size or depth leaves the object empty instead of
  // holding the old one.
  Free();
  switch (bitsPerPixel) {
    case 1: case 4: case 8: case 16: case 24: case 32: break;
    default: return false;
  }
  if (width < 1 || height < 1) return false;
  // Rows are rounded up to whole 32-bit units: 10 pixels at 24 bits are 240 bits, (240 + 31) / 32
  // = 8 units, so 32 bytes. The bit count is taken in 64 bits because it can exceed an int.
  const int64_t stride = ((int64_t{width} * bitsPerPixel + 31) / 32) * 4;
  const int64_t image = stride * height;
  if (image > kMaxImageBytes) return false;
  const int colors = bitsPerPixel <= 8 ? 1 << bitsPerPixel : 0;

  // At 8 bits the rows start at 40 + 4 x 256 = 1064; at 24 bits, with no table, at 40.
  m_pixelOffset = sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(colors);
  m_buffer.assign(m_pixelOffset + static_cast<size_t>(image), 0);
  BITMAPINFOHEADER header{};
  header.biSize = sizeof(BITMAPINFOHEADER);
  header.biWidth = width;
  header.biHeight = height;  // bottom-up
  header.biPlanes = 1;
  header.biBitCount = static_cast<WORD>(bitsPerPixel);
  header.biCompression = BI_RGB;
  header.biSizeImage = static_cast<DWORD>(image);
  header.biClrUsed = static_cast<DWORD>(colors);
  std::memcpy(m_buffer.data(), &header, sizeof header);

  m_width = width;
  m_height = height;
  m_bitsPerPixel = bitsPerPixel;
  m_stride = static_cast<int>(stride);
  m_colorCount = colors;
  return true;
}

void CPaletteDib::Free() {
  FreeSection();
  m_buffer.clear();
  m_buffer.shrink_to_fit();
  m_width = m_height = m_bitsPerPixel = m_stride = m_colorCount = 0;
  m_pixelOffset = 0;
}

void CPaletteDib::FreeSection() {
  if (m_memDc) {
    // The context's first bitmap goes back in before the deletions, because GDI does not delete a
    // bitmap that is still selected into a context.
    if (m_oldBitmap) SelectObject(m_memDc, m_oldBitmap);
    DeleteDC(m_memDc);
  }
  if (m_section) DeleteObject(m_section);
  m_memDc = nullptr;
  m_oldBitmap = nullptr;
  m_section = nullptr;
  m_sectionBits = nullptr;
  m_tableChanged = false;
}

BYTE* CPaletteDib::GetBits() { return m_buffer.empty() ? nullptr : m_buffer.data() + m_pixelOffset; }

const BITMAPINFO* CPaletteDib::GetInfo() const {
  return m_buffer.empty() ? nullptr : reinterpret_cast<const BITMAPINFO*>(m_buffer.data());
}

void CPaletteDib::SetPaletteEntry(int index, BYTE red, BYTE green, BYTE blue) {
  if (index < 0 || index >= m_colorCount) return;
  BYTE* entry = m_buffer.data() + sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(index);
  // RGBQUAD stores blue first, the reverse of a COLORREF, whose lowest byte is red.
  entry[0] = blue;
  entry[1] = green;
  entry[2] = red;
  entry[3] = 0;
  // With no section there is nothing out of date: the next Draw makes one from the current table.
  m_tableChanged = m_section != nullptr;
}

COLORREF CPaletteDib::GetPaletteEntry(int index) const {
  if (index < 0 || index >= m_colorCount) return 0;
  const BYTE* entry = m_buffer.data() + sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(index);
  return RGB(entry[2], entry[1], entry[0]);
}

void CPaletteDib::TintPalette(COLORREF color, int percent) {
  percent = std::clamp(percent, 0, 100);
  if (percent == 0) return;
  // The target is put in RGBQUAD order, so that k picks the same channel in both arrays.
  const int target[3] = {GetBValue(color), GetGValue(color), GetRValue(color)};
  for (int i = 0; i < m_colorCount; ++i) {
    BYTE* entry = m_buffer.data() + sizeof(BITMAPINFOHEADER) + sizeof(RGBQUAD) * static_cast<size_t>(i);
    // At 25 percent, 100 moves toward 200 as 100 + 100 x 25 / 100 = 125, and 200 toward 100 as
    // 175. At 100 percent the target is met exactly. Division drops the fraction, so a difference
    // of 3 at 25 percent leaves the channel as it was.
    for (int k = 0; k < 3; ++k) entry[k] = static_cast<BYTE>(entry[k] + (target[k] - entry[k]) * percent / 100);
  }
  m_tableChanged = m_section != nullptr;
}

void CPaletteDib::Fill(BYTE value) {
  if (BYTE* bits = GetBits()) std::memset(bits, value, static_cast<size_t>(m_stride) * static_cast<size_t>(m_height));
}

size_t CPaletteDib::RowOffset(int y) const {
  // In a picture 10 rows high, y = 0 is stored row 9 and y = 9 is stored row 0, right at
  // m_pixelOffset.
  return m_pixelOffset + static_cast<size_t>(m_height - 1 - y) * static_cast<size_t>(m_stride);
}

void CPaletteDib::SetPixel(int x, int y, DWORD value) {
  if (m_buffer.empty() || x < 0 || y < 0 || x >= m_width || y >= m_height) return;
  BYTE* row = m_buffer.data() + RowOffset(y);
  switch (m_bitsPerPixel) {
    case 1: {
      // The leftmost pixel is the highest bit: x = 10 lies in byte 1 under the mask 0x80 >> 2 =
      // 0x20. GetPixel reads it back with a shift of 7 - 2 = 5.
      const BYTE bit = static_cast<BYTE>(0x80 >> (x % 8));
      row[x / 8] = static_cast<BYTE>((value & 1) ? (row[x / 8] | bit) : (row[x / 8] & ~bit));
      break;
    }
    case 4: {
      BYTE& b = row[x / 2];
      // An even x uses the high half of the byte and an odd x the low half; the neighbour's half
      // is kept.
      b = (x % 2) ? static_cast<BYTE>((b & 0xF0) | (value & 0x0F)) : static_cast<BYTE>((b & 0x0F) | ((value & 0x0F) << 4));
      break;
    }
    case 8: row[x] = static_cast<BYTE>(value); break;
    // Wider pixels are written low byte first, whatever the machine's byte order, and GetPixel
    // joins them the same way.
    case 16: row[2 * x] = static_cast<BYTE>(value); row[2 * x + 1] = static_cast<BYTE>(value >> 8); break;
    case 24:
      for (int k = 0; k < 3; ++k) row[3 * x + k] = static_cast<BYTE>(value >> (8 * k));
      break;
    default:
      for (int k = 0; k < 4; ++k) row[4 * x + k] = static_cast<BYTE>(value >> (8 * k));
      break;
  }
}

DWORD CPaletteDib::GetPixel(int x, int y) const {
  if (m_buffer.empty() || x < 0 || y < 0 || x >= m_width || y >= m_height) return 0;
  const BYTE* row = m_buffer.data() + RowOffset(y);
  switch (m_bitsPerPixel) {
    case 1: return (row[x / 8] >> (7 - x % 8)) & 1;
    case 4: return (x % 2) ? row[x / 2] & 0x0F : row[x / 2] >> 4;
    case 8: return row[x];
    case 16: return row[2 * x] | (DWORD{row[2 * x + 1]} << 8);
    case 24: return row[3 * x] | (DWORD{row[3 * x + 1]} << 8) | (DWORD{row[3 * x + 2]} << 16);
    default:
      return row[4 * x] | (DWORD{row[4 * x + 1]} << 8) | (DWORD{row[4 * x + 2]} << 16) | (DWORD{row[4 * x + 3]} << 24);
  }
}

bool CPaletteDib::Draw(HDC dc, int x, int y) {
  if (m_buffer.empty() || dc == nullptr) return false;
  if (m_tableChanged) FreeSection();
  if (m_section == nullptr) {
    // The section is made from the same header, so its rows have the same stride and bottom-up
    // order as the buffer, and one memcpy can move them all.
    m_section = CreateDIBSection(dc, GetInfo(), DIB_RGB_COLORS, &m_sectionBits, nullptr, 0);
    m_memDc = m_section ? CreateCompatibleDC(dc) : nullptr;
    m_oldBitmap = m_memDc ? SelectObject(m_memDc, m_section) : nullptr;
    if (m_oldBitmap == nullptr || m_oldBitmap == HGDI_ERROR || m_sectionBits == nullptr) {
      // HGDI_ERROR is not a bitmap, so it is cleared before FreeSection could select it back.
      // Everything made so far is released, and the next Draw starts afresh.
      if (m_oldBitmap == HGDI_ERROR) m_oldBitmap = nullptr;
      FreeSection();
      return false;
    }
  }
  // The rows are copied at every draw because callers can write through the pointer from GetBits,
  // which sets no flag.
  std::memcpy(m_sectionBits, GetBits(), static_cast<size_t>(m_stride) * static_cast<size_t>(m_height));
  return BitBlt(dc, x, y, m_width, m_height, m_memDc, 0, 0, SRCCOPY) != FALSE;
}
