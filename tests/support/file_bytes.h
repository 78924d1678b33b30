// Whole files as bytes or text, for tests that make fixtures and read results back.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gk::test {

using Bytes = std::vector<uint8_t>;

// The file's bytes; empty when it cannot be read.
Bytes ReadAll(const std::string& path);
// Replaces the file with `bytes` (nothing is reported; tests check by reading back).
void WriteAll(const std::string& path, const Bytes& bytes);

// The same for text, byte for byte.
std::string ReadText(const std::string& path);
void WriteText(const std::string& path, const std::string& text);

}  // namespace gk::test
