// Level functions that talk to clients: the per-player senders refuse entities without a
// client slot, the kick checks its text and slot, and per-xuid values are limited to 16 bits.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "core/info_string.h"
#include "dedicated/ds_slots.h"
#include "game_builtins/script_call_fixture.h"
#include "net/msg.h"
#include "server/sv_local.h"
#include "server/sv_stats.h"

namespace {

std::string Calls(std::initializer_list<std::pair<std::vector<std::string>, uint32_t>> calls) {
  std::string text = "  50\n";
  for (const auto& [args, id] : calls) {
    for (auto a = args.rbegin(); a != args.rend(); ++a) text += "  " + *a + "\n";
    text += "  " + std::to_string(26 + args.size()) + " " + std::to_string(id) + "\n  105\n";
  }
  return text + "  52\n";
}

class MessageBuiltins : public ScriptCallFixture {
 protected:
  std::string Script() const override {
    std::ostringstream s;
    // Self is the entity the function runs on.
    s << "function toself\n" << Calls({{{"65", "83 \"hello\""}, 0x14E}});
    s << "function textself\n" << Calls({{{"65", "83 \"hello\""}, 0x165}});
    s << "function xuidself\n" << Calls({{{"65", "152 1", "159 5"}, 0x169}});
    s << "function xuidhigh\n" << Calls({{{"65", "159 0", "128 40000"}, 0x169}});
    s << "function xuidlow\n" << Calls({{{"65", "159 0", "128 -40000"}, 0x169}});
    s << "function everyone\n"
      << Calls({{{"83 \"hi\""}, 0x14D}, {{"83 \"f\""}, 0x185}, {{"83 \"g\""}, 0x186}, {{"83 \"t\""}, 0x259},
                {{"83 \"t\""}, 0x25A}, {{}, 0x25B}, {{"83 \"e\""}, 0x164}, {{}, 0x164}});
    s << "function kickbadtext\n" << Calls({{{"159 1", "83 \"EXE_GOODBYE\""}, 0x132}});
    s << "function kickbadslot\n" << Calls({{{"159 18"}, 0x132}});
    s << "function kickthree\n" << Calls({{{"159 1", "83 \"EXE_PLAYERKICKED\"", "159 1"}, 0x132}});
    s << "function kickinactive\n" << Calls({{{"159 1", "83 \"exe_playerkicked_cheat\""}, 0x132}});
    return s.str();
  }
};

TEST_F(MessageBuiltins, PerPlayerSendersNeedAClientSlot) {
  g_entities[0].isLive = 1;
  EXPECT_EQ(RunOnEntity(0, "toself"), 0u);
  EXPECT_EQ(RunOnEntity(0, "textself"), 0u);
  gentity* thing = G_Spawn();
  for (const char* f : {"toself", "textself", "xuidself"}) EXPECT_EQ(RunOnEntity(G_EntityNumber(thing), f), 1u) << f;
  EXPECT_EQ(RunOnEntity(0, "xuidself"), 1u);  // a negative index
  EXPECT_EQ(RunOnLevel("everyone"), 0u);
}

// A per-xuid value is limited to 16 bits: past either end it keeps that end.
TEST_F(MessageBuiltins, XuidValuesAreLimitedToSixteenBits) {
  const int32_t savedCount = svs.clientCount;
  svs.clientCount = 1;
  svs.clients[0].state = CS_ACTIVE;
  Info_SetValue(svs.clients[0].userinfo, "xuid", "4242");
  g_entities[0].isLive = 1;
  SV_ClearXuidValues();
  DSGame_SetHostClientNum(0);
  auto stored = [] {
    uint8_t buffer[64];
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    SV_WriteXuidValues(&svs.clients[0], &msg);
    EXPECT_EQ(msg.curSize, 12);  // one entry
    return static_cast<int16_t>(buffer[10] | buffer[11] << 8);
  };
  EXPECT_EQ(RunOnEntity(0, "xuidhigh"), 0u);
  EXPECT_EQ(stored(), 32767);
  EXPECT_EQ(RunOnEntity(0, "xuidlow"), 0u);
  EXPECT_EQ(stored(), -32768);
  DSGame_SetHostClientNum(-1);
  SV_ClearXuidValues();
  svs.clients[0] = {};
  svs.clientCount = savedCount;
}

TEST_F(MessageBuiltins, KicksCheckTheirTextAndSlotBeforeTheServerIsAsked) {
  EXPECT_EQ(RunOnLevel("kickbadtext"), 1u);
  EXPECT_EQ(RunOnLevel("kickbadslot"), 1u);
  EXPECT_EQ(RunOnLevel("kickthree"), 1u);
  // A good request for a server that does not run is only reported on the console.
  EXPECT_EQ(RunOnLevel("kickinactive"), 0u);
}

}  // namespace
