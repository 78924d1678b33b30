/*
 * Escapes bytes for use in a URI and tells whether a text opens with a URL scheme, using ASCII
 * tests that ignore the locale.
 */
#include "platform/shell/uri.h"

namespace gk::shell {
namespace {

bool IsAlpha(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z'); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string PercentEncode(std::string_view text, std::string_view keep) {
  static const char kHex[] = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    // Unsigned, so the shift below stays within 0 to 15: byte 0xE9 becomes %E9.
    const auto c = static_cast<unsigned char>(ch);
    if (IsAlpha(ch) || IsDigit(ch) || ch == '-' || ch == '.' || ch == '_' || ch == '~' ||
        (ch != '\0' && keep.find(ch) != std::string_view::npos)) {
      out += ch;
    } else {
      out += '%';
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
  }
  return out;
}

bool HasUrlScheme(std::string_view text) {
  if (text.empty() || !IsAlpha(text[0])) return false;
  size_t i = 1;
  while (i < text.size() && (IsAlpha(text[i]) || IsDigit(text[i]) || text[i] == '+' || text[i] == '-' || text[i] == '.'))
    ++i;
  // At least two characters, so a drive path like "C:/x" is no URL.
  return i >= 2 && i < text.size() && text[i] == ':';
}

}  // namespace gk::shell
