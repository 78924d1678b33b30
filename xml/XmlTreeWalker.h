// XmlTreeWalker: a visitor over the subtree of a node handle (XmlNodeHandle::traverse),
// and the two walkers the node queries use to give every element below the start node
// temporary child nodes for its attributes and to take them away again.
//
// The walk calls begin with the start node, then for each child in order forEach on the
// child followed by the walk of that child's own children, then end with the start
// node. The start node itself never reaches forEach. Because forEach sees a child
// before that child's children are read, a walker may add children to the node it is
// given and they are visited too.
#pragma once

#include <cstdint>

namespace mica::ext::xml {

class XmlNodeHandle;

class XmlTreeWalker {
 public:
  XmlTreeWalker() = default;
  XmlTreeWalker(const XmlTreeWalker&) = default;
  XmlTreeWalker& operator=(const XmlTreeWalker&) = default;
  virtual ~XmlTreeWalker();

  // Called on entering and leaving the children of a node.
  virtual void push() { ++depth_; }
  virtual void pop() { --depth_; }
  // How deep the walk is below the start node; never below 0.
  virtual int32_t depth() const { return depth_ > 0 ? depth_ : 0; }

  // Called with the start node before the walk; false stops it.
  virtual bool begin(XmlNodeHandle& node);
  // Called with each visited node; false stops the walk.
  virtual bool forEach(XmlNodeHandle& node) = 0;
  // Called with the start node after the walk; its answer is the walk's.
  virtual bool end(XmlNodeHandle& node);

 private:
  int32_t depth_ = 0;
};

// Appends, to every element it visits, one child of type AttributePseudo per attribute
// (in attribute order, after the real children): its name a copy of the attribute's
// name, with one Text child holding a copy of the attribute's value (no value when the
// attribute has none). Nodes that are not elements take no children and get none.
class XmlAttributeExpander : public XmlTreeWalker {
 public:
  bool forEach(XmlNodeHandle& node) override;
};

// Removes and frees every AttributePseudo child of the nodes it visits; the other
// children keep their order.
class XmlAttributeRemover : public XmlTreeWalker {
 public:
  bool forEach(XmlNodeHandle& node) override;
};

}  // namespace mica::ext::xml
