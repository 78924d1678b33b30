// The GIF decoder: block structure, extensions and the variable-length LZW codes.
#include "imaging/core/GifReader.h"

#include <cstring>
#include <memory>
#include <new>

namespace {

constexpr int kGifTrailer = 0x3B;
constexpr int kGifImage = 0x2C;
constexpr int kGifExtension = 0x21;
constexpr int kLabelGraphicControl = 0xF9;
constexpr int kLabelComment = 0xFE;
constexpr int kLabelApplication = 0xFF;
constexpr int kApplicationBlockSize = 11;

// Two bytes, low byte first, whatever the host's byte order: 0x40 0x01 gives 320.
int Word(const BYTE* p) { return p[0] | (p[1] << 8); }

}  // namespace

// Serves bytes out of m_input and refills it only when it is used up. A fill shorter than the
// buffer marks the end, so the stream is not read again after it, while the bytes already fetched
// are still handed out before -1.
int CGifDecoder::ReadByte(CImageStream* stream) {
  if (m_inputPosition >= m_inputFill) {
    if (m_inputEnded) return -1;
    const DWORD got = stream->Read(m_input, kGifInputBufferSize, false);
    m_inputFill = static_cast<int>(got > static_cast<DWORD>(kGifInputBufferSize) ? kGifInputBufferSize : got);
    m_inputPosition = 0;
    if (m_inputFill < kGifInputBufferSize) m_inputEnded = true;
    if (m_inputFill == 0) return -1;
  }
  return m_input[m_inputPosition++];
}

bool CGifDecoder::ReadBytes(CImageStream* stream, BYTE* buffer, int count) {
  for (int i = 0; i < count; ++i) {
    const int b = ReadByte(stream);
    if (b < 0) return false;
    buffer[i] = static_cast<BYTE>(b);
  }
  return true;
}

// `entries` is 2 << (0 to 7), so at most 256 * 3 = 768 bytes arrive, exactly what m_colorTable
// holds. m_tableSize matters beyond the palette: Decode derives the pixel format from it.
bool CGifDecoder::ReadColorTable(CImageStream* stream, int entries) {
  if (!ReadBytes(stream, m_colorTable, entries * 3)) return false;
  m_tableSize = entries;
  m_haveTable = true;
  return true;
}

// The size is a single byte, so a 255-byte buffer suffices. A size of 0 is the terminator itself;
// callers must then not call SkipSubBlocks, which would take the data that follows for another
// block.
int CGifDecoder::ReadSubBlock(CImageStream* stream, BYTE* buffer) {
  const int size = ReadByte(stream);
  if (size < 0 || !ReadBytes(stream, buffer, size)) return -1;
  return size;
}

bool CGifDecoder::SkipSubBlocks(CImageStream* stream) {
  for (;;) {
    const int size = ReadByte(stream);
    if (size < 0) return false;
    if (size == 0) return true;
    for (int i = 0; i < size; ++i)
      if (ReadByte(stream) < 0) return false;
  }
}

// Each path that returns true has read the extension's terminator, so Decode continues at the next
// block. False ends Decode's loop.
bool CGifDecoder::ReadExtension(CImageStream* stream) {
  const int label = ReadByte(stream);
  if (label < 0) return false;
  BYTE block[255];
  int size = 0;
  switch (label) {
    case kLabelGraphicControl:
      size = ReadSubBlock(stream, block);
      if (size < 0) return false;
      if (size == 0) return true;  // that was the terminator
      // Only the bytes that came are copied; a block under four bytes leaves the others as they
      // were.
      std::memcpy(m_graphicControl, block, static_cast<size_t>(size < 4 ? size : 4));
      // Bits 2 to 4 hold the disposal: a first byte of 0x09 gives (9 >> 2) & 7 = 2.
      m_disposal = (m_graphicControl[0] >> 2) & 7;
      break;
    case kLabelComment:
      size = ReadSubBlock(stream, block);
      if (size < 0) return false;
      std::memcpy(m_comment, block, static_cast<size_t>(size));
      // At most 255 characters were copied into 256, so the zero fits. Only the first sub-block is
      // kept; further ones are skipped below.
      m_comment[size] = '\0';
      if (size == 0) return true;
      break;
    case kLabelApplication: {
      if (ReadByte(stream) != kApplicationBlockSize) return false;
      BYTE identifier[kApplicationBlockSize];
      if (!ReadBytes(stream, identifier, kApplicationBlockSize)) return false;
      size = ReadSubBlock(stream, block);
      if (size < 0) return false;
      if (size == 0) return true;
      // The count follows one leading byte: 01 05 00 gives 5. Shorter blocks leave the count
      // alone.
      if (size > 2) m_loopCount = Word(block + 1);
      break;
    }
    default:
      break;
  }
  return SkipSubBlocks(stream);
}

