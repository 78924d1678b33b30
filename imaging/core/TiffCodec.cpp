// TIFF reading and writing with libtiff.
//
// libtiff reaches our stream through five client procedures. Stream exceptions never
// travel through libtiff: every procedure catches them, keeps the code in the client
// record and answers a failure value, which libtiff turns into an error of its own.
// Errors and warnings go to per-handle handlers that keep libtiff quiet, so two
// threads reading pictures never share handler state.
#include "imaging/core/TiffCodec.h"

#include <tiffio.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdarg>
#include <cstring>
#include <new>
#include <optional>
#include <vector>

#include "imaging/core/ImageConvert.h"
#include "imaging/core/Orientation.h"

namespace {

// Largest single allocation libtiff may make for one of our files, and the largest
// picture we read (in pixels): a damaged header must not ask for gigabytes.
constexpr tmsize_t kMaxLibtiffAlloc = tmsize_t{256} << 20;
// 2^28 is 268,435,456 pixels, so 16384 x 16384 is just accepted.
constexpr uint64_t kMaxPixels = uint64_t{1} << 28;
// Sizes from libtiff can be 64 bits wide while the stream counts in a DWORD, so longer transfers
// are cut into pieces of at most 1 GiB.
constexpr DWORD kMaxChunk = 0x40000000;

// The handle libtiff passes to every client procedure. It lives on the stack of RunOnStream and
// has to last until TIFFClose returns, because closing still writes and calls CloseProc.
struct TiffClient {
  CImageStream* stream = nullptr;
  int error = 0;         // first stream failure seen inside a procedure
  bool discard = false;  // the close procedure deletes what was written
};

void Remember(TiffClient* client, int code, int fallback) {
  // Only the first failure is kept, since later ones tend to follow from it. The fallback makes
  // sure that an exception with code 0 still counts as an error.
  if (client->error == 0) client->error = code != 0 ? code : fallback;
}

tmsize_t ReadProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* client = static_cast<TiffClient*>(handle);
  if (size <= 0) return 0;
  tmsize_t done = 0;
  try {
    while (done < size) {
      const DWORD chunk = static_cast<DWORD>(std::min<tmsize_t>(size - done, kMaxChunk));
      const DWORD got = client->stream->Read(static_cast<BYTE*>(buffer) + done, chunk, false);
      done += got;
      // A short read is taken as the end of the data. The smaller total goes back to libtiff,
      // which compares it with what it asked for.
      if (got < chunk) break;
    }
  } catch (const CMException& e) {
    Remember(client, e.GetCode(), ME_FILE_READ);
    return 0;
  }
  return done;
}

tmsize_t WriteProc(thandle_t handle, void* buffer, tmsize_t size) {
  auto* client = static_cast<TiffClient*>(handle);
  if (size <= 0) return 0;
  try {
    tmsize_t done = 0;
    while (done < size) {
      const DWORD chunk = static_cast<DWORD>(std::min<tmsize_t>(size - done, kMaxChunk));
      client->stream->Write(static_cast<const BYTE*>(buffer) + done, chunk);
      done += chunk;
    }
  } catch (const CMException& e) {
    Remember(client, e.GetCode(), ME_FILE_WRITE);
    // Reports nothing written even when earlier pieces went through, so libtiff sees the call as
    // failed. The real reason waits in the client record.
    return 0;
  }
  return size;
}

toff_t SeekProc(thandle_t handle, toff_t offset, int whence) {
  auto* client = static_cast<TiffClient*>(handle);
  const auto fail = static_cast<toff_t>(-1);
  // Our streams address 31 bits; anything beyond is a damaged or hostile offset.
  const auto signedOffset = static_cast<int64_t>(offset);
  if (whence == SEEK_SET) {
    if (offset > 0x7FFFFFFFu) return fail;
  } else if (whence == SEEK_CUR || whence == SEEK_END) {
    if (signedOffset > 0x7FFFFFFF || signedOffset < -0x7FFFFFFF) return fail;
  } else {
    return fail;
  }
  const int origin = whence == SEEK_SET ? IMAGE_SEEK_BEGIN : whence == SEEK_CUR ? IMAGE_SEEK_CURRENT : IMAGE_SEEK_END;
  try {
    return client->stream->Seek(static_cast<LONG>(signedOffset), origin);
  } catch (const CMException& e) {
    Remember(client, e.GetCode(), ME_FILE_SEEK);
    return fail;
  }
}

int CloseProc(thandle_t handle) {
  auto* client = static_cast<TiffClient*>(handle);
  try {
    // A write that failed on the way leaves nothing behind either.
    if (client->discard || client->error != 0)
      client->stream->Delete();
    else
      client->stream->Close();
  } catch (const CMException& e) {
    // The failure is only remembered here. RunOnStream looks at the record after TIFFClose, which
    // has no result of its own to report it.
    Remember(client, e.GetCode(), ME_FILE_WRITE);
    try {
      client->stream->Delete();
    } catch (const CMException&) {
    }
  }
  return 1;
}

toff_t SizeProc(thandle_t handle) {
  auto* client = static_cast<TiffClient*>(handle);
  try {
    return client->stream->GetSize();
  } catch (const CMException& e) {
    Remember(client, e.GetCode(), ME_FILE_SEEK);
    return 0;
  }
}

