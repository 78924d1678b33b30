/*
 * Runs the array commands of the interpreter and builds arrays for the host. An array is a record
 * that hangs off a symbol's `pointer`; do_dim creates or enlarges it, do_doarray reads and writes
 * single elements, and do_arraylink binds a subroutine's parameter to the caller's array or to an
 * empty dummy. Arguments arrive on the stack with the last index on top, which is why bounds and
 * indices are held in reverse order, and linear_index and split_linear_index translate between
 * such indices and storage positions. A replacement array is built completely before the old one
 * is released, so a refused size leaves the old array in place. String elements own their text
 * blocks, and each move or assignment hands a block to exactly one owner.
 */
#include "Common/kitbasic/arrays.h"

#include <cstring>

#include "Common/kitbasic/tracker.h"

namespace {

bool debugging() { return info_level > LEVEL_NOTE; }

bool is_string_kind(char element_kind) { return element_kind == 's'; }

int64_t element_limit(char element_kind) {
  return is_string_kind(element_kind) ? MAX_STRING_ARRAY_ELEMENTS : MAX_NUMBER_ARRAY_ELEMENTS;
}

// The command's own name wins over its pointer, since a command such as ARRAYLINK keeps another
// text in the pointer. The result is never null.
const char *array_name(const command *cmd) {
  if (cmd->name) return cmd->name;
  return cmd->pointer ? static_cast<const char *>(cmd->pointer) : "";
}

// The element count of `bounds` (first `dimensions` entries), or -1 when it is
// above the kind's limit. Every factor is checked before it is multiplied, so the
// 64-bit product never wraps.
int64_t checked_count(const int64_t *bounds, int dimensions, char element_kind) {
  // Both the running count and the next bound are at most the limit when they are multiplied. For
  // numbers that is 2^24 times 2^24, or 2^48, which fits in 64 bits.
  const int64_t limit = element_limit(element_kind);
  int64_t count = 1;
  for (int k = 0; k < dimensions; ++k) {
    if (bounds[k] < 1 || bounds[k] > limit) return -1;
    count *= bounds[k];
    if (count > limit) return -1;
  }
  // Without dimensions the loop does not run and the result is 1, not -1, so new_array accepts a
  // dummy and then gives it no storage.
  return count;
}

// A new array with these bounds and zeroed storage (string elements null, filled
// in by fill_empty_texts). Null, with an Error naming the array, when too large.
array_info *new_array(char element_kind, int dimensions, const int64_t *bounds,
                      const char *name) {
  const int64_t count = checked_count(bounds, dimensions, element_kind);
  if (count < 0) {
    report_errorf(LEVEL_ERROR, "array '%s()' would have more than %lld elements",
                  message_name(name), static_cast<long long>(element_limit(element_kind)));
    return nullptr;
  }
  array_info *array = make_array_info(element_kind, dimensions);
  // The narrowing loses nothing: checked_count has already held each bound to the limit, which
  // fits an int.
  for (int k = 0; k < dimensions; ++k) array->bounds[k] = static_cast<int>(bounds[k]);
  if (dimensions > 0) {
    const size_t width = is_string_kind(element_kind) ? sizeof(char *) : sizeof(double);
    array->storage = tracked_alloc(static_cast<size_t>(count) * width);
  }
  return array;
}

// Gives each string element that is still null its own empty text. Elements that already have a
// text are left alone, so this can run after elements have been moved or copied in.
void fill_empty_texts(array_info *array) {
  if (!is_string_kind(array->element_kind) || !array->storage) return;
  char **texts = static_cast<char **>(array->storage);
  const int64_t count = array_element_count(array);
  for (int64_t i = 0; i < count; ++i)
    if (!texts[i]) texts[i] = copy_text("");
}

// Moves every element of `from` to the element with the same indices in `to`;
// elements whose indices do not exist there are released. Both arrays hold the
// same kind of element.
void move_elements(array_info *from, array_info *to) {
  if (!from->storage || !to->storage) return;
  const bool strings = is_string_kind(from->element_kind);
  const int64_t count = array_element_count(from);
  int indices[MAX_ARRAY_DIMENSIONS];
  for (int64_t position = 0; position < count; ++position) {
    split_linear_index(position, from->bounds, indices);
    bool fits = true;
    // Compares in reversed order, so the last index of both arrays lines up even when their
    // dimension counts differ. An index for a dimension that `to` lacks must be 0. Moving bounds
    // {3,4} to {5}: position 2 splits into {2,0} and fits, while position 7 splits into {1,2} and
    // is dropped because of the 2.
    for (int k = 0; k < MAX_ARRAY_DIMENSIONS && fits; ++k)
      fits = to->bounds[k] ? indices[k] < to->bounds[k] : indices[k] == 0;
    if (strings) {
      char **old_texts = static_cast<char **>(from->storage);
      if (fits) {
        char **new_texts = static_cast<char **>(to->storage);
        const int64_t target = linear_index(indices, to->bounds);
        tracked_free(new_texts[target]);
        new_texts[target] = old_texts[position];
      } else {
        tracked_free(old_texts[position]);
      }
      // The text now belongs to the new array or is gone. Clearing the slot keeps free_array_info
      // from releasing it again with the old array.
      old_texts[position] = nullptr;
    } else if (fits) {
      static_cast<double *>(to->storage)[linear_index(indices, to->bounds)] =
          static_cast<double *>(from->storage)[position];
    }
  }
}

// Any kind other than STACK_STRINGARRAYREF counts as numeric. The entry gets its own copy of the
// name and refers to the array by that name only, so the array is looked up again when the
// reference is used.
void push_array_ref(int kind, const char *name) {
  char *copy = copy_text(name);
  stack_entry *e = stack_push();
  e->type = kind == STACK_STRINGARRAYREF ? STACK_STRINGARRAYREF : STACK_NUMARRAYREF;
  e->text = copy;
}

// ---- Commands -------------------------------------------------------------------

void do_dim(command *cmd) {
  // A negative count means that it is not known yet. The first execution counts the arguments on
  // the stack and keeps the result in the command, so later executions skip the counting.
  if (cmd->args < 0) {
    const int count = count_arguments(0);
    if (count < 0) {
      report_error(LEVEL_ERROR, "only numerical indices allowed for arrays");
      return;
    }
    cmd->args = count;
  }
  const int dimensions = cmd->args;
  const bool global = cmd->tag == 'D' || cmd->tag == 'S';
  const char element_kind = (cmd->tag == 's' || cmd->tag == 'S') ? 's' : 'd';
  symbol *sym = find_symbol(cmd->name, SYM_ARRAY, global ? LOOKUP_GLOBAL : LOOKUP_LOCAL);
  if (!sym) {
    report_error(LEVEL_ERROR, "dim without an array name");
    return;
  }
  // A name with parentheses is tried as a subroutine before it is tried as an array (see
  // do_function_or_array), so an array with a subroutine's name could not be reached that way.
  if (find_label(cmd->name, FIND_FUNCTION)) {
    report_errorf(LEVEL_ERROR, "array '%s()' conflicts with user subroutine",
                  message_name(cmd->name));
    return;
  }
  if (dimensions > MAX_ARRAY_DIMENSIONS) {
    report_error(LEVEL_ERROR, "more than 10 indices");
    return;
  }
  array_info *old = static_cast<array_info *>(sym->pointer);
  if (old && old->dimensions != dimensions) {
    // Reported, but the re-dimensioning still happens.
    report_errorf(LEVEL_ERROR, "cannot change dimension of '%s()' from %d to %d",
                  message_name(cmd->name), old->dimensions, dimensions);
  }
  int64_t bounds[MAX_ARRAY_DIMENSIONS] = {};
  for (int k = 0; k < dimensions; ++k) {
    const double index = stack_pop(STACK_NUMBER)->number;
    // The top of the stack is the last index written, so it lands in entry 0. Widening before
    // adding 1 keeps the largest int from overflowing. `dim a(5)` gives bound 6, for indices 0 to
    // 5; a size of 0 gives bound 1 and is refused below.
    bounds[k] = static_cast<int64_t>(double_to_int(index)) + 1;
    if (bounds[k] <= 1) {
      report_errorf(LEVEL_ERROR, "array index %d is less or equal zero", dimensions - k);
      return;
    }
  }
  stack_pop(STACK_FREE);
  // Same number of dimensions: each keeps the larger bound, so an array never
  // shrinks. With another number the dimensions do not correspond, and the new
  // layout keeps the elements whose indices still exist.
  if (old && old->dimensions == dimensions) {
    // Old bounds {4,6} and requested {8,3} give {8,6}. If no dimension grows there is nothing to
    // do, and the existing array keeps its contents.
    bool grew = false;
    for (int k = 0; k < dimensions; ++k) {
      if (bounds[k] > old->bounds[k])
        grew = true;
      else
        bounds[k] = old->bounds[k];
    }
    if (!grew) return;
  }
  array_info *array = new_array(element_kind, dimensions, bounds, cmd->name);
  if (!array) return;  // too large: the old array stays as it was
  if (old) {
    // Elements are carried over only between arrays of one kind, because the storage layouts
    // differ. Otherwise the new array starts with zeros or empty texts.
    if (old->element_kind == element_kind) move_elements(old, array);
    free_array_info(old);
  }
  // Must come after the move: until then the new string slots are null, so no empty texts are
  // allocated just to be replaced.
  fill_empty_texts(array);
  sym->pointer = array;
}

// Handles all five access modes. An assignment finds its value on top of the stack, then the
// indices from last to first, then the argument marker. Everything is popped before the element is
// touched, and a read pushes its result afterwards.
void do_doarray(command *cmd) {
  const int mode = cmd->tag;
  const char *name = array_name(cmd);
  if (mode < 0 || mode > 4) {
    report_errorf(LEVEL_ERROR, "invalid access to '%s()'", message_name(name));
    return;
  }
  // The symbol is looked up once and kept in the command. A failed lookup clears it again below,
  // so the next execution searches anew and can find an array dimensioned in the meantime.
  if (!cmd->symbol) cmd->symbol = find_symbol(name, SYM_ARRAY, LOOKUP_FIND);
  symbol *sym = static_cast<symbol *>(cmd->symbol);
  if (!sym || !sym->pointer) {
    cmd->symbol = nullptr;
    report_errorf(LEVEL_ERROR, "'%s()' is neither array nor subroutine", message_name(name));
    return;
  }
  const bool assigning = mode == 1 || mode == 3;
  if (cmd->args < 0) {
    // An assignment has its value lying above the indices, which must not be counted as an index.
    const int count = count_arguments(assigning ? 1 : 0);
    if (count < 0) {
      report_error(LEVEL_ERROR, "only numerical indices allowed for arrays");
      return;
    }
    cmd->args = count;
  }
  // Empty parentheses in a read mean the whole array, as when it is passed to a subroutine. The
  // marker is removed and a reference takes its place.
  if (cmd->args == 0 && !assigning) {
    stack_pop(STACK_FREE);
    push_array_ref(mode != 0 ? STACK_STRINGARRAYREF : STACK_NUMARRAYREF, name);
    return;
  }
  const array_info *array = static_cast<const array_info *>(sym->pointer);
  if (array->dimensions == 0) {
    report_errorf(LEVEL_ERROR, "array parameter '%s()' has not been supplied", message_name(name));
    return;
  }
  // From here on the index count equals the array's dimensions, so it is at most 10 and each index
  // popped below has a bound to be checked against.
  if (cmd->args != array->dimensions) {
    report_errorf(LEVEL_ERROR, "%d indices supplied, %d expected for '%s()'", cmd->args,
                  array->dimensions, message_name(name));
    return;
  }
  // A numeric access to a string array (or the reverse) would read the storage
  // as the wrong type.
  const bool wants_strings = mode >= 2;
  if (wants_strings != is_string_kind(array->element_kind)) {
    report_errorf(LEVEL_ERROR, "'%s()' is not a %s array", message_name(name),
                  wants_strings ? "string" : "numeric");
    return;
  }
  double number = 0.0;
  char *text = nullptr;  // taken from the popped entry: it becomes the element
  if (mode == 1) {
    number = stack_pop(STACK_STRING_OR_NUMBER)->number;
  } else if (mode == 3) {
    stack_entry *e = stack_pop(STACK_STRING);
    text = e->text ? static_cast<char *>(e->text) : copy_text("");
    // Ownership passes from the stack entry to this function. Were the pointer left in the entry,
    // the text would be released when the entry is reused, while the array still holds it.
    e->text = nullptr;
  }
  int indices[MAX_ARRAY_DIMENSIONS] = {};
  for (int k = 0; k < cmd->args; ++k) {
    const int index = double_to_int(stack_pop(STACK_NUMBER)->number);
    if (index < 0 || index >= array->bounds[k]) {
      report_errorf(LEVEL_ERROR, "index %d (=%d) out of range", cmd->args - k, index);
      // The value was already taken off the stack and has not reached the array, so nothing else
      // would release it.
      tracked_free(text);
      return;
    }
    indices[k] = index;
  }
  stack_pop(STACK_FREE);
  const int64_t position = linear_index(indices, array->bounds);
  double *numbers = static_cast<double *>(array->storage);
  char **texts = static_cast<char **>(array->storage);
  switch (mode) {
    case 0:
      stack_push_number(numbers[position]);
      break;
    case 1:
      numbers[position] = number;
      break;
    case 2:
      stack_push_string(texts[position]);
      break;
    case 3:
      tracked_free(texts[position]);
      texts[position] = text;
      break;
    default: {
      // The pushed entry shares the element's block instead of getting a copy, so the element
      // needs a block of its own first.
      if (!texts[position]) texts[position] = copy_text("");
      stack_entry *e = stack_push();
      e->type = STACK_STRING;
      e->text = texts[position];
      break;
    }
  }
}

// Resolved at every execution: the reference may name another array each time
// (an array parameter), and an array found once may be gone after its call.
void do_arraydimension(command *cmd) {
  int k = 0;
  // For ARRAYSIZE the dimension number lies above the array reference and has to be popped first.
  if (cmd->type == ARRAYSIZE) k = double_to_int(stack_pop(STACK_NUMBER)->number);
  stack_entry *ref = stack_pop(STACK_ARRAYREF);
  const char *name = ref->text ? static_cast<const char *>(ref->text) : "";
  symbol *sym = find_symbol(name, SYM_ARRAY, LOOKUP_FIND);
  if (!sym || !sym->pointer) {
    report_errorf(LEVEL_ERROR, "array '%s()' is not defined", message_name(name));
    return;
  }
  const array_info *array = static_cast<const array_info *>(sym->pointer);
  if (cmd->type == ARRAYDIMENSION) {
    stack_push_number(array->dimensions);
    return;
  }
  if (k < 1 || k > array->dimensions) {
    report_errorf(LEVEL_ERROR, "only indices between 1 and %d allowed", array->dimensions);
    return;
  }
  // Dimensions are numbered from 1 in source order but stored reversed. After `dim a(2,3)` the
  // bounds are {4,3}: dimension 1 reads entry 1 and gives 2, dimension 2 reads entry 0 and gives
  // 3.
  stack_push_number(array->bounds[array->dimensions - k] - 1);
}

void do_pusharrayref(command *cmd) { push_array_ref(cmd->args, array_name(cmd)); }

void do_arraylink(command *cmd) {
  // The pointer holds the subroutine's name, not the parameter's.
  const char *name = cmd->name ? cmd->name : "";
  if (find_symbol(name, SYM_ARRAY, LOOKUP_HERE)) {
    report_errorf(LEVEL_ERROR, "'%s()' already defined within this subroutine", message_name(name));
    return;
  }
  const int kind = cmd->args == STACK_STRINGARRAYREF ? STACK_STRINGARRAYREF : STACK_NUMARRAYREF;
  stack_entry *ref = stack_pop(kind);
  // The reference holds a name from the calling side, so it is resolved in the caller's scope. A
  // lookup in the subroutine's own scope could pick up the parameter itself when both have the
  // same name.
  symbol *target = find_symbol(static_cast<const char *>(ref->text), SYM_ARRAY, LOOKUP_CALLER);
  symbol *parameter = find_symbol(name, SYM_ARRAY, LOOKUP_LOCAL);
  if (target && target->pointer) {
    link_symbol(parameter, target);
    return;
  }
  report_error(LEVEL_DEBUG, "creating dummy array");
  // An omitted argument arrives as a reference with an empty name. The dummy keeps the parameter
  // defined, and do_doarray recognises it by its 0 dimensions and reports that it was not
  // supplied.
  parameter->pointer = make_array_info(kind == STACK_NUMARRAYREF ? 'd' : 's', 0);
  if (debugging())
    report_errorf(LEVEL_DEBUG, "creating 0-dimensional dummy array '%s()'", message_name(name));
}

command *emit_with_tag(int type, const char *name, int tag, int args) {
  command *cmd = append_command(type, name);
  if (cmd) {
    cmd->tag = tag;
    cmd->args = args;
  }
  return cmd;
}

// Shared by the two host array setters: a one-dimensional array of `count` + 1
// elements replacing any array of that name, or null.
array_info *host_array(const char *name, char element_kind, int count, symbol **sym) {
  const char *qualified = host_variable_name(name);
  if (!global_symbols || !qualified) return nullptr;
  // A count of 0 is accepted here, unlike a size of 0 in do_dim, and gives an array with element 0
  // alone.
  if (count < 0) {
    report_errorf(LEVEL_ERROR, "array index %d is less or equal zero", 1);
    return nullptr;
  }
  const int64_t bounds[1] = {static_cast<int64_t>(count) + 1};
  array_info *array = new_array(element_kind, 1, bounds, qualified);
  if (!array) return nullptr;
  *sym = find_symbol(qualified, SYM_ARRAY, LOOKUP_GLOBAL);
  free_array_info(static_cast<array_info *>((*sym)->pointer));
  (*sym)->pointer = array;
  return array;
}

}  // namespace

