// JPEG decoding and encoding with libjpeg.
//
// libjpeg reports errors through error_exit, which here long-jumps back to the point
// set with setjmp in a "guarded" function; the C++ exception is raised only after
// that, outside libjpeg's frames. A long jump must not pass over a live object with a
// destructor, so the guarded functions and the callbacks hold plain data only: the
// work that needs C++ objects (streams, images, trackers) runs in helpers that catch
// everything and answer a plain code. A stream failure inside a callback is kept in
// the job and turned into a libjpeg error, and the kept code is what the caller sees.
#include "imaging/core/JpegCodec.h"

#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <new>
#include <optional>

// jpeglib.h needs size_t and FILE declared first.
#include <jpeglib.h>
#include <jerror.h>

#include <csetjmp>

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"
#include "imaging/core/PackedDib.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

namespace {

// Stream reads gathered into one refill of the decoder's buffer (64 KiB). libjpeg-turbo
// decodes Huffman data on its fast path only while 512 bytes per block of the MCU are
// buffered (3 KiB for 4:2:0 colour); with a single 4096-byte read most of every buffer
// would be decoded on the slow path.
constexpr DWORD kJpegDecodeChunks = 16;

struct JpegErrorManager {
  jpeg_error_mgr pub;
  jmp_buf jump;
};

// The shared part of a decode or encode: the stream, its buffer and the code of a
// failure that happened outside libjpeg.
struct JpegJob {
  JpegErrorManager error;
  jpeg_source_mgr source;
  jpeg_destination_mgr destination;
  CImageStream* stream = nullptr;
  JOCTET* buffer = nullptr;  // kJpegStreamBufferSize bytes; kJpegDecodeChunks times that to decode
  bool startOfFile = false;
  int failure = 0;  // a stream, image or tracker code; 0 means libjpeg's own error
  int pendingReadFailure = 0;  // a read failure after bytes already buffered, raised next
  CRasterImage* image = nullptr;
  CProgressTracker* tracker = nullptr;  // null: no progress, no cancelling
  BYTE* rowBuffer = nullptr;            // malloc'd
};

JpegJob* JobOf(j_common_ptr cinfo) { return static_cast<JpegJob*>(cinfo->client_data); }

// --- helpers that use C++ objects and never call libjpeg ---------------------------

template <typename Work>
int Guard(Work work) noexcept {
  try {
    return work();
  } catch (const CMException& e) {
    return e.GetCode() != 0 ? e.GetCode() : ME_JPEG_LIBRARY;
  } catch (const std::bad_alloc&) {
    return ME_OUT_OF_MEMORY;
  } catch (...) {
    return ME_JPEG_LIBRARY;
  }
}

// Refills the decoder's buffer with up to kJpegDecodeChunks stream reads of
// kJpegStreamBufferSize bytes, ending at the first short read. A failure after some
// bytes came in is kept and answered by the next refill, so that libjpeg sees exactly
// the bytes a refill of one read at a time would have given it before the failure.
int StreamRead(JpegJob* job, DWORD* got) {
  *got = 0;
  if (job->pendingReadFailure != 0) {
    const int code = job->pendingReadFailure;
    job->pendingReadFailure = 0;
    return code;
  }
  for (DWORD chunk = 0; chunk < kJpegDecodeChunks; ++chunk) {
    DWORD n = 0;
    const int code = Guard([&] {
      n = job->stream->Read(job->buffer + *got, kJpegStreamBufferSize, false);
      return 0;
    });
    if (code != 0) {
      if (*got == 0) return code;
      job->pendingReadFailure = code;
      return 0;
    }
    *got += n;
    if (n < kJpegStreamBufferSize) break;
  }
  return 0;
}

int StreamWrite(JpegJob* job, DWORD count) {
  return Guard([&] {
    if (count > 0) job->stream->Write(job->buffer, count);
    return 0;
  });
}

int StreamFlush(JpegJob* job) {
  return Guard([&] {
    job->stream->Flush();
    return 0;
  });
}

int CreateImage(JpegJob* job, int components, int width, int height) {
  return Guard([&] {
    CErrorResult result = components == 1 ? job->image->CreateGrey(width, height) : job->image->CreateRgb(width, height);
    if (result.GetCode() != 0) return result.GetCode();
    if (job->tracker != nullptr) job->tracker->SetTotal(height);
    return 0;
  });
}

bool Cancelled(JpegJob* job, int position) {
  if (job->tracker == nullptr) return false;
  return Guard([&] { return job->tracker->SetPosition(position) != 0 ? ME_CANCELLED : 0; }) != 0;
}

int TakeRow(JpegJob* job, int y, BYTE** row) {
  return Guard([&] {
    CErrorResult result = job->image->GetRow(row, y);
    return result.GetCode();
  });
}

void CommitRow(JpegJob* job, int y) {
  Guard([&] {
    job->image->CommitRow(y);
    return 0;
  });
}

// Raises a failure kept in the job as a libjpeg error (long-jumps).
[[noreturn]] void FailFromCallback(j_common_ptr cinfo, int code) {
  JobOf(cinfo)->failure = code;
  cinfo->err->msg_code = cinfo->is_decompressor ? JERR_FILE_READ : JERR_FILE_WRITE;
  (*cinfo->err->error_exit)(cinfo);
  std::abort();  // error_exit never returns
}

// --- libjpeg hooks -----------------------------------------------------------------

void JpegErrorExit(j_common_ptr cinfo) {
  (*cinfo->err->output_message)(cinfo);
  longjmp(reinterpret_cast<JpegErrorManager*>(cinfo->err)->jump, 1);
}

void JpegInitSource(j_decompress_ptr cinfo) { JobOf(reinterpret_cast<j_common_ptr>(cinfo))->startOfFile = true; }

boolean JpegFillInputBuffer(j_decompress_ptr cinfo) {
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  DWORD got = 0;
  const int code = StreamRead(job, &got);
  if (code != 0) FailFromCallback(reinterpret_cast<j_common_ptr>(cinfo), code);
  if (got == 0) {
    if (job->startOfFile) ERREXIT(cinfo, JERR_INPUT_EMPTY);
    WARNMS(cinfo, JWRN_JPEG_EOF);
    job->buffer[0] = 0xFF;
    job->buffer[1] = JPEG_EOI;
    got = 2;
  }
  job->source.next_input_byte = job->buffer;
  job->source.bytes_in_buffer = got;
  job->startOfFile = false;
  return TRUE;
}

void JpegSkipInputData(j_decompress_ptr cinfo, long count) {
  if (count <= 0) return;
  jpeg_source_mgr* source = cinfo->src;
  while (static_cast<size_t>(count) > source->bytes_in_buffer) {
    count -= static_cast<long>(source->bytes_in_buffer);
    JpegFillInputBuffer(cinfo);
  }
  source->next_input_byte += count;
  source->bytes_in_buffer -= static_cast<size_t>(count);
}

void JpegTermSource(j_decompress_ptr) {}

void JpegInitDestination(j_compress_ptr cinfo) {
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  job->destination.next_output_byte = job->buffer;
  job->destination.free_in_buffer = kJpegStreamBufferSize;
}

boolean JpegEmptyOutputBuffer(j_compress_ptr cinfo) {
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  const int code = StreamWrite(job, kJpegStreamBufferSize);
  if (code != 0) FailFromCallback(reinterpret_cast<j_common_ptr>(cinfo), code);
  JpegInitDestination(cinfo);
  return TRUE;
}

void JpegTermDestination(j_compress_ptr cinfo) {
  JpegJob* job = JobOf(reinterpret_cast<j_common_ptr>(cinfo));
  int code = StreamWrite(job, static_cast<DWORD>(kJpegStreamBufferSize - job->destination.free_in_buffer));
  if (code == 0) code = StreamFlush(job);
  if (code != 0) FailFromCallback(reinterpret_cast<j_common_ptr>(cinfo), code);
}

// libjpeg's standard error manager, leaving through JpegErrorExit.
jpeg_error_mgr* PrepareErrors(JpegJob* job) {
  jpeg_std_error(&job->error.pub);
  job->error.pub.error_exit = JpegErrorExit;
  return &job->error.pub;
}

void SetUpSource(JpegJob* job, jpeg_decompress_struct* cinfo) {
  cinfo->client_data = job;
  job->source.init_source = JpegInitSource;
  job->source.fill_input_buffer = JpegFillInputBuffer;
  job->source.skip_input_data = JpegSkipInputData;
  job->source.resync_to_restart = jpeg_resync_to_restart;
  job->source.term_source = JpegTermSource;
  job->source.next_input_byte = nullptr;
  job->source.bytes_in_buffer = 0;
  cinfo->src = &job->source;
}

// --- decoding ------------------------------------------------------------------------

struct DecodeJob {
  JpegJob job;
  jpeg_decompress_struct cinfo;
  bool headerOnly = false;
  int scaleDenominator = 0;  // 0: full decode; else the thumbnail decode at 1/d
  // Box of the thumbnail decode.
  int maxWidth = 0;
  int maxHeight = 0;
  // Out.
  int width = 0;
  int height = 0;
  int components = 0;
};

// libjpeg's whole-picture buffers: 128 bytes of coefficients for every 8 x 8 block of
// every component, at most 8/3 of the decoded picture (four components at full
// sampling against three bytes a pixel), plus room for blocks that pad the edges.
constexpr int64_t kJpegBufferFactor = 3;
constexpr int64_t kJpegBufferSlack = int64_t{64} << 20;

// Bytes of the full-size picture the header describes, -1 when the library could not
// create it.
int64_t JpegPictureBytes(const jpeg_decompress_struct& cinfo) {
  const int bits = cinfo.output_components == 1 ? 8 : 24;
  if (!PackedDibSizeFits(cinfo.image_width, cinfo.image_height, bits)) return -1;
  return PackedDibBytes(cinfo.image_width, cinfo.image_height, bits);
}

// The code of a failure that left through JpegErrorExit. libjpeg's refusal to go past
// its memory limit is the same out-of-memory a picture too large to create gives.
int FailedCode(const JpegJob& job) {
  if (job.failure != 0) return job.failure;
  const int message = job.error.pub.msg_code;
  if (message == JERR_NO_BACKING_STORE || message == JERR_OUT_OF_MEMORY) return ME_OUT_OF_MEMORY;
  return ME_JPEG_LIBRARY;
}

int GuardedDecode(DecodeJob* d) {
  jpeg_decompress_struct* cinfo = &d->cinfo;
  JpegJob* job = &d->job;
  cinfo->err = PrepareErrors(job);
  if (setjmp(job->error.jump)) {
    jpeg_destroy_decompress(cinfo);
    return FailedCode(*job);
  }
  jpeg_create_decompress(cinfo);
  SetUpSource(job, cinfo);
  if (jpeg_read_header(cinfo, TRUE) != JPEG_HEADER_OK) {
    jpeg_destroy_decompress(cinfo);
    return ME_BAD_ARGUMENT;
  }
  d->width = static_cast<int>(cinfo->image_width);
  d->height = static_cast<int>(cinfo->image_height);
  d->components = cinfo->num_components;
  if (d->headerOnly) {
    jpeg_destroy_decompress(cinfo);
    return 0;
  }
  // Colour pictures are stored blue, green, red: libjpeg-turbo writes that order
  // itself, straight into the picture's rows, so no second pass swaps the bytes.
  if (cinfo->out_color_space == JCS_RGB) cinfo->out_color_space = JCS_EXT_BGR;
  if (d->maxWidth > 0 || d->maxHeight > 0) {
    cinfo->scale_num = 1;
    cinfo->scale_denom =
        static_cast<unsigned>(ChooseJpegThumbnailScale(d->width, d->height, d->maxWidth, d->maxHeight));
    cinfo->dct_method = JDCT_IFAST;
    cinfo->do_fancy_upsampling = FALSE;
    cinfo->do_block_smoothing = FALSE;
    d->scaleDenominator = static_cast<int>(cinfo->scale_denom);
  }
  jpeg_calc_output_dimensions(cinfo);
  const int components = cinfo->output_components;
  if (components != 1 && components != 3 && components != 4) {
    jpeg_destroy_decompress(cinfo);
    return ME_JPEG_COMPONENTS;
  }
  // The sizes are the file's word until here. A picture of the full size must be one
  // the library can create (the thumbnail too stands for it), and libjpeg's own
  // whole-picture buffers, which it takes for progressive and multi-scan files before
  // the first row, stay within a small multiple of that picture.
  const int64_t pictureBytes = JpegPictureBytes(*cinfo);
  if (pictureBytes < 0) {
    jpeg_destroy_decompress(cinfo);
    return ME_OUT_OF_MEMORY;
  }
  cinfo->mem->max_memory_to_use = static_cast<long>(kJpegBufferFactor * pictureBytes + kJpegBufferSlack);
  jpeg_start_decompress(cinfo);
  const int width = static_cast<int>(cinfo->output_width);
  int code = CreateImage(job, components, width, static_cast<int>(cinfo->output_height));
  if (code == 0 && components == 4) {
    job->rowBuffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(width) * components));
    if (job->rowBuffer == nullptr) code = ME_OUT_OF_MEMORY;
  }
  while (code == 0 && cinfo->output_scanline < cinfo->output_height) {
    const int y = static_cast<int>(cinfo->output_scanline);
    if (Cancelled(job, y)) {
      code = ME_CANCELLED;
      break;
    }
    BYTE* row = nullptr;
    code = TakeRow(job, y, &row);
    if (code != 0) break;
    JSAMPROW target = components == 4 ? job->rowBuffer : row;
    jpeg_read_scanlines(cinfo, &target, 1);
    if (components == 4) ConvertInvertedCmykRowToBgr(row, job->rowBuffer, width);
    CommitRow(job, y);
  }
  if (code == 0) jpeg_finish_decompress(cinfo);
  jpeg_destroy_decompress(cinfo);
  return code;
}

