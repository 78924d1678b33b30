// Sets the vector switch for the life of the object, so a test can run the plain and
// the vector forms of a row loop and restore what was there.
//
// Header only, and only for the imaging tests: it calls into the imaging library,
// which the other test programs do not link.
#pragma once

#include "imaging/core/LibraryTables.h"

namespace gk::test {

class VectorSwitch {
 public:
  explicit VectorSwitch(int value) : m_saved(SetMmxSwitch(value)) {}
  ~VectorSwitch() { SetMmxSwitch(m_saved); }
  VectorSwitch(const VectorSwitch&) = delete;
  VectorSwitch& operator=(const VectorSwitch&) = delete;

 private:
  int m_saved;
};

}  // namespace gk::test
