#pragma once
// Field shapes shared by the stream readers of game data, menus, weapons and the map's assets,
// over the primitives of load_walk.h.
#include <cstring>

#include "core/common_misc.h"
#include "database/fastfile.h"
#include "database/load/load_walk.h"

namespace dbload {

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

}  // namespace dbload

#include "database/asset_mark.h"

namespace dbload {

// The mark pass over the same layouts. Fields may be only 4-aligned: they are copied out.
inline int32_t MarkAsset(XAssetType type, const uint8_t* record, size_t at) {
  XAssetHeader header;
  std::memcpy(&header, record + at, sizeof(header));
  return DB_MarkXAssetReference(type, &header);
}
// count references in a row (null elements are skipped by the reference mark).
inline int32_t MarkAssets(XAssetType type, const uint8_t* data, int64_t count) {
  if (!data) return 1;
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
  if (!data) return;
  for (int64_t i = 0; i < count; ++i) MarkScriptString(data, static_cast<size_t>(4 * i));
}
// Walks count records until one fails.
template <class Walk>
inline int32_t MarkEach(const uint8_t* data, int64_t count, uint64_t stride, Walk walk) {
  if (!data) return 1;
  for (int64_t i = 0; i < count; ++i) {
    if (!walk(data + static_cast<uint64_t>(i) * stride)) return 0;
  }
  return 1;
}
inline const uint8_t* HeaderBytes(XAssetHeader header) { return static_cast<const uint8_t*>(header.data); }

}  // namespace dbload
