/*
 * Splits text at single-character delimiters, but only where no enclosure is open, so a delimiter
 * inside quotes or brackets stays in its token. Enclosures are registered first; tokenize then
 * scans once from left to right and keeps the open ones on a stack.
 */
#include "xml/MicaXPathTokenizer.h"

#include <algorithm>
#include <cstring>

namespace mica::ext::xml {

using mica::common::MString;
using mica::common::SharedArray;

bool textAt(const MString& text, int i, const MString& other) {
  const int64_t n = other.GetLength();
  // The sum is formed in 64 bits so it cannot wrap, and memcmp never reads past the text.
  if (i < 0 || n == 0 || static_cast<int64_t>(i) + n > text.GetLength()) return false;
  return std::memcmp(text.At(i), other.GetData(), static_cast<size_t>(n)) == 0;
}

MicaXPathTokenList toTokenList(const std::vector<MString>& tokens) {
  MicaXPathTokenList list = MicaXPathTokenList::create(static_cast<int64_t>(tokens.size()));
  for (size_t i = 0; i < tokens.size(); ++i) list.at(static_cast<int>(i)) = tokens[i];
  return list;
}

// Order matters: findOpening takes the first match, so an opening text that begins another one
// must be added after it.
void MicaXPathTokenizer::addEnclosure(const MString& opening, const MString& closing,
                                      int32_t kind) {
  SharedArray<Enclosure> added = SharedArray<Enclosure>::create(1);
  added.at(0) = Enclosure{opening, closing, kind};
  enclosures_.appendAll(added);
}

int MicaXPathTokenizer::findOpening(const MString& text, int i) const {
  for (int e = 0; e < enclosures_.getCount(); ++e) {
    // An empty opening text would open at every position: it marks nothing.
    if (textAt(text, i, enclosures_.at(e).opening)) return e;
  }
  return -1;
}

MicaXPathTokenList MicaXPathTokenizer::tokenize(const MString& text, const MString& delimiters,
                                                int32_t flags, int32_t* deepest) const {
  std::vector<MString> tokens;
  std::vector<int> open;  // indices into enclosures_, innermost last
  int32_t depth = 0;
  int pending = 0;

  auto emitText = [&](int start, int end) {
    // Two delimiters in a row yield no token between them, whatever the flags.
    if (end <= start) return;
    MString token = text.Mid(start, end - start);
    if ((flags & DropEmptyTokens) != 0 && token.Trim().GetLength() == 0) return;
    if ((flags & TrimTokens) != 0) token = token.Trim();
    tokens.push_back(token);
  };
  auto isDelimiter = [&](char c) {
    const char* d = delimiters.GetData();
    return d != nullptr && std::memchr(d, static_cast<unsigned char>(c),
                                       static_cast<size_t>(delimiters.GetLength())) != nullptr;
  };

  const int length = text.GetLength();
  for (int i = 0; i < length; ++i) {
    bool mayOpen = true;
    if (!open.empty()) {
      const Enclosure& top = enclosures_.at(open.back());
      // Closing is tested before opening because both texts of a quote can be equal; otherwise the
      // second quote would open another level.
      if (textAt(text, i, top.closing)) {
        open.pop_back();
        mayOpen = false;
      } else {
        // Inside any other kind nothing opens, so a bracket within a quoted text is an ordinary
        // character.
        mayOpen = top.kind == BracketEnclosure;
      }
    }
    // Placed between closing and opening, so a bracket that is also a delimiter counts at both
    // ends: with EmitDelimiters, (a,b) gives "(", "a,b" and ")".
    if (open.empty()) {
      const char c = *text.At(i);
      if (isDelimiter(c)) {
        emitText(pending, i);
        if ((flags & EmitDelimiters) != 0) tokens.push_back(MString(c));
        pending = i + 1;
      }
    }
    if (mayOpen) {
      const int e = findOpening(text, i);
      if (e >= 0) {
        open.push_back(e);
        depth = std::max(depth, static_cast<int32_t>(open.size()));
      }
    }
  }
  // The last token has no delimiter behind it. If an enclosure is still open, the rest of the text
  // ends up in this token.
  emitText(pending, length);
  if (deepest != nullptr) *deepest = depth;
  return toTokenList(tokens);
}

}  // namespace mica::ext::xml
