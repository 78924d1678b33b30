// Draws the caret of platform/user/caret.h: an inverted rectangle over the caret's
// window, put on and taken off as the caret state changes (blinks included), and taken
// off while that window paints (BeginPaint) and put back after (EndPaint), so painting
// never leaves a stale caret behind. Installing again puts it back in place of
// another handler.
#pragma once

namespace gk::controls {

void InstallCaretPainter();

}  // namespace gk::controls
