// Bots and test clients enter through the connect path with the bot userinfo.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include <cstring>

#include "ai/bots/bot_clients.h"
#include "core/info_string.h"
#include "core/string_table.h"
#include "database/asset_link.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "dedicated/ds_slots.h"
#include "game/shared/bg_rules.h"
#include "live/live_session.h"
#include "server/sv_bots.h"
#include "server/sv_stream_sync.h"
#include "game/builtins/gscr_tables.h"
#include "script/scr_builtin.h"
#include "script/scr_fields.h"
#include "script/scr_vm_state.h"
#include "script/script_test_support.h"
#include "server_fixture.h"

namespace {

// The names table bots draw their names from, as the sample content's common zone holds it.
struct NamesTable {
  const char* rows[3][2] = {{"bot0", "Ace"}, {"bot1", "Blitz"}, {"bot2", "Cobalt"}};
  // Row by row, two cells each: row 1, column 1 is cell 3. table points at this array within the
  // same object, so a copied NamesTable would still refer to the cells of the original.
  StringTableCell cells[6];
  StringTable table{"mp/namesTable.csv", 2, 3, cells};
  NamesTable() {
    for (int32_t r = 0; r < 3; ++r)
      for (int32_t c = 0; c < 2; ++c) cells[r * 2 + c] = {rows[r][c], StringTable_HashText(rows[r][c]), 0};
  }
};

// Links a small names table as a real asset for each test. The pools are set up afresh every time,
// because an entry from an earlier test would lead to cells that were destroyed with its fixture.
class BotConnectTest : public ServerFixture {
 protected:
  void SetUp() override {
    ServerFixture::SetUp();
    DB_InitPools();
    DB_InitEntryPool();
    XAssetHeader loaded{&names_.table};
    // The asset database is changed only under its write lock.
    DB_LockWrite();
    DB_LinkXAssetEntry(ASSET_TYPE_STRINGTABLE, &loaded);
    DB_UnlockWrite();
    // Follows the link, so that names are looked up in this test's table.
    Bot_ResetNameTable();
    // No bot roster left by earlier tests of this process: bots take the zero parts.
    SV_StreamSync_ResetForTest();
  }
  NamesTable names_;
};

TEST_F(BotConnectTest, WithoutBotsTestClientsAreNamedByTheCounter) {
  // The counter is not assumed to start at a fixed value, so expectations are relative to it. With
  // a value of 5 the client is named tcBot5, has port 5 and guid bot5, and sends a qport of 6.
  const uint16_t first = SV_GetBotCounter();
  for (int32_t i = 0; i < 3; ++i) {
    int32_t n = SV_AddBot(0, false, 0, 0);
    ASSERT_GE(n, 0) << i;
    const ServerClient* c = SV_GetClient(n);
    const std::string expected = "tcBot" + std::to_string(first + i);
    EXPECT_STREQ(c->name, expected.c_str());
    EXPECT_EQ(c->botKind, CLIENT_TEST);
    EXPECT_EQ(c->state, CS_CONNECTED);
    EXPECT_EQ(c->channel.remoteAddress.kind, NA_BOT);
    EXPECT_EQ(c->channel.remoteAddress.port, first + i);
    EXPECT_STREQ(c->guid, ("bot" + std::to_string(first + i)).c_str());
    // Every connect check passes with the bot userinfo; the connect line adds the rest.
    struct Key {
      const char* key;
      std::string value;
    };
    // The checksum and the platform signature are written as signed decimals, so a value with its
    // top bit set appears negative: 0xFFFFFFFF would be "-1".
    const Key keys[] = {
        {"invited", "0"},
        {"cl_anonymous", "0"},
        {"color", "4"},
        {"snaps", "20"},
        {"rate", "5000"},
        {"xuid", ""},
        {"natType", "2"},
        {"protocol", std::to_string(SV_ProtocolVersion())},
        {"checksum", std::to_string(static_cast<int32_t>(svs.dataChecksum))},
        {"statver", "0 0"},
        {"platsig", std::to_string(static_cast<int32_t>(SV_PlatformSignature()))},
        {"name", expected},
        {"qport", std::to_string(first + i + 1)},
        {"ctzHead", "0"},
        {"ctzBody", "0"},
    };
    for (const Key& k : keys) EXPECT_EQ(Info_ValueForKey(c->userinfo, k.key), k.value) << k.key;
  }
  EXPECT_EQ(SV_GetBotCounter(), first + 3);
  // The game's connect callback ran once for each client.
  EXPECT_EQ(g_testGame.connects, 3);
}

TEST_F(BotConnectTest, WithBotsEachBotTakesAHostPlayerSlotTeamedByTheParityOfItsNumber) {
  // A private match is what switches bots on here, as the assertion below confirms.
  Dvar_DefineBool("xblive_privatematch", true, 0, "");
  ASSERT_TRUE(BG_BotsEnabled());
  // The slot registry is shared by the whole process, so it is cleared before the test and again
  // at its end.
  DSGame_ResetRegistry();
  int32_t numbers[2];
  for (int32_t& n : numbers) {
    n = SV_AddBot(0, false, 0, 0);
    ASSERT_GE(n, 0);
    const DSPlayerSlot* slot = DSGame_GetSlot(n);
    ASSERT_NE(slot, nullptr);
    EXPECT_EQ(DSGame_GetSlotState(n), DSPlayerSlotState_Registered) << n;
    // Client 0 goes to team 2, client 1 to team 1.
    EXPECT_EQ(slot->team, n & 1 ? 1 : 2) << n;
    EXPECT_EQ(slot->privateSlot, 2) << n;
    EXPECT_EQ(slot->xuid, 0u) << n;
  }
  // One number is odd and the other even, so both teams have really been checked.
  EXPECT_NE(numbers[0] & 1, numbers[1] & 1);
  // Each bot gets a session key id of its own.
  EXPECT_NE(std::memcmp(DSGame_GetSlotXnkid(numbers[0]), DSGame_GetSlotXnkid(numbers[1]), 8), 0);
  DSGame_ResetRegistry();
}

TEST_F(BotConnectTest, WithBotsEnabledBotsAreNamedFromTheNamesTable) {
  Dvar_DefineBool("xblive_privatematch", true, 0, "");
  ASSERT_TRUE(BG_BotsEnabled());
  DSGame_ResetRegistry();
  std::set<std::string> names;
  for (int32_t i = 0; i < 3; ++i) {
    const int32_t n = SV_AddBot(0, false, 0, 0);
    ASSERT_GE(n, 0);
    const ServerClient* c = SV_GetClient(n);
    EXPECT_EQ(c->botKind, CLIENT_BOT);
    names.insert(c->name);
  }
  // A set ignores the order in which names are drawn. Three bots and three rows also mean that a
  // name used twice would leave the set too small.
  EXPECT_EQ(names, (std::set<std::string>{"Ace", "Blitz", "Cobalt"}));
  DSGame_ResetRegistry();
}

// Bots are not switched on here, so the client connects but the host's slot for its number stays
// unregistered.
TEST_F(BotConnectTest, WithoutBotsATestClientTakesNoHostPlayerSlot) {
  DSGame_ResetRegistry();
  const int32_t n = SV_AddTestClient("tc", 0, 0, 0);
  ASSERT_GE(n, 0);
  EXPECT_EQ(DSGame_GetSlotState(n), DSPlayerSlotState_Unregistered);
}

TEST_F(BotConnectTest, AFullServerTakesNoCounterValueAndARefusalTakesOne) {
  // Two additions fill the server, so the third fails before a counter value is drawn.
  svs.clientCount = 2;
  ASSERT_GE(SV_AddBot(0, true, 0, 0), 0);
  ASSERT_GE(SV_AddBot(0, true, 0, 0), 0);
  const uint16_t counter = SV_GetBotCounter();
  EXPECT_EQ(SV_AddBot(0, true, 0, 0), -1);
  EXPECT_EQ(SV_GetBotCounter(), counter);

  // Opens a third slot and lets the game refuse the client. The connect has been tried by then, so
  // the counter moves by one, while the slot is free again.
  svs.clientCount = 3;
  g_testGame.refusal = "GAME_FULL";
  EXPECT_EQ(SV_AddTestClient("", 0, 0, 0), -1);
  EXPECT_EQ(SV_GetBotCounter(), counter + 1);
  EXPECT_EQ(svs.clients[2].state, CS_FREE);
}

// Slots the lobby registered for its members are no bot's: with only those free, no connect is
// tried (nothing is refused or logged, the counter stays).
TEST_F(BotConnectTest, ABotIsAddedOnlyWhileAnUnregisteredSlotIsFree) {
  Dvar_DefineBool("onlinegame", true, 0, "");
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  NetAddress lobby{};
  NET_SetAddressKind(&lobby, NA_IP);
  // The member is registered at slot 1, which leaves slot 0 as the only one a bot may take out of
  // two.
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 0x1001, false, 1, 1, nullptr, &lobby));
  svs.clientCount = 2;
  ASSERT_EQ(SV_AddBot(0, true, 0, 0), 0);
  const uint16_t counter = SV_GetBotCounter();
  // Captured to show that slot 1 is passed over without a connect attempt, which would print a
  // line about skipping it.
  testing::internal::CaptureStdout();
  EXPECT_EQ(SV_AddBot(0, true, 0, 0), -1);
  EXPECT_EQ(SV_AddTestClient("", 0, 0, 0), -1);
  const std::string printed = testing::internal::GetCapturedStdout();
  EXPECT_EQ(SV_GetBotCounter(), counter);
  EXPECT_EQ(svs.clients[1].state, CS_FREE);
  EXPECT_EQ(printed.find("skipping slot"), std::string::npos) << printed;
  // Once the registration is gone, the same call succeeds and returns slot 1.
  Session_UnregisterSlot(session, 1);
  EXPECT_EQ(SV_AddBot(0, true, 0, 0), 1);
  // The game session is shared state, so it is switched off again for later tests.
  session->active = 0;
}

