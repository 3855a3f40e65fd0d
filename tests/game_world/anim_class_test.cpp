// Anim-class methods over a class read from a zone: the state-and-alias argument rule, the
// deterministic random alias, the refused aliases and states, and the class table queries.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "anim/anim_class.h"
#include "anim/anim_fixture.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "game/builtins/gscr_handlers.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/shared/bg_anim_side.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_random.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/g_entity.h"
#include "game/world/g_main.h"
#include "game/world/items/g_anim_class.h"
#include "game/world/missiles/g_corpse.h"
#include "net/ncs_test_lists.h"
#include "net/net_const_strings.h"
#include "script/scr_animtree.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script.h"

using namespace animtest;

namespace {

// Builds one alias entry of 8 bytes with two script strings: the alias name at offset 0 and a
// second name at offset 4. getAnimAliasSecondName hands the latter back, so ("run", 0) gives "a".
FFWNode Pair(const char* alias, const char* anim) {
  FFWNode pair = FFW_MakeNode(8);
  pair.scriptStrings[0] = alias;
  pair.scriptStrings[4] = anim;
  return pair;
}

// The order of the aliases passed in becomes their index, which the tests rely on: for "run", fast
// is 0, slow is 1 and limp is 2. Offset 24 takes the name pairs and offset 32 a parallel array of
// 8 bytes per alias.
FFWNode State(const char* name, std::vector<std::pair<const char*, const char*>> aliases) {
  FFWNode state = FFW_MakeNode(FFW_ANIMCLASS_STATE_SIZE);
  state.scriptStrings[0] = name;
  // The count is a single byte and has to agree with both arrays below. More than 255 aliases
  // would wrap here while the arrays kept their full length.
  state.bytes[13] = static_cast<uint8_t>(aliases.size());
  for (const auto& [alias, anim] : aliases) FFW_NodeField(&state, 24).records.push_back(Pair(alias, anim));
  // Zero-filled, because anim entries are not known when the zone is built; tests that play
  // animations write the class's entries after loading.
  FFW_NodeBytes(&state, 32, std::vector<uint8_t>(8 * aliases.size(), 0));
  return state;
}

// "runner": state "run" with aliases fast/slow/limp, state "idle" with one alias.
FFWNode RunnerClass() {
  // The state count is a 16-bit value at offset 4 and must match the records put at offset 8.
  // Their order gives the state numbers: "run" is 0 and "idle" is 1.
  FFWNode set = FFW_MakeNode(FFW_ANIMCLASS_SET_SIZE);
  set.scriptStrings[0] = "default";
  const uint16_t states = 2;
  std::memcpy(set.bytes.data() + 4, &states, 2);
  FFW_NodeField(&set, 8).records = {State("run", {{"fast", "a"}, {"slow", "b"}, {"limp", "c"}}),
                                    State("idle", {{"still", "a"}})};
  FFWNode header = FFW_MakeNode(FFW_ANIMCLASS_SIZE);
  FFW_NodeString(&header, 0, "runner");
  FFW_NodeRecord(&header, 8, set);
  return header;
}

// Loads the runner class, registers it under slot 1 and sets up entity 3 as a player whose anim
// word selects that class. The script methods are called directly through Call, which plays the
// part of the script machine's stack handling. Tests then read the packed anim word, the time and
// rate words beside it, or the animation tree.
class AnimClassMethods : public AnimFixture {
 protected:
  void SetUp() override {
    AnimFixture::SetUp();
    // The players' and agents' animation records, which hold the anim-class mode flag.
    static BgContext bg;
    // The context is static and so outlives a test; without clearing it, the anim-class mode set
    // by one test would carry over into the next.
    std::memset(static_cast<void*>(&bg), 0, sizeof(bg));
    BG_SetContext(&bg);
    NCS_Clear();
    LoadAssets({BodyModel()}, {StillAnim("a", 30, true), StillAnim("b", 30, true), StillAnim("c", 30, true)},
               {{ASSET_TYPE_ANIMCLASS, RunnerClass()}});
    // The list turns slot numbers into class names, so it has to be in place before a method
    // resolves slot 1 to "runner". It is added after NCS_Clear, which would otherwise drop it.
    ASSERT_TRUE(NCS_AddStringList(&classes_.record));
    Scr_InitVariables();
    Scr_InitSystem();
    level = {};
    // A fixed, nonzero time: it goes into the seed of the random alias and is what setAnimState
    // stores as the state's start.
    level.time = 4000;
    G_ResetEntityPool(0);
    player_ = &g_entities[3];
    player_->isLive = 1;
    player_->entityState.kind = ET_PLAYER;
    std::memset(&client_, 0, sizeof(client_));
    player_->gameClient = &client_;
    // In anim-class mode with the runner class (slot 1).
    player_->entityState.words51[1] = static_cast<int32_t>(ANIMSTATE_BY_CLASS | 1u << 13);
  }
  void TearDown() override {
    // The entity array is global while client_ belongs to the fixture, so the link is cut before
    // the fixture object goes away.
    player_->gameClient = nullptr;
    G_ResetEntityPool(0);
    Scr_ShutdownSystem();
    Scr_InitVariables();
    NCS_Clear();
    BG_SetContext(nullptr);
    AnimFixture::TearDown();
  }
  // Script errors the method raised; the integer it returned in *result.
  uint32_t Call(void (*method)(uint32_t), std::vector<ScrValue> args, int32_t* result = nullptr,
                std::string* text = nullptr) {
    // Remembers the stack height so that whatever the method leaves, arguments or results, can be
    // released afterwards down to this mark.
    ScrValue* base = g_vm.top;
    // Arguments go on in reverse, which leaves the first one on top: {"run", 2} pushes 2 and then
    // "run".
    for (auto it = args.rbegin(); it != args.rend(); ++it) Scr_PushChecked(*it);
    g_vm.argCount = static_cast<int32_t>(args.size());
    // The error counter runs on across calls, so the errors of this call are the difference
    // between two readings.
    const uint32_t before = Scr_GetScriptErrorCount();
    method(static_cast<uint32_t>(G_EntityNumber(player_)));
    const uint32_t errors = Scr_GetScriptErrorCount() - before;
    // A value on the stack counts as a result only if the method raised no error and used up its
    // arguments. Otherwise the top could still be an argument and would be mistaken for the
    // answer; *result and *text then keep what the caller put there.
    if (!errors && g_vm.argCount == 0 && g_vm.top > base) {
      if (result && g_vm.top->type == SCR_INTEGER) *result = g_vm.top->u.intValue;
      if (text && g_vm.top->type == SCR_STRING) *text = ScrStr_ToText(g_vm.top->u.stringValue);
    }
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    // A refused method may leave its argument count behind, and the next call must not start with
    // it.
    g_vm.argCount = 0;
    return errors;
  }
  static ScrValue Text(const char* t) { return Scr_MakeString(ScrStr_FromText(t, 0)); }
  // Returns a reference into the player's animation record, so tests switch anim-class mode on and
  // off by assigning to it.
  int32_t& Mode() const { return BG_GetClientAnimInfo(G_EntityNumber(player_))->useAnimClass; }
  // The packed word as unsigned, fit for the PackedAnimState helpers: the state in the low bits,
  // the alias from bit 8 and the class slot from bit 13.
  uint32_t Word() const { return static_cast<uint32_t>(player_->entityState.words51[1]); }

