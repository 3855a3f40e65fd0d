// Player methods of the entity method tables: flag switches, stance, shell shock, the weapon
// timer and slot names, screen tests, health ratios, triggers and use permissions,
// visibility, the impulse message and the bot and player-data answers.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <iterator>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "ai/bots/ai_state.h"
#include "ai/bots/bot_map_data.h"
#include "ai/bots/bot_path_data.h"
#include "collision/cm_test_support.h"
#include "game/shared/anim/bg_anim_script.h"
#include "game/world/g_hit_locations.h"
#include "game/players/p_actor_services.h"
#include "game/players/p_client_life.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/shared/bg_rules.h"
#include "game/shared/movement/bg_move_rules.h"
#include "game/shared/weapons/bg_weapon_hands.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity_handlers.h"
#include "game/world/g_entity_marks.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_triggers.h"
#include "player_method_fixture.h"
#include "server/sv_world.h"
#include "vehicles/veh_instance.h"

namespace {

using namespace pmt;

// Runs player and entity methods by name from one table of calls and checks the player state,
// entity fields, return texts and error counts they leave. Clients 0 and 1 are players, entity 18
// is backed by agent 0, entity 60 is a use trigger and 61 a plain entity; a call runs on client 0
// unless another number is given. Tests write the starting state straight into these globals, run
// a call and read the result back. Vehicles, movers and helicopters are set up in slots 62 and 63
// by the tests that need them, which also undo changes to shared state.
class PlayerEntityMethods : public PlayerMethodFixture {
 protected:
  // Binds a short name to a method id and fixed arguments. Which entity the call acts on is chosen
  // in Run, so one entry serves for players, agents and plain entities alike, such as "set4" on
  // client 0 and on entity 18.
  std::vector<Case> Cases() override {
    return {
        {"set4", 0x80AD, {}},
        {"clear4", 0x80AE, {}},
        {"set8", 0x80AF, {}},
        {"set8on", 0x80AF, {Int(1)}},
        {"set8plus", 0x80B0, {Int(1)}},
        {"clear8", 0x80B1, {}},
        {"set10", 0x80B2, {}},
        {"set100000", 0x80B4, {}},
        {"set20", 0x820B, {}},
        {"set400on", 0x8218, {Int(3)}},
        {"set400off", 0x8218, {Int(0)}},
        {"set4000000", 0x80B6, {Int(1)}},
        {"set4000000none", 0x80B6, {}},
        {"set8000000", 0x833F, {}},
        {"clear8000000", 0x8340, {}},
        {"hint", 0x80D4, {}},
        {"moveflag8", 0x8015, {}},
        {"resetmove", 0x83C3, {}},
        {"resetmoveargs", 0x83C3, {Int(1)}},
        {"getstance", 0x8177, {}},
        {"crouch", 0x8178, {Str("crouch")}},
        {"prone", 0x8178, {Str("prone")}},
        {"fly", 0x8178, {Str("fly")}},
        {"stand", 0x8178, {Str("stand")}},
        {"shock", 0x817D, {Str("frag"), Flt(2.5f), Int(0)}},
        {"shocklong", 0x817D, {Str("frag"), Flt(61.0f)}},
        {"shockunknown", 0x817D, {Str("nope"), Flt(1.0f)}},
        {"shockshort", 0x817D, {Str("frag")}},
        {"timer", 0x817E, {Flt(1.5f)}},
        {"timernegative", 0x817E, {Flt(-0.5f)}},
        {"timerhuge", 0x817E, {Flt(1e12f)}},
        {"setslot", 0x8216, {Str("actionslot2"), Str("hud_icon")}},
        {"setslotnone", 0x8216, {Str("actionslot2"), Str("none")}},
        {"setslotbad", 0x8216, {Str("actionslot9"), Str("hud_icon")}},
        {"getslot", 0x8217, {Str("actionslot2")}},
        {"toscreen", 0x83CC, {Vec(100, -10, 5), Flt(90)}},
        {"toscreenwide", 0x83CC, {Vec(100, -103.125f, 0), Flt(90)}},
        {"toscreenbehind", 0x83CC, {Vec(-100, 0, 0), Flt(90)}},
        {"toscreenlinked", 0x83CC, {Vec(10, 100, 5), Flt(90)}},
        {"incircle", 0x820F, {Vec(100, -10, 0), Flt(90), Flt(40)}},
        {"outcircle", 0x820F, {Vec(100, -20, 0), Flt(90), Flt(40)}},
        {"inrect", 0x8210, {Vec(100, -20, 0), Flt(90), Flt(200), Flt(10)}},
        {"outrect", 0x8210, {Vec(100, 0, 10), Flt(90), Flt(200), Flt(10)}},
        {"viewref", 0x808E, {Ent(7)}},
        {"viewrefnone", 0x808E, {Undef()}},
        {"gethealth", 0x8078, {}},
        {"sethealth", 0x804D, {Flt(2.0f)}},
        {"sethealthhalf", 0x804D, {Flt(0.5f)}},
        {"sethealthzero", 0x804D, {Flt(0.0f)}},
        {"velocity", 0x81AD, {}},
        {"clanxp", 0x841D, {}},
        {"connected", 0x8013, {}},
        {"claim", 0x800F, {Ent(60)}},
        {"release", 0x8010, {Ent(60)}},
        {"claimplain", 0x800F, {Ent(61)}},
        {"clearuser", 0x8011, {}},
        {"disableuse", 0x8008, {Ent(1)}},
        {"enableuse", 0x8007, {Ent(1)}},
        {"usenobody", 0x8007, {Ent(61)}},
        {"enableuseagent", 0x8007, {Ent(18)}},
        {"disableuseagent", 0x8008, {Ent(18)}},
        {"disableusenobody", 0x8008, {Ent(61)}},
        {"eye", 0x80A1, {}},
        {"useby", 0x8096, {Ent(1)}},
        {"owner", 0x8376, {Ent(7)}},
        {"ownernone", 0x8376, {Undef()}},
        {"collision", 0x81FF, {Flt(40), Flt(10)}},
        {"collisionflat", 0x81FF, {Flt(24)}},
        {"collisionnone", 0x81FF, {}},
        {"markplayer", 0x83EC, {Ent(1), Int(3), Int(1)}},
        {"markplain", 0x83EC, {Ent(18), Int(3), Int(1)}},  // an agent is no player
        {"markhigh", 0x83EC, {Ent(1), Int(7), Int(1)}},
        {"marktwo", 0x83EC, {Ent(1), Int(3)}},
        {"unmarkplayer", 0x83ED, {Ent(1)}},
        {"nonsolid", 0x8005, {}},
        {"showto", 0x8006, {Ent(1)}},
        {"showtoplain", 0x8006, {Ent(61)}},
        {"assign", 0x8372, {Ent(1)}},
        {"assignplain", 0x8372, {Ent(61)}},
        {"other", 0x8373, {Ent(9)}},
        {"othernone", 0x8373, {Undef()}},
        {"frombotnone", 0x8374, {Undef()}},
        {"frombot", 0x8374, {Ent(1)}},
        {"impulse", 0x83D5, {Flt(0.25f), Flt(0.5f)}},
        {"impulselong", 0x83D5, {Flt(66.0f), Flt(0.5f)}},
        {"impulsestrong", 0x83D5, {Flt(1.0f), Flt(1.5f)}},
        {"soundteam", 0x8003, {Str("no_alias"), Str("axis")}},
        {"soundbadteam", 0x8003, {Str("no_alias"), Str("spectator")}},
        {"synced", 0x83E6, {}},
        {"entergame", 0x83E7, {}},
        {"stub", 0x833A, {}},
        {"dialognull", 0x83FC, {Str("null"), Str("said"), Flt(0.5f)}},
        {"dialogunknown", 0x83FC, {Str("vo_missing"), Str("said"), Flt(0.5f)}},
        {"ride", 0x8201, {Ent(62)}},
        {"rideplain", 0x8201, {Ent(61)}},
        {"leave", 0x8202, {}},
        {"heliview", 0x8204, {Ent(7)}},
        {"deathhead", 0x8017, {Ent(1), Str("MOD_RIFLE_BULLET"), Str("none"), Str("head"), Vec(1, 0, 0)}},
        {"deathfoot", 0x8017, {Undef(), Str("MOD_RIFLE_BULLET"), Str("none"), Str("left_foot"), Vec(0, 1, 0)}},
        {"deathbadmod", 0x8017, {Ent(1), Str("MOD_TICKLE"), Str("none"), Str("head"), Vec(1, 0, 0)}},
        {"deathbadloc", 0x8017, {Ent(1), Str("MOD_RIFLE_BULLET"), Str("none"), Str("elbow"), Vec(1, 0, 0)}},
        {"heliunview", 0x8205, {}},
        {"ridercontrol", 0x83EB, {Ent(0), Int(0x12345)}},
        {"solid", 0x83BF, {}},
        {"solidon", 0x83BF, {Int(2)}},
        {"solidoff", 0x83BF, {Int(0)}},
        {"solidtwice", 0x83BF, {Int(1), Int(1)}},
        {"watched", 0x8009, {}},
        {"unwatched", 0x800B, {}},
        {"equipnone", 0x83A7, {Str("NONE")}},
        {"equipheavy", 0x83A7, {Str("heavy")}},
        {"watched2", 0x800A, {}},
        {"unwatched2", 0x800C, {}},
        {"watchedfor", 0x8009, {Ent(1)}},
        {"watchedforplain", 0x8009, {Ent(61)}},
    };
  }
  // The hit-location names of the real table, for the death-animation calls.
  void AddZoneContent(FFWZone* zone) override {
    // Reads the table from the source tree, so the death-animation tests use the hit-location
    // names of the real content.
    std::ifstream file(std::string(QZ_SOURCE_DIR) + "/content/raw/mp_lochit_dmgtable.txt");
    const std::string text((std::istreambuf_iterator<char>(file)), std::istreambuf_iterator<char>());
    std::string error;
    ASSERT_TRUE(FFW_AddRawFile(zone, HIT_LOCATION_TABLE_FILE, text.data(), text.size(), &error)) << error;
  }
  void SetUp() override {
    PlayerMethodFixture::SetUp();
    // A nonzero clock, so that stored times can be told from durations: a timer of 1.5 seconds
    // must end at 3000 + 1500 = 4500.
    level.time = 3000;
    SV_SetConfigstring(CS_FAMILY_SHELLSHOCK + 1, "frag");
    SV_SetConfigstring(CS_FAMILY_MATERIAL + 1, "hud_icon");
    // Word 4 holds the number of the view reference entity. Left at 0 it would name entity 0
    // instead of none.
    for (int32_t n = 0; n < 2; ++n) g_clients[n].playerState.linkWords[4] = NoEntityNumber;
    // Entity 60 a use trigger, 61 a plain entity.
    level.numEntities = 64;
    for (int32_t n : {60, 61}) {
      g_entities[n] = gentity{};
      g_entities[n].isLive = 1;
      // Marks the trigger as free. A cleared word would read as held by entity 0, which is the
      // first player.
      g_entities[n].kindData.words[TRIGGER_WORD_SINGLE_USER] = NoEntityNumber;
    }
    G_SetStringField(&g_entities[60].classname, "trigger_use");
    // Entity 18 becomes an agent through this pointer. The agent record is cleared first, since it
    // is global and keeps what earlier tests wrote.
    std::memset(&g_agents[0], 0, sizeof(Agent));
    g_entities[18].agentRec = &g_agents[0];
  }
  void TearDown() override {
    // Detaches the agent before the base fixture takes the level down.
    g_entities[18].agentRec = nullptr;
    PlayerMethodFixture::TearDown();
  }
  static PlayerState* Ps(int32_t client = 0) { return &g_clients[client].playerState; }
};

TEST_F(PlayerEntityMethods, FlagSwitchesOfThePlayerState) {
  // The starting bits show that a call leaves other bits alone: "clear4" turns 0x5 into 0x1. An
  // argument to 0x80AF adds 0x400000 to the 0x8, 0x80B0 adds 0x1000 as well, and "clear8" removes
  // both 0x8 and 0x400000.
  const struct {
    const char* name;
    uint32_t before, after;
  } cases[] = {
      {"set4", 0, 0x4},
      {"clear4", 0x5, 0x1},
      {"set8", 0, 0x8},
      {"set8on", 0, 0x400008},
      {"set8plus", 0, 0x401008},
      {"clear8", 0x400009, 0x1},
      {"set10", 0, 0x10},
      {"set100000", 0, 0x100000},
      {"set20", 0, 0x20},
      {"set400on", 0, 0x400},
      {"set400off", 0x401, 0x1},
      {"set4000000", 0, 0x4000000},
      {"set8000000", 0, 0x8000000},
      {"clear8000000", 0x8000001, 0x1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    // Written for every case, so that no bits carry over from the one before.
    Ps()->statusFlags = c.before;
    EXPECT_EQ(Run(c.name), 0u);
    EXPECT_EQ(Ps()->statusFlags, c.after);
  }
  Ps()->statusFlags = 0;
  // This switch has no default: without an argument it is an error and the flags stay at 0.
  EXPECT_EQ(Run("set4000000none"), 1u);
  EXPECT_EQ(Run("set4000000", 18), 0u);  // agents too
  // The bit lands in the agent's own player state.
  EXPECT_EQ(g_agents[0].ps.statusFlags, 0x4000000u);
  EXPECT_EQ(Run("set4", 18), 1u);  // only players
  // Neither of the agent calls touched the player.
  EXPECT_EQ(Ps()->statusFlags, 0u);
}

TEST_F(PlayerEntityMethods, MoveStateStanceAndHint) {
  g_clients[0].frame.forcedHintType = 3;
  EXPECT_EQ(Run("hint"), 0u);
  EXPECT_EQ(g_clients[0].frame.forcedHintType, 0);
  // Two flags are set so that the reset can be seen to remove the slide, with its end time, and to
  // keep the ladder.
  Ps()->moveFlags = MOVEF_LADDER | MOVEF_SLIDE;
  Ps()->slideEndTime = 900;
  EXPECT_EQ(Run("moveflag8"), 0u);
  EXPECT_EQ(Result(), "int 1");
  // The method takes no arguments; the refused call comes first so that the next one still has the
  // slide to clear.
  EXPECT_EQ(Run("resetmoveargs"), 1u);
  EXPECT_EQ(Run("resetmove"), 0u);
  EXPECT_EQ(Ps()->moveFlags, static_cast<uint32_t>(MOVEF_LADDER));
  EXPECT_EQ(Ps()->slideEndTime, 0);

  Ps()->moveFlags = 0;
  EXPECT_EQ(Run("getstance"), 0u);
  EXPECT_EQ(Result(), "string 'stand'");
  EXPECT_EQ(Run("crouch"), 0u);
  EXPECT_EQ(Ps()->moveFlags, static_cast<uint32_t>(MOVEF_CROUCH));
  // A forced stance moves the eye at once, 40 for crouched and 11 for prone.
  EXPECT_EQ(Ps()->eyeHeight, 40.0f);
  EXPECT_EQ(Run("getstance"), 0u);
  EXPECT_EQ(Result(), "string 'crouch'");
  // The view yaw at the moment of going prone becomes the yaw of the body, which is checked below.
  Ps()->viewAngles[1] = 75.0f;
  EXPECT_EQ(Run("prone"), 0u);
  EXPECT_EQ(Ps()->moveFlags, static_cast<uint32_t>(MOVEF_PRONE));
  EXPECT_EQ(Ps()->eyeHeight, 11.0f);
  EXPECT_EQ(Ps()->proneBodyYaw, 75.0f);
  // Events sit in a ring of four and the sequence counts those added, so the newest is at
  // (sequence - 1) & 3.
  EXPECT_EQ(Ps()->events.events[(Ps()->events.sequence - 1) & 3].event, EV_STANCE_FORCE_PRONE);
  EXPECT_EQ(Run("getstance", 18), 0u);
  // Agent 0 was cleared in SetUp and has no stance flags, which reads as standing, whatever the
  // player does.
  EXPECT_EQ(Result(), "string 'stand'");
  EXPECT_EQ(Run("fly"), 0u);  // an unknown stance changes nothing
  EXPECT_EQ(Ps()->moveFlags, static_cast<uint32_t>(MOVEF_PRONE));
  EXPECT_EQ(Run("stand"), 0u);  // nothing above the player in an empty world
  EXPECT_EQ(Ps()->moveFlags, 0u);
  EXPECT_EQ(Ps()->events.events[(Ps()->events.sequence - 1) & 3].event, EV_STANCE_FORCE_STAND);
}

// A stance change asked for under a ceiling: a prone player needs 50 units of headroom to
// rise at all and 70 to stand; short of 70 a prone player ends crouched, a crouched one stays.
TEST_F(PlayerEntityMethods, AStanceChangeUnderACeilingStopsOrEndsCrouched) {
  // With 60 units the player is between the two limits: from prone, both requests end crouched at
  // eye height 40 with a crouch event. With 40 nothing changes and no event is added, while going
  // down to prone needs no headroom check to pass.
  const struct {
    const char* name;
    float ceiling;
    uint32_t startFlags;
    const char* request;
    uint32_t endFlags;
    float endEyeHeight;
    int32_t event;  // 0: no event added
  } cases[] = {
      {"prone to stand, 40 up", 40, MOVEF_PRONE, "stand", MOVEF_PRONE, 11, 0},
      {"prone to crouch, 40 up", 40, MOVEF_PRONE, "crouch", MOVEF_PRONE, 11, 0},
      {"prone to stand, 60 up", 60, MOVEF_PRONE, "stand", MOVEF_CROUCH, 40, EV_STANCE_FORCE_CROUCH},
      {"prone to crouch, 60 up", 60, MOVEF_PRONE, "crouch", MOVEF_CROUCH, 40, EV_STANCE_FORCE_CROUCH},
      {"crouched to stand, 60 up", 60, MOVEF_CROUCH, "stand", MOVEF_CROUCH, 40, 0},
      {"prone to stand, 80 up", 80, MOVEF_PRONE, "stand", 0, static_cast<float>(BG_GetStandingViewHeight()),
       EV_STANCE_FORCE_STAND},
      {"standing to prone, 40 up", 40, 0, "prone", MOVEF_PRONE, 11, EV_STANCE_FORCE_PRONE},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    CmsMap map;
    std::string error;
    // Builds a small world with one concrete slab, 200 units square and 16 thick, whose underside
    // is at the ceiling height of the case.
    const std::string text = "name maps/mp/stance.d3dbsp\nworld -512 -512 -512 512 512 512\n"
                             "material concrete 0x200000 1\nbox -100 -100 " +
                             std::to_string(c.ceiling) + " 100 100 " + std::to_string(c.ceiling + 16) +
                             " mat concrete\nentity classname worldspawn\n";
    ASSERT_TRUE(CMS_BuildFromText(text, &map, &error)) << error;
    // The handle lives until the end of the loop body, so each case has its own map.
    CmsImageHandle image = CMS_InstallImage(map);
    // With the player's origin at height 0, the ceiling number is the headroom itself.
    Ps()->position[0] = Ps()->position[1] = Ps()->position[2] = 0.0f;
    Ps()->moveFlags = c.startFlags;
    // Eye height is set to fit the starting stance, so a refused change can be recognised by the
    // height staying as it was.
    Ps()->eyeHeight = c.startFlags & MOVEF_PRONE ? 11.0f : c.startFlags & MOVEF_CROUCH ? 40.0f : 60.0f;
    // Kept from before the call: a new event raises the sequence by one and is stored at the old
    // sequence & 3.
    const int32_t sequence = Ps()->events.sequence;
    EXPECT_EQ(Run(c.request), 0u);  // the call of that name asks for the stance of that name
    EXPECT_EQ(Ps()->moveFlags, c.endFlags);
    EXPECT_EQ(Ps()->eyeHeight, c.endEyeHeight);
    if (c.event) {
      ASSERT_EQ(Ps()->events.sequence, sequence + 1);
      EXPECT_EQ(Ps()->events.events[sequence & 3].event, c.event);
    } else {
      EXPECT_EQ(Ps()->events.sequence, sequence);
    }
  }
}

TEST_F(PlayerEntityMethods, ShellShockWeaponTimerAndSlotNames) {
  // On a dead player the shock's index, start and duration are still written, but the flag that
  // marks the player as shocked is not.
  g_entities[0].health = 0;
  EXPECT_EQ(Run("shock"), 0u);
  EXPECT_EQ(BG_PlayerStateWord(Ps(), PS_SHOCK_INDEX_OFFSET), 1);
  EXPECT_EQ(BG_PlayerStateWord(Ps(), PS_SHOCK_START_OFFSET), 3000);
  // 2.5 seconds, stored in milliseconds.
  EXPECT_EQ(BG_PlayerStateWord(Ps(), PS_SHOCK_DURATION_OFFSET), 2500);
  EXPECT_EQ(Ps()->moveFlags & MOVEF_SHOCKED, 0u);  // not on a dead player
  g_entities[0].health = 50;
  EXPECT_EQ(Run("shock"), 0u);
  EXPECT_EQ(Ps()->moveFlags & MOVEF_SHOCKED, static_cast<uint32_t>(MOVEF_SHOCKED));
  // A duration of 61 seconds, an unknown shock name and a missing duration are refused, and the
  // earlier 2500 must survive all three.
  for (const char* refused : {"shocklong", "shockunknown", "shockshort"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(refused), 1u);
    EXPECT_EQ(BG_PlayerStateWord(Ps(), PS_SHOCK_DURATION_OFFSET), 2500);
  }

  EXPECT_EQ(Run("timer"), 0u);
  // The stored value is an end time: the level time of 3000 plus 1500.
  EXPECT_EQ(BG_PlayerStateWord(Ps(), PS_WEAPON_FLINCH_END_OFFSET), 4500);
  // A negative time and one too large for the clock are errors, and the end time set before stays.
  for (const char* refused : {"timernegative", "timerhuge"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(refused), 1u);
    EXPECT_EQ(BG_PlayerStateWord(Ps(), PS_WEAPON_FLINCH_END_OFFSET), 4500);
  }

  EXPECT_EQ(Run("getslot"), 0u);
  EXPECT_EQ(Result(), "string 'none'");
  EXPECT_EQ(Run("setslot"), 0u);
  EXPECT_EQ(Run("getslot"), 0u);
  EXPECT_EQ(Result(), "string 'hud_icon'");
  // The slot was set on client 0, so client 1 still answers "none".
  EXPECT_EQ(Run("getslot", 1), 0u);  // another player's slots
  EXPECT_EQ(Result(), "string 'none'");
  EXPECT_EQ(Run("setslotbad"), 1u);
  // "none" is accepted as a name and empties the slot again.
  EXPECT_EQ(Run("setslotnone"), 0u);
  EXPECT_EQ(Run("getslot"), 0u);
  EXPECT_EQ(Result(), "string 'none'");
}

TEST_F(PlayerEntityMethods, ScreenTestsFromTheEye) {
  // Eye at the origin looking along +x; left is +y, so a point to the right has x > 0.
  float eye[3];
  G_GetPlayerViewOrigin(Ps(), eye);
  // Moves the player down by the height of the eye, which puts the eye at height 0 and lets the
  // points be read as offsets from it.
  Ps()->position[2] = -eye[2];
  EXPECT_EQ(Run("toscreen"), 0u);
  // At a field of view of 90 a point is scaled by 320 / distance ahead. (100, -10, 5) is 10 to the
  // right and 5 up, giving x = 10 / 100 * 320 = 32 and y = -16, as y grows downwards.
  EXPECT_EQ(Result(), "vector (32, -16, 0)");
  EXPECT_EQ(Run("toscreenwide"), 0u);  // x = 330: outside a 4:3 screen
  EXPECT_EQ(Result(), "undefined");
  EXPECT_EQ(Run("toscreenbehind"), 0u);
  EXPECT_EQ(Result(), "undefined");
  const struct {
    const char* name;
    // With the same scale, 10 to the side is 32 and lies inside the radius of 40, while 20 is 64
    // and does not. The rectangle takes that 64 in its width, but a point 10 up is 32 high and
    // misses its height of 10.
    const char* result;
  } cases[] = {{"incircle", "int 1"}, {"outcircle", "int 0"}, {"inrect", "int 1"}, {"outrect", "int 0"}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.name), 0u);
    EXPECT_EQ(Result(), c.result);
  }
  EXPECT_EQ(Run("viewref"), 0u);
  // The entity's number is stored in the link word, and undefined puts the "no entity" number
  // back.
  EXPECT_EQ(Ps()->linkWords[4], 7);
  EXPECT_EQ(Run("viewrefnone"), 0u);
  EXPECT_EQ(Ps()->linkWords[4], NoEntityNumber);
}

