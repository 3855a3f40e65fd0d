// Damage and death: what a generic entity loses and is told, the player and agent branches that
// go to the scripts (with the hit-location table read from its file), and the deaths of
// players and agents with their conditions.
#include <gtest/gtest.h>

#include <zlib.h>

#include <climits>
#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "anim/dobj.h"
#include "common/fixture_resets.h"
#include "core/scratch.h"
#include "database/assets/game_data.h"
#include "database/db_fixture.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_hit_locations.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_services.h"
#include "script/scr_fields.h"
#include "script/scr_object_helpers.h"
#include "script/scr_vm.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "server/sv_game_services.h"
#include "server/sv_local.h"
#include "server/sv_world.h"

namespace {

// Runs damage and death calls in a small game world and records what they send out. The functions
// installed in g_damageScriptCalls fill g_notifies and g_calls, while Pain and Die, put into one
// borrowed row of g_entityHandlers, fill g_rowCalls. The fixture Damage builds the script system,
// the entity pool and these hooks, and undoes them afterwards because they are global. A test
// makes a target with Generic, Player or AgentEntity, hits it and reads the records, clearing them
// between cases. The shock test at the end needs no fixture and works on a local PlayerState.
struct Notify {
  int32_t entity;
  std::string name;
  std::vector<std::string> args;  // in the order the script receives them
};

// One record shape serves all four player and agent callbacks. A value that a callback does not
// receive or does not record stays 0 or false, so a zero here is not proof that the damage code
// passed zero.
struct ScriptCall {
  std::string kind;
  int32_t victim;
  int32_t damage;
  int32_t dflags;
  int32_t meansOfDeath;
  int32_t hitLocation;
  int32_t attacker;
  int32_t deathAnimDuration;
  uint32_t weapon = 0;
  bool alternate = false;
};

// The callbacks have no context parameter to reach the fixture through, so their records live at
// namespace scope and SetUp empties them for each test.
std::vector<Notify> g_notifies;
std::vector<ScriptCall> g_calls;

// The direction is copied by value because the callback's pointer need not stay valid after the
// call. Only Pain fills in alternate; for a death it stays false.
struct PainOrDeath {
  std::string kind;
  int32_t damage;
  float dir[3];
  bool alternate = false;
};
std::vector<PainOrDeath> g_rowCalls;

// An object value holds just an object id, so the entity is found by comparing that id with the
// object of each entity number in turn. Objects that belong to no entity, and all other types, go
// to SvDescribe.
std::string Describe(const ScrValue& v) {
  if (v.type == SCR_OBJECT)
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (Scr_FindEntityObject(n, 0) == v.u.objectValue) return "entity " + std::to_string(n);
  return SvDescribe(v);
}

// Stands in for the notify call and has to consume the script arguments as well as record them.
// The first argument is on top of the stack, so with two arguments top[0] is the first and top[-1]
// the second.
void RecordNotify(gentity* ent, ScrStringId name, int32_t argCount) {
  Notify n{G_EntityNumber(ent), ScrStr_ToText(name) ? ScrStr_ToText(name) : "", {}};
  for (int32_t i = 0; i < argCount; ++i) n.args.push_back(Describe(g_vm.top[-i]));
  g_notifies.push_back(n);
  // Must follow the loop, which still reads the arguments from the stack.
  Scr_NotifyObject(0, name, argCount);  // drops the arguments
}

// Gives -1 for a missing entity, since 0 is a real entity number, that of client slot 0.
int32_t Num(const gentity* e) { return e ? G_EntityNumber(e) : -1; }

// The inflictor is accepted but not recorded. The duration is set to 0 because damage callbacks
// carry none.
void RecordDamage(const char* kind, gentity* victim, gentity*, gentity* attacker, int32_t damage, int32_t dflags,
                  int32_t mod, int32_t hitLocation) {
  g_calls.push_back({kind, Num(victim), damage, dflags, mod, hitLocation, Num(attacker), 0});
}

void PlayerDamage(gentity* v, gentity* i, gentity* a, int32_t damage, int32_t dflags, int32_t mod, uint32_t weapon,
                  bool alternate, const float*, const float*, int32_t hit, int32_t) {
  RecordDamage("player", v, i, a, damage, dflags, mod, hit);
  // Completes the record RecordDamage has just appended, so nothing may be pushed between the two.
  g_calls.back().weapon = weapon;
  g_calls.back().alternate = alternate;
}
// Drops the weapon and its alternate flag, so g_calls cannot be used to check them for agents.
void AgentDamage(gentity* v, gentity* i, gentity* a, int32_t damage, int32_t dflags, int32_t mod, uint32_t, bool,
                 const float*, const float*, int32_t hit, int32_t) {
  RecordDamage("agent", v, i, a, damage, dflags, mod, hit);
}
void PlayerKilled(gentity* v, gentity*, gentity* a, int32_t damage, int32_t mod, uint32_t, bool, const float*,
                  int32_t hit, int32_t, int32_t duration) {
  // The killed callbacks receive no damage flags; the 0 after the damage fills that field.
  g_calls.push_back({"player killed", Num(v), damage, 0, mod, hit, Num(a), duration});
}
void AgentKilled(gentity* v, gentity*, gentity* a, int32_t damage, int32_t mod, uint32_t, bool, const float*,
                 int32_t hit, int32_t, int32_t duration) {
  g_calls.push_back({"agent killed", Num(v), damage, 0, mod, hit, Num(a), duration});
}

// Reads dir without a null test although Hit passes null by default, so the damage code has to
// supply a real vector to the row's callbacks.
void Pain(gentity*, gentity*, int32_t damage, const float*, int32_t, const float* dir, int32_t, uint32_t,
          bool alternate) {
  g_rowCalls.push_back({"pain", damage, {dir[0], dir[1], dir[2]}, alternate});
}
void Die(gentity*, gentity*, gentity*, int32_t damage, int32_t, uint32_t, bool, const float* dir, int32_t, int32_t) {
  g_rowCalls.push_back({"die", damage, {dir[0], dir[1], dir[2]}});
}

// A row of the real handler table, borrowed for generic entities. Only its pain and death entries
// are replaced, and TearDown puts the whole row back.
constexpr uint8_t kTestRow = ENT_HANDLER_MOVER_3;

class Damage : public DbFixture {
 protected:
  void SetUp() override {
    DbFixture::SetUp();
    // The static initializer runs Hunk_ScratchInit once per process, however many tests use the
    // fixture; the comma expression just gives it a value to store.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    // The string table is renewed before the script system and the script constants are set up, as
    // both depend on it.
    QzTest_FreshScriptStrings();
    Scr_InitVariables();
    Scr_SetNativeFieldHandlers(nullptr);
    Scr_InitSystem();
    Scr_CreateRootObjects();
    Scr_CreateClassMaps(0);
    G_InitScriptConstants();
    // Zone 1 is the one LoadTable later loads the hit-location file into.
    AddZone(1, "common_mp", DB_ZONE_CODE);
    level = {};
    level.time = 5000;
    G_ResetEntityPool(0);
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    std::memset(g_clients, 0, sizeof(g_clients));
    std::memset(g_agents, 0, sizeof(g_agents));
    DObj_ResetAll();
    g_notifies.clear();
    g_calls.clear();
    g_rowCalls.clear();
    // Filled by position: notify, player damage, agent damage, player killed, agent killed.
    g_damageScriptCalls = {RecordNotify, PlayerDamage, AgentDamage, PlayerKilled, AgentKilled};
    // The copy must be taken before the next two lines overwrite the row.
    savedRow_ = g_entityHandlers[kTestRow];
    g_entityHandlers[kTestRow].onPain = Pain;
    g_entityHandlers[kTestRow].onDeath = Die;
  }
  void TearDown() override {
    g_entityHandlers[kTestRow] = savedRow_;
    G_ResetDamageScriptCalls();
    // The death tests create models for players and agents, and the pool reset does not know about
    // them, so they are freed by entity number first.
    for (int32_t n = 0; n < ENTITY_FIRST_CLONE; ++n)
      if (DObj_GetForEntityNum(n)) DObj_FreeForEntityNum(n);
    DObj_ResetAll();
    G_FreeHitLocationTable();
    // A death links the body into the world sectors, and the pool reset below forgets the
    // entity without unlinking it: a later game start would find that link still naming a
    // sector and leave the entity of that number out of the tree (bullets pass through it).
    QzTest_ClearWorldSectors();
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Scr_FreeClassMaps(c);
    Scr_ShutdownRuntime();  // later suites must not find the script runtime still running
    Scr_ShutdownSystem();
    Scr_InitVariables();
    QzTest_FreshScriptStrings();
    DbFixture::TearDown();
  }

