// Methods on game entities of each kind, called from an assembled script on the entity itself.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "game/shared/bg_events.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "script/scr_vm.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_main.h"
#include "game_builtins/script_call_fixture.h"

namespace {

// What the player-damage hook was given by the last hit.
struct Hit {
  // The -1 defaults mean no hit was recorded: a test resets g_hit to Hit{} and finds victim still
  // -1 when the damage hook was not called.
  int32_t victim = -1, damage = 0, meansOfDeath = -1, hitLocation = -1;
  bool hasDirection = false;
  float direction[3] = {};
  float point[3] = {};
};
// Global because the hook's parameters carry no context through which RecordHit could reach the
// running test.
Hit g_hit;
// Copies the values out during the call, so the test can read them after the script has finished.
// The direction may be null, and hasDirection keeps that case apart from a zero vector; the point
// is read without a check, so it must be given.
void RecordHit(gentity* v, gentity*, gentity*, int32_t damage, int32_t, int32_t mod, uint32_t, bool, const float* point,
               const float* direction, int32_t hitLocation, int32_t) {
  // Starts from a blank record, or a hit without direction would still show the direction of the
  // hit before it.
  g_hit = Hit{};
  g_hit.victim = G_EntityNumber(v);
  g_hit.damage = damage;
  g_hit.meansOfDeath = mod;
  g_hit.hitLocation = hitLocation;
  g_hit.hasDirection = direction != nullptr;
  for (int32_t i = 0; i < 3; ++i) {
    if (direction) g_hit.direction[i] = direction[i];
    g_hit.point[i] = point[i];
  }
}
// Forwards the name and argument count to Scr_NotifyObject under object 0 instead of the entity's
// own object.
void NoNotify(gentity*, ScrStringId name, int32_t argCount) { Scr_NotifyObject(0, name, argCount); }
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

// Self-method calls: arguments as push lines in argument order; the result goes to level.r.
std::string Methods(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  // 50 opens the function body and 52 closes it; the calls are laid out one after another in
  // between.
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    // Arguments are pushed last to first. For hurteast the line "86 100 0 20" is written before
    // "43 30.75", although the damage is the method's first argument.
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    const size_t n = args.size();
    // Up to five arguments the count is part of the opcode, 168 + n; beyond that 174 takes the
    // count as an operand. Two arguments to 0x804E give "170 32846", six give "174 6 32846". Since
    // the result is stored in r after each call, a function with several calls leaves only the
    // last result there.
    text += n <= 5 ? "  65\n  " + std::to_string(168 + n) + " " + std::to_string(id) + "\n  36 r\n"
                   : "  65\n  174 " + std::to_string(n) + " " + std::to_string(id) + "\n  36 r\n";
  }
  return text + "  52\n";
}

class EntityMethodBuiltins : public ScriptCallFixture {
 protected:
  // Builds one small function per case, named for the tests to pass to RunOnEntity. Method ids are
  // written in hex here but reach the assembled text in decimal.
  std::string Script() const override {
    std::ostringstream s;
    s << "function flags\n" << Methods({{{}, 0x8025}, {{}, 0x83C8}, {{}, 0x80AB}, {{}, 0x808F}, {{}, 0x83C9}});
    s << "function unflags\n" << Methods({{{}, 0x8000}, {{}, 0x80AC}, {{}, 0x808F}});
    s << "function hide\n" << Methods({{{}, 0x8051}});
    s << "function show\n" << Methods({{{}, 0x8050}});
    s << "function modelflag\n" << Methods({{{}, 0x8414}});
    s << "function damagetriggerflag\n" << Methods({{{}, 0x81AE}});
    s << "function gameflag\n" << Methods({{{}, 0x8379}});
    s << "function teamallies\n" << Methods({{{"83 \"allies\""}, 0x800E}});
    s << "function teammoon\n" << Methods({{{"83 \"moon\""}, 0x800E}});
    s << "function number\n" << Methods({{{}, 0x81AC}});
    s << "function origin\n" << Methods({{{}, 0x8092}});
    s << "function remove\n" << Methods({{{}, 0x80A9}});
    s << "function clipon\n" << Methods({{{}, 0x8419}});
    s << "function clipoff\n" << Methods({{{"120"}, 0x8419}});
    // One argument more than clipoff passes; the missile test expects this call to be refused.
    s << "function cliptwo\n" << Methods({{{"159 1", "159 1"}, 0x8419}});
    s << "function markall\n" << Methods({{{"159 3", "159 1"}, 0x83C6}});
    s << "function markhigh\n" << Methods({{{"159 7", "159 1"}, 0x83C6}});
    s << "function unmarkall\n" << Methods({{{}, 0x83C7}});
    s << "function stopsounds\n" << Methods({{{}, 0x80A5}});
    s << "function noowner\n" << Methods({{{"138"}, 0x8376}});
    s << "function intowner\n" << Methods({{{"159 4"}, 0x8376}});
    s << "function stub\n" << Methods({{{"159 4"}, 0x8208}});
    // Only damage and point are given, so the cause of death is left to its default, which the
    // damage test expects to be MOD_UNKNOWN.
    s << "function hurteast\n" << Methods({{{"43 30.75", "86 100 0 20"}, 0x804E}});
    s << "function hurtat\n" << Methods({{{"43 12", "86 5 6 7", "138", "138", "83 \"MOD_RIFLE_BULLET\""}, 0x804E}});
    s << "function hurtnopoint\n" << Methods({{{"43 12"}, 0x804E}});
    // The same five arguments as hurtat plus one, which is too many for the method. It is also the
    // one function here long enough to use the 174 form of call.
    s << "function hurtsix\n" << Methods({{{"43 12", "86 5 6 7", "138", "138", "83 \"MOD_RIFLE_BULLET\"", "159 1"}, 0x804E}});
    return s.str();
  }
  // Makes a fresh entity with just the fields the kind checks need. A null classname leaves that
  // field as G_Spawn set it, for entities told apart by kind alone.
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
  // Compares the whole word, 0x10402, so a stray bit left by one of the five calls would fail as
  // well as a missing one.
  EXPECT_EQ(thing->entityState.stateFlags, 0x400u | 0x10000u | 0x2u);
  ASSERT_EQ(RunOnEntity(G_EntityNumber(thing), "unflags"), 0u);
  EXPECT_EQ(thing->entityState.stateFlags, 0u);

