// Stream readers of weapons (the header and its weapon definition), attachments and vehicles.
// Nearly all of these records is plain data; the walks below visit their pointer fields in the
// stream's order.
#include <initializer_list>

#include "database/assets/weapons.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

void Str(uint8_t* record, size_t at) { String(record, at); }
// Replaces the 8-byte name reference with the sound's header, so the field holds a different kind
// of value afterwards; a second visit would take the header for a name record.
void Alias(uint8_t* record, size_t at) { SoundAliasByName(record, at); }
void Model(uint8_t* record, size_t at) { Asset(ASSET_TYPE_XMODEL, record, at); }
void Fx(uint8_t* record, size_t at) { Asset(ASSET_TYPE_FX, record, at); }
void Mat(uint8_t* record, size_t at) { Asset(ASSET_TYPE_MATERIAL, record, at); }

// Inline-or-offset plain bytes.
void Bytes(uint8_t* record, size_t at, uint32_t alignment, int64_t count, uint64_t size) {
  // The result is dropped because these elements hold nothing to walk. A null field leaves the
  // count unused, so a null pointer beside a nonzero count reads nothing.
  InlineOrOffsetArray(record + at, alignment, count, size);
}

// weapon/5: four materials.
void Load_WeaponMaterials(uint8_t* record) { EachField(record, 0, 24, 8, Mat); }

// Visits fields in the order their data follows in the stream, not by offset. The cursor moves
// forward with each inline target, so a skipped, added or swapped call makes the later fields take
// the wrong bytes. countA and countB come from the owning header, since the lengths of the arrays
// at 2152 and 2160 are held there. Offsets not visited are plain data already in place.
void Load_WeaponDef(uint8_t* def, int64_t countA, int64_t countB) {
  Str(def, 0);
  AssetArray(ASSET_TYPE_XMODEL, def, 8, 64);
  EachField(def, 16, 32, 8, Model);
  Mat(def, 40);
  Mat(def, 48);
  AssetArray(ASSET_TYPE_MATERIAL, def, 56, 63);
  AssetArray(ASSET_TYPE_XANIM, def, 64, 124);
  AssetArray(ASSET_TYPE_XANIM, def, 72, 124);
  Str(def, 80);
  ScriptStringArray(def, 88, 24);
  ScriptStringArray(def, 96, 24);
  ScriptStringArray(def, 104, 16);
  ScriptStringArray(def, 112, 16);
  ScriptStringArray(def, 120, 16);
  AssetArray(ASSET_TYPE_FX, def, 128, 16);
  ScriptStringArray(def, 136, 16);
  EachField(def, 184, 200, 8, Fx);
  // Both ends are included: (584 - 208) / 8 + 1 = 48 sound fields in a row.
  EachField(def, 208, 584, 8, Alias);
  SoundAliasArray(def, 592, 31);
  SoundAliasArray(def, 600, 31);
  EachField(def, 608, 640, 8, Fx);
  Mat(def, 648);
  Mat(def, 656);
  AssetArray(ASSET_TYPE_XMODEL, def, 840, 64);
  EachField(def, 848, 872, 8, Model);
  // The step of 16 takes 880, 896 and 912 and passes over the 8 bytes after each material, which
  // are not references.
  EachField(def, 880, 912, 16, Mat);
  Str(def, 936);
  Str(def, 952);
  Str(def, 976);
  // Four materials embedded in the definition, at 1456, 1464, 1472 and 1480; no pointer is
  // followed to reach them.
  Load_WeaponMaterials(def + 1456);
  Asset(ASSET_TYPE_PHYS_COLLMAP, def, 1688);
  Str(def, 1808);
  Model(def, 1816);
  Fx(def, 1832);
  Fx(def, 1840);
  Alias(def, 1848);
  Alias(def, 1856);
  Bytes(def, 1888, 4, 1, 124);
  Bytes(def, 1896, 4, 1, 124);
  Fx(def, 1904);
  Fx(def, 1912);
  Fx(def, 1944);
  Alias(def, 1952);
  Str(def, 2136);
  // The array at 2152 comes before the string at 2144, although its offset is higher. With countA
  // = 3 it takes 24 bytes inline.
  Bytes(def, 2152, 4, countA, 8);
  Str(def, 2144);
  Bytes(def, 2160, 4, countB, 8);
  Str(def, 2248);
  Str(def, 2256);
  Str(def, 2296);
  Bytes(def, 2344, 4, 1, 88);
  Str(def, 2352);
  Str(def, 2360);
  Asset(ASSET_TYPE_TRACER, def, 2368);
  Alias(def, 2416);
  Fx(def, 2424);
  Str(def, 2432);
  EachField(def, 2456, 2536, 8, Alias);
  ScriptString(def, 2596);
  ScriptString(def, 2700);
  Model(def, 2704);
}

