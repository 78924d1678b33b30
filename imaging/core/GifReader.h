// GIF files: the first picture that lies within the logical screen, read by a decoder
// of our own into a 1-, 4- or 8-bit indexed image with the picture's colour table.
//
// The extension blocks are read (graphic control, comment, loop count) but not
// applied: the result is one opaque indexed picture; a transparent index shows its
// palette colour. Pictures that do not fit the screen, and empty ones, are passed
// over.
//
// Damage inside the compressed data (a bad code size, codes that refer to nothing,
// data that ends early) does not fail the load: the image keeps what was decoded and
// the rest stays index 0. A file without the "GIF8" signature, without a picture that
// fits before the trailer or the end, or with a broken extension block gives 304.
//
// Limits: codes of at most kGifMaxCodeBits bits, a decoding stack of kGifTableSize
// entries; rows past the picture's height and past the fourth interlace pass are
// dropped.
#pragma once

#include <cstdint>

#include "platform/afx/errorresult.h"
#include "imaging/core/ImageStream.h"
#include "imaging/core/ProgressTracker.h"
#include "imaging/core/RasterImage.h"

constexpr int kGifMaxCodeBits = 12;
constexpr int kGifTableSize = 1 << kGifMaxCodeBits;
constexpr int kGifInputBufferSize = 0x3FFF;

// Reads the file's first fitting picture into `image`. The progress tracker is not
// used. Every failure comes back as the result.
CErrorResult LoadGifFile(CProgressTracker* progress, const char* fileName, CRasterImage* image);

// One decoder per load.
class CGifDecoder {
 public:
  CGifDecoder() = default;
  CGifDecoder(const CGifDecoder&) = delete;
  CGifDecoder& operator=(const CGifDecoder&) = delete;

  // Opens and closes the stream; true when a picture was found and created. An image
  // that cannot be created (size, memory) is thrown as its CMException.
  bool Decode(CProgressTracker* progress, CImageStream* stream, CRasterImage* image);

  // What the extension blocks said.
  int GetDisposal() const { return m_disposal; }
  const BYTE* GetGraphicControl() const { return m_graphicControl; }
  int GetLoopCount() const { return m_loopCount; }
  const char* GetComment() const { return m_comment; }

 private:
  bool ReadExtension(CImageStream* stream);
  // A sub-block into `buffer` (255 bytes); its size, or -1 when the data ends.
  int ReadSubBlock(CImageStream* stream, BYTE* buffer);
  bool SkipSubBlocks(CImageStream* stream);
  bool ReadBytes(CImageStream* stream, BYTE* buffer, int count);
  // The next byte, or -1 at the end of the data.
  int ReadByte(CImageStream* stream);
  bool ReadColorTable(CImageStream* stream, int entries);
  void InitLzw(int minimumCodeSize);
  int ReadCode(CImageStream* stream);
  int16_t DecodeLzw(CImageStream* stream, CRasterImage* image, int width, int* badCodes);
  int PutRow(CRasterImage* image, BYTE* row, int width);

  BYTE m_header[13] = {};
  BYTE m_colorTable[256 * 3] = {};
  int m_tableSize = 0;
  bool m_haveTable = false;

  int m_left = 0, m_top = 0, m_width = 0, m_height = 0, m_packed = 0;

  BYTE m_graphicControl[4] = {};
  int m_disposal = 0;
  char m_comment[256] = {};
  int m_loopCount = 0;

  BYTE m_input[kGifInputBufferSize] = {};
  int m_inputFill = 0;
  int m_inputPosition = 0;
  bool m_inputEnded = false;

  int m_codeSize = 0;
  int m_clearCode = 0;
  int m_endCode = 0;
  int m_nextSlot = 0;
  int m_slotLimit = 0;
  int m_firstFree = 0;
  uint16_t m_prefix[kGifTableSize] = {};
  BYTE m_suffix[kGifTableSize] = {};
  BYTE m_stack[kGifTableSize] = {};
  uint32_t m_bitBuffer = 0;
  int m_bitsLeft = 0;
  int m_blockLeft = 0;
  int m_blockPosition = 0;
  BYTE m_block[255] = {};

  bool m_interlaced = false;
  int m_currentRow = 0;
  int m_rowStep = 8;
  int m_pass = 0;
  int m_imageHeight = 0;
};
