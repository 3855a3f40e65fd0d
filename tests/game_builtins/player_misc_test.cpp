// The remaining player methods: command notifications and their limit, the one-player effect,
// nameplate sets, the second model, the placement results, the AI notice, the path-node
// methods of the player table, the constant answers, the masked clients and the tag view flag.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "ai/bots/agent.h"
#include "core/cmd_notify.h"
#include "core/dvar.h"
#include "dedicated/ds_slots.h"
#include "game/players/p_player_words.h"
#include "game/shared/bg_events.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_settings.h"
#include "live/live_session.h"
#include "player_method_fixture.h"

namespace {

using namespace pmt;

// The base fixture makes entities 0 and 1 players. Here entity 18 is tied to agent record 0, so
// one case can be run on a player, an agent or a plain entity by passing Run another number. The
// arguments are assembled into the script during set-up, so a call with other arguments needs a
// row of its own.
class PlayerMisc : public PlayerMethodFixture {
 protected:
  std::vector<Case> Cases() override {
    // Run picks a row by the first matching name, so names must be unique. Rows that share a
    // method id differ in their arguments, which sets a refused count or value beside an accepted
    // one.
    return {
        {"notify", 0x82D1, {Str("fired"), Str("+ATTACK")}},
        {"notifyother", 0x82D1, {Str("thrown"), Str("+frag")}},
        {"notifyunknown", 0x82D1, {Str("fired"), Str("+jump")}},
        {"notifyone", 0x82D1, {Str("fired")}},
        {"fx", 0x82D5, {Int(5), Vec(1, 2, 3)}},
        {"fxaimed", 0x82D5, {Int(5), Vec(1, 2, 3), Vec(0, 0, 1)}},
        {"fxtilted", 0x82D5, {Int(5), Vec(1, 2, 3), Vec(0, 1, 0), Vec(0, 1, 1)}},
        {"fxzero", 0x82D5, {Int(0), Vec(1, 2, 3)}},
        {"fxlarge", 0x82D5, {Int(256), Vec(1, 2, 3)}},
        {"fxnoorigin", 0x82D5, {Int(5)}},
        {"fxnoforward", 0x82D5, {Int(5), Vec(1, 2, 3), Vec(0, 0, 0)}},
        {"fxupalong", 0x82D5, {Int(5), Vec(1, 2, 3), Vec(0, 0, 2), Vec(0, 0, -1)}},
        {"nameplates", 0x83BA, {Str(""), Str("np_friend")}},
        {"nameplatesundefined", 0x83BA, {Undef(), Str("np_friend")}},
        {"nameplatesone", 0x83BA, {Str("np_friend")}},
        {"secondmodel", 0x8337, {Str("no_such_model")}},
        {"secondmodelempty", 0x8337, {Str("")}},
        {"getsecondmodel", 0x82E1, {}},
        {"sentrytoomany", 0x82C6, {Int(1), Flt(5.0f), Int(2)}},
        {"placement", 0x82C7, {Flt(1), Flt(2), Flt(3), Flt(4), Flt(5), Flt(6)}},
        {"placementfive", 0x82C7, {Flt(1), Flt(2), Flt(3), Flt(4), Flt(5)}},
        {"notice", 0x815E, {Ent(1)}},
        {"nodenumber", 0x8371, {}},
        {"nodeflag", 0x8377, {}},
        {"truthful", 0x833E, {}},
        {"empty", 0x82CE, {}},
        {"party", 0x829F, {Int(3)}},
        {"partyfar", 0x829F, {Int(30)}},
        {"partynone", 0x829F, {}},
        {"emptytoo", 0x82CF, {}},
        {"masked", 0x82DF, {}},
        {"servername", 0x826A, {}},
        {"inothers", 0x82DE, {}},
        {"talking", 0x8268, {}},
        {"maskingself", 0x82E0, {}},
        {"commandf", 0x8262, {}},
        {"messagef", 0x8263, {}},
        {"messageg", 0x8264, {}},
        {"point", 0x8293, {Vec(1.9f, -2.9f, 300.5f)}},
        {"entityvalue", 0x82BA, {Ent(18), Int(41)}},
        {"entityvaluefar", 0x82BA, {Ent(1), Int(42)}},
        {"emptyrow", 0x8294, {Int(1), Str("x")}},
        {"servernameargs", 0x826A, {Int(1)}},
        {"cleartagview", 0x81DE, {}},
    };
  }
  // The base set-up comes first because it wipes the server state and initialises the
  // configstrings; names written before it would be lost.
  void SetUp() override {
    PlayerMethodFixture::SetUp();
    Cmd_ClearNotifications();
    SV_SetConfigstring(CS_FAMILY_NAMEPLATE_SET + 1, "np_enemy");
    // A set is stored as its offset in this family plus one, leaving 0 free to mean no set. That
    // is why "np_friend", at offset 2, is expected as 3 in the nameplate test.
    SV_SetConfigstring(CS_FAMILY_NAMEPLATE_SET + 2, "np_friend");
    // The model family is used without that shift: index 1 reads back as the name at offset 1.
    SV_SetConfigstring(CS_FAMILY_MODEL + 1, "body_second");
    std::memset(&g_agents[0], 0, sizeof(Agent));
    // Only the agent pointer is set for this entity, not a client pointer, and that is how the
    // tests get a self that is an agent and no player.
    g_entities[18].agentRec = &g_agents[0];
  }
  void TearDown() override {
    // Entries hold their names as script strings, so the list is emptied before the base class
    // renews the string table.
    Cmd_ClearNotifications();
    // The entity array outlives the test, so the pointer is taken back or a later test would find
    // an agent here.
    g_entities[18].agentRec = nullptr;
    PlayerMethodFixture::TearDown();
  }
};

TEST_F(PlayerMisc, CommandNotificationsAreKeptOnceAndLimited) {
  EXPECT_EQ(Run("notify"), 0u);
  EXPECT_EQ(Run("notify"), 0u);  // the same entry again
  // An entry with the same entity, command and name is merged with the first, so two calls leave
  // one entry and the second is no error.
  ASSERT_EQ(Cmd_GetNotificationCount(), 1);
  EXPECT_EQ(Cmd_GetNotification(0)->entityNumber, 0);
  EXPECT_EQ(Cmd_GetNotification(0)->keyCommand, 1);
  EXPECT_STREQ(ScrStr_ToText(Cmd_GetNotification(0)->name), "fired");
  EXPECT_EQ(Run("notify", 1), 0u);  // another player's entry
  // A command that is not known is dropped quietly: no script error and no entry. The count of 2
  // below comes from players 0 and 1 alone.
  EXPECT_EQ(Run("notifyunknown"), 0u);
  EXPECT_EQ(Cmd_GetNotificationCount(), 2);
  EXPECT_EQ(Run("notifyone"), 1u);
  EXPECT_EQ(Run("notify", 18), 1u);  // agents have no client commands
  // Fills the list directly, without the script. Each name carries the current count ("n2", "n3"
  // and so on) because equal entries are merged, and a repeated name would keep this loop from
  // ending.
  while (Cmd_GetNotificationCount() < CMD_MAX_NOTIFICATIONS)
    Cmd_RegisterNotification(5, "+melee", ("n" + std::to_string(Cmd_GetNotificationCount())).c_str());
  // With the list full, a new entry is a script error and nothing already held is pushed out.
  EXPECT_EQ(Run("notifyother"), 1u);
  EXPECT_EQ(Cmd_GetNotificationCount(), CMD_MAX_NOTIFICATIONS);
}

TEST_F(PlayerMisc, AnEffectOnlyThePlayerReceives) {
  EXPECT_EQ(Run("fx", 1), 0u);
  const std::string result = Result();
  ASSERT_EQ(result.rfind("entity ", 0), 0u) << result;
  // Result gives "entity N"; the first seven characters are skipped to get the number.
  const gentity* ev = &g_entities[std::stoi(result.substr(7))];
  EXPECT_EQ(ev->entityState.kind, static_cast<int32_t>(ET_EVENTS) + EV_PLAY_FX);
  EXPECT_EQ(ev->entityState.typeWords[0], 5);
  // One bit per client, set where the event is hidden. Self is player 1, whose bit is 1 << 1 = 2,
  // so ~2 hides it from the rest.
  EXPECT_EQ(ev->hiddenFromClients[0], ~2u);
  EXPECT_FLOAT_EQ(ev->entityState.angleTrajectory.base[0], 270.0f);  // no forward: straight up
  EXPECT_EQ(Run("fxaimed"), 0u);
  // An up leaning along the forward is stood on it; the forward keeps its direction.
  EXPECT_EQ(Run("fxtilted"), 0u);
  // Forward (0, 1, 0) gives pitch 0 and yaw 90. The up argument (0, 1, 1) loses its part along the
  // forward, (0, 1, 0), which leaves (0, 0, 1) and so a roll of 0.
  const gentity* tilted = &g_entities[std::stoi(Result().substr(7))];
  EXPECT_NEAR(tilted->entityState.angleTrajectory.base[0], 0.0f, 1e-3);
  EXPECT_NEAR(tilted->entityState.angleTrajectory.base[1], 90.0f, 1e-3);
  EXPECT_NEAR(tilted->entityState.angleTrajectory.base[2], 0.0f, 1e-3);
  // Effect numbers 0 and 256 are refused, as is a missing origin. A zero forward has no direction,
  // and in the last case up (0, 0, -1) lies along forward (0, 0, 2), so nothing of it is left to
  // give a roll.
  for (const char* refused : {"fxzero", "fxlarge", "fxnoorigin", "fxnoforward", "fxupalong"}) {
    SCOPED_TRACE(refused);
    EXPECT_EQ(Run(refused), 1u);
    EXPECT_EQ(Result(), "undefined");
  }
}

TEST_F(PlayerMisc, NameplateSetsAndTheSecondModel) {
  // Starts from a value other than 0, so that the clearing below can be seen.
  g_clients[0].session.netInfo.nameplateSets[0] = 9;
  EXPECT_EQ(Run("nameplates"), 0u);
  EXPECT_EQ(g_clients[0].session.netInfo.nameplateSets[0], 0);  // "" clears the set
  EXPECT_EQ(g_clients[0].session.netInfo.nameplateSets[1], 3);
  // Undefined clears a set just as "" does. For an agent the pair goes to two script words of its
  // state instead of the client's net info.
  EXPECT_EQ(Run("nameplatesundefined", 18), 0u);
  EXPECT_EQ(g_agents[0].state.scriptWords[0], 0);
  EXPECT_EQ(g_agents[0].state.scriptWords[1], 3);
  EXPECT_EQ(Run("nameplatesone"), 1u);

  g_clients[0].session.secondModelIndex = 1;
  EXPECT_EQ(Run("getsecondmodel"), 0u);
  EXPECT_EQ(Result(), "string 'body_second'");
  // An empty name is an error and keeps the old index, unlike an unknown name, which is accepted
  // and resets it.
  EXPECT_EQ(Run("secondmodelempty"), 1u);
  EXPECT_EQ(g_clients[0].session.secondModelIndex, 1);
  EXPECT_EQ(Run("secondmodel"), 0u);  // an unknown model is index 0
  EXPECT_EQ(g_clients[0].session.secondModelIndex, 0);
  // An agent's second model lives in a word of its player state. It is set to 4 first, so the 0
  // below proves the write.
  PS_SetWord(&g_agents[0].ps, PS_SECOND_MODEL_OFFSET, 4);
  EXPECT_EQ(Run("secondmodel", 18), 0u);
  EXPECT_EQ(PS_Word(&g_agents[0].ps, PS_SECOND_MODEL_OFFSET), 0);
  // The getter refuses an agent although the setter takes one.
  EXPECT_EQ(Run("getsecondmodel", 18), 1u);
}

TEST_F(PlayerMisc, PlacementResultsAreArrays) {
  g_entities[0].world.origin[0] = 64.0f;
  EXPECT_EQ(Run("placement"), 0u);
  // Radius 1, box height 2, 3 ahead, raised 4, dropped 5: nothing below to stand on (and no
  // ground is level enough for a least normal z of 6), so it fails at the dropped point.
  EXPECT_EQ(ResultField("result"), "int 0");
  // Facing along x from (64, 0, 0): 64 + 3 = 67, and the height is 0 + 4 - 5 = -1.
  EXPECT_EQ(ResultField("origin"), "vector (67, 0, -1)");
  EXPECT_EQ(ResultField("angles"), "vector (0, 0, 0)");
  // With nothing hit, the key is left out of the array altogether; scripts must not expect it to
  // be there with an undefined value.
  EXPECT_EQ(ResultField("entity"), "absent");
  EXPECT_EQ(Run("placementfive"), 1u);
  EXPECT_EQ(Run("sentrytoomany"), 1u);
}

TEST_F(PlayerMisc, NoticesPathNodesAndConstants) {
  EXPECT_EQ(Run("notice"), 1u);  // a player without an AI
  // The third argument of Run is the object class, and 2 makes self a path node. The number comes
  // back even though the level has no node 12, so it is taken from the reference and not looked
  // up; the flag query below does need the node.
  EXPECT_EQ(Run("nodenumber", 12, 2), 0u);
  EXPECT_EQ(Result(), "int 12");
  EXPECT_EQ(Run("nodenumber"), 1u);
  EXPECT_EQ(Run("nodeflag", 12, 2), 1u);  // no such node in this level
  EXPECT_EQ(Run("truthful"), 0u);
  EXPECT_EQ(Result(), "int 1");
  // A freshly spawned entity has no client. The constant 1 is still refused for it, while the two
  // empty-string methods answer for any self tried here, even a path node.
  gentity* other = G_Spawn();
  EXPECT_EQ(Run("truthful", G_EntityNumber(other)), 1u);
  EXPECT_EQ(Run("empty", G_EntityNumber(other)), 0u);
  EXPECT_EQ(Result(), "string ''");
  EXPECT_EQ(Run("emptytoo", 3, 2), 0u);
  EXPECT_EQ(Result(), "string ''");
}

// The entity numbers of the array the last case returned, "error" after a script error.
std::string MaskedList(uint32_t errors) {
  if (errors) return "error";
  ScrValue v = Scr_GetObjectFieldValue(Scr_GetLevelObject(), ScrStr_Canonical("r"));
  std::string text = "not an array";
  if (v.type == SCR_OBJECT && Scr_GetObjectKind(v.u.objectValue) == SCR_KIND_ARRAY) {
    text = "[";
    // Goes by index up to the array's size, so order is checked too. A missing index or an element
    // that is no object shows as "?" and does not shorten the list.
    for (int32_t i = 0; i < static_cast<int32_t>(Scr_GetArraySize(v.u.objectValue)); ++i) {
      const uint32_t c = Scr_FindArrayIndex(v.u.objectValue, i);
      const ScrValue e = c ? Scr_GetChildScrValue(Scr_PoolOf(v.u.objectValue), c) : Scr_MakeUndefined();
      text += (i ? " " : "") + (e.type == SCR_OBJECT ? std::to_string(Scr_ObjectToEntityRef(e.u.objectValue) & 0xFFFF)
                                                      : std::string("?"));
    }
    text += "]";
  }
  // Released only once the text is built, because the elements are read out of the array this
  // value holds.
  Scr_Release(v);
  return text;
}

TEST_F(PlayerMisc, MaskedClientsAreThePlayersActiveMaskedClientsAndNoneForAnAgent) {
  const int32_t plain = G_EntityNumber(G_Spawn());
  struct Case {
    const char* what;
    int32_t entity;
    uint32_t mask;
    int32_t secondState;
    const char* expected;
  } cases[] = {
      {"both clients masked", 0, 0x3, CS_ACTIVE, "[0 1]"},
      {"a slot that is not active is left out", 0, 0x3, CS_CONNECTED, "[0]"},
      {"bits past the connected slots name no one", 0, 0x20, CS_ACTIVE, "[]"},
      {"an agent masks no one", 18, 0x3, CS_ACTIVE, "[]"},
      {"neither player nor agent", plain, 0x3, CS_ACTIVE, "error"},
  };
  for (const Case& c : cases) {
    // Bit n stands for client n: 0x3 names 0 and 1, while 0x20 names 5, past the two slots in use.
    // The mask goes to player 0 in all rows, so the agent's empty list shows that it does not
    // borrow a player's mask.
    g_clients[0].session.frameClientMask = c.mask;
    svs.clients[1].state = c.secondState;
    EXPECT_EQ(MaskedList(Run("masked", c.entity)), c.expected) << c.what;
  }
}

TEST_F(PlayerMisc, TheServersNameOfAPlayerOrAnAgent) {
  // The colour code in the name must come back as it is. The guid gets a different text, so an
  // answer taken from the wrong field would show.
  std::strcpy(svs.clients[1].name, "Sniper^1Elite");
  std::strcpy(svs.clients[1].guid, "0123456789abcdef0123");
  std::strcpy(g_agents[0].displayName, "agent0");
  EXPECT_EQ(Run("servername", 1), 0u);
  EXPECT_EQ(Result(), "string 'Sniper^1Elite'");
  EXPECT_EQ(Run("servername", 18), 0u);
  EXPECT_EQ(Result(), "string 'agent0'");
  EXPECT_EQ(Run("servername", G_EntityNumber(G_Spawn())), 1u);
  EXPECT_EQ(Run("servernameargs", 1), 1u);
}

// Talking for the talking duration (500 ms by default) from the last voice packet on.
TEST_F(PlayerMisc, APlayerTalksForTheDurationAfterItsLastVoice) {
  const int32_t duration = g_voiceChatTalkingDuration ? g_voiceChatTalkingDuration->current.integer : 500;
  level.time = 20000;
  const struct {
    int32_t since;
    const char* talking;
  } cases[] = {{-1, "int 0"}, {0, "int 1"}, {duration - 1, "int 1"}, {duration, "int 0"}};
  for (const auto& c : cases) {
    // The window includes its start and excludes its end. With 500 ms at time 20000, a packet at
    // 19501 still counts and one at 19500 does not; one at 20001, ahead of the clock, does not
    // count either.
    g_clients[0].frame.voiceTalkTime = level.time - c.since;
    EXPECT_EQ(Run("talking"), 0u);
    EXPECT_EQ(Result(), c.talking) << c.since;
  }
  level.time = 0;
}

TEST_F(PlayerMisc, WhoseMasksHoldThePlayer) {
  struct Case {
    const char* what;
    uint32_t secondMask;
    int32_t secondState;
    const char* inOthers;
    const char* maskingSelf;
  } cases[] = {
      {"the other masks it", 0x1, CS_ACTIVE, "int 1", "[1]"},
      {"the other masks someone else", 0x4, CS_ACTIVE, "int 0", "[]"},
      {"the other is not active", 0x1, CS_CONNECTED, "int 0", "[]"},
  };
  for (const Case& c : cases) {
    g_clients[0].session.frameClientMask = 0x2;  // whom it masks itself plays no part
    // Bit 0 is the player that asks, so 0x1 holds it and 0x4 does not.
    g_clients[1].session.frameClientMask = c.secondMask;
    svs.clients[1].state = c.secondState;
    // Both methods search the other clients' masks: the first only says whether one holds self,
    // the second lists whose. A matching mask counts only while its owner is active.
    EXPECT_EQ(Run("inothers"), 0u);
    EXPECT_EQ(Result(), c.inOthers) << c.what;
    EXPECT_EQ(MaskedList(Run("maskingself")), c.maskingSelf) << c.what;
  }
}

// Each command's letter and text, and whether it waits out a backed-up queue (kind 1) or is
// dropped (kind 0).
TEST_F(PlayerMisc, ServerCommandsOfThePlayerTableCarryTheirLettersAndKinds) {
  // The point (1.9, -2.9, 300.5) is sent as "1 -2 300": fractions are cut towards zero, so -2.9
  // becomes -2 and not -3. The two messages called without an argument still carry an empty quoted
  // string.
  struct Case {
    const char* name;
    const char* text;
    bool queuedWhenBackedUp;
  } cases[] = {
      {"commandf", "F", true},
      {"messagef", "f \"\"", false},
      {"messageg", "g \"\"", false},
      {"point", "Q 1 -2 300", false},
      {"entityvalue", "H 18 41", true},
  };
  ServerClient& slot = svs.clients[0];
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Empties the queue, so that the comparison after the call sees its command alone.
    Commands();
    EXPECT_EQ(Run(c.name), 0u);
    EXPECT_EQ(Commands(), std::vector<std::string>{c.text});
    // More than 63 commands not yet acknowledged.
    slot.serverCmdAcked = slot.serverCmdSeq - 64;
    const int32_t before = slot.serverCmdSeq;
    EXPECT_EQ(Run(c.name), 0u);
    // The sequence number moves only when a command was really queued, which tells the two kinds
    // apart without reading the text.
    EXPECT_EQ(slot.serverCmdSeq, before + (c.queuedWhenBackedUp ? 1 : 0));
    // Takes the made-up backlog away again; otherwise the check for an empty queue after the loop
    // would find it.
    slot.serverCmdAcked = slot.serverCmdSent = slot.serverCmdSeq;
  }
  EXPECT_EQ(Run("entityvaluefar"), 1u);
  EXPECT_TRUE(Commands().empty());
  EXPECT_EQ(Run("emptyrow"), 0u);  // a compiled-out row takes anything and does nothing
  EXPECT_EQ(Result(), "undefined");
}

