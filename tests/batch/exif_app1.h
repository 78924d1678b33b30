// Builds a minimal Exif APP1 section (little-endian TIFF block) for test and benchmark
// pictures: an optional camera model, an optional date of capture and an optional
// JPEG thumbnail, and splices it into a JPEG file after its SOI marker.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace gk::test {

inline std::vector<uint8_t> BuildExifApp1(const std::string& model, const std::string& dateTaken,
                                          const std::vector<uint8_t>& thumbnail) {
  std::vector<uint8_t> tiff;
  auto word = [&](uint32_t v) { tiff.push_back(v & 0xFF), tiff.push_back((v >> 8) & 0xFF); };
  auto dword = [&](uint32_t v) { word(v & 0xFFFF), word(v >> 16); };
  struct Entry { uint16_t tag, type; uint32_t count; std::vector<uint8_t> data; };
  auto text = [](const std::string& s) { std::vector<uint8_t> d(s.begin(), s.end()); d.push_back(0); return d; };
  std::vector<Entry> ifd0, exif, ifd1;
  if (!model.empty()) ifd0.push_back({0x0110, 2, static_cast<uint32_t>(model.size() + 1), text(model)});
  if (!dateTaken.empty()) exif.push_back({0x9003, 2, static_cast<uint32_t>(dateTaken.size() + 1), text(dateTaken)});
  // Offsets: header 8, then IFD0, Exif IFD, IFD1, then the values and the thumbnail.
  auto ifdSize = [](size_t n) { return static_cast<uint32_t>(2 + 12 * n + 4); };
  const uint32_t ifd0At = 8;
  const size_t ifd0Count = ifd0.size() + 1;  // + the Exif IFD link
  const uint32_t exifAt = ifd0At + ifdSize(ifd0Count);
  const uint32_t ifd1At = exifAt + ifdSize(exif.size());
  const size_t ifd1Count = thumbnail.empty() ? 0 : 2;
  const uint32_t dataAt = ifd1At + (ifd1Count != 0 ? ifdSize(ifd1Count) : 0);
  std::vector<uint8_t> values;
  auto writeIfd = [&](std::vector<Entry>& entries, uint32_t next, const Entry* extraLink) {
    word(static_cast<uint32_t>(entries.size() + (extraLink != nullptr ? 1 : 0)));
    for (Entry& e : entries) {
      word(e.tag), word(e.type), dword(e.count);
      if (e.data.size() <= 4) {
        e.data.resize(4, 0);
        tiff.insert(tiff.end(), e.data.begin(), e.data.end());
      } else {
        dword(dataAt + static_cast<uint32_t>(values.size()));
        values.insert(values.end(), e.data.begin(), e.data.end());
      }
    }
    if (extraLink != nullptr) word(extraLink->tag), word(extraLink->type), dword(1), dword(extraLink->count);
    dword(next);
  };
  tiff = {'I', 'I', 42, 0, 8, 0, 0, 0};
  const Entry exifLink{0x8769, 4, exifAt, {}};
  writeIfd(ifd0, ifd1Count != 0 ? ifd1At : 0, &exifLink);
  writeIfd(exif, 0, nullptr);
  if (ifd1Count != 0) {
    const uint32_t thumbAt = dataAt + static_cast<uint32_t>(values.size());  // after the texts
    values.insert(values.end(), thumbnail.begin(), thumbnail.end());
    word(2);
    word(0x0201), word(4), dword(1), dword(thumbAt);
    word(0x0202), word(4), dword(1), dword(static_cast<uint32_t>(thumbnail.size()));
    dword(0);
  }
  tiff.insert(tiff.end(), values.begin(), values.end());
  std::vector<uint8_t> app1 = {0xFF, 0xE1, 0, 0, 'E', 'x', 'i', 'f', 0, 0};
  app1.insert(app1.end(), tiff.begin(), tiff.end());
  const size_t length = app1.size() - 2;
  app1[2] = static_cast<uint8_t>(length >> 8);
  app1[3] = static_cast<uint8_t>(length & 0xFF);
  return app1;
}

// `jpeg` with `app1` after its SOI marker.
inline std::vector<uint8_t> InsertAfterSoi(const std::vector<uint8_t>& jpeg, const std::vector<uint8_t>& app1) {
  std::vector<uint8_t> out(jpeg.begin(), jpeg.begin() + 2);
  out.insert(out.end(), app1.begin(), app1.end());
  out.insert(out.end(), jpeg.begin() + 2, jpeg.end());
  return out;
}

}  // namespace gk::test
