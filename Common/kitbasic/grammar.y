/* Grammar of the BASIC interpreter.
 *
 * Every rule that has an effect appends commands when it is reduced, so the
 * program is compiled in one pass while it is read. Numbers and strings are told
 * apart by the grammar: names ending in "$", string literals and string functions
 * make string expressions; everything else is numeric.
 *
 * Syntax choices this grammar makes (the language is described by its statement
 * families, not by a formal grammar):
 * - Statements are separated by tSEP (a line end or ":"); an empty statement is
 *   allowed. A block's closing word may follow a statement directly, so
 *   "if a then print 1 endif" is one statement.
 * - The conditions of while and until are ordinary expressions: parentheses are
 *   allowed but not required.
 * - "let" may stand before any assignment, including array elements.
 * - print: the intro items ("#" stream with an optional comma, reverse,
 *   colour(...), at(...)) come before the items and may be combined in any order.
 *   Items are separated by ";" (nothing between them) or "," (a tab between them).
 *   "using" takes a format, or "(" format "," separators ")".
 * - The stream of print and input is a number, a variable or "(" expression ")".
 * - input and line input: an optional "#" stream (optional comma after it), then an
 *   optional prompt string literal (a string expression could not be told from the
 *   first target), then targets separated by ",".
 * - Streams of open, close, seek, eof and tell may be written with or without "#".
 *   The function open(...) takes [#stream ","] name [, mode].
 * - data items are string literals and numbers with an optional sign.
 * - The mouse functions take an optional string in parentheses; inkey$ an optional
 *   number; date$ and time$ none.
 * - dim (and redim) dimensions through the global lookup: inside a subroutine it
 *   reaches a local array when there is one, else the global array. "local a(n)"
 *   and "static a(n)" declare the array in the subroutine and then dimension it.
 * - "runtime_created_sub" before a definition is accepted and has no effect on the
 *   code.
 * - A one-line if is an if whose condition is not followed by "then". When the
 *   condition ends its line, the next line belongs to the if as well (the line end
 *   was read before the if was known to be a one-line if).
 * - continue needs an enclosing loop (inside a switch alone it would have nothing
 *   to continue); break needs a loop or a switch.
 * - bind takes a string expression whose value is dropped again.
 */

%define api.prefix {kitbasic_yy}
%define api.token.prefix {TOK_}
%define api.value.type {union kit_token_value}
%define parse.error simple
%expect 0

%code requires {
#include "Common/kitbasic/tokens.h"
}

%code {
#include <cstdlib>
#include <cstring>

#include "Common/kitbasic/arrays.h"
#include "Common/kitbasic/bison.h"
#include "Common/kitbasic/flow.h"
#include "Common/kitbasic/function.h"
#include "Common/kitbasic/io.h"
#include "Common/kitbasic/main1.h"
#include "Common/kitbasic/operators.h"
#include "Common/kitbasic/scanner.h"
#include "Common/kitbasic/symbol.h"
#include "Common/kitbasic/tracker.h"

// Parser stacks come from the allocation tracker: a run that ends in the middle of
// the parse (a Fatal message) leaves nothing behind after the sweep.
#define YYMALLOC tracked_alloc
#define YYFREE tracked_free
#define YYINITDEPTH PARSER_INITIAL_DEPTH
#define YYMAXDEPTH PARSER_MAXIMUM_DEPTH

static int kitbasic_yylex(void);
static void kitbasic_yyerror(const char *message);

namespace {

command *with_args(command *cmd, int args) {
  if (cmd) cmd->args = args;
  return cmd;
}

command *with_tag(command *cmd, int tag) {
  if (cmd) cmd->tag = tag;
  return cmd;
}

void push_number_literal(const char *digits) {
  emit_pushdbl(digits ? std::strtod(digits, nullptr) : 0.0);
}

void push_string_literal(const char *text) {
  if (!text) {
    parser_report(LEVEL_ERROR, "String not terminated");
    text = "";
  }
  emit_pushstr(text);
}

void emit_label_name(int type, const char *name) {
  const char *qualified = qualify_name(name, 1);
  switch (type) {
    case GOTO: emit_goto(qualified); break;
    case GOSUB: emit_gosub(qualified); break;
    default: emit_label(qualified, LABEL); break;
  }
}

// on n goto/gosub: each alternative is followed by a FINDNOP, so that a gosub's
// return goes on behind the whole list.
void emit_on_alternative(int type, const char *name) {
  emit_label_name(type, name);
  append_command(FINDNOP);
}

// The opening markers of a loop; its labels live in the block.
bool begin_loop(int kind) {
  if (!parser_open_block(kind)) return false;
  parser_block *b = parser_top_block();
  append_command(CONTINUE_HERE);
  emit_break_mark(0, 1);
  b->top = parser_new_label();
  b->out = parser_new_label();
  emit_label(b->top, LABEL);
  return true;
}

void end_loop(void) {
  parser_block *b = parser_top_block();
  if (b && b->out) emit_label(b->out, LABEL);
  emit_break_mark(0, -1);
  append_command(BREAK_HERE);
  parser_close_block();
}

// if: DECIDE and a jump to the next branch, whose label the block keeps.
void begin_branch(void) {
  parser_block *b = parser_top_block();
  append_command(DECIDE);
  b->out = parser_new_label();
  emit_goto(b->out);
}

void end_branch(void) {
  parser_block *b = parser_top_block();
  emit_goto(b->top);
  emit_label(b->out, LABEL);
  b->out = nullptr;
}

void emit_clean_switches(int keep) {
  if (parser_inside_switch()) emit_clean_switch_mark(keep, 1);
}

void emit_return(int returned) {
  emit_clean_switches(returned ? 1 : 0);
  if (parser_inside_sub())
    parser_emit_sub_exit(returned);
  else
    append_command(RETURN);
}

void emit_continue(void) {
  // Every switch left on the way drops its value and mark; the correction keeps the
  // backward search for the loop's start counting right past the clean-up.
  for (int i = parser_switches_in_loop(); i > 0; --i) {
    emit_clean_switch_mark(0, 0);
    append_command(CONTINUE_CORRECTION);
  }
  append_command(CONTINUE);
}

void emit_drawing(int type, int args, int tag) { with_tag(with_args(append_command(type), args), tag); }

void emit_array_ref(const char *name, int kind) {
  emit_pusharrayref(qualify_name(name, 0), kind);
}

}  // namespace
}

