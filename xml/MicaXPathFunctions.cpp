/*
 * Computes the results of the functions a predicate can call. The usual path is to test the
 * arguments, turn them into text, a number or a node set, compute, and assign result last, so an
 * exception on the way leaves the caller's value as it was. Text arguments go through
 * textArgument, which fetches, tests and converts in one call; other methods use argument and
 * checkParameter first and may then read arguments.at directly. The context node is passed on
 * wherever a path may have to be selected, while "last" and "position" read the context set
 * instead.
 */
#include "xml/MicaXPathFunctions.h"

#include <cmath>
#include <string>

#include "xml/Exception.h"

namespace mica::ext::xml {

using mica::common::kEmptyMString;
using mica::common::MString;

namespace {

// A missing node and a node without a name both give the empty string, so "name" and "local-name"
// do not throw for them.
MString nodeName(const XmlNodeData* node) {
  if (node == nullptr || node->name == nullptr) return kEmptyMString;
  return MString(node->name);
}

// "floor" and "round": a text written as a whole base-10 integer keeps its integer
// value; anything else is rounded as a double and truncated into the 32-bit range.
int32_t roundedInteger(const MicaXPathValue& number, XmlNodeData* contextNode,
                       double (*rounding)(double)) {
  // The test covers the whole text: "7" takes the integer route, while "7.0" and "7.5" go through
  // rounding.
  if (number.toString(contextNode).IsInteger(10)) return number.toInteger();
  return saturateToInt32(rounding(number.toDouble()));
}

}  // namespace

void MicaXPathCountFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                      XmlNodeData* contextNode,
                                      const MicaXPathArguments& arguments) const {
  // The type test comes before the selection, so a value that cannot become a node set throws
  // instead of being counted.
  const MicaXPathValue& nodes = argument(arguments, 0);
  checkParameter(nodes, NodeSet);
  result = MicaXPathValue(static_cast<int32_t>(nodes.toNodeSet(contextNode).getCount()));
}

void MicaXPathLastFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet& contextSet,
                                     XmlNodeData*, const MicaXPathArguments&) const {
  // The size of the set being filtered, not of anything passed as an argument; it is the same for
  // each candidate in that set.
  result = MicaXPathValue(static_cast<int32_t>(contextSet.getCount()));
}

void MicaXPathLocalNameFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                          XmlNodeData* contextNode,
                                          const MicaXPathArguments&) const {
  MString name = nodeName(contextNode);
  // Splits at the first colon: "a:b" gives "b" and "a:b:c" gives "b:c". Without a colon the whole
  // name is returned, and a name ending in its only colon gives the empty string.
  int colon = name.Find(":");
  result = MicaXPathValue(colon >= 0 ? name.Mid(colon + 1) : name);
}

void MicaXPathNameFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                     XmlNodeData* contextNode, const MicaXPathArguments&) const {
  result = MicaXPathValue(nodeName(contextNode));
}

void MicaXPathPositionFunction::evaluate(MicaXPathValue& result,
                                         const MicaXPathNodeSet& contextSet,
                                         XmlNodeData* contextNode,
                                         const MicaXPathArguments&) const {
  int32_t position = 1;
  // Looks for the node itself, not one with an equal name or value, and stops at the first match.
  // Positions start at 1, so index 0 gives 1. The scan runs on each call, so its cost grows with
  // the size of the set.
  for (int i = 0; i < contextSet.getCount(); ++i) {
    if (contextSet.at(i) == contextNode) {
      position = i + 1;
      break;
    }
  }
  result = MicaXPathValue(position);
}

void MicaXPathConcatFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                       XmlNodeData* contextNode,
                                       const MicaXPathArguments& arguments) const {
  MString joined;
  // No arguments give the empty string. Appending to a non-empty text builds a new buffer, so many
  // long pieces are copied repeatedly. A bad argument throws here, before result is assigned.
  for (int i = 0; i < arguments.getCount(); ++i) joined += textArgument(arguments, i, contextNode);
  result = MicaXPathValue(joined);
}

void MicaXPathContainsFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                         XmlNodeData* contextNode,
                                         const MicaXPathArguments& arguments) const {
  MString text = textArgument(arguments, 0, contextNode);
  MString pattern = textArgument(arguments, 1, contextNode);
  // An empty pattern gives false, unlike "starts-with", where an empty prefix gives true. The
  // length tests agree with Find, which finds nothing in those cases either.
  bool found = text.GetLength() != 0 && pattern.GetLength() != 0 && text.Find(pattern) >= 0;
  result = MicaXPathValue(found);
}

void MicaXPathNormalizeSpaceFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                               XmlNodeData* contextNode,
                                               const MicaXPathArguments& arguments) const {
  // Only the ends are trimmed, and runs of blanks inside stay: "  a  b " becomes "a  b".
  result = MicaXPathValue(textArgument(arguments, 0, contextNode).Trim());
}

void MicaXPathStartsWithFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                           XmlNodeData* contextNode,
                                           const MicaXPathArguments& arguments) const {
  MString text = textArgument(arguments, 0, contextNode);
  MString prefix = textArgument(arguments, 1, contextNode);
  result = MicaXPathValue(text.StartsWith(prefix));
}

void MicaXPathStringFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                       XmlNodeData* contextNode,
                                       const MicaXPathArguments& arguments) const {
  // There is no checkParameter call, so the value goes straight to toString whatever its type.
  result = MicaXPathValue(argument(arguments, 0).toString(contextNode));
}

void MicaXPathStringLengthFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                             XmlNodeData* contextNode,
                                             const MicaXPathArguments& arguments) const {
  // Counts bytes: an "é" stored as UTF-8 adds 2.
  result = MicaXPathValue(
      static_cast<int32_t>(textArgument(arguments, 0, contextNode).GetLength()));
}

void MicaXPathSubstringFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                          XmlNodeData* contextNode,
                                          const MicaXPathArguments& arguments) const {
  // These tests also prove that arguments 1 and 2 exist, which the direct arguments.at calls below
  // rely on.
  checkParameter(argument(arguments, 1), Integer);
  checkParameter(argument(arguments, 2), Integer);
  MString text = textArgument(arguments, 0, contextNode);
  int32_t start = arguments.at(1).toInteger();
  int32_t count = arguments.at(2).toInteger();
  const int32_t length = text.GetLength();
  // Clamping start first keeps rest between 0 and length, so the subtraction cannot overflow. With
  // "hello", (1, 3) gives "ell", and (9, 2) moves start to 5, leaves rest 0 and gives the empty
  // string. A negative start becomes 0 without shortening count: (-2, 3) gives "hel".
  if (start < 0) start = 0;
  if (start > length) start = length;
  const int32_t rest = length - start;
  if (count == -1 || count > rest) count = rest;  // -1: the rest of the text
  // Reached by an exhausted text and by negative counts other than -1.
  if (count <= 0) {
    result = MicaXPathValue(kEmptyMString);
    return;
  }
  result = MicaXPathValue(text.Mid(start, count));
}

void MicaXPathSubstringAfterFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                               XmlNodeData* contextNode,
                                               const MicaXPathArguments& arguments) const {
  MString text = textArgument(arguments, 0, contextNode);
  MString pattern = textArgument(arguments, 1, contextNode);
  // The first occurrence counts: "a=b=c" with "=" gives "=b=c". A pattern that is empty or absent
  // returns the whole text, not an empty one.
  int at = pattern.GetLength() != 0 ? text.Find(pattern) : -1;
  result = MicaXPathValue(at >= 0 ? text.Mid(at) : text);  // the pattern stays in front
}

void MicaXPathSubstringBeforeFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                                XmlNodeData* contextNode,
                                                const MicaXPathArguments& arguments) const {
  MString text = textArgument(arguments, 0, contextNode);
  MString pattern = textArgument(arguments, 1, contextNode);
  int at = pattern.GetLength() != 0 ? text.Find(pattern) : -1;
  // With "=", "a=b" gives "a" and "=b" gives the empty string, because the match is at 0. A
  // pattern that is absent gives the whole text, so for non-empty text an empty result means the
  // pattern stood at the front.
  result = MicaXPathValue(at >= 0 ? text.Left(at) : text);
}

void MicaXPathTranslateFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                          XmlNodeData* contextNode,
                                          const MicaXPathArguments& arguments) const {
  MString text = textArgument(arguments, 0, contextNode);
  MString search = textArgument(arguments, 1, contextNode);
  MString replace = textArgument(arguments, 2, contextNode);
  // Equal lengths let the loop below use one index for both strings; a shorter replace would be
  // read past its end.
  if (search.GetLength() != replace.GetLength()) {
    throw MicaXPathException(
        "The second and third parameters to MicaXPath function 'translate' must be the same "
        "length");
  }
  // Every character passes through all search characters in turn, so replacements
  // chain ("a" with "ab" -> "bc" becomes "c"); no character is removed.
  std::string translated(text.GetData() != nullptr ? text.GetData() : "",
                         static_cast<size_t>(text.GetLength()));
  for (char& c : translated) {
    for (int j = 0; j < search.GetLength(); ++j) {
      // The new value of c is what later search characters see, so their order matters: "a" with
      // "ba" -> "cb" becomes "b", since 'b' was already tested when 'a' turned into it.
      if (c == *search.At(j)) c = *replace.At(j);
    }
  }
  result = MicaXPathValue(MString(translated.c_str()));
}

void MicaXPathCeilingFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                        XmlNodeData*, const MicaXPathArguments& arguments) const {
  checkParameter(argument(arguments, 0), Double);
  // ceil goes towards positive infinity: 1.2 gives 2 and -1.5 gives -1. The value is already
  // whole, so the conversion to an integer only has to limit its range.
  result = MicaXPathValue(saturateToInt32(std::ceil(arguments.at(0).toDouble())));
}

void MicaXPathFloorFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                      XmlNodeData* contextNode,
                                      const MicaXPathArguments& arguments) const {
  checkParameter(argument(arguments, 0), Double);
  // floor goes towards negative infinity, so -1.5 gives -2, where truncation alone would give -1.
  result = MicaXPathValue(
      roundedInteger(arguments.at(0), contextNode, [](double x) { return std::floor(x); }));
}

void MicaXPathRoundFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                      XmlNodeData* contextNode,
                                      const MicaXPathArguments& arguments) const {
  checkParameter(argument(arguments, 0), Double);
  // Halves go away from zero; the conversion truncates.
  result = MicaXPathValue(roundedInteger(arguments.at(0), contextNode,
                                         [](double x) { return x >= 0.0 ? x + 0.5 : x - 0.5; }));
}

void MicaXPathSumFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                    XmlNodeData* contextNode,
                                    const MicaXPathArguments& arguments) const {
  checkParameter(argument(arguments, 0), NodeSet);
  // The path is selected once and the set kept for the loop. An empty set gives 0.0.
  MicaXPathNodeSet nodes = arguments.at(0).toNodeSet(contextNode);
  double total = 0.0;
  for (int i = 0; i < nodes.getCount(); ++i) {
    MString value = nodeValue(nodes.at(i));
    if (!value.IsNumber()) {
      throw MicaXPathException(
          "Node does not contain a valid numeric data for use with function 'sum'");
    }
    total += value.ToDouble();
  }
  result = MicaXPathValue(total);
}

void MicaXPathBooleanFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                        XmlNodeData*, const MicaXPathArguments& arguments) const {
  const MicaXPathValue& value = argument(arguments, 0);
  // Testing with canConvert instead of checkParameter turns an unsuitable value into false rather
  // than an exception. A missing argument still throws, from argument.
  result = MicaXPathValue(value.canConvert(Boolean) ? value.toBoolean() : false);
}

void MicaXPathFalseFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                      XmlNodeData*, const MicaXPathArguments&) const {
  result = MicaXPathValue(false);
}

void MicaXPathNotFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                    XmlNodeData* contextNode,
                                    const MicaXPathArguments& arguments) const {
  const MicaXPathValue& value = argument(arguments, 0);
  // Unlike "boolean", an unsuitable value throws here.
  checkParameter(value, Boolean);
  // A path is judged by what it selects from the context node, which toBoolean is not given: two
  // selected nodes give false, none gives true.
  if (value.getType() == NodeSet) {
    result = MicaXPathValue(value.toNodeSet(contextNode).getCount() == 0);
    return;
  }
  result = MicaXPathValue(!value.toBoolean());
}

void MicaXPathTrueFunction::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                     XmlNodeData*, const MicaXPathArguments&) const {
  result = MicaXPathValue(true);
}

}  // namespace mica::ext::xml
