// Sentient and threat-bias builtins: groups and the bias between them, enemy teams in both
// team modes, the closest seen enemy, making and freeing sentients and what a sentient knows.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>

#include "ai/bots/ai_state.h"
#include "ai/nav/ai_threat.h"
#include "ai/nav/sentient.h"
#include "builtin_call.h"
#include "core/dvar.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_sentients.h"
#include "game/shared/bg_events.h"
#include "mover_world_fixture.h"

namespace {

using builtintest::CallWith;
using builtintest::Ent;
using builtintest::Method;
using movertest::MoverWorld;

// Runs the sentient and threat-bias builtins through CallWith and Method, then compares the
// printed result, the number of script errors and the state left behind. A typical test places
// entities with Actor, gives one of them knowledge of another with Seen, and then calls the
// builtin. The groups, the sentient records and the team mode are globals, so the fixture resets
// records and groups around each test, and tests put level.freeForAll back themselves. Groups are
// named by text in script but stored by index, which Group looks up for direct checks of the bias
// table.
builtintest::CallResult Call(void (*function)(), std::vector<ScrValue> args) {
  return CallWith([&] { function(); }, std::move(args));
}

class SentientBuiltins : public MoverWorld {
 protected:
  void SetUp() override {
    MoverWorld::SetUp();
    // The records are global and limited in number. One left in use by an earlier test would take
    // a slot that NoFreeSentientIsAScriptError counts on filling itself.
    std::memset(static_cast<void*>(g_sentients), 0, sizeof(g_sentients));
    ThreatBias_Init();
    std::memset(static_cast<void*>(&ai_), 0, sizeof(ai_));
    Dvar_DefineBool("xblive_privatematch", true, 0, "");
    // The set is needed besides the definition: TearDown leaves the value false, and a definition
    // repeated later may keep it. While it is false, makeEntitySentient makes nothing and answers
    // 0.
    Dvar_SetBoolByName("xblive_privatematch", true);
  }
  void TearDown() override {
    Dvar_SetBoolByName("xblive_privatematch", false);
    // Entities must let go of their records before these are wiped, or they would keep pointing at
    // blank ones.
    for (gentity& e : g_entities) e.sentientRec = nullptr;
    std::memset(static_cast<void*>(g_sentients), 0, sizeof(g_sentients));
    ThreatBias_Init();
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    MoverWorld::TearDown();
  }

  // A plain entity at the point with a sentient of the team.
  static gentity* Actor(int32_t team, float x, float y, float z) {
    // The allocation result is used unchecked, so a test may hold at most SENTIENT_NON_CLIENT_MAX
    // actors at once. The entity's own pointer to the record is set here, after the attach.
    gentity* e = G_Spawn();
    const float origin[3] = {x, y, z};
    G_SetEntityOrigin(e, origin);
    Sentient* s = Sentient_Alloc(SENTIENT_NON_CLIENT);
    Sentient_Attach(s, e, team);
    e->sentientRec = s;
    return e;
  }

  // Gives self an AI state in which it last noticed the other at the time.
  void Seen(gentity* self, const gentity* other, int32_t time, bool visible, float x) {
    // All observers share the one ai_, so a test should give knowledge to a single self. The slot
    // is chosen by the other's sentient index, which means both entities need a sentient. Only x
    // of the last known position is written; y and z stay zero from SetUp.
    self->sentientRec->ai = &ai_;
    SentientInfo& info = ai_.head.sentientInfo[Sentient_GetIndex(other->sentientRec)];
    info.lastNoticeTime = time;
    info.visible = visible ? 1 : 0;
    info.lastKnownPos[0] = x;
  }

  // Groups are looked up by string id, so the text goes through the script string table first.
  static int32_t Group(const char* name) { return AI_FindThreatBiasGroup(static_cast<int32_t>(ScrStr_FromText(name, 0))); }

