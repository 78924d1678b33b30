/*
 * Computes the result of each predicate operator from a list of two operands and writes it to
 * result, or throws when the operand types do not fit. Apart from "or", "and" and "mod", the
 * operators first pass through checkedOperands, which tests the conversion and picks one common
 * kind for both sides. The ordering operators then share compareOrdered, and "+", "-" and "*"
 * share arithmetic. Operands that hold a path are resolved against the context node, which is why
 * the comparisons and "+" hand it on. No state is kept between calls.
 */
#include "xml/MicaXPathOperators.h"

#include <cstdint>
#include <functional>

#include "xml/Exception.h"

namespace mica::ext::xml {

using mica::common::kEmptyMString;
using mica::common::MString;

namespace {

// The conversion applied to both operands: as doubles, as integers, or by rules of the single
// operator when neither side is a number type.
enum class OperandKind { Double, Integer, Other };

// Double is tested first, so it wins over Integer: 1.5 + 2 is computed in doubles. One number is
// enough to decide, so a String beside an Integer is read as an integer.
OperandKind kindOf(const MicaXPathValue& left, const MicaXPathValue& right) {
  if (left.getType() == Double || right.getType() == Double) return OperandKind::Double;
  if (left.getType() == Integer || right.getType() == Integer) return OperandKind::Integer;
  return OperandKind::Other;
}

// Integer results are taken modulo 2^32, as 32-bit arithmetic gives them, instead of
// overflowing (which would be undefined).
int32_t wrapToInt32(int64_t value) { return static_cast<int32_t>(static_cast<uint32_t>(value)); }

// Never returns, so an operator can call it as its last step without setting result.
[[noreturn]] void throwIncompatible(const MicaXPathFunction& op) {
  throw MicaXPathException(MString("Incompatible types for MicaXPath operator '") + op.getName() +
                           "'");
}

[[noreturn]] void throwDivideByZero() {
  throw MicaXPathException("Divide by zero encountered in MicaXPath expression");
}

// The operands of an operator other than "or", "and" and "mod", after the test that
// the left one converts to the right one's type.
struct Operands {
  // References, not copies: the two values must outlive this struct.
  const MicaXPathValue& left;
  const MicaXPathValue& right;
  OperandKind kind;
};

// The test runs in one direction only, left to the type of right, so swapping the operands can
// change whether an expression is accepted.
Operands checkedOperands(const MicaXPathFunction& op, const MicaXPathValue& left,
                         const MicaXPathValue& right) {
  op.checkParameter(left, right.getType());
  return {left, right, kindOf(left, right)};
}

// The double or the integer result of op; false, with result untouched, when neither
// operand is a number type. Integer operands are widened to 64 bits first, where
// +, - and * of two 32-bit values cannot overflow.
template <typename Op>
bool arithmetic(const Operands& o, MicaXPathValue& result, Op op) {
  // The function objects passed as op, such as std::plus<>, take their type from the arguments, so
  // one op serves both the double and the 64-bit branch.
  switch (o.kind) {
    case OperandKind::Double:
      result = MicaXPathValue(static_cast<double>(op(o.left.toDouble(), o.right.toDouble())));
      return true;
    case OperandKind::Integer:
      // The exact 64-bit result is cut back to 32 bits: 2147483647 + 1 is 2147483648 here and is
      // stored as -2147483648.
      result = MicaXPathValue(wrapToInt32(
          op(static_cast<int64_t>(o.left.toInteger()), static_cast<int64_t>(o.right.toInteger()))));
      return true;
    case OperandKind::Other:
      break;
  }
  return false;
}

// -1, 0 or 1 for the four ordering operators (2 for doubles that do not compare): by
// double value, integer value or the bytes of the string values.
int compareOrdered(const Operands& o, XmlNodeData* contextNode) {
  switch (o.kind) {
    case OperandKind::Double: {
      double l = o.left.toDouble();
      double r = o.right.toDouble();
      return l < r ? -1 : (l > r ? 1 : (l == r ? 0 : 2));  // 2: unordered (never true)
    }
    case OperandKind::Integer: {
      int32_t l = o.left.toInteger();
      int32_t r = o.right.toInteger();
      return l < r ? -1 : (l > r ? 1 : 0);
    }
    case OperandKind::Other:
      break;
  }
  // Reached only when neither side is a number, so '10' and '9' are ordered as text and '10' comes
  // first.
  int order = o.left.toString(contextNode).Compare(o.right.toString(contextNode));
  return order < 0 ? -1 : (order > 0 ? 1 : 0);  // Compare passes on memcmp's sign only
}

// The text that "=" compares a selected node by: a text node's own value, otherwise
// the value of its first child.
MString comparisonText(const XmlNodeData* node) {
  // Only the first child counts, so a node whose first child is not its text is compared by that
  // child's value. A node without children compares as kEmptyMString.
  if (node->type == Text) return nodeValue(node);
  if (node->childCount <= 0 || node->children == nullptr) return kEmptyMString;
  return nodeValue(node->children[0]);
}

// Compares node pointers position by position, not content: the same nodes in another order are
// not equal, and two empty sets are.
bool sameNodes(const MicaXPathNodeSet& a, const MicaXPathNodeSet& b) {
  if (a.getCount() != b.getCount()) return false;
  for (int i = 0; i < a.getCount(); ++i) {
    if (a.at(i) != b.at(i)) return false;
  }
  return true;
}

}  // namespace

void MicaXPathOrOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                   XmlNodeData*, const MicaXPathArguments& arguments) const {
  // Both operands are tested before either is converted, so a right operand that cannot become a
  // Boolean throws even when the left one already decides the result. The same holds for "and".
  checkParameter(argument(arguments, 0), Boolean);
  checkParameter(argument(arguments, 1), Boolean);
  result = MicaXPathValue(arguments.at(0).toBoolean() || arguments.at(1).toBoolean());
}

void MicaXPathAndOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                    XmlNodeData*, const MicaXPathArguments& arguments) const {
  checkParameter(argument(arguments, 0), Boolean);
  checkParameter(argument(arguments, 1), Boolean);
  result = MicaXPathValue(arguments.at(0).toBoolean() && arguments.at(1).toBoolean());
}

void MicaXPathEqualOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                      XmlNodeData* contextNode,
                                      const MicaXPathArguments& arguments) const {
  Operands o = checkedOperands(*this, argument(arguments, 0), argument(arguments, 1));
  const bool leftPath = o.left.getType() == NodeSet;
  const bool rightPath = o.right.getType() == NodeSet;
  bool equal = false;
  // The order of the branches is the rule: a number on either side decides first, then a Boolean,
  // and only then strings and node sets. A node set next to a Boolean is therefore compared by its
  // toBoolean value, not by the text of its nodes.
  if (o.kind == OperandKind::Double) {
    equal = o.left.toDouble() == o.right.toDouble();
  } else if (o.kind == OperandKind::Integer) {
    equal = o.left.toInteger() == o.right.toInteger();
  } else if (o.left.getType() == Boolean || o.right.getType() == Boolean) {
    equal = o.left.toBoolean() == o.right.toBoolean();
  } else if (!leftPath && !rightPath) {
    equal = o.left.toString(contextNode).Compare(o.right.toString(contextNode)) == 0;
  } else if (leftPath != rightPath) {
    // Puts the node set and the other value in fixed roles, so the comparison is the same
    // whichever side the path stands on.
    const MicaXPathValue& path = leftPath ? o.left : o.right;
    const MicaXPathValue& other = leftPath ? o.right : o.left;
    MicaXPathNodeSet nodes = path.toNodeSet(contextNode);
    // Only the first node is compared. The count is tested first because an empty set has no
    // element 0; such a set equals no string.
    equal = nodes.getCount() != 0 &&
            comparisonText(nodes.at(0)).Compare(other.toString(contextNode)) == 0;
  } else {
    equal = sameNodes(o.left.toNodeSet(contextNode), o.right.toNodeSet(contextNode));
  }
  result = MicaXPathValue(equal);
}

// Not computed as the negation of "=". When neither side is a number, both are compared by
// toString, node sets and Booleans included, where "=" has separate rules for them. A NaN operand
// makes "!=" true.
void MicaXPathNotEqualOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                         XmlNodeData* contextNode,
                                         const MicaXPathArguments& arguments) const {
  Operands o = checkedOperands(*this, argument(arguments, 0), argument(arguments, 1));
  bool differ = false;
  switch (o.kind) {
    case OperandKind::Double:
      differ = o.left.toDouble() != o.right.toDouble();
      break;
    case OperandKind::Integer:
      differ = o.left.toInteger() != o.right.toInteger();
      break;
    case OperandKind::Other:
      differ = o.left.toString(contextNode).Compare(o.right.toString(contextNode)) != 0;
      break;
  }
  result = MicaXPathValue(differ);
}

void MicaXPathLessEqualOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                          XmlNodeData* contextNode,
                                          const MicaXPathArguments& arguments) const {
  int order = compareOrdered(
      checkedOperands(*this, argument(arguments, 0), argument(arguments, 1)), contextNode);
  // The wanted outcomes are listed one by one because of the unordered value 2, which must match
  // none of the four operators.
  result = MicaXPathValue(order == -1 || order == 0);
}

void MicaXPathLessOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                     XmlNodeData* contextNode,
                                     const MicaXPathArguments& arguments) const {
  int order = compareOrdered(
      checkedOperands(*this, argument(arguments, 0), argument(arguments, 1)), contextNode);
  result = MicaXPathValue(order == -1);
}

void MicaXPathGreaterEqualOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                             XmlNodeData* contextNode,
                                             const MicaXPathArguments& arguments) const {
  int order = compareOrdered(
      checkedOperands(*this, argument(arguments, 0), argument(arguments, 1)), contextNode);
  // A test such as order >= 0 would also accept 2 and make a comparison with NaN true.
  result = MicaXPathValue(order == 1 || order == 0);
}

void MicaXPathGreaterOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                        XmlNodeData* contextNode,
                                        const MicaXPathArguments& arguments) const {
  int order = compareOrdered(
      checkedOperands(*this, argument(arguments, 0), argument(arguments, 1)), contextNode);
  result = MicaXPathValue(order == 1);
}

void MicaXPathPlusOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                     XmlNodeData* contextNode,
                                     const MicaXPathArguments& arguments) const {
  Operands o = checkedOperands(*this, argument(arguments, 0), argument(arguments, 1));
  // Numbers are tried first, so a String beside a number is added, not joined. Joining is left for
  // operands without a number, and at least one of them must be a String: 'a' + 'b' gives 'ab',
  // while two Booleans throw.
  if (arithmetic(o, result, std::plus<>())) return;
  if (o.left.getType() != String && o.right.getType() != String) throwIncompatible(*this);
  result = MicaXPathValue(o.left.toString(contextNode) + o.right.toString(contextNode));
}

void MicaXPathMinusOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                      XmlNodeData*, const MicaXPathArguments& arguments) const {
  Operands o = checkedOperands(*this, argument(arguments, 0), argument(arguments, 1));
  // arithmetic returns false only when neither operand is a number; unlike "+", there is no string
  // meaning to fall back on.
  if (!arithmetic(o, result, std::minus<>())) throwIncompatible(*this);
}

void MicaXPathMultiplyOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                         XmlNodeData*, const MicaXPathArguments& arguments) const {
  Operands o = checkedOperands(*this, argument(arguments, 0), argument(arguments, 1));
  if (!arithmetic(o, result, std::multiplies<>())) throwIncompatible(*this);
}

void MicaXPathDivOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                    XmlNodeData*, const MicaXPathArguments& arguments) const {
  Operands o = checkedOperands(*this, argument(arguments, 0), argument(arguments, 1));
  switch (o.kind) {
    case OperandKind::Double: {
      double divisor = o.right.toDouble();
      // Catches both 0.0 and -0.0, which compare equal, so a zero divisor throws instead of giving
      // infinity or NaN.
      if (divisor == 0.0) throwDivideByZero();
      result = MicaXPathValue(o.left.toDouble() / divisor);
      return;
    }
    case OperandKind::Integer: {
      int64_t dividend = o.left.toInteger();
      int64_t divisor = o.right.toInteger();
      // Must come before the "%" below, since an integer remainder by zero is undefined.
      if (divisor == 0) throwDivideByZero();
      // In 64 bits the smallest integer divided by -1 cannot trap.
      if (dividend % divisor != 0) {
        // The type of the result depends on the values: 6 div 3 is the Integer 2, but 7 div 2 is
        // the Double 3.5. That type then selects the kind of the next operator in the chain.
        result = MicaXPathValue(o.left.toDouble() / o.right.toDouble());
      } else {
        result = MicaXPathValue(wrapToInt32(dividend / divisor));
      }
      return;
    }
    case OperandKind::Other:
      break;
  }
  throwIncompatible(*this);
}

void MicaXPathModOperator::evaluate(MicaXPathValue& result, const MicaXPathNodeSet&,
                                    XmlNodeData*, const MicaXPathArguments& arguments) const {
  // Each operand is tested against Integer, not against the type of the other, and both are
  // converted whatever their types, so the result is an Integer even for Double operands.
  checkParameter(argument(arguments, 0), Integer);
  checkParameter(argument(arguments, 1), Integer);
  // Widened to 64 bits because the smallest 32-bit integer % -1 is undefined in 32 bits. C++ gives
  // the remainder the sign of the dividend: -7 mod 3 is -1 and 7 mod -3 is 1.
  int64_t dividend = arguments.at(0).toInteger();
  int64_t divisor = arguments.at(1).toInteger();
  if (divisor == 0) throwDivideByZero();
  result = MicaXPathValue(static_cast<int32_t>(dividend % divisor));  // fits: |r| < |divisor|
}

}  // namespace mica::ext::xml
