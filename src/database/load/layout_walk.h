#pragma once
// Field shapes as the stream readers of the asset layouts walk them. Records in the stream are
// often only 4-aligned, so every field is read and written bytewise through these helpers; all
// checking (counts, references, room in the block, nesting) happens in the zone stream cursor.
#include <cstdint>
#include <cstring>

#include "core/common_misc.h"
#include "core/zone_memory.h"
#include "database/asset_mark.h"
#include "database/asset_types.h"
#include "database/fastfile.h"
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

// Device-object references of a record. The server makes no device object, so whatever the
// stream carries there is cleared: the release handlers only ever meet null references.
inline void ClearDeviceObjects(uint8_t* at, size_t count) { std::memset(at, 0, 8 * count); }

// Shapes over the primitives above: sounds by name, inline-or-offset arrays, and the mark pass.

// A sound named by an 8-byte record holding its name; the field becomes the sound's header.
inline void SoundAliasByName(uint8_t* record, size_t at) {
  uint8_t* field = record + at;
  uint8_t* name = InlineOrOffsetArray(field, 8, 1, 8);
  if (name) String(name, 0);
  void* resolved = Ptr(field, 0);
  // A reference may designate any 8 bytes of the zone: the name there is looked at only when
  // it is a text of this zone, and the record only where one can lie (name records are
  // 8-aligned).
  if (resolved && !name) {
    if (reinterpret_cast<uintptr_t>(resolved) % 8 != 0) DB_FastFileReadError();
    const char* text = reinterpret_cast<const char*>(Ptr(static_cast<uint8_t*>(resolved), 0));
    if (text && !DB_StreamHoldsText(text)) DB_FastFileReadError();
  }
  Com_ResolveSoundAliasRef(&resolved);
  std::memcpy(field, &resolved, sizeof(resolved));
}

// Fields of one shape every `step` bytes from `first` to `last`.
template <class Field>
inline void EachField(uint8_t* record, size_t first, size_t last, size_t step, Field field) {
  for (size_t at = first; at <= last; at += step) field(record, at);
}

// Inline-or-offset arrays of a fixed count: script strings (4-aligned), asset references and
// sound alias fields (8-aligned); walked only when they follow inline.
inline void ScriptStringArray(uint8_t* record, size_t at, int64_t count) {
  ScriptStrings(InlineOrOffsetArray(record + at, 4, count, 4), count);
}
inline void AssetArray(XAssetType type, uint8_t* record, size_t at, int64_t count) {
  Assets(type, InlineOrOffsetArray(record + at, 8, count, 8), count);
}
inline void SoundAliasArray(uint8_t* record, size_t at, int64_t count) {
  uint8_t* fields = InlineOrOffsetArray(record + at, 8, count, 8);
  EachRecord(fields, count, 8, [](uint8_t* field) { SoundAliasByName(field, 0); });
}


// The mark pass over the same layouts. Fields may be only 4-aligned: they are copied out.
//
// The pass follows only what lies in zone memory: an array taken by reference may designate any
// bytes of a zone, and the "pointers" and counts read there are anything. Data that is not where
// it could be is no data: nothing is marked from it.
inline bool InZoneMemory(const uint8_t* data, int64_t count, uint64_t stride) {
  if (!data || count <= 0) return false;
  if (stride && static_cast<uint64_t>(count) > UINT64_MAX / stride) return false;
  return Hunk_IsUsedZoneMemory(data, static_cast<uint64_t>(count) * stride);
}
// The record of size bytes that a pointer field designates, or null when it lies elsewhere.
inline const uint8_t* MarkRecord(const uint8_t* record, size_t at, uint64_t size) {
  const uint8_t* p = Ptr(record, at);
  return InZoneMemory(p, 1, size) ? p : nullptr;
}
inline int32_t MarkAsset(XAssetType type, const uint8_t* record, size_t at) {
  XAssetHeader header;
  std::memcpy(&header, record + at, sizeof(header));
  return DB_MarkXAssetReference(type, &header);
}
// count references in a row (null elements are skipped by the reference mark).
inline int32_t MarkAssets(XAssetType type, const uint8_t* data, int64_t count) {
  if (!InZoneMemory(data, count, 8)) return 1;
  for (int64_t i = 0; i < count; ++i) {
    if (!MarkAsset(type, data, static_cast<size_t>(8 * i))) return 0;
  }
  return 1;
}
// A sound that cannot be marked only stays unmarked: the walk goes on.
inline void MarkSound(const uint8_t* record, size_t at) { (void)MarkAsset(ASSET_TYPE_SOUND, record, at); }
inline void MarkScriptString(const uint8_t* record, size_t at) {
  uint32_t id = U32(record, at);
  DB_MarkScriptString(&id);
}
inline void MarkScriptStrings(const uint8_t* data, int64_t count) {
  if (!InZoneMemory(data, count, 4)) return;
  for (int64_t i = 0; i < count; ++i) MarkScriptString(data, static_cast<size_t>(4 * i));
}
// Walks count records until one fails.
template <class Walk>
inline int32_t MarkEach(const uint8_t* data, int64_t count, uint64_t stride, Walk walk) {
  if (!InZoneMemory(data, count, stride)) return 1;
  for (int64_t i = 0; i < count; ++i) {
    if (!walk(data + static_cast<uint64_t>(i) * stride)) return 0;
  }
  return 1;
}
inline const uint8_t* HeaderBytes(XAssetHeader header) { return static_cast<const uint8_t*>(header.data); }

}  // namespace dbload
