// The stance and sprint buttons, and the traversal step: ladders, jumps and their timing.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "../common/error_trap.h"
#include "ai/bots/bot_goal.h"
#include "ai/bots/bot_move_helpers.h"
#include "ai/bots/bot_path_request.h"
#include "ai/nav/ai_path.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_bots/bot_fixture.h"
#include "ai_bots/bot_weapon_table.h"
#include "ai_nav/path_data_builder.h"
#include "ai_nav/walk_trace_stub.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_random.h"

namespace {

// Drives the bots' stance, sprint, slide and traversal steps one call at a time and checks the
// button bits and brain fields they leave behind. The fixture swaps in stub traces and a notice
// recorder, builds a path graph from text and sets up client 1 as the bot. A test then writes
// brain, player and path state by hand, calls one function with a UserCmd and reads the result.
// Time passes only when a test moves level.time. The graph must be started before a path is
// requested, and looped cases reset the bot between rounds because they share one AI slot.
bool OpenTrace(const float*, const float*, const Bounds*, int32_t) { return false; }

// Record is a free function and cannot reach the fixture, so the list is a function static. It
// outlives each test, which is why SetUp empties it.
std::vector<std::string>& Notices() {
  static std::vector<std::string> n;
  return n;
}
void Record(gentity* ent, const char* name) { Notices().push_back(std::to_string(G_EntityNumber(ent)) + " " + name); }

constexpr uint32_t kSprint = 0x2, kProne = 0x100, kCrouch = 0x200, kJump = 0x400;
// These are bits of the brain's botFlags, while the constants above are UserCmd button bits. The
// values overlap: kDisableCrouch is 0x100, the same as kProne, and kDisableProne is 0x200, the
// same as kCrouch, so the two sets must not be mixed.
constexpr uint32_t kForceSprint = 1u << 4, kDisableStand = 1u << 7, kDisableCrouch = 1u << 8,
                   kDisableProne = 1u << 9;

// A straight corridor 0 -> 1 -> 2; node 3 is a cover-crouch node the goal may sit on.
constexpr const char* kCorridor = R"(
  node 1 0 0 0
  node 1 400 0 0
  node 1 800 0 0
  node 3 800 0 0
  link2 0 1
  link2 1 2
)";

class BotButtons : public BotFixture {
 protected:
  void SetUp() override {
    BotFixture::SetUp();
    PathNode_SetTraceFunction(OpenTrace);
    AI_SetWalkTraceFunction(FloorAndWalls);
    Walls().clear();
    Bot_SetNotifyFunction(Record);
    Notices().clear();
    weapons_ = std::make_unique<BotWeaponTable>();
    rifle_ = weapons_->Add(BotWeapon{});
    BotWeapon shield;
    shield.type = WEAPTYPE_RIOTSHIELD;
    shield_ = weapons_->Add(shield);
  }
  // The hooks are taken out again because they are set globally and would otherwise stay in place
  // for later tests. The level's path data is shut down while the builder that started it still
  // exists; only then is the builder freed.
  void TearDown() override {
    Bot_SetNotifyFunction(nullptr);
    AI_SetWalkTraceFunction(nullptr);
    PathNode_SetTraceFunction(nullptr);
    PathNode_LevelShutdown();
    graph_.reset();
    weapons_.reset();
    BotFixture::TearDown();
  }
  void Graph(const char* text) {
    graph_ = std::make_unique<PathDataBuilder>(text);
    graph_->StartLevel();
  }
  // Client number 1 is also the index into g_botClientAI and the number that starts each recorded
  // notice. The parameters are written by position, so an index here must follow the tuning table
  // if its order changes.
  AIState* Bot(const float* at) {
    Client(1, 1, CLIENT_BOT, at);
    AIState* ai = &g_botClientAI[1];
    float* v = ai->profile.params.values;
    v[27] = 16.0f;     // "goalRadius"
    v[25] = 100000.0f;  // "sprintDistance": no long stretch counts
    v[34] = 1000.0f;   // "minCrouchTime"
    v[35] = 2000.0f;   // "maxCrouchTime"
    // ENTITY_COUNT - 2 as ground entity stands for a bot on the ground; the climb tests use
    // ENTITY_COUNT - 1 for one in the air.
    ai->brain.ps->groundEntity = ENTITY_COUNT - 2;
    return ai;
  }
  bool PathTo(AIState* ai, int32_t node) {
    float goal[3];
    PathNode_GetOrigin(graph_->Node(node), goal);
    // This global is cleared by hand so that a value left by an earlier request cannot affect this
    // one; looped cases ask for several paths at the same level.time.
    fullPathSearchDone = false;
    return Bot_PathToPoint(ai, goal, &ai->head.path, 0.0f);
  }
  // Called at the end of each looped case. Bot() sets only a few fields, so overrides, flags,
  // timers and the path of one case would otherwise reach the next.
  void Reset() {
    Bot_ClearClientAIArea(1);
    Sentient_InitAll();
  }