  // A player keeps its entity flags in the player state.
  g_entities[0].isLive = 1;
  ASSERT_EQ(RunOnEntity(0, "flags"), 0u);
  EXPECT_EQ(g_clients[0].playerState.entityFlags, 0x400u | 0x10000u | 0x2u);
  // The entity's own word must stay empty, which shows the flags were redirected and not written
  // to both places.
  EXPECT_EQ(g_entities[0].entityState.stateFlags, 0u);
  // g_clients is global, so the flags set here would otherwise remain for whichever test uses
  // client 0 next.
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
  // This bit marks an entity as the code's own. The show call above left the hidden mask at 0, so
  // finding 0 again after the refused hide proves that nothing was written.
  thing->entityState.stateFlags |= 0x20000000u;
  EXPECT_EQ(RunOnEntity(n, "hide"), 1u);
  EXPECT_EQ(thing->hiddenFromClients[0], 0u);
}

// Rows with one error expect both fields to stay 0, so a method must refuse before it changes
// anything. The kind is ET_GENERAL throughout, which leaves the classname, or the team name for
// "moon", to decide the outcome.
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

// Any entity takes the game flag 0x2000000 beside the flags it has; a player takes it on its
// entity, not in its player state.
TEST_F(EntityMethodBuiltins, TheGameFlagMethodAddsItsBitToAnyEntity) {
  gentity* thing = Spawned("script_origin");
  // A flag set beforehand tells adding from overwriting: 0x20 with 0x2000000 added gives
  // 0x2000020, while a plain assignment would lose the 0x20.
  thing->gameFlags = 0x20u;
  ASSERT_EQ(RunOnEntity(G_EntityNumber(thing), "gameflag"), 0u);
  EXPECT_EQ(thing->gameFlags, 0x2000020u);
  g_entities[0].isLive = 1;
  ASSERT_EQ(RunOnEntity(0, "gameflag"), 0u);
  EXPECT_EQ(g_entities[0].gameFlags, 0x2000000u);
  EXPECT_EQ(g_clients[0].playerState.entityFlags, 0u);
  g_clients[0] = {};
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
  // No entity has number -1, so this lifts the bar on deleting n. The successful deletion comes
  // last because the refusals need the entity alive.
  level.currentEntityNum = -1;
  g_entities[0].isLive = 1;
  EXPECT_EQ(RunOnEntity(0, "remove"), 1u);
  EXPECT_TRUE(g_entities[0].isLive);
  EXPECT_EQ(RunOnEntity(n, "remove"), 0u);
  EXPECT_FALSE(thing->isLive);
}

// What the game notified, with whether the entity was still in use then.
std::vector<std::string> g_notified;
// Notes isLive at the moment of the notify, since the order of notify and release can't be told
// from the entity afterwards. A name of 0 is written as "?" and not looked up.
void RecordNotify(gentity* ent, uint32_t name, int32_t) {
  g_notified.push_back(std::to_string(G_EntityNumber(ent)) + " " + (name ? ScrStr_ToText(name) : "?") +
                       (ent->isLive ? " in use" : " released"));
}
void NoWaits() {}

// A deleted entity hears "death" while it still exists, so its scripts can see it go; a refused
// deletion tells it nothing.
TEST_F(EntityMethodBuiltins, ADeletedEntityHearsDeathBeforeItGoes) {
  static const GameScriptHooks kRecorder = {RecordNotify, NoWaits};
  G_SetGameScriptHooks(&kRecorder);
  g_notified.clear();
  gentity* thing = Spawned("script_model");
  const int32_t n = G_EntityNumber(thing);
  thing->entityState.stateFlags |= 0x20000000u;  // the code's own entity
  EXPECT_EQ(RunOnEntity(n, "remove"), 1u);
  g_entities[0].isLive = 1;
  EXPECT_EQ(RunOnEntity(0, "remove"), 1u);
  EXPECT_TRUE(g_notified.empty());
  thing->entityState.stateFlags &= ~0x20000000u;
  EXPECT_EQ(RunOnEntity(n, "remove"), 0u);
  // Takes the recorder out before the final checks, so later tests do not notify into it.
  G_SetGameScriptHooks(nullptr);
  EXPECT_FALSE(thing->isLive);
  // Comparing the whole list also proves that death was notified exactly once and nothing else
  // was.
  EXPECT_EQ(g_notified, std::vector<std::string>{std::to_string(n) + " death in use"});
}

