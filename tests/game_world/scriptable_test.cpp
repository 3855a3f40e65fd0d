// Scriptables on a small hand-made map: spawning as movers, the part state machine under direct,
// splash and timed damage, forced states, agent binding and the archive of their state.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/memfile.h"
#include "database/assets/game_data.h"
#include "builtin_call.h"
#include "entity_pool_fixture.h"
#include "game/builtins/gscr_handlers.h"
#include "anim/dobj.h"
#include "game/players/p_game_client.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_corpse_slots.h"
#include "game/world/missiles/g_corpse.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_events.h"
#include "game/world/cg_scriptables.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_save.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_scriptable.h"
#include "game/world/g_scriptable_replication.h"
#include "ai/bots/agent.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_link_breaks.h"
#include "collision_map_writer/cm_map_image.h"
#include "core/hunk.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai_nav/path_data_builder.h"
#include "anim/xmodel.h"
#include "database/assets/models.h"
#include "game/world/g_services.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/script.h"
#include "script/scr_object_helpers.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "vehicles/veh_instance.h"

namespace {

// One script notify as RecordNotify saw it. The damage amount and the two vectors are copied out
// at once, because the arguments leave the script stack before a test looks; for a notify other
// than "damage" they stay zero.
struct Notify {
  int32_t entity;
  std::string name;
  int32_t argCount;
  int32_t damage;  // the "damage" notify's amount, its first argument
  float direction[3], point[3];  // its third and fourth
};
// Filled in sending order, across entities. SetUp empties it, and a test that counts per case must
// clear it between cases, or CountNotifies adds up the earlier ones too.
std::vector<Notify> g_notifies;

// SetUp installs this as the damage code's notify call. It copies the name and arguments into
// g_notifies and then passes the notify on with object 0, so a test can check what scripts would
// hear without running a script thread.
void RecordNotify(gentity* ent, ScrStringId name, int32_t argCount) {
  Notify n{G_EntityNumber(ent), ScrStr_ToText(name) ? ScrStr_ToText(name) : "", argCount, 0, {}, {}};
  // The first argument is on top of the stack and later ones lie below it: top[0] is the amount,
  // top[-2] the third argument and top[-3] the fourth. The type is checked before the union is
  // read, since another type would make intValue meaningless.
  if (n.name == "damage" && g_vm.top[0].type == SCR_INTEGER) n.damage = g_vm.top[0].u.intValue;
  // Both vectors must be present for either to be kept. The components are copied one by one, so
  // the record does not depend on the script's vectors after the arguments are gone.
  if (n.name == "damage" && g_vm.top[-2].type == SCR_VECTOR && g_vm.top[-3].type == SCR_VECTOR)
    for (int32_t i = 0; i < 3; ++i) {
      n.direction[i] = g_vm.top[-2].u.vectorValue[i];
      n.point[i] = g_vm.top[-3].u.vectorValue[i];
    }
  g_notifies.push_back(n);
  // Must stay last: the reads above need the arguments still on the stack, and argCount tells this
  // call how many there are.
  Scr_NotifyObject(0, name, argCount);  // drops the arguments
}

// Adds one for a name that compares equal, whichever entity sent it. With no notify recorded the
// result is 0.
int32_t CountNotifies(const char* name) {
  int32_t n = 0;
  for (const Notify& x : g_notifies) n += x.name == name;
  return n;
}

// A state of the test definitions: health, damage mask, pass-through bytes and events.
struct StateSpec {
  // The damage the state can take before the part moves on. 0 is used for end states, for a state
  // that passes a hit along, and for one that waits on a timer.
  int16_t health;
  uint8_t mask;
  // Share, out of 255, of a hit on this part's tag that part 0 takes as well. With 128, a hit of
  // 100 costs part 0 another 50.
  uint8_t passTo = 0;
  // The opposite direction: the share, out of 255, of a hit on part 0 that this part takes. With
  // 51, a hit of 100 costs it 20.
  uint8_t passFrom = 0;
  // The model tag whose hits belong to the part in this state. A null becomes string id 0 in
  // AddPart.
  const char* tag = nullptr;
  std::vector<ScriptableEventDef> events = {};
};

constexpr uint8_t kAll = 0x3F;
// The source bits stay set beside the bullet bit, so a state with this mask refuses a melee hit
// for its kind and not for who dealt it.
constexpr uint8_t kBulletOnly = SCRIPTABLE_DAMAGE_BULLET | SCRIPTABLE_DAMAGE_SOURCE_MASK;

// The target is a state index, not a step count, so a transition can jump over states. dueOffset
// is the byte in the instance's runtime data where the due time is kept; the tests pass 8, just
// past the two timer fields AddPart places at 0 and 4. Equal minimum and maximum make the random
// delay exact.
ScriptableEventDef TimedTransition(uint8_t target, uint8_t dueOffset, uint16_t minMs, uint16_t maxMs) {
  ScriptableEventDef e{};
  e.kind = SCRIPTABLE_EVENT_TIMED_TRANSITION;
  e.data.timedTransition = {target, dueOffset, minMs, maxMs};
  return e;
}

// The damage repeats at the interval while the state lasts, with the next due time kept at
// dueOffset. The bad-place radius is left at 0, so a test that wants a bad place sets it on the
// returned event.
ScriptableEventDef PeriodicDamage(uint16_t damage, uint16_t intervalMs, uint8_t dueOffset) {
  ScriptableEventDef e{};
  e.kind = SCRIPTABLE_EVENT_PERIODIC_DAMAGE;
  e.data.periodicDamage = {damage, intervalMs, 0, dueOffset};
  return e;
}

// Stores the bare pointer, so the model has to outlive the definition and each instance that may
// still show it.
ScriptableEventDef ModelSwap(XModel* model) {
  ScriptableEventDef e{};
  e.kind = SCRIPTABLE_EVENT_MODEL;
  e.data.model = model;
  return e;
}

// Owns one definition's arrays.
struct DefBuilder {
  // The finished definition points into the three vectors below. The builder therefore has to live
  // as long as a map uses the definition, and must not be copied or extended after Finish.
  ScriptableDef def{};
  std::vector<ScriptablePartDef> parts;
  std::vector<std::vector<ScriptableStateDef>> states;
  // Indexed by part, then state, then event, in step with states, so Finish can pair them by the
  // same two indices.
  std::vector<std::vector<std::vector<ScriptableEventDef>>> events;

