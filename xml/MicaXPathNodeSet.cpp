#include "xml/MicaXPathNodeSet.h"

#include <algorithm>
#include <numeric>

namespace mica::ext::xml {

namespace {

bool hasChildren(const XmlNodeData* node) {
  return node != nullptr && node->type != Null && node->childCount > 0 && node->children != nullptr;
}

// The index of child among parent's children; one past the last when it is not
// there (a broken tree still sorts, after the real children).
int32_t indexAmongChildren(const XmlNodeData* parent, const XmlNodeData* child) {
  for (int32_t i = 0; i < parent->childCount; ++i) {
    if (parent->children[i] == child) return i;
  }
  return parent->childCount;
}

}  // namespace

bool isDocumentNode(const XmlNodeData* node) {
  return node != nullptr && node->type == Document && node->parent == node;
}

MicaXPathNodeSet toNodeSet(const std::vector<XmlNodeData*>& nodes) {
  MicaXPathNodeSet set = MicaXPathNodeSet::create(static_cast<int64_t>(nodes.size()));
  for (size_t i = 0; i < nodes.size(); ++i) set.at(static_cast<int>(i)) = nodes[i];
  return set;
}

std::vector<XmlNodeData*> toNodeVector(const MicaXPathNodeSet& nodes) {
  std::vector<XmlNodeData*> out;
  out.reserve(static_cast<size_t>(nodes.getCount()));
  for (int i = 0; i < nodes.getCount(); ++i) out.push_back(nodes.at(i));
  return out;
}

MicaXPathNodeSet childNodes(const XmlNodeData* node, bool pseudoOnly) {
  std::vector<XmlNodeData*> out;
  if (hasChildren(node)) {
    for (int32_t i = 0; i < node->childCount; ++i) {
      XmlNodeData* child = node->children[i];
      if (child == nullptr || (pseudoOnly && child->type != AttributePseudo)) continue;
      out.push_back(child);
    }
  }
  return toNodeSet(out);
}

MicaXPathNodeSet siblingNodes(const XmlNodeData* node) {
  if (node == nullptr || node->type == Null || isDocumentNode(node)) return MicaXPathNodeSet();
  return childNodes(node->parent, false);
}

MicaXPathOrderKey documentOrderKey(const XmlNodeData* node) {
  // Built from the node upwards, without recursion, then reversed.
  std::vector<int32_t> indices;
  const XmlNodeData* current = node;
  for (;;) {
    const XmlNodeData* parent = current != nullptr ? current->parent : nullptr;
    if (parent == nullptr || parent == current || parent->type == Null || isDocumentNode(parent) ||
        !hasChildren(parent)) {
      indices.push_back(0);
      break;
    }
    indices.push_back(indexAmongChildren(parent, current));
    current = parent;
  }
  MicaXPathOrderKey key = MicaXPathOrderKey::create(static_cast<int64_t>(indices.size()));
  for (size_t i = 0; i < indices.size(); ++i) {
    key.at(static_cast<int>(i)) = indices[indices.size() - 1 - i];
  }
  return key;
}

int compareDocumentOrder(const MicaXPathOrderKey& left, const MicaXPathOrderKey& right) {
  const int n = std::min(left.getCount(), right.getCount());
  for (int i = 0; i < n; ++i) {
    if (left.at(i) != right.at(i)) return left.at(i) < right.at(i) ? -1 : 1;
  }
  if (left.getCount() == right.getCount()) return 0;
  return left.getCount() < right.getCount() ? -1 : 1;
}

MicaXPathNodeSet sortDocumentOrder(const MicaXPathNodeSet& nodes) {
  // A stable sort by key followed by keeping the first of each run of equal keys
  // places the same nodes in the same order as repeatedly taking the smallest
  // remaining key (and dropping its equals), without the quadratic cost.
  const int count = nodes.getCount();
  std::vector<MicaXPathOrderKey> keys;
  keys.reserve(static_cast<size_t>(count));
  for (int i = 0; i < count; ++i) keys.push_back(documentOrderKey(nodes.at(i)));
  std::vector<int> order(static_cast<size_t>(count));
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(), [&keys](int a, int b) {
    return compareDocumentOrder(keys[static_cast<size_t>(a)], keys[static_cast<size_t>(b)]) < 0;
  });
  std::vector<XmlNodeData*> out;
  out.reserve(order.size());
  for (size_t i = 0; i < order.size(); ++i) {
    if (i > 0 && compareDocumentOrder(keys[static_cast<size_t>(order[i - 1])],
                                      keys[static_cast<size_t>(order[i])]) == 0) {
      continue;
    }
    out.push_back(nodes.at(order[i]));
  }
  return toNodeSet(out);
}

}  // namespace mica::ext::xml
