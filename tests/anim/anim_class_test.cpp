// Anim classes: the packed state word, state and alias lookups, the state start with its
// restart test and start times, and the aim sets easing toward the aim offsets.
#include <cstring>
#include <string>
#include <vector>

#include "anim/anim_class.h"
#include "anim/xanim_play.h"
#include "anim_fixture.h"
#include "game/shared/bg_anim_side.h"

using namespace animtest;

namespace {

// SideDObj has no access to the fixture, so SetUp passes it the instance through this global. The
// pointer owns nothing: the base TearDown frees the instance by entity number, and the next SetUp
// sets the pointer again.
DObj* g_obj;
DObj* SideDObj(int32_t, int32_t, const AnimClassEntity*, AnimClassInstance*) { return g_obj; }

// Anim set: 1 "slow" (2 s, looping), 2 "once" (1 s), 3 the aim node with 4..11 its eight
// directions.
class AnimClassTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    LoadAssets({BodyModel()}, {StillAnim("slow", 60, true), StillAnim("once", 30, false), StillAnim("aim", 30, true)});
    // The set lives in a zero-filled byte buffer that sets_ owns. Growing sets_ moves the inner
    // vectors without moving their heap storage, so the raw set pointer stays good for the whole
    // test.
    sets_.emplace_back(XAnimSet_Size(12), 0);
    auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
    set->count = 12;
    XAnim_SetPrimitive(set, 1, "slow");
    XAnim_SetPrimitive(set, 2, "once");
    for (int i = 4; i < 12; ++i) XAnim_SetPrimitive(set, i, "aim");
    XAnim_SetBlendNode(set, 3, "aim_base", 4, 8, 0);
    XAnim_SetBlendNode(set, 0, "root", 1, 3, 0);
    tree_ = NewTree(set);
    // Create looks the model up by name, so LoadAssets has to run first.
    g_obj = Create(3, {{"body", ""}}, tree_);

    // The tests use these by position: 0 and 1 are state names, 2 and 3 alias names, 4 the notify
    // name. Each call takes a reference that TearDown gives back.
    for (const char* n : {"walking", "standing", "fast", "easy", "notify"}) names_.push_back(ScrStr_FromText(n, 0));
    // Aliases are stored in pairs, alias name then animation name. The second half stays 0 here
    // because the entries below already hold the animation indices: "fast" leads to 1 and "easy"
    // to 2.
    aliases0_ = {names_[2], 0, names_[3], 0};
    entries0_ = {1, 2};
    entries1_ = {2};
    aliases1_ = {names_[3], 0};
    aim_ = {};
    aim_.baseAnimEntry = 3;
    for (int k = 0; k < 8; ++k) aim_.directionalAnimEntries[k] = static_cast<uint64_t>(4 + k);
    // The states keep raw pointers into the alias and entry vectors, so those must be filled
    // before this and must not be resized afterwards.
    states_[0] = {names_[0], names_[4], 0.2f, ANIMCLASS_STATE_TIME_FROM_START, 2, {}, &aim_, aliases0_.data(),
                  entries0_.data()};
    states_[1] = {names_[1], 0, 0.0f, 0, 1, {}, nullptr, aliases1_.data(), entries1_.data()};
    table_ = {0, 2, 1, states_, &aim_};
    std::memset(&class_, 0, sizeof class_);
    class_.stateTable = &table_;

