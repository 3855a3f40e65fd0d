#pragma once
// Records that the zone stream places in arrays aligned to 4 only, while they hold 8-byte
// pointers: declared with an alignment of 4 so that their members are accessed as such.
#define DB_STREAM_RECORD __attribute__((packed, aligned(4)))
