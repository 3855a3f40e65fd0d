#pragma once
// A fresh dvar registry and the Live layer back to its state at process start, with a game
// port of its own; Live_Init has run.
#include "core/dvar_test_fixture.h"
#include "live/live.h"
#include "live/live_connect.h"
#include "live/live_lobby.h"
#include "live/live_region.h"
#include "live/live_test_support.h"
#include "live/vl_net.h"
#include "net/net_udp.h"

class LiveLayerTest : public DvarFixture {
 protected:
  void SetUp() override {
    DvarFixture::SetUp();
    LiveTest_StartLibrary();
    Reset();
    NET_RegisterDvars();
    Dvar_SetIntByName("net_port", LiveTest_FreeUdpPort());
    Live_Init();
  }
  void TearDown() override {
    Reset();
    DvarFixture::TearDown();
  }
  static void Reset() {
    Live_ResetLobbyForTest();
    Live_ResetConnectionForTest();
    Live_ResetRegionForTest();
    vlResetNetworkForTest();
  }
};
