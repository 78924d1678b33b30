/*
 * Converts dialog templates, menu templates and accelerator tables to a byte string and back.
 * Writer and Reader hold the primitive encodings, and each pair of Write and Read functions goes
 * through the same fields in the same order. The bytes carry no field names, so a change to one
 * side must be made to the other. Reading stops at the first field that fails, and the caller's
 * object is assigned only after the last byte has been accounted for.
 */
#include "platform/resources/templates.h"

#include <cstring>

namespace gk::res {
namespace {

// Leading words of each kind of data: a kind tag and the format version.
constexpr uint32_t kDialogTag = 0x474B4431;  // "GKD1"
// Tags are stored low byte first, so this one appears in the data as 31 4D 4B 47.
constexpr uint32_t kMenuTag = 0x474B4D31;    // "GKM1"
constexpr uint32_t kAccelTag = 0x474B4131;   // "GKA1"

// Wider integers are built from U8, low byte first, whatever the machine's own byte order:
// U16(0x0320) appends 20 03.
class Writer {
 public:
  void U8(unsigned v) { out_.push_back(static_cast<char>(v & 0xFF)); }
  void U16(unsigned v) { U8(v); U8(v >> 8); }
  void U32(uint32_t v) { U16(v & 0xFFFF); U16(v >> 16); }
  void I16(int16_t v) { U16(static_cast<uint16_t>(v)); }
  void Text(const std::string& s) {
    U32(static_cast<uint32_t>(s.size()));
    out_ += s;
  }
  void Ref(const ResourceRef& r) { U32(r.id); Text(r.name); }
  // Moves the buffer out, so it belongs at the end of a writer's use.
  std::string Take() { return std::move(out_); }

 private:
  std::string out_;
};

// A cursor over bytes it does not own, which must outlive it. A failed multi-byte read may already
// have consumed part of the value, so give the reader up after the first false.
class Reader {
 public:
  Reader(const void* data, size_t size) : p_(static_cast<const unsigned char*>(data)), left_(data ? size : 0) {}

  bool U8(unsigned& v) {
    if (left_ < 1) return false;
    v = *p_++;
    --left_;
    return true;
  }
  bool U16(unsigned& v) {
    unsigned lo, hi;
    if (!U8(lo) || !U8(hi)) return false;
    v = lo | (hi << 8);
    return true;
  }
  bool U32(uint32_t& v) {
    unsigned lo, hi;
    if (!U16(lo) || !U16(hi)) return false;
    v = static_cast<uint32_t>(lo) | (static_cast<uint32_t>(hi) << 16);
    return true;
  }
  bool I16(int16_t& v) {
    unsigned u;
    if (!U16(u)) return false;
    // The cast restores the sign: bytes FF FF give 0xFFFF and then -1.
    v = static_cast<int16_t>(static_cast<uint16_t>(u));
    return true;
  }
  bool Text(std::string& s) {
    uint32_t n;
    // The length is compared with what is left before copying, so an oversized one neither reads
    // past the end nor allocates.
    if (!U32(n) || n > left_) return false;
    s.assign(reinterpret_cast<const char*>(p_), n);
    p_ += n;
    left_ -= n;
    return true;
  }
  bool Ref(ResourceRef& r) {
    uint32_t id;
    if (!U32(id) || !Text(r.name)) return false;
    r.id = id;
    return true;
  }
  bool AtEnd() const { return left_ == 0; }

