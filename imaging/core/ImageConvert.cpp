/*
 * Turns whole images grey or back to straight colour, either into a destination or in place.
 * ConvertImageToGrey takes one of three ways: grey sources are duplicated, 8-bit indexed ones are
 * duplicated and have their palette greyed, and the rest are converted row by row into a newly
 * created image. The palette way ends in NormaliseGreyPalette, which swaps indices for grey
 * values. The in-place functions write to the stored rows directly, so they flush pending row
 * access first. A conversion that fails after it has started on the destination leaves it cleared.
 */
#include "imaging/core/ImageConvert.h"

#include <algorithm>
#include <vector>

#include "imaging/core/PixelFormat.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

// The grey of the whole-image conversion (and of the luminance comparison).
inline BYTE GreyOf(int red, int green, int blue) { return static_cast<BYTE>((11 * blue + 59 * green + 30 * red) / 100); }

// Grey of each palette index; indices the palette does not cover are black.
void GreyOfIndices(const CRasterImage& image, BYTE lookup[256]) {
  const RGBQUAD* palette = image.GetPalette();
  const int entries = palette == nullptr ? 0 : std::min({image.GetPaletteCapacity(), 256});
  for (int i = 0; i < 256; ++i)
    lookup[i] = i < entries ? GreyOf(palette[i].rgbRed, palette[i].rgbGreen, palette[i].rgbBlue) : 0;
}

// One row of the source into grey (and alpha) bytes of the destination.
void GreyRow(int format, const BYTE* in, int pixelOffset, int width, const BYTE lookup[256], BYTE* out) {
  switch (format) {
    case PF_RGB24:
      // Bytes lie in the order blue, green, red. Red 200, green 100, blue 50 give (550 + 5900 +
      // 6000) / 100 = 124. The weights add up to 100, so the result cannot exceed 255.
      for (int x = 0; x < width; ++x, in += 3) out[x] = GreyOf(in[2], in[1], in[0]);
      break;
    case PF_ARGB32:
    case PF_PARGB32:
      for (int x = 0; x < width; ++x, in += 4, out += 2) {
        out[0] = GreyOf(in[2], in[1], in[0]);
        out[1] = in[3];
      }
      break;
    case PF_INDEX1:
    case PF_INDEX4: {
      // Packed indices, the first pixel in the top bits, widened to one byte each.
      const int bits = format == PF_INDEX1 ? 1 : 4;
      const int mask = (1 << bits) - 1;
      for (int x = 0; x < width; ++x) {
        // pixelOffset is where the row's first pixel sits inside its first byte. For 1 bit with
        // offset 3, x = 6 is bit 9: byte 1, shifted right by 8 - 1 - 1 = 6. The cast comes before
        // the multiplication so that the bit position is computed in 64 bits.
        const int64_t bit = static_cast<int64_t>(x + pixelOffset) * bits;
        const int index = (in[bit >> 3] >> (8 - bits - (bit & 7))) & mask;
        out[x] = lookup[index];
      }
      break;
    }
    default:
      break;
  }
}

// Indexed 8-bit sources: a copy whose palette turns grey and then becomes the grey
// format itself.
CErrorResult GreyOfPaletteImage(CProgressTracker& tracker, const CRasterImage& source, CRasterImage* destination) {
  CErrorResult result = destination->Duplicate(source);
  if (result != 0) return result;
  const RGBQUAD* palette = destination->GetPalette();
  const int entries = palette == nullptr ? 0 : std::min(destination->GetPaletteCapacity(), 256);
  // The greys are built in a separate array and set in one go, so a cancel never leaves a
  // half-grey palette in use.
  std::vector<RGBQUAD> greys(palette, palette + entries);
  tracker.SetTotal(entries);
  for (int i = 0; i < entries; ++i) {
    const BYTE grey = GreyOf(greys[i].rgbRed, greys[i].rgbGreen, greys[i].rgbBlue);
    greys[i] = RGBQUAD{grey, grey, grey, 0};
    if (tracker.SetPosition(i + 1) != 0) {
      destination->Clear();
      return CErrorResult(ME_CANCELLED);
    }
  }
  destination->SetPalette(greys.data(), entries);
  // Every entry set above is grey, so the palette check passes and the pixels can take the grey
  // values themselves.
  if (!NormaliseGreyPalette(destination)) {
    destination->Clear();
    return CErrorResult(ME_BAD_ARGUMENT);
  }
  return CErrorResult();
}

}  // namespace

