// The entity pool: reuse policy, the never-freed numbers, the clone ring, release, events and
// event entities, entity handles and the game's generator.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>

#include "entity_pool_fixture.h"
#include "ai/bots/agent.h"
#include "ai/bots/agent_services.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/movement/bg_pmove.h"
#include "game/shared/player_state.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_random.h"
#include "script/scr_string.h"
#include "server/sv_game_services.h"

namespace {

class EntityPool : public EntityPoolFixture {
 protected:
  // Takes records until numEntities reaches count.
  static void FillTo(int32_t count) {
    while (level.numEntities < count) G_Spawn();
  }
};

TEST_F(EntityPool, SpawnTakesNewRecordsFromTheFirstGeneralNumber) {
  gentity* a = G_Spawn();
  gentity* b = G_Spawn();
  EXPECT_EQ(G_EntityNumber(a), ENTITY_FIRST_GENERAL);
  EXPECT_EQ(G_EntityNumber(b), ENTITY_FIRST_GENERAL + 1);
  EXPECT_EQ(a->entityState.entityNum, ENTITY_FIRST_GENERAL);
  EXPECT_EQ(a->isLive, 1);
  EXPECT_EQ(a->entityState.typeWords[ES_REFERENCED_ENTITY_WORD], NoEntityNumber);
  EXPECT_EQ(level.numEntities, ENTITY_FIRST_GENERAL + 2);
}

TEST_F(EntityPool, LevelIndexNamesReserveTheirNumbers) {
  G_ResetEntityPool(5);
  EXPECT_EQ(G_EntityNumber(G_Spawn()), ENTITY_FIRST_GENERAL + 5);
}

TEST_F(EntityPool, ReleasedRecordIsReusedOnlyAfterTheDelayOrWhenFull) {
  struct Case {
    int32_t numEntities;  // before the released record is asked for again
    int32_t elapsed;      // ms since the release
    bool reused;
  } cases[] = {
      {2040, 100, false}, {2040, 499, false}, {2040, 500, true}, {ENTITY_SPAWN_LIMIT, 100, true},
      {ENTITY_SPAWN_LIMIT, 0, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.numEntities << " taken, " << c.elapsed << " ms");
    level = {};
    level.time = 1000;
    G_ResetEntityPool(0);
    FillTo(c.numEntities);
    gentity* released = &g_entities[100];
    G_ReleaseEntity(released);
    level.time += c.elapsed;
    gentity* next = G_Spawn();
    EXPECT_EQ(next == released, c.reused);
    EXPECT_EQ(level.numEntities, c.reused ? c.numEntities : c.numEntities + 1);
  }
}

TEST_F(EntityPool, FullPoolWithoutFreeRecordsIsADropError) {
  FillTo(ENTITY_SPAWN_LIMIT);
  EXPECT_TRUE(QzTest_Unwound([] { G_Spawn(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "G_Spawn: no free entities");
  EXPECT_EQ(level.numEntities, ENTITY_SPAWN_LIMIT);
}

TEST_F(EntityPool, FreeListIsFirstInFirstOutAndSkipsTheReservedNumbers) {
  FillTo(70);
  gentity* agent = &g_entities[30];
  G_InitEntityState(agent);
  G_ReleaseEntity(agent);
  EXPECT_EQ(level.firstFreeEntity, nullptr);

  G_ReleaseEntity(&g_entities[61]);
  G_ReleaseEntity(&g_entities[58]);
  level.time += ENTITY_REUSE_DELAY_MS;
  EXPECT_EQ(G_Spawn(), &g_entities[61]);
  EXPECT_EQ(G_Spawn(), &g_entities[58]);
  EXPECT_EQ(level.firstFreeEntity, nullptr);
  EXPECT_EQ(level.lastFreeEntity, nullptr);
  EXPECT_EQ(G_EntityNumber(G_Spawn()), 70);
}

TEST_F(EntityPool, ReleaseKeepsOnlyTheReleaseTimeAndCount) {
  level.time = 4000;
  gentity* ent = G_Spawn();
  ent->health = 100;
  ent->gameFlags = 0x40;
  ent->classname = ScrStr_FromText("script_model", 0);
  ScrStringId name = ent->classname;
  EXPECT_EQ(ScrStr_GetRefCount(name), 1u);
  ScrStr_AddRef(name);
  level.time = 4250;
  EXPECT_EQ(G_ReleaseEntity(ent), 1);

  gentity expected{};
  expected.lastEventTime = 4250;
  expected.releaseCount = 1;
  expected.nextReleased = nullptr;
  EXPECT_EQ(std::memcmp(ent, &expected, sizeof(gentity)), 0);
  EXPECT_EQ(ScrStr_GetRefCount(name), 1u);  // the record's reference went
  ScrStr_Release(name);

  gentity* again = &g_entities[G_EntityNumber(ent)];
  G_InitEntityState(again);
  EXPECT_EQ(G_ReleaseEntity(again), 2);
}

TEST_F(EntityPool, ReleaseClearsEveryReferenceToTheEntity) {
  gentity* target = G_Spawn();
  gentity* holder = G_Spawn();
  gentity* other = G_Spawn();
  EntHandle_Set(&holder->ownerHandle, target);
  EntHandle_Set(&other->sourceEntity, target);
  EntHandle_Set(&other->kindData.target, holder);
  other->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = G_EntityNumber(target);
  holder->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = G_EntityNumber(target);
  target->gameFlags |= GFL_STATE_REFERENCED;
  EXPECT_EQ(EntHandle_UsedSlotCount(), 3);

  G_ReleaseEntity(target);
  EXPECT_FALSE(EntHandle_IsSet(&holder->ownerHandle));
  EXPECT_FALSE(EntHandle_IsSet(&other->sourceEntity));
  EXPECT_EQ(EntHandle_Get(&other->kindData.target), holder);  // names another entity
  EXPECT_EQ(other->entityState.typeWords[ES_REFERENCED_ENTITY_WORD], NoEntityNumber);
  EXPECT_EQ(holder->entityState.typeWords[ES_REFERENCED_ENTITY_WORD], NoEntityNumber);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 1);

  // The released entity's own handles give their slots back too.
  G_ReleaseEntity(other);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
}

// A player's record drops what it holds of a released entity, and of itself when it goes.
TEST_F(EntityPool, ReleaseFreesTheEntityFromThePlayersThatUseIt) {
  std::memset(static_cast<void*>(&g_clients[3]), 0, sizeof(GameClient));
  gentity* player = &g_entities[3];
  G_InitEntityState(player);
  player->gameClient = &g_clients[3];
  GameClient& client = g_clients[3];
  client.session.netInfo.team = 2;
  gentity* used = G_Spawn();
  gentity* kept = G_Spawn();
  const int32_t n = G_EntityNumber(used), k = G_EntityNumber(kept);
  client.playerState.useEnt = n;
  client.playerState.statusFlags = 0x200000 | 0x4;
  for (int32_t e : {n, k}) client.session.unusableEntities[e >> 5] |= 1u << (e & 31);
  EXPECT_EQ(G_GetEntityTeam(player), 2);

  G_ReleaseEntity(used);
  EXPECT_EQ(client.playerState.useEnt, NoEntityNumber);
  EXPECT_EQ(client.playerState.statusFlags, 0x4u);
  EXPECT_EQ(client.session.unusableEntities[n >> 5] & (1u << (n & 31)), 0u);
  EXPECT_NE(client.session.unusableEntities[k >> 5] & (1u << (k & 31)), 0u);

  // Releasing a player gives back its record's script string and handle.
  client.frame.riotShieldTag = ScrStr_FromText("tag_shield_back", 0);
  EntHandle_Set(&client.frame.useHoldEntity, kept);
  G_ReleaseEntity(player);
  EXPECT_EQ(client.frame.riotShieldTag, 0u);
  EXPECT_FALSE(EntHandle_IsSet(&client.frame.useHoldEntity));
}

TEST_F(EntityPool, ReleaseDropsTheEntityFromTheAgentsThatRememberIt) {
  std::memset(static_cast<void*>(&g_agents[2]), 0, sizeof(Agent));
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT + 2];
  G_InitEntityState(agent);
  agent->agentRec = &g_agents[2];
  agent->entityState.kind = ET_AGENT;
  gentity* gone = G_Spawn();
  gentity* kept = G_Spawn();
  g_agents[2].rememberedEntities[0] = static_cast<uint16_t>(G_EntityNumber(kept));
  g_agents[2].rememberedEntities[1] = static_cast<uint16_t>(G_EntityNumber(gone));
  EXPECT_TRUE(Agent_IsAgentEntityNum(G_EntityNumber(agent)));
  EXPECT_FALSE(Agent_IsAgentEntityNum(G_EntityNumber(kept)));
  EXPECT_FALSE(Agent_IsAgentEntityNum(ENTITY_COUNT));

  G_ReleaseEntity(gone);
  EXPECT_EQ(g_agents[2].rememberedEntities[0], G_EntityNumber(kept));
  EXPECT_EQ(g_agents[2].rememberedEntities[1], NoEntityNumber);
  agent->agentRec = nullptr;
}

TEST_F(EntityPool, CloneRingTakesItsSlotsInTurnAndTogglesTheirFlag) {
  for (int32_t i = 0; i < ENTITY_CLONE_COUNT; ++i) {
    gentity* clone = G_SpawnCloneEntity();
    EXPECT_EQ(G_EntityNumber(clone), ENTITY_FIRST_CLONE + i);
    EXPECT_EQ(clone->entityState.stateFlags, 2u);
    clone->entityState.stateFlags |= 0x40;
    clone->health = 7;
  }
  gentity* wrapped = G_SpawnCloneEntity();
  EXPECT_EQ(G_EntityNumber(wrapped), ENTITY_FIRST_CLONE);
  EXPECT_EQ(wrapped->entityState.stateFlags, 0u);  // bit 2 flipped off, the rest cleared
  EXPECT_EQ(wrapped->health, 0);                    // the old clone was released
  EXPECT_EQ(wrapped->releaseCount, 1);
  EXPECT_EQ(wrapped->isLive, 1);
  EXPECT_EQ(level.firstFreeEntity, nullptr);
}

TEST_F(EntityPool, EventEntityIsSnappedToWholeUnitsAndReleasedAfterItsEvent) {
  level.time = 300;
  const float at[3] = {10.7f, -3.9f, 5.5f};
  gentity* ent = G_SpawnEventEntity(at, EV_SOUND_ALIAS);
  EXPECT_EQ(ent->entityState.kind, static_cast<int32_t>(ET_EVENTS) + EV_SOUND_ALIAS);
  EXPECT_EQ(ent->releaseAfterEvent, 1);
  EXPECT_EQ(ent->lastEventTime, 300);
  EXPECT_EQ(ent->serverEventTime, 300);
  const float expected[3] = {10.0f, -3.0f, 5.0f};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(ent->world.origin[i], expected[i]);
    EXPECT_EQ(ent->entityState.positionTrajectory.base[i], expected[i]);
  }
  EXPECT_EQ(ent->world.linked, 1);

  const float far[3] = {1.0e6f, 0.0f, -1.0e6f};
  gentity* clamped = G_SpawnEventEntity(far, EV_SOUND_ALIAS);
  EXPECT_EQ(clamped->world.origin[0], 32767.0f - 100.0f);
  EXPECT_EQ(clamped->world.origin[2], -32768.0f + 100.0f);
}

TEST_F(EntityPool, EntityEventsFillTheRingAndStampTheTime) {
  gentity* ent = G_Spawn();
  level.time = 900;
  G_AddEntityEvent(ent, 12, 4);
  G_AddEntitySoundEvent(ent, 0);  // no alias: no event
  G_AddEntitySoundEvent(ent, 33);
  EXPECT_EQ(ent->entityState.eventSequence, 2);
  EXPECT_EQ(ent->entityState.events[0].event, 12);
  EXPECT_EQ(ent->entityState.events[0].parameter, 4);
  EXPECT_EQ(ent->entityState.events[1].event, EV_SOUND_ALIAS);
  EXPECT_EQ(ent->entityState.events[1].parameter, 33);
  EXPECT_EQ(ent->lastEventTime, 900);
  EXPECT_EQ(ent->serverEventTime, 900);
}

TEST_F(EntityPool, OriginAndAngleSettersMakeTheTrajectoriesStationary) {
  gentity* ent = G_Spawn();
  ent->entityState.positionTrajectory = {2, 100, 50, {1, 1, 1}, {5, 5, 5}};
  const float origin[3] = {10, 20, 30}, angles[3] = {0, 90, 0};
  G_SetEntityOrigin(ent, origin);
  G_SetEntityAngles(ent, angles);
  const Trajectory& tr = ent->entityState.positionTrajectory;
  EXPECT_EQ(tr.type, 0);
  EXPECT_EQ(tr.startTime, 0);
  EXPECT_EQ(tr.delta[0], 0.0f);
  EXPECT_EQ(tr.base[2], 30.0f);
  EXPECT_EQ(ent->entityState.angleTrajectory.base[1], 90.0f);

  // Facing +y, a local point ahead lies along world +y.
  const float local[3] = {8, 0, 1};
  float world[3];
  G_EntityLocalToWorld(ent, local, world);
  EXPECT_NEAR(world[0], 10.0f, 1e-3f);
  EXPECT_NEAR(world[1], 28.0f, 1e-3f);
  EXPECT_NEAR(world[2], 31.0f, 1e-3f);
}

TEST_F(EntityPool, FindByFieldSearchesUpwardFromTheGivenEntity) {
  ScrStringId name = ScrStr_FromText("door", 0);
  gentity* a = G_Spawn();
  G_Spawn();
  gentity* c = G_Spawn();
  ScrStr_SetField(&a->targetname, name);
  ScrStr_SetField(&c->targetname, name);
  EXPECT_EQ(G_FindEntityByField(nullptr, offsetof(gentity, targetname), name), a);
  EXPECT_EQ(G_FindEntityByField(a, offsetof(gentity, targetname), name), c);
  EXPECT_EQ(G_FindEntityByField(c, offsetof(gentity, targetname), name), nullptr);
  EXPECT_EQ(G_FindEntityByField(nullptr, offsetof(gentity, targetname), 0), nullptr);
  ScrStr_Release(name);
}

TEST_F(EntityPool, HandlerTableCarriesTheMissileMeansOfDeathAndTheFreeOnThinkRow) {
  EXPECT_EQ(g_entityHandlers[ENT_HANDLER_GRENADE].meansOfDeath, 4);
  EXPECT_EQ(g_entityHandlers[ENT_HANDLER_GRENADE].splashMeansOfDeath, 5);
  EXPECT_EQ(g_entityHandlers[ENT_HANDLER_ROCKET].meansOfDeath, 6);
  EXPECT_EQ(g_entityHandlers[ENT_HANDLER_ROCKET].splashMeansOfDeath, 7);
  gentity* ent = G_Spawn();
  ent->handlerRow = ENT_HANDLER_FREE_ON_THINK;
  g_entityHandlers[ent->handlerRow].onThink(ent);
  EXPECT_EQ(ent->isLive, 0);
  EXPECT_EQ(ent->releaseCount, 1);
}

TEST_F(EntityPool, ServerRowHandsOutTheEntityAndItsCollisionBox) {
  G_InstallEntitySideCallbacks();
  gentity* mover = G_Spawn();
  mover->world.box = {{0, 0, 8}, {32, 32, 8}};
  const float origin[3] = {100, 0, 0};
  G_SetEntityOrigin(mover, origin);
  mover->entityState.positionTrajectory.delta[1] = 25.0f;
  const EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  int32_t n = G_EntityNumber(mover);

  EntityTransform t{};
  t.kind = 1;
  ASSERT_TRUE(row.entityTransform(-1, n, &t));
  EXPECT_EQ(t.origin[0], 100.0f);
  ASSERT_NE(t.collisionModel, nullptr);
  EXPECT_EQ(static_cast<const Bounds*>(t.collisionModel)->halfSize[0], 32.0f);
  float v[3];
  ASSERT_TRUE(row.entityVelocity(-1, n, v));
  EXPECT_EQ(v[1], 25.0f);
  EXPECT_EQ(row.entityRecord(-1, n), &mover->entityState);
  EXPECT_FALSE(row.entityTransform(-1, ENTITY_COUNT, &t));
  // A mover in a client slot the server has not set up is no bot: the bump asks nothing.
  auto ps = std::make_unique<PlayerState>();
  ps->entityNumber = 3;
  const float velocity[3] = {100, 0, 0}, start[3] = {0, 0, 0};
  row.moveFeedback(velocity, start, ps.get(), 0.05f, true);
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
}

// Placement records hand out the model index clients see in the entity's model word, for a
// model entity without a brush as for a brush mover.
TEST_F(EntityPool, ServerRowPlacementCarriesTheNetworkedModelIndex) {
  G_InstallEntitySideCallbacks();
  gentity* model = G_Spawn();  // a script model: its model word set, no brush model
  model->entityState.typeWords[ES_MODEL_WORD] = 37;
  gentity* brush = G_Spawn();
  brush->world.modelIndex = 5;
  brush->entityState.typeWords[ES_MODEL_WORD] = 5;
  const float origin[3] = {10, 20, 30};
  G_SetEntityOrigin(model, origin);
  const EntitySideCallbacks& row = g_entitySideCallbacks[PMOVE_SIDE_SERVER];
  struct Case {
    gentity* ent;
    int32_t word;
  };
  for (const Case& c : {Case{model, 37}, Case{brush, 5}}) {
    EntityTransform t{};
    t.kind = 0;
    ASSERT_TRUE(row.entityTransform(-1, G_EntityNumber(c.ent), &t));
    EXPECT_EQ(t.reserved, c.word);
    EXPECT_EQ(t.origin[2], c.ent->world.origin[2]);
  }
  g_entitySideCallbacks[PMOVE_SIDE_SERVER] = EntitySideCallbacks{};
}

class EntityHandles : public EntityPool {};

TEST_F(EntityHandles, SettingTheSameTargetKeepsTheSlotAndClearingEmptyTakesNone) {
  gentity* a = G_Spawn();
  EntHandle h{};
  EntHandle_Set(&h, nullptr);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
  EntHandle_Set(&h, a);
  uint16_t slot = h.slot;
  EntHandle_Set(&h, a);
  EXPECT_EQ(h.slot, slot);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 1);
  EntHandle_Set(&h, nullptr);
  EXPECT_EQ(h.number, 0);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
}

