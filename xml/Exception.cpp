/*
 * Defines the out-of-line members of three exception types: each reports its own class name
 * through GetName, while GetMessage, defined here for Exception, hands back the stored message_.
 */
#include "xml/Exception.h"

namespace mica::common {

Exception::~Exception() = default;

MString Exception::GetName() const { return MString("Exception"); }

MString Exception::GetMessage() const { return message_; }

}  // namespace mica::common

namespace mica::ext::xml {

XmlException::~XmlException() = default;

mica::common::MString XmlException::GetName() const {
  return mica::common::MString("XmlException");
}

MicaXPathException::~MicaXPathException() = default;

mica::common::MString MicaXPathException::GetName() const {
  return mica::common::MString("MicaXPathException");
}

}  // namespace mica::ext::xml