/* Token declarations in the scanner's order (tokens.h), so both number them alike. */
%token <fnum> tFNUM
%token <text> tSYMBOL tSTRSYM tSTRING tDIGITS tDOCU
%token <sep> tSEP
%token tEOPROG
%token tLABEL tIMPORT tENDSUB tENDIF tWEND tSEND
%token tNEQ tLEQ tGEQ tEQU tLTN tGTN tPOW tNOT tPRINT tAT
%token tEXECUTE tEXECUTE2 tCOMPILE tRUNTIME_CREATED_SUB tEXPORT tERROR
%token tFOR tBREAK tSWITCH tCASE tDEFAULT tLOOP tDO tTO tAS
%token tREADING tWRITING tSTEP tNEXT tWHILE tREPEAT tUNTIL tGOTO
%token tGOSUB tSUB tLOCAL tSTATIC tON tINTERRUPT tCONTINUE tIF
%token tTHEN tELSE tELSIF tOPEN tCLOSE tSEEK tTELL tUSING
%token tREVERSE tCOLOUR tINPUT tRETURN tDIM tEND tEXIT tREAD
%token tDATA tRESTORE tAND tOR tEOR tWINDOW tORIGIN tPRINTER
%token tDOT tLINE tCURVE tCIRCLE tCLEAR tFILL tTEXT tRECT
%token tPUTBIT tGETBIT tPUTCHAR tGETCHAR tNEW tWAIT tBELL tLET
%token tARDIM tARSIZE tBIND tSIN tASIN tCOS tACOS tTAN tATAN
%token tEXP tLOG tSQRT tSQR tINT tFRAC tABS tSIG tMOD tRAN
%token tMIN tMAX tLEFT tRIGHT tMID tLOWER tUPPER tLTRIM tRTRIM
%token tTRIM tINSTR tRINSTR tLEN tVAL tMYEOF tSTR tINKEY
%token tMOUSEX tMOUSEY tMOUSEB tMOUSEMOD tCHR tASC tHEX tBIN
%token tDEC tSCREEN tSYSTEM tSYSTEM2 tDATE tTIME tPEEK tPEEK2
%token tPOKE tTOKEN tTOKENALT tSPLIT tSPLITALT tGLOB

/* Thirteen levels, loosest first; every operator with two operands is
 * left-associative, the power operator too. */
%left tOR
%left tAND
%precedence tNOT
%left tNEQ
%left tGEQ
%left tLEQ
%left tLTN
%left tGTN
%left tEQU
%left '+' '-'
%left '*' '/'
%left tPOW
%precedence UMINUS

%type <text> label_name call_head strcall_head or_jump and_jump next_symbol
%type <sep> print_intro print_intro_item print_list opt_export clear_fill
%type <sep> input_stream

%%

program:
    statement_list tEOPROG { if (!parser_program_end()) YYABORT; YYACCEPT; }
  ;

statement_list:
    statement
  | statement_list separator statement
  ;

separator:
    tSEP { if (!parser_separator($1)) YYABORT; }
  ;

