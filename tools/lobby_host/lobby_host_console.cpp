/*
 * Runs one client connection as a small state machine: Join arms it, Pump sends whatever is due
 * for the current state, and Receive moves the state on as the server answers. Challenging leads
 * to connecting and then connected, while an error before the connection starts over from the
 * challenge. Both Pump and Receive must be called regularly by the owner, since nothing here runs
 * on its own. The timers hold the earliest time of the next send, so setting one to the present
 * makes the next Pump send at once.
 */
#include "lobby_host/lobby_host_console.h"

#include <algorithm>

namespace LobbyHost {

namespace {

// The build constants that client and server share.
constexpr uint32_t kProtocol = (32766u << 16) | 15215u;
constexpr uint32_t kPlatformSignature = 0x51A7F00Du;
// A command goes out every 50 ms, as a console sends them; a request unanswered for a second
// (the map may not be up yet, or the packet was lost) is sent again.
constexpr auto kCommandInterval = std::chrono::milliseconds(50);
constexpr auto kRequestInterval = std::chrono::milliseconds(1000);

}  // namespace

void Console::Join() {
  wire_ = std::make_unique<TestClient::Wire>();
  if (options_.omnvars) wire_->SetOmnvars(options_.omnvars);
  player_ = options_.route.empty() ? nullptr : std::make_unique<TestClient::ScriptedPlayer>(options_.route);
  state_ = kChallenging;
  nextRequest_ = Clock::now();
  joinedPrinted_ = false;
  // With snapshotsSeen_ at 0, NextCommandTime counts in 50 ms steps until the new game's first
  // snapshot. A time_ left over from a longer game would hold command times above the new server's
  // clock.
  time_ = snapshotsSeen_ = snapshotTime_ = 0;
}

void Console::Leave(TestClient::Link* link) {
  // Before the connection stands there is nothing to disconnect, so only the state changes. The
  // packet is built and sent here because Pump sends nothing once idle.
  if (state_ == kConnected) {
    wire_->QueueReliableCommand("disconnect");
    link->Send(wire_->BuildPacket({}));
  }
  state_ = kIdle;
}

void Console::Receive(const std::vector<uint8_t>& packet, std::vector<std::string>* lines) {
  // wire_ is null until the first Join, and packets that arrive after Leave are dropped here.
  if (state_ == kIdle || !wire_) return;
  const TestClient::ServerEvent e = wire_->Receive(packet.data(), static_cast<int32_t>(packet.size()));
  switch (e.kind) {
    case TestClient::ServerEvent::Challenge:
      // A repeated request can bring a second answer; the state check keeps it from replacing the
      // challenge already in use.
      if (state_ != kChallenging) break;
      challenge_ = e.challenge;
      state_ = kConnecting;
      nextRequest_ = Clock::now();
      break;
    case TestClient::ServerEvent::ConnectResponse:
      if (state_ != kConnecting) break;
      state_ = kConnected;
      nextPacket_ = Clock::now();
      break;
    case TestClient::ServerEvent::Error:
      // Refused (a game not running yet, say): the console asks again.
      lines->push_back("CONSOLE ERROR " + e.text.substr(0, e.text.find('\n')));
      // An error during a game is only printed. Before that, even a refused connect goes back for
      // a fresh challenge, a second later.
      if (state_ != kConnected) {
        state_ = kChallenging;
        nextRequest_ = Clock::now() + kRequestInterval;
      }
      break;
    case TestClient::ServerEvent::Disconnect:
      lines->push_back("CONSOLE DISCONNECT " + e.text);
      state_ = kIdle;
      break;
    case TestClient::ServerEvent::Message:
      if (!joinedPrinted_ && wire_->gameState().received) {
        joinedPrinted_ = true;
        lines->push_back("CONSOLE JOINED client=" + std::to_string(wire_->gameState().clientNum));
      }
      break;
    default:
      break;
  }
}

// Estimates the server's clock as the last snapshot's time plus the time since this method first
// noticed it. With a snapshot at 5000 noticed 30 ms ago the result is 5030, but if 5040 was
// already given out it is 5041.
int32_t Console::NextCommandTime() {
  const TestClient::SnapshotReader& snapshots = wire_->snapshots();
  if (snapshots.snapshotsRead() != snapshotsSeen_) {
    snapshotsSeen_ = snapshots.snapshotsRead();
    snapshotTime_ = snapshots.latest().serverTime;
    snapshotArrival_ = Clock::now();
  }
  const auto since = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - snapshotArrival_).count();
  const int32_t now = snapshotsSeen_ > 0 ? snapshotTime_ + static_cast<int32_t>(since) : time_ + 50;
  time_ = std::max(time_ + 1, now);
  return time_;
}

void Console::Pump(TestClient::Link* link, std::vector<std::string>* lines) {
  const Clock::time_point now = Clock::now();
  if (state_ == kChallenging && now >= nextRequest_) {
    link->Send(TestClient::Wire::GetChallenge(options_.guid));
    nextRequest_ = now + kRequestInterval;
  } else if (state_ == kConnecting && now >= nextRequest_) {
    const std::string userinfo = TestClient::Userinfo({{"name", options_.name},
                                                       {"protocol", std::to_string(kProtocol)},
                                                       {"checksum", options_.checksum},
                                                       {"challenge", std::to_string(challenge_)},
                                                       {"platsig", std::to_string(kPlatformSignature)},
                                                       {"statver", "0 0"},
                                                       {"xuid", std::to_string(options_.xuid)}});
    link->Send(TestClient::Wire::Connect(options_.guid, userinfo));
    nextRequest_ = now + kRequestInterval;
  } else if (state_ == kConnected && now >= nextPacket_) {
    std::vector<TestClient::UserCommand> commands;
    if (wire_->gameState().received) {
      const int32_t time = NextCommandTime();
      TestClient::UserCommand command;
      if (player_ && wire_->snapshots().snapshotsRead() > 0) {
        std::vector<std::string> told;
        command = player_->Think(wire_->snapshots().latest(), &told, time - wire_->snapshots().latest().serverTime + 25);
        for (const std::string& text : told) lines->push_back("CONSOLE " + text);
      }
      // Set after Think, whose result replaces the whole command, time included.
      command.serverTime = time;
      commands.push_back(command);
    }
    // Until the game state has arrived the list is empty, yet a packet still goes out at each
    // interval.
    link->Send(wire_->BuildPacket(commands));
    nextPacket_ = now + kCommandInterval;
  }
}

}  // namespace LobbyHost
