// Player animation set loading and playback on the model: the animation table built from an
// anim set and the pass-1 names, the compact legs and torso numbers, the anim types file, and
// the chosen animations played on a model instance.
#include <cstring>
#include <map>
#include <string>

#include "anim/anim_fixture.h"
#include "anim/xanim_play.h"
#include "common/error_trap.h"
#include "common/fixture_resets.h"
#include "core/hunk.h"
#include "core/parse.h"
#include "game/shared/anim/bg_anim_playback.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_dvars.h"
#include "game/shared/entity_state.h"
#include "game/shared/player_state.h"
#include "../core/dvar_test_fixture.h"

namespace {

std::map<std::string, std::string>* g_texts;
const char* ReadText(const char* path) {
  auto it = g_texts->find(path);
  return it == g_texts->end() ? nullptr : it->second.c_str();
}

struct DvarReset : DvarFixture {
  static void Reset() {
    ResetAll();
    QzTest_ForgetGameSettings();  // their slots are free now; later settings take them
  }
};

// Tree entries below the root, in order.
enum : int32_t { kIdle = 1, kWalk, kRun, kShort, kLong, kUnnamed, kFire, kCount };

class AnimSetTest : public animtest::AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    Sys_SetErrorTrap(&QzTest_ThrowSysError);
    if (!g_hunk.base) Hunk_Init();
    Com_InitParse();
    DvarReset::Reset();
    BG_RegisterDvars();  // the body swing speeds
    LoadAssets({animtest::BodyModel()},
               {animtest::StillAnim("p_idle", 30, true), animtest::StillAnim("p_walk", 30, true),
                animtest::StillAnim("p_run", 24, true), animtest::StillAnim("p_short", 9, false),
                animtest::StillAnim("p_long", 75, false), animtest::StillAnim("p_unnamed", 30, false),
                animtest::StillAnim("p_fire", 15, false), animtest::StillAnim("p_huge", 2000, false)});
    tree_ = TreeOf({"p_idle", "p_walk", "p_run", "p_short", "p_long", "p_unnamed", "p_fire"});
    data_ = std::make_unique<AnimScriptData>();
    context_ = std::make_unique<BgContext>();
    context_->animScriptData = data_.get();
    context_->frameMsec = 50;
    context_->levelTime = 1000;
    context_->serverThread = true;
    BG_SetContext(context_.get());
    g_texts = &texts_;
    BG_SetAnimScriptFileReader(&ReadText);
    for (const char* base : {"defines", "states_0", "states_1", "events"})
      texts_[std::string("mp/playeranim_mp_") + base + ".script"] = "";
    texts_["mp/playeranim_mp_states_0.script"] =
        "animations\nstate COMBAT\n{\nIDLE\n{\ndefault\n{\nboth p_idle\n}\n}\nWALK\n{\ndefault\n{\nlegs p_walk\n}\n}\n"
        "RUN\n{\ndefault\n{\nlegs p_run\n}\n}\n}\n";
    texts_["mp/playeranim_mp_events.script"] =
        "events\nFIREWEAPON\n{\ndefault\n{\ntorso p_fire\n}\n}\nJUMP\n{\ndefault\n{\nlegs p_short\n}\n}\nLAND\n{\n"
        "default\n{\nlegs p_long\n}\n}\n";
  }
  void TearDown() override {
    BG_SetAnimScriptFileReader(nullptr);
    BG_SetContext(nullptr);
    Com_ResetErrorStateForTest();
    Sys_SetErrorTrap(nullptr);
    DvarReset::Reset();
    AnimFixture::TearDown();
  }

  // The pass-1 list as the tree load leaves it: each name's slot holds its tree index.
  std::string Build() {
    return BuildWith({{"p_idle", kIdle}, {"p_walk", kWalk}, {"p_run", kRun}, {"p_short", kShort}, {"p_long", kLong},
                      {"p_fire", kFire}});
  }
  std::string BuildWith(const std::vector<std::pair<const char*, int32_t>>& names) {
    uint32_t count = 0;
    for (const auto& [name, index] : names) {
      AnimNameListEntry& e = list_[count++];
      std::memset(&e, 0, sizeof(e));
      std::strcpy(e.name, name);
      e.nameHash = BG_StringHashValue(name);
      e.slot[0] = static_cast<uint16_t>(index);
    }
    data_->animTree = tree_->anims;
    return Run([&] { BG_BuildPlayerAnimationsFrom("mp_test", list_, count); });
  }

  template <class F>
  static std::string Run(F&& f) {
    if (!QzTest_Unwound(f)) return "";
    std::string text = Com_GetErrorMessage();
    if (!text.empty() && text[0] == '\x1f') text.erase(0, 1);
    Com_ResetErrorStateForTest();
    Com_InitParse();
    return text;
  }

  static float GoalWeight(const XAnimTree* tree, int32_t anim) {
    const uint16_t i = tree->rootInfo ? XAnimInfo_Find(tree, static_cast<uint16_t>(anim), tree->rootInfo) : 0;
    return i ? XAnimInfo_Get(i)->state.goalWeight : 0.0f;
  }

  std::map<std::string, std::string> texts_;
  XAnimTree* tree_ = nullptr;
  std::unique_ptr<AnimScriptData> data_;
  std::unique_ptr<BgContext> context_;
  AnimNameListEntry list_[16];
};

