// Player perk methods through the interpreter against a small perk table: the perk's bit and
// its slot, the copy kept with the client or agent, and the refusals that change nothing.
#include "player_weapon_fixture.h"

#include "ai/bots/agent_life.h"
#include "ai/nav/ai_services.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/builtins/gscr_tables.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_perks.h"
#include "game/world/g_history_state.h"
#include "net/delta_player.h"
#include "net/msg.h"

namespace {

using playermethods::MethodCall;

constexpr uint32_t kSet = 0x829B, kHas = 0x829C, kUnset = 0x829E, kClear = 0x829D, kSetActionSlot = 0x82FC;

std::string S(const char* text) { return std::string("83 \"") + text + "\""; }
std::string I(int32_t n) { return "159 " + std::to_string(n); }

class PlayerPerks : public playermethods::PlayerMethodFixture {
 protected:
  std::string PerkTable() override {
    return "11,specialty_fastreload,,,,perk1\n"
           "12,specialty_marathon,,,,perk2\n"
           "13,specialty_tablecustom,,,,perk3\n"  // in the table, not among the perk names
           "14,specialty_quieter,,,,\n"           // no slot name
           "15,specialty_rof,,,,sidearm\n"        // a slot name that is no slot
           "16,specialty_bulletaccuracy,,,,perk1\n"
           ",specialty_holdbreath,,,,perk4\n"  // no value
           "17,specialty_lastslot,,,,PROFICIENCY\n";  // the ninth slot, named in capitals
  }

  // An agent's allocation reads the bots' difficulty table.
  void AddZoneContent(FFWZone* zone) override {
    FFWStringTable table;
    std::string error;
    ASSERT_TRUE(FFW_ParseCsv("reactionTime,200,200,200,200\nyawSpeed,20,20,20,20\n", "mp/botDifficultyTable.csv",
                             &table, &error))
        << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
  }

  std::vector<MethodCall> Calls() override {
    return {
        {"set_fastreload", kSet, {S("specialty_fastreload"), I(1), I(1)}},
        {"set_fastreload_upper", kSet, {S("SPECIALTY_FASTRELOAD"), I(1), I(0)}},
        {"set_marathon_slot", kSet, {S("specialty_marathon"), I(0), I(1)}},
        {"set_custom_slot", kSet, {S("specialty_tablecustom"), I(0), I(1)}},
        {"set_custom_bit", kSet, {S("specialty_tablecustom"), I(1), I(1)}},
        {"set_quieter", kSet, {S("specialty_quieter"), I(1), I(0)}},
        {"set_rof_slot", kSet, {S("specialty_rof"), I(1), I(1)}},
        {"set_rof_bit", kSet, {S("specialty_rof"), I(1), I(0)}},
        {"set_rof_slot_only", kSet, {S("specialty_rof"), I(0), I(1)}},
        {"set_lastslot", kSet, {S("specialty_lastslot"), I(0), I(1)}},
        {"has_lastslot", kHas, {S("specialty_lastslot"), I(0)}},
        {"set_holdbreath", kSet, {S("specialty_holdbreath"), I(1), I(1)}},
        {"set_missing", kSet, {S("specialty_nowhere"), I(1), I(1)}},
        {"set_two_args", kSet, {S("specialty_fastreload"), I(1)}},
        {"set_accuracy_slot", kSet, {S("specialty_bulletaccuracy"), I(0), I(1)}},
        {"has_fastreload_bit", kHas, {S("specialty_fastreload"), I(1)}},
        {"has_fastreload_slot", kHas, {S("specialty_fastreload"), I(0)}},
        {"has_custom_bit", kHas, {S("specialty_tablecustom"), I(1)}},
        {"has_custom_slot", kHas, {S("specialty_tablecustom"), I(0)}},
        {"has_rof_slot", kHas, {S("specialty_rof"), I(0)}},
        {"has_missing_slot", kHas, {S("specialty_nowhere"), I(0)}},
        {"has_one_arg", kHas, {S("specialty_fastreload")}},
        {"unset_fastreload", kUnset, {S("specialty_fastreload"), I(1)}},
        {"unset_fastreload_slot", kUnset, {S("specialty_fastreload"), I(0)}},
        {"unset_custom_bit", kUnset, {S("specialty_tablecustom"), I(1)}},
        {"clear", kClear, {}},
        {"slot4_nightvision", kSetActionSlot, {I(4), S("nightvision")}},
    };
  }