TEST_F(PlayerEntityMethods, ALinkedPlayersScreenIsTurnedByTheLinksReferenceAngles) {
  float eye[3];
  G_GetPlayerViewOrigin(Ps(), eye);
  Ps()->position[2] = -eye[2];
  // The link's reference yaw of 90 turns the view from +x to +y.
  const float reference = 90.0f;
  // The link words are integers, so the bits of the float are copied in; an assignment would
  // convert 90.0 to the integer 90.
  std::memcpy(&Ps()->linkWords[1], &reference, sizeof(reference));
  const int32_t walking = Ps()->moveType;
  const struct {
    const char* name;
    int32_t moveType;
    uint32_t controlFlags;
  } cases[] = {{"linked movement", MOVE_LINKED, 0}, {"view on the tag", walking, 0x4}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    Ps()->moveType = c.moveType;
    Ps()->controlFlags = c.controlFlags;
    EXPECT_EQ(Run("toscreenlinked"), 0u);
    // Looking along +y, the point (10, 100, 5) is 100 ahead, 10 to the right and 5 up, the same
    // picture as (100, -10, 5) along +x.
    EXPECT_EQ(Result(), "vector (32, -16, 0)");
  }
  // A turret or remote weapon has its own view: the link does not turn it.
  Ps()->entityFlags |= 0x2000;
  EXPECT_EQ(Run("toscreenlinked"), 0u);
  // With the view back on +x the point is 10 ahead and 100 to the left, far off the screen.
  EXPECT_EQ(Result(), "undefined");
  Ps()->entityFlags &= ~0x2000u;
  // Puts back the movement type, flags and link word that the test changed.
  Ps()->moveType = walking;
  Ps()->controlFlags = 0;
  Ps()->linkWords[1] = 0;
}

