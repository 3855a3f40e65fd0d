/*
 * Runs the Live layer against in-process servers. Each test starts both servers with one shared
 * ticket and session key, then points the development-server dvars at the ports they report, so
 * the dvars are set after the starts. Tests advance the layer through FramesUntil.
 */
#pragma once
// The Live layer with the test lobby and authentication servers on loopback as its back end.
#include <gtest/gtest.h>

#include <chrono>
#include <string>
#include <thread>

#include "core/dvar.h"
#include "live/live_layer_fixture.h"
#include "lobby_server/auth_server.h"
#include "lobby_server/lobby_server.h"

class LiveLobbyTest : public LiveLayerTest {
 protected:
  void SetUp() override {
    LiveLayerTest::SetUp();
    // The cast wraps values past 255: entry 86 is 258 and is stored as 2.
    for (int i = 0; i < 128; ++i) lobby_.ticket[i] = static_cast<uint8_t>(i * 3);
    for (int i = 0; i < 24; ++i) lobby_.sessionKey[i] = static_cast<uint8_t>(0x40 + i);
    ASSERT_TRUE(lobbyServer_.start(lobby_));
    ASSERT_TRUE(authServer_.start(lobby_, auth_));
    Dvar_SetBoolByName("vl_development_servers", true);
    Dvar_SetStringByName("vl_auth_development_server", ("127.0.0.1:" + std::to_string(authServer_.port())).c_str());
    Dvar_SetStringByName("vl_lobby_development_server", ("127.0.0.1:" + std::to_string(lobbyServer_.port())).c_str());
  }
  void TearDown() override {
    LiveLayerTest::Reset();
    lobbyServer_.stop();
    authServer_.stop();
    LiveLayerTest::TearDown();
  }

  // Runs frames until the predicate holds (bounded by time).
  template <class F>
  bool FramesUntil(F&& done, int timeoutMs = 10000) {
    // The predicate is tested only after a frame, so a timeout of 0 returns false without running
    // a frame or calling it.
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < end) {
      Live_Frame(5);
      if (done()) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return false;
  }

  lobby_server::Config lobby_;
  lobby_server::AuthConfig auth_;
  lobby_server::LobbyServer lobbyServer_;
  lobby_server::AuthServer authServer_;
};