    side_ = {};
    side_.time = 10000;
    side_.getDObj = SideDObj;
    instance_ = {};
    instance_.tree = tree_;
    entity_ = {};
    entity_.entityNumber = 3;
    entity_.packedAnimState = ANIMSTATE_BY_CLASS;
  }
  void TearDown() override {
    // The script strings go back before the base class takes down the database fixture.
    for (ScrStringId n : names_) ScrStr_ReleaseReference(n);
    AnimFixture::TearDown();
  }

  // Goes through the restart test first, so a call with an unchanged state word leaves the tree
  // alone. The same flags reach both calls.
  void Start(uint32_t flags = 0) {
    if (AnimClass_NeedsRestart(&class_, &entity_, &instance_, flags)) {
      AnimClass_StartStateAnim(&side_, 0, &class_, &entity_, &instance_, flags);
    }
  }
  // Index 0 stands for no info, both for an empty tree's root and for a failed search. Callers get
  // null then, so tests that are unsure assert on the pointer before reading it.
  const XAnimInfo* InfoOf(uint16_t anim) const {
    const uint16_t i = tree_->rootInfo ? XAnimInfo_Find(tree_, anim, tree_->rootInfo) : 0;
    return i ? XAnimInfo_Get(i) : nullptr;
  }

  XAnimTree* tree_ = nullptr;
  std::vector<ScrStringId> names_;
  std::vector<uint32_t> aliases0_, aliases1_;
  std::vector<uint64_t> entries0_, entries1_;
  AnimClassAimSet aim_;
  AnimClassState states_[2];
  AnimClassStateTable table_;
  AnimClass class_;
  AnimSideContext side_;
  AnimClassInstance instance_;
  AnimClassEntity entity_;
};

TEST_F(AnimClassTest, ThePackedWordChangesOnlyItsStateAndAliasBits) {
  // Bits 1 to 7 hold the state and bits 8 to 12 the alias; bit 0 and the bits from 13 up must
  // survive. In the last row 130 & 127 leaves state 2 and 33 & 31 leaves alias 1.
  struct Case {
    uint32_t word, state, alias, expect;
  } cases[] = {
      {0x00000000u, 5, 3, 5u << 1 | 3u << 8},
      {0xFFFFE001u, 127, 31, 0xFFFFFFFFu},
      {0xFFFFFFFFu, 0, 0, 0xFFFFE001u},
      {0x0000A001u, 130, 33, 0x0000A001u | 2u << 1 | 1u << 8},  // only the low bits fit
  };
  for (const Case& c : cases) {
    AnimClassEntity e{};
    e.packedAnimState = c.word;
    AnimClass_SetPackedState(c.state, c.alias, &e);
    EXPECT_EQ(e.packedAnimState, c.expect) << std::hex << c.word;
  }
  // 0xA001 is 5 << 13 | 1, so the slot reads as 5.
  EXPECT_EQ(PackedAnimState_Slot(0xA001u), 5u);
}

TEST_F(AnimClassTest, StatesAndAliasesAreFoundByNameAndAMissReportsTheCount) {
  uint32_t index = 99;
  EXPECT_TRUE(AnimClass_FindState(&class_, names_[1], &index));
  EXPECT_EQ(index, 1u);
  // The notify name is no state name. The index is written on a miss too, as the count of 2, so
  // only the return value tells whether it can be used.
  EXPECT_FALSE(AnimClass_FindState(&class_, names_[4], &index));
  EXPECT_EQ(index, 2u);
  EXPECT_TRUE(AnimClass_FindAlias(&class_, 0, names_[3], &index));
  EXPECT_EQ(index, 1u);
  // "fast" belongs to state 0 alone. The 1 that comes back is the alias count of state 1, whereas
  // the 1 above was a real position.
  EXPECT_FALSE(AnimClass_FindAlias(&class_, 1, names_[2], &index));
  EXPECT_EQ(index, 1u);
  AnimClass_SetPackedState(0, 1, &entity_);
  // State 0 with alias 1 picks entries0_[1], which is animation 2.
  EXPECT_EQ(AnimClass_GetEntityAnimIndex(&class_, &entity_), 2);
  EXPECT_EQ(AnimClass_GetStateNotifyName(&class_, &entity_), names_[4]);
}

TEST_F(AnimClassTest, TheTreeNameDropsItsExtensionAndDefaultsToMultiplayer) {
  struct Case {
    const char* name;
    const char* expect;
  } cases[] = {{nullptr, "multiplayer"}, {"mp_agents.atr", "mp_agents"}, {"dogs", "dogs"}};
  for (const Case& c : cases) {
    const ScrStringId id = c.name ? ScrStr_FromText(c.name, 0) : 0;
    class_.animTreeName = id;
    char out[64];
    AnimClass_GetTreeName(&class_, out, sizeof out);
    EXPECT_STREQ(out, c.expect);
    if (id) ScrStr_ReleaseReference(id);
  }
}

