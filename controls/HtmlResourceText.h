// The program's HTML resources (type RT_HTML) as text: their bytes, exactly the
// resource's size, with no conversion.
#pragma once

#include "platform/afx/cstring.h"

// Whether resource `id` of type RT_HTML exists.
bool HasHtmlResource(UINT id);
// Its text; false (text untouched) when it is missing or cannot be loaded.
bool LoadHtmlResourceText(UINT id, CString* text);
