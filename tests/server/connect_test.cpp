// Connectionless commands and the connect handshake, driven by the test client.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>

#include "core/info_string.h"
#include "core/line_limit.h"
#include "core/startup.h"
#include "core/strings.h"
#include "live/live_session.h"
#include "server_fixture.h"

namespace {

using TestClient::ServerEvent;
using TestClient::Wire;

class ConnectTest : public ServerFixture {};

TEST_F(ConnectTest, AChallengeRepeatsForTheSameAddressAndGuidOnly) {
  Wire client;
  NetAddress a = Peer(1);
  Deliver(a, Wire::GetChallenge("guid-a"));
  Deliver(a, Wire::GetChallenge("guid-a"));
  Deliver(a, Wire::GetChallenge("guid-b"));
  Deliver(Peer(2), Wire::GetChallenge("guid-a"));
  auto replies = Replies(a, &client);
  ASSERT_EQ(replies.size(), 3u);
  for (const ServerEvent& e : replies) EXPECT_EQ(e.kind, ServerEvent::Challenge);
  EXPECT_EQ(replies[0].challenge, replies[1].challenge);
  auto other = Replies(Peer(2), &client);
  ASSERT_EQ(other.size(), 1u);
  // Another guid or another address gets an entry of its own (and, from the random
  // source, a value of its own: equal values by chance are one in 2^32).
  EXPECT_NE(replies[2].challenge, replies[0].challenge);
  EXPECT_NE(other[0].challenge, replies[0].challenge);
}

TEST_F(ConnectTest, TheRequesterPastTheTableReplacesTheOldestEntry) {
  Wire client;
  for (int32_t i = 0; i < SV_CHALLENGES; ++i) {
    svs.time = 20000 + i;
    Deliver(Peer(100 + i), Wire::GetChallenge("g"));
  }
  g_sentPackets.clear();
  svs.time = 50000;
  Deliver(Peer(5000), Wire::GetChallenge("g"));
  EXPECT_EQ(g_sentPackets.size(), 1u);
  int32_t replaced = -1;
  for (int32_t i = 0; i < SV_CHALLENGES; ++i)
    if (svs.challenges[i].address.port == 5000) replaced = i;
  // The entry made at the smallest time was the first one.
  EXPECT_EQ(replaced, 0);
  EXPECT_EQ(svs.challenges[1].address.port, 101);
}

TEST_F(ConnectTest, EachRefusalHasItsText) {
  struct Case {
    const char* name;
    const char* key;
    std::string value;
    const char* reply;
  };
  const std::string version = std::to_string(SV_ProtocolVersion());
  const Case cases[] = {
      {"protocol", "protocol", "1", "EXE_SERVER_IS_DIFFERENT_VER\x1f" "3.8\n"},
      {"checksum", "checksum", "99", "\x1f" "Couldn't connect to server because the data is incompatible.\n"},
      {"platform", "platsig", "7", "\x1f" "Couldn't connect to server because the platform signature is incompatible.\n"},
      {"stat version", "statver", "3 0", "\x1fStat version 3 does not match server stat version 0\n"},
      {"stat checksum", "statver", "0 17", "\x1fStat format checksum 17 does not match server format checksum 0\n"},
      {"challenge", "challenge", "12345", "EXE_BAD_CHALLENGE"},
  };
  int32_t handle = 10;
  for (const Case& c : cases) {
    Wire client;
    NetAddress from = Peer(++handle);
    Deliver(from, Wire::GetChallenge("guid"));
    int32_t challenge = Replies(from, &client).at(0).challenge;
    std::string userinfo = DefaultUserinfo(challenge);
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", userinfo.c_str());
    Info_SetValue(info, c.key, c.value.c_str());
    Deliver(from, Wire::Connect("guid", info));
    auto replies = Replies(from, &client);
    ASSERT_EQ(replies.size(), 1u) << c.name;
    EXPECT_EQ(replies[0].kind, ServerEvent::Error) << c.name;
    EXPECT_EQ(replies[0].text, c.reply) << c.name;
    EXPECT_EQ(SV_FindClientByAddress(&from), nullptr) << c.name;
  }
}

TEST_F(ConnectTest, AProtocolDifferingOnlyInItsTopBitIsAccepted) {
  Wire client;
  NetAddress from = Peer(3);
  Deliver(from, Wire::GetChallenge("guid"));
  int32_t challenge = Replies(from, &client).at(0).challenge;
  char info[1024];
  std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(challenge).c_str());
  Info_SetValue(info, "protocol", std::to_string(static_cast<uint32_t>(SV_ProtocolVersion()) | 0x80000000u).c_str());
  Deliver(from, Wire::Connect("guid", info));
  auto replies = Replies(from, &client);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, ServerEvent::ConnectResponse);
}

// A client of this build with no patch loaded announces 32766 as its patch version.
TEST_F(ConnectTest, AClientWithoutAPatchIsAcceptedAndTheSavedVersionIsRefused) {
  const struct {
    uint32_t protocol;
    bool accepted;
  } cases[] = {{(32766u << 16) | 15215u, true}, {(32767u << 16) | 15215u, false}};
  int32_t handle = 40;
  for (const auto& c : cases) {
    Wire client;
    NetAddress from = Peer(++handle);
    Deliver(from, Wire::GetChallenge("guid"));
    int32_t challenge = Replies(from, &client).at(0).challenge;
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(challenge).c_str());
    Info_SetValue(info, "protocol", std::to_string(c.protocol).c_str());
    Deliver(from, Wire::Connect("guid", info));
    auto replies = Replies(from, &client);
    ASSERT_EQ(replies.size(), 1u) << c.protocol;
    EXPECT_EQ(replies[0].kind, c.accepted ? ServerEvent::ConnectResponse : ServerEvent::Error) << c.protocol;
  }
}