// Runs a decode over an open stream with its own buffer; frees what it allocated.
int Decode(DecodeJob* d) {
  d->job.buffer = static_cast<JOCTET*>(std::malloc(size_t{kJpegDecodeChunks} * kJpegStreamBufferSize));
  const int code = d->job.buffer == nullptr ? ME_OUT_OF_MEMORY : GuardedDecode(d);
  std::free(d->job.buffer);
  std::free(d->job.rowBuffer);
  d->job.buffer = nullptr;
  d->job.rowBuffer = nullptr;
  return code;
}

int DecodeStream(CProgressTracker* progress, CImageStream* stream, CRasterImage* image, DecodeJob* d) {
  stream->Open(IMAGE_STREAM_READ);
  std::optional<CProgressTracker> tracker;
  if (progress != nullptr) tracker.emplace(progress);
  d->job.stream = stream;
  d->job.image = image;
  d->job.tracker = tracker ? &*tracker : nullptr;
  const int code = Decode(d);
  stream->Close();
  return code;
}

// --- encoding ------------------------------------------------------------------------

struct EncodeJob {
  JpegJob job;
  jpeg_compress_struct cinfo;
  const CJpegSaveOptions* options = nullptr;
  int presentedFormat = PF_NONE;  // of the rows taken
  int width = 0;
  int height = 0;
};

