// The functions that XPath predicates may call, one class each. Their names and
// results are this evaluator's own and differ from standard XPath in places: positions
// and lengths count bytes, "substring" starts at 0, "substring-after" keeps the
// pattern, "ceiling", "floor" and "round" give integers, "boolean" of a text that is
// neither "true" nor "false" is false.
//
// String value of an argument: MicaXPathValue::toString with the context node.
#pragma once

#include "xml/MicaXPathFunction.h"

namespace mica::ext::xml {

// Node-set functions.
MICA_XPATH_FUNCTION_CLASS(MicaXPathCountFunction, "count", 1);           // nodes selected
MICA_XPATH_FUNCTION_CLASS(MicaXPathLastFunction, "last", 0);             // context set size
MICA_XPATH_FUNCTION_CLASS(MicaXPathLocalNameFunction, "local-name", 0);  // name after ':'
MICA_XPATH_FUNCTION_CLASS(MicaXPathNameFunction, "name", 0);
MICA_XPATH_FUNCTION_CLASS(MicaXPathPositionFunction, "position", 0);     // 1 when not in set

// String functions.
MICA_XPATH_FUNCTION_CLASS(MicaXPathConcatFunction, "concat", -1);
MICA_XPATH_FUNCTION_CLASS(MicaXPathContainsFunction, "contains", 2);  // false for empty texts
MICA_XPATH_FUNCTION_CLASS(MicaXPathNormalizeSpaceFunction, "normalize-space", 1);  // trims ends
MICA_XPATH_FUNCTION_CLASS(MicaXPathStartsWithFunction, "starts-with", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathStringFunction, "string", 1);
MICA_XPATH_FUNCTION_CLASS(MicaXPathStringLengthFunction, "string-length", 1);
MICA_XPATH_FUNCTION_CLASS(MicaXPathSubstringFunction, "substring", 3);  // (text, start, count)
MICA_XPATH_FUNCTION_CLASS(MicaXPathSubstringAfterFunction, "substring-after", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathSubstringBeforeFunction, "substring-before", 2);
MICA_XPATH_FUNCTION_CLASS(MicaXPathTranslateFunction, "translate", 3);  // replacements chain

// Number functions.
MICA_XPATH_FUNCTION_CLASS(MicaXPathCeilingFunction, "ceiling", 1);
MICA_XPATH_FUNCTION_CLASS(MicaXPathFloorFunction, "floor", 1);
MICA_XPATH_FUNCTION_CLASS(MicaXPathRoundFunction, "round", 1);  // halves away from zero
MICA_XPATH_FUNCTION_CLASS(MicaXPathSumFunction, "sum", 1);      // a double

// Boolean functions.
MICA_XPATH_FUNCTION_CLASS(MicaXPathBooleanFunction, "boolean", 1);
MICA_XPATH_FUNCTION_CLASS(MicaXPathFalseFunction, "false", 0);
MICA_XPATH_FUNCTION_CLASS(MicaXPathNotFunction, "not", 1);  // of a path: it selects nothing
MICA_XPATH_FUNCTION_CLASS(MicaXPathTrueFunction, "true", 0);

}  // namespace mica::ext::xml