TEST_F(ConnectTest, TheRightChallengeWithAnotherGuidIsRefused) {
  Wire client;
  NetAddress from = Peer(4);
  Deliver(from, Wire::GetChallenge("guid-one"));
  int32_t challenge = Replies(from, &client).at(0).challenge;
  Deliver(from, Wire::Connect("guid-two", DefaultUserinfo(challenge)));
  auto replies = Replies(from, &client);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, "EXE_BAD_CHALLENGE");
}

TEST_F(ConnectTest, TheGameMayRefuseAndTheSlotStaysFree) {
  g_testGame.refusal = "GAME_INVALIDPASSWORD";
  Wire client;
  NetAddress from = Peer(5);
  auto replies = Connect(from, &client, "guid");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, ServerEvent::Error);
  EXPECT_EQ(replies[0].text, "GAME_INVALIDPASSWORD");
  for (int32_t i = 0; i < svs.clientCount; ++i) EXPECT_EQ(svs.clients[i].state, CS_FREE);
}

TEST_F(ConnectTest, AReconnectTooSoonGetsNoReplyAndAFullServerIsRefused) {
  Wire client;
  NetAddress from = Peer(6);
  ASSERT_EQ(Connect(from, &client, "guid").at(0).kind, ServerEvent::ConnectResponse);
  svs.time += 2000;
  EXPECT_TRUE(Connect(from, &client, "guid").empty());

  svs.clientCount = 2;  // slot 0 never goes to a remote player, slot 1 is taken
  Wire other;
  auto replies = Connect(Peer(7), &other, "guid2");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].text, "EXE_SERVERISFULL");
}

// The lobby may place more members than the game has client slots: a member registered
// beyond them is turned away as from a full server, one nobody registered as unknown.
TEST_F(ConnectTest, AMemberRegisteredBeyondTheClientSlotsIsRefusedAsFromAFullServer) {
  Dvar_DefineBool("onlinegame", true, 0, "");
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  const NetAddress lobbyAddress = Peer(70);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 0x1011, false, 17, 1, nullptr, &lobbyAddress));
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 0x1003, false, 3, 1, nullptr, &lobbyAddress));
  svs.clientCount = 16;
  struct Case {
    const char* xuid;
    ServerEvent::Kind kind;
    const char* text;
  } cases[] = {{"4113", ServerEvent::Error, "EXE_SERVERISFULL"},
               {"8738", ServerEvent::Error, "EXE_ERR_UNREGISTERED_CONNECTION"},
               {"4099", ServerEvent::ConnectResponse, ""}};
  int32_t handle = 80;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.xuid);
    Wire client;
    NetAddress from = Peer(++handle);
    Deliver(from, Wire::GetChallenge("guid"));
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(Replies(from, &client).at(0).challenge).c_str());
    Info_SetValue(info, "xuid", c.xuid);
    Deliver(from, Wire::Connect("guid", info));
    auto replies = Replies(from, &client);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, c.kind);
    if (c.kind == ServerEvent::Error) {
      EXPECT_EQ(replies[0].text, c.text);
    }
  }
  for (int32_t slot : {3, 17}) Session_UnregisterSlot(session, slot);
  session->active = 0;
}

// The player-info configstring of a connecting member names its xuid and its NAT type from its
// userinfo, however many other userinfo values the server looks up on the way.
TEST_F(ConnectTest, AConnectingMembersPlayerInfoKeepsItsXuidAndNatType) {
  Dvar_DefineBool("onlinegame", true, 0, "");
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  const NetAddress from = Peer(90);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 4099, false, 3, 1, nullptr, &from));
  svs.clientCount = 16;
  Wire client;
  Deliver(from, Wire::GetChallenge("guid"));
  char info[1024];
  std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(Replies(from, &client).at(0).challenge).c_str());
  Info_SetValue(info, "xuid", "4099");
  Info_SetValue(info, "natType", "2");
  Info_SetValue(info, "guest", "1");
  Info_SetValue(info, "xnaddr", "00112233");
  Deliver(from, Wire::Connect("guid", info));
  ASSERT_EQ(Replies(from, &client).at(0).kind, ServerEvent::ConnectResponse);
  char text[1024];
  SV_GetConfigstring(CS_PLAYERINFO + 3, text, sizeof(text));
  unsigned long long xuid = 0;
  char address[128] = "", natType[16] = "";
  ASSERT_EQ(std::sscanf(text, "%llu %127s %15s", &xuid, address, natType), 3) << text;
  EXPECT_EQ(xuid, 4099u) << text;
  EXPECT_STREQ(natType, "2") << text;
  Session_UnregisterSlot(session, 3);
  session->active = 0;
}

