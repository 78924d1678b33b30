/*
 * Converts an XPath value between its stored text and strings, numbers, booleans or nodes. Numbers
 * are parsed from the text again at each call and nothing is cached. A node-set value, or the
 * operator "*", goes through toNodeSet to the installed selector, and toString then reads the
 * first node that comes back. All values share the one selector pointer, so it has to be installed
 * before any of them is turned into nodes.
 */
#include "xml/MicaXPathValue.h"

#include <cmath>
#include <limits>

#include "xml/Exception.h"

namespace mica::ext::xml {

using mica::common::MString;

namespace {

MicaXPathNodeSelector gNodeSelector = nullptr;

}  // namespace

MicaXPathNodeSelector setMicaXPathNodeSelector(MicaXPathNodeSelector selector) {
  MicaXPathNodeSelector previous = gNodeSelector;
  gNodeSelector = selector;
  return previous;
}

MString nodeValue(const XmlNodeData* node) {
  if (node == nullptr || node->value == nullptr) return mica::common::kEmptyMString;
  return MString(node->value);
}

int32_t saturateToInt32(double value) {
  // Converting NaN or a double outside the range to an integer is undefined; a query
  // must never be able to crash the program with a number such as 1e400.
  if (std::isnan(value)) return 0;
  // The ends themselves are caught as well, so the cast sees only values strictly between them:
  // 2147483647.5 returns 2147483647 here, while -7.9 reaches the cast and gives -7.
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return static_cast<int32_t>(value);
}

MicaXPathValue::MicaXPathValue(bool value) : text_(value ? "true" : "false"), type_(Boolean) {}

MicaXPathValue::MicaXPathValue(int32_t value) : text_(MString(value)), type_(Integer) {}

MicaXPathValue::MicaXPathValue(double value) : text_(MString(value)), type_(Double) {}

bool MicaXPathValue::isAllElements() const { return type_ == Operator && text_.Compare("*") == 0; }

MString MicaXPathValue::toString(XmlNodeData* context) const {
  // Only path values need context; other operators and parentheses return their text without
  // looking at it.
  if (type_ != NodeSet && !isAllElements()) return text_;
  MicaXPathNodeSet nodes = toNodeSet(context);
  if (nodes.getCount() == 0) return mica::common::kEmptyMString;
  return nodeValue(nodes.at(0));
}

bool MicaXPathValue::toBoolean() const {
  switch (type_) {
    case String:
      return text_.GetLength() != 0;
    case Integer:
    case Double:
      // The number is tested, not the text: "0.00" is false as a Double but true as a String.
      return text_.ToDouble() != 0.0;
    case Boolean:
      return text_.Compare("true") == 0;
    default:
      throw MicaXPathException("Cannot convert value to boolean");
  }
}

int32_t MicaXPathValue::toInteger() const {
  switch (type_) {
    case String:
    case Integer:
    case Double:
      return saturateToInt32(text_.ToDouble());
    case Boolean:
      return text_.Compare("true") == 0 ? 1 : 0;
    default:
      throw MicaXPathException("Cannot convert value to integer");
  }
}

double MicaXPathValue::toDouble() const {
  switch (type_) {
    case String:
    case Integer:
    case Double:
      return text_.ToDouble();
    case Boolean:
      return text_.Compare("true") == 0 ? 1.0 : 0.0;
    default:
      throw MicaXPathException("Cannot convert value to double");
  }
}

MicaXPathNodeSet MicaXPathValue::toNodeSet(XmlNodeData* context) const {
  if ((type_ != NodeSet && !isAllElements()) || gNodeSelector == nullptr) {
    throw MicaXPathException("Cannot convert value to nodeset");
  }
  MString path = text_.StartsWith("/") ? text_ : MString("/") + text_;
  return gNodeSelector(context, path);
}

// Answers from type and text alone and runs no conversion, so it can be stricter than the
// conversions: toBoolean turns the String "abc" into true, while here only "true" and "false" pass
// as strings.
bool MicaXPathValue::canConvert(int32_t target) const {
  if (target == type_) return true;
  switch (target) {
    case String:
      return true;
    case Integer:
    case Double:
      return text_.IsNumber();
    case Boolean:
      return type_ == Integer || type_ == Double || type_ == NodeSet ||
             (type_ == String && (text_.Compare("true") == 0 || text_.Compare("false") == 0));
    case NodeSet:
      return type_ == String || type_ == Boolean || isAllElements();
    default:
      return false;
  }
}

}  // namespace mica::ext::xml
