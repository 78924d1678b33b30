// Fuzz target: the JPEG section reader and the Exif parser over arbitrary bytes. Bytes
// that start like a JPEG file are read as sections (Exif and comment parsed, image data
// kept) and written back; any other bytes are parsed as an APP1's Exif block. Nothing
// may crash, overrun, loop forever or leak.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegSections.h"

namespace {

// Reads every byte of the thumbnail the parse found, so that a bad pointer is seen.
void TouchThumbnail(const CJpegSectionList& list) {
  const ExifRecord* r = list.GetRecord();
  if (r->thumbnailData == nullptr || r->thumbnailLength <= 0) return;
  volatile uint8_t sum = 0;
  for (int32_t i = 0; i < r->thumbnailLength; ++i) sum = sum + r->thumbnailData[i];
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size > 0xFFFF) return 0;
  try {
    CJpegSectionList list;
    if (size >= 2 && data[0] == 0xFF && data[1] == 0xD8) {
      CMemoryImageStream input(IMAGE_STREAM_READWRITE);
      input.Write(data, static_cast<DWORD>(size));
      input.Seek(0, IMAGE_SEEK_BEGIN);
      const bool read = list.Read(&input, kJpegReadExif | kJpegReadImageData);
      TouchThumbnail(list);
      if (read) {
        list.ResetOrientation();
        list.KeepExifAndComment();
        CMemoryImageStream output(IMAGE_STREAM_WRITE);
        list.Write(&output);
      }
    } else {
      // An exactly sized block, so that any read past it is seen.
      std::vector<uint8_t> block(data, data + size);
      block.shrink_to_fit();
      list.ParseExif(block.data(), static_cast<DWORD>(block.size() + 2));
      TouchThumbnail(list);
    }
  } catch (const CMException&) {
  }
  return 0;
}