  // The empty first name takes index 0, which puts "runner" at index 1, the slot that the anim
  // word set in SetUp refers to.
  NcsTestList classes_{"ncs_animclass_level", ANIMCLASS_NET_CATEGORY, 0, {"", "runner"}};
  gentity* player_ = nullptr;
  GameClient client_;
};

TEST_F(AnimClassMethods, SetAnimStateTakesTheAliasByIndexOrNameAndRefusesTheRest) {
  struct Case {
    const char* name;
    std::vector<ScrValue> args;
    bool refused;
    // Expected alias index; it has no meaning for refused cases, which are not compared against
    // it.
    int32_t alias;
  };
  std::vector<Case> cases;
  cases.push_back({"index", {Text("run"), Scr_MakeInt(2)}, false, 2});
  cases.push_back({"name", {Text("run"), Text("slow")}, false, 1});
  // "run" has three aliases, so 2 is the last valid index and 3 is the first one refused.
  cases.push_back({"index past the count", {Text("run"), Scr_MakeInt(3)}, true, 0});
  cases.push_back({"negative index", {Text("run"), Scr_MakeInt(-1)}, true, 0});
  // "fast" exists in the class but under "run"; the name is looked up among the aliases of the
  // named state, so "idle" does not find it.
  cases.push_back({"alias of another state", {Text("idle"), Text("fast")}, true, 0});
  cases.push_back({"a float alias", {Text("run"), Scr_MakeFloat(1.0f)}, true, 0});
  cases.push_back({"unknown state", {Text("crawl")}, true, 0});
  for (Case& c : cases) {
    SCOPED_TRACE(c.name);
    // No alias has index -1, so a call that returned nothing cannot pass the comparison below.
    int32_t alias = -1;
    EXPECT_EQ(Call(setAnimState, c.args, &alias) != 0, c.refused);
    if (c.refused) continue;
    EXPECT_EQ(alias, c.alias);
    // The accepted cases all name "run", which is state 0; the class slot must survive the change
    // of state and alias.
    EXPECT_EQ(PackedAnimState_State(Word()), 0u);
    EXPECT_EQ(PackedAnimState_Alias(Word()), static_cast<uint32_t>(c.alias));
    EXPECT_EQ(PackedAnimState_Slot(Word()), 1u);
    EXPECT_EQ(player_->entityState.words51[2], level.time);
  }
}

TEST_F(AnimClassMethods, AnUndefinedAliasIsTheSameForTheSameEntityAndTime) {
  // The two start values differ, so the comparison fails if neither call returns an alias.
  int32_t first = -1, second = -2;
  // An explicit undefined and a missing second argument must take the same path: same entity, same
  // time, same seed, and so the same alias.
  ASSERT_EQ(Call(setAnimState, {Text("run"), Scr_MakeUndefined()}, &first), 0u);
  ASSERT_EQ(Call(setAnimState, {Text("run")}, &second), 0u);
  EXPECT_EQ(first, second);
  EXPECT_GE(first, 0);
  EXPECT_LT(first, 3);
  // The rate goes into its own word; 1 without the third argument.
  float rate = 0.0f;
  // The word is an integer that carries the bits of a float, so it is copied bytewise and not
  // converted.
  std::memcpy(&rate, &player_->entityState.words51[3], sizeof(rate));
  EXPECT_EQ(rate, 1.0f);
  ASSERT_EQ(Call(setAnimState, {Text("idle"), Scr_MakeInt(0), Scr_MakeFloat(0.5f)}), 0u);
  std::memcpy(&rate, &player_->entityState.words51[3], sizeof(rate));
  EXPECT_EQ(rate, 0.5f);
}

// The random alias's seed is (level time + entity number) x entity number: as the formula
// gives it while it fits, and wrapped past that (a match running longer than about 14.5 hours
// for entity 3), without overflowing.
TEST_F(AnimClassMethods, TheRandomAliasSeedHoldsForLongMatches) {
  const int32_t n = G_EntityNumber(player_);
  // With n = 3, 715827870 gives 715827873 x 3 = 2147483619, just below the signed limit of
  // 2147483647. 800000000 gives 2400000009, past that limit but still within 32 unsigned bits, and
  // 2147483000 gives 6442449009, which wraps to 2147481713.
  for (int32_t time : {4000, 50000000, 715827870, 800000000, 2147483000}) {
    SCOPED_TRACE(time);
    level.time = time;
    // Computed in 64 bits so that the test's own arithmetic cannot overflow; the cast to uint32_t
    // below then wraps in a defined way, modulo 2^32.
    const int64_t product = (static_cast<int64_t>(time) + n) * n;
    uint32_t seed = static_cast<uint32_t>(product);
    if (product <= INT32_MAX) {
      EXPECT_EQ(static_cast<int64_t>(seed), product);
    }
    // The upper bound 3 is the alias count of "run". The seed is handed over by address, so it is
    // compared with the product before this call.
    const int32_t expected = BG_RandomInt(0, 3, &seed);
    int32_t alias = -1;
    ASSERT_EQ(Call(setAnimState, {Text("run")}, &alias), 0u);
    EXPECT_EQ(alias, expected);
  }
}

TEST_F(AnimClassMethods, TheTableQueriesFollowTheCurrentStateWithoutArguments) {
  int32_t count = 0;
  ASSERT_EQ(Call(getAnimStateAliasCount, {Text("run")}, &count), 0u);
  EXPECT_EQ(count, 3);
  // Leaves the player in "run" with alias 2, which the query without arguments has to read back
  // from the anim word.
  ASSERT_EQ(Call(setAnimState, {Text("run"), Text("limp")}), 0u);
  std::string name, second;
  ASSERT_EQ(Call(getAnimAliasName, {}, nullptr, &name), 0u);
  EXPECT_EQ(name, "limp");
  ASSERT_EQ(Call(getAnimAliasSecondName, {Text("run"), Scr_MakeInt(0)}, nullptr, &second), 0u);
  EXPECT_EQ(second, "a");
  EXPECT_EQ(Call(getAnimAliasName, {Text("run"), Scr_MakeInt(5)}), 1u);
}

TEST_F(AnimClassMethods, OnlyPlayersAndAgentsWithAClassAnswer) {
  // The anim word still selects a valid class here, so the refusal comes from the entity's kind
  // alone.
  player_->entityState.kind = ET_GENERAL;
  EXPECT_EQ(Call(getAnimStateAliasCount, {Text("run")}), 1u);
  player_->entityState.kind = ET_PLAYER;
  player_->entityState.words51[1] = static_cast<int32_t>(ANIMSTATE_BY_CLASS);  // slot 0 names no class
  EXPECT_EQ(Call(setAnimState, {Text("run")}), 1u);
  // Choosing a class needs anim-class mode; an unknown class is refused.
  EXPECT_EQ(Call(setAnimClass, {Text("runner")}), 1u);
  // The mode is the one thing changed between the refused call above and the accepted one below.
  Mode() = 1;
  EXPECT_EQ(Call(setAnimClass, {Text("runner")}), 0u);
  // The word was left with slot 0 earlier in this test, so a slot of 1 shows that setAnimClass
  // wrote it.
  EXPECT_EQ(PackedAnimState_Slot(Word()), 1u);
  EXPECT_EQ(Call(setAnimClass, {Text("walker")}), 1u);
  Mode() = 0;
}

// The frame update remembers what it started: an unchanged anim word lets the state's animation
// play on, and a changed alias starts the new animation once.
TEST_F(AnimClassMethods, TheFrameUpdateStartsAStateOnceAndThenLetsItPlay) {
  AnimClass* runner = AnimClass_GetByIndex(1);
  ASSERT_NE(runner, nullptr);
  AnimClassState& run = runner->stateTable->states[0];
  run.flags |= ANIMCLASS_STATE_TIME_FROM_START;
  // Anim numbers start at 1 in this tree, so alias 0 (fast) plays anim 1, alias 1 (slow) anim 2
  // and alias 2 (limp) anim 3.
  for (uint32_t a = 0; a < run.aliasCount; ++a) run.entries[a] = a + 1;  // a, b, c
  XAnimTree* tree = TreeOf({"a", "b", "c"});
  Create(G_EntityNumber(player_), {{"body", ""}}, tree);
  AnimSideContext side{};
  side.time = level.time;
  side.getDObj = [](int32_t n, int32_t, const AnimClassEntity*, AnimClassInstance*) { return DObj_GetForEntityNum(n); };
  // The index is the class slot, not a tree number, and must be the slot named in the player's
  // anim word.
  side.classAnims[1] = tree->anims;
  BG_SetAnimSideContext(&side);
  // SetUp zeroed the level, so the client count has to be given again; 18 takes in entity 3.
  level.maxClients = 18;
  AnimClassRecord* rec = G_AnimClassRecord(player_);
  // A failed ASSERT returns from the test at once, so the cleanup sits in a destructor. It is
  // declared after side and thus runs before side is destroyed, which leaves no global pointer to
  // a dead local.
  struct Restore {
    AnimClassRecord* rec;
    ~Restore() {
      *rec = {};
      BG_SetAnimSideContext(nullptr);
    }
  } restore{rec};
  Mode() = 1;
  rec->tree = tree;
  rec->treeSet = tree->anims;
  player_->entityState.words51[2] = level.time;  // the state starts now: fast -> a

  G_UpdateAnimClassEntities();
  ASSERT_NE(XAnimInfo_Find(tree, 1, tree->rootInfo), 0);
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 1), 0.0f);
  // A marker: had the next update started the state again, the time would be back at 0 instead of
  // 0.5.
  XAnimTree_SetAnimTime(tree, 1, 0.5f);  // as the frames advance it
  G_UpdateAnimClassEntities();
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 1), 0.5f);

  // Setting bit 8 raises the alias from 0 to 1, which works with a plain OR because the alias bits
  // were zero. The start time is left alone, so the change of the word is what triggers the new
  // animation.
  player_->entityState.words51[1] = static_cast<int32_t>(Word() | 1u << 8);  // alias slow -> b
  G_UpdateAnimClassEntities();
  const uint16_t b = XAnimInfo_Find(tree, 2, tree->rootInfo);
  ASSERT_NE(b, 0);
  // The new animation heads for full weight and the old one for none; both are still present in
  // the tree at this point.
  EXPECT_EQ(XAnimInfo_Get(b)->state.goalWeight, 1.0f);
  EXPECT_EQ(XAnimInfo_Get(XAnimInfo_Find(tree, 1, tree->rootInfo))->state.goalWeight, 0.0f);
  XAnimTree_SetAnimTime(tree, 2, 0.25f);
  G_UpdateAnimClassEntities();
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 2), 0.25f);
}

