/*
 * Checks that an HTML drawer can be constructed and destroyed.
 */
#include <gtest/gtest.h>

#include "controls/HtmlDrawer.h"

TEST(HtmlDrawerMarkup, Builds) { CHtmlDrawer drawer; }
