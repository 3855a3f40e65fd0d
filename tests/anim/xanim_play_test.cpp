// Playing trees over time: goal weights and blends, restarts, the weight and time passes with
// looping and non-looping ends, sync groups, notetracks sent as script notifies, the
// note-callback queue, and movement deltas against hand-computed root motion.
#include <string>
#include <utility>
#include <vector>

#include "anim/xanim_play.h"
#include "anim_fixture.h"

using namespace animtest;

namespace {

// Plays small trees on a body model and compares info state, sent notes and movement deltas with
// numbers worked out by hand. SetUp loads the animations and installs RecordNotify, which gathers
// script notifies in g_notifies for Notes to read back. A game frame runs the weight pass and then
// the time pass, which is called again until it reports no further stop. Tests often write an
// info's state directly to start at a chosen time or weight. The notify list and the pool of infos
// outlive a single tree, so loops clear the tree between cases.
struct Notify {
  int32_t entity;
  std::string name;
  std::string note;
};
std::vector<Notify> g_notifies;

void RecordNotify(int32_t entity, int32_t objectClass, ScrStringId name, ScrStringId note) {
  EXPECT_EQ(objectClass, 0);
  // The ids are turned into text at once, so a record stays readable after the string references
  // are released.
  g_notifies.push_back({entity, ScrStr_ToText(name), ScrStr_ToText(note)});
}

FFWAnimDescription Anim(const char* name, uint16_t frames, bool looping, std::vector<FFWAnimNote> notes = {}) {
  FFWAnimDescription a = StillAnim(name, frames, looping);
  a.notes = std::move(notes);
  return a;
}

// A 30-frame animation whose body moves along x by the given keys (frames 0, 15, 30) and turns
// by a constant or keyed rotation track.
FFWAnimDescription Mover(const char* name, bool looping, std::vector<std::array<float, 3>> trans, uint8_t rotFlag,
                         std::vector<std::array<int16_t, 4>> rotations = {{0, 0, 0, 32767}}) {
  FFWAnimDescription a = Anim(name, 30, looping);
  // Added to the flags StillAnim has already set, which must not be lost.
  a.flags = static_cast<uint8_t>(a.flags | rotFlag);
  a.hasDelta = true;
  a.deltaTranslation = true;
  // A single translation is a constant and needs no frames. More than one has to mean exactly
  // three, to match the keys at 0, 15 and 30.
  if (trans.size() > 1) a.deltaTrans.frames = {0, 15, 30};
  a.deltaTrans.translations = std::move(trans);
  // With rotFlag 0 neither branch below stores this track. The animation then keeps its
  // translations but has no rotation kind, which is what the cases using "still" depend on.
  FFWAnimDeltaTrack rot;
  if (rotations.size() > 1) rot.frames = {0, 30};
  rot.rotations = std::move(rotations);
  if (rotFlag == XANIM_FLAG_DELTA_YAW) {
    a.deltaYaw = true;
    a.deltaYawTrack = rot;
  } else if (rotFlag == XANIM_FLAG_DELTA_ROTATION) {
    a.deltaFull = true;
    a.deltaFullTrack = rot;
  }
  return a;
}

class XAnimPlayTest : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    g_notifies.clear();
    XAnim_SetNoteNotifyHandler(RecordNotify);
    // Thirty frames last one second at rate 1, so for those animations seconds and time fractions
    // are the same number; "fast" takes half a second and "slow" two. Rotations are 16-bit
    // quaternions with 32767 as one: 23170 / 32767 is 0.7071, so {0, 0, 23170, 23170} turns 90
    // degrees about z, and {0, 0, 32767, 0} turns 180.
    LoadAssets({BodyModel()},
               {Anim("walk", 30, true, {{"left", 0.01f}, {"mid", 0.5f}, {"right", 0.99f}}),
                Anim("once", 30, false, {{"a", 0.2f}, {"b", 0.5f}, {"done", 1.0f}}),
                Anim("idle", 30, true), Anim("fast", 15, true), Anim("slow", 60, true),
                Mover("step", false, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, XANIM_FLAG_DELTA_ROTATION),
                Mover("cycle", true, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, XANIM_FLAG_DELTA_ROTATION),
                Mover("turn", false, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, XANIM_FLAG_DELTA_YAW, {{0, 0, 23170, 23170}}),
                Mover("halfturn", false, {{0, 0, 0}}, XANIM_FLAG_DELTA_YAW, {{0, 0, 0, 32767}, {0, 0, 32767, 0}}),
                Mover("ten", false, {{10, 0, 0}}, XANIM_FLAG_DELTA_ROTATION),
                Mover("twenty", false, {{20, 0, 0}}, XANIM_FLAG_DELTA_ROTATION),
                Mover("still", false, {{50, 0, 0}}, 0),
                Mover("tilt", false, {{0, 0, 0}, {5, 0, 0}, {10, 0, 0}}, XANIM_FLAG_DELTA_ROTATION,
                      {{0, 0, 23170, 23170}})});
    notifyName_ = ScrStr_FromText("anim_note", 0);
  }
  void TearDown() override {
    // The handler is global and would otherwise go on recording for whatever test runs next.
    XAnim_SetNoteNotifyHandler(nullptr);
    ScrStr_ReleaseReference(notifyName_);
    AnimFixture::TearDown();
  }

  // Takes entity number 5. A test that builds several objects frees this one first or calls Create
  // with another number.
  DObj* Body(XAnimTree* tree) { return Create(5, {{"body", ""}}, tree); }

  static XAnimInfo* InfoOf(const XAnimTree* tree, uint16_t anim) {
    // Index 0 means no info, and a tree in which nothing has played has no root to search from;
    // both come back as null. After a restart the search finds the fresh copy, not the one fading
    // out.
    const uint16_t i = tree->rootInfo ? XAnimInfo_Find(tree, anim, tree->rootInfo) : 0;
    return i ? XAnimInfo_Get(i) : nullptr;
  }

  // One game frame: the weight pass, then the time pass (called again after each note stop).
  static int32_t Frame(DObj* obj, float dt, bool stopAtNotes = false) {
    DObj_UpdateAnimWeights(obj, dt);
    int32_t stops = 0;
    while (DObj_AdvanceAnimTime(obj, dt, stopAtNotes)) ++stops;
    // 0 means the step went through in one call; each stop costs one further call to finish the
    // rest.
    return stops;
  }

  std::vector<std::string> Notes() const {
    std::vector<std::string> out;
    for (const Notify& n : g_notifies) out.push_back(n.note);
    return out;
  }

  // root -> node 1 (flags) -> primitives 2.. of the named animations.
  XAnimTree* NodeTree(uint16_t flags, std::vector<const char*> anims) {
    const int32_t count = static_cast<int32_t>(anims.size()) + 2;
    // The set is laid over raw bytes held by the fixture's sets_, so it outlasts this call.
    sets_.emplace_back(XAnimSet_Size(count), 0);
    auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
    set->count = count;
    // Entries 0 and 1 are the root and the group, so animation i - 2 goes to index i. The nodes
    // follow their children, and the sync flags are checked once the whole set is filled.
    for (int32_t i = 2; i < count; ++i) XAnim_SetPrimitive(set, i, anims[static_cast<size_t>(i - 2)]);
    XAnim_SetBlendNode(set, 1, "group", 2, count - 2, flags);
    XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
    XAnim_ValidateSyncFlags(set, 0, "tree");
    return NewTree(set);
  }

  // Puts an info back at a time at the start of a frame.
  static void RewindTo(XAnimInfo* info, float t) {
    // With old and current values equal no step is pending, so notes passed before the rewind are
    // not reported again.
    info->state.time = info->state.oldTime = t;
    info->state.cycleCount = info->state.oldCycleCount = 0;
    // Forgets the remembered note, which belonged to the old position; the next one is then looked
    // up from the new time.
    info->nextNote = -1;
  }

  ScrStringId notifyName_ = 0;
};

