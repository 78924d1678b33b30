// Allocation tracker of the BASIC interpreter.
//
// Every block the interpreter allocates (commands, symbols, texts, stack entries,
// arrays, literal page chunks) goes through tracked_alloc, so that whatever a run
// leaves behind is released in one sweep by free_all_tracked before the next run.
// Runs end by returning to their host, never by ending the process, so without
// this sweep every run would leak its blocks.
//
// Not thread-safe: the interpreter runs on one thread at a time.
#pragma once

#include <cstddef>

// A new block of `size` bytes (zero-filled), registered with the tracker. When
// memory runs out, or the blocks would pass the limit, the run ends with the Fatal
// message "Can't allocate memory"; the call does not return.
void *tracked_alloc(size_t size);

// Releases a registered block and unregisters it. Null does nothing; a block the
// tracker does not know is left alone (neither released nor reported).
void tracked_free(void *block);

// Releases the page's literal chunks (count set to 0), then every registered block.
void free_all_tracked(void);

// The most the registered blocks may take, in bytes (0: no limit; the default).
// Blocks registered before the limit was set count too.
void set_tracked_limit(size_t bytes);
size_t tracked_bytes(void);
// Whether `size` more bytes stay within the limit.
bool tracked_room_for(size_t size);
// Counts (positive) or no longer counts (negative) memory of the run that is not a
// tracked block, such as the growing output buffer, against the limit.
void tracked_charge(long long bytes);

// Number of blocks currently registered (what a finished, swept run must bring to 0).
size_t tracked_count(void);

// The tracker keeps no state between runs other than the registered set, which
// free_all_tracked empties; this reset exists so every interpreter file has one.
void reset_tracker(void);