  // Stays null in tests that never call Graph; those must not call PathTo, which looks its node up
  // here.
  std::unique_ptr<PathDataBuilder> graph_;
  std::unique_ptr<BotWeaponTable> weapons_;
  uint32_t rifle_ = 0, shield_ = 0;
};

TEST_F(BotButtons, TheStanceMaskFollowsPathGoalDiveAndScript) {
  Graph(kCorridor);
  const float start[3] = {0, 0, 0}, atGoal[3] = {800, 0, 0};
  // In the mask, 1 is standing, 2 crouching and 4 prone, and the button follows the highest stance
  // still allowed. Reloading takes standing out of 7, leaving 6, which presses crouch; disabling
  // standing and crouching leaves 4, which presses prone. A mask that allows standing presses
  // neither button.
  struct Case {
    const char* what;
    bool atGoal;
    bool goalNode;
    int32_t style;
    bool reloading;
    bool diving;
    uint8_t override_;
    uint32_t flags;
    bool shield;
    uint8_t mask;
    uint32_t buttons;
  } cases[] = {
      {"walking the path: any stance, standing", false, false, BOT_PATH_DEFAULT, false, false, 7, 0, false, 7, 0},
      {"reloading on the way: no standing", false, false, BOT_PATH_DEFAULT, true, false, 7, 0, false, 6, kCrouch},
      {"reloading on a beeline: stands", false, false, BOT_PATH_BEELINE, true, false, 7, 0, false, 7, 0},
      {"reloading on a scripted path: stands", false, false, BOT_PATH_SCRIPTED, true, false, 7, 0, false, 7, 0},
      {"a dive: prone only", false, false, BOT_PATH_DEFAULT, false, true, 7, 0, false, 4, kProne},
      {"still at a goal on a cover-crouch node", true, true, BOT_PATH_DEFAULT, false, false, 7, 0, false, 2, kCrouch},
      {"still at a goal without a node: crouch or prone", true, false, BOT_PATH_DEFAULT, false, false, 7, 0, false, 6,
       kCrouch},
      {"script forces crouch", false, false, BOT_PATH_DEFAULT, false, false, 2, 0, false, 2, kCrouch},
      {"script forces prone", false, false, BOT_PATH_DEFAULT, false, false, 4, 0, false, 4, kProne},
      {"script forces stand over a dive", false, false, BOT_PATH_DEFAULT, false, true, 1, 0, false, 1, 0},
      {"stand disabled", false, false, BOT_PATH_DEFAULT, false, false, 7, kDisableStand, false, 6, kCrouch},
      {"stand and crouch disabled", false, false, BOT_PATH_DEFAULT, false, false, 7, kDisableStand | kDisableCrouch,
       false, 4, kProne},
      {"every stance disabled but a shield in hand", false, false, BOT_PATH_DEFAULT, false, false, 7,
       kDisableStand | kDisableCrouch | kDisableProne, true, 2, kCrouch},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = Bot(c.atGoal ? atGoal : start);
    BotBrain& b = ai->brain;
    PlayerState* ps = b.ps;
    BotWeaponTable::Give(ps, c.shield ? shield_ : rifle_, 30, 60);
    ps->currentWeapon = c.shield ? shield_ : rifle_;
    if (c.atGoal) {
      // The path ends at the goal the bot already stands on.
      ai->head.entity->world.origin[0] = 780.0f;
      PathNode_GetOrigin(graph_->Node(2), b.goal.position);
      b.goal.radius = 64.0f;
      b.goal.priority = BOT_GOAL_GUARD;
      b.goal.node = c.goalNode ? graph_->Node(3) : nullptr;
    }
    // For the goal cases the path is requested from x 780, inside the 64-unit goal radius but 20
    // units short of node 2. The bot is then put on the node at 800, so it has a path and is also
    // at its goal when the stance is chosen.
    ASSERT_TRUE(PathTo(ai, 2));
    if (c.atGoal) ai->head.entity->world.origin[0] = 800.0f;
    b.pathStyle = c.style;
    if (c.reloading) ps->weaponHands[0].state = WS_RELOAD;
    if (c.diving) b.diveUntil = level.time + 500;
    b.stanceOverride = c.override_;
    b.botFlags = c.flags;
    UserCmd cmd{};
    cmd.buttonBits = kProne;  // whatever was left over is replaced
    Bot_ChooseStance(ai, &cmd);
    EXPECT_EQ(b.stanceBits, c.mask);
    EXPECT_EQ(cmd.buttonBits & (kProne | kCrouch), c.buttons);
    Reset();
  }
}

