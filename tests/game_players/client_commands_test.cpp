// The game's client commands: chat as each listener receives it (teams, spectators, the dead,
// scrubbed markers), the menu and interface responses, and the follow requests.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <utility>
#include <vector>

#include "client_fixture.h"
#include "core/cmd.h"
#include "core/cmd_notify.h"
#include "core/dvar.h"
#include "game_shared/move_world.h"

namespace {

class ClientCommands : public ClientFixture {
 protected:
  // With QZ_WRITE_SV_SEEDS naming a folder, the commands the tests run are kept there as seeds
  // of the game_client_command fuzz harness: the sender's byte, then the command line.
  static void KeepSeed(int32_t n, const char* text) {
    const char* folder = std::getenv("QZ_WRITE_SV_SEEDS");
    if (!folder) return;
    std::string seed(1, static_cast<char>(n));
    seed += text;
    uint32_t hash = 2166136261u;
    for (char b : seed) hash = (hash ^ static_cast<uint8_t>(b)) * 16777619u;
    char name[64];
    std::snprintf(name, sizeof(name), "/command_%08x", hash);
    std::filesystem::create_directories(std::string(folder) + "/game_client_command");
    if (FILE* f = std::fopen((std::string(folder) + "/game_client_command" + name).c_str(), "wb")) {
      std::fwrite(seed.data(), 1, seed.size(), f);
      std::fclose(f);
    }
  }

