#pragma once
// A small collision map with inline models for platforms, the entity pool registered with the
// server world, the script runtime, and the game's notifies recorded as "<entity> <name>"
// followed by their arguments: the ground that mover, rider and carried-entity tests stand on.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "collision/cm_map.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/scratch.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_run.h"
#include "game/world/g_main.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "game/world/missiles/g_mover_riders.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace movertest {

// Floor at z 0 from x -1024 to 1024 with a gap (no floor) beyond x 600; a wall at x 300..340
// standing above the floor. Inline model 1: a 64-unit square platform 16 thick; model 2: a
// small 16-unit block; model 3: a door slab 64 long and 8 thick, hinged at its origin.
constexpr const char* kMap = R"(
name maps/mp/movers.d3dbsp
world -2048 -2048 -512 2048 2048 1024
material concrete 0x200000 1
box -1024 -1024 -64 600 1024 0 mat concrete
box 300 -1024 0 340 1024 256 mat concrete
model -64 -64 0 64 64 16 mat concrete
model -8 -8 0 8 8 16 mat concrete
model 0 -4 0 64 4 96 mat concrete
entity classname worldspawn
)";

template <typename Base = ::testing::Test>
class MoverWorldOn : public Base {
 protected:
  void SetUp() override {
    Base::SetUp();
    // The first user of the hunk also sets up its scratch area, which fixtures after this one use.
    if (!g_hunk.base) {
      Hunk_Init();
      Hunk_ScratchInit();
    }
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_InitSystem();
    Scr_CreateRootObjects();
    G_InitScriptConstants();
    level = {};
    level.time = 5000;
    level.previousTime = 4950;
    level.frameNum = 1;
    level.maxClients = ENTITY_CLIENT_COUNT;
    std::memset(g_clients, 0, sizeof(g_clients));
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText(kMap, &map, &error)) << error;
    image_ = CMS_InstallImage(map);
    ResetEntities();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    G_InstallEntitySideCallbacks();
    G_ClearRiders();
    log().clear();
    static const GameScriptHooks kRecorder = {Record, [] {}};
    G_SetGameScriptHooks(&kRecorder);
  }
  void TearDown() override {
    G_SetGameScriptHooks(nullptr);
    ResetEntities();
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    image_.reset();
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    Base::TearDown();
    QzTest_FreshScriptStrings();
  }

  static void ResetEntities() {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    QzTest_ClearWorldSectors();
    for (uint32_t n = 0; n < ENTITY_COUNT; ++n) *CM_GetSectorLink(n) = SectorLink{};
    G_ResetEntityPool(0);
  }

  static std::vector<std::string>& log() {
    static std::vector<std::string> entries;
    return entries;
  }
  static bool Logged(const std::string& entry) {
    for (const std::string& e : log())
      if (e == entry) return true;
    return false;
  }

  // A script mover of inline model `model` at the origin, linked.
  static gentity* Mover(int32_t model, const float* origin) {
    gentity* m = G_Spawn();
    m->entityState.kind = ET_SCRIPTMOVER;
    m->world.type = ET_SCRIPTMOVER;
    m->world.shape = WORLD_SHAPE_INLINE;
    m->world.modelIndex = model;
    G_SetEntityOrigin(m, origin);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    G_SetEntityAngles(m, zero);
    SV_ApplyBrushModelBounds(&m->world);
    return m;
  }
  // Moves the mover along a linear trajectory at `velocity` units per second from now.
  static void Drive(gentity* m, const float* velocity, int32_t duration = 0) {
    Trajectory& t = m->entityState.positionTrajectory;
    t.type = duration ? 3 : 2;
    t.startTime = level.time;
    t.duration = duration;
    for (int32_t i = 0; i < 3; ++i) {
      t.base[i] = m->world.origin[i];
      t.delta[i] = velocity[i];
    }
  }
  // A connected player standing with its feet at the point.
  static gentity* Player(int32_t n, const float* feet) {
    gentity* e = &g_entities[n];
    e->isLive = 1;
    e->entityState.entityNum = n;
    e->entityState.kind = ET_PLAYER;
    e->world.number = n;
    e->world.type = ET_PLAYER;
    e->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
    e->world.contents = CONTENTS_PLAYER_BODY;
    e->moveClipMask = 0x2810011;
    e->gameClient = &g_clients[n];
    e->health = 100;
    g_clients[n].session.connectState = 2;
    PlayerState& ps = g_clients[n].playerState;
    ps.entityNumber = n;
    ps.moverEnt = NoEntityNumber;
    ps.groundEntity = NoEntityNumber;
    G_SetEntityOrigin(e, feet);
    for (int32_t i = 0; i < 3; ++i) ps.position[i] = feet[i];
    SV_LinkWorldEntity(&e->world);
    return e;
  }
  static void NextFrame() {
    level.previousTime = level.time;
    level.time += 50;
    level.frameNum += 1;
  }

  CmsImageHandle image_;

 private:
  static void Record(gentity* ent, uint32_t name, int32_t argCount) {
    std::string entry = std::to_string(G_EntityNumber(ent)) + " " + ScrStr_ToText(static_cast<ScrStringId>(name));
    for (int32_t i = 0; i < argCount; ++i) {
      const ScrValue* v = g_vm.top - i;
      if (v->type == SCR_OBJECT) entry += " <entity>";
      else if (v->type == SCR_VECTOR) entry += " <vector>";
      else if (v->type == SCR_INTEGER) {
        entry += ' ';
        entry += std::to_string(v->u.intValue);
      }
      else entry += " <other>";
    }
    Scr_NotifyObject(0, static_cast<ScrStringId>(name), argCount);
    log().push_back(entry);
  }
};

using MoverWorld = MoverWorldOn<>;

}  // namespace movertest
