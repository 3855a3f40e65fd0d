/*
 * Moves one static cursor over the blocks of a zone. The current block has a live position and the
 * others a saved one, and entering or leaving a block swaps them. DB_StreamBegin must come first,
 * because reading and reference decoding share that cursor. A pointer field is either set to the
 * aligned position, where its target is then read, or decoded into an address inside a block.
 * Reads only go forward, so callers must ask for records in exactly the stream's order.
 */
#include "database/zone_stream.h"

#include <algorithm>
#include <cstring>

#include "core/error.h"
#include "core/zone_memory.h"
#include "database/fastfile.h"
#include "database/fastfile_read.h"
#include "database/zone_table.h"
#include "script/scr_string.h"

namespace {
struct ZoneStreamStackEntry {
  uint8_t* position;
  int32_t previousBlock;
};

struct ZoneStreamCursor {
  ZoneBlockTable* table;
  int32_t block;
  uint8_t* position;
  // Positions of the blocks that are not current; the current block's own element is out of date
  // until another block is entered.
  uint8_t* saved[ZONE_BLOCK_COUNT];
  ZoneStreamStackEntry stack[ZONE_STREAM_STACK_DEPTH];
  int32_t depth;
  const uint64_t* strings;
  int32_t stringCount;
  int32_t nesting;
  // Offsets of the reserved alias slots in the main block, ascending (the main block is never
  // rewound, so slots are reserved in address order).
  int32_t aliasCount;
  uint32_t aliasSlots[ZONE_STREAM_MAX_ALIAS_SLOTS];
};

ZoneStreamCursor s_cursor;

// Script-string users: the asset database's hold.
constexpr uint32_t kDatabaseUser = 4;

[[noreturn]] void Damaged() { DB_FastFileReadError(); }

uint64_t LoadField(const void* field) {
  uint64_t value;
  std::memcpy(&value, field, sizeof(value));
  return value;
}

void StoreField(void* field, uint64_t value) { std::memcpy(field, &value, sizeof(value)); }
void StoreAddress(void* field, const void* address) { StoreField(field, reinterpret_cast<uintptr_t>(address)); }

const ZoneBlock& CurrentBlock() { return s_cursor.table->blocks[s_cursor.block]; }

// Bytes left in the current block from the position.
uint64_t Room() {
  const ZoneBlock& block = CurrentBlock();
  return block.size - static_cast<uint64_t>(s_cursor.position - block.data);
}

// The block and offset of a packed reference to size bytes; fails the load unless they lie in
// a block of this zone.
const ZoneBlock& DecodePacked(uint64_t value, uint64_t size, uint64_t* offset, int32_t* blockIndex) {
  // For example, 0x200000011 splits into block 2 and a low half of 17, which means offset 16.
  auto index = static_cast<int32_t>((value >> 32) & 0xF);
  auto low = static_cast<uint32_t>(value);
  if (index >= ZONE_BLOCK_COUNT || low == 0) Damaged();
  const ZoneBlock& block = s_cursor.table->blocks[index];
  uint64_t at = low - 1u;
  // Testing the offset first keeps the subtraction from wrapping, and comparing with the rest
  // avoids a sum that could overflow: in a 100-byte block, offset 96 admits at most 4 bytes.
  if (at >= block.size || size > block.size - at) Damaged();
  *offset = at;
  *blockIndex = index;
  return block;
}
}  // namespace

// Restarts every block at its first byte. The table is kept by address, so it must stay in place
// while the stream is read; old alias offsets remain in the array but stop counting.
void DB_StreamBegin(ZoneBlockTable* table) {
  s_cursor.table = table;
  s_cursor.block = ZONE_BLOCK_TEMP;
  s_cursor.position = table->blocks[ZONE_BLOCK_TEMP].data;
  s_cursor.depth = 0;
  for (int32_t b = 0; b < ZONE_BLOCK_COUNT; ++b) s_cursor.saved[b] = table->blocks[b].data;
  s_cursor.strings = nullptr;
  s_cursor.stringCount = 0;
  s_cursor.nesting = 0;
  s_cursor.aliasCount = 0;
}

// This count is separate from the block stack: 64 open levels pass and the 65th fails. A begin
// without its end uses up a level for the rest of the load.
void DB_StreamBeginNested() {
  if (s_cursor.nesting >= ZONE_STREAM_MAX_NESTING) Damaged();
  ++s_cursor.nesting;
}

void DB_StreamEndNested() {
  if (s_cursor.nesting <= 0) Damaged();
  --s_cursor.nesting;
}

