// Names the format of a picture file from its first bytes, whatever its extension
// says. Only BMP (2), GIF (17), JPEG (23), PNG (39) and TIFF (50) have readers; the
// other ids are recognised so that callers can say what a file is and refuse it.
#pragma once

#include "platform/afx/errorresult.h"
#include "platform/base/wintypes.h"

class CImageStream;

// File format ids.
enum ImageFileFormat : int {
  IMAGE_FORMAT_UNKNOWN = 0,
  IMAGE_FORMAT_BMP = 2,
  IMAGE_FORMAT_ESC_GRAPHICS = 6,
  IMAGE_FORMAT_50C3 = 7,
  IMAGE_FORMAT_GIF = 17,
  IMAGE_FORMAT_IFF = 19,
  IMAGE_FORMAT_0001 = 20,
  IMAGE_FORMAT_JPEG = 23,
  IMAGE_FORMAT_SIGNATURE16 = 27,
  IMAGE_FORMAT_LINS = 30,
  IMAGE_FORMAT_PCX = 34,
  IMAGE_FORMAT_3412 = 37,
  IMAGE_FORMAT_PNG = 39,
  IMAGE_FORMAT_PSD = 41,
  IMAGE_FORMAT_SUN_RASTER = 43,
  IMAGE_FORMAT_TARGA = 49,
  IMAGE_FORMAT_TIFF = 50,
  IMAGE_FORMAT_METAFILE = 53,
  IMAGE_FORMAT_WORDPERFECT = 54,
  IMAGE_FORMAT_ANIMATION = 103,
  IMAGE_FORMAT_MPEG_AUDIO = 106,
};

// Bytes the detector looks at.
constexpr DWORD kDetectBufferSize = 2048;

// One MPEG audio frame header.
struct MpegAudioHeader {
  int version = 0;      // 0 MPEG 2.5, 2 MPEG 2, 3 MPEG 1
  int layer = 0;        // 3 Layer I, 2 Layer II, 1 Layer III
  bool protection = false;
  int bitRate = 0;      // bits per second
  int sampleRate = 0;   // Hz
  bool padding = false;
  bool privateBit = false;
  int channelMode = 0;  // 3 single channel
  int modeExtension = 0;
  bool copyright = false;
  bool original = false;
  int emphasis = 0;
};

// Whether a valid frame header starts at `bytes` (four bytes are read). Fills the
// header, the frame's duration in seconds and its length (the frame's bytes less four;
// -4 when the header is refused). Any of the out pointers may be null.
bool FindMpegAudioFrame(const BYTE* bytes, double* duration, int* length, MpegAudioHeader* header);

// The format id of the first bytes of a file (`size` of them, zeros assumed past the
// end, at least kDetectBufferSize readable when `full`). `available` is how many real
// bytes there are (the Targa test needs 18).
int ClassifyImageBytes(const BYTE* bytes, DWORD available, bool full);

// Opens the stream, reads its first bytes, closes it and names its format. 101 for a
// null `format`; stream failures (202 for a file under 16 bytes) come back as the
// result with `format` left 0.
CErrorResult DetectImageFormat(CImageStream* stream, int* format);
// As DetectImageFormat over the named file: 101 an empty or too long name, 201 the
// file cannot be opened, 202 shorter than 16 bytes.
CErrorResult DetectImageFileFormat(const char* fileName, int* format);
