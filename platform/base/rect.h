// The rectangle functions and MulDiv of the window system.
// A rectangle includes its left and top edges and excludes its right and bottom ones;
// it is empty when right <= left or bottom <= top.
#pragma once

#include "platform/base/wintypes.h"

BOOL SetRect(LPRECT rc, int left, int top, int right, int bottom);
BOOL SetRectEmpty(LPRECT rc);
BOOL CopyRect(LPRECT dst, const RECT* src);
BOOL IsRectEmpty(const RECT* rc);
BOOL EqualRect(const RECT* a, const RECT* b);
// dst becomes the common part; an empty result is (0, 0, 0, 0) and answers FALSE.
BOOL IntersectRect(LPRECT dst, const RECT* a, const RECT* b);
// dst becomes the smallest rectangle holding both; empty inputs are ignored.
BOOL UnionRect(LPRECT dst, const RECT* a, const RECT* b);
BOOL OffsetRect(LPRECT rc, int dx, int dy);
BOOL InflateRect(LPRECT rc, int dx, int dy);
BOOL PtInRect(const RECT* rc, POINT pt);

// number * numerator / denominator in 64 bits, rounded half away from zero;
// -1 when the denominator is 0 or the result does not fit in 32 bits.
int MulDiv(int number, int numerator, int denominator);