statement:
    %empty
  | assignment
  | tLET assignment
  | tIMPORT {
        report_open_blocks(LEVEL_ERROR, "do not import a library in a loop or an if-statement");
        switch_library();
      }
  | tERROR string_expression { append_command(ERROR); }
  | for_statement
  | while_statement
  | repeat_statement
  | do_statement
  | switch_statement
  | tBREAK {
        if (parser_can_break()) append_command(BREAK);
        else parser_report(LEVEL_ERROR, "break outside loop");
      }
  | tCONTINUE {
        if (parser_can_continue()) emit_continue();
        else parser_report(LEVEL_ERROR, "continue outside loop");
      }
  | sub_definition
  | call_head call_list ')' { append_command(FUNCTION_OR_ARRAY, $1); append_command(POP); }
  | strcall_head call_list ')' {
        append_command(STRINGFUNCTION_OR_ARRAY, $1);
        append_command(POP);
      }
  | tLOCAL {
        if (!parser_inside_sub()) parser_report(LEVEL_ERROR, "no use for 'local' outside functions");
      } local_list
  | tSTATIC {
        if (!parser_inside_sub()) parser_report(LEVEL_ERROR, "no use for 'static' outside functions");
      } static_list
  | if_statement
  | short_if_statement
  | tGOTO label_name { emit_label_name(GOTO, $2); }
  | tGOSUB label_name { emit_label_name(GOSUB, $2); }
  | tLABEL label_name { emit_label_name(LABEL, $2); }
  | tON expression tGOTO { append_command(SKIPPER); } goto_list { append_command(NOP); }
  | tON expression tGOSUB { append_command(SKIPPER); } gosub_list { append_command(NOP); }
  | tON tINTERRUPT tBREAK { emit_exception(1); }
  | tON tINTERRUPT tCONTINUE { emit_exception(0); }
  | file_statement
  | tCOMPILE string_expression { append_command(COMPILE); }
  | tEXECUTE '(' { append_command(PUSHFREE); } call_list ')' {
        append_execute_command(0);
        append_command(POP);
        append_command(POP);
      }
  | tEXECUTE2 '(' { append_command(PUSHFREE); } call_list ')' {
        append_execute_command(1);
        append_command(POP);
        append_command(POP);
      }
  | print_statement
  | tINPUT { parser_read_mode = READ_INPUT; } input_body
  | tLINE tINPUT { parser_read_mode = READ_LINE_INPUT; } input_body
  | tREAD { parser_read_mode = READ_DATA; } target_list
  | tDATA data_list
  | tRESTORE { emit_restore(nullptr); }
  | tRESTORE label_name { emit_restore(qualify_name($2, 1)); }
  | tRETURN { emit_return(0); }
  | tRETURN expression {
        if (!parser_inside_sub()) { parser_report(LEVEL_ERROR, "can not return value"); YYABORT; }
        emit_return(1);
      }
  | tRETURN string_expression {
        if (!parser_inside_sub()) { parser_report(LEVEL_ERROR, "can not return value"); YYABORT; }
        emit_return(2);
      }
  | tDIM dim_list
  | graphics_statement
  | tWAIT expression { append_command(WAIT); }
  | tBELL { append_command(BELL); }
  | inkey_call { append_command(POP); }
  | tSYSTEM2 '(' string_expression ')' { emit_function(FN_SYSTEM); append_command(POP); }
  | tPOKE string_expression ',' string_expression { emit_poke('s'); }
  | tPOKE string_expression ',' expression { emit_poke('d'); }
  | tPOKE '#' expression ',' string_expression { emit_poke('S'); }
  | tPOKE '#' expression ',' expression { emit_poke('D'); }
  | tEND { append_command(END); }
  | tEXIT { emit_pushdbl(0); append_command(EXIT); }
  | tEXIT expression { append_command(EXIT); }
  | tDOCU { append_docu($1); }
  | tBIND string_expression { append_command(BIND); append_command(POP); }
  ;

/* ---- Assignments ----------------------------------------------------------------- */

assignment:
    tSYMBOL tEQU expression { emit_variable(POPDBLSYM, $1); }
  | tSTRSYM tEQU string_expression { emit_variable(POPSTRSYM, $1); }
  | call_head call_list ')' tEQU expression { emit_doarray($1, 1); }
  | strcall_head call_list ')' tEQU string_expression { emit_doarray($1, 3); }
  | tMID '(' string_target ',' expression ')' tEQU string_expression {
        emit_changestring(FN_MID2);
      }
  | tMID '(' string_target ',' expression ',' expression ')' tEQU string_expression {
        emit_changestring(FN_MID);
      }
  | tLEFT '(' string_target ',' expression ')' tEQU string_expression {
        emit_changestring(FN_LEFT);
      }
  | tRIGHT '(' string_target ',' expression ')' tEQU string_expression {
        emit_changestring(FN_RIGHT);
      }
  ;

/* The variable or element whose own text an in-place string operation changes. */
string_target:
    tSTRSYM { emit_variable(PUSHSTRPTR, $1); }
  | strcall_head call_list ')' { emit_doarray($1, 4); }
  ;

/* A name and "(" start a call or an element: the argument marker goes first. */
call_head:
    tSYMBOL '(' { $$ = copy_text(qualify_name($1, 0)); append_command(PUSHFREE); }
  ;

strcall_head:
    tSTRSYM '(' { $$ = copy_text(qualify_name($1, 0)); append_command(PUSHFREE); }
  ;

call_list:
    %empty
  | call_items
  ;

call_items:
    call_item
  | call_items ',' call_item
  ;

call_item:
    expression
  | string_expression
  ;

array_ref:
    tSYMBOL '(' ')' { emit_array_ref($1, STACK_NUMARRAYREF); }
  | tSTRSYM '(' ')' { emit_array_ref($1, STACK_STRINGARRAYREF); }
  ;

/* ---- Loops ------------------------------------------------------------------------ */

/* for v = t to e [step s]: t, e and s are evaluated on every pass. The first pass
 * stores t in v (the first SKIPONCE skips the jump to the common part, the
 * RESETSKIPONCE there arms the second one, which skips the increment); later passes
 * add s to v. FORCHECK then decides with t, e and s whether v is still in range. */
for_statement:
    tFOR tSYMBOL tEQU {
        if (!parser_open_block(BLOCK_FOR)) YYABORT;
        parser_block *b = parser_top_block();
        b->var = copy_text(qualify_name($2, 0));
        b->top = parser_new_label();
        b->out = parser_new_label();
        append_command(RESETSKIPONCE);
        append_command(CONTINUE_HERE);
        emit_break_mark(0, 1);
        emit_label(b->top, LABEL);
      }
    expression {
        parser_block *b = parser_top_block();
        char *common = parser_new_label();
        append_command(SKIPONCE);
        emit_goto(common);
        append_command(DUPLICATE);
        append_command(POPDBLSYM, b->var);
        append_command(RESETSKIPONCE);
        emit_label(common, LABEL);
      }
    tTO expression step_part {
        parser_block *b = parser_top_block();
        append_command(PUSHDBLSYM, b->var);
        append_command(SKIPONCE);
        append_command(FORINCREMENT);
        append_command(DUPLICATE);
        append_command(POPDBLSYM, b->var);
        append_command(FORCHECK);
        append_command(DECIDE);
        emit_goto(b->out);
      }
    statement_list next_symbol {
        parser_block *b = parser_top_block();
        if ($12 && std::strcmp(qualify_name($12, 0), b->var) != 0) {
          parser_report(LEVEL_ERROR, "'for' and 'next' do not match");
          YYABORT;
        }
        emit_goto(b->top);
        end_loop();
      }
  ;

