// JPEG sections, the Exif record and the lossless transformation: Exif fields equal
// exiftool's, hand-made blocks (looping, overflowing, damaged) are parsed or refused
// safely, the section limit and the JFIF header behave, and every transformation's
// pixels equal jpegtran's while the Exif block and the comment survive.
#include "imaging/core/JpegSections.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "imaging/core/ImageStream.h"
#include "imaging/core/JpegCodec.h"
#include "imaging/core/JpegTransform.h"
#include "imaging/core/RasterImage.h"
#include "tests/imaging/core/JpegTestSupport.h"

using namespace jpegtest;

namespace {

// --- a small builder of TIFF-structured Exif blocks -----------------------------------

struct Entry {
  // The first four fields are written in this order and make up the 12 bytes of a TIFF directory
  // entry: tag, format, count, then a 4-byte value or offset.
  uint16_t tag;
  uint16_t format;
  // Counts components, not bytes: one rational has count 1 but takes 8 bytes. Directory() never
  // checks it against the value, so a test can forge it.
  uint32_t count;
  // Directory() chooses the place by size: 4 bytes or fewer are stored inside the entry, longer
  // values go behind the directory and the entry holds their offset.
  Bytes value;  // raw bytes (already in the block's order); up to 4 go inline
  // Instead of `value`: a 32-bit offset to store (links, forged pointers).
  int64_t offset = -1;
};

// Stands for an offset the caller can't know yet. Directory() swaps it for the directory's own
// position, so the value can't be used as a literal link.
constexpr uint32_t kSelf = 0xFFFFFFFFu;  // a next-directory link to the directory itself

// Builds the block front to back in one byte vector. Offsets count from the byte-order mark, so
// they equal indices into bytes_. A link to a directory written later is first stored as a
// placeholder and then set with Patch().
class Tiff {
 public:
  explicit Tiff(bool big) : big_(big) {
    bytes_ = big ? Bytes{'M', 'M', 0, 42} : Bytes{'I', 'I', 42, 0};
    // The header's last field is the offset of the first directory. It is 8, the header's own
    // size, so the first Directory() call must directly follow construction.
    Put32(8);
  }
  Bytes Short(uint16_t v) const { return big_ ? Bytes{uint8_t(v >> 8), uint8_t(v)} : Bytes{uint8_t(v), uint8_t(v >> 8)}; }
  Bytes Long(uint32_t v) const {
    return big_ ? Bytes{uint8_t(v >> 24), uint8_t(v >> 16), uint8_t(v >> 8), uint8_t(v)}
                : Bytes{uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
  }
  Bytes Rational(uint32_t n, uint32_t d) const {
    Bytes b = Long(n);
    const Bytes e = Long(d);
    b.insert(b.end(), e.begin(), e.end());
    return b;
  }
  static Bytes Text(const std::string& s) { return Bytes(s.begin(), s.end()); }

  // Appends a directory (the first one is at offset 8) and its values; answers its offset.
  uint32_t Directory(const std::vector<Entry>& entries, uint32_t next = 0) {
    // Taken before anything is appended, so that it is the directory's own offset, both for the
    // result and for a self-link.
    const uint32_t at = static_cast<uint32_t>(bytes_.size());
    // Where the out-of-line values start: after the 2-byte count, the 12-byte entries and the
    // 4-byte next link. One entry at offset 8 gives 8 + 2 + 12 + 4 = 26.
    uint32_t data = at + 2 + 12 * static_cast<uint32_t>(entries.size()) + 4;
    Bytes tail;
    Put(Short(static_cast<uint16_t>(entries.size())));
    for (const Entry& e : entries) {
      Put(Short(e.tag));
      Put(Short(e.format));
      Put(Long(e.count));
      // Zero is a real offset here, which lets tests write 0 as a placeholder and patch it later.
      // Only the default of -1 selects `value`. The field is 64 bits wide so that 0xFFFFFFF8 stays
      // positive.
      if (e.offset >= 0) {
        Put(Long(static_cast<uint32_t>(e.offset)));
      } else if (e.value.size() <= 4) {
        Bytes v = e.value;
        // Padding goes behind the value because TIFF left-justifies short values in both byte
        // orders: a big-endian short 2 becomes 00 02 00 00.
        v.resize(4, 0);
        Put(v);
      } else {
        // The tail is written after the entries, so each offset is the start of the data area plus
        // what earlier values have already put into the tail.
        Put(Long(data + static_cast<uint32_t>(tail.size())));
        tail.insert(tail.end(), e.value.begin(), e.value.end());
      }
    }
    Put(Long(next == kSelf ? at : next));
    Put(tail);
    return at;
  }
  // Rewrites a 32-bit value at `at` (to link directories written later).
  void Patch(uint32_t at, uint32_t value) {
    const Bytes v = Long(value);
    // Overwrites four existing bytes and never grows the block, so offsets handed out earlier stay
    // valid. `at` must leave room for four bytes.
    std::copy(v.begin(), v.end(), bytes_.begin() + at);
  }
  uint32_t Size() const { return static_cast<uint32_t>(bytes_.size()); }
  // The APP1 section's data after its length bytes.
  Bytes App1Data() const {
    // These six bytes come before the TIFF header and are not counted in its offsets. A test that
    // edits the finished data has to add 6 to a block offset.
    Bytes b = {'E', 'x', 'i', 'f', 0, 0};
    b.insert(b.end(), bytes_.begin(), bytes_.end());
    return b;
  }

 private:
  void Put(const Bytes& b) { bytes_.insert(bytes_.end(), b.begin(), b.end()); }
  void Put32(uint32_t v) { Put(Long(v)); }
  bool big_;
  Bytes bytes_;
};

// Parses an APP1's data from an exactly sized heap block, so that the sanitizers see
// any read past it.
struct Parsed {
  bool ok;
  ExifRecord record;
  std::string message;
};

// Copies everything the tests look at out of the section list, because both the list and the
// parsed bytes die when this function returns.
Parsed ParseBlock(const Bytes& app1) {
  std::vector<BYTE> exact(app1.begin(), app1.end());
  exact.shrink_to_fit();
  CJpegSectionList list;
  Parsed p;
  // The length passed is the one a JPEG section stores, which counts its own two bytes, hence the
  // + 2 although the data starts after them.
  p.ok = list.ParseExif(exact.data(), static_cast<DWORD>(exact.size() + 2));
  p.record = *list.GetRecord();
  // Cleared so that no test can follow it once the buffer is gone. The thumbnail length stays and
  // can still be checked.
  p.record.thumbnailData = nullptr;  // points into `exact`
  p.message = list.GetMessage();
  return p;
}

// The value of a key in exiftool's -j output, without quotes.
std::string JsonValue(const std::string& json, const std::string& key) {
  // The quotes and colon are part of the search text, so "Make" doesn't match inside a longer key.
  // The first match wins.
  const std::string needle = "\"" + key + "\": ";
  const size_t at = json.find(needle);
  if (at == std::string::npos) return "";
  size_t from = at + needle.size();
  // A string ends at the next quote, a number at the next comma or line end: `"ISO": 200,` gives
  // 200.
  if (json[from] == '"') return json.substr(from + 1, json.find('"', from + 1) - from - 1);
  return json.substr(from, json.find_first_of(",\n", from) - from);
}

// Sections of a JPEG file: marker and the bytes after the length, up to the scan.
struct RawSection {
  int marker;
  Bytes data;
};

// Expects a well-formed file: the stored lengths are used as they are to find the next marker.
std::vector<RawSection> Sections(const Bytes& file) {
  std::vector<RawSection> out;
  // Skips the two bytes of the start-of-image marker, which has no length field.
  size_t at = 2;
  while (at + 4 <= file.size() && file[at] == 0xFF) {
    const int marker = file[at + 1];
    // Big-endian, and it includes its own two bytes but not the marker. The data therefore runs
    // from at + 4 to at + 2 + length, where the next marker begins.
    const size_t length = static_cast<size_t>(file[at + 2] << 8 | file[at + 3]);
    out.push_back({marker, Bytes(file.begin() + static_cast<std::ptrdiff_t>(at + 4),
                                 file.begin() + static_cast<std::ptrdiff_t>(at + 2 + length))});
    // The scan header is kept as the last section. Entropy-coded data follows it, which isn't
    // divided into marker and length.
    if (marker == kJpegSos) break;
    at += 2 + length;
  }
  return out;
}

// `file` with extra sections inserted right after its start of image.
Bytes WithSections(const Bytes& file, const std::vector<RawSection>& extra) {
  Bytes out(file.begin(), file.begin() + 2);
  for (const RawSection& s : extra) {
    // Has to fit in 16 bits, so an extra section may carry at most 65533 bytes.
    const size_t length = s.data.size() + 2;
    out.insert(out.end(), {0xFF, static_cast<uint8_t>(s.marker), uint8_t(length >> 8), uint8_t(length)});
    out.insert(out.end(), s.data.begin(), s.data.end());
  }
  // The file's own sections, its JFIF header among them, now come after the extra ones. The tests
  // on section order and on the section limit rely on this.
  out.insert(out.end(), file.begin() + 2, file.end());
  return out;
}

// --- hand-made blocks -------------------------------------------------------------------

TEST(ExifBlocks, FieldsOfHandMadeBlocksInBothByteOrders) {
  for (bool big : {false, true}) {
    Tiff t(big);
    // The values must be encoded by the same builder that writes the directory, otherwise their
    // byte order would differ from the block's. The comment's string is given its length of 16
    // because the 8-byte "ASCII" prefix contains zero bytes.
    std::vector<Entry> exifEntries = {
        {0x8827, 3, 1, t.Short(2)},                // ISO 2 -> 400
        {0x9201, 10, 1, t.Rational(8, 1)},         // shutter speed 8 -> 1/256 s
        {0x9202, 5, 1, t.Rational(4, 1)},          // aperture 4 -> f/4
        {0x9286, 7, 16, Tiff::Text(std::string("ASCII\0\0\0Hello   ", 16))},
        {0xA002, 4, 1, t.Long(4000)},
        {0xA20E, 5, 1, t.Rational(2000, 1)},
        {0xA210, 3, 1, t.Short(3)},                // centimetres
        {0x9209, 3, 1, t.Short(0x18)},             // flash did not fire
    };
    // Orientation 9 lies outside 1 to 8. It has to leave a message and an orientation of 0 while
    // the rest of the block is still read.
    const uint32_t ifd0 = t.Directory({{0x010F, 2, 6, Tiff::Text(std::string("Maker\0", 6))},
                                       {0x0112, 3, 1, t.Short(9)},
                                       {0x0128, 3, 1, t.Short(3)},
                                       {0x8769, 4, 1, {}, 0}});
    const uint32_t exif = t.Directory(exifEntries);
    // Fills in the placeholder of the fourth entry: past the 2-byte count and three entries, then
    // 8 bytes to the value field. With ifd0 at 8 that is 8 + 2 + 36 + 8 = 54.
    t.Patch(ifd0 + 2 + 3 * 12 + 8, exif);
    const Parsed p = ParseBlock(t.App1Data());
    ASSERT_TRUE(p.ok) << p.message;
    EXPECT_STREQ(p.record.make, "Maker");
    EXPECT_EQ(p.record.orientation, 0);
    EXPECT_EQ(p.message, "Undefined rotation value");
    EXPECT_EQ(p.record.isoEquivalent, 400);
    EXPECT_FLOAT_EQ(p.record.exposureTime, 1.0f / 256);
    EXPECT_FLOAT_EQ(p.record.fNumber, 4.0f);
    EXPECT_STREQ(p.record.comment, "Hello");
    EXPECT_EQ(p.record.resolutionUnit, 0.3937007784843445f);
    // Pixels times inches per unit, divided by pixels per unit: 4000 * 0.3937 / 2000 is about
    // 0.787 inches.
    EXPECT_FLOAT_EQ(p.record.sensorWidth, 4000 * 0.3937007784843445f / 2000);
    EXPECT_EQ(p.record.flashUsed, 0);
  }
}

TEST(ExifBlocks, SingleTagCases) {
  // Used only to encode the values. Each case is written into a builder of its own below, which
  // must have the same byte order.
  Tiff t(false);
  // Lambdas without captures convert to plain function pointers, so one table can compare fields
  // of different types as doubles. The ISO rows show both sides of a rule: 49 is multiplied by
  // 200, 100 is kept. A value of 0xFFFFFFFF is held to the largest int.
  struct NumberCase {
    const char* name;
    Entry entry;
    double (*field)(const ExifRecord&);
    double expected;
  } cases[] = {
      {"ISO 100", {0x8827, 3, 1, t.Short(100)}, [](const ExifRecord& r) { return double(r.isoEquivalent); }, 100},
      {"ISO 49", {0x8827, 3, 1, t.Short(49)}, [](const ExifRecord& r) { return double(r.isoEquivalent); }, 9800},
      {"orientation 8", {0x0112, 3, 1, t.Short(8)}, [](const ExifRecord& r) { return double(r.orientation); }, 8},
      {"flash fired", {0x9209, 3, 1, t.Short(0x19)}, [](const ExifRecord& r) { return double(r.flashUsed); }, 1},
      {"unit 2", {0x0128, 3, 1, t.Short(2)}, [](const ExifRecord& r) { return double(r.resolutionUnit); }, 1},
      {"unit 7 kept", {0x0128, 3, 1, t.Short(7)}, [](const ExifRecord& r) { return double(r.resolutionUnit); }, 0},
      {"rational over zero", {0x829A, 5, 1, t.Rational(5, 0)},
       [](const ExifRecord& r) { return double(r.exposureTime); }, 0},
      {"signed bias", {0x9204, 10, 1, t.Rational(static_cast<uint32_t>(-2), 3)},
       [](const ExifRecord& r) { return double(r.exposureBias); }, -2.0 / 3},
      {"huge ISO", {0x8827, 4, 1, t.Long(0xFFFFFFFF)}, [](const ExifRecord& r) { return double(r.isoEquivalent); },
       2147483647.0},
  };
  for (const NumberCase& c : cases) {
    Tiff b(false);
    b.Directory({c.entry});
    const Parsed p = ParseBlock(b.App1Data());
    EXPECT_TRUE(p.ok) << c.name;
    EXPECT_NEAR(c.field(p.record), c.expected, 1e-6) << c.name;
  }
  // A comment without the ASCII prefix loses only its trailing blanks.
  Tiff b(false);
  // The model has 60 characters and no terminator, so the parser must both shorten it and end the
  // string itself.
  b.Directory({{0x9286, 7, 14, Tiff::Text("Plain text    ")}, {0x0110, 2, 60, Tiff::Text(std::string(60, 'M'))}});
  const Parsed p = ParseBlock(b.App1Data());
  EXPECT_STREQ(p.record.comment, "Plain text");
  EXPECT_EQ(std::string(p.record.model), std::string(39, 'M'));  // cut to the field
}

TEST(ExifBlocks, DamagedLoopingAndOverflowingBlocksAreRefusedOrEndSafely) {
  struct Case {
    const char* name;
    Bytes block;  // APP1 data
    bool ok;
    const char* message;
  };
  // Loops and unusable thumbnails still count as success with an empty message, while broken
  // structure is refused with a specific one. The blocks that loop would hang the test if the
  // parser followed links without a bound.
  std::vector<Case> cases;
  auto add = [&](const char* name, const Tiff& t, bool ok, const char* message) {
    cases.push_back({name, t.App1Data(), ok, message});
  };
  {
    Tiff t(false);
    t.Directory({{0x0112, 3, 1, t.Short(3)}}, kSelf);
    add("next link to itself", t, true, "");
  }
  {
    Tiff t(true);
    const uint32_t ifd0 = t.Directory({{0x8769, 4, 1, {}, 0}});
    const uint32_t sub = t.Directory({{0xA005, 4, 1, {}, ifd0}, {0x8769, 4, 1, {}, 0}}, ifd0);
    // The sub-directory's offset is known only after it is written. It then points to the first
    // directory by an entry and by its next link, and its second entry is patched to point to
    // itself.
    t.Patch(ifd0 + 2 + 8, sub);
    t.Patch(sub + 2 + 12 + 8, sub);
    add("sub-directories linking back", t, true, "");
  }
  {
    Tiff t(false);
    const uint32_t a = t.Directory({{0x0112, 3, 1, t.Short(1)}});
    const uint32_t b = t.Directory({{0x0112, 3, 1, t.Short(1)}}, a);
    // The next link of a one-entry directory sits after the count and the entry, here at 8 + 2 +
    // 12 = 22. It receives b, which already links back to a.
    t.Patch(a + 2 + 12, b);
    add("two directories linking each other", t, true, "");
  }
  {
    Tiff t(false);
    t.Directory({{0x0112, 3, 1, t.Short(1)}});
    Bytes block = t.App1Data();
    // The entry count is the first field of the directory: 6 bytes of Exif prefix plus 8 of TIFF
    // header.
    block[6 + 8] = 0xFF, block[6 + 9] = 0xFF;  // 65535 entries
    cases.push_back({"entry count beyond the block", block, false, "Illegally sized directory"});
  }
  {
    Tiff t(false);
    // 0xFFFFFFF8 + 16 is 8 in 32-bit arithmetic, so a bounds check on the sum alone would accept
    // the pointer.
    t.Directory({{0x010F, 2, 16, {}, 0xFFFFFFF8}});
    add("offset that wraps in 32 bits", t, false, "Illegal pointer offset value in EXIF.");
  }
  {
    Tiff t(false);
    // A rational takes 8 bytes, and 0x40000000 * 8 is 0 in 32 bits. The offset 8 itself is valid,
    // so only the size gives the entry away.
    t.Directory({{0x829A, 5, 0x40000000, {}, 8}});
    add("byte count that wraps in 32 bits", t, false, "Illegal pointer offset value in EXIF.");
  }
  {
    Tiff t(false);
    t.Directory({{0x0112, 13, 1, t.Short(1)}});
    add("format 13", t, false, "Illegal format code in EXIF dir");
  }
  {
    Tiff t(false);
    t.Directory({{0x0112, 3, 1, t.Short(1)}}, 0x7FFFFFF0);
    add("next link beyond the block", t, false, "Illegal subdirectory link");
  }
  {
    Tiff t(false);
    t.Directory({{0x8769, 4, 1, {}, 0xFFFFFF00}});
    add("sub-directory beyond the block", t, false, "Illegal subdirectory link");
  }
  {
    Tiff t(false);
    // Start and length add up to 0x10 after wrapping. The thumbnail has to be dropped without
    // refusing the block, which the length check in the loop below confirms.
    t.Directory({{0x0201, 4, 1, t.Long(0xFFFFFFF0)}, {0x0202, 4, 1, t.Long(0x20)}});
    add("thumbnail that wraps", t, true, "");
  }
  {
    Tiff t(false);
    t.Directory({{0x0112, 5, 0, {}}, {0x829A, 12, 0, {}}});
    Bytes block = t.App1Data();
    // Removes the next link, so nothing may be read behind the last entry. With a count of 0 there
    // is no component to read either, and the orientation comes out as 0, which is reported as
    // undefined.
    block.resize(block.size() - 4);  // the block ends with the last entry
    cases.push_back({"values without components at the very end", block, true, "Undefined rotation value"});
  }
  {
    Tiff t(false);
    const double huge = 1e300;
    Bytes value(sizeof huge);
    // Copies the host's byte order, which agrees with the block's "II" on a little-endian machine.
    // Converting 1e300 straight to an integer type is undefined in C++, so the parser has to limit
    // the range first.
    std::memcpy(value.data(), &huge, sizeof huge);
    t.Directory({{0x0201, 12, 1, value}, {0x0202, 12, 1, value}, {0xA002, 12, 1, value}});
    add("offsets far beyond any number", t, true, "");
  }
  // Ends inside the TIFF header: 9 bytes where prefix and header need 14. The blocks after it are
  // complete up to the one field that each gets wrong.
  cases.push_back({"short header", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42}, false, "Incorrect Exif header"});
  cases.push_back({"bad alignment", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'M', 42, 0, 8, 0, 0, 0, 0, 0}, false,
                   "Invalid Exif alignment marker."});
  cases.push_back({"not 42", Bytes{'E', 'x', 'i', 'f', 0, 0, 'M', 'M', 0, 43, 0, 0, 0, 8, 0, 0}, false,
                   "Invalid Exif start (1)"});
  cases.push_back({"directory past the end", Bytes{'E', 'x', 'i', 'f', 0, 0, 'I', 'I', 42, 0, 8, 0, 0, 0, 1}, false,
                   "Illegally sized directory"});
  for (const Case& c : cases) {
    const Parsed p = ParseBlock(c.block);
    EXPECT_EQ(p.ok, c.ok) << c.name;
    EXPECT_EQ(p.message, c.message) << c.name;
    EXPECT_EQ(p.record.thumbnailLength, 0) << c.name;
  }
}

