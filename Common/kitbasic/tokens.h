// Token codes and token values shared by the BASIC scanner and the grammar.
//
// Codes start at 258 (the first code a parser generator hands out) and follow the
// order of KIT_TOKEN_LIST, which is also the order in which the grammar declares its
// tokens, so the parser's own numbering and these codes agree. Once the grammar's
// generated header exists, this file may include it in place of the enum below.
// Single characters ("+", "(", ",", ...) are their own codes, below 256.
#pragma once

#define KIT_TOKEN_LIST(X)                                                              \
  X(tFNUM) X(tSYMBOL) X(tSTRSYM) X(tSTRING) X(tDIGITS) X(tDOCU) X(tSEP) X(tEOPROG)    \
  X(tLABEL) X(tIMPORT) X(tENDSUB) X(tENDIF) X(tWEND) X(tSEND)                         \
  X(tNEQ) X(tLEQ) X(tGEQ) X(tEQU) X(tLTN) X(tGTN) X(tPOW) X(tNOT) X(tPRINT) X(tAT)    \
  X(tEXECUTE) X(tEXECUTE2) X(tCOMPILE) X(tRUNTIME_CREATED_SUB) X(tEXPORT) X(tERROR)   \
  X(tFOR) X(tBREAK) X(tSWITCH) X(tCASE) X(tDEFAULT) X(tLOOP) X(tDO) X(tTO) X(tAS)     \
  X(tREADING) X(tWRITING) X(tSTEP) X(tNEXT) X(tWHILE) X(tREPEAT) X(tUNTIL) X(tGOTO)   \
  X(tGOSUB) X(tSUB) X(tLOCAL) X(tSTATIC) X(tON) X(tINTERRUPT) X(tCONTINUE) X(tIF)     \
  X(tTHEN) X(tELSE) X(tELSIF) X(tOPEN) X(tCLOSE) X(tSEEK) X(tTELL) X(tUSING)          \
  X(tREVERSE) X(tCOLOUR) X(tINPUT) X(tRETURN) X(tDIM) X(tEND) X(tEXIT) X(tREAD)       \
  X(tDATA) X(tRESTORE) X(tAND) X(tOR) X(tEOR) X(tWINDOW) X(tORIGIN) X(tPRINTER)       \
  X(tDOT) X(tLINE) X(tCURVE) X(tCIRCLE) X(tCLEAR) X(tFILL) X(tTEXT) X(tRECT)          \
  X(tPUTBIT) X(tGETBIT) X(tPUTCHAR) X(tGETCHAR) X(tNEW) X(tWAIT) X(tBELL) X(tLET)     \
  X(tARDIM) X(tARSIZE) X(tBIND) X(tSIN) X(tASIN) X(tCOS) X(tACOS) X(tTAN) X(tATAN)    \
  X(tEXP) X(tLOG) X(tSQRT) X(tSQR) X(tINT) X(tFRAC) X(tABS) X(tSIG) X(tMOD) X(tRAN)   \
  X(tMIN) X(tMAX) X(tLEFT) X(tRIGHT) X(tMID) X(tLOWER) X(tUPPER) X(tLTRIM) X(tRTRIM)  \
  X(tTRIM) X(tINSTR) X(tRINSTR) X(tLEN) X(tVAL) X(tMYEOF) X(tSTR) X(tINKEY)           \
  X(tMOUSEX) X(tMOUSEY) X(tMOUSEB) X(tMOUSEMOD) X(tCHR) X(tASC) X(tHEX) X(tBIN)       \
  X(tDEC) X(tSCREEN) X(tSYSTEM) X(tSYSTEM2) X(tDATE) X(tTIME) X(tPEEK) X(tPEEK2)      \
  X(tPOKE) X(tTOKEN) X(tTOKENALT) X(tSPLIT) X(tSPLITALT) X(tGLOB)

#define KIT_TOKEN_ENUM_ITEM(name) name,
enum kit_token : int {
  KIT_FIRST_TOKEN = 257,
  KIT_TOKEN_LIST(KIT_TOKEN_ENUM_ITEM)
  KIT_LAST_TOKEN
};
#undef KIT_TOKEN_ENUM_ITEM
static_assert(tFNUM == 258);

// The value that comes with a token:
//   tFNUM                                   fnum
//   tSYMBOL, tSTRSYM, tDIGITS, tDOCU        text (tracked copy; tDOCU may be null)
//   tSTRING                                 text (tracked, escapes done); null when the
//                                           string was not terminated on its line
//   tSEP                                    sep: lines ended (1 line feed or comment,
//                                           2 empty line, 0 ":" or no input, -1 end of
//                                           an imported library)
union kit_token_value {
  double fnum;
  char *text;
  int sep;
};

// Name of a token code for dumps and messages ("tPRINT"); null for codes outside
// the list (single characters).
const char *token_name(int token);