step_part:
    %empty { emit_pushdbl(1); }
  | tSTEP expression
  ;

next_symbol:
    tNEXT { $$ = nullptr; }
  | tNEXT tSYMBOL { $$ = $2; }
  | tEOPROG { parser_report_missing(BLOCK_FOR); YYABORT; }
  ;

while_statement:
    tWHILE { if (!begin_loop(BLOCK_WHILE)) YYABORT; }
    expression {
        append_command(DECIDE);
        emit_goto(parser_top_block()->out);
      }
    statement_list wend { emit_goto(parser_top_block()->top); end_loop(); }
  ;

wend:
    tWEND
  | tEOPROG { parser_report_missing(BLOCK_WHILE); YYABORT; }
  ;

repeat_statement:
    tREPEAT { if (!begin_loop(BLOCK_REPEAT)) YYABORT; } statement_list until
  ;

until:
    tUNTIL expression {
        append_command(DECIDE);
        emit_goto(parser_top_block()->top);
        end_loop();
      }
  | tEOPROG { parser_report_missing(BLOCK_REPEAT); YYABORT; }
  ;

do_statement:
    tDO { if (!begin_loop(BLOCK_DO)) YYABORT; } statement_list loop_end
  ;

loop_end:
    tLOOP { emit_goto(parser_top_block()->top); end_loop(); }
  | tEOPROG { parser_report_missing(BLOCK_DO); YYABORT; }
  ;

/* ---- switch ------------------------------------------------------------------------ */

switch_statement:
    tSWITCH {
        if (!parser_open_block(BLOCK_SWITCH)) YYABORT;
        push_switch_id();
        append_command(PUSH_SWITCH_MARK);
        emit_break_mark(0, 1);
        append_command(CONTINUE_CORRECTION);
      }
    value separators case_list default_part tSEND {
        emit_break_mark(-1, 0);
        append_command(BREAK_HERE);
        emit_break_mark(0, -1);
        append_command(BREAK_HERE);
        emit_clean_switch_mark(0, 0);
        pop_switch_id();
        parser_close_block();
      }
  ;

value:
    expression
  | string_expression
  ;

separators:
    separator
  | separators separator
  ;

case_list:
    %empty
  | case_list case_clause
  ;

case_clause:
    case_head value {
        append_command(SWITCH_COMPARE);
        append_command(DECIDE);
        append_command(MINOR_BREAK);
        emit_break_mark(1, 0);
      }
    statement_list { append_command(NEXT_CASE); }
  ;

case_head:
    tCASE { emit_break_mark(-1, 0); append_command(BREAK_HERE); }
  ;

default_part:
    %empty
  | default_head separator statement_list
  ;

default_head:
    tDEFAULT { emit_break_mark(-1, 0); append_command(BREAK_HERE); }
  ;

/* ---- Subroutines ------------------------------------------------------------------- */

sub_definition:
    sub_head '(' param_list ')' { parser_end_params(); } statement_list end_sub
  ;

sub_head:
    opt_export tSUB tSYMBOL { if (!parser_begin_sub($3, $1)) YYABORT; }
  | opt_export tSUB tSTRSYM { if (!parser_begin_sub($3, $1)) YYABORT; }
  ;

opt_export:
    %empty { $$ = 0; }
  | tEXPORT { $$ = 1; }
  | tRUNTIME_CREATED_SUB { $$ = 0; }
  | tRUNTIME_CREATED_SUB tEXPORT { $$ = 1; }
  ;

end_sub:
    tENDSUB { parser_end_sub(); }
  | tEOPROG { parser_report_missing(BLOCK_SUB); YYABORT; }
  ;

param_list:
    %empty
  | params
  ;

params:
    param
  | params ',' param
  ;

/* Each parameter becomes a local of the call; a missing argument gets its default
 * from REQUIRE. */
param:
    tSYMBOL {
        emit_makelocal(qualify_name($1, 0), SYM_NUMBER);
        emit_require(STACK_NUMBER);
        emit_variable(POPDBLSYM, $1);
      }
  | tSTRSYM {
        emit_makelocal(qualify_name($1, 0), SYM_STRING);
        emit_require(STACK_STRING);
        emit_variable(POPSTRSYM, $1);
      }
  | tSYMBOL '(' ')' {
        emit_require(STACK_NUMARRAYREF);
        emit_arraylink(qualify_name($1, 0), STACK_NUMARRAYREF);
      }
  | tSTRSYM '(' ')' {
        emit_require(STACK_STRINGARRAYREF);
        emit_arraylink(qualify_name($1, 0), STACK_STRINGARRAYREF);
      }
  ;

local_list:
    local_item
  | local_list ',' local_item
  ;