TEST_F(AnimClassTest, AStateStartsOnceAtTheTimeSinceItsStartAndAgainWhenTheWordChanges) {
  struct Case {
    const char* what;
    uint32_t alias;
    float expectTime;
    uint16_t anim;
  } cases[] = {{"looping, 2 s, 5 s ago", 0, 0.5f, 1}, {"not looping, 1 s, 5 s ago", 1, 0.0f, 2}};
  // Times are fractions of the animation's length. Five seconds into a 2 s loop is 2.5 rounds,
  // hence 0.5; the 1 s animation that does not loop has run out by then and is expected at 0.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // An empty tree and a fresh instance keep the first case from deciding whether the second one
    // restarts.
    XAnimTree_Clear(tree_);
    instance_ = {};
    instance_.tree = tree_;
    entity_.animStartTime = side_.time - 5000;
    AnimClass_SetPackedState(0, c.alias, &entity_);
    Start();
    const XAnimInfo* info = InfoOf(c.anim);
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(info->state.time, c.expectTime, 1e-6f);
    EXPECT_EQ(info->state.goalWeight, 1.0f);
    EXPECT_NEAR(info->state.goalTime, 0.2f, 1e-6f);
    EXPECT_EQ(info->notifyName, names_[4]);
    EXPECT_EQ(info->noteCallbackKind, 2);  // the side asks for note callbacks
    EXPECT_EQ(instance_.alias, c.alias);
    // Starting recorded the state on the instance, so the same word asks for nothing more unless
    // the update is forced.
    EXPECT_FALSE(AnimClass_NeedsRestart(&class_, &entity_, &instance_, 0));
    EXPECT_TRUE(AnimClass_NeedsRestart(&class_, &entity_, &instance_, ANIMCLASS_UPDATE_FORCE));
  }
  // The alias alone changes: the other animation starts and the first fades.
  AnimClass_SetPackedState(0, 0, &entity_);
  EXPECT_TRUE(AnimClass_NeedsRestart(&class_, &entity_, &instance_, 0));
  Start();
  EXPECT_EQ(InfoOf(1)->state.goalWeight, 1.0f);
  // The old animation keeps its info while it fades; only its goal weight drops to 0.
  EXPECT_EQ(InfoOf(2)->state.goalWeight, 0.0f);
  EXPECT_EQ(instance_.aimBase, 3);
}

TEST_F(AnimClassTest, AFutureStartTimeWaitsUnlessTheClassSlotChanged) {
  entity_.animStartTime = side_.time + 500;
  Start();
  EXPECT_EQ(tree_->rootInfo, 0);
  // Waiting must not mark the state as started, or the call made once the time arrives would do
  // nothing.
  EXPECT_TRUE(AnimClass_NeedsRestart(&class_, &entity_, &instance_, 0));
  side_.time += 500;
  Start();
  ASSERT_NE(InfoOf(1), nullptr);
  EXPECT_EQ(InfoOf(1)->state.time, 0.0f);

  XAnimTree_Clear(tree_);
  instance_ = {};
  instance_.tree = tree_;
  instance_.slot = 2;  // another class played before
  // The start is again 500 ms ahead, but the entity's slot 0 differs from the instance's 2, so the
  // state starts at once, at time 0 and not at a negative one.
  entity_.animStartTime = side_.time + 500;
  Start();
  ASSERT_NE(InfoOf(1), nullptr);
  EXPECT_EQ(InfoOf(1)->state.time, 0.0f);
  EXPECT_EQ(instance_.slot, 0);
}

