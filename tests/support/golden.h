// Comparing what was drawn with a golden PNG under tests/data/ (GK_TEST_DATA).
//
// The picture is compared channel by channel, exactly or within a tolerance per
// channel; alpha only when the picture says so. On a mismatch the drawing
// (<name>.actual.png) and a difference picture (<name>.diff.png: the differing pixels
// red on a dimmed copy of the drawing) are written to test-png/ in the working folder
// (the build folder under ctest), and the assertion names how many pixels differ and
// the first of them with both values. GK_UPDATE_GOLDEN=1 in the environment
// (re)writes the golden from the drawing instead; GK_WRITE_GOLDEN=1 writes only the
// goldens that are missing. Look at a written golden before committing it.
#pragma once

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/gdi/surface.h"

namespace gk::test {

// width x height pixels of four bytes, `top` the top row and `stride` the bytes from one
// row to the next (negative for bottom-up rows).
struct GoldenPicture {
  int width = 0;
  int height = 0;
  const uint8_t* top = nullptr;
  ptrdiff_t stride = 0;
  bool rgbaOrder = false;  // bytes red, green, blue, alpha; else blue, green, red, alpha
  bool withAlpha = false;  // compare (and write) the alpha channel too
};

// `golden` is relative to tests/data/; `tolerance` is the largest difference allowed
// per channel.
::testing::AssertionResult MatchesGolden(const GoldenPicture& picture, const std::string& golden, int tolerance = 0);
// A 32-bit surface of the drawing layer, without its alpha.
::testing::AssertionResult MatchesGolden(const gk::gdi::Surface& surface, const std::string& golden,
                                         int tolerance = 0);

}  // namespace gk::test
