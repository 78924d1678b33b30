/*
 * Swaps the registry's home folder around each test.
 */
#include "tests/support/registry_home.h"

#include <stdlib.h>

#include "platform/registry/registry.h"
#include "tests/support/temp_folder.h"

namespace gk::test {

void RegistryHomeTest::SetUp() {
  home_ = MakeTempFolder(prefix_);
  ASSERT_FALSE(home_.empty()) << "cannot make a temporary folder";
  ::setenv("XDG_CONFIG_HOME", home_.c_str(), 1);
  // Dropped only after the variable is set, so stores opened from now on belong to the new folder.
  gk::registry::DropCachedStores();
}

void RegistryHomeTest::TearDown() {
  gk::registry::DropCachedStores();
  ::unsetenv("XDG_CONFIG_HOME");
  RemoveTempFolder(home_);
}

}  // namespace gk::test
