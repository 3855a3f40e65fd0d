// Methods on game entities of each kind, called from an assembled script on the entity itself.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/shared/bg_events.h"
#include "game/world/g_entity_marks.h"
#include "game_builtins/script_call_fixture.h"

namespace {

// Self-method calls: arguments as push lines in argument order; the result goes to level.r.
std::string Methods(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    text += "  65\n  " + std::to_string(168 + args.size()) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

class EntityMethodBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    s << "function flags\n" << Methods({{{}, 0x8025}, {{}, 0x83C8}, {{}, 0x80AB}, {{}, 0x808F}, {{}, 0x83C9}});
    s << "function unflags\n" << Methods({{{}, 0x8000}, {{}, 0x80AC}, {{}, 0x808F}});
    s << "function hide\n" << Methods({{{}, 0x8051}});
    s << "function show\n" << Methods({{{}, 0x8050}});
    s << "function modelflag\n" << Methods({{{}, 0x8414}});
    s << "function damagetriggerflag\n" << Methods({{{}, 0x81AE}});
    s << "function teamallies\n" << Methods({{{"83 \"allies\""}, 0x800E}});
    s << "function teammoon\n" << Methods({{{"83 \"moon\""}, 0x800E}});
    s << "function number\n" << Methods({{{}, 0x81AC}});
    s << "function origin\n" << Methods({{{}, 0x8092}});
    s << "function remove\n" << Methods({{{}, 0x80A9}});
    s << "function clipon\n" << Methods({{{}, 0x8419}});
    s << "function clipoff\n" << Methods({{{"120"}, 0x8419}});
    s << "function cliptwo\n" << Methods({{{"159 1", "159 1"}, 0x8419}});
    s << "function markall\n" << Methods({{{"159 3", "159 1"}, 0x83C6}});
    s << "function markhigh\n" << Methods({{{"159 7", "159 1"}, 0x83C6}});
    s << "function unmarkall\n" << Methods({{{}, 0x83C7}});
    s << "function stopsounds\n" << Methods({{{}, 0x80A5}});
    s << "function noowner\n" << Methods({{{"138"}, 0x8376}});
    s << "function intowner\n" << Methods({{{"159 4"}, 0x8376}});
    s << "function stub\n" << Methods({{{"159 4"}, 0x8208}});
    return s.str();
  }
  gentity* Spawned(const char* classname, int32_t kind = ET_GENERAL) {
    gentity* e = G_Spawn();
    if (classname) G_SetStringField(&e->classname, classname);
    e->entityState.kind = kind;
    return e;
  }
};

TEST_F(EntityMethodBuiltins, FlagSwitchesReachTheEntityOrThePlayerState) {
  gentity* thing = Spawned("script_origin");
  ASSERT_EQ(RunOnEntity(G_EntityNumber(thing), "flags"), 0u);
  EXPECT_EQ(thing->entityState.stateFlags, 0x400u | 0x10000u | 0x2u);
  ASSERT_EQ(RunOnEntity(G_EntityNumber(thing), "unflags"), 0u);
  EXPECT_EQ(thing->entityState.stateFlags, 0u);

  // A player keeps its entity flags in the player state.
  g_entities[0].isLive = 1;
  ASSERT_EQ(RunOnEntity(0, "flags"), 0u);
  EXPECT_EQ(g_clients[0].playerState.entityFlags, 0x400u | 0x10000u | 0x2u);
  EXPECT_EQ(g_entities[0].entityState.stateFlags, 0u);
  g_clients[0] = {};
}

TEST_F(EntityMethodBuiltins, HidingFromAllClientsAndTheEntitiesCodeOwns) {
  gentity* thing = Spawned("script_model");
  const int32_t n = G_EntityNumber(thing);
  ASSERT_EQ(RunOnEntity(n, "hide"), 0u);
  EXPECT_EQ(thing->hiddenFromClients[0], ~0u);
  EXPECT_EQ(thing->entityState.stateFlags & 0x20u, 0x20u);
  ASSERT_EQ(RunOnEntity(n, "show"), 0u);
  EXPECT_EQ(thing->hiddenFromClients[0], 0u);
  EXPECT_EQ(thing->entityState.stateFlags & 0x20u, 0u);
  thing->entityState.stateFlags |= 0x20000000u;
  EXPECT_EQ(RunOnEntity(n, "hide"), 1u);
  EXPECT_EQ(thing->hiddenFromClients[0], 0u);
}

