#pragma once
// Lays out a zone stream: the image of a zone's asset records in the order in which the
// loader walks them. A caller describes each asset as its header record and the pieces
// that the header's stream layout reads after it (block changes, records and arrays,
// inline texts, alias slots); the writer follows the loader's cursor over the seven
// memory blocks to place every piece, sizes the blocks and resolves packed references.
//
// A header of 24 bytes with a name at 0 and an always-inline array at 16:
//   FFWRecord header = FFW_MakeRecord(24);
//   FFW_SetU64(&header, 0, FFW_PTR_FOLLOWS);
//   FFW_SetU64(&header, 16, FFW_PTR_FOLLOWS);
//   FFWPieces body;
//   FFW_EnterBlock(&body, FFW_BLOCK_MAIN);
//   FFW_AddString(&body, "name");
//   FFW_AddBytes(&body, data, size, 4);
//   FFW_LeaveBlock(&body);
//   FFW_AddAsset(&zone, type, FFW_AssetReferencePieces(type, header, body));
// A later field can point at earlier data: give the piece a label (FFW_NewLabel) and set the
// field with FFW_SetReference; an aliasing field takes the label of an alias slot.
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "database/asset_types.h"

// Pointer field values of the stream.
constexpr uint64_t FFW_PTR_NULL = 0;
constexpr uint64_t FFW_PTR_FOLLOWS = 0xFDFDFDFFFFFFFFFFull;
constexpr uint64_t FFW_PTR_FOLLOWS_SHARED = 0xFDFDFDFFFFFFFFFEull;

constexpr int FFW_BLOCK_COUNT = 7;
constexpr int FFW_BLOCK_TEMP = 0;     // asset headers before their link step; rewound when left
constexpr int FFW_BLOCK_RUNTIME = 2;  // zero-filled space: consumes no stream bytes
constexpr int FFW_BLOCK_MAIN = 3;     // nested data, the asset list, alias slots
constexpr int FFW_BLOCK_SCRIPT = 6;   // compiled script data

constexpr size_t FFW_ZONE_STREAM_HEADER_SIZE = 72;
constexpr size_t FFW_ASSET_LIST_SIZE = 40;
constexpr size_t FFW_XASSET_SIZE = 16;
constexpr int FFW_MAX_BLOCK_DEPTH = 64;

// Packed reference: block in bits 32-35, byte offset + 1 in bits 0-31.
uint64_t FFW_PackReference(int block, uint32_t offset);

// Names the place (block, offset) where a piece lands; known once the zone is laid out.
using FFWLabel = int32_t;
constexpr FFWLabel FFW_NO_LABEL = -1;

// Writes the packed reference of `label` into 8 bytes at `offset` of a record.
struct FFWPatch {
  uint32_t offset;
  FFWLabel label;
  uint32_t addend = 0;  // bytes past the label's place (an element inside an array)
};

// A record or array of records as it appears in the stream.
struct FFWRecord {
  std::vector<uint8_t> bytes;
  std::vector<FFWPatch> patches;
};

FFWRecord FFW_MakeRecord(size_t size);
FFWRecord FFW_MakeRecordFrom(const void* bytes, size_t size);
void FFW_SetU8(FFWRecord* record, size_t offset, uint8_t value);
void FFW_SetU16(FFWRecord* record, size_t offset, uint16_t value);
void FFW_SetU32(FFWRecord* record, size_t offset, uint32_t value);
void FFW_SetU64(FFWRecord* record, size_t offset, uint64_t value);
// Sets an 8-byte pointer field to the packed reference of label (resolved at layout).
void FFW_SetReference(FFWRecord* record, size_t offset, FFWLabel label, uint32_t addend = 0);

enum FFWOpKind : uint8_t {
  FFW_OP_ENTER_BLOCK,
  FFW_OP_LEAVE_BLOCK,
  FFW_OP_DATA,        // record bytes at the current position after alignment
  FFW_OP_STRING,      // zero-terminated text at the current position, no alignment
  FFW_OP_ALIAS_SLOT,  // 8 bytes, 8-aligned, reserved in block 3; consumes no stream bytes
};