// A member's session xuid is the one it connected with: a later userinfo without one, with
// another, or with the key in other letters leaves the member in the session under its own.
TEST_F(ConnectTest, ALaterUserinfoNeitherChangesNorClearsTheSessionXuid) {
  Dvar_DefineBool("onlinegame", true, 0, "");
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  const NetAddress from = Peer(91);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 4099, false, 3, 1, nullptr, &from));
  Wire client;
  Deliver(from, Wire::GetChallenge("guid"));
  char info[1024];
  std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(Replies(from, &client).at(0).challenge).c_str());
  Info_SetValue(info, "xuid", "4099");
  Info_SetValue(info, "xnaddr", "00112233");
  Deliver(from, Wire::Connect("guid", info));
  ASSERT_EQ(Replies(from, &client).at(0).kind, ServerEvent::ConnectResponse);
  Deliver(from, client.BuildPacket({}));
  Replies(from, &client);
  Deliver(from, client.BuildPacket({{svs.time, 0, 0}}));
  ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);
  ASSERT_EQ(SV_ClientNum(c), 3);
  ASSERT_EQ(c->state, CS_ACTIVE);
  const char* const changes[] = {
      "\\name\\without\\xnaddr\\00112233",
      "\\name\\another\\xuid\\5000\\xnaddr\\00112233",
      "\\XUID\\5000\\name\\capitals\\xnaddr\\00112233\\xuid",
      "\\name\\same\\xuid\\4099\\xnaddr\\00112233",
  };
  const char* const names[] = {"without", "another", "capitals", "same"};
  int32_t time = svs.time;
  for (int32_t i = 0; i < 4; ++i) {
    SCOPED_TRACE(changes[i]);
    client.QueueReliableCommand(std::string("userinfo \"") + changes[i] + "\"");
    Deliver(from, client.BuildPacket({{time += 50, 0, 0}}));
    EXPECT_EQ(c->state, CS_ACTIVE);
    EXPECT_STREQ(c->name, names[i]);
    EXPECT_STREQ(Info_ValueForKey(c->userinfo, "xuid"), "4099");
    EXPECT_EQ(Session_GetSlotXuid(3), 4099u);
    EXPECT_EQ(Session_FindXuidSlot(5000), -1);
  }
  Session_UnregisterSlot(session, 3);
  session->active = 0;
}

// Every member knows the session and its xuids: one member connecting with another's xuid
// while that one plays (heard from in the last seconds, over its own peer) is refused, told
// once; once the player has gone silent (its console came back on a new association) the
// connect takes the slot.
TEST_F(ConnectTest, AConnectClaimingAPlayingMembersSlotIsRefusedUntilThatMemberIsSilent) {
  Dvar_DefineBool("onlinegame", true, 0, "");
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  const NetAddress member = Peer(100);
  const NetAddress claimer = Peer(101);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 4099, false, 3, 1, nullptr, &member));
  auto connect = [&](const NetAddress& from, Wire* client, const char* name) {
    Deliver(from, Wire::GetChallenge(name));
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(Replies(from, client).at(0).challenge, name).c_str());
    Info_SetValue(info, "xuid", "4099");
    Info_SetValue(info, "xnaddr", "00112233");
    Deliver(from, Wire::Connect(name, info));
    return Replies(from, client);
  };
  Wire playing;
  ASSERT_EQ(connect(member, &playing, "member").at(0).kind, ServerEvent::ConnectResponse);
  Deliver(member, playing.BuildPacket({}));
  Replies(member, &playing);
  Deliver(member, playing.BuildPacket({{svs.time, 0, 0}}));
  ServerClient* c = &svs.clients[3];
  ASSERT_EQ(c->state, CS_ACTIVE);
  ASSERT_TRUE(NET_AddressesEqual(&c->channel.remoteAddress, &member));

  testing::internal::CaptureStdout();
  for (int32_t attempt = 0; attempt < 3; ++attempt) {
    Wire other;
    svs.time += 1000;
    Deliver(member, playing.BuildPacket({{svs.time, 0, 0}}));
    auto replies = connect(claimer, &other, "claimer");
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, ServerEvent::Error);
    EXPECT_EQ(replies[0].text, "\x1f" "This player's slot is in use by another connection.\n");
    EXPECT_EQ(c->state, CS_ACTIVE);
    EXPECT_TRUE(NET_AddressesEqual(&c->channel.remoteAddress, &member));
  }
  const std::string out = testing::internal::GetCapturedStdout();
  const std::string told = "DirectConnect(): refused 'claimer' at ";
  EXPECT_NE(out.find(told), std::string::npos) << out;
  EXPECT_EQ(out.find(told, out.find(told) + 1), std::string::npos) << out;
  EXPECT_EQ(out.find("FreeClient"), std::string::npos) << out;

  // The member's console is gone: a connect from its new association gets the slot back.
  svs.time += 5000;
  Wire back;
  const NetAddress returned = Peer(102);
  auto replies = connect(returned, &back, "member");
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, ServerEvent::ConnectResponse);
  EXPECT_TRUE(NET_AddressesEqual(&svs.clients[3].channel.remoteAddress, &returned));
  Session_UnregisterSlot(session, 3);
  session->active = 0;
}

