// The game frame's trigger passes, the level-end release of every entity and the corpse rings'
// release at a host migration.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game_frame_fixture.h"

namespace {

// Queues trigger activations by hand or sets up live entities and corpse slots, runs one game
// function, then checks the level's state or the fixture's log. The trigger tests share the
// level's pending list: Queue appends to it and G_RunTriggerNotifies drains it, leaving notifies
// and "waits" entries in the log in the order they ran. The release tests look at the entity
// records, level handles and ring positions instead.
class TriggerPasses : public GameFrameFixture {
 protected:
  static void Queue(gentity* trigger, gentity* activator) {
    TriggerActivation& a = level.pendingTriggers[level.pendingTriggerCount++];
    a.triggerNum = static_cast<uint16_t>(G_EntityNumber(trigger));
    a.activatorNum = static_cast<uint16_t>(G_EntityNumber(activator));
    // The release counts are stored beside the numbers because a number alone can't tell an entity
    // from a later one in the same record.
    a.triggerGeneration = trigger->releaseCount;
    a.activatorGeneration = activator->releaseCount;
  }
  static std::string TriggerOf(const gentity* trigger) { return std::to_string(G_EntityNumber(trigger)) + " trigger"; }
};

TEST_F(TriggerPasses, EachActivatorOfOneTriggerGetsItsOwnPassWithWaitsBetween) {
  gentity* trigger = G_Spawn();
  gentity* other = G_Spawn();
  gentity* a = G_Spawn();
  gentity* b = G_Spawn();
  gentity* c = G_Spawn();
  Queue(trigger, a);
  Queue(trigger, b);
  Queue(trigger, c);
  Queue(other, a);
  G_RunTriggerNotifies();

  EXPECT_EQ(level.pendingTriggerCount, 0);
  EXPECT_EQ(level.workingTriggerCount, 0);
  // The threads waiting on the current time run first; every pass ends with them too.
  ASSERT_FALSE(log().empty());
  EXPECT_EQ(log().front(), "waits");
  EXPECT_EQ(log().back(), "waits");
  int32_t triggerNotifies = 0;
  bool sinceWaits = false;
  int32_t otherNotifies = 0;
  // Walks the log in order. "waits" closes a pass, so a second notify of the same trigger before
  // the next "waits" means two activators shared a pass.
  for (const std::string& e : log()) {
    if (e == "waits") {
      sinceWaits = false;
      continue;
    }
    // Matches the prefix only, since the notify's argument follows. The other trigger has a single
    // activation, so the pass it lands in is left open.
    if (e.rfind(TriggerOf(other), 0) == 0) {
      ++otherNotifies;
      continue;
    }
    ASSERT_EQ(e, TriggerOf(trigger) + " <object>");
    EXPECT_FALSE(sinceWaits) << "two notifies of one trigger in one pass";
    sinceWaits = true;
    ++triggerNotifies;
  }
  EXPECT_EQ(triggerNotifies, 3);
  EXPECT_EQ(otherNotifies, 1);
}

TEST_F(TriggerPasses, AnActivationOfAReleasedOrReusedEntityIsDroppedWithoutANotify) {
  struct Case {
    const char* what;
    bool releaseTrigger;
    bool releaseActivator;
    bool reuseActivator;
  } cases[] = {
      {"trigger released and reused", true, false, false},
      {"activator released", false, true, false},
      {"activator released and reused", false, true, true},
  };
  for (const Case& k : cases) {
    SCOPED_TRACE(k.what);
    level.time = 0;
    // Each case starts from an empty pool at time 0, so the respawn below can get the released
    // record back.
    G_ResetEntityPool(0);
    log().clear();
    gentity* trigger = G_Spawn();
    gentity* activator = G_Spawn();
    Queue(trigger, activator);
    if (k.releaseTrigger) {
      G_ReleaseEntity(trigger);
      // The clock moves on 1000 before the spawn, which must return the same record for the case
      // to test reuse.
      level.time += 1000;
      ASSERT_EQ(G_Spawn(), trigger);  // the same record, a new generation
    }
    if (k.releaseActivator) G_ReleaseEntity(activator);
    if (k.reuseActivator) {
      level.time += 1000;
      ASSERT_EQ(G_Spawn(), activator);
    }
    // Drops whatever the setup logged, so that only the trigger run is judged.
    log().clear();
    G_RunTriggerNotifies();
    // The message is evaluated only on failure, when the list has a front element.
    EXPECT_TRUE(Notifies().empty()) << Notifies().front();
    EXPECT_EQ(level.workingTriggerCount, 0);
  }
}

TEST_F(TriggerPasses, NothingQueuedStillRunsTheWaitingThreadsOnce) {
  G_RunTriggerNotifies();
  EXPECT_EQ(log(), std::vector<std::string>{"waits"});
}

class LevelRelease : public GameFrameFixture {};

TEST_F(LevelRelease, EveryEntityIsReleasedAndTheLevelHandlesCleared) {
  gentity* first = G_Spawn();
  gentity* second = G_Spawn();
  EntHandle_Set(&level.levelEntityHandles[3], second);
  // Marked live by hand, to show that the release reaches the world's record besides the spawned
  // ones.
  g_entities[WorldEntityNumber].isLive = 1;
  G_ReleaseAllEntities();
  EXPECT_FALSE(first->isLive);
  EXPECT_FALSE(second->isLive);
  EXPECT_FALSE(g_entities[WorldEntityNumber].isLive);
  EXPECT_FALSE(EntHandle_IsSet(&level.levelEntityHandles[3]));
  EXPECT_EQ(level.numEntities, 0);
  EXPECT_EQ(level.firstFreeEntity, nullptr);
}

TEST_F(LevelRelease, TheCorpseRingsReleaseTheirEntitiesAndRestartAtSlotZero) {
  // -1 marks a slot as empty, leaving slots 2 and 5 as the only ones in use.
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    g_playerCorpseSlots[i].entityNumber = -1;
    g_agentCorpseSlots[i].entityNumber = -1;
  }
  gentity* body = &g_entities[ENTITY_FIRST_CLONE + 2];
  G_InitEntityState(body);
  g_playerCorpseSlots[2].entityNumber = ENTITY_FIRST_CLONE + 2;
  gentity* agentBody = &g_entities[ENTITY_FIRST_AGENT_CORPSE + 5];
  G_InitEntityState(agentBody);
  g_agentCorpseSlots[5].entityNumber = ENTITY_FIRST_AGENT_CORPSE + 5;
  // Each ring stands one past its used slot, so a result of 0 can only come from the release.
  level.playerCorpseNext = 3;
  level.agentCorpseNext = 6;

  G_ReleasePlayerCorpses();
  G_ReleaseAgentCorpses();
  EXPECT_FALSE(body->isLive);
  EXPECT_FALSE(agentBody->isLive);
  EXPECT_EQ(level.playerCorpseNext, 0);
  EXPECT_EQ(level.agentCorpseNext, 0);
  for (int32_t i = 0; i < CORPSE_SLOT_COUNT; ++i) {
    EXPECT_EQ(g_playerCorpseSlots[i].entityNumber, -1);
    EXPECT_EQ(g_agentCorpseSlots[i].entityNumber, -1);
  }
}

}  // namespace