TEST_F(BotButtons, AnEmptyStanceMaskIsADropError) {
  struct Case {
    uint8_t override_;
    // Each row leaves no bit over: 7 without 1, 2 and 4 is 0, and a forced crouch or prone whose
    // own stance is disabled is 0 as well.
    uint32_t flags;
  } cases[] = {{7, kDisableStand | kDisableCrouch | kDisableProne}, {2, kDisableCrouch}, {4, kDisableProne}};
  for (const Case& c : cases) {
    const float start[3] = {0, 0, 0};
    AIState* ai = Bot(start);
    ai->brain.stanceOverride = c.override_;
    ai->brain.botFlags = c.flags;
    // A known value set beforehand, so the check after the error can tell that the mask was not
    // written before the unwind.
    ai->brain.stanceBits = 7;
    UserCmd cmd{};
    EXPECT_TRUE(QzTest_Unwound([&] { Bot_ChooseStance(ai, &cmd); })) << int(c.override_);
    EXPECT_EQ(std::string(Com_GetErrorMessage()), "All stances disallowed for bot");
    EXPECT_EQ(ai->brain.stanceBits, 7);  // nothing chosen
    // Without this the message of one round would still be there in the next and could satisfy its
    // check.
    Com_ResetErrorStateForTest();
    Reset();
  }
}

TEST_F(BotButtons, TheCrouchPeriodIsRolledFromTheTuningAndRenewedWhileTheWishLasts) {
  Graph(kCorridor);
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(start);
  ASSERT_TRUE(PathTo(ai, 2));
  BotBrain& b = ai->brain;
  b.ps->weaponHands[0].state = WS_RELOAD;
  // The seed makes the roll repeatable, but the bounds below hold for any roll between the 1000
  // and 2000 ms set in Bot().
  G_SeedRandom(3);
  UserCmd cmd{};
  Bot_ChooseStance(ai, &cmd);
  const int32_t until = b.crouchUntil;
  EXPECT_GE(until - level.time, 1000);
  EXPECT_LT(until - level.time, 2000);
  // The reload ends: the period runs out and the bot stands again.
  b.ps->weaponHands[0].state = WS_IDLE;
  // Exactly at the end time the period already counts as over: the mask is back to 7 and
  // crouchUntil keeps its old value.
  level.time = until;
  Bot_ChooseStance(ai, &cmd);
  EXPECT_EQ(b.stanceBits, 7);
  EXPECT_EQ(b.crouchUntil, until);
  // A new wish within 750 ms of the end does not start a new period at once.
  b.ps->weaponHands[0].state = WS_RELOAD;
  level.time = until + 500;
  Bot_ChooseStance(ai, &cmd);
  EXPECT_EQ(b.crouchUntil, until);
  // 800 ms after the end is past the 750 ms pause, so the wish that was held back at 500 ms now
  // rolls a new period, and the mask loses its standing bit, 7 to 6.
  level.time = until + 800;
  Bot_ChooseStance(ai, &cmd);
  EXPECT_GT(b.crouchUntil, level.time);
  EXPECT_EQ(b.stanceBits, 6);
}

