/*
 * Builds a node tree from a text with one state machine that finds a '<', decides from the next
 * characters what markup follows, and writes NULs over delimiters so names and values can stay
 * where they are. The insertion node is the innermost open node: opening tags move it down,
 * closing tags up. Finished values pass through the trimming helpers when the options ask for it.
 * A DOCTYPE's internal subset is parsed by a nested run that shares the options and the halt flag.
 * Separately, the file reader collects a text chunk by chunk through the append helper.
 */
#include "xml/XmlParser.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <unistd.h>

namespace mica::ext::xml {

namespace {

// The signed cast turns bytes from 0x80 up negative, so parts of UTF-8 characters are not taken
// for white space. NUL is excluded too, which stops SkipSpace at the end of the text.
bool IsSpace(char c) {
  signed char s = static_cast<signed char>(c);
  return s >= 1 && s <= 32;
}

// The same test serves for the first and the later characters of a name, so a digit may start one.
// Bytes outside ASCII end a name.
bool IsNameChar(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
         c == '-' || c == '.' || c == ':' || c == '_';
}

bool IsQuote(char c) { return c == '"' || c == '\''; }

char* SkipSpace(char* p) {
  while (IsSpace(*p)) ++p;
  return p;
}

char* SkipName(char* p) {
  while (IsNameChar(*p)) ++p;
  return p;
}

// The first character where p stops matching word, or null when all of word matched.
char* Mismatch(char* p, const char* word) {
  // A text that ends early differs from word at its NUL, so the loop does not read past the
  // terminator.
  for (; *word; ++p, ++word)
    if (*p != *word) return p;
  return nullptr;
}

// Ends the text at p with a NUL and returns the position after it; at the end of the
// text p itself (never a step past the terminator).
char* Terminate(char* p) {
  if (*p == '\0') return p;
  *p = '\0';
  return p + 1;
}

// Search looks for the next '<', Classify stands just behind one, Element stands on a tag name,
// AfterMarkup on the expected end of a piece of markup, and Content just behind a '>'.
enum class State { Search, Classify, Element, AfterMarkup, Content };

struct Parser {
  int32_t growth;
  uint32_t options;
  bool halted = false;  // the internal subset ended the whole parse

  bool Has(uint32_t bit) const { return (options & bit) != 0; }

  // normaliseWhitespace only selects the method. Whether a value is trimmed at all is decided by
  // the caller's test of the bit for its kind, such as trimText.
  void Trim(char** value) const {
    if (Has(normaliseWhitespace))
      normaliseValue(value);
    else
      trimValue(value);
  }

