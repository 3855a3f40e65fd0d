// Announcer dialog for a team and the global counters, called as the scripts call them: which
// players get the line, the refused arguments, and the counter answers without a back end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "builtin_call.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/world/g_actor_sounds.h"
#include "mover_world_fixture.h"
#include "script/scr_variable.h"

namespace {

using builtintest::CallWith;
using builtintest::Ent;
using movertest::MoverWorld;

// The dialog and counter builtins are called with hand-made script values, against four players:
// one allied, two axis and one spectator. A dialog line goes into the sound queue of each client
// that should hear it, and Hearing reads the queues back as client numbers. The functions put into
// g_actorSoundCalls answer for the engine, and any sound really started is recorded in g_started.
// Queues, hooks and records are globals, so the fixture clears them for every test.
std::vector<std::string> g_started;  // "client: text"
void RecordStart(int32_t clientNum, const char* text) { g_started.push_back(std::to_string(clientNum) + ": " + text); }
void NoCallback(gentity*, int32_t, const float*) {}
// Together with NotBot this makes each player count as an active human, so only team and
// exclusions decide who hears a line.
bool Active(int32_t) { return true; }
bool NotBot(int32_t) { return false; }

builtintest::CallResult Call(void (*function)(), std::vector<ScrValue> args) {
  return CallWith([&] { function(); }, std::move(args));
}

class TeamDialog : public MoverWorld {
 protected:
  void SetUp() override {
    MoverWorld::SetUp();
    G_ClearActorSoundQueues();
    g_started.clear();
    g_actorSoundCalls = {RecordStart, NoCallback, Active, NotBot};
    const float feet[3] = {0.0f, 0.0f, 0.0f};
    // Client i + 1 gets entry i: client 1 is allied, 2 and 4 are axis and 3 is the spectator.
    // Client 0 is left out.
    const int32_t teams[] = {TEAM_ALLIES, TEAM_AXIS, TEAM_SPECTATOR, TEAM_AXIS};
    for (int32_t i = 0; i < 4; ++i) {
      Player(i + 1, feet);
      g_clients[i + 1].session.netInfo.team = teams[i];
    }
  }
  void TearDown() override {
    G_ResetActorSoundCalls();
    G_ClearActorSoundQueues();
    // The arrays made by Excluding live in the script runtime, which is shut down while the world
    // and its entities are still there.
    Scr_ShutdownRuntime();
    MoverWorld::TearDown();
  }
  // The clients with a line queued.
  static std::vector<int32_t> Hearing() {
    // Filled in ascending order, so the expected lists must be written in that order too.
    std::vector<int32_t> out;
    for (int32_t n = 0; n < 18; ++n)
      if (g_actorSoundQueues[n].count) out.push_back(n);
    return out;
  }
  static ScrValue Excluding(const gentity* e) {
    // The builtin takes its exclusions as a script array, so the entity is wrapped in one with a
    // single element at index 0.
    const ScrVariableId array = Scr_AllocArray();
    Scr_SetChildValue(Scr_PoolOf(array), Scr_AddArrayIndexLast(array, 0), Ent(e));
    return Scr_MakeObject(array);
  }
};

// The aliases name "null": silent lines, queued without a sound to start, so no alias lookup
// is needed to see who gets them.
TEST_F(TeamDialog, EachPlayingTeamMemberGetsTheLineUnlessLeftOut) {
  struct Case {
    const char* name;
    std::vector<ScrValue> extra;  // team, group, exclusions
    std::vector<int32_t> hearing;
  };
  std::vector<Case> cases;
  cases.push_back({"everyone but the spectator", {}, {1, 2, 4}});
  cases.push_back({"axis only", {SvString("axis")}, {2, 4}});
  cases.push_back({"axis but one", {SvString("axis"), SvString("status"), Excluding(&g_entities[4])}, {2}});
  // Arguments go by position: team and group are passed as undefined so that the exclusions can
  // still be given. An undefined team means both playing teams.
  cases.push_back({"no team, one left out", {Scr_MakeUndefined(), Scr_MakeUndefined(), Excluding(&g_entities[2])}, {1, 4}});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // The queues keep their lines between calls; without this a case would also count the
    // listeners of the one before.
    G_ClearActorSoundQueues();
    std::vector<ScrValue> args = {SvString("null_allies"), SvString("null_axis"), SvString("said"), SvFloat(0.5f)};
    for (ScrValue& v : c.extra) args.push_back(v);
    EXPECT_EQ(Call(GScr_PlayTeamDialog, std::move(args)).errors, 0u);
    EXPECT_EQ(Hearing(), c.hearing);
  }
  // The 0.5 is in seconds and is stored as 500 milliseconds. Client 1 hears the last case, which
  // leaves out only client 2.
  EXPECT_EQ(g_actorSoundQueues[1].entries[g_actorSoundQueues[1].head].duration, 500);
  EXPECT_TRUE(g_started.empty());
}

TEST_F(TeamDialog, NullNotifiesDoNothingAndUnknownAliasesOrTeamsAreErrors) {
  struct Case {
    const char* name;
    std::vector<ScrValue> args;
    uint32_t errors;
  };
  std::vector<Case> cases;
  cases.push_back({"null notify", {SvString("null"), SvString("null"), SvString("null"), SvFloat(0.0f)}, 0});
  // One bad alias fails the whole call: the axis alias is fine, yet no axis player gets a line
  // either.
  cases.push_back({"unknown alias", {SvString("vo_missing"), SvString("null"), SvString("said"), SvFloat(0.0f)}, 1});
  // The team name must be a playing team; another name is an error and does not fall back to
  // everyone.
  cases.push_back({"bad team", {SvString("null"), SvString("null"), SvString("said"), SvFloat(0.0f), SvString("free")}, 1});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Call(GScr_PlayTeamDialog, std::move(c.args)).errors, c.errors);
    EXPECT_TRUE(Hearing().empty());
  }
}

TEST_F(TeamDialog, CountersOffTheBackEndAnswerEmptyAndTakeNoAmount) {
  EXPECT_EQ(Call(GScr_GetGlobalCounter, {SvString("kills")}).value, "string ''");
  // Neither a positive nor a negative amount raises a script error here, so scripts can count
  // without first asking whether a back end is there.
  EXPECT_EQ(Call(GScr_IncrementGlobalCounter, {SvString("kills"), SvInt(5)}).errors, 0u);
  EXPECT_EQ(Call(GScr_IncrementGlobalCounter, {SvString("kills"), SvInt(-5)}).errors, 0u);
}

}  // namespace
