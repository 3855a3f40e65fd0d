// Services for the game module: the skeleton scratch's generations, touch tests, the game
// time configstring and brush model bounds.
#include <cmath>
#include <cstdlib>
#include <cstring>

#include "ai/nav/path_link_breaks.h"
#include "ai/nav/path_node.h"
#include "ai_nav/path_data_builder.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "net/msg.h"
#include "script/scr_variable.h"

#include "collision/cm_test_support.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"
#include "server_fixture.h"

namespace {

TEST(SkeletonCache, ARequestPastTheUsableSpaceStartsANewGenerationAtTheBufferStart) {
  SV_ResetSkeletonCache();
  // The generation is read after the reset, since the checks below compare against it as a
  // difference.
  int32_t generation = SV_SkeletonGeneration();
  ASSERT_NE(generation, 0);
  // 254 bones of 32 bytes each: 32 models fit, the 33rd does not.
  uint8_t* first = static_cast<uint8_t*>(SV_AllocSkeletonMatrices(254 * 32));
  EXPECT_EQ(reinterpret_cast<uintptr_t>(first) % 16, 0u);
  // 254 * 32 = 8128 is already a multiple of 16, so the models lie back to back with no padding.
  // The 32 of them fill 260096 bytes without changing the generation.
  for (int32_t i = 1; i < 32; ++i) {
    uint8_t* p = static_cast<uint8_t*>(SV_AllocSkeletonMatrices(254 * 32));
    EXPECT_EQ(p, first + i * 8128);
  }
  EXPECT_EQ(SV_SkeletonGeneration(), generation);
  // This 33rd request is what wraps, so it has to come before the generation check below. It takes
  // the place of the first model, so pointers handed out in the old generation now point at memory
  // that is being reused.
  EXPECT_EQ(SV_AllocSkeletonMatrices(254 * 32), first);
  EXPECT_EQ(SV_SkeletonGeneration(), generation + 1);
  // Sizes round up to 16 bytes.
  EXPECT_EQ(static_cast<uint8_t*>(SV_AllocSkeletonMatrices(1)), first + 8128);
  // The one-byte request before this took a full 16 bytes: 8128 + 16 = 8144.
  EXPECT_EQ(static_cast<uint8_t*>(SV_AllocSkeletonMatrices(1)), first + 8144);
}

TEST(TouchTests, APointTouchesACylinderEntityOnlyWithinItsRadiusAndHeight) {
  WorldEntity e{};
  e.shape = WORLD_SHAPE_CYLINDER;
  // The box is a midpoint and half sizes, relative to the origin: radius 30 around (100, 50) and
  // heights from 20 - 20 = 0 to 20 + 20 = 40. A point at x 129 is 29 from the axis, one at 131 is
  // 31.
  e.box = Bounds{{0, 0, 20}, {30, 30, 20}};
  e.origin[0] = 100;
  e.origin[1] = 50;
  struct Case {
    float point[3];
    bool touches;
  };
  const Case cases[] = {
      {{129, 50, 20}, true},   // 1 unit inside the radius
      {{131, 50, 20}, false},  // 1 unit outside
      {{100, 50, 39}, true},
      {{100, 50, 41}, false},  // above the top
      {{100, 50, -1}, false},  // below the base
  };
  for (const Case& c : cases) EXPECT_EQ(SV_PointTouchesEntity(c.point, &e), c.touches) << c.point[0] << " " << c.point[2];
}

class GameServicesTest : public ServerFixture {};

TEST_F(GameServicesTest, TheGameTimeConfigstringChangesOnlyWhenItDriftsOverHalfASecond) {
  SV_SetConfigstring(7, "10000");
  struct Case {
    int32_t time;
    const char* stored;
  };
  // The order matters, as each time is compared with the string the earlier cases left. 9500 is
  // exactly 500 away from 10000 and changes nothing; 10600 is 600 away and is stored. From then on
  // 10150 is 450 away and kept out, while 10099 is 501 away and replaces it.
  const Case cases[] = {{10400, "10000"}, {9500, "10000"}, {10600, "10600"}, {10150, "10600"}, {10099, "10099"}};
  for (const Case& c : cases) {
    SV_SyncTimeConfigstring(c.time);
    char text[32];
    SV_GetConfigstring(7, text, sizeof(text));
    EXPECT_STREQ(text, c.stored) << c.time;
  }
}

class BrushModelTest : public cmtest::MapFixture {};

TEST_F(BrushModelTest, AnEntityWithoutAValidInlineModelEndsUnlinkedAsABox) {
  Install("name maps/mp/world.d3dbsp\nworld -2048 -2048 -512 2048 2048 512\n");
  CM_ClearWorldSectors();
  static WorldEntity ents[8];
  std::memset(ents, 0, sizeof(ents));
  for (int32_t i = 0; i < 8; ++i) ents[i].number = i;
  // Linking finds entities through the registered array and its stride, so the registration comes
  // before the link.
  SV_RegisterGameArrays(ents, 8, sizeof(WorldEntity), nullptr, 0);
  WorldEntity* e = &ents[3];
  e->shape = WORLD_SHAPE_INLINE;
  e->contents = 1;
  e->box = Bounds{{0, 0, 0}, {10, 10, 10}};
  // The entity is linked first so that the failing call below has a link to undo.
  SV_LinkWorldEntity(e);
  ASSERT_EQ(e->linked, 1);
  // The map text declares only the world, so 999 names no inline model. The call reports failure,
  // takes the entity out of its sector and turns its shape into a plain box.
  e->modelIndex = 999;
  EXPECT_FALSE(SV_ApplyBrushModelBounds(e));
  EXPECT_EQ(e->linked, 0);
  EXPECT_EQ(e->shape, WORLD_SHAPE_BOX);
  EXPECT_EQ(CM_GetSectorLink(3)->sector, 0);
  // The registration is global; clearing it keeps later tests from reaching this array.
  SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
}

}  // namespace

