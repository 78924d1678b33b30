/*
 * Takes the window's current picture and passes it on to the golden comparison.
 */
#include "tests/support/window_golden.h"

#include "tests/support/golden.h"

namespace gk::test {

::testing::AssertionResult WindowMatchesGolden(const gk::display::HeadlessPresenter& presenter, HWND hwnd,
                                               const std::string& name, int tolerance) {
  gk::display::Picture picture = presenter.WindowPicture(hwnd);
  // Returns before MatchesGolden, so a hidden window can never rewrite a golden.
  if (!picture) return ::testing::AssertionFailure() << "the window is not shown";
  return MatchesGolden(picture.AsSurface(), name, tolerance);
}

}  // namespace gk::test
