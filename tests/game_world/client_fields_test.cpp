// A player's script fields that live in its game client record, reached through the entity's
// field ids with the client class bits: registration, the typed rows and the rows' own setters
// and getters with their refusals.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/hunk.h"
#include "core/hunk_user.h"
#include "game/players/p_client_life.h"
#include "game/players/p_game_client.h"
#include "game/world/g_client_order.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"
#include "game/world/g_script_field_services.h"
#include "game/world/g_script_fields.h"
#include "game/world/g_services.h"
#include "script/scr_object_helpers.h"
#include "script/script_test_support.h"
#include "server/sv_local.h"
#include "game/players/p_player_words.h"

namespace {

// Writes and reads a player's script fields by name, the way a script would, and checks both the
// value that comes back and the record it was stored in. SetUp starts the script runtime,
// registers the entity, client and sentient fields under one class, and ties entity 0 to client 0.
// Field turns a name into its id, and Read and Write pass that id to the game's field services.
// Registration has to come before any lookup, and teardown undoes it before the runtime stops.
class ClientFields : public ScriptRuntime {
 protected:
  void SetUp() override {
    if (!g_hunk.base) Hunk_Init();
    ScriptRuntime::SetUp();
    // The canonical buffer must exist before the class maps and fields are made, and it takes its
    // memory from this hunk.
    canonical_ = Hunk_UserCreate(SCR_CANONICAL_BLOCK_SIZE, "test.canonical", true, 0);
    Scr_AllocCanonicalBuffer(canonical_);
    G_InitScriptConstants();
    Scr_CreateClassMaps(SCR_CLASS_ENTITY);
    // The table ends at a row without a name. The row index becomes the field id, which is why
    // "origin", in row 2, has the plain id 2.
    for (int32_t row = 0; g_entityFields[row].name; ++row)
      Scr_AddClassField(SCR_CLASS_ENTITY, *g_entityFields[row].name, g_entityFields[row].canonicalId, row);
    G_RegisterClientFields();
    Sentient_RegisterFields();
    std::memset(&sv, 0, sizeof(sv));
    SV_InitConfigstrings();
    level = {};
    G_ResetEntityPool(0);
    std::memset(static_cast<void*>(&g_clients[0]), 0, sizeof(GameClient));
    player_ = &g_entities[0];
    G_InitEntityState(player_);
    player_->gameClient = &g_clients[0];
    std::strcpy(g_clients[0].session.netInfo.name, "Pat");
  }
  void TearDown() override {
    player_->gameClient = nullptr;
    G_ResetEntityPool(0);
    SV_RegisterGameArrays(nullptr, 0, 0, nullptr, 0);
    SV_ClearConfigstrings();
    Scr_FreeClassMaps(SCR_CLASS_ENTITY);
    // The script system lets go of the buffer before the hunk that holds it is destroyed; the
    // other order would leave it a dangling pointer.
    Scr_ForgetCanonicalBuffer();
    Hunk_UserDestroy(canonical_);
    ScriptRuntime::TearDown();
  }
  static int32_t Field(const char* name) { return Scr_FindClassField(SCR_CLASS_ENTITY, name); }
  static std::string Read(int32_t entity, const char* name) {
    ScrValue v;
    G_ReadScriptObjectField(SOC_ENTITY, entity, Field(name), &v);
    // The text is made before the release, because giving back the reference may free the string
    // the value names.
    std::string text = SvDescribe(v);
    Scr_Release(v);
    return text;
  }
  // The script errors of the write; the value's reference is given back as the runtime does.
  static uint32_t Write(int32_t entity, const char* name, ScrValue value) {
    const uint32_t errors = ErrorsOf([&] { G_WriteScriptObjectField(SOC_ENTITY, entity, Field(name), &value); });
    Scr_Release(value);
    return errors;
  }
  GameClient& client() { return g_clients[0]; }
  gentity* player_ = nullptr;
  HunkUser* canonical_ = nullptr;
};

TEST_F(ClientFields, RowsAreRegisteredWithTheirClassBits) {
  // The low digits number the field and the high bits name its class: 0x6004 is client field 4,
  // while 0x2001 is field 1 under other class bits.
  EXPECT_EQ(Field("name"), 0x6000);
  EXPECT_EQ(Field("score"), 0x6004);
  EXPECT_EQ(Field("playercardbackground"), 0x601C);
  EXPECT_EQ(Field("threatbias"), 0x2001);
  EXPECT_EQ(Field("origin"), 2);
  EXPECT_EQ(Field("headicon"), 0x600C);
  EXPECT_EQ(Field("headiconteam"), 0x600D);
}

TEST_F(ClientFields, WritesAreCheckedAndReadBackThroughTheRowsRules) {
  SV_SetConfigstring(CS_FAMILY_STATUS_ICON + 1, "hud_status_alive");
  SV_SetConfigstring(CS_FAMILY_STATUS_ICON + 2, "hud_status_dead");
  SV_SetConfigstring(CS_FAMILY_HEAD_ICON + 1, "headicon_a");
  SV_SetConfigstring(CS_FAMILY_HEAD_ICON + 2, "headicon_b");
  // The rows build on each other. After a refused write the field must still read what an earlier
  // row stored: a score of 70000 or -1 is an error and leaves 500. An icon that was never
  // precached is no error, but it reads back as an empty string. The limits are tested at their
  // edges, such as 2047 accepted and 2048 refused for killcamentity.
  struct Case {
    const char* field;
    ScrValue value;
    uint32_t errors;
    const char* reads;
  } cases[] = {
      {"sessionteam", SvString("axis"), 0, "string 'axis'"},
      {"sessionteam", SvString("blue"), 1, "string 'axis'"},
      {"sessionteam", SvInt(1), 1, "string 'axis'"},
      {"sessionstate", SvString("intermission"), 0, "string 'intermission'"},
      {"sessionstate", SvString("asleep"), 1, "string 'intermission'"},
      {"score", SvInt(500), 0, "int 500"},
      {"score", SvInt(70000), 1, "int 500"},
      {"score", SvInt(-1), 1, "int 500"},
      {"kills", SvInt(-1), 1, "int 0"},
      {"kills", SvInt(7), 0, "int 7"},
      {"forcespectatorclient", SvInt(18), 1, "int 0"},
      {"forcespectatorclient", SvInt(-1), 0, "int -1"},
      {"killcamentity", SvInt(2048), 1, "int 0"},
      {"killcamentity", SvInt(2047), 0, "int 2047"},
      {"killcamentitylookat", SvInt(-1), 1, "int 0"},
      {"archivetime", SvFloat(1.5f), 0, "float 1.5"},
      {"radarmode", SvString("fast_radar"), 0, "string 'fast_radar'"},
      {"radarmode", SvString("slow_radar"), 1, "string 'fast_radar'"},
      {"statusicon", SvString("hud_status_dead"), 0, "string 'hud_status_dead'"},
      {"statusicon", SvString("never_precached"), 0, "string ''"},
      {"headicon", SvString("headicon_b"), 0, "string 'headicon_b'"},
      {"headicon", SvString("never_precached"), 0, "string ''"},
      {"headicon", SvString("headicon_a"), 0, "string 'headicon_a'"},
      {"headicon", SvInt(1), 1, "string 'headicon_a'"},
      {"headiconteam", SvString("spectator"), 0, "string 'spectator'"},
      {"headiconteam", SvString("allies"), 0, "string 'allies'"},
      {"headiconteam", SvString("martians"), 1, "string 'allies'"},
      {"name", SvString("Sam"), 1, "string 'Pat'"},
      {"pers", SvInt(3), 1, "undefined"},
  };
  for (Case& c : cases) {
    // The value is described here, before Write gives back its reference.
    SCOPED_TRACE(std::string(c.field) + " <- " + SvDescribe(c.value));
    EXPECT_EQ(Write(0, c.field, c.value), c.errors);
    EXPECT_EQ(Read(0, c.field), c.reads);
  }
  // Scripts use seconds and the session keeps milliseconds: 1.5 became 1500.
  EXPECT_EQ(client().session.archiveTime, 1500);
  // Icon 1 for the allies, in the player's entity state; a stored 15 is no head icon.
  uint32_t& word = reinterpret_cast<uint32_t*>(&player_->entityState)[ES_WORD_HEAD_ICON];
  EXPECT_EQ(word, 0x21u);
  // Only the icon bits change, from 1 to 15, so the team must still read as allies.
  word = 0x2Fu;
  EXPECT_EQ(Read(0, "headicon"), "string ''");
  EXPECT_EQ(Read(0, "headiconteam"), "string 'allies'");
}

TEST_F(ClientFields, TheSessionStateTogglesTheTeleportBitOncePerAcceptedChange) {
  EXPECT_EQ(Write(0, "sessionstate", SvString("dead")), 0u);
  // The bit is flipped, not set: "dead" takes it from 0 to 2, the refused "nowhere" leaves it, and
  // "playing" takes it back to 0.
  EXPECT_EQ(client().playerState.entityFlags & 2u, 2u);
  EXPECT_EQ(Write(0, "sessionstate", SvString("nowhere")), 1u);
  EXPECT_EQ(client().playerState.entityFlags & 2u, 2u);
  EXPECT_EQ(Write(0, "sessionstate", SvString("playing")), 0u);
  EXPECT_EQ(client().playerState.entityFlags & 2u, 0u);
}

TEST_F(ClientFields, MaximumHealthIsAtLeastOneAndLowersTheHealth) {
  PlayerState* ps = &client().playerState;
  // Health is kept both in the entity and in the player state, so the test sets both and expects
  // both to follow.
  player_->health = 100;
  PS_SetWord(ps, PS_HEALTH_OFFSET, 100);
  // Zero is raised to 1 without a script error, and the health of 100 is then cut to that maximum.
  EXPECT_EQ(Write(0, "maxhealth", SvInt(0)), 0u);
  EXPECT_EQ(Read(0, "maxhealth"), "int 1");
  EXPECT_EQ(player_->health, 1);
  EXPECT_EQ(PS_Word(ps, PS_HEALTH_OFFSET), 1);
  EXPECT_EQ(PS_Word(ps, PS_MAX_HEALTH_OFFSET), 1);
  // Raised after the spawn, the maximum reaches the player state too; the health stays.
  player_->health = 30;
  PS_SetWord(ps, PS_HEALTH_OFFSET, 30);
  // The maximum only caps: 30 is below 60, so the health is not raised to meet it.
  EXPECT_EQ(Write(0, "maxhealth", SvInt(60)), 0u);
  EXPECT_EQ(Read(0, "maxhealth"), "int 60");
  EXPECT_EQ(player_->health, 30);
  EXPECT_EQ(PS_Word(ps, PS_HEALTH_OFFSET), 30);
  EXPECT_EQ(PS_Word(ps, PS_MAX_HEALTH_OFFSET), 60);
}

// A score a script sets reorders the client list at once, and a team it sets reaches the
// animation record the team passes through.
TEST_F(ClientFields, AScoreReordersTheClientsAndATeamReachesTheAnimationRecord) {
  // The fixture clears client 0 alone, so the second client is cleared here and again at the end.
  std::memset(static_cast<void*>(&g_clients[1]), 0, sizeof(GameClient));
  level.maxClients = 2;
  for (int32_t n : {0, 1}) {
    g_clients[n].session.connectState = CON_CONNECTED;
    g_clients[n].session.netInfo.team = TEAM_AXIS;
  }
  g_clients[1].session.score = 100;
  G_RebuildClientOrder();
  // Client 1 leads with 100 to 0. If this start were wrong, the reordering below would prove
  // nothing, so the test stops here.
  ASSERT_EQ(level.clientOrder[0], 1);
  // No rebuild is called after this write; the new order has to come from the score's setter.
  EXPECT_EQ(Write(0, "score", SvInt(500)), 0u);
  EXPECT_EQ(level.clientOrder[0], 0);
  EXPECT_EQ(level.clientOrder[1], 1);
  // Reset first, so that a team left from before cannot pass for the one the write stores.
  g_clientAnimInfo[0].team = 0;
  EXPECT_EQ(Write(0, "sessionteam", SvString("allies")), 0u);
  EXPECT_EQ(g_clientAnimInfo[0].team, TEAM_ALLIES);
  // A spectator ranks last, so the order changes with the team too.
  EXPECT_EQ(Write(0, "sessionteam", SvString("spectator")), 0u);
  // Client 0 still has 500 points against 100, yet it drops behind because team comes before
  // score.
  EXPECT_EQ(level.clientOrder[0], 1);
  g_clientAnimInfo[0] = {};
  std::memset(static_cast<void*>(&g_clients[1]), 0, sizeof(GameClient));
}

TEST_F(ClientFields, TheTimeOffsetIsStoredWithItsLeadAndReadsTheArchiveTime) {
  client().session.archiveTime = 4000;
  EXPECT_EQ(Write(0, "psoffsettime", SvInt(10)), 0u);
  // The stored value is the written 10 plus a lead of 25.
  EXPECT_EQ(client().session.psOffsetTime, 35);
  // Reading does not return what was written: the getter gives the archive time, here in raw
  // milliseconds and not in seconds as "archivetime" does.
  EXPECT_EQ(Read(0, "psoffsettime"), "int 4000");
}

TEST_F(ClientFields, AnEntityWithoutAClientHasNoneOfThem) {
  gentity* other = G_Spawn();
  const int32_t n = G_EntityNumber(other);
  // The name still resolves to a client field id, but with no client record behind the entity the
  // read gives undefined and the write reports false.
  EXPECT_EQ(Read(n, "score"), "undefined");
  ScrValue v = SvInt(5);
  EXPECT_FALSE(G_WriteScriptObjectField(SOC_ENTITY, n, Field("score"), &v));
}

}  // namespace
