// PNG reading and writing with libpng.
//
// libpng reports errors by long-jumping to the point set with setjmp. A long jump
// must not pass over a live object with a destructor, so the functions that call
// libpng (the "guarded" ones below and the bodies they run) hold plain data only: all
// state lives in a job record owned by the caller, and the work that needs C++
// objects (creating the image, taking and handing back rows) runs in helpers that
// never call libpng and report a plain code. Stream exceptions never travel through
// libpng either: the callbacks catch them, keep the code and call png_error.
#include "imaging/core/PngCodec.h"

#include <png.h>

#include <csetjmp>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <optional>

namespace {

constexpr int kMaxPngPalette = 256;

struct PngJob {
  CImageStream* stream = nullptr;
  CRasterImage* image = nullptr;
  CProgressTracker* tracker = nullptr;  // null: no progress, no cancelling
  png_structp png = nullptr;
  png_infop info = nullptr;
  int streamError = 0;  // the code a stream call raised inside a callback
  BYTE* rows = nullptr;  // malloc'd: one row, or every row of an interlaced read
  int format = PF_NONE;
  bool interlace = false;
};

// --- helpers that use C++ objects and never call libpng ---------------------------

int CodeOf(const CErrorResult& result) { return result.GetCode(); }

// The pixel format of a PNG layout; PF_NONE when it is refused.
int FormatOfLayout(int bitDepth, int colorType) {
  switch (colorType) {
    case PNG_COLOR_TYPE_GRAY:
      if (bitDepth == 1) return PF_INDEX1;
      if (bitDepth == 4) return PF_INDEX4;
      if (bitDepth == 8) return PF_GREY8;
      return PF_NONE;
    case PNG_COLOR_TYPE_PALETTE:
      if (bitDepth == 1) return PF_INDEX1;
      if (bitDepth == 4) return PF_INDEX4;
      if (bitDepth == 8) return PF_INDEX8;
      return PF_NONE;
    case PNG_COLOR_TYPE_GRAY_ALPHA:
      // 16-bit grey with alpha has the pixel size of RGBA but not its meaning.
      return bitDepth == 8 ? PF_GREY_ALPHA : PF_NONE;
    case PNG_COLOR_TYPE_RGB:
      return bitDepth == 8 ? PF_RGB24 : PF_NONE;
    case PNG_COLOR_TYPE_RGB_ALPHA:
      return bitDepth == 8 ? PF_ARGB32 : PF_NONE;
    default:
      return PF_NONE;
  }
}

// Creates the destination and gives it its colours: the PLTE entries, or a grey ramp
// for 1- and 4-bit grey. `plte` holds `plteCount` red, green, blue entries.
int CreateImage(PngJob* job, int width, int height, int bitDepth, int colorType, const png_color* plte,
                int plteCount) noexcept {
  try {
    CRasterImage* image = job->image;
    // A fresh picture: nothing of an earlier one may show where the data falls short.
    image->Reset();
    int code = CodeOf(image->Create(width, height, job->format));
    if (code != 0) return code;
    if (job->format != PF_INDEX1 && job->format != PF_INDEX4 && job->format != PF_INDEX8) return 0;
    RGBQUAD table[kMaxPngPalette] = {};
    int count = 0;
    if (colorType == PNG_COLOR_TYPE_GRAY) {
      count = 1 << bitDepth;
      const int step = 255 / (count - 1);
      for (int i = 0; i < count; ++i) {
        const BYTE v = static_cast<BYTE>(i * step);
        table[i] = RGBQUAD{v, v, v, 0};
      }
    } else if (plte != nullptr && plteCount > 0) {
      count = plteCount < (1 << bitDepth) ? plteCount : (1 << bitDepth);
      for (int i = 0; i < count; ++i) table[i] = RGBQUAD{plte[i].blue, plte[i].green, plte[i].red, 0};
    }
    if (count > 0) image->SetPalette(table, count);
    return 0;
  } catch (const CMException& e) {
    return e.GetCode();
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  }
}

// Stores `source` (libpng's byte order) as image row y.
int StoreRow(PngJob* job, int y, const BYTE* source, size_t bytes) noexcept {
  try {
    CRasterImage* image = job->image;
    BYTE* row = nullptr;
    int code = CodeOf(image->GetRow(&row, y));
    if (code != 0) return code;
    const int width = image->GetWidth();
    if (job->format == PF_RGB24) {
      ConvertRgbToBgrRow(row, source, width);
    } else if (job->format == PF_ARGB32) {
      ConvertRgbaToBgraRow(row, source, width);
    } else {
      std::memcpy(row, source, bytes);
    }
    image->ReleaseRow(y);
    return 0;
  } catch (const CMException& e) {
    return e.GetCode();
  }
}

// Fills `target` with image row y in libpng's byte order (packed rows start at the
// top bits of their first byte).
int FetchRow(PngJob* job, int y, BYTE* target, size_t bytes) noexcept {
  try {
    CRasterImage* image = job->image;
    const int width = image->GetWidth();
    BYTE* row = nullptr;
    int offset = 0;
    int code = CodeOf(image->GetRowPixels(&row, y, 0, width, &offset));
    if (code != 0) return code;
    if (job->format == PF_RGB24) {
      ConvertBgrToRgbRow(row, target, width);
    } else if (job->format == PF_ARGB32) {
      ConvertRgbaToBgraRow(target, row, width);
    } else if (offset == 0) {
      std::memcpy(target, row, bytes);
    } else {
      // A view starting inside a byte: shift its pixels to the row's top bits.
      const int bits = GetFormatBitsPerPixel(job->format);
      const int shift = offset * bits;
      const size_t sourceBytes = (static_cast<size_t>(shift) + static_cast<size_t>(width) * bits + 7) / 8;
      for (size_t i = 0; i < bytes; ++i) {
        const unsigned next = i + 1 < sourceBytes ? row[i + 1] : 0u;
        target[i] = static_cast<BYTE>((static_cast<unsigned>(row[i]) << shift) | (next >> (8 - shift)));
      }
      // Bits past the last pixel are zero.
      const int tail = static_cast<int>((8 * bytes - static_cast<size_t>(width) * bits) & 7);
      if (tail != 0) target[bytes - 1] &= static_cast<BYTE>(0xFF << tail);
    }
    image->ReleaseRow(y);
    return 0;
  } catch (const CMException& e) {
    return e.GetCode();
  }
}

// --- row memory and progress, shared by both directions -----------------------------

// Zeroed row memory of `bytes` for the job; false when it is too large or missing.
bool AllocateRows(PngJob* job, uint64_t bytes) {
  if (bytes > 0x7FFFFFFFu) return false;
  job->rows = static_cast<BYTE*>(std::calloc(static_cast<size_t>(bytes), 1));
  return job->rows != nullptr;
}

int ClampToInt(int64_t value) { return value > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int>(value); }

void StartProgress(PngJob* job, int passes, int64_t height) {
  if (job->tracker != nullptr) job->tracker->SetTotal(ClampToInt(passes * height));
}

// Reports row y of `pass`; true when the caller asks to cancel.
bool CancelAt(PngJob* job, int pass, int64_t height, int64_t y) {
  return job->tracker != nullptr && job->tracker->SetPosition(ClampToInt(pass * height + y)) != 0;
}

// --- libpng callbacks ---------------------------------------------------------------

void PngReadCallback(png_structp png, png_bytep buffer, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu) {
    job->streamError = ME_FILE_READ;
  } else {
    try {
      job->stream->Read(buffer, static_cast<DWORD>(length), true);
    } catch (const CMException& e) {
      job->streamError = e.GetCode() != 0 ? e.GetCode() : ME_FILE_READ;
    } catch (...) {
      job->streamError = ME_FILE_READ;
    }
  }
  if (job->streamError != 0) png_error(png, "read error");
}