TEST(JpegSectionList, CommentIsCleanedAndFrameHeaderChecked) {
  CJpegSectionList list;
  // The two length bytes claim 20, but only 12 bytes are passed, and the text must end with those.
  // A carriage return before a line feed is dropped, a lone one becomes '?', as do the control
  // byte and the non-ASCII byte, while the tab stays.
  const Bytes com = {0, 20, 'a', '\r', '\n', 'b', 0x01, '\t', 'c', '\r', 'd', 0xC3};
  list.ProcessComment(com.data(), static_cast<DWORD>(com.size()));
  EXPECT_STREQ(list.GetRecord()->comment, "a\nb?\tc?d?");
  // Length, 8-bit precision, height, width, then the number of components. Height comes before
  // width, so the different values would reveal a swap.
  const Bytes frame = {0, 11, 8, 0x01, 0x02, 0x03, 0x04, 3};
  list.ParseFrameHeader(frame.data(), 5, 0xC0);  // too short: ignored
  EXPECT_EQ(list.GetRecord()->width, 0);
  list.ParseFrameHeader(frame.data(), static_cast<DWORD>(frame.size()), 0xC2);
  EXPECT_EQ(list.GetRecord()->height, 0x0102);
  EXPECT_EQ(list.GetRecord()->width, 0x0304);
  EXPECT_EQ(list.GetRecord()->isColor, 1);
  EXPECT_EQ(list.GetRecord()->process, 0xC2);
}