// The end of a match stores each bot's own score and deaths in its own host slot.
TEST_F(BotConnectTest, EachBotsResultsGoToItsOwnSlotAtTheMatchEnd) {
  svs.clientCount = 4;
  const int32_t bots[3] = {SV_AddBot(0, false, 0, 0), SV_AddBot(0, false, 0, 0), SV_AddBot(0, false, 0, 0)};
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_GE(bots[i], 0);
    // Set by hand, so the bots count as playing without going through the entry step.
    svs.clients[bots[i]].state = CS_ACTIVE;
    // Scores 5, 4, 3 and deaths 1, 2, 3 differ for each bot, so results stored in a neighbour's
    // slot would show.
    g_testGame.scores[bots[i]] = 5 - i;
    g_testGame.deaths[bots[i]] = 1 + i;
  }
  testing::internal::CaptureStdout();
  SV_ReportMatchEnd();
  testing::internal::GetCapturedStdout();
  for (int32_t i = 0; i < 3; ++i) {
    EXPECT_EQ(DSGame_GetSlotScore(bots[i]), 5 - i) << i;
    EXPECT_EQ(DSGame_GetSlotDeaths(bots[i]), 1 + i) << i;
  }
}

// The format is treated as text with at most one number in it and is not handed to printf: a lone
// percent sign, "%s" and "%n" stay as they are. Quotes, backslashes and semicolons are dropped, so
// a"b\c;d becomes abcd.
TEST_F(BotConnectTest, ATestClientTakesItsNameFromTheFormat) {
  struct Case {
    const char* format;
    int32_t c;
    const char* name;
  };
  const Case cases[] = {
      {"tester%d", 7, "tester7"},
      {"plain", 7, "plain"},
      {"100%", 1, "100%"},
      {"%s%n%d", 3, "%s%n3"},  // only one integer conversion is taken
      {"a\"b\\c;d", 0, "abcd"},
  };
  for (const Case& k : cases) {
    int32_t n = SV_AddTestClient(k.format, 0, 0, k.c);
    ASSERT_GE(n, 0) << k.format;
    EXPECT_STREQ(SV_GetClient(n)->name, k.name) << k.format;
    // A client added by format is a CLIENT_BOT even though bots are not switched on in this test,
    // unlike one added by SV_AddBot.
    EXPECT_EQ(SV_GetClient(n)->botKind, CLIENT_BOT) << k.format;
  }
}

