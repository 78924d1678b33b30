// Parsed location paths: what MicaXPathQuery::parseLocationPaths makes of an
// expression and MicaXPathQuery::selectNodes evaluates.
//
// The syntax is a small subset of XPath location paths: operands of "|", each a run
// of steps that all follow a "/". There is no absolute path: the first "/" (and a
// leading "//") start at the node the query is bound to, never at the document root.
// Within a step: "axis::test", "@name" (the attribute axis), "." and ".." as whole
// steps, "//" as descendant-or-self::node(), and any number of "[predicate]" after
// the test. Axis names are not checked while parsing; evaluating the step does.
#pragma once

#include "xml/MString.h"
#include "xml/MicaXPathPredicate.h"
#include "xml/SharedArray.h"

namespace mica::ext::xml {

struct MicaXPathStep {
  mica::common::MString axis;      // one of the twelve axis names, or whatever preceded "::"
  mica::common::MString nodeTest;  // "node()", "*", "text()", "comment()",
                                   // "processing-instruction()" or an element name
  mica::common::SharedArray<MicaXPathCompiledPredicate> predicates;  // in the order written
};

// The steps of one path, in the order of evaluation.
using MicaXPathLocationPath = mica::common::SharedArray<MicaXPathStep>;

// One path per operand of "|", in the order written.
using MicaXPathLocationPaths = mica::common::SharedArray<MicaXPathLocationPath>;

}  // namespace mica::ext::xml
