#include "Common/kitbasic/bison.h"

#include <cstring>

#include "Common/kitbasic/flow.h"
#include "Common/kitbasic/function.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/symbol.h"

int parser_read_mode = READ_INPUT;

namespace {

parser_block blocks[MAX_OPEN_BLOCKS];
int block_count = 0;

// The subroutine being defined: its entry label command (null after a duplicate
// name) and what it returns (1 number, 2 string).
bool sub_open = false;
command *sub_entry = nullptr;
int sub_returns = 1;

const char *const missing_texts[BLOCK_KIND_COUNT] = {
    "%d end-sub(s) are missing (last at line %d)", "%d next(s) are missing (last at line %d)",
    "%d wend(s) are missing (last at line %d)",    "%d until(s) are missing (last at line %d)",
    "%d loop(s) are missing (last at line %d)",    "%d endif(s) are missing (last at line %d)",
    nullptr};  // a switch the program leaves open is a plain parse error

// The order report_open_blocks names open blocks in.
struct open_kind_text {
  int kind;
  const char *text;
};
const open_kind_text open_texts[] = {
    {BLOCK_IF, "if statement starting at line %d has seen no 'endif' yet"},
    {BLOCK_FOR, "for-loop starting at line %d has seen no 'next' yet"},
    {BLOCK_WHILE, "while-loop starting at line %d has seen no 'wend' yet"},
    {BLOCK_REPEAT, "repeat-loop starting at line %d has seen no 'until' yet"},
    {BLOCK_DO, "do-loop starting at line %d has seen no 'loop' yet"}};

bool is_loop(int kind) {
  return kind == BLOCK_FOR || kind == BLOCK_WHILE || kind == BLOCK_REPEAT || kind == BLOCK_DO;
}

// Blocks opened inside the subroutine being defined; the blocks around a
// definition belong to another scope at run time.
int scope_base() {
  for (int i = block_count - 1; i >= 0; --i)
    if (blocks[i].kind == BLOCK_SUB) return i + 1;
  return 0;
}

// Innermost open block of a kind (null when none), and how many are open.
const parser_block *innermost(int kind, int *count) {
  const parser_block *found = nullptr;
  int n = 0;
  for (int i = block_count - 1; i >= 0; --i) {
    if (blocks[i].kind != kind) continue;
    if (!found) found = &blocks[i];
    ++n;
  }
  if (count) *count = n;
  return found;
}

}  // namespace

// ---- Interface ----------------------------------------------------------------------

int parse_program(void) {
  // Every compilation counts its lines from the first one.
  compiler_line = 1;
  return kitbasic_yyparse();
}

void reset_parser(void) {
  block_count = 0;
  for (parser_block &b : blocks) b = parser_block{};
  pending_short_ifs = 0;
  sub_open = false;
  sub_entry = nullptr;
  sub_returns = 1;
  current_sub_name = nullptr;
  parser_read_mode = READ_INPUT;
}

void report_open_blocks(int level, const char *text) {
  for (const open_kind_text &entry : open_texts) {
    const parser_block *b = innermost(entry.kind, nullptr);
    if (!b) continue;
    parser_report(level, text);
    // The block's own line, not the current one.
    parser_report(level, format_scratch(entry.text, b->line));
    return;
  }
}

// ---- Block bookkeeping ------------------------------------------------------------

bool parser_open_block(int kind) {
  if (block_count >= MAX_OPEN_BLOCKS) {
    report_syntax_error("parser stack overflow");
    return false;
  }
  blocks[block_count++] = parser_block{kind, compiler_line, nullptr, nullptr, nullptr};
  return true;
}

parser_block *parser_top_block(void) { return block_count ? &blocks[block_count - 1] : nullptr; }

void parser_close_block(void) {
  if (block_count > 0) blocks[--block_count] = parser_block{};
}

