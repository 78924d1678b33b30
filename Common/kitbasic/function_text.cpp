// String commands: token and split into arrays and in place, glob matching,
// assignment into part of a string, and the date and time texts.
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <initializer_list>

#include "Common/kitbasic/arrays.h"
#include "Common/kitbasic/function.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

namespace {

constexpr char DEFAULT_SEPARATORS[] = " \t";

bool is_separator(char c, const char *separators) {
  return c != '\0' && std::strchr(separators, c) != nullptr;
}

// The separator set of the three-operand forms (on top of the stack), else the
// default one.
const char *pop_separators(bool given) {
  if (!given) return DEFAULT_SEPARATORS;
  stack_entry *d = stack_pop(STACK_STRING);
  return d->text ? static_cast<const char *>(d->text) : "";
}

// Start and length of every piece of `text`: token skips runs of separators,
// split ends a piece at every separator. Pass null pieces to only count.
int64_t find_pieces(const char *text, const char *separators, bool split, size_t *starts,
                    size_t *lengths) {
  if (!*text) return 0;
  int64_t count = 0;
  const size_t length = std::strlen(text);
  size_t i = 0;
  while (i <= length) {
    if (!split) {
      while (i < length && is_separator(text[i], separators)) ++i;
      if (i == length) break;
    }
    size_t end = i;
    while (end < length && !is_separator(text[end], separators)) ++end;
    if (starts) {
      starts[count] = i;
      lengths[count] = end - i;
    }
    ++count;
    i = end + 1;  // past the separator that ended the piece (or past the end)
  }
  return count;
}

// TOKEN, TOKEN2, SPLIT, SPLIT2: the pieces go into a one-dimensional string array.
void do_token(command *cmd) {
  const bool split = cmd->type == SPLIT || cmd->type == SPLIT2;
  const char *separators = pop_separators(cmd->type == TOKEN2 || cmd->type == SPLIT2);
  stack_entry *ref = stack_pop(STACK_STRINGARRAYREF);
  const char *name = ref->text ? static_cast<const char *>(ref->text) : "";
  stack_entry *s = stack_pop(STACK_STRING);
  const char *text = s->text ? static_cast<const char *>(s->text) : "";

  symbol *sym = find_symbol(name, SYM_ARRAY, LOOKUP_FIND);
  array_info *array = sym ? static_cast<array_info *>(sym->pointer) : nullptr;
  int64_t count = 0;
  if (!array) {
    report_errorf(LEVEL_ERROR, "array '%s()' is not defined", message_name(name));
  } else if (array->dimensions > 1) {
    report_error(LEVEL_ERROR, "only one dimensional arrays allowed");
  } else if (array->element_kind != 's') {
    // Texts written into a numeric array's storage would be read as numbers.
    report_errorf(LEVEL_ERROR, "'%s()' is not a string array", message_name(name));
  } else if ((count = find_pieces(text, separators, split, nullptr, nullptr)) + 1 >
             MAX_STRING_ARRAY_ELEMENTS) {
    report_errorf(LEVEL_ERROR, "array '%s()' would have more than %lld elements",
                  message_name(name), static_cast<long long>(MAX_STRING_ARRAY_ELEMENTS));
    count = 0;
  } else {
    const size_t n = static_cast<size_t>(count);
    size_t *starts = static_cast<size_t *>(tracked_alloc(sizeof(size_t) * (n + 1)));
    size_t *lengths = static_cast<size_t *>(tracked_alloc(sizeof(size_t) * (n + 1)));
    find_pieces(text, separators, split, starts, lengths);
    // The new elements are made before the old ones go, so nothing the text may
    // still point into is released first.
    char **elements = static_cast<char **>(tracked_alloc(sizeof(char *) * (n + 1)));
    elements[0] = copy_text("");
    for (size_t k = 0; k < n; ++k) elements[k + 1] = copy_text_n(text + starts[k], lengths[k]);
    tracked_free(starts);
    tracked_free(lengths);
    if (array->storage) {
      char **old = static_cast<char **>(array->storage);
      const int64_t old_count = array_element_count(array);
      for (int64_t k = 0; k < old_count; ++k) tracked_free(old[k]);
      tracked_free(array->storage);
    }
    for (int &bound : array->bounds) bound = 0;
    array->dimensions = 1;
    array->bounds[0] = static_cast<int>(n + 1);
    array->storage = elements;
  }
  stack_push_number(static_cast<double>(count));
}

// TOKENALT, TOKENALT2, SPLITALT, SPLITALT2 (token$ and split$): the variable's own
// text is in the entry; what is left stays in it, moved to its start.
void do_token_in_place(command *cmd) {
  const bool split = cmd->type == SPLITALT || cmd->type == SPLITALT2;
  const char *separators = pop_separators(cmd->type == TOKENALT2 || cmd->type == SPLITALT2);
  stack_entry *v = stack_pop(STACK_STRING);
  char *own = static_cast<char *>(v->text);
  char *result = nullptr;
  if (!own) {
    result = copy_text("");
  } else {
    const size_t length = std::strlen(own);
    size_t start = 0;
    if (!split)
      while (start < length && is_separator(own[start], separators)) ++start;
    size_t end = start;
    while (end < length && !is_separator(own[end], separators)) ++end;
    result = copy_text_n(own + start, end - start);
    size_t rest = end;
    if (split) {
      if (rest < length) ++rest;  // the one separator that ended the piece
    } else {
      while (rest < length && is_separator(own[rest], separators)) ++rest;
    }
    std::memmove(own, own + rest, length - rest + 1);
  }
  // The text belongs to the variable: the push must not release it.
  v->text = nullptr;
  stack_entry *e = stack_push();
  e->type = STACK_STRING;
  e->text = result;
}

void do_glob(command *) {
  stack_entry *p = stack_pop(STACK_STRING);
  const char *pattern = p->text ? static_cast<const char *>(p->text) : "";
  stack_entry *s = stack_pop(STACK_STRING);
  const char *text = s->text ? static_cast<const char *>(s->text) : "";
  const bool match = glob_match(text, pattern);
  stack_push_number(match ? 1 : 0);
}

// CHANGESTRING: bytes of x$ are copied over the target from a start position,
// never past the target's end, never changing its length.
void do_changestring(command *cmd) {
  stack_entry *x = stack_pop(STACK_STRING);
  const char *replacement = x->text ? static_cast<const char *>(x->text) : "";
  const int id = cmd->args;
  const bool has_count = id == FN_LEFT || id == FN_RIGHT || id == FN_MID;
  long long count = 0;  // how many bytes at most, with has_count
  long long position = 1;
  if (has_count) count = double_to_int(stack_pop(STACK_NUMBER)->number);
  if (id == FN_MID2 || id == FN_MID) position = double_to_int(stack_pop(STACK_NUMBER)->number);
  stack_entry *target_entry = stack_pop(STACK_STRING);
  char *target = static_cast<char *>(target_entry->text);
  target_entry->text = nullptr;  // the variable's own text stays with it
  if (!target || !*target) return;
  const long long length = static_cast<long long>(std::strlen(target));
  const long long source_length = static_cast<long long>(std::strlen(replacement));
  long long first = position - 1;  // target position of the replacement's first byte
  if (id == FN_RIGHT) first = length - count;
  long long limit = source_length;
  if (has_count && count < limit) limit = count;  // a negative count writes nothing
  for (long long i = 0; i < limit; ++i) {
    const long long at = first + i;
    if (at >= length) break;
    if (at >= 0) target[at] = replacement[i];
  }
}

const char *const WEEKDAYS[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
const char *const MONTHS[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};

}  // namespace

bool glob_match(const char *text, const char *pattern) {
  if (!text) text = "";
  if (!pattern) pattern = "";
  // Iterative matching with one backtrack point: the last "*" seen grows by one
  // byte whenever the rest fails, so "*" is tried from the shortest run and the
  // work stays bounded by length(text) * length(pattern).
  const char *star = nullptr;
  const char *star_text = nullptr;
  const bool talk = info_level > LEVEL_NOTE;
  for (;;) {
    if (talk) report_errorf(LEVEL_DEBUG, "globbing '%s' on '%s'", text, pattern);
    if (*pattern == '*') {
      star = ++pattern;
      star_text = text;
      continue;
    }
    if (*text && (*pattern == '?' || *pattern == *text)) {
      ++text;
      ++pattern;
      continue;
    }
    if (!*text && !*pattern) return true;
    if (!star || !*star_text) return false;
    pattern = star;
    text = ++star_text;
  }
}

void format_date_text(time_t t, char *out, size_t size) {
  struct tm local {};
  if (!out || size == 0) return;
  if (!localtime_r(&t, &local)) {
    out[0] = '\0';
    return;
  }
  std::snprintf(out, size, "%d-%02d-%02d-%04d-%s-%s", local.tm_wday, local.tm_mon + 1,
                local.tm_mday, local.tm_year + 1900, WEEKDAYS[local.tm_wday % 7],
                MONTHS[local.tm_mon % 12]);
}

void format_time_text(time_t t, char *out, size_t size) {
  struct tm local {};
  if (!out || size == 0) return;
  if (!localtime_r(&t, &local)) {
    out[0] = '\0';
    return;
  }
  std::snprintf(out, size, "%02d-%02d-%02d-%lld", local.tm_hour, local.tm_min, local.tm_sec,
                static_cast<long long>(t));
}

command *emit_changestring(int id) {
  command *cmd = append_command(CHANGESTRING);
  if (cmd) cmd->args = id;
  return cmd;
}

void install_text_commands(void) {
  for (int type : {TOKEN, TOKEN2, SPLIT, SPLIT2}) install_command_handler(type, do_token);
  for (int type : {TOKENALT, TOKENALT2, SPLITALT, SPLITALT2})
    install_command_handler(type, do_token_in_place);
  install_command_handler(GLOB, do_glob);
  install_command_handler(CHANGESTRING, do_changestring);
}