TEST_F(BotButtons, SprintRulesInOrder) {
  Graph(kCorridor);
  const float start[3] = {0, 0, 0};
  struct Case {
    const char* what;
    bool path;
    uint32_t flags;
    uint8_t override_;
    uint32_t moveFlags;
    bool reloading, sprintReload;
    float sprintDistance;
    bool sprint;
  } cases[] = {
      {"forced", true, kForceSprint, 7, 0, false, false, 1e5f, true},
      {"forced, but no path", false, kForceSprint, 7, 0, false, false, 1e5f, false},
      {"forced, but script keeps it crouched", true, kForceSprint, 2, 0, false, false, 1e5f, false},
      {"forced, but sprinting is blocked", true, kForceSprint, 7, MOVEF_NO_SPRINT, false, false, 1e5f, false},
      {"forced, but reloading", true, kForceSprint, 7, 0, true, false, 1e5f, false},
      {"forced and reloading with the perk", true, kForceSprint, 7, 0, true, true, 1e5f, true},
      {"a long straight stretch ahead", true, 0, 7, 0, false, false, 1.0f, true},
      {"no long stretch", true, 0, 7, 0, false, false, 1e5f, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    AIState* ai = Bot(start);
    BotBrain& b = ai->brain;
    if (c.path) {
      ASSERT_TRUE(PathTo(ai, 2));
    }
    b.botFlags = c.flags;
    b.stanceOverride = c.override_;
    b.ps->moveFlags = c.moveFlags;
    if (c.reloading) b.ps->weaponHands[0].state = WS_RELOAD;
    // The perks are bits spread over 32-bit words: the shift by 5 picks the word and the low five
    // bits pick the bit, so a perk numbered 37 would be bit 5 of word 1.
    if (c.sprintReload) b.ps->perks[PERKBIT_SPRINTRELOAD >> 5] |= 1u << (PERKBIT_SPRINTRELOAD & 31);
    ai->profile.params.values[25] = c.sprintDistance;
    // The same in every row, so the last two rows differ in sprintDistance alone: a limit of 1 is
    // met on this corridor, one of 100000 is not.
    ai->head.path.lookDist = 200.0f;
    UserCmd cmd{};
    Bot_ChooseSprint(ai, &cmd);
    EXPECT_EQ((cmd.buttonBits & kSprint) != 0, c.sprint);
    Reset();
  }
}

TEST_F(BotButtons, ASlideRequestCrouchesAndSlidesUntilItsTime) {
  const float start[3] = {0, 0, 0};
  AIState* ai = Bot(start);
  UserCmd cmd{};
  cmd.buttonBits = kProne;
  EXPECT_FALSE(Bot_ApplySlide(ai, &cmd));
  EXPECT_EQ(cmd.buttonBits, kProne);
  ai->brain.ps->moveFlags = MOVEF_SLIDE;  // already sliding
  EXPECT_TRUE(Bot_ApplySlide(ai, &cmd));
  // Compares the whole field, so it also proves that the leftover prone button was dropped, not
  // merely joined by the slide's buttons.
  EXPECT_EQ(cmd.buttonBits, kCrouch | 0x20000000u);
}

// 0 -> 1 (ladder bottom) -> 2 (ladder top) -> 3, and 4 -> 5 (step up) -> 6 -> 7.
constexpr const char* kClimbs = R"(
  node 1 0 0 0
  node 17 100 0 0 animscript=ladder_up_200
  node 18 100 0 200
  node 1 300 0 200
  node 1 0 1000 0
  node 17 100 1000 0 animscript=stepup_24
  node 18 140 1000 24
  node 1 300 1000 24
  link2 0 1
  link 1 2
  link2 2 3
  link2 4 5
  link 5 6
  link2 6 7
)";