CErrorResult ConvertImageToGrey(CProgressTracker* parent, const CRasterImage& source, CRasterImage* destination) {
  if (destination == nullptr || !source.IsValid()) return CErrorResult(ME_BAD_ARGUMENT);
  CProgressTracker tracker(parent);
  try {
    const int format = source.GetPixelFormat();
    if (format == PF_GREY8 || format == PF_GREY_ALPHA) {
      CErrorResult result = destination->Duplicate(source);
      if (result != 0) return result;
      // A copy that reports success but holds no pixels counts as out of memory.
      return CErrorResult(destination->IsValid() ? ME_SUCCESS : ME_OUT_OF_MEMORY);
    }
    if (format == PF_INDEX8 || format == PF_INDEX_ALPHA) return GreyOfPaletteImage(tracker, source, destination);
    if (format != PF_RGB24 && format != PF_ARGB32 && format != PF_PARGB32 && format != PF_INDEX1 &&
        format != PF_INDEX4)
      return CErrorResult(ME_BAD_ARGUMENT);

    // A second view on the source keeps its pixels alive when the destination is the
    // source itself.
    CRasterImage reader(source);
    if (!reader.IsValid()) return CErrorResult(ME_OUT_OF_MEMORY);
    BYTE lookup[256];
    GreyOfIndices(reader, lookup);
    const int width = reader.GetWidth();
    const int height = reader.GetHeight();
    const bool alpha = format == PF_ARGB32 || format == PF_PARGB32;
    // Format, size and lookup were all taken beforehand, because this call replaces the source's
    // own picture when both are the same object.
    CErrorResult result = alpha ? destination->CreateGreyAlpha(width, height) : destination->CreateGrey(width, height);
    if (result != 0) return result;

    tracker.SetTotal(height);
    for (int y = 0; y < height; ++y) {
      BYTE* in = nullptr;
      BYTE* out = nullptr;
      int pixelOffset = 0;
      result = reader.AccessRow(&in, y, 0, -1, &pixelOffset);
      if (result != 0) break;
      result = destination->AccessRow(&out, y);
      if (result != 0) {
        // The source row was already opened, so it is committed here too; each successful
        // AccessRow gets its CommitRow on every path through the loop.
        reader.CommitRow(y);
        break;
      }
      GreyRow(format, in, pixelOffset, width, lookup, out);
      destination->CommitRow(y);
      reader.CommitRow(y);
      // Checked after both rows are committed, so a cancel leaves no row open; the code then runs
      // into the shared clean-up below.
      if (tracker.SetPosition(y + 1) != 0) {
        result.SetCode(ME_CANCELLED);
        break;
      }
    }
    if (result != 0) {
      destination->Clear();
      return result;
    }
  } catch (const CMException& e) {
    destination->Clear();
    return CErrorResult(e);
  }
  return CErrorResult();
}

// The whole palette is checked before anything is written, which is what leaves a palette with a
// colour in it unchanged.
bool NormaliseGreyPalette(CRasterImage* image) {
  if (image == nullptr || !image->IsValid()) return false;
  const int storage = image->GetStorageFormat();
  if (storage == PF_GREY8 || storage == PF_GREY_ALPHA) return true;
  if (storage != PF_INDEX8 && storage != PF_INDEX_ALPHA) return false;
  const RGBQUAD* palette = image->GetPalette();
  if (palette == nullptr) return false;
  const int entries = std::min({image->GetPaletteSize(), image->GetPaletteCapacity(), 256});
  // A ramp has 256 entries, each equal to its index. The pixels then already are their greys, and
  // the rewrite below is skipped.
  bool isRamp = entries == 256;
  for (int i = 0; i < entries; ++i) {
    const RGBQUAD& e = palette[i];
    if (e.rgbRed != e.rgbGreen || e.rgbGreen != e.rgbBlue) return false;
    if (e.rgbRed != i) isRamp = false;
  }
  image->FlushRows();
  // The stored rows are rewritten: no access format or channel view may sit on top.
  if (image->RelabelFormat(storage) != 0) return false;
  if (!isRamp) {
    BYTE greys[256];
    // With the two greys 0 and 255, pixels of index 1 become 255; indices past the palette become
    // 0. This must run before SetPalette, as it still reads the old entries.
    for (int i = 0; i < 256; ++i) greys[i] = i < entries ? palette[i].rgbRed : 0;
    // One byte per pixel, or two with alpha; only the first is replaced, so alpha stays as it is.
    const int pixelBytes = image->GetStorageBitsPerPixel() / 8;
    for (int y = 0; y < image->GetHeight(); ++y) {
      // The offset is computed in ptrdiff_t: 50000 rows of 50000 bytes would overflow a 32-bit
      // int.
      BYTE* p = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetStride();
      for (int x = 0; x < image->GetWidth(); ++x, p += pixelBytes) p[0] = greys[p[0]];
    }
  }
  image->SetPalette(GetGreyRamp(), 256);
  image->SetPaletteSize(256);
  return image->RelabelFormat(storage == PF_INDEX8 ? PF_GREY8 : PF_GREY_ALPHA) == 0;
}

// Looks each colour byte up in a table that has one row of 256 values per alpha. Alpha and the
// format label are left as they are, so nothing records that the division was done: a second call
// would divide again.
bool UnpremultiplyImage(CRasterImage* image) {
  if (image == nullptr || !image->IsValid()) return false;
  const int storage = image->GetStorageFormat();
  if (storage != PF_GREY_ALPHA && storage != PF_ARGB32 && storage != PF_PARGB32) return false;
  image->FlushRows();
  const BYTE* table = GetImageUnpremultiplyTable();
  for (int y = 0; y < image->GetHeight(); ++y) {
    BYTE* p = image->GetBits() + static_cast<ptrdiff_t>(y) * image->GetStride();
    if (storage == PF_GREY_ALPHA) {
      // Grey pixels with alpha 0 or 255 are left alone; for the others, alpha 128 and grey 64 read
      // entry 128 * 256 + 64 = 32832.
      for (int x = 0; x < image->GetWidth(); ++x, p += 2)
        if (p[1] != 0 && p[1] != 255) p[0] = table[p[1] * 256 + p[0]];
    } else {
      for (int x = 0; x < image->GetWidth(); ++x, p += 4) {
        const BYTE* row = table + p[3] * 256;
        p[0] = row[p[0]];
        p[1] = row[p[1]];
        p[2] = row[p[2]];
      }
    }
  }
  return true;
}
