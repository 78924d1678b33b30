// Scanner helpers that need none of the generated scanner's internals: token
// names and dumps, library files, and the parser's syntax-error message.
#include "Common/kitbasic/scanner.h"

#include <cctype>
#include <cstdarg>
#include <cstdint>
#include <cstring>

#include "Common/kitbasic/kithost.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/tracker.h"

namespace {

#define KIT_TOKEN_NAME_ITEM(name) #name,
// Entries follow the order of KIT_TOKEN_LIST, and entry 0 belongs to the token numbered
// KIT_FIRST_TOKEN + 1; token_name depends on this offset.
const char *const token_names[] = {KIT_TOKEN_LIST(KIT_TOKEN_NAME_ITEM)};
#undef KIT_TOKEN_NAME_ITEM

// Blanks and quotes around a library name.
bool is_name_stop(char c) { return c == ' ' || c == '\t' || c == '"' || c == '\'' || c == '`'; }

// Appends to a bounded text, cutting cleanly; keeps `used` at most capacity - 1.
void append_text(char *out, size_t capacity, size_t &used, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
void append_text(char *out, size_t capacity, size_t &used, const char *format, ...) {
  // One byte stays reserved for the terminator, so with capacity 8 and used 7 the text is already
  // full and nothing more is written.
  if (!out || capacity == 0 || used + 1 >= capacity) return;
  va_list ap;
  va_start(ap, format);
  int n = std::vsnprintf(out + used, capacity - used, format, ap);
  va_end(ap);
  // vsnprintf returns the length it wanted, not the length it wrote, so used can overshoot. With
  // capacity 300, used 298 and a text of 5, one character fits, used becomes 303 and is pulled
  // back to 299.
  if (n > 0) used += static_cast<size_t>(n);
  if (used >= capacity) used = capacity - 1;
}

// Reads a whole library file into a tracked block; CR LF line ends become LF.
// Null after an Error.
char *read_library_file(const char *path, size_t *length) {
  FILE *file = kithost::SandboxOpenLibrary(path);
  if (!file) {
    report_import_error(format_scratch("couldn't open library '%s'", path));
    return nullptr;
  }
  char *text = nullptr;
  long size = -1;
  // size stays -1 when the seek fails, so the test below covers a failed seek and a failed ftell
  // alike.
  if (std::fseek(file, 0, SEEK_END) == 0) size = std::ftell(file);
  if (size < 0 || std::fseek(file, 0, SEEK_SET) != 0) {
    std::fclose(file);
    report_import_error(format_scratch("couldn't read library '%s'", path));
    return nullptr;
  }
  // Tested before the allocation, so an oversized file costs no memory. size is not negative here,
  // so the cast keeps its value.
  if (static_cast<unsigned long long>(size) > MAX_LIBRARY_FILE_SIZE) {
    std::fclose(file);
    report_import_error(format_scratch("library '%s' is too large", path));
    return nullptr;
  }
  const size_t expected = static_cast<size_t>(size);
  // The extra byte is for the terminator. The read may deliver less than expected, so the code
  // below goes by got.
  text = static_cast<char *>(tracked_alloc(expected + 1));
  const size_t got = std::fread(text, 1, expected, file);
  const bool failed = std::ferror(file) != 0;
  std::fclose(file);
  if (failed) {
    tracked_free(text);
    report_import_error(format_scratch("couldn't read library '%s'", path));
    return nullptr;
  }
  // Compacts in place: out never runs ahead of in, so no unread byte is overwritten. "a\r\nb" with
  // 4 bytes becomes "a\nb" with length 3, while a CR without a following LF is kept.
  size_t out = 0;
  for (size_t in = 0; in < got; ++in)
    if (!(text[in] == '\r' && in + 1 < got && text[in + 1] == '\n')) text[out++] = text[in];
  text[out] = '\0';
  *length = out;
  return text;
}

}  // namespace

const char *token_name(int token) {
  // Both limits are exclusive. Null tells the caller that the token has no name, and dump_tokens
  // then prints it as a plain character.
  if (token <= KIT_FIRST_TOKEN || token >= KIT_LAST_TOKEN) return nullptr;
  return token_names[token - KIT_FIRST_TOKEN - 1];
}

// out must hold MAX_LIBRARY_NAME + 1 bytes. Leading blanks and quotes are skipped and the next one
// ends the name, so "my lib" in quotes gives my. A longer name is cut without a message, and null
// gives an empty name.
void clean_library_name(const char *text, char *out) {
  if (!text) text = "";
  while (*text && is_name_stop(*text)) ++text;
  size_t n = 0;
  while (text[n] && !is_name_stop(text[n]) && n < MAX_LIBRARY_NAME) {
    out[n] = text[n];
    ++n;
  }
  out[n] = '\0';
}

// Returns a tracked block that the caller owns, or null after an error has been reported; length
// is 0 in that case. The checks run on the cleaned name, which is also the one used for the path.
char *open_library_file(const char *name, size_t *length) {
  char clean[MAX_LIBRARY_NAME + 1];
  clean_library_name(name, clean);
  *length = 0;
  if (std::strchr(clean, '.')) {
    report_import_error(format_scratch("library name '%s' contains '.'", clean));
    return nullptr;
  }
  // A library is a file of the current folder: a name that reaches elsewhere is
  // refused like a name with a dot.
  for (const char *separator = "/\\"; *separator; ++separator) {
    if (std::strchr(clean, *separator)) {
      report_import_error(format_scratch("library name '%s' contains '%c'", clean, *separator));
      return nullptr;
    }
  }
  // "main" is the short name of the main program's own library, so an imported one would share its
  // prefix.
  if (std::strcmp(clean, "main") == 0) {
    report_import_error("invalid library name 'main'");
    return nullptr;
  }
  // The library folder is empty, so the second place to look is the same file.
  char path[MAX_LIBRARY_NAME + 8];
  // The suffix and the terminator take 5 of the 8 spare bytes, so even the longest clean name is
  // not cut.
  std::snprintf(path, sizeof path, "%s.kit", clean);
  return read_library_file(path, length);
}

void report_syntax_error(const char *text) {
  if (!text) text = "";
  const char *token = current_token_text();
  char where[300];  // the token text is kept to 255 bytes
  size_t used = 0;
  // The text of a line end would break the message in two, so it is described in words.
  if (!*token || std::strcmp(token, "\n") == 0) {
    append_text(where, sizeof where, used, "end of line");
  } else {
    append_text(where, sizeof where, used, "\"");
    for (const char *p = token; *p; ++p) {
      const unsigned char c = static_cast<unsigned char>(*p);
      // The first byte outside printable ASCII is shown as hex and ends the quotation: a token of
      // a, b, byte 1, c is reported as "ab0x01".
      if (c < 0x20 || c > 0x7e) {
        append_text(where, sizeof where, used, "0x%02x", c);
        break;
      }
      append_text(where, sizeof where, used, "%c", c);
    }
    append_text(where, sizeof where, used, "\"");
  }
  report_errorf(LEVEL_ERROR, "%s at %s", text, where);
}

// Reads up to and including tEOPROG and returns the number of tokens, which stays complete even
// when out is null or too small for the text.
size_t dump_tokens(char *out, size_t capacity) {
  size_t used = 0;
  size_t count = 0;
  if (out && capacity) out[0] = '\0';
  for (;;) {
    const int token = next_token();
    ++count;
    // used is 0 only while nothing has been written, so no blank precedes the first token.
    if (used) append_text(out, capacity, used, " ");
    const char *name = token_name(token);
    if (!name) {
      append_text(out, capacity, used, "'%c'", token);
      continue;
    }
    append_text(out, capacity, used, "%s", name);
    switch (token) {
      case tFNUM:
        append_text(out, capacity, used, "(%.15g)", token_value.fnum);
        break;
      case tSEP:
        append_text(out, capacity, used, "(%d)", token_value.sep);
        // This loop is the sole consumer of the tokens, so it has to switch the library itself,
        // before next_token is called again.
        if (token_value.sep == -1) switch_library();
        break;
      case tSYMBOL: case tSTRSYM: case tDIGITS: case tDOCU: case tSTRING:
        if (!token_value.text) {
          append_text(out, capacity, used, "(null)");
          break;
        }
        append_text(out, capacity, used, "(\"");
        for (const char *p = token_value.text; *p; ++p) {
          // The backslash is escaped too, which keeps it distinct from the start of an escape: a\b
          // is written as a\x5cb.
          const unsigned char c = static_cast<unsigned char>(*p);
          if (c < 0x20 || c > 0x7e || c == '\\')
            append_text(out, capacity, used, "\\x%02x", c);
          else
            append_text(out, capacity, used, "%c", c);
        }
        append_text(out, capacity, used, "\")");
        break;
      case tIMPORT:
        switch_library();
        break;
      default:
        break;
    }
    if (token == tEOPROG) break;
  }
  return count;
}