TEST_F(XAnimPlayTest, GoalsSetTheBlendTimeByDirectionAndTheWeightMovesLinearly) {
  struct Case {
    const char* what;
    float weight, goalWeight, goalTime;  // state before
    float goal, blend;
    // In the third row the old goal also lay below the weight, so the 0.3 left is kept over the
    // longer blend of 0.4. In the fourth a weight of 0.2 still has 0.8 to go, and 0.8 * 0.4 = 0.32
    // is more than the 0.05 left.
    float expectWeight, expectGoalTime;
  } cases[] = {
      {"new info", 0.0f, 0.0f, 0.0f, 1.0f, 0.5f, 0.001f, 0.5f},
      {"reversing from a rise", 0.6f, 1.0f, 0.2f, 0.5f, 0.4f, 0.6f, 0.4f},
      {"same direction keeps the shorter time", 0.6f, 0.0f, 0.3f, 0.5f, 0.4f, 0.6f, 0.3f},
      {"a longer time when the remaining share needs it", 0.2f, 1.0f, 0.05f, 1.0f, 0.4f, 0.2f, 0.32f},
      {"blend 0 sets the weight at once", 0.3f, 0.3f, 0.0f, 0.8f, 0.0f, 0.8f, 0.0f},
  };
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XAnimInfo* info = Play(obj, 1, 0.0f, c.weight);
    info->state.goalWeight = c.goalWeight;
    info->state.goalTime = c.goalTime;
    EXPECT_EQ(XAnimInfo_SetGoal(tree, info, c.goal, c.blend, 1.5f, 0, 0), XANIM_GOAL_DONE);
    EXPECT_FLOAT_EQ(info->state.weight, c.expectWeight);
    EXPECT_NEAR(info->state.goalTime, c.expectGoalTime, 1e-6f);
    EXPECT_EQ(info->state.goalWeight, c.goal);
    EXPECT_EQ(info->state.rate, 1.5f);
    XAnimTree_Clear(tree);
  }

  ASSERT_EQ(DObj_SetAnimGoalWeight(obj, 1, 1.0f, 0.5f, 1.0f, 0, 0, false), XANIM_GOAL_DONE);
  XAnimInfo* info = InfoOf(tree, 1);
  Frame(obj, 0.25f);
  // The new info starts at 0.001, not 0. Half of the 0.5 blend covers half of the remaining 0.999,
  // which gives 0.5005.
  EXPECT_NEAR(info->state.weight, 0.001f + 0.999f * 0.5f, 1e-6f);
  EXPECT_NEAR(info->state.goalTime, 0.25f, 1e-6f);
  Frame(obj, 0.25f);
  EXPECT_EQ(info->state.weight, 1.0f);
  EXPECT_EQ(info->state.goalTime, 0.0f);
}