  // Makes a target whose pain and death end up in g_rowCalls. The flags are added to those the
  // spawn has set, not written over them.
  gentity* Generic(int32_t health, uint32_t flags = 0) {
    gentity* e = G_Spawn();
    e->damageable = 1;
    e->health = health;
    e->gameFlags |= flags;
    e->handlerRow = kTestRow;
    return e;
  }

  // Client slot n in use, connected and alive.
  gentity* Player(int32_t n) {
    // Client slot and entity number are the same n, and the player state repeats it, so all three
    // must agree.
    gentity* e = &g_entities[n];
    G_InitEntityState(e);  // its number too, which the world sectors link it by
    e->gameClient = &g_clients[n];
    e->damageable = 1;
    e->health = 100;
    // The real player row, not the test row: a hit shows up in g_calls, and the death test can
    // watch the row change.
    e->handlerRow = ENT_HANDLER_PLAYER;
    g_clients[n].session.connectState = CON_CONNECTED;
    g_clients[n].playerState.entityNumber = n;
    return e;
  }

  // Agents sit at an offset: slot 1 is entity ENTITY_FIRST_AGENT + 1. Unlike Player, this sets no
  // health, so a test that depends on it must do so.
  gentity* AgentEntity(int32_t slot) {
    gentity* e = &g_entities[ENTITY_FIRST_AGENT + slot];
    G_InitEntityState(e);
    e->agentRec = &g_agents[slot];
    e->damageable = 1;
    e->handlerRow = ENT_HANDLER_AGENT;
    g_agents[slot].ps.entityNumber = ENTITY_FIRST_AGENT + slot;
    return e;
  }