// The notifies the frame update sends, by name.
std::vector<std::string>& FinishNotifies() {
  // A function-local static, so the plain function used as a hook can reach the list; it outlives
  // the test and therefore has to be cleared.
  static std::vector<std::string> names;
  return names;
}
// Keeps the name first and then passes the notify on with its argument count.
void RecordFinish(gentity*, uint32_t name, int32_t argCount) {
  FinishNotifies().push_back(ScrStr_ToText(static_cast<ScrStringId>(name)));
  Scr_NotifyObject(0, static_cast<ScrStringId>(name), argCount);
}

// A state that names a notify tells it ("anim_will_finish") once less than 0.05 s of its
// animation is left, not before.
TEST_F(AnimClassMethods, AStateNearItsEndNotifiesThatItWillFinish) {
  AnimClass* runner = AnimClass_GetByIndex(1);
  ASSERT_NE(runner, nullptr);
  AnimClassState& run = runner->stateTable->states[0];
  // The test alters the loaded class itself, so the old notify is kept for the destructor below to
  // put back.
  const uint32_t savedNotify = run.notifyName;
  run.notifyName = ScrStr_FromText("run_done", 0);
  for (uint32_t a = 0; a < run.aliasCount; ++a) run.entries[a] = a + 1;  // a, b, c
  XAnimTree* tree = TreeOf({"a", "b", "c"});
  Create(G_EntityNumber(player_), {{"body", ""}}, tree);
  AnimSideContext side{};
  side.time = level.time;
  side.getDObj = [](int32_t n, int32_t, const AnimClassEntity*, AnimClassInstance*) { return DObj_GetForEntityNum(n); };
  side.classAnims[1] = tree->anims;
  BG_SetAnimSideContext(&side);
  // Static because the hooks are registered by address; the second hook does nothing.
  static const GameScriptHooks kRecorder = {RecordFinish, [] {}};
  G_SetGameScriptHooks(&kRecorder);
  level.maxClients = 18;
  AnimClassRecord* rec = G_AnimClassRecord(player_);
  struct Restore {
    AnimClassRecord* rec;
    AnimClassState* run;
    uint32_t notify;
    ~Restore() {
      *rec = {};
      run->notifyName = notify;
      BG_SetAnimSideContext(nullptr);
      G_SetGameScriptHooks(nullptr);
      FinishNotifies().clear();
    }
  } restore{rec, &run, savedNotify};
  Mode() = 1;
  rec->tree = tree;
  rec->treeSet = tree->anims;
  player_->entityState.words51[2] = level.time;
  G_UpdateAnimClassEntities();  // starts "a"
  const float length = XAnim_GetLengthSeconds(tree->anims, 1);
  // Keeps the times set below positive: with 0.1 s left of a 0.2 s animation the fraction would be
  // 0.5, and a length under 0.1 s would make it negative.
  ASSERT_GT(length, 0.2f);
  struct Case {
    float left;  // seconds of the animation still to play
    bool notifies;
  };
  // The values 0.06 and 0.04 enclose the limit of 0.05 s. The notifying case comes last, so the
  // two before it run on a state that has not yet sent anything.
  for (const Case& c : {Case{0.1f, false}, Case{0.06f, false}, Case{0.04f, true}}) {
    SCOPED_TRACE(c.left);
    FinishNotifies().clear();
    // Animation time is a fraction from 0 to 1, so the seconds left are turned into one: with a
    // length of 1 s, 0.04 s left means 0.96.
    XAnimTree_SetAnimTime(tree, 1, 1.0f - c.left / length);
    G_UpdateAnimClassEntities();
    EXPECT_EQ(FinishNotifies(), c.notifies ? std::vector<std::string>{"run_done"} : std::vector<std::string>{});
  }
}