class BotClimbs : public BotButtons {
 protected:
  // The bot stands at the traversal's start with a path over it to the far node.
  AIState* AtStart(int32_t start, int32_t goal) {
    Graph(kClimbs);
    float at[3];
    PathNode_GetOrigin(graph_->Node(start), at);
    AIState* ai = Bot(at);
    // EXPECT is used because ASSERT macros need a function returning void. A failure here
    // therefore does not stop the test, which goes on with the returned bot.
    EXPECT_TRUE(PathTo(ai, goal));
    EXPECT_TRUE(AIPath_HasTraversalAhead(&ai->head.path));
    return ai;
  }
};

TEST_F(BotClimbs, ALadderIsMountedClimbedWhileFacingItAndLeftWhenNot) {
  AIState* ai = AtStart(1, 3);
  BotBrain& b = ai->brain;
  UserCmd cmd{};
  ASSERT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  EXPECT_EQ(b.traversalFlags & BOT_TRAVERSAL_KINDS, BOT_TRAVERSAL_LADDER_UP);
  EXPECT_EQ(b.traversalStartNode, 1);
  EXPECT_EQ(b.traversalEndNode, 2);
  const int32_t t0 = level.time;
  // On the ladder, facing along the climb (the ladder runs straight up: no horizontal way to
  // face, so the climb keeps going for its first 750 ms).
  b.ps->moveFlags = MOVEF_LADDER;
  b.ps->groundEntity = ENTITY_COUNT - 1;
  ai->head.entity->world.origin[2] = 60.0f;
  level.time = t0 + 500;
  cmd = UserCmd{};
  EXPECT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  // Here 0x200 is a bit of traversalFlags, set once the bot is on the ladder; it has nothing to do
  // with kCrouch, which has the same value.
  EXPECT_NE(b.traversalFlags & 0x200u, 0u);
  EXPECT_EQ(b.ladderTime, level.time);
  EXPECT_EQ(cmd.buttonBits & kJump, 0u);
  // Later, facing away from the climb: jump off backwards and wait before the next path.
  level.time = t0 + 800;
  b.ps->viewAngles[1] = 180.0f;
  cmd = UserCmd{};
  EXPECT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  EXPECT_EQ(b.traversalFlags & BOT_TRAVERSAL_KINDS, 0u);
  EXPECT_NE(cmd.buttonBits & kJump, 0u);
  EXPECT_EQ(cmd.moveForward, -127);
  EXPECT_EQ(b.repathTime, level.time + 1000);
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));
}

TEST_F(BotClimbs, ALadderNeverTouchedIsGivenUpAfterHalfASecond) {
  AIState* ai = AtStart(1, 3);
  BotBrain& b = ai->brain;
  UserCmd cmd{};
  ASSERT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  const int32_t t0 = level.time;
  // 400 ms lies between the two limits: past 250 ms, so the bot walks forward, but short of the
  // 500 ms after which an untouched ladder is given up.
  level.time = t0 + 400;
  cmd = UserCmd{};
  EXPECT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  EXPECT_EQ(b.traversalFlags & BOT_TRAVERSAL_KINDS, BOT_TRAVERSAL_LADDER_UP);
  EXPECT_NE(cmd.moveForward, 0);  // past 250 ms it walks onto the ladder
  level.time = t0 + 550;
  cmd = UserCmd{};
  // The ladder step returns true even on the call that gives up, so the result does not tell
  // whether the climb is still running; the cleared traversalFlags do.
  EXPECT_TRUE(Bot_ThinkLadder(ai, &cmd));
  EXPECT_EQ(b.traversalFlags, 0u);
  EXPECT_EQ(b.traversalJumpTime, 0);
}

