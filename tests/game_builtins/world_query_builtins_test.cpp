// Level functions that query a small built world (traces, free space), deal scripted radius
// damage to a player, and answer questions about entities and obituaries.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/nav/sentient.h"
#include "collision/cm_world_sectors.h"
#include "collision_map_writer/cm_map_image.h"
#include "common/fixture_resets.h"
#include "core/surface_types.h"
#include "fastfile_writer/zone_assets_writer.h"
#include "game/builtins/gscr_radius_damage.h"
#include "game/shared/bg_events.h"
#include "game/world/g_actor_sounds.h"
#include "game/world/g_damage.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_radius_damage.h"
#include "game_builtins/script_call_fixture.h"
#include "script/scr_variable.h"
#include "server/sv_client.h"
#include "server/sv_local.h"
#include "server/sv_game_services.h"
#include "server/sv_world.h"

namespace {

// One damage call as RecordDamage saw it. The victim is kept as an entity number, not a pointer,
// so a test can compare it directly after the script has run.
struct Hurt {
  int32_t victim, damage, meansOfDeath;
};
// Shared by RecordDamage and the tests. SetUp empties it, and a test that runs several blasts must
// empty it before each one, or the earlier hits are counted again.
std::vector<Hurt> g_hurts;
// Stands in for two of the damage script calls set in SetUp. It only records the hit and changes
// no health, so a player hurt by one blast meets the next one with the same health.
void RecordDamage(gentity* v, gentity*, gentity*, int32_t damage, int32_t, int32_t mod, uint32_t, bool, const float*,
                  const float*, int32_t, int32_t) {
  g_hurts.push_back({G_EntityNumber(v), damage, mod});
}
// Despite its name this does send a notify: the name and argument count are passed on, but to
// object 0 in place of the entity.
void NoNotify(gentity*, ScrStringId name, int32_t argCount) { Scr_NotifyObject(0, name, argCount); }
void NoKill(gentity*, gentity*, gentity*, int32_t, int32_t, uint32_t, bool, const float*, int32_t, int32_t, int32_t) {}

// Writes the body of a script function that makes the given calls in order. Every call stores its
// result in level.r, so after several calls only the last result can be read; functions that need
// more than one answer are written out by hand in Script().
std::string Calls(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    // Arguments are pushed last to first, so the first one is pushed nearest to the call. The
    // lists in Script() can therefore be written in the builtin's own argument order.
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    const size_t n = args.size();
    // Up to five arguments the count is part of the opcode: three arguments to 0x66 give "29 102",
    // and none give opcode 26. Six would make 32, which is the general form that carries its
    // count, as in "32 9 102" for the nine-argument traces.
    text += n <= 5 ? "  " + std::to_string(26 + n) + " " + std::to_string(id) + "\n"
                   : "  32 " + std::to_string(n) + " " + std::to_string(id) + "\n";
    text += "  36 r\n";
  }
  return text + "  52\n";
}

// Bullet traces through one entity of the given contents, with the trace's optional flags:
// glass, extra bit 0x200, without 0x2080, keep 0x10 (all nine arguments given).
struct MaskCase {
  const char* function;
  int32_t contents;
  int32_t glass, extra, no2080, keep10;
  bool hit;
};
// The rows come in pairs on the same contents that differ in one flag, so a changed result can
// only come from that flag. For 0x2000 keep10 is 1 in both rows and no2080 alone turns the hit
// into a miss.
const MaskCase kMaskCases[] = {
    {"mask10kept", 0x10, 0, 0, 0, 1, true},
    {"mask10dropped", 0x10, 0, 0, 0, 0, false},
    {"mask2000kept", 0x2000, 0, 0, 0, 1, true},
    {"mask2000dropped", 0x2000, 0, 0, 1, 1, false},
    {"maskglassoff", 0x400, 0, 0, 0, 1, false},
    {"maskglasson", 0x400, 1, 0, 0, 1, true},
    {"maskextraoff", 0x200, 0, 0, 0, 1, false},
    {"maskextraon", 0x200, 0, 1, 0, 1, true},
};