// A body left by an agent of an anim class keeps playing its class: the state its entity
// carries starts on the slot's tree once and then plays on, and a new state starts its own.
TEST_F(AnimClassMethods, AnAgentBodyOfAClassPlaysItsStatesOnItsSlotsTree) {
  AnimClass* runner = AnimClass_GetByIndex(1);
  ASSERT_NE(runner, nullptr);
  AnimClassState& run = runner->stateTable->states[0];
  run.flags |= ANIMCLASS_STATE_TIME_FROM_START;
  for (uint32_t a = 0; a < run.aliasCount; ++a) run.entries[a] = a + 1;  // a, b, c
  XAnimTree* tree = TreeOf({"a", "b", "c"});
  gentity* body = &g_entities[ENTITY_FIRST_AGENT_CORPSE];
  body->isLive = 1;
  body->entityState.entityNum = ENTITY_FIRST_AGENT_CORPSE;
  body->entityState.kind = ET_AGENT_CORPSE;
  body->entityState.words51[1] = static_cast<int32_t>(ANIMSTATE_BY_CLASS | 1u << 13);  // runner, run, fast
  body->entityState.words51[2] = level.time;
  Create(ENTITY_FIRST_AGENT_CORPSE, {{"body", ""}}, tree);
  AgentCorpseSlot& slot = g_agentCorpseSlots[0];
  // The slots are global, so slot 0 is copied here and written back by the destructor at the end.
  const AgentCorpseSlot kept = slot;
  // Ties the slot to the body by entity number; the tree and the mode come from the slot's record,
  // while the state to play comes from the body's own anim word.
  slot.entityNumber = ENTITY_FIRST_AGENT_CORPSE;
  slot.anim = {};
  slot.anim.useAnimClass = 1;
  slot.anim.animTree = tree;
  AnimSideContext side{};
  side.time = level.time;
  side.getDObj = [](int32_t n, int32_t, const AnimClassEntity*, AnimClassInstance*) { return DObj_GetForEntityNum(n); };
  side.classAnims[1] = tree->anims;
  BG_SetAnimSideContext(&side);
  // Takes the place of the fixture's context for this test. It is a local, so the destructor below
  // must clear the registered pointer before it goes out of scope.
  BgContext bg;  // the server's, without player animation scripts
  std::memset(static_cast<void*>(&bg), 0, sizeof(bg));
  bg.serverThread = true;
  BG_SetContext(&bg);
  struct Restore {
    AgentCorpseSlot* slot;
    AgentCorpseSlot kept;
    ~Restore() {
      *slot = kept;
      BG_SetAnimSideContext(nullptr);
      BG_SetContext(nullptr);
      DObj_FreeForEntityNum(ENTITY_FIRST_AGENT_CORPSE);
    }
  } restore{&slot, kept};

  G_RunCorpseAnims(body);
  ASSERT_NE(XAnimInfo_Find(tree, 1, tree->rootInfo), 0);
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 1), 0.0f);
  XAnimTree_SetAnimTime(tree, 1, 0.5f);  // as the frames advance it
  G_RunCorpseAnims(body);
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 1), 0.5f);

  // Alias 0 becomes 1 with the start time unchanged, as in the player's frame update, so the body
  // must now start anim 2.
  body->entityState.words51[1] |= static_cast<int32_t>(1u << 8);  // alias slow -> b
  G_RunCorpseAnims(body);
  const uint16_t b = XAnimInfo_Find(tree, 2, tree->rootInfo);
  ASSERT_NE(b, 0);
  EXPECT_EQ(XAnimInfo_Get(b)->state.goalWeight, 1.0f);
}

