// Comparing a window's picture on the headless presenter with a golden PNG under
// tests/data/ (see golden.h: the actual and a difference picture go to test-png/
// on a mismatch, GK_UPDATE_GOLDEN=1 rewrites the golden; look at it before committing).
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "platform/display/headlesspresenter.h"

namespace gk::test {

// The whole window (frame and caption included) as the presenter shows it; a window
// that is not shown fails. `name` is relative to tests/data/.
::testing::AssertionResult WindowMatchesGolden(const gk::display::HeadlessPresenter& presenter, HWND hwnd,
                                               const std::string& name, int tolerance = 0);

}  // namespace gk::test
