// Primitives on packed rows: runs of bits in 1-bit rows, runs of nibbles in 4-bit rows,
// and byte copies with a step on either side (one channel of a pixel row into another).
//
// Bit 0 of a 1-bit row is the most significant bit of its first byte; nibble 0 of a 4-bit
// row is the high nibble of its first byte. A count of 0 or less writes nothing. None of
// these keep state or report errors beyond the needed-size answer of the bit fills.
#pragma once

#include "platform/base/wintypes.h"

// Clear or set `count` bits of a 1-bit row from `bitOffset`. Gives 0 when done (or when
// there is nothing to do), or the row size the run needs, without writing, when that is
// more than `rowBytes`. A null row does nothing.
int ClearBitRun(BYTE* row, int bitOffset, int rowBytes, int count);
int SetBitRun(BYTE* row, int bitOffset, int rowBytes, int count);

// Copies `count` bits; bits of the destination bytes outside the run keep their values.
// The sizes are not consulted: the caller passes rows that hold the run.
void CopyBitRun(BYTE* destination, int destinationBitOffset, int destinationBytes, const BYTE* source,
                int sourceBitOffset, int sourceBytes, int count);

// Writes the low 4 bits of `value` into `count` nibbles from `startNibble` (0 the high,
// 1 the low nibble of the first byte). The row size is not consulted.
void FillNibbles(int value, BYTE* row, int startNibble, int rowBytes, int count);

// destination[i * destinationStep] = source[i * sourceStep] for i below count. Steps 1
// and 1 are a block move, so the two may overlap.
void CopyChannel(BYTE* destination, int destinationStep, const BYTE* source, int sourceStep, int count);