  AIState ai_;
};

TEST_F(SentientBuiltins, ThreatBiasGroupsAndTheirBiases) {
  EXPECT_EQ(Call(GScr_Function0FB, {SvString("snipers")}).value, "int 0");
  EXPECT_EQ(Call(GScr_Function0FA, {SvString("snipers")}).errors, 0u);
  EXPECT_EQ(Call(GScr_Function0FA, {SvString("snipers")}).errors, 0u);  // exists already: no second group
  EXPECT_EQ(Call(GScr_Function0FA, {SvString("rushers")}).errors, 0u);
  // Two groups were created, and the one at index 0 that ThreatBias_Init leaves makes three. The
  // repeated create added nothing.
  EXPECT_EQ(g_threatBiasGroups.count, 3);
  EXPECT_EQ(Call(GScr_Function0FB, {SvString("snipers")}).value, "int 1");

  EXPECT_EQ(Call(GScr_Function0FD, {SvString("snipers"), SvString("rushers"), SvInt(250)}).errors, 0u);
  EXPECT_EQ(Call(GScr_Function0FC, {SvString("snipers"), SvString("rushers")}).value, "int 250");
  // A bias has a direction: setting snipers towards rushers leaves the opposite entry at zero.
  EXPECT_EQ(Call(GScr_Function0FC, {SvString("rushers"), SvString("snipers")}).value, "int 0");

  EXPECT_EQ(Call(GScr_Function0FE, {SvString("rushers"), SvInt(-40)}).errors, 0u);
  // The fill covers the whole row, including the group's bias towards itself and columns whose
  // group does not exist yet.
  for (int32_t b = 0; b < THREAT_BIAS_GROUP_MAX; ++b) ASSERT_EQ(g_threatBiasGroups.biases[Group("rushers")][b], -40);

  // Group b ignores group a, not the other way round.
  EXPECT_EQ(Call(GScr_Function0FF, {SvString("snipers"), SvString("rushers")}).errors, 0u);
  EXPECT_EQ(ThreatBias_Get(Group("snipers"), Group("rushers")), ThreatBiasIgnore);
  // Still the -40 from the fill of the rushers' row, while the 250 in the snipers' row has been
  // replaced by the ignore value.
  EXPECT_EQ(ThreatBias_Get(Group("rushers"), Group("snipers")), -40);
}

TEST_F(SentientBuiltins, MisuseOfTheGroupFunctionsIsAScriptErrorAndChangesNothing) {
  // With one real group present, the cases naming an unknown group fail because of that name alone
  // and not because the table is empty.
  Call(GScr_Function0FA, {SvString("snipers")});
  struct Case {
    const char* what;
    void (*function)();
    std::vector<ScrValue> args;
  };
  const Case cases[] = {
      {"create without a name", GScr_Function0FA, {}},
      {"exists with two names", GScr_Function0FB, {SvString("a"), SvString("b")}},
      {"get of an unknown group", GScr_Function0FC, {SvString("snipers"), SvString("nobody")}},
      {"set without a value", GScr_Function0FD, {SvString("snipers"), SvString("snipers")}},
      {"set of an unknown group", GScr_Function0FD, {SvString("nobody"), SvString("snipers"), SvInt(3)}},
      {"against all of an unknown group", GScr_Function0FE, {SvString("nobody"), SvInt(3)}},
      {"ignore-me with one group", GScr_Function0FF, {SvString("snipers")}},
      {"enemy team with one team", GScr_Function100, {SvString("axis")}},
  };
  // A copy by value, taken after the valid create, so the byte comparison at the end covers the
  // names' count and every bias at once.
  const ThreatBiasGroups before = g_threatBiasGroups;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // The exact number of errors is left open; one misuse may raise more than one.
    EXPECT_GE(Call(c.function, c.args).errors, 1u);
  }
  EXPECT_EQ(std::memcmp(&before, &g_threatBiasGroups, sizeof(before)), 0);
}