TEST_F(BotConnectTest, ABotEntersTheGameOnlyThroughItsOwnSlot) {
  int32_t n = SV_AddBot(0, true, 0, 0);
  ASSERT_GE(n, 0);
  EXPECT_TRUE(SV_IsClientStatsReady(n));
  // Returns 1 when the bot was moved into the game, which makes it active and runs the game's
  // begin callback once.
  EXPECT_EQ(SV_ResendGameStateToBot(n), 1);
  EXPECT_EQ(SV_GetClient(n)->state, CS_ACTIVE);
  EXPECT_EQ(g_testGame.begins, 1);
  // Humans, free slots and numbers out of range are not moved.
  TestClient::Wire wire;
  ServerClient* human = ConnectActive(Peer(3), &wire, "guid");
  ASSERT_NE(human, nullptr);
  // In turn a connected human, a slot nobody has taken, and the numbers just outside the range at
  // either end.
  for (int32_t other : {SV_ClientNum(human), 17, -1, 18}) {
    EXPECT_FALSE(SV_IsClientStatsReady(other)) << other;
    EXPECT_EQ(SV_ResendGameStateToBot(other), 0) << other;
  }
}

// The level functions that add clients: 0x161 reads its flag from argument 0 whatever the
// count, and makes a plain test client when it is set; 0x256 names the bot by its format and
// number and takes exactly four arguments. Each returns the new client's entity.
TEST_F(BotConnectTest, LevelFunctionsAddTestClientsAndNamedBots) {
  Dvar_DefineBool("xblive_privatematch", true, 0, "");
  ASSERT_TRUE(BG_BotsEnabled());
  DSGame_ResetRegistry();
  // The test drives the handlers without a running script, so it points the stack top at the
  // bottom of the script stack and puts the old value back at the end.
  ScrValue* const savedTop = g_vm.top;
  g_vm.top = g_stack;  // the arguments and results go on the script stack
  Scr_CreateClassMaps(SCR_CLASS_ENTITY);
  // Searches every builtin table for the id and returns null when no row has it.
  const auto handler = [](uint32_t id) -> ScrBuiltinHandler {
    for (const BuiltinTableView& t : g_builtinTables)
      for (size_t i = 0; i < t.count; ++i)
        if (static_cast<uint32_t>(t.rows[i].id) == id) return t.rows[i].handler;
    return nullptr;
  };
  struct Result {
    int32_t client;  // -1: no entity returned
    uint32_t errors;
  };
  // Calls a handler as the interpreter would and reports the client it returned and the script
  // errors it raised. The references in args pass to the stack and are released here, so an
  // argument list serves for one call only.
  const auto call = [&](uint32_t id, std::vector<ScrValue> args) {
    ScrValue* base = g_vm.top;
    // Pushed from last to first, which leaves argument 0 on top of the stack.
    for (auto it = args.rbegin(); it != args.rend(); ++it) *++g_vm.top = *it;
    g_vm.argCount = static_cast<int32_t>(args.size());
    const uint32_t before = Scr_GetScriptErrorCount();
    handler(id)();
    // A handler that returns no value may leave its arguments pending; they are removed so that
    // they are not mistaken for a result.
    if (g_vm.argCount) Scr_ClearPendingArgs();
    Result r{-1, Scr_GetScriptErrorCount() - before};
    // The low 16 bits of the entity reference are the entity number, which for a client equals its
    // client number.
    if (g_vm.top > base && g_vm.top->type == SCR_OBJECT) r.client = static_cast<int32_t>(Scr_ObjectToEntityRef(g_vm.top->u.objectValue) & 0xFFFF);
    while (g_vm.top > base) Scr_Release(*g_vm.top--);
    return r;
  };
  const uint16_t counter = SV_GetBotCounter();
  // A set flag gives a test client, whatever follows it; a missing flag counts as off. The player
  // object is passed with a reference of its own, because the call releases its arguments.
  struct Case {
    const char* what;
    std::vector<ScrValue> args;
    int32_t kind;
  } cases[] = {
      {"no arguments", {}, CLIENT_BOT},
      {"the flag alone", {SvInt(1)}, CLIENT_TEST},
      {"flag off with kind and member", {SvInt(0), SvInt(1), SvInt(2)}, CLIENT_BOT},
      {"flag on with kind, member and a player", {SvInt(1), SvInt(1), SvInt(2), Scr_MakeObject(Scr_AddRefToObject(Scr_GetEntityObject(0, SCR_CLASS_ENTITY)))},
       CLIENT_TEST},
      {"the flag with one extra argument", {SvInt(1), SvInt(5)}, CLIENT_TEST},
  };
  int32_t tests = 0;
  for (Case& c : cases) {
    const Result r = call(0x161, c.args);
    EXPECT_EQ(r.errors, 0u) << c.what;
    ASSERT_GE(r.client, 0) << c.what;
    const ServerClient* client = SV_GetClient(r.client);
    EXPECT_EQ(client->botKind, c.kind) << c.what;
    if (c.kind == CLIENT_TEST) {
      EXPECT_EQ(std::string(client->name).rfind("tcBot", 0), 0u) << c.what << ": " << client->name;
      ++tests;
    }
  }
  EXPECT_EQ(tests, 3);
  // Each of the five calls connected one client and so drew one value.
  EXPECT_EQ(SV_GetBotCounter(), counter + 5);
  const Result named = call(0x256, {SvString("Rookie %d"), SvInt(0), SvInt(0), SvInt(7)});
  EXPECT_EQ(named.errors, 0u);
  ASSERT_GE(named.client, 0);
  EXPECT_STREQ(SV_GetClient(named.client)->name, "Rookie 7");
  EXPECT_EQ(SV_GetClient(named.client)->botKind, CLIENT_BOT);
  // One argument short: the call raises a script error and returns no entity. The counter stays at
  // 6 above the start, five from the cases and one from "Rookie 7".
  const Result three = call(0x256, {SvString("Rookie %d"), SvInt(0), SvInt(0)});
  EXPECT_EQ(three.errors, 1u);
  EXPECT_EQ(three.client, -1);
  EXPECT_EQ(SV_GetBotCounter(), counter + 6);
  // The maps go only now, after the entity objects returned by the calls have been released.
  Scr_FreeClassMaps(SCR_CLASS_ENTITY);
  g_vm.top = savedTop;
  DSGame_ResetRegistry();
}

}  // namespace
