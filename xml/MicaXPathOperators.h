// The operators of XPath predicates, one class each, called with the left and the
// right operand. The predicate engine has already required that the left operand
// converts to the right one's type; every operator but "or", "and" and "mod" repeats
// that test.
//
// Operand kinds: a double operand means either operand is of type Double; an integer
// operand that either is of type Integer and none Double. Integer results wrap around
// in 32 bits (the smallest integer div -1 gives the smallest integer, mod -1 gives 0);
// nothing traps.
#pragma once

#include "xml/MicaXPathFunction.h"

namespace mica::ext::xml {

MICA_XPATH_FUNCTION_CLASS(MicaXPathOrOperator, "or", 2);    // right converted only if needed
MICA_XPATH_FUNCTION_CLASS(MicaXPathAndOperator, "and", 2);  // right converted only if needed
MICA_XPATH_FUNCTION_CLASS(MicaXPathEqualOperator, "=", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathNotEqualOperator, "!=", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathLessEqualOperator, "<=", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathLessOperator, "<", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathGreaterEqualOperator, ">=", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathGreaterOperator, ">", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathPlusOperator, "+", 2);  // also joins strings
MICA_XPATH_FUNCTION_CLASS(MicaXPathMinusOperator, "-", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathMultiplyOperator, "*", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathDivOperator, "div", 2);  // an integer when it divides evenly
MICA_XPATH_FUNCTION_CLASS(MicaXPathModOperator, "mod", 2);  // sign of the left operand

}  // namespace mica::ext::xml