TEST_F(AnimSetTest, TheTableTakesNamesDurationsAndLoopingFromTheTree) {
  ASSERT_EQ(Build(), "");
  ASSERT_EQ(data_->numAnimations, static_cast<uint32_t>(kCount));
  EXPECT_STREQ(data_->animations[0].name, "root");
  struct Case {
    int32_t anim;
    const char* name;
    uint16_t duration;
    bool looped;
  };
  const Case cases[] = {{kIdle, "p_idle", 1000, true}, {kShort, "p_short", 500, false},  // 0.3 s: at least 500
                        {kLong, "p_long", 2500, false}, {kRun, "p_run", 800, true}};
  for (const Case& c : cases) {
    const PlayerAnimation& a = data_->animations[c.anim];
    EXPECT_STREQ(a.name, c.name);
    EXPECT_EQ(a.duration, c.duration) << c.name;
    EXPECT_EQ((a.flags & PANIMFLAG_LOOPED) != 0, c.looped) << c.name;
    EXPECT_FALSE(a.flags & PANIMFLAG_UNREFERENCED) << c.name;
  }
  const PlayerAnimation& unnamed = data_->animations[kUnnamed];
  EXPECT_STREQ(unnamed.name, "unused");
  EXPECT_TRUE(unnamed.flags & PANIMFLAG_UNREFERENCED);
}

TEST_F(AnimSetTest, TreeIndicesAndLengthsOutsideTheTableAreRefused) {
  texts_["mp/playeranim_mp_states_0.script"] = "";
  texts_["mp/playeranim_mp_events.script"] = "";
  tree_ = TreeOf({"p_idle", "p_walk"});
  EXPECT_EQ(BuildWith({{"p_idle", 1}, {"p_walk", 3}}), "Player animation index 3 out of 0 to 2 range");
  tree_ = TreeOf({"p_idle", "p_huge"});  // 2000 frames: 66.7 s
  EXPECT_EQ(BuildWith({{"p_huge", 2}}),
            "Player animation 'p_huge' is 66666 milliseconds long, more than the limit of 65535");
}

TEST_F(AnimSetTest, LegsAndTorsoAnimationsGetCompactNumbersInTreeOrder) {
  ASSERT_EQ(Build(), "");
  const int16_t legs[kCount] = {0, 1, 2, 3, 4, 5, -1, -1};
  for (int32_t i = 0; i < kCount; ++i) EXPECT_EQ(data_->animToLegsCompact[i], legs[i]) << i;
  EXPECT_EQ(data_->animToTorsoCompact[kFire], 1);
  EXPECT_EQ(data_->torsoCompactToAnim[1], kFire);
  EXPECT_EQ(data_->legsCompactToAnim[3], kRun);
  EXPECT_EQ(data_->legsCompactToAnim[6], -1);
}

TEST_F(AnimSetTest, AnEntryTheScriptNeverNamesCannotBeReachedAsUnused) {
  texts_["mp/playeranim_mp_states_1.script"] =
      "animations\nstate COMBAT\n{\nSPRINT\n{\ndefault\n{\nlegs unused\n}\n}\n}\n";
  EXPECT_EQ(Build(),
            "BG_AnimationIndexForString: unknown player animation 'unused': (mp/playeranim_mp_states_1.script, line 8)");
}

TEST_F(AnimSetTest, TheAnimTypesFileHoldsAtMost64Names) {
  std::string names;
  for (int32_t i = 0; i < 64; ++i) names += "type" + std::to_string(i) + "\n";
  texts_["mp/playeranimtypes.txt"] = names;
  ASSERT_EQ(Run([] { BG_LoadPlayerAnimTypes(); }), "");
  EXPECT_EQ(BG_GetPlayerAnimTypeCount(), 64);
  EXPECT_STREQ(BG_GetPlayerAnimTypeName(63), "type63");
  texts_["mp/playeranimtypes.txt"] = names + "one_more\n";
  EXPECT_EQ(Run([] { BG_LoadPlayerAnimTypes(); }), "Player anim type array size exceeded");
  texts_.erase("mp/playeranimtypes.txt");
  EXPECT_EQ(Run([] { BG_LoadPlayerAnimTypes(); }), "Couldn't load file 'mp/playeranimtypes.txt'");
}

