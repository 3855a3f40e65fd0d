// Player methods that set networked values of one player: omnvars by type and scope, the damage
// kick and blend words, the location-selection word and the streamed level entries.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "collision/cm_map.h"
#include "core/omnvars.h"
#include "game/builtins/gscr_player_omnvars.h"
#include "game/players/p_player_words.h"
#include "game/world/g_configstrings.h"
#include "player_method_fixture.h"

namespace {

using namespace pmt;

// Backing store for the client-scope omnvars, with CLIENT_OMNVAR_WORDS words for each client.
// SetUp lends it to level and TearDown takes it back, so the pointer in level is good only while a
// test runs.
uint32_t g_clientOmnvars[GAME_CLIENT_COUNT * CLIENT_OMNVAR_WORDS];

// Runs script methods by case name on an entity, client 0 unless a number is given, and then reads
// the stored words straight from game memory. Run yields 0 for an accepted call and 1 for a
// refused one.
class PlayerOmnvars : public PlayerMethodFixture {
 protected:
  std::vector<Case> Cases() override {
    // Each case is a name for Run, the method number and the script arguments. A refused case
    // often differs from an accepted one by a single argument, so the refusal can be pinned to
    // that argument.
    return {
        {"flagon", 0x82F1, {Str("ui_flag"), Int(7)}},
        {"rangedin", 0x82F1, {Str("ui_ranged"), Int(8)}},
        {"rangedlow", 0x82F1, {Str("ui_ranged"), Int(4)}},
        {"rangedhigh", 0x82F1, {Str("ui_ranged"), Int(11)}},
        {"timeok", 0x82F1, {Str("ui_time"), Int(1500)}},
        {"timenegative", 0x82F1, {Str("ui_time"), Int(-1)}},
        {"packed", 0x82F1, {Str("ui_packed"), Flt(2.5f)}},
        {"unknown", 0x82F1, {Str("ui_nothere"), Int(1)}},
        {"blur", 0x82CD, {Flt(0.75f), Flt(1.25f)}},
        {"blurnegative", 0x82CD, {Flt(0.75f), Flt(-1.0f)}},
        {"kick", 0x82FD, {Flt(0.5f)}},
        {"kicknegative", 0x82FD, {Flt(-2.0f)}},
        {"getkick", 0x82FE, {}},
        {"blendfull", 0x82FA, {}},
        {"blendfullargs", 0x82FA, {Int(1)}},
        {"blendindex", 0x82F9, {Int(63)}},
        {"blendindexzero", 0x82F9, {Int(0)}},
        {"blendindextwo", 0x82F9, {Int(5), Int(6)}},
        {"blendfraction", 0x82FB, {Flt(0.25f)}},
        {"blendfractionhigh", 0x82FB, {Flt(1.5f)}},
        {"select", 0x830E, {Str("map_sel"), Int(1)}},
        {"selectsized", 0x830E, {Str("map_sel"), Int(0), Flt(5000.0f)}},
        {"selecthalf", 0x830E, {Str("map_sel"), Int(0), Flt(500.0f)}},
        {"selectzero", 0x830E, {Str("map_sel"), Int(0), Flt(0.0f)}},
        {"selectunknown", 0x830E, {Str("other_sel"), Int(0)}},
        {"endselect", 0x830F, {}},
        {"request", 0x82F4, {Str("entry_a")}},
        {"fraction", 0x82F5, {Int(0)}},
        {"fractionnoarg", 0x82F5, {}},
    };
  }
  void AddZoneContent(FFWZone* zone) override {
    FFWStringTable table;
    std::string error;
    // The letter in the fifth column picks the value type. The last two numbers of a ranged row
    // are its inclusive bounds: ui_ranged takes 5 to 10, so 4 and 11 are refused.
    const char* rows =
        "ui_flag,,,c,b,0\n"
        "ui_ranged,,,c,i,6,5,10\n"
        "ui_time,,,c,t,0\n"
        "ui_packed,,1,c,f,0\n"
        "blur_target,,1,c,f,0\n"
        "blur_duration_ms,,1,c,i,0,100,20000\n"
        "ui_global,,,g,i,0\n";
    ASSERT_TRUE(FFW_ParseCsv(rows, "mp/omnvars.csv", &table, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
  }
  void SetUp() override {
    PlayerMethodFixture::SetUp();
    // The definitions come from the table added in AddZoneContent, so this has to follow the base
    // SetUp.
    Omnvar_LoadDefinitions();
    std::memset(g_clientOmnvars, 0, sizeof(g_clientOmnvars));
    level.clientOmnvars = g_clientOmnvars;
    level.clients = g_clients;
    level.maxClients = 2;
    // A successful set stamps its entry with this time, which is the 5000 the tests expect.
    level.time = 5000;
    // Index 1 in the selection family becomes the low bits of the location-selection word. The
    // name other_sel is not registered, which is why selectunknown fails.
    SV_SetConfigstring(CS_FAMILY_SEL + 1, "map_sel");
    std::memset(&g_agents[0], 0, sizeof(Agent));
    // The agent record is what makes entity 18 an agent to the methods; TearDown detaches it
    // again.
    g_entities[18].agentRec = &g_agents[0];
  }
  void TearDown() override {
    g_entities[18].agentRec = nullptr;
    level.clientOmnvars = nullptr;
    level.clients = nullptr;
    PlayerMethodFixture::TearDown();
  }
  // Finds where a value lives for one player. The caller passes both the client number and the
  // player state, because the omnvar's definition decides which of them holds the entry.
  static OmnvarEntry* Slot(const char* name, int32_t client, PlayerState* ps) {
    return Omnvar_GetValueSlot(Omnvar_FindIndex(name), client, ps);
  }
  static PlayerState* Ps(int32_t client = 0) { return &g_clients[client].playerState; }
};

TEST_F(PlayerOmnvars, ValuesAreCheckedAndStoredByTypeWithTheirSetTime) {
  EXPECT_EQ(Run("flagon"), 0u);
  EXPECT_EQ(Slot("ui_flag", 0, Ps())->value.enabled, 1);
  EXPECT_EQ(Slot("ui_flag", 0, Ps())->time, 5000);
  EXPECT_EQ(Run("rangedin"), 0u);
  // 8 less the lower bound of 5 is stored as 3.
  EXPECT_EQ(Slot("ui_ranged", 0, Ps())->value.integer, 3);  // stored above its base
  // A refused value must leave the earlier one in place, so the slot still reads 3 after each
  // attempt.
  for (const char* refused : {"rangedlow", "rangedhigh"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(refused), 1u);
    EXPECT_EQ(Slot("ui_ranged", 0, Ps())->value.integer, 3);
  }
  EXPECT_EQ(Run("timeok"), 0u);
  EXPECT_EQ(Slot("ui_time", 0, Ps())->value.integer, 1500);
  EXPECT_EQ(Run("timenegative"), 1u);
  EXPECT_EQ(Slot("ui_time", 0, Ps())->value.integer, 1500);
  EXPECT_EQ(Run("packed"), 0u);
  EXPECT_FLOAT_EQ(Slot("ui_packed", 0, Ps())->value.value, 2.5f);
  EXPECT_EQ(Run("unknown"), 1u);
  // Another client's values are its own.
  EXPECT_EQ(Slot("ui_flag", 1, Ps(1))->value.enabled, 0);
}

TEST_F(PlayerOmnvars, AnAgentKeepsOnlyItsPlayerStateOmnvars) {
  EXPECT_EQ(Run("flagon", 18), 0u);  // a client omnvar: ignored, no error
  EXPECT_EQ(Run("packed", 18), 0u);
  EXPECT_FLOAT_EQ(Slot("ui_packed", 18, &g_agents[0].ps)->value.value, 2.5f);
  // The agent's value went to its own player state, so client 0 still reads zero.
  EXPECT_FLOAT_EQ(Slot("ui_packed", 0, Ps())->value.value, 0.0f);
  // A plain spawned entity has neither a client nor an agent record, so the method raises an error
  // instead of ignoring the call.
  gentity* other = G_Spawn();
  EXPECT_EQ(Run("packed", G_EntityNumber(other)), 1u);
}

TEST_F(PlayerOmnvars, BlurSetsTargetAndDurationFromItsBase) {
  EXPECT_EQ(Run("blur"), 0u);
  EXPECT_FLOAT_EQ(Slot("blur_target", 0, Ps())->value.value, 0.75f);
  // The script gives seconds: 1.25 becomes 1250 ms, kept as 1150 above the row's lower bound of
  // 100.
  EXPECT_EQ(Slot("blur_duration_ms", 0, Ps())->value.integer, 1250 - 100);
  EXPECT_EQ(Slot("blur_duration_ms", 0, Ps())->time, 5000);
  EXPECT_EQ(Run("blurnegative"), 1u);
  EXPECT_EQ(Slot("blur_duration_ms", 0, Ps())->value.integer, 1150);
}

TEST_F(PlayerOmnvars, DamageKickAndBlendWords) {
  EXPECT_EQ(Run("kick"), 0u);
  EXPECT_FLOAT_EQ(PS_Float(Ps(), PS_DAMAGE_KICK_SCALE_OFFSET), 0.5f);
  EXPECT_EQ(Run("getkick"), 0u);
  EXPECT_EQ(Result(), "float 0.5");
  EXPECT_EQ(Run("kicknegative"), 1u);
  EXPECT_FLOAT_EQ(PS_Float(Ps(), PS_DAMAGE_KICK_SCALE_OFFSET), 0.0f);  // refused, yet cleared
  EXPECT_EQ(Run("kick", 18), 0u);  // agents too
  EXPECT_FLOAT_EQ(PS_Float(&g_agents[0].ps, PS_DAMAGE_KICK_SCALE_OFFSET), 0.5f);

  EXPECT_EQ(Run("blendfullargs"), 1u);  // the values are set before the check
  // The call was refused for its extra argument, yet the word already holds 255.
  EXPECT_EQ(PS_Word(Ps(), PS_DAMAGE_BLEND_OFFSET), 255);
  EXPECT_EQ(Run("blendindex"), 0u);
  // The index must not be 0 and must come alone, and a fraction of 1.5 is too large.
  for (const char* refused : {"blendindexzero", "blendindextwo", "blendfractionhigh"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(refused), 1u);
  }
  EXPECT_EQ(Run("blendfraction"), 0u);
  EXPECT_EQ(Run("blendindex", 18), 1u);  // a client's only
}

TEST_F(PlayerOmnvars, LocationSelectionPacksMaterialSizeAndFlag) {
  EXPECT_EQ(Run("select"), 0u);
  // The low two bits hold the material index, the next five the size and bit 7 the flag from the
  // second argument. Without a size argument the size is 5.
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 1 | (5 << 2) | (1 << 7));
  EXPECT_EQ(Run("selectsized"), 0u);  // past the whole map: clamped
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 1 | (31 << 2));
  // Without a minimap the size is a share of 1000 units: 500 is half the map.
  EXPECT_EQ(Run("selecthalf"), 0u);
  // Size steps run to 31: 500 / 1000 * 31 is 15.5, and adding 0.5 before the floor gives 16.
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 1 | (16 << 2));
  level.minimapSet = 1;
  level.minimapExtents[1] = 2000.0f;
  EXPECT_EQ(Run("selecthalf"), 0u);  // a quarter of the script's minimap: floor(7.75 + 0.5)
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 1 | (8 << 2));
  // 5000 is also past the 2000-unit minimap, so the share is clamped to 1 and the size to 31.
  EXPECT_EQ(Run("selectsized"), 0u);
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 1 | (31 << 2));
  // TearDown here does not touch the minimap fields, so the test puts them back itself.
  level.minimapSet = 0;
  level.minimapExtents[1] = 0.0f;
  EXPECT_EQ(Run("selectzero"), 1u);
  EXPECT_EQ(Run("selectunknown"), 1u);
  // Both refusals leave the word from the last accepted selection.
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 1 | (31 << 2));
  EXPECT_EQ(Run("endselect"), 0u);
  EXPECT_EQ(PS_Word(Ps(), PS_LOCATION_SELECTION_OFFSET), 0);
}