namespace {

class GameModuleTest : public ServerFixture {
 protected:
  void TearDown() override {
    // A test may already have shut the game down itself; a second shutdown does nothing. It runs
    // before the base fixture takes the server apart.
    SV_ShutdownGameModule();
    ServerFixture::TearDown();
  }
  // The comparison is case-sensitive, so "WAR" can become "war" only if the name is put in lower
  // case before this is asked.
  static bool KnownTypes(const char* type) { return !std::strcmp(type, "war") || !std::strcmp(type, "dm"); }
};

TEST_F(GameModuleTest, TheGameTypeBecomesOneTheGameKnows) {
  // Working on a copy leaves the test game's own exports unchanged; only the game type check
  // differs.
  GameModuleExports module = *SV_Game();
  module.isGameTypeKnown = KnownTypes;
  SV_SetGameModule(&module);
  struct Case {
    const char* set;
    const char* result;
  };
  const Case cases[] = {{"war", "war"}, {"WAR", "war"}, {"koth", "dm"}, {"", "dm"}};
  for (const Case& c : cases) {
    Dvar_SetStringByName("g_gametype", c.set);
    SV_RegisterGameTypeDvars();
    EXPECT_STREQ(SV_DvarString("g_gametype"), c.result) << c.set;
  }
  // While a game runs its own type stands, whatever the dvar says now.
  Dvar_SetStringByName("g_gametype", "war");
  SV_InitGameModule(false);
  Dvar_SetStringByName("g_gametype", "dm");
  SV_RegisterGameTypeDvars();
  EXPECT_STREQ(SV_DvarString("g_gametype"), "war");
  // The type has just been put back to "war", so the 3 expected below belongs to it and not to the
  // "dm" set before.
  SV_RegisterGameModeDvar();
  const Dvar* mode = Dvar_Find("gameMode");
  ASSERT_NE(mode, nullptr);
  EXPECT_EQ(mode->current.integer, 3);
}

// Missiles and events are clamped to the world box: it must hold the whole map, wherever the map
// lies, from the game's first frame on.
TEST_F(GameModuleTest, TheWorldBoxIsCentredOnTheMapWhenTheGameStarts) {
  // The hunk is shared by the whole test process and may already be set up by an earlier test.
  if (!g_hunk.base) Hunk_Init();
  CmsMap map;
  std::string error;
  ASSERT_TRUE(CMS_BuildFromText("name maps/mp/far.d3dbsp\nworld 20000 -30000 -512 24000 -26000 512\n", &map, &error))
      << error;
  CmsImageHandle image = CMS_InstallImage(map);
  for (bool restoring : {false, true}) {
    SV_InitGameModule(restoring);
    float mins[3], maxs[3];
    SV_GetWorldBounds(mins, maxs);
    // The two opposite corners of the map. A box centred on zero would not do as a check of the
    // centring by itself, so the configstring below is compared too.
    const float inside[2][3] = {{20000.0f, -30000.0f, -512.0f}, {24000.0f, -26000.0f, 512.0f}};
    for (const auto& p : inside)
      for (int32_t i = 0; i < 3; ++i) {
        EXPECT_GT(p[i], mins[i]) << restoring << " axis " << i;
        EXPECT_LT(p[i], maxs[i]) << restoring << " axis " << i;
      }
    char text[64];
    SV_GetConfigstring(8, text, sizeof(text));
    // The centre is the middle of the map on each axis: (20000 + 24000) / 2 = 22000, (-30000 -
    // 26000) / 2 = -28000 and (-512 + 512) / 2 = 0.
    EXPECT_STREQ(text, "22000.000000 -28000.000000 0.000000");
    SV_ShutdownGameModule();
  }
  image.reset();
}

TEST_F(GameModuleTest, StartRestartAndShutdownOfTheGameModule) {
  TestClient::Wire wire;
  ServerClient* player = ConnectActive(Peer(2), &wire, "guid");
  ASSERT_NE(player, nullptr);
  ASSERT_NE(player->entity, nullptr);
  Com_ResetSnapshotCache();
  int32_t time = svs.time;
  SV_InitGameModule(false);
  EXPECT_TRUE(SV_IsGameModuleLoaded());
  EXPECT_EQ(g_testGame.inits, 1);
  EXPECT_EQ(g_testGame.lastInit[0], 0);
  EXPECT_EQ(g_testGame.lastInit[1], 1);
  EXPECT_EQ(g_testGame.lastInit[2], 0);
  EXPECT_EQ(g_testGame.frames, 3) << "three settle frames";
  // Three settle frames of 50 ms each move the server time on by 150.
  EXPECT_EQ(svs.time, time + 150);
  EXPECT_EQ(player->entity, nullptr) << "the new game's entities are bound again when the clients enter";
  EXPECT_EQ(Com_GetSnapshotCacheBuffer(), nullptr) << "the archive's memory is released";
  char id[16];
  SV_GetConfigstring(CS_SERVERID, id, sizeof(id));
  EXPECT_EQ(std::atoi(id), SV_GetServerIdByte());

  // The 7 and the true reach the game as lastInit[1] and lastInit[2]; lastInit[0] tells a restart
  // (1) from the fresh start above (0).
  SV_RestartGameModule(7, true);
  EXPECT_EQ(g_testGame.shutdowns, 1);
  EXPECT_EQ(g_testGame.lastShutdown, 0) << "a restart keeps what the game holds";
  EXPECT_EQ(g_testGame.inits, 2);
  EXPECT_EQ(g_testGame.lastInit[0], 1);
  EXPECT_EQ(g_testGame.lastInit[1], 7);
  EXPECT_EQ(g_testGame.lastInit[2], 1);
  // The counter runs on from the first start, so 3 means that no frame was added.
  EXPECT_EQ(g_testGame.frames, 3) << "a restored game runs no settle frames";
  EXPECT_TRUE(SV_IsGameModuleLoaded());

  SV_ShutdownGameModule();
  EXPECT_EQ(g_testGame.shutdowns, 2);
  EXPECT_EQ(g_testGame.lastShutdown, 1);
  EXPECT_FALSE(SV_IsGameModuleLoaded());
  EXPECT_EQ(sv.runState, SS_DEAD);
  SV_ShutdownGameModule();
  EXPECT_EQ(g_testGame.shutdowns, 2) << "nothing left to shut down";
  EXPECT_FALSE(SV_RunGameConsoleCommand()) << "no game runs";
}

// An entity placed to block paths from the start cuts them when a new game starts; a game
// restored from a migration keeps the links its archive brought.
TEST_F(GameModuleTest, AGameStartCutsThePathLinksOfEntitiesFlaggedToBlockThemFromTheStart) {
  constexpr uint32_t kBlocksPaths = 0x8000000u, kFromStart = 0x10000000u;
  struct Blocker {
    static bool Crosses(const float* from, const float* to, const Bounds*, const gentity* ent) {
      // Only a blocker strictly between the two ends along x counts; the bounds play no part.
      const float x = ent->world.origin[0];
      return std::fmin(from[0], to[0]) < x && x < std::fmax(from[0], to[0]);
    }
  };
  for (bool restoring : {false, true}) {
    PathDataBuilder graph("node 1 0 0 0\nnode 1 100 0 0\nlink2 0 1\n");
    graph.StartLevel();
    PathNode_InitLinkBreaks();
    PathNode_SetLinkBlockFunction(Blocker::Crosses);
    const int32_t entities = level.numEntities;
    // Entity 100 must lie below the entity count to be part of the level, hence 101.
    level.numEntities = 101;
    gentity* e = &g_entities[100];
    const gentity saved = *e;
    e->isLive = 1;
    e->entityState.entityNum = 100;
    e->gameFlags = kBlocksPaths | kFromStart;  // as the brush mover and scriptable spawns set them
    // Halfway between the nodes at x 0 and 100, so the link crosses it.
    e->world.origin[0] = 50.0f;
    SV_InitGameModule(restoring);
    const pathnode* first = graph.Node(0);
    // Node 0 has a single link: a new start cuts it, a restored game leaves it active.
    EXPECT_EQ(first->activeLinkCount, restoring ? 1 : 0) << restoring;
    SV_ShutdownGameModule();
    // The block function, the entity and the entity count are global, so each pass puts them back
    // before the next begins.
    PathNode_SetLinkBlockFunction(nullptr);
    PathNode_LevelShutdown();
    *e = saved;
    level.numEntities = entities;
  }
}

// The game's shutdown gives every connected slot a fresh script array: the next game starts
// without what the last one's scripts kept on it.
TEST_F(GameModuleTest, ShuttingTheGameDownRenewsTheSlotsScriptArrays) {
  TestClient::Wire wire;
  ServerClient* player = ConnectActive(Peer(3), &wire, "guid");
  ASSERT_NE(player, nullptr);
  ServerClient* free = &svs.clients[svs.clientCount - 1];
  ASSERT_EQ(free->state, CS_FREE);
  SV_InitGameModule(false);
  const ScrVariableId old = player->scriptObject;
  ASSERT_NE(old, 0u);
  Scr_GetOrAddArrayIndex(old, 4);  // something the scripts left on it
  // The extra reference also keeps the old array alive after the shutdown, so its count can still
  // be read and its id is not reused for the new one.
  Scr_AddRefToObject(old);         // held here, to see the slot let it go
  // Taken after the test's own reference, so the count covers both holders and must fall by
  // exactly one.
  const uint32_t held = Scr_GetObjectRefCount(old);
  SV_ShutdownGameModule();
  ASSERT_NE(player->scriptObject, 0u);
  EXPECT_EQ(Scr_FirstChild(player->scriptObject), 0u) << "a fresh, empty array";
  EXPECT_EQ(Scr_GetObjectRefCount(old), held - 1) << "the slot's reference is given back";
  EXPECT_EQ(free->scriptObject, 0u) << "a free slot gets none";
  Scr_RemoveRefToObject(old);
}

// Points are clamped into the world box, one coordinate at a time.
TEST_F(GameServicesTest, APointIsClampedIntoTheWorldBox) {
  const float centre[3] = {1000.0f, 0.0f, -500.0f};
  // From this centre x runs from -31668 to 33667, y from -32668 to 32667, and z starts at -33168.
  // The upper side reaches one unit less far than the lower.
  SV_SetWorldCentre(centre);
  struct {
    float in[3];
    float out[3];
  } cases[] = {
      {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}},
      {{-40000.0f, 40000.0f, 0.0f}, {1000.0f - 32668.0f, 32667.0f, 0.0f}},
      {{40000.0f, -40000.0f, -40000.0f}, {1000.0f + 32667.0f, -32668.0f, -500.0f - 32668.0f}},
  };
  for (const auto& c : cases) {
    float p[3] = {c.in[0], c.in[1], c.in[2]};
    SV_ClampToWorldBounds(p);
    for (int32_t i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(p[i], c.out[i]) << i;
  }
  const float origin[3] = {0.0f, 0.0f, 0.0f};
  // The centre outlives the test, so it goes back to the origin for the tests that follow.
  SV_SetWorldCentre(origin);
}

}  // namespace
