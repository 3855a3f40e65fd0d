// Configstrings, userinfo and the reliable server command queue.
#include <gtest/gtest.h>

#include <string>

#include "server_fixture.h"

namespace {

// Drives the configstring, userinfo and reliable command functions directly on the global server
// state, with no packets or connect handshake. Tests put a client slot into the state they need by
// writing its fields, call the server function, then read back the stored string or the slot's
// command queue. Calls that must fail run inside QzTest_Unwound, which reports whether the call
// was abandoned, and the error state is reset before the next call.
class ConfigstringTest : public ServerFixture {
 protected:
  ServerClient* ActiveSlot(int32_t n) {
    ServerClient* c = &svs.clients[n];
    c->state = CS_ACTIVE;
    return c;
  }
  std::string Cs(int32_t index) {
    // Must hold MAX_CONFIGSTRING_TEXT characters and the terminator, or the comparison with the
    // longest text would see a cut string.
    char text[1100];
    SV_GetConfigstring(index, text, sizeof(text));
    return text;
  }
};

TEST_F(ConfigstringTest, SlotsFrom1053OnAreLowerCased) {
  SV_SetConfigstring(1000, "Keep Capitals");
  SV_SetConfigstring(1052, "Keep Capitals");
  // 1052 and 1053 are the two sides of the boundary: the first keeps its capitals, the second
  // loses them.
  SV_SetConfigstring(1053, "Lower Me");
  SV_SetConfigstring(3434, "ALL LOWER");
  EXPECT_EQ(Cs(1000), "Keep Capitals");
  EXPECT_EQ(Cs(1052), "Keep Capitals");
  EXPECT_EQ(Cs(1053), "lower me");
  EXPECT_EQ(Cs(3434), "all lower");
}

TEST_F(ConfigstringTest, AChangeIsSentOnceToLoadingAndActiveClients) {
  ServerClient* active = ActiveSlot(2);
  ServerClient* loading = &svs.clients[3];
  loading->state = CS_CLIENTLOADING;
  ServerClient* connected = &svs.clients[4];
  connected->state = CS_CONNECTED;
  SV_SetConfigstring(500, "value");
  SV_SetConfigstring(500, "value");  // unchanged: nothing is sent
  EXPECT_EQ(active->serverCmdSeq, 1);
  // Numbering starts at 1: the sequence is raised before the command is stored, so the first one
  // sits in entry 1, not 0.
  EXPECT_STREQ(active->serverCmds[1].text, "d 500 value");
  EXPECT_EQ(loading->serverCmdSeq, 1);
  EXPECT_EQ(connected->serverCmdSeq, 0);
  sv.runState = SS_LOADING;  // stored, not sent
  SV_SetConfigstring(501, "later");
  EXPECT_EQ(active->serverCmdSeq, 1);
  EXPECT_EQ(Cs(501), "later");
}

TEST_F(ConfigstringTest, TextLengthAndIndexLimits) {
  std::string longest(MAX_CONFIGSTRING_TEXT, 'a');
  EXPECT_FALSE(QzTest_Unwound([&] { SV_SetConfigstring(600, longest.c_str()); }));
  EXPECT_EQ(Cs(600), longest);
  std::string tooLong(MAX_CONFIGSTRING_TEXT + 1, 'a');
  EXPECT_TRUE(QzTest_Unwound([&] { SV_SetConfigstring(601, tooLong.c_str()); }));
  Com_ResetErrorStateForTest();
  // The rejected text leaves its slot empty; no cut-off version is stored.
  EXPECT_EQ(Cs(601), "");
  char buffer[8];
  for (int32_t bad : {-1, MAX_CONFIGSTRINGS, 4096}) {
    EXPECT_TRUE(QzTest_Unwound([&] { SV_SetConfigstring(bad, "x"); })) << bad;
    Com_ResetErrorStateForTest();
    EXPECT_TRUE(QzTest_Unwound([&] { SV_GetConfigstring(bad, buffer, sizeof(buffer)); })) << bad;
    Com_ResetErrorStateForTest();
    EXPECT_TRUE(QzTest_Unwound([&] { SV_GetConfigstringId(bad); })) << bad;
    Com_ResetErrorStateForTest();
  }
}

TEST_F(ConfigstringTest, BeforeTheFirstSpawnNothingIsStored) {
  SV_ClearConfigstrings();
  EXPECT_FALSE(QzTest_Unwound([] { SV_SetConfigstring(700, "x"); }));
  // Id 0 means that no string is stored. The set above is ignored without raising an error.
  EXPECT_EQ(SV_GetConfigstringId(700), 0u);
}

// A run of count keys is followed by count values, so a key at first + i has its value at first +
// count + i. Here keys take 2000 to 2003 and values 2004 to 2007: "alpha" is at 2000 with its
// value at 2004.
TEST_F(ConfigstringTest, KeyValueRunsFillUpAndOverflow) {
  const int32_t first = 2000;
  const int32_t count = 4;
  SV_SetConfigValueForKey(first, count, "alpha", "1");
  SV_SetConfigValueForKey(first, count, "beta", "2");
  // A key already in the run is found again and only its value changes; no second key slot is
  // used.
  SV_SetConfigValueForKey(first, count, "alpha", "3");
  EXPECT_EQ(Cs(first), "alpha");
  EXPECT_EQ(Cs(first + 1), "beta");
  EXPECT_EQ(Cs(first + count), "3");
  EXPECT_EQ(Cs(first + count + 1), "2");
  SV_SetConfigValueForKey(first, count, "gamma", "g");
  SV_SetConfigValueForKey(first, count, "delta", "d");
  EXPECT_TRUE(QzTest_Unwound([&] { SV_SetConfigValueForKey(first, count, "epsilon", "e"); }));
  Com_ResetErrorStateForTest();
  // A full run still takes new values for its keys.
  EXPECT_FALSE(QzTest_Unwound([&] { SV_SetConfigValueForKey(first, count, "delta", "d2"); }));
  EXPECT_EQ(Cs(first + count + 3), "d2");
}

TEST_F(ConfigstringTest, UserinfoAccessorsCheckTheirArguments) {
  SV_SetUserinfo(5, "\\name\\Zed\\rate\\5000");
  EXPECT_STREQ(svs.clients[5].name, "Zed");
  char text[64];
  // Size 8 leaves room for seven characters and the terminator, so the copy ends after the Z.
  SV_GetUserinfo(5, text, 8);
  EXPECT_STREQ(text, "\\name\\Z");
  EXPECT_TRUE(QzTest_Unwound([&] { SV_GetUserinfo(5, text, 0); }));
  Com_ResetErrorStateForTest();
  EXPECT_TRUE(QzTest_Unwound([&] { SV_GetUserinfo(SV_MAX_CLIENTS, text, sizeof(text)); }));
  Com_ResetErrorStateForTest();
  EXPECT_TRUE(QzTest_Unwound([] { SV_SetUserinfo(-1, "x"); }));
}

TEST_F(ConfigstringTest, AQueuedConfigstringUpdateIsReplacedExceptForIndex1091) {
  ServerClient* c = ActiveSlot(1);
  SV_AddReliableCommand(c, true, "d 700 one");
  SV_AddReliableCommand(c, true, "e line");
  SV_AddReliableCommand(c, true, "d 700 two");
  ASSERT_EQ(c->serverCmdSeq, 2);
  // The stale update is taken out and the later command moves down from 2 to 1; the new text joins
  // at the end, as 2. Order among the remaining commands is kept.
  EXPECT_STREQ(c->serverCmds[1].text, "e line");
  EXPECT_STREQ(c->serverCmds[2].text, "d 700 two");
  SV_AddReliableCommand(c, true, "d 1091 a");
  SV_AddReliableCommand(c, true, "d 1091 b");
  // Both updates stay queued, as 3 and 4, because index 1091 is exempt from replacement.
  EXPECT_EQ(c->serverCmdSeq, 4);
}

TEST_F(ConfigstringTest, SixtyFourUnacknowledgedCommandsKeepOnlyImportantOnes) {
  ServerClient* c = ActiveSlot(1);
  // Even i are important, so 0, 2, ... 62 give 32 important commands among the 64.
  for (int32_t i = 0; i < 64; ++i) SV_AddReliableCommand(c, i % 2 == 0, ("e " + std::to_string(i)).c_str());
  ASSERT_EQ(c->serverCmdSeq, 64);
  SV_AddReliableCommand(c, false, "e dropped");
  EXPECT_EQ(c->serverCmdSeq, 32);  // the 32 unimportant ones were compacted away
  for (int32_t seq = 1; seq <= 32; ++seq) EXPECT_EQ(c->serverCmds[seq].important, 1) << seq;
  // An important command is still accepted after compaction and takes the next number, 33.
  SV_AddReliableCommand(c, true, "e kept");
  EXPECT_STREQ(c->serverCmds[33].text, "e kept");
}

TEST_F(ConfigstringTest, TooManyUnacknowledgedCommandsDropTheClient) {
  ServerClient* c = ActiveSlot(1);
  c->channel.remoteAddress = Peer(3);
  for (int32_t i = 0; i < 129; ++i) {
    c->serverCmdSent = c->serverCmdSeq;  // sent, never acknowledged
    SV_AddReliableCommand(c, true, ("q " + std::to_string(i)).c_str());
  }
  EXPECT_STREQ(c->dropReason, "EXE_SERVERCOMMANDOVERFLOW");
  // The queue is a ring of 128 entries, so number 129 lands in entry 1. The disconnect command is
  // stored there in place of the text that overflowed.
  EXPECT_STREQ(c->serverCmds[129 & 127].text, "r \"EXE_SERVERCOMMANDOVERFLOW\"");
}

TEST_F(ConfigstringTest, BotsGetNoReliableCommands) {
  ServerClient* c = ActiveSlot(1);
  c->botKind = CLIENT_BOT;
  // The slot is active and the command important, so only the bot kind keeps it out of the queue.
  SV_AddReliableCommand(c, true, "e hi");
  EXPECT_EQ(c->serverCmdSeq, 0);
}

}  // namespace
