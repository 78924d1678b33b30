// For test programs whose pictures are drawn in the classic system colours (3-D
// edges, frame controls, DrawState): including this header puts the classic look in
// place before the first test runs, whatever the look of the machine is.
#pragma once

#include <gtest/gtest.h>

#include "platform/gdi/look.h"

namespace gk::test {

class ClassicLookEnvironment : public ::testing::Environment {
 public:
  void SetUp() override { gk::gdi::SetActiveLook(gk::gdi::Look::kClassic); }
};

inline ::testing::Environment* const kClassicLookEnvironment =
    ::testing::AddGlobalTestEnvironment(new ClassicLookEnvironment);

}  // namespace gk::test