// --- files ---------------------------------------------------------------------------------

class JpegSectionFiles : public TempFolder {
 protected:
  void SetUp() override {
    // Comes first because the paths used below need the temporary folder.
    TempFolder::SetUp();
    if (!HaveTool("cjpeg") || !HaveTool("djpeg") || !HaveTool("jpegtran"))
      GTEST_SKIP() << "libjpeg-turbo-progs is not installed";
    // 37 x 29: partial blocks on both edges.
    Pnm p{37, 29, 3, {}};
    // Position and channel both enter the value, so a flip, a turn or swapped channels change the
    // pixels.
    for (int y = 0; y < p.height; ++y)
      for (int x = 0; x < p.width; ++x)
        for (int c = 0; c < 3; ++c) p.pixels.push_back(static_cast<uint8_t>((x * 7 + y * 3 + c * 80) % 256));
    WriteAll(Path("src.ppm"), PnmFile(p));
    Shell("cjpeg src.ppm > plain.jpg");
  }
  // A camera-like file: Exif block with orientation 6 and a thumbnail, and a comment.
  std::string CameraFile(const std::string& name, const std::string& byteOrder = "Big-endian",
                         bool comment = true) {
    // Needs exiftool, which SetUp() doesn't check, so callers test for it first. The thumbnail is
    // a copy of the plain picture, made before exiftool embeds it.
    Shell((comment ? "wrjpgcom -comment 'hi there' plain.jpg > " : "cp plain.jpg ") + name +
          " && cp plain.jpg thumb.jpg && exiftool -q "
          "-overwrite_original -ExifByteOrder=" + byteOrder +
          " -Orientation#=6 -Make=TestMake '-Model=Test Model X' '-DateTimeOriginal=2024:05:06 07:08:09' -ISO=200 "
          "-ExposureTime=0.004 -FNumber=5.6 -XResolution=72 -YResolution=300 -ResolutionUnit=inches "
          "'-UserComment=hello world' -FocalLength=35 -EXIF:Flash#=1 '-ThumbnailImage<=thumb.jpg' " + name);
    return Path(name);
  }
  bool ReadFile(const std::string& path, CJpegSectionList* list, int flags) {
    CFileImageStream stream(path.c_str());
    stream.Open(IMAGE_STREAM_READ);
    const bool ok = list->Read(&stream, flags);
    stream.Close();
    return ok;
  }
};