// Answering 0 tells libtiff that the file cannot be mapped, so it fetches all data through
// ReadProc.
int MapProc(thandle_t, void**, toff_t*) { return 0; }
void UnmapProc(thandle_t, void*, toff_t) {}

// A non-zero answer marks the message as handled, which stops libtiff from passing it on to the
// process-wide handler.
int QuietHandler(TIFF*, void*, const char*, const char*, va_list) { return 1; }

TIFF* OpenTiffOnClient(TiffClient* client, const char* mode) {
  TIFFOpenOptions* options = TIFFOpenOptionsAlloc();
  if (options == nullptr) return nullptr;
  TIFFOpenOptionsSetMaxSingleMemAlloc(options, kMaxLibtiffAlloc);
  TIFFOpenOptionsSetErrorHandlerExtR(options, QuietHandler, client);
  TIFFOpenOptionsSetWarningHandlerExtR(options, QuietHandler, client);
  TIFF* tif = TIFFClientOpenExt("TIFF IMAGE", mode, client, ReadProc, WriteProc, SeekProc, CloseProc, SizeProc,
                                MapProc, UnmapProc, options);
  // libtiff takes over the option values while opening, so the options can go at once, whether or
  // not the open succeeded.
  TIFFOpenOptionsFree(options);
  return tif;
}

// Memory from libtiff's allocator, freed on every return path of the readers. Allocate is for one
// call per buffer, as it does not free an earlier block.
struct TiffBuffer {
  void* data = nullptr;
  ~TiffBuffer() {
    if (data != nullptr) _TIFFfree(data);
  }
  bool Allocate(uint64_t bytes) {
    // The limit set for libtiff's own allocations applies here too. Zero bytes is refused as well,
    // so a successful call means there is memory to use.
    if (bytes == 0 || bytes > static_cast<uint64_t>(kMaxLibtiffAlloc)) return false;
    data = _TIFFmalloc(static_cast<tmsize_t>(bytes));
    // Cleared so that parts a damaged file does not fill come out as zeros, not as old memory
    // contents.
    if (data != nullptr) std::memset(data, 0, static_cast<size_t>(bytes));
    return data != nullptr;
  }
  BYTE* Bytes() const { return static_cast<BYTE*>(data); }
};

bool Cancelled(CProgressTracker* tracker, int position) {
  return tracker != nullptr && tracker->SetPosition(position) != 0;
}

// --- reading -----------------------------------------------------------------------

struct TiffLayout {
  uint32_t width = 0;
  uint32_t height = 0;
  uint16_t samples = 1;
  uint16_t bits = 1;
  // Stands when the file lacks the tag: ReadBody asks for it with plain TIFFGetField, which leaves
  // the variable alone when there is no value.
  uint16_t photometric = PHOTOMETRIC_MINISWHITE;
  uint16_t planar = PLANARCONFIG_CONTIG;
  uint16_t orientation = ORIENTATION_TOPLEFT;
  // The value for a picture held in a single strip. ReadBody cuts it down to the height before it
  // is used.
  uint32_t rowsPerStrip = 0xFFFFFFFFu;
  bool straightAlpha = false;  // the first extra sample is unassociated alpha
};

// The pixel format the strips map onto straight; PF_NONE sends the page through the
// RGBA interface. `refused` is set for layouts that neither way can give faithfully.
int DirectFormat(const TiffLayout& l, bool* refused) {
  *refused = false;
  // Separate planes would need one strip per sample for each row. ReadDirect reads only
  // interleaved samples, so libtiff's RGBA code merges the planes.
  if (l.planar != PLANARCONFIG_CONTIG) return PF_NONE;
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    if (l.samples != 1) return PF_NONE;
    if (l.bits == 1) return PF_INDEX1;
    if (l.bits == 4) return PF_INDEX4;
    if (l.bits == 8) return PF_INDEX8;
    if (l.bits > 8) *refused = true;  // a colour map of more than 256 entries
    // Other depths up to 8, such as 2 bits, have no indexed format here and go through the RGBA
    // interface.
    return PF_NONE;
  }
  if (l.photometric == PHOTOMETRIC_CIELAB && l.bits == 8) {
    if (l.samples == 3) return PF_RGB24;
    if (l.samples == 4) return PF_ARGB32;
    return PF_NONE;
  }
  // Plain 8-bit RGB is taken as stored, so straight alpha makes no round trip
  // through libtiff's premultiplied RGBA values.
  if (l.photometric == PHOTOMETRIC_RGB && l.bits == 8) {
    if (l.samples == 3) return PF_RGB24;
    if (l.samples == 4 && l.straightAlpha) return PF_ARGB32;
    // Four samples without straight alpha also end here, and so does RGB at other depths, since
    // the test above asks for 8 bits.
    return PF_NONE;
  }
  if (l.photometric == PHOTOMETRIC_MINISWHITE || l.photometric == PHOTOMETRIC_MINISBLACK) {
    if (l.samples == 1 && l.bits == 1) return PF_INDEX1;
    if (l.samples == 1 && l.bits == 4) return PF_INDEX4;
    // 16-bit grey is stored with 8 bits; StoreFileRow drops the low bytes. With two samples, the
    // second is kept as alpha.
    if ((l.bits == 8 || l.bits == 16) && (l.samples == 1 || l.samples == 2))
      return l.samples == 2 ? PF_GREY_ALPHA : PF_GREY8;
  }
  return PF_NONE;
}