// attachment/2.
void Load_AttachmentEffects(uint8_t* record) {
  Str(record, 32);
  Model(record, 40);
  Fx(record, 56);
  Alias(record, 72);
  Fx(record, 80);
  Alias(record, 88);
  Fx(record, 112);
  Fx(record, 128);
  Alias(record, 136);
}

}  // namespace

// The record itself is read before the main block is entered, while everything it points to is
// read inside that block. Enter and leave must stay paired around the walk.
void Load_WeaponCompleteDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(WeaponCompleteDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  // Both counts are needed twice: for arrays of the weapon definition and again for the header's
  // own arrays at 264 and 272. Being 16-bit, they never exceed 65535.
  int64_t countA = U16(h, offsetof(WeaponCompleteDef, countA));
  int64_t countB = U16(h, offsetof(WeaponCompleteDef, countB));
  Str(h, 0);
  // A packed reference shares the definition of an earlier weapon: nothing more to read.
  uint8_t* def = InlineOrOffsetArray(h + offsetof(WeaponCompleteDef, weapDef), 4, 1, sizeof(WeaponDef));
  // Walking a shared definition again would treat its finished pointers as unread stream fields,
  // so a null result must skip this call.
  if (def) Load_WeaponDef(def, countA, countB);
  Str(h, 16);
  ScriptStringArray(h, 24, 32);
  AssetArray(ASSET_TYPE_ATTACHMENT, h, 32, 6);
  AssetArray(ASSET_TYPE_ATTACHMENT, h, 40, 3);
  AssetArray(ASSET_TYPE_ATTACHMENT, h, 48, 8);
  AssetArray(ASSET_TYPE_XANIM, h, 56, 124);
  // Widening the unsigned 32-bit count to 64 bits keeps large values positive, so they reach the
  // cursor's size calculation unchanged.
  int64_t animCount = U32(h, 64);
  uint8_t* anims = InlineOrOffsetArray(h + 72, 4, animCount, 40);
  // The whole array of 40-byte records is read first, then the references of record 0, record 1
  // and so on. Merging the two steps would break the stream order.
  EachRecord(anims, animCount, 40, [](uint8_t* r) {
    Asset(ASSET_TYPE_XANIM, r, 8);
    Asset(ASSET_TYPE_XANIM, r, 16);
  });
  int64_t soundCount = U32(h, 80);
  uint8_t* sounds = InlineOrOffsetArray(h + 88, 4, soundCount, 32);
  EachRecord(sounds, soundCount, 32, [](uint8_t* r) {
    Alias(r, 8);
    Alias(r, 16);
  });
  int64_t fxCount = U32(h, 96);
  uint8_t* effects = InlineOrOffsetArray(h + 104, 4, fxCount, 32);
  EachRecord(effects, fxCount, 32, [](uint8_t* r) {
    Fx(r, 8);
    Fx(r, 16);
  });
  Bytes(h, 120, 4, U32(h, 112), 16);
  int64_t tagCount = U32(h, 128);
  // Unlike the three arrays before it, this one has no reference form: a non-null field means that
  // the data follows inline. The two string lists inside each record can still be references.
  uint8_t* tags = InlineArray(h + 136, 4, tagCount, 24);
  EachRecord(tags, tagCount, 24, [](uint8_t* r) {
    ScriptStringArray(r, 8, 24);
    ScriptStringArray(r, 16, 24);
  });
  Str(h, 192);
  Mat(h, 216);
  Mat(h, 224);
  Bytes(h, 264, 4, countA, 8);
  Bytes(h, 272, 4, countB, 8);
  Str(h, 288);
  DB_StreamLeaveBlock();
}