// Normalises its input: any kind but 's' becomes 'd', and the dimension count is clamped to 0 to
// 10. The caller still has to fill in the bounds and attach storage.
array_info *make_array_info(char element_kind, int dimensions) {
  array_info *array = static_cast<array_info *>(tracked_alloc(sizeof(array_info)));
  array->element_kind = element_kind == 's' ? 's' : 'd';
  array->dimensions = dimensions < 0 ? 0 : dimensions > MAX_ARRAY_DIMENSIONS ? MAX_ARRAY_DIMENSIONS
                                                                              : dimensions;
  return array;
}

void free_array_info(array_info *array) {
  if (!array) return;
  // The texts go first, because counting them needs the record's bounds and reaching them needs
  // the storage.
  if (is_string_kind(array->element_kind) && array->storage) {
    char **texts = static_cast<char **>(array->storage);
    const int64_t count = array_element_count(array);
    for (int64_t i = 0; i < count; ++i) tracked_free(texts[i]);
  }
  tracked_free(array->storage);
  tracked_free(array);
}

int64_t array_element_count(const array_info *array) {
  // A dummy has to be handled apart, since the product over no dimensions would be 1 although it
  // has no storage.
  if (!array || array->dimensions <= 0) return 0;
  int64_t count = 1;
  for (int k = 0; k < array->dimensions && k < MAX_ARRAY_DIMENSIONS; ++k) count *= array->bounds[k];
  return count;
}

