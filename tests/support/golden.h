// Comparing what was drawn with a golden picture under tests/data/golden/.
//
// The golden is an 8-bit RGB PNG. On a mismatch the drawn picture and a difference
// picture (red where a channel differs by more than the tolerance) are written to
// test-png/ in the working folder (the build folder under ctest). With
// GK_UPDATE_GOLDEN=1 the golden is (re)written from the drawing instead; look at it
// before committing it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/surface.h"

namespace gk::test {

// `name` is the file below tests/data/golden/; `tolerance` the largest difference
// allowed per channel.
::testing::AssertionResult MatchesGolden(const gk::gdi::Surface& surface, const std::string& name,
                                         int tolerance = 0);

}  // namespace gk::test
