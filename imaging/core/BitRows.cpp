/*
 * Works on packed rows a whole byte at a time where it can, handling single bits or nibbles
 * separately at the ends. The clear and set entry points share one template that measures the run
 * against the row before it writes, while the copies and the nibble fill rely on the caller for
 * room. Bit copies between unaligned offsets go through a 16-bit window, and channel copies pick a
 * loop compiled for their pair of steps, with a general loop behind it.
 */
#include "imaging/core/BitRows.h"

#include <cstdint>
#include <cstring>

namespace {

// Shared by the clear and set runs: checks the run against the row and walks it as a
// head inside the first byte, whole bytes, and a tail inside the last byte.
template <bool Set>
int FillBitRun(BYTE* row, int bitOffset, int rowBytes, int count) {
  if (count <= 0 || bitOffset < 0) return 0;
  // The sum is widened to 64 bits so that a large offset plus count cannot wrap. Offset 3 with
  // count 10 needs (3 + 10 + 7) / 8 = 2 bytes.
  const int64_t needed = (static_cast<int64_t>(bitOffset) + count + 7) / 8;
  if (needed > rowBytes) return static_cast<int>(needed);
  // Tested after the size, so a null row with too small a rowBytes still answers the size the run
  // needs.
  if (row == nullptr) return 0;
  BYTE* p = row + bitOffset / 8;
  int bit = bitOffset % 8;
  int left = count;
  // Single bits up to the next byte boundary.
  if (bit != 0) {
    for (; bit < 8 && left > 0; ++bit, --left) {
      const BYTE mask = static_cast<BYTE>(0x80 >> bit);
      if (Set) *p |= mask; else *p &= static_cast<BYTE>(~mask);
    }
    // A run that ends inside this byte leaves p where it is, which is harmless because left is
    // then 0 and no later step writes.
    if (bit == 8) ++p;
  }
  if (left >= 8) {
    std::memset(p, Set ? 0xFF : 0x00, static_cast<size_t>(left / 8));
    p += left / 8;
    left %= 8;
  }
  if (left > 0) {
    // The remaining 1 to 7 bits are the high ones of the byte: 5 left gives 0xFF << 3, which is
    // 0xF8 after the cast.
    const BYTE mask = static_cast<BYTE>(0xFF << (8 - left));
    if (Set) *p |= mask; else *p &= static_cast<BYTE>(~mask);
  }
  return 0;
}

inline int GetBit(const BYTE* row, int64_t bit) { return (row[bit >> 3] >> (7 - (bit & 7))) & 1; }

inline void PutBit(BYTE* row, int64_t bit, int value) {
  const BYTE mask = static_cast<BYTE>(0x80 >> (bit & 7));
  BYTE& byte = row[bit >> 3];
  byte = static_cast<BYTE>(value != 0 ? (byte | mask) : (byte & ~mask));
}

}  // namespace

int ClearBitRun(BYTE* row, int bitOffset, int rowBytes, int count) {
  return FillBitRun<false>(row, bitOffset, rowBytes, count);
}

int SetBitRun(BYTE* row, int bitOffset, int rowBytes, int count) {
  return FillBitRun<true>(row, bitOffset, rowBytes, count);
}