// A restarted member takes its slot back once its old client has been quiet for the rejoin
// setting's 5 s, or for half the time-out when that is shorter, so the member is let back in
// before the time-out drops the old client and gives the slot up.
TEST_F(ConnectTest, ARestartedMemberTakesItsSlotBackBeforeTheTimeOutWhateverTheTimeOut) {
  struct Case {
    int32_t timeout;         // sv_timeout, seconds
    int32_t connectTimeout;  // sv_connectTimeout, seconds
    int32_t quietMs;         // the slot's client counts as playing until it has been quiet this long
  };
  const Case cases[] = {{30, 120, 5000}, {10, 120, 5000}, {6, 120, 3000}, {2, 120, 1000}, {30, 4, 2000}};
  Dvar_DefineBool("onlinegame", true, 0, "");
  SessionData* session = Session_GetGameSession();
  session->active = 1;
  session->publicSlots = SESSION_MEMBER_SLOTS;
  int32_t handle = 100;
  const NetAddress member = Peer(handle);
  ASSERT_TRUE(Session_RegisterXuidAtSlot(0, session, 4099, false, 3, 1, nullptr, &member));
  auto connect = [&](const NetAddress& from, Wire* client) {
    Deliver(from, Wire::GetChallenge("member"));
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(Replies(from, client).at(0).challenge, "member").c_str());
    Info_SetValue(info, "xuid", "4099");
    Info_SetValue(info, "xnaddr", "00112233");
    Deliver(from, Wire::Connect("member", info));
    return Replies(from, client);
  };
  Wire playing;
  ASSERT_EQ(connect(member, &playing).at(0).kind, ServerEvent::ConnectResponse);
  Deliver(member, playing.BuildPacket({}));
  Replies(member, &playing);
  Deliver(member, playing.BuildPacket({{svs.time, 0, 0}}));
  ServerClient* c = &svs.clients[3];
  ASSERT_EQ(c->state, CS_ACTIVE);
  for (const Case& k : cases) {
    SCOPED_TRACE("sv_timeout " + std::to_string(k.timeout) + ", sv_connectTimeout " + std::to_string(k.connectTimeout));
    Dvar_SetIntByName("sv_timeout", k.timeout);
    Dvar_SetIntByName("sv_connectTimeout", k.connectTimeout);
    const NetAddress holder = c->channel.remoteAddress;
    // The slot's console died; it is back on a new association.
    const NetAddress returned = Peer(++handle);
    svs.time += k.quietMs - 1;
    Wire early;
    auto replies = connect(returned, &early);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, ServerEvent::Error);
    EXPECT_TRUE(NET_AddressesEqual(&c->channel.remoteAddress, &holder));
    svs.time += 1;
    // The time-out has not dropped the old client: the slot is still its own.
    SV_CheckClientDeadlines();
    ASSERT_GE(c->state, CS_CONNECTED);
    ASSERT_TRUE(Session_IsSlotRegistered(3));
    Wire back;
    replies = connect(returned, &back);
    ASSERT_EQ(replies.size(), 1u);
    EXPECT_EQ(replies[0].kind, ServerEvent::ConnectResponse);
    EXPECT_TRUE(NET_AddressesEqual(&c->channel.remoteAddress, &returned));
  }
  Session_UnregisterSlot(session, 3);
  session->active = 0;
}

// A member's own association is a sender like any datagram's: its requests' lines are limited
// (the count held back told when the interval ends), and its flood of challenge requests with
// ever new guids recycles a few entries of its own, never another member's waiting one.
TEST_F(ConnectTest, OneSendersChallengeFloodNeitherFillsTheLogNorEvictsAnothersChallenge) {
  static int32_t now = 500000;
  Com_SetLineLimitClockForTest([] { return now; });
  Com_ResetLimitedLinesForTest();
  Wire waiting;
  const NetAddress patient = Peer(20);
  const NetAddress flooder = Peer(21);
  Deliver(patient, Wire::GetChallenge("patient"));
  const int32_t challenge = Replies(patient, &waiting).at(0).challenge;
  testing::internal::CaptureStdout();
  for (int32_t i = 0; i < 3 * SV_CHALLENGES; ++i) {
    ++svs.time;
    Deliver(flooder, Wire::GetChallenge("g" + std::to_string(i)));
  }
  g_sentPackets.clear();
  std::string out = testing::internal::GetCapturedStdout();
  const std::string line = std::string("to client at '") + NET_AddressToString(&flooder) + "'";
  size_t lines = 0;
  for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++lines;
  EXPECT_EQ(lines, static_cast<size_t>(COM_LIMITED_LINES_PER_INTERVAL)) << out.substr(0, 2000);
  int32_t own = 0;
  for (const ChallengeEntry& entry : svs.challenges) own += NET_AddressesSameHost(&entry.address, &flooder) ? 1 : 0;
  EXPECT_LE(own, 4);

  testing::internal::CaptureStdout();
  now += COM_LINE_LIMIT_INTERVAL_MS;
  Com_FlushLimitedLines();
  out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find(std::to_string(3 * SV_CHALLENGES - COM_LIMITED_LINES_PER_INTERVAL) + " more request lines from '" +
                     NET_AddressToString(&flooder) + "' held back in the last 10 seconds\n"),
            std::string::npos)
      << out;

  // The waiting member's challenge is still there: its connect goes through.
  Deliver(patient, Wire::Connect("patient", DefaultUserinfo(challenge)));
  auto replies = Replies(patient, &waiting);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, ServerEvent::ConnectResponse);
  Com_SetLineLimitClockForTest(nullptr);
  Com_ResetLimitedLinesForTest();
}

// One host with many source ports is as many senders: a thousand of them asking for challenges
// at 5,000 a second print a few request lines a second in all, and once a second the count of
// the lines held back; every request is either printed or counted.
// The members' consoles come over associations of their own; a stranger's flood from many ports
// spends the budget that all other senders share, never theirs.
TEST_F(ConnectTest, AFloodFromManyPortsHidesNoMembersRequestLine) {
  static int32_t now = 900000;
  Com_SetLineLimitClockForTest([] { return now; });
  Com_ResetLimitedLinesForTest();
  const NetAddress member = Peer(5);
  ASSERT_TRUE(NET_HasHandleIndex(&member));
  int32_t sent = 0, memberSent = 0;
  testing::internal::CaptureStdout();
  for (int32_t ms = 0; ms < 2000; ++ms) {
    ++now;
    for (int32_t i = 0; i < 5; ++i, ++sent) Deliver(Peer(40000 + sent % 1024), Wire::GetChallenge("g" + std::to_string(sent)));
    if (ms % 250 == 0) {
      Deliver(member, Wire::GetChallenge("member" + std::to_string(memberSent)));
      ++memberSent;
    }
    if (ms % 16 == 0) Com_FlushLimitedLines();
  }
  g_sentPackets.clear();
  const std::string out = testing::internal::GetCapturedStdout();
  Com_SetLineLimitClockForTest(nullptr);
  Com_ResetLimitedLinesForTest();
  const std::string line = std::string("to client at '") + NET_AddressToString(&member) + "'";
  int32_t printed = 0;
  for (size_t at = out.find(line); at != std::string::npos; at = out.find(line, at + 1)) ++printed;
  EXPECT_EQ(printed, memberSent) << out.substr(0, 2000);
}