int BuildPalette(TIFF* tif, const TiffLayout& l, CRasterImage* image) {
  // DirectFormat lets only 1, 4 or 8 bits reach this point, giving 2, 16 or 256 entries, so the
  // table is large enough.
  const int count = 1 << l.bits;
  RGBQUAD table[256] = {};
  if (l.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t* red = nullptr;
    uint16_t* green = nullptr;
    uint16_t* blue = nullptr;
    if (TIFFGetField(tif, TIFFTAG_COLORMAP, &red, &green, &blue) != 1 || red == nullptr || green == nullptr ||
        blue == nullptr)
      return ME_TIFF_DECODE;
    // Colour maps should hold 16-bit values, but some files store 8-bit ones. If no entry exceeds
    // 255 the map is taken as 8-bit and used unscaled; otherwise it is scaled down, 65535 becoming
    // 255 and 32768 becoming 127. The whole map has to be looked at before the first entry is
    // converted.
    bool wide = false;
    for (int i = 0; i < count; ++i) wide = wide || red[i] > 255 || green[i] > 255 || blue[i] > 255;
    auto scale = [wide](uint16_t v) { return static_cast<BYTE>(wide ? v * 255 / 65535 : v & 0xFF); };
    for (int i = 0; i < count; ++i) table[i] = RGBQUAD{scale(blue[i]), scale(green[i]), scale(red[i]), 0};
  } else {
    // Spreads the greys evenly from 0 to 255: the step is 255 for 1 bit and 17 for 4 bits. Index 5
    // of 16 gives 85, or 170 when white is zero, so the pixels themselves need no inverting.
    const int step = 255 / (count - 1);
    for (int i = 0; i < count; ++i) {
      BYTE v = static_cast<BYTE>(i * step);
      if (l.photometric == PHOTOMETRIC_MINISWHITE) v ^= 0xFF;
      table[i] = RGBQUAD{v, v, v, 0};
    }
  }
  image->SetPalette(table, count);
  return 0;
}

BYTE ToSrgbByte(double linear) {
  const double c = linear > 0.00304 ? 1.055 * std::pow(linear, 0.41667) - 0.055 : 12.92 * linear;
  const double v = c * 255.0;
  // Written as a negation so that NaN gives 0 too; converting NaN to a byte would be undefined.
  // In-range values are cut, not rounded: linear 0.5 gives about 187.5 and is stored as 187.
  if (!(v > 0.0)) return 0;
  return v >= 255.0 ? 255 : static_cast<BYTE>(v);
}

// CIE L*a*b* (D65 white) to blue, green, red bytes.
void LabToBgr(const BYTE* lab, BYTE* bgr) {
  // Undoes the Lab encoding. The first byte spans 0 to 100, so 255 gives fy = 116 / 116 = 1. The
  // other two are signed: byte 0xF6 is -10 and shifts fx by -0.02. The factors 0.002 and 0.005 are
  // 1/500 and 1/200.
  const double fy = (lab[0] * 100.0 / 255.0 + 16.0) / 116.0;
  const double fx = static_cast<int8_t>(lab[1]) * 0.002 + fy;
  const double fz = fy - static_cast<int8_t>(lab[2]) * 0.005;
  const double y = fy * fy * fy;
  const double x = fx * fx * fx * 0.95047;
  const double z = fz * fz * fz * 1.0883;
  bgr[2] = ToSrgbByte(3.240479 * x - 1.53715 * y - 0.498535 * z);
  bgr[1] = ToSrgbByte(-0.969256 * x + 1.875992 * y + 0.041556 * z);
  bgr[0] = ToSrgbByte(0.055648 * x - 0.204043 * y + 1.057311 * z);
}

// Stores one decoded row of the file as image row y.
int StoreFileRow(const TiffLayout& l, CRasterImage* image, int y, BYTE* source) {
  // The steps below change the source row in place before it is stored, so each decoded row can be
  // passed in only once. The order matters: 16-bit samples are first cut to bytes, because the
  // inversion and the copy count one byte per sample.
  const size_t width = l.width;
  const size_t samples = size_t{l.samples} * width;
  if (l.bits == 16) {
    // libtiff hands samples over in host (little-endian) order: keep each high byte.
    for (size_t i = 0; i < samples; ++i) source[i] = source[2 * i + 1];
  }
  if (l.bits >= 8 && l.photometric == PHOTOMETRIC_MINISWHITE) {
    // White-is-zero grey: the grey byte is inverted, alpha is not.
    for (size_t i = 0; i < samples; i += l.samples) source[i] ^= 0xFF;
  }
  BYTE* row = nullptr;
  const int code = image->GetRow(&row, y).GetCode();
  if (code != 0) return code;
  const int format = image->GetPixelFormat();
  if (l.photometric == PHOTOMETRIC_CIELAB) {
    const int step = format == PF_ARGB32 ? 4 : 3;
    for (size_t x = 0; x < width; ++x) {
      LabToBgr(source + x * l.samples, row + x * step);
      // The fourth sample is copied unchanged as alpha; only the first three hold the colour.
      if (step == 4) row[x * 4 + 3] = source[x * 4 + 3];
    }
  } else if (format == PF_RGB24)
    ConvertRgbToBgrRow(row, source, static_cast<int>(width));
  else if (format == PF_ARGB32)
    ConvertRgbaToBgraRow(row, source, static_cast<int>(width));
  else {
    const size_t bits = width * static_cast<size_t>(image->GetBitsPerPixel());
    std::memcpy(row, source, (bits + 7) / 8);
    // Bits past the last pixel are the file's padding: keep them clear.
    if (bits % 8 != 0) row[bits / 8] &= static_cast<BYTE>(0xFF << (8 - bits % 8));
  }
  image->ReleaseRow(y);
  return 0;
}