  int32_t* Slots(PlayerState* ps = &Player()) { return ps->perkSlots; }
  static bool Bit(const uint32_t* words, int32_t perk) { return (words[perk >> 5] >> (perk & 31)) & 1u; }
};

TEST_F(PlayerPerks, SettingPutsTheBitTheCopyAndTheSlot) {
  const int32_t fastReload = BG_PerkIndexForName("specialty_fastreload");
  EXPECT_EQ(Run("set_fastreload"), 0u);
  EXPECT_TRUE(Bit(Player().perks, fastReload));
  EXPECT_TRUE(Bit(g_clients[0].session.netInfo.perksCopy, fastReload));
  EXPECT_EQ(Slots()[0], 11);
  EXPECT_EQ(Call("has_fastreload_bit"), "int 1");
  EXPECT_EQ(Call("has_fastreload_slot"), "int 1");
  EXPECT_EQ(Run("set_marathon_slot"), 0u);
  EXPECT_EQ(Slots()[1], 12);
  EXPECT_FALSE(Bit(Player().perks, BG_PerkIndexForName("specialty_marathon")));
}

TEST_F(PlayerPerks, PerkNamesIgnoreCase) {
  EXPECT_EQ(Run("set_fastreload_upper"), 0u);  // the table lookup follows the string-table rules
  EXPECT_TRUE(Bit(Player().perks, BG_PerkIndexForName("specialty_fastreload")));
}

TEST_F(PlayerPerks, ATablePerkWithoutANumberTakesOnlyItsSlot) {
  EXPECT_EQ(Run("set_custom_slot"), 0u);
  EXPECT_EQ(Slots()[2], 13);
  EXPECT_EQ(Call("has_custom_slot"), "int 1");
  EXPECT_EQ(Call("has_custom_bit"), "error");
  const PlayerState before = Player();
  Slots()[2] = 0;
  EXPECT_EQ(Call("set_custom_bit"), "error");
  EXPECT_EQ(Slots()[2], 0);  // the failing bit stops the method before the slot is written
  EXPECT_EQ(std::memcmp(before.perks, Player().perks, sizeof(before.perks)), 0);
}

// The slot names are matched ignoring case; the ninth slot is the last that can hold a perk.
TEST_F(PlayerPerks, TheLastSlotHoldsItsPerk) {
  EXPECT_EQ(Call("has_lastslot"), "int 0");
  EXPECT_NE(Call("set_lastslot"), "error");
  EXPECT_EQ(Slots()[8], 17);
  EXPECT_EQ(Call("has_lastslot"), "int 1");
}

TEST_F(PlayerPerks, RefusalsChangeNothing) {
  struct Case {
    const char* call;
    bool error;
  } cases[] = {
      {"set_quieter", true},    // an empty slot column
      {"set_rof_slot", true},   // an unknown slot, when the slot is set
      {"set_rof_slot_only", true},  // the same without the bit
      {"set_holdbreath", true}, // an empty value column
      {"set_missing", true},    // not in the table
      {"set_two_args", true},
      {"has_one_arg", true},
      {"has_missing_slot", true},
      {"has_rof_slot", false},  // an unknown slot holds nothing
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.call);
    const std::string result = Call(c.call);
    EXPECT_EQ(result == "error", c.error) << result;
    EXPECT_EQ(Player().perks[0] | Player().perks[1], 0u);
    for (int32_t s = 0; s < 9; ++s) EXPECT_EQ(Slots()[s], 0);
  }
  // With the slot left alone an unknown slot name does not matter.
  EXPECT_EQ(Run("set_rof_bit"), 0u);
  EXPECT_TRUE(Bit(Player().perks, BG_PerkIndexForName("specialty_rof")));
}