// The game's end frees the anim-class trees and leaves no entity in anim-class mode: the next
// map's frames do not drive the instance of whoever takes the slot.
TEST_F(AnimClassMethods, AnimClassModeEndsWithTheGame) {
  AnimClass* runner = AnimClass_GetByIndex(1);
  ASSERT_NE(runner, nullptr);
  AnimClassState& run = runner->stateTable->states[0];
  run.flags |= ANIMCLASS_STATE_TIME_FROM_START;
  for (uint32_t a = 0; a < run.aliasCount; ++a) run.entries[a] = a + 1;
  XAnimTree* tree = TreeOf({"a", "b", "c"});
  AnimSideContext side{};
  side.time = level.time;
  side.getDObj = [](int32_t n, int32_t, const AnimClassEntity*, AnimClassInstance*) { return DObj_GetForEntityNum(n); };
  side.classAnims[1] = tree->anims;
  BG_SetAnimSideContext(&side);
  level.maxClients = 18;
  AnimClassRecord* rec = G_AnimClassRecord(player_);
  struct Restore {
    AnimClassRecord* rec;
    ~Restore() {
      // Needed when the test stops before G_FreeAnimTrees; after that call the pointer is null and
      // nothing is freed twice.
      if (rec->tree) XAnimTree_FreeScriptOwned(rec->tree);
      *rec = {};
      BG_SetAnimSideContext(nullptr);
    }
  } restore{rec};
  Mode() = 1;
  // A second tree over the same anims, separate from the one above: this one is given up to
  // G_FreeAnimTrees, while the other is still used afterwards.
  rec->tree = XAnimTree_CreateScriptOwned(tree->anims);
  rec->treeSet = tree->anims;

  G_FreeAnimTrees();
  EXPECT_EQ(Mode(), 0);
  EXPECT_EQ(rec->tree, nullptr);

  // The next map: the slot's instance plays what its own code started.
  DObj* obj = Create(G_EntityNumber(player_), {{"body", ""}}, tree);
  Play(obj, 1, 0.5f, 1.0f);
  // The anim word still names the runner class and the start time is fresh, so the cleared mode is
  // what keeps the update from starting the state on this instance.
  player_->entityState.words51[2] = level.time;
  G_UpdateAnimClassEntities();
  EXPECT_EQ(XAnimTree_GetAnimTime(tree, 1), 0.5f);
}

