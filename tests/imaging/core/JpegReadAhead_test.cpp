// The decoder refills its buffer with several stream reads at once: a read failure is
// answered only when libjpeg needs bytes past the ones that came in before it, so a
// file that is whole before the failing part still decodes, and one that is cut by it
// fails with the stream's code.
#include <gtest/gtest.h>

#include <vector>

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/PixelFormat.h"
#include "imaging/core/RasterImage.h"

namespace {

// A memory stream whose reads fail once they would pass `limit` bytes.
class FailingReadStream : public CMemoryImageStream {
 public:
  explicit FailingReadStream(DWORD limit) : m_limit(limit) {}
  void Open(int mode) override {
    CMemoryImageStream::Open(mode);
    m_read = 0;
  }
  DWORD Read(void* buffer, DWORD count, bool exact) override {
    if (m_read + count > m_limit) throw CMException(ME_FILE_READ);
    const DWORD got = CMemoryImageStream::Read(buffer, count, exact);
    m_read += got;
    return got;
  }

 private:
  DWORD m_limit;
  DWORD m_read = 0;
};

// A JPEG of a noisy 300 x 200 picture (tens of kilobytes: several refills).
std::vector<BYTE> EncodedPicture() {
  CRasterImage image;
  EXPECT_TRUE(image.Create(300, 200, PF_RGB24) == 0);
  uint32_t state = 3;
  for (int y = 0; y < 200; ++y) {
    BYTE* row = image.GetBits() + static_cast<ptrdiff_t>(y) * image.GetStride();
    for (int i = 0; i < 900; ++i) {
      state = state * 1664525u + 1013904223u;
      row[i] = static_cast<BYTE>(state >> 24);
    }
  }
  CMemoryImageStream memory;
  CJpegSaveOptions options;
  options.quality = 95;
  EXPECT_EQ(WriteJpeg(nullptr, &memory, &image, &options).GetCode(), 0);
  memory.Open(IMAGE_STREAM_READ);
  std::vector<BYTE> bytes(memory.GetSize());
  memory.Read(bytes.data(), static_cast<DWORD>(bytes.size()), true);
  memory.Close();
  return bytes;
}

int DecodeFrom(const std::vector<BYTE>& bytes, DWORD limit, CRasterImage* image) {
  FailingReadStream stream(limit);
  stream.Open(IMAGE_STREAM_WRITE);
  stream.Write(bytes.data(), static_cast<DWORD>(bytes.size()));
  stream.Close();
  return ReadJpeg(nullptr, &stream, image).GetCode();
}

TEST(JpegReadAhead, ReadFailuresCountOnlyWhereTheDecoderNeedsTheBytes) {
  std::vector<BYTE> jpeg = EncodedPicture();
  ASSERT_GT(jpeg.size(), 3 * kJpegStreamBufferSize);
  const DWORD size = static_cast<DWORD>(jpeg.size());
  // The whole file in reads of 4096 bytes, then 100 KB of trailing bytes whose reads fail.
  const DWORD whole = (size + kJpegStreamBufferSize - 1) / kJpegStreamBufferSize * kJpegStreamBufferSize;
  std::vector<BYTE> padded = jpeg;
  padded.resize(size + 100000, 0);
  CRasterImage image;
  EXPECT_EQ(DecodeFrom(padded, whole, &image), 0);
  EXPECT_EQ(image.GetWidth(), 300);

  // A failure inside the scan data, and at the very first read.
  for (DWORD limit : {size / 2, DWORD{0}}) {
    CRasterImage cut;
    EXPECT_EQ(DecodeFrom(jpeg, limit, &cut), ME_FILE_READ) << limit;
  }
}

}  // namespace