  // Puts the text into the zone as a compressed raw file and has the game load it. The terminating
  // zero is compressed too, hence size + 1 throughout.
  void LoadTable(const std::string& text) {
    compressed_.emplace_back(compressBound(text.size() + 1));
    std::vector<uint8_t>& bytes = compressed_.back();
    // Goes in as the room available, the worst case from compressBound, and comes back from
    // compress2 as the bytes actually written, which is what compressedLen needs.
    uLongf size = bytes.size();
    compress2(bytes.data(), &size, reinterpret_cast<const Bytef*>(text.c_str()), text.size() + 1, 9);
    XAssetEntry* entry = Load(1, ASSET_TYPE_RAWFILE, HIT_LOCATION_TABLE_FILE, 0);
    RawFile* raw = entry->header.rawfile;
    raw->compressedLen = static_cast<int32_t>(size);
    raw->len = static_cast<int32_t>(text.size() + 1);
    raw->buffer = reinterpret_cast<const char*>(bytes.data());
    // Run under recovery so that an error raised while loading fails the assertion here instead of
    // leaving the test by another path.
    ASSERT_TRUE(Com_RunWithRecovery([] { G_LoadHitLocationTable(); }));
  }

  // Uses the attacker as inflictor too, with weapon 0, no hit point and no model part. Tests that
  // need any of these call G_DamageEntity themselves.
  static void Hit(gentity* targ, int32_t damage, int32_t mod = MOD_RIFLE_BULLET, int32_t hitLocation = HITLOC_NONE,
                  gentity* attacker = nullptr, int32_t dflags = 0, const float* dir = nullptr) {
    G_DamageEntity(targ, attacker, attacker, dir, nullptr, damage, dflags, mod, 0, false, hitLocation, 0, 0, 0);
  }