int ReadDirect(TIFF* tif, const TiffLayout& l, int format, CProgressTracker* tracker, CRasterImage* image) {
  int code = image->Create(static_cast<int>(l.width), static_cast<int>(l.height), format).GetCode();
  if (code != 0 || !image->IsValid()) return ME_TIFF_DECODE;
  if (format == PF_INDEX1 || format == PF_INDEX4 || format == PF_INDEX8) {
    code = BuildPalette(tif, l, image);
    if (code != 0) return code;
  }
  const uint64_t bytesPerRow = (uint64_t{l.samples} * l.bits * l.width + 7) / 8;
  // The buffers and offsets below rest on this row size. If libtiff counts differently for the
  // file, decoded rows would land in the wrong places, so the page is refused.
  if (static_cast<uint64_t>(TIFFScanlineSize64(tif)) != bytesPerRow) return ME_TIFF_DECODE;

  uint64_t bandRows = 0;
  TiffBuffer band;
  TiffBuffer tile;
  uint32_t tileWidth = 0;
  uint64_t tileRowBytes = 0;
  const bool tiled = TIFFIsTiled(tif) != 0;
  if (tiled) {
    uint32_t tileLength = 0;
    // Each tile row has to end on a whole byte, because tiles are put side by side with byte
    // copies and a start inside a byte could not be expressed.
    if (TIFFGetField(tif, TIFFTAG_TILEWIDTH, &tileWidth) != 1 || TIFFGetField(tif, TIFFTAG_TILELENGTH, &tileLength) != 1 ||
        tileWidth == 0 || tileLength == 0 || (uint64_t{tileWidth} * l.samples * l.bits) % 8 != 0)
      return ME_TIFF_DECODE;
    bandRows = tileLength;
    tileRowBytes = static_cast<uint64_t>(TIFFTileRowSize64(tif));
    const uint64_t tileBytes = static_cast<uint64_t>(TIFFTileSize64(tif));
    // The copy reads tileLength rows of tileRowBytes, so the tile must be at least that large.
    if (tileRowBytes == 0 || tileBytes < tileRowBytes * tileLength) return ME_TIFF_DECODE;
    if (!tile.Allocate(tileBytes)) return ME_TIFF_DECODE;
  } else {
    bandRows = l.rowsPerStrip;
  }
  // Covers a zero row count as well as tiles taller than the picture. From here on the loop is
  // sure to advance and a band holds no more than the picture's rows.
  if (bandRows == 0 || bandRows > l.height) bandRows = l.height;
  // The band must fit the allocation limit, so a picture in one very large strip is refused even
  // when its pixel count is acceptable.
  if (!band.Allocate(bytesPerRow * bandRows + bytesPerRow)) return ME_TIFF_DECODE;

  for (uint64_t top = 0; top < l.height; top += bandRows) {
    const uint64_t rows = std::min<uint64_t>(bandRows, l.height - top);
    if (tiled) {
      for (uint64_t x = 0; x < l.width; x += tileWidth) {
        if (TIFFReadTile(tif, tile.data, static_cast<uint32_t>(x), static_cast<uint32_t>(top), 0, 0) < 0)
          return ME_TIFF_DECODE;
        const uint64_t start = x * l.samples * l.bits / 8;
        // The last tile of a row usually reaches past the right edge, and only its visible part is
        // copied. For 100 RGB pixels and tiles 64 wide, a picture row has 300 bytes and a tile row
        // 192. The second tile starts at byte 192 and gives 108 bytes, with gaps of 192 in the
        // band and 84 in the tile.
        const uint64_t bytes = std::min(tileRowBytes, bytesPerRow - start);
        CopyTileRows(band.Bytes() + start, tile.Bytes(), rows, bytes, bytesPerRow - bytes, tileRowBytes - bytes);
      }
    } else {
      const uint32_t strip = TIFFComputeStrip(tif, static_cast<uint32_t>(top), 0);
      // The band is used again for each strip. Clearing it keeps the previous strip's rows from
      // showing where this one decodes to less than expected.
      std::memset(band.data, 0, bytesPerRow * rows);
      if (TIFFReadEncodedStrip(tif, strip, band.data, static_cast<tmsize_t>(bytesPerRow * rows)) < 0)
        return ME_TIFF_DECODE;
    }
    for (uint64_t r = 0; r < rows; ++r) {
      const int y = static_cast<int>(top + r);
      // Asked before the row is stored. Rows stored earlier stay in the image when the read is
      // cancelled.
      if (Cancelled(tracker, y)) return ME_CANCELLED;
      code = StoreFileRow(l, image, y, band.Bytes() + r * bytesPerRow);
      if (code != 0) return code;
    }
  }
  return 0;
}

