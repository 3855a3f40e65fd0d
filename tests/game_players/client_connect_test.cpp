// Admission of clients: what the userinfo puts into the record, the password rules of a
// first admission against a re-admission, and a bot's connect.
#include <cstring>
#include <string>

#include "client_fixture.h"
#include "ai/nav/sentient.h"
#include "core/dvar.h"
#include "game/shared/anim/bg_player_entity.h"
#include "game/shared/bg_rules.h"
#include "ui/match_rules.h"

namespace {

// The tests put a userinfo string into a client slot, run the connect code on it and read the
// result back from the client record, the entity and the global name and animation tables. Most go
// through Admit; the password test calls ClientConnect itself because it needs the returned
// refusal text. Later changes go through G_UserinfoChanged, which works on a client already
// admitted. The tables outlive a single call, so some tests plant old values first or empty their
// entry at the end.
class ClientConnectTest : public ClientFixture {};

// One userinfo string and the values expected from it. A key missing from the string is expected
// as an empty string or zero.
struct UserinfoCase {
  const char* userinfo;
  const char* name;
  const char* clanAbbrev;
  uint32_t clanIdHigh;
  uint32_t clanIdLow;
  int32_t leagueSpectator;
  int32_t clanLevel;
  float clanXpScale;
  int32_t head;
  int32_t body;
};

// Colour codes and trailing blanks are dropped, and a name with nothing left becomes
// UnnamedPlayer. Five blanks in a row shrink to three. A semicolon or a quote turns the name into
// badinfo, and the clan tag beside it is not taken either. A ten-letter tag keeps seven letters,
// the sixteen hex digits split into a high and a low half, and an XP value of 150 becomes the
// factor 1.5. Only 1 counts as a league spectator; 2 gives 0. Head 6142 and body 126 are kept,
// while one more falls back to 0.
const UserinfoCase kUserinfo[] = {
    {"\\name\\Pat", "Pat", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\^1Red", "Red", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\^2^3  ", "UnnamedPlayer", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\a     b", "a   b", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\semi;colon", "badinfo", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\quote\"d\\clanAbbrev\\XX", "badinfo", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\Pat\\clanAbbrev\\ABCDEFGHIJ\\zc_ID\\0123456789ABCDEF", "Pat", "ABCDEFG", 0x01234567u, 0x89ABCDEFu, 0,
     0, 0.0f, 0, 0},
    {"\\name\\Pat\\mlg_spectator\\1\\zc_Level\\12\\zc_cwXPMod\\150", "Pat", "", 0, 0, 1, 12, 1.5f, 0, 0},
    {"\\name\\Pat\\mlg_spectator\\2\\ctzHead\\3\\ctzBody\\5", "Pat", "", 0, 0, 0, 0, 0.0f, 3, 5},
    // Negative and oversized parts clamp to the first package.
    {"\\name\\Pat\\ctzHead\\-1\\ctzBody\\-3", "Pat", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\Pat\\ctzHead\\6143\\ctzBody\\127", "Pat", "", 0, 0, 0, 0, 0.0f, 0, 0},
    {"\\name\\Pat\\ctzHead\\6142\\ctzBody\\126", "Pat", "", 0, 0, 0, 0, 0.0f, 6142, 126},
};

TEST_F(ClientConnectTest, UserinfoFillsTheRecord) {
  for (const UserinfoCase& c : kUserinfo) {
    SCOPED_TRACE(c.userinfo);
    // Every row is admitted into slot 0, so a value surviving from the row before would show: the
    // row after the clan tag and ID expects both to be empty again.
    Admit(0, c.userinfo);
    const ClientNetInfo& ni = Client(0).session.netInfo;
    EXPECT_STREQ(ni.name, c.name);
    EXPECT_STREQ(Client(0).session.requestedName, c.name);
    EXPECT_STREQ(g_clientNames[0].name, c.name);
    EXPECT_STREQ(ni.clanAbbrev, c.clanAbbrev);
    EXPECT_EQ(ni.clanIdHigh, c.clanIdHigh);
    EXPECT_EQ(ni.clanIdLow, c.clanIdLow);
    EXPECT_EQ(ni.leagueSpectator, c.leagueSpectator);
    EXPECT_EQ(ni.clanLevel, c.clanLevel);
    EXPECT_FLOAT_EQ(Client(0).session.clanXpScale, c.clanXpScale);
    EXPECT_EQ(ni.customization.head, static_cast<uint32_t>(c.head));
    EXPECT_EQ(ni.customization.body, static_cast<uint32_t>(c.body));
  }
}

TEST_F(ClientConnectTest, ConnectSetsUpTheSpectatorRecord) {
  // Slot 3 rather than 0, so that the fields expected to hold the client's own number cannot pass
  // by merely being zero.
  Admit(3, "\\name\\Pat");
  const GameClient& c = Client(3);
  EXPECT_EQ(c.session.connectState, CON_CONNECTING);
  EXPECT_EQ(c.session.sessionState, SESS_SPECTATOR);
  EXPECT_EQ(c.session.netInfo.team, TEAM_SPECTATOR);
  EXPECT_EQ(c.session.netInfo.clientIndex, 3);
  EXPECT_EQ(c.session.forceSpectatorClient, -1);
  EXPECT_EQ(c.session.killCamEntityLookAt, 3);
  EXPECT_EQ(c.session.viewTeam, TEAM_ALLIES);
  EXPECT_EQ(c.frame.followedClient, -1);
  EXPECT_EQ(c.playerState.entityNumber, 3);
  EXPECT_EQ(c.playerState.vehicleEnt, NoEntityNumber);
  EXPECT_EQ(g_entities[3].gameClient, &g_clients[3]);
  EXPECT_TRUE(g_entities[3].isLive);
  EXPECT_EQ(c.session.addressIsLocal, 0);
  EXPECT_EQ(g_clientAnimInfo[3].inUse, 1);
}

// The values a connect gives besides the spectator's: none of them is left to the record's
// clearing, and the animation info keeps only its model.
TEST_F(ClientConnectTest, ConnectStartsTheRecordsReferencesAndFactors) {
  // Old values are planted before the connect: the model pointer has to survive it, while the
  // team, the name entry's number and the speed factor of 0.25 have to be replaced.
  int32_t model = 0;
  g_clientAnimInfo[4].animModel = &model;
  g_clientAnimInfo[4].team = 2;
  g_clientNames[4].clientNum = 0;
  Client(4).playerState.scriptSpeedFactor = 0.25f;
  Admit(4, "\\name\\Pat");
  const GameClient& c = Client(4);
  EXPECT_EQ(c.session.killCamEntity, -1);
  EXPECT_EQ(c.frame.pendingFollowClient, -1);
  EXPECT_EQ(PS_Word(&c.playerState, PS_BODY_CLONE_SLOT_OFFSET), -1);
  EXPECT_FLOAT_EQ(c.session.moveSpeedScale, 1.0f);
  EXPECT_FLOAT_EQ(c.playerState.scriptSpeedFactor, 1.0f);
  EXPECT_EQ(g_entities[4].handlerRow, 0);
  EXPECT_EQ(BG_EntityWordValue(&g_entities[4].entityState, ES_WORD_CLIENT_NUMBER), 4);
  EXPECT_EQ(BG_EntityWordValue(&g_entities[4].entityState, ES_WORD_BODY_KIND), 7);
  EXPECT_EQ(g_clientNames[4].clientNum, 4);
  EXPECT_EQ(g_clientAnimInfo[4].entityNumber, 4);
  EXPECT_EQ(g_clientAnimInfo[4].flag, 1);
  EXPECT_EQ(g_clientAnimInfo[4].animModel, &model);
  // The spectator team reaches the animation info through the team update.
  EXPECT_EQ(g_clientAnimInfo[4].team, TEAM_SPECTATOR);
  // The entry still points at the local variable above, so it is emptied before that variable goes
  // out of scope.
  g_clientAnimInfo[4] = {};
}

// A new userinfo passes the team in effect on to the animation info.
TEST_F(ClientConnectTest, AUserinfoChangeCarriesTheTeamToTheAnimationInfo) {
  Admit(5, "\\name\\Pat");
  Client(5).session.netInfo.team = TEAM_AXIS;
  // The userinfo string is the same as at the connect; only the team in the session differs, so
  // the new team must come from there.
  G_UserinfoChanged(5);
  EXPECT_EQ(g_clientAnimInfo[5].team, TEAM_AXIS);
  g_clientAnimInfo[5] = {};
}

// With bots or agents in the match every connecting client gets a sentient of its own bound to
// its entity with team 0; without them it has none.
TEST_F(ClientConnectTest, APlayerGetsASentientOnlyWhenBotsOrAgentsTakePart) {
  MatchRulesData* rules = MatchRules_GetCurrent();
  ASSERT_NE(rules, nullptr);
  // The rules are shared by the whole program, so a full copy is kept to put back before the
  // second half.
  const MatchRulesData saved = *rules;
  Sentient_InitAll();
  // Allowing agents is enough to switch the condition on, as the next assertion confirms.
  rules->maxAgents = 2;
  ASSERT_TRUE(BG_BotsOrAgentsEnabled());
  Admit(6, "\\name\\Pat");
  Sentient* sentient = g_entities[6].sentientRec;
  ASSERT_NE(sentient, nullptr);
  EXPECT_EQ(sentient->ent, &g_entities[6]);
  EXPECT_EQ(Sentient_GetTeam(sentient), 0);
  Admit(7, "\\name\\Lee");
  ASSERT_NE(g_entities[7].sentientRec, nullptr);
  // A second client must not be handed the sentient the first one holds.
  EXPECT_NE(g_entities[7].sentientRec, sentient);

  *rules = saved;
  // The last part relies on the restored rules having neither bots nor agents.
  ASSERT_FALSE(BG_BotsOrAgentsEnabled());
  Admit(8, "\\name\\Kim");
  EXPECT_EQ(g_entities[8].sentientRec, nullptr);
  Sentient_InitAll();
}

struct PasswordCase {
  const char* serverPassword;
  const char* userinfo;
  bool firstAdmission;
  bool bot;
  bool admitted;
};

// An empty password and the word none, in any letter case, leave the server open. A real password
// is compared with case, so Secret does not match secret. A bot gets in even with a wrong one.
const PasswordCase kPasswords[] = {
    {"", "\\name\\a", true, false, true},
    {"none", "\\name\\a", true, false, true},
    {"NoNe", "\\name\\a", true, false, true},
    {"secret", "\\name\\a\\password\\secret", true, false, true},
    {"secret", "\\name\\a\\password\\Secret", true, false, false},
    {"secret", "\\name\\a", true, false, false},
    {"secret", "\\name\\a\\password\\wrong", true, true, true},
    // The server calls again for a client it already let in, without the key.
    {"secret", "\\name\\a", false, false, true},
};

TEST_F(ClientConnectTest, PasswordRules) {
  for (const PasswordCase& p : kPasswords) {
    SCOPED_TRACE(std::string(p.serverPassword) + " / " + p.userinfo);
    Dvar_SetStringByName("g_password", p.serverPassword);
    SetSlot(1, p.userinfo, p.bot);
    // The mark names slot 1 for a first admission and -1 for no slot. It is reset right after the
    // call so that it cannot carry over into the next row.
    SV_SetFirstAdmission(p.firstAdmission ? 1 : -1);
    const char* refusal = ClientConnect(1, 0);
    SV_SetFirstAdmission(-1);
    if (p.admitted) {
      EXPECT_EQ(refusal, nullptr);
      EXPECT_TRUE(g_entities[1].isLive);
    } else {
      EXPECT_STREQ(refusal, "GAME_INVALIDPASSWORD");
      // The rows share slot 1, and the first refused row follows an admitted one, so the entity
      // must not still count as live from before.
      EXPECT_FALSE(g_entities[1].isLive);
    }
  }
}

TEST_F(ClientConnectTest, BotConnectsAsLocal) {
  Admit(2, "\\name\\Bot1", true);
  EXPECT_EQ(Client(2).session.addressIsLocal, 1);
  EXPECT_STREQ(Client(2).session.netInfo.name, "Bot1");
}

TEST_F(ClientConnectTest, ManualNameChangeKeepsTheNameInEffect) {
  Admit(0, "\\name\\First\\clanAbbrev\\AA");
  Begin(0);
  // While this flag is set, a new userinfo changes only the requested name; the name in effect and
  // the clan tag both stay.
  g_manualNameChange = true;
  SetSlot(0, "\\name\\Second\\clanAbbrev\\BB");
  svs.clients[0].state = CS_ACTIVE;
  G_UserinfoChanged(0);
  EXPECT_STREQ(Client(0).session.netInfo.name, "First");
  EXPECT_STREQ(Client(0).session.requestedName, "Second");
  EXPECT_STREQ(Client(0).session.netInfo.clanAbbrev, "AA");
  g_manualNameChange = false;
  // The slot still holds the second userinfo, so running the update again with the flag off is
  // enough to apply it.
  G_UserinfoChanged(0);
  EXPECT_STREQ(Client(0).session.netInfo.name, "Second");
  EXPECT_STREQ(Client(0).session.netInfo.clanAbbrev, "BB");
}

TEST_F(ClientConnectTest, VoiceMaskKeepsEighteenBits) {
  Admit(0, "\\name\\a");
  // All 32 bits are asked for, but 18 remain: 0x3FFFF, which becomes 0x3FFFD once bit 0x2 is
  // removed and is whole again after it is added back.
  G_SetClientHearMask(0, 0xFFFFFFFFu);
  G_RemoveClientVoiceMask(0, 0x2);
  uint32_t mask;
  // The mask lies four bytes into a raw block of the session, so it is copied out bytewise instead
  // of being read through a cast pointer.
  std::memcpy(&mask, Client(0).session.further200 + 4, sizeof(mask));
  EXPECT_EQ(mask, 0x3FFFDu);
  G_AddClientVoiceMask(0, 0x2);
  std::memcpy(&mask, Client(0).session.further200 + 4, sizeof(mask));
  EXPECT_EQ(mask, 0x3FFFFu);
}

}  // namespace