void DB_StreamEnterBlock(int32_t block) {
  if (block < 0 || block >= ZONE_BLOCK_COUNT || s_cursor.depth >= ZONE_STREAM_STACK_DEPTH) Damaged();
  ZoneStreamStackEntry& entry = s_cursor.stack[s_cursor.depth++];
  entry.previousBlock = s_cursor.block;
  // If the block is already current, its saved position is out of date; loading it would put new
  // records over earlier ones. The stack entry is still pushed, so each enter pairs with one
  // leave.
  if (block != s_cursor.block) {
    s_cursor.saved[s_cursor.block] = s_cursor.position;
    s_cursor.block = block;
    s_cursor.position = s_cursor.saved[block];
  }
  entry.position = s_cursor.position;
}

void DB_StreamLeaveBlock() {
  if (s_cursor.depth <= 0) Damaged();
  const ZoneStreamStackEntry& entry = s_cursor.stack[--s_cursor.depth];
  // What was placed in the temporary block since the matching enter is given up.
  if (s_cursor.block == ZONE_BLOCK_TEMP) s_cursor.position = entry.position;
  // Outside the temporary block the position is kept, so the records stay and the next enter
  // continues behind them.
  if (entry.previousBlock != s_cursor.block) {
    s_cursor.saved[s_cursor.block] = s_cursor.position;
    s_cursor.block = entry.previousBlock;
    s_cursor.position = s_cursor.saved[entry.previousBlock];
  }
}

int32_t DB_StreamGetCurrentBlock() { return s_cursor.block; }
int32_t DB_StreamGetDepth() { return s_cursor.depth; }
uint8_t* DB_StreamGetPosition() { return s_cursor.position; }

uint8_t* DB_StreamAlign(uint32_t alignment) {
  uintptr_t at = reinterpret_cast<uintptr_t>(s_cursor.position);
  // Address 0x1005 with alignment 4 gives 0x1008; the 3 skipped bytes use room in the block but
  // take nothing from the stream.
  uintptr_t aligned = (at + alignment - 1) & ~static_cast<uintptr_t>(alignment - 1);
  if (aligned - at > Room()) Damaged();
  s_cursor.position += aligned - at;
  return s_cursor.position;
}

void DB_StreamRead(bool atStreamStart, void* destination, uint64_t size) {
  // An empty read ends before the destination check, so a zero-length array passes whatever its
  // address.
  if (!atStreamStart || size == 0) return;
  if (destination != s_cursor.position || size > Room()) Damaged();
  if (s_cursor.block == ZONE_BLOCK_RUNTIME) {
    std::memset(destination, 0, size);
  } else {
    auto* out = static_cast<uint8_t*>(destination);
    for (uint64_t left = size; left;) {
      // The length is passed as a signed 32-bit value, so 2.5 GiB goes in pieces of 1, 1 and 0.5
      // GiB.
      uint64_t chunk = std::min<uint64_t>(left, 1u << 30);
      DB_ReadZoneData(out, static_cast<int32_t>(chunk));
      out += chunk;
      left -= chunk;
    }
  }
  s_cursor.position += size;
}

uint64_t DB_StreamArraySize(int64_t count, uint64_t elementSize) {
  if (count < 0) Damaged();
  // Dividing the limit instead of multiplying first keeps the product below from overflowing.
  if (elementSize && static_cast<uint64_t>(count) > ZONE_MEMORY_TOTAL_BYTES / elementSize) Damaged();
  return static_cast<uint64_t>(count) * elementSize;
}

// The length is not known beforehand, so the text is read byte by byte. Each read checks the room,
// so a text without a terminator fails at the end of the block.
void DB_StreamReadString(void* field) {
  StoreAddress(field, s_cursor.position);
  for (;;) {
    uint8_t* at = s_cursor.position;
    DB_StreamRead(true, at, 1);
    if (*at == 0) break;
  }
}

void DB_StreamReadScriptString(void* field) {
  const char* text = reinterpret_cast<const char*>(s_cursor.position);
  DB_StreamReadString(field);
  StoreField(field, ScrStr_FromText(text, kDatabaseUser));
}

// Only the address is kept, so the entries must stay in place as long as fields are remapped.
void DB_StreamSetScriptStringList(const uint64_t* entries, int32_t count) {
  s_cursor.strings = entries;
  s_cursor.stringCount = count;
}

// The field turns from index to id in place, so it must be remapped exactly once; a second pass
// would take the id for an index. With an empty list even index 0 fails.
void DB_StreamRemapScriptString(uint32_t* field) {
  int32_t index;
  std::memcpy(&index, field, sizeof(index));
  if (index < 0 || index >= s_cursor.stringCount) Damaged();
  uint32_t id = static_cast<uint32_t>(LoadField(&s_cursor.strings[index]));
  std::memcpy(field, &id, sizeof(id));
}