TEST_F(ConnectTest, AThousandPortsOfOneHostPrintAFewRequestLinesASecond) {
  static int32_t now = 700000;
  Com_SetLineLimitClockForTest([] { return now; });
  Com_ResetLimitedLinesForTest();
  constexpr int32_t kPorts = 1024;
  constexpr int32_t kSeconds = 2;
  constexpr int32_t kPerMs = 5;
  int32_t sent = 0;
  testing::internal::CaptureStdout();
  for (int32_t ms = 0; ms < kSeconds * 1000; ++ms) {
    ++now;
    for (int32_t i = 0; i < kPerMs; ++i, ++sent) Deliver(Peer(40000 + sent % kPorts), Wire::GetChallenge("g" + std::to_string(sent)));
    if (ms % 16 == 0) Com_FlushLimitedLines();  // once a frame
  }
  now += 1000;
  Com_FlushLimitedLines();
  g_sentPackets.clear();
  const std::string out = testing::internal::GetCapturedStdout();
  Com_SetLineLimitClockForTest(nullptr);
  Com_ResetLimitedLinesForTest();

  int32_t printed = 0;
  int32_t counted = 0;
  int32_t allSendersReports = 0;
  for (size_t at = 0; at < out.size();) {
    size_t end = out.find('\n', at);
    if (end == std::string::npos) end = out.size();
    const std::string line = out.substr(at, end - at);
    at = end + 1;
    if (line.find("SV - GetChallenge response") != std::string::npos) ++printed;
    const size_t more = line.find(" more request lines from ");
    if (more == std::string::npos) continue;
    counted += std::atoi(line.substr(line.rfind(' ', more - 1) + 1).c_str());
    allSendersReports += line.find("from all senders held back") != std::string::npos ? 1 : 0;
  }
  EXPECT_LE(printed, COM_ALL_SENDERS_BURST + kSeconds * COM_ALL_SENDERS_LINES_PER_SECOND + 1) << out.substr(0, 2000);
  EXPECT_GE(allSendersReports, kSeconds);
  EXPECT_LE(allSendersReports, kSeconds + 1);
  EXPECT_EQ(printed + counted, sent);
}

TEST_F(ConnectTest, PrivateSlotsOpenOnlyWithThePrivatePassword) {
  Dvar_SetIntByName("sv_privateClients", 4);
  struct Case {
    const char* password;  // sv_privatePassword
    const char* invited;
    const char* given;
    int32_t slot;
  };
  const Case cases[] = {
      {"", "0", "", 4},
      {"", "1", "", 4},  // the client's own claim opens nothing
      {"secret", "1", "wrong", 4},
      {"secret", "1", "secret", 1},
  };
  int32_t handle = 40;
  for (const Case& c : cases) {
    for (int32_t i = 0; i < svs.clientCount; ++i) svs.clients[i].state = CS_FREE;
    Dvar_SetStringByName("sv_privatePassword", c.password);
    Wire client;
    NetAddress from = Peer(++handle);
    Deliver(from, Wire::GetChallenge("guid"));
    int32_t challenge = Replies(from, &client).at(0).challenge;
    char info[1024];
    std::snprintf(info, sizeof(info), "%s", DefaultUserinfo(challenge).c_str());
    Info_SetValue(info, "invited", c.invited);
    if (*c.given) Info_SetValue(info, "password", c.given);
    Deliver(from, Wire::Connect("guid", info));
    ServerClient* slot = SV_FindClientByAddress(&from);
    ASSERT_NE(slot, nullptr) << c.password << c.invited << c.given;
    EXPECT_EQ(SV_ClientNum(slot), c.slot) << c.password << c.invited << c.given;
    // The password served its check and is kept nowhere.
    EXPECT_STREQ(Info_ValueForKey(slot->userinfo, "password"), "");
  }
}

TEST_F(ConnectTest, AConnectedClientGetsTheGameStateWithItsConfigstrings) {
  SV_SetConfigstring(CS_SERVERID, "16");
  SV_SetConfigstring(1200, "Mixed Case");
  SV_SetConfigstring(1000, "Mixed Case");
  Wire client;
  NetAddress from = Peer(8);
  ASSERT_EQ(Connect(from, &client, "guid").at(0).kind, ServerEvent::ConnectResponse);
  ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(c->state, CS_CONNECTED);
  EXPECT_EQ(g_testGame.connects, 1);
  Deliver(from, client.BuildPacket({}));
  auto replies = Replies(from, &client);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, ServerEvent::Message);
  const TestClient::GameState& gs = client.gameState();
  ASSERT_TRUE(gs.received);
  EXPECT_EQ(gs.mapName, "mp_sample");
  EXPECT_EQ(gs.gameType, "war");
  EXPECT_EQ(gs.clientNum, SV_ClientNum(c));
  EXPECT_EQ(gs.checksumFeed, svs.checksumFeed);
  EXPECT_EQ(gs.configstrings.at(1200), "mixed case");
  EXPECT_EQ(gs.configstrings.at(1000), "Mixed Case");
  EXPECT_EQ(gs.configstrings.count(1), 1u);  // system info is always written
  EXPECT_EQ(gs.configstrings.count(2), 0u);  // empty slots are not
  EXPECT_EQ(client.serverId, 16);
  EXPECT_EQ(c->state, CS_CLIENTLOADING);
}

