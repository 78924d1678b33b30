/*
 * Collects typed characters as code points and tests whether a row's text begins with them,
 * folding case by code point. The caller adds a character first and then tries rows with Matches;
 * while nothing is typed, Matches accepts any text.
 */
#include "platform/controls/typeahead.h"

namespace gk::controls {
namespace {

// Small letters of Latin, Latin-1 and Cyrillic, enough for matching typed names.
char32_t Lower(char32_t c) {
  if (c >= 'A' && c <= 'Z') return c + 32;
  if (c >= 0xC0 && c <= 0xDE && c != 0xD7) return c + 0x20;
  if (c >= 0x400 && c <= 0x40F) return c + 0x50;
  if (c >= 0x410 && c <= 0x42F) return c + 0x20;
  return c;
}

// The code points of UTF-8 text (a broken sequence gives U+FFFD for its first byte).
std::u32string CodePoints(const std::string& text) {
  std::u32string out;
  for (size_t i = 0; i < text.size();) {
    const auto b = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length, 0xD0 for instance 2; a stray continuation byte gives 0 and
    // counts as broken.
    const size_t len = b < 0x80 ? 1 : (b >> 5) == 6 ? 2 : (b >> 4) == 14 ? 3 : (b >> 3) == 30 ? 4 : 0;
    bool ok = len > 0 && i + len <= text.size();
    char32_t c = len == 1 ? b : len == 2 ? (b & 0x1F) : len == 3 ? (b & 0x0F) : (b & 0x07);
    for (size_t k = 1; ok && k < len; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      ok = (next & 0xC0) == 0x80;
      c = (c << 6) | (next & 0x3F);
    }
    out.push_back(ok ? c : U'\uFFFD');
    // After a broken sequence only one byte is skipped, so a good character right behind it is
    // still read.
    i += ok ? len : 1;
  }
  return out;
}

}  // namespace

bool TypeAhead::Add(uint64_t ch, uint64_t now) {
  if (ch < 0x20 || ch == 0x7F || ch > 0x10FFFF) return false;
  // The gap is measured from the previous letter, not the first, so steady typing can extend one
  // search indefinitely.
  if (now - at_ > kTypeAheadMs) typed_.clear();
  at_ = now;
  typed_.push_back(static_cast<char32_t>(ch));
  return true;
}

bool TypeAhead::Matches(const std::string& text) const {
  const std::u32string points = CodePoints(text);
  if (points.size() < typed_.size()) return false;
  for (size_t i = 0; i < typed_.size(); ++i)
    if (Lower(points[i]) != Lower(typed_[i])) return false;
  return true;
}

}  // namespace gk::controls