TEST_F(SentientBuiltins, SeventeenthGroupIsIgnoredSilently) {
  char name[16];
  // Index 0 is taken from the start, so of the twenty distinct names group0 to group14 fill the
  // remaining fifteen places and group15 is the first one dropped. No error tells the script; it
  // can only ask whether the group exists.
  for (int32_t i = 0; i < 20; ++i) {
    std::snprintf(name, sizeof(name), "group%d", i);
    EXPECT_EQ(Call(GScr_Function0FA, {SvString(name)}).errors, 0u);
  }
  EXPECT_EQ(g_threatBiasGroups.count, THREAT_BIAS_GROUP_MAX);
  EXPECT_EQ(Call(GScr_Function0FB, {SvString("group14")}).value, "int 1");
  EXPECT_EQ(Call(GScr_Function0FB, {SvString("group15")}).value, "int 0");
}

TEST_F(SentientBuiltins, EnemyTeamsInBothTeamModes) {
  struct Case {
    int32_t freeForAll;
    const char* a;
    const char* b;
    const char* answer;
  };
  // With teams, axis and allies are enemies of each other, a spectator has none and free is
  // hostile to axis. In free-for-all even the own team and a spectator's targets count, but dead
  // still does not.
  const Case cases[] = {
      {0, "axis", "allies", "int 1"},       {0, "allies", "axis", "int 1"},  {0, "axis", "axis", "int 0"},
      {0, "spectator", "axis", "int 0"},    {0, "axis", "spectator", "int 0"}, {0, "free", "axis", "int 1"},
      {0, "dead", "axis", "int 0"},         {1, "axis", "axis", "int 1"},    {1, "spectator", "allies", "int 1"},
      {1, "allies", "dead", "int 0"},
  };
  ScrStr_FromText("dead", 0);
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.a) + " " + c.b + (c.freeForAll ? " ffa" : ""));
    level.freeForAll = c.freeForAll;
    EXPECT_EQ(Call(GScr_Function100, {SvString(c.a), SvString(c.b)}).value, c.answer);
  }
  level.freeForAll = 0;
  EXPECT_EQ(G_GetEnemyTeamMask(3), 0);
  // The mask has one bit per team number: team 1 gets 1 << 2 = 4, team 2 gets 1 << 1 = 2. Team 3
  // has no enemies and team 0 has every bit set.
  EXPECT_EQ(G_GetEnemyTeamMask(1), 4);
  EXPECT_EQ(G_GetEnemyTeamMask(2), 2);
  EXPECT_EQ(G_GetEnemyTeamMask(0), -1);
}