void parser_report_missing(int kind) {
  if (kind < 0 || kind >= BLOCK_KIND_COUNT || !missing_texts[kind]) return;
  int count = 0;
  const parser_block *b = innermost(kind, &count);
  parser_report(LEVEL_ERROR,
                format_scratch(missing_texts[kind], count, b ? b->line : compiler_line));
}

bool parser_can_break(void) {
  for (int i = scope_base(); i < block_count; ++i)
    if (is_loop(blocks[i].kind) || blocks[i].kind == BLOCK_SWITCH) return true;
  return false;
}

bool parser_can_continue(void) {
  for (int i = scope_base(); i < block_count; ++i)
    if (is_loop(blocks[i].kind)) return true;
  return false;
}

int parser_switches_in_loop(void) {
  int switches = 0;
  for (int i = block_count - 1; i >= scope_base() && !is_loop(blocks[i].kind); --i)
    if (blocks[i].kind == BLOCK_SWITCH) ++switches;
  return switches;
}

bool parser_inside_switch(void) {
  for (int i = scope_base(); i < block_count; ++i)
    if (blocks[i].kind == BLOCK_SWITCH) return true;
  return false;
}

void parser_report(int level, const char *text) { report_error_at(level, text, compiler_line); }

bool parser_separator(int value) {
  if (error_level <= LEVEL_ERROR) return false;
  if (value == -1)
    switch_library();
  else if (value > 0)
    compiler_line += value;
  return true;
}

bool parser_program_end(void) { return error_level > LEVEL_ERROR; }

char *parser_new_label(void) { return copy_text(new_label_name()); }

command *emit_variable(int type, const char *name) {
  return append_command(type, qualify_name(name, 0));
}

// ---- Subroutines ------------------------------------------------------------------

bool parser_inside_sub(void) { return sub_open; }

bool parser_begin_sub(const char *name, int exported) {
  if (!name) name = "";
  if (sub_open) {
    parser_report(LEVEL_ERROR, "nested functions not allowed");
    return false;
  }
  report_open_blocks(LEVEL_WARNING, "do not define a function in a loop or an if-statement");
  if (!parser_open_block(BLOCK_SUB)) return false;
  parser_block *b = parser_top_block();
  // The body is reached only through calls.
  b->out = parser_new_label();
  emit_goto(b->out);
  const size_t length = std::strlen(name);
  sub_returns = length > 0 && name[length - 1] == '$' ? 2 : 1;
  char *qualified = copy_text(qualify_name(name, 0));
  if (exported) emit_sublink(qualified);
  sub_entry = emit_label(qualified, USER_FUNCTION);
  sub_open = true;
  current_sub_name = copy_text(name);
  append_command(PUSHSYMLIST);
  append_command(CLEARREFS);  // clears from the subroutine's first named command on
  emit_numparam();
  return true;
}

void parser_end_params(void) {
  // Surplus arguments are reported; then the caller's argument marker goes.
  emit_require(STACK_FREE);
  append_command(POP);
}

void parser_emit_sub_exit(int returned) {
  emit_retval(returned, sub_returns);
  command *clear = append_command(CLEARREFS);
  // Recursion and locals: every cached symbol of the body is resolved again in the
  // caller's scope.
  if (clear && sub_entry) clear->jump = sub_entry->next_named;
  append_command(POPSYMLIST);
  append_command(RET_FROM_FUN);
}

void parser_end_sub(void) {
  parser_emit_sub_exit(0);
  emit_end_function();
  parser_block *b = parser_top_block();
  if (b && b->kind == BLOCK_SUB) {
    emit_label(b->out, LABEL);
    parser_close_block();
  }
  sub_open = false;
  sub_entry = nullptr;
  current_sub_name = nullptr;
}

// ---- Reading into targets ----------------------------------------------------------

void parser_emit_read(int kind) {
  if (parser_read_mode == READ_DATA) {
    emit_readdata(kind);
    return;
  }
  append_command(PROMPT);
  emit_input(kind, parser_read_mode == READ_LINE_INPUT ? 1 : 0);
}
