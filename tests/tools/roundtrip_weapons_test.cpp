// Round trips of weapons (with their WeaponDef, shared by a later weapon), attachments and
// vehicles.
#include "fastfile_writer/zone_layouts_effects.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "fastfile_writer/zone_layouts_weapons.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

FFWNode MaterialNode(const std::string& name) {
  FFWNode n = Named(FFW_MATERIAL_SIZE, 0, name.c_str());
  Fill(&n, 8, 704, 0x11);
  return n;
}
// Unlike materials, models are not in HasNoLinkStep, so Compare goes into nested model headers and
// checks this pattern.
FFWNode ModelNode(const std::string& name) {
  FFWNode n = Named(FFW_XMODEL_SIZE, 0, name.c_str());
  Fill(&n, 12, 56, 0x12);
  return n;
}
FFWNode FxNode(const std::string& name) { return Named(FFW_FX_SIZE, 0, name.c_str()); }
FFWNode AnimNode(const std::string& name) { return Named(FFW_XANIM_SIZE, 0, name.c_str()); }
FFWNode SoundNode(const char* name) {
  FFWNode n = Named(FFW_SOUND_SIZE, 0, name);
  // The call is made for its effect: it adds a field at +8 with nothing in it.
  FFW_NodeField(&n, 8);
  return n;
}
// Only a name is given, not a record. After loading, the pointer must equal the sound that a
// lookup of this name returns. The default name is one that WithSounds puts into the zone.
void Alias(FFWNode* n, uint32_t at, const char* name = "snd_weapon") { FFW_NodeField(n, at).text = name; }

// An array of `count` 8-byte asset references, the ones at `used` given.
FFWField& ReferenceArray(FFWNode* n, uint32_t at, size_t count, std::vector<size_t> used,
                         const std::function<FFWNode(size_t)>& make) {
  // Slots not listed in `used` stay null. `make` is called only for listed slots, so it may be
  // null when `used` is empty.
  FFWField& f = FFW_NodeField(n, at);
  for (size_t i = 0; i < count; ++i) {
    FFWNode slot = FFW_MakeNode(8);
    if (std::find(used.begin(), used.end(), i) != used.end()) AssetField(&slot, 0, make(i));
    f.records.push_back(slot);
  }
  return f;
}