class WorldQueryBuiltins : public ScriptCallFixture {
 protected:
  // Each function name here is what a test passes to RunOnLevel or RunOnEntity. Ids are written in
  // hex in this code but reach the script text in decimal, both through Calls and through the
  // stream, so 0x66 becomes 102.
  std::string Script() const override {
    std::ostringstream s;
    s << "function floorhit\n" << Calls({{{"86 0 0 100", "86 0 0 -100", "120"}, 0x66}});
    s << "function miss\n" << Calls({{{"86 0 0 100", "86 0 300 100", "120"}, 0x66}});
    // This trace and the next follow the same line through the player's box and differ only in the
    // third argument, which decides whether characters stop the trace.
    s << "function playerhit\n" << Calls({{{"86 -100 0 30", "86 100 0 30", "159 1"}, 0x66}});
    s << "function playerpassed\n" << Calls({{{"86 -100 0 30", "86 100 0 30", "120"}, 0x66}});
    s << "function freeopen\n" << Calls({{{"86 -300 0 0"}, 0x159}});
    s << "function freewall\n" << Calls({{{"86 300 0 0"}, 0x159}});
    s << "function capsulelow\n" << Calls({{{"86 -300 0 0", "43 20", "43 30"}, 0x25D}});
    s << "function capsuleopen\n" << Calls({{{"86 -300 0 0", "43 15", "43 60"}, 0x25D}});
    s << "function fraction\n" << Calls({{{"120", "86 0 0 100", "86 0 0 -100"}, 0xF1}});
    s << "function blast\n" << Calls({{{"86 0 60 30", "43 200", "159 100", "159 0"}, 0x176}});
    // Two calls in one function: the first stores the exclusion, the second is the same blast as
    // above, so a missing hit is due to the stored exclusion alone.
    s << "function spare\n" << Calls({{{"159 1"}, 0x177}, {{"86 0 60 30", "43 200", "159 100", "159 0"}, 0x176}});
    s << "function unspare\n" << Calls({{{"120"}, 0x177}});
    // One function per row. The trace runs along x at z = 100 and ends at x = 200, short of the
    // wall that begins at x = 250, so the blocker at the origin is the only thing it can meet.
    for (const MaskCase& c : kMaskCases)
      s << "function " << c.function << "\n"
        << Calls({{{"86 -200 0 100", "86 200 0 100", "120", "138", "159 " + std::to_string(c.glass), "120",
                    "159 " + std::to_string(c.extra), "159 " + std::to_string(c.no2080),
                    "159 " + std::to_string(c.keep10)},
                   0x66}});
    s << "function hasplayer\n" << Calls({{{"86 0 0 0"}, 0x158}});
    s << "function hasplayerfar\n" << Calls({{{"86 500 0 0"}, 0x158}});
    s << "function capsuleonplayer\n" << Calls({{{"86 0 0 0", "43 15", "43 72"}, 0x25D}});
    s << "function capsulewithoutcharacters\n" << Calls({{{"86 0 0 0", "43 15", "43 72", "138", "120"}, 0x25D}});
    s << "function dialogaxis\n"
      << Calls({{{"83 \"dialog_null_a\"", "83 \"dialog_null_b\"", "83 \"go\"", "43 0.5", "83 \"axis\""}, 0x243}});
    s << "function dialogall\n"
      << Calls({{{"83 \"dialog_null_a\"", "83 \"dialog_null_b\"", "83 \"go\"", "43 0"}, 0x243}});
    s << "function dialognull\n"
      << Calls({{{"83 \"dialog_null_a\"", "83 \"dialog_null_b\"", "83 \"null\"", "43 0"}, 0x243}});
    s << "function dialogbadteam\n"
      << Calls({{{"83 \"dialog_null_a\"", "83 \"dialog_null_b\"", "83 \"go\"", "43 0", "83 \"none\""}, 0x243}});
    // The fifth and sixth arguments are left undefined to reach the seventh, the weapon name.
    s << "function namedblast\n"
      << Calls({{{"86 0 60 30", "43 200", "159 100", "159 0", "138", "138", "83 \"no_such_weapon_mp\""}, 0x176}});
    s << "function badblast\n" << Calls({{{"86 0 60 30", "43 -1", "159 100", "159 0"}, 0x176}});
    s << "function headshot\n"
      << Calls({{{"65", "138", "83 \"none\"", "83 \"MOD_HEAD_SHOT\""}, 0x157}});
    s << "function bulletkill\n"
      << Calls({{{"65", "138", "83 \"none\"", "83 \"MOD_RIFLE_BULLET\""}, 0x157}});
    s << "function ping\n" << Calls({{{"86 120 -40 16", "65"}, 0x248}});
    // Written out rather than built by Calls, because both answers are needed and Calls would
    // overwrite the first in level.r.
    s << "function explosive\n"
      << "  50\n  83 \"MOD_IMPACT\"\n  27 " << 0x175 << "\n  36 a\n  83 \"MOD_GRENADE\"\n  27 " << 0x175
      << "\n  36 b\n  52\n";
    // 17 and 18 are the two sides of the upper limit for a client number; clientnumberedges covers
    // the lower side with -1 and 0.
    s << "function clientnumbers\n"
      << "  50\n  159 17\n  27 " << 0x19B << "\n  36 a\n  159 18\n  27 " << 0x19B << "\n  36 b\n  26 " << 0x156
      << "\n  36 c\n  52\n";
    // Self's kind: player, alive, agent; and an integer that is no entity.
    s << "function kinds\n"
      << "  50\n  65\n  27 " << 0x19A << "\n  36 a\n  65\n  27 " << 0x18E << "\n  36 b\n  65\n  27 " << 0x1E9
      << "\n  36 c\n  159 3\n  27 " << 0x19A << "\n  36 d\n  52\n";
    // Self's answers to every entity question, and a new agent.
    s << "function answers\n  50\n";
    // The variable names must match the ones read back in the last test, since each answer goes to
    // the level variable of that name.
    for (const auto& [id, var] : {std::pair{0x19A, "player"}, {0xC3, "botoragent"}, {0x1E9, "agent"},
                                  {0x18E, "alive"}, {0x18F, "spawner"}})
      s << "  65\n  27 " << id << "\n  36 " << var << "\n";
    s << "  52\n";
    s << "function spawnagent\n" << Calls({{{}, 0x162}});
    s << "function clientnumberedges\n"
      << "  50\n  152 1\n  27 " << 0x19B << "\n  36 a\n  159 0\n  27 " << 0x19B << "\n  36 b\n  52\n";
    return s.str();
  }
  // An agent's allocation reads the bots' difficulty table.
  void AddAssets(FFWZone* zone) override {
    FFWStringTable table;
    std::string error;
    ASSERT_TRUE(FFW_ParseCsv("reactionTime,200,200,200,200\n", "mp/botDifficultyTable.csv", &table, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
  }
  // The world is one floor slab with its top at z = -8 and a wall from x = 250 to 350, y = -100 to
  // 100. The positions in Script() depend on these numbers: 300 0 0 lies inside the wall, -300 0 0
  // is open ground. The base fixture is set up first, then the map is installed, and the sectors
  // are cleared before anything is linked into the new world.
  void SetUp() override {
    ScriptCallFixture::SetUp();
    CmsMap map;
    std::string error;
    ASSERT_TRUE(CMS_BuildFromText("name maps/mp/queries.d3dbsp\n"
                                  "world -2048 -2048 -256 2048 2048 512\n"
                                  "material concrete 0x200000 1\n"
                                  "box -2048 -2048 -256 2048 2048 -8 mat concrete\n"
                                  "box 250 -100 -8 350 100 200 mat concrete\n"
                                  "entity classname worldspawn\n",
                                  &map, &error))
        << error;
    // The handle is kept in the fixture so the installed map lasts for the whole test; TearDown
    // releases it.
    image_ = CMS_InstallImage(map);
    ClearSectors();
    const float centre[3] = {0.0f, 0.0f, 0.0f};
    SV_SetWorldCentre(centre);
    g_hurts.clear();
    // The damage code calls into scripts through this table. Replacing it lets a blast be observed
    // without damage handlers in the script text.
    g_damageScriptCalls = {NoNotify, RecordDamage, RecordDamage, NoKill, NoKill};
    level.time = 5000;
  }
  // Undoes the global state that would otherwise reach the next test. The entities are unlinked
  // before the map image is released, and the base fixture goes last, in reverse of SetUp.
  void TearDown() override {
    G_ResetDamageScriptCalls();
    // The script's exclusion stays stored after a run, so a test that stops between "spare" and
    // "unspare" would leave players spared in later tests.
    g_radiusDamageScriptExclusion = 0;
    ClearSectors();
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    image_.reset();
    ScriptCallFixture::TearDown();
  }
  // Unlinks the entities first, while the sector lists that hold them still exist, then empties
  // the sectors and finally blanks each entity's link, so no link points into a cleared list. Runs
  // both before and after a test.
  static void ClearSectors() {
    for (int32_t n = 0; n < ENTITY_COUNT; ++n)
      if (g_entities[n].world.linked) SV_UnlinkWorldEntity(&g_entities[n].world);
    QzTest_ClearWorldSectors();
    for (uint32_t n = 0; n < ENTITY_COUNT; ++n) *CM_GetSectorLink(n) = SectorLink{};
  }
  // Player 0 standing at the origin.
  static gentity* Player() {
    gentity* e = &g_entities[0];
    e->isLive = 1;
    e->entityState.entityNum = 0;
    e->entityState.kind = ET_PLAYER;
    e->world.number = 0;
    e->world.type = ET_PLAYER;
    e->damageable = 1;
    e->health = 100;
    e->handlerRow = ENT_HANDLER_PLAYER;
    g_clients[0].session.connectState = CON_CONNECTED;
    PlayerState& ps = g_clients[0].playerState;
    // Zero would be a real entity number here, the player's own, so having no vehicle and no
    // turret must be set explicitly.
    ps.vehicleEnt = NoEntityNumber;
    ps.turretEnt = NoEntityNumber;
    ps.eyeHeight = 60.0f;
    // Middle point and half sizes: the box reaches from z = 0 to 72 and 15 units to each side, so
    // the traces at z = 30 pass through it.
    e->world.box = Bounds{{0.0f, 0.0f, 36.0f}, {15.0f, 15.0f, 36.0f}};
    e->world.contents = 0x2000000;
    const float origin[3] = {0.0f, 0.0f, 0.0f};
    G_SetEntityOrigin(e, origin);
    // Linked last, once box, contents and origin are set; a later change to them needs another
    // link, as the trace flag test does for its blocker.
    SV_LinkWorldEntity(&e->world);
    return e;
  }
  // An element of the array in level.r by its string key.
  static std::string Element(const char* key) {
    ScrValue r = LevelValue("r");
    std::string text = "no array";
    if (r.type == SCR_OBJECT) {
      const uint32_t c = Scr_FindChild(r.u.objectValue, ScrStr_FindText(key));
      text = c ? SvDescribe(Scr_GetChildScrValue(Scr_PoolOf(r.u.objectValue), c)) : "missing";
      if (text == "object kind 21") text = "entity";
    }
    // Gives back the reference taken by LevelValue, on the path without an array too.
    Scr_Release(r);
    return text;
  }
  // Returns the first live event entity of this kind, or null. An older event of the same kind
  // would be found again, so tests release it before they look for the next one.
  static gentity* EventEntity(int32_t event) {
    for (int32_t n = 58; n < ENTITY_COUNT; ++n)
      if (g_entities[n].isLive && g_entities[n].entityState.kind == ET_EVENTS + event) return &g_entities[n];
    return nullptr;
  }
  CmsImageHandle image_;
};

TEST_F(WorldQueryBuiltins, BulletTracesReportWhatTheyHit) {
  ASSERT_EQ(RunOnLevel("floorhit"), 0u);
  EXPECT_EQ(Element("entity"), "undefined");  // the world is no entity
  EXPECT_EQ(Element("normal"), "vector (0, 0, 1)");
  EXPECT_EQ(Element("surfacetype"), std::string("string '") + Com_SurfaceTypeName(2) + "'");
  ScrValue r = LevelValue("r");
  ASSERT_EQ(r.type, SCR_OBJECT);
  // The entity counts among the five although it is undefined: the key is present, or Element
  // would have said "missing".
  EXPECT_EQ(Scr_GetArraySize(r.u.objectValue), 5u);
  Scr_Release(r);

  ASSERT_EQ(RunOnLevel("miss"), 0u);
  EXPECT_EQ(Element("fraction"), "float 1");
  EXPECT_EQ(Element("position"), "vector (0, 300, 100)");
  // With nothing hit there is no surface, and the normal is the unit direction of the trace, here
  // from y = 0 to 300.
  EXPECT_EQ(Element("normal"), "vector (0, 1, 0)");
  EXPECT_EQ(Element("surfacetype"), "string 'none'");

  Player();
  ASSERT_EQ(RunOnLevel("playerhit"), 0u);
  EXPECT_EQ(Element("entity"), "entity");
  ASSERT_EQ(RunOnLevel("playerpassed"), 0u);  // characters are not asked for
  EXPECT_EQ(Element("fraction"), "float 1");
}

TEST_F(WorldQueryBuiltins, BulletTraceFlagsChooseWhatTheTraceStopsAt) {
  gentity* blocker = G_Spawn();
  blocker->world.box = Bounds{{0.0f, 0.0f, 0.0f}, {10.0f, 10.0f, 10.0f}};
  const float at[3] = {0.0f, 0.0f, 100.0f};
  G_SetEntityOrigin(blocker, at);
  for (const MaskCase& c : kMaskCases) {
    SCOPED_TRACE(c.function);
    blocker->world.contents = c.contents;
    // Linked again in each round so the world sees the new contents.
    SV_LinkWorldEntity(&blocker->world);
    ASSERT_EQ(RunOnLevel(c.function), 0u);
    EXPECT_EQ(Element("entity"), c.hit ? "entity" : "undefined");
    // Checks both directions: a hit must stop short of the end, and a miss must reach it with a
    // fraction of exactly 1.
    EXPECT_EQ(Element("fraction") == "float 1", !c.hit);
  }
}

// A living player stands in the box above a position; a dead one does not count. A capsule
// with characters is blocked by the player, one without is not.
TEST_F(WorldQueryBuiltins, PlayersInThePositionBoxAndCapsulesWithOrWithoutCharacters) {
  Player();
  ASSERT_EQ(RunOnLevel("hasplayer"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  ASSERT_EQ(RunOnLevel("hasplayerfar"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  ASSERT_EQ(RunOnLevel("capsuleonplayer"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  ASSERT_EQ(RunOnLevel("capsulewithoutcharacters"), 0u);
  EXPECT_EQ(Level("r"), "int 1");
  // Only the move type changes and the health is still 100, so this query goes by the move type.
  // The alive question in the last test follows the health instead.
  g_clients[0].playerState.moveType = 7;  // dead
  ASSERT_EQ(RunOnLevel("hasplayer"), 0u);
  EXPECT_EQ(Level("r"), "int 0");
  // The client is global, so the dead state is taken back by hand.
  g_clients[0].playerState.moveType = 0;
}

// A team dialog queues for every player of the team given (all when none), never for a
// spectator, and for nobody when its notify is "null"; an alias naming "null" plays no sound.
TEST_F(WorldQueryBuiltins, TeamDialogsQueueForThePlayersOfTheirTeam) {
  const int32_t teams[3] = {TEAM_AXIS, TEAM_ALLIES, TEAM_SPECTATOR};
  // Clients 1 and 2 are blanked before use, while client 0 keeps what the fixture gave it. The
  // index doubles as the sound queue number, so the counts below read axis, allies, spectator.
  for (int32_t i = 0; i < 3; ++i) {
    if (i > 0) std::memset(&g_clients[i], 0, sizeof(GameClient));
    g_entities[i].isLive = 1;
    g_entities[i].gameClient = &g_clients[i];
    g_clients[i].session.connectState = CON_CONNECTED;
    g_clients[i].session.netInfo.team = teams[i];
  }
  G_ClearActorSoundQueues();
  auto counts = [] {
    return std::vector<int32_t>{g_actorSoundQueues[0].count, g_actorSoundQueues[1].count, g_actorSoundQueues[2].count};
  };
  // Runs first, while the queues are empty, so that zeros prove nothing was queued.
  ASSERT_EQ(RunOnLevel("dialognull"), 0u);
  EXPECT_EQ(counts(), (std::vector<int32_t>{0, 0, 0}));
  ASSERT_EQ(RunOnLevel("dialogaxis"), 0u);
  EXPECT_EQ(counts(), (std::vector<int32_t>{1, 0, 0}));
  const ActorSound& queued = g_actorSoundQueues[0].entries[g_actorSoundQueues[0].head];
  EXPECT_EQ(queued.soundId, 0);  // the alias names "null"
  ASSERT_EQ(RunOnLevel("dialogall"), 0u);
  // Counts add up over the runs: the axis player has one from before and gets a second, the allied
  // player gets a first.
  EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 0}));
  EXPECT_EQ(RunOnLevel("dialogbadteam"), 1u);  // "none" is no dialog team
  EXPECT_EQ(counts(), (std::vector<int32_t>{2, 1, 0}));
  G_ClearActorSoundQueues();
  // Drops the client pointers and live flags of the two extra entities; only these two were added
  // by this test.
  for (int32_t i = 1; i < 3; ++i) g_entities[i] = {};
}

TEST_F(WorldQueryBuiltins, FreeSpaceAndCapsules) {
  struct Case {
    const char* function;
    uint32_t errors;
    const char* result;
  } cases[] = {
      {"freeopen", 0, "int 1"},
      {"freewall", 0, "int 0"},
      {"capsulelow", 1, "undefined"},  // half of 30 is below the radius 20
      {"capsuleopen", 0, "int 1"},
  };
  // level.r holds "int 0" from freewall when capsulelow runs, so reading "undefined" shows that a
  // refused call does not leave the previous answer behind.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.function);
    EXPECT_EQ(RunOnLevel(c.function), c.errors);
    EXPECT_EQ(Level("r"), c.result);
  }
  ASSERT_EQ(RunOnLevel("fraction"), 0u);
  // The fraction is compared with a tolerance because the trace need not stop exactly on the
  // surface: 108 of 200 units is 0.54.
  ScrValue f = LevelValue("r");
  ASSERT_EQ(f.type, SCR_FLOAT);
  EXPECT_NEAR(f.u.floatValue, 0.54f, 0.01f);  // the floor's top at z = -8 of 100..-100
}

TEST_F(WorldQueryBuiltins, ScriptedRadiusDamageHurtsAPlayerUnlessPlayersAreSpared) {
  Player();
  ASSERT_EQ(RunOnLevel("blast"), 0u);
  // Exactly one hit: the blast must not report the player twice, nor anything else in the world.
  ASSERT_EQ(g_hurts.size(), 1u);
  EXPECT_EQ(g_hurts[0].victim, 0);
  EXPECT_GT(g_hurts[0].damage, 0);
  EXPECT_EQ(g_hurts[0].meansOfDeath, MOD_EXPLOSIVE);  // the default means of death
  const gentity* ev = EventEntity(EV_RADIUSDAMAGE);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->entityState.typeWords[RADIUS_DAMAGE_WORD_RANGE], 200);
  EXPECT_EQ(ev->entityState.typeWords[RADIUS_DAMAGE_WORD_MAX], 100);
  EXPECT_EQ(ev->entityState.typeWords[RADIUS_DAMAGE_WORD_MEANS], MOD_EXPLOSIVE);
  EXPECT_EQ(g_radiusDamageExcludeClients, 0);

  // The stored filter is in force only around the script's damage, and stays stored.
  g_hurts.clear();
  ASSERT_EQ(RunOnLevel("spare"), 0u);
  EXPECT_TRUE(g_hurts.empty());
  // The working filter is 0 again after the run while the script's own setting is still 1, so
  // other radius damage would not be affected by it.
  EXPECT_EQ(g_radiusDamageExcludeClients, 0);
  EXPECT_EQ(g_radiusDamageScriptExclusion, 1);
  // Needed before the next blast, which expects a hit and would otherwise still spare the player.
  ASSERT_EQ(RunOnLevel("unspare"), 0u);

  // A weapon name that names no weapon is weapon 0, as a missing one: the blast still hurts.
  g_hurts.clear();
  ASSERT_EQ(RunOnLevel("namedblast"), 0u);
  ASSERT_EQ(g_hurts.size(), 1u);
  EXPECT_GT(g_hurts[0].damage, 0);

  g_hurts.clear();
  EXPECT_EQ(RunOnLevel("badblast"), 1u);  // a negative range
  EXPECT_TRUE(g_hurts.empty());
}

TEST_F(WorldQueryBuiltins, ObituariesCarryTheIconOfTheirMeansOfDeath) {
  Player();
  ASSERT_EQ(RunOnEntity(0, "headshot"), 0u);
  gentity* ev = EventEntity(EV_OBITUARY);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->entityState.typeWords[0], 0);
  EXPECT_EQ(ev->entityState.typeWords[2], WorldEntityNumber);  // the attacker is no entity
  // The icon here comes from the means of death: the second obituary differs only in its means and
  // carries 0.
  EXPECT_EQ(ev->entityState.typeWords[3], 169);
  // Without the release, the search below would find this obituary again rather than the new one.
  G_ReleaseEntity(ev);
  ASSERT_EQ(RunOnEntity(0, "bulletkill"), 0u);
  ev = EventEntity(EV_OBITUARY);
  ASSERT_NE(ev, nullptr);
  EXPECT_EQ(ev->entityState.typeWords[3], 0);  // the weapon's own icon, weapon "none"
}

// A radar ping reaches only the pinged human player; a bot gets no event; other entities are
// script errors.
TEST_F(WorldQueryBuiltins, RadarPingsReachOnlyThePingedPlayer) {
  Player();
  ASSERT_EQ(RunOnEntity(0, "ping"), 0u);
  gentity* ev = EventEntity(EV_PORTABLE_RADAR_PING);
  ASSERT_NE(ev, nullptr);
  // Every bit but the lowest is set, so the event is hidden from each client of this word except
  // client 0.
  EXPECT_EQ(ev->hiddenFromClients[0], ~1u);
  EXPECT_EQ(ev->world.origin[0], 120.0f);
  EXPECT_EQ(ev->world.origin[1], -40.0f);
  EXPECT_EQ(ev->world.origin[2], 16.0f);
  G_ReleaseEntity(ev);

  const int32_t savedCount = svs.clientCount;
  // Client 0 has to lie within the server's client count to be looked up as a bot. Both values are
  // global and are put back below.
  svs.clientCount = 1;
  svs.clients[0].botKind = CLIENT_BOT;
  // A bot is no error: the call succeeds and simply makes no event. Since the first ping was
  // released, null here means that none was added.
  EXPECT_EQ(RunOnEntity(0, "ping"), 0u);
  EXPECT_EQ(EventEntity(EV_PORTABLE_RADAR_PING), nullptr);
  svs.clients[0].botKind = 0;
  svs.clientCount = savedCount;

  gentity* crate = G_Spawn();
  EXPECT_EQ(RunOnEntity(G_EntityNumber(crate), "ping"), 1u);
  EXPECT_EQ(EventEntity(EV_PORTABLE_RADAR_PING), nullptr);
  G_ReleaseEntity(crate);
}

TEST_F(WorldQueryBuiltins, EntityAndNumberQuestions) {
  ASSERT_EQ(RunOnLevel("explosive"), 0u);
  EXPECT_EQ(Level("a"), "int 0");
  EXPECT_EQ(Level("b"), "int 1");
  ASSERT_EQ(RunOnLevel("clientnumbers"), 0u);
  EXPECT_EQ(Level("a"), "int 1");
  EXPECT_EQ(Level("b"), "int 0");
  EXPECT_EQ(Level("c"), "int 2046");
  Player();
  ASSERT_EQ(RunOnEntity(0, "kinds"), 0u);
  EXPECT_EQ(Level("a"), "int 1");
  EXPECT_EQ(Level("b"), "int 1");
  EXPECT_EQ(Level("c"), "int 0");
  // The plain integer 3 is answered with 0 and raises no script error.
  EXPECT_EQ(Level("d"), "int 0");
}

// Each question answers for what the entity is: a player (alive or dead), a bot's player, an
// agent the level spawned, a vehicle spawner, a plain entity.
TEST_F(WorldQueryBuiltins, EntityQuestionsTellPlayersBotsAgentsAndSpawnersApart) {
  // Client number -1 is refused and 0 accepted, the lower edge of the range whose upper edge is
  // 17.
  ASSERT_EQ(RunOnLevel("clientnumberedges"), 0u);
  EXPECT_EQ(Level("a"), "int 0");
  EXPECT_EQ(Level("b"), "int 1");
  // All slots are emptied first, then the level gets the agent array with room for one, so the
  // second spawn must fail.
  for (AgentSlot& slot : g_agentSlots) slot = {NoEntityNumber, nullptr, {}};
  level.agents = g_agents;
  level.maxAgents = 1;
  ASSERT_EQ(RunOnLevel("spawnagent"), 0u);
  const std::string spawned = Level("r");
  ASSERT_EQ(spawned.rfind("entity ", 0), 0u) << spawned;
  // The text has the form "entity 60"; the number starts after the seven characters of "entity ".
  gentity* agent = &g_entities[std::stoi(spawned.substr(7))];
  ASSERT_NE(agent->agentRec, nullptr);
  ASSERT_EQ(RunOnLevel("spawnagent"), 0u);  // the one slot is taken
  // A full table gives undefined, not a script error.
  EXPECT_EQ(Level("r"), "undefined");
  agent->health = 50;
  gentity* player = Player();
  gentity* spawner = G_Spawn();
  spawner->entityState.kind = ET_VEHICLE_SPAWNER;
  gentity* crate = G_Spawn();
  crate->health = 10;
  const int32_t savedCount = svs.clientCount;
  // Makes client 1 count as one of the server's clients, so its bot mark is seen.
  svs.clientCount = 4;
  svs.clients[1].botKind = CLIENT_BOT;
  gentity* bot = &g_entities[1];
  bot->isLive = 1;
  bot->gameClient = &g_clients[1];
  bot->health = 100;
  // The expected answers stand in the order of the script variables they are compared with. A bot
  // is a player as well, an agent is not, and both count as "bot or agent".
  struct Case {
    const char* what;
    gentity* ent;
    int32_t health;
    const char* player;
    const char* botOrAgent;
    const char* agent;
    const char* alive;
    const char* spawner;
  } cases[] = {
      {"living player", player, 100, "int 1", "int 0", "int 0", "int 1", "int 0"},
      {"dead player", player, 0, "int 1", "int 0", "int 0", "int 0", "int 0"},
      {"bot", bot, 100, "int 1", "int 1", "int 0", "int 1", "int 0"},
      {"agent", agent, 50, "int 0", "int 1", "int 1", "int 1", "int 0"},
      {"vehicle spawner", spawner, 0, "int 0", "int 0", "int 0", "int 0", "int 1"},
      {"crate", crate, 10, "int 0", "int 0", "int 0", "int 1", "int 0"},
  };
  for (const Case& c : cases) {
    // Set for each row because two rows share the same player entity and differ only in health.
    // The crate with health 10 shows that alive depends on health and not on being a player.
    c.ent->health = c.health;
    ASSERT_EQ(RunOnEntity(G_EntityNumber(c.ent), "answers"), 0u) << c.what;
    EXPECT_EQ(Level("player"), c.player) << c.what;
    EXPECT_EQ(Level("botoragent"), c.botOrAgent) << c.what;
    EXPECT_EQ(Level("agent"), c.agent) << c.what;
    EXPECT_EQ(Level("alive"), c.alive) << c.what;
    EXPECT_EQ(Level("spawner"), c.spawner) << c.what;
  }
  svs.clients[1].botKind = 0;
  svs.clientCount = savedCount;
  // The agent's sentient is freed while the agent still refers to it, before the slots are
  // emptied.
  Sentient_Free(agent->sentientRec);
  for (AgentSlot& slot : g_agentSlots) slot = {NoEntityNumber, nullptr, {}};  // the agent goes with the test
}

}  // namespace