// With bounds {4,3}, the source element a(1,2) has indices {2,1} and lies at 2 * 1 + 1 * 4 = 6.
// The indices are not checked here; that is up to the caller.
int64_t linear_index(const int *indices, const int *bounds) {
  int64_t position = 0;
  int64_t stride = 1;
  for (int k = 0; k < MAX_ARRAY_DIMENSIONS && bounds[k] != 0; ++k) {
    position += indices[k] * stride;
    stride *= bounds[k];
  }
  return position;
}

// Takes the remainder by each bound in turn: position 6 with bounds {4,3} gives 6 % 4 = 2, then 6
// / 4 = 1 and 1 % 3 = 1. All ten entries are written, unused ones as 0, which move_elements relies
// on when dimension counts differ.
void split_linear_index(int64_t position, const int *bounds, int *indices) {
  for (int k = 0; k < MAX_ARRAY_DIMENSIONS; ++k) {
    if (bounds[k] != 0) {
      indices[k] = static_cast<int>(position % bounds[k]);
      position /= bounds[k];
    } else {
      indices[k] = 0;
    }
  }
}

// The -1 leaves the index count open until the command first runs.
command *emit_dim(const char *name, int tag) { return emit_with_tag(DIM, name, tag, -1); }

command *emit_doarray(const char *name, int access) {
  return emit_with_tag(DOARRAY, name, access, -1);
}