void Load_AttachmentDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(AttachmentDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  Str(h, 0);
  Str(h, 8);
  AssetArray(ASSET_TYPE_XMODEL, h, 32, 64);
  AssetArray(ASSET_TYPE_XMODEL, h, 40, 64);
  AssetArray(ASSET_TYPE_XMODEL, h, 48, 16);
  // InlineArray gives null just for a null field, so the test means that the optional record is
  // absent. Its tracer is the one reference to resolve; the rest of the 32 bytes is plain.
  if (uint8_t* r = InlineArray(h + 56, 4, 1, 32)) Asset(ASSET_TYPE_TRACER, r, 16);
  // Three small records with no pointers to follow. The alignments 4, 2 and 1 must match the
  // stream, as they decide where each target is placed.
  InlineArray(h + 64, 4, 1, 9);
  InlineArray(h + 72, 2, 1, 2);
  InlineArray(h + 80, 1, 1, 3);
  if (uint8_t* r = InlineArray(h + 88, 4, 1, 40)) {
    Mat(r, 8);
    Mat(r, 16);
  }
  // Plain records: offset and size.
  static const struct {
    // Offset and size are single bytes, which holds up to 255; the largest offset here is 184 and
    // the largest size 88. An entry past that needs a wider type.
    uint8_t at;
    uint8_t size;
  } kPlain[] = {{96, 12}, {104, 24}, {112, 28}, {120, 76}, {128, 24}, {136, 64}, {144, 64},
                {152, 24}, {160, 24}, {168, 48}, {176, 88}, {184, 48}};
  // The table order is the stream order. Entries must stay between the record at 88 and the one at
  // 192.
  for (const auto& p : kPlain) InlineArray(h + p.at, 4, 1, p.size);
  // The four materials fill the first 32 of the 64 bytes; the remainder is plain data.
  if (uint8_t* r = InlineArray(h + 192, 4, 1, 64)) Load_WeaponMaterials(r);
  if (uint8_t* r = InlineArray(h + 200, 4, 1, 32)) {
    Mat(r, 0);
    Mat(r, 8);
  }
  if (uint8_t* r = InlineArray(h + 208, 4, 1, 16)) {
    Str(r, 0);
    Str(r, 8);
  }
  // The record is 144 bytes long, so the last field visited, the sound at 136, ends exactly at its
  // end.
  if (uint8_t* r = InlineArray(h + 216, 4, 1, 144)) Load_AttachmentEffects(r);
  DB_StreamLeaveBlock();
}

void Load_VehicleDefHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(VehicleDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  Str(h, 0);
  Str(h, 16);
  // No pointer leads here, so offsets add up: the strings lie at 192 and 208 of the vehicle and
  // the physics preset at 200. Mark_VehicleDef reaches the same preset as 184 + 16.
  uint8_t* physics = h + 184;  // vehicle/1, embedded
  Str(physics, 8);
  Asset(ASSET_TYPE_PHYSPRESET, physics, 16);
  Str(physics, 24);
  Fx(h, 544);
  Fx(h, 552);
  Str(h, 864);
  Asset(ASSET_TYPE_WEAPON, h, 872);
  Alias(h, 920);
  Alias(h, 928);
  // Script strings are 4-byte indices, hence the spacing of 4 where asset and sound fields use 8.
  for (size_t at : {956, 960, 964, 968}) ScriptString(h, at);
  Fx(h, 976);
  Fx(h, 984);
  EachField(h, 992, 1016, 8, Mat);
  EachField(h, 1032, 1056, 8, Alias);
  ScriptString(h, 1068);
  EachField(h, 1072, 1096, 8, Alias);
  ScriptString(h, 1108);
  EachField(h, 1112, 1128, 8, Alias);
  EachField(h, 1144, 1168, 8, Alias);
  // Five sounds, at 1184, 1200, 1216, 1232 and 1248; the 8 bytes after each are left as read.
  EachField(h, 1184, 1248, 16, Alias);
  Str(h, 1264);
  EachField(h, 1272, 1512, 8, Alias);
  Str(h, 1536);
  DB_StreamLeaveBlock();
}