TEST_F(EntityMethodBuiltins, MethodsOfANamedKindRefuseOtherKinds) {
  struct Case {
    const char* classname;
    int32_t kind;
    const char* function;
    uint32_t errors;
    uint32_t gameFlags;
    uint8_t useTeam;
  } cases[] = {
      {"script_model", ET_GENERAL, "modelflag", 0, 0x100000u, 0},
      {"script_origin", ET_GENERAL, "modelflag", 1, 0, 0},
      {"trigger_damage", ET_GENERAL, "damagetriggerflag", 0, 0x80u, 0},
      {"script_model", ET_GENERAL, "damagetriggerflag", 1, 0, 0},
      {"trigger_use", ET_GENERAL, "teamallies", 0, 0, 2},
      {"trigger_use_touch", ET_GENERAL, "teamallies", 0, 0, 2},
      {"trigger_use", ET_GENERAL, "teammoon", 1, 0, 0},
      {"trigger_damage", ET_GENERAL, "teamallies", 1, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.classname) + " " + c.function);
    gentity* e = Spawned(c.classname, c.kind);
    EXPECT_EQ(RunOnEntity(G_EntityNumber(e), c.function), c.errors);
    EXPECT_EQ(e->gameFlags, c.gameFlags);
    EXPECT_EQ(e->useTeam, c.useTeam);
  }
}

TEST_F(EntityMethodBuiltins, NumberOriginAndDeletion) {
  gentity* thing = Spawned("script_origin");
  const int32_t n = G_EntityNumber(thing);
  const float at[3] = {5, 6, 7};
  G_SetEntityOrigin(thing, at);
  ASSERT_EQ(RunOnEntity(n, "number"), 0u);
  EXPECT_EQ(Level("r"), "int " + std::to_string(n));
  ASSERT_EQ(RunOnEntity(n, "origin"), 0u);
  EXPECT_EQ(Level("r"), "vector (5, 6, 7)");

  // The entity the frame is running and a player are not deleted; others are.
  level.currentEntityNum = n;
  EXPECT_EQ(RunOnEntity(n, "remove"), 1u);
  EXPECT_TRUE(thing->isLive);
  level.currentEntityNum = -1;
  g_entities[0].isLive = 1;
  EXPECT_EQ(RunOnEntity(0, "remove"), 1u);
  EXPECT_TRUE(g_entities[0].isLive);
  EXPECT_EQ(RunOnEntity(n, "remove"), 0u);
  EXPECT_FALSE(thing->isLive);
}

TEST_F(EntityMethodBuiltins, MissileClipFlagAndOtherKinds) {
  gentity* missile = Spawned(nullptr, ET_MISSILE);
  const int32_t n = G_EntityNumber(missile);
  ASSERT_EQ(RunOnEntity(n, "clipon"), 0u);
  EXPECT_EQ(missile->moveClipMask & 0x400u, 0x400u);
  ASSERT_EQ(RunOnEntity(n, "clipoff"), 0u);
  EXPECT_EQ(missile->moveClipMask & 0x400u, 0u);
  EXPECT_EQ(RunOnEntity(n, "cliptwo"), 1u);
  EXPECT_EQ(missile->moveClipMask & 0x400u, 0u);
  gentity* other = Spawned("script_model");
  EXPECT_EQ(RunOnEntity(G_EntityNumber(other), "clipon"), 1u);
  EXPECT_EQ(other->moveClipMask, 0u);
}

TEST_F(EntityMethodBuiltins, MarkGroupsAreSetAndRemovedForAllClients) {
  gentity* thing = Spawned("script_model");
  const int32_t n = G_EntityNumber(thing);
  ASSERT_EQ(RunOnEntity(n, "markall"), 0u);
  EXPECT_GE(G_GetEntityMarkSet(thing), 0);
  EXPECT_EQ(RunOnEntity(n, "markhigh"), 1u);  // values go up to 6
  ASSERT_EQ(RunOnEntity(n, "unmarkall"), 0u);
  EXPECT_EQ(G_GetEntityMarkSet(thing), -1);
}

TEST_F(EntityMethodBuiltins, SoundsOwnersAndRetiredMethods) {
  gentity* thing = Spawned("script_model");
  const int32_t n = G_EntityNumber(thing);
  thing->world.serverFlags = LINKF_NEVER_SENT;
  ASSERT_EQ(RunOnEntity(n, "stopsounds"), 0u);
  EXPECT_EQ(thing->world.serverFlags & LINKF_NEVER_SENT, 0);
  EXPECT_EQ(thing->entityState.events[0].event, EV_STOPSOUNDS);
  gentity* ev = G_SpawnEventEntity(thing->world.origin, EV_SOUND_ALIAS);
  EXPECT_EQ(RunOnEntity(G_EntityNumber(ev), "stopsounds"), 1u);  // event entities have no sounds

  EXPECT_EQ(RunOnEntity(n, "noowner"), 0u);
  EXPECT_EQ(RunOnEntity(n, "intowner"), 1u);
  EXPECT_EQ(RunOnEntity(0, "noowner"), 1u);  // a player's owner is not the script's
  EXPECT_EQ(RunOnEntity(n, "stub"), 1u);
}

}  // namespace
