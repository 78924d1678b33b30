// Fuzz target: the HTML drawer's markup over arbitrary text: cutting into runs and
// tags, reading tags and their attributes, applying them to the style stack with a
// device context attached, the style sheet, and the value parsers. The first byte
// selects: bit 0 control characters as tags, bit 1 the text is also the style sheet,
// bit 2 no device context. Picture tags look up their sources, but never files (the
// fuzzer must not open whatever it names). Nothing may crash, overrun or leak, and the
// stack must come back empty.
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>

#include "controls/HtmlDrawer.h"
#include "controls/HtmlPicture.h"
#include "imaging/core/LibraryTables.h"
#include "platform/gdi/dc.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 1 || size > 4096) return 0;
  static const bool initialised = [] {
    InitImageLibrary();
    return true;
  }();
  (void)initialised;
  const int flags = data[0];
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);

  CHtmlDrawer drawer;
  drawer.SetControlCharsAsTags((flags & 1) != 0);
  if ((flags & 2) != 0) drawer.SetCssStyles(text.c_str());
  HDC dc = (flags & 4) != 0 ? nullptr : CreateCompatibleDC(nullptr);
  drawer.BeginStylePass(dc);

  size_t position = 0;
  size_t steps = 0;
  HtmlToken token;
  while (drawer.GetNextToken(text, &position, &token)) {
    if (++steps > text.size() + 1 || token.run.size() > text.size() || token.tag.size() > text.size()) std::abort();
    if (!token.hasTag) continue;
    const HtmlTag tag = HtmlTag::Parse(token.tag);
    for (const HtmlAttribute& attribute : tag.attributes) {
      drawer.ParseLength(attribute.value, 10, true);
      drawer.ParseColorValue(attribute.value, 0);
      drawer.ParseBorderWidth(attribute.value, 3);
    }
    if (tag.NameIs("table") || tag.NameIs("tr") || tag.NameIs("td")) {
      HtmlStyle style = drawer.GetCurrentStyle();
      int colspan = 0, rowspan = 0;
      drawer.ParseTableAttributes(tag, style, &colspan, &rowspan);
      continue;
    }
    const HtmlTagInfo* info = drawer.ApplyTag(tag);
    if (info == nullptr) continue;
    switch (info->kind) {
      case HtmlTagKind::NewLine:
      case HtmlTagKind::Tab: drawer.GetTagRepeat(tag); break;
      case HtmlTagKind::Rule: drawer.ParseRuleAttributes(tag); break;
      case HtmlTagKind::String: {
        CString string;
        drawer.GetStringTagText(tag, &string);
        break;
      }
      case HtmlTagKind::Icon:
      case HtmlTagKind::Bitmap:
      case HtmlTagKind::Png:
      case HtmlTagKind::ImageList: {
        HtmlImageAttributes attributes = HtmlImageAttributes::Defaults(info->kind);
        drawer.ParseImageAttributes(tag, &attributes);
        attributes.file.clear();
        CHtmlPicture picture;
        picture.Load(info->kind, attributes);
        break;
      }
      default: break;
    }
  }
  if (drawer.GetStyleDepth() > static_cast<int>(text.size())) std::abort();
  drawer.EndStylePass();
  if (drawer.GetStyleDepth() != 0) std::abort();
  if (dc != nullptr) DeleteDC(dc);
  return 0;
}
