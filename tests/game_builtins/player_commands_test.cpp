// Player methods that queue texts for one game client: each call's exact command text, the
// kind that decides whether a backed-up queue drops it, and the refusals that send nothing.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "core/dvar.h"
#include "core/net_dvars.h"
#include "game/world/g_configstrings.h"
#include "player_method_fixture.h"
#include "script/scr_vm.h"

namespace {

using namespace pmt;

// Runs player methods against a client and compares the command texts they queue, word for word.
// The fixture prepares what the methods look up: a splash table, client dvars in a fixed order,
// and configstrings for menus and shell shocks. The numbers in the expected texts are positions in
// those lists, so changing their order changes the texts. Further tests cover return values, the
// client's text slot records, a backed-up queue and callers that are not ordinary clients.
constexpr uint32_t kQuoteProbe = 0x4;
// Returns text with double quotes and the byte 0x92. In a queued command all three come out as
// single quotes: say 'hi''s.
void QuoteProbe() { Scr_ReturnText("say \"hi\"\x92s"); }

class PlayerCommands : public PlayerMethodFixture {
 protected:
  // Names each call with its method id and arguments. The raw argument "26 4" takes its value from
  // the probe registered under id 4, which lets a case pass text that Str() is not used for.
  std::vector<Case> Cases() override {
    return {
        {"splash", 0x829A, {Str("headshot"), Int(2), Int(7)}},
        {"splashmissing", 0x829A, {Str("nope"), Int(0)}},
        {"splashbadtype", 0x829A, {Str("headshot"), Int(5)}},
        {"dvar", 0x82F2, {Str("cg_scripted"), Str("on")}},
        {"dvarquote", 0x82F2, {Str("cg_scripted"), "26 4"}},
        {"dvarlocalized", 0x82F2, {Str("cg_scripted"), Loc("LOC_A"), Str("b")}},
        {"dvarnotscript", 0x82F2, {Str("cg_plain"), Str("1")}},
        {"dvarcodeinfo", 0x82F2, {Str("cg_codeinfo"), Str("1")}},
        {"dvarflag1000", 0x82F2, {Str("cg_flag1000"), Str("1")}},
        {"dvarunlisted", 0x82F2, {Str("cg_unlisted"), Str("1")}},
        {"dvarbadname", 0x82F2, {Str("cg-x"), Str("1")}},
        {"dvarunknown", 0x82F2, {Str("cg_nothere"), Str("1")}},
        {"dvars", 0x82F3, {Str("cg_scripted"), Str("a"), Str("cg_second"), "26 4"}},
        {"dvarsodd", 0x82F3, {Str("cg_scripted"), Str("a"), Str("cg_second")}},
        {"dvarslatebad", 0x82F3, {Str("cg_scripted"), Str("a"), Str("cg_plain"), Str("b")}},
        {"soundn", 0x82EA, {Str("no_such_alias")}},
        {"volumes", 0x82E8, {Str("snd_channelvolprio_pain"), Str("default"), Flt(0.5f)}},
        {"volumesnofade", 0x82E8, {Str("snd_channelvolprio_shellshock"), Str("default")}},
        {"volumesbadprio", 0x82E8, {Str("snd_channelvolprio_loud"), Str("default")}},
        {"volumesbadshock", 0x82E8, {Str("snd_channelvolprio_pain"), Str("none_such")}},
        {"volumescount", 0x82E8, {Str("snd_channelvolprio_pain")}},
        {"unvolumes", 0x82E9, {Str("snd_channelvolprio_holdbreath"), Flt(1.5f)}},
        {"unvolumesbad", 0x82E9, {Str("pain")}},
        {"tripler", 0x831F, {Flt(0.5f), Flt(3.0f), Flt(-2.0f)}},
        {"triplertwo", 0x831F, {Flt(2.0f), Flt(3.0f)}},
        {"triples", 0x8320, {Flt(5.0f), Flt(1.0f), Flt(1.0f)}},
        {"tripleslow", 0x8320, {Flt(-1.0f), Flt(2.0f), Flt(9.0f)}},
        {"fraction", 0x8323, {Str("ignored"), Flt(1.5f), Flt(-3.0f)}},
        {"fractiontime", 0x8323, {Str("ignored"), Flt(0.25f), Flt(2.0f)}},
        {"valuee", 0x8324, {Str("ignored"), Flt(3.0f)}},
        {"valueenegative", 0x8324, {Str("ignored"), Flt(3.0f), Flt(-1.0f)}},
        {"timed", 0x83B6, {Int(4), Flt(1.2345f)}},
        {"timedcount", 0x83B6, {Int(4)}},
        {"lowerp", 0x8318, {}},
        {"menuo", 0x8316, {Str("class_menu")}},
        {"menuo1", 0x8317, {Str("class_menu")}},
        {"menus", 0x8319, {Str("class_menu")}},
        {"menut", 0x831A, {Str("class_menu")}},
        {"menuunknown", 0x8316, {Str("no_menu")}},
        {"slot0", 0x82C8, {Str("hello")}},
        {"slot3", 0x82CB, {Str("timed"), Flt(2.5f)}},
        {"slot6long", 0x841B, {Str(std::string(80, 'x')), Flt(0.0f)}},
        {"slottoomany", 0x82C9, {Str("a"), Flt(1.0f), Int(3)}},
        {"slothuge", 0x82C8, {Str("x"), Flt(1e12f)}},
        {"copyslots", 0x8299, {Ent(1)}},
        {"copyslotsbad", 0x8299, {Ent(5)}},
    };
  }
  // The row number is what the splash command sends: rows count from 0, so "headshot" is row 1,
  // and a missing name is sent as -1.
  void AddZoneContent(FFWZone* zone) override {
    FFWStringTable table;
    std::string error;
    ASSERT_TRUE(FFW_ParseCsv("kill,1\nheadshot,2\nassist,3\n", "mp/splashTable.csv", &table, &error)) << error;
    ASSERT_TRUE(FFW_AddStringTable(zone, table, &error)) << error;
  }
  // Puts the probe under the id that the "26 4" arguments refer to.
  void RegisterProbes() override { Scr_RegisterBuiltin(QuoteProbe, 0, kQuoteProbe); }
  // Defines one dvar for each way a client dvar call can be accepted or refused, and fills the
  // lists whose positions end up in the commands.
  void SetUp() override {
    PlayerMethodFixture::SetUp();
    NetDvar_ResetForTest();
    const Dvar* scripted = Dvar_DefineString("cg_scripted", "", DVAR_SCRIPTINFO, "");
    const Dvar* second = Dvar_DefineString("cg_second", "", DVAR_SCRIPTINFO, "");
    const Dvar* plain = Dvar_DefineString("cg_plain", "", 0, "");
    const Dvar* codeinfo = Dvar_DefineString("cg_codeinfo", "", DVAR_SCRIPTINFO | DVAR_CODEINFO, "");
    // Has the right flag but is left out of the list below, so it is refused for not being listed.
    Dvar_DefineString("cg_unlisted", "", DVAR_SCRIPTINFO, "");
    const Dvar* flag1000 = Dvar_DefineString("cg_flag1000", "", DVAR_SCRIPTINFO | DVAR_THREAD_1000, "");
    // The order of appending gives the numbers in the commands: cg_scripted is 1 and cg_second,
    // fourth in the list, is 4.
    for (const Dvar* d : {scripted, plain, codeinfo, second, flag1000}) NetDvar_Append(d);
    SV_SetConfigstring(CS_FAMILY_MENU + 1, "team_menu");
    // The second menu entry, hence the 2 in "o 2", "s 2" and "t 2".
    SV_SetConfigstring(CS_FAMILY_MENU + 2, "class_menu");
    SV_SetConfigstring(CS_FAMILY_SHELLSHOCK + 1, "default");
    SV_SetConfigstring(CS_FAMILY_SHELLSHOCK + 2, "frag");
  }
  // Empties the dvar list again before the base fixture goes down.
  void TearDown() override {
    NetDvar_ResetForTest();
    PlayerMethodFixture::TearDown();
  }
};

TEST_F(PlayerCommands, EachCallQueuesItsExactTextOrIsRefused) {
  struct Expect {
    const char* name;
    uint32_t errors;
    std::vector<std::string> commands;
  };
  // Several values are adjusted before they are sent. "tripler" raises 0.5 and -2 to 1; "triples"
  // keeps each number at least 0.01 above the one before, so 5, 1, 1 becomes 5, 5.01, 5.02;
  // "fraction" holds 1.5 at 1 and -3 at 0. Seconds go out as milliseconds, 1.2345 as 1235, and a
  // text slot without a duration gets 1000. The slot picks the letter: J for slot 0, M for 3, P
  // for 6.
  const Expect cases[] = {
      {"splash", 0, {"u 2 1 7"}},
      {"splashmissing", 0, {"u 0 -1 0"}},  // still sent, with no row
      {"splashbadtype", 1, {}},
      {"dvar", 0, {"q 1 \"on\""}},
      {"dvarquote", 0, {"q 1 \"say 'hi''s\""}},  // quotes cannot end the value early
      {"dvarlocalized", 0, {"q 1 \"LOC_A\x1F" "b\""}},
      {"dvarnotscript", 1, {}},
      {"dvarcodeinfo", 1, {}},
      {"dvarflag1000", 1, {}},
      {"dvarunlisted", 1, {}},
      {"dvarbadname", 1, {}},
      {"dvarunknown", 1, {}},
      {"dvars", 0, {"q 1 \"a\" 4 \"say 'hi''s\""}},
      {"dvarsodd", 1, {}},
      {"dvarslatebad", 1, {}},  // nothing of the good first pair goes out either
      {"soundn", 1, {}},
      {"volumes", 0, {"y 2 1 0.5"}},
      {"volumesnofade", 0, {"y 3 1 0"}},
      {"volumesbadprio", 1, {}},
      {"volumesbadshock", 1, {}},
      {"volumescount", 1, {}},
      {"unvolumes", 0, {"z 1 1.5"}},
      {"unvolumesbad", 1, {}},
      {"tripler", 0, {"R 1 3 1"}},
      {"triplertwo", 1, {}},
      {"triples", 0, {"S 5 5.01 5.02"}},
      {"tripleslow", 0, {"S 0 2 9"}},
      {"fraction", 0, {"W 0 1 0"}},
      {"fractiontime", 0, {"W 0 0.25 2"}},
      {"valuee", 0, {"E 0 3 0"}},
      {"valueenegative", 1, {}},
      {"timed", 0, {"1 4 1235"}},
      {"timedcount", 1, {}},
      {"lowerp", 0, {"p"}},
      {"menuo", 0, {"o 2"}},
      {"menuo1", 0, {"o 2 1"}},
      {"menus", 0, {"s 2"}},
      {"menut", 0, {"t 2"}},
      {"menuunknown", 1, {}},
      {"slot0", 0, {"J \"hello\" 1000"}},
      {"slot3", 0, {"M \"timed\" 2500"}},
      {"slot6long", 0, {"P \"" + std::string(80, 'x') + "\" 0"}},
      {"slottoomany", 1, {}},
      {"slothuge", 0, {"J \"x\" 2147483647"}},  // held at the limit, not wrapped
  };
  for (const Expect& e : cases) {
    SCOPED_TRACE(e.name);
    EXPECT_EQ(Run(e.name), e.errors);
    // Taking the commands after each call also empties the queue, so the next case sees its own
    // text alone. For a refused call the list must be empty.
    EXPECT_EQ(Commands(), e.commands);
  }
}

TEST_F(PlayerCommands, MenusReturnWhetherTheyWereSent) {
  EXPECT_EQ(Run("menuo"), 0u);
  EXPECT_EQ(Result(), "int 1");
  // Drops the command of the first call, so that the later check for an empty queue is about the
  // second call.
  Commands();
  // A client that is still connecting gets nothing; the call succeeds and returns 0.
  g_clients[0].session.connectState = CON_CONNECTING;
  EXPECT_EQ(Run("menuo"), 0u);
  EXPECT_EQ(Result(), "int 0");
  EXPECT_TRUE(Commands().empty());
  // An unknown menu is only an error for a connected client.
  EXPECT_EQ(Run("menuunknown"), 0u);
}

// The command carries the whole text, but the client's record keeps 63 characters of the 80.
// Durations are stored in milliseconds.
TEST_F(PlayerCommands, TextSlotsKeepAShortCopyAndTheirDuration) {
  EXPECT_EQ(Run("slot3"), 0u);
  EXPECT_STREQ(g_clients[0].frame.textSlots[3], "timed");
  EXPECT_EQ(g_clients[0].frame.textSlotDurations[3], 2500);
  EXPECT_EQ(Run("slot6long"), 0u);
  EXPECT_EQ(std::string(g_clients[0].frame.textSlots[6]), std::string(63, 'x'));
  EXPECT_EQ(g_clients[0].frame.textSlotDurations[6], 0);
  EXPECT_EQ(Run("slottoomany"), 1u);
  // The refused call was for slot 1 and must not have written to its record.
  EXPECT_EQ(g_clients[0].frame.textSlots[1][0], 0);
}

TEST_F(PlayerCommands, CopiedSlotsGoOnlyToTheOtherClientAndOnlyWhereTheyDiffer) {
  // Slot 0 differs between the two clients and is still left out.
  std::strcpy(g_clients[0].frame.textSlots[0], "slot zero is never copied");
  std::strcpy(g_clients[0].frame.textSlots[2], "same");
  std::strcpy(g_clients[1].frame.textSlots[2], "same");
  std::strcpy(g_clients[0].frame.textSlots[4], "mine");
  std::strcpy(g_clients[1].frame.textSlots[5], "theirs");
  EXPECT_EQ(Run("copyslots"), 0u);
  EXPECT_TRUE(Commands(0).empty());
  // Slot 2 is equal and is skipped. Slot 4 is sent with the source's text, and slot 5, empty at
  // the source, is sent as an empty text to clear the other's.
  EXPECT_EQ(Commands(1), (std::vector<std::string>{"N \"mine\" 0", "O \"\" 0"}));
  EXPECT_STREQ(g_clients[1].frame.textSlots[4], "");  // the other's record is not changed
  EXPECT_EQ(Run("copyslotsbad"), 1u);
}

TEST_F(PlayerCommands, DroppableCommandsWaitForNoBackedUpQueue) {
  // More than 63 commands not yet acknowledged: the splash goes, the slot text stays.
  svs.clients[0].serverCmdSeq = 64;
  // Sent equals queued and nothing is acknowledged, so 64 - 0 = 64 commands are outstanding, one
  // more than the 63 allowed.
  svs.clients[0].serverCmdSent = 64;
  svs.clients[0].serverCmdAcked = 0;
  EXPECT_EQ(Run("splash"), 0u);
  // Dropping is silent: there is no error, and the sequence number does not move.
  EXPECT_EQ(svs.clients[0].serverCmdSeq, 64);
  EXPECT_EQ(Run("slot0"), 0u);
  EXPECT_EQ(svs.clients[0].serverCmdSeq, 65);
}

TEST_F(PlayerCommands, OnlyClientsTakeTheseMethods) {
  // A freshly spawned entity has no client behind it, so the methods listed here raise an error on
  // it.
  gentity* other = G_Spawn();
  const int32_t number = G_EntityNumber(other);
  for (const char* name : {"splash", "lowerp", "menuo", "slot0", "dvars", "soundn"}) {
    SCOPED_TRACE(name);
    EXPECT_EQ(Run(name, number), 1u);
  }
  // An agent is quietly skipped by the single client dvar.
  g_entities[20].agentRec = &g_agents[2];
  EXPECT_EQ(Run("dvar", 20), 0u);
  EXPECT_EQ(Run("soundn", 20), 0u);
  // The agent slot was lent to entity 20 for this test, so the pointer is taken back.
  g_entities[20].agentRec = nullptr;
  EXPECT_TRUE(Commands(0).empty());
  // Bots hear no local sounds: nothing is looked up or sent.
  svs.clients[1].botKind = CLIENT_BOT;
  // The alias does not exist and would be an error for a normal client; for a bot the call ends
  // before the lookup.
  EXPECT_EQ(Run("soundn", 1), 0u);
  EXPECT_TRUE(Commands(1).empty());
}

}  // namespace
