// The tables indexed by GC slot (the slot table, its free ranges, the per-slot
// hint bytes and the mark bits) grow in place. Each lives in address space
// reserved for its largest size at its first use, and its pages are backed only
// when first written: growing a table never copies it and never clears its new
// part, which reads as zero. (A table of millions of slots grown by copying
// stalls the frame that needs one more slot for tens of milliseconds, and a
// registration during a sweep is such a frame.)
#pragma once

#include <cstddef>

// Makes room for `bytes` in the table (null: reserves `maxBytes` of address
// space for a new one). Everything past the bytes the table had reads as zero.
// Null when the reservation fails or `bytes` exceeds it; the table is then as
// it was. A table that holds object pointers is shown to the leak checker.
void* GCTable_Grow(void* table, size_t bytes, size_t maxBytes, bool holdsPointers);
// Gives back the pages past `bytes`: the table keeps its first `bytes`, and
// everything past them reads as zero again.
void GCTable_Trim(void* table, size_t bytes);
void GCTable_Free(void* table);
