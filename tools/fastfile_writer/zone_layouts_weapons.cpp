// Stream layouts of weapons, attachments and vehicles: long runs of references in fixed
// order, most fields plain data.
#include "fastfile_writer/zone_layouts_weapons.h"

#include <initializer_list>

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Emits weapons, attachments and vehicles by visiting their references in stream order; fields
// that are not visited are plain data carried by the record itself. Small helpers take lists of
// offsets and visit them exactly in the order given, so the order inside a list matters as much as
// the order of calls. Helpers without a result rely on the walker returning failed() at its end. A
// weapon header stores two counts in vars before its definition record is walked, as that record
// has arrays sized by them.
constexpr bool kAlways = true;
constexpr bool kOrOffset = false;

void Strings(FFWLayoutWalk& w, const FFWNode& r, std::initializer_list<uint32_t> at) {
  for (uint32_t a : at) w.String(r, a);
}
void Assets(FFWLayoutWalk& w, const FFWNode& r, XAssetType type, std::initializer_list<uint32_t> at) {
  for (uint32_t a : at) w.Asset(r, a, type);
}
void Aliases(FFWLayoutWalk& w, const FFWNode& r, std::initializer_list<uint32_t> at) {
  for (uint32_t a : at) w.SoundAlias(r, a);
}
// Both ends are included, so 208 to 584 in steps of 8 visits (584 - 208) / 8 + 1 = 48 aliases. The
// step must not be zero, or the loop would not end.
void AliasRun(FFWLayoutWalk& w, const FFWNode& r, uint32_t first, uint32_t last, uint32_t step) {
  for (uint32_t a = first; a <= last; a += step) w.SoundAlias(r, a);
}

bool XModelRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_XMODEL); }
bool MaterialRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_MATERIAL); }
bool XAnimRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_XANIM); }
bool FxRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_FX); }
bool AttachmentRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_ATTACHMENT); }
bool AliasAt0(FFWLayoutWalk& w, const FFWNode& r) { return w.SoundAlias(r, 0); }

// Lays out an array of 8-byte slots, aligned to 8, and runs the given walker on each slot; the
// walker finds its reference at +0.
bool References(FFWLayoutWalk& w, const FFWNode& r, uint32_t at, uint64_t count, FFWRecordLayout each) {
  return w.Records(r, at, count, 8, 8, kOrOffset, each);
}

bool AnimPair(FFWLayoutWalk& w, const FFWNode& r) {
  Assets(w, r, ASSET_TYPE_XANIM, {8, 16});
  return !w.failed();
}
bool SoundPair(FFWLayoutWalk& w, const FFWNode& r) {
  Aliases(w, r, {8, 16});
  return !w.failed();
}
bool FxPair(FFWLayoutWalk& w, const FFWNode& r) {
  Assets(w, r, ASSET_TYPE_FX, {8, 16});
  return !w.failed();
}
bool Note(FFWLayoutWalk& w, const FFWNode& r) {
  // Both lists have a fixed length of 24 script strings, with no count in the record.
  w.Scripts(r, 8, 24, 4, kOrOffset);
  w.Scripts(r, 16, 24, 4, kOrOffset);
  return !w.failed();
}