local_item:
    tSYMBOL { emit_makelocal(qualify_name($1, 0), SYM_NUMBER); }
  | tSTRSYM { emit_makelocal(qualify_name($1, 0), SYM_STRING); }
  | tSYMBOL '(' {
        emit_makelocal(qualify_name($1, 0), SYM_ARRAY);
        append_command(PUSHFREE);
      } call_list ')' { emit_dim(qualify_name($1, 0), 'd'); }
  | tSTRSYM '(' {
        emit_makelocal(qualify_name($1, 0), SYM_ARRAY);
        append_command(PUSHFREE);
      } call_list ')' { emit_dim(qualify_name($1, 0), 's'); }
  ;

/* A static lives in the global list under its name decorated with "@" and the
 * subroutine's name, linked to a local of the plain name. */
static_list:
    static_item
  | static_list ',' static_item
  ;

static_item:
    tSYMBOL { emit_makestatic(qualify_name($1, 1), SYM_NUMBER); }
  | tSTRSYM { emit_makestatic(qualify_name($1, 1), SYM_STRING); }
  | tSYMBOL '(' {
        emit_makestatic(qualify_name($1, 1), SYM_ARRAY);
        append_command(PUSHFREE);
      } call_list ')' { emit_dim(qualify_name($1, 0), 'd'); }
  | tSTRSYM '(' {
        emit_makestatic(qualify_name($1, 1), SYM_ARRAY);
        append_command(PUSHFREE);
      } call_list ')' { emit_dim(qualify_name($1, 0), 's'); }
  ;

dim_list:
    dim_item
  | dim_list ',' dim_item
  ;

dim_item:
    call_head call_list ')' { emit_dim($1, 'D'); }
  | strcall_head call_list ')' { emit_dim($1, 'S'); }
  ;

/* ---- if ------------------------------------------------------------------------------ */

/* Each condition is followed by DECIDE and a jump to the next branch; each branch
 * ends with a jump past the whole statement (the block's top label). */
if_statement:
    tIF expression tTHEN {
        if (!parser_open_block(BLOCK_IF)) YYABORT;
        parser_top_block()->top = parser_new_label();
        begin_branch();
      }
    statement_list { end_branch(); } elsif_list else_part endif {
        emit_label(parser_top_block()->top, LABEL);
        parser_close_block();
      }
  ;

elsif_list:
    %empty
  | elsif_list tELSIF expression opt_then { begin_branch(); } statement_list { end_branch(); }
  ;

opt_then:
    %empty
  | tTHEN
  ;

else_part:
    %empty
  | tELSE statement_list
  ;

endif:
    tENDIF
  | tEOPROG { parser_report_missing(BLOCK_IF); YYABORT; }
  ;

/* The scanner ends a one-line if with tENDIF at the end of its line. */
short_if_statement:
    tIF expression short_if_start statement_list tENDIF { emit_pending_label(); }
  ;

short_if_start:
    %empty {
        ++pending_short_ifs;
        append_command(DECIDE);
        emit_jump_to_new_label();
      }
  ;

/* ---- Jumps -------------------------------------------------------------------------- */

label_name:
    tSYMBOL { $$ = $1; }
  | tDIGITS { $$ = $1; }
  ;

goto_list:
    label_name { emit_on_alternative(GOTO, $1); }
  | goto_list ',' label_name { emit_on_alternative(GOTO, $3); }
  ;

gosub_list:
    label_name { emit_on_alternative(GOSUB, $1); }
  | gosub_list ',' label_name { emit_on_alternative(GOSUB, $3); }
  ;

/* ---- Files --------------------------------------------------------------------------- */

stream:
    '#' expression
  | expression
  ;

file_statement:
    tOPEN stream ',' string_expression { emit_open(1); append_command(CHECKOPEN); }
  | tOPEN stream ',' string_expression ',' string_expression {
        emit_open(3);
        append_command(CHECKOPEN);
      }
  | tOPEN stream ',' tPRINTER { emit_open(1 | 8); append_command(CHECKOPEN); }
  | tOPEN string_expression tFOR tREADING tAS stream {
        // The stream is written last but taken first.
        append_command(SWAP);
        emit_pushstr("r");
        emit_open(3);
        append_command(CHECKOPEN);
      }
  | tOPEN string_expression tFOR tWRITING tAS stream {
        append_command(SWAP);
        emit_pushstr("w");
        emit_open(3);
        append_command(CHECKOPEN);
      }
  | tCLOSE stream { append_command(CLOSE); }
  | tSEEK stream ',' expression { append_command(SEEK); append_command(CHECKSEEK); }
  | tSEEK stream ',' expression ',' string_expression {
        append_command(SEEK2);
        append_command(CHECKSEEK);
      }
  ;

/* ---- print and input ---------------------------------------------------------------- */

print_statement:
    tPRINT print_intro print_list {
        if (!$3) emit_print('n');
        emit_colour(0);
        for (int i = 0; i < $2; ++i) append_command(cPOPSTREAM);
      }
  ;

/* The value is the number of streams the intro redirected output to. */
print_intro:
    %empty { $$ = 0; }
  | print_intro print_intro_item { $$ = $1 + $2; }
  ;

print_intro_item:
    '#' stream_number { with_args(append_command(cPUSHSTREAM), 0); $$ = 1; }
  | '#' stream_number ',' { with_args(append_command(cPUSHSTREAM), 0); $$ = 1; }
  | tREVERSE { emit_colour(1); $$ = 0; }
  | tCOLOUR '(' string_expression ')' { emit_colour(2); $$ = 0; }
  | tCOLOUR '(' string_expression ',' string_expression ')' { emit_colour(3); $$ = 0; }
  | tAT '(' expression ',' expression ')' { append_command(MOVE); $$ = 0; }
  ;