TEST_F(AnimSetTest, PlaybackStartsTheChosenAnimationsAndKeepsTheWalkPhaseIntoTheRun) {
  ASSERT_EQ(Build(), "");
  // Still test animations do not move; give walk and run their speeds.
  data_->animations[kWalk].moveSpeed = 60.0f;
  data_->animations[kRun].moveSpeed = 150.0f;
  DObj* obj = Create(0, {{"body", ""}}, tree_);
  ASSERT_NE(obj, nullptr);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(0);
  ci->animTree = tree_;
  EntityState es{};
  es.entityNum = 0;
  es.kind = ET_PLAYER;
  const float position[3] = {0, 0, 0};
  ci->lowerAnim = kWalk;
  BG_RunPlayerAnimState(0, &es, ci, position, nullptr, nullptr);
  EXPECT_EQ(ci->legs.animInfo, &data_->animations[kWalk]);
  EXPECT_EQ(ci->legs.blendTime, 0);  // nothing played before on the legs
  EXPECT_FLOAT_EQ(GoalWeight(tree_, kWalk), 1.0f);
  // The MOVETYPE condition follows the legs animation.
  EXPECT_EQ(ci->conditions[ANIM_COND_MOVETYPE][0], 1u << ANIM_MT_WALK);

  XAnimTree_SetAnimTime(tree_, kWalk, 0.4f);
  context_->levelTime = 1050;
  ci->lowerAnim = kRun | ANIM_TOGGLEBIT;
  BG_RunPlayerAnimState(0, &es, ci, position, nullptr, nullptr);
  EXPECT_EQ(ci->legs.animInfo, &data_->animations[kRun]);
  EXPECT_FLOAT_EQ(GoalWeight(tree_, kWalk), 0.0f);
  EXPECT_FLOAT_EQ(GoalWeight(tree_, kRun), 1.0f);
  EXPECT_FLOAT_EQ(XAnimTree_GetAnimTime(tree_, kRun), 0.4f);
  EXPECT_EQ(ci->legs.blendTime, 120);  // two moving animations of different stances

  // A torso animation is started on its own channel and asks for the model rebuild.
  ci->upperAnim = kFire;
  ci->rebuildModel = 0;
  BG_RunPlayerAnimState(0, &es, ci, position, nullptr, nullptr);
  EXPECT_EQ(ci->torso.animInfo, &data_->animations[kFire]);
  EXPECT_FLOAT_EQ(GoalWeight(tree_, kFire), 1.0f);
  EXPECT_EQ(ci->rebuildModel, 1);
}

TEST_F(AnimSetTest, AStanceChangeKeepsLongBlendsForItsWindow) {
  ASSERT_EQ(Build(), "");
  data_->animations[kWalk].moveSpeed = 60.0f;
  data_->animations[kWalk].moveTypeMask = 1ull << ANIM_MT_WALK;
  data_->animations[kRun].moveSpeed = 150.0f;
  data_->animations[kRun].moveTypeMask = 1ull << ANIM_MT_RUNCR;
  data_->animations[kLong].moveTypeMask = 1ull << ANIM_MT_WALKCR;
  ASSERT_NE(Create(0, {{"body", ""}}, tree_), nullptr);
  ClientAnimInfo* ci = BG_GetClientAnimInfo(0);
  ci->animTree = tree_;
  EntityState es{};
  es.kind = ET_PLAYER;
  const float position[3] = {0, 0, 0};
  struct Step {
    int32_t time, anim, blend;
  };
  const Step steps[] = {
      {1000, kWalk, 0},    // the first legs animation: no blend
      {1050, kRun, 400},   // standing to crouched: the 400 ms window opens
      {1150, kLong, 300},  // crouched to crouched inside the window: the 300 ms left
      {1600, kRun, 250},   // after the window: the blend of a crouch pair
  };
  for (const Step& s : steps) {
    context_->levelTime = s.time;
    ci->lowerAnim = s.anim;
    BG_RunPlayerAnimState(0, &es, ci, position, nullptr, nullptr);
    EXPECT_EQ(ci->legs.blendTime, s.blend) << s.time;
  }
}