TEST_F(JpegSectionFiles, ExifFieldsEqualExiftool) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  for (const char* order : {"Big-endian", "Little-endian"}) {
    // Without a comment section: its text would take the user comment's place.
    const std::string path = CameraFile("camera.jpg", order, false);
    Bytes json;
    // -n prints numbers instead of descriptions, so that orientation and flash can be compared
    // with the record's values.
    Shell("exiftool -n -j camera.jpg", &json);
    const std::string j(json.begin(), json.end());
    CJpegSectionList list;
    CFileImageStream stream(path.c_str());
    stream.Open(IMAGE_STREAM_READ);
    ASSERT_TRUE(ReadJpegHeaderSections(&stream, &list)) << list.GetMessage();
    // Reading the headers must leave the stream at its start, ready for a decoder to use.
    EXPECT_EQ(stream.Seek(0, IMAGE_SEEK_CURRENT), 0u);
    stream.Close();
    const ExifRecord& r = *list.GetRecord();
    EXPECT_EQ(std::to_string(r.orientation), JsonValue(j, "Orientation"));
    EXPECT_EQ(std::string(r.make), JsonValue(j, "Make"));
    EXPECT_EQ(std::string(r.model), JsonValue(j, "Model"));
    EXPECT_EQ(std::string(r.dateTaken), JsonValue(j, "DateTimeOriginal"));
    EXPECT_EQ(std::string(r.version), JsonValue(j, "ExifVersion"));
    EXPECT_EQ(std::to_string(r.isoEquivalent), JsonValue(j, "ISO"));
    EXPECT_FLOAT_EQ(r.exposureTime, std::stof(JsonValue(j, "ExposureTime")));
    EXPECT_FLOAT_EQ(r.fNumber, std::stof(JsonValue(j, "FNumber")));
    EXPECT_FLOAT_EQ(r.focalLength, std::stof(JsonValue(j, "FocalLength")));
    EXPECT_FLOAT_EQ(r.xResolution, std::stof(JsonValue(j, "XResolution")));
    EXPECT_FLOAT_EQ(r.yResolution, std::stof(JsonValue(j, "YResolution")));
    EXPECT_EQ(JsonValue(j, "ResolutionUnit"), "2");
    EXPECT_EQ(r.resolutionUnit, 1.0f);
    // Only the low three bits are compared, as the record keeps just whether the flash fired and
    // drops the mode bits above.
    EXPECT_EQ(r.flashUsed, std::stoi(JsonValue(j, "Flash")) & 7 ? 1 : 0);
    EXPECT_EQ(std::string(r.comment), JsonValue(j, "UserComment"));
    EXPECT_EQ(r.width, std::stoi(JsonValue(j, "ImageWidth")));
    EXPECT_EQ(r.height, std::stoi(JsonValue(j, "ImageHeight")));
    EXPECT_EQ(r.isColor, 1);
    EXPECT_EQ(r.process, 0xC0);
    EXPECT_EQ(std::to_string(r.thumbnailLength), JsonValue(j, "ThumbnailLength"));
    Bytes thumbnail;
    Shell("exiftool -b -ThumbnailImage camera.jpg", &thumbnail);
    ASSERT_NE(r.thumbnailData, nullptr);
    // The stream is already closed, so the thumbnail has to come from memory. `list` must still be
    // alive here.
    EXPECT_TRUE(Bytes(r.thumbnailData, r.thumbnailData + r.thumbnailLength) == thumbnail);
  }
}

