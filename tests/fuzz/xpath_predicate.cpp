// Fuzz target: the XPath predicate compiler and evaluator, and the tokenizer under the
// flags the first byte selects, over arbitrary text. Failures must arrive as
// MicaXPathException; nothing may crash, overrun, leak or recurse without bound.
#include <cstdint>
#include <cstdlib>
#include <string>

#include "xml/Exception.h"
#include "xml/MString.h"
#include "xml/MicaXPathPredicate.h"
#include "xml/MicaXPathTokenizer.h"
#include "xml/XmlNodeData.h"

using mica::common::MString;
using namespace mica::ext::xml;

namespace {

// Every path selects the context node itself, so paths, counts and comparisons run.
MicaXPathNodeSet SelectContext(XmlNodeData* context, const MString&) {
  MicaXPathNodeSet set = MicaXPathNodeSet::create(1);
  set.at(0) = context;
  return set;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (data == nullptr || size < 1 || size > 4096) return 0;
  static MicaXPathPredicate* predicate = new MicaXPathPredicate();
  setMicaXPathNodeSelector(SelectContext);

  const int32_t flags = data[0] & 7;
  // The text as a query receives it: up to the first NUL.
  const std::string bytes(reinterpret_cast<const char*>(data + 1), size - 1);
  const MString expression(bytes.c_str());

  MicaXPathTokenizer tokenizer;
  tokenizer.addEnclosure("'", "'", MicaXPathTokenizer::QuoteEnclosure);
  tokenizer.addEnclosure("[", "]", MicaXPathTokenizer::BracketEnclosure);
  tokenizer.addEnclosure("<!--", "-->", MicaXPathTokenizer::QuoteEnclosure);
  MicaXPathTokenList tokens = tokenizer.tokenize(expression, "/|,", flags);
  for (int i = 0; i < tokens.getCount(); ++i) {
    if (tokens.at(i).GetLength() > expression.GetLength()) std::abort();
  }

  XmlNodeData* node = createNode(Element);
  if (node == nullptr) return 0;
  node->parent = node;
  MicaXPathNodeSet set = MicaXPathNodeSet::create(1);
  set.at(0) = node;
  try {
    MicaXPathCompiledPredicate items = predicate->compile(expression);
    predicate->evaluate(items, set, node);
  } catch (const MicaXPathException&) {
  }
  freeTree(node);
  setMicaXPathNodeSelector(nullptr);
  return 0;
}
