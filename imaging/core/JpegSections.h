// The marker sections of a JPEG stream, the camera data of its Exif block and the
// first comment, and writing a list of sections back as a JPEG stream.
//
// CJpegSectionList::Read walks the markers from the start of image up to the start of
// scan, keeping each section's bytes (length bytes included) in a heap block. With
// kJpegReadExif the first Exif APP1 and the first comment are parsed into the list's
// ExifRecord; with kJpegReadImageData the compressed data after the scan header is
// kept as one more entry (marker kJpegImageDataMarker) so that Write can reproduce
// a whole file. Other APP0, APP1 and COM sections are dropped while reading.
//
// Limits: at most kMaxJpegSections entries (the image data entry counts); a section is
// at most 65535 bytes (its 16-bit length). The Exif parser checks every count, size
// and offset against the section in 64-bit arithmetic, and walks each directory at
// most once, so looping or overlapping directory links end the walk instead of
// recursing forever.
//
// Failures set the list's message and answer false; only the stream throws.
#pragma once

#include <cstddef>
#include <cstdint>

#include "platform/base/wintypes.h"

class CImageStream;

constexpr int kMaxJpegSections = 20;
constexpr size_t kJpegMessageSize = 256;
// The marker value of the entry holding the compressed data after the scan header.
constexpr int kJpegImageDataMarker = 0x123;

// Read flags.
enum : int {
  kJpegReadExif = 1,       // parse the first Exif APP1 and the first comment
  kJpegReadImageData = 2,  // keep the compressed data after the start of scan
  // Keep only the first Exif APP1 and the first comment, dropping every other section
  // as it is read, so that a file with many sections never loses its Exif block to
  // the section limit. Used by the lossless transformation.
  kJpegReadExifOnly = 4,
};

// Markers.
enum : int {
  kJpegSoi = 0xD8,
  kJpegEoi = 0xD9,
  kJpegSos = 0xDA,
  kJpegApp0 = 0xE0,
  kJpegApp1 = 0xE1,
  kJpegCom = 0xFE,
};

// Positions of Orientation values remembered by the Exif parse, so that a lossless
// turn can set them back to 1 in place.
constexpr int kMaxOrientationTags = 4;

struct ExifRecord {
  char version[5];
  char make[32];
  char model[40];
  char dateTaken[20];
  int32_t height;
  int32_t width;
  int32_t orientation;
  int32_t isColor;
  int32_t process;
  int32_t flashUsed;
  float focalLength;
  float exposureTime;
  float fNumber;
  float subjectDistance;
  float sensorWidth;
  float exposureBias;
  int32_t lightSource;
  int32_t meteringMode;
  int32_t exposureProgram;
  int32_t isoEquivalent;
  int32_t compressedBitsPerPixel;
  float focalPlaneXResolution;
  float focalPlaneYResolution;
  float focalPlaneUnits;
  float xResolution;
  float yResolution;
  float resolutionUnit;
  float brightness;
  char comment[1000];
  const BYTE* thumbnailData;  // inside the APP1 section's data
  int32_t thumbnailLength;
  BYTE exifFound;
};

struct JpegSection {
  BYTE* data = nullptr;  // malloc'd; starts with the two length bytes
  int32_t marker = 0;
  DWORD size = 0;
};

class CJpegSectionList {
 public:
  // Fills `record` (which must outlive the list), or a zeroed record of its own.
  explicit CJpegSectionList(ExifRecord* record = nullptr);
  ~CJpegSectionList();
  CJpegSectionList(const CJpegSectionList&) = delete;
  CJpegSectionList& operator=(const CJpegSectionList&) = delete;

  // Reads sections from the stream's current position (which must be the start of
  // image) and appends them; see the flags above.
  bool Read(CImageStream* stream, int flags);
  // Writes start of image, a JFIF header when the first section is neither APP0 nor
  // APP1, every section and the image data. False (nothing written) without a scan.
  bool Write(CImageStream* stream);

  // `data` follows the section's two length bytes; `size` counts them.
  bool ParseExif(const BYTE* data, DWORD size);
  // `data` is the whole section (length bytes included), `size` its length.
  void ParseFrameHeader(const BYTE* data, DWORD size, int marker);
  void ProcessComment(const BYTE* data, DWORD size);

  // Frees everything but the first APP1 and the first COM, in that order.
  void KeepExifAndComment();
  // The first entry with `marker` among all entries but the last; null when none.
  JpegSection* FindSection(int marker);

  // Sets every Orientation value of the parsed Exif block that is not 1 to 1, in the
  // kept APP1 section; answers how many were changed.
  int ResetOrientation();

  uint16_t ReadExifWord(const BYTE* p) const;
  uint32_t ReadExifLong(const BYTE* p) const;

  ExifRecord* GetRecord() const { return m_record; }
  const char* GetMessage() const { return m_message; }
  int GetCount() const { return m_count; }
  const JpegSection& GetSection(int index) const { return m_sections[index]; }

 private:
  struct DirectoryWalk;
  // `picture`: the directory describes the picture (else the thumbnail, which gives
  // only the thumbnail's place).
  bool ProcessExifDirectory(DirectoryWalk& walk, uint64_t directory, bool picture);
  void SetMessage(const char* text);
  void FreeSection(int index);

  ExifRecord* m_record;
  char m_message[kJpegMessageSize] = {};
  uint32_t m_largestDimension = 0;
  int m_byteOrder = 0;  // 0 "II", 1 "MM"
  JpegSection m_sections[kMaxJpegSections];
  int m_count = 0;
  bool m_ownsRecord = false;
  // The parsed APP1's data and the offsets (from it) of its Orientation values.
  BYTE* m_exifData = nullptr;
  int m_orientationCount = 0;
  uint32_t m_orientationOffsets[kMaxOrientationTags] = {};
  int m_orientationFormats[kMaxOrientationTags] = {};
};

// The 16-bit big-endian value at `p` (section lengths).
uint16_t ReadBigEndianWord(const BYTE* p);
// One Exif value of `format` at `p` as a number; `bigEndian` is the block's order.
double ConvertExifNumber(const BYTE* p, int format, bool bigEndian);

// Reads the header sections with kJpegReadExif and seeks the stream back to where it
// was; answers whether Exif data was found.
bool ReadJpegHeaderSections(CImageStream* stream, CJpegSectionList* list);
