// The program's HTML resources (type RT_HTML) as text: their bytes with no conversion,
// up to the first zero byte (or the resource's end).
#pragma once

#include "platform/afx/cstring.h"

// Whether resource `id` of type RT_HTML exists.
bool HasHtmlResource(UINT id);
// Its text; false (text untouched) when it is missing or cannot be loaded. With
// `testOnly` (or a null `text`) only whether it exists, the text untouched.
bool LoadHtmlResourceText(UINT id, CString* text, bool testOnly = false);