command *emit_pusharrayref(const char *name, int kind) {
  return emit_with_tag(PUSHARRAYREF, name, 0, kind);
}

command *emit_arraylink(const char *name, int kind) {
  command *cmd = emit_with_tag(ARRAYLINK, name, 0, kind);
  if (cmd) cmd->pointer = copy_text(current_sub_name);
  return cmd;
}

symbol *host_set_number_array(const char *name, const double *values, int count) {
  symbol *sym = nullptr;
  array_info *array = host_array(name, 'd', count, &sym);
  if (!array) return nullptr;
  double *numbers = static_cast<double *>(array->storage);
  // Host values start at element 1. With null `values` the array is still created and keeps its
  // zeros.
  for (int i = 0; i < count && values; ++i) numbers[i + 1] = values[i];
  return sym;
}

symbol *host_set_string_array(const char *name, const char *const *texts, int count) {
  symbol *sym = nullptr;
  array_info *array = host_array(name, 's', count, &sym);
  if (!array) return nullptr;
  char **elements = static_cast<char **>(array->storage);
  for (int i = 0; i < count && texts; ++i) elements[i + 1] = copy_text(texts[i]);
  fill_empty_texts(array);
  return sym;
}

void install_array_commands(void) {
  install_command_handler(DIM, do_dim);
  install_command_handler(DOARRAY, do_doarray);
  install_command_handler(ARRAYDIMENSION, do_arraydimension);
  install_command_handler(ARRAYSIZE, do_arraydimension);
  install_command_handler(PUSHARRAYREF, do_pusharrayref);
  install_command_handler(ARRAYLINK, do_arraylink);
}

// Arrays keep no state of their own between runs: every array hangs off a symbol.
void reset_arrays(void) {}
