// The tolerant in-place XML parser behind XmlDocument.
//
// parseXml works on a NUL-terminated text that it may write into: it ends every name
// and value with a NUL where it stands and lets the tree point at it. It never fails:
// it builds what it recognises, skips what it cannot, and stops at the end of the text
// (or when memory runs out), leaving everything built so far in the tree.
//
// What it does not do: decode character or entity references ("&amp;" stays as it is),
// check that a closing tag names the element it closes, or keep text that contains
// only white space.
#pragma once

#include <cstddef>
#include <cstdint>

#include "xml/XmlNodeData.h"

namespace mica::ext::xml {

// Internal subsets of DOCTYPE declarations nested deeper than this are kept as text and
// not parsed as markup, so crafted input cannot exhaust the stack.
constexpr int kMaxInternalSubsetDepth = 8;

// Parses text into children of insertNode (normally the document node) and returns the
// position where it stopped.
char* parseXml(char* text, XmlNodeData* insertNode, int32_t growthStep, uint32_t options);

// Moves *value past leading white space (bytes 1 to 32) and cuts trailing white space.
void trimValue(char** value);
// The same, and every inner run of white space becomes one space.
void normaliseValue(char** value);

// Reads the whole file into *buffer (malloc'ed, NUL-terminated; free it with free) in
// reads of chunkSize - 1 bytes; the text of each read ends at its first NUL byte.
// *byteCount receives the number of bytes read. False when the file cannot be opened
// or read, memory runs out, or nothing was read; *buffer is then null.
bool readWholeFile(const char* path, char** buffer, uint64_t* byteCount, size_t chunkSize);

// Appends chunk (up to its first NUL) to the heap text *buffer of *length bytes.
// False, with the buffer unchanged, when memory runs out.
bool appendText(char** buffer, size_t* length, const char* chunk, size_t chunkSize);

}  // namespace mica::ext::xml