TEST_F(PlayerEntityMethods, HealthRatiosVelocityAndSessionAnswers) {
  // The ratio is health over the session's maximum, 50 / 100.
  g_clients[0].session.maxHealth = 100;
  g_entities[0].health = 50;
  EXPECT_EQ(Run("gethealth"), 0u);
  EXPECT_EQ(Result(), "float 0.5");
  EXPECT_EQ(Run("sethealth"), 0u);
  EXPECT_EQ(g_entities[0].health, 100);  // above 1 counts as 1
  EXPECT_EQ(Run("sethealthzero"), 0u);
  EXPECT_EQ(g_entities[0].health, 100);  // nothing stored unless above 0
  g_agents[0].maxHealth = 40;
  EXPECT_EQ(Run("sethealthhalf", 18), 0u);
  // For an agent the maximum comes from its own record: half of 40.
  EXPECT_EQ(g_entities[18].health, 20);
  // An entity that is neither player nor agent uses its own maximum, so half of 30 gives 15.
  g_entities[61].maxHealth = 30;
  EXPECT_EQ(Run("sethealthhalf", 61), 0u);
  EXPECT_EQ(g_entities[61].health, 15);
  EXPECT_EQ(Run("gethealth", 61), 0u);
  // Reading is not the reverse of writing here: for a plain entity the health itself comes back,
  // not a ratio.
  EXPECT_EQ(Result(), "float 15");

  Ps()->velocity[0] = 12.0f;
  EXPECT_EQ(Run("velocity"), 0u);
  EXPECT_EQ(Result(), "vector (12, 0, 0)");
  // Entity 61 is neither a player nor a vehicle and has no velocity to report.
  EXPECT_EQ(Run("velocity", 61), 1u);

  g_clients[0].session.clanXpScale = 1.5f;
  EXPECT_EQ(Run("clanxp"), 0u);
  EXPECT_EQ(Result(), "float 1.5");
  EXPECT_EQ(Run("connected"), 0u);
  EXPECT_EQ(Result(), "int 0");
  // The connection question is answered with 0 above, but is an error while the client is still
  // connecting.
  g_clients[0].session.connectState = CON_CONNECTING;
  EXPECT_EQ(Run("connected"), 1u);
  EXPECT_EQ(Run("stub"), 1u);
  EXPECT_EQ(Run("synced"), 0u);
  EXPECT_EQ(Result(), "int 0");  // not a bot
  // Client 0 is not a bot, which the query before answers with 0 and this call treats as an error.
  EXPECT_EQ(Run("entergame"), 1u);
}