  void SetUp() override {
    ClientFixture::SetUp();
    SV_SetServerIdByte(0x10);
    Join(0, "Ann", TEAM_AXIS, SESS_PLAYING);
    Join(1, "Bob", TEAM_AXIS, SESS_PLAYING);
    Join(2, "Cy", TEAM_ALLIES, SESS_PLAYING);
    Join(3, "Dee", TEAM_SPECTATOR, SESS_SPECTATOR);
    level.maxClients = 4;
  }
  void Join(int32_t n, const char* name, int32_t team, int32_t state) {
    Admit(n, (std::string("\\name\\") + name).c_str());
    Begin(n);
    Client(n).session.netInfo.team = team;
    Client(n).session.sessionState = state;
    // A player's end of frame puts its state in the game; only such a state can be followed.
    if (state == SESS_PLAYING) Client(n).playerState.statusFlags |= PSF_IN_GAME;
    svs.clients[n].serverCmdAcked = svs.clients[n].serverCmdSeq;
  }
  static void Run(int32_t n, const char* text) {
    KeepSeed(n, text);
    Cmd_TokenizeString(text);
    G_ClientCommand(n);
    Cmd_EndTokenizedString();
  }
  static std::string Last(int32_t n) {
    auto c = Commands(n);
    return c.empty() ? std::string() : c.back();
  }
  static void Clear() {
    for (int32_t i = 0; i < 4; ++i) svs.clients[i].serverCmdAcked = svs.clients[i].serverCmdSeq;
  }
};

TEST_F(ClientCommands, SayReachesEveryoneWithTeamColours) {
  Run(0, "SAY hello there");
  EXPECT_EQ(Last(1), "T \"\x1f\x1f^8Ann^7: ^7hello there\"");
  EXPECT_EQ(Last(2), "T \"\x1f\x1f^9Ann^7: ^7hello there\"");
  EXPECT_EQ(Last(3), "T \"\x1f\x1f^9Ann^7: ^7hello there\"");
}

TEST_F(ClientCommands, SayWithoutTextSendsNothing) {
  Run(0, "say");
  for (int32_t i = 0; i < 4; ++i) EXPECT_TRUE(Commands(i).empty());
}

TEST_F(ClientCommands, TeamChatStaysInTheTeam) {
  Run(0, "say_team go");
  EXPECT_EQ(Last(1), "U \"\x1f\x1f^8(\x1eGAME_AXIS\x1f)Ann^7: ^5go\"");
  EXPECT_TRUE(Commands(2).empty());
  EXPECT_TRUE(Commands(3).empty());
}

// Team 0 is no team: team chat between two players without one reaches neither; all chat does.
TEST_F(ClientCommands, TeamChatNeedsATeam) {
  Join(4, "Eve", 0, SESS_PLAYING);
  Join(5, "Fay", 0, SESS_PLAYING);
  level.maxClients = 6;
  G_SayTo(&g_entities[4], &g_entities[5], 1, '5', "", "Eve", "psst");
  EXPECT_TRUE(Commands(5).empty());
  G_SayTo(&g_entities[4], &g_entities[5], 0, '7', "", "Eve", "hello");
  EXPECT_EQ(Last(5), "T \"\x1f\x1f" "Eve^7: ^7hello\"");
  // Two players of one team still share it.
  G_SayTo(&g_entities[0], &g_entities[1], 1, '5', "Axis", "Ann", "go");
  EXPECT_EQ(Last(1), "U \"\x1f\x1f^8(\x1e" "Axis\x1f" ")Ann^7: ^5go\"");
}

TEST_F(ClientCommands, SpectatorTeamChatIsAllChatAndUnheardByPlayers) {
  Run(3, "say_team hi");
  EXPECT_TRUE(Commands(0).empty());
  EXPECT_EQ(Last(3), "T \"\x1f\x1f(\x1eGAME_SPECTATOR\x1f)Dee^7: ^7hi\"");
  Clear();
  Dvar_SetBoolByName("g_deadChat", true);
  Run(3, "say_team hi");
  EXPECT_EQ(Last(0), "T \"\x1f\x1f(\x1eGAME_SPECTATOR\x1f)Dee^7: ^7hi\"");
}

TEST_F(ClientCommands, DeadPlayersAreHeardOnlyByTheDead) {
  Client(1).session.sessionState = SESS_DEAD;
  Run(1, "say ugh");
  EXPECT_TRUE(Commands(0).empty());
  EXPECT_EQ(Last(3), "T \"\x1f\x1f^9(\x1eGAME_DEAD\x1f)Bob^7: ^7ugh\"");
}

TEST_F(ClientCommands, MarkersAndQuotesAreScrubbed) {
  Run(0, "say a\x1e" "b\x1f" "c\x16" "d\"e");
  EXPECT_EQ(Last(1), "T \"\x1f\x1f^8Ann^7: ^7a.b.c.d'e\"");
  Clear();
  Run(0, "say_team a\x1e" "b\x1f" "c\"d");
  EXPECT_EQ(Last(1), "U \"\x1f\x1f^8(\x1eGAME_AXIS\x1f)Ann^7: ^5a.b.c'd\"");
  // A script's message keeps its localisation marks (the say methods put 0x1E in front and
  // between keys); only a quote is replaced.
  Clear();
  G_Say(&g_entities[0], nullptr, 0, "\x1eMP_HELLO\x1e" "MP_THERE \"x\"");
  EXPECT_EQ(Last(1), "T \"\x1f\x1f^8Ann^7: ^7\x1eMP_HELLO\x1eMP_THERE 'x'\"");
  // A name cannot bring markers or colours into the header either.
  std::strcpy(Client(0).session.netInfo.name, "^1A\x1e" "n");
  Clear();
  Run(0, "say x");
  EXPECT_EQ(Last(1), "T \"\x1f\x1f^8An^7: ^7x\"");
}

TEST_F(ClientCommands, FormatCharactersAreText) {
  // Nothing is expanded; the server's command queue turns the percent signs into dots.
  Run(0, "say %s%n%x");
  EXPECT_EQ(Last(1), "T \"\x1f\x1f^8Ann^7: ^7.s.n.x\"");
}

TEST_F(ClientCommands, LongChatIsCut) {
  std::string text(400, 'x');
  Run(0, ("say " + text).c_str());
  std::string line = Last(1);
  EXPECT_EQ(line, "T \"\x1f\x1f^8Ann^7: ^7" + std::string(149, 'x') + "\"");
}

TEST_F(ClientCommands, ConcatArgsJoinsWithBlanks) {
  Cmd_TokenizeString("cmd a  bb   ccc");
  EXPECT_STREQ(G_ConcatArgs(1), "a bb ccc");
  EXPECT_STREQ(G_CmdArgText(9), "");
  Cmd_EndTokenizedString();
}

TEST_F(ClientCommands, FollowRequestsOfSpectators) {
  // Client 3 is a spectator; the other three are live players.
  // Clamped to the last slot: itself here, a spectator, which nobody follows.
  Run(3, "followclientnum 99");
  EXPECT_EQ(Client(3).frame.pendingFollowClient, -1);
  level.maxClients = 3;
  Run(3, "followclientnum 99");
  EXPECT_EQ(Client(3).frame.pendingFollowClient, 2);
  level.maxClients = 4;
  Client(3).frame.pendingFollowClient = -1;
  Run(3, "follownext");
  EXPECT_EQ(Client(3).frame.pendingFollowClient, 1);
  EXPECT_EQ(Client(3).frame.followRequestTime, level.time);
  // A player is no spectator: its requests do nothing.
  Run(0, "follownext");
  EXPECT_EQ(Client(0).frame.pendingFollowClient, -1);
}

TEST_F(ClientCommands, FollowSkipsForbiddenTeams) {
  Client(3).session.spectateRestrictions = 1u << TEAM_AXIS;
  Run(3, "follownext");
  EXPECT_EQ(Client(3).frame.pendingFollowClient, 2);
}

// The league camera asked for is clamped to the four stored spots.
TEST_F(ClientCommands, ALeagueCameraIndexIsClampedToTheFourStoredSpots) {
  ClientSession& s = Client(3).session;
  for (int32_t i = 0; i < 4; ++i) {
    s.leagueCameraOrigins[i][0] = 100.0f * static_cast<float>(i + 1);
    s.leagueCameraOrigins[i][1] = s.leagueCameraOrigins[i][2] = 0.0f;
  }
  struct {
    const char* command;
    float x;
  } cases[] = {{"setmlgcamera 7", 400.0f}, {"setmlgcamera -2", 100.0f}, {"setmlgcamera 2", 300.0f}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.command);
    Run(3, c.command);
    EXPECT_FLOAT_EQ(Client(3).playerState.position[0], c.x);
    EXPECT_FLOAT_EQ(g_entities[3].world.origin[0], c.x);
  }
}