TEST_F(PlayerOmnvars, StreamEntriesOfAMapWithoutAny) {
  EXPECT_EQ(Run("request"), 0u);
  // Asking for an entry the map lacks is no error and sends the client nothing.
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Run("fraction"), 0u);
  EXPECT_EQ(Result(), "float 0");
  EXPECT_EQ(Run("fractionnoarg"), 1u);
}

// A run is a stretch of neighbouring entries sharing the current entry's name, and bit 0 of both
// masks stands for its first entry. Pending outweighs ready: a ready entry gives 1, a pending one
// 0.5 or 0 as the cases show.
TEST(StreamEntryFraction, ReadyAndPendingBitsCountFromTheStartOfTheRun) {
  CollisionStreamEntry entries[6] = {};
  const uint32_t names[6] = {7, 9, 9, 9, 4, 9};
  // With current 3 the run covers entries 1 to 3. Entry 5 repeats the name 9 after the 4, so it
  // forms a run of its own.
  for (int32_t i = 0; i < 6; ++i) entries[i].name = names[i];
  const struct {
    int32_t index, current;
    uint32_t ready, pending;
    float expected;
  } cases[] = {
      {2, 3, 0x2, 0x0, 1.0f},   // bit 1: entry 2 is the run's second (run starts at 1)
      {2, 1, 0x0, 0x2, 0.5f},
      {3, 2, 0x2, 0x1, 0.0f},   // entry 3 is bit 2
      {1, 3, 0x1, 0x0, 1.0f},
      {0, 3, 0x1, 0x1, 0.0f},   // another run
      {5, 3, 0x1, 0x1, 0.0f},   // the same name after a gap: its bit lies past the run
      {5, 5, 0x1, 0x0, 1.0f},
      {6, 3, 0xF, 0xF, 0.0f},   // past the list
      {2, 6, 0xF, 0xF, 0.0f},   // current past the list
      {-1, 3, 0xF, 0xF, 0.0f},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.index) + " " + std::to_string(c.current));
    EXPECT_EQ(G_StreamEntryFraction(entries, 6, c.index, c.current, c.ready, c.pending), c.expected);
  }
}

}  // namespace
