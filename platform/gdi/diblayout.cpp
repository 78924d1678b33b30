/*
 * Builds descriptions of pixel storage and moves rows between their stored form and 32-bit colour
 * words. A layout comes either from a caller's BITMAPINFO or from plain sizes; both builders fill
 * a local one and move it out at the end, so a refused call leaves the output untouched.
 * DecodePixels and EncodePixels then switch on the layout's depth and take its stride, masks and
 * table as given, so x and count must lie inside the row. For anything but SRCCOPY the encoder
 * reads the old pixel back through the decoder.
 */
#include "platform/gdi/diblayout.h"

#include <bit>
#include <climits>
#include <cstring>

#include "platform/base/winerror.h"

namespace gk::gdi {
namespace {

// Sets the last error and answers false, so a builder can refuse its input in one return
// statement.
bool Fail() {
  SetLastError(ERROR_INVALID_PARAMETER);
  return false;
}

bool ValidDepth(int bits) {
  return bits == 1 || bits == 4 || bits == 8 || bits == 16 || bits == 24 || bits == 32;
}

// Red goes to bits 16 to 23, the opposite order of a COLORREF, which keeps red in its low byte.
DWORD ToWord(BYTE r, BYTE g, BYTE b) {
  return (static_cast<DWORD>(r) << 16) | (static_cast<DWORD>(g) << 8) | b;
}

// One channel of a bit-field pixel, widened or narrowed to 8 bits.
DWORD MaskChannel(DWORD pixel, DWORD mask) {
  // An empty mask has no lowest bit: countr_zero would answer 32, and shifting a DWORD by 32 is
  // undefined.
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  DWORD field = mask >> shift;
  DWORD value = (pixel & mask) >> shift;
  int bits = std::bit_width(field);
  // Wide fields keep their top eight bits: 10-bit 1023 becomes 1023 >> 2 = 255.
  if (bits >= 8) return value >> (bits - 8);
  // Narrow fields repeat their bits downwards, so 5-bit 31 becomes 255 and 16 becomes 132.
  DWORD wide = value << (8 - bits);
  // Each round doubles the filled bits. A 1-bit field goes 128, 192, 240, 255; 5-bit 16 starts as
  // 128 and gains 128 >> 5 = 4, giving 132.
  for (int filled = bits; filled < 8; filled *= 2) wide |= wide >> filled;
  return wide & 0xFF;
}

// The way back from MaskChannel: a narrow field drops the low bits, so 132 under mask 0x7C00 is
// 132 >> 3 = 16, stored as 0x4000. For contiguous masks this recovers the field that was widened.
DWORD PackChannel(DWORD value8, DWORD mask) {
  if (mask == 0) return 0;
  int shift = std::countr_zero(mask);
  int bits = std::bit_width(mask >> shift);
  DWORD value = bits >= 8 ? (value8 << (bits - 8)) : (value8 >> (8 - bits));
  return (value << shift) & mask;
}

// Red, green, blue, in the order of DibLayout::masks; 16-bit BI_RGB pixels use these.
const DWORD kMasks555[3] = {0x7C00, 0x03E0, 0x001F};

// The answer may point into the layout itself, so it must not outlive it.
const DWORD* MasksOf(const DibLayout& l) {
  return l.compression == BI_BITFIELDS ? l.masks : kMasks555;
}

// Picks the least squared distance over the used entries; the strict comparison lets the lowest
// index win a tie. With black and white, 0x808080 is 3 * 128 * 128 = 49152 from black and 3 * 127
// * 127 = 48387 from white, so index 1 is taken. A usedColours of 0 searches the whole table.
BYTE NearestIndex(const DibLayout& l, DWORD colour) {
  int r = (colour >> 16) & 0xFF, g = (colour >> 8) & 0xFF, b = colour & 0xFF;
  int best = 0;
  int64_t bestDistance = INT64_MAX;
  int count = l.usedColours > 0 ? l.usedColours : static_cast<int>(l.colours.size());
  for (int i = 0; i < count; ++i) {
    DWORD c = l.colours[i];
    int dr = r - static_cast<int>((c >> 16) & 0xFF);
    int dg = g - static_cast<int>((c >> 8) & 0xFF);
    int db = b - static_cast<int>(c & 0xFF);
    int64_t d = int64_t{dr} * dr + int64_t{dg} * dg + int64_t{db} * db;
    if (d < bestDistance) {
      bestDistance = d;
      best = i;
      if (d == 0) break;
    }
  }
  return static_cast<BYTE>(best);
}

// Works on whole words, the fourth byte included; any operation not named here acts as a copy.
DWORD Combine(DWORD dst, DWORD src, DWORD rop) {
  switch (rop) {
    case SRCAND: return dst & src;
    case SRCPAINT: return dst | src;
    case SRCINVERT: return dst ^ src;
    default: return src;
  }
}

}  // namespace

bool IsSupportedRop(DWORD rop) { return (rop >> 24) == 0; }

// Rounds up to whole 32-bit units: 5 pixels of 24 bits are 120 bits, (120 + 31) / 32 = 4 units, 16
// bytes.
size_t DibStride(int64_t width, int bitsPerPixel) {
  return static_cast<size_t>((width * bitsPerPixel + 31) / 32 * 4);
}

bool MakeLayout(int width, int height, int bitsPerPixel, int rowAlign, DibLayout* out) {
  if (width <= 0 || height <= 0 || !ValidDepth(bitsPerPixel)) return Fail();
  const int64_t alignBits = int64_t{rowAlign} * 8;
  const uint64_t stride =
      static_cast<uint64_t>((int64_t{width} * bitsPerPixel + alignBits - 1) / alignBits * rowAlign);
  // The stride is below 2^33 and the height below 2^31, so the 64-bit product cannot wrap before
  // it is compared.
  if (stride * static_cast<uint64_t>(height) > kMaxDibBytes) return Fail();
  DibLayout l;
  l.width = width;
  l.height = height;
  l.bitsPerPixel = bitsPerPixel;
  l.stride = static_cast<size_t>(stride);
  l.topDown = true;
  if (bitsPerPixel <= 8) {
    // The table has an entry for every index the depth can store, so decoding cannot run past it.
    l.colours.assign(size_t{1} << bitsPerPixel, 0);
    if (bitsPerPixel == 1) l.colours[1] = 0xFFFFFF;
    l.usedColours = bitsPerPixel == 1 ? 2 : 0;
  }
  *out = std::move(l);
  return true;
}

bool ParseBitmapInfo(const BITMAPINFO* info, UINT usage, DibLayout* out) {
  if (info == nullptr) return Fail();
  const BITMAPINFOHEADER& h = info->bmiHeader;
  if (h.biSize != sizeof(BITMAPINFOHEADER) || h.biPlanes != 1) return Fail();
  // INT32_MIN has no positive counterpart, so negating it for the height below would overflow.
  if (h.biWidth <= 0 || h.biHeight == 0 || h.biHeight == INT32_MIN) return Fail();
  const int bits = h.biBitCount;
  if (!ValidDepth(bits)) return Fail();
  if (h.biCompression == BI_BITFIELDS) {
    if (bits != 16 && bits != 32) return Fail();
  } else if (h.biCompression != BI_RGB) {
    return Fail();
  }
  // Above 8 bits no colour table is read, so the palette usage changes nothing there and is let
  // through.
  if (usage != DIB_RGB_COLORS && !(usage == DIB_PAL_COLORS && bits > 8)) return Fail();

  DibLayout l;
  l.width = h.biWidth;
  l.height = h.biHeight < 0 ? -h.biHeight : h.biHeight;
  l.topDown = h.biHeight < 0;
  l.bitsPerPixel = bits;
  l.compression = h.biCompression;
  const uint64_t stride = DibStride(l.width, bits);
  const uint64_t image = stride * static_cast<uint64_t>(l.height);
  if (image > kMaxDibBytes) return Fail();
  // Zero means the size was not stated; a value larger than the rows need is accepted.
  if (h.biSizeImage != 0 && h.biSizeImage < image) return Fail();
  l.stride = static_cast<size_t>(stride);

  // The table (or the masks) follows the header directly.
  const RGBQUAD* table = &info->bmiColors[0];
  if (bits <= 8) {
    const DWORD full = DWORD{1} << bits;
    const DWORD used = (h.biClrUsed == 0 || h.biClrUsed > full) ? full : h.biClrUsed;
    // A short table is padded with black to full size, while usedColours keeps the padding out of
    // the nearest-colour search: biClrUsed 16 at 8 bits gives 256 entries, 16 of them searched.
    l.colours.assign(full, 0);
    for (DWORD i = 0; i < used; ++i)
      l.colours[i] = ToWord(table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue);
    l.usedColours = static_cast<int>(used);
  } else if (h.biCompression == BI_BITFIELDS) {
    const BYTE* m = reinterpret_cast<const BYTE*>(table);
    for (int i = 0; i < 3; ++i) {
      DWORD v;
      std::memcpy(&v, m + 4 * i, 4);
      // A 16-bit pixel has no bits above 15 for such a mask to select.
      if (bits == 16 && v > 0xFFFF) return Fail();
      l.masks[i] = v;
    }
  }
  *out = std::move(l);
  return true;
}

const BYTE* RowAt(const DibLayout& layout, const BYTE* bits, int firstRow, int rowCount, int y) {
  // y counts in the same numbering as firstRow and must lie inside the block. Bottom-up with
  // firstRow 10 and rowCount 4, y = 10 is stored row 3 and y = 13 is stored row 0.
  const int64_t index = layout.topDown ? int64_t{y} - firstRow : int64_t{firstRow} + rowCount - 1 - y;
  return bits + static_cast<size_t>(index) * layout.stride;
}

void DecodePixels(const DibLayout& l, const BYTE* row, int x, int count, DWORD* out) {
  switch (l.bitsPerPixel) {
    case 1:
      for (int i = 0; i < count; ++i) {
        int p = x + i;
        // The leftmost pixel is the top bit: pixel 10 is in byte 1, shifted down by 5.
        out[i] = l.colours[(row[p >> 3] >> (7 - (p & 7))) & 1];
      }
      break;
    case 4:
      for (int i = 0; i < count; ++i) {
        int p = x + i;
        BYTE v = row[p >> 1];
        out[i] = l.colours[(p & 1) ? (v & 0x0F) : (v >> 4)];
      }
      break;
    case 8:
      for (int i = 0; i < count; ++i) out[i] = l.colours[row[x + i]];
      break;
    case 16: {
      const DWORD* m = MasksOf(l);
      for (int i = 0; i < count; ++i) {
        const BYTE* p = row + 2 * static_cast<size_t>(x + i);
        // Assembling the bytes one by one works at any row alignment and on any host byte order.
        DWORD v = p[0] | (DWORD{p[1]} << 8);
        out[i] = (MaskChannel(v, m[0]) << 16) | (MaskChannel(v, m[1]) << 8) | MaskChannel(v, m[2]);
      }
      break;
    }
    case 24:
      for (int i = 0; i < count; ++i) {
        const BYTE* p = row + 3 * static_cast<size_t>(x + i);
        out[i] = ToWord(p[2], p[1], p[0]);
      }
      break;
    case 32:
      for (int i = 0; i < count; ++i) {
        const BYTE* p = row + 4 * static_cast<size_t>(x + i);
        DWORD v = p[0] | (DWORD{p[1]} << 8) | (DWORD{p[2]} << 16) | (DWORD{p[3]} << 24);
        // Masked pixels come out with a zero fourth byte, unlike BI_RGB ones.
        if (l.compression == BI_BITFIELDS)
          v = (MaskChannel(v, l.masks[0]) << 16) | (MaskChannel(v, l.masks[1]) << 8) |
              MaskChannel(v, l.masks[2]);
        out[i] = v;
      }
      break;
  }
}

void EncodePixels(const DibLayout& l, BYTE* row, int x, int count, const DWORD* in, DWORD rop) {
  const bool plain = rop == SRCCOPY;
  // Reads the old pixel just before it is overwritten; indexed layouts thus combine colours, not
  // table indices.
  auto colourAt = [&](int i) {
    if (plain) return in[i];
    DWORD dst;
    DecodePixels(l, row, x + i, 1, &dst);
    return Combine(dst, in[i], rop);
  };
  switch (l.bitsPerPixel) {
    case 1:
    case 4:
    case 8: {
      DWORD lastColour = 0;
      // The remembered pair starts out valid for black, so a run of one colour costs one table
      // search.
      BYTE lastIndex = NearestIndex(l, 0);
      for (int i = 0; i < count; ++i) {
        DWORD c = colourAt(i) & 0xFFFFFF;
        if (c != lastColour) {
          lastColour = c;
          lastIndex = NearestIndex(l, c);
        }
        int p = x + i;
        if (l.bitsPerPixel == 8) {
          row[p] = lastIndex;
        } else if (l.bitsPerPixel == 4) {
          BYTE& b = row[p >> 1];
          // Only this pixel's half of the byte changes; the neighbour sharing it is kept.
          b = (p & 1) ? static_cast<BYTE>((b & 0xF0) | lastIndex) : static_cast<BYTE>((b & 0x0F) | (lastIndex << 4));
        } else {
          BYTE bit = static_cast<BYTE>(0x80 >> (p & 7));
          BYTE& b = row[p >> 3];
          b = lastIndex ? static_cast<BYTE>(b | bit) : static_cast<BYTE>(b & ~bit);
        }
      }
      break;
    }
    case 16: {
      const DWORD* m = MasksOf(l);
      for (int i = 0; i < count; ++i) {
        DWORD c = colourAt(i);
        DWORD v = PackChannel((c >> 16) & 0xFF, m[0]) | PackChannel((c >> 8) & 0xFF, m[1]) |
                  PackChannel(c & 0xFF, m[2]);
        BYTE* p = row + 2 * static_cast<size_t>(x + i);
        p[0] = static_cast<BYTE>(v);
        p[1] = static_cast<BYTE>(v >> 8);
      }
      break;
    }
    case 24:
      for (int i = 0; i < count; ++i) {
        DWORD c = colourAt(i);
        BYTE* p = row + 3 * static_cast<size_t>(x + i);
        p[0] = static_cast<BYTE>(c);
        p[1] = static_cast<BYTE>(c >> 8);
        p[2] = static_cast<BYTE>(c >> 16);
      }
      break;
    case 32:
      for (int i = 0; i < count; ++i) {
        DWORD c = colourAt(i);
        if (l.compression == BI_BITFIELDS)
          c = PackChannel((c >> 16) & 0xFF, l.masks[0]) | PackChannel((c >> 8) & 0xFF, l.masks[1]) |
              PackChannel(c & 0xFF, l.masks[2]);
        BYTE* p = row + 4 * static_cast<size_t>(x + i);
        p[0] = static_cast<BYTE>(c);
        p[1] = static_cast<BYTE>(c >> 8);
        p[2] = static_cast<BYTE>(c >> 16);
        p[3] = static_cast<BYTE>(c >> 24);
      }
      break;
  }
}

}  // namespace gk::gdi