// WeaponDef; vars[0] and vars[1] hold the weapon header's 16-bit counts at +260 and +262.
bool WeaponDef(FFWLayoutWalk& w, const FFWNode& d) {
  w.String(d, 0);
  // The array lengths here are fixed numbers, not values read from the record, so the input must
  // supply exactly 64 model slots, then 63 material slots and two runs of 124 animation slots.
  References(w, d, 8, 64, XModelRef);
  Assets(w, d, ASSET_TYPE_XMODEL, {16, 24, 32});
  Assets(w, d, ASSET_TYPE_MATERIAL, {40, 48});
  References(w, d, 56, 63, MaterialRef);
  References(w, d, 64, 124, XAnimRef);
  References(w, d, 72, 124, XAnimRef);
  w.String(d, 80);
  w.Scripts(d, 88, 24, 4, kOrOffset);
  w.Scripts(d, 96, 24, 4, kOrOffset);
  w.Scripts(d, 104, 16, 4, kOrOffset);
  w.Scripts(d, 112, 16, 4, kOrOffset);
  w.Scripts(d, 120, 16, 4, kOrOffset);
  References(w, d, 128, 16, FxRef);
  w.Scripts(d, 136, 16, 4, kOrOffset);
  Assets(w, d, ASSET_TYPE_FX, {184, 192, 200});
  AliasRun(w, d, 208, 584, 8);
  // These two fields lead to separate arrays of 31 alias slots, unlike the run before them, whose
  // aliases are fields of the record itself.
  References(w, d, 592, 31, AliasAt0);
  References(w, d, 600, 31, AliasAt0);
  Assets(w, d, ASSET_TYPE_FX, {608, 616, 624, 632, 640});
  Assets(w, d, ASSET_TYPE_MATERIAL, {648, 656});
  // A second array of 64 model slots, separate from the one at +8.
  References(w, d, 840, 64, XModelRef);
  Assets(w, d, ASSET_TYPE_XMODEL, {848, 856, 864, 872});
  Assets(w, d, ASSET_TYPE_MATERIAL, {880, 896, 912});
  Strings(w, d, {936, 952, 976});
  Assets(w, d, ASSET_TYPE_MATERIAL, {1456, 1464, 1472, 1480});  // weapon/5 embedded at 1456
  w.Asset(d, 1688, ASSET_TYPE_PHYS_COLLMAP);
  w.String(d, 1808);
  w.Asset(d, 1816, ASSET_TYPE_XMODEL);
  Assets(w, d, ASSET_TYPE_FX, {1832, 1840});
  Aliases(w, d, {1848, 1856});
  w.Bytes(d, 1888, 1, 124, 4, kOrOffset);
  w.Bytes(d, 1896, 1, 124, 4, kOrOffset);
  Assets(w, d, ASSET_TYPE_FX, {1904, 1912, 1944});
  w.SoundAlias(d, 1952);
  w.String(d, 2136);
  // The string at +2144 is emitted between the two counted arrays, although its field lies before
  // both. Moving it next to the string at +2136 would shift the stream.
  w.Bytes(d, 2152, static_cast<uint64_t>(w.vars[0]), 8, 4, kOrOffset);
  w.String(d, 2144);
  w.Bytes(d, 2160, static_cast<uint64_t>(w.vars[1]), 8, 4, kOrOffset);
  Strings(w, d, {2248, 2256, 2296});
  w.Bytes(d, 2344, 1, 88, 4, kOrOffset);
  Strings(w, d, {2352, 2360});
  w.Asset(d, 2368, ASSET_TYPE_TRACER);
  w.SoundAlias(d, 2416);
  w.Asset(d, 2424, ASSET_TYPE_FX);
  w.String(d, 2432);
  // Eleven aliases, from +2456 to +2536 inclusive.
  AliasRun(w, d, 2456, 2536, 8);
  // Script strings at 2596 and 2700 arrive with the record.
  w.Asset(d, 2704, ASSET_TYPE_XMODEL);
  return !w.failed();
}

bool Weapon(FFWLayoutWalk& w, const FFWNode& h) {
  // WeaponDef sees only its own record and cannot read the header, so the counts must be stored
  // before the Records call at +8.
  w.vars[0] = w.U16(h, 260);
  w.vars[1] = w.U16(h, 262);
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 8, 1, FFW_WEAPON_DEF_SIZE, 4, kOrOffset, WeaponDef);
  w.String(h, 16);
  w.Scripts(h, 24, 32, 4, kOrOffset);
  References(w, h, 32, 6, AttachmentRef);
  References(w, h, 40, 3, AttachmentRef);
  References(w, h, 48, 8, AttachmentRef);
  References(w, h, 56, 124, XAnimRef);
  // In this group each count sits 8 bytes before its array field: +64 for +72, +80 for +88, and so
  // on up to +128 for +136.
  w.Records(h, 72, w.U32(h, 64), FFW_WEAPON_ANIM_PAIR_SIZE, 4, kOrOffset, AnimPair);
  w.Records(h, 88, w.U32(h, 80), FFW_WEAPON_SOUND_PAIR_SIZE, 4, kOrOffset, SoundPair);
  w.Records(h, 104, w.U32(h, 96), FFW_WEAPON_FX_PAIR_SIZE, 4, kOrOffset, FxPair);
  w.Bytes(h, 120, w.U32(h, 112), 16, 4, kOrOffset);
  // Uses kAlways where the arrays before it use kOrOffset, so it should not be folded into a
  // common helper with them.
  w.Records(h, 136, w.U32(h, 128), FFW_WEAPON_NOTE_SIZE, 4, kAlways, Note);
  w.String(h, 192);
  Assets(w, h, ASSET_TYPE_MATERIAL, {216, 224});
  // The same two counts size arrays in the definition record and here in the header. A value of 5
  // at +260 gives 40 bytes at +2152 of the definition and another 40 bytes at this field.
  w.Bytes(h, 264, w.U16(h, 260), 8, 4, kOrOffset);
  w.Bytes(h, 272, w.U16(h, 262), 8, 4, kOrOffset);
  w.String(h, 288);
  w.Leave();
  return !w.failed();
}