// `a` and `b` are the element counts of the arrays at 2152 and 2160, 8 bytes per element. The
// counts themselves are in the weapon header at 260 and 262, so WeaponNode must pass the same
// values it stores there.
FFWNode WeaponDefNode(uint16_t a, uint16_t b) {
  FFWNode d = FFW_MakeNode(FFW_WEAPON_DEF_SIZE);
  Fill(&d, 1960, 2136, 0x21);
  Fill(&d, 2560, 2700, 0x22);
  // 2596 lies inside the pattern above, while 2700 is just behind it. Compare leaves out the four
  // bytes of each and checks the string's text instead.
  d.scriptStrings[2596] = "j_gun";
  d.scriptStrings[2700] = "tag_flash";
  FFW_NodeString(&d, 0, "weapon_def");
  // Using slots 0 and 63 covers both ends of the array.
  ReferenceArray(&d, 8, 64, {0, 63}, [](size_t i) { return ModelNode("gun_model_" + std::to_string(i)); });
  AssetField(&d, 24, ModelNode("hands"));
  AssetField(&d, 48, MaterialNode("hud_icon"));
  ReferenceArray(&d, 64, 124, {5}, [](size_t i) { return AnimNode("anim_" + std::to_string(i)); });
  FFW_NodeString(&d, 80, "modename");
  FFWField& notes = FFW_NodeField(&d, 96);
  // Indices 0, 5, 10, 15 and 20 get a name; the other 19 are empty and must load as id 0.
  for (int i = 0; i < 24; ++i) notes.scriptStrings.push_back(i % 5 ? "" : "note_" + std::to_string(i));
  ReferenceArray(&d, 128, 16, {2}, [](size_t) { return FxNode("fx_flash"); });
  AssetField(&d, 192, FxNode("fx_view_flash"));
  Alias(&d, 208);
  // No sound of this name is in the zone, so this covers an alias whose lookup has to fall back to
  // a default.
  Alias(&d, 400, "snd_missing_weapon");
  Alias(&d, 584);
  FFWField& fire = FFW_NodeField(&d, 592);
  for (int i = 0; i < 31; ++i) {
    FFWNode slot = FFW_MakeNode(8);
    // Here the alias is in an array slot, not directly in the record, and the 30 other slots are
    // null.
    if (i == 3) Alias(&slot, 0);
    fire.records.push_back(slot);
  }
  AssetField(&d, 640, FxNode("fx_shell"));
  AssetField(&d, 656, MaterialNode("reticle"));
  AssetField(&d, 872, ModelNode("stowed"));
  AssetField(&d, 912, MaterialNode("overlay"));
  FFW_NodeString(&d, 952, "overlay_name");
  AssetField(&d, 1472, MaterialNode("camo"));  // weapon/5 embedded at 1456
  FFW_NodeString(&d, 1808, "projectile");
  Alias(&d, 1856);
  FFW_NodeBytes(&d, 1888, Pattern(124, 0x23));
  AssetField(&d, 1944, FxNode("fx_trail"));
  Alias(&d, 1952);
  FFW_NodeString(&d, 2136, "first");
  FFW_NodeBytes(&d, 2152, Pattern(8 * a, 0x24));
  FFW_NodeString(&d, 2144, "second");
  FFW_NodeBytes(&d, 2160, Pattern(8 * b, 0x25));
  FFW_NodeString(&d, 2296, "third");
  FFW_NodeBytes(&d, 2344, Pattern(88, 0x26));
  FFW_NodeString(&d, 2360, "fourth");
  FFWNode tracer = Named(FFW_TRACER_SIZE, 0, "tracer_w");
  // The tracer has a material of its own, so an asset is nested in an asset that is itself nested
  // in the weapon.
  AssetField(&tracer, 8, MaterialNode("tracer_mtl"));
  AssetField(&d, 2368, tracer);
  Alias(&d, 2416);
  AssetField(&d, 2424, FxNode("fx_impact"));
  FFW_NodeString(&d, 2432, "fifth");
  Alias(&d, 2456);
  Alias(&d, 2536);
  AssetField(&d, 2704, ModelNode("world_model"));
  return d;
}

// `defPlace` is an output when `shareDef` is false and an input when it is true, so the weapon
// that owns the definition must be described first, with the same zone.
FFWNode WeaponNode(const char* name, FFWZone* zone, FFWLabel* defPlace, bool shareDef) {
  // Both weapons use the same constants, so the counts in a sharing weapon's header also fit the
  // definition it refers to.
  const uint16_t a = 2, b = 3;
  FFWNode h = Named(FFW_WEAPON_SIZE, 0, name);
  // Each of these counts stands 8 bytes before its array pointer: 64 for 72, 80 for 88, 96 for
  // 104, 112 for 120 and 128 for 136. Change them together with the records added below.
  Set32(&h, 64, 1);
  Set32(&h, 80, 2);
  Set32(&h, 96, 1);
  Set32(&h, 112, 2);
  Set32(&h, 128, 1);
  Set16(&h, 260, a);
  Set16(&h, 262, b);
  Fill(&h, 144, 192, 0x31);
  // The pattern ends at 260 and so leaves the two counts there intact.
  Fill(&h, 232, 260, 0x32);
  if (shareDef) {
    // For a reference Compare checks the address only: the loaded pointer must be the place of the
    // first weapon's definition, not a copy of it.
    FFW_NodeRef(&h, 8, *defPlace);
  } else {
    *defPlace = FFW_NewLabel(zone);
    // The label marks where this record is laid out, which lets a later weapon refer to it.
    FFW_NodeRecord(&h, 8, WeaponDefNode(a, b), *defPlace);
  }
  FFW_NodeString(&h, 16, "display");
  FFWField& hide = FFW_NodeField(&h, 24);
  for (int i = 0; i < 32; ++i) hide.scriptStrings.push_back(i < 2 ? "tag_hide_" + std::to_string(i) : "");
  FFWNode attachment = Named(FFW_ATTACHMENT_SIZE, 0, (std::string(name) + "_scope").c_str());
  ReferenceArray(&h, 32, 6, {1}, [&](size_t) { return attachment; });
  // All three slots are null, so the null `make` is never called.
  ReferenceArray(&h, 40, 3, {}, nullptr);
  ReferenceArray(&h, 56, 124, {0, 123}, [&](size_t i) { return AnimNode(std::string(name) + "_anim_" + std::to_string(i)); });
  FFWNode animPair = FFW_MakeNode(FFW_WEAPON_ANIM_PAIR_SIZE);
  AssetField(&animPair, 16, AnimNode(std::string(name) + "_override"));
  FFW_NodeField(&h, 72).records = {animPair};
  FFWNode soundPair = FFW_MakeNode(FFW_WEAPON_SOUND_PAIR_SIZE);
  Alias(&soundPair, 8);
  // The second pair has no alias and must load as zeros.
  FFW_NodeField(&h, 88).records = {soundPair, FFW_MakeNode(FFW_WEAPON_SOUND_PAIR_SIZE)};
  FFWNode fxPair = FFW_MakeNode(FFW_WEAPON_FX_PAIR_SIZE);
  AssetField(&fxPair, 8, FxNode(std::string(name) + "_fx"));
  FFW_NodeField(&h, 104).records = {fxPair};
  // The count of 2 at 112 covers these 32 bytes, 16 for each element.
  FFW_NodeBytes(&h, 120, Pattern(32, 0x33));
  FFWNode note = FFW_MakeNode(FFW_WEAPON_NOTE_SIZE);
  FFWField& first = FFW_NodeField(&note, 8);
  first.scriptStrings.assign(24, "");
  first.scriptStrings[0] = "reload";
  FFW_NodeField(&h, 136).records = {note};
  FFW_NodeString(&h, 192, "alt");
  AssetField(&h, 224, MaterialNode(std::string(name) + "_kill_icon"));
  // With a = 2 and b = 3, this array has 16 bytes and the next one 24.
  FFW_NodeBytes(&h, 264, Pattern(8 * a, 0x34));
  FFW_NodeBytes(&h, 272, Pattern(8 * b, 0x35));
  FFW_NodeString(&h, 288, "last");
  return h;
}