/* The value is 1 when a trailing "," or ";" replaces the line end. */
print_list:
    %empty { $$ = 0; }
  | print_items { $$ = 0; }
  | print_items ';' { $$ = 1; }
  | print_items print_comma { $$ = 1; }
  ;

print_items:
    print_item
  | print_items ';' print_item
  | print_items print_comma print_item
  ;

print_comma:
    ',' { emit_print('t'); }
  ;

print_item:
    expression { emit_print('d'); }
  | expression tUSING string_expression { emit_print('u'); }
  | expression tUSING '(' string_expression ',' string_expression ')' { emit_print('U'); }
  | string_expression { emit_print('s'); }
  ;

input_body:
    input_stream input_prompt target_list {
        if ($1) append_command(cPOPSTREAM);
      }
  ;

input_stream:
    %empty { $$ = 0; }
  | '#' stream_number { with_args(append_command(cPUSHSTREAM), 1); $$ = 1; }
  | '#' stream_number ',' { with_args(append_command(cPUSHSTREAM), 1); $$ = 1; }
  ;

/* The stream of print and input is a number, a variable or a parenthesised
 * expression, so that the items after it cannot be read as part of it. */
stream_number:
    tDIGITS { push_number_literal($1); }
  | tFNUM { emit_pushdbl($1); }
  | tSYMBOL { emit_variable(PUSHDBLSYM, $1); }
  | '(' expression ')'
  ;

input_prompt:
    %empty
  | tSTRING { push_string_literal($1); emit_print('s'); }
  ;

target_list:
    target
  | target_list ',' target
  ;

/* Element targets: the indices are on the stack before the value is read. */
target:
    tSYMBOL { parser_emit_read('d'); emit_variable(POPDBLSYM, $1); }
  | tSTRSYM { parser_emit_read('s'); emit_variable(POPSTRSYM, $1); }
  | call_head call_list ')' { parser_emit_read('d'); emit_doarray($1, 1); }
  | strcall_head call_list ')' { parser_emit_read('s'); emit_doarray($1, 3); }
  ;

data_list:
    data_item
  | data_list ',' data_item
  ;

data_item:
    tSTRING {
        if (!$1) parser_report(LEVEL_ERROR, "String not terminated");
        emit_data_string($1 ? $1 : "");
      }
  | tFNUM { emit_data_number($1); }
  | tDIGITS { emit_data_number(std::strtod($1, nullptr)); }
  | '-' tFNUM { emit_data_number(-$2); }
  | '-' tDIGITS { emit_data_number(-std::strtod($2, nullptr)); }
  | '+' tFNUM { emit_data_number($2); }
  | '+' tDIGITS { emit_data_number(std::strtod($2, nullptr)); }
  ;

/* ---- Graphics ---------------------------------------------------------------------- */

graphics_statement:
    tOPEN tWINDOW expression ',' expression { emit_drawing(OPENWIN, 0, 0); }
  | tOPEN tWINDOW expression ',' expression ',' string_expression { emit_drawing(OPENWIN, 1, 0); }
  | tWINDOW tORIGIN string_expression { append_command(MOVEORIGIN); }
  | tDOT expression ',' expression { emit_drawing(DOT, 0, 0); }
  | tCLEAR tDOT expression ',' expression { emit_drawing(DOT, 0, 1); }
  | tLINE expression ',' expression tTO expression ',' expression { emit_drawing(LINE, 2, 0); }
  | tCLEAR tLINE expression ',' expression tTO expression ',' expression {
        emit_drawing(LINE, 2, 1);
      }
  | tLINE tTO expression ',' expression { emit_drawing(LINE, 1, 0); }
  | tCLEAR tLINE tTO expression ',' expression { emit_drawing(LINE, 1, 1); }
  | tLINE expression ',' expression { emit_drawing(LINE, 1, 0); }
  | tCLEAR tLINE expression ',' expression { emit_drawing(LINE, 1, 1); }
  | tNEW tCURVE { emit_drawing(LINE, -1, 0); }
  | tCLOSE tCURVE { emit_drawing(LINE, 0, 0); }
  | tCIRCLE expression ',' expression ',' expression { emit_drawing(CIRCLE, 0, 0); }
  | clear_fill tCIRCLE expression ',' expression ',' expression { emit_drawing(CIRCLE, 0, $1); }
  | tRECT expression ',' expression tTO expression ',' expression { emit_drawing(RECT, 0, 0); }
  | clear_fill tRECT expression ',' expression tTO expression ',' expression {
        emit_drawing(RECT, 0, $1);
      }
  | tTEXT expression ',' expression ',' string_expression { emit_drawing(TEXT, 0, 0); }
  | tTEXT expression ',' expression ',' string_expression ',' string_expression {
        emit_drawing(TEXT, 1, 0);
      }
  | tPUTBIT string_expression tTO expression ',' expression {
        emit_pushstr("replace");
        append_command(PUTBIT);
      }
  | tPUTBIT string_expression tTO expression ',' expression ',' string_expression {
        append_command(PUTBIT);
      }
  | tPUTCHAR string_expression tTO expression ',' expression { append_command(PUTCHAR); }
  | tCLEAR tWINDOW { append_command(CLEARWIN); }
  | tCLOSE tWINDOW { append_command(CLOSEWIN); }
  | tCLEAR tSCREEN { append_command(CLEARSCR); }
  | tOPEN tPRINTER { emit_drawing(OPENPRN, 0, 0); }
  | tOPEN tPRINTER string_expression { emit_drawing(OPENPRN, 1, 0); }
  | tCLOSE tPRINTER { append_command(CLOSEPRN); }
  ;