TEST_F(ConnectTest, UserCommandsMakeTheClientActiveAndMoveItsPlayer) {
  Wire client;
  NetAddress from = Peer(9);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  EXPECT_EQ(g_testGame.begins, 1);
  int32_t n = SV_ClientNum(c);
  // A message to the client renews its think budget.
  svs.time += 100;
  SV_PostGameFrame();
  float before = g_testGame.position[n];
  // 30 ms of commands each, within the budget of 100 ms per message.
  // The game spawned the player at the time of its first command.
  int32_t t = c->lastCmd.time;
  g_testGame.states[n].lastCommandTime = t;
  Deliver(from, client.BuildPacket({{t + 30, 300, 20}, {t + 60, 400, 5}}));
  EXPECT_EQ(g_testGame.position[n] - before, 25.0f);
  EXPECT_EQ(g_testGame.yaw[n], 400);
  EXPECT_EQ(g_testGame.states[n].lastCommandTime, t + 60);
  // Past the budget commands wait in the queue for the next message to the client.
  Deliver(from, client.BuildPacket({{t + 120, 0, 1}, {t + 150, 0, 1}}));
  EXPECT_EQ(g_testGame.states[n].lastCommandTime, t + 120);
  svs.time += 100;
  SV_PostGameFrame();
  SV_RunQueuedUserCmds();
  EXPECT_EQ(g_testGame.states[n].lastCommandTime, t + 150);
  // A command not newer than the last one run is skipped.
  int32_t thinks = g_testGame.thinks;
  Deliver(from, client.BuildPacket({{t + 100, 0, 9}}));
  EXPECT_EQ(g_testGame.thinks, thinks);
}

// Past the think budget a normal player's commands wait for the next message to it; a player
// in another movement type (a spectator, a dead player) is not held back.
TEST_F(ConnectTest, OnlyANormalPlayersQueuedCommandsWaitForTheBudget) {
  struct {
    int32_t moveType;
    bool waits;
  } cases[] = {{0, true}, {5, false}, {7, false}};
  int32_t peer = 20;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.moveType);
    Wire client;
    NetAddress from = Peer(peer++);
    ServerClient* sc = ConnectActive(from, &client, "guid" + std::to_string(peer));
    ASSERT_NE(sc, nullptr);
    const int32_t n = SV_ClientNum(sc);
    svs.time += 100;
    SV_PostGameFrame();
    const int32_t t = sc->lastCmd.time;
    g_testGame.states[n].lastCommandTime = t;
    g_testGame.states[n].moveType = c.moveType;
    // 120 ms at once: the first runs, the second is queued behind the 100 ms budget.
    Deliver(from, client.BuildPacket({{t + 120, 0, 1}, {t + 150, 0, 1}}));
    SV_RunQueuedUserCmds();
    EXPECT_EQ(g_testGame.states[n].lastCommandTime, c.waits ? t + 120 : t + 150);
    SV_DisconnectClient(sc, "test", false);
  }
}

// Enough players for the minimum only outside the co-operative and squad modes.
TEST_F(ConnectTest, TheMinimumPlayerCheckHoldsOnlyOutsideTheCoopAndSquadModes) {
  Dvar_SetIntByName("sv_checkMinPlayers", 2);
  Wire a, b;
  ASSERT_NE(ConnectActive(Peer(30), &a, "guid-a"), nullptr);
  ASSERT_NE(ConnectActive(Peer(31), &b, "guid-b"), nullptr);
  const int32_t runState = sv.runState;
  sv.runState = SS_GAME;
  struct {
    const char* line;
    bool enough;
  } cases[] = {{"", true}, {"aliensMode 1", false}, {"squadVsSquadMode 1", false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.line);
    static char buffer[COMMAND_LINE_SIZE];
    I_CopyTerminated(buffer, c.line, sizeof(buffer));
    Com_ResetCommandLineForTest();
    Com_SplitAndFilterCommandLine(buffer);
    Com_SelectGameMode();
    EXPECT_EQ(SV_HaveEnoughPlayers(), c.enough);
  }
  Com_ResetCommandLineForTest();
  sv.runState = runState;
  Dvar_SetIntByName("sv_checkMinPlayers", 4);
}

// A command formatted into the caller's buffer goes to one client, or to every client that is
// loading or playing.
TEST_F(ConnectTest, AServerCommandFormattedIntoTheCallersBufferIsQueued) {
  Wire a, b;
  ServerClient* ca = ConnectActive(Peer(40), &a, "guid-a");
  ServerClient* cb = ConnectActive(Peer(41), &b, "guid-b");
  ASSERT_TRUE(ca && cb);
  auto last = [](const ServerClient* c) { return std::string(c->serverCmds[c->serverCmdSeq % SV_RELIABLE_COMMANDS].text); };
  char buffer[64];
  SV_QueueServerCommandBuffer(ca, buffer, sizeof(buffer), true, "%c \"%s %i\"", 'e', "one", 1);
  EXPECT_STREQ(buffer, "e \"one 1\"");
  EXPECT_EQ(last(ca), "e \"one 1\"");
  EXPECT_NE(last(cb), "e \"one 1\"");
  SV_QueueServerCommandBuffer(nullptr, buffer, sizeof(buffer), true, "%c \"%s\"", 'e', "all");
  EXPECT_EQ(last(ca), "e \"all\"");
  EXPECT_EQ(last(cb), "e \"all\"");
  // A text longer than the buffer is cut to it.
  char small[6];
  SV_QueueServerCommandBuffer(ca, small, sizeof(small), true, "%s", "abcdefgh");
  EXPECT_EQ(last(ca), "abcde");
}

