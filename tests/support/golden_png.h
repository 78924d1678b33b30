// Exact comparison of a drawn surface with a golden PNG under tests/data/.
//
// On a mismatch the drawing and a difference picture (mismatching pixels red on a
// dimmed copy of the golden) are written to test-png/ in the working folder, and
// the assertion names how many pixels differ and the first of them. With
// GK_UPDATE_GOLDEN=1 in the environment the golden is written from the drawing
// instead (look at it before committing it).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/gdi/surface.h"

namespace gk::test {

// `golden` is relative to tests/data/ (GK_TEST_DATA).
::testing::AssertionResult MatchesGolden(const gk::gdi::Surface& surface, const std::string& golden);

}  // namespace gk::test
