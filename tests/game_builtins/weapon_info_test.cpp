// Weapon information builtins on weapons written by the fastfile writer (a rifle with
// attachments and the sample launcher and grenade), through assembled scripts.
#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "game/shared/bg_events.h"
#include "fastfile_writer/zone_anim_builder.h"
#include "game/shared/weapons/bg_weapon_projectile.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_weapon_names.h"
#include "game/world/items/g_weapon_item.h"
#include "game_shared/weapon_fixture.h"
#include "script_probe_fixture.h"

namespace {

// basename 90, attachments 91, camo 93, scope 94, firetime 413, clipsize 414, fullauto 415,
// semiauto 416, burst 419, type 420, class 421, inventory 464, maxammo 465, altname 467,
// cliponly 468; item ammo 33145 and total ammo 33146 (methods).
const char* kScript = R"(
function firetypes
  50
  83 "dbl_mp"
  27 416
  36 dblsemi
  83 "dbl_mp"
  27 419
  36 dblburst
  83 "burst_mp"
  27 419
  36 burst
  83 "burst_mp"
  27 416
  36 burstsemi
  83 "burst_mp"
  27 415
  36 burstfull
  52
function queries
  50
  83 "ak47_mp"
  27 414
  36 clip
  83 "none"
  27 414
  36 clipnone
  83 "ak47_mp+acog"
  27 90
  36 base
  83 "ak47_mp+gl+acog+silencer"
  27 91
  36 attachments
  83 "ak47_mp+camo07"
  27 93
  36 camo
  83 "ak47_mp+scope12"
  27 94
  36 scopetwelve
  83 "ak47_mp+scope3"
  27 94
  36 scopethree
  83 "none"
  27 93
  36 camonone
  83 "ak47_mp"
  27 413
  36 firetime
  83 "ak47_mp"
  27 415
  36 fullauto
  83 "ak47_mp"
  27 416
  36 semiauto
  83 "ak47_mp"
  27 419
  36 burst
  83 "ak47_mp"
  27 420
  36 type
  83 "rpg_mp"
  27 420
  36 rpgtype
  83 "ak47_mp"
  27 421
  36 class
  83 "none"
  27 421
  36 classnone
  83 "ak47_mp"
  27 464
  36 inventory
  83 "alt_anything"
  27 464
  36 altinventory
  83 "frag_grenade_mp"
  27 464
  36 fraginventory
  83 "ak47_mp"
  27 465
  36 maxammo
  83 "alt_whatever"
  27 467
  36 altname
  83 "ak47_mp"
  27 467
  36 noaltname
  83 "none"
  27 468
  36 cliponly
  52
function flagqueries
  50
  83 "ak47_mp"
  27 417
  36 flaga
  83 "ak47_mp+noads"
  27 417
  36 flaganoads
  83 "ak47_mp"
  27 418
  36 flagb
  83 "ak47_mp+noads"
  27 418
  36 flagbnoads
  83 "bogus_name"
  27 418
  36 flagbnone
  83 "ak47_mp"
  27 469
  36 flagc
  83 "bogus_name"
  27 469
  36 flagcnone
  83 "ak47_mp"
  27 466
  36 count
  83 "ak47_mp+noads"
  27 466
  36 countnoads
  52
function badflagqueries
  50
  83 "ak47"
  27 417
  105
  83 "ak47"
  27 418
  105
  83 "ak47"
  27 466
  105
  83 "AK47_MP"
  27 466
  105
  52
function badqueries
  50
  83 ""
  27 414
  105
  83 "ak47"
  27 414
  105
  83 "bogus_name"
  27 93
  105
  52
function itemammo
  50
  159 90
  159 40
  65
  170 33145
  105
  52
function baditemammo
  50
  152 1
  159 40
  65
  170 33145
  105
  159 2
  159 5
  159 90
  159 40
  65
  172 33145
  105
  52
function worldmodels
  50
  83 "ak47_mp"
  27 61
  36 model
  159 3
  83 "ak47_mp"
  28 61
  36 modelthree
  159 5
  83 "ak47_mp"
  28 61
  36 modelempty
  159 64
  83 "ak47_mp"
  28 61
  36 modelbeyond
  128 -1
  83 "ak47_mp"
  28 61
  36 modelnegative
  83 "alt_m4_mp"
  27 61
  36 altmodel
  83 "m4_mp"
  27 61
  36 m4model
  83 "rpg_mp"
  27 61
  36 nomodel
  83 "none"
  27 61
  36 nonemodel
  83 "ak47_mp"
  27 89
  36 display
  52
function badworldmodels
  50
  83 "nosuch_mp"
  27 61
  105
  83 "nosuch_mp"
  27 89
  105
  52
function flashandradius
  50
  83 "ak47_mp"
  27 432
  36 flash
  83 "none"
  27 432
  36 flashnone
  83 "ak47_mp+silencer"
  27 432
  36 flashsilenced
  83 "rpg_mp"
  27 504
  36 radius
  83 "none"
  27 504
  36 radiusnone
  52
function badflash
  50
  83 "nosuch_mp"
  27 432
  105
  52
function badradiuscase
  50
  83 "RPG_mp"
  27 504
  105
  52
function badradiusunknown
  50
  83 "nosuch_mp"
  27 504
  105
  52
function totalammo
  50
  83 "ak47_mp"
  65
  169 33146
  36 total
  52
)";