// For a minimum size of 8 the clear code is 256, the end code 257, the first free slot 258, and
// codes start at 9 bits with a slot limit of 512. An empty bit buffer and m_blockLeft 0 make
// ReadCode begin with a sub-block size byte.
void CGifDecoder::InitLzw(int minimumCodeSize) {
  m_codeSize = minimumCodeSize + 1;
  m_slotLimit = 1 << (minimumCodeSize + 1);
  m_clearCode = 1 << minimumCodeSize;
  m_endCode = m_clearCode + 1;
  m_firstFree = m_nextSlot = m_clearCode + 2;
  m_bitBuffer = 0;
  m_bitsLeft = 0;
  m_blockLeft = 0;
  m_blockPosition = 0;
  std::memset(m_prefix, 0, sizeof m_prefix);
  std::memset(m_suffix, 0, sizeof m_suffix);
  std::memset(m_stack, 0, sizeof m_stack);
}

// Codes are packed lowest bit first and may straddle bytes and sub-blocks, so bits gather in
// m_bitBuffer until one code is complete. With codes of at most 12 bits, no more than 11 + 8 = 19
// bits are ever held.
int CGifDecoder::ReadCode(CImageStream* stream) {
  while (m_bitsLeft < m_codeSize) {
    if (m_blockLeft == 0) {
      const int size = ReadByte(stream);
      if (size < 0) return size;
      // The block terminator inside the codes: the data is over.
      if (size == 0) return m_endCode;
      if (!ReadBytes(stream, m_block, size)) return -1;
      m_blockLeft = size;
      m_blockPosition = 0;
    }
    m_bitBuffer |= static_cast<uint32_t>(m_block[m_blockPosition++]) << m_bitsLeft;
    m_bitsLeft += 8;
    --m_blockLeft;
  }
  // With 9-bit codes the bytes 0x00 0x03 make 0x0300: the code is 0x100 (256), and 7 bits with the
  // value 1 stay for the next code.
  const int code = static_cast<int>(m_bitBuffer & ((1u << m_codeSize) - 1));
  m_bitBuffer >>= m_codeSize;
  m_bitsLeft -= m_codeSize;
  return code;
}

// Packs one index per byte into the image's depth inside `row` itself, then stores it at
// m_currentRow. Writing in place works because the packed position never passes the pixel being
// read. The row's contents are spoiled afterwards, so the caller must refill it from the start.
int CGifDecoder::PutRow(CRasterImage* image, BYTE* row, int width) {
  const int bits = image->GetBitsPerPixel();
  if (bits == 4) {
    for (int i = 0; i < width; ++i) {
      // Indices 3 and 10 become 0x3A: the even pixel takes the high half and overwrites the old
      // byte, the odd one is merged in.
      const BYTE v = row[i] & 0x0F;
      if ((i & 1) == 0) row[i >> 1] = static_cast<BYTE>(v << 4);
      else row[i >> 1] |= v;
    }
  } else if (bits == 1) {
    for (int i = 0; i < width; ++i) {
      const BYTE v = row[i] & 1;
      // The target byte still holds an unpacked index that was read earlier, so it is cleared
      // before its first bit goes in.
      if ((i & 7) == 0) row[i >> 3] = 0;
      row[i >> 3] |= static_cast<BYTE>(v << (7 - (i & 7)));
    }
  }
  const size_t bytes = (static_cast<size_t>(bits) * static_cast<size_t>(width) + 7) / 8;

  if (m_interlaced) {
    // Four passes: rows 0, 8, 16, ...; 4, 12, ...; 2, 6, ...; 1, 3, ...
    if (m_pass >= 4 || m_currentRow >= m_imageHeight) return 0;
    BYTE* target = nullptr;
    // A row that cannot be reached is dropped, but the position still moves on, so later rows land
    // where they belong.
    if (image->GetRow(&target, m_currentRow) == 0) {
      std::memcpy(target, row, bytes);
      image->ReleaseRow(m_currentRow);
    }
    m_currentRow += m_rowStep;
    // A loop rather than a single step, because low pictures have no rows in some passes: at
    // height 3, row 0 is followed by 8, then 4, then 2. The step stays 8 for the second pass and
    // halves to 4 and 2 for the third and fourth.
    while (m_currentRow >= m_imageHeight && m_pass < 4) {
      ++m_pass;
      if (m_pass >= 2) m_rowStep /= 2;
      m_currentRow = m_rowStep / 2;
    }
    return 0;
  }
  // Rows past the last one are dropped.
  if (m_currentRow >= m_imageHeight) return 0;
  BYTE* target = nullptr;
  if (image->GetRow(&target, m_currentRow) == 0) {
    std::memcpy(target, row, bytes);
    image->ReleaseRow(m_currentRow);
  }
  ++m_currentRow;
  return 0;
}

