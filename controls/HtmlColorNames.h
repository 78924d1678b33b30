// The colour names of the HTML drawer: 140 web colour names and 28 names of system
// colours, looked up without regard to case.
#pragma once

#include <map>
#include <string>

#include "platform/base/wintypes.h"

// Keys are lower case.
using HtmlColorTable = std::map<std::string, COLORREF>;

// Fills `table` with the web names (their CSS values, "darkseagreen" #8FBC8B; only the
// "gray" spellings and "lightgrey") and the system names, bound to the system colours
// as they are now.
void FillHtmlColorTable(HtmlColorTable* table);

// The system colour of a GetSysColor index (0..24) in the classic palette; 0 for
// other indices.
COLORREF HtmlSystemColor(int index);
