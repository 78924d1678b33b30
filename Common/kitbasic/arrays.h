// Arrays of the BASIC interpreter: dimensioning and re-dimensioning, element
// access, array references and array parameters.
//
// An array has 1 to 10 dimensions; valid indices of a dimension run from 0 to its
// declared size. `bounds` holds the element count of each dimension in reverse
// order of the source (entry 0 belongs to the last index written), so the last
// index varies fastest. A 0-dimensional array is the dummy that stands for an
// array parameter the caller did not supply.
//
// Sizes come from scripts: an element count above the limits below is an Error
// ("array '%s()' would have more than %lld elements"), computed in 64-bit so it
// can never wrap, and the array that was there stays as it was.
#pragma once

#include <cstdint>

#include "Common/kitbasic/symbol.h"

constexpr int MAX_ARRAY_DIMENSIONS = 10;
constexpr int64_t MAX_NUMBER_ARRAY_ELEMENTS = int64_t{1} << 24;  // 128 MiB of doubles
constexpr int64_t MAX_STRING_ARRAY_ELEMENTS = int64_t{1} << 22;  // each element is a block

struct array_info {
  int bounds[MAX_ARRAY_DIMENSIONS];  // element counts, reversed; unused entries 0
  int dimensions;                    // 0 (dummy) to 10
  void *storage;  // 's': char *[count], each a tracked text; 'd': double[count]; null for 0
  char element_kind;  // 'd' numeric, 's' string
};

// A new array_info with zero bounds and no storage.
array_info *make_array_info(char element_kind, int dimensions);
// Releases every element text (string arrays), the storage and the record.
void free_array_info(array_info *array);
// Product of the bounds of the used dimensions; 0 for a dummy.
int64_t array_element_count(const array_info *array);
// Position of an element from ten indices in bounds order (index times stride,
// while the bound is not 0), and the inverse.
int64_t linear_index(const int *indices, const int *bounds);
void split_linear_index(int64_t position, const int *bounds, int *indices);

// Creators for the grammar; each appends one command named with the qualified name.
// tag 'd'/'s': current scope, 'D'/'S': global scope; numeric / string elements.
command *emit_dim(const char *name, int tag);
// access: 0 read number, 1 assign number, 2 read string, 3 assign string,
// 4 read string in place (the element's own text, see PUSHSTRPTR in symbol.h).
command *emit_doarray(const char *name, int access);
// kind: STACK_STRINGARRAYREF or STACK_NUMARRAYREF.
command *emit_pusharrayref(const char *name, int kind);
command *emit_arraylink(const char *name, int kind);

// For the template host, as the script line "dim name(count)" followed by
// name(1) = values[0] ... name(count) = values[count - 1]: element 0 is 0 or "".
// Replaces an array of that name. Null when not initialised, for a bad name or a
// count out of range (negative or above the limit, reported as an Error).
symbol *host_set_number_array(const char *name, const double *values, int count);
symbol *host_set_string_array(const char *name, const char *const *texts, int count);

void install_array_commands(void);
void reset_arrays(void);