TEST_F(AnimClassTest, TheAimSetStartsWithItsStateAndEasesTowardTheAimOffsets) {
  entity_.animStartTime = side_.time;
  // Without blending the weights reach their goals at once, so they can be checked before any
  // update.
  Start(ANIMCLASS_UPDATE_NO_BLEND);
  ASSERT_EQ(instance_.aimBase, 3);
  EXPECT_EQ(InfoOf(3)->state.weight, 1.0f);
  for (uint16_t k = 4; k < 11; ++k) EXPECT_EQ(InfoOf(k)->state.weight, 0.0f) << k;
  EXPECT_EQ(InfoOf(11)->state.weight, 1.0f);  // the last direction holds the weight until the first update

  entity_.aimOffsetB = 35.0f;  // half way toward direction 1
  AnimClass_UpdateAimAnims(g_obj, &class_, &entity_, &instance_);
  // Each update covers a fifth of the distance left. Toward a target time of 0.5 that gives 0.1,
  // then 0.1 + 0.2 * 0.4 = 0.18; toward a weight of 1 it gives 0.2, then 0.36. The clock stands
  // still between the calls, so the step goes by call.
  EXPECT_NEAR(XAnimTree_GetAnimTime(tree_, 5), 0.1f, 1e-6f);
  EXPECT_NEAR(InfoOf(5)->state.weight, 0.2f, 1e-6f);
  EXPECT_NEAR(InfoOf(11)->state.weight, 0.8f, 1e-6f);
  AnimClass_UpdateAimAnims(g_obj, &class_, &entity_, &instance_);
  EXPECT_NEAR(XAnimTree_GetAnimTime(tree_, 5), 0.18f, 1e-6f);
  EXPECT_NEAR(InfoOf(5)->state.weight, 0.36f, 1e-6f);

  // Aim switched off on the entity: the aim base fades and no aim set starts.
  entity_.entityFlags = ANIMCLASS_ENTITY_NO_AIM;
  // The infos of the aim nodes outlive the switch-off, with goal weights of 0, while the instance
  // forgets its aim base straight away.
  AnimClass_RestartAimAnims(g_obj, &class_, &entity_, &instance_, 0.3f);
  EXPECT_EQ(instance_.aimBase, 0);
  EXPECT_EQ(InfoOf(3)->state.goalWeight, 0.0f);
  EXPECT_EQ(InfoOf(5)->state.goalWeight, 0.0f);
}

TEST_F(AnimClassTest, AimBlendTargetsShareTwoNeighbouringDirections) {
  struct Case {
    float a, b, c, d;
    std::vector<std::pair<int, std::pair<float, float>>> set;  // direction: time, weight
  } cases[] = {
      {0.5f, 0, 0, 0, {{1, {0.5f, 1.0f}}}},
      {0.25f, 0, 0.5f, 0, {{2, {0.5f, 0.5f}}, {4, {0.5f, 0.5f}}}},
      {0.5f, 0.25f, 0, 0, {{0, {0.5f, 0.5f}}, {1, {0.5f, 0.5f}}}},
      {0, 0, 0, 0.4f, {{6, {0.4f, 1.0f}}}},
      {0, 0.8f, 0, 0.4f, {{5, {0.8f, 0.5f}}, {3, {0.8f, 0.5f}}}},
      {0, 0.5f, 0, 0, {}},  // no listed case: all zero
  };
  for (const Case& c : cases) {
    // Left unset on purpose of the check: all 16 values must be written, times in 0 to 7 and
    // weights in 8 to 15. With two inputs both directions take the larger as their time, so 0.8
    // and 0.4 give time 0.8 and weight 0.5 each.
    float out[16];
    BG_GetAimBlendTargets(out, c.a, c.b, c.c, c.d);
    float expect[16] = {};
    for (const auto& [k, tw] : c.set) {
      expect[k] = tw.first;
      expect[8 + k] = tw.second;
    }
    for (int i = 0; i < 16; ++i) EXPECT_NEAR(out[i], expect[i], 1e-6f) << c.a << " " << c.b << " " << c.c << " " << c.d << " @" << i;
  }
}

}  // namespace