TEST_F(PlayerEntityMethods, TriggersUsePermissionsAndVisibility) {
  // A reference into the trigger, so the checks below see each change the calls make.
  int32_t& user = g_entities[60].kindData.words[TRIGGER_WORD_SINGLE_USER];
  EXPECT_EQ(Run("claim"), 0u);
  EXPECT_EQ(user, 0);
  // A second player's claim is no error, and neither is a release by someone who does not hold the
  // trigger. In both cases the holder stays.
  EXPECT_EQ(Run("claim", 1), 0u);  // held by another
  EXPECT_EQ(user, 0);
  EXPECT_EQ(Run("release", 1), 0u);
  EXPECT_EQ(user, 0);
  EXPECT_EQ(Run("release"), 0u);
  EXPECT_EQ(user, NoEntityNumber);
  // Entity 61 has the user word too, but it is not a use trigger.
  EXPECT_EQ(Run("claimplain"), 1u);
  // Clearing works whoever holds the trigger, here entity 4, which never claimed it.
  user = 4;
  EXPECT_EQ(Run("clearuser", 60), 0u);
  EXPECT_EQ(user, NoEntityNumber);
  EXPECT_EQ(Run("clearuser", 61), 1u);

  EXPECT_EQ(Run("disableuse", 61), 0u);
  // One bit per entity in words of 32: entity 61 is bit 61 - 32 = 29 of word 1. It is kept with
  // client 1, the player named in the argument.
  EXPECT_EQ(g_clients[1].session.unusableEntities[1], 1u << (61 - 32));
  EXPECT_EQ(Run("enableuse", 61), 0u);
  EXPECT_EQ(g_clients[1].session.unusableEntities[1], 0u);
  // The argument is entity 61, which is neither a player nor an agent.
  EXPECT_EQ(Run("usenobody", 60), 1u);

  EXPECT_EQ(Run("nonsolid"), 0u);
  EXPECT_EQ(Ps()->entityFlags & 0x20, 0x20u);
  // The contents are cleared along with setting the flag.
  EXPECT_EQ(g_entities[0].world.contents, 0);

  g_entities[61].entityState.stateFlags = 0x20;
  // Starts hidden from all clients. Showing it to client 1 clears bit 1, which leaves ~2, and
  // removes the entity's 0x20 flag.
  g_entities[61].hiddenFromClients[0] = ~0u;
  EXPECT_EQ(Run("showto", 61), 0u);
  EXPECT_EQ(g_entities[61].entityState.stateFlags, 0u);
  EXPECT_EQ(g_entities[61].hiddenFromClients[0], ~2u);
  EXPECT_EQ(Run("showtoplain", 60), 1u);
  // An entity with this flag is refused, and its hidden bits stay as the earlier call left them.
  g_entities[61].entityState.stateFlags = 0x20000000;
  EXPECT_EQ(Run("showto", 61), 1u);
  EXPECT_EQ(g_entities[61].hiddenFromClients[0], ~2u);
}