  EntityHandler savedRow_{};
  // Owns the bytes that the raw files point into, so it has to live as long as they are in use.
  // Adding another table moves the inner vectors but not their heap buffers, so earlier pointers
  // stay valid.
  std::vector<std::vector<uint8_t>> compressed_;
};

TEST_F(Damage, AGenericEntityLosesHealthAndGetsPainOrDeath) {
  struct Case {
    const char* what;
    int32_t health;
    uint32_t flags;
    int32_t damage;
    int32_t hitLocation;
    int32_t healthAfter;
    const char* callback;  // "" none
    int32_t notifies;      // "damage" and "death"
  };
  // Some sums: 10 - 50 is -40, which the floor raises to 1, and 100 - 5100 is -5000, which is cut
  // to -999. INT_MIN + 5 less INT_MAX does not fit in 32 bits, so the subtraction has to be done
  // wider or clamped first.
  const Case cases[] = {
      {"no damage still takes one", 100, 0, 0, HITLOC_NONE, 99, "pain", 1},
      {"a plain hit", 100, 0, 30, HITLOC_NONE, 70, "pain", 1},
      {"the health floor keeps one", 10, GFL_HEALTH_FLOOR, 50, HITLOC_NONE, 1, "pain", 1},
      {"an exact kill", 30, 0, 30, HITLOC_NONE, 0, "die", 2},
      {"an overkill stops at -999", 100, 0, 5100, HITLOC_NONE, -999, "die", 2},
      {"no damage at all", 100, GFL_NO_DAMAGE, 50, HITLOC_NONE, 100, "", 0},
      {"the shield never hurts", 100, 0, 50, HITLOC_SHIELD, 100, "", 0},
      {"the largest damage does not wrap", INT_MIN + 5, 0, INT_MAX, HITLOC_NONE, -999, "die", 2},
      {"the floor on a low health does not wrap", INT_MIN, GFL_HEALTH_FLOOR, INT_MAX, HITLOC_NONE, 1, "pain", 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_notifies.clear();
    g_rowCalls.clear();
    gentity* e = Generic(c.health, c.flags);
    Hit(e, c.damage, MOD_RIFLE_BULLET, c.hitLocation);
    EXPECT_EQ(e->health, c.healthAfter);
    // A surviving target is sent "damage" alone, a killed one "damage" and then "death".
    EXPECT_EQ(static_cast<int32_t>(g_notifies.size()), c.notifies);
    if (*c.callback) {
      ASSERT_EQ(g_rowCalls.size(), 1u);
      EXPECT_EQ(g_rowCalls[0].kind, c.callback);
    } else {
      EXPECT_TRUE(g_rowCalls.empty());
    }
    G_ReleaseEntity(e);
  }
}

// Two separate guards: the target's own damageable switch, and the protection flag of its owner.
// The owned entity carries no flag itself, so only the lookup through ownerHandle can spare it.
TEST_F(Damage, AnEntityThatCannotTakeDamageOrWhoseOwnerIsProtectedIsLeftAlone) {
  gentity* off = Generic(100);
  off->damageable = 0;
  Hit(off, 40);
  EXPECT_EQ(off->health, 100);
  gentity* owner = Generic(100, GFL_NO_DAMAGE);
  gentity* owned = Generic(100);
  EntHandle_Set(&owned->ownerHandle, owner);
  Hit(owned, 40);
  EXPECT_EQ(owned->health, 100);
  EXPECT_TRUE(g_notifies.empty());
  EXPECT_TRUE(g_rowCalls.empty());
}

TEST_F(Damage, TheDamageNotifyCarriesTenArgumentsInTheScriptsOrder) {
  gentity* attacker = Generic(100);
  gentity* e = Generic(100);
  const float dir[3] = {0.0f, 3.0f, 4.0f};
  const float point[3] = {1.0f, 2.0f, 3.0f};
  const ScrStringId part = ScrStr_FromText("pane_a", 0);
  G_DamageEntity(e, attacker, attacker, dir, point, 25, 0x40, MOD_PISTOL_BULLET, 0, false, HITLOC_NONE, 0, part, 0);
  // One notify, because 100 - 25 leaves the target alive and no "death" follows.
  ASSERT_EQ(g_notifies.size(), 1u);
  const Notify& n = g_notifies[0];
  EXPECT_EQ(n.name, "damage");
  EXPECT_EQ(n.entity, G_EntityNumber(e));
  const std::vector<std::string> expected = {
      "int 25", "entity " + std::to_string(G_EntityNumber(attacker)), "vector (0, 3, 4)", "vector (1, 2, 3)",
      "string 'MOD_PISTOL_BULLET'", "string ''", "string ''", "string 'pane_a'", "int 64", "undefined"};
  EXPECT_EQ(n.args, expected);
  // The pain callback gets the unit direction.
  ASSERT_EQ(g_rowCalls.size(), 1u);
  // The script sees the direction as given, (0, 3, 4), while the callback gets it divided by its
  // length 5: 3/5 is 0.6 and 4/5 is 0.8.
  EXPECT_FLOAT_EQ(g_rowCalls[0].dir[1], 0.6f);
  EXPECT_FLOAT_EQ(g_rowCalls[0].dir[2], 0.8f);
}

TEST_F(Damage, AHitOnAnAttachedModelNamesItsModelAndTag) {
  SV_InitConfigstrings();
  SV_SetConfigstring(CS_FAMILY_MODEL + 3, "prop_sign");
  gentity* e = Generic(100);
  // The value 3 is an offset into the model configstrings, matching CS_FAMILY_MODEL + 3 above. The
  // hit names this slot by part number 2, so part numbers are one higher than the array index and
  // part 1 means the empty slot 0.
  e->attachModels[1] = 3;
  ScrStr_SetField(&e->attachTags[1], ScrStr_FromText("tag_sign", 0));
  G_DamageEntity(e, nullptr, nullptr, nullptr, nullptr, 5, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_NONE, 2, 0, 0);
  // A slot without a tag names nothing.
  G_DamageEntity(e, nullptr, nullptr, nullptr, nullptr, 5, 0, MOD_RIFLE_BULLET, 0, false, HITLOC_NONE, 1, 0, 0);
  ASSERT_EQ(g_notifies.size(), 2u);
  EXPECT_EQ(g_notifies[0].args[5], "string 'prop_sign'");
  EXPECT_EQ(g_notifies[0].args[6], "string 'tag_sign'");
  EXPECT_EQ(g_notifies[1].args[5], "string ''");
  EXPECT_EQ(g_notifies[1].args[6], "string ''");
  G_ReleaseEntity(e);
  SV_ClearConfigstrings();
}

TEST_F(Damage, AbsentVectorsAndAnUnknownMeansOfDeathReachTheNotifyAsZeroAndBadMod) {
  gentity* e = Generic(10);
  // MOD_COUNT lies just past the last valid means of death, so a name lookup without a range check
  // would read beyond its table. Damage 50 against health 10 also kills, which gives the second
  // notify.
  Hit(e, 50, MOD_COUNT);
  ASSERT_EQ(g_notifies.size(), 2u);
  const Notify& n = g_notifies[0];
  EXPECT_EQ(n.args[1], "entity 2046");  // a missing attacker is the world
  EXPECT_EQ(n.args[2], "vector (0, 0, 0)");
  EXPECT_EQ(n.args[3], "vector (0, 0, 0)");
  EXPECT_EQ(n.args[4], "string 'badMOD'");
  EXPECT_EQ(g_notifies[1].name, "death");
  EXPECT_EQ(g_notifies[1].args, std::vector<std::string>{"entity 2046"});
}

TEST_F(Damage, PlayerDamageIsScaledByTheHitLocationTableExceptForMelee) {
  LoadTable("LOCDMGTABLE\\head\\1.5\\left_foot\\0.5\\soft\\0\\");
  gentity* p = Player(3);
  struct Case {
    int32_t mod;
    int32_t hitLocation;
    int32_t damage;
    int32_t toScripts;
  };
  // At the factors in the table, 40 * 1.5 gives 60 and 41 * 0.5 gives 20.5, cut to 20. A factor of
  // 0 still delivers 1. The upper torso is not in the text and keeps its full 40, and melee
  // ignores the head factor.
  const Case cases[] = {
      {MOD_RIFLE_BULLET, HITLOC_HEAD, 40, 60},   {MOD_RIFLE_BULLET, HITLOC_LEFT_FOOT, 41, 20},
      {MOD_MELEE, HITLOC_HEAD, 40, 40},          {MOD_RIFLE_BULLET, HITLOC_SOFT, 40, 1},
      {MOD_RIFLE_BULLET, HITLOC_TORSO_UPPER, 40, 40},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.damage);
    g_calls.clear();
    Hit(p, c.damage, c.mod, c.hitLocation);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].kind, "player");
    EXPECT_EQ(g_calls[0].damage, c.toScripts);
    EXPECT_EQ(g_calls[0].hitLocation, c.hitLocation);
  }
  // The scripts decide: the player's health is not touched here.
  EXPECT_EQ(p->health, 100);
}