namespace {

// Reference marks over the weapon layouts; sounds never stop the pass.
int32_t MarkModel(const uint8_t* r, size_t at) { return MarkAsset(ASSET_TYPE_XMODEL, r, at); }
int32_t MarkFx(const uint8_t* r, size_t at) { return MarkAsset(ASSET_TYPE_FX, r, at); }
// A null pointer, or an array not wholly inside zone memory, counts as success with nothing
// marked. Zero comes back just when marking an element fails.
int32_t MarkArray(XAssetType type, const uint8_t* r, size_t at, int64_t count) { return MarkAssets(type, Ptr(r, at), count); }
void MarkSounds(const uint8_t* r, size_t first, size_t last, size_t step) {
  for (size_t at = first; at <= last; at += step) MarkSound(r, at);
}
// The counterpart of MarkAssets for sounds: the same bounds check on the whole array, but no
// result, because an unmarked sound must not end the pass.
void MarkSoundArray(const uint8_t* r, size_t at, int64_t count) {
  const uint8_t* data = Ptr(r, at);
  if (!InZoneMemory(data, count, 8)) return;
  for (int64_t i = 0; i < count; ++i) MarkSound(data, static_cast<size_t>(8 * i));
}
void MarkStrings(const uint8_t* r, size_t at, int64_t count) { MarkScriptStrings(Ptr(r, at), count); }

// Mirrors the offsets and counts of Load_WeaponDef for models, animations, effects, sounds, script
// strings, the collision map and the tracer; a layout change has to be made in both. Returns 0 at
// the first asset that cannot be marked, leaving the later fields unvisited.
int32_t Mark_WeaponDef(const uint8_t* def) {
  // MarkRecord hands over null for a definition outside zone memory, and that is no failure: the
  // weapon's other fields are still marked.
  if (!def) return 1;
  if (!MarkArray(ASSET_TYPE_XMODEL, def, 8, 64)) return 0;
  for (size_t at : {16, 24, 32}) {
    if (!MarkModel(def, at)) return 0;
  }
  if (!MarkArray(ASSET_TYPE_XANIM, def, 64, 124) || !MarkArray(ASSET_TYPE_XANIM, def, 72, 124)) return 0;
  MarkStrings(def, 88, 24);
  MarkStrings(def, 96, 24);
  MarkStrings(def, 104, 16);
  MarkStrings(def, 112, 16);
  MarkStrings(def, 120, 16);
  if (!MarkArray(ASSET_TYPE_FX, def, 128, 16)) return 0;
  MarkStrings(def, 136, 16);
  for (size_t at : {184, 192, 200}) {
    if (!MarkFx(def, at)) return 0;
  }
  MarkSounds(def, 208, 584, 8);
  MarkSoundArray(def, 592, 31);
  MarkSoundArray(def, 600, 31);
  for (size_t at = 608; at <= 640; at += 8) {
    if (!MarkFx(def, at)) return 0;
  }
  if (!MarkArray(ASSET_TYPE_XMODEL, def, 840, 64)) return 0;
  for (size_t at = 848; at <= 872; at += 8) {
    if (!MarkModel(def, at)) return 0;
  }
  if (!MarkAsset(ASSET_TYPE_PHYS_COLLMAP, def, 1688) || !MarkModel(def, 1816) || !MarkFx(def, 1832) || !MarkFx(def, 1840))
    return 0;
  MarkSound(def, 1848);
  MarkSound(def, 1856);
  if (!MarkFx(def, 1904) || !MarkFx(def, 1912) || !MarkFx(def, 1944)) return 0;
  MarkSound(def, 1952);
  if (!MarkAsset(ASSET_TYPE_TRACER, def, 2368)) return 0;
  MarkSound(def, 2416);
  if (!MarkFx(def, 2424)) return 0;
  MarkSounds(def, 2456, 2536, 8);
  MarkScriptString(def, 2596);
  MarkScriptString(def, 2700);
  return MarkModel(def, 2704);
}

}  // namespace

