#pragma once
// The lobby host's own console in the games it starts: a game client that connects into the
// lobby host's member slot over the lobby host's association and stays in the game, standing
// or walking a route and fighting as the test client's scripted player does. A real lobby
// host's console plays in its game, and that game traffic is all a lobby host sends while a
// game runs (the server takes keep-alives only in its lobby), so it is what keeps the
// association alive through a long game.
#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "test_client/test_client_link.h"
#include "test_client/test_client_omnvars.h"
#include "test_client/test_client_player.h"
#include "test_client/test_client_wire.h"

namespace LobbyHost {

struct ConsoleOptions {
  std::string guid = "lobbyhost";
  std::string name = "Host";
  uint64_t xuid = 0;
  std::string checksum = "0";             // the server's data checksum, as a member learns it
  std::vector<TestClient::RoutePoint> route;  // empty: the console stands where it spawns
  const TestClient::OmnvarTable* omnvars = nullptr;  // the snapshots' omnvar definitions (kept by the caller)
};

class Console {
 public:
  explicit Console(ConsoleOptions options) : options_(std::move(options)) {}

  // A game was started: ask for a challenge (again each second until one comes) and connect.
  void Join();
  // Leaves a game it is in ("disconnect"), as a console that quits does.
  void Leave(TestClient::Link* link);
  // A packet of the server that is no lobby message; the lines to print are appended.
  void Receive(const std::vector<uint8_t>& packet, std::vector<std::string>* lines);
  // The requests and the channel packets that are due.
  void Pump(TestClient::Link* link, std::vector<std::string>* lines);

  bool inGame() const { return state_ == kConnected; }

 private:
  using Clock = std::chrono::steady_clock;
  int32_t NextCommandTime();

  ConsoleOptions options_;
  enum { kIdle, kChallenging, kConnecting, kConnected } state_ = kIdle;
  std::unique_ptr<TestClient::Wire> wire_;
  std::unique_ptr<TestClient::ScriptedPlayer> player_;
  int32_t challenge_ = 0;
  Clock::time_point nextRequest_{}, nextPacket_{};
  bool joinedPrinted_ = false;
  // Command times follow the server's clock as the snapshots show it, always rising.
  int32_t time_ = 0, snapshotsSeen_ = 0, snapshotTime_ = 0;
  Clock::time_point snapshotArrival_{};
};

}  // namespace LobbyHost
