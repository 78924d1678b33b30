/*
 * Recognizes a file format from the first bytes of a stream. DetectImageFormat fills a zeroed
 * buffer and passes it to ClassifyImageBytes, which tries fixed signatures first, then the
 * plausibility of a Targa header, and last a pair of linked MPEG audio frames. That order matters,
 * because the later tests are weaker and could claim data that a signature identifies.
 * Unrecognized data is a successful result with IMAGE_FORMAT_UNKNOWN, while a CMException from the
 * stream is turned into an error result.
 */
#include "imaging/core/FormatDetect.h"

#include <cstdint>
#include <cstring>

#include "imaging/core/ImageStream.h"

namespace {

// Bit rates in kbit/s by index 0..15 (0 and 15 are invalid).
constexpr uint16_t kMpeg1Layer1[16] = {0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0};
constexpr uint16_t kMpeg1Layer2[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0};
constexpr uint16_t kMpeg1Layer3[16] = {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0};
constexpr uint16_t kMpeg2Layer1[16] = {0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0};
constexpr uint16_t kMpeg2Layer23[16] = {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0};

// Indexed by the raw header fields. FindMpegAudioFrame refuses version 1 and sample index 3 before
// the lookup, so the zero row is not used as a divisor and the row is not overrun.
constexpr int kSampleRates[4][3] = {
    {11025, 12000, 8000},  // version 0
    {0, 0, 0},             // version 1 is reserved
    {22050, 24000, 16000}, // version 2
    {44100, 48000, 32000}, // version 3
};

// Compares by count, not up to a terminator, so signatures with zero bytes inside, such as the one
// for PSD, are matched in full.
bool Matches(const BYTE* bytes, const char* text, size_t count) { return std::memcmp(bytes, text, count) == 0; }

WORD Word(const BYTE* bytes, int at) { return static_cast<WORD>(bytes[at] | (bytes[at + 1] << 8)); }

bool IsMetafile(const BYTE* b) {
  return (b[0] == 0x01 || b[0] == 0x02) && b[1] == 0x00 && Word(b, 2) == 9 && b[4] == 0x00 &&
         (b[5] == 0x01 || b[5] == 0x03);
}

// The rules keyed by the first byte; 0 when none matched.
int ClassifyByFirstByte(const BYTE* b) {
  // A matching first byte whose other bytes fail gives 0, not a final answer, so
  // ClassifyImageBytes goes on to its remaining tests.
  switch (b[0]) {
    case 0x00:
      return (b[1] == 0x01 && b[2] == 0x00 && (b[3] == 0x08 || b[3] == 0x09)) ? IMAGE_FORMAT_0001 : 0;
    case 0xFF:
      if (b[1] == 0xD8) return IMAGE_FORMAT_JPEG;
      return (Matches(b + 1, "WPC", 3) && b[8] == 0x01 && b[9] == 0x16) ? IMAGE_FORMAT_WORDPERFECT : 0;
    case 0x4C:
      return Matches(b + 1, "inS", 3) ? IMAGE_FORMAT_LINS : 0;
    case 0x44:
      return Matches(b + 1, "anM", 3) ? IMAGE_FORMAT_LINS : 0;
    case 0x0A:
      return (b[1] <= 0x05 && b[2] == 0x01 && b[3] <= 0x08) ? IMAGE_FORMAT_PCX : 0;
    case 0x34:
      return b[1] == 0x12 ? IMAGE_FORMAT_3412 : 0;
    case 0x01: {
      static constexpr BYTE kSignature[15] = {0x00, 0x00, 0x00, 0x01, 0x00, 0x08, 0x00, 0x44,
                                              0x00, 0x00, 0x00, 0x00, 0x0C, 0x7F, 0x09};
      // The two tests for this first byte exclude each other: the signature has zeros in bytes 2
      // and 3, where IsMetafile needs the value 9.
      if (std::memcmp(b + 1, kSignature, sizeof kSignature) == 0) return IMAGE_FORMAT_SIGNATURE16;
      return IsMetafile(b) ? IMAGE_FORMAT_METAFILE : 0;
    }
    case 0x02:
      return IsMetafile(b) ? IMAGE_FORMAT_METAFILE : 0;
    case 0x89:
      return Matches(b + 1, "PNG\r\n\x1A\n", 7) ? IMAGE_FORMAT_PNG : 0;
    case 0x38:
      return Matches(b + 1, "BPS\0\x01\0\0", 7) ? IMAGE_FORMAT_PSD : 0;
    case 0x95:
      return (b[1] == 0x6A && b[2] == 0xA6 && b[3] == 0x59) ? IMAGE_FORMAT_SUN_RASTER : 0;
    case 0x4D:
      return (b[1] == 0x4D && b[2] == 0x00 && b[3] == 0x2A) ? IMAGE_FORMAT_TIFF : 0;
    case 0x49:
      return (b[1] == 0x49 && b[2] == 0x2A && b[3] == 0x00) ? IMAGE_FORMAT_TIFF : 0;
    case 0xD7:
      return (b[1] == 0xCD && b[2] == 0xC6 && b[3] == 0x9A) ? IMAGE_FORMAT_METAFILE : 0;
    default:
      return 0;
  }
}

// Targa data has no leading signature, so each header field must hold a believable value. The
// origin must be 0 or the full size on each axis: a 640 x 480 image with origin (0, 480) passes,
// one with (0, 10) does not. Reads up to b[16].
bool IsPlausibleTarga(const BYTE* b) {
  if (b[1] > 1) return false;
  switch (b[2]) {
    case 1: case 2: case 3: case 9: case 10: case 11: break;
    default: return false;
  }
  switch (b[16]) {
    case 8: case 15: case 16: case 24: case 32: break;
    default: return false;
  }
  const WORD width = Word(b, 12), height = Word(b, 14);
  if (width == 0 || height == 0) return false;
  const WORD x = Word(b, 8), y = Word(b, 10);
  return (x == 0 || x == width) && (y == 0 || y == height);
}

// The sync mark is eleven set bits: all of the first byte and the top three of the second, so FF
// FB passes and FF D8 does not.
bool IsMpegSync(const BYTE* b) { return b[0] == 0xFF && (b[1] & 0xE0) == 0xE0; }

}  // namespace

