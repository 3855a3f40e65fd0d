// Sounds scripts play at an entity: the event entity each call leaves, the alias number it
// carries and the clients it is hidden from. The alias comes from a zone with a sound asset
// and the level's sound list, loaded the way a map loads them.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "fastfile_writer/zone_const_strings.h"
#include "fastfile_writer/zone_layouts_common.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "game/shared/bg_events.h"
#include "game/builtins/gscr_effects.h"
#include "game/world/g_configstrings.h"
#include "net/net_const_strings.h"
#include "player_method_fixture.h"
#include "server/sv_game_services.h"

namespace {

using namespace pmt;

constexpr int32_t kSoundEvent = static_cast<int32_t>(ET_EVENTS) + static_cast<int32_t>(EV_SOUND_ALIAS);

// A sound asset of one alias entry.
FFWNode SoundAsset(const char* name) {
  FFWNode alias = FFW_MakeNode(FFW_SOUND_ALIAS_SIZE);
  FFW_NodeString(&alias, 0, name);
  FFWNode header = FFW_MakeNode(FFW_SOUND_SIZE);
  FFW_NodeString(&header, 0, name);
  const uint32_t count = 1;
  std::memcpy(header.bytes.data() + 16, &count, 4);
  FFW_NodeField(&header, 8).records = {alias};
  return header;
}

class EntitySoundEvents : public PlayerMethodFixture {
 protected:
  std::vector<Case> Cases() override {
    return {
        {"toteam", 0x8003, {Str("snd_alarm"), Str("axis")}},
        {"toteamallies", 0x8003, {Str("snd_alarm"), Str("allies")}},
        {"toteamexcept", 0x8003, {Str("snd_alarm"), Str("axis"), Ent(2)}},
        {"toteamexceptplain", 0x8003, {Str("snd_alarm"), Str("axis"), Ent(61)}},
        {"toteambad", 0x8003, {Str("snd_alarm"), Str("spectator")}},
        {"toteamunlisted", 0x8003, {Str("snd_unlisted"), Str("axis")}},
        {"toplayer", 0x8004, {Str("snd_alarm"), Ent(1)}},
        {"toplayerplain", 0x8004, {Str("snd_alarm"), Ent(61)}},
        {"toplayermissing", 0x8004, {Str("snd_missing"), Ent(1)}},
        {"atorigin", 0x8097, {Str("snd_alarm")}},
        {"atorigin2", 0x8072, {Str("snd_alarm")}},
        {"atorigintwo", 0x8097, {Str("snd_alarm"), Int(1)}},
        {"atorigin2two", 0x8072, {Str("snd_alarm"), Int(1)}},
        {"atoriginunlisted", 0x8097, {Str("snd_unlisted")}},
        {"atoriginmissing", 0x8072, {Str("snd_missing")}},
    };
  }
  void AddZoneContent(FFWZone* zone) override {
    std::string error;
    // "snd_unlisted" is an asset the level's list does not name: it has no number.
    for (const char* name : {"snd_alarm", "snd_unlisted"})
      ASSERT_TRUE(FFW_AddDescribedAsset(zone, ASSET_TYPE_SOUND, SoundAsset(name), &error)) << error;
    // The list's first name is no asset but still takes the first number.
    ASSERT_TRUE(FFW_AddLevelConstStrings(zone, {{"snd", {"snd_not_loaded", "snd_alarm"}}}, &error)) << error;
  }