int ReadThroughRgba(TIFF* tif, const TiffLayout& l, CProgressTracker* tracker, CRasterImage* image) {
  char message[1024] = {};
  // Lets libtiff say whether its RGBA code handles this layout at all. The text it gives is
  // dropped, like its other messages.
  if (TIFFRGBAImageOK(tif, message) != 1) return ME_TIFF_DECODE;
  const int format = l.samples >= 4 ? PF_ARGB32 : PF_RGB24;
  TiffBuffer raster;
  // The whole page is held at 4 bytes per pixel, so the 256 MiB limit allows 67,108,864 pixels
  // here, a quarter of kMaxPixels.
  if (!raster.Allocate(uint64_t{l.width} * l.height * 4)) return ME_TIFF_DECODE;
  auto* pixels = static_cast<uint32_t*>(raster.data);
  // Asking for the file's own orientation makes libtiff hand the rows over as stored,
  // top first; turning upright is done afterwards for every way of reading alike.
  if (TIFFReadRGBAImageOriented(tif, l.width, l.height, pixels, l.orientation, 1) != 1) return ME_TIFF_DECODE;
  // Created only after decoding has succeeded, so a page that fails above leaves the caller's
  // image as it was.
  if (image->Create(static_cast<int>(l.width), static_cast<int>(l.height), format).GetCode() != 0 ||
      !image->IsValid())
    return ME_TIFF_DECODE;
  const int step = format == PF_ARGB32 ? 4 : 3;
  for (uint32_t y = 0; y < l.height; ++y) {
    if (Cancelled(tracker, static_cast<int>(y))) return ME_CANCELLED;
    BYTE* row = nullptr;
    const int code = image->GetRow(&row, static_cast<int>(y)).GetCode();
    if (code != 0) return code;
    const uint32_t* source = pixels + uint64_t{y} * l.width;
    for (uint32_t x = 0; x < l.width; ++x) {
      const uint32_t v = source[x];
      BYTE* p = row + size_t{x} * step;
      // The macros take the colours out of the packed value by shifting. They are stored as blue,
      // green, red, the order of our rows.
      p[0] = static_cast<BYTE>(TIFFGetB(v));
      p[1] = static_cast<BYTE>(TIFFGetG(v));
      p[2] = static_cast<BYTE>(TIFFGetR(v));
      if (step == 4) p[3] = static_cast<BYTE>(TIFFGetA(v));
    }
    image->ReleaseRow(static_cast<int>(y));
  }
  // libtiff premultiplies alpha; the picture keeps it straight.
  if (format == PF_ARGB32) {
    image->FlushRows();
    // Runs over the whole picture, so it has to wait until the last row has been stored.
    UnpremultiplyImage(image);
  }
  return 0;
}

int ReadBody(TIFF* tif, CProgressTracker* tracker, CRasterImage* image) {
  // Only the first page of the file is read.
  if (TIFFSetDirectory(tif, 0) != 1) return ME_TIFF_DECODE;
  TiffLayout l;
  if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &l.width) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &l.height) != 1)
    return ME_TIFF_DECODE;
  // The Defaulted calls fill in the standard's default for an absent tag, so these fields are
  // valid either way.
  TIFFGetFieldDefaulted(tif, TIFFTAG_SAMPLESPERPIXEL, &l.samples);
  TIFFGetFieldDefaulted(tif, TIFFTAG_BITSPERSAMPLE, &l.bits);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ROWSPERSTRIP, &l.rowsPerStrip);
  TIFFGetFieldDefaulted(tif, TIFFTAG_PLANARCONFIG, &l.planar);
  TIFFGetFieldDefaulted(tif, TIFFTAG_ORIENTATION, &l.orientation);
  TIFFGetField(tif, TIFFTAG_PHOTOMETRIC, &l.photometric);
  uint16_t extraCount = 0;
  uint16_t* extraTypes = nullptr;
  if (TIFFGetField(tif, TIFFTAG_EXTRASAMPLES, &extraCount, &extraTypes) == 1 && extraCount > 0 && extraTypes != nullptr)
    l.straightAlpha = extraTypes[0] == EXTRASAMPLE_UNASSALPHA;
  if (l.orientation < 1 || l.orientation > 8) l.orientation = ORIENTATION_TOPLEFT;
  // These limits come before any size is computed or cast to int. The product is taken in 64 bits,
  // as two 32-bit sides could wrap around to a small number.
  if (l.width == 0 || l.height == 0 || l.width > 0x7FFFFFFF || l.height > 0x7FFFFFFF ||
      uint64_t{l.width} * l.height > kMaxPixels || l.samples == 0 || l.bits == 0 || l.bits > 32)
    return ME_TIFF_DECODE;
  if (l.rowsPerStrip > l.height) {
    l.rowsPerStrip = l.height;
    // libtiff is told as well, so that its strip numbers and sizes agree with the bands of
    // ReadDirect. A page of 480 rows marked 0xFFFFFFFF becomes one strip of 480.
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, l.rowsPerStrip);
  }
  if (tracker != nullptr) {
    // Turning the picture upright is a second pass over it and gets its own progress step. The
    // count has to be set before the first row is reported.
    tracker->SetStepCount(l.orientation != ORIENTATION_TOPLEFT ? 2 : 1);
    tracker->SetTotal(static_cast<int>(l.height));
  }
  bool refused = false;
  const int format = DirectFormat(l, &refused);
  if (refused) return ME_TIFF_DECODE;
  const int code = format != PF_NONE ? ReadDirect(tif, l, format, tracker, image) : ReadThroughRgba(tif, l, tracker, image);
  if (code != 0) return code;
  image->FlushRows();
  if (l.orientation == ORIENTATION_TOPLEFT) return 0;
  if (tracker != nullptr) tracker->NextStep();
  // The pixels are still as stored in the file at this point, whichever reader filled them.
  return OrientImage(image, l.orientation, tracker);
}