// The server's receive loop reads every packet of a frame into one message: a client's
// message, decoded on the way, must leave it on the loop's own writable buffer.
TEST_F(ConnectTest, AClientMessageLeavesThePacketOnItsOwnBuffer) {
  Wire client;
  NetAddress from = Peer(12);
  ASSERT_NE(ConnectActive(from, &client, "guid"), nullptr);
  static uint8_t buffer[SV_SCRATCH_MESSAGE_SIZE];
  std::vector<uint8_t> bytes = client.BuildPacket({{svs.time + 50, 0, 0}});
  std::memcpy(buffer, bytes.data(), bytes.size());
  NetMsg msg;
  Msg_Init(&msg, buffer, sizeof(buffer));
  msg.curSize = static_cast<int32_t>(bytes.size());
  SV_HandlePacket(from, &msg);
  EXPECT_EQ(msg.data, buffer);
  EXPECT_EQ(msg.maxSize, static_cast<int32_t>(sizeof(buffer)));
  EXPECT_FALSE(msg.readOnly);
}

TEST_F(ConnectTest, ReliableCommandsTravelBothWays) {
  Wire client;
  NetAddress from = Peer(10);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  client.QueueReliableCommand("say hello there");
  Deliver(from, client.BuildPacket({{svs.time + 50, 0, 0}}));
  ASSERT_EQ(g_testGame.commands.size(), 1u);
  EXPECT_EQ(g_testGame.commands[0], std::to_string(SV_ClientNum(c)) + ": say hello there");

  SV_QueueServerCommand(c, true, "e \"%s\"", "hi 100%");
  svs.time += 100;
  SV_PostGameFrame();
  Replies(from, &client);
  bool seen = false;
  for (const auto& [number, text] : client.serverCommands()) seen = seen || text == "e \"hi 100.\"";
  EXPECT_TRUE(seen);
  // Acknowledged commands key the next user commands: they must still be read.
  int32_t thinks = g_testGame.thinks;
  Deliver(from, client.BuildPacket({{svs.time, 0, 1}}));
  EXPECT_EQ(g_testGame.thinks, thinks + 1);
}

TEST_F(ConnectTest, AGapInClientCommandNumbersDisconnects) {
  Wire client;
  NetAddress from = Peer(11);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  client.forcedClientCmdSeqGap = 1;  // 1 then 2 arrive as 2 and 3
  client.QueueReliableCommand("first");
  Deliver(from, client.BuildPacket({{svs.time + 50, 0, 0}}));
  EXPECT_EQ(c->state, CS_ZOMBIE);
  ASSERT_FALSE(g_testGame.disconnects.empty());
  EXPECT_EQ(g_testGame.disconnects.back(), std::to_string(SV_ClientNum(c)) + ": EXE_LOSTRELIABLECOMMANDS");
}

TEST_F(ConnectTest, ADisconnectIsShownAsLeftGameToTheOthers) {
  Wire a;
  Wire b;
  ServerClient* ca = ConnectActive(Peer(12), &a, "guid-a");
  ServerClient* cb = ConnectActive(Peer(13), &b, "guid-b");
  ASSERT_TRUE(ca && cb);
  I_CopyTerminated(ca->name, "Alice", sizeof(ca->name));
  a.QueueReliableCommand("disconnect");
  Deliver(Peer(12), a.BuildPacket({{svs.time + 50, 0, 0}}));
  EXPECT_EQ(ca->state, CS_ZOMBIE);
  const ServerReliableCommand& shown = cb->serverCmds[cb->serverCmdSeq & 127];
  EXPECT_STREQ(shown.text, "e \"\x1f" "Alice ^7\x1e" "EXE_LEFTGAME\"");
}

// The host's introductions ask whether a slot's client still plays there. One that left or
// was dropped plays nothing, at once: its member's console may be introduced again (the peer
// it was last seen on stays known).
TEST_F(ConnectTest, AClientThatLeftOrWasDroppedNoLongerPlaysItsSlot) {
  struct Case {
    const char* name;
    int32_t handle;
    bool ownDisconnect;  // the client's disconnect command, else the server drops it
  };
  const Case cases[] = {{"left", 30, true}, {"dropped", 31, false}};
  for (const Case& k : cases) {
    SCOPED_TRACE(k.name);
    Wire client;
    const NetAddress from = Peer(k.handle);
    ServerClient* c = ConnectActive(from, &client, k.name);
    ASSERT_NE(c, nullptr);
    const int32_t n = SV_ClientNum(c);
    bool live = false;
    EXPECT_EQ(SV_GetSlotHolder(n, &live), k.handle);
    EXPECT_TRUE(live);
    if (k.ownDisconnect) {
      client.QueueReliableCommand("disconnect");
      Deliver(from, client.BuildPacket({{svs.time + 50, 0, 0}}));
    } else {
      SV_DisconnectClient(c, "EXE_PLAYERKICKED", true);
    }
    ASSERT_EQ(c->state, CS_ZOMBIE);
    EXPECT_EQ(SV_GetSlotHolder(n, &live), k.handle);
    EXPECT_FALSE(live);
  }
}