// The fields at 40 to 216 are pointers, so the header's patterns stay outside that range.
FFWNode AttachmentNode(const char* name) {
  FFWNode h = Named(FFW_ATTACHMENT_SIZE, 0, name);
  FFW_NodeString(&h, 8, "scope");
  Fill(&h, 16, 32, 0x41);
  Fill(&h, 224, 280, 0x42);
  ReferenceArray(&h, 40, 64, {7}, [](size_t) { return ModelNode("att_model"); });
  FFWNode tracer = FFW_MakeNode(32);
  Fill(&tracer, 0, 16, 0x43);
  AssetField(&tracer, 16, Named(FFW_TRACER_SIZE, 0, "att_tracer"));
  FFW_NodeRecord(&h, 56, tracer);
  FFW_NodeBytes(&h, 64, Pattern(9, 1));
  FFW_NodeBytes(&h, 72, Pattern(2, 2));
  FFW_NodeBytes(&h, 80, Pattern(3, 3));
  FFWNode mats = FFW_MakeNode(40);
  AssetField(&mats, 16, MaterialNode("att_mtl"));
  FFW_NodeRecord(&h, 88, mats);
  const std::pair<uint32_t, size_t> plain[] = {{96, 12},  {104, 24}, {112, 28}, {120, 76}, {128, 24}, {136, 64},
                                               {144, 64}, {152, 24}, {160, 24}, {168, 48}, {176, 88}, {184, 48}};
  // The offset is also the seed, so each of the twelve arrays has different contents and a pointer
  // to the wrong one fails the comparison.
  for (const auto& [at, size] : plain) FFW_NodeBytes(&h, at, Pattern(size, static_cast<uint8_t>(at)));
  FFWNode camo = FFW_MakeNode(64);
  AssetField(&camo, 24, MaterialNode("att_camo"));
  FFW_NodeRecord(&h, 192, camo);
  // An all-zero record is not the same as a null field: its pointer must be set after loading, and
  // it must lead to 32 zero bytes.
  FFW_NodeRecord(&h, 200, FFW_MakeNode(32));
  FFWNode names = FFW_MakeNode(FFW_ATTACHMENT_NAMES_SIZE);
  FFW_NodeString(&names, 8, "second_name");
  FFW_NodeRecord(&h, 208, names);
  FFWNode effects = FFW_MakeNode(FFW_ATTACHMENT_EFFECTS_SIZE);
  Fill(&effects, 0, 32, 0x44);
  FFW_NodeString(&effects, 32, "fx_text");
  AssetField(&effects, 40, ModelNode("att_effect_model"));
  AssetField(&effects, 80, FxNode("att_fx"));
  Alias(&effects, 88);
  Alias(&effects, 136);
  FFW_NodeRecord(&h, 216, effects);
  return h;
}