// Each code stands for a string held as a chain: m_suffix has its last byte, m_prefix the code of
// the rest. Walking the chain yields the bytes backwards, so they go onto m_stack and `drain` pops
// them into the line. A negative result means no code size, one outside 2 to 9, or no memory for
// the line.
int16_t CGifDecoder::DecodeLzw(CImageStream* stream, CRasterImage* image, int width, int* badCodes) {
  *badCodes = 0;
  const int minimumCodeSize = ReadByte(stream);
  if (minimumCodeSize < 0) return static_cast<int16_t>(minimumCodeSize);
  if (minimumCodeSize < 2 || minimumCodeSize > 9) return -20;
  InitLzw(minimumCodeSize);
  std::unique_ptr<BYTE[]> line(new (std::nothrow) BYTE[static_cast<size_t>(width) + 1]);
  if (!line) return -10;

  int filled = 0;
  int status = 0;
  // Moves `depth` stacked bytes (last pushed first) into the line, storing full rows.
  auto drain = [&](int depth) {
    while (depth > 0) {
      line[filled++] = m_stack[--depth];
      if (filled == width) {
        filled = 0;
        const int stored = PutRow(image, line.get(), width);
        if (stored < 0) return stored;
      }
    }
    return 0;
  };

  int oldCode = -1;  // none yet: the first code is a plain colour, as after a clear
  int firstChar = 0;
  for (;;) {
    int c = ReadCode(stream);
    if (c < 0 || c == m_endCode) break;
    if (c == m_clearCode || oldCode < 0) {
      if (c == m_clearCode) {
        m_codeSize = minimumCodeSize + 1;
        m_slotLimit = 1 << (minimumCodeSize + 1);
        // Moving m_nextSlot back empties the table without erasing it: in sound data a slot is
        // looked up only after it has been filled again.
        m_nextSlot = m_firstFree;
        do {
          c = ReadCode(stream);
        } while (c == m_clearCode);
        if (c < 0 || c == m_endCode) break;
      }
      // Right after a reset only plain colours are defined, so a code past them has nothing to
      // refer to and becomes index 0.
      if (c >= m_nextSlot) c = 0;
      oldCode = firstChar = c;
      m_stack[0] = static_cast<BYTE>(c);
      status = drain(1);
      if (status < 0) break;
      continue;
    }

    int code = c;
    int depth = 0;
    // A code equal to m_nextSlot names the entry about to be made: the previous string plus its
    // own first byte. With minimum size 2 (first free slot 6), the codes 4, 1, 6 give 1, then 1 1.
    // Higher codes are counted as bad but decoded the same way.
    if (code >= m_nextSlot) {
      if (code > m_nextSlot) ++*badCodes;
      code = oldCode;
      m_stack[depth++] = static_cast<BYTE>(firstChar);
    }
    // Damaged tables can chain in a circle: the stack bounds the walk.
    while (code >= m_firstFree && depth < kGifTableSize) {
      m_stack[depth++] = m_suffix[code];
      code = m_prefix[code];
    }
    // The push below needs a free stack entry, so a walk that filled the stack ends the decoding.
    if (depth >= kGifTableSize) {
      ++*badCodes;
      break;
    }
    m_stack[depth++] = static_cast<BYTE>(code);
    // `code` is now the first byte of the current string; appended to the previous string it forms
    // the new entry. Once all 4096 slots are taken the table stays frozen until a clear code.
    if (m_nextSlot < m_slotLimit) {
      m_suffix[m_nextSlot] = static_cast<BYTE>(code);
      firstChar = code;
      m_prefix[m_nextSlot++] = static_cast<uint16_t>(oldCode);
      oldCode = c;
    }
    // The width grows as soon as the last slot is filled: after slot 511 the next code is read
    // with 10 bits and the limit is 1024. At 12 bits it stops.
    if (m_nextSlot >= m_slotLimit && m_codeSize < kGifMaxCodeBits) {
      m_slotLimit <<= 1;
      ++m_codeSize;
    }
    status = drain(depth);
    if (status < 0) break;
  }

  if (status >= 0 && filled > 0) {
    std::memset(line.get() + filled, 0, static_cast<size_t>(width - filled));
    status = PutRow(image, line.get(), width);
  }
  image->FlushRows();
  return static_cast<int16_t>(status < 0 ? status : 0);
}