// Tests for a frame header exactly at bytes, without searching, and reads four bytes. Each output
// pointer may be null. On failure length is -4, while duration and header are left untouched.
bool FindMpegAudioFrame(const BYTE* bytes, double* duration, int* length, MpegAudioHeader* header) {
  MpegAudioHeader h;
  if (length != nullptr) *length = -4;
  if (bytes == nullptr || !IsMpegSync(bytes)) return false;
  h.version = (bytes[1] >> 3) & 3;
  h.layer = (bytes[1] >> 1) & 3;
  h.protection = (bytes[1] & 1) == 0;
  if (h.version == 1 || h.layer == 0) return false;
  const int rateIndex = bytes[2] >> 4;
  // Indexes 0 and 15 have no rate in the tables.
  if (rateIndex == 0 || rateIndex == 15) return false;
  const uint16_t* table;
  if (h.version == 3) {
    // The raw layer bits count backwards: 3 is Layer I, 2 is Layer II and 1 is Layer III. Version
    // 3 is MPEG-1.
    table = h.layer == 3 ? kMpeg1Layer1 : (h.layer == 2 ? kMpeg1Layer2 : kMpeg1Layer3);
  } else {
    table = h.layer == 3 ? kMpeg2Layer1 : kMpeg2Layer23;
  }
  const int kbits = table[rateIndex];
  h.bitRate = kbits * 1000;
  const int sampleIndex = (bytes[2] >> 2) & 3;
  if (sampleIndex == 3) return false;
  h.sampleRate = kSampleRates[h.version][sampleIndex];
  h.padding = (bytes[2] & 2) != 0;
  h.privateBit = (bytes[2] & 1) != 0;
  h.channelMode = bytes[3] >> 6;
  h.modeExtension = (bytes[3] >> 4) & 3;
  h.copyright = (bytes[3] & 8) != 0;
  h.original = (bytes[3] & 4) != 0;
  h.emphasis = bytes[3] & 3;
  if (h.version == 2) {
    switch (kbits) {
      case 32: case 48: case 56: case 80:
        if (h.channelMode != 3) return false;
        break;
      case 64: case 96: case 112: case 128: case 160: case 192:
        break;
      case 224: case 256: case 320: case 384:
        if (h.channelMode == 3) return false;
        break;
      default:
        return false;
    }
  }
  const bool layer1 = h.layer == 3;
  if (duration != nullptr) *duration = (layer1 ? 384.0 : 1152.0) / h.sampleRate;
  if (length != nullptr) {
    // The length leaves out the four header bytes. For FF FB 90 00, Layer III at 128 kbit/s and
    // 44100 Hz, 144 * 128000 / 44100 is 417 after truncation, so the result is 413.
    const int64_t frame = static_cast<int64_t>(layer1 ? 12 : 144) * h.bitRate / h.sampleRate;
    *length = static_cast<int>(-4 + frame + (h.padding ? (layer1 ? 4 : 1) : 0));
  }
  if (header != nullptr) *header = h;
  return true;
}