TEST_F(AnimSetTest, AnIdleShowsTheSameFrameForTheSameClientAndTime) {
  ASSERT_EQ(Build(), "");
  ClientAnimInfo ci{};
  ci.clientNumber = 2;
  int32_t show1, show2;
  float time1, time2;
  BG_ChooseIdleTwitch(&ci, kIdle, &show1, &time1);
  BG_ChooseIdleTwitch(&ci, kIdle, &show2, &time2);
  EXPECT_EQ(show1, kIdle);
  EXPECT_EQ(show1, show2);
  EXPECT_FLOAT_EQ(time1, time2);
  EXPECT_GE(time1, 0.0f);
  EXPECT_LT(time1, 1.0f);
  ci.clientNumber = 3;  // clients are spread over the cycle
  BG_ChooseIdleTwitch(&ci, kIdle, &show2, &time2);
  EXPECT_NE(time1, time2);
}

TEST(AimWeights, NeighbouringDirectionsShareTheBlend) {
  struct Case {
    float down, left, right, up;
    int32_t slot;  // of directions 1, 2, 3, 4, 6, 7, 8, 9
    float time, weight;
  };
  const Case cases[] = {
      {0, 0.5f, 0, 0, 3, 0.5f, 1.0f},       // torso 35 degrees to the left, level: aim 4
      {0, 1.0f, 0, 0, 3, 1.0f, 1.0f},       // the strafe aim's 30-degree range clamps to 1
      {0.4f, 0, 0, 0, 1, 0.4f, 1.0f},       // straight down: aim 2
      {0.2f, 0, 0.8f, 0, 2, 0.8f, 0.25f},   // down-right, more right: 3 and 6
      {0.2f, 0, 0.8f, 0, 4, 0.8f, 0.75f},
      {0, 0, 0, 0.6f, 6, 0.6f, 1.0f},       // straight up: aim 8
      {0, 0, 0, 0, 4, 0.0f, 1.0f},          // nothing: aim 6 at time 0
  };
  for (const Case& c : cases) {
    float pairs[8][2];
    BG_ComputeAimWeights(c.down, c.left, c.right, c.up, pairs);
    EXPECT_FLOAT_EQ(pairs[c.slot][0], c.time) << c.down << " " << c.left << " " << c.right << " " << c.up;
    EXPECT_FLOAT_EQ(pairs[c.slot][1], c.weight) << c.down << " " << c.left << " " << c.right << " " << c.up;
  }
}

}  // namespace

