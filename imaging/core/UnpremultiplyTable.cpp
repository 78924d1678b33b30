#include "imaging/core/UnpremultiplyTable.h"

#include <algorithm>
#include <array>

namespace {

std::array<BYTE, 256 * 256> BuildUnpremultiplyTable() {
  std::array<BYTE, 256 * 256> table{};  // row 0 stays 0
  for (int a = 1; a < 256; ++a) {
    for (int v = 0; v < 256; ++v) {
      table[a * 256 + v] = static_cast<BYTE>(std::min(255, v * 255 / a));
    }
  }
  return table;
}

}  // namespace

const BYTE* GetUnpremultiplyTable() {
  // A function-local static: built once even when two threads ask first at once.
  static const std::array<BYTE, 256 * 256> table = BuildUnpremultiplyTable();
  return table.data();
}