TEST_F(XAnimPlayTest, TinyGoalsAreClampedAndCreateAnInfoOnlyWhenSomethingListens) {
  XAnimTree* tree = TreeOf({"walk", "once"});
  DObj* obj = Body(tree);
  EXPECT_EQ(DObj_SetAnimGoalWeight(obj, 1, 0.0005f, 0.2f, 1.0f, 0, 0, false), XANIM_GOAL_DONE);
  // With nothing listening not even a root info is made.
  EXPECT_EQ(XAnimInfo_CountInUse(), 0);
  DObj_SetAnimGoalWeight(obj, 1, 0.0005f, 0.2f, 1.0f, notifyName_, 0, false);
  ASSERT_NE(InfoOf(tree, 1), nullptr);
  EXPECT_FLOAT_EQ(InfoOf(tree, 1)->state.goalWeight, 0.001f);
  EXPECT_EQ(InfoOf(tree, 1)->notifyName, notifyName_);
  // Here the 3 takes the place of the notify name and is reason enough to create the info.
  DObj_SetAnimGoalWeight(obj, 2, 0.0005f, 0.2f, 1.0f, 0, 3, false);
  ASSERT_NE(InfoOf(tree, 2), nullptr);
  EXPECT_FLOAT_EQ(InfoOf(tree, 2)->state.goalWeight, 0.001f);
  // A new goal takes the notify name's place; clearing releases it.
  XAnimInfo_ClearGoalWeight(tree, InfoOf(tree, 1), 0.0f, false);
  EXPECT_EQ(InfoOf(tree, 1)->notifyName, 0);
  EXPECT_EQ(InfoOf(tree, 1)->state.weight, 0.0f);

  // A goal given again with the name the info alone holds keeps that name alive.
  const ScrStringId solo = ScrStr_FromText("solo_note", 0);
  DObj_SetAnimGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, solo, 0, false);
  ScrStr_ReleaseReference(solo);
  XAnimInfo* info = InfoOf(tree, 1);
  // The info now holds the only reference to this name. If the old one were released before the
  // new one is taken, the string would be freed in between; a count of 1 afterwards shows that no
  // reference was lost or left over.
  DObj_SetAnimGoalWeight(obj, 1, 1.0f, 0.0f, 1.0f, info->notifyName, 0, false);
  EXPECT_EQ(info->notifyName, solo);
  EXPECT_EQ(ScrStr_GetRefCount(solo), 1u);
  EXPECT_STREQ(ScrStr_ToText(info->notifyName), "solo_note");
}

TEST_F(XAnimPlayTest, RaisingAncestorsBringsNodesWithoutAGoalToFullWeightUpToTheStop) {
  sets_.emplace_back(XAnimSet_Size(4), 0);
  auto* set = reinterpret_cast<XAnimSet*>(sets_.back().data());
  set->count = 4;
  XAnim_SetPrimitive(set, 3, "walk");
  XAnim_SetBlendNode(set, 2, "inner", 3, 1, 0);
  XAnim_SetBlendNode(set, 1, "outer", 2, 1, 0);
  XAnim_SetBlendNode(set, 0, "root", 1, 1, 0);
  XAnimTree* tree = NewTree(set);
  DObj* obj = Body(tree);

  // Node 1 is the stop: node 2, between it and the animation, is raised, while node 1 gets an info
  // but keeps goal 0.
  DObj_SetAnimGoalWeightRaiseAncestorsUpTo(obj, 3, 1, 1.0f, 0.3f, 1.0f, 0, 0, false);
  EXPECT_EQ(InfoOf(tree, 2)->state.goalWeight, 1.0f);
  EXPECT_EQ(InfoOf(tree, 1)->state.goalWeight, 0.0f);  // the stop is not raised

  DObj_SetAnimGoalWeightRaiseAncestors(obj, 3, 1.0f, 0.3f, 1.0f, 0, 0, false);
  for (uint16_t node : {1, 2}) {
    SCOPED_TRACE(node);
    const XAnimInfo* info = InfoOf(tree, node);
    EXPECT_EQ(info->state.goalWeight, 1.0f);
    EXPECT_EQ(info->state.rate, 1.0f);
  }
  EXPECT_NEAR(InfoOf(tree, 1)->state.goalTime, 0.3f, 1e-6f);
  EXPECT_FLOAT_EQ(InfoOf(tree, 1)->state.weight, 0.001f);
  // The root is at full weight at once; only the nodes below it blend in from 0.001.
  EXPECT_EQ(XAnimInfo_Get(tree->rootInfo)->state.weight, 1.0f);
  Frame(obj, 0.3f);
  EXPECT_EQ(InfoOf(tree, 1)->state.weight, 1.0f);
  EXPECT_EQ(InfoOf(tree, 3)->state.weight, 1.0f);
}