TEST_F(Damage, AHugeScaledDamageSaturates) {
  LoadTable("LOCDMGTABLE\\head\\1000\\");
  gentity* p = Player(0);
  // INT_MAX / 2 times 1000 is about 1.07e12, far beyond 32 bits. Converting such a value to int
  // directly is undefined in C++, so the result must be clamped first.
  Hit(p, INT_MAX / 2, MOD_RIFLE_BULLET, HITLOC_HEAD);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].damage, INT_MAX);
  EXPECT_EQ(G_SaturateToInt(-1e30), INT_MIN);
  // 0.0 / 0.0 is NaN, which fails every range comparison and so needs a case of its own.
  EXPECT_EQ(G_SaturateToInt(0.0 / 0.0), 0);
}

TEST_F(Damage, PlayersWhoMayNotBeHurtAreLeftAlone) {
  struct Case {
    const char* what;
    void (*setup)(gentity*);
    int32_t damage;
  };
  // Zero damage differs from the generic path: there it still costs one point of health, here the
  // scripts are not called at all.
  const Case cases[] = {
      {"cannot take damage", [](gentity* e) { e->damageable = 0; }, 10},
      {"no damage", [](gentity*) {}, 0},
      {"no-clip", [](gentity* e) { e->gameClient->frame.controlFlags |= 0x1; }, 10},
      {"flying", [](gentity* e) { e->gameClient->frame.controlFlags |= 0x2; }, 10},
      {"still connecting", [](gentity* e) { e->gameClient->session.connectState = CON_CONNECTING; }, 10},
      {"dead", [](gentity* e) { e->gameClient->playerState.moveType = MOVE_DEAD; }, 10},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    // Wipes the control flags and move type the previous case left, since all cases share client
    // slot 1.
    std::memset(&g_clients[1], 0, sizeof(GameClient));
    gentity* p = Player(1);
    p->gameFlags = 0;
    // Has to come after Player, which sets damageable and the connected state and would undo the
    // case's change.
    c.setup(p);
    Hit(p, c.damage);
    EXPECT_TRUE(g_calls.empty());
  }
}