// A spectator who stops following a player without free flight is placed 40 units behind and
// 10 to the right of his fixed spot, looking 15 degrees further down than the view he had.
TEST_F(ClientCommands, StoppingAFollowPlacesTheViewBehindAndRightOfTheSpotAndLooksDown) {
  MoveWorld world;
  world.AddFloor(0.0f);
  world.Install();
  ClientSession& s = Client(3).session;
  s.spectateRestrictions = 16;
  s.fixedSpectatorOrigin[0] = 0.0f;
  s.fixedSpectatorOrigin[1] = 0.0f;
  s.fixedSpectatorOrigin[2] = 100.0f;
  s.fixedSpectatorAngles[0] = s.fixedSpectatorAngles[1] = s.fixedSpectatorAngles[2] = 0.0f;
  PlayerState& ps = Client(3).playerState;
  ps.statusFlags |= PSF_FOLLOWING;
  ps.viewAngles[0] = 10.0f;
  ps.viewAngles[1] = 30.0f;
  ps.viewAngles[2] = 0.0f;
  Client(3).frame.followedClient = 1;
  Run(3, "stopfollow");
  EXPECT_NEAR(ps.position[0], -40.0f, 1e-3f);
  EXPECT_NEAR(ps.position[1], -10.0f, 1e-3f);
  EXPECT_NEAR(ps.position[2], 100.0f, 1e-3f);
  EXPECT_NEAR(ps.viewAngles[0], 25.0f, 1e-3f);
  EXPECT_NEAR(ps.viewAngles[1], 30.0f, 1e-3f);
  EXPECT_EQ(Client(3).frame.followedClient, -1);
  MoveWorld::Uninstall();
}

TEST_F(ClientCommands, IntermissionIgnoresAllButChat) {
  Client(3).playerState.moveType = MOVE_FROZEN;
  Run(3, "follownext");
  EXPECT_EQ(Client(3).frame.pendingFollowClient, -1);
}

namespace notified {
std::vector<std::pair<int32_t, std::string>> g_seen;
void Entity(int32_t entityNumber, ScrStringId name) { g_seen.emplace_back(entityNumber, ScrStr_ToText(name)); }
void Abort() {}
}  // namespace notified

TEST_F(ClientCommands, NumberedCommandsNotifyTheirRegistrations) {
  static const CmdNotifyTargets targets = {notified::Entity, notified::Abort};
  Cmd_SetNotifyTargetsForTest(&targets);
  notified::g_seen.clear();
  const int32_t index = Cmd_GetKeyCommandIndex("+attack");
  ASSERT_GT(index, 0);
  Cmd_RegisterNotification(1, "+attack", "fired_by_one");
  Cmd_RegisterNotification(-1, "+attack", "fired_by_anyone");
  Run(1, ("n " + std::to_string(index)).c_str());
  Run(2, ("n " + std::to_string(index)).c_str());
  Run(2, "n 0");
  Cmd_ClearNotifications();
  Cmd_SetNotifyTargetsForTest(nullptr);
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "fired_by_one"}, {1, "fired_by_anyone"}, {2, "fired_by_anyone"}};
  EXPECT_EQ(notified::g_seen, expected);
}

}  // namespace