TEST_F(XAnimPlayTest, ClearingSiblingsFadesThemOverTheBlendScaledByTheLargestChange) {
  struct Case {
    float selfWeight, goal;
    float siblings[2];
    // The blend is 0.3. In the first row the largest change is 1.0, so the full 0.3 is used; in
    // the second the sibling going from 0.5 to 0 outweighs the animation's own 0.2, and 0.5 * 0.3
    // = 0.15.
    float expectTime;
  } cases[] = {
      {0.0f, 1.0f, {1.0f, 0.2f}, 0.3f},
      {0.4f, 0.6f, {0.5f, 0.2f}, 0.15f},
  };
  XAnimTree* tree = TreeOf({"walk", "once", "idle"});
  DObj* obj = Body(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.expectTime);
    Play(obj, 1, 0.0f, c.siblings[0]);
    Play(obj, 2, 0.0f, c.siblings[1]);
    // In the row with weight 0 the animation has no info yet, and the goal call has to create it.
    if (c.selfWeight != 0.0f) Play(obj, 3, 0.0f, c.selfWeight);
    DObj_SetAnimGoalWeightClearSiblings(obj, 3, c.goal, 0.3f, 1.0f, 0, false);
    for (uint16_t s : {1, 2}) {
      EXPECT_EQ(InfoOf(tree, s)->state.goalWeight, 0.0f);
      EXPECT_NEAR(InfoOf(tree, s)->state.goalTime, c.expectTime, 1e-6f);
    }
    EXPECT_EQ(InfoOf(tree, 3)->state.goalWeight, c.goal);
    XAnimTree_Clear(tree);
  }
}

TEST_F(XAnimPlayTest, RestartCrossfadesAFreshCopyInAndTheOldOneIsFreedOnceFaded) {
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  XAnimInfo* old = Play(obj, 1, 0.4f, 0.7f);
  old->state.oldTime = 0.4f;
  const uint16_t oldIndex = XAnimInfo_IndexOf(old);
  const int32_t before = XAnimInfo_CountInUse();
  DObj_SetAnimGoalWeight(obj, 1, 1.0f, 0.2f, 1.0f, 0, 0, true);
  EXPECT_EQ(XAnimInfo_CountInUse(), before + 1);
  XAnimInfo* fresh = InfoOf(tree, 1);
  ASSERT_NE(XAnimInfo_IndexOf(fresh), oldIndex);
  // The copy is linked ahead of the old info, so lookups by animation report its time and weight
  // while the old one fades.
  EXPECT_EQ(fresh->next, oldIndex);  // found first
  EXPECT_EQ(fresh->state.time, 0.0f);
  EXPECT_EQ(fresh->state.goalWeight, 1.0f);
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 1), 0.0f);
  EXPECT_EQ(old->state.goalWeight, 0.0f);
  EXPECT_NEAR(old->state.goalTime, 0.2f, 1e-6f);
  // Four frames of 0.05 use up the 0.2 blend and the fifth leaves room for rounding. By then the
  // fresh copy has advanced to 0.25.
  for (int i = 0; i < 5; ++i) Frame(obj, 0.05f);
  EXPECT_EQ(XAnimInfo_CountInUse(), before);
  EXPECT_NEAR(XAnimTree_GetAnimTime(tree, 1), 0.25f, 1e-5f);
  EXPECT_EQ(XAnimTree_GetAnimWeight(tree, 1), 1.0f);
}

TEST_F(XAnimPlayTest, RestartLeavesAnAnimationAtItsStartOrJustWrappedAndRewindsWithoutABlend) {
  struct Case {
    const char* what;
    float time;
    // A cycle count above the old one means the loop wrapped within this frame: it has only just
    // begun again and is left at 0.3. With 2 and 2 there was no wrap, and without a blend the same
    // info is set back to 0.
    int16_t cycle, oldCycle;
    float blend;
    float expectTime;
  } cases[] = {
      {"at its start", 0.0f, 0, 0, 0.2f, 0.0f},
      {"wrapped this frame", 0.3f, 1, 0, 0.2f, 0.3f},
      {"no blend rewinds", 0.3f, 2, 2, 0.0f, 0.0f},
  };
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    XAnimInfo* info = Play(obj, 1, c.time, 0.7f);
    info->state.cycleCount = c.cycle;
    info->state.oldCycleCount = c.oldCycle;
    const int32_t before = XAnimInfo_CountInUse();
    // Getting the same info back, with the count unchanged, shows that no crossfade copy was made.
    EXPECT_EQ(XAnimInfo_Restart(tree, info, c.blend), info);
    EXPECT_EQ(XAnimInfo_CountInUse(), before);
    EXPECT_EQ(info->state.time, c.expectTime);
    XAnimTree_Clear(tree);
  }
}