TEST_F(PlayerPerks, UnsettingLeavesASlotThatHoldsAnotherPerk) {
  ASSERT_EQ(Run("set_fastreload"), 0u);
  ASSERT_EQ(Run("set_accuracy_slot"), 0u);  // the same slot, another value
  EXPECT_EQ(Slots()[0], 16);
  EXPECT_EQ(Run("unset_fastreload"), 0u);
  EXPECT_EQ(Slots()[0], 16);
  EXPECT_EQ(Player().perks[0] | Player().perks[1], 0u);
  EXPECT_EQ(g_clients[0].session.netInfo.perksCopy[0], 0u);
  ASSERT_EQ(Run("set_fastreload"), 0u);
  EXPECT_EQ(Run("unset_fastreload_slot"), 0u);
  EXPECT_EQ(Slots()[0], 0);
  EXPECT_EQ(Call("has_fastreload_bit"), "int 1");  // the bit was not asked for
  EXPECT_EQ(Call("unset_custom_bit"), "error");
}

TEST_F(PlayerPerks, ClearingEmptiesBitsSlotsAndTheCopy) {
  ASSERT_EQ(Run("set_fastreload") + Run("set_marathon_slot"), 0u);
  EXPECT_EQ(Run("clear"), 0u);
  EXPECT_EQ(Player().perks[0] | Player().perks[1], 0u);
  for (int32_t s = 0; s < 9; ++s) EXPECT_EQ(Slots()[s], 0);
  EXPECT_EQ(g_clients[0].session.netInfo.perksCopy[0] | g_clients[0].session.netInfo.perksCopy[1], 0u);
}

// What the server puts into a snapshot is the player state as the game left it; the client
// reads it back from the delta against nothing.
PlayerState Snapshotted(const PlayerState& ps) {
  std::vector<uint8_t> buffer(32768);
  NetMsg msg;
  Msg_Init(&msg, buffer.data(), static_cast<int32_t>(buffer.size()));
  DeltaWriteContext context{};
  Msg_WritePlayerStateDelta(&context, &msg, 1000, nullptr, &ps);
  EXPECT_FALSE(msg.overflowed);
  NetMsg reader{};
  Msg_InitReadOnly(&reader, buffer.data(), msg.curSize);
  Msg_ResetReadPosition(&reader);
  PlayerState received{};
  Msg_ReadPlayerStateDelta(&reader, 1000, nullptr, &received, true, nullptr);
  EXPECT_FALSE(reader.overflowed);
  return received;
}

TEST_F(PlayerPerks, PerkAndActionSlotsReachTheClientsSnapshot) {
  ASSERT_EQ(Run("set_fastreload") + Run("set_marathon_slot") + Run("slot4_nightvision"), 0u);
  const PlayerState received = Snapshotted(Player());
  EXPECT_EQ(received.perkSlots[0], 11);
  EXPECT_EQ(received.perkSlots[1], 12);
  EXPECT_EQ(received.actionSlotType[3], 3);
  EXPECT_EQ(received.perks[0], Player().perks[0]);
  EXPECT_EQ(std::memcmp(received.perkSlots, Player().perkSlots, sizeof(received.perkSlots)), 0);
  // An emptied slot reaches the client as well.
  ASSERT_EQ(Run("clear"), 0u);
  EXPECT_EQ(Snapshotted(Player()).perkSlots[0], 0);
}