TEST_F(EntityMethodBuiltins, MissileClipFlagAndOtherKinds) {
  gentity* missile = Spawned(nullptr, ET_MISSILE);
  const int32_t n = G_EntityNumber(missile);
  ASSERT_EQ(RunOnEntity(n, "clipon"), 0u);
  EXPECT_EQ(missile->moveClipMask & 0x400u, 0x400u);
  ASSERT_EQ(RunOnEntity(n, "clipoff"), 0u);
  EXPECT_EQ(missile->moveClipMask & 0x400u, 0u);
  // Run while the bit is clear, so a refused call that still switched it on would show in the next
  // check.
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
  // -1 means the entity holds no mark set; a set in use has a number from 0 up.
  EXPECT_EQ(G_GetEntityMarkSet(thing), -1);
}

TEST_F(EntityMethodBuiltins, SoundsOwnersAndRetiredMethods) {
  gentity* thing = Spawned("script_model");
  const int32_t n = G_EntityNumber(thing);
  // Set beforehand so that the check below can see stopsounds clear it, which lets the stop event
  // be sent.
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

// Damage from a point: the direction runs from the point to the player's own position, none
// when they coincide; the hit is to the head, the damage truncated, the cause unknown unless given.
TEST_F(EntityMethodBuiltins, DamageFromAPointRunsFromThePointToThePlayer) {
  // RecordHit fills both damage slots, so a hit is recorded whichever of the two the game calls.
  g_damageScriptCalls = {NoNotify, RecordHit, RecordHit, NoKill, NoKill};
  gentity* e = &g_entities[0];
  e->isLive = 1;
  e->entityState.entityNum = 0;
  e->entityState.kind = ET_PLAYER;
  e->damageable = 1;
  e->health = 100;
  e->handlerRow = ENT_HANDLER_PLAYER;
  g_clients[0].session.connectState = CON_CONNECTED;
  PlayerState& ps = g_clients[0].playerState;
  // Entity 0 is the player itself, so a zero in these fields would name a real entity instead of
  // none.
  ps.vehicleEnt = NoEntityNumber;
  ps.turretEnt = NoEntityNumber;
  // The player state's position, not the entity's origin, is where the player is.
  const float stale[3] = {900, 900, 900};
  G_SetEntityOrigin(e, stale);
  // The script's point is (100, 0, 20), so from there to (0, 0, 20) is (-100, 0, 0), or (-1, 0, 0)
  // at unit length. Measured to the stale origin, x would come out positive.
  ps.position[0] = 0;
  ps.position[1] = 0;
  ps.position[2] = 20;

  ASSERT_EQ(RunOnEntity(0, "hurteast"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  EXPECT_EQ(g_hit.victim, 0);
  // 30.75 is cut to 30; rounding would give 31.
  EXPECT_EQ(g_hit.damage, 30);
  EXPECT_EQ(g_hit.meansOfDeath, MOD_UNKNOWN);
  EXPECT_EQ(g_hit.hitLocation, 2);
  ASSERT_TRUE(g_hit.hasDirection);
  EXPECT_FLOAT_EQ(g_hit.direction[0], -1.0f);
  EXPECT_FLOAT_EQ(g_hit.direction[1], 0.0f);
  EXPECT_FLOAT_EQ(g_hit.direction[2], 0.0f);
  EXPECT_EQ(g_hit.point[0], 100.0f);

  // Exactly hurtat's point, so the difference has no length and no direction can be made from it.
  ps.position[0] = 5;
  ps.position[1] = 6;
  ps.position[2] = 7;
  ASSERT_EQ(RunOnEntity(0, "hurtat"), 0u);
  EXPECT_EQ(g_hit.damage, 12);
  EXPECT_FALSE(g_hit.hasDirection);
  EXPECT_EQ(g_hit.meansOfDeath, MOD_RIFLE_BULLET);

  for (const char* refused : {"hurtnopoint", "hurtsix"}) {
    SCOPED_TRACE(refused);
    // Clears the hit recorded by hurtat, so a victim of -1 afterwards means the refused call never
    // reached the hook.
    g_hit = Hit{};
    EXPECT_EQ(RunOnEntity(0, refused), 1u);
    EXPECT_EQ(g_hit.victim, -1);
  }
  // The hook table and client 0 are shared by the whole program, so both are put back for the
  // tests that follow.
  G_ResetDamageScriptCalls();
  g_clients[0] = {};
}

}  // namespace
