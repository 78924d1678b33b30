// POSITION: the class library's opaque place in a sequence (a list, the names of a
// multiple file choice), handed to its Get...Next calls; null after the last one.
#pragma once

struct AfxPositionTag;
using POSITION = AfxPositionTag*;