// The composite on opaque white of one colour byte with coverage p (the normal blend's
// arithmetic: D + (((S - D) x p x 257 + 256) >> 16) with D = 255).
inline BYTE OnWhite(int s, int p) { return static_cast<BYTE>(255 + (((s - 255) * (p * 257) + 256) >> 16)); }

// One row of a picture with alpha laid on white, in the layout libjpeg is given (grey,
// or red, green, blue). Grey and RGB24 rows go to libjpeg as they are stored.
void PackRow(int format, BYTE* out, const BYTE* row, int width) {
  if (format == PF_GREY_ALPHA) {
    for (int i = 0; i < width; ++i) out[i] = OnWhite(row[2 * i], row[2 * i + 1]);
    return;
  }
  for (int i = 0; i < width; ++i) {  // ARGB32
    const BYTE* s = row + 4 * i;
    out[3 * i] = OnWhite(s[2], s[3]);
    out[3 * i + 1] = OnWhite(s[1], s[3]);
    out[3 * i + 2] = OnWhite(s[0], s[3]);
  }
}

int GuardedEncode(EncodeJob* e) {
  jpeg_compress_struct* cinfo = &e->cinfo;
  JpegJob* job = &e->job;
  cinfo->err = PrepareErrors(job);
  if (setjmp(job->error.jump)) {
    jpeg_destroy_compress(cinfo);
    return FailedCode(*job);
  }
  jpeg_create_compress(cinfo);
  cinfo->client_data = job;
  job->destination.init_destination = JpegInitDestination;
  job->destination.empty_output_buffer = JpegEmptyOutputBuffer;
  job->destination.term_destination = JpegTermDestination;
  cinfo->dest = &job->destination;

  const bool grey = e->presentedFormat == PF_GREY8 || e->presentedFormat == PF_GREY_ALPHA;
  cinfo->image_width = static_cast<JDIMENSION>(e->width);
  cinfo->image_height = static_cast<JDIMENSION>(e->height);
  cinfo->input_components = grey ? 1 : 3;
  // RGB24 rows are handed over as they are stored, blue first; the composited ARGB
  // rows are packed red first.
  cinfo->in_color_space = grey ? JCS_GRAYSCALE : e->presentedFormat == PF_RGB24 ? JCS_EXT_BGR : JCS_RGB;
  jpeg_set_defaults(cinfo);
  if (e->options != nullptr) {
    jpeg_set_quality(cinfo, e->options->quality, TRUE);
    if (e->options->optimise) cinfo->optimize_coding = TRUE;
    if (e->options->progressive) jpeg_simple_progression(cinfo);
  }
  jpeg_start_compress(cinfo, TRUE);
  const bool direct = e->presentedFormat == PF_GREY8 || e->presentedFormat == PF_RGB24;
  int code = 0;
  while (cinfo->next_scanline < cinfo->image_height) {
    const int y = static_cast<int>(cinfo->next_scanline);
    if (Cancelled(job, y)) {
      code = ME_CANCELLED;
      break;
    }
    BYTE* row = nullptr;
    code = TakeRow(job, y, &row);
    if (code != 0) break;
    if (!direct) PackRow(e->presentedFormat, job->rowBuffer, row, e->width);
    JSAMPROW source = direct ? row : job->rowBuffer;
    jpeg_write_scanlines(cinfo, &source, 1);
    CommitRow(job, y);
  }
  if (code == 0) jpeg_finish_compress(cinfo);
  jpeg_destroy_compress(cinfo);
  return code;
}

}  // namespace