// An agent's use of an entity goes through its two remembered entities, not a player's
// bits; an agent whose two slots hold entities still in use is refused.
TEST_F(PlayerEntityMethods, UseForAnAgentGoesThroughItsRememberedEntities) {
  uint16_t* slots = g_agents[0].rememberedEntities;
  // The agent record was zeroed, and 0 is a valid entity number, so both slots are marked empty
  // explicitly.
  slots[0] = slots[1] = NoEntityNumber;
  g_clients[0].session.unusableEntities[1] = 0;
  EXPECT_EQ(Run("enableuseagent", 61), 0u);
  EXPECT_EQ(slots[0], 61);
  EXPECT_EQ(slots[1], NoEntityNumber);
  EXPECT_EQ(Run("disableuseagent", 61), 0u);
  // Taking the permission away empties the slot that held 61.
  EXPECT_EQ(slots[0], NoEntityNumber);
  EXPECT_EQ(g_clients[0].session.unusableEntities[1], 0u);  // no player was touched
  EXPECT_EQ(g_clients[1].session.unusableEntities[1], 0u);
  // Entities 60 and 0 are live, so neither slot can be taken over and the call must fail without
  // replacing one.
  slots[0] = 60;
  slots[1] = 0;  // both in use
  EXPECT_EQ(Run("enableuseagent", 61), 1u);
  EXPECT_EQ(slots[0], 60);
  EXPECT_EQ(slots[1], 0);
  EXPECT_EQ(Run("disableusenobody", 61), 1u);  // neither a player nor an agent
}

// Without bots or agents in the match only a player has an eye position.
TEST_F(PlayerEntityMethods, TheEyePositionOfAPlayerAndOfNothingElse) {
  // The refusals at the end depend on this setting, so the test stops if bots or agents are
  // enabled.
  ASSERT_FALSE(BG_BotsOrAgentsEnabled());
  Ps()->position[0] = 10.0f;
  Ps()->position[1] = 20.0f;
  Ps()->position[2] = 30.0f;
  Ps()->eyeHeight = 60.0f;
  float eye[3];
  G_GetPlayerEyePosition(Ps(), eye);
  // Makes sure that the eye height is part of the expected value; otherwise the comparison would
  // also pass for the bare position.
  ASSERT_GT(eye[2], 30.0f);
  EXPECT_EQ(Run("eye"), 0u);
  char text[96];
  // Prints the expected vector in the form that Result() uses.
  std::snprintf(text, sizeof(text), "vector (%g, %g, %g)", eye[0], eye[1], eye[2]);
  EXPECT_EQ(Result(), text);
  EXPECT_EQ(Run("eye", 18), 1u);
  EXPECT_EQ(Run("eye", 61), 1u);
}

// An agent's health ratio is against the agent's own maximum.
TEST_F(PlayerEntityMethods, AnAgentsHealthRatioIsAgainstItsOwnMaximum) {
  g_agents[0].maxHealth = 80;
  g_entities[18].health = 20;
  // A misleading value on the entity: dividing by it would give 0.02 instead of 20 / 80 = 0.25.
  g_entities[18].maxHealth = 1000;
  EXPECT_EQ(Run("gethealth", 18), 0u);
  EXPECT_EQ(Result(), "float 0.25");
}

// A view reference entity turns the screen: its yaw of 90 makes +y straight ahead.
TEST_F(PlayerEntityMethods, TheViewReferenceEntityTurnsTheScreen) {
  float eye[3];
  G_GetPlayerViewOrigin(Ps(), eye);
  Ps()->position[2] = -eye[2];
  // Without a reference entity the view is along +x. The same call is repeated after setting and
  // after clearing the reference, so the entity is the one thing that changes.
  EXPECT_EQ(Run("toscreenlinked"), 0u);
  EXPECT_EQ(Result(), "undefined");  // 84 degrees off to the left of +x
  g_entities[7].isLive = 1;
  // Only the yaw is set, which turns the view level from +x to +y.
  g_entities[7].world.angles[1] = 90.0f;
  EXPECT_EQ(Run("viewref"), 0u);
  EXPECT_EQ(Run("toscreenlinked"), 0u);
  EXPECT_EQ(Result(), "vector (32, -16, 0)");
  EXPECT_EQ(Run("viewrefnone"), 0u);
  EXPECT_EQ(Run("toscreenlinked"), 0u);
  EXPECT_EQ(Result(), "undefined");
}

// A mark for one player reaches that player's mark bits only; removing it for that player
// leaves the entity unmarked.
TEST_F(PlayerEntityMethods, AMarkForOnePlayerReachesThatPlayerOnly) {
  EXPECT_EQ(Run("markplayer", 61), 0u);
  const int32_t set = G_GetEntityMarkSet(&g_entities[61]);
  // The index of the mark set is needed for the checks below; a negative one means that the entity
  // is unmarked.
  ASSERT_GE(set, 0);
  // Marks reach the player states through this update, so it runs for both players before their
  // bits are compared.
  for (int32_t n : {0, 1}) G_UpdateClientMarkBits(&g_entities[n]);
  EXPECT_EQ(G_GetMarkValue(G_PlayerMarkBits(Ps(1)), set), 4);  // the value + 1
  EXPECT_TRUE(G_GetMarkFlag(G_PlayerMarkBits(Ps(1)), set));
  EXPECT_EQ(G_GetMarkValue(G_PlayerMarkBits(Ps(0)), set), 0);
  for (const char* refused : {"markplain", "markhigh", "marktwo"}) {
    SCOPED_TRACE(refused);
    // Runs on entity 60, which has no mark yet, so any set found afterwards would come from a
    // refused call. The refusals are an agent as target, a value of 7 and a missing argument.
    EXPECT_EQ(Run(refused, 60), 1u);
    EXPECT_EQ(G_GetEntityMarkSet(&g_entities[60]), -1);
  }
  EXPECT_EQ(Run("unmarkplayer", 61), 0u);
  // Player 1 was the one player in the set, so removing that player gives the set up.
  EXPECT_EQ(G_GetEntityMarkSet(&g_entities[61]), -1);
}

// Using an entity by another runs the entity's use callback with the activator as both the
// other entity and the activator.
gentity* g_used[3];
// Stands in for a use callback and keeps its three arguments for the test to compare.
void RecordUse(gentity* self, gentity* other, gentity* activator) {
  g_used[0] = self;
  g_used[1] = other;
  g_used[2] = activator;
}

TEST_F(PlayerEntityMethods, UsingAnEntityRunsItsUseCallbackForTheActivator) {
  // The handler table is global, so the row is saved and put back right after the call, before the
  // checks.
  const EntityHandler saved = g_entityHandlers[ENT_HANDLER_PLAIN];
  g_entityHandlers[ENT_HANDLER_PLAIN].onUse = RecordUse;
  // Cleared first, so that a callback that did not run shows up as null pointers.
  g_used[0] = g_used[1] = g_used[2] = nullptr;
  // The callback is found through the entity's handler row, not through the entity itself.
  g_entities[61].handlerRow = ENT_HANDLER_PLAIN;
  EXPECT_EQ(Run("useby", 61), 0u);
  g_entityHandlers[ENT_HANDLER_PLAIN] = saved;
  EXPECT_EQ(g_used[0], &g_entities[61]);
  EXPECT_EQ(g_used[1], &g_entities[1]);
  EXPECT_EQ(g_used[2], &g_entities[1]);
}