// Needs at least 16 readable bytes whatever available says, since the signature tests do not look
// at it. With full set, the whole kDetectBufferSize bytes must be readable.
int ClassifyImageBytes(const BYTE* b, DWORD available, bool full) {
  if (b[0] == 0x42 && b[1] == 0x4D) return IMAGE_FORMAT_BMP;
  if (b[0] == 0x1B && b[1] == 0x47 && (b[2] == 0x48 || b[2] == 0x4D)) return IMAGE_FORMAT_ESC_GRAPHICS;
  if (b[0] == 0x50 && b[1] == 0xC3) return IMAGE_FORMAT_50C3;
  // Byte 4 is left out of the comparison, so both GIF87a and GIF89a match.
  if (Matches(b, "GIF8", 4) && b[5] == 0x61) return IMAGE_FORMAT_GIF;
  if (Matches(b, "LIST", 4) || Matches(b, "FORM", 4) || Matches(b, "CAT ", 4)) return IMAGE_FORMAT_IFF;
  if (const int id = ClassifyByFirstByte(b); id != 0) return id;
  // This mark starts at byte 4, so it cannot be part of the switch on the first byte.
  if ((b[4] == 0x11 || b[4] == 0x12) && b[5] == 0xAF && b[12] == 0x00 && b[13] == 0x08) return IMAGE_FORMAT_ANIMATION;
  if (available >= 18 && IsPlausibleTarga(b)) return IMAGE_FORMAT_TARGA;
  if (full) {
    // Only the first candidate sync position is examined.
    for (DWORD i = 0; i < kDetectBufferSize - 3; ++i) {
      if (!IsMpegSync(b + i)) continue;
      int length = 0;
      if (FindMpegAudioFrame(b + i, nullptr, &length, nullptr)) {
        // Adds back the header bytes that length leaves out: a frame at 0 with length 413 puts the
        // next at 417. A second valid header there is required because a lone sync pattern is
        // easily found in other data.
        const int64_t next = static_cast<int64_t>(i) + length + 4;
        if (next > static_cast<int64_t>(i) && next < kDetectBufferSize - 3 &&
            FindMpegAudioFrame(b + next, nullptr, nullptr, nullptr)) {
          return IMAGE_FORMAT_MPEG_AUDIO;
        }
      }
      break;
    }
  }
  return IMAGE_FORMAT_UNKNOWN;
}

CErrorResult DetectImageFormat(CImageStream* stream, int* format) {
  if (format == nullptr || stream == nullptr) return CErrorResult(ME_BAD_ARGUMENT);
  *format = IMAGE_FORMAT_UNKNOWN;
  try {
    // Four spare zero bytes so that header tests near the end never read past it.
    BYTE buffer[kDetectBufferSize + 4] = {};
    stream->Open(IMAGE_STREAM_READ);
    DWORD available = stream->Read(buffer, kDetectBufferSize, false);
    const bool full = available == kDetectBufferSize;
    if (!full) {
      // Drops what the short read left behind, so that bytes not filled by the smaller reads below
      // are zero.
      std::memset(buffer, 0, sizeof buffer);
      stream->Seek(0, IMAGE_SEEK_BEGIN);
      available = stream->Read(buffer, 32, false);
      if (available < 32) {
        // The count from the 32-byte read is kept in available, and the Targa test depends on it.
        stream->Seek(0, IMAGE_SEEK_BEGIN);
        stream->Read(buffer, 16, true);
      }
    }
    stream->Close();
    *format = ClassifyImageBytes(buffer, available, full);
  } catch (const CMException& exception) {
    // Close can throw as well, for instance after a failed Open; the inner try keeps that from
    // replacing the first exception.
    try {
      stream->Close();
    } catch (const CMException&) {
      // The read failure is the one worth reporting.
    }
    *format = IMAGE_FORMAT_UNKNOWN;
    return CErrorResult(exception);
  }
  return CErrorResult();
}

CErrorResult DetectImageFileFormat(const char* fileName, int* format) {
  // Set before the name is checked, so the caller has a defined value on every error path. A null
  // format is let through here and refused by DetectImageFormat.
  if (format != nullptr) *format = IMAGE_FORMAT_UNKNOWN;
  if (fileName == nullptr || *fileName == '\0') return CErrorResult(ME_BAD_ARGUMENT);
  try {
    CFileImageStream stream;
    stream.SetName(fileName);
    return DetectImageFormat(&stream, format);
  } catch (const CMException& exception) {
    return CErrorResult(exception);
  }
}
