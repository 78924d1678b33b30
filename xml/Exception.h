// The XML layer's exceptions. Each carries an MString message and reports its class
// name; all are thrown by value. MicaXPathException (thrown by the XPath evaluator)
// derives from XmlException, which derives from Exception. A copy takes the class of
// the constructor that made it.
#pragma once

#include "xml/MString.h"

namespace mica::common {

class Exception {
 public:
  explicit Exception(const MString& message) : message_(message) {}
  Exception(const Exception& other) = default;
  Exception& operator=(const Exception& other) = default;
  virtual ~Exception();

  virtual MString GetName() const;
  virtual MString GetMessage() const;

 protected:
  MString message_;
};

}  // namespace mica::common

namespace mica::ext::xml {

class XmlException : public mica::common::Exception {
 public:
  explicit XmlException(const mica::common::MString& message) : Exception(message) {}
  XmlException(const XmlException& other) = default;
  XmlException& operator=(const XmlException& other) = default;
  ~XmlException() override;

  mica::common::MString GetName() const override;
};

class MicaXPathException : public XmlException {
 public:
  explicit MicaXPathException(const mica::common::MString& message) : XmlException(message) {}
  MicaXPathException(const MicaXPathException& other) = default;
  MicaXPathException& operator=(const MicaXPathException& other) = default;
  ~MicaXPathException() override;

  mica::common::MString GetName() const override;
};

}  // namespace mica::ext::xml