uint64_t* DB_StreamReserveAliasSlot() {
  const ZoneBlock& main = s_cursor.table->blocks[ZONE_BLOCK_MAIN];
  // The slot always comes from the main block, so this refers to the live position or the saved
  // one, whichever is valid. A main offset of 13 puts the slot at 16 and moves the position to 24.
  uint8_t*& position = s_cursor.block == ZONE_BLOCK_MAIN ? s_cursor.position : s_cursor.saved[ZONE_BLOCK_MAIN];
  uint64_t offset = (static_cast<uint64_t>(position - main.data) + 7) & ~uint64_t{7};
  if (!main.data || offset > main.size || main.size - offset < 8) Damaged();
  if (s_cursor.aliasCount >= ZONE_STREAM_MAX_ALIAS_SLOTS) {
    const XZone* zone = DB_GetFastFileZone();
    Com_RaiseError(ERR_FATAL, ERR_LITERAL "Zone '%s' has more than %d shared records", zone ? zone->name : "",
                   ZONE_STREAM_MAX_ALIAS_SLOTS);
    Sys_Error("Zone '%s' has more than %d shared records", zone ? zone->name : "", ZONE_STREAM_MAX_ALIAS_SLOTS);
  }
  s_cursor.aliasSlots[s_cursor.aliasCount++] = static_cast<uint32_t>(offset);
  position = main.data + offset + 8;
  auto* slot = reinterpret_cast<uint64_t*>(main.data + offset);
  *slot = 0;  // a reference before the data is done reads null
  return slot;
}

void DB_StreamResolveOffset(void* field, uint64_t size) {
  uint64_t offset;
  int32_t index;
  const ZoneBlock& block = DecodePacked(LoadField(field), size, &offset, &index);
  StoreAddress(field, block.data + offset);
}

void DB_StreamResolveStringOffset(void* field) {
  uint64_t offset;
  int32_t index;
  const ZoneBlock& block = DecodePacked(LoadField(field), 1, &offset, &index);
  if (!std::memchr(block.data + offset, 0, block.size - offset)) Damaged();
  StoreAddress(field, block.data + offset);
}

// Copies what the slot holds at this moment. A field resolved while the shared record is still
// loading becomes null and is not updated later.
void DB_StreamResolveAlias(void* field) {
  uint64_t offset;
  int32_t index;
  const ZoneBlock& block = DecodePacked(LoadField(field), 8, &offset, &index);
  // Only a slot that was reserved holds an address written by the loader.
  const uint32_t* begin = s_cursor.aliasSlots;
  const uint32_t* end = begin + s_cursor.aliasCount;
  if (index != ZONE_BLOCK_MAIN || !std::binary_search(begin, end, static_cast<uint32_t>(offset))) Damaged();
  StoreField(field, LoadField(block.data + offset));
}

// The block that contains the address decides, and the search stops at its end; an address in no
// block gives false.
bool DB_StreamHoldsText(const char* text) {
  auto* at = reinterpret_cast<const uint8_t*>(text);
  for (const ZoneBlock& block : s_cursor.table->blocks) {
    if (!block.data || at < block.data || at >= block.data + block.size) continue;
    return std::memchr(at, 0, block.size - static_cast<uint64_t>(at - block.data)) != nullptr;
  }
  return false;
}

bool DB_StreamBeginInline(void* field, uint32_t alignment) {
  if (LoadField(field) == 0) return false;
  StoreAddress(field, DB_StreamAlign(alignment));
  return true;
}

bool DB_StreamBeginInlineOrOffset(void* field, uint32_t alignment, uint64_t targetSize) {
  uint64_t value = LoadField(field);
  if (value == 0) return false;
  if (value == STREAM_FOLLOWS) {
    StoreAddress(field, DB_StreamAlign(alignment));
    return true;
  }
  // The false result tells the caller that this field has nothing to read from the stream.
  DB_StreamResolveOffset(field, targetSize);
  return false;
}

void DB_StreamLoadString(void* field) {
  uint64_t value = LoadField(field);
  if (value == 0) return;
  // Text is not aligned: it starts right at the position.
  if (value == STREAM_FOLLOWS) {
    DB_StreamReadString(field);
  } else {
    DB_StreamResolveStringOffset(field);
  }
}

void DB_MarkScriptString(uint32_t* id) {
  // A field reached through a zone's shared reference may hold other data than a loaded id.
  if (*id) (void)ScrStr_AddUserIfLive(*id, kDatabaseUser);
}