// The zone is needed only for the nested weapon, which takes a label from it.
FFWNode VehicleNode(FFWZone* zone) {
  FFWNode h = Named(FFW_VEHICLE_SIZE, 0, "vehicle");
  Fill(&h, 24, 184, 0x51);
  Fill(&h, 1520, 1536, 0x52);
  FFW_NodeString(&h, 16, "vehicle_type");
  FFW_NodeString(&h, 192, "physics");
  FFWNode preset = Named(88, 0, "vehicle_preset");
  AssetField(&h, 200, preset);
  AssetField(&h, 552, FxNode("vehicle_fx"));
  FFW_NodeString(&h, 864, "turret");
  // The label is dropped on return because nothing else refers to this weapon's definition.
  FFWLabel def = FFW_NO_LABEL;
  AssetField(&h, 872, WeaponNode("vehicle_gun", zone, &def, false));
  Alias(&h, 928);
  // Script strings load as ids, so Compare wants a non-zero id with the same text, not equal
  // bytes.
  h.scriptStrings[956] = "tag_wheel";
  h.scriptStrings[1068] = "tag_body";
  h.scriptStrings[1108] = "tag_turret";
  AssetField(&h, 1008, MaterialNode("vehicle_mtl"));
  Alias(&h, 1040);
  Alias(&h, 1128);
  Alias(&h, 1248);
  FFW_NodeString(&h, 1264, "engine");
  Alias(&h, 1272);
  Alias(&h, 1512);
  FFW_NodeString(&h, 1536, "end");
  return h;
}

// The sounds go in front because the last asset is the one compared, and so that they are already
// listed before the assets that name them.
std::vector<Asset> WithSounds(std::vector<Asset> assets) {
  // The sound type's default asset is named "null".
  std::vector<Asset> all = {{ASSET_TYPE_SOUND, SoundNode("null")}, {ASSET_TYPE_SOUND, SoundNode("snd_weapon")}};
  for (Asset& a : assets) all.push_back(std::move(a));
  return all;
}

std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"weapon",
                   [](FFWZone* z) {
                     FFWLabel def = FFW_NO_LABEL;
                     return WithSounds({{ASSET_TYPE_WEAPON, WeaponNode("gun", z, &def, false)}});
                   },
                   nullptr});
  cases.push_back({"weapon sharing an earlier WeaponDef",
                   [](FFWZone* z) {
                     FFWLabel def = FFW_NO_LABEL;
                     // The first weapon is built in its own statement, so `def` holds a label
                     // before gun_b uses it. Being last, gun_b is the one compared, and its
                     // reference at +8 is checked.
                     FFWNode first = WeaponNode("gun", z, &def, false);
                     return WithSounds({{ASSET_TYPE_WEAPON, first}, {ASSET_TYPE_WEAPON, WeaponNode("gun_b", z, &def, true)}});
                   },
                   nullptr});
  cases.push_back({"attachment", [](FFWZone*) { return WithSounds({{ASSET_TYPE_ATTACHMENT, AttachmentNode("att")}}); },
                   nullptr});
  // This case also covers a complete weapon loaded as a nested asset, with its own definition.
  cases.push_back({"vehicle", [](FFWZone* z) { return WithSounds({{ASSET_TYPE_VEHICLE, VehicleNode(z)}}); }, nullptr});
  return cases;
}

// As `rewritten_` is not filled here, no header bytes of these types are exempt from the
// comparison.
class WeaponRoundTripTest : public RoundTripTest {};

TEST_F(WeaponRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

// Each cut or damaged stream is loaded into a freshly reset database, so nothing left by one
// refused load can affect the next.
TEST_F(WeaponRoundTripTest, CutsAndBadReferencesAreRefused) {
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

}  // namespace