TEST_F(ConnectTest, AnAcceptedClientHasItsGameEntityAndHearsEveryoneWhileTheServerRuns) {
  Wire client;
  const NetAddress from = Peer(9);
  ASSERT_EQ(Connect(from, &client, "guid").size(), 1u);
  const ServerClient* c = SV_FindClientByAddress(&from);
  ASSERT_NE(c, nullptr);
  const int32_t n = SV_ClientNum(c);
  EXPECT_EQ(c->entity, &g_testGame.entities[n]);
  EXPECT_EQ(g_testGame.hearMask[n], 0x3FFFFu);
  EXPECT_EQ(c->deltaBaseMessage, -1);
  EXPECT_EQ(c->forcedDeltaMessage, -1);
}

TEST_F(ConnectTest, ADisconnectFreesTheChallengeOnlyOfAClientWithoutAGameEntity) {
  for (bool entities : {true, false}) {
    g_testGame.noEntities = !entities;
    Wire wire;
    const NetAddress from = Peer(entities ? 60 : 61);
    ServerClient* c = ConnectActive(from, &wire, "guid");
    ASSERT_NE(c, nullptr);
    const ChallengeEntry* entry = nullptr;
    for (const ChallengeEntry& e : svs.challenges)
      if (NET_AddressesEqual(&e.address, &from)) entry = &e;
    ASSERT_NE(entry, nullptr);
    ASSERT_EQ(entry->connected, 1);
    SV_DisconnectClient(c, "EXE_DISCONNECTED", false);
    EXPECT_EQ(entry->connected, entities ? 1 : 0) << entities;
  }
}

TEST_F(ConnectTest, AHearReportSetsTheHearMaskOfTheClientsSessionRecord) {
  Wire client;
  const NetAddress from = Peer(14);
  const ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  const int32_t n = SV_ClientNum(c);
  std::vector<uint8_t> report = Wire::OutOfBand("ihear");
  for (int32_t i = 0; i < 4; ++i) report.push_back(static_cast<uint8_t>(0x105u >> (8 * i)));
  Deliver(from, report);
  EXPECT_EQ(g_testGame.hearMask[n], Session_GetSameAddressMemberMask(Session_GetLobbyHostSlot()) | 0x105u);
}

TEST_F(ConnectTest, TheGameStatePublishesTheSnapshotHeaderFirst) {
  Wire client;
  const NetAddress from = Peer(10);
  ASSERT_EQ(Connect(from, &client, "guid").size(), 1u);
  svs.time += 5000;
  SV_SetSnapshotRingSizes(16);
  Deliver(from, client.BuildPacket({}));
  Replies(from, &client);
  ASSERT_TRUE(client.gameState().received);
  EXPECT_EQ(svsHeader.serverTime, svs.time);
  EXPECT_EQ(svsHeader.frameCount, 16);
}

TEST_F(ConnectTest, PacketsFromUnknownAddressesGetDisconnect) {
  Wire client;
  Deliver(Peer(77), client.BuildPacket({}));
  auto replies = Replies(Peer(77), &client);
  ASSERT_EQ(replies.size(), 1u);
  EXPECT_EQ(replies[0].kind, ServerEvent::Disconnect);
}

}  // namespace

namespace {

class AcknowledgementTest : public ServerFixture {};

TEST_F(AcknowledgementTest, AnAcknowledgementOfCommandsNeverQueuedIsDropped) {
  TestClient::Wire client;
  NetAddress from = Peer(30);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  SV_AddReliableCommand(c, true, "e one");
  int32_t acked = c->serverCmdAcked;
  // A hand-made header: sequence, server id, message acknowledged, commands acknowledged.
  uint8_t bytes[64];
  NetMsg msg;
  Msg_Init(&msg, bytes, sizeof(bytes));
  Msg_WriteLong(&msg, 1000);
  Msg_WriteByte(&msg, SV_GetServerIdByte());
  Msg_WriteLong(&msg, 1);
  Msg_WriteLong(&msg, c->serverCmdSeq + 5);
  Deliver(from, std::vector<uint8_t>(bytes, bytes + msg.curSize));
  EXPECT_EQ(c->serverCmdAcked, acked);
}

// Acknowledged command numbers far below the queue are taken as "all acknowledged" (the
// distance is computed without overflow); one beyond the newest is dropped.
TEST_F(AcknowledgementTest, AcknowledgedCommandNumbersFromTheSmallestOnAreBounded) {
  TestClient::Wire client;
  NetAddress from = Peer(31);
  ServerClient* c = ConnectActive(from, &client, "guid");
  ASSERT_NE(c, nullptr);
  constexpr int32_t kNewest = 300;
  constexpr int32_t kAcked = 290;
  const struct {
    int64_t acknowledged;
    int32_t expected;
  } cases[] = {{INT32_MIN, kNewest}, {-1, kNewest},        {0, kNewest},
               {kNewest - 5, kNewest - 5}, {kNewest, kNewest}, {kNewest + 1, kAcked}};
  int32_t sequence = 1000;
  for (const auto& k : cases) {
    SCOPED_TRACE(k.acknowledged);
    c->serverCmdSeq = kNewest;
    c->serverCmdSent = kNewest;
    c->serverCmdAcked = kAcked;
    uint8_t bytes[64];
    NetMsg msg;
    Msg_Init(&msg, bytes, sizeof(bytes));
    Msg_WriteLong(&msg, sequence++);
    Msg_WriteByte(&msg, SV_GetServerIdByte());
    Msg_WriteLong(&msg, 1);
    Msg_WriteLong(&msg, static_cast<int32_t>(k.acknowledged));
    Deliver(from, std::vector<uint8_t>(bytes, bytes + msg.curSize));
    EXPECT_EQ(c->serverCmdAcked, k.expected);
    EXPECT_EQ(c->state, CS_ACTIVE);
  }
}

}  // namespace