// --- writing -----------------------------------------------------------------------

struct WriteLayout {
  uint16_t photometric = PHOTOMETRIC_MINISBLACK;
  uint16_t samples = 1;
  uint16_t bits = 8;
  bool alpha = false;
};

// Gives the file layout for a pixel format, or false for one that cannot be written. Formats with
// alpha take an extra sample, and indexed pixels with alpha become four-sample RGB, because each
// pixel needs its own alpha next to the colour.
bool LayoutForFormat(const CRasterImage& image, WriteLayout* w) {
  switch (static_cast<int>(image.GetPixelFormat())) {
    case PF_GREY8: *w = {PHOTOMETRIC_MINISBLACK, 1, 8, false}; return true;
    case PF_GREY_ALPHA: *w = {PHOTOMETRIC_MINISBLACK, 2, 8, true}; return true;
    case PF_RGB24: *w = {PHOTOMETRIC_RGB, 3, 8, false}; return true;
    case PF_ARGB32:
    case PF_PARGB32:
    case PF_INDEX_ALPHA: *w = {PHOTOMETRIC_RGB, 4, 8, true}; return true;
    case PF_INDEX1: {
      // Black-is-zero unless the picture's first colour is the brighter one.
      const RGBQUAD* p = image.GetPalette();
      // The brightness is the plain sum of the three colours. With white first, 765 > 0 selects
      // white-is-zero and the bits can be written unchanged. Only this order reaches the file, not
      // the two colours themselves.
      const bool inverted = p != nullptr && image.GetPaletteSize() >= 2 &&
                            p[0].rgbRed + p[0].rgbGreen + p[0].rgbBlue > p[1].rgbRed + p[1].rgbGreen + p[1].rgbBlue;
      *w = {static_cast<uint16_t>(inverted ? PHOTOMETRIC_MINISWHITE : PHOTOMETRIC_MINISBLACK), 1, 1, false};
      return true;
    }
    case PF_INDEX4: *w = {PHOTOMETRIC_PALETTE, 1, 4, false}; return true;
    case PF_INDEX8: *w = {PHOTOMETRIC_PALETTE, 1, 8, false}; return true;
    default: return false;
  }
}

BYTE Unpremultiply(BYTE c, BYTE a) {
  if (a == 0) return 0;
  // Adding half of the divisor rounds to nearest: c = 64 with a = 128 gives (16320 + 64) / 128 =
  // 128. The limit of 255 catches a colour larger than its alpha, which a proper premultiplied
  // pixel does not have.
  return static_cast<BYTE>(std::min(255, (c * 255 + a / 2) / a));
}

// Fills `target` with row `source` of `format` in the file's sample order.
void FileRowOf(const CRasterImage& image, const BYTE* source, BYTE* target, size_t rowBytes) {
  const int width = image.GetWidth();
  switch (static_cast<int>(image.GetPixelFormat())) {
    case PF_RGB24: ConvertBgrToRgbRow(source, target, width); return;
    // Swapping red and blue is its own inverse, so the routine used for reading serves for writing
    // too. Note that it takes the target first, while the RGB routine above takes the source
    // first.
    case PF_ARGB32: ConvertRgbaToBgraRow(target, source, width); return;
    case PF_PARGB32:
      for (int x = 0; x < width; ++x) {
        const BYTE* p = source + 4 * x;
        BYTE* q = target + 4 * x;
        q[0] = Unpremultiply(p[2], p[3]);
        q[1] = Unpremultiply(p[1], p[3]);
        q[2] = Unpremultiply(p[0], p[3]);
        q[3] = p[3];
      }
      return;
    case PF_INDEX_ALPHA: {
      const RGBQUAD* palette = image.GetPalette();
      const int entries = image.GetPaletteCapacity();
      for (int x = 0; x < width; ++x) {
        const BYTE index = source[2 * x];
        // An index without a palette entry is written as a grey of that value, which also keeps
        // the lookup inside the table.
        const RGBQUAD c = palette != nullptr && index < entries ? palette[index] : RGBQUAD{index, index, index, 0};
        BYTE* q = target + 4 * x;
        q[0] = c.rgbRed;
        q[1] = c.rgbGreen;
        q[2] = c.rgbBlue;
        q[3] = source[2 * x + 1];
      }
      return;
    }
    // Grey and indexed rows without alpha already have the file's layout.
    default: std::memcpy(target, source, rowBytes); return;
  }
}