// The entity's god flags are the scripts' business for a player: the damage reaches them.
TEST_F(Damage, APlayersEntityGodFlagsDoNotStopTheScriptsDamage) {
  // The same protection bits that spare a generic entity must not stop a player's hit. For players
  // the control flags 0x1 and 0x2 do that, and the third value shows that control flag 0x4 does
  // not.
  for (uint32_t flags : {GFL_NO_DAMAGE, GFL_HEALTH_FLOOR, 0x4u}) {
    SCOPED_TRACE(flags);
    g_calls.clear();
    std::memset(&g_clients[1], 0, sizeof(GameClient));
    gentity* p = Player(1);
    p->gameFlags = flags;
    if (flags == 0x4u) p->gameClient->frame.controlFlags = 0x4;  // linked: may be hurt
    Hit(p, 10);
    EXPECT_EQ(g_calls.size(), 1u);
  }
}

// A pain callback gets the alternate flag of the weapon that hurt.
TEST_F(Damage, ThePainCallbackGetsTheAlternateFlag) {
  // Both values are tried, so a callback that was handed a constant would fail one of them.
  for (bool alternate : {false, true}) {
    g_rowCalls.clear();
    gentity* e = Generic(100);
    G_DamageEntity(e, nullptr, nullptr, nullptr, nullptr, 10, 0, MOD_RIFLE_BULLET, 0x101, alternate, HITLOC_NONE, 0,
                   0, 0);
    ASSERT_EQ(g_rowCalls.size(), 1u);
    EXPECT_EQ(g_rowCalls[0].alternate, alternate);
    G_ReleaseEntity(e);
  }
}

// The weapon of a shielded hit: the one given, else the inflictor's, else the attacker's.
TEST_F(Damage, AShieldedHitTakesTheGivenWeaponElseTheInflictorsElseTheAttackers) {
  gentity* victim = Player(4);
  gentity* grenade = G_Spawn();
  grenade->entityState.weapon = 0x22;
  // Set so that the first case can tell the sources apart: a given weapon with alternate false
  // must not pick up the inflictor's flag. Weapon and flag have to come from the same source.
  grenade->entityState.weaponAlternate = 1;
  gentity* thrower = G_Spawn();
  thrower->entityState.weapon = 0x33;
  struct {
    const char* what;
    gentity* inflictor;
    uint32_t weapon;
    bool alternate;
    uint32_t wantWeapon;
    bool wantAlternate;
  } cases[] = {
      {"given", grenade, 0x11, false, 0x11, false},
      {"given alternate", grenade, 0x11, true, 0x11, true},
      {"the inflictor's", grenade, 0, false, 0x22, true},
      {"the attacker's", nullptr, 0, false, 0x33, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    g_calls.clear();
    G_DamageShieldedPlayer(victim, c.inflictor, thrower, nullptr, nullptr, 15, 0x85, MOD_GRENADE_SPLASH, c.weapon,
                           c.alternate, 0);
    ASSERT_EQ(g_calls.size(), 1u);
    EXPECT_EQ(g_calls[0].weapon, c.wantWeapon);
    EXPECT_EQ(g_calls[0].alternate, c.wantAlternate);
    EXPECT_EQ(g_calls[0].hitLocation, HITLOC_SHIELD);
  }
}

TEST_F(Damage, SplashSetsTheHitReactionBitAndTheFlagsReachTheScripts) {
  gentity* p = Player(2);
  // The reaction bit is set directly in the player state, even though the health decision is left
  // to the scripts.
  Hit(p, 30, MOD_GRENADE_SPLASH, HITLOC_NONE, nullptr, DFLAGS_RADIUS_DAMAGE);
  EXPECT_TRUE(p->gameClient->playerState.weaponModeBits & WMB_HIT_REACTION_PENDING);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].dflags, DFLAGS_RADIUS_DAMAGE);
  EXPECT_EQ(g_calls[0].meansOfDeath, MOD_GRENADE_SPLASH);
}

TEST_F(Damage, AgentsGoToTheAgentCallbackAndAShieldHitGoesStraightThere) {
  gentity* a = AgentEntity(0);
  Hit(a, 20);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, "agent");
  g_calls.clear();
  gentity* p = Player(4);
  // This entry takes no hit location and reports the shield itself, with the damage unscaled. That
  // differs from a generic entity hit on HITLOC_SHIELD through G_DamageEntity, which is told
  // nothing.
  G_DamageShieldedPlayer(p, nullptr, nullptr, nullptr, nullptr, 15, 0, MOD_RIFLE_BULLET, 0, false, 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, "player");
  EXPECT_EQ(g_calls[0].hitLocation, HITLOC_SHIELD);
  EXPECT_EQ(g_calls[0].damage, 15);
}

