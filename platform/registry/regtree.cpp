/*
 * Holds the registry tree in memory and turns it into text and back. Keys sit in one sorted map
 * under their full folded path, each with its spelled path, rather than in nested nodes; sub-keys
 * are therefore found by prefix. FormatRegistryText writes the map in order through AppendQuoted,
 * and ParseRegistryText reads the lines with LineReader and rebuilds the tree through Create. The
 * two directions must stay in step: a change to what the writer emits needs the matching change in
 * the reader.
 */
#include "platform/registry/regtree.h"

#include <cstdio>
#include <vector>

namespace gk::registry {

namespace {

constexpr std::string_view kVersionLine = "glimmerkit-registry 1";

// ASCII only and independent of the locale, so the bytes of UTF-8 letters pass unchanged: "É" and
// "é" stay different names.
char FoldChar(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

// Length of the well-formed UTF-8 sequence starting at s[i], or 0.
size_t Utf8SequenceLength(std::string_view s, size_t i) {
  const auto at = [&](size_t k) { return static_cast<unsigned char>(s[k]); };
  const unsigned char c = at(i);
  size_t len;
  // lo and hi bound the second byte only. They shut out overlong forms (after E0 and F0),
  // surrogates (after ED) and code points above U+10FFFF (after F4). C3 A9 gives 2, C3 28 gives 0.
  unsigned char lo = 0x80, hi = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) lo = 0xA0;
    if (c == 0xED) hi = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) lo = 0x90;
    if (c == 0xF4) hi = 0x8F;
  } else {
    return 0;
  }
  if (s.size() - i < len) return 0;
  if (at(i + 1) < lo || at(i + 1) > hi) return 0;
  for (size_t k = 2; k < len; ++k) {
    if (at(i + k) < 0x80 || at(i + k) > 0xBF) return 0;
  }
  return len;
}

// Writes s as quoted text that stays on one line. Well-formed UTF-8 is copied as it is; other
// control bytes and stray high bytes become \x with two digits, so byte FF gives \xFF and
// LineReader::Quoted can restore it.
void AppendQuoted(std::string& out, std::string_view s) {
  static const char kHex[] = "0123456789ABCDEF";
  out += '"';
  for (size_t i = 0; i < s.size();) {
    const unsigned char c = static_cast<unsigned char>(s[i]);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += static_cast<char>(c);
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\r') {
      out += "\\r";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c >= 0x20 && c < 0x7F) {
      out += static_cast<char>(c);
    } else if (size_t len = c >= 0x80 ? Utf8SequenceLength(s, i) : 0; len != 0) {
      out.append(s.substr(i, len));
      i += len;
      continue;
    } else {
      out += "\\x";
      out += kHex[c >> 4];
      out += kHex[c & 15];
    }
    ++i;
  }
  out += '"';
}

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// Reads the words and quoted strings of one line.
class LineReader {
 public:
  explicit LineReader(std::string_view line) : s_(line) {}

  bool AtEnd() {
    SkipBlanks();
    return pos_ == s_.size();
  }

  bool Word(std::string_view* word) {
    SkipBlanks();
    const size_t start = pos_;
    while (pos_ < s_.size() && s_[pos_] != ' ' && s_[pos_] != '\t') ++pos_;
    *word = s_.substr(start, pos_ - start);
    return pos_ > start;
  }

  // Takes one quoted text and undoes the escapes of AppendQuoted. On success pos_ is just after
  // the closing quote; on false, *error says why and *out may hold part of the text.
  bool Quoted(std::string* out, std::string* error) {
    SkipBlanks();
    if (pos_ == s_.size() || s_[pos_] != '"') return Fail(error, "a quoted text expected");
    ++pos_;
    out->clear();
    while (pos_ < s_.size()) {
      const char c = s_[pos_++];
      if (c == '"') return true;
      if (c != '\\') {
        *out += c;
        continue;
      }
      if (pos_ == s_.size()) break;
      const char e = s_[pos_++];
      switch (e) {
        case '\\': *out += '\\'; break;
        case '"': *out += '"'; break;
        case 'n': *out += '\n'; break;
        case 'r': *out += '\r'; break;
        case 't': *out += '\t'; break;
        case 'x': {
          // The length test comes first so that neither digit is read past the end. A bad first
          // digit makes l negative too, so one test covers both. "4A" gives 4 * 16 + 10 = 74.
          const int h = pos_ + 2 <= s_.size() ? HexDigit(s_[pos_]) : -1;
          const int l = h >= 0 ? HexDigit(s_[pos_ + 1]) : -1;
          if (l < 0) return Fail(error, "bad \\x escape");
          *out += static_cast<char>(h * 16 + l);
          pos_ += 2;
          break;
        }
        default: return Fail(error, "unknown escape");
      }
      if (out->size() > kMaxValueBytes) return Fail(error, "text too long");
    }
    return Fail(error, "unterminated quoted text");
  }

