/*
 * Reads and writes whole files through binary streams, so line ends and zero bytes pass unchanged
 * and a file that cannot be opened reads as empty.
 */
#include "tests/support/file_bytes.h"

#include <fstream>
#include <iterator>
#include <sstream>

namespace gk::test {

Bytes ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

void WriteAll(const std::string& path, const Bytes& bytes) {
  // The unnamed stream is destroyed at the end of the statement, which closes the file before a
  // caller reads it back.
  std::ofstream(path, std::ios::binary)
      .write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

std::string ReadText(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

void WriteText(const std::string& path, const std::string& text) {
  std::ofstream(path, std::ios::binary) << text;
}

}  // namespace gk::test
