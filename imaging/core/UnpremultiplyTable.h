// The un-premultiply table shared by every row that turns premultiplied colour back into
// straight colour.
#pragma once

#include "platform/base/wintypes.h"

// 256 rows of 256 bytes indexed [alpha][value]: row 0 all 0, row 255 the identity, and
// for 1 <= a <= 254, U[a][v] = min(255, floor(v * 255 / a)). Built on first use (the
// library start-up builds it too) and never freed.
const BYTE* GetUnpremultiplyTable();