TEST_F(XAnimPlayTest, SingleAnimTimeNormalisesSecondsByLoopingOrClamping) {
  struct Case {
    const char* anim;
    float seconds;
    // Both animations last one second. For 2.5 seconds the loop keeps the remainder 0.5, while the
    // other is held at its end.
    float expect;
  } cases[] = {{"walk", 2.5f, 0.5f}, {"once", 2.5f, 1.0f}, {"once", 0.25f, 0.25f}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.anim);
    XAnimTree* tree = TreeOf({c.anim});
    DObj* obj = Create(static_cast<int32_t>(entities_.size()) + 10, {{"body", ""}}, tree);
    DObj_SetSingleAnimTime(obj, c.seconds, 1.0f, 0);
    const XAnimInfo* info = InfoOf(tree, 1);
    ASSERT_NE(info, nullptr);
    EXPECT_NEAR(info->state.time, c.expect, 1e-6f);
    // Equal times mean that the jump itself counts neither as movement nor as passing notes.
    EXPECT_EQ(info->state.oldTime, info->state.time);
    EXPECT_EQ(info->state.goalWeight, 1.0f);
  }
}

TEST_F(XAnimPlayTest, CrossfadeOfTheDoubleTreeFadesTheFirstOutAndTheSecondIn) {
  XAnimTree* tree = TreeOf({"walk", "idle"});
  DObj* obj = Body(tree);
  DObj_CrossfadeDoubleAnims(obj, 0.25f, 1.0f, 1.5f, 2.0f, 0.5f, 0);
  const XAnimInfo* first = InfoOf(tree, 1);
  const XAnimInfo* second = InfoOf(tree, 2);
  EXPECT_EQ(first->state.weight, 1.0f);
  EXPECT_EQ(first->state.goalWeight, 0.0f);
  EXPECT_NEAR(first->state.goalTime, 0.5f, 1e-6f);
  EXPECT_NEAR(first->state.time, 0.25f, 1e-6f);
  EXPECT_EQ(second->state.goalWeight, 1.0f);
  EXPECT_EQ(second->state.rate, 2.0f);
  // The second animation is set to 1.5 seconds, which wraps to 0.5 in its one-second loop.
  EXPECT_NEAR(second->state.time, 0.5f, 1e-6f);
}

TEST_F(XAnimPlayTest, ANonLoopingAnimationStopsShortOfItsEndThenSendsItsLastNotesAndEndEveryFrame) {
  XAnimTree* tree = TreeOf({"once"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 0.97f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  Frame(obj, 0.05f, true);
  // 0.97 + 0.05 would pass the end, so the step is held just below 1. The note at 1.0 therefore
  // has to wait for the next frame.
  EXPECT_EQ(info->state.time, 0.99999988f);
  EXPECT_TRUE(g_notifies.empty());
  Frame(obj, 0.05f, true);
  EXPECT_EQ(info->state.time, 1.0f);
  // The call after the stop at the last note finds the animation at its end.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"done", "end"}));
  Frame(obj, 0.05f, true);
  Frame(obj, 0.05f, true);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"done", "end", "end", "end"}));
  EXPECT_EQ(g_notifies[0].entity, 5);
  EXPECT_EQ(g_notifies[0].name, "anim_note");
}

TEST_F(XAnimPlayTest, ALoopingAnimationWrapsAndSendsTheNotesOfBothSidesInOrder) {
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 0.98f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  // In one step both sides of the wrap are reported.
  XAnimInfo_SendNoteNotifies(obj, info, 0.03f);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"right", "left"}));
  g_notifies.clear();

  // Without stops no notes go out; with them the step stops at each note and at the loop's end.
  RewindTo(info, 0.98f);
  Frame(obj, 0.05f, false);
  EXPECT_TRUE(g_notifies.empty());
  EXPECT_NEAR(info->state.time, 0.03f, 1e-5f);
  EXPECT_EQ(info->state.cycleCount, 1);
  RewindTo(info, 0.98f);
  // The way from 0.98 to 1.03 stops at "right" (0.99), at the end of the loop and at "left" (0.01
  // in the next cycle). The fourth call makes the rest of the step and returns 0.
  EXPECT_EQ(Frame(obj, 0.05f, true), 3);
  EXPECT_NEAR(info->state.time, 0.03f, 1e-5f);
  EXPECT_EQ(info->state.cycleCount, 1);  // counted once however often the step stopped
  EXPECT_EQ(Notes(), (std::vector<std::string>{"right", "end", "left"}));
}

TEST_F(XAnimPlayTest, StoppingAtANoteSplitsTheStepWithoutChangingWhereItEnds) {
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 0.49f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  DObj_UpdateAnimWeights(obj, 0.05f);
  EXPECT_EQ(DObj_AdvanceAnimTime(obj, 0.05f, true), 1);
  // The stop lies 0.001 past the note at 0.5, so the following call does not meet the same note
  // again.
  EXPECT_NEAR(info->state.time, 0.49f + 0.011f, 1e-5f);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"mid"}));
  // The full 0.05 is passed once more, but only the 0.039 left from 0.501 to 0.54 is made.
  EXPECT_EQ(DObj_AdvanceAnimTime(obj, 0.05f, true), 0);
  EXPECT_NEAR(info->state.time, 0.54f, 1e-5f);
  EXPECT_EQ(Notes(), (std::vector<std::string>{"mid"}));
}