class WeaponInfo : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"firetypes", "queries", "flagqueries", "badflagqueries", "badqueries", "itemammo", "baditemammo", "totalammo",
            "worldmodels", "badworldmodels", "flashandradius", "badflash", "badradiuscase", "badradiusunknown"};
  }
  void AddToZone(FFWZone* zone) override {
    using weapontest::Attachment;
    using weapontest::Weapon;
    FFWWeaponDescription rifle = Weapon("ak47_mp");
    rifle.scopes[0] = Attachment("acog");
    rifle.altModes[0] = Attachment("gl");
    rifle.others[0] = Attachment("silencer");
    rifle.others[0]->groups[FFW_ATTACH_USAGE_GROUP] = {0, 1, 0};  // silences the shot
    // Its aim group clears aiming and makes a shot wait for the aim; it doubles count C.
    rifle.others[1] = Attachment("noads");
    rifle.others[1]->groups[FFW_ATTACH_AIM_GROUP] = {0, 1, 0, 0, 0, 0, 0};
    FFW_PutF32(&rifle.others[1]->bytes, FFW_ATTACH_SCRIPT_COUNT_C_SCALE, 2.0f);
    FFW_PutU8(&rifle.def, FFW_WEAPDEF_USES_ADS, 1);
    FFW_PutU8(&rifle.def, FFW_WEAPDEF_SCRIPT_FLAG_C, 1);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_SCRIPT_COUNT_C, 7);
    FFW_PutI32(&rifle.header, FFW_WEAPON_CLIP_SIZE, 30);
    FFW_PutI32(&rifle.header, FFW_WEAPON_FIRE_TIME, 100);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_MAX_AMMO, 120);
    // A double-barrelled bullet weapon and a three-round burst one.
    FFWWeaponDescription doubleBarrel = Weapon("dbl_mp");
    FFW_PutI32(&doubleBarrel.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    FFW_PutI32(&doubleBarrel.def, FFW_WEAPDEF_FIRE_TYPE, 5);
    FFWWeaponDescription burst = Weapon("burst_mp");
    FFW_PutI32(&burst.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    FFW_PutI32(&burst.def, FFW_WEAPDEF_FIRE_TYPE, 3);
    FFWWeaponDescription m4 = Weapon("m4_mp");
    m4.altWeaponName = "gl_m4_mp";
    // World models: the rifle's variants 0 and 3, the m4's and its launcher's variant 0.
    const std::map<std::string, std::vector<int32_t>> worldModels = {
        {"ak47_mp", {0, 3}}, {"m4_mp", {0}}, {"gl_m4_mp", {0}}};
    std::string error;
    for (const FFWWeaponDescription& w : {Weapon("none"), Weapon("defaultweapon_mp"), rifle, m4, Weapon("gl_m4_mp"), doubleBarrel, burst,
                                          FFW_SampleWeapon("rpg_mp"), FFW_SampleWeapon("frag_grenade_mp")}) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(w, &header, &error)) << error;
      if (auto it = worldModels.find(w.name); it != worldModels.end()) {
        ASSERT_TRUE(AddWorldModels(&header, it->first + "_w", it->second, &error)) << error;
      }
      ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
  }
  // One-bone models "<prefix><slot>" in the given slots of the definition's world-model list.
  static bool AddWorldModels(FFWNode* header, const std::string& prefix, const std::vector<int32_t>& slots,
                             std::string* error) {
    FFWNode& def = FFW_NodeField(header, 8).records[0];
    FFWField& list = FFW_NodeField(&def, static_cast<uint32_t>(wd::kSecondCamoModels));
    for (int32_t k = 0; k < 64; ++k) list.records.push_back(FFW_MakeNode(8));
    for (int32_t k : slots) {
      FFWModelDescription model;
      model.name = prefix + std::to_string(k);
      FFWModelBone bone;
      bone.name = "tag_origin";
      model.bones = {bone};
      model.lods.push_back(FFWModelLod{});
      model.lods[0].bones = {0};
      FFWNode asset;
      if (!FFW_BuildXModel(model, &asset, error)) return false;
      FFW_NodeField(&list.records[static_cast<size_t>(k)], 0).records.push_back(asset);
    }
    return true;
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    BG_ClearWeaponRegistry();
    BG_InitWeaponRegistry();
    level.initializing = 1;  // names may register their weapons
    rifle_ = G_WeaponIndexFromName("ak47_mp");
    // The m4 and the launcher it names for its alternate mode, linked as a level start links them.
    G_WeaponIndexFromName("m4_mp");
    G_WeaponIndexFromName("gl_m4_mp");
    BG_RelinkWeaponDefs();
  }
  void TearDown() override {
    QzTest_ForgetWeapons();  // the zone goes with the test
    ScriptProbeFixture::TearDown();
  }
  uint32_t rifle_ = 0;
};