 private:
  void SkipBlanks() {
    while (pos_ < s_.size() && (s_[pos_] == ' ' || s_[pos_] == '\t')) ++pos_;
  }
  static bool Fail(std::string* error, const char* why) {
    *error = why;
    return false;
  }

  std::string_view s_;
  size_t pos_ = 0;
};

bool ParseDword(std::string_view word, std::string* data) {
  // Between one and eight digits after "0x", so the shifts below cannot push digits out of 32
  // bits.
  if (word.size() < 3 || word.size() > 10 || word[0] != '0' || (word[1] != 'x' && word[1] != 'X')) return false;
  uint32_t v = 0;
  for (size_t i = 2; i < word.size(); ++i) {
    const int d = HexDigit(word[i]);
    if (d < 0) return false;
    v = (v << 4) | static_cast<uint32_t>(d);
  }
  // Low byte first whatever the host's byte order: "0x102" becomes 02 01 00 00.
  data->assign({static_cast<char>(v & 0xFF), static_cast<char>((v >> 8) & 0xFF),
                static_cast<char>((v >> 16) & 0xFF), static_cast<char>((v >> 24) & 0xFF)});
  return true;
}

}  // namespace

std::string FoldName(std::string_view name) {
  std::string out(name);
  for (char& c : out) c = FoldChar(c);
  return out;
}

// Joins two paths and drops empty parts, so leading, trailing and doubled backslashes do not
// matter: "a\\b\" and "\c" give "a\b\c". An empty result names the root.
std::string JoinKeyPath(std::string_view base, std::string_view sub) {
  std::string out;
  for (std::string_view part : {base, sub}) {
    size_t start = 0;
    while (start <= part.size()) {
      size_t end = part.find('\\', start);
      if (end == std::string_view::npos) end = part.size();
      if (end > start) {
        if (!out.empty()) out += '\\';
        out.append(part.substr(start, end - start));
      }
      start = end + 1;
    }
  }
  return out;
}

// The root is always present under the empty path; Create relies on it and Remove refuses to
// delete it.
RegTree::RegTree() { keys_.emplace(std::string(), RegKey{}); }

RegKey* RegTree::Find(const std::string& folded) {
  auto it = keys_.find(folded);
  return it == keys_.end() ? nullptr : &it->second;
}

const RegKey* RegTree::Find(const std::string& folded) const {
  auto it = keys_.find(folded);
  return it == keys_.end() ? nullptr : &it->second;
}

// Walks down from the root and adds the parts that are missing. With "Soft" present, "SOFT\New"
// finds "soft" and adds "soft\new" spelled "Soft\New". An empty path returns the root.
RegKey& RegTree::Create(std::string_view path, bool* created) {
  *created = false;
  const std::string normal = JoinKeyPath(path, {});
  RegKey* key = &keys_.at(std::string());
  std::string folded;
  size_t start = 0;
  while (start < normal.size()) {
    size_t end = normal.find('\\', start);
    if (end == std::string::npos) end = normal.size();
    if (!folded.empty()) folded += '\\';
    folded += FoldName(std::string_view(normal).substr(start, end - start));
    auto it = keys_.find(folded);
    if (it == keys_.end()) {
      // A new part takes its parent's spelling plus its own.
      std::string spelled = key->path;
      if (!spelled.empty()) spelled += '\\';
      spelled.append(normal, start, end - start);
      it = keys_.emplace(folded, RegKey{std::move(spelled), {}}).first;
      *created = true;
    }
    key = &it->second;
    start = end + 1;
  }
  return *key;
}

bool RegTree::HasSubKeys(const std::string& folded) const {
  if (folded.empty()) return keys_.size() > 1;
  // Sibling names such as "a b" sort between "a" and its sub-keys, so look from the prefix.
  const std::string prefix = folded + '\\';
  // The backslash in the prefix keeps "ab" from counting as a sub-key of "a". If any key has the
  // prefix, the first name not below it does too, so one look is enough.
  auto it = keys_.lower_bound(prefix);
  return it != keys_.end() && it->first.compare(0, prefix.size(), prefix) == 0;
}

