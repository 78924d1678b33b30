// MicaXPathValue: the one value type of the XPath evaluator, a text and a type code.
//
// Numbers, booleans and strings are kept as their text and converted on use, so making
// a value from a token never parses it. A node-set value keeps the text of a location
// path and is evaluated, from a context node the caller supplies, each time its nodes
// are needed. Every failed conversion throws MicaXPathException with a fixed message.
#pragma once

#include <cstdint>

#include "xml/MString.h"
#include "xml/SharedArray.h"
#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

// The type code (stored as a 32-bit signed integer; codes outside the list are kept
// and convert to nothing but a string).
enum MicaXPathValueType : int32_t {
  String = 0,       // the string itself (a quoted literal without its quotes)
  Integer = 1,      // decimal digits as written, or "%d"
  Double = 2,       // the number as written, or "%.6e" with a three-digit exponent
  Boolean = 3,      // "true" or "false"
  NodeSet = 4,      // a location path, evaluated on use
  Operator = 5,     // an operator token; "*" also stands for all element children
  Parenthesis = 6,  // "(" or ")"
  Function = 7,     // a function name
};

// A node set: pointers to nodes of the tree being queried.
using MicaXPathNodeSet = mica::common::SharedArray<XmlNodeData*>;

// Selects the nodes of a location path (always starting with "/") from a context
// node, in document order. The location-path evaluator installs itself here at
// start-up; tests may install a stand-in. Until one is installed, turning a value into
// nodes throws "Cannot convert value to nodeset".
using MicaXPathNodeSelector = MicaXPathNodeSet (*)(XmlNodeData* context,
                                                   const mica::common::MString& path);
// Installs selector (null uninstalls) and returns the one installed before.
MicaXPathNodeSelector setMicaXPathNodeSelector(MicaXPathNodeSelector selector);

class MicaXPathValue {
 public:
  MicaXPathValue() = default;  // the empty string
  MicaXPathValue(const mica::common::MString& text, MicaXPathValueType type)
      : text_(text), type_(type) {}
  explicit MicaXPathValue(const mica::common::MString& text) : text_(text) {}
  explicit MicaXPathValue(const char* text) : text_(text) {}
  explicit MicaXPathValue(bool value);     // "true" / "false", Boolean
  explicit MicaXPathValue(int32_t value);  // "%d", Integer
  explicit MicaXPathValue(double value);   // "%.6e", Double

  MicaXPathValueType getType() const { return type_; }
  mica::common::MString getText() const { return text_; }

  // A node set, or the operator "*": the value of the first node selected from context
  // (empty when that node has no value or nothing is selected). Anything else: the text.
  mica::common::MString toString(XmlNodeData* context) const;

  // String: not empty. Integer, Double: the number at the start of the text is not 0.
  // Boolean: the text is "true". Anything else throws "Cannot convert value to boolean".
  bool toBoolean() const;

  // String, Integer, Double: the number at the start of the text (0 when none),
  // truncated toward zero; NaN gives 0 and values beyond the 32-bit range the nearest
  // end of it. Boolean: 1 for "true", else 0. Anything else throws "Cannot convert
  // value to integer".
  int32_t toInteger() const;

  // String, Integer, Double: the number at the start of the text (0.0 when none).
  // Boolean: 1.0 for "true", else 0.0. Anything else throws "Cannot convert value to
  // double".
  double toDouble() const;

  // A node set, or the operator "*": the nodes the path selects from context, a "/"
  // put in front of a path that has none (so "*" gives the element children of
  // context). Anything else throws "Cannot convert value to nodeset".
  MicaXPathNodeSet toNodeSet(XmlNodeData* context) const;

  // Whether the value converts to the target type without failing the evaluator's
  // compatibility test (a value of the target type always does).
  bool canConvert(int32_t target) const;

 private:
  bool isAllElements() const;  // the operator "*"

  mica::common::MString text_;
  MicaXPathValueType type_ = String;
};

// The value field of a node, the empty string when the node or its value is missing.
mica::common::MString nodeValue(const XmlNodeData* node);

// A double truncated toward zero into the 32-bit range: NaN gives 0, values beyond
// the range its nearest end.
int32_t saturateToInt32(double value);

}  // namespace mica::ext::xml