/* Added to the drawing command's tag: 1 clear, 2 fill. */
clear_fill:
    tCLEAR { $$ = 1; }
  | tFILL { $$ = 2; }
  | tCLEAR tFILL { $$ = 3; }
  | tFILL tCLEAR { $$ = 3; }
  ;

/* ---- Numeric expressions ------------------------------------------------------------ */

expression:
    expression tOR or_jump expression { emit_label($3, LABEL); emit_logic('|'); }
  | expression tAND and_jump expression { emit_label($3, LABEL); emit_logic('&'); }
  | tNOT expression { emit_logic('!'); }
  | expression tNEQ expression { emit_compare('!'); }
  | expression tGEQ expression { emit_compare('}'); }
  | expression tLEQ expression { emit_compare('{'); }
  | expression tLTN expression { emit_compare('<'); }
  | expression tGTN expression { emit_compare('>'); }
  | expression tEQU expression { emit_compare('='); }
  | string_expression tNEQ string_expression { emit_string_compare('!'); }
  | string_expression tGEQ string_expression { emit_string_compare('}'); }
  | string_expression tLEQ string_expression { emit_string_compare('{'); }
  | string_expression tLTN string_expression { emit_string_compare('<'); }
  | string_expression tGTN string_expression { emit_string_compare('>'); }
  | string_expression tEQU string_expression { emit_string_compare('='); }
  | expression '+' expression { emit_arith('+'); }
  | expression '-' expression { emit_arith('-'); }
  | expression '*' expression { emit_arith('*'); }
  | expression '/' expression { emit_arith('/'); }
  | expression tPOW expression { emit_arith('^'); }
  | '-' expression %prec UMINUS { append_command(NEGATE); }
  | '(' expression ')'
  | tFNUM { emit_pushdbl($1); }
  | tDIGITS { push_number_literal($1); }
  | tSYMBOL { emit_variable(PUSHDBLSYM, $1); }
  | call_head call_list ')' { append_command(FUNCTION_OR_ARRAY, $1); }
  | number_function
  ;

/* Short-circuit: the jump past the right operand lands on the logical command, which
 * then sees the left operand twice. */
or_jump:
    %empty { $$ = parser_new_label(); append_command(ORSHORT); emit_goto($$); }
  ;

and_jump:
    %empty { $$ = parser_new_label(); append_command(ANDSHORT); emit_goto($$); }
  ;

number_function:
    tSIN '(' expression ')' { emit_function(FN_SIN); }
  | tASIN '(' expression ')' { emit_function(FN_ASIN); }
  | tCOS '(' expression ')' { emit_function(FN_COS); }
  | tACOS '(' expression ')' { emit_function(FN_ACOS); }
  | tTAN '(' expression ')' { emit_function(FN_TAN); }
  | tATAN '(' expression ')' { emit_function(FN_ATAN); }
  | tATAN '(' expression ',' expression ')' { emit_function(FN_ATAN2); }
  | tEXP '(' expression ')' { emit_function(FN_EXP); }
  | tLOG '(' expression ')' { emit_function(FN_LOG); }
  | tLOG '(' expression ',' expression ')' { emit_function(FN_LOG2); }
  | tSQRT '(' expression ')' { emit_function(FN_SQRT); }
  | tSQR '(' expression ')' { emit_function(FN_SQR); }
  | tINT '(' expression ')' { emit_function(FN_INT); }
  | tFRAC '(' expression ')' { emit_function(FN_FRAC); }
  | tABS '(' expression ')' { emit_function(FN_ABS); }
  | tSIG '(' expression ')' { emit_function(FN_SIG); }
  | tMOD '(' expression ',' expression ')' { emit_function(FN_MOD); }
  | tRAN '(' ')' { emit_function(FN_RAN); }
  | tRAN '(' expression ')' { emit_function(FN_RAN2); }
  | tMIN '(' expression ',' expression ')' { emit_function(FN_MIN); }
  | tMAX '(' expression ',' expression ')' { emit_function(FN_MAX); }
  | tLEN '(' string_expression ')' { emit_function(FN_LEN); }
  | tVAL '(' string_expression ')' { emit_function(FN_VAL); }
  | tASC '(' string_expression ')' { emit_function(FN_ASC); }
  | tDEC '(' string_expression ')' { emit_function(FN_DEC); }
  | tDEC '(' string_expression ',' expression ')' { emit_function(FN_DEC2); }
  | tINSTR '(' string_expression ',' string_expression ')' { emit_function(FN_INSTR); }
  | tINSTR '(' string_expression ',' string_expression ',' expression ')' {
        emit_function(FN_INSTR2);
      }
  | tRINSTR '(' string_expression ',' string_expression ')' { emit_function(FN_RINSTR); }
  | tRINSTR '(' string_expression ',' string_expression ',' expression ')' {
        emit_function(FN_RINSTR2);
      }
  | tPEEK '(' string_expression ')' { emit_function(FN_PEEK); }
  | tPEEK '(' '#' expression ')' { emit_function(FN_PEEKFILE); }
  | tTELL '(' stream ')' { emit_function(FN_TELL); }
  | tSYSTEM2 '(' string_expression ')' { emit_function(FN_SYSTEM); }
  | tMOUSEX mouse_argument { emit_function(FN_MOUSEX); }
  | tMOUSEY mouse_argument { emit_function(FN_MOUSEY); }
  | tMOUSEB mouse_argument { emit_function(FN_MOUSEB); }
  | tMOUSEMOD mouse_argument { emit_function(FN_MOUSEMOD); }
  | tAND '(' expression ',' expression ')' { emit_function(FN_AND); }
  | tOR '(' expression ',' expression ')' { emit_function(FN_OR); }
  | tEOR '(' expression ',' expression ')' { emit_function(FN_EOR); }
  | tMYEOF '(' stream ')' { append_command(TESTEOF); }
  | tARDIM '(' array_ref ')' { append_command(ARRAYDIMENSION); }
  | tARSIZE '(' array_ref ',' expression ')' { append_command(ARRAYSIZE); }
  | tTOKEN '(' string_expression ',' array_ref ')' { append_command(TOKEN); }
  | tTOKEN '(' string_expression ',' array_ref ',' string_expression ')' {
        append_command(TOKEN2);
      }
  | tSPLIT '(' string_expression ',' array_ref ')' { append_command(SPLIT); }
  | tSPLIT '(' string_expression ',' array_ref ',' string_expression ')' {
        append_command(SPLIT2);
      }
  | tGLOB '(' string_expression ',' string_expression ')' { append_command(GLOB); }
  | tOPEN '(' string_expression ')' { emit_open(0); }
  | tOPEN '(' string_expression ',' string_expression ')' { emit_open(2); }
  | tOPEN '(' stream ',' string_expression ')' { emit_open(1); }
  | tOPEN '(' stream ',' string_expression ',' string_expression ')' { emit_open(3); }
  ;

