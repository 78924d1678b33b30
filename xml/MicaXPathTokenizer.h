// MicaXPathTokenizer: splits XPath text at single-character delimiters while keeping
// enclosed text (quoted literals, predicates, parenthesised groups) whole.
//
// An enclosure is an opening and a closing text and a kind: a quote (nothing opens
// inside it) or a bracket (enclosures nest inside it). Delimiters count only outside
// every enclosure; an enclosure that is never closed keeps the rest of the text inside
// the last token. Open enclosures are kept on a heap stack, never by recursion, so any
// depth is safe here; callers that recurse on the result bound it themselves with the
// depth that tokenize reports.
#pragma once

#include <cstdint>
#include <vector>

#include "xml/MString.h"
#include "xml/SharedArray.h"

namespace mica::ext::xml {

using MicaXPathTokenList = mica::common::SharedArray<mica::common::MString>;

class MicaXPathTokenizer {
 public:
  enum EnclosureKind : int32_t {
    QuoteEnclosure = 1,    // nothing opens inside it
    BracketEnclosure = 2,  // enclosures nest inside it
  };
  enum Flags : int32_t {
    EmitDelimiters = 1,   // a delimiter met outside enclosures becomes a token of its own
    TrimTokens = 2,       // text tokens lose white space at both ends
    DropEmptyTokens = 4,  // text tokens that are empty after trimming are left out
  };

  // Appends one enclosure; earlier ones win when two openings begin at the same place.
  void addEnclosure(const mica::common::MString& opening, const mica::common::MString& closing,
                    int32_t kind);

  // The tokens of text. Every character of delimiters is a delimiter. When deepest is
  // given it receives the largest number of enclosures that were open at once.
  MicaXPathTokenList tokenize(const mica::common::MString& text,
                              const mica::common::MString& delimiters, int32_t flags,
                              int32_t* deepest = nullptr) const;

 private:
  struct Enclosure {
    mica::common::MString opening;
    mica::common::MString closing;
    int32_t kind = QuoteEnclosure;
  };

  // The first enclosure whose opening text begins at position i, else -1.
  int findOpening(const mica::common::MString& text, int i) const;

  mica::common::SharedArray<Enclosure> enclosures_;
};

// Whether text holds other at position i (never looking past the end of text).
bool textAt(const mica::common::MString& text, int i, const mica::common::MString& other);

// The tokens of a list built up in a vector.
MicaXPathTokenList toTokenList(const std::vector<mica::common::MString>& tokens);

}  // namespace mica::ext::xml