TEST_F(EntityHandles, PoolHoldsFourThousandNinetyFiveHandles) {
  gentity* a = G_Spawn();
  static EntHandle handles[ENT_HANDLE_COUNT];
  std::memset(handles, 0, sizeof(handles));
  for (int32_t i = 0; i < ENT_HANDLE_COUNT - 1; ++i) EntHandle_Set(&handles[i], a);
  EXPECT_EQ(EntHandle_UsedSlotCount(), ENT_HANDLE_COUNT - 1);
  EXPECT_TRUE(QzTest_Unwound([&] { EntHandle_Set(&handles[ENT_HANDLE_COUNT - 1], a); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "ENT_HANDLE_COUNT exceeded - increase size");
  Com_ResetErrorStateForTest();
  EntHandle_ClearAllForEntity(a);
  EXPECT_EQ(EntHandle_UsedSlotCount(), 0);
  EXPECT_EQ(handles[17].number, 0);
  EntHandle_Set(&handles[0], a);  // the slots came back
  EXPECT_EQ(EntHandle_UsedSlotCount(), 1);
}

TEST(GameRandom, SeedingFollowsTheClosedForm) {
  for (int32_t n : {0, 1, 12345, -7, 0x7fffffff}) {
    SCOPED_TRACE(n);
    G_SeedRandom(n);
    uint32_t expected = 159719620u - static_cast<uint32_t>(n) * 570470319u;
    EXPECT_EQ(*G_GetRandomSeed(), expected);
    uint32_t next = expected * 214013u + 2531011u;
    EXPECT_EQ(G_Random(), static_cast<int32_t>(next >> 17));
  }
}

TEST(GameRandom, RangesStayInsideTheirBounds) {
  G_SeedRandom(99);
  for (int32_t i = 0; i < 200; ++i) {
    EXPECT_EQ(G_RandomIntRange(0, 1), 0);
    EXPECT_EQ(G_RandomIntRange(5, 5), 5);
    int32_t v = G_RandomIntRange(-3, 4);
    EXPECT_GE(v, -3);
    EXPECT_LT(v, 4);
    int32_t wide = G_RandomIntRange(-2000000000, 2000000000);  // the span needs 64 bits
    EXPECT_GE(wide, -2000000000);
    EXPECT_LT(wide, 2000000000);
    float c = G_CRandomFloat();
    EXPECT_GE(c, -1.0f);
    EXPECT_LT(c, 1.0f);
    float f = G_RandomFloatRange(2.0f, 3.0f);
    EXPECT_GE(f, 2.0f);
    EXPECT_LT(f, 3.0f);
  }
  *G_GetRandomSeed() = 0;
  // seed 0 steps to 2531011, whose bits 17..31 are 19
  EXPECT_EQ(G_Random(), 19);
}

}  // namespace