namespace {

// Two transitions of one sync group (the long and the short animation, each with its own 50 ms
// blend), and a walk and a run outside it with the same blend.
class SyncedTransitions : public AnimSetTest {
 protected:
  void SetUp() override {
    AnimSetTest::SetUp();
    texts_["mp/playeranim_mp_defines.script"] = "transition_movetypes\nTRANS_A\nTRANS_B\nsync_groups\ng\n";
    texts_["mp/playeranim_mp_states_0.script"] =
        "animations\nstate COMBAT\n{\nIDLE\n{\ndefault\n{\nboth p_idle\n}\n}\nWALK\n{\ndefault\n{\nlegs p_walk "
        "blendtime 50\n}\n}\nRUN\n{\ndefault\n{\nlegs p_run blendtime 50\n}\n}\nTRANS_A sync g\n{\ndefault\n{\n"
        "legs p_long blendtime 50\n}\n}\nTRANS_B sync g\n{\n"
        "default\n{\nlegs p_short blendtime 50\n}\n}\n}\n";
    texts_["mp/playeranim_mp_events.script"] =
        "events\nFIREWEAPON\n{\ndefault\n{\ntorso p_fire\n}\n}\nJUMP sync g\n{\ndefault\n{\nlegs p_short\n}\n}\n"
        "LAND sync g\n{\ndefault\n{\nlegs p_long\n}\n}\n";
    ASSERT_EQ(Build(), "");
  }
};

// Changing between synchronised transitions carries the old one's phase into the new one's
// timer (tenths of a millisecond, with the 50 ms busy margin on top).
TEST_F(SyncedTransitions, TheNewTransitionsTimerContinuesAtTheOldOnesPhase) {
  ASSERT_EQ(data_->animations[kLong].syncGroup, data_->animations[kShort].syncGroup);
  ASSERT_NE(data_->animations[kLong].syncGroup, 0);
  ASSERT_EQ(data_->animations[kLong].duration, 2500);   // 75 frames at 30 a second
  ASSERT_EQ(data_->animations[kShort].duration, 500);   // 9 frames, raised to the 500 ms floor
  struct Case {
    const char* what;
    int32_t from, to;  // transition move types: 22 the long one, 23 the short one
    int32_t timerBefore;
    bool byScript;  // the move type's script, else an event's (the jump plays the short one, the
                    // landing the long one)
    int32_t timerAfter;
  } cases[] = {
      // long to short: elapsed = (25000 + 500 - t) / 10000 s, phase = elapsed / 2.5,
      // timer = int((1 - phase) x 5000 + 0.5) + 500
      {"a fifth played", 22, 23, 20500, true, 4500},  // 0.5 s: phase 0.2
      {"half played", 22, 23, 13000, true, 3000},     // 1.25 s: phase 0.5
      {"a fifth played, event", 22, 23, 20500, false, 4500},
      {"past its end", 22, 23, 0, true, 401},  // 2.55 s: phase 1.02, int(-99.5) = -99
      // short to long: elapsed = (5000 + 500 - t) / 10000 s, phase = elapsed / 0.5
      {"short, half played", 23, 22, 3000, true, 13000},  // int(0.5 x 25000 + 0.5) + 500
      {"short, past its end", 23, 22, 0, false, 0},       // phase 1.1: -2499 + 500 is below 0
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const int32_t fromAnim = c.from == 22 ? kLong : kShort, toAnim = c.from == 22 ? kShort : kLong;
    PlayerState ps{};
    ps.entityNumber = 0;
    BG_PlayMoveTypeScript(&ps, 0, c.from, false, 0);
    ASSERT_EQ(ps.lowerAnim & ~ANIM_TOGGLEBIT, fromAnim);
    ASSERT_EQ(ps.lowerAnimTimer, (data_->animations[fromAnim].duration + 50) * 10);
    ps.lowerAnimTimer = c.timerBefore;
    if (c.byScript) BG_PlayMoveTypeScript(&ps, 0, c.to, true, 0);
    else BG_AnimScriptEventChoice(&ps, toAnim == kShort ? ANIM_ET_JUMP : ANIM_ET_LAND, false, true, nullptr);
    EXPECT_EQ(ps.lowerAnim & ~ANIM_TOGGLEBIT, toAnim);
    EXPECT_EQ(ps.lowerAnimTimer, c.timerAfter);
  }
  // Outside the group the new animation takes its own time.
  PlayerState ps{};
  ps.lowerAnim = kLong;
  ps.lowerAnimTimer = 13000;
  BG_SetPlayerAnim(&ps, kWalk, ANIM_BP_LEGS, 0, true, false, true, false, 0);
  EXPECT_EQ(ps.lowerAnimTimer, (data_->animations[kWalk].duration + 50) * 10);
}

// On the model, the synchronised transition starts at the old one's phase and blends for at least
// 120 ms once the old one has played more than 0.17 s; outside the group its own blend holds.
TEST_F(SyncedTransitions, TheModelBlendsASyncedChangeForAtLeast120AtTheOldPhase) {
  struct Case {
    const char* what;
    int32_t old, next;
    float oldTime;  // normalised time of the old animation (the long transition: 2.5 s)
    int32_t blend;
  } cases[] = {
      {"0.25 s played", kLong, kShort, 0.1f, 120},
      {"0.15 s played", kLong, kShort, 0.06f, 50},
      {"into another group", kLong, kWalk, 0.1f, 50},
      {"both in no group", kWalk, kRun, 0.5f, 50},
  };
  int32_t client = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XAnimTree* tree = NewTree(tree_->anims);  // a fresh player model for each case
    ASSERT_NE(Create(client, {{"body", ""}}, tree), nullptr);
    ClientAnimInfo* ci = BG_GetClientAnimInfo(client);
    ci->animTree = tree;
    EntityState es{};
    es.entityNum = client;
    es.kind = ET_PLAYER;
    const float position[3] = {0, 0, 0};
    context_->levelTime = 1000;
    ci->lowerAnim = c.old;
    BG_RunPlayerAnimState(client, &es, ci, position, nullptr, nullptr);
    ASSERT_EQ(ci->legs.animInfo, &data_->animations[c.old]);
    XAnimTree_SetAnimTime(tree, c.old, c.oldTime);
    context_->levelTime = 1050;
    ci->lowerAnim = c.next | ANIM_TOGGLEBIT;
    BG_RunPlayerAnimState(client, &es, ci, position, nullptr, nullptr);
    ASSERT_EQ(ci->legs.animInfo, &data_->animations[c.next]);
    EXPECT_EQ(ci->legs.blendTime, c.blend);
    if (c.next == kShort) {
      EXPECT_FLOAT_EQ(XAnimTree_GetAnimTime(tree, kShort), c.oldTime);
    }
    ++client;
  }
}

}  // namespace