TEST_F(JpegSectionFiles, SectionLimitAndWritingBack) {
  const Bytes plain = ReadAll(Path("plain.jpg"));
  int kept = 0;  // sections the list keeps up to and including the scan header
  // The list doesn't store the JFIF header, so that section takes no place and is left out of the
  // count.
  for (const RawSection& s : Sections(plain)) kept += s.marker != kJpegApp0 ? 1 : 0;
  const RawSection app2{0xE2, Bytes(10, 0x55)};
  struct Case {
    int extra;
    int flags;
    bool ok;
  } cases[] = {{kMaxJpegSections - kept, kJpegReadExif, true},
               {kMaxJpegSections - kept, kJpegReadExif | kJpegReadImageData, false},
               {kMaxJpegSections - kept + 1, kJpegReadExif, false},
               {kMaxJpegSections - kept - 1, kJpegReadExif | kJpegReadImageData, true}};
  for (const Case& c : cases) {
    WriteAll(Path("many.jpg"), WithSections(plain, std::vector<RawSection>(static_cast<size_t>(c.extra), app2)));
    CJpegSectionList list;
    EXPECT_EQ(ReadFile(Path("many.jpg"), &list, c.flags), c.ok) << c.extra;
    EXPECT_EQ(std::string(list.GetMessage()), c.ok ? "" : "Too many sections in jpg file") << c.extra;
  }

  // A list whose first section is a comment is written behind a JFIF header, and the
  // file decodes as before.
  const std::string first = "first";
  WriteAll(Path("commented.jpg"), WithSections(plain, {RawSection{kJpegCom, Bytes(first.begin(), first.end())}}));
  CJpegSectionList list;
  ASSERT_TRUE(ReadFile(Path("commented.jpg"), &list, kJpegReadExif | kJpegReadImageData));
  EXPECT_EQ(list.GetSection(0).marker, kJpegCom);
  EXPECT_STREQ(list.GetRecord()->comment, "first");
  CMemoryImageStream out(IMAGE_STREAM_WRITE);
  ASSERT_TRUE(list.Write(&out));
  // The memory stream keeps its bytes when closed, and is opened again in read mode to get them
  // back.
  out.Close();
  out.Open(IMAGE_STREAM_READ);
  Bytes written(out.GetSize());
  out.Read(written.data(), static_cast<DWORD>(written.size()), true);
  // Start of image, then an APP0 of length 16: "JFIF", version 1.01, dots per inch, 0x012C = 300
  // in both directions and no thumbnail. The last two bytes are the marker of the comment, which
  // shows that nothing comes between.
  const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                      0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00, 0xFF, 0xFE};
  EXPECT_TRUE(Bytes(written.begin(), written.begin() + 22) == jfif);
  WriteAll(Path("rewritten.jpg"), written);
  EXPECT_TRUE(Djpeg(Path("rewritten.jpg")).pixels == Djpeg(Path("plain.jpg")).pixels);

  // Without the image data there is nothing to write.
  CJpegSectionList headers;
  ASSERT_TRUE(ReadFile(Path("plain.jpg"), &headers, kJpegReadExif));
  CMemoryImageStream none(IMAGE_STREAM_WRITE);
  EXPECT_FALSE(headers.Write(&none));
  EXPECT_STREQ(headers.GetMessage(), "Can't write exif : didn't read all");
}

