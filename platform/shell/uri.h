// Small helpers for the addresses the shell hands to other programs: escaping
// bytes as %XX and recognising a URL by its scheme.
#pragma once

#include <string>
#include <string_view>

namespace gk::shell {

// Every byte outside the unreserved set (letters, digits, "-._~") and `keep` is
// written as %XX with upper-case digits.
std::string PercentEncode(std::string_view text, std::string_view keep);

// True when `text` starts with a URL scheme of at least two characters ("http:",
// "mailto:", "file:"): a letter, then letters, digits, '+', '-' or '.', then ':'.
bool HasUrlScheme(std::string_view text);

}  // namespace gk::shell