void ConvertInvertedCmykRow(BYTE cyan, BYTE magenta, BYTE yellow, BYTE black, BYTE* red, BYTE* green, BYTE* blue) {
  *red = static_cast<BYTE>(cyan * black / 255);
  *green = static_cast<BYTE>(magenta * black / 255);
  *blue = static_cast<BYTE>(yellow * black / 255);
}

void ConvertInvertedCmykRowToBgr(BYTE* destination, const BYTE* source, int count) {
  for (int i = 0; i < count; ++i, source += 4, destination += 3)
    ConvertInvertedCmykRow(source[0], source[1], source[2], source[3], &destination[2], &destination[1],
                           &destination[0]);
}

int ChooseJpegThumbnailScale(int width, int height, int maxWidth, int maxHeight) {
  const int w = maxWidth < width ? maxWidth : width;
  const int h = maxHeight < height ? maxHeight : height;
  int d = 1;
  if (width > w && w > 0) {
    while ((d == 1 ? height : height / d) > h) {
      d *= 2;
      if (d >= 16 || width / d <= w) break;
    }
    if (d > 1) d /= 2;
  }
  return d;
}

CErrorResult ReadJpeg(CProgressTracker* progress, CImageStream* stream, CRasterImage* image) {
  if (stream == nullptr || image == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  auto d = std::make_unique<DecodeJob>();
  return CErrorResult(DecodeStream(progress, stream, image, d.get()));
}

CErrorResult LoadJpegFile(CProgressTracker* progress, const char* fileName, CRasterImage* image) {
  try {
    CFileImageStream stream(fileName);
    return ReadJpeg(progress, &stream, image);
  } catch (const CMException& e) {
    return CErrorResult(e);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
}

CErrorResult WriteJpeg(CProgressTracker* progress, CImageStream* stream, CRasterImage* image,
                       const CJpegSaveOptions* options) {
  if (stream == nullptr || image == nullptr || !image->IsValid() || image->GetWidth() <= 0 ||
      image->GetHeight() <= 0)
    return CErrorResult(ME_BAD_ARGUMENT);
  // Work on a shared copy, so that the caller's presentation is never touched.
  CRasterImage copy(*image);
  int format = copy.GetPixelFormat();
  if (format == PF_INDEX1 || format == PF_INDEX4 || format == PF_INDEX8) {
    CErrorResult presented = copy.SetAccessFormat(PF_RGB24, ACCESS_READ);
    if (presented != 0) return presented;
    format = PF_RGB24;
  }
  // The library cannot take premultiplied or index-with-alpha pixels.
  if (format != PF_GREY8 && format != PF_GREY_ALPHA && format != PF_RGB24 && format != PF_ARGB32)
    return CErrorResult(ME_JPEG_LIBRARY);

  auto e = std::make_unique<EncodeJob>();
  e->options = options;
  e->presentedFormat = format;
  e->width = copy.GetWidth();
  e->height = copy.GetHeight();
  const bool grey = format == PF_GREY8 || format == PF_GREY_ALPHA;
  e->job.buffer = static_cast<JOCTET*>(std::malloc(kJpegStreamBufferSize));
  e->job.rowBuffer = static_cast<BYTE*>(std::malloc(static_cast<size_t>(e->width) * (grey ? 1 : 3)));
  if (e->job.buffer == nullptr || e->job.rowBuffer == nullptr) {
    std::free(e->job.buffer);
    std::free(e->job.rowBuffer);
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
  int code = 0;
  {
    std::optional<CProgressTracker> tracker;
    if (progress != nullptr) {
      tracker.emplace(progress);
      tracker->SetTotal(e->height);
    }
    e->job.stream = stream;
    e->job.image = &copy;
    e->job.tracker = tracker ? &*tracker : nullptr;
    code = Guard([&] {
      stream->Open(IMAGE_STREAM_WRITE);
      return 0;
    });
    if (code == 0) code = GuardedEncode(e.get());
  }
  std::free(e->job.buffer);
  std::free(e->job.rowBuffer);
  copy.FlushRows();
  if (code == 0) {
    // Close puts the new file in place; when that fails the old one stays.
    code = Guard([&] {
      stream->Close();
      return 0;
    });
  }
  if (code != 0) {
    Guard([&] {
      stream->Delete();
      return 0;
    });
  }
  return CErrorResult(code);
}

CErrorResult SaveJpegFile(CProgressTracker* progress, const char* fileName, CRasterImage* image,
                          const CJpegSaveOptions* options) {
  try {
    CFileImageStream stream(fileName);
    return WriteJpeg(progress, &stream, image, options);
  } catch (const CMException& e) {
    return CErrorResult(e);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
}

int ReadJpegFileInfo(const char* fileName, int* width, int* height, int* pixelFormat) {
  CFileImageStream stream(fileName);
  stream.Open(IMAGE_STREAM_READ);
  auto d = std::make_unique<DecodeJob>();
  d->headerOnly = true;
  d->job.stream = &stream;
  const int code = Decode(d.get());
  stream.Close();
  ThrowError(code);
  if (width != nullptr) *width = d->width;
  if (height != nullptr) *height = d->height;
  if (pixelFormat != nullptr) {
    if (d->components == 1) *pixelFormat = PF_GREY8;
    if (d->components == 3 || d->components == 4) *pixelFormat = PF_RGB24;
  }
  return 0;
}

namespace {

// The Exif thumbnail of the list's record, when it decodes and stands the same way as
// the picture; false otherwise.
bool LoadExifThumbnail(const ExifRecord& record, CRasterImage* image) {
  try {
    CMemoryImageStream memory(IMAGE_STREAM_WRITE);
    memory.Write(record.thumbnailData, static_cast<DWORD>(record.thumbnailLength));
    memory.Seek(0, IMAGE_SEEK_BEGIN);
    memory.Close();
    CErrorResult result = ReadJpeg(nullptr, &memory, image);
    if (result != 0) return false;
    if (record.width <= 0 || record.height <= 0 || image->GetHeight() <= 0) return false;
    const double m = static_cast<double>(record.width) / record.height;
    const double t = static_cast<double>(image->GetWidth()) / image->GetHeight();
    // A thumbnail turned against the picture is of no use here.
    if ((m < 1 && t > 1) || (m > 1 && t < 1)) return false;
    return true;
  } catch (const CMException&) {
    return false;
  }
}

}  // namespace

int LoadJpegThumbnail(const char* fileName, CRasterImage* image, int fullSize[2], CJpegSectionList** sections,
                      int maxWidth, int maxHeight) {
  if (image == nullptr || fullSize == nullptr) return ME_BAD_ARGUMENT;
  std::unique_ptr<CJpegSectionList> list;
  bool exif = false;
  try {
    CFileImageStream stream(fileName);
    stream.Open(IMAGE_STREAM_READ);
    list = std::make_unique<CJpegSectionList>();
    exif = ReadJpegHeaderSections(&stream, list.get());
    stream.Close();
  } catch (const CMException&) {
  } catch (const std::bad_alloc&) {
  }
  if (exif && list->GetRecord()->thumbnailLength != 0 && list->GetRecord()->thumbnailData != nullptr) {
    const ExifRecord& record = *list->GetRecord();
    fullSize[0] = record.width;
    fullSize[1] = record.height;
    if (LoadExifThumbnail(record, image)) {
      if (sections != nullptr) *sections = list.release();
      return 0;
    }
  }
  if (sections != nullptr) *sections = exif ? list.release() : nullptr;
  list.reset();

  // The scaled decode.
  auto d = std::make_unique<DecodeJob>();
  d->maxWidth = maxWidth > 0 ? maxWidth : 1;
  d->maxHeight = maxHeight > 0 ? maxHeight : 1;
  int code = 0;
  try {
    CFileImageStream stream(fileName);
    stream.Open(IMAGE_STREAM_READ);
    d->job.stream = &stream;
    d->job.image = image;
    code = Decode(d.get());
    stream.Close();
  } catch (const CMException&) {
    return ME_BAD_ARGUMENT;  // the file cannot be opened
  }
  if (d->width > 0) {
    fullSize[0] = d->width;
    fullSize[1] = d->height;
  }
  if (code == ME_BAD_ARGUMENT || code == ME_JPEG_COMPONENTS || code == 0) return code;
  ThrowError(code);
  return code;
}
