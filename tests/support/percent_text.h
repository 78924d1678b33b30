// Reading back texts written with %XX escapes (file URLs, trash records).
#pragma once

#include <string>

namespace gk::test {

// Every "%XX" becomes the byte it stands for; everything else stays.
std::string PercentDecoded(const std::string& text);

}  // namespace gk::test