// An owner names an entity and is cleared by undefined; a player's owner is not the script's.
TEST_F(PlayerEntityMethods, AnOwnerIsSetToTheEntityAndClearedByUndefined) {
  g_entities[7].isLive = 1;
  // The entity's own number has to be right, because the owner is kept as a handle and is looked
  // up again through it.
  g_entities[7].entityState.entityNum = 7;
  EXPECT_EQ(Run("owner", 61), 0u);
  EXPECT_EQ(EntHandle_Get(&g_entities[61].ownerHandle), &g_entities[7]);
  // On a player the call is an error and the handle stays empty.
  EXPECT_EQ(Run("owner"), 1u);
  EXPECT_EQ(EntHandle_Get(&g_entities[0].ownerHandle), nullptr);
  EXPECT_EQ(Run("ownernone", 61), 0u);
  EXPECT_EQ(EntHandle_Get(&g_entities[61].ownerHandle), nullptr);
}

// A vehicle's collision radius makes its box a cube of that half size raised by the height.
TEST_F(PlayerEntityMethods, AVehiclesCollisionRadiusShapesItsBox) {
  static VehicleInstance vehicle;
  // The static record keeps its contents from an earlier run, so it is reset before use.
  vehicle = VehicleInstance{};
  gentity* ent = &g_entities[62];
  *ent = gentity{};
  ent->isLive = 1;
  ent->entityState.entityNum = 62;
  ent->entityState.kind = ET_VEHICLE;
  ent->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
  ent->vehicleInstance = &vehicle;
  // Entity and vehicle record point at each other; both sides are set up here by hand.
  vehicle.entity = ent;
  const struct {
    const char* name;
    float centreZ, half;
  } cases[] = {{"collision", 10, 40}, {"collisionflat", 0, 24}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(Run(c.name, 62), 0u);
    const Bounds& box = ent->world.box;
    EXPECT_EQ(box.midPoint[0], 0.0f);
    EXPECT_EQ(box.midPoint[1], 0.0f);
    EXPECT_EQ(box.midPoint[2], c.centreZ);
    for (float h : box.halfSize) EXPECT_EQ(h, c.half);
  }
  EXPECT_EQ(Run("collisionnone", 62), 1u);
  // The call without a radius is refused, and the box keeps the 24 of the last good call.
  EXPECT_EQ(ent->world.box.halfSize[0], 24.0f);
  EXPECT_EQ(Run("collision", 61), 1u);  // not a vehicle
  // The entity may have been linked into the world by the calls; it is taken out so that no later
  // test meets it there.
  if (ent->world.linked) SV_UnlinkWorldEntity(&ent->world);
  ent->vehicleInstance = nullptr;
}

TEST_F(PlayerEntityMethods, AssignedClientAndOtherEntity) {
  EXPECT_EQ(Run("assign", 61), 0u);
  // Reads the entity state as plain integers. Client 1 is stored as 2, one more than its number,
  // which leaves 0 for no client.
  EXPECT_EQ(reinterpret_cast<const int32_t*>(&g_entities[61].entityState)[51], 2);
  EXPECT_EQ(Run("assign"), 1u);  // not on a player
  EXPECT_EQ(Run("assignplain", 60), 1u);
  EXPECT_EQ(Run("other", 61), 0u);
  EXPECT_EQ(g_entities[61].entityState.typeWords[1], 9);
  EXPECT_EQ(Run("othernone", 61), 0u);
  // Undefined is accepted and stored as the "no entity" number.
  EXPECT_EQ(g_entities[61].entityState.typeWords[1], NoEntityNumber);
  EXPECT_EQ(Run("other"), 1u);
  g_entities[0].entityState.typeWords[1] = 5;
  // This method does work on a player, unlike the one before. Undefined clears the word, but an
  // entity is accepted only if it is a bot.
  EXPECT_EQ(Run("frombotnone"), 0u);
  EXPECT_EQ(g_entities[0].entityState.typeWords[1], NoEntityNumber);
  EXPECT_EQ(Run("frombot"), 1u);  // player 1 is no bot
}

TEST_F(PlayerEntityMethods, FlagWordsOfPlayersAndAgents) {
  EXPECT_EQ(Run("watched"), 0u);
  EXPECT_EQ(Ps()->entityFlags, 0x400000u);
  EXPECT_EQ(Run("unwatched"), 0u);
  EXPECT_EQ(Ps()->entityFlags, 0u);
  // The bit goes into the agent's own player state, just as it does for a player.
  EXPECT_EQ(Run("watched", 18), 0u);
  EXPECT_EQ(g_agents[0].ps.entityFlags, 0x400000u);
  EXPECT_EQ(Run("watched", 61), 1u);  // neither a player nor a mover
}

TEST_F(PlayerEntityMethods, EquipmentSoundTypesGoToTheAgentsStateFirstAndOnlyByKnownNames) {
  // A value that no call here writes, so a refused call can be told from one that stored
  // something.
  const int32_t untouched = 7;
  PS_SetWord(Ps(), PS_EQUIPMENT_SOUND_TYPE_OFFSET, untouched);
  EXPECT_EQ(Run("equipheavy"), 1u) << "no table: only none is known";
  EXPECT_EQ(PS_Word(Ps(), PS_EQUIPMENT_SOUND_TYPE_OFFSET), untouched);
  // The name is given as "NONE", so case does not matter, and it is known even without a table.
  EXPECT_EQ(Run("equipnone"), 0u);
  EXPECT_EQ(PS_Word(Ps(), PS_EQUIPMENT_SOUND_TYPE_OFFSET), 15);
  // The table is handed over by pointer, so it and its arrays are static.
  static const char* const names[] = {"light", "heavy"};
  static const float loudness[] = {0.1f, 0.9f};
  static const EquipmentSoundTypes table = {2, names, loudness};
  BG_SetEquipmentSoundTypes(&table);
  EXPECT_EQ(Run("equipheavy", 18), 0u);
  // The position in the list is stored: "heavy" is at index 1.
  EXPECT_EQ(PS_Word(&g_agents[0].ps, PS_EQUIPMENT_SOUND_TYPE_OFFSET), 1);
  EXPECT_EQ(Run("equipheavy", 61), 0u) << "neither a player nor an agent: nothing";
  // Removes the table again, as it is shared by all tests in the program.
  BG_SetEquipmentSoundTypes(nullptr);
}

// How often the bots' flagged list holds an entity (once at most).
int32_t FlaggedCount(int32_t number) {
  int32_t n = 0;
  // Each comparison adds 0 or 1, so a duplicate entry shows as 2.
  for (int32_t slot = 0; slot < BOT_FLAGGED_ENTITY_MAX; ++slot) n += Bot_GetFlaggedEntity(slot) == number;
  return n;
}
// Asks for exactly one entry; an entity listed twice counts as not flagged.
bool IsFlagged(int32_t number) { return FlaggedCount(number) == 1; }

TEST_F(PlayerEntityMethods, FlaggedEntitiesAreWatchedUntilTheirLastWatchedBitGoes) {
  // Starts from an empty list, which is global and could hold entries of an earlier test.
  Bot_FreePathData();
  EXPECT_EQ(Run("watched"), 0u);
  // The second pair of calls uses a bit of its own, 0x2000000. The entity is in the list while
  // either of the two bits is set.
  EXPECT_EQ(Run("watched2"), 0u);
  EXPECT_TRUE(IsFlagged(0));
  EXPECT_EQ(Run("unwatched"), 0u);
  EXPECT_TRUE(IsFlagged(0));  // 0x2000000 is still set
  EXPECT_EQ(Run("unwatched2"), 0u);
  EXPECT_FALSE(IsFlagged(0));

  // A full list refuses a new entity; a freed entity's entry is taken again.
  for (int32_t n = 0; n < BOT_FLAGGED_ENTITY_MAX; ++n) {
    // Fills the list to its limit with entities from 100 on, which have no other part in the test.
    gentity* e = &g_entities[100 + n];
    e->isLive = 1;
    ASSERT_EQ(Bot_RegisterFlaggedEntity(e), 1);
  }
  // The call fails when there is no room, and the player must not appear in the list.
  EXPECT_EQ(Run("watched"), 1u);
  EXPECT_FALSE(IsFlagged(0));
  // A slot whose entity is no longer live counts as free, so the same call now succeeds.
  g_entities[100].isLive = 0;
  EXPECT_EQ(Run("watched"), 0u);
  EXPECT_TRUE(IsFlagged(0));
  for (int32_t n = 0; n < BOT_FLAGGED_ENTITY_MAX; ++n) g_entities[100 + n].isLive = 0;
  Bot_FreePathData();
}