mouse_argument:
    %empty { emit_pushstr(""); }
  | '(' ')' { emit_pushstr(""); }
  | '(' string_expression ')'
  ;

/* ---- String expressions ------------------------------------------------------------- */

string_expression:
    string_expression '+' string_expression { append_command(CONCAT); }
  | '(' string_expression ')'
  | tSTRING { push_string_literal($1); }
  | tSTRSYM { emit_variable(PUSHSTRSYM, $1); }
  | strcall_head call_list ')' { append_command(STRINGFUNCTION_OR_ARRAY, $1); }
  | string_function
  ;

inkey_call:
    tINKEY { emit_pushdbl(-1); emit_function(FN_INKEY); }
  | tINKEY '(' ')' { emit_pushdbl(-1); emit_function(FN_INKEY); }
  | tINKEY '(' expression ')' { emit_function(FN_INKEY); }
  ;

string_function:
    tLEFT '(' string_expression ',' expression ')' { emit_function(FN_LEFT); }
  | tRIGHT '(' string_expression ',' expression ')' { emit_function(FN_RIGHT); }
  | tMID '(' string_expression ',' expression ')' { emit_function(FN_MID2); }
  | tMID '(' string_expression ',' expression ',' expression ')' { emit_function(FN_MID); }
  | tLOWER '(' string_expression ')' { emit_function(FN_LOWER); }
  | tUPPER '(' string_expression ')' { emit_function(FN_UPPER); }
  | tLTRIM '(' string_expression ')' { emit_function(FN_LTRIM); }
  | tRTRIM '(' string_expression ')' { emit_function(FN_RTRIM); }
  | tTRIM '(' string_expression ')' { emit_function(FN_TRIM); }
  | tSTR '(' expression ')' { emit_function(FN_STR); }
  | tSTR '(' expression ',' string_expression ')' { emit_function(FN_STR2); }
  | tSTR '(' expression ',' string_expression ',' string_expression ')' {
        emit_function(FN_STR3);
      }
  | tCHR '(' expression ')' { emit_function(FN_CHR); }
  | tHEX '(' expression ')' { emit_function(FN_HEX); }
  | tBIN '(' expression ')' { emit_function(FN_BIN); }
  | tSYSTEM '(' string_expression ')' { emit_function(FN_SYSTEM2); }
  | tPEEK2 '(' string_expression ')' { emit_function(FN_PEEK2); }
  | tPEEK2 '(' string_expression ',' string_expression ')' { emit_function(FN_PEEK4); }
  | inkey_call
  | tDATE { emit_function(FN_DATE); }
  | tTIME { emit_function(FN_TIME); }
  | tGETBIT '(' expression ',' expression tTO expression ',' expression ')' {
        emit_function(FN_GETBIT);
      }
  | tGETCHAR '(' expression ',' expression tTO expression ',' expression ')' {
        emit_function(FN_GETSCREEN);
      }
  | tTOKENALT '(' string_target ')' { append_command(TOKENALT); }
  | tTOKENALT '(' string_target ',' string_expression ')' { append_command(TOKENALT2); }
  | tSPLITALT '(' string_target ')' { append_command(SPLITALT); }
  | tSPLITALT '(' string_target ',' string_expression ')' { append_command(SPLITALT2); }
  ;

%%

#define KIT_CHECK_TOKEN(name) \
  static_assert(static_cast<int>(TOK_##name) == static_cast<int>(name), "token order: " #name);
KIT_TOKEN_LIST(KIT_CHECK_TOKEN)
#undef KIT_CHECK_TOKEN

static int kitbasic_yylex(void) {
  int token = next_token();
  kitbasic_yylval = token_value;
  return token;
}

static void kitbasic_yyerror(const char *message) {
  // The generator's own wording is replaced by the interpreter's two messages.
  report_syntax_error(message && std::strcmp(message, "memory exhausted") == 0
                          ? "parser stack overflow"
                          : "parse error");
}
