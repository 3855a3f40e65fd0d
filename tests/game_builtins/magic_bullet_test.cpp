// Shots fired by scripts from a point toward another: rockets and launched grenades come back
// as missiles credited to their owner, every shot leaves a fire event at its start, and the
// weapons and owners that cannot fire this way are script errors.
#include <gtest/gtest.h>

#include <cmath>

#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "fastfile_writer/zone_sample_weapons.h"
#include "fastfile_writer/zone_weapon_builder.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_weapon_names.h"
#include "game_shared/weapon_fixture.h"
#include "script_probe_fixture.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// Magic bullet is function 431 (0x1AF); the owner, when given, is self.
const char* kScript = R"(
function owned
  50
  65
  86 0 500 0
  86 0 0 0
  83 "rpg_mp"
  30 431
  36 missile
  52
function unowned
  50
  86 0 500 0
  86 0 0 0
  83 "gl_mp"
  29 431
  36 missile
  52
function grenade
  50
  86 0 500 0
  86 0 0 0
  83 "frag_grenade_mp"
  29 431
  105
  52
function knife
  50
  86 0 500 0
  86 0 0 0
  83 "knife_mp"
  29 431
  105
  52
function unknown
  50
  86 0 500 0
  86 0 0 0
  83 "bogus_mp"
  29 431
  105
  52
function bullet
  50
  86 0 500 0
  86 0 0 0
  83 "ak47_mp"
  29 431
  36 missile
  52
function twoargs
  50
  86 0 0 0
  83 "rpg_mp"
  28 431
  105
  52
)";

class MagicBullet : public ScriptProbeFixture {
 protected:
  const char* ProbeScript() const override { return kScript; }
  std::vector<std::string> ProbeFunctions() const override {
    return {"owned", "unowned", "bullet", "grenade", "knife", "unknown", "twoargs"};
  }
  void AddToZone(FFWZone* zone) override {
    using weapontest::Weapon;
    // A launcher of grenades (class 6) and a projectile of another class (9).
    FFWWeaponDescription launcher = FFW_SampleWeapon("rpg_mp");
    launcher.name = "gl_mp";
    FFW_PutI32(&launcher.def, FFW_WEAPDEF_WEAPON_CLASS, 6);
    FFWWeaponDescription knife = FFW_SampleWeapon("rpg_mp");
    knife.name = "knife_mp";
    FFW_PutI32(&knife.def, FFW_WEAPDEF_WEAPON_CLASS, 9);
    FFWWeaponDescription rifle = Weapon("ak47_mp");
    FFW_PutI32(&rifle.def, FFW_WEAPDEF_WEAPON_TYPE, 1);
    std::string error;
    for (const FFWWeaponDescription& w : {Weapon("none"), Weapon("defaultweapon_mp"), FFW_SampleWeapon("rpg_mp"),
                                          FFW_SampleWeapon("frag_grenade_mp"), launcher, knife, rifle}) {
      FFWNode header;
      ASSERT_TRUE(FFW_BuildWeapon(w, &header, &error)) << error;
      ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_WEAPON, header, &error)) << error;
    }
  }
  void SetUp() override {
    ScriptProbeFixture::SetUp();
    BG_ClearWeaponRegistry();
    BG_InitWeaponRegistry();
    level.initializing = 1;  // names may register their weapons
  }
  void TearDown() override {
    QzTest_ForgetWeapons();  // the zone goes with the test
    ScriptProbeFixture::TearDown();
  }
  // Live entities of a kind.
  static constexpr int32_t kFireEvent = static_cast<int32_t>(ET_EVENTS) + static_cast<int32_t>(EV_FIRE_WEAPON);
  static std::vector<gentity*> OfKind(int32_t kind) {
    std::vector<gentity*> out;
    for (int32_t i = 0; i < level.numEntities; ++i)
      if (g_entities[i].isLive && g_entities[i].entityState.kind == kind) out.push_back(&g_entities[i]);
    return out;
  }
  static gentity* Missile() {
    const std::string text = Level("missile");
    if (text.rfind("entity ", 0) != 0) return nullptr;
    return &g_entities[std::stoi(text.substr(7))];
  }
};