TEST_F(JpegSectionFiles, EveryTransformationEqualsJpegtranAndKeepsExifAndComment) {
  if (!HaveTool("exiftool")) GTEST_SKIP() << "exiftool is not installed";
  // Both byte orders, taken in turn.
  const std::string sources[2] = {CameraFile("camera.jpg"), CameraFile("camera_ii.jpg", "Little-endian")};
  Bytes sourceApp1s[2];
  for (int i = 0; i < 2; ++i)
    for (const RawSection& s : Sections(ReadAll(sources[i])))
      if (s.marker == kJpegApp1) {
        // Sections() returns file order, so this is the first APP1. It is read before any
        // transformation and serves as the reference below.
        sourceApp1s[i] = s.data;
        break;
      }
  // The index is the operation code passed to TransformJpegFile(), so the order of these strings
  // must match the codes 0 to 7.
  const char* jpegtranOptions[] = {"",           "-flip horizontal", "-flip vertical", "-transpose",
                                   "-transverse", "-rotate 90",       "-rotate 180",    "-rotate 270"};
  for (int op = 0; op <= 7; ++op) {
    const std::string& source = sources[op % 2];
    const Bytes& sourceApp1 = sourceApp1s[op % 2];
    const std::string target = Path("turned.jpg");
    ASSERT_EQ(CodeOf(TransformJpegFile(nullptr, source.c_str(), target.c_str(), op)), 0) << op;
    // -trim drops edge blocks that can't be moved losslessly, which matters for a 37 x 29 picture.
    // Metadata is left out because only pixels and size are compared.
    Shell(std::string("jpegtran -copy none -trim ") + jpegtranOptions[op] + " '" + source + "' > expected.jpg");
    const Pnm ours = Djpeg(target);
    const Pnm theirs = Djpeg(Path("expected.jpg"));
    EXPECT_EQ(ours.width, theirs.width) << op;
    EXPECT_EQ(ours.height, theirs.height) << op;
    EXPECT_TRUE(ours.pixels == theirs.pixels) << op;

    const std::vector<RawSection> sections = Sections(ReadAll(target));
    ASSERT_GE(sections.size(), 2u);
    EXPECT_EQ(sections[0].marker, kJpegApp1) << op;
    EXPECT_EQ(sections[1].marker, kJpegCom) << op;
    EXPECT_EQ(std::string(sections[1].data.begin(), sections[1].data.end()), "hi there");
    // The Exif block is the source's but for the orientation, which is 1 after a turn.
    ASSERT_EQ(sections[0].data.size(), sourceApp1.size());
    size_t differing = 0;
    for (size_t i = 0; i < sourceApp1.size(); ++i) differing += sections[0].data[i] != sourceApp1[i] ? 1 : 0;
    // Changing orientation 6 to 1 alters one byte of the 16-bit value, in either byte order. More
    // differences would mean the block had been rebuilt.
    EXPECT_EQ(differing, op == 0 ? 0u : 1u) << op;
    Bytes orientation;
    Shell("exiftool -n -s3 -Orientation turned.jpg", &orientation);
    EXPECT_EQ(std::string(orientation.begin(), orientation.end()), op == 0 ? "6\n" : "1\n") << op;
  }
}