int32_t Mark_WeaponCompleteDef(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  // The pointer is followed whether the definition was read with this weapon or shared from an
  // earlier one, so a shared definition is marked through each weapon that uses it.
  if (!Mark_WeaponDef(MarkRecord(h, offsetof(WeaponCompleteDef, weapDef), sizeof(WeaponDef)))) return 0;
  MarkStrings(h, 24, 32);
  if (!MarkArray(ASSET_TYPE_ATTACHMENT, h, 32, 6) || !MarkArray(ASSET_TYPE_ATTACHMENT, h, 40, 3) ||
      !MarkArray(ASSET_TYPE_ATTACHMENT, h, 48, 8) || !MarkArray(ASSET_TYPE_XANIM, h, 56, 124))
    return 0;
  if (!MarkEach(Ptr(h, 72), U32(h, 64), 40, [](const uint8_t* r) {
        return MarkAsset(ASSET_TYPE_XANIM, r, 8) && MarkAsset(ASSET_TYPE_XANIM, r, 16) ? 1 : 0;
      }))
    return 0;
  // The result can be ignored: the walk returns 1 for each record, and an array outside zone
  // memory also gives 1.
  MarkEach(Ptr(h, 88), U32(h, 80), 32, [](const uint8_t* r) {
    MarkSound(r, 8);
    MarkSound(r, 16);
    return 1;
  });
  if (!MarkEach(Ptr(h, 104), U32(h, 96), 32, [](const uint8_t* r) { return MarkFx(r, 8) && MarkFx(r, 16) ? 1 : 0; }))
    return 0;
  MarkEach(Ptr(h, 136), U32(h, 128), 24, [](const uint8_t* r) {
    MarkStrings(r, 8, 24);
    MarkStrings(r, 16, 24);
    return 1;
  });
  return 1;
}

int32_t Mark_AttachmentDef(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  if (!MarkArray(ASSET_TYPE_XMODEL, h, 32, 64) || !MarkArray(ASSET_TYPE_XMODEL, h, 40, 64) ||
      !MarkArray(ASSET_TYPE_XMODEL, h, 48, 16))
    return 0;
  // The loader reads this record, and the one at 216, inline only, so a non-null field points at
  // the bytes placed there and a null test is enough.
  if (const uint8_t* r = Ptr(h, 56)) {
    if (!MarkAsset(ASSET_TYPE_TRACER, r, 16)) return 0;
  }
  const uint8_t* r = Ptr(h, 216);
  // Without the effects record there is nothing left to mark, which is success, not failure.
  if (!r) return 1;
  if (!MarkModel(r, 40) || !MarkFx(r, 56)) return 0;
  MarkSound(r, 72);
  if (!MarkFx(r, 80)) return 0;
  MarkSound(r, 88);
  if (!MarkFx(r, 112) || !MarkFx(r, 128)) return 0;
  MarkSound(r, 136);
  return 1;
}

int32_t Mark_VehicleDef(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  // These four assets can stop the pass and are marked before the sounds and script strings, which
  // cannot.
  if (!MarkAsset(ASSET_TYPE_PHYSPRESET, h, 184 + 16) || !MarkFx(h, 544) || !MarkFx(h, 552) ||
      !MarkAsset(ASSET_TYPE_WEAPON, h, 872))
    return 0;
  MarkSound(h, 920);
  MarkSound(h, 928);
  for (size_t at : {956, 960, 964, 968}) MarkScriptString(h, at);
  if (!MarkFx(h, 976) || !MarkFx(h, 984)) return 0;
  MarkSounds(h, 1032, 1056, 8);
  MarkScriptString(h, 1068);
  MarkSounds(h, 1072, 1096, 8);
  MarkScriptString(h, 1108);
  MarkSounds(h, 1112, 1128, 8);
  MarkSounds(h, 1144, 1168, 8);
  MarkSounds(h, 1184, 1248, 16);
  MarkSounds(h, 1272, 1512, 8);
  return 1;
}