int WriteDirectory(TIFF* tif, CProgressTracker* tracker, CRasterImage* image, const CTiffSaveOptions* options) {
  WriteLayout w;
  if (!LayoutForFormat(*image, &w)) return ME_BAD_ARGUMENT;
  const uint32_t width = static_cast<uint32_t>(image->GetWidth());
  const uint32_t height = static_cast<uint32_t>(image->GetHeight());
  // Bits per pixel in the file, which can differ from the image: indexed with alpha has 2 bytes
  // per pixel in memory and 4 in the file. Without options this number picks the compression, fax
  // coding for 1 bit and LZW for the others.
  const int fileBits = w.samples * w.bits;
  uint16_t compression = COMPRESSION_NONE;
  if (options != nullptr)
    compression = options->compression;
  else if (fileBits == 1)
    compression = COMPRESSION_CCITTFAX4;
  else if (fileBits == 4 || fileBits == 8 || fileBits == 16 || fileBits == 24 || fileBits == 32)
    compression = COMPRESSION_LZW;
  // Codecs are optional when libtiff is built, so a missing one is reported before any tag is set.
  if (TIFFIsCODECConfigured(compression) != 1) return ME_BAD_ARGUMENT;

  bool ok = TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width) == 1 && TIFFSetField(tif, TIFFTAG_IMAGELENGTH, height) == 1 &&
            TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, w.samples) == 1 &&
            TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, w.bits) == 1 &&
            TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, w.photometric) == 1 &&
            TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG) == 1 &&
            TIFFSetField(tif, TIFFTAG_ORIENTATION, ORIENTATION_TOPLEFT) == 1;
  if (!ok) return ME_FILE_WRITE;
  if (w.alpha) {
    const uint16_t extra = EXTRASAMPLE_UNASSALPHA;
    // Two or four samples are one more than the photometric type accounts for. The tag declares
    // the last one as straight alpha, which is what FileRowOf writes.
    TIFFSetField(tif, TIFFTAG_EXTRASAMPLES, 1, &extra);
  }
  uint32_t rowsPerStrip = TIFFDefaultStripSize(tif, 0xFFFFFFFFu);
  // JPEG codes blocks of 8 rows, so the strip height is rounded up to a multiple of 8: 100 becomes
  // 104.
  if (compression == COMPRESSION_JPEG) rowsPerStrip = (rowsPerStrip + 7) / 8 * 8;
  TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, rowsPerStrip);
  TIFFSetField(tif, TIFFTAG_RESOLUTIONUNIT, RESUNIT_NONE);
  TIFFSetField(tif, TIFFTAG_XRESOLUTION, 0.0);
  TIFFSetField(tif, TIFFTAG_YRESOLUTION, 0.0);
  TIFFSetField(tif, TIFFTAG_SUBFILETYPE, 0);
  if (w.photometric == PHOTOMETRIC_PALETTE) {
    uint16_t red[256] = {};
    uint16_t green[256] = {};
    uint16_t blue[256] = {};
    const RGBQUAD* palette = image->GetPalette();
    const int entries = std::min({image->GetPaletteSize(), image->GetPaletteCapacity(), 256});
    for (int i = 0; palette != nullptr && i < entries; ++i) {
      // Multiplying by 257 stretches a byte to the full 16 bits: 255 gives 65535 and 128 gives
      // 32896, which BuildPalette turns back into 128. Entries beyond the palette stay black.
      red[i] = static_cast<uint16_t>(palette[i].rgbRed * 257);
      green[i] = static_cast<uint16_t>(palette[i].rgbGreen * 257);
      blue[i] = static_cast<uint16_t>(palette[i].rgbBlue * 257);
    }
    TIFFSetField(tif, TIFFTAG_COLORMAP, red, green, blue);
  }
  // Has to come before the two settings below: predictor and JPEG quality belong to the codec, and
  // libtiff knows them only once the compression is chosen.
  if (TIFFSetField(tif, TIFFTAG_COMPRESSION, compression) != 1) return ME_BAD_ARGUMENT;
  // The predictor stores differences between neighbouring samples. The test leaves out 4-bit
  // pixels, which are packed two to a byte.
  if (compression == COMPRESSION_LZW && fileBits >= 8) TIFFSetField(tif, TIFFTAG_PREDICTOR, PREDICTOR_HORIZONTAL);
  if (compression == COMPRESSION_JPEG)
    TIFFSetField(tif, TIFFTAG_JPEGQUALITY, options != nullptr ? static_cast<int>(options->quality) : 85);

  const size_t fileRowBytes = (size_t{width} * fileBits + 7) / 8;
  const size_t imageRowBytes = (size_t{width} * image->GetBitsPerPixel() + 7) / 8;
  // Large enough for the wider of the two rows, as FileRowOf either converts into it or copies the
  // image row as it is.
  std::vector<BYTE> buffer(std::max(fileRowBytes, imageRowBytes));
  if (tracker != nullptr) tracker->SetTotal(static_cast<int>(height));
  for (uint32_t y = 0; y < height; ++y) {
    if (Cancelled(tracker, static_cast<int>(y))) return ME_CANCELLED;
    BYTE* row = nullptr;
    const int code = image->GetRow(&row, static_cast<int>(y)).GetCode();
    if (code != 0) return code;
    // libtiff gets a copy because encoding with the predictor changes the row in place; the
    // picture itself must not change.
    FileRowOf(*image, row, buffer.data(), imageRowBytes);
    image->ReleaseRow(static_cast<int>(y));
    if (TIFFWriteScanline(tif, buffer.data(), y, 0) < 0) return ME_FILE_WRITE;
  }
  return 0;
}

// May only be called inside a catch handler: the bare throw needs a current exception and ends the
// program without one. A CMException with code 0 still gives an error code, so a failure cannot
// pass for success.
int CodeOfCurrentException() {
  try {
    throw;
  } catch (const CMException& e) {
    return e.GetCode() != 0 ? e.GetCode() : ME_TIFF_DECODE;
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  }
}

}  // namespace