struct FFWOp {
  FFWOpKind kind;
  uint8_t block;
  uint32_t align;
  FFWRecord record;  // data: the record; string: the text with its terminator
  FFWLabel label;    // the place this op defines, or FFW_NO_LABEL
};

// Pieces in the order the loader reads them.
struct FFWPieces {
  std::vector<FFWOp> ops;
};

void FFW_EnterBlock(FFWPieces* pieces, int block);
void FFW_LeaveBlock(FFWPieces* pieces);
void FFW_AddRecord(FFWPieces* pieces, const FFWRecord& record, uint32_t align, FFWLabel label = FFW_NO_LABEL);
void FFW_AddBytes(FFWPieces* pieces, const void* bytes, size_t size, uint32_t align, FFWLabel label = FFW_NO_LABEL);
void FFW_AddString(FFWPieces* pieces, const char* text, FFWLabel label = FFW_NO_LABEL);
void FFW_AddAliasSlot(FFWPieces* pieces, FFWLabel label);
void FFW_AppendPieces(FFWPieces* pieces, const FFWPieces& more);

// False for the types that loaders pass over without reading (28, 40-43) and for numbers
// beyond the last type: entries of these types may carry no pieces.
bool FFW_TypeHasStreamReader(XAssetType type);
// Alignment of an asset's header record where an asset reference reads it.
uint32_t FFW_AssetHeaderAlign(XAssetType type);

// The pieces of an asset reference whose header follows inline: enter block 0, the alias
// slot first when aliasSlot names one (the field then holds STREAM_FOLLOWS_SHARED), the
// header at its type's alignment, the header's own pieces (`body`, which enters the blocks
// its layout names), leave block 0. `headerLabel` names the header's temporary place.
FFWPieces FFW_AssetReferencePieces(XAssetType type, const FFWRecord& header, const FFWPieces& body,
                                   FFWLabel aliasSlot = FFW_NO_LABEL, FFWLabel headerLabel = FFW_NO_LABEL);

// One entry of the asset list: the type and the header field with what follows it.
struct FFWAssetEntry {
  XAssetType type;
  uint64_t headerField;  // FOLLOWS, FOLLOWS_SHARED, 0, or a packed value
  FFWLabel headerRef;    // when set, headerField becomes this label's packed reference
  FFWPieces pieces;      // read after the entry's turn comes (nothing for null or packed)
};

struct FFWZone {
  uint8_t unusedHeader[16] = {};                             // the stream header's first 16 bytes (ignored by loaders)
  std::vector<std::string> scriptStrings{std::string()};     // entry 0 is the null entry (id 0)
  std::vector<FFWAssetEntry> assets;
  int32_t labelCount = 0;
};

// Empties a zone (a fresh FFWZone is already empty).
void FFW_InitZone(FFWZone* zone);
FFWLabel FFW_NewLabel(FFWZone* zone);
// Index of text in the zone's script-string list (added once); index 0 is the null string.
int32_t FFW_AddScriptString(FFWZone* zone, const char* text);
// Adds an asset whose header follows inline; pieces from FFW_AssetReferencePieces. With
// aliasSlot set (the one given to FFW_AssetReferencePieces) the entry is STREAM_FOLLOWS_SHARED.
void FFW_AddAsset(FFWZone* zone, XAssetType type, const FFWPieces& pieces, FFWLabel aliasSlot = FFW_NO_LABEL);
// Adds an entry whose header field is a raw value (null or packed) and reads nothing more.
void FFW_AddAssetField(FFWZone* zone, XAssetType type, uint64_t headerField, FFWLabel headerRef = FFW_NO_LABEL);

struct FFWPlace {
  int32_t block;  // -1 while the label has no place
  uint32_t offset;
};

struct FFWLayout {
  std::vector<uint8_t> stream;  // the whole inflated zone stream
  uint64_t blockSizes[FFW_BLOCK_COUNT];
  std::vector<FFWPlace> places;  // by label
  std::vector<size_t> referenceFields;  // stream offsets of the packed references written
};

// Lays out the zone stream; false with a reason when the pieces are inconsistent (unbalanced
// blocks, a label without a place, a bad block index or alignment, an offset beyond 32 bits).
bool FFW_LayOutZone(const FFWZone& zone, FFWLayout* layout, std::string* error);
