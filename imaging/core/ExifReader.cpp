// The Exif parser of CJpegSectionList: the TIFF-structured block of an APP1 section.
//
// The block comes from the file, so nothing in it is trusted: every directory, value
// and link is checked against the block's length in 64-bit arithmetic before it is
// read, and a directory already walked is not walked again (links may loop).
#include <cfloat>
#include <cmath>
#include <cstring>

#include "imaging/core/JpegSections.h"

namespace {

// Bytes per element, indexed by the format code of a directory entry. Code 0 has size 0, so such
// an entry has no value bytes and its number reads as 0; codes above 12 must be refused before the
// lookup.
constexpr int kExifFormatSizes[13] = {0, 1, 1, 2, 4, 8, 1, 1, 2, 4, 8, 4, 8};
// More directories than any camera writes; a block with more is not walked further.
constexpr int kMaxExifDirectories = 32;
// CopyText adds its terminator after this many characters, so the record's comment field needs one
// byte more, 200.
constexpr size_t kMaxUserComment = 199;

// Resolution unit codes to the factor that turns the unit into inches.
bool UnitFactor(int code, float* factor) {
  // An unknown code returns false without writing, so the field passed in keeps its earlier value.
  // For code 3 the factor is 1 / 2.54 = 0.3937.
  switch (code) {
    case 1:
    case 2: *factor = 1.0f; return true;
    case 3: *factor = 0.3937007784843445f; return true;
    case 4: *factor = 0.03937007859349251f; return true;
    case 5: *factor = 0.00003937008f; return true;
    default: return false;
  }
}

// Truncation toward zero that stays defined for any value.
int32_t ToInt(double value) {
  // Only not-a-number differs from itself. It has to be caught first, since it would fail both
  // range tests below and reach a cast that is undefined for it.
  if (!(value == value)) return 0;
  if (value >= 2147483647.0) return 2147483647;
  if (value <= -2147483648.0) return INT32_MIN;
  return static_cast<int32_t>(value);
}

// An offset or length: negative and not-a-number give 0, anything beyond 2^62 (far
// past any block) is held there.
uint64_t ToOffset(double value) {
  if (!(value > 0)) return 0;
  if (value >= 4611686018427387904.0) return uint64_t{1} << 62;
  return static_cast<uint64_t>(value);
}

// Narrows with the range held to the largest finite float, since converting a double beyond it is
// undefined. An infinity, which std::pow can return for an extreme exponent, also ends as FLT_MAX.
float ToFloat(double value) {
  if (!(value == value)) return 0.0f;
  if (value > FLT_MAX) return FLT_MAX;
  if (value < -FLT_MAX) return -FLT_MAX;
  return static_cast<float>(value);
}

// Copies at most `limit` bytes of the value, stopping at a zero, and terminates.
void CopyText(char* destination, size_t limit, const BYTE* value, uint64_t count) {
  // The destination needs limit + 1 bytes, which is why callers pass sizeof - 1. The count test
  // comes before the read of value[n], so a value without a terminating zero is not overrun.
  size_t n = 0;
  while (n < limit && n < count && value[n] != 0) {
    destination[n] = static_cast<char>(value[n]);
    ++n;
  }
  destination[n] = 0;
}

// The bytes 00 2A read as 42 in big-endian order and as 0x2A00 = 10752 in little-endian order.
uint16_t Word(const BYTE* p, bool bigEndian) {
  return bigEndian ? static_cast<uint16_t>((p[0] << 8) | p[1]) : static_cast<uint16_t>(p[0] | (p[1] << 8));
}

// Each shifted byte is widened to uint32_t first; as a plain int, a top byte of 0x80 or more would
// be shifted into the sign bit.
uint32_t Long(const BYTE* p, bool bigEndian) {
  return bigEndian ? (uint32_t{p[0]} << 24) | (uint32_t{p[1]} << 16) | (uint32_t{p[2]} << 8) | p[3]
                   : (uint32_t{p[3]} << 24) | (uint32_t{p[2]} << 16) | (uint32_t{p[1]} << 8) | p[0];
}

}  // namespace