TEST_F(PlayerEntityMethods, AMoverIsFlaggedForAPlayerAndALockedEntityNotAtAll) {
  Bot_FreePathData();
  gentity* mover = &g_entities[63];
  *mover = gentity{};
  mover->isLive = 1;
  mover->entityState.kind = ET_SCRIPTMOVER;
  // Set to "no entity" first, because 0 would look as if it were flagged for player 0.
  mover->entityState.typeWords[ES_REFERENCED_ENTITY_WORD] = NoEntityNumber;
  // The mover takes the bits in its own flags and remembers the player it is flagged for.
  EXPECT_EQ(Run("watchedfor", 63), 0u);
  EXPECT_EQ(mover->entityState.stateFlags & 0x400000u, 0x400000u);
  EXPECT_EQ(mover->entityState.typeWords[ES_REFERENCED_ENTITY_WORD], 1);
  EXPECT_TRUE(IsFlagged(63));
  EXPECT_EQ(Run("unwatched", 63), 0u);
  EXPECT_EQ(mover->entityState.stateFlags & 0x400000u, 0u);
  EXPECT_FALSE(IsFlagged(63));
  // Without a player in argument 0 nothing is set.
  for (const char* refused : {"watched", "watchedforplain"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(refused, 63), 1u);
    EXPECT_EQ(mover->entityState.stateFlags & 0x400000u, 0u);
    EXPECT_FALSE(IsFlagged(63));
  }
  // An entity whose flags have 0x20000000 refuses both ways.
  g_entities[0].entityState.stateFlags |= 0x20000000u;
  // Gives the player the second bit beforehand, to show that the refused removal leaves it set.
  Ps()->entityFlags = 0x2000000u;
  EXPECT_EQ(Run("watched"), 1u);
  EXPECT_EQ(Run("unwatched2"), 1u);
  EXPECT_EQ(Ps()->entityFlags, 0x2000000u);
  EXPECT_FALSE(IsFlagged(0));
  // Unlocks the player again and clears the mover and the list for the tests that follow.
  g_entities[0].entityState.stateFlags &= ~0x20000000u;
  *mover = gentity{};
  Bot_FreePathData();
}

TEST_F(PlayerEntityMethods, AFlaggedEntityIsListedOnceWhenAnEarlierSlotFrees) {
  Bot_FreePathData();
  // Two entities are registered in order, so 100 takes a slot before 101.
  g_entities[100].isLive = g_entities[101].isLive = 1;
  ASSERT_EQ(Bot_RegisterFlaggedEntity(&g_entities[100]), 1);
  ASSERT_EQ(Bot_RegisterFlaggedEntity(&g_entities[101]), 1);
  g_entities[100].isLive = 0;  // its slot, before 101's, is free again
  // Registering 101 again must find its existing entry. Taking the freed earlier slot without
  // looking further would list it twice.
  EXPECT_EQ(Bot_RegisterFlaggedEntity(&g_entities[101]), 1);
  EXPECT_EQ(FlaggedCount(101), 1);
  EXPECT_EQ(Bot_UnregisterFlaggedEntity(&g_entities[101]), 1);
  // One removal has to be enough, which would not hold with a second entry.
  EXPECT_EQ(FlaggedCount(101), 0);
  g_entities[101].isLive = 0;
  Bot_FreePathData();
}

TEST_F(PlayerEntityMethods, RidingAVehicleCopiesItsMotionBothWays) {
  static VehicleInstance vehicle;
  vehicle = VehicleInstance{};
  // Three different values in different fields, so that each can be followed into the rider's
  // state and back.
  vehicle.origin[0] = 10.0f;
  vehicle.velocity[1] = 4.0f;
  vehicle.tiltRollRate = 0.5f;
  gentity* ent = &g_entities[62];
  *ent = gentity{};
  ent->isLive = 1;
  ent->entityState.entityNum = 62;
  ent->entityState.kind = ET_VEHICLE;
  ent->vehicleInstance = &vehicle;
  vehicle.entity = ent;
  g_entities[0].entityState.entityNum = 0;
  // Says that the player is not riding; 0 would name entity 0 as the vehicle.
  Ps()->vehicleEnt = NoEntityNumber;

  EXPECT_EQ(Run("rideplain"), 1u);
  EXPECT_EQ(Run("ride"), 0u);
  EXPECT_EQ(Ps()->vehicleEnt, 62);
  EXPECT_EQ(Ps()->vehicleTargetEnt, NoEntityNumber);
  // Getting on copies the vehicle's origin and velocity into the rider's player state and makes
  // the rider the owner.
  EXPECT_EQ(Ps()->vehicleOrigin[0], 10.0f);
  EXPECT_EQ(Ps()->vehicleMove[1], 4.0f);
  EXPECT_EQ(EntHandle_Get(&ent->ownerHandle), &g_entities[0]);
  // While ridden, the vehicle's velocity is the rider's copy.
  EXPECT_EQ(Run("velocity", 62), 0u);
  EXPECT_EQ(Result(), "vector (0, 4, 0)");
  // A value other than the expected 0, so the check below proves that the call wrote the word.
  Ps()->splineNode = 7;
  EXPECT_EQ(Run("ridercontrol", 62), 0u);
  // The second argument was 0x12345; its low 16 bits, 0x2345, are what is kept.
  EXPECT_EQ(Ps()->splineIndex, 0x2345);
  EXPECT_EQ(Ps()->splineNode, 0);
  EXPECT_EQ(Run("ridercontrol", 61), 1u);  // not a vehicle

  // Solidity is the vehicle's clip-mask bit; anything else leaves the mask alone.
  ent->moveClipMask = 0x800211u;
  EXPECT_EQ(Run("solidoff", 62), 0u);
  EXPECT_EQ(ent->moveClipMask, 0x810211u);
  // More than one argument is refused, and so is a plain entity; the mask has to stay as it was.
  EXPECT_EQ(Run("solidtwice", 62), 1u);
  EXPECT_EQ(Run("solidon", 61), 1u);  // not a vehicle
  EXPECT_EQ(ent->moveClipMask, 0x810211u);
  EXPECT_EQ(Run("solidon", 62), 0u);
  EXPECT_EQ(ent->moveClipMask, 0x800211u);
  EXPECT_EQ(Run("solidoff", 62), 0u);
  // Without an argument the call means solid, so the mask is switched off first to make the change
  // visible.
  EXPECT_EQ(Run("solid", 62), 0u);
  EXPECT_EQ(ent->moveClipMask, 0x800211u);

  // Moves the rider's copy, as driving would. Getting off must write it back, so the vehicle ends
  // at 30 and not at its old 10.
  Ps()->vehicleOrigin[0] = 30.0f;
  EXPECT_EQ(Run("leave"), 0u);
  EXPECT_EQ(Ps()->vehicleEnt, NoEntityNumber);
  EXPECT_EQ(vehicle.origin[0], 30.0f);
  EXPECT_EQ(vehicle.tiltRollRate, 0.5f);
  EXPECT_EQ(EntHandle_Get(&ent->ownerHandle), nullptr);
  // The vehicle is due to think at the current level time.
  EXPECT_EQ(ent->nextThinkTime, 3000);
  EXPECT_EQ(Run("velocity", 62), 1u);  // no rider any more
  EXPECT_EQ(Run("ridercontrol", 62), 1u);
  // A later ride starts from an empty record: the earlier rider control does not carry over.
  Ps()->vehicleTurretAngles[0] = 12.0f;
  // Leftovers in the rider's record that the next ride has to clear, while the origin is copied
  // from the vehicle again.
  Ps()->splineValues[2] = 3.0f;
  EXPECT_EQ(Run("ride"), 0u);
  EXPECT_EQ(Ps()->splineIndex, 0);
  EXPECT_EQ(Ps()->splineValues[2], 0.0f);
  EXPECT_EQ(Ps()->vehicleTurretAngles[0], 0.0f);
  EXPECT_EQ(Ps()->vehicleOrigin[0], 30.0f);
  EXPECT_EQ(Run("leave"), 0u);
  // Drops the pointer to the vehicle record from the shared entity slot.
  ent->vehicleInstance = nullptr;
}