void PngWriteCallback(png_structp png, png_bytep data, png_size_t length) {
  auto* job = static_cast<PngJob*>(png_get_io_ptr(png));
  if (length > 0xFFFFFFFFu) {
    job->streamError = ME_FILE_WRITE;
  } else {
    try {
      job->stream->Write(data, static_cast<DWORD>(length));
    } catch (const CMException& e) {
      job->streamError = e.GetCode() != 0 ? e.GetCode() : ME_FILE_WRITE;
    } catch (...) {
      job->streamError = ME_FILE_WRITE;
    }
  }
  if (job->streamError != 0) png_error(png, "write error");
}

// --- the guarded reader ----------------------------------------------------------------

// Runs with the error return point set; no objects with destructors here.
int ReadBody(PngJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  png_set_read_fn(png, job, PngReadCallback);
  png_read_info(png, info);

  png_uint_32 width = 0, height = 0;
  int bitDepth = 0, colorType = 0, interlaceType = 0;
  png_get_IHDR(png, info, &width, &height, &bitDepth, &colorType, &interlaceType, nullptr, nullptr);
  job->format = FormatOfLayout(bitDepth, colorType);
  if (job->format == PF_NONE || width == 0 || height == 0 || width > 0x7FFFFFFFu || height > 0x7FFFFFFFu)
    return ME_PNG_LIBRARY;

  png_colorp plte = nullptr;
  int plteCount = 0;
  if (png_get_valid(png, info, PNG_INFO_PLTE) == 0 || png_get_PLTE(png, info, &plte, &plteCount) == 0) {
    plte = nullptr;
    plteCount = 0;
  }
  int code = CreateImage(job, static_cast<int>(width), static_cast<int>(height), bitDepth, colorType, plte,
                         plteCount);
  if (code != 0) return code;

  const int passes = interlaceType != PNG_INTERLACE_NONE ? png_set_interlace_handling(png) : 1;
  png_read_update_info(png, info);
  const uint64_t rowBytes = png_get_rowbytes(png, info);
  const uint64_t packed = (static_cast<uint64_t>(width) * GetFormatBitsPerPixel(job->format) + 7) / 8;
  if (rowBytes != packed) return ME_PNG_LIBRARY;
  // libpng merges each pass into what the row held after the earlier ones, so an
  // interlaced file keeps every row in libpng's order until the last pass.
  const uint64_t keptRows = passes > 1 ? height : 1;
  if (!AllocateRows(job, rowBytes * keptRows)) return ME_OUT_OF_MEMORY;

  StartProgress(job, passes, height);
  for (int pass = 0; pass < passes; ++pass) {
    for (png_uint_32 y = 0; y < height; ++y) {
      if (CancelAt(job, pass, height, y)) return ME_CANCELLED;
      BYTE* row = job->rows + (passes > 1 ? static_cast<size_t>(y) * rowBytes : 0);
      png_read_row(png, row, nullptr);
      code = StoreRow(job, static_cast<int>(y), row, static_cast<size_t>(rowBytes));
      if (code != 0) return code;
    }
  }
  png_read_end(png, nullptr);
  return 0;
}