// An anim entry names the class's anim tree in its high half, as the anim builtins expect.
TEST_F(AnimClassMethods, AnAnimEntryNamesTheClassesAnimTree) {
  // Static so that the allocation callback can reach it without a capture, which lets the lambda
  // be passed as a plain function.
  static std::vector<void*> allocated;
  // Answers for this one path and returns null for others. The text lists a, b and c in the order
  // used by the class's aliases.
  Scr_SetAnimTreeTextReader([](const char* path) -> const char* {
    return std::string(path) == "animtrees/runner.atr" ? "a\nb\nc\n" : nullptr;
  });
  Scr_SetAnimCheck(false);
  Scr_BeginAnimTreePhase();
  uint64_t slot = 0;
  // References are added between the start of the phase and the loading of the trees; this one
  // brings in the tree "runner".
  Scr_AddAnimReference("runner", "b", &slot, 1);
  Scr_LoadAnimTrees(
      [](int32_t size) {
        allocated.push_back(std::calloc(1, static_cast<size_t>(size)));
        return allocated.back();
      },
      1);
  Scr_EndAnimTreePhase();
  AnimSideContext side{};
  // The two indices mean different things: on the left the class slot, on the right the number of
  // the script anim tree. Both happen to be 1.
  side.classAnims[1] = Scr_GetAnimTreeAnims(1);
  ASSERT_NE(side.classAnims[1], nullptr);
  BG_SetAnimSideContext(&side);
  ScrValue* base = g_vm.top;
  // Pushed by hand in the same reversed order as in Call, which hands back integers and strings
  // but not the animation value wanted here.
  Scr_PushChecked(Scr_MakeInt(2));
  Scr_PushChecked(Text("run"));
  g_vm.argCount = 2;
  const uint32_t before = Scr_GetScriptErrorCount();
  getAnimEntry(static_cast<uint32_t>(G_EntityNumber(player_)));
  EXPECT_EQ(Scr_GetScriptErrorCount(), before);
  ASSERT_GT(g_vm.top, base);
  EXPECT_EQ(g_vm.top->type, SCR_ANIMATION);
  // The high 16 bits carry the tree number, here 1; the low half is left unchecked.
  EXPECT_EQ(g_vm.top->u.animValue >> 16, 1u);
  while (g_vm.top > base) Scr_Release(*g_vm.top--);
  g_vm.argCount = 0;
  BG_SetAnimSideContext(nullptr);
  // The loaded trees live in the blocks from the callback, so a new, empty phase is run before
  // those blocks are freed.
  Scr_BeginAnimTreePhase();
  Scr_EndAnimTreePhase();
  Scr_SetAnimTreeTextReader(nullptr);
  for (void* p : allocated) std::free(p);
  // The vector is static, so freed pointers left in it would be freed again if the test ran twice
  // in one process.
  allocated.clear();
}

}  // namespace