// Reads only the first element of a value, whatever its component count. The caller must make sure
// that a whole element is readable at p; a format without a case gives 0.
double ConvertExifNumber(const BYTE* p, int format, bool bigEndian) {
  switch (format) {
    case 1: return p[0];
    case 3: return Word(p, bigEndian);
    case 8: return static_cast<int16_t>(Word(p, bigEndian));
    case 4: return Long(p, bigEndian);
    case 9: return static_cast<int32_t>(Long(p, bigEndian));
    // A fraction is two 32-bit numbers, numerator first: 1 and 125 give 0.008. A zero denominator
    // gives 0 instead of an infinity.
    case 5: {
      const uint32_t den = Long(p + 4, bigEndian);
      return den == 0 ? 0.0 : static_cast<double>(Long(p, bigEndian)) / den;
    }
    case 10: {
      const int32_t den = static_cast<int32_t>(Long(p + 4, bigEndian));
      return den == 0 ? 0.0 : static_cast<double>(static_cast<int32_t>(Long(p, bigEndian))) / den;
    }
    case 11: {
      float f;
      std::memcpy(&f, p, sizeof f);
      return f;
    }
    case 12: {
      double d;
      std::memcpy(&d, p, sizeof d);
      return d;
    }
    default: return 0.0;
  }
}

// Both readers depend on m_byteOrder (0 little-endian, 1 big-endian), so ParseExif sets it from
// the block's marker before the first read.
uint16_t CJpegSectionList::ReadExifWord(const BYTE* p) const { return Word(p, m_byteOrder == 1); }
uint32_t CJpegSectionList::ReadExifLong(const BYTE* p) const { return Long(p, m_byteOrder == 1); }

// The state shared by the recursive directory calls of one ParseExif run. Offsets, including those
// in visited, count from base, the byte order marker.
struct CJpegSectionList::DirectoryWalk {
  const BYTE* base;  // the TIFF block
  uint64_t length;   // its bytes
  uint64_t lastByteUsed = 0;
  uint64_t visited[kMaxExifDirectories] = {};
  int visitedCount = 0;
  bool inList = false;  // the block is the list's kept APP1
};

// Checks the header, then lets ProcessExifDirectory fill the record. Only these four values are
// cleared here; other record fields keep what they held unless a tag replaces them. On failure a
// message is set, and fields already filled stay filled.
bool CJpegSectionList::ParseExif(const BYTE* data, DWORD size) {
  ExifRecord* r = m_record;
  r->flashUsed = 0;
  r->comment[0] = 0;
  m_largestDimension = 0;
  m_orientationCount = 0;
  // "Exif", two zeros, the byte order, 42 and the first directory's offset.
  if (size < 16 || std::memcmp(data, "Exif\0\0", 6) != 0) {
    SetMessage("Incorrect Exif header");
    return false;
  }
  if (std::memcmp(data + 6, "II", 2) == 0) {
    m_byteOrder = 0;
  } else if (std::memcmp(data + 6, "MM", 2) == 0) {
    m_byteOrder = 1;
  } else {
    SetMessage("Invalid Exif alignment marker.");
    return false;
  }
  if (ReadExifWord(data + 8) != 42) {
    SetMessage("Invalid Exif start (1)");
    return false;
  }
  // Offsets in the block count from the byte order marker, so base skips the six bytes of "Exif"
  // and its zeros. The readable range ends two bytes before data + size.
  DirectoryWalk walk{data + 6, uint64_t{size} - 8};
  // Orientation positions are recorded only when the parsed bytes are the kept section itself,
  // because ResetOrientation later writes through them into m_exifData.
  walk.inList = m_exifData != nullptr && data == m_exifData + 2;
  if (!ProcessExifDirectory(walk, 8, true)) return false;
  const uint32_t first = ReadExifLong(data + 10);
  // If links from the directory at 8 already led here, the visited list makes this call return at
  // once.
  if (first > 8 && !ProcessExifDirectory(walk, first, true)) return false;
  // Sensor width in inches is pixels divided by pixels per inch: 4000 pixels at 2000 per
  // centimetre give 4000 * 0.3937 / 2000 = 0.787. It waits until the walk is over because the
  // three tags can come in any order.
  if (r->focalPlaneXResolution != 0.0f)
    r->sensorWidth =
        ToFloat(static_cast<double>(m_largestDimension) * r->focalPlaneUnits / r->focalPlaneXResolution);
  return true;
}