// Runs `body` with libpng's error return point set: a libpng error becomes the code
// the stream raised in a callback, else 551.
int Guarded(PngJob* job, int (*body)(PngJob*)) {
  if (setjmp(png_jmpbuf(job->png))) return job->streamError != 0 ? job->streamError : ME_PNG_LIBRARY;
  return body(job);
}

// --- the guarded writer ------------------------------------------------------------------

struct PngLayout {
  int colorType;
  int bitDepth;
};

// The IHDR of a presented format; bitDepth 0 when the format cannot be written.
PngLayout LayoutOfFormat(int format) {
  switch (format) {
    case PF_GREY8: return {PNG_COLOR_TYPE_GRAY, 8};
    case PF_GREY_ALPHA: return {PNG_COLOR_TYPE_GRAY_ALPHA, 8};
    case PF_RGB24: return {PNG_COLOR_TYPE_RGB, 8};
    case PF_ARGB32: return {PNG_COLOR_TYPE_RGB_ALPHA, 8};
    case PF_INDEX1: return {PNG_COLOR_TYPE_PALETTE, 1};
    case PF_INDEX4: return {PNG_COLOR_TYPE_PALETTE, 4};
    case PF_INDEX8: return {PNG_COLOR_TYPE_PALETTE, 8};
    default: return {0, 0};
  }
}