TEST_F(XAnimPlayTest, AFadingInfoAdvancesSilentlyAndIsFreedOnceItsWeightIsGone) {
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 0.45f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  // Written directly instead of through XAnimInfo_SetGoal, so the notify name stays on the info
  // and the silence can only come from the fading.
  info->state.goalWeight = 0.0f;
  info->state.goalTime = 0.1f;
  Frame(obj, 0.05f, true);
  EXPECT_NEAR(info->state.time, 0.5f, 1e-5f);
  EXPECT_NEAR(info->state.weight, 0.5f, 1e-6f);
  // This frame carries the time beyond the note at 0.5 and the weight down to 0; the info is freed
  // without a notify.
  Frame(obj, 0.05f, true);
  EXPECT_TRUE(g_notifies.empty());
  EXPECT_EQ(InfoOf(tree, 1), nullptr);
  EXPECT_EQ(XAnimInfo_CountInUse(), 1);  // the root
}

TEST_F(XAnimPlayTest, AnInstanceWithoutAnEntitySendsNoNotifies) {
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 0.45f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  const uint16_t entity = obj->entityNumberPlusOne;
  // The field holds the entity number plus one, so 0 stands for no entity.
  obj->entityNumberPlusOne = 0;
  Frame(obj, 0.1f, true);
  obj->entityNumberPlusOne = entity;
  EXPECT_TRUE(g_notifies.empty());
  // Only the notifies are left out: the time still moves on past the note at 0.5.
  EXPECT_NEAR(info->state.time, 0.55f, 1e-5f);
}

TEST_F(XAnimPlayTest, ALoopSyncGroupPlaysAtItsWeightedFrequencyAndItsChildrenFollowItsTime) {
  XAnimTree* tree = NodeTree(XANIM_NODE_LOOPSYNC, {"walk", "fast", "slow"});
  DObj* obj = Body(tree);
  const float weights[3] = {2.0f, 1.0f, 1.0f};  // frequencies 1, 2 and 0.5
  for (uint16_t i = 0; i < 3; ++i) Play(obj, static_cast<uint16_t>(2 + i), 0.0f, weights[i]);
  XAnimInfo* node = InfoOf(tree, 1);
  // The group's info came into being when its children were played; its own weight, goal and rate
  // have to be set for it to take part.
  node->state.weight = node->state.goalWeight = node->state.rate = 1.0f;
  EXPECT_FLOAT_EQ(XAnimInfo_GetFrequency(node), (2.0f * 1.0f + 2.0f + 0.5f) / 4.0f);
  Frame(obj, 0.2f);
  // The weighted frequency is (2 * 1 + 1 * 2 + 1 * 0.5) / 4 = 1.125 cycles a second, so 0.2
  // seconds move the group by 0.225.
  EXPECT_NEAR(node->state.time, 0.225f, 1e-6f);
  for (uint16_t i = 2; i < 5; ++i) EXPECT_EQ(InfoOf(tree, i)->state.time, node->state.time) << i;
  for (int f = 0; f < 4; ++f) Frame(obj, 0.2f);
  // Five frames add up to 5 * 0.225 = 1.125 cycles: one full cycle and 0.125 of the next.
  EXPECT_NEAR(node->state.time, 0.125f, 1e-5f);
  EXPECT_EQ(node->state.cycleCount, 1);
  EXPECT_EQ(InfoOf(tree, 3)->state.cycleCount, 1);
}

TEST_F(XAnimPlayTest, ALoopingTimeFarOutOfRangeEndsItsFrame) {
  // Such times come with a restored state or an extreme rate; from 2^24 on, a step of one
  // cycle no longer changes a float. Without notes to keep in order the time comes back into
  // its cycle; with them the frame still ends.
  struct Case {
    const char* what;
    bool sync;
    float time, rate;
    bool stops;
  } cases[] = {
      {"far ahead", false, 3.0e9f, 1.0f, false},
      {"far ahead, stopping at notes", false, 3.0e9f, 1.0f, true},
      {"far behind, played backwards", false, -3.0e9f, -1.0f, true},
      {"infinite", false, INFINITY, 1.0f, true},
      {"a huge rate", false, 0.5f, 1.0e30f, true},
      {"a sync group far ahead", true, 3.0e9f, 1.0f, true},
      {"a sync group far behind", true, -3.0e9f, -1.0f, false},
  };
  for (const Case& c : cases) {
    for (const bool notifying : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (notifying ? ", notifying" : ""));
      XAnimTree* tree = c.sync ? NodeTree(XANIM_NODE_LOOPSYNC, {"walk", "fast"}) : TreeOf({"walk"});
      DObj* obj = Body(tree);
      XAnimInfo* info = c.sync ? nullptr : Play(obj, 1, 0.0f, 1.0f);
      if (c.sync) {
        Play(obj, 2, 0.0f, 1.0f);
        Play(obj, 3, 0.0f, 1.0f);
        info = InfoOf(tree, 1);
        info->state.weight = info->state.goalWeight = 1.0f;
      }
      XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, c.rate, notifying ? notifyName_ : 0, 0);
      RewindTo(info, c.time);
      // Frame repeats the time pass until it returns 0, so a time that never came back would hang
      // the test here instead of failing it.
      EXPECT_LE(Frame(obj, 0.05f, c.stops), 8);
      if (!notifying) {
        EXPECT_GE(info->state.time, 0.0f);
        EXPECT_LE(info->state.time, 1.0f);
      }
      XAnimTree_Clear(tree);
      // The next combination creates its object for entity 5 again, so this one has to go first.
      DObj_FreeForEntityNum(5);
    }
  }
}