TEST_F(SentientBuiltins, ClosestEnemySeenCountsOnlyEnemiesSeenAndNotIgnored) {
  // Results are squared distances from self: near gives 100 * 100 = 10000, far 90000 and friendly
  // 100. The friendly is closest, so a missing team check would show at once.
  gentity* self = Actor(1, 0, 0, 0);
  gentity* near = Actor(2, 100, 0, 0);
  gentity* far = Actor(2, 300, 0, 0);
  gentity* friendly = Actor(1, 10, 0, 0);
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {}).value, "float 100000000");  // nothing seen

  // The times matter for the window check further down: at level time 5000 far was noticed 1000 ms
  // ago and near 100 ms ago, so half a second admits near only. From x 300 that is 200 * 200 =
  // 40000.
  Seen(self, far, 4000, true, 0);
  Seen(self, friendly, 4900, true, 0);
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {}).value, "float 90000");
  Seen(self, near, 4900, true, 0);
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {}).value, "float 10000");
  // Seen within the last half second: only the near one (level time 5000).
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {SvVector(300, 0, 0), SvFloat(0.5f)}).value, "float 40000");
  // From a given point without a window.
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {SvVector(300, 0, 0)}).value, "float 0");

  near->sentientRec->bIgnoreMe = 1;
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {}).value, "float 90000");
  near->sentientRec->bIgnoreMe = 0;
  // This bit takes far out of the count, which leaves near as the only candidate for the group
  // check.
  far->entityState.stateFlags |= 0x4;
  // Self was never given a group and stays in group 0, hence column 0 of the ghosts' row below.
  Call(GScr_Function0FA, {SvString("ghosts")});
  EXPECT_EQ(Method(setThreatBiasGroup, near, {SvString("ghosts")}).errors, 0u);
  // The ghosts' bias against self's group says ignore: nobody counts.
  g_threatBiasGroups.biases[Group("ghosts")][0] = ThreatBiasIgnore;
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {}).value, "float 100000000");

  // A spectator has no enemies and gets no value; in free-for-all everyone is one.
  gentity* spectator = Actor(3, 0, 0, 0);
  EXPECT_EQ(Method(getClosestEnemySqDist, spectator, {}).value, "none");
  level.freeForAll = 1;
  // Far counts again, yet the friendly noticed earlier wins with 10 * 10 = 100 now that its team
  // no longer matters.
  far->entityState.stateFlags &= ~0x4u;
  EXPECT_EQ(Method(getClosestEnemySqDist, self, {}).value, "float 100");  // the friendly at 10
  level.freeForAll = 0;

  gentity* plain = G_Spawn();
  EXPECT_EQ(Method(getClosestEnemySqDist, plain, {}).errors, 1u);
}

TEST_F(SentientBuiltins, GroupOfASentient) {
  gentity* e = Actor(1, 0, 0, 0);
  Call(GScr_Function0FA, {SvString("snipers")});
  EXPECT_EQ(Method(getThreatBiasGroup, e, {}).value, "string ''");
  EXPECT_EQ(Method(setThreatBiasGroup, e, {SvString("snipers")}).errors, 0u);
  EXPECT_EQ(Method(getThreatBiasGroup, e, {}).value, "string 'snipers'");
  EXPECT_EQ(Method(setThreatBiasGroup, e, {SvString("nobody")}).errors, 1u);
  // A failed set keeps the earlier group. Called with no argument, as next, it puts the sentient
  // back into group 0 without an error.
  EXPECT_EQ(e->sentientRec->iThreatBiasGroupIndex, Group("snipers"));
  EXPECT_EQ(Method(setThreatBiasGroup, e, {}).errors, 0u);
  EXPECT_EQ(e->sentientRec->iThreatBiasGroupIndex, 0);
  gentity* plain = G_Spawn();
  EXPECT_EQ(Method(getThreatBiasGroup, plain, {}).errors, 1u);
  // The error is raised even though this entity has a valid sentient.
  EXPECT_EQ(Method(raiseSentientError, e, {}).errors, 1u);
}

TEST_F(SentientBuiltins, MakeAndFreeEntitySentient) {
  gentity* crate = G_Spawn();
  EXPECT_EQ(Method(makeEntitySentient, crate, {SvString("axis")}).value, "int 1");
  ASSERT_NE(crate->sentientRec, nullptr);
  EXPECT_EQ(crate->sentientRec->ent, crate);
  EXPECT_EQ(crate->sentientRec->eTeam, 1);
  EXPECT_EQ(crate->sentientRec->flags & SENTIENT_FLAG_EXPENDABLE, 0);
  // A second call only updates the expendable bit.
  Sentient* s = crate->sentientRec;
  EXPECT_EQ(Method(makeEntitySentient, crate, {SvString("allies"), SvInt(1)}).value, "int 1");
  EXPECT_EQ(crate->sentientRec, s);
  // The team given in the second call is not applied: still axis, which is 1.
  EXPECT_EQ(s->eTeam, 1);
  EXPECT_EQ(s->flags & SENTIENT_FLAG_EXPENDABLE, SENTIENT_FLAG_EXPENDABLE);

  EXPECT_EQ(Method(freeEntitySentient, crate, {}).errors, 0u);
  EXPECT_EQ(crate->sentientRec, nullptr);
  // The pointer saved earlier lets the test see that the record itself was released, not just
  // detached from the entity.
  EXPECT_EQ(s->inUse, 0);

  gentity* player = &g_entities[0];
  // Having a client is what makes both builtins refuse this entity.
  player->gameClient = &g_clients[0];
  EXPECT_EQ(Method(makeEntitySentient, player, {SvString("axis")}).errors, 1u);
  EXPECT_EQ(Method(freeEntitySentient, player, {}).errors, 1u);
  EXPECT_EQ(Method(makeEntitySentient, crate, {SvString("nobody")}).errors, 1u);
  EXPECT_EQ(crate->sentientRec, nullptr);

  // Without bots or agents nothing is made.
  Dvar_SetBoolByName("xblive_privatematch", false);
  EXPECT_EQ(Method(makeEntitySentient, crate, {SvString("axis")}).value, "int 0");
  EXPECT_EQ(crate->sentientRec, nullptr);
}

