#pragma once
// Weapons loaded through the real database and a small collision map installed beside them,
// with the entity pool, the script runtime and recorders in place of the damage scripts: the
// ground that bullet and blast tests stand on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/weapons/bg_weapon_damage.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_glass.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game_shared/weapon_fixture.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace bullettest {

struct DamageCall {
  int32_t victim;
  int32_t damage;
  int32_t dflags;
  int32_t meansOfDeath;
  int32_t hitLocation;
  bool shield;
  float dir[3];  // as the scripts get it; zero when none
};
inline std::vector<DamageCall> g_damageCalls;

inline void RecordPlayerDamage(gentity* v, gentity*, gentity*, int32_t damage, int32_t dflags, int32_t mod, uint32_t,
                               bool, const float*, const float* dir, int32_t hit, int32_t) {
  g_damageCalls.push_back({G_EntityNumber(v), damage, dflags, mod, hit, hit == 19, {}});
  if (dir)
    for (int32_t i = 0; i < 3; ++i) g_damageCalls.back().dir[i] = dir[i];
}
inline void DropNotify(gentity*, ScrStringId name, int32_t argCount) { Scr_NotifyObject(0, name, argCount); }
inline void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t,
                   int32_t) {}

constexpr int32_t kBodyContents = 0x2000000;

class BulletWorld : public weapontest::WeaponFixture {
 protected:
  void SetUp() override {
    WeaponFixture::SetUp();
    if (!g_hunk.base) Hunk_Init();
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    // Glass reads its settings through pointers: they must name this test's registry.
    G_RegisterGlassDvars();
    level = {};
    level.time = 5000;
    std::memset(g_clients, 0, sizeof(g_clients));
    g_damageCalls.clear();
    g_damageScriptCalls = {DropNotify, RecordPlayerDamage, RecordPlayerDamage, NoKill, NoKill};
  }
  void TearDown() override {
    G_ResetDamageScriptCalls();
    ResetEntities();
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    image_.reset();
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    bg_penetrationTable = {};
    WeaponFixture::TearDown();
    QzTest_FreshScriptStrings();
  }

  void InstallMap(const std::string& description) {
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(description, &map, &error)) << error;
    image_.reset();
    image_ = CMS_InstallImage(map);
    ResetEntities();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
  }

  // A fresh pool with no entity left in the world's sectors.
  static void ResetEntities() {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    QzTest_ClearWorldSectors();
    for (uint32_t n = 0; n < ENTITY_COUNT; ++n) *CM_GetSectorLink(n) = SectorLink{};
    G_ResetEntityPool(0);
  }

  // A connected player standing with its feet at (x, y, 0).
  static gentity* Player(int32_t n, float x, float y, int32_t team) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->entityState.kind = ET_PLAYER;
    e->world.number = n;
    e->world.type = ET_PLAYER;
    e->gameClient = &g_clients[n];
    e->damageable = 1;
    e->health = 100;
    e->handlerRow = ENT_HANDLER_PLAYER;
    g_clients[n].session.connectState = CON_CONNECTED;
    g_clients[n].session.netInfo.team = team;
    PlayerState& ps = g_clients[n].playerState;
    ps.entityNumber = n;
    ps.vehicleEnt = NoEntityNumber;
    ps.turretEnt = NoEntityNumber;
    ps.position[0] = x;
    ps.position[1] = y;
    ps.eyeHeight = 60.0f;
    e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
    e->world.contents = kBodyContents;
    const float origin[3] = {x, y, 0.0f};
    G_SetEntityOrigin(e, origin);
    SV_LinkWorldEntity(&e->world);
    return e;
  }

  // A plain damageable box entity.
  static gentity* Thing(float x, float y, float z, float half) {
    gentity* e = G_Spawn();
    e->damageable = 1;
    e->health = 1000;
    e->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {half, half, half}};
    e->world.contents = 1;
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(e, origin);
    SV_LinkWorldEntity(&e->world);
    return e;
  }

  std::vector<DamageCall> CallsFor(int32_t victim) const {
    std::vector<DamageCall> out;
    for (const DamageCall& c : g_damageCalls)
      if (c.victim == victim) out.push_back(c);
    return out;
  }

  CmsImageHandle image_;
};

// A bullet weapon: damage falls from `damage` at near to `minDamage` at far.
inline FFWWeaponDescription BulletWeapon(const char* name, int32_t damage, int32_t minDamage, float near, float far,
                                         WeaponClass cls = WEAPCLASS_RIFLE) {
  FFWWeaponDescription w = weapontest::Weapon(name);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_TYPE, WEAPTYPE_BULLET);
  FFW_PutI32(&w.def, FFW_WEAPDEF_WEAPON_CLASS, cls);
  FFW_PutI32(&w.def, FFW_WEAPDEF_DAMAGE, damage);
  FFW_PutI32(&w.def, FFW_WEAPDEF_MIN_DAMAGE, minDamage);
  FFW_PutF32(&w.def, FFW_WEAPDEF_NEAR_RANGE, near);
  FFW_PutF32(&w.def, FFW_WEAPDEF_FAR_RANGE, far);
  FFW_PutI32(&w.def, FFW_WEAPDEF_SHOT_COUNT, 1);
  return w;
}
inline void SetFlag(FFWWeaponDescription* w, uint32_t flag) { FFW_PutU8(&w->def, FFW_WEAPDEF_FLAGS + flag, 1); }

}  // namespace bullettest