TEST_F(XAnimPlayTest, NoteQueriesFindTheNextNoteAndNotesByName) {
  const XAnim* once = FindAnim("once");
  struct Case {
    float time;
    // The notes lie at 0.2, 0.5 and 1.0. A note exactly at the given time still counts as the next
    // one: 0.2 gives index 0 and 0.3 gives 1.
    int32_t expect;
  } cases[] = {{0.0f, 0}, {0.2f, 0}, {0.3f, 1}, {0.5f, 1}, {0.7f, 2}, {1.0f, 2}};
  for (const Case& c : cases) EXPECT_EQ(XAnim_FindNextNoteIndex(once, c.time), c.expect) << c.time;
  EXPECT_EQ(XAnim_FindNextNoteIndex(FindAnim("idle"), 0.0f), -1);
  // The note is stored as "b", so finding it by "B" shows that case is ignored.
  EXPECT_FLOAT_EQ(XAnim_GetNoteTimeByText(once, "B"), 0.5f);
  EXPECT_EQ(XAnim_GetNoteTimeByText(once, "missing"), -1.0f);
  XAnimTree* tree = TreeOf({"once"});
  const ScrStringId done = once->notify[2].name;
  EXPECT_FLOAT_EQ(XAnim_FindNoteTime(tree->anims, 1, done), 1.0f);
  EXPECT_TRUE(XAnim_HasNote(tree->anims, 1, done));
  EXPECT_FALSE(XAnim_HasNote(tree->anims, 1, notifyName_));
}