bool TracerAt16(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 16, ASSET_TYPE_TRACER); }
bool MaterialsAt8And16(FFWLayoutWalk& w, const FFWNode& r) {
  Assets(w, r, ASSET_TYPE_MATERIAL, {8, 16});
  return !w.failed();
}
bool MaterialsAt0To24(FFWLayoutWalk& w, const FFWNode& r) {
  Assets(w, r, ASSET_TYPE_MATERIAL, {0, 8, 16, 24});
  return !w.failed();
}
bool MaterialsAt0And8(FFWLayoutWalk& w, const FFWNode& r) {
  Assets(w, r, ASSET_TYPE_MATERIAL, {0, 8});
  return !w.failed();
}
bool AttachmentNames(FFWLayoutWalk& w, const FFWNode& r) {
  Strings(w, r, {0, 8});
  return !w.failed();
}
// Effects and sound aliases alternate by offset here, so grouping them by type through Assets and
// Aliases would change the stream order.
bool AttachmentEffects(FFWLayoutWalk& w, const FFWNode& r) {
  w.String(r, 32);
  w.Asset(r, 40, ASSET_TYPE_XMODEL);
  w.Asset(r, 56, ASSET_TYPE_FX);
  w.SoundAlias(r, 72);
  w.Asset(r, 80, ASSET_TYPE_FX);
  w.SoundAlias(r, 88);
  w.Asset(r, 112, ASSET_TYPE_FX);
  w.Asset(r, 128, ASSET_TYPE_FX);
  w.SoundAlias(r, 136);
  return !w.failed();
}

bool Attachment(FFWLayoutWalk& w, const FFWNode& h) {
  // One plain block without references: the header offset of its field, its size in bytes and its
  // alignment.
  struct Block {
    uint32_t at;
    size_t size;
    uint32_t align;
  };
  // Twelve neighbouring fields, +96 to +184, each with a single block of its own size. The rows
  // are emitted from first to last, so they must stay in this order; the first puts 12 bytes
  // aligned to 4 at +96.
  static const Block kPlain[] = {{96, 12, 4},  {104, 24, 4}, {112, 28, 4}, {120, 76, 4}, {128, 24, 4}, {136, 64, 4},
                                 {144, 64, 4}, {152, 24, 4}, {160, 24, 4}, {168, 48, 4}, {176, 88, 4}, {184, 48, 4}};
  w.Enter(FFW_BLOCK_MAIN);
  Strings(w, h, {0, 8});
  References(w, h, 32, 64, XModelRef);
  References(w, h, 40, 64, XModelRef);
  References(w, h, 48, 16, XModelRef);
  // Only blocks that contain references need a walker: in this 32-byte record it is the tracer at
  // +16, and the remaining bytes go out as they are.
  w.Records(h, 56, 1, 32, 4, kAlways, TracerAt16);
  w.Bytes(h, 64, 1, 9, 4, kAlways);
  // The small blocks differ in alignment: 9 bytes aligned to 4, then 2 bytes aligned to 2, then 3
  // bytes with no alignment.
  w.Bytes(h, 72, 1, 2, 2, kAlways);
  w.Bytes(h, 80, 1, 3, 1, kAlways);
  w.Records(h, 88, 1, 40, 4, kAlways, MaterialsAt8And16);
  for (const Block& b : kPlain) w.Bytes(h, b.at, 1, b.size, b.align, kAlways);
  w.Records(h, 192, 1, 64, 4, kAlways, MaterialsAt0To24);
  w.Records(h, 200, 1, 32, 4, kAlways, MaterialsAt0And8);
  w.Records(h, 208, 1, FFW_ATTACHMENT_NAMES_SIZE, 4, kAlways, AttachmentNames);
  w.Records(h, 216, 1, FFW_ATTACHMENT_EFFECTS_SIZE, 4, kAlways, AttachmentEffects);
  w.Leave();
  return !w.failed();
}

bool Vehicle(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  Strings(w, h, {0, 16});
  // vehicle/1 embedded at 184.
  w.String(h, 184 + 8);
  w.Asset(h, 184 + 16, ASSET_TYPE_PHYSPRESET);
  w.String(h, 184 + 24);
  Assets(w, h, ASSET_TYPE_FX, {544, 552});
  w.String(h, 864);
  w.Asset(h, 872, ASSET_TYPE_WEAPON);
  Aliases(w, h, {920, 928});
  Assets(w, h, ASSET_TYPE_FX, {976, 984});
  Assets(w, h, ASSET_TYPE_MATERIAL, {992, 1000, 1008, 1016});
  // The offsets have gaps, with +1064, +1104 and +1136 left out, so AliasRun with a step of 8
  // would visit fields that are not aliases in this layout.
  Aliases(w, h, {1032, 1040, 1048, 1056, 1072, 1080, 1088, 1096, 1112, 1120, 1128, 1144, 1152, 1160, 1168});
  // From +1184 on the aliases are 16 bytes apart, and the 8 bytes between them are not visited.
  Aliases(w, h, {1184, 1200, 1216, 1232, 1248});
  w.String(h, 1264);
  // 31 aliases without gaps, from +1272 to +1512 inclusive.
  AliasRun(w, h, 1272, 1512, 8);
  w.String(h, 1536);
  w.Leave();
  return !w.failed();
}

// The walkers read at fixed header offsets, so each size has to cover the highest offset its
// walker visits.
const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_WEAPON, FFW_WEAPON_SIZE, Weapon},
    {ASSET_TYPE_ATTACHMENT, FFW_ATTACHMENT_SIZE, Attachment},
    {ASSET_TYPE_VEHICLE, FFW_VEHICLE_SIZE, Vehicle},
};

}  // namespace

// Returns the static table and writes its length through count, which the caller must supply.
const FFWTypeLayout* FFW_WeaponLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
