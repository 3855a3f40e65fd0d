#pragma once
// Field shapes as the stream readers of the asset layouts walk them. Records in the stream are
// often only 4-aligned, so every field is read and written bytewise through these helpers; all
// checking (counts, references, room in the block, nesting) happens in the zone stream cursor.
#include <cstdint>
#include <cstring>

#include "database/asset_types.h"
#include "database/zone_stream.h"
#include "database/zone_stream_assets.h"

namespace dbload {

inline uint8_t U8(const uint8_t* record, size_t at) { return record[at]; }
inline uint16_t U16(const uint8_t* record, size_t at) {
  uint16_t v;
  std::memcpy(&v, record + at, sizeof(v));
  return v;
}
inline int16_t S16(const uint8_t* record, size_t at) {
  int16_t v;
  std::memcpy(&v, record + at, sizeof(v));
  return v;
}
inline uint32_t U32(const uint8_t* record, size_t at) {
  uint32_t v;
  std::memcpy(&v, record + at, sizeof(v));
  return v;
}
inline int32_t S32(const uint8_t* record, size_t at) {
  int32_t v;
  std::memcpy(&v, record + at, sizeof(v));
  return v;
}
inline uint64_t U64(const uint8_t* record, size_t at) {
  uint64_t v;
  std::memcpy(&v, record + at, sizeof(v));
  return v;
}
// A pointer field as an address.
inline uint8_t* Ptr(const uint8_t* record, size_t at) {
  return reinterpret_cast<uint8_t*>(static_cast<uintptr_t>(U64(record, at)));
}

// The record's own bytes (only when it starts in the stream).
inline void Record(bool atStreamStart, uint8_t* record, uint64_t size) { DB_StreamRead(atStreamStart, record, size); }

// Always-inline pointer to count elements of elementSize: the target, or null for a null field.
// The count of a null field is not looked at.
inline uint8_t* InlineArray(uint8_t* field, uint32_t alignment, int64_t count, uint64_t elementSize) {
  if (!U64(field, 0)) return nullptr;
  uint64_t size = DB_StreamArraySize(count, elementSize);
  DB_StreamBeginInline(field, alignment);
  uint8_t* target = Ptr(field, 0);
  DB_StreamRead(true, target, size);
  return target;
}

// Inline-or-offset pointer to count elements: the target when it followed inline (read), null
// for a null field or a resolved reference (nothing to walk there).
inline uint8_t* InlineOrOffsetArray(uint8_t* field, uint32_t alignment, int64_t count, uint64_t elementSize) {
  if (!U64(field, 0)) return nullptr;
  uint64_t size = DB_StreamArraySize(count, elementSize);
  if (!DB_StreamBeginInlineOrOffset(field, alignment, size)) return nullptr;
  uint8_t* target = Ptr(field, 0);
  DB_StreamRead(true, target, size);
  return target;
}

inline void String(uint8_t* record, size_t at) { DB_StreamLoadString(record + at); }
inline void ScriptString(uint8_t* record, size_t at) {
  DB_StreamRemapScriptString(reinterpret_cast<uint32_t*>(record + at));
}
// count script-string indices in a row.
inline void ScriptStrings(uint8_t* data, int64_t count) {
  if (!data) return;
  for (int64_t i = 0; i < count; ++i) ScriptString(data, static_cast<size_t>(4 * i));
}
inline void Asset(XAssetType type, uint8_t* record, size_t at) {
  DB_ReadXAssetRef(type, reinterpret_cast<XAssetHeader*>(record + at));
}
// count asset references in a row.
inline void Assets(XAssetType type, uint8_t* data, int64_t count) {
  if (!data) return;
  for (int64_t i = 0; i < count; ++i) Asset(type, data, static_cast<size_t>(8 * i));
}

// Walks count records of stride bytes whose bytes are already in place.
template <class Walk>
inline void EachRecord(uint8_t* data, int64_t count, uint64_t stride, Walk walk) {
  if (!data) return;
  for (int64_t i = 0; i < count; ++i) walk(data + static_cast<uint64_t>(i) * stride);
}

// Render resources would be made here on a system that draws; the server makes none.
inline void ResourceHook(const void*, const char* = nullptr) {}

}  // namespace dbload