TEST_F(XAnimPlayTest, TheNoteCallbackQueueKeepsFractionOrderAndDropsWhatFindsItFull) {
  XAnimTree* tree = TreeOf({"once"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 1.0f, 1.0f);
  info->noteCallbackKind = 1;
  info->state.oldTime = 1.0f;
  // With the old and the current time both at the end, each call queues one entry. Three calls
  // more than the queue holds leave exactly three dropped.
  for (int32_t i = 0; i < XANIM_NOTE_CALLBACK_COUNT + 3; ++i) XAnimInfo_QueueNoteCallbacks(obj, info, 0.05f);
  int32_t count = 0;
  const XAnimNoteCallback* queue = XAnim_GetNoteCallbacks(&count);
  EXPECT_EQ(count, XANIM_NOTE_CALLBACK_COUNT);
  EXPECT_EQ(XAnim_GetDroppedNoteCallbacks(), 3);
  EXPECT_STREQ(queue[XANIM_NOTE_CALLBACK_COUNT - 1].name, "end");

  // A wrapped step of a loop: the notes before and after the wrap, placed by fraction.
  XAnim_ResetNoteCallbacks();
  XAnimTree* loop = TreeOf({"walk"});
  DObj* walker = Create(6, {{"body", ""}}, loop);
  XAnimInfo* walk = Play(walker, 1, 0.03f, 1.0f);
  walk->noteCallbackKind = 7;
  walk->state.oldTime = 0.98f;
  walk->state.cycleCount = 1;
  XAnimInfo_QueueNoteCallbacks(walker, walk, 0.05f);
  queue = XAnim_GetNoteCallbacks(&count);
  ASSERT_EQ(count, 2);
  EXPECT_STREQ(queue[0].name, "right");
  // The step runs from 0.98 to 1.03. "right" at 0.99 lies 0.01 into its 0.05, a fraction of 0.2;
  // "left" at 1.01 lies 0.03 into it, a fraction of 0.6.
  EXPECT_NEAR(queue[0].fraction, 0.2f, 1e-4f);
  EXPECT_STREQ(queue[1].name, "left");
  EXPECT_NEAR(queue[1].fraction, 0.6f, 1e-4f);
  EXPECT_EQ(queue[1].noteCallbackKind, 7u);
}

TEST_F(XAnimPlayTest, DeltaTracksDecodeAtTimesAndBetweenThem) {
  XAnimTree* tree = TreeOf({"step", "cycle", "turn", "halfturn", "still", "tilt"});
  const XAnimSet* set = tree->anims;
  struct Case {
    const char* what;
    uint16_t anim;
    float t1, t2;
    // The moving tracks run from 0 to 10 along x. From 0.95 to 0.05 a loop goes on through its
    // end, so it moves 0.1 * 10 = 1 and not 9 back. With a turn of 90 degrees, the 10 along x seen
    // from the turned start frame is -10 along y.
    std::array<float, 3> trans;
  } between[] = {
      {"forward", 1, 0.25f, 0.5f, {2.5f, 0, 0}},
      {"to the end uses the last key", 1, 0.5f, 1.0f, {5.0f, 0, 0}},
      {"a wrapped loop moves the small step", 2, 0.95f, 0.05f, {1.0f, 0, 0}},
      {"yaw turns the motion into the start frame", 3, 0.0f, 1.0f, {0, -10.0f, 0}},
      {"no rotation kind moves nothing", 5, 0.0f, 1.0f, {0, 0, 0}},
  };
  for (const Case& c : between) {
    SCOPED_TRACE(c.what);
    float q[4], p[3];
    XAnim_GetDeltaBetween(set, c.anim, q, p, c.t1, c.t2);
    EXPECT_VEC3_NEAR(p, c.trans[0], c.trans[1], c.trans[2], 1e-3f);
  }
  float q[4], p[3];
  XAnim_GetDeltaAtTime(set, 1, q, p, 0.25f);
  EXPECT_VEC3_NEAR(p, 2.5f, 0, 0, 1e-3f);
  EXPECT_NEAR(q[3], 1.0f, 1e-6f);
  float yaw[2];
  XAnim_GetYawDeltaBetween(set, 4, yaw, p, 0.0f, 1.0f);
  // The pair holds z and w of the quaternion: half a turn is 1 and 0, no turn is 0 and 1.
  EXPECT_NEAR(yaw[0], 1.0f, 1e-6f);  // exactly half a turn
  EXPECT_EQ(yaw[1], 0.0f);
  // A yaw query reads only the yaw track: a full-rotation animation has none, so it turns
  // nothing and its motion stays as stored.
  XAnim_GetYawDeltaBetween(set, 6, yaw, p, 0.0f, 1.0f);
  EXPECT_EQ(yaw[0], 0.0f);
  EXPECT_NEAR(yaw[1], 1.0f, 1e-6f);
  EXPECT_VEC3_NEAR(p, 10.0f, 0, 0, 1e-3f);
  XAnim_GetDeltaAtTime(set, 0, q, p, 0.5f);  // a node
  EXPECT_EQ(q[3], 1.0f);
  EXPECT_VEC3_NEAR(p, 0, 0, 0, 0.0f);
}

TEST_F(XAnimPlayTest, TreeDeltasBlendByWeightAndCountOnlyAnimationsThatMove) {
  XAnimTree* tree = TreeOf({"ten", "twenty", "still", "step"});
  DObj* obj = Body(tree);
  float q[4], p[3];
  DObj_CalcAnimDelta(obj, 0, q, p);
  EXPECT_EQ(q[3], 1.0f);
  EXPECT_VEC3_NEAR(p, 0, 0, 0, 0.0f);

  Play(obj, 1, 0.3f, 1.0f);
  Play(obj, 2, 0.3f, 3.0f);
  Play(obj, 3, 0.3f, 4.0f);  // no rotation kind: adds no weight either
  DObj_CalcAnimDelta(obj, 0, q, p);
  // The weighted mean is (10 * 1 + 20 * 3) / 4 = 17.5. If the weight 4 of "still" went into the
  // divisor, it would fall to 8.75.
  EXPECT_VEC3_NEAR(p, 17.5f, 0, 0, 1e-4f);

  XAnimTree_Clear(tree);
  XAnimInfo* step = Play(obj, 4, 0.5f, 1.0f);
  // The delta between frames runs from oldTime to time: a quarter of the 10 units, so 2.5.
  step->state.oldTime = 0.25f;
  DObj_CalcAnimDeltaBetween(obj, 0, q, p, false);
  EXPECT_VEC3_NEAR(p, 2.5f, 0, 0, 1e-3f);
  // Clearing the tree took this animation's info away, so the result is no movement and the
  // identity rotation.
  DObj_CalcAnimDeltaBetween(obj, 3, q, p, false);  // not playing
  EXPECT_VEC3_NEAR(p, 0, 0, 0, 0.0f);
  EXPECT_EQ(q[3], 1.0f);
}

}  // namespace

namespace {

TEST_F(XAnimPlayTest, ANextNoteThatNamesNoNoteIsLookedUpAgain) {
  XAnimTree* tree = TreeOf({"walk"});
  DObj* obj = Body(tree);
  XAnimInfo* info = Play(obj, 1, 0.45f, 1.0f);
  XAnimInfo_SetGoal(tree, info, 1.0f, 0.0f, 1.0f, notifyName_, 0);
  info->nextNote = 40;  // as a restored tree may carry it
  Frame(obj, 0.1f, true);
  // Index 40 lies beyond the notes of "walk". The search has to start over from the time 0.45,
  // where the next note is "mid" at 0.5.
  EXPECT_EQ(Notes(), (std::vector<std::string>{"mid"}));
  EXPECT_NEAR(info->state.time, 0.55f, 1e-5f);
}

}  // namespace