  void SetUp() override {
    PlayerMethodFixture::SetUp();
    if (HasFatalFailure()) return;
    NCS_LoadLevelConstStrings();
    ASSERT_TRUE(NCS_IsLoaded());
    G_BuildSoundAliasLookup();
    // Players 0 and 2 are axis, 1 allies; slot 3 is an axis client whose entity is not in use.
    const int32_t teams[4] = {TEAM_AXIS, TEAM_ALLIES, TEAM_AXIS, TEAM_AXIS};
    for (int32_t n = 0; n < 4; ++n) {
      if (n >= 2) {
        std::memset(&g_clients[n], 0, sizeof(GameClient));
        g_entities[n].gameClient = &g_clients[n];
        g_entities[n].isLive = n == 2;
      }
      g_clients[n].session.netInfo.team = teams[n];
    }
    // The map's world box, so that event origins are not clamped to a point.
    const float centre[3] = {0, 0, 0};
    SV_SetWorldCentre(centre);
    speaker_ = G_Spawn();
    const float at[3] = {10.75f, -20.5f, 3.0f};
    G_SetEntityOrigin(speaker_, at);
    plain_ = &g_entities[61];
    *plain_ = gentity{};
    plain_->isLive = 1;
    plain_->entityState.kind = ET_GENERAL;
  }
  void TearDown() override {
    NCS_Clear();
    for (int32_t n = 2; n < 4; ++n) g_entities[n].gameClient = nullptr;
    PlayerMethodFixture::TearDown();
  }

  // The sound events in use.
  static std::vector<gentity*> SoundEvents() {
    std::vector<gentity*> out;
    for (int32_t n = 0; n < level.numEntities; ++n)
      if (g_entities[n].isLive && g_entities[n].entityState.kind == kSoundEvent) out.push_back(&g_entities[n]);
    return out;
  }
  static void ReleaseSoundEvents() {
    for (gentity* ev : SoundEvents()) G_ReleaseEntity(ev);
  }

  gentity* speaker_ = nullptr;
  gentity* plain_ = nullptr;
};

TEST_F(EntitySoundEvents, TheAliasNumberComesFromTheLevelsSoundList) {
  EXPECT_EQ(G_SoundAliasIndex("snd_alarm"), 257);
  EXPECT_EQ(G_SoundAliasIndex("snd_unlisted"), 0);
}

// Each played sound is one event at the speaker's origin (whole units) with the alias number,
// hidden from the clients the call names.
TEST_F(EntitySoundEvents, EachCallLeavesOneEventHiddenFromTheClientsItLeavesOut) {
  const struct {
    const char* call;
    uint32_t hidden;
  } cases[] = {
      {"toteam", ~((1u << 0) | (1u << 2))},  // the axis players in use; slot 3's entity is not
      {"toteamallies", ~(1u << 1)},
      {"toteamexcept", ~(1u << 0)},  // player 2 left out
      {"toplayer", ~(1u << 1)},
      {"atorigin", 0u},
      {"atorigin2", 0u},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    ASSERT_EQ(Run(c.call, G_EntityNumber(speaker_)), 0u);
    const std::vector<gentity*> events = SoundEvents();
    ASSERT_EQ(events.size(), 1u);
    const gentity* ev = events[0];
    EXPECT_EQ(ev->entityState.typeWords[EVENT_WORD_SOUND_ALIAS], 257);
    EXPECT_EQ(ev->hiddenFromClients[0], c.hidden);
    EXPECT_EQ(ev->world.origin[0], 10.0f);
    EXPECT_EQ(ev->world.origin[1], -20.0f);
    EXPECT_EQ(ev->world.origin[2], 3.0f);
    ReleaseSoundEvents();
  }
}

// A refused call plays nothing, except that the sound at the origin is played before its
// argument count is checked.
TEST_F(EntitySoundEvents, RefusedCallsAndWhatTheyStillPlay) {
  const struct {
    const char* call;
    size_t events;
  } cases[] = {
      {"toteamexceptplain", 0}, {"toteambad", 0},       {"toteamunlisted", 0},   {"toplayerplain", 0},
      {"toplayermissing", 0},   {"atoriginunlisted", 0}, {"atoriginmissing", 0}, {"atorigintwo", 1},
      {"atorigin2two", 1},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.call);
    EXPECT_EQ(Run(c.call, G_EntityNumber(speaker_)), 1u);
    const std::vector<gentity*> events = SoundEvents();
    ASSERT_EQ(events.size(), c.events);
    if (c.events) {
      EXPECT_EQ(events[0]->entityState.typeWords[EVENT_WORD_SOUND_ALIAS], 257);
      EXPECT_EQ(events[0]->hiddenFromClients[0], 0u);
    }
    ReleaseSoundEvents();
  }
}

}  // namespace
