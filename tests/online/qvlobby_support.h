#pragma once
// Test support for the lobby services: a test lobby server on loopback, a lobby service
// logged in to it, and bounded pumping.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>

#include "lobby_server/lobby_server.h"
#include "online/qvLobby/qvLobbyService.h"
#include "online_support.h"
#include "platform/thread.h"

inline void QvLobby_FillAuth(qvAuthInfo* auth, lobby_server::Config* config) {
  memset(auth, 0, sizeof(*auth));
  auth->identifier = 0x51525354;
  auth->ivSeed = 0xABCDEF01;
  for (int i = 0; i < 128; ++i) auth->ticket[i] = static_cast<uint8_t>(i * 7 + 3);
  for (int i = 0; i < 24; ++i) auth->sessionKey[i] = static_cast<uint8_t>(0xA0 + i);
  config->identifier = auth->identifier;
  memcpy(config->ticket, auth->ticket, 128);
  memcpy(config->sessionKey, auth->sessionKey, 24);
}

// Pumps (with short sleeps) until done holds or about 5 s passed.
inline bool QvLobby_PumpUntil(const std::function<void()>& pump, const std::function<bool()>& done,
                              int limitMs = 5000) {
  for (int waited = 0; waited < limitMs; waited += 2) {
    pump();
    if (done()) return true;
    Plat_Sleep(2);
  }
  pump();
  return done();
}

// Restores the process-wide connection time-outs a test shortened.
class QvLobbyConfigGuard {
 public:
  QvLobbyConfigGuard() : m_saved(qvLobbyConnectionConfig::get()) {}
  ~QvLobbyConfigGuard() { qvLobbyConnectionConfig::get() = m_saved; }

 private:
  qvLobbyConnectionConfig m_saved;
};

// A lobby service logged in to a test server (fully connected unless the test says not).
class QvLobbyServiceTest : public QvTest {
 protected:
  void SetUp() override {
    QvTest::SetUp();
    QvLobby_FillAuth(&auth, &config);
  }
  void TearDown() override {
    service.disconnect();
    server.stop();
  }
  bool StartServer() { return server.start(config); }
  bool Connect(bool encrypt = true, bool waitForFull = true) {
    if (!service.connect(qvAddr(qvInAddr("127.0.0.1"), server.port()), &auth, encrypt)) return false;
    if (!waitForFull) return true;
    return PumpUntil([&] { return service.getStatus() == 2; });
  }
  bool PumpUntil(const std::function<bool()>& done, int limitMs = 5000) {
    return QvLobby_PumpUntil([&] { service.pump(); }, done, limitMs);
  }
  // Pumps until the task leaves QV_PENDING.
  bool Finish(const qvReference<qvRemoteTask>& task) {
    return task && PumpUntil([&] { return task->getStatus() != QV_PENDING; });
  }

  QvLobbyConfigGuard guard;
  qvAuthInfo auth;
  lobby_server::Config config;
  lobby_server::LobbyServer server;
  qvLobbyService service;
};