 private:
  const unsigned char* p_;
  size_t left_;
};

// Depth first: a popup's own count and items follow its flag directly, before its next sibling.
void WriteMenuItems(Writer& w, const std::vector<MenuItemTemplate>& items) {
  w.U32(static_cast<uint32_t>(items.size()));
  for (const MenuItemTemplate& item : items) {
    w.U32(item.type);
    w.U32(item.state);
    w.U32(item.id);
    w.Text(item.text);
    w.U32(item.helpId);
    w.U8(item.popup ? 1 : 0);
    if (item.popup) WriteMenuItems(w, item.items);
  }
}

// `total` is shared by the whole tree, so the limit covers all levels together: 4000 top-level
// items leave 96 for the popups. It never passes kMaxMenuItems, which keeps the subtraction from
// wrapping. The top level has depth 0, so depths 0 to 16 are accepted.
bool ReadMenuItems(Reader& r, std::vector<MenuItemTemplate>& items, size_t depth, size_t& total) {
  uint32_t count;
  if (depth > kMaxMenuDepth || !r.U32(count) || count > kMaxMenuItems - total) return false;
  total += count;
  items.resize(count);
  for (MenuItemTemplate& item : items) {
    uint32_t type, state, id, help;
    unsigned popup;
    if (!r.U32(type) || !r.U32(state) || !r.U32(id) || !r.Text(item.text) || !r.U32(help) || !r.U8(popup) ||
        popup > 1)
      return false;
    item.type = type;
    item.state = state;
    item.id = id;
    item.helpId = help;
    item.popup = popup != 0;
    if (item.popup && !ReadMenuItems(r, item.items, depth + 1, total)) return false;
  }
  return true;
}

}  // namespace

std::string WriteDialogTemplate(const DialogTemplate& d) {
  Writer w;
  w.U32(kDialogTag);
  w.U8(d.extended ? 1 : 0);
  w.U32(d.style);
  w.U32(d.exStyle);
  w.I16(d.x); w.I16(d.y); w.I16(d.cx); w.I16(d.cy);
  w.Text(d.caption);
  w.Ref(d.menu);
  w.Text(d.className);
  w.U16(d.pointSize);
  w.U16(d.weight);
  w.U8(d.italic ? 1 : 0);
  w.U8(d.charset);
  w.Text(d.faceName);
  w.U32(d.helpId);
  w.U32(static_cast<uint32_t>(d.items.size()));
  for (const DialogItem& item : d.items) {
    w.Text(item.className);
    w.Text(item.text);
    w.U32(item.textResource);
    // An id of -1 goes out as 0xFFFFFFFF, and the reader's cast to int turns it back.
    w.U32(static_cast<uint32_t>(item.id));
    w.U32(item.style);
    w.U32(item.exStyle);
    w.I16(item.x); w.I16(item.y); w.I16(item.cx); w.I16(item.cy);
    w.U32(item.helpId);
  }
  return w.Take();
}

bool ReadDialogTemplate(const void* data, size_t size, DialogTemplate* out) {
  if (out == nullptr) return false;
  Reader r(data, size);
  DialogTemplate d;
  uint32_t tag, count;
  unsigned extended, pointSize, weight, italic, charset;
  // Short-circuit evaluation reads the fields in stored order, with the tag tested first. Flags
  // other than 0 and 1 are refused, and the count is limited before it sizes the vector.
  if (!r.U32(tag) || tag != kDialogTag || !r.U8(extended) || extended > 1 || !r.U32(d.style) || !r.U32(d.exStyle) ||
      !r.I16(d.x) || !r.I16(d.y) || !r.I16(d.cx) || !r.I16(d.cy) || !r.Text(d.caption) || !r.Ref(d.menu) ||
      !r.Text(d.className) || !r.U16(pointSize) || !r.U16(weight) || !r.U8(italic) || italic > 1 || !r.U8(charset) ||
      !r.Text(d.faceName) || !r.U32(d.helpId) || !r.U32(count) || count > kMaxDialogItems)
    return false;
  d.extended = extended != 0;
  d.pointSize = static_cast<uint16_t>(pointSize);
  d.weight = static_cast<uint16_t>(weight);
  d.italic = italic != 0;
  d.charset = static_cast<uint8_t>(charset);
  d.items.resize(count);
  for (DialogItem& item : d.items) {
    uint32_t id;
    if (!r.Text(item.className) || !r.Text(item.text) || !r.U32(item.textResource) || !r.U32(id) ||
        !r.U32(item.style) || !r.U32(item.exStyle) || !r.I16(item.x) || !r.I16(item.y) || !r.I16(item.cx) ||
        !r.I16(item.cy) || !r.U32(item.helpId))
      return false;
    item.id = static_cast<int>(id);
  }
  // Leftover bytes mean the data does not follow this layout, so they fail the read as well.
  if (!r.AtEnd()) return false;
  *out = std::move(d);
  return true;
}

std::string WriteMenuTemplate(const MenuTemplate& menu) {
  Writer w;
  w.U32(kMenuTag);
  w.U8(menu.extended ? 1 : 0);
  w.U32(menu.helpId);
  WriteMenuItems(w, menu.items);
  return w.Take();
}

bool ReadMenuTemplate(const void* data, size_t size, MenuTemplate* out) {
  if (out == nullptr) return false;
  Reader r(data, size);
  MenuTemplate m;
  uint32_t tag;
  unsigned extended;
  size_t total = 0;
  if (!r.U32(tag) || tag != kMenuTag || !r.U8(extended) || extended > 1 || !r.U32(m.helpId) ||
      !ReadMenuItems(r, m.items, 0, total) || !r.AtEnd())
    return false;
  m.extended = extended != 0;
  *out = std::move(m);
  return true;
}

std::string WriteAcceleratorTable(const std::vector<ACCEL>& table) {
  Writer w;
  w.U32(kAccelTag);
  w.U32(static_cast<uint32_t>(table.size()));
  // Each entry takes 5 bytes after the 8 of tag and count, whatever padding ACCEL has in memory:
  // two entries make 18 bytes.
  for (const ACCEL& a : table) {
    w.U8(a.fVirt);
    w.U16(a.key);
    w.U16(a.cmd);
  }
  return w.Take();
}

bool ReadAcceleratorTable(const void* data, size_t size, std::vector<ACCEL>* out) {
  if (out == nullptr) return false;
  Reader r(data, size);
  uint32_t tag, count;
  if (!r.U32(tag) || tag != kAccelTag || !r.U32(count) || count > kMaxAccelerators) return false;
  std::vector<ACCEL> table(count);
  for (ACCEL& a : table) {
    unsigned virt, key, cmd;
    if (!r.U8(virt) || !r.U16(key) || !r.U16(cmd)) return false;
    a.fVirt = static_cast<unsigned char>(virt);
    a.key = static_cast<unsigned short>(key);
    a.cmd = static_cast<unsigned short>(cmd);
  }
  if (!r.AtEnd()) return false;
  *out = std::move(table);
  return true;
}

}  // namespace gk::res
