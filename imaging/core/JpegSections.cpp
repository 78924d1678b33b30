// Reading and writing the section list; the Exif parser is in ExifReader.cpp.
#include "imaging/core/JpegSections.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

#include "imaging/core/ImageStream.h"

namespace {

// APP0, length 16, "JFIF", version 1.1, dots per inch, 300 x 300, no thumbnail.
constexpr BYTE kJfifHeader[18] = {0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                                  0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
constexpr int kMaxPaddingBytes = 7;

// The gaps are deliberate: 0xC4 (Huffman tables), 0xC8 (reserved) and 0xCC (arithmetic
// conditioning) lie in the same range but carry no picture size, so they must not reach
// ParseFrameHeader.
bool IsFrameMarker(int marker) {
  switch (marker) {
    case 0xC0: case 0xC1: case 0xC2: case 0xC3: case 0xC5: case 0xC6: case 0xC7:
    case 0xC9: case 0xCA: case 0xCB: case 0xCD: case 0xCE: case 0xCF:
      return true;
    default:
      return false;
  }
}

}  // namespace

// High byte first, whatever the machine's byte order: 0x01 0xE0 gives 256 + 224 = 480.
uint16_t ReadBigEndianWord(const BYTE* p) { return static_cast<uint16_t>((p[0] << 8) | p[1]); }

// A record passed in stays the caller's and must outlive the list. With null the list makes a
// zeroed one and frees it in the destructor.
CJpegSectionList::CJpegSectionList(ExifRecord* record) : m_record(record) {
  if (m_record == nullptr) {
    m_record = static_cast<ExifRecord*>(std::calloc(1, sizeof(ExifRecord)));
    if (m_record == nullptr) throw std::bad_alloc();
    m_ownsRecord = true;
  }
}

CJpegSectionList::~CJpegSectionList() {
  for (int i = 0; i < m_count; ++i) std::free(m_sections[i].data);
  if (m_ownsRecord) std::free(m_record);
}

void CJpegSectionList::SetMessage(const char* text) { std::snprintf(m_message, sizeof m_message, "%s", text); }

// Removes one section and closes the gap, so later sections move down one index and pointers to
// them go stale. If it held the Exif data, what depends on that is reset first; the thumbnail
// pointer is only dropped, not freed.
void CJpegSectionList::FreeSection(int index) {
  if (m_sections[index].data == m_exifData && m_exifData != nullptr) {
    m_exifData = nullptr;
    m_orientationCount = 0;
    if (m_record->thumbnailData != nullptr) {
      m_record->thumbnailData = nullptr;
      m_record->thumbnailLength = 0;
    }
  }
  std::free(m_sections[index].data);
  for (int i = index; i + 1 < m_count; ++i) m_sections[i] = m_sections[i + 1];
  --m_count;
  m_sections[m_count] = JpegSection{};
}

// Reads marker segments from the start of the picture up to the scan header, and with
// kJpegReadImageData also everything after it. On false or an exception the sections read so far
// stay in the list, and the destructor frees them.
bool CJpegSectionList::Read(CImageStream* stream, int flags) {
  if (stream->ReadByte() != 0xFF || stream->ReadByte() != kJpegSoi) return false;
  const bool parse = (flags & (kJpegReadExif | kJpegReadExifOnly)) != 0;
  for (;;) {
    if (m_count >= kMaxJpegSections) {
      SetMessage("Too many sections in jpg file");
      return false;
    }
    int marker = 0;
    int padding = 0;
    for (;;) {
      marker = stream->ReadByte();
      if (marker != 0xFF) break;
      // The 0xFF that introduces a marker is counted too, so six in a row are accepted and the
      // seventh ends the read.
      if (++padding >= kMaxPaddingBytes) {
        std::printf("too many padding bytes\n");
        return false;
      }
    }
    const int high = stream->ReadByte();
    const int low = stream->ReadByte();
    const DWORD length = static_cast<DWORD>((high << 8) | low);
    // The stored length counts its own two bytes, so 2 is an empty segment and anything less is
    // impossible.
    if (length < 2) {
      SetMessage("invalid marker");
      return false;
    }
    BYTE* data = static_cast<BYTE*>(std::malloc(length));
    if (data == nullptr) {
      SetMessage("Could not allocate memory");
      return false;
    }
    data[0] = static_cast<BYTE>(high);
    data[1] = static_cast<BYTE>(low);
    if (length > 2) {
      DWORD got = 0;
      try {
        got = stream->Read(data + 2, length - 2, false);
      } catch (...) {
        std::free(data);
        throw;
      }
      if (got != length - 2) {
        std::free(data);
        SetMessage("Premature end of file?");
        return false;
      }
    }
    // From here the list owns the buffer, so the returns below need not free it.
    const int index = m_count++;
    m_sections[index] = JpegSection{data, marker, length};

    bool keep = true;
    if (IsFrameMarker(marker)) {
      ParseFrameHeader(data, length, marker);
      // The size is already in the record, so an Exif-only read can let the segment go.
      keep = (flags & kJpegReadExifOnly) == 0;
    } else if (marker == kJpegEoi) {
      std::printf("No image in jpeg!\n");
      return false;
    } else if (marker == kJpegSos) {
      if (flags & kJpegReadExifOnly) FreeSection(index);
      if ((flags & kJpegReadImageData) == 0) return true;
      // The scan header may have taken the last slot, and the image data needs one more.
      if (m_count >= kMaxJpegSections) {
        SetMessage("Too many sections in jpg file");
        return false;
      }
      const DWORD here = stream->Seek(0, IMAGE_SEEK_CURRENT);
      const DWORD end = stream->Seek(0, IMAGE_SEEK_END);
      stream->Seek(static_cast<LONG>(here), IMAGE_SEEK_BEGIN);
      const DWORD rest = end > here ? end - here : 0;
      // malloc(0) may return null, which would be mistaken for lack of memory.
      BYTE* image = static_cast<BYTE*>(std::malloc(rest > 0 ? rest : 1));
      if (image == nullptr) {
        SetMessage("could not allocate data for entire image");
        return false;
      }
      DWORD got = 0;
      try {
        got = stream->Read(image, rest, false);
      } catch (...) {
        std::free(image);
        throw;
      }
      if (got != rest) {
        std::free(image);
        SetMessage("could not read the rest of the image");
        return false;
      }
      // This last entry has no marker or length of its own: it holds the raw bytes to the end of
      // the stream, including any end marker. FindSection and Write rely on it being last.
      m_sections[m_count++] = JpegSection{image, kJpegImageDataMarker, rest};
      return true;
    } else if (marker == kJpegApp0) {
      // JFIF headers are dropped in every mode; Write puts its fixed one in their place when
      // needed.
      keep = false;
    } else if (marker == kJpegApp1) {
      // Only the first APP1 that starts with "Exif" is kept; others, such as XMP packets, are
      // dropped. The minimum of 8 covers the length, the four letters and two more bytes.
      keep = parse && m_exifData == nullptr && length >= 8 && std::memcmp(data + 2, "Exif", 4) == 0;
      if (keep) {
        // A block that fails to parse still stays in the list; only exifFound tells the
        // difference.
        m_exifData = data;
        m_record->exifFound = ParseExif(data + 2, length) ? 1 : 0;
      }
    } else if (marker == kJpegCom) {
      keep = parse;
      // The first comment wins; later ones are neither kept nor copied to the record.
      for (int i = 0; i < index && keep; ++i) keep = m_sections[i].marker != kJpegCom;
      if (keep) ProcessComment(data, length);
    } else if (flags & kJpegReadExifOnly) {
      keep = false;
    }
    if (!keep) FreeSection(index);
  }
}

void CJpegSectionList::ParseFrameHeader(const BYTE* data, DWORD size, int marker) {
  // Length, precision, height, width and component count: 8 bytes.
  if (size < 8) return;
  m_record->height = ReadBigEndianWord(data + 3);
  m_record->width = ReadBigEndianWord(data + 5);
  m_record->isColor = data[7] == 3 ? 1 : 0;
  m_record->process = marker;
}

// Copies the text after the two length bytes, cut to fit the record with its closing zero. CR LF
// becomes LF, and bytes outside printable ASCII, except tab and newline, become '?': "A\r\nB" is
// stored as "A\nB".
void CJpegSectionList::ProcessComment(const BYTE* data, DWORD size) {
  constexpr DWORD kLimit = sizeof m_record->comment - 1;
  DWORD out = 0;
  for (DWORD i = 2; i < size && i < kLimit && out < kLimit; ++i) {
    const BYTE c = data[i];
    if (c == '\r' && i + 1 < size && data[i + 1] == '\n') continue;
    m_record->comment[out++] = (c >= 0x20 && c < 0x7F) || c == '\n' || c == '\t' ? static_cast<char>(c) : '?';
  }
  m_record->comment[out] = 0;
}

// Reduces the list to its first APP1 and first comment, in that order whatever their order in the
// file. The scan header goes too, so Write refuses the list afterwards.
void CJpegSectionList::KeepExifAndComment() {
  int app1 = -1;
  int com = -1;
  for (int i = 0; i < m_count; ++i) {
    if (m_sections[i].marker == kJpegApp1 && app1 < 0) app1 = i;
    if (m_sections[i].marker == kJpegCom && com < 0) com = i;
  }
  JpegSection kept[2];
  int keptCount = 0;
  if (app1 >= 0) kept[keptCount++] = m_sections[app1];
  if (com >= 0) kept[keptCount++] = m_sections[com];
  for (int i = 0; i < m_count; ++i) {
    if (i == app1 || i == com) continue;
    if (m_sections[i].data == m_exifData) {
      m_exifData = nullptr;
      m_orientationCount = 0;
    }
    std::free(m_sections[i].data);
  }
  // Clears the unused slots as well, so no pointer to freed data remains.
  for (int i = 0; i < kMaxJpegSections; ++i) m_sections[i] = i < keptCount ? kept[i] : JpegSection{};
  m_count = keptCount;
}

// Leaves out the last entry, which after a full read is the image data. The result points into the
// list's own array and holds only until sections are removed or moved.
JpegSection* CJpegSectionList::FindSection(int marker) {
  for (int i = 0; i + 1 < m_count; ++i)
    if (m_sections[i].marker == marker) return &m_sections[i];
  return nullptr;
}

// Needs a list read with kJpegReadImageData; a scan header found before the last entry is the sign
// of that. It also ensures at least two sections, so the accesses to the first and last below are
// valid.
bool CJpegSectionList::Write(CImageStream* stream) {
  if (FindSection(kJpegSos) == nullptr) {
    SetMessage("Can't write exif : didn't read all");
    return false;
  }
  stream->WriteByte(0xFF);
  stream->WriteByte(kJpegSoi);
  if (m_sections[0].marker != kJpegApp0 && m_sections[0].marker != kJpegApp1)
    stream->Write(kJfifHeader, sizeof kJfifHeader);
  for (int i = 0; i + 1 < m_count; ++i) {
    stream->WriteByte(0xFF);
    stream->WriteByte(static_cast<BYTE>(m_sections[i].marker));
    // The data begins with the segment's own length bytes, so only the marker has to be written
    // before it.
    stream->Write(m_sections[i].data, m_sections[i].size);
  }
  const JpegSection& last = m_sections[m_count - 1];
  if (last.size > 0) stream->Write(last.data, last.size);
  return true;
}

// Restores the stream position, so a decoder can start from the same place. The result of Read is
// ignored on purpose: Exif data found before a later failure still counts.
bool ReadJpegHeaderSections(CImageStream* stream, CJpegSectionList* list) {
  const DWORD position = stream->Seek(0, IMAGE_SEEK_CURRENT);
  list->Read(stream, kJpegReadExif);
  stream->Seek(static_cast<LONG>(position), IMAGE_SEEK_BEGIN);
  return list->GetRecord()->exifFound != 0;
}