// Walks one directory and, through its links, others. False means that this directory is
// malformed; a repeated directory or one past the limit counts as success. With picture false only
// the two thumbnail tags are used.
bool CJpegSectionList::ProcessExifDirectory(DirectoryWalk& walk, uint64_t directory, bool picture) {
  for (int i = 0; i < walk.visitedCount; ++i)
    if (walk.visited[i] == directory) return true;
  if (walk.visitedCount >= kMaxExifDirectories) return true;
  // Recorded before any entry is read, so a link back to this directory from further down finds it
  // and stops the recursion.
  walk.visited[walk.visitedCount++] = directory;

  ExifRecord* r = m_record;
  const BYTE* base = walk.base;
  const uint64_t length = walk.length;
  const bool big = m_byteOrder == 1;
  if (directory + 2 > length) {
    SetMessage("Illegally sized directory");
    return false;
  }
  const uint64_t count = ReadExifWord(base + directory);
  if (directory + 2 + 12 * count > length) {
    SetMessage("Illegally sized directory");
    return false;
  }
  // Local to this call, so offset and length must both come from the same directory to name a
  // thumbnail.
  uint64_t thumbOffset = 0;
  uint64_t thumbLength = 0;
  for (uint64_t i = 0; i < count; ++i) {
    const BYTE* entry = base + directory + 2 + 12 * i;
    const int tag = ReadExifWord(entry);
    const int format = ReadExifWord(entry + 2);
    const uint64_t components = ReadExifLong(entry + 4);
    if (format > 12) {
      SetMessage("Illegal format code in EXIF dir");
      return false;
    }
    const uint64_t byteCount = components * kExifFormatSizes[format];
    uint64_t valueOffset = static_cast<uint64_t>(entry + 8 - base);
    // A value of up to four bytes sits in the entry itself, which the directory check already
    // covers. A longer one is stored elsewhere and the field holds its offset: three fractions
    // take 24 bytes, so offset + 24 must fit in the block.
    if (byteCount > 4) {
      valueOffset = ReadExifLong(entry + 8);
      if (valueOffset + byteCount > length) {
        SetMessage("Illegal pointer offset value in EXIF.");
        return false;
      }
    }
    if (valueOffset + byteCount > walk.lastByteUsed) walk.lastByteUsed = valueOffset + byteCount;
    const BYTE* value = base + valueOffset;
    // A value without a whole element of its format (no components) reads as 0: the
    // element would reach past the value, and perhaps past the block.
    const double number =
        byteCount > 0 && byteCount >= static_cast<uint64_t>(kExifFormatSizes[format])
            ? ConvertExifNumber(value, format, big)
            : 0.0;
    // The directories after the first describe the thumbnail: its resolution and the
    // like must not replace the picture's own.
    if (!picture && tag != 0x0201 && tag != 0x0202) continue;
    switch (tag) {
      case 0x010F: CopyText(r->make, sizeof r->make - 1, value, byteCount); break;
      case 0x0110: CopyText(r->model, sizeof r->model - 1, value, byteCount); break;
      case 0x9000: CopyText(r->version, sizeof r->version - 1, value, byteCount); break;
      case 0x9003: CopyText(r->dateTaken, sizeof r->dateTaken - 1, value, byteCount); break;
      case 0x0112: {
        const int32_t o = ToInt(number);
        if (o >= 1 && o <= 8) {
          r->orientation = o;
        } else {
          // An orientation outside 1 to 8 is recorded as 0 with a message, but the parse goes on.
          r->orientation = 0;
          SetMessage("Undefined rotation value");
        }
        if (walk.inList && (format == 3 || format == 4) && components >= 1 &&
            m_orientationCount < kMaxOrientationTags) {
          // Offset from the section's first length byte: 2 length bytes, "Exif\0\0".
          m_orientationOffsets[m_orientationCount] = static_cast<uint32_t>(valueOffset + 8);
          // The format is kept beside the offset because ResetOrientation needs the width of the
          // stored number, 2 bytes for format 3 and 4 for format 4.
          m_orientationFormats[m_orientationCount++] = format;
        }
        break;
      }
      case 0x0128: UnitFactor(ToInt(number), &r->resolutionUnit); break;
      case 0xA210: UnitFactor(ToInt(number), &r->focalPlaneUnits); break;
      case 0x011A: r->xResolution = ToFloat(number); break;
      case 0x011B: r->yResolution = ToFloat(number); break;
      case 0x8822: r->exposureProgram = ToInt(number); break;
      case 0x8827: {
        const int32_t iso = ToInt(number);
        // Values below 50 are scaled by 200, so 2 becomes 400, while 100 stays 100. The product is
        // formed as a double and clamped by ToInt, so a large negative number cannot overflow.
        r->isoEquivalent = iso < 50 ? ToInt(static_cast<double>(iso) * 200) : iso;
        break;
      }
      case 0x9102: r->compressedBitsPerPixel = ToInt(number); break;
      case 0x9203: r->brightness = ToFloat(number); break;
      case 0x9204: r->exposureBias = ToFloat(number); break;
      case 0x9206: r->subjectDistance = ToFloat(number); break;
      case 0x9207: r->meteringMode = ToInt(number); break;
      case 0x9208: r->lightSource = ToInt(number); break;
      case 0x9209: r->flashUsed = (ToInt(number) & 7) != 0 ? 1 : 0; break;
      case 0x920A: r->focalLength = ToFloat(number); break;
      case 0x829A: r->exposureTime = ToFloat(number); break;
      case 0x829D: r->fNumber = ToFloat(number); break;
      case 0xA20E: r->focalPlaneXResolution = ToFloat(number); break;
      case 0xA20F: r->focalPlaneYResolution = ToFloat(number); break;
      case 0x9201:
        // The tag holds a base-2 logarithm: 5 gives 2^-5 = 1/32 second. It only fills an empty
        // field, whereas tag 0x829A overwrites it, so the direct value wins in either order.
        if (r->exposureTime == 0.0f) r->exposureTime = ToFloat(std::pow(2.0, -number));
        break;
      case 0x9202:
      case 0x9205:
        // Also logarithmic, with two steps per doubling: 4 gives 2^2 = f/4. The direct tag 0x829D
        // replaces this estimate whenever it comes.
        if (r->fNumber == 0.0f) r->fNumber = ToFloat(std::pow(2.0, number / 2));
        break;
      case 0xA002:
      case 0xA003:
        // Width and height share this case, so the larger one remains whichever comes first.
        if (number > m_largestDimension)
          m_largestDimension = number >= 4294967295.0 ? 0xFFFFFFFFu : static_cast<uint32_t>(number);
        break;
      case 0x9286: {
        uint64_t end = byteCount;
        while (end > 0 && value[end - 1] == ' ') --end;
        // Trailing spaces are already cut off. After an "ASCII" prefix, the text starts at the
        // first byte of positions 5 to 9 that is neither zero nor space: "ASCII", three zeros and
        // "Hi" start at 8. With no such byte the comment is empty.
        uint64_t from = 0;
        if (end >= 5 && std::memcmp(value, "ASCII", 5) == 0) {
          from = end;
          for (uint64_t k = 5; k < 10 && k < end; ++k) {
            if (value[k] != 0 && value[k] != ' ') {
              from = k;
              break;
            }
          }
        }
        CopyText(r->comment, kMaxUserComment, value + from, end - from);
        break;
      }
      case 0x0201: thumbOffset = ToOffset(number); break;
      case 0x0202: thumbLength = ToOffset(number); break;
      case 0x8769:
      case 0xA005: {
        const uint64_t link = byteCount >= 4 ? ReadExifLong(value) : ToOffset(number);
        // Offset 8 is the directory ParseExif starts with, and smaller offsets lie in the block's
        // header, so neither is followed.
        if (link <= 8) break;
        if (link >= length) {
          SetMessage("Illegal subdirectory link");
          return false;
        }
        // The result is ignored: a broken subdirectory leaves its message but does not stop this
        // directory's remaining entries.
        ProcessExifDirectory(walk, link, picture);
        break;
      }
      default: break;
    }
  }
  const uint64_t after = directory + 2 + 12 * count;
  if (after + 4 <= length) {
    const uint64_t next = ReadExifLong(base + after);
    if (next != 0) {
      if (next >= length) {
        SetMessage("Illegal subdirectory link");
        return false;
      }
      ProcessExifDirectory(walk, next, false);
    }
  }
  // Tested after the loop since the two tags can come in either order. ToOffset holds each at 2^62
  // or less, so the sum cannot wrap.
  if (thumbOffset != 0 && thumbLength != 0 && thumbOffset + thumbLength <= length &&
      thumbLength <= 0x7FFFFFFF) {
    // Points into the parsed block without copying, so the pointer is valid only as long as that
    // block is.
    r->thumbnailData = base + thumbOffset;
    r->thumbnailLength = static_cast<int32_t>(thumbLength);
  }
  return true;
}

// Rewrites the orientation numbers in the kept section to 1, using the byte order and positions
// from the last parse, and returns how many changed. Entries already 1 are not counted, so a
// second call returns 0.
int CJpegSectionList::ResetOrientation() {
  if (m_exifData == nullptr) return 0;
  const bool big = m_byteOrder == 1;
  int changed = 0;
  for (int i = 0; i < m_orientationCount; ++i) {
    BYTE* p = m_exifData + m_orientationOffsets[i];
    const bool isShort = m_orientationFormats[i] == 3;
    const uint32_t current = isShort ? Word(p, big) : Long(p, big);
    if (current == 1) continue;
    const int width = isShort ? 2 : 4;
    std::memset(p, 0, width);
    // The low byte is last in big-endian order and first in little-endian order: a short becomes
    // 00 01 or 01 00.
    p[big ? width - 1 : 0] = 1;
    ++changed;
  }
  // A record orientation of 0, unset or out of range, stays 0.
  if (changed > 0 && m_record->orientation != 0) m_record->orientation = 1;
  return changed;
}