TEST_F(PlayerMisc, ClearingTheTagViewTakesOnlyItsFlagAndNeedsAClient) {
  // Flag 0x2 is the one the method clears; 0x4 and 0x4000 are there to show that its neighbours
  // survive.
  g_clients[0].playerState.statusFlags = 0x2 | 0x4 | 0x4000;
  EXPECT_EQ(Run("cleartagview"), 0u);
  EXPECT_EQ(g_clients[0].playerState.statusFlags, 0x4u | 0x4000u);
  g_agents[0].ps.statusFlags = 0x2;
  // The agent's state has the same flag, but the call is refused before touching it.
  EXPECT_EQ(Run("cleartagview", 18), 1u);
  EXPECT_EQ(g_agents[0].ps.statusFlags, 0x2u);
}

}  // namespace

// A reported party stands for the lobby's record of its entry in the match data's party report:
// the player's lobby slot's session key id with the party flag of its client info.
TEST_F(PlayerMisc, APlayerReportsItsPartyForOneEntry) {
  // Slots and reported parties outlive a test, so both are cleared at the start and again at the
  // end.
  DSGame_ResetRegistry();
  Session_ClearReportedParties();
  const uint8_t id[16] = {1, 2, 3, 4, 5, 6, 7, 8};
  DSGame_RegisterSlot(0, 0, 0xA0, 0, 1, id, nullptr);
  g_clients[0].session.netInfo.partyFlag = 1;
  uint64_t party = 0;
  bool host = false;

  Dvar_SetBoolByName("enableReportingRegisteredParties", false);
  EXPECT_EQ(Run("partynone"), 0u);  // off: nothing, not even the argument check
  Dvar_SetBoolByName("enableReportingRegisteredParties", true);
  Dvar_SetBoolByName("onlinegame", false);
  // With reporting on, a game that is not online is a script error, so scripts must check before
  // they call.
  EXPECT_EQ(Run("party"), 1u);
  Dvar_SetBoolByName("onlinegame", true);
  EXPECT_EQ(Run("partynone"), 1u);
  // Not an error, but nothing is recorded either. These quiet cases run before the successful one,
  // while entry 3 is still empty.
  EXPECT_EQ(Run("party", 1), 0u);  // player 1's slot has no session key id
  EXPECT_FALSE(Session_GetPartyEntry(3, &party, &host));
  EXPECT_EQ(Run("partyfar"), 0u);
  EXPECT_FALSE(Session_GetPartyEntry(29, &party, &host));

  EXPECT_EQ(Run("party"), 0u);
  ASSERT_TRUE(Session_GetPartyEntry(3, &party, &host));
  // The party id is the first eight bytes of the session key id read as a little-endian number:
  // bytes 1 to 8 give 0x0807060504030201. The party flag comes back as the host mark.
  EXPECT_EQ(party, 0x0807060504030201ull);
  EXPECT_TRUE(host);
  Session_ClearReportedParties();  // as every game start does
  EXPECT_FALSE(Session_GetPartyEntry(3, &party, &host));
  g_clients[0].session.netInfo.partyFlag = 0;
  Dvar_SetBoolByName("onlinegame", false);
  DSGame_ResetRegistry();
}