TEST_F(JpegSectionFiles, TransformWithoutExifPutsJfifFirstAndManySectionsKeepTheExif) {
  ASSERT_EQ(CodeOf(TransformJpegFile(nullptr, Path("plain.jpg").c_str(), Path("out.jpg").c_str(), 5)), 0);
  const Bytes out = ReadAll(Path("out.jpg"));
  const Bytes jfif = {0xFF, 0xD8, 0xFF, 0xE0, 0x00, 0x10, 0x4A, 0x46, 0x49, 0x46, 0x00,
                      0x01, 0x01, 0x01, 0x01, 0x2C, 0x01, 0x2C, 0x00, 0x00};
  ASSERT_GT(out.size(), jfif.size());
  EXPECT_TRUE(Bytes(out.begin(), out.begin() + 20) == jfif);
  const std::vector<RawSection> sections = Sections(out);
  // Starts behind the new header: the source's own JFIF section must not be copied as a second
  // one.
  for (size_t i = 1; i < sections.size(); ++i) EXPECT_NE(sections[i].marker, kJpegApp0);
  Shell("jpegtran -copy none -trim -rotate 90 plain.jpg > expected.jpg");
  EXPECT_TRUE(Djpeg(Path("out.jpg")).pixels == Djpeg(Path("expected.jpg")).pixels);

  // A camera file with more sections than the list holds still keeps its Exif block.
  if (!HaveTool("exiftool")) return;
  const Bytes camera = ReadAll(CameraFile("camera.jpg"));
  // The extra sections go in front of the Exif block, so the list would already be full by the
  // time the reader reaches it.
  const Bytes crowded =
      WithSections(camera, std::vector<RawSection>(kMaxJpegSections + 5, RawSection{0xE2, Bytes(10, 1)}));
  WriteAll(Path("crowded.jpg"), crowded);
  // Source and target are the same file, so this also covers a transformation in place.
  ASSERT_EQ(CodeOf(TransformJpegFile(nullptr, Path("crowded.jpg").c_str(), Path("crowded.jpg").c_str(), 6)), 0);
  const std::vector<RawSection> kept = Sections(ReadAll(Path("crowded.jpg")));
  ASSERT_FALSE(kept.empty());
  EXPECT_EQ(kept[0].marker, kJpegApp1);
  Bytes model;
  Shell("exiftool -s3 -Model crowded.jpg", &model);
  EXPECT_EQ(std::string(model.begin(), model.end()), "Test Model X\n");
}

