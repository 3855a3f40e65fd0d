// The server's console commands and bans, run as console lines against a running server
// with test clients connected.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>

#include "core/file_system.h"
#include "core/hunk.h"
#include "core/strings.h"
#include "core/win/program_files.h"
#include "net/net_address.h"
#include "server/sv_bans.h"
#include "server/sv_commands.h"
#include "server/sv_pending.h"
#include "server_fixture.h"

namespace {

using TestClient::ServerEvent;
using TestClient::Wire;
namespace fs = std::filesystem;

// Gives a test its own server state from ServerFixture plus a file system rooted in a temporary
// directory. The ban file is real, so tests can read and write it on disk and compare its exact
// bytes.
class ConsoleCommandTest : public ServerFixture {
 protected:
  // The order matters: the base fixture comes first, the file dvars are registered before
  // Dvar_Find looks them up, and both paths point at the temporary directory before the search
  // paths are set up. The random number in the directory name keeps test runs in parallel out of
  // each other's ban file.
  void SetUp() override {
    ServerFixture::SetUp();
    Hunk_Init();
    std::random_device random;
    home_ = fs::temp_directory_path() / ("qz_console_" + std::to_string(random()));
    fs::create_directories(home_);
    FS_RegisterDvars();
    Dvar_SetFromString(Dvar_Find("fs_basepath"), home_.c_str());
    Dvar_SetFromString(Dvar_Find("fs_homepath"), home_.c_str());
    FS_SetupSearchPaths("main");
  }
  void TearDown() override {
    // A restart may have spawned the map and loaded the game module.
    SV_ShutdownGameModule();
    // The file system shuts down while its directory still exists; the directory goes next and the
    // base fixture last, the reverse of SetUp.
    FS_Shutdown();
    fs::remove_all(home_);
    ServerFixture::TearDown();
  }