// The gaps are the bytes to skip after each copied row, so each side advances by its own full row
// length. The two areas must not overlap.
void CopyTileRows(BYTE* destination, const BYTE* source, size_t rows, size_t bytesPerRow, size_t destinationGap,
                  size_t sourceGap) {
  for (size_t r = 0; r < rows; ++r) {
    std::memcpy(destination, source, bytesPerRow);
    destination += bytesPerRow + destinationGap;
    source += bytesPerRow + sourceGap;
  }
}

namespace {

// Opens the stream and a TIFF over it, runs `body` (TIFF*, tracker) -> code and closes
// again. A writer that fails has the close procedure delete what it wrote.
template <typename Body>
CErrorResult RunOnStream(CImageStream* stream, bool writing, CProgressTracker* progress, Body body) {
  try {
    stream->Open(writing ? IMAGE_STREAM_WRITE : IMAGE_STREAM_READ);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
  std::optional<CProgressTracker> tracker;
  if (progress != nullptr) tracker.emplace(progress);
  TiffClient client;
  client.stream = stream;
  TIFF* tif = OpenTiffOnClient(&client, writing ? "w" : "r");
  // No handle means that CloseProc will not be called, so the stream has to be closed or deleted
  // here. A second failure is dropped in favour of the code returned below.
  if (tif == nullptr) {
    try {
      if (writing)
        stream->Delete();
      else
        stream->Close();
    } catch (const CMException&) {
    }
    return CErrorResult(writing ? ME_FILE_CREATE : ME_TIFF_DECODE);
  }
  int code = 0;
  try {
    code = body(tif, tracker ? &*tracker : nullptr);
  } catch (...) {
    // Turned into a code so that TIFFClose below still runs; it frees the handle and closes the
    // stream.
    code = CodeOfCurrentException();
  }
  // Must be set before TIFFClose, which calls CloseProc, where the flag is read.
  if (code != 0) client.discard = writing;
  // Writes the directory of a new file, then closes (or deletes) the stream.
  TIFFClose(tif);
  // The directory and the last data may be written only during TIFFClose, so a full disk can show
  // up this late and only in the client record. A code from the body takes precedence.
  if (code == 0 && writing && client.error != 0) code = client.error;
  return CErrorResult(code);
}

}  // namespace

CErrorResult ReadTiff(CProgressTracker* progress, CImageStream* stream, CRasterImage* image) {
  if (stream == nullptr || image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  return RunOnStream(stream, false, progress, [image](TIFF* tif, CProgressTracker* tracker) {
    int code = 0;
    try {
      code = ReadBody(tif, tracker, image);
      // Callers see one code for every kind of damaged or unsupported file. Cancelling and lack of
      // memory stay apart, as they say nothing about the file.
      if (code != 0 && code != ME_CANCELLED && code != ME_OUT_OF_MEMORY) code = ME_TIFF_DECODE;
    } catch (...) {
      code = CodeOfCurrentException();
    }
    if (code != 0) {
      try {
        // Rows may still be held when reading stops half way. A failure of the flush itself is
        // ignored, so the first error is the one returned.
        image->FlushRows();
      } catch (const CMException&) {
      }
    }
    return code;
  });
}

CErrorResult ReadTiffFileSize(const char* fileName, int* width, int* height) {
  if (width == nullptr || height == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  *width = *height = 0;
  try {
    CFileImageStream stream(fileName);
    return RunOnStream(&stream, false, nullptr, [width, height](TIFF* tif, CProgressTracker*) {
      uint32_t w = 0;
      uint32_t h = 0;
      // The size is the stored one; the orientation tag is not looked at, so a page stored on its
      // side gives its sides unturned. Both results stay 0 unless both values are usable.
      if (TIFFGetField(tif, TIFFTAG_IMAGEWIDTH, &w) != 1 || TIFFGetField(tif, TIFFTAG_IMAGELENGTH, &h) != 1 ||
          w == 0 || h == 0 || w > INT_MAX || h > INT_MAX)
        return static_cast<int>(ME_TIFF_DECODE);
      *width = static_cast<int>(w);
      *height = static_cast<int>(h);
      return 0;
    });
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

CErrorResult LoadTiffFile(CProgressTracker* progress, const char* fileName, CRasterImage* image) {
  try {
    CFileImageStream stream(fileName);
    return ReadTiff(progress, &stream, image);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

CErrorResult WriteTiff(CProgressTracker* progress, CImageStream* stream, CRasterImage* image,
                       const CTiffSaveOptions* options) {
  WriteLayout layout;
  // The format is checked before the stream is opened, so a picture that cannot be written does
  // not touch an existing file. WriteDirectory works the layout out again for itself.
  if (stream == nullptr || image == nullptr || !image->IsValid() || !LayoutForFormat(*image, &layout))
    return CErrorResult(ME_BAD_ARGUMENT);
  return RunOnStream(stream, true, progress, [image, options](TIFF* tif, CProgressTracker* tracker) {
    return WriteDirectory(tif, tracker, image, options);
  });
}

CErrorResult SaveTiffFile(CProgressTracker* progress, const char* fileName, CRasterImage* image,
                          const CTiffSaveOptions* options) {
  try {
    // The stream lives in this frame and outlasts the whole write. The handler below turns a
    // CMException from its constructor into a result, so callers deal with codes only.
    CFileImageStream stream(fileName);
    return WriteTiff(progress, &stream, image, options);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}