TEST_F(BotClimbs, JumpsOfAStepUpComeAtLeast200MsApartAndAreHeldInTheAir) {
  AIState* ai = AtStart(5, 7);
  BotBrain& b = ai->brain;
  G_SeedRandom(11);
  UserCmd cmd{};
  cmd.moveForward = 127;
  // Full forward speed goes into both the passed command and the brain's own one. The slow
  // approach test sets only the passed command, to 60.
  b.cmd->moveForward = 127;
  ASSERT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  ASSERT_EQ(b.traversalFlags & BOT_TRAVERSAL_KINDS, BOT_TRAVERSAL_STEP_UP);
  EXPECT_NE(cmd.buttonBits & kJump, 0u);
  EXPECT_EQ(b.jumpAttempts, 1);
  const int32_t next = b.traversalJumpTime;
  EXPECT_GE(next - level.time, 200);
  EXPECT_LT(next - level.time, 400);
  // In the air before the next press time: jump stays held, no new attempt.
  b.ps->groundEntity = ENTITY_COUNT - 1;
  // The next press is at least 200 ms away whatever was rolled, so 100 ms is before it for any
  // seed.
  level.time += 100;
  cmd = UserCmd{};
  cmd.moveForward = 127;
  Bot_ThinkJumpTraversal(ai, &cmd);
  EXPECT_NE(cmd.buttonBits & kJump, 0u);
  EXPECT_EQ(b.jumpAttempts, 1);
  // Back on the ground before then: no press.
  b.ps->groundEntity = ENTITY_COUNT - 2;
  cmd = UserCmd{};
  cmd.moveForward = 127;
  Bot_ThinkJumpTraversal(ai, &cmd);
  EXPECT_EQ(cmd.buttonBits & kJump, 0u);
  // After it, the next press.
  level.time = next + 1;
  // The command is reused on purpose: its jump bit was just seen to be clear, so a set bit
  // afterwards must come from this call.
  Bot_ThinkJumpTraversal(ai, &cmd);
  EXPECT_NE(cmd.buttonBits & kJump, 0u);
  EXPECT_EQ(b.jumpAttempts, 2);
}

TEST_F(BotClimbs, ASlowApproachToAStepUpJumpsOnlyAfterARetry) {
  for (uint16_t retries : {0, 1}) {
    AIState* ai = AtStart(5, 7);
    BotBrain& b = ai->brain;
    // Set after AtStart, so the path request made there cannot change the count being tested.
    b.repathCount = retries;
    UserCmd cmd{};
    cmd.moveForward = 60;
    Bot_ThinkTraversal(ai, &cmd);
    ASSERT_EQ(b.traversalFlags & BOT_TRAVERSAL_KINDS, BOT_TRAVERSAL_STEP_UP);
    EXPECT_EQ((cmd.buttonBits & kJump) != 0, retries != 0) << retries;
    Reset();
    // The next round calls Graph again through AtStart, which starts a new level, so the old one
    // is shut down first.
    PathNode_LevelShutdown();
  }
}

TEST_F(BotClimbs, AJumpAcrossAboveTheBotAbandonsThePath) {
  AIState* ai = AtStart(5, 7);
  BotBrain& b = ai->brain;
  UserCmd cmd{};
  ASSERT_TRUE(Bot_ThinkTraversal(ai, &cmd));
  // The graph has no jump-across link, so a started step up has only its kind bits swapped and
  // keeps its other flags and nodes.
  b.traversalFlags = (b.traversalFlags & ~BOT_TRAVERSAL_KINDS) | BOT_TRAVERSAL_JUMP_ACROSS;
  ai->head.entity->world.origin[2] = -30.0f;  // fell below the traversal
  // Empties the list so that the check below sees only what the abandoned jump itself reports.
  Notices().clear();
  Bot_ThinkJumpTraversal(ai, &cmd);
  EXPECT_EQ(b.traversalFlags, 0u);
  EXPECT_FALSE(AIPath_HasPath(&ai->head.path));
  EXPECT_EQ(Notices(), std::vector<std::string>{"1 bad_path"});
}

TEST_F(BotClimbs, WithoutGlassAheadThePendingGlassPressesAreCleared) {
  AIState* ai = AtStart(5, 7);
  BotBrain& b = ai->brain;
  b.traversalFlags |= 0x20u;
  // The mask is 0x19; clearing the glass presses 0x1 and 0x8 must leave 0x10, which shows that
  // unrelated presses survive.
  b.pendingPresses = 0x1u | 0x8u | 0x10u;
  Bot_BreakGlassOnTraversal(ai);
  EXPECT_EQ(b.pendingPresses, 0x10u);
  EXPECT_EQ(b.traversalFlags & 0x20u, 0u);
}

}  // namespace