TEST_F(Damage, ThePlayerDeathLaysThePlayerDownAndTellsTheScripts) {
  gentity* p = Player(5);
  // A player without a model object does not die, as the next test shows, so one is created even
  // with no models in it.
  DObj_CreateForEntity(nullptr, 0, nullptr, 5);
  p->world.box = Bounds{{0.0f, 0.0f, 35.0f}, {15.0f, 15.0f, 35.0f}};
  p->world.contents = 0x2000000;
  gentity* attacker = Player(6);
  attacker->world.origin[0] = -100.0f;  // due west
  // Being linked must survive the death: the state becomes MOVE_DEAD_LINKED, not MOVE_DEAD.
  g_clients[5].playerState.moveType = MOVE_LINKED;
  G_PlayerDie(p, attacker, attacker, 120, MOD_RIFLE_BULLET, 0, false, nullptr, HITLOC_HEAD, 0);
  const PlayerState& ps = g_clients[5].playerState;
  EXPECT_EQ(ps.moveType, MOVE_DEAD_LINKED);
  // The attacker is at x -100 and the body at the origin, so the yaw towards the attacker is 180.
  EXPECT_EQ(ps.yawWhenDead, 180);
  EXPECT_EQ(p->health, 0);
  EXPECT_EQ(p->world.contents, CONTENTS_CORPSE);
  EXPECT_EQ(p->handlerRow, ENT_HANDLER_PLAYER_NO_DIE);
  EXPECT_EQ(g_clients[5].session.deathTime, 5000);
  // Height 70 kept, centred on z = 15.
  EXPECT_FLOAT_EQ(p->world.box.midPoint[2] - p->world.box.halfSize[2], -20.0f);
  // The box ran from 0 to 70. With its half height of 35 kept and its centre at 15, it runs from
  // -20 to 50.
  EXPECT_FLOAT_EQ(p->world.box.midPoint[2] + p->world.box.halfSize[2], 50.0f);
  ASSERT_EQ(g_notifies.size(), 1u);
  EXPECT_EQ(g_notifies[0].name, "death");
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, "player killed");
  EXPECT_EQ(g_calls[0].damage, 120);
  EXPECT_EQ(g_calls[0].attacker, 6);
}

TEST_F(Damage, APlayerWithoutAModelOrAlreadyDeadDoesNotDie) {
  gentity* p = Player(7);
  G_PlayerDie(p, p, p, 100, MOD_SUICIDE, 0, false, nullptr, 0, 0);
  EXPECT_TRUE(g_calls.empty());
  EXPECT_EQ(p->health, 100);
  // With the model present, the dead move type is the only thing left to stop the second death, so
  // each guard is tested alone.
  DObj_CreateForEntity(nullptr, 0, nullptr, 7);
  g_clients[7].playerState.moveType = MOVE_DEAD;
  G_PlayerDie(p, p, p, 100, MOD_SUICIDE, 0, false, nullptr, 0, 0);
  EXPECT_TRUE(g_calls.empty());
}

TEST_F(Damage, AKillByATurretIsReportedAsItsOwnersAndTheAgentDeathUsesItsRow) {
  gentity* a = AgentEntity(1);
  DObj_CreateForEntity(nullptr, 0, nullptr, G_EntityNumber(a));
  gentity* owner = Player(8);
  gentity* turret = Generic(100);
  turret->entityState.kind = ET_TURRET;
  // The link the report follows: the turret is passed as inflictor and attacker, but both the
  // callback and the "death" notify must name entity 8.
  EntHandle_Set(&turret->ownerHandle, owner);
  a->health = 20;
  // Through the generic path's handler row: damage goes to the scripts, so kill it directly.
  g_entityHandlers[ENT_HANDLER_AGENT].onDeath(a, turret, turret, 50, MOD_RIFLE_BULLET, 0, false, nullptr, 0, 0);
  ASSERT_EQ(g_calls.size(), 1u);
  EXPECT_EQ(g_calls[0].kind, "agent killed");
  EXPECT_EQ(g_calls[0].attacker, 8);
  EXPECT_EQ(g_agents[1].ps.moveType, MOVE_DEAD);
  EXPECT_EQ(g_agents[1].deathTime, 5000);
  // The row is swapped for the one that does not die, as for players, so the handler table
  // reflects that the agent is already dead.
  EXPECT_EQ(a->handlerRow, ENT_HANDLER_AGENT_NO_DIE);
  ASSERT_EQ(g_notifies.size(), 1u);
  EXPECT_EQ(g_notifies[0].args, std::vector<std::string>{"entity 8"});
}