TEST_F(PlayerEntityMethods, AHelicopterOwnerWatchesThroughAnotherEntity) {
  gentity* heli = &g_entities[63];
  *heli = gentity{};
  heli->isLive = 1;
  heli->entityState.entityNum = 63;
  heli->entityState.kind = ET_HELICOPTER;
  g_entities[0].entityState.kind = ET_PLAYER;
  g_entities[7].isLive = 1;
  // The watched entity starts as one that clients do not receive, so the change on success can be
  // seen.
  g_entities[7].world.serverFlags = LINKF_NEVER_SENT;
  Ps()->vehicleTargetEnt = NoEntityNumber;
  // Without an owner, and with an owner that is no player, nothing is set.
  EXPECT_EQ(Run("heliview", 63), 1u);
  g_entities[61].entityState.entityNum = 61;
  // Gives the helicopter an owner that is a valid entity but not a player, the second way to be
  // refused.
  EntHandle_Set(&heli->ownerHandle, &g_entities[61]);
  EXPECT_EQ(Run("heliview", 63), 1u);
  EXPECT_EQ(Run("heliunview", 63), 1u);
  // The refused calls left the entity's sending flag alone.
  EXPECT_EQ(g_entities[7].world.serverFlags, LINKF_NEVER_SENT);

  // The owner is now player 0, whose state receives the watched entity's number.
  EntHandle_Set(&heli->ownerHandle, &g_entities[0]);
  EXPECT_EQ(Run("heliview", 63), 0u);
  EXPECT_EQ(Ps()->vehicleTargetEnt, 7);
  EXPECT_EQ(g_entities[7].world.serverFlags, 0);  // sent to clients now
  EXPECT_EQ(Run("heliunview", 63), 0u);
  EXPECT_EQ(Ps()->vehicleTargetEnt, NoEntityNumber);
  // Only helicopters.
  heli->entityState.kind = ET_VEHICLE;
  EXPECT_EQ(Run("heliview", 63), 1u);
  EXPECT_EQ(Ps()->vehicleTargetEnt, NoEntityNumber);
  EntHandle_Set(&heli->ownerHandle, nullptr);
}

TEST_F(PlayerEntityMethods, AScriptedDeathAnimationSetsTheDeathConditions) {
  // The animation data is reached through this context, which has to be set before the client's
  // record is asked for and lives until the end of the test.
  auto context = std::make_unique<BgContext>();
  BG_SetContext(context.get());
  // Reads the file that AddZoneContent put into the zone; the names "head" and "left_foot" are
  // matched against it.
  G_LoadHitLocationTable();
  ClientAnimInfo* ci = BG_GetClientAnimInfo(0);
  ASSERT_NE(ci, nullptr);
  // Without a death animation in the script, nothing is chosen; the conditions are set.
  EXPECT_EQ(Run("deathhead"), 0u);
  // -1 says that no animation was chosen, which is not an error.
  EXPECT_EQ(Result(), "int -1");
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_HITLOCATION), 1);
  EXPECT_EQ(Run("deathfoot"), 0u);
  // The second call moves the condition from the head's value 1 to 3, so it is set anew by each
  // successful call.
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_HITLOCATION), 3);
  // Unknown names are refused before anything is set.
  EXPECT_EQ(Run("deathbadloc"), 1u);
  EXPECT_EQ(Run("deathbadmod"), 1u);
  EXPECT_EQ(BG_GetConditionValue(ci, ANIM_COND_HITLOCATION), 3);
  EXPECT_EQ(Run("deathhead", 61), 1u);  // not a player
  // The table and the context are global and are taken down here, before the local context is
  // destroyed.
  G_FreeHitLocationTable();
  BG_SetContext(nullptr);
}

TEST_F(PlayerEntityMethods, ImpulseMessagesGoToEveryClientWithTheirBounds) {
  g_entities[0].entityState.kind = ET_PLAYER;
  EXPECT_EQ(Run("impulse"), 0u);
  for (int32_t client = 0; client < 2; ++client) {
    SCOPED_TRACE(client);
    const ServerClient& c = svs.clients[client];
    // Stops here if nothing was queued, since the check below reads slot 1 of the command ring.
    ASSERT_EQ(c.serverCmdSeq, 1);
    const auto* bytes = reinterpret_cast<const uint8_t*>(c.serverCmds[1].text);
    const uint8_t expected[] = {90, 0, 5, 0, 50, 0, 128, 250, 0};
    // Compared byte by byte over the full length, because the message holds zero bytes and a text
    // comparison would end at the first of them.
    EXPECT_EQ(std::vector<uint8_t>(bytes, bytes + sizeof(expected)),
              std::vector<uint8_t>(expected, expected + sizeof(expected)));
  }
  // Takes the commands from both queues, after which the sequence equals the acknowledged number.
  // The later checks use that equality to show that nothing new was queued.
  Commands(0);
  Commands(1);
  // A time of 66 and a strength of 1.5 are out of range and raise errors, unlike the cases after
  // them, which succeed and send nothing.
  EXPECT_EQ(Run("impulselong"), 1u);
  EXPECT_EQ(Run("impulsestrong"), 1u);
  g_entities[61].entityState.kind = ET_MISSILE;  // a type without impulses
  EXPECT_EQ(Run("impulse", 61), 0u);
  EXPECT_EQ(svs.clients[0].serverCmdSeq, svs.clients[0].serverCmdAcked);
  // Numbers above 255 do not fit the message's entity byte.
  g_entities[300] = gentity{};
  g_entities[300].isLive = 1;
  g_entities[300].entityState.kind = ET_PLAYER;
  EXPECT_EQ(Run("impulse", 300), 0u);
  EXPECT_EQ(svs.clients[0].serverCmdSeq, svs.clients[0].serverCmdAcked);
}

TEST_F(PlayerEntityMethods, SoundsAndDialogRefuseUnknownNames) {
  // The team is valid here and the alias is unknown; in the next call the team is wrong as well.
  EXPECT_EQ(Run("soundteam"), 1u);
  EXPECT_EQ(Run("soundbadteam"), 1u);
  // The name "null" is accepted although it is no sound.
  EXPECT_EQ(Run("dialognull"), 0u);
  EXPECT_EQ(Run("dialogunknown"), 1u);
  EXPECT_EQ(Run("dialogunknown", 18), 1u);  // a bot-brain agent is checked like a player
  AIState* ai = Agent_GetAIStateBySlot(0);
  ASSERT_NE(ai, nullptr);
  // Any agent mark other than 0 here makes the agent one without the bot brain, and the same call
  // that failed above passes without a lookup.
  ai->agentAIMark = 1;
  EXPECT_EQ(Run("dialogunknown", 18), 0u);  // an agent without the bot brain: nothing
  // The AI state is shared between tests, so the mark is put back.
  ai->agentAIMark = 0;
}

}  // namespace