TEST_F(MagicBullet, LaunchedMissilesFlyTowardTheEndAndLeaveAFireEvent) {
  struct Case {
    const char* what;
    const char* function;
    bool owned;
    const char* weapon;
    bool accelerates;  // starts still, pointing along its flight
  } cases[] = {
      {"rocket for a player", "owned", true, "rpg_mp", true},
      {"grenade launcher, nobody's", "unowned", false, "gl_mp", false},
  };
  for (const Case& c : cases) {
    const int32_t before = static_cast<int32_t>(OfKind(kFireEvent).size());
    ASSERT_EQ(RunOn(0, c.function), 0u) << c.what;
    gentity* m = Missile();
    ASSERT_NE(m, nullptr) << c.what << ": " << Level("missile");
    EXPECT_EQ(m->entityState.kind, ET_MISSILE) << c.what;
    EXPECT_EQ(m->entityState.weapon, G_WeaponIndexFromName(c.weapon)) << c.what;
    // Launched from the start toward +y.
    EXPECT_NEAR(m->world.origin[0], 0.0f, 1.0f) << c.what;
    if (c.accelerates) {
      EXPECT_NEAR(m->world.angles[1], 90.0f, 0.5f) << c.what;
    } else {
      EXPECT_GT(m->entityState.positionTrajectory.delta[1], 0.0f) << c.what;
      EXPECT_NEAR(m->entityState.positionTrajectory.delta[0], 0.0f, 1.0f) << c.what;
    }
    if (c.owned) {
      EXPECT_EQ(m->ownerHandle.number, 1) << c.what;  // entity 0, stored plus one
      EXPECT_EQ(m->sourceEntity.number, 1) << c.what;
    }
    const std::vector<gentity*> events = OfKind(kFireEvent);
    ASSERT_EQ(static_cast<int32_t>(events.size()), before + 1) << c.what;
    EXPECT_EQ(events.back()->entityState.weapon, G_WeaponIndexFromName(c.weapon)) << c.what;
    EXPECT_EQ(events.back()->world.origin[1], 0.0f) << c.what;
  }
}

// The bullet flies from the start toward the end: a crate on the way takes its damage, one
// beside the line none.
TEST_F(MagicBullet, ABulletHitsWhatLiesTowardTheEndAndLeavesNoMissile) {
  CmsMap map;
  std::string error;
  ASSERT_TRUE(CMS_BuildFromText("name maps/mp/shots.d3dbsp\n"
                                "world -1024 -1024 -256 1024 1024 512\n"
                                "entity classname worldspawn\n",
                                &map, &error))
      << error;
  CmsImageHandle image = CMS_InstallImage(map);
  const float centre[3] = {0.0f, 0.0f, 0.0f};
  SV_SetWorldCentre(centre);
  const auto crate = [](float x) {
    gentity* e = G_Spawn();
    e->damageable = 1;
    e->health = 100;
    e->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {20.0f, 20.0f, 20.0f}};
    e->world.contents = 1;
    const float at[3] = {x, 250.0f, 0.0f};
    G_SetEntityOrigin(e, at);
    SV_LinkWorldEntity(&e->world);
    return e;
  };
  gentity* onTheLine = crate(0.0f);
  gentity* beside = crate(200.0f);
  ASSERT_EQ(RunOn(0, "bullet"), 0u);
  EXPECT_EQ(Level("missile"), "undefined");
  EXPECT_TRUE(OfKind(ET_MISSILE).empty());
  const std::vector<gentity*> events = OfKind(kFireEvent);
  ASSERT_EQ(events.size(), 1u);
  EXPECT_EQ(events[0]->entityState.weapon, G_WeaponIndexFromName("ak47_mp"));
  EXPECT_LT(onTheLine->health, 100);
  EXPECT_EQ(beside->health, 100);
  for (gentity* e : {onTheLine, beside}) {
    SV_UnlinkWorldEntity(&e->world);
    G_ReleaseEntity(e);
  }
  image.reset();
}

TEST_F(MagicBullet, WeaponsAndOwnersThatCannotFireSoAreScriptErrors) {
  for (const char* f : {"grenade", "knife", "unknown", "twoargs"}) {
    EXPECT_EQ(RunOn(0, f), 1u) << f;
  }
  EXPECT_TRUE(OfKind(ET_MISSILE).empty());
  EXPECT_TRUE(OfKind(kFireEvent).empty());
  // A thing that is neither a player nor an agent cannot own the shot.
  gentity* thing = G_Spawn();
  EXPECT_EQ(RunOn(G_EntityNumber(thing), "owned"), 1u);
  EXPECT_TRUE(OfKind(ET_MISSILE).empty());
}

}  // namespace