TEST_F(WeaponInfo, DefinitionQueriesByName) {
  ASSERT_NE(rifle_ & 0xFF, 0u);
  EXPECT_EQ(RunOnLevel("queries"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"clip", "int 30"},
      {"clipnone", "int 0"},
      {"base", "string 'ak47_mp'"},
      {"attachments", "array [string 'gl', string 'acog', string 'silencer']"},
      {"camo", "string 'camo07'"},
      {"scopetwelve", "string 'scope12'"},
      {"scopethree", "string 'scope3'"},
      {"camonone", "undefined"},
      {"firetime", "float 0.100000001"},
      {"fullauto", "int 1"},
      {"semiauto", "int 0"},
      {"burst", "int 0"},
      {"type", "string 'bullet'"},
      {"rpgtype", "string 'projectile'"},
      {"class", "string 'rifle'"},
      {"classnone", "string 'none'"},
      {"inventory", "string 'primary'"},
      {"altinventory", "string 'altmode'"},
      {"fraginventory", "string 'offhand'"},
      {"maxammo", "int 120"},
      {"altname", "string 'none'"},
      {"noaltname", "string 'none'"},
      {"cliponly", "int 0"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  // An empty name and a name that is not the full name fail the strict check; a name of no
  // weapon fails the loose one.
  EXPECT_EQ(RunOnLevel("badqueries"), 3u);
}

// Semi-automatic bullets take single shots and double barrels; bursts give their round count.
TEST_F(WeaponInfo, FireTypesOfSemiAutomaticAndBurstWeapons) {
  EXPECT_EQ(RunOnLevel("firetypes"), 0u);
  const std::pair<const char*, const char*> expected[] = {{"dblsemi", "int 1"},   {"dblburst", "int 0"},
                                                          {"burst", "int 3"},     {"burstsemi", "int 0"},
                                                          {"burstfull", "int 0"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
}

TEST_F(WeaponInfo, DefinitionFlagsAndCountByName) {
  ASSERT_NE(rifle_ & 0xFF, 0u);
  EXPECT_EQ(RunOnLevel("flagqueries"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"flaga", "int 1"},      {"flaganoads", "int 0"}, {"flagb", "int 0"},     {"flagbnoads", "int 1"},
      {"flagbnone", "int 1"},  {"flagc", "int 1"},      {"flagcnone", "int 0"},
      {"count", "int 7"},      {"countnoads", "int 14"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  // Flag B asks nothing of a name of no weapon; flag A and the count check every name, case
  // and all.
  EXPECT_EQ(RunOnLevel("badflagqueries"), 3u);
}

TEST_F(WeaponInfo, ItemAmmoIsClampedToTheClip) {
  gentity* item = G_Spawn();
  item->entityState.kind = ET_ITEM;
  ItemAmmoRecord& record = G_WeaponItem(item)->ammo[0];
  record.weapon = rifle_;
  record.leftClip = 5;
  EXPECT_EQ(RunOn(G_EntityNumber(item), "itemammo"), 0u);
  EXPECT_EQ(record.clip, 30);
  EXPECT_EQ(record.stock, 90);
  EXPECT_EQ(record.leftClip, 5);  // one clip only
  record.dualWield = 1;
  EXPECT_EQ(RunOn(G_EntityNumber(item), "itemammo"), 0u);
  EXPECT_EQ(record.leftClip, 30);  // the second clip is the clip, clamped too
  EXPECT_EQ(RunOn(G_EntityNumber(item), "baditemammo"), 2u);  // a negative reserve; mode 2
  EXPECT_EQ(record.stock, 90);
  item->entityState.kind = ET_GENERAL;
  EXPECT_EQ(RunOn(G_EntityNumber(item), "itemammo"), 1u);
}

TEST_F(WeaponInfo, TotalAmmoNeedsAPlayer) {
  EXPECT_EQ(RunOn(0, "totalammo"), 0u);
  EXPECT_EQ(Level("total"), "int 0");
  gentity* other = G_Spawn();
  EXPECT_EQ(RunOn(G_EntityNumber(other), "totalammo"), 1u);
}

// A weapon's world model by slot of its definition's list, the alternate mode's from its own
// weapon; a slot out of range or without a model asks for slot 0.
TEST_F(WeaponInfo, WorldModelNamesBySlot) {
  EXPECT_EQ(RunOnLevel("worldmodels"), 0u);
  const std::pair<const char*, const char*> expected[] = {
      {"model", "string 'ak47_mp_w0'"},         {"modelthree", "string 'ak47_mp_w3'"},
      {"modelempty", "string 'ak47_mp_w0'"},    {"modelbeyond", "string 'ak47_mp_w0'"},
      {"modelnegative", "string 'ak47_mp_w0'"}, {"altmodel", "string 'gl_m4_mp_w0'"},
      {"m4model", "string 'm4_mp_w0'"},         {"nomodel", "string ''"},
      {"nonemodel", "string ''"},
      // The display names come from the client's localisation, which a server does not load.
      {"display", "string ''"}};
  for (const auto& [field, value] : expected) EXPECT_EQ(Level(field), value) << field;
  EXPECT_EQ(RunOnLevel("badworldmodels"), 2u);  // a name of no weapon
}

// The muzzle tag and the explosion radius by name: the radius takes only the weapon's exact
// full name, the tag any name of a weapon.
TEST_F(WeaponInfo, FlashTagAndExplosionRadiusByName) {
  const uint32_t rpg = G_WeaponIndexFromName("rpg_mp");
  ASSERT_NE(BG_GetWeaponExplosionRadius(rpg, false), 0);
  ASSERT_EQ(RunOnLevel("flashandradius"), 0u);
  EXPECT_EQ(Level("flash"), "string 'tag_flash'");
  EXPECT_EQ(Level("flashnone"), "string 'tag_flash'");
  EXPECT_EQ(Level("flashsilenced"), "string 'tag_flash_silenced'");
  EXPECT_EQ(Level("radius"), "int " + std::to_string(BG_GetWeaponExplosionRadius(rpg, false)));
  EXPECT_EQ(Level("radiusnone"), "int 0");
  for (const char* refused : {"badflash", "badradiuscase", "badradiusunknown"}) EXPECT_EQ(RunOnLevel(refused), 1u) << refused;
}

}  // namespace
