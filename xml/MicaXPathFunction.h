// MicaXPathFunction: the base of the function and operator objects of XPath predicates.
//
// Each object has a name and the number of arguments it takes (-1 for any number) and
// holds no state between calls. The predicate engine checks the argument count before
// it calls evaluate; an operator is called with its two operands, left first.
// Arguments that were single items of a call arrive unevaluated: a path is still a
// NodeSet value and is selected, from the context node, by the function that needs its
// nodes. Failures throw MicaXPathException and leave the result untouched.
#pragma once

#include <cstdint>

#include "xml/MString.h"
#include "xml/MicaXPathValue.h"
#include "xml/SharedArray.h"
#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

using MicaXPathArguments = mica::common::SharedArray<MicaXPathValue>;

class MicaXPathFunction {
 public:
  MicaXPathFunction(const mica::common::MString& name, int32_t argumentCount)
      : name_(name), argumentCount_(argumentCount) {}
  MicaXPathFunction(const MicaXPathFunction&) = delete;
  MicaXPathFunction& operator=(const MicaXPathFunction&) = delete;
  virtual ~MicaXPathFunction();

  // Fills result from the arguments. contextSet is the node set the predicate filters,
  // contextNode the candidate node.
  virtual void evaluate(MicaXPathValue& result, const MicaXPathNodeSet& contextSet,
                        XmlNodeData* contextNode, const MicaXPathArguments& arguments) const = 0;

  const mica::common::MString& getName() const { return name_; }
  int32_t getArgumentCount() const { return argumentCount_; }

  // True when value converts to target (MicaXPathValue::canConvert); otherwise throws
  // "Invalid parameter passed to <name>: '<text>'".
  bool checkParameter(const MicaXPathValue& value, int32_t target) const;

 protected:
  // Argument index; throws the engine's argument-count message when there is none,
  // so an object called directly with too few arguments never reads past the list.
  const MicaXPathValue& argument(const MicaXPathArguments& arguments, int index) const;

  // The string value of argument index (a path gives the value of the first node it
  // selects from contextNode), after its argument test with String.
  mica::common::MString textArgument(const MicaXPathArguments& arguments, int index,
                                     XmlNodeData* contextNode) const;

 private:
  mica::common::MString name_;
  int32_t argumentCount_;
};

// Declares one function or operator class with its name and argument count.
#define MICA_XPATH_FUNCTION_CLASS(ClassName, name, count)                                 \
  class ClassName final : public MicaXPathFunction {                                      \
   public:                                                                                \
    ClassName() : MicaXPathFunction(name, count) {}                                       \
    void evaluate(MicaXPathValue& result, const MicaXPathNodeSet& contextSet,             \
                  XmlNodeData* contextNode, const MicaXPathArguments& arguments) const    \
        override;                                                                         \
  }

}  // namespace mica::ext::xml