int WriteBody(PngJob* job) {
  png_structp png = job->png;
  png_infop info = job->info;
  CRasterImage* image = job->image;
  const PngLayout layout = LayoutOfFormat(job->format);
  const int width = image->GetWidth();
  const int height = image->GetHeight();

  png_set_write_fn(png, job, PngWriteCallback, nullptr);
  png_set_IHDR(png, info, static_cast<png_uint_32>(width), static_cast<png_uint_32>(height), layout.bitDepth,
               layout.colorType, job->interlace ? PNG_INTERLACE_ADAM7 : PNG_INTERLACE_NONE,
               PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
  if (layout.colorType == PNG_COLOR_TYPE_PALETTE) {
    png_color plte[kMaxPngPalette] = {};
    const int entries = 1 << layout.bitDepth;
    const RGBQUAD* table = image->GetPalette();
    const int available = table != nullptr ? image->GetPaletteCapacity() : 0;
    for (int i = 0; i < entries && i < available; ++i)
      plte[i] = png_color{table[i].rgbRed, table[i].rgbGreen, table[i].rgbBlue};
    png_set_PLTE(png, info, plte, entries);
  }
  png_write_info(png, info);

  const int passes = job->interlace ? png_set_interlace_handling(png) : 1;
  const uint64_t rowBytes = (static_cast<uint64_t>(width) * GetFormatBitsPerPixel(job->format) + 7) / 8;
  if (!AllocateRows(job, rowBytes)) return ME_OUT_OF_MEMORY;

  StartProgress(job, passes, height);
  for (int pass = 0; pass < passes; ++pass) {
    for (int y = 0; y < height; ++y) {
      if (CancelAt(job, pass, height, y)) return ME_CANCELLED;
      const int code = FetchRow(job, y, job->rows, static_cast<size_t>(rowBytes));
      if (code != 0) return code;
      png_write_row(png, job->rows);
    }
  }
  png_write_end(png, nullptr);
  return 0;
}

// Frees what a job holds; never throws.
struct JobOwner {
  PngJob* job;
  bool reading;
  ~JobOwner() {
    png_infopp info = job->info != nullptr ? &job->info : nullptr;
    if (job->png != nullptr) {
      if (reading) png_destroy_read_struct(&job->png, info, nullptr);
      else png_destroy_write_struct(&job->png, info);
    }
    std::free(job->rows);
    job->rows = nullptr;
  }
};

// Makes libpng's structures for the job and runs the reader or the writer; the
// structures and the rows are freed before it returns.
int RunJob(PngJob* job, bool reading) {
  JobOwner owner{job, reading};
  job->png = reading ? png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr)
                     : png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
  if (job->png == nullptr) return ME_PNG_LIBRARY;
  job->info = png_create_info_struct(job->png);
  if (job->info == nullptr) return reading ? ME_PNG_LIBRARY : ME_PNG_INFO;
  return Guarded(job, reading ? ReadBody : WriteBody);
}

}  // namespace

CErrorResult ReadPng(CProgressTracker* progress, CImageStream* stream, CRasterImage* image) {
  if (stream == nullptr || image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  stream->Open(IMAGE_STREAM_READ);
  std::optional<CProgressTracker> tracker;
  if (progress != nullptr) tracker.emplace(progress);

  PngJob job{stream, image, tracker ? &*tracker : nullptr};
  const int code = RunJob(&job, true);
  if (code != 0 && code != ME_CANCELLED) {
    // Whatever rows arrived stay in the image.
    try {
      image->FlushRows();
    } catch (const CMException&) {
    }
  }
  stream->Close();
  return CErrorResult(code);
}

CErrorResult LoadPngFile(CProgressTracker* progress, const char* fileName, CRasterImage* image) {
  try {
    CFileImageStream stream(fileName);
    return ReadPng(progress, &stream, image);
  } catch (const CMException& e) {
    return CErrorResult(e);
  }
}

CErrorResult WritePng(CProgressTracker* progress, CImageStream* stream, CRasterImage* image, bool interlace) {
  // Checked before anything is opened, so a refusal leaves no trace.
  if (stream == nullptr || image == nullptr || !image->IsValid() ||
      LayoutOfFormat(image->GetPixelFormat()).bitDepth == 0)
    throw CMException(ME_BAD_ARGUMENT);
  stream->Open(IMAGE_STREAM_WRITE);
  std::optional<CProgressTracker> tracker;
  if (progress != nullptr) tracker.emplace(progress);

  PngJob job{stream, image, tracker ? &*tracker : nullptr};
  job.format = image->GetPixelFormat();
  job.interlace = interlace;
  const int code = RunJob(&job, false);
  if (code != 0) {
    // Nothing half-written may replace the file that was there.
    try {
      stream->Delete();
    } catch (const CMException&) {
    }
    if (job.streamError != 0) throw CMException(job.streamError);
    return CErrorResult(code);
  }
  stream->Close();
  return CErrorResult();
}

CErrorResult SavePngFile(CProgressTracker* progress, const char* fileName, CRasterImage* image, bool interlace) {
  CFileImageStream stream(fileName);
  return WritePng(progress, &stream, image, interlace);
}