  // Reads in binary so that "\r\n" line ends reach the comparison unchanged. A missing file gives
  // "", the same as an empty one, so a test that must tell them apart checks fs::exists itself.
  std::string BanFile() const {
    std::ifstream in(home_ / FS_GetCurrentGameFolder() / "permanent.ban", std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
  }
  // Replaces the whole file. The stream is a temporary that closes at the end of the statement, so
  // the text is on disk before the next console line runs.
  void PutBanFile(const std::string& text) const {
    fs::create_directories(home_ / FS_GetCurrentGameFolder());
    std::ofstream(home_ / FS_GetCurrentGameFolder() / "permanent.ban", std::ios::binary) << text;
  }

  // The name is written straight into the client after it connects, so colour codes and control
  // characters stand there exactly as the test gives them. Returns null when the connection fails,
  // so callers assert before using it. Handles 18 apart, such as 1 and 19, share a wire.
  ServerClient* Player(int32_t handle, const std::string& guid, const std::string& name) {
    ServerClient* c = ConnectActive(Peer(handle), &wires_[handle % 18], guid);
    if (c) I_CopyTerminated(c->name, name.c_str(), sizeof(c->name));
    return c;
  }

  // The error text a getchallenge from this address and guid is refused with; "" when it is answered.
  std::string ChallengeRefusal(int32_t handle, const std::string& guid) {
    Wire wire;
    Deliver(Peer(handle), Wire::GetChallenge(guid));
    auto replies = Replies(Peer(handle), &wire);
    // Anything but exactly one error reply gives "", so silence or several replies read the same
    // as an accepted challenge.
    if (replies.size() != 1 || replies[0].kind != ServerEvent::Error) return "";
    return replies[0].text;
  }

  static std::string Console(const char* line) {
    return Output([&] { Run(line); });
  }

  fs::path home_;
  // Held by the fixture because ConnectActive is given a wire's address, and several clients are
  // connected at once in one test.
  Wire wires_[18];
};

TEST_F(ConsoleCommandTest, SlotArgumentsAreCheckedInTurn) {
  ServerClient* c = Player(1, "guid-one", "One");
  ASSERT_NE(c, nullptr);
  const int32_t used = SV_ClientNum(c);
  // With one client connected, slot 3 is free unless that client took it, and then slot 4 is.
  const int32_t freeSlot = used == 3 ? 4 : 3;
  struct Case {
    std::string line;
    std::string printed;
  };
  // The cases follow the checks: argument count, digits, range, then slot state. "1x" and "-1"
  // fail as not being plain digits, while 18 is a number but one past the last slot, 17. The
  // twenty-digit number is reported as 1000000, so a huge value is capped instead of overflowing
  // into a valid slot.
  const Case cases[] = {
      {"kickClient", "Usage: kickClient <client number> <optional reason>\n"},
      {"tempBanClient 1 a b", "Usage: tempBanClient <client number> <optional reason>\n"},
      {"kickClient 1x", "Bad slot number: 1x\n"},
      {"kickClient -1", "Bad slot number: -1\n"},
      {"kickClient 18", "Bad client slot: 18\n"},
      {"kickClient 99999999999999999999", "Bad client slot: 1000000\n"},
      {"kickClient " + std::to_string(freeSlot), "Client " + std::to_string(freeSlot) + " is not active\n"},
      {"banClient", "Usage: banClient <client number>\n"},
      {"kick", "Usage: kick \"player name\" <optional reason>\nkick all = kick everyone\n"},
      {"kick Nobody", "Player \"Nobody\" is not on the server.\n"},
      {"ban", "Usage: ban \"player name\"\n"},
      {"unban", "Usage: unban \"player name\"\n"},
      {"dumpuser", "Usage: dumpuser \"user name\"\n"},
      {"dumpuser Nobody", "Player \"Nobody\" is not on the server.\n"},
      {"map", "Usage: map <map name>\n"},
  };
  for (const Case& k : cases) EXPECT_EQ(Console(k.line.c_str()), k.printed) << k.line;
  // None of the refused lines touched the connected player.
  EXPECT_EQ(c->state, CS_ACTIVE);

  // "kick One" and "dumpuser One" name a connected player, so the same answer from all six lines
  // shows that the running check comes before the player lookup.
  Dvar_SetBoolByName("sv_running", false);
  for (const char* line : {"status", "kickClient 1", "kick One", "ban One", "dumpuser One", "drop One"})
    EXPECT_EQ(Console(line), "Server is not running.\n") << line;
}

TEST_F(ConsoleCommandTest, StatusListsEverySlotState) {
  ServerClient* a = Player(1, "guid-active", "^1Red^7Name");
  ServerClient* b = Player(2, "guid-connect", "Second");
  ServerClient* z = Player(3, "guid-zombie", "ThirdPlayerWithALongName");
  ASSERT_TRUE(a && b && z);
  // Too wide for the ping column: the row below expects it to be shown as 9999.
  a->ping = 12345;
  a->rate = 25000;
  a->lastReceiveTime = svs.time - 50;
  b->state = CS_CONNECTED;
  // This ping must not show: a client that is connected but not yet active has CNCT in the ping
  // column, as a zombie has ZMBI.
  b->ping = 40;
  b->rate = 5000;
  b->lastReceiveTime = svs.time;
  z->state = CS_ZOMBIE;
  z->rate = 3000;
  z->lastReceiveTime = svs.time - 2000;
  // The console shows names without their colour codes (the "^7" after each name too).
  std::string out = Console("status");

  // Builds the expected line from the column widths of the header. The caller passes the padding
  // after the name, since it depends on the visible letters. The address is padded to 21
  // characters; the size test is needed because size() is unsigned and 21 minus a longer length
  // would wrap to a huge count.
  auto row = [](int32_t num, const char* state, const char* guid, const char* name, int32_t pad, int32_t lastmsg,
                const NetAddress& address, int32_t rate) {
    char line[512];
    std::string addr = NET_AddressToString(&address);
    std::snprintf(line, sizeof(line), "%3i %5i %s%32s %s%s%7i %s%s %5i\n", num, 0, state, guid, name,
                  std::string(pad, ' ').c_str(), lastmsg, addr.c_str(),
                  std::string(addr.size() < 21 ? 21 - addr.size() : 0, ' ').c_str(), rate);
    return std::string(line);
  };
  std::string expected =
      "map: mp_sample\n"
      "num score ping guid                             name            lastmsg address               qport rate\n"
      "--- ----- ---- -------------------------------- --------------- ------- --------------------- ----- -----\n";
  // "^1Red^7Name" shows 7 letters, so 9 spaces fill the 16 columns. "Second" needs 10. The
  // 24-letter name gets none and pushes the later columns right instead of being cut. The lastmsg
  // values are svs.time minus lastReceiveTime: 50, 0 and 2000.
  expected += row(SV_ClientNum(a), "9999 ", "guid-active", "RedName", 16 - 7, 50, Peer(1), 25000);
  expected += row(SV_ClientNum(b), "CNCT ", "guid-connect", "Second", 10, 0, Peer(2), 5000);
  expected += row(SV_ClientNum(z), "ZMBI ", "guid-zombie", "ThirdPlayerWithALongName", 0, 2000, Peer(3), 3000);
  expected += "\n";
  EXPECT_EQ(out, expected);
}

// A name comes from outside: the listing shows its control characters escaped (the kick line
// shows the name without them), so a line feed in it forges no line of the log and no escape
// reaches the terminal.
TEST_F(ConsoleCommandTest, TheListingAndTheKickLineShowNoControlCharacterOfAName) {
  ServerClient* c = Player(1, "guid-forger", "E\n[00:00:00.000 info]: X\x1b[2J");
  ASSERT_NE(c, nullptr);
  const std::string status = Console("status");
  // The line feed is shown as the four characters \x0a and the escape byte as \x1b, so the listing
  // still tells what the name holds.
  EXPECT_NE(status.find("E\\x0a[00:00:00.000 info]: X\\x1b[2J"), std::string::npos) << status;
  const std::string kick = Console(("kickClient " + std::to_string(SV_ClientNum(c))).c_str());
  // Here the two control bytes are dropped and their printable neighbours stay, which leaves "[2J"
  // as harmless text.
  EXPECT_NE(kick.find("E[00:00:00.000 info]: X[2J (guid"), std::string::npos) << kick;
  for (const std::string& out : {status, kick}) {
    EXPECT_EQ(out.find("\n[00:00:00.000"), std::string::npos) << out;
    EXPECT_EQ(out.find('\x1b'), std::string::npos) << out;
  }
}

TEST_F(ConsoleCommandTest, ServerInfoAndDumpUserPrintOneKeyALine) {
  // Keys are padded to 20 columns: "sv_hostname" has 11 letters and gets 9 spaces. A key with an
  // empty value still prints its line, padding included.
  SV_SetConfigstring(CS_SERVERINFO, "\\sv_hostname\\Box\\g_gametype\\war\\empty\\");
  EXPECT_EQ(Console("serverinfo"),
            "Server info settings:\n"
            "sv_hostname         Box\n"
            "g_gametype          war\n"
            "empty               \n");
  ServerClient* c = Player(1, "guid", "Dumped");
  ASSERT_NE(c, nullptr);
  // Replaces the userinfo from the connection, so that the dump holds just these two keys. The
  // lookup goes by the client's name and ignores case: "dumped" finds "Dumped".
  I_CopyTerminated(c->userinfo, "\\name\\Dumped\\rate\\25000", sizeof(c->userinfo));
  EXPECT_EQ(Console("dumpuser dumped"),
            "userinfo\n"
            "--------\n"
            "name                Dumped\n"
            "rate                25000\n");
}

TEST_F(ConsoleCommandTest, AKickPrintsItsLineDropsTheClientAndBansItForAWhile) {
  ServerClient* c = Player(1, "guid-kicked", "^2Kicked");
  ServerClient* byNumber = Player(2, "guid-second", "Second");
  ASSERT_TRUE(c && byNumber);
  // The name with or without its colour codes finds the player.
  EXPECT_EQ(Console("kick kicked"), "\"Kicked\" (guid \"guid-kicked\") was kicked for cheating.\n");
  EXPECT_EQ(c->state, CS_ZOMBIE);
  // Without a reason the game is told EXE_PLAYERKICKED. With one, as below, the game gets that
  // reason while the printed line still says "for cheating".
  EXPECT_EQ(g_testGame.disconnects.back(), std::to_string(SV_ClientNum(c)) + ": EXE_PLAYERKICKED");
  EXPECT_EQ(Console(("kickClient " + std::to_string(SV_ClientNum(byNumber)) + " GAME_TOOMANYTEAMKILLS").c_str()),
            "Second (guid \"guid-second\") was kicked for cheating\n");
  EXPECT_EQ(g_testGame.disconnects.back(), std::to_string(SV_ClientNum(byNumber)) + ": GAME_TOOMANYTEAMKILLS");
  // A reason of several words is one argument in quotes (unquoted, the words print the usage).
  ServerClient* third = Player(3, "guid-third", "Third");
  ASSERT_NE(third, nullptr);
  EXPECT_EQ(Console(("kickClient " + std::to_string(SV_ClientNum(third)) + " \"too good\"").c_str()),
            "Third (guid \"guid-third\") was kicked for cheating\n");
  EXPECT_EQ(g_testGame.disconnects.back(), std::to_string(SV_ClientNum(third)) + ": too good");

  svs.time += 1000;
  // The temporary ban is tied to the guid: the challenges come from new peers, and guid-other is
  // let through.
  EXPECT_EQ(ChallengeRefusal(20, "guid-kicked"), "EXE_ERR_BANNED_TEMP");
  EXPECT_EQ(ChallengeRefusal(21, "guid-second"), "EXE_ERR_BANNED_TEMP");
  EXPECT_EQ(ChallengeRefusal(22, "guid-other"), "");
  // sv_kickBanTime is 300 seconds: banned up to and including that time.
  svs.time = c->lastReceiveTime + 300000;
  EXPECT_EQ(ChallengeRefusal(23, "guid-kicked"), "EXE_ERR_BANNED_TEMP");
  // One millisecond more, 300001 after the kick, and the ban is over.
  svs.time += 1;
  EXPECT_EQ(ChallengeRefusal(24, "guid-kicked"), "");
}

TEST_F(ConsoleCommandTest, TheSeventeenthTemporaryBanReplacesTheOldest) {
  for (int32_t i = 0; i < SV_TEMP_BANS; ++i) {
    // Entry 5 is stamped 15000 and the others 20000 to 20000 plus their index. The oldest ban is
    // therefore neither the first nor the last recorded, and replacing by position instead of by
    // time would fail the test.
    svs.time = 20000 + (i == 5 ? -5000 : i);
    SV_RecordTempBan(("guid-" + std::to_string(i)).c_str());
  }
  // Just 15 seconds after the oldest stamp, well inside the 300-second ban time, so guid-5 can be
  // missing below only because it was replaced, not because it ran out.
  svs.time = 30000;
  SV_RecordTempBan("guid-new");
  EXPECT_TRUE(SV_IsGuidTemporarilyBanned("guid-new"));
  EXPECT_FALSE(SV_IsGuidTemporarilyBanned("guid-5"));
  for (int32_t i = 0; i < SV_TEMP_BANS; ++i) {
    if (i != 5) {
      EXPECT_TRUE(SV_IsGuidTemporarilyBanned(("guid-" + std::to_string(i)).c_str())) << i;
    }
  }
  EXPECT_FALSE(SV_IsGuidTemporarilyBanned(""));
  EXPECT_FALSE(SV_IsGuidTemporarilyBanned("GUID-NEW"));  // guids compare case-sensitively
}

TEST_F(ConsoleCommandTest, DropAllKicksEveryone) {
  ServerClient* a = Player(1, "ga", "A");
  ServerClient* b = Player(2, "gb", "B");
  ASSERT_TRUE(a && b);
  // The word "all" is matched in any case, and the command prints nothing.
  EXPECT_EQ(Console("drop ALL"), "");
  EXPECT_EQ(a->state, CS_ZOMBIE);
  EXPECT_EQ(b->state, CS_ZOMBIE);
  // drop records no temporary ban.
  EXPECT_FALSE(SV_IsGuidTemporarilyBanned("ga"));
}

TEST_F(ConsoleCommandTest, TheHostPlayerIsNeverKickedOrBannedOutsideAPublicGame) {
  ServerClient* host = Player(1, "guid-host", "Host");
  ServerClient* other = Player(2, "guid-other", "Other");
  ASSERT_TRUE(host && other);
  // The loopback address is what marks this client as the host player; the test changes nothing
  // else about it.
  host->channel.remoteAddress.kind = NA_LOOPBACK;
  for (const char* line : {"kick Host", "ban Host"}) {
    // Taken before the line runs, so that the check below proves exactly one command was sent to
    // the other client.
    int32_t seq = other->serverCmdSeq;
    EXPECT_EQ(Console(line), "") << line;
    EXPECT_EQ(host->state, CS_ACTIVE) << line;
    ASSERT_EQ(other->serverCmdSeq, seq + 1) << line;
    // The commands are kept in a ring of 128, so the sequence number is masked with 127 to find
    // the newest.
    EXPECT_STREQ(other->serverCmds[other->serverCmdSeq & 127].text, "e \"EXE_CANNOTKICKHOSTPLAYER\"") << line;
  }
  EXPECT_EQ(BanFile(), "");
  EXPECT_FALSE(SV_IsGuidTemporarilyBanned("guid-host"));
}

TEST_F(ConsoleCommandTest, APermanentBanWritesOneLineAndOutlivesTheServer) {
  // Written as it stands, this name would end its line early and start a second one that bans
  // guid-b, a player who is connected as well.
  ServerClient* a = Player(1, "guid-a", "^3Evil\r\nguid-b Injected\x7f");
  ServerClient* b = Player(2, "guid-b", "Bystander");
  ASSERT_TRUE(a && b);
  EXPECT_EQ(Console("ban \"evilguid-b injected\""), "");
  // Found by its colourless name; control bytes never reach the file.
  EXPECT_EQ(a->state, CS_ZOMBIE);
  EXPECT_EQ(BanFile(), "guid-a Evilguid-b Injected\r\n");
  EXPECT_EQ(b->state, CS_ACTIVE);
  EXPECT_FALSE(SV_IsGuidPermanentlyBanned("guid-b"));
  // A second ban of the same guid adds nothing.
  SV_BanClient(a);
  EXPECT_EQ(BanFile(), "guid-a Evilguid-b Injected\r\n");
  EXPECT_EQ(Console(("banClient " + std::to_string(SV_ClientNum(b))).c_str()), "");
  EXPECT_EQ(BanFile(), "guid-a Evilguid-b Injected\r\nguid-b Bystander\r\n");

  // A new server run reads the file again.
  svs.challenges[0] = {};
  // With the temporary bans cleared, a refusal can come only from the ban file.
  std::memset(svs.tempBans, 0, sizeof(svs.tempBans));
  EXPECT_EQ(ChallengeRefusal(30, "guid-a"), "EXE_ERR_BANNED_PERM");
  EXPECT_EQ(ChallengeRefusal(31, "guid-b"), "EXE_ERR_BANNED_PERM");
  EXPECT_EQ(ChallengeRefusal(32, "guid-c"), "");
}

TEST_F(ConsoleCommandTest, APermanentBanCheckReadsTokensUntilAnEmptyLine) {
  // The first token of a line is the guid, leading spaces are skipped, and both "\r\n" and "\n"
  // end a line. The overlong line in the middle must not stop the scan, as "second" after it is
  // still found.
  PutBanFile("  first Name\r\n" + std::string(600, 'x') + " guid-in-long-line\nsecond Other\n\nafter-blank Late\r\n");
  EXPECT_TRUE(SV_IsGuidPermanentlyBanned("first"));
  EXPECT_TRUE(SV_IsGuidPermanentlyBanned("second"));
  EXPECT_FALSE(SV_IsGuidPermanentlyBanned("Second"));
  // The rest of an overlong line is no line of its own.
  EXPECT_FALSE(SV_IsGuidPermanentlyBanned("guid-in-long-line"));
  // The scan ends at the first line without a token.
  EXPECT_FALSE(SV_IsGuidPermanentlyBanned("after-blank"));
  EXPECT_FALSE(SV_IsGuidPermanentlyBanned(""));
  // With no file, nobody is permanently banned.
  fs::remove(home_ / FS_GetCurrentGameFolder() / "permanent.ban");
  EXPECT_FALSE(SV_IsGuidPermanentlyBanned("first"));
}

TEST_F(ConsoleCommandTest, UnbanRemovesEveryLineOfTheNameAndNothingByGuid) {
  // The name must match as a whole, apart from colour codes and case: "^1cheater" removes the g1
  // and g3 lines but leaves Cheater2. "unban g2" removes nothing because g2 is a guid, not a name.
  PutBanFile("g1 Cheater\r\ng2 Honest\r\ng3 CHEATER\r\ng4 Cheater2\r\ng5 Cheater");
  EXPECT_EQ(Console("unban g2"), "");
  EXPECT_EQ(BanFile(), "g1 Cheater\r\ng2 Honest\r\ng3 CHEATER\r\ng4 Cheater2\r\ng5 Cheater");
  EXPECT_EQ(Console("unban ^1cheater"), "");
  // A last line without its line end is not matched.
  EXPECT_EQ(BanFile(), "g2 Honest\r\ng4 Cheater2\r\ng5 Cheater");
  fs::remove(home_ / FS_GetCurrentGameFolder() / "permanent.ban");
  // Unbanning without a ban file must not create one.
  EXPECT_EQ(Console("unban Honest"), "");
  EXPECT_FALSE(fs::exists(home_ / FS_GetCurrentGameFolder() / "permanent.ban"));
}

TEST_F(ConsoleCommandTest, FastRestartTwiceInOneFrameRunsOnce) {
  ServerClient* c = Player(1, "guid", "Player");
  ASSERT_NE(c, nullptr);
  const int32_t inits = g_testGame.inits;
  const uint8_t id = SV_GetServerIdByte();
  Console("fast_restart");
  EXPECT_TRUE(SV_RunPendingMapRestart());
  Console("fast_restart");
  // The time has not moved since the first restart, so this request is taken but the game is not
  // started again: inits rises by one in all. The next call returns false because no request is
  // left.
  EXPECT_TRUE(SV_RunPendingMapRestart());
  EXPECT_FALSE(SV_RunPendingMapRestart());
  EXPECT_EQ(g_testGame.inits, inits + 1);
  // A restart advances the low four bits and keeps the high four, wrapping within them: 0x1F would
  // become 0x10.
  EXPECT_EQ(SV_GetServerIdByte(), static_cast<uint8_t>((id & 0xF0) | ((id + 1) & 0x0F)));
  // The client is told and connected to the game again.
  bool told = false;
  // Looks through the commands the client has not yet acknowledged, from the one after
  // serverCmdAcked up to the newest, for the restart command "k".
  for (int32_t n = c->serverCmdAcked + 1; n <= c->serverCmdSeq; ++n) told = told || !std::strcmp(c->serverCmds[n & 127].text, "k");
  EXPECT_TRUE(told);
  EXPECT_EQ(c->state, CS_ACTIVE);
  // Moving the time on makes this a new frame, so the same command now does restart the game.
  svs.time += 50;
  Console("fast_restart");
  EXPECT_TRUE(SV_RunPendingMapRestart());
  EXPECT_EQ(g_testGame.inits, inits + 2);
}

// The scripts' map test takes a map name as the map command does: a path, an extension and
// capitals make no other map.
TEST_F(ConsoleCommandTest, TheMapTestTakesNamesAsTheMapCommandDoes) {
  std::random_device random;
  // The file goes into the installation's fast file folder, not the temporary home, so a random
  // name keeps it clear of real maps.
  const std::string map = "qz_maptest_" + std::to_string(random() % 100000);
  const fs::path zone = fs::path(Sys_GetBasePath()) / (std::string(Sys_GetFastFileFolder(0)) + map + ".ff");
  std::ofstream(zone, std::ios::binary) << "zone";
  std::string upper = map;
  // The cast to unsigned char is needed because toupper is undefined for negative values other
  // than EOF.
  for (char& ch : upper) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
  const std::string found[] = {map, upper, "maps/mp/" + map + ".d3dbsp", "MAPS/MP/" + upper + ".D3DBSP"};
  for (const std::string& name : found) EXPECT_TRUE(SV_MapExists(name.c_str())) << name;
  // "maps/mp/" has no map name after its path, so it counts as an empty name and is not found.
  for (const std::string& name : {map + "x", std::string("maps/mp/"), std::string("")})
    EXPECT_FALSE(SV_MapExists(name.c_str())) << name;
  // Removed before the last check, which shows that the answer follows the file on disk and is not
  // remembered.
  fs::remove(zone);
  EXPECT_FALSE(SV_MapExists(map.c_str()));
}

// A client the game refuses at a fast restart is dropped with the refusal while the level is
// still loading: the game, which refused it, is not told of a disconnect as well.
TEST_F(ConsoleCommandTest, AClientRefusedAtAFastRestartIsDroppedWithoutAGameDisconnect) {
  ServerClient* c = Player(2, "guid-two", "Two");
  ASSERT_NE(c, nullptr);
  // Set once the player is in, so that the first connection is accepted and the refusal meets it
  // at the restart.
  g_testGame.refusal = "GAME_INVALIDPASSWORD";
  // Emptied so that the count below covers the restart alone.
  g_testGame.disconnects.clear();
  Console("fast_restart");
  EXPECT_TRUE(SV_RunPendingMapRestart());
  EXPECT_EQ(c->state, CS_ZOMBIE);
  EXPECT_EQ(g_testGame.disconnects.size(), 0u);
  EXPECT_EQ(sv.runState, SS_GAME) << "the level runs once the configstrings are set";
  // g_testGame is global, so the refusal is taken back before another client connects.
  g_testGame.refusal = nullptr;
}

TEST_F(ConsoleCommandTest, BanLineTextsKeepToTheirCharacterSets) {
  struct Case {
    const char* in;
    const char* name;
    const char* guid;
  };
  // A name keeps spaces but loses colour codes, tabs and line ends. A guid loses spaces too, since
  // a space ends it in the ban file, but keeps "^1" as ordinary characters. The 25 digits fit a
  // name whole, while a guid is cut to 20.
  const Case cases[] = {
      {"plain", "plain", "plain"},
      {"a b\tc\r\n", "a bc", "abc"},
      {"^1red^7", "red", "^1red^7"},
      {"0123456789012345678901234", "0123456789012345678901234", "01234567890123456789"},
  };
  for (const Case& c : cases) {
    char name[64];
    char guid[SV_GUID_SIZE];
    SV_BanLineName(c.in, name, sizeof(name));
    SV_BanLineGuid(c.in, guid, sizeof(guid));
    EXPECT_STREQ(name, c.name) << c.in;
    EXPECT_STREQ(guid, c.guid) << c.in;
  }
}

}  // namespace
