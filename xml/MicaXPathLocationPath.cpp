// MicaXPathQuery::parseLocationPaths: expression text to location paths.
#include <vector>

#include "xml/Exception.h"
#include "xml/MicaXPathQuery.h"
#include "xml/MicaXPathTokenizer.h"

namespace mica::ext::xml {

using mica::common::MString;
using mica::common::SharedArray;

namespace {

// Quotes keep "/", "|", "[" and "]" inside them; brackets nest and hold quotes.
MicaXPathTokenizer pathTokenizer() {
  MicaXPathTokenizer tokenizer;
  tokenizer.addEnclosure("\"", "\"", MicaXPathTokenizer::QuoteEnclosure);
  tokenizer.addEnclosure("'", "'", MicaXPathTokenizer::QuoteEnclosure);
  tokenizer.addEnclosure("[", "]", MicaXPathTokenizer::BracketEnclosure);
  return tokenizer;
}

bool is(const MString& token, const char* text) { return token.Compare(text) == 0; }

// Leaves predicates at their default, since the abbreviated steps built with it ("//", "." and
// "..") carry none.
MicaXPathStep makeStep(const char* axis, const char* nodeTest) {
  MicaXPathStep step;
  step.axis = axis;
  step.nodeTest = nodeTest;
  return step;
}

template <typename T>
SharedArray<T> toSharedArray(const std::vector<T>& items) {
  SharedArray<T> array = SharedArray<T>::create(static_cast<int64_t>(items.size()));
  for (size_t i = 0; i < items.size(); ++i) array.at(static_cast<int>(i)) = items[i];
  return array;
}

}  // namespace

// Each step is a "/" token followed by its text, so "/a//b" arrives as "/", "a", "/", "/", "b" and
// gives child a, descendant-or-self node(), child b. An empty token list appends no path.
void MicaXPathQuery::parseLocationPaths(const MString& expression, MicaXPathLocationPaths& paths) {
  const MicaXPathTokenizer tokenizer = pathTokenizer();
  const MicaXPathTokenList tokens =
      tokenizer.tokenize(expression, "/|",
                         MicaXPathTokenizer::EmitDelimiters | MicaXPathTokenizer::TrimTokens |
                             MicaXPathTokenizer::DropEmptyTokens);
  auto invalid = [&expression]() {
    return MicaXPathException("Invalid MicaXPath expression: '" + expression + "'");
  };

  std::vector<MicaXPathLocationPath> parsed;
  std::vector<MicaXPathStep> current;
  const int count = tokens.getCount();
  int i = 0;
  while (i < count) {
    if (is(tokens.at(i), "|")) {
      if (i + 1 == count) break;  // a trailing "|" adds nothing
      parsed.push_back(toSharedArray(current));
      current.clear();
      ++i;
      continue;
    }
    // A step needs both its "/" and a token after it, so "a" and "/a/" both throw.
    if (!is(tokens.at(i), "/") || i + 1 >= count) throw invalid();

    MString text = tokens.at(i + 1);
    if (is(text, "/")) {
      // "//": a descendant-or-self step, and the second "/" introduces the next step.
      current.push_back(makeStep("descendant-or-self", "node()"));
      i += 1;
      continue;
    }
    if (is(text, ".")) {
      current.push_back(makeStep("self", "node()"));
      i += 2;
      continue;
    }
    if (is(text, "..")) {
      current.push_back(makeStep("parent", "node()"));
      i += 2;
      continue;
    }

    MicaXPathStep step;
    const int bracket = text.Find("[");
    // The predicates are cut off before "::" and "@" are looked for; otherwise the "::" inside
    // "a[child::b]" would be taken for the axis of the step itself.
    if (bracket >= 0) {
      const MicaXPathTokenList predicates =
          tokenizer.tokenize(text.Mid(bracket), "[]",
                             MicaXPathTokenizer::TrimTokens | MicaXPathTokenizer::DropEmptyTokens);
      if (predicates.getCount() > 0) {
        // Built at the first predicate and kept in the query, so later steps and calls reuse its
        // operator and function tables.
        if (predicate_ == nullptr) predicate_ = std::make_unique<MicaXPathPredicate>();
        SharedArray<MicaXPathCompiledPredicate> compiled =
            SharedArray<MicaXPathCompiledPredicate>::create(predicates.getCount());
        for (int p = 0; p < predicates.getCount(); ++p) {
          compiled.at(p) = predicate_->compile(predicates.at(p));
        }
        step.predicates = compiled;
      }
      text = text.Left(bracket).Trim();
    }
    const int colons = text.Find("::");
    if (colons >= 0) {
      step.axis = text.Left(colons);
      text = text.Mid(colons + 2);
    } else {
      step.axis = "child";
    }
    // Tested after the axis split, so "@" replaces an axis written before it: "@id" and
    // "child::@id" both become attribute and id.
    if (text.StartsWith("@")) {
      step.axis = "attribute";
      text = text.Mid(1);
    }
    step.nodeTest = text;
    current.push_back(step);
    i += 2;
  }
  // Closes the last operand. After a trailing "|" the loop ends without clearing current, so the
  // operand before the "|" is stored here too.
  if (!current.empty()) parsed.push_back(toSharedArray(current));
  // paths is changed only here, so an expression that throws part way leaves it as it was.
  paths.appendAll(toSharedArray(parsed));
}

}  // namespace mica::ext::xml
