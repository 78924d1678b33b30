/*
 * Gives function objects their argument checks: textArgument finds the value through argument,
 * tests it with checkParameter and only then converts it, so a bad call throws before any text is
 * produced.
 */
#include "xml/MicaXPathFunction.h"

#include "xml/Exception.h"

namespace mica::ext::xml {

using mica::common::MString;

MicaXPathFunction::~MicaXPathFunction() = default;

bool MicaXPathFunction::checkParameter(const MicaXPathValue& value, int32_t target) const {
  // Never returns false: failure is an exception, so callers may ignore the result.
  if (value.canConvert(target)) return true;
  throw MicaXPathException(MString("Invalid parameter passed to ") + name_ + ": '" +
                           value.getText() + "'");
}

const MicaXPathValue& MicaXPathFunction::argument(const MicaXPathArguments& arguments,
                                                  int index) const {
  // Must come before at(index), as callers pass fixed indexes whatever the list's length.
  if (index < 0 || index >= arguments.getCount()) {
    throw MicaXPathException(MString("Invalid number of arguments passed to MicaXPath function '") +
                             name_ + "'");
  }
  return arguments.at(index);
}

MString MicaXPathFunction::textArgument(const MicaXPathArguments& arguments, int index,
                                        XmlNodeData* contextNode) const {
  const MicaXPathValue& value = argument(arguments, index);
  checkParameter(value, String);
  return value.toString(contextNode);
}

}  // namespace mica::ext::xml