void CopyBitRun(BYTE* destination, int destinationBitOffset, int, const BYTE* source, int sourceBitOffset, int,
                int count) {
  if (count <= 0 || destination == nullptr || source == nullptr) return;
  if (destinationBitOffset < 0 || sourceBitOffset < 0) return;
  destination += destinationBitOffset / 8;
  source += sourceBitOffset / 8;
  const int d = destinationBitOffset % 8;
  const int s = sourceBitOffset % 8;
  int done = 0;
  if (d == 0 && s == 0) {
    std::memmove(destination, source, static_cast<size_t>(count / 8));
    done = count / 8 * 8;
  } else if (count > 8) {
    // Groups of eight bits: each is assembled from two source bytes and written across
    // two destination bytes, keeping the destination bits around it.
    const int groups = (count - 1) / 8;
    // At least one bit stays out of the groups, so source[g + 1] is a byte the run reaches: 16
    // bits make one group and the last 8 go singly.
    for (int g = 0; g < groups; ++g) {
      const unsigned word = (unsigned{source[g]} << 8 | source[g + 1]) << s;
      const unsigned bits = (word >> 8) & 0xFF;
      // These are the bits that get replaced. With d = 3 the mask is 0x1FE0: five bits in the
      // first byte and three in the second.
      const unsigned keepMask = 0xFF00u >> d;  // the eight bits of the group, placed at d
      // With d = 0 the group fills destination[g] alone, so the next byte is neither read nor
      // written.
      unsigned pair = unsigned{destination[g]} << 8 | (d != 0 ? destination[g + 1] : 0u);
      pair = (pair & ~keepMask) | ((bits << 8) >> d);
      destination[g] = static_cast<BYTE>(pair >> 8);
      if (d != 0) destination[g + 1] = static_cast<BYTE>(pair);
    }
    done = groups * 8;
  }
  for (int i = done; i < count; ++i) PutBit(destination, d + i, GetBit(source, s + i));
}

void FillNibbles(int value, BYTE* row, int startNibble, int, int count) {
  if (row == nullptr || count <= 0) return;
  const BYTE nibble = static_cast<BYTE>(value & 0x0F);
  // Only the parity of startNibble counts: row must already point at the byte that holds the first
  // nibble.
  int position = startNibble & 1;
  BYTE* p = row;
  int left = count;
  if (position == 1) {
    *p = static_cast<BYTE>((*p & 0xF0) | nibble);
    ++p;
    --left;
  }
  if (left >= 2) {
    // Multiplying by 0x11 puts the nibble in both halves of the byte: 5 becomes 0x55.
    std::memset(p, nibble * 0x11, static_cast<size_t>(left / 2));
    p += left / 2;
    left %= 2;
  }
  if (left == 1) *p = static_cast<BYTE>((*p & 0x0F) | (nibble << 4));
}

namespace {

// The unrolled copy of one step pair.
template <int D, int S>
void CopyStepped(BYTE* d, const BYTE* s, int count) {
  int i = 0;
  for (; i + 4 <= count; i += 4, d += 4 * D, s += 4 * S) {
    d[0] = s[0];
    d[D] = s[S];
    d[2 * D] = s[2 * S];
    d[3 * D] = s[3 * S];
  }
  for (; i < count; ++i, d += D, s += S) *d = *s;
}

}  // namespace

void CopyChannel(BYTE* destination, int destinationStep, const BYTE* source, int sourceStep, int count) {
  if (count <= 0 || destination == nullptr || source == nullptr) return;
  const bool common = destinationStep >= 1 && destinationStep <= 4 && sourceStep >= 1 && sourceStep <= 4;
  // With both steps in 1 to 4 the key is unique for each pair. The 0 matches no case, so uncommon
  // steps, and pairs without a case such as 2 and 2, reach the general loop below.
  switch (common ? destinationStep * 8 + sourceStep : 0) {
    case 1 * 8 + 1: std::memmove(destination, source, static_cast<size_t>(count)); return;
    case 1 * 8 + 2: CopyStepped<1, 2>(destination, source, count); return;
    case 1 * 8 + 3: CopyStepped<1, 3>(destination, source, count); return;
    case 1 * 8 + 4: CopyStepped<1, 4>(destination, source, count); return;
    case 2 * 8 + 1: CopyStepped<2, 1>(destination, source, count); return;
    case 3 * 8 + 1: CopyStepped<3, 1>(destination, source, count); return;
    case 3 * 8 + 3: CopyStepped<3, 3>(destination, source, count); return;
    case 3 * 8 + 4: CopyStepped<3, 4>(destination, source, count); return;
    case 4 * 8 + 1: CopyStepped<4, 1>(destination, source, count); return;
    case 4 * 8 + 3: CopyStepped<4, 3>(destination, source, count); return;
    case 4 * 8 + 4: CopyStepped<4, 4>(destination, source, count); return;
    default: break;
  }
  for (int i = 0; i < count; ++i)
    destination[static_cast<ptrdiff_t>(i) * destinationStep] = source[static_cast<ptrdiff_t>(i) * sourceStep];
}