TEST_F(JpegSectionFiles, BadTransformsFailAndKeepTheTarget) {
  const Bytes old = {'o', 'l', 'd'};
  struct Case {
    const char* name;
    Bytes source;
    int op;
    int code;
  } cases[] = {{"code 8", ReadAll(Path("plain.jpg")), 8, ME_BAD_ARGUMENT},
               {"code -1", ReadAll(Path("plain.jpg")), -1, ME_BAD_ARGUMENT},
               {"not a JPEG", Bytes{'n', 'o', 'p', 'e'}, 1, ME_JPEG_LIBRARY},
               {"empty", Bytes{}, 1, ME_JPEG_LIBRARY}};
  for (const Case& c : cases) {
    WriteAll(Path("source.jpg"), c.source);
    // Written again for each case, so that an earlier one can't hide damage to the target.
    WriteAll(Path("target.jpg"), old);
    EXPECT_EQ(CodeOf(TransformJpegFile(nullptr, Path("source.jpg").c_str(), Path("target.jpg").c_str(), c.op)),
              c.code)
        << c.name;
    // A failed transformation must leave an existing target byte for byte as it was.
    EXPECT_TRUE(ReadAll(Path("target.jpg")) == old) << c.name;
  }
  EXPECT_EQ(CodeOf(TransformJpegFile(nullptr, Path("missing.jpg").c_str(), Path("target.jpg").c_str(), 1)),
            ME_FILE_OPEN);
}

}  // namespace