// The history state a host migration carries holds the whole client and agent records: the
// slots come back on the new host with the rest of the player state.
TEST_F(PlayerPerks, SlotsComeBackFromAHistoryState) {
  ASSERT_EQ(Run("set_fastreload") + Run("slot4_nightvision"), 0u);
  g_clients[0].session.connectState = 2;
  for (Agent& a : g_agents) a.state.entityNumber = NoEntityNumber;  // no agent in this level
  std::vector<uint8_t> buffer(1 << 22);
  MemFile out;
  MemFile_InitForWriting(&out, buffer.size(), buffer.data(), true, false);
  G_WriteHistoryState(&out);
  MemFile_StartSegment(&out, -1);
  ASSERT_FALSE(out.error);
  const std::vector<uint8_t> block(buffer.begin(), buffer.begin() + static_cast<std::ptrdiff_t>(out.size));
  // The new host's clients start empty; the block fills them.
  G_ReleaseClientSaveFields(&g_clients[0]);
  std::memset(static_cast<void*>(&g_clients[0]), 0, sizeof(GameClient));
  g_clients[0].playerState.entityNumber = 0;

  MemFile in;
  const bool unwound = QzTest_Unwound([&] {
    MemFile_InitForReading(&in, block.size(), block.data(), false);
    MemFile_BeginSegmentRead(&in, 0);
    SV_LoadHistoryState(&in, 0);
    MemFile_BeginSegmentRead(&in, -1);
  });
  ASSERT_FALSE(unwound) << Com_GetErrorMessage();
  EXPECT_EQ(Slots()[0], 11);
  EXPECT_EQ(Player().actionSlotType[3], 3);
  EXPECT_EQ(Call("has_fastreload_slot"), "int 1");
}

// A spawn count is no life: a slot keeps its perk when the count moves, and the next agent
// allocated on a slot starts without the last one's perks, though it starts with the same
// spawn count.
TEST_F(PlayerPerks, SlotsGoWithTheRecordNotWithTheSpawnCount) {
  ASSERT_EQ(Run("set_fastreload") + Run("set_fastreload", kAgentEntity), 0u);
  PS_SetWord(&Player(), PS_SPAWN_COUNT_OFFSET, PS_Word(&Player(), PS_SPAWN_COUNT_OFFSET) + 1);
  EXPECT_EQ(Call("has_fastreload_slot"), "int 1");
  ASSERT_EQ(Call("has_fastreload_slot", kAgentEntity), "int 1");
  const int32_t agentSpawnCount = PS_Word(&g_agents[0].ps, PS_SPAWN_COUNT_OFFSET);
  for (AgentSlot& slot : g_agentSlots) slot = {NoEntityNumber, nullptr, {}};  // the agent has gone
  level.agents = g_agents;
  level.maxAgents = 1;
  gentity* next = Agent_Alloc();
  ASSERT_EQ(next, &g_entities[kAgentEntity]);
  ASSERT_EQ(PS_Word(&g_agents[0].ps, PS_SPAWN_COUNT_OFFSET), agentSpawnCount);
  EXPECT_EQ(Call("has_fastreload_slot", kAgentEntity), "int 0");
  Sentient_Free(next->sentientRec);
}

TEST_F(PlayerPerks, AgentsKeepTheirOwnCopyAndSlots) {
  EXPECT_EQ(Run("set_fastreload", kAgentEntity), 0u);
  const int32_t fastReload = BG_PerkIndexForName("specialty_fastreload");
  EXPECT_TRUE(Bit(g_agents[0].ps.perks, fastReload));
  EXPECT_TRUE(Bit(g_agents[0].state.perks, fastReload));
  EXPECT_EQ(Slots(&g_agents[0].ps)[0], 11);
  EXPECT_EQ(Slots()[0], 0);
  EXPECT_EQ(Call("has_fastreload_slot"), "int 0");
  EXPECT_EQ(Run("clear", kAgentEntity), 0u);
  EXPECT_EQ(g_agents[0].state.perks[0], 0u);
  EXPECT_EQ(Call("clear", G_EntityNumber(G_Spawn())), "error");
}

}  // namespace