  // Adds a part whose states are named s0, s1 and so on in the order given, which lets tests force
  // a state by name or by number. Event pointers and counts are left unset here and filled in by
  // Finish.
  void AddPart(const char* name, const std::vector<StateSpec>& specs, uint8_t flags = SCRIPTABLE_PART_REPLICATED) {
    states.emplace_back();
    events.emplace_back();
    for (size_t s = 0; s < specs.size(); ++s) {
      ScriptableStateDef st{};
      std::string name = "s";
      name += std::to_string(s);
      st.name = ScrStr_FromTextUser1(name.c_str());
      st.tag = specs[s].tag ? ScrStr_FromTextUser1(specs[s].tag) : 0;
      st.damageMask = specs[s].mask;
      st.passToBase = specs[s].passTo;
      st.passFromBase = specs[s].passFrom;
      st.health = specs[s].health;
      events.back().push_back(specs[s].events);
      states.back().push_back(st);
    }
    ScriptablePartDef p{};
    p.name = ScrStr_FromTextUser1(name);
    p.flags = flags;
    // Byte offsets of two four-byte timer fields in the instance's runtime data. Each part gets
    // the same pair, so give timed events to one part of a definition only; two timed parts would
    // overwrite each other's values.
    p.latenessOffset = 0;
    p.earliestOffset = 4;
    parts.push_back(p);
  }
  // Pointers are fixed once every part is in.
  ScriptableDef* Finish(uint8_t serverParts, uint8_t replicatedParts, uint8_t runtimeSize = 16) {
    // Runs after the last AddPart, because a growing vector may move its elements and leave the
    // pointers taken here dangling.
    for (size_t p = 0; p < parts.size(); ++p) {
      for (size_t s = 0; s < states[p].size(); ++s) {
        states[p][s].events = events[p][s].empty() ? nullptr : events[p][s].data();
        states[p][s].eventCount = static_cast<uint8_t>(events[p][s].size());
      }
      parts[p].states = states[p].data();
      parts[p].stateCount = static_cast<uint8_t>(states[p].size());
    }
    def.name = "test_scriptable";
    def.parts = parts.data();
    def.partCount = static_cast<uint8_t>(parts.size());
    // The server and replicated counts come from the caller and are not checked against the parts
    // added. Two parts with Finish(1, 1) make the second one client-only, and a count above the
    // real number of parts serves the limit test.
    def.serverPartCount = serverParts;
    def.replicatedPartCount = replicatedParts;
    // Bytes of runtime data per instance. The default of 16 holds the lateness at 0 to 3, the
    // earliest time at 4 to 7, an event's due time at 8 to 11 and the bad-place byte at 12.
    def.collision57 = runtimeSize;
    return &def;
  }
};

class ScriptableTest : public EntityPoolFixture {
 protected:
  // Brings the script system up before the string constants and entities that use it. The order
  // matters: variables and the system come before the root objects and class maps, and
  // G_InitScriptConstants needs working strings.
  void SetUp() override {
    EntityPoolFixture::SetUp();
    MT_Init();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    Scr_InitSystem();
    Scr_CreateRootObjects();
    Scr_CreateClassMaps(0);
    G_InitScriptConstants();
    EntHandle_Init();
    // The base for the due times in the tests: a delay of 100 ms started at spawn falls due at
    // 5100.
    level.time = 5000;
    g_notifies.clear();
    g_damageScriptCalls.notifyEntity = RecordNotify;
  }
  void TearDown() override {
    // The builders are locals of the test body and already destroyed here, so the map is detached
    // first and the instances are then rebuilt from no map. That leaves no global pointer into a
    // dead definition.
    G_ScriptableSetMapData(nullptr);
    map_ = {};
    G_ScriptableInitInstances();
    G_ResetDamageScriptCalls();
    EntHandle_Init();
    // Entities give back the script strings they hold when they are released, so the pool is reset
    // while the string system is still running.
    G_ResetEntityPool(0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    EntityPoolFixture::TearDown();
  }

  // The map: `reserved` empty front slots, then one instance per definition given.
  void BuildMap(const std::vector<ScriptableDef*>& defs, int32_t reserved = 0, const char* targetname = "thing") {
    // Value-initialised templates have a null definition, which is what makes the reserved front
    // slots empty.
    templates_.assign(static_cast<size_t>(reserved) + defs.size(), ScriptableInstance{});
    for (size_t i = 0; i < defs.size(); ++i) {
      ScriptableInstance& in = templates_[static_cast<size_t>(reserved) + i];
      in.def = defs[i];
      // Spacing follows the definition's position, not the slot: the first definition sits at x =
      // 0 even with reserved slots before it, the next at 100.
      in.origin[0] = 100.0f * static_cast<float>(i);
      in.targetname = targetname ? ScrStr_FromTextUser1(targetname) : 0;
    }
    map_ = {};
    map_.instanceCount = static_cast<uint32_t>(templates_.size());
    map_.reservedCount = static_cast<uint32_t>(reserved);
    map_.instances = templates_.data();
    // The game code takes its instances from the map data when G_ScriptableInitInstances runs. A
    // test that edits a template or map_ after BuildMap has to run that call again for the change
    // to arrive.
    G_ScriptableSetMapData(&map_);
    G_ScriptableInitInstances();
  }

  // The replicated slots are cleared first, so they hold nothing but what this spawn stores.
  // Calling it again puts the parts back in their first states, which the archive test relies on.
  // It raises an error when the map has too many replicated parts.
  void Spawn() {
    G_ClearScriptableReplication();
    G_SpawnScriptables();
  }

  ScriptableInstance& Instance(int32_t i) { return g_scriptables.instances[i]; }
  // Valid after Spawn and for an instance that got an entity. A reserved slot holds
  // SCRIPTABLE_NO_ENTITY, which is not an index into the entity array.
  gentity* EntityOf(int32_t i) { return &g_entities[Instance(i).entityNumber]; }

  // Builds a hit by the world with no scriptable behind it. Without a tag the hit goes in with
  // string id 0. Tests change the returned record for special cases, such as setting
  // inflictorInstance for a chained explosion.
  ScriptableDamage Hit(int32_t i, int32_t damage, int32_t mod = MOD_RIFLE_BULLET, const char* tag = nullptr) {
    ScriptableDamage d{};
    d.target = Instance(i).entityNumber;
    d.inflictor = d.attacker = WorldEntityNumber;
    d.inflictorInstance = SCRIPTABLE_NO_INSTANCE;
    d.damage = damage;
    d.meansOfDeath = mod;
    d.hitTag = tag ? ScrStr_FromTextUser1(tag) : 0;
    return d;
  }
  // Hands the hit straight to the part state machine and skips G_DamageEntity, so the amounts in
  // the tests reach the parts as written.
  void Apply(int32_t i, const ScriptableDamage& d) { Scriptable_ApplyDamage(&Instance(i), i, &d); }

  // Returns a copy, so a saved state stays as it was while the instance changes. To set a part's
  // health, write through Instance(i).partStates.
  ScriptablePartState State(int32_t i, int32_t part) { return Instance(i).partStates[part]; }

  // map_.instances points into this vector, so a test that assigns it anew must store the new data
  // pointer in map_ and initialise the instances again.
  std::vector<ScriptableInstance> templates_;
  ScriptableMapData map_{};
};

// Three reserved slots push the two definitions to instances 3 and 4. The reserved ones keep no
// entity, while the other two are checked in both directions, from instance to entity and back.
TEST_F(ScriptableTest, MapInstancesSpawnAsScriptMoversAndReservedSlotsStayFree) {
  DefBuilder a, b;
  a.AddPart("base", {{100, kAll}, {0, kAll}});
  b.AddPart("base", {{50, kAll}, {0, kAll}});
  b.AddPart("lid", {{20, kAll}, {0, kAll}});
  BuildMap({a.Finish(1, 1), b.Finish(2, 2)}, 3);
  Spawn();

  ASSERT_EQ(g_scriptables.count, 5);
  for (int32_t i = 0; i < 3; ++i) EXPECT_EQ(Instance(i).entityNumber, SCRIPTABLE_NO_ENTITY);
  for (int32_t i = 3; i < 5; ++i) {
    SCOPED_TRACE(i);
    ASSERT_NE(Instance(i).entityNumber, SCRIPTABLE_NO_ENTITY);
    gentity* e = EntityOf(i);
    EXPECT_EQ(e->entityState.kind, ET_SCRIPTMOVER);
    EXPECT_STREQ(ScrStr_ToText(e->classname), "scriptable");
    EXPECT_EQ(e->handlerRow, ENT_HANDLER_SCRIPTABLE);
    // The entity's word holds the instance index plus one, so instance 3 is stored as 4. Code that
    // reads the word has to take the one off again.
    EXPECT_EQ(BG_EntityWordValue(&e->entityState, ES_WORD_SCRIPTABLE_INDEX), i + 1);
    EXPECT_EQ(e->world.origin[0], Instance(i).origin[0]);
    EXPECT_STREQ(ScrStr_ToText(e->targetname), "thing");
    EXPECT_TRUE(G_ScriptableOwnsEntity(e));
    EXPECT_FALSE(G_ScriptableIsAgentSlot(e));
    uint32_t index = 0;
    EXPECT_EQ(G_ScriptableForEntity(G_EntityNumber(e), &index), &Instance(i));
    EXPECT_EQ(index, static_cast<uint32_t>(i));
  }
  EXPECT_EQ(State(3, 0).health, 100);
  EXPECT_EQ(State(4, 1).health, 20);
  // Replicated slots are handed out in instance order.
  EXPECT_EQ(g_scriptables.firstReplicated[3], 0);
  // Instance 3 has one replicated part and takes slot 0. Instance 4 starts at slot 1 and takes
  // two, which makes the slot count 1 + 2 = 3.
  EXPECT_EQ(g_scriptables.firstReplicated[4], 1);
  EXPECT_EQ(g_scriptableReplication.slotCount, 3);
  EXPECT_FALSE(G_ScriptableOwnsEntity(G_Spawn()));
}

// A script's delete() and every level end release the scriptables' movers: each entity holds
// the names its release gives back, so the strings outlive the releases whole.
TEST_F(ScriptableTest, ReleasingScriptableMoversGivesBackOnlyTheNamesTheyHeld) {
  DefBuilder a;
  a.AddPart("base", {{100, kAll}, {0, kAll}});
  ScriptableDef* def = a.Finish(1, 1);
  BuildMap({def, def}, 0, "crate");
  const ScrStringId kind = ScrStr_FromTextUser1("scriptable");
  const ScrStringId name = Instance(0).targetname;
  ASSERT_NE(name, 0u);
  // Measured before Spawn, so the references held by the map and by this test's own lookup are
  // part of the baseline, and what is added or given back afterwards belongs to the movers.
  const uint32_t kindRefs = ScrStr_GetRefCount(kind), nameRefs = ScrStr_GetRefCount(name);
  Spawn();
  // Two names of the kind and one targetname per mover.
  ASSERT_EQ(ScrStr_GetRefCount(kind), kindRefs + 4);
  ASSERT_EQ(ScrStr_GetRefCount(name), nameRefs + 2);

  G_ReleaseEntity(EntityOf(0));
  G_ReleaseEntity(EntityOf(1));
  EXPECT_EQ(ScrStr_GetRefCount(kind), kindRefs);
  EXPECT_EQ(ScrStr_GetRefCount(name), nameRefs);
  EXPECT_STREQ(ScrStr_ToText(kind), "scriptable");
  EXPECT_STREQ(ScrStr_ToText(name), "crate");
}

TEST_F(ScriptableTest, TooManyReplicatedPartsFailsGameStart) {
  DefBuilder big;
  big.AddPart("base", {{100, kAll}});
  // One real part, but 200 declared as replicated. Five instances make 5 x 200 = 1000, which is 8
  // above the limit, so the declared counts alone decide the error.
  ScriptableDef* def = big.Finish(1, 200);
  BuildMap({def, def, def, def, def});
  // Spawn leaves through the error path instead of returning. The error state has to be reset at
  // the end, or it would carry over into the next test.
  EXPECT_TRUE(QzTest_Unwound([&] { Spawn(); }));
  EXPECT_STREQ(Com_GetErrorMessage(), "Too many server-side scriptable replicated parts (1000) in map, max allowed is 992");
  Com_ResetErrorStateForTest();
}

TEST_F(ScriptableTest, DamageMovesThroughStatesWithOverflow) {
  struct Case {
    const char* what;
    std::vector<StateSpec> states;
    int32_t mod;
    int32_t damage;
    int32_t state;
    int32_t health;
    // Counts "state_changed" notifies, not states crossed: a hit that passes through a state of
    // health 0 and ends two states on still sends one.
    int32_t stateChanges;
  };
  // In the second case, 30 damage on 10 health leaves 20 over, so the next state ends with 50 - 20
  // = 30. In the third, the next state does not accept the hit and keeps its full 50. In the
  // fifth, the last state is left with health 0 although its definition says 5.
  const Case cases[] = {
      {"stays with the rest", {{100, kAll}, {50, kAll}, {0, kAll}}, MOD_RIFLE_BULLET, 30, 0, 70, 0},
      {"overflow carried into an accepting state", {{10, kAll}, {50, kAll}, {0, kAll}}, MOD_RIFLE_BULLET, 30, 1, 30, 1},
      {"overflow dropped by a state that refuses the hit",
       {{10, kAll}, {50, SCRIPTABLE_DAMAGE_MELEE | SCRIPTABLE_DAMAGE_SOURCE_MASK}, {0, kAll}}, MOD_RIFLE_BULLET, 30,
       1, 50, 1},
      // An accepting state of health 0 passes the hit on without its overflow.
      {"a state of health 0 is passed through", {{10, kAll}, {0, kAll}, {40, kAll}, {0, kAll}}, MOD_RIFLE_BULLET, 30,
       2, 40, 1},
      {"the last state ends the machine", {{10, kAll}, {5, kAll}}, MOD_RIFLE_BULLET, 500, 1, 0, 1},
      {"melee is refused by a bullet-only state", {{100, kBulletOnly}, {0, kAll}}, MOD_MELEE, 30, 0, 100, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_notifies.clear();
    DefBuilder b;
    b.AddPart("base", c.states);
    BuildMap({b.Finish(1, 1)});
    Spawn();
    Apply(0, Hit(0, c.damage, c.mod));
    EXPECT_EQ(State(0, 0).state, c.state);
    EXPECT_EQ(State(0, 0).health, c.health);
    EXPECT_EQ(CountNotifies("state_changed"), c.stateChanges);
    // A hit that moved neither the state nor the health was refused by the mask, and such a hit
    // must not send a "damage" notify.
    const bool refused = c.state == 0 && c.health == c.states[0].health;
    EXPECT_EQ(CountNotifies("damage"), refused ? 0 : 1);
    // The replicated record follows the part's state.
    EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 0) & 7u, static_cast<uint32_t>(c.state) & 7u);
  }
}

// The first hit of 15 uses up the 10 and takes 5 from the next state, leaving 15. That state is
// not the last, so there is no "death" yet; the hit of 100 then reaches state 2 and sends it.
TEST_F(ScriptableTest, ReachingTheLastStateOfPartZeroAlsoNotifiesDeath) {
  DefBuilder b;
  b.AddPart("base", {{10, kAll}, {20, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  Apply(0, Hit(0, 15));
  EXPECT_EQ(CountNotifies("death"), 0);
  Apply(0, Hit(0, 100));
  EXPECT_EQ(State(0, 0).state, 2);
  EXPECT_EQ(CountNotifies("state_changed"), 2);
  EXPECT_EQ(CountNotifies("death"), 1);
}

// The null name becomes string id 0 on the instance. Damage and state changes work as usual, and
// just the notifies stay away.
TEST_F(ScriptableTest, AnInstanceWithoutTargetnameSendsNoNotifies) {
  DefBuilder b;
  b.AddPart("base", {{10, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)}, 0, nullptr);
  Spawn();
  Apply(0, Hit(0, 5));
  Apply(0, Hit(0, 50));
  EXPECT_EQ(State(0, 0).state, 1);
  EXPECT_TRUE(g_notifies.empty());
}

TEST_F(ScriptableTest, SplashHitsEveryPartThirteenfoldUnlessAScriptableCausedIt) {
  DefBuilder b;
  b.AddPart("base", {{1000, kAll}, {0, kAll}});
  b.AddPart("lid", {{1000, kAll}, {0, kAll}});
  BuildMap({b.Finish(2, 2)});
  Spawn();
  // No tag is given, yet both parts are hit: 10 x 13 = 130, which leaves 1000 - 130 = 870 on each.
  Apply(0, Hit(0, 10, MOD_GRENADE_SPLASH));
  EXPECT_EQ(State(0, 0).health, 870);
  EXPECT_EQ(State(0, 1).health, 870);
  ScriptableDamage chained = Hit(0, 10, MOD_EXPLOSIVE);
  // Naming an instance as the inflictor marks the blast as coming from a scriptable. Such a hit
  // leaves both parts at 870.
  chained.inflictorInstance = 0;
  Apply(0, chained);
  EXPECT_EQ(State(0, 0).health, 870);
  EXPECT_EQ(State(0, 1).health, 870);
}

TEST_F(ScriptableTest, HitsPassBetweenAPartAndPartZero) {
  DefBuilder b;
  b.AddPart("base", {{1000, kAll}, {0, kAll}});
  // The door has both shares at 0, so it neither gives to part 0 nor takes from it. Its health
  // must stay at 1000 through both hits.
  b.AddPart("door", {{1000, kAll, 0, 0, "tag_door"}, {0, kAll}});
  b.AddPart("wheel", {{1000, kAll, 128, 0, "tag_wheel"}, {0, kAll}});
  b.AddPart("lamp", {{1000, kAll, 0, 51, "tag_lamp"}, {0, kAll}});
  BuildMap({b.Finish(4, 4)});
  Spawn();
  // On the wheel: the wheel fully, part 0 by 128/255.
  Apply(0, Hit(0, 100, MOD_RIFLE_BULLET, "tag_wheel"));
  EXPECT_EQ(State(0, 2).health, 900);
  // 100 x 128 / 255 is 50.2, and the fraction is dropped.
  EXPECT_EQ(State(0, 0).health, 1000 - 50);
  EXPECT_EQ(State(0, 1).health, 1000);
  // On the body: part 0 fully, the lamp by 51/255, nothing else.
  Apply(0, Hit(0, 100, MOD_RIFLE_BULLET, "tag_body"));
  EXPECT_EQ(State(0, 0).health, 850);
  EXPECT_EQ(State(0, 3).health, 980);
  EXPECT_EQ(State(0, 1).health, 1000);
  EXPECT_EQ(State(0, 2).health, 900);
}

TEST_F(ScriptableTest, DamageThroughTheEntityReachesTheInstanceAndCreditsThePlayer) {
  DefBuilder b;
  b.AddPart("base", {{100, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* player = &g_entities[3];
  G_InitEntityState(player);
  player->entityState.kind = ET_PLAYER;
  std::memset(&g_clients[3], 0, sizeof(g_clients[3]));
  // Entity 3 needs a client record to count as a player who can be credited; the pointer is taken
  // away again at the end of the test.
  player->gameClient = &g_clients[3];
  const float point[3] = {0.0f, 0.0f, 10.0f};
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  G_DamageEntity(EntityOf(0), player, player, dir, point, 40, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  EXPECT_EQ(CountNotifies("damage"), 1);
  // Only a drop is checked, because the 40 passes through the general damage code before it
  // reaches the part.
  EXPECT_LT(State(0, 0).health, 100);
  int32_t owner = -1;
  EXPECT_TRUE(G_GetScriptableOwner(0, &owner));
  EXPECT_EQ(owner, 3);
  player->gameClient = nullptr;
}

// A player's agent shoots it: the ownership passes on to the agent's owner, not to the number
// the agent's own state carries.
TEST_F(ScriptableTest, DamageByAPlayersAgentCreditsThatPlayer) {
  DefBuilder b;
  b.AddPart("base", {{100, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* player = &g_entities[3];
  G_InitEntityState(player);
  player->entityState.kind = ET_PLAYER;
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT + 2];
  G_InitEntityState(agent);
  agent->entityState.kind = ET_AGENT;
  agent->agentRec = &g_agents[2];
  // Every player-like state carries its own number in word 36, as the think leaves it.
  *BG_EntityWord(&agent->entityState, ES_WORD_NUMBER) = G_EntityNumber(agent);
  // The owner handle is the link to the player. The state's own word holds the agent's number, so
  // taking the owner from there would give the agent instead of 3.
  EntHandle_Set(&agent->ownerHandle, player);
  const float point[3] = {0.0f, 0.0f, 10.0f};
  const float dir[3] = {1.0f, 0.0f, 0.0f};
  G_DamageEntity(EntityOf(0), agent, agent, dir, point, 40, 0, MOD_RIFLE_BULLET, 0, false, 0, 0, 0, 0);
  EXPECT_LT(State(0, 0).health, 100);
  int32_t owner = -1;
  EXPECT_TRUE(G_GetScriptableOwner(0, &owner));
  EXPECT_EQ(owner, 3);
  EntHandle_Set(&agent->ownerHandle, nullptr);
  agent->agentRec = nullptr;
}

TEST_F(ScriptableTest, TimedTransitionFiresOnThinkAtItsDueTime) {
  DefBuilder b;
  // The timer starts at spawn and falls due at 5000 + 100 = 5100. The transition names state 2, so
  // state 1 is skipped, and state 2's health of 25 shows that the state was properly entered.
  b.AddPart("base", {{0, kAll, 0, 0, nullptr, {TimedTransition(2, 8, 100, 100)}}, {0, kAll}, {25, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* e = EntityOf(0);
  EXPECT_EQ(e->nextThinkTime, 5100);
  level.time = 5099;
  G_ScriptableThink(e);
  EXPECT_EQ(State(0, 0).state, 0);
  level.time = 5130;
  // Goes through the handler row this time, which also proves that a spawned scriptable is wired
  // to its think function. The 5130 is 30 ms late on purpose.
  g_entityHandlers[e->handlerRow].onThink(e);
  EXPECT_EQ(State(0, 0).state, 2);
  EXPECT_EQ(State(0, 0).health, 25);
  // Lateness is kept for the next timer.
  EXPECT_EQ(*Scriptable_GetRuntimeData(&Instance(0), 0), 30);
}

TEST_F(ScriptableTest, ARandomTimerWithAZeroMinimumSkipsTheLatenessAdjustment) {
  DefBuilder b;
  b.AddPart("base", {{0, kAll, 0, 0, nullptr, {TimedTransition(1, 8, 0, 0)}}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  *Scriptable_GetRuntimeData(&Instance(0), 0) = 77;  // lateness
  *Scriptable_GetRuntimeData(&Instance(0), 4) = 0;   // earliest
  ScriptablePartContext c{0, &Instance(0), 0, nullptr};
  uint32_t seed = 1;
  // Minimum and maximum are both 0, so the seed has no influence and the due time is the given
  // 6000 itself. The 77 stored as lateness must not move it.
  EXPECT_EQ(Scriptable_StartRandomTimer(&b.states[0][0].events[0], &c, 6000, &seed), 6000);
}

TEST_F(ScriptableTest, PeriodicDamageWearsThePartDown) {
  DefBuilder b;
  b.AddPart("base", {{100, kAll, 0, 0, nullptr, {PeriodicDamage(40, 50, 8)}}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* e = EntityOf(0);
  EXPECT_EQ(e->nextThinkTime, 5050);
  // Three ticks of 40 wear down 100 health: 60 at 5050, 20 at 5100, and the third at 5150 takes
  // the rest and moves the part to state 1. Each tick sends its own "damage" notify.
  for (int32_t t = 5050; t <= 5150; t += 50) {
    level.time = t;
    G_ScriptableThink(e);
  }
  EXPECT_EQ(State(0, 0).state, 1);
  EXPECT_EQ(CountNotifies("damage"), 3);
}

TEST_F(ScriptableTest, ABurningStateHoldsABadPlaceUntilItIsLeft) {
  // Bad places are global, so the table is emptied before the test and again after it to keep
  // other tests from meeting a leftover place.
  BadPlace_ClearAll();
  ScriptableEventDef burn = PeriodicDamage(5, 1000, 8);
  burn.data.periodicDamage.badPlaceRadius = 90;
  DefBuilder b;
  b.AddPart("base", {{100, kAll}, {50, kAll, 0, 0, nullptr, {burn}}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  Apply(0, Hit(0, 100));
  ASSERT_EQ(State(0, 0).state, 1);
  // Byte 12, right behind the four-byte due time at offset 8, holds the bad-place slot plus one,
  // with 0 for none. Lookups therefore use slot - 1, and leaving the state must both free the
  // place and zero the byte.
  const uint8_t slot = Instance(0).runtimeData[12];
  ASSERT_NE(slot, 0);
  const BadPlace* place = BadPlace_Get(slot - 1);
  ASSERT_NE(place, nullptr);
  EXPECT_EQ(place->kind, BAD_PLACE_ARC);
  EXPECT_EQ(place->arc.radius, 90.0f);
  Apply(0, Hit(0, 100));
  EXPECT_EQ(State(0, 0).state, 2);
  EXPECT_EQ(Instance(0).runtimeData[12], 0);
  EXPECT_EQ(BadPlace_Get(slot - 1), nullptr);
  BadPlace_ClearAll();
}

TEST_F(ScriptableTest, ModelEventsSwapTheCurrentModel) {
  XModel intact{}, broken{};
  intact.name = "test_intact";
  broken.name = "test_broken";
  DefBuilder b;
  b.AddPart("base", {{10, kAll}, {0, kAll, 0, 0, nullptr, {ModelSwap(&broken)}}});
  b.def.model = &intact;
  BuildMap({b.Finish(1, 1)});
  Spawn();
  EXPECT_EQ(G_GetScriptableModel(0), &intact);
  Apply(0, Hit(0, 50));
  EXPECT_EQ(G_GetScriptableModel(0), &broken);
  // The model follows part 0's state when it is rebuilt after a load.
  Instance(0).currentModel = &intact;
  // The current model was set back by hand, so the first call swaps it to the model of part 0's
  // state and reports a change. The second finds it right already and reports none.
  EXPECT_TRUE(Scriptable_UpdateModel(&Instance(0)));
  EXPECT_EQ(Instance(0).currentModel, &broken);
  EXPECT_FALSE(Scriptable_UpdateModel(&Instance(0)));
}

// The last argument asks game start to mark the path nodes the blast would reach; an explosion
// without it leaves the nodes unmarked.
ScriptableEventDef Explosion(uint16_t radius, uint16_t maxDamage, bool markBotNodes) {
  ScriptableEventDef e{};
  e.kind = SCRIPTABLE_EVENT_EXPLOSION;
  e.data.explosion = {radius, 1, maxDamage, static_cast<uint8_t>(markBotNodes)};
  return e;
}

// A trace that reports no obstacle, so distance alone decides which nodes an explosion marks.
bool ClearPath(const float*, const float*, const Bounds*, int32_t) { return false; }

// Game start marks the nodes of every explosion that asks for it, in any state, and the
// explosion itself takes the marks away again.
TEST_F(ScriptableTest, ExplosionsMarkBotNodesAtGameStartAndUnmarkThemWhenTheyGoOff) {
  PathNode_SetTraceFunction(ClearPath);
  PathDataBuilder graph("node 1 0 0 0\nnode 1 100 0 0\nnode 1 400 0 0\nlink2 0 1\nlink2 1 2\n"
                        "pair 0 0\npair 0 1\npair 0 2\n");
  graph.StartLevel();
  DefBuilder b;
  // Both explosions belong to state 1, which is not active at game start, and still the first is
  // marked for. Radius 150 reaches the nodes at 0 and 100 but not the one at 400. The second would
  // reach that node too, but does not ask for marks.
  b.AddPart("base", {{10, kAll}, {0, kAll, 0, 0, nullptr, {Explosion(150, 5, true), Explosion(500, 5, false)}}});
  BuildMap({b.Finish(1, 1)}, 1);  // the reserved slot has no entity and marks nothing
  Spawn();
  ASSERT_EQ(Instance(1).origin[0], 0.0f);
  G_MarkScriptableExplosionNodes();
  const int16_t marked[] = {1, 1, 0};  // 0, 100 and 400 units from the instance
  for (int32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(graph.Node(n)->markCount, marked[n]) << n;
    EXPECT_EQ(graph.Node(n)->botFlags & 1, marked[n]) << n;
  }
  // Breaking the part enters state 1 and sets off its explosions, which must bring the count and
  // the flag bit back to 0 on the marked nodes.
  Apply(1, Hit(1, 50));
  ASSERT_EQ(State(1, 0).state, 1);
  for (int32_t n = 0; n < 3; ++n) {
    EXPECT_EQ(graph.Node(n)->markCount, 0) << n;
    EXPECT_EQ(graph.Node(n)->botFlags & 1, 0) << n;
  }
  PathNode_SetTraceFunction(nullptr);
  PathNode_LevelShutdown();
}

// Reports each link it is asked about as blocked, so whether a path closes depends on the link
// being tested at all and not on geometry.
bool BlocksEveryLink(const float*, const float*, const Bounds*, const gentity*) { return true; }

// A wall whose intact state is a brush closes the paths across it each time its collision is set
// while it stands in the world, and opens them again once it breaks to its model; a definition
// with its path flag set leaves the paths alone.
TEST_F(ScriptableTest, AWallsBrushClosesThePathsAcrossItUntilItBreaks) {
  // The hunk is set up once per process, so this runs only when no earlier test has done it.
  if (!g_hunk.base) Hunk_Init();
  CmsMap map;
  std::string error;
  // Model 1 is a box from x = -10 to 10, standing between the two path nodes placed at x = -50 and
  // 50, so the link between them crosses it.
  ASSERT_TRUE(CMS_BuildFromText("name maps/mp/wall.d3dbsp\nworld -1024 -1024 -128 1024 1024 512\n"
                                "material concrete 0x1 1\nmodel -10 -64 0 10 64 128 mat concrete\n"
                                "entity classname worldspawn\n",
                                &map, &error))
      << error;
  CmsImageHandle image = CMS_InstallImage(map);
  struct Case {
    uint8_t defFlags;
    bool cut;
  } cases[] = {{0, true}, {1, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.defFlags);
    PathNode_InitLinkBreaks();
    PathNode_SetLinkBlockFunction(BlocksEveryLink);
    level.numEntities = 300;
    PathDataBuilder graph("node 1 -50 0 0\nnode 1 50 0 0\nlink2 0 1\n");
    graph.StartLevel();
    XModel intact{}, broken{};
    intact.name = "test_wall";
    broken.name = "test_rubble";
    DefBuilder b;
    b.AddPart("base", {{10, kAll}, {0, kAll, 0, 0, nullptr, {ModelSwap(&broken)}}});
    b.def.model = &intact;
    b.def.flags = c.defFlags;
    ScriptableDef* def = b.Finish(1, 1);
    BuildMap({def});
    // BuildMap has already created the instances, so the brush model set on the template reaches
    // the instance only through the second initialisation on the next line.
    templates_[0].intactBrushModel = 1;
    G_ScriptableInitInstances();
    Spawn();
    ASSERT_EQ(EntityOf(0)->world.shape, 4);
    EXPECT_EQ(graph.Node(0)->activeLinkCount, 1) << "not in the world before: nothing to close";
    // Setting the collision again, now that the entity stands in the world, is what closes the
    // link. The setting made during the spawn came before that and closed nothing.
    G_SetScriptableEntityCollision(&Instance(0), EntityOf(0));
    EXPECT_EQ(graph.Node(0)->activeLinkCount, c.cut ? 0 : 1);
    Apply(0, Hit(0, 50));
    ASSERT_EQ(State(0, 0).state, 1);
    EXPECT_EQ(EntityOf(0)->world.shape, 0);
    // Breaking to the model opens the link again, so both cases end with one active link, whether
    // or not it was closed before.
    EXPECT_EQ(graph.Node(0)->activeLinkCount, 1);
    PathNode_SetLinkBlockFunction(nullptr);
    PathNode_LevelShutdown();
  }
}

TEST_F(ScriptableTest, ForcedStatesCheckTheirNames) {
  DefBuilder b;
  b.AddPart("base", {{10, kAll}, {30, kAll}, {0, kAll}});
  b.AddPart("client_only", {{10, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* e = EntityOf(0);
  auto S = [](const char* t) { return ScrStr_FromTextUser1(t); };
  EXPECT_FALSE(G_SetScriptablePartState(e, S("nosuch"), S("s1")));
  EXPECT_FALSE(G_SetScriptablePartState(e, S("client_only"), S("s1")));  // beyond the replicated parts
  // "7" is no state's name and is then read as a number, which lies beyond the three states.
  EXPECT_FALSE(G_SetScriptablePartState(e, S("base"), S("7")));
  EXPECT_FALSE(G_SetScriptablePartState(e, S("base"), S("nosuch")));
  EXPECT_TRUE(G_SetScriptablePartState(e, S("0"), S("s1")));
  EXPECT_EQ(State(0, 0).state, 1);
  EXPECT_EQ(State(0, 0).health, 30);
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 0) & 7u, 1u);
  EXPECT_TRUE(G_SetScriptablePartState(e, S("base"), S("1")));
  // A forced state reaches the replicated slot but sends no notify, unlike a state reached by
  // damage.
  EXPECT_TRUE(g_notifies.empty());
  EXPECT_FALSE(G_SetScriptablePartState(G_Spawn(), S("base"), S("s1")));
}

// The script names a new owner: a player takes it, a turret, helicopter, plane or vehicle hands it
// to the player its state names while that player is in the game, an agent to its own owner;
// anything else leaves the last one.
TEST_F(ScriptableTest, TheOwnerMethodCreditsPlayersAndTheMachinesTheyRun) {
  DefBuilder b;
  b.AddPart("base", {{100, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* scriptable = EntityOf(0);
  // These are the players the cases may credit. Player 0 is among them so that an owner number of
  // 0 is a real player and not taken for "none".
  for (int32_t n : {0, 3, 5, 6, 9, 17}) {
    G_InitEntityState(&g_entities[n]);
    g_entities[n].entityState.kind = ET_PLAYER;
    std::memset(&g_clients[n], 0, sizeof(g_clients[n]));
  }
  gentity* player = &g_entities[3];
  player->gameClient = &g_clients[3];
  gentity* previous = &g_entities[9];
  gentity* left = &g_entities[12];
  G_InitEntityState(left);
  left->entityState.kind = ET_PLAYER;
  // Released after it was made a player, so a turret can still name number 12 while that player is
  // no longer in the game.
  G_ReleaseEntity(left);
  auto Machine = [](int32_t kind, int32_t ownerWord) {
    gentity* e = G_Spawn();
    e->entityState.kind = kind;
    *BG_EntityWord(&e->entityState, ES_WORD_OWNER_NUMBER) = ownerWord;
    return e;
  };
  // A vehicle's state names the player that made it in its creator word; word 36 is not its own.
  auto Vehicle = [](int32_t kind, int32_t creator) {
    gentity* e = G_Spawn();
    e->entityState.kind = kind;
    // The creator goes into its own word, and word 36 is set to 0 on the next line. Reading the
    // wrong word would credit player 0, which the expected numbers 17 and 6 would expose.
    e->entityState.typeWords[VEH_ES_CREATOR] = creator;
    *BG_EntityWord(&e->entityState, ES_WORD_OWNER_NUMBER) = 0;
    return e;
  };
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT + 1];
  G_InitEntityState(agent);
  agent->entityState.kind = ET_AGENT;
  agent->agentRec = &g_agents[1];
  *BG_EntityWord(&agent->entityState, ES_WORD_NUMBER) = G_EntityNumber(agent);
  EntHandle_Set(&agent->ownerHandle, &g_entities[6]);
  struct Case {
    const char* what;
    gentity* by;
    // The expected owner. 9 stands for the previous owner, meaning the call was accepted but
    // changed nothing.
    int32_t owner;
  } cases[] = {
      {"a player", player, 3},
      {"a turret", Machine(ET_TURRET, 5), 5},
      {"a helicopter of the last player", Vehicle(ET_HELICOPTER, 17), 17},
      {"a plane", Machine(ET_PLANE, 0), 0},
      {"a vehicle", Vehicle(ET_VEHICLE, 6), 6},
      {"a vehicle naming an agent", Vehicle(ET_VEHICLE, 18), 9},
      {"a turret without an owner", Machine(ET_TURRET, NoEntityNumber), 9},
      {"a turret of a player who left", Machine(ET_TURRET, 12), 9},
      {"a script model", Machine(ET_GENERAL, 5), 9},
      {"an agent", agent, 6},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts player 9 back before each call, so a case that must leave the owner alone cannot pass
    // on a value left by the case before.
    EntHandle_Set(&Instance(0).owner, previous);
    EXPECT_EQ(builtintest::Method(GScr_EntSetScriptableOwner, scriptable, {builtintest::Ent(c.by)}).errors, 0u);
    int32_t owner = -1;
    EXPECT_TRUE(G_GetScriptableOwner(0, &owner));
    EXPECT_EQ(owner, c.owner);
  }
  // Refused: an entity bound to no instance, an owner that is no entity.
  EntHandle_Set(&Instance(0).owner, previous);
  gentity* unbound = G_Spawn();
  // A refused call counts one script error and leaves the owner as it was, which the check for 9
  // below confirms for the three refusals together.
  EXPECT_EQ(builtintest::Method(GScr_EntSetScriptableOwner, unbound, {builtintest::Ent(player)}).errors, 1u);
  EXPECT_EQ(builtintest::Method(GScr_EntSetScriptableOwner, scriptable, {SvInt(3)}).errors, 1u);
  EXPECT_EQ(builtintest::Method(GScr_EntSetScriptableOwner, scriptable, {}).errors, 1u);
  int32_t owner = -1;
  EXPECT_TRUE(G_GetScriptableOwner(0, &owner));
  EXPECT_EQ(owner, 9);
  EntHandle_Set(&agent->ownerHandle, nullptr);
  agent->agentRec = nullptr;
  player->gameClient = nullptr;
}

// A script forces a part's state: a name that cannot be found is an error unless the script's
// flag says to ignore it; empty names, a missing state and an entity without an instance are
// errors whatever the flag.
TEST_F(ScriptableTest, ThePartStateMethodForcesAStateOrIsRefused) {
  DefBuilder b;
  b.AddPart("base", {{10, kAll}, {30, kAll}, {0, kAll}});
  b.AddPart("client_only", {{10, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  gentity* scriptable = EntityOf(0);
  gentity* unbound = G_Spawn();
  auto S = [](const char* t) { return SvString(t); };
  struct Case {
    const char* what;
    gentity* self;
    std::vector<ScrValue> args;
    bool refused;
    // The state and health expected after the call. 0 and 10 are the starting values, so they show
    // that nothing was forced.
    uint8_t state;
    int16_t health;
  } cases[] = {
      {"forced", scriptable, {S("base"), S("s1")}, false, 1, 30},
      {"by numbers", scriptable, {S("0"), S("2")}, false, 2, 0},
      {"flag 0 given", scriptable, {S("base"), S("s1"), SvInt(0)}, false, 1, 30},
      {"unknown state", scriptable, {S("base"), S("nosuch")}, true, 0, 10},
      {"unknown state, flag 0", scriptable, {S("base"), S("nosuch"), SvInt(0)}, true, 0, 10},
      {"unknown state ignored", scriptable, {S("base"), S("nosuch"), SvInt(1)}, false, 0, 10},
      {"client part ignored", scriptable, {S("client_only"), S("s1"), SvInt(2)}, false, 0, 10},
      {"client part", scriptable, {S("client_only"), S("s1")}, true, 0, 10},
      {"empty part", scriptable, {S(""), S("s1"), SvInt(1)}, true, 0, 10},
      {"empty state", scriptable, {S("base"), S(""), SvInt(1)}, true, 0, 10},
      {"no state", scriptable, {S("base")}, true, 0, 10},
      {"no instance", unbound, {S("base"), S("s1"), SvInt(1)}, true, 0, 10},
  };
  for (Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from state s0 with health 10, whatever the case before did, and the
    // notifies are cleared afterwards.
    ASSERT_TRUE(G_SetScriptablePartState(scriptable, ScrStr_FromTextUser1("base"), ScrStr_FromTextUser1("s0")));
    Instance(0).partStates[0].health = 10;
    g_notifies.clear();
    // The arguments are moved out of the case, which is why the loop takes it by non-const
    // reference. The number of errors does not matter here, just whether there was one.
    EXPECT_EQ(builtintest::Method(GScr_EntSetScriptablePartState, c.self, std::move(c.args)).errors != 0, c.refused);
    EXPECT_EQ(State(0, 0).state, c.state);
    EXPECT_EQ(State(0, 0).health, c.health);
    EXPECT_EQ(State(0, 1).state, 0);
    // Clients hear of the forced state through the replicated slot.
    EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 0) & 7u, c.state);
    EXPECT_TRUE(g_notifies.empty());
  }
}

TEST_F(ScriptableTest, AgentsBindOnlyToAMatchingDefinition) {
  DefBuilder slot, same, other;
  slot.AddPart("base", {{100, kAll}, {0, kAll}});
  same.AddPart("base", {{60, kAll}, {0, kAll}});
  other.AddPart("base", {{60, kAll}, {0, kAll}});
  other.AddPart("extra", {{60, kAll}, {0, kAll}});
  ScriptableDef* slotDef = slot.Finish(1, 1);
  BuildMap({}, 0);
  templates_.assign(32, ScriptableInstance{});
  // BuildMap would leave reserved slots without a definition, so the slots are filled by hand. The
  // definition set here is what a bound one has to match.
  for (ScriptableInstance& in : templates_) in.def = slotDef;
  map_.instanceCount = 32;
  // Equal to instanceCount, so the whole table is reserved and the spawn creates no movers.
  map_.reservedCount = 32;
  map_.instances = templates_.data();
  G_ScriptableInitInstances();
  Spawn();
  gentity* agent = &g_entities[ENTITY_FIRST_AGENT + 2];
  G_InitEntityState(agent);
  agent->entityState.kind = ET_AGENT;
  EXPECT_FALSE(G_ScriptableOwnsEntity(agent));
  // Two parts against the slot's one: the definition does not match, so the agent stays unbound
  // and can still be bound by the next call.
  G_BindAgentScriptable(agent, other.Finish(2, 2));
  EXPECT_FALSE(G_ScriptableOwnsEntity(agent));
  G_BindAgentScriptable(agent, same.Finish(1, 1));
  ASSERT_TRUE(G_ScriptableIsAgentSlot(agent));
  // The third agent takes slot 2. Binding replaces the slot's definition with the agent's own, so
  // the health is the 60 given there and not the slot's 100.
  EXPECT_EQ(Instance(2).def, &same.def);
  EXPECT_EQ(State(2, 0).health, 60);
  G_UnbindAgentScriptable(agent);
  EXPECT_FALSE(G_ScriptableOwnsEntity(agent));
}

// An agent's body of an anim class that its class bound to a scriptable: the corpse frame runs
// the scriptable's part timers, so a timed state change still comes after the death.
TEST_F(ScriptableTest, AnAnimClassBodyRunsItsScriptablePartTimers) {
  DefBuilder b;
  b.AddPart("base", {{0, kAll, 0, 0, nullptr, {TimedTransition(2, 8, 100, 100)}}, {0, kAll}, {25, kAll}});
  ScriptableDef* def = b.Finish(1, 1);
  BuildMap({}, 0);
  templates_.assign(SCRIPTABLE_CORPSE_SLOTS_END, ScriptableInstance{});
  for (ScriptableInstance& in : templates_) in.def = def;
  map_.instanceCount = map_.reservedCount = SCRIPTABLE_CORPSE_SLOTS_END;
  map_.instances = templates_.data();
  G_ScriptableInitInstances();
  Spawn();
  gentity* body = &g_entities[ENTITY_FIRST_AGENT_CORPSE];
  G_InitEntityState(body);
  body->isLive = 1;
  body->entityState.kind = ET_AGENT_CORPSE;
  DObj_CreateForEntity(nullptr, 0, nullptr, ENTITY_FIRST_AGENT_CORPSE);
  // Binding enters state 0 at level time 5000, so its timer falls due at 5100 just as it does for
  // a spawned mover.
  G_BindAgentScriptable(body, def);
  uint32_t index = 0;
  ASSERT_TRUE(G_GetEntityScriptableIndex(body, &index));
  AgentCorpseSlot& slot = g_agentCorpseSlots[0];
  BgContext bg;  // the server's, without player animation scripts
  std::memset(static_cast<void*>(&bg), 0, sizeof(bg));
  bg.serverThread = true;
  BG_SetContext(&bg);
  // Puts the corpse slot, the animation context and the body's DObj back when the test ends. It is
  // declared after bg and so destroyed before it, which clears the global context pointer while bg
  // still exists.
  struct Restore {
    AgentCorpseSlot* slot;
    AgentCorpseSlot kept;
    ~Restore() {
      *slot = kept;
      BG_SetContext(nullptr);
      DObj_FreeForEntityNum(ENTITY_FIRST_AGENT_CORPSE);
    }
  } restore{&slot, slot};
  slot.entityNumber = ENTITY_FIRST_AGENT_CORPSE;
  slot.anim = {};
  slot.anim.useAnimClass = 1;

  // One millisecond before the due time nothing may change; 5130 is past it, and the corpse frame
  // then moves the part to state 2.
  level.time = 5099;
  G_RunCorpseAnims(body);
  EXPECT_EQ(State(static_cast<int32_t>(index), 0).state, 0);
  level.time = 5130;
  G_RunCorpseAnims(body);
  EXPECT_EQ(State(static_cast<int32_t>(index), 0).state, 2);
  EXPECT_EQ(State(static_cast<int32_t>(index), 0).health, 25);
}

TEST_F(ScriptableTest, FindPartReadsNamesThenNumbers) {
  DefBuilder b;
  b.AddPart("base", {{10, kAll}});
  b.AddPart("lid", {{10, kAll}});
  BuildMap({b.Finish(2, 2)});
  auto S = [](const char* t) { return ScrStr_FromTextUser1(t); };
  EXPECT_EQ(Scriptable_FindPart(&Instance(0), S("lid")), 1);
  EXPECT_EQ(Scriptable_FindPart(&Instance(0), S("0")), 0);
  EXPECT_EQ(Scriptable_FindPart(&Instance(0), S("1")), 1);
  // Neither a part's name nor a number, so the search ends with -1. Callers must check for that
  // before using the result as an index.
  EXPECT_EQ(Scriptable_FindPart(&Instance(0), S("door")), -1);
}

TEST_F(ScriptableTest, ClientCopiesAreCarvedPerInstanceAndKeepAnActiveList) {
  DefBuilder b;
  b.AddPart("base", {{10, kAll}, {0, kAll}});
  b.AddPart("lid", {{10, kAll}, {0, kAll}});
  // The number of instance bytes each copy gets. It matches the three-byte array below, which has
  // to be at least this long.
  b.def.collision58 = 3;
  ScriptableDef* def = b.Finish(1, 1);
  BuildMap({def, def, def});
  EXPECT_EQ(cg_scriptables.width, 0);  // the map declares no client instances
  uint8_t bytes[3] = {7, 8, 9};
  // The templates all point at the same array, so the checks below can tell a real copy, with
  // equal contents at another address, from a shared pointer.
  for (ScriptableInstance& in : templates_) in.instanceBytes = bytes;
  map_.clientInstanceCount = 3;
  G_ScriptableInitInstances();
  ASSERT_EQ(cg_scriptables.width, 3);
  ScriptableInstance* a = CG_GetScriptable(0, 0);
  ScriptableInstance* c = CG_GetScriptable(0, 2);
  EXPECT_NE(a->partStates, c->partStates);
  EXPECT_NE(a->partStates, Instance(0).partStates);
  EXPECT_EQ(c->instanceBytes[2], 9);
  EXPECT_NE(c->instanceBytes, bytes);
  CG_LinkActiveScriptable(0, 1);
  // A newly linked copy goes in front, so the list is now 2, then 1: head 2, tail 1. The tail's
  // own link is the "none" value.
  CG_LinkActiveScriptable(0, 2);
  CG_LinkActiveScriptable(0, 1);  // the tail: nothing changes
  EXPECT_EQ(cg_scriptables.head[0], 2);
  EXPECT_EQ(cg_scriptables.tail[0], 1);
  EXPECT_EQ(c->clientLink, 1);
  EXPECT_EQ(CG_GetScriptable(0, 1)->clientLink, SCRIPTABLE_NO_CLIENT_LINK);
  CG_FreeScriptables();
  EXPECT_EQ(CG_GetScriptable(0, 0), nullptr);
}

TEST_F(ScriptableTest, RadiusDamageFallsOffWithinTheClampedRadius) {
  DefBuilder b;
  b.AddPart("base", {{2000, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  struct Case {
    const char* what;
    float distance;
    int32_t health;
  };
  // Radius 400 is clamped to 256; 100 units out: (1 - 100 / 256) x 100 = 60, thirteenfold on
  // every part.
  const Case cases[] = {{"in reach", 100.0f, 2000 - 60 * 13}, {"beyond the clamped radius", 300.0f, 2000}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Set by hand before each blast, so the far case starts from full health and the last check
    // after the loop has 2000 to compare with.
    Instance(0).partStates[0].health = 2000;
    const float origin[3] = {c.distance, 0.0f, 0.0f};
    G_ScriptableRadiusDamage(nullptr, nullptr, 0, false, origin, 400.0f, 100.0f, 0.0f);
    EXPECT_EQ(State(0, 0).health, c.health);
  }
  // The scripts hear of it as struck 24 units above the instance, from the blast's centre.
  ASSERT_EQ(CountNotifies("damage"), 1);
  const Notify& hit = g_notifies.front();
  // The direction is the struck point minus the blast's centre: (0, 0, 24) - (100, 0, 0) = (-100,
  // 0, 24). It is not normalised.
  const float point[3] = {0.0f, 0.0f, 24.0f}, direction[3] = {-100.0f, 0.0f, 24.0f};
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(hit.point[i], point[i]);
    EXPECT_EQ(hit.direction[i], direction[i]);
  }
  // A scriptable's own explosion does not reach the others this way.
  const float origin[3] = {10.0f, 0.0f, 0.0f};
  // Ten units away is well within reach, so it is the scriptable passed as the first argument that
  // keeps the health at 2000.
  G_ScriptableRadiusDamage(EntityOf(0), nullptr, 0, false, origin, 400.0f, 100.0f, 0.0f);
  EXPECT_EQ(State(0, 0).health, 2000);
}

// Saving and loading go through the same G_ArchiveScriptables, and the mode the MemFile was opened
// in decides the direction. The helpers here wrap both ways and can also encode a hand-built
// archive.
class ScriptableArchiveTest : public ScriptableTest {
 protected:
  std::vector<uint8_t> WriteArchive() {
    std::vector<uint8_t> buffer(1 << 16);
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    G_ArchiveScriptables(&file);
    // Ends the open segment, so it has to come before file.size is used to trim the buffer to the
    // bytes written.
    MemFile_StartSegment(&file, -1);
    buffer.resize(file.size);
    return buffer;
  }
  // Returns false when the load raised an error. The error jumps out of the middle of decoding, so
  // the coder and the error state are reset here; without that the next read would start from a
  // half-finished one.
  bool ReadArchive(const std::vector<uint8_t>& bytes) {
    MemFile file;
    MemFile_InitForReading(&file, bytes.size(), bytes.data(), false);
    const bool unwound = QzTest_Unwound([&] {
      MemFile_BeginSegmentRead(&file, 0);
      G_ArchiveScriptables(&file);
    });
    if (unwound) {
      MemFile_AbortCoding();
      Com_ResetErrorStateForTest();
    }
    return !unwound;
  }
  // The raw bytes of the archive before coding, to tamper with.
  std::vector<uint8_t> RawArchive() {
    constexpr size_t kRecord = sizeof(g_scriptableReplication);
    constexpr size_t kLinks = sizeof(g_scriptableChanges.links);
    constexpr size_t kHeads = sizeof(g_scriptableChanges.heads);
    // Lays the parts out in archive order: the replicated record, the change links, the list heads
    // and one byte for the ring position. They are copied from the live state, so this front
    // section is valid and a test can append instance records to it.
    std::vector<uint8_t> raw(kRecord + kLinks + kHeads + 1);
    std::memcpy(raw.data(), &g_scriptableReplication, kRecord);
    std::memcpy(raw.data() + kRecord, g_scriptableChanges.links, kLinks);
    std::memcpy(raw.data() + kRecord + kLinks, g_scriptableChanges.heads, kHeads);
    raw.back() = g_scriptableChanges.position;
    return raw;
  }
  // Codes raw bytes the way a real save is coded, so a changed value reaches the loader's own
  // checks instead of failing earlier in decoding.
  std::vector<uint8_t> Encode(const std::vector<uint8_t>& raw) {
    std::vector<uint8_t> buffer(1 << 16);
    MemFile file;
    MemFile_InitForWriting(&file, buffer.size(), buffer.data(), true, false);
    MemFile_WriteData(&file, static_cast<int32_t>(raw.size()), raw.data());
    MemFile_StartSegment(&file, -1);
    buffer.resize(file.size);
    return buffer;
  }
};

TEST_F(ScriptableArchiveTest, StatesOwnerAndRingComeBack) {
  DefBuilder b;
  b.AddPart("base", {{100, kAll}, {40, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1), b.Finish(1, 1)});
  Spawn();
  G_InitEntityState(&g_entities[5]);
  std::memset(&g_clients[5], 0, sizeof(g_clients[5]));
  g_entities[5].gameClient = &g_clients[5];
  G_SetScriptableOwner(1, &g_entities[5]);
  // The instance keeps its owner through the handle, so the client pointer is needed just for the
  // call above.
  g_entities[5].gameClient = nullptr;
  // 130 on 100 health leaves 30 over, so instance 1 is saved in state 1 with 40 - 30 = 10 health.
  Apply(1, Hit(1, 130));
  Instance(0).stateByte = 9;
  const ScriptablePartState before = State(1, 0);
  const std::vector<uint8_t> bytes = WriteArchive();

  Spawn();  // back to the start
  // Cleared by hand so that the owner found after the load can come only from the archive.
  EntHandle_Set(&Instance(1).owner, nullptr);
  ASSERT_TRUE(ReadArchive(bytes));
  EXPECT_EQ(State(1, 0).state, before.state);
  EXPECT_EQ(State(1, 0).health, before.health);
  EXPECT_EQ(Instance(0).stateByte, 9);
  int32_t owner = -1;
  EXPECT_TRUE(G_GetScriptableOwner(1, &owner));
  EXPECT_EQ(owner, 5);
  EXPECT_EQ(G_ReplicatedSlotBits(&g_scriptableReplication, 1) & 7u, 1u);
}

TEST_F(ScriptableArchiveTest, TamperedArchivesAreRefusedAndNothingChanges) {
  DefBuilder b;
  b.AddPart("base", {{100, kAll}, {40, kAll}, {0, kAll}});
  BuildMap({b.Finish(1, 1)});
  Spawn();
  const uint16_t entity = Instance(0).entityNumber;
  // One instance record after the ring: flag, 16 runtime bytes, one part state, entity number,
  // state byte, owner.
  struct Case {
    const char* what;
    size_t offset;  // into the instance record
    std::vector<uint8_t> value;
    bool truncate;
  };
  // Offsets follow the record: flag at 0, runtime bytes at 1 to 16, part state at 17 to 20 with
  // the state index in its last byte, entity number at 21, state byte at 23 and owner at 24.
  // Two-byte values have the low byte first, so {0x00, 0x08} is 2048.
  const Case cases[] = {
      {"flag above 1", 0, {2}, false},
      {"part state beyond the part's states", 17 + 3, {3}, false},
      {"entity number beyond the entities", 21, {0x00, 0x08}, false},
      {"entity number of a non-scriptable entity", 21, {3, 0}, false},
      {"owner that is not a player", 24, {40, 0}, false},
      {"cut short", 0, {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<uint8_t> raw = RawArchive();
    const size_t record = raw.size();
    raw.push_back(1);
    raw.insert(raw.end(), 16, 0);
    raw.insert(raw.end(), {100, 0, 0, 0});
    raw.push_back(static_cast<uint8_t>(entity & 0xFF));
    raw.push_back(static_cast<uint8_t>(entity >> 8));
    raw.push_back(0);
    raw.insert(raw.end(), {0xFF, 0x07});
    // Proves the hand-built record is accepted as it stands, so a refusal below is due to the
    // changed bytes alone. It also loads health 100 into the instance.
    ASSERT_TRUE(ReadArchive(Encode(raw)));  // the untampered record reads
    State(0, 0);
    // Differs from the 100 in the archive, so a load that wrote the part state before it failed
    // would show up as 100 instead of 77.
    Instance(0).partStates[0].health = 77;
    for (size_t k = 0; k < c.value.size(); ++k) raw[record + c.offset + k] = c.value[k];
    // Three bytes off the end remove the owner and the state byte, so the data runs out after the
    // part state and entity number were read. Even then nothing may have been applied.
    if (c.truncate) raw.resize(raw.size() - 3);
    EXPECT_FALSE(ReadArchive(Encode(raw)));
    EXPECT_EQ(State(0, 0).health, 77);
    EXPECT_EQ(Instance(0).entityNumber, entity);
  }
}

}  // namespace
