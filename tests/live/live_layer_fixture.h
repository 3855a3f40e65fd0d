#pragma once
// A fresh dvar registry and the Live layer back to its state at process start, with a game
// port of its own; LiveStorage_Init and Live_Init have run (as the core start-up runs them), and
// downloaded playlists inflate into a buffer of the fixture's own (a zone load makes the real one).
#include "core/dvar_test_fixture.h"
#include "core/task_set.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_counters.h"
#include "live/live_groups.h"
#include "live/live_motd.h"
#include "live/live_social_config.h"
#include "live/live_leaderboards.h"
#include "live/live_lobby.h"
#include "live/live_region.h"
#include "live/live_storage.h"
#include "live/live_test_support.h"
#include "live/vl_net.h"
#include "net/net_udp.h"

class LiveLayerTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    LiveTest_StartLibrary();
    // Each test's start-up registers the Live task sets afresh.
    TaskManager_ResetRegistryForTest();
    Reset();
    NET_RegisterDvars();
    Dvar_SetIntByName("net_port", LiveTest_FreeUdpPort());
    LiveStorage_Init();
    LiveStorage_SetPlaylistTextBufferForTest(PlaylistText());
    Live_Init();
    // The start-up looks its STUN names up even when a test gives the public address; the
    // built-in names would wait on the machine's resolver, which a loaded machine may not answer
    // in time.
    for (const char* dvar : {"vl_stun_server_us", "vl_stun_server_eu", "vl_stun_server_jp", "vl_stun_server_au"})
      Dvar_SetStringByName(dvar, "127.0.0.1");
  }
  void TearDown() override {
    Reset();
    DvarFixture::TearDown();
  }
  static uint8_t* PlaylistText() {
    static uint8_t text[LIVE_PLAYLIST_TEXT_CAPACITY];
    return text;
  }
  static void Reset() {
    // The process starts with no task set registered; each Init registers its own again.
    TaskManager_ResetRegistryForTest();
    LiveStorage_ResetForTest();
    Live_ResetLobbyForTest();
    Live_ResetConnectionForTest();
    Live_ResetRegionForTest();
    vlResetNetworkForTest();
    LB_ResetForTest();
    LiveCounter_ResetForTest();
    ComGroups_ResetForTest();
    Live_ResetMotdForTest();
    Live_ResetSocialConfigForTest();
    Live_ResetQoSEarlyOutForTest();
  }
};