bool RegTree::Remove(const std::string& folded) {
  if (folded.empty() || HasSubKeys(folded)) return false;
  return keys_.erase(folded) == 1;
}

// Both maps are sorted, so equal trees line up entry by entry; the size tests keep b and vb from
// running past their ends. Spelling counts as well, so a change of case alone is a difference.
bool RegTree::operator==(const RegTree& other) const {
  if (keys_.size() != other.keys_.size()) return false;
  for (auto a = keys_.begin(), b = other.keys_.begin(); a != keys_.end(); ++a, ++b) {
    if (a->first != b->first || a->second.path != b->second.path ||
        a->second.values.size() != b->second.values.size()) {
      return false;
    }
    for (auto va = a->second.values.begin(), vb = b->second.values.begin(); va != a->second.values.end();
         ++va, ++vb) {
      if (va->first != vb->first || va->second.name != vb->second.name || va->second.type != vb->second.type ||
          va->second.data != vb->second.data) {
        return false;
      }
    }
  }
  return true;
}

std::string FormatRegistryText(const RegTree& tree) {
  std::string out(kVersionLine);
  out += '\n';
  for (const auto& [folded, key] : tree.keys()) {
    // The root only needs a line when it holds values; every other key has one
    // so that empty keys survive.
    if (!folded.empty() || !key.values.empty()) {
      out += "key ";
      AppendQuoted(out, key.path);
      out += '\n';
    }
    for (const auto& [vfolded, value] : key.values) {
      out += "value ";
      AppendQuoted(out, value.name);
      if (value.type == kTypeDword && value.data.size() == 4) {
        const std::string& data = value.data;
        // Goes through unsigned char, as a negative char would otherwise spread its sign over the
        // upper bytes. 02 01 00 00 prints as 0x00000102.
        const auto b = [&data](int i) { return static_cast<uint32_t>(static_cast<unsigned char>(data[i])); };
        char num[16];
        std::snprintf(num, sizeof num, "0x%08X", b(0) | (b(1) << 8) | (b(2) << 16) | (b(3) << 24));
        out += " dword ";
        out += num;
      } else {
        out += " sz ";
        AppendQuoted(out, value.data);
      }
      out += '\n';
    }
  }
  return out;
}

// Builds the keys straight into *tree, which after a failure holds whatever came before the bad
// line, so a caller must use it only when ok is set. On failure result.line is the failing line,
// counted from 1.
ParseResult ParseRegistryText(std::string_view text, RegTree* tree) {
  ParseResult result;
  *tree = RegTree();
  RegKey* current = nullptr;
  size_t start = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string_view line = text.substr(start, end - start);
    start = end + 1;
    ++result.line;
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);

    // The version line must come first, before blank lines and comments.
    if (result.line == 1) {
      if (line != kVersionLine) {
        result.reason = "not a registry store of a known version";
        return result;
      }
      continue;
    }
    LineReader reader(line);
    if (reader.AtEnd() || line.front() == '#') continue;
    std::string_view word;
    reader.Word(&word);
    std::string name;
    if (word == "key") {
      if (!reader.Quoted(&name, &result.reason)) return result;
      bool created;
      current = &tree->Create(name, &created);
    } else if (word == "value") {
      if (current == nullptr) {
        result.reason = "value before any key";
        return result;
      }
      if (!reader.Quoted(&name, &result.reason)) return result;
      RegValue value;
      value.name = name;
      std::string_view type;
      reader.Word(&type);
      if (type == "sz") {
        value.type = kTypeSz;
        if (!reader.Quoted(&value.data, &result.reason)) return result;
      } else if (type == "dword") {
        value.type = kTypeDword;
        std::string_view number;
        if (!reader.Word(&number) || !ParseDword(number, &value.data)) {
          result.reason = "bad dword number";
          return result;
        }
      } else {
        result.reason = "unknown value type";
        return result;
      }
      // Names that differ only in ASCII case fold to the same entry and count as listed twice.
      if (!current->values.emplace(FoldName(name), std::move(value)).second) {
        result.reason = "value listed twice";
        return result;
      }
    } else {
      result.reason = "unknown line";
      return result;
    }
    if (!reader.AtEnd()) {
      result.reason = "unexpected text at the end of the line";
      return result;
    }
  }
  // An empty file holds nothing to lose and reads as an empty store.
  result.ok = true;
  return result;
}

}  // namespace gk::registry