// Walks the blocks until the first picture that fits, the trailer or the end of the data. `image`
// is not touched before such a picture's descriptor and any local colour table have been read.
bool CGifDecoder::Decode(CProgressTracker* /*progress*/, CImageStream* stream, CRasterImage* image) {
  if (stream == nullptr || image == nullptr) return false;
  stream->Open(IMAGE_STREAM_READ);
  bool found = false;
  if (!ReadBytes(stream, m_header, sizeof m_header) || std::memcmp(m_header, "GIF8", 4) != 0) {
    stream->Close();
    return false;
  }
  const int screenWidth = Word(m_header + 6);
  const int screenHeight = Word(m_header + 8);
  const int screenPacked = m_header[10];
  // Set even when no global table follows, since it also decides the pixel format of a picture
  // without a local table.
  m_tableSize = 2 << (screenPacked & 7);
  if ((screenPacked & 0x80) != 0 && !ReadColorTable(stream, m_tableSize)) {
    stream->Close();
    return false;
  }

  bool expecting = true;
  for (;;) {
    const int b = ReadByte(stream);
    if (b < 0) break;
    if (b == 0) {
      expecting = true;
      continue;
    }
    // After an unknown block byte everything is ignored until a zero, the value that ends a chain
    // of sub-blocks.
    if (!expecting) continue;  // unknown data, skipped up to the next zero byte
    if (b == kGifTrailer) break;
    if (b == kGifExtension) {
      if (!ReadExtension(stream)) break;
      continue;
    }
    if (b != kGifImage) {
      expecting = false;
      continue;
    }

    BYTE descriptor[9];
    if (!ReadBytes(stream, descriptor, sizeof descriptor)) break;
    m_left = Word(descriptor);
    m_top = Word(descriptor + 2);
    m_width = Word(descriptor + 4);
    m_height = Word(descriptor + 6);
    m_packed = descriptor[8];
    const int localEntries = 2 << (m_packed & 7);
    const bool fits = m_width > 0 && m_height > 0 && m_left + m_width <= screenWidth &&
                      m_top + m_height <= screenHeight;
    if (!fits) {
      // Passed over: its colour table and data are skipped block by block.
      if ((m_packed & 0x80) != 0 && !ReadBytes(stream, m_colorTable, localEntries * 3)) break;
      // The single byte is the LZW code size, which stands before the sub-blocks and belongs to
      // none of them.
      if (ReadByte(stream) < 0 || !SkipSubBlocks(stream)) break;
      continue;
    }
    // A local table takes the place of the global one, size included, so the format below follows
    // it.
    if ((m_packed & 0x80) != 0 && !ReadColorTable(stream, localEntries)) break;

    // 2 entries give 1 bit, 4 to 16 give 4 bits, 32 to 256 give 8 bits; PutRow packs to the depth
    // chosen here.
    const int format = m_tableSize <= 2 ? PF_INDEX1 : (m_tableSize <= 16 ? PF_INDEX4 : PF_INDEX8);
    // A fresh picture: nothing of an earlier one may show where the data falls short.
    image->Reset();
    CErrorResult created = image->Create(m_width, m_height, format);
    // The stream is closed before the throw, which LoadGifFile turns into a result.
    if (created != 0) {
      stream->Close();
      created.ThrowIfFailed();
    }
    found = true;
    if (m_haveTable) {
      RGBQUAD palette[256];
      // The file stores red, green, blue; RGBQUAD starts with blue, hence the reversed indices.
      for (int i = 0; i < m_tableSize; ++i)
        palette[i] = RGBQUAD{m_colorTable[3 * i + 2], m_colorTable[3 * i + 1], m_colorTable[3 * i], 0};
      image->SetPalette(palette, m_tableSize);
    }
    m_interlaced = (m_packed & 0x40) != 0;
    m_currentRow = 0;
    m_rowStep = 8;
    m_pass = 0;
    m_imageHeight = m_height;
    int badCodes = 0;
    DecodeLzw(stream, image, m_width, &badCodes);
    break;  // only the first picture is read
  }
  stream->Close();
  return found;
}

CErrorResult LoadGifFile(CProgressTracker* progress, const char* fileName, CRasterImage* image) {
  try {
    CFileImageStream stream(fileName);
    // The decoder carries its buffers and tables inside itself, more than 32,000 bytes, so it is
    // put on the heap instead of the stack.
    auto decoder = std::make_unique<CGifDecoder>();
    if (!decoder->Decode(progress, &stream, image)) return CErrorResult(ME_GIF_DECODE);
    return CErrorResult();
  } catch (const CMException& e) {
    return CErrorResult(e);
  } catch (const std::bad_alloc&) {
    return CErrorResult(ME_OUT_OF_MEMORY);
  }
}