TEST_F(Damage, DeathConditionsFollowTheHitAndItsDirection) {
  struct Zone {
    int32_t hitLocation;
    int32_t zone;
  };
  // Head and helmet share one zone, neck and upper torso another, and legs and feet a third. The
  // rest, such as the lower torso and the gun, give 0.
  for (const Zone z : {Zone{HITLOC_HELMET, 1}, Zone{HITLOC_HEAD, 1}, Zone{HITLOC_NECK, 2}, Zone{HITLOC_TORSO_UPPER, 2},
                       Zone{HITLOC_TORSO_LOWER, 0}, Zone{HITLOC_RIGHT_LEG_UPPER, 3}, Zone{HITLOC_LEFT_FOOT, 3},
                       Zone{HITLOC_GUN, 0}})
    EXPECT_EQ(G_HitZoneCondition(z.hitLocation), z.zone) << z.hitLocation;
  struct Side {
    float dir[3];
    int32_t mod;
    int32_t side;
  };
  const float facingEast[3] = {0.0f, 0.0f, 0.0f};
  // The vector (0.6, 0.8) is about 37 degrees from the side axis. That is inside the 45 degrees
  // used for bullets, so it counts as a side hit, but outside melee's cone, where its forward part
  // decides and gives 3.
  const Side sides[] = {
      {{1.0f, 0.0f, 0.0f}, MOD_RIFLE_BULLET, 3},   // along the view
      {{-1.0f, 0.0f, 0.0f}, MOD_RIFLE_BULLET, 0},  // against it
      {{0.0f, 1.0f, 0.0f}, MOD_RIFLE_BULLET, 2},   // from the right side of the dir
      {{0.0f, -1.0f, 0.0f}, MOD_RIFLE_BULLET, 1},
      {{0.6f, 0.8f, 0.0f}, MOD_RIFLE_BULLET, 2},   // within 45 degrees of the side
      {{0.6f, 0.8f, 0.0f}, MOD_MELEE, 3},          // melee's narrower side cone
  };
  for (const Side& s : sides) EXPECT_EQ(G_HitSideCondition(facingEast, s.dir, s.mod), s.side);
  // Without a direction the answer is 0, the same as for a hit straight against the view.
  EXPECT_EQ(G_HitSideCondition(facingEast, nullptr, MOD_RIFLE_BULLET), 0);

  gentity* self = Player(9);
  gentity* other = Player(10);
  struct Kind {
    int32_t mod;
    int32_t kind;
  };
  // Checked before the lunge is set up below, because plain MOD_MELEE is expected to give 0 here
  // and 3 there.
  for (const Kind k : {Kind{MOD_GRENADE, 2}, Kind{MOD_PROJECTILE_SPLASH, 2}, Kind{MOD_EXPLOSIVE, 2},
                       Kind{MOD_MELEE_DOG, 4}, Kind{MOD_MELEE_ALIEN, 5}, Kind{MOD_MELEE, 0}, Kind{MOD_RIFLE_BULLET, 0}})
    EXPECT_EQ(G_DeathKindCondition(self, other, k.mod, 0, false), k.kind) << k.mod;
  // A melee lunge at self.
  g_clients[10].playerState.chargeTarget = 9;
  g_clients[10].playerState.weaponHands[0].state = WS_MELEE_LUNGE;
  EXPECT_EQ(G_DeathKindCondition(self, other, MOD_MELEE, 0, false), 3);
}

}  // namespace

namespace {

// The shock starts at 1500 and lasts 1000, so 2000 is inside it and 2500 is already outside: the
// end is exclusive. The flag, the time and the slot's screenType are varied one at a time, and
// each alone must turn the answer to false.
TEST(ShockKind, OnlyARunningShockWhoseSlotSaysKindOneCounts) {
  level = {};
  level.time = 2000;
  ShellshockParams* slot = BG_GetShellshockParams(2);
  ASSERT_NE(slot, nullptr);
  // The slot belongs to a shared table, so its contents are kept and put back at the end.
  const ShellshockParams saved = *slot;
  PlayerState ps{};
  // Turns a byte offset within ps into a pointer to a 32-bit value, because the shock fields are
  // addressed by offset constants and not by member name.
  auto word = [&ps](size_t at) { return reinterpret_cast<int32_t*>(reinterpret_cast<uint8_t*>(&ps) + at); };
  *word(PS_SHOCK_INDEX_OFFSET) = 2;
  *word(PS_SHOCK_START_OFFSET) = 1500;
  *word(PS_SHOCK_DURATION_OFFSET) = 1000;
  slot->screenType = 1;
  EXPECT_FALSE(G_IsShockedOfKind1(&ps));  // not shocked
  ps.moveFlags |= MOVEF_SHOCKED;
  EXPECT_TRUE(G_IsShockedOfKind1(&ps));
  level.time = 2500;  // the shock has just run out
  EXPECT_FALSE(G_IsShockedOfKind1(&ps));
  level.time = 2000;
  slot->screenType = 0;
  EXPECT_FALSE(G_IsShockedOfKind1(&ps));
  *slot = saved;
  // Clears the global level again, so the time set here does not carry over into later tests.
  level = {};
}

}  // namespace
