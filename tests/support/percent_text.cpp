/*
 * Copies the text byte by byte, turning an escape into one byte.
 */
#include "tests/support/percent_text.h"

namespace gk::test {

std::string PercentDecoded(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '%' && i + 2 < text.size()) {
      out += static_cast<char>(std::stoi(text.substr(i + 1, 2), nullptr, 16));
      // In "a%20b" this skips "20"; the loop's own step then reaches 'b'.
      i += 2;
    } else {
      out += text[i];
    }
  }
  return out;
}

}  // namespace gk::test