TEST_F(SentientBuiltins, NoFreeSentientIsAScriptError) {
  // Uses up every non-client record, so the next request finds none. The crate must then be left
  // without a sentient.
  for (int32_t i = 0; i < SENTIENT_NON_CLIENT_MAX; ++i) Actor(1, 0, 0, 0);
  gentity* crate = G_Spawn();
  EXPECT_EQ(Method(makeEntitySentient, crate, {SvString("axis")}).errors, 1u);
  EXPECT_EQ(crate->sentientRec, nullptr);
}

TEST_F(SentientBuiltins, WhatASentientKnowsOfAnother) {
  gentity* self = Actor(1, 0, 0, 0);
  gentity* other = Actor(2, 500, 0, 0);
  gentity* plain = G_Spawn();
  const float at[3] = {40, 0, 0};
  G_SetEntityOrigin(plain, at);
  EXPECT_EQ(Method(lastKnownTime, self, {Ent(other)}).value, "int 0");
  // An entity without a sentient is accepted as the target and counts as never noticed; its
  // position is its present origin. As the caller it is an error, checked last.
  EXPECT_EQ(Method(lastKnownTime, self, {Ent(plain)}).value, "int 0");
  EXPECT_EQ(Method(lastKnownPos, self, {Ent(plain)}).value, "vector (40, 0, 0)");

  // The remembered x of 320 differs from the real 500, so the answer shows which of the two was
  // used.
  Seen(self, other, 4200, false, 320.0f);
  EXPECT_EQ(Method(lastKnownTime, self, {Ent(other)}).value, "int 4200");
  EXPECT_EQ(Method(lastKnownPos, self, {Ent(other)}).value, "vector (320, 0, 0)");
  // In view now: the true origin.
  Seen(self, other, 4200, true, 320.0f);
  EXPECT_EQ(Method(lastKnownPos, self, {Ent(other)}).value, "vector (500, 0, 0)");
  EXPECT_EQ(Method(lastKnownTime, plain, {Ent(other)}).errors, 1u);
}

TEST_F(SentientBuiltins, IgnoreFoliageSighting) {
  gentity* e = Actor(1, 0, 0, 0);
  EXPECT_EQ(Method(setIgnoreFoliageSightingMe, e, {SvInt(1)}).errors, 0u);
  EXPECT_EQ(e->sentientRec->flags & SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING, SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING);
  EXPECT_EQ(Method(setIgnoreFoliageSightingMe, e, {SvInt(0)}).errors, 0u);
  EXPECT_EQ(e->sentientRec->flags & SENTIENT_FLAG_IGNORE_FOLIAGE_SIGHTING, 0);
  // The argument is required; leaving it out does not mean off.
  EXPECT_EQ(Method(setIgnoreFoliageSightingMe, e, {}).errors, 1u);
}

}  // namespace