  char* Run(char* p, XmlNodeData* insert, int depth);
};

// insert is this run's own copy, so a nested run does not move the insertion node of the outer
// one. The returned position is where parsing stopped, at the end of the text or earlier.
char* Parser::Run(char* p, XmlNodeData* insert, int depth) {
  State state = State::Search;
  // The document node is its own parent, so surplus closing tags leave insert there instead of
  // running off the tree.
  auto climb = [&insert] {
    if (insert->parent != nullptr) insert = insert->parent;
  };
  for (;;) {
    switch (state) {
      case State::Search: {
        if (*p == '\0') return p;
        // Text passed over in this state gets no node; Text nodes are made in Content.
        char* lt = std::strchr(p, '<');
        if (lt == nullptr) return p;
        p = lt + 1;
        state = State::Classify;
        break;
      }

      case State::Classify: {
        char c = *p;
        if (c == '?') {
          if (IsNameChar(p[1]) && Has(parsePI)) {
            char* q = std::strchr(p + 1, '?');
            if (q == nullptr) return p;
            *q = '/';  // the instruction then ends like an empty-element tag
            XmlNodeData* node = appendChildNode(insert, growth, ProcessingInstruction);
            if (node == nullptr) return p;
            insert = node;
            p = p + 1;
            state = State::Element;
          } else {
            // With parsePI off, or no name directly after the '?', everything up to the next '>'
            // is dropped.
            char* gt = std::strchr(p, '>');
            if (gt == nullptr) return p;
            p = gt + 1;
            state = State::Search;
          }
          break;
        }
        if (c == '!' && p[1] == '-') {
          char* end;
          if (Has(parseComments) && p[2] == '-') {
            XmlNodeData* node = appendChildNode(insert, growth, Comment);
            if (node == nullptr) return p;
            // Set before the end is searched for, so an unclosed comment keeps the rest of the
            // text as its value.
            node->value = p + 3;
            end = std::strstr(p + 3, "-->");
            if (end == nullptr) return p;
            *end = '\0';
            if (Has(trimComments)) Trim(&node->value);
          } else {
            end = std::strstr(p + 1, "-->");
            if (end == nullptr) return p;
          }
          // This is the '>' of "-->", which AfterMarkup steps over. The comment never became
          // insert, so there is nothing to climb out of.
          p = end + 2;
          state = State::AfterMarkup;
          break;
        }
        if (c == '!' && p[1] == '[') {
          char* afterInclude = Mismatch(p + 1, "[INCLUDE[");
          char* afterCData = Mismatch(p + 1, "[CDATA[");
          if (afterInclude != nullptr && afterCData != nullptr) {
            // Resumes at the further of the two mismatches: "<![CDX" fails "[INCLUDE[" at the C
            // but "[CDATA[" at the X, so the search goes on from the X.
            p = afterInclude > afterCData ? afterInclude : afterCData;
            state = State::Search;
            break;
          }
          bool include = afterInclude == nullptr;
          // p stands on the '!': "![INCLUDE[" has 10 characters and "![CDATA[" has 8.
          char* start = p + (include ? 10 : 8);
          XmlNodeData* node = nullptr;
          if (Has(include ? parseDocType : parseCData)) {
            node = appendChildNode(insert, growth, include ? Include : CData);
            if (node == nullptr) return p;
            node->value = start;
          }
          char* end = std::strstr(start, "]]>");
          if (end == nullptr) return start;
          if (node != nullptr) {
            *end = '\0';
            if (Has(trimCData)) Trim(&node->value);
          }
          p = end + 2;
          state = State::AfterMarkup;
          break;
        }
        if (c == '!' && Mismatch(p + 1, "DOCTYPE") == nullptr) {
          p = SkipSpace(p + 8);
          XmlNodeData* doc = nullptr;
          bool keep = Has(parseDocType);
          if (keep) {
            doc = appendChildNode(insert, growth, DocType);
            if (doc == nullptr) return p;
            insert = doc;
            // DOCTYPE parts are stored as attributes: a bare word has the same pointer as name and
            // value, a quoted literal a value but no name. With html PUBLIC "x" "y" the node gets
            // four: html, PUBLIC, x and y.
            XmlAttributeData* root = appendAttribute(doc, growth);
            if (root == nullptr) return p;
            root->name = root->value = p;  // the root element's name
          }
          char* r = SkipName(p);
          // Must be read before Terminate overwrites the character that ended the name.
          bool space = IsSpace(*r);
          p = Terminate(r);
          if (space) p = SkipSpace(p);
          // External identifiers: words and quoted literals.
          while (IsNameChar(*p) || IsQuote(*p)) {
            if (IsQuote(*p)) {
              char* closing = std::strchr(p + 1, *p);
              if (keep) {
                XmlAttributeData* a = appendAttribute(doc, growth);
                if (a == nullptr) return p;
                a->value = p + 1;
              }
              if (closing == nullptr) {
                // An unclosed literal takes the rest of the text; p then stands on the NUL, and
                // Search ends this run.
                p += std::strlen(p);
                break;
              }
              *closing = '\0';
              p = SkipSpace(closing + 1);
            } else {
              if (keep) {
                XmlAttributeData* a = appendAttribute(doc, growth);
                if (a == nullptr) return p;
                a->name = a->value = p;
              }
              p = SkipSpace(Terminate(SkipName(p)));
            }
          }
          if (*p != '[') {
            if (doc != nullptr) climb();
            state = State::Search;
            break;
          }
          // The internal subset runs to the matching ']'.
          char* subsetEnd = p + 1;
          // Counting brackets keeps inner sections from ending the subset: in "[<![INCLUDE[x]]>]"
          // nesting rises to 3, "]]" brings it back to 1, and the last ']' to 0.
          for (int nesting = 1; *subsetEnd != '\0'; ++subsetEnd) {
            if (*subsetEnd == '[') ++nesting;
            if (*subsetEnd == ']' && --nesting == 0) break;
          }
          if (keep) doc->value = p + 1;
          if (*subsetEnd == '\0') return subsetEnd;
          if (keep) {
            *subsetEnd = '\0';
            bool parseSubset = Has(parseInternalSubset);
            if (!parseSubset && !Has(internalSubsetOnly)) {
              if (Has(trimDocType)) Trim(&doc->value);
            }
            // parseXml starts at depth 0, so with a limit of 8 the runs at depths 0 to 7 may start
            // another, and the deepest run has depth 8.
            if (parseSubset && depth < kMaxInternalSubsetDepth) {
              // The NUL just written over the ']' is where the nested run stops. That run writes
              // its own NULs into the same bytes doc->value points at.
              Run(doc->value, doc, depth + 1);
              // The flag lives in the shared Parser, so a halt inside a nested subset makes each
              // enclosing run return as well.
              if (halted) return subsetEnd + 1;
            }
            if (Has(internalSubsetOnly)) {
              halted = true;
              return subsetEnd + 1;
            }
            climb();
          }
          // Starts behind subsetEnd, because that position holds a NUL when the node is kept and
          // strchr would stop there.
          char* gt = std::strchr(subsetEnd + 1, '>');
          if (gt == nullptr) return subsetEnd + 1;
          p = gt + 1;
          state = State::Search;
          break;
        }
        if (c == '!' && IsNameChar(p[1])) {
          // A markup declaration: keyword, name, value.
          char* keyword = p + 1;
          char* r = SkipName(keyword);
          bool space = IsSpace(*r);
          p = Terminate(r);
          XmlNodeType type = EntityDecl;
          // Terminate has already cut the keyword off, so strcmp compares the whole word, case
          // included.
          if (std::strcmp(keyword, "ATTLIST") == 0) type = AttListDecl;
          else if (std::strcmp(keyword, "ELEMENT") == 0) type = ElementDecl;
          else if (std::strcmp(keyword, "NOTATION") == 0) type = NotationDecl;
          // Declarations have no content, so insert stays where it is and the early exits below
          // need no climb.
          XmlNodeData* node = appendChildNode(insert, growth, type);
          if (node == nullptr) return p;
          // Set early so that each break below keeps the node with what was read so far and goes
          // on searching.
          state = State::Search;
          if (!space) break;
          p = SkipSpace(p);
          if (!IsNameChar(*p) && *p != '%') break;
          if (*p == '%' && IsSpace(p[1])) {
            // "% name" (a parameter entity) is read as the one name "%name".
            char* name = SkipSpace(p + 1);
            // Overwrites the last white space before the name: "%  foo" becomes "% %foo", and p
            // moves to the second '%'.
            name[-1] = '%';
            p = name - 1;
          }
          node->name = p;
          // '%' is not a name character, so SkipName has to start behind it.
          r = SkipName(*p == '%' ? p + 1 : p);
          space = IsSpace(*r);
          p = Terminate(r);
          if (!space) break;
          p = SkipSpace(p);
          node->value = p;
          char* end = p;
          // An entity value may contain '>' inside quotes: in "a>b" with its quotes, the first '>'
          // is passed over, and the quotes stay part of the value. The other declarations end at
          // the first '>'.
          if (type == EntityDecl) {
            char quote = '\0';
            for (; *end != '\0'; ++end) {
              if (quote != '\0') {
                if (*end == quote) quote = '\0';
              } else if (IsQuote(*end)) {
                quote = *end;
              } else if (*end == '>') {
                break;
              }
            }
          } else {
            end = std::strchr(p, '>');
            if (end == nullptr) {
              // Without a '>' the declaration loses its value and the search goes on from p,
              // whereas an unclosed entity keeps the rest of the text.
              node->value = nullptr;
              break;
            }
          }
          // Read before the NUL is written; false means end is already the terminator, and
          // stepping past it would leave the text.
          bool more = *end != '\0';
          *end = '\0';
          if (Has(trimDeclarations)) Trim(&node->value);
          if (!more) return end;
          p = end + 1;
          break;
        }
        if (c == '!') {
          p = *p ? p + 1 : p;
          state = State::Search;
          break;
        }
        // p stays on the first character of the name, which the Element state stores in the new
        // insert.
        if (IsNameChar(c)) {
          XmlNodeData* node = appendChildNode(insert, growth, Element);
          if (node == nullptr) return p;
          insert = node;
          state = State::Element;
          break;
        }
        if (c == '/') {
          char* gt = std::strchr(p, '>');
          if (gt == nullptr) return p;
          climb();
          p = gt;
          state = State::Search;
          break;
        }
        // The '<' is dropped and the search resumes on the character after it, so "<<a>" still
        // yields the element a.
        state = State::Search;
        break;
      }

      case State::Element: {
        insert->name = p;
        char* r = SkipName(p);
        char c = *r;
        if (c == '\0') return r;
        *r = '\0';
        p = r + 1;
        // Ends "<a/>" and also an instruction without attributes: in "<?x?>" the second '?' has
        // become '/'.
        if (c == '/') {
          char* gt = std::strchr(p, '>');
          if (gt == nullptr) return p;
          climb();
          p = gt + 1;
          state = State::Search;
          break;
        }
        if (!IsSpace(c)) {
          state = State::Content;
          break;
        }
        p = SkipSpace(p);
        bool instruction = insert->type == ProcessingInstruction;
        // toLoopTop restarts the check for a name after a quoted value and white space; next goes
        // straight to another attribute. In <a x="1" /> the restart finds '/', so AfterMarkup
        // takes over and closes the element.
        bool toLoopTop = true;
        state = State::AfterMarkup;
        while (toLoopTop) {
          toLoopTop = false;
          if (!IsNameChar(*p)) break;  // to AFTER-MARKUP
          bool next = true;
          while (next) {
            next = false;
            XmlAttributeData* a = appendAttribute(insert, growth);
            if (a == nullptr) return p;
            a->name = p;
            r = SkipName(p);
            c = *r;
            if (c == '\0') return r;
            *r = '\0';
            p = r + 1;
            if (IsSpace(c)) p = SkipSpace(p);
            // In a="1" the '=' ended the name and is already passed; in a ="1" c is the space and
            // *p the '=', which must still be stepped over.
            if (c == '=' || *p == '=') {
              if (c != '=') ++p;
              p = SkipSpace(p);
              // Only quoted values are taken: in <a x=1> x keeps a null value and 1 is read as the
              // name of the next attribute.
              if (IsQuote(*p)) {
                char* v = p + 1;
                char* closing = std::strchr(v, *p);
                a->value = v;
                if (closing == nullptr) return v + std::strlen(v);
                *closing = '\0';
                // Trimming moves a->value and writes only before closing, so p can continue from
                // closing.
                if (Has(trimAttributes)) Trim(&a->value);
                p = closing + 1;
                if (*p == '>') {
                  ++p;
                  state = State::Content;
                  break;
                }
                if (*p == '/') {
                  climb();
                  p = SkipSpace(p + 1);
                  if (*p == '>') ++p;
                  state = State::Content;
                  break;
                }
                if (IsSpace(*p)) {
                  p = SkipSpace(p);
                  toLoopTop = true;
                  break;
                }
              }
            } else if (!instruction && c == '>') {
              // A name that ended the tag: the content follows.
              state = State::Content;
              break;
            } else if (!instruction && c == '/') {
              climb();
              if (*p == '>') ++p;
              state = State::Search;
              break;
            }
            // Loop end.
            if (IsNameChar(*p)) {
              // Taken when attributes follow each other without white space, as in a="1"b="2".
              next = true;
              continue;
            }
            if (instruction && *p != '\0') {
              char* slash = std::strchr(p, '/');  // the former '?'
              if (slash == nullptr) return p;
              p = SkipSpace(slash + 1);
              if (*p == '>') ++p;
              climb();
              state = State::Content;
            } else {
              state = State::AfterMarkup;
            }
          }
        }
        break;
      }

      case State::AfterMarkup: {
        if (*p == '>') {
          ++p;
          state = State::Content;
        } else if (*p == '/' && p[1] == '>') {
          // Closes an element whose "/>" came after white space or attributes.
          climb();
          p += 2;
          state = State::Search;
        } else {
          if (*p == '/') ++p;
          state = State::Search;
        }
        break;
      }

      case State::Content: {
        // Kept so that leading white space stays in the Text value unless trimText removes it: ">
        // hi<" gives " hi".
        char* start = p;
        p = SkipSpace(p);
        if (*p == '\0') return p;
        if (*p == '<') {
          if (p[1] == '/') {
            char* gt = std::strchr(p + 2, '>');
            if (gt == nullptr) return p;
            climb();
            p = gt;
            state = State::Search;
          } else {
            p = p + 1;
            state = State::Classify;
          }
          break;
        }
        XmlNodeData* node = appendChildNode(insert, growth, Text);
        if (node == nullptr) return p;
        node->value = start;
        char* lt = std::strchr(p, '<');
        if (lt == nullptr) return p + std::strlen(p);
        *lt = '\0';
        if (Has(trimText)) Trim(&node->value);
        // The '<' is now a NUL, so Content could not recognise the markup again; a closing tag is
        // handled here and the rest goes straight to Classify.
        p = lt + 1;
        if (*p == '/') {
          char* gt = std::strchr(p, '>');
          if (gt == nullptr) return p;
          climb();
          p = gt;
          state = State::AfterMarkup;
        } else {
          state = State::Classify;
        }
        break;
      }
    }
  }
}

}  // namespace

// Each call makes a new Parser, so a halt does not carry over. A null text or node returns text
// untouched, and a growth step below 1 counts as 1.
char* parseXml(char* text, XmlNodeData* insertNode, int32_t growthStep, uint32_t options) {
  if (text == nullptr || insertNode == nullptr) return text;
  Parser parser{growthStep < 1 ? 1 : growthStep, options & 0xFFFFu};
  return parser.Run(text, insertNode, 0);
}

// *value may move forward, so a malloc'ed string passed here can no longer be freed through it. A
// value of white space alone becomes the empty string.
void trimValue(char** value) {
  if (value == nullptr || *value == nullptr) return;
  char* s = SkipSpace(*value);
  size_t n = std::strlen(s);
  while (n > 0 && IsSpace(s[n - 1])) --n;
  s[n] = '\0';
  *value = s;
}

// " a \n b " becomes "a b": the trailing run is first written as one space and then cut. As with
// trimValue, *value may move forward.
void normaliseValue(char** value) {
  if (value == nullptr || *value == nullptr) return;
  // Rewritten in place: the write position never passes the read position.
  char* s = SkipSpace(*value);
  char* out = s;
  for (char* in = s; *in != '\0';) {
    if (IsSpace(*in)) {
      in = SkipSpace(in);
      *out++ = ' ';
    } else {
      *out++ = *in++;
    }
  }
  while (out > s && out[-1] == ' ') --out;
  *out = '\0';
  *value = s;
}

bool appendText(char** buffer, size_t* length, const char* chunk, size_t chunkSize) {
  size_t n = 0;
  while (n < chunkSize && chunk[n] != '\0') ++n;
  // Keeps *length + n + 1 from wrapping around in the allocation below.
  if (*length > SIZE_MAX - n - 1) return false;
  // With a null buffer the code goes on even for n == 0, so success leaves a valid empty string.
  if (n == 0 && *buffer != nullptr) return true;
  // The result goes to grown first, because after a failed realloc the old block is still valid
  // and still the caller's.
  char* grown = static_cast<char*>(std::realloc(*buffer, *length + n + 1));
  if (grown == nullptr) return false;
  std::memcpy(grown + *length, chunk, n);
  *length += n;
  grown[*length] = '\0';
  *buffer = grown;
  return true;
}

bool readWholeFile(const char* path, char** buffer, uint64_t* byteCount, size_t chunkSize) {
  *buffer = nullptr;
  *byteCount = 0;
  // One byte of the chunk is reserved, so a size of 1 would request 0 bytes and look like the end
  // of the file.
  if (path == nullptr || chunkSize < 2) return false;
  int fd = ::open(path, O_RDONLY | O_CLOEXEC);
  if (fd < 0) return false;
  char* chunk = static_cast<char*>(std::calloc(chunkSize, 1));
  if (chunk == nullptr) {
    ::close(fd);
    return false;
  }
  char* text = nullptr;
  size_t length = 0;
  uint64_t count = 0;
  bool ok = true;
  for (;;) {
    ssize_t got = ::read(fd, chunk, chunkSize - 1);
    // A signal interrupted the call before any data arrived, so the same read is tried again.
    if (got < 0 && errno == EINTR) continue;
    if (got < 0) {
      ok = false;  // a read error is no end of file: the text would be incomplete
      break;
    }
    if (got == 0) break;
    if (!appendText(&text, &length, chunk, static_cast<size_t>(got))) {
      ok = false;
      break;
    }
    // Counts the bytes read, not the bytes kept: a read of 10 with a NUL at index 4 adds 10 here
    // but 4 to length.
    count += static_cast<uint64_t>(got);
    std::memset(chunk, 0, chunkSize);
  }
  ::close(fd);
  std::free(chunk);
  if (!ok || count == 0) {
    std::free(text);
    return false;
  }
  *buffer = text;
  *byteCount = count;
  return true;
}

}  // namespace mica::ext::xml
