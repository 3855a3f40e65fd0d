#pragma once
// A whole server in this process on the sample content: started as the dedicated program
// starts, the free-for-all on the sample arena spawned with bots and agents, and client
// stand-ins that connect through the server's own connection path and play as the test
// client's scripted player does. The caller steps whole server frames.
//
// The program must lie beside the sample zones (the build's bin folder): the server reads
// its zones from its program's folder. The start runs once per process.
//
// Seams: the stand-ins' packets travel through the online transport replacement of the net
// layer (the server reads them in its own packet pump and sends its snapshots through it);
// the match is not a lobby's (onlinegame off), so the stand-ins take free slots as a remote
// client without a session registration does. The bots come from the game type's own bot
// step (bot_AutoConnectDefault gives the rules' fill-open default) and the agents from the
// arena's script (scr_dm_maxagents).
#include <algorithm>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <deque>
#include <filesystem>
#include <string>
#include <vector>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/frame.h"
#include "core/startup.h"
#include "core/threads.h"
#include "game/world/g_entity.h"
#include "net/net_address.h"
#include "net/net_pump.h"
#include "net/net_trailer.h"
#include "net/net_udp.h"
#include "platform/cpu.h"
#include "platform/process.h"
#include "server/server.h"
#include "server/sv_client.h"
#include "server/sv_commands.h"
#include "server/sv_local.h"
#include "test_client/test_client_player.h"
#include "test_client/test_client_wire.h"

namespace MatchHarness {

struct Options {
  int32_t standIns = 6;    // scripted client stand-ins
  int32_t maxPlayers = 18;  // bots fill the rest
  int32_t agents = 24;
  const char* difficulty = "regular";
  bool endless = true;  // no score or time limit; else the sample content's defaults hold
};

namespace detail {

struct Packet {
  NetAddress from;
  std::vector<uint8_t> bytes;  // with the trailer
};

struct StandIn {
  NetAddress address{};
  TestClient::Wire wire;
  TestClient::ScriptedPlayer player;
  std::deque<std::vector<uint8_t>> inbox;  // server packets, trailer removed
  std::string guid, name;
  bool connectSent = false, connected = false;
  int32_t lastTime = 0;

  StandIn(std::vector<TestClient::RoutePoint> route) : player(std::move(route)) {}
};

inline std::vector<StandIn*>& StandIns() {
  static std::vector<StandIn*> standIns;
  return standIns;
}
// The server's home folder (its working folder: the query word and crash dumps go there),
// one per process, and the folder the process had before.
inline std::filesystem::path& Home() {
  static std::filesystem::path home;
  return home;
}
inline std::filesystem::path& FormerFolder() {
  static std::filesystem::path folder;
  return folder;
}

inline std::deque<Packet>& ToServer() {
  static std::deque<Packet> packets;
  return packets;
}

inline int32_t Send(int32_t length, const uint8_t* bytes, const NetAddress* to) {
  if (length < NET_TRAILER_SIZE) return -1;
  for (StandIn* s : StandIns())
    if (s->address.port == to->port && s->address.handleIndex == to->handleIndex)
      s->inbox.emplace_back(bytes, bytes + length - NET_TRAILER_SIZE);
  return length;
}
inline int32_t Receive(NetAddress* from, uint8_t* buffer, int32_t capacity) {
  std::deque<Packet>& queue = ToServer();
  while (!queue.empty()) {
    Packet p = std::move(queue.front());
    queue.pop_front();
    if (static_cast<int32_t>(p.bytes.size()) > capacity) continue;
    *from = p.from;
    std::memcpy(buffer, p.bytes.data(), p.bytes.size());
    return static_cast<int32_t>(p.bytes.size());
  }
  return -1;
}
inline bool HasHandle(const NetAddress*) { return true; }
inline int32_t Status(const NetAddress*) { return 1; }

inline void Post(const StandIn& s, const std::vector<uint8_t>& payload) {
  Packet p{s.address, payload};
  p.bytes.resize(payload.size() + NET_TRAILER_SIZE);
  NET_WriteTrailer(p.bytes.data(), static_cast<int32_t>(payload.size()), 0, 0);
  ToServer().push_back(std::move(p));
}

inline std::string ConnectInfo(const StandIn& s, int32_t challenge) {
  return TestClient::Userinfo({{"name", s.name},
                               {"protocol", std::to_string(SV_ProtocolVersion())},
                               {"checksum", std::to_string(svs.dataChecksum)},
                               {"challenge", std::to_string(challenge)},
                               {"platsig", std::to_string(SV_PlatformSignature())},
                               {"statver", "0 0"}});
}

// Crossing routes over the arena's floor, one per stand-in in turn.
inline std::vector<TestClient::RoutePoint> Route(int32_t index) {
  static const char* const kRoutes[] = {
      "-1200,-1200;0,0;1200,1200;0,0", "1200,-1200;0,0;-1200,1200;0,0", "-1200,0;1200,0",
      "0,-1200;0,1200",                "-800,800;800,-800",             "800,800;-800,-800",
  };
  std::vector<TestClient::RoutePoint> route;
  TestClient::ParseRoute(kRoutes[index % 6], &route);
  return route;
}

}  // namespace detail

// Starts the server and spawns the match; false with the reason.
inline bool Start(const Options& options, std::string* why) {
  std::string line = "+set onlinegame 0 +set party_maxplayers " + std::to_string(options.maxPlayers) +
                     " +set bot_AutoConnectDefault fill_open +set bot_DifficultyDefault " + options.difficulty +
                     " +set scr_dm_maxagents " + std::to_string(options.agents) +
                     (options.endless ? " +set scr_dm_scorelimit 0 +set scr_dm_timelimit 0" : "") +
                     " +set query_address 127.0.0.1 +set query_port 0 +set net_port 0 +set sys_fastfileKeyFile " QZ_PUBLIC_KEY;
  // The back end's address discovery never leaves this machine.
  for (const char* name : {"vl_stun_server_us", "vl_stun_server_eu", "vl_stun_server_jp", "vl_stun_server_au"})
    line += std::string(" +set ") + name + " 127.0.0.1";
  // The start-up refuses a machine of one processor; pinned to one (a measurement on a quiet
  // core), the server is told of two, and the frames run on the one there is.
  const uint64_t mask = Plat_GetProcessAffinityMask();
  if (std::popcount(static_cast<uint32_t>(mask)) < 2) {
    std::fprintf(stderr, "match harness: one processor; the server is started as on two\n");
    Sys_SetAffinityMaskForTest(0x3);
  }
  std::error_code error;
  detail::FormerFolder() = std::filesystem::current_path(error);
  detail::Home() = std::filesystem::temp_directory_path(error) / ("qz_inprocess_match_" + std::to_string(Plat_GetProcessId()));
  std::filesystem::create_directories(detail::Home(), error);
  std::filesystem::current_path(detail::Home(), error);
  if (error) {
    *why = "no home folder at " + detail::Home().string() + ": " + error.message();
    return false;
  }
  if (!Sys_StartProcess(line.c_str(), false)) {
    *why = "the start-up texts could not be loaded";
    return false;
  }
  static const NetOnlineTransport transport = {detail::Send, detail::Receive, detail::HasHandle, detail::Status};
  NET_SetOnlineTransport(&transport);
  // The plain socket opens with the host's session; the packet pump reads nothing without it.
  if (NET_GetQuerySocket() == PLAT_INVALID_SOCKET) NET_OpenQuerySocket();
  Dvar_SetStringByName("g_gametype", "dm");
  // The match starts with this game type: a later restart is not a change of game type.
  if (const Dvar* gameType = Dvar_Find("g_gametype")) Dvar_ClearModified(gameType);
  SV_SpawnMap("mp_stadium", false, false, 0);
  if (!SV_IsRunning()) {
    *why = "the map did not spawn";
    return false;
  }
  // The stand-ins ask for their challenges before the first frame, ahead of the game type's
  // bot step, as a lobby's members come before the bots that fill the rest.
  for (int32_t i = 0; i < options.standIns; ++i) {
    auto* s = new detail::StandIn(detail::Route(i));
    s->address.kind = NA_IP;
    s->address.ip[0] = 127;
    s->address.ip[3] = 1;
    s->address.handleIndex = std::min(i + 1, NET_NoHandleIndex());
    s->address.port = static_cast<uint16_t>(41000 + i);
    s->guid = "standin" + std::to_string(i);
    s->name = "StandIn" + std::to_string(i);
    detail::StandIns().push_back(s);
    detail::Post(*s, TestClient::Wire::GetChallenge(s->guid));
  }
  return true;
}

// One whole server frame as the server thread runs it: the packets read (with the user
// commands they carry run), the pings, the server frame (AI, game frame) and the snapshots.
inline void Frame() {
  SV_ReadNetworkPackets();
  SV_UpdateClientPings();
  SV_RunServerFrame();
  SV_PostGameFrame();
}

// The stand-ins read what the server sent and send their next packets; with play off they
// stand still (no move, no view change, no fire).
inline void DriveStandIns(bool play) {
  for (detail::StandIn* s : detail::StandIns()) {
    while (!s->inbox.empty()) {
      std::vector<uint8_t> bytes = std::move(s->inbox.front());
      s->inbox.pop_front();
      const TestClient::ServerEvent e = s->wire.Receive(bytes.data(), static_cast<int32_t>(bytes.size()));
      if (e.kind == TestClient::ServerEvent::Challenge && !s->connectSent) {
        s->connectSent = true;
        detail::Post(*s, TestClient::Wire::Connect(s->guid, detail::ConnectInfo(*s, e.challenge)));
      } else if (e.kind == TestClient::ServerEvent::ConnectResponse) {
        s->connected = true;
      }
    }
    if (!s->connected) continue;
    std::vector<TestClient::UserCommand> cmds;
    if (s->wire.gameState().received) {
      TestClient::UserCommand cmd;
      std::vector<std::string> lines;
      if (play && s->wire.snapshots().snapshotsRead() > 0) cmd = s->player.Think(s->wire.snapshots().latest(), &lines);
      s->lastTime = std::max(s->lastTime + 1, svs.time);
      cmd.serverTime = s->lastTime;
      cmds.push_back(cmd);
    }
    detail::Post(*s, s->wire.BuildPacket(cmds));
  }
}

// The match starts again on the same map as the console's fast restart does: the players stay,
// the level and its agents begin anew.
inline void Restart() { SV_MapRestart(1, false); }

// Counts of what plays.
inline int32_t ActiveStandIns() {
  int32_t n = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i)
    n += svs.clients[i].state == CS_ACTIVE && svs.clients[i].botKind == CLIENT_HUMAN ? 1 : 0;
  return n;
}
inline int32_t ActiveBots() {
  int32_t n = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i)
    n += svs.clients[i].state == CS_ACTIVE && svs.clients[i].botKind == CLIENT_BOT ? 1 : 0;
  return n;
}
inline int32_t LivingAgents() {
  int32_t n = 0;
  for (int32_t i = 0; i < ENTITY_AGENT_COUNT; ++i) {
    const gentity& e = g_entities[ENTITY_FIRST_AGENT + i];
    n += e.isLive && e.agentRec && e.health > 0 ? 1 : 0;
  }
  return n;
}
// The sum of the scores in the newest snapshot's score table of the first stand-in that has one.
inline int32_t ScoresSeen() {
  for (const detail::StandIn* s : detail::StandIns()) {
    if (s->wire.snapshots().snapshotsRead() == 0) continue;
    int32_t sum = 0;
    for (const auto& entry : s->wire.snapshots().latest().clientTable.entries) sum += entry.values[0];
    return sum;
  }
  return 0;
}

// Ends the match and the server as its quit does, short of leaving the process.
inline void Stop() {
  SV_Shutdown("EXE_SERVERKILLED");
  NET_SetOnlineTransport(nullptr);
  for (detail::StandIn* s : detail::StandIns()) delete s;
  detail::StandIns().clear();
  detail::ToServer().clear();
  std::error_code error;
  std::filesystem::current_path(detail::FormerFolder(), error);
  std::filesystem::remove_all(detail::Home(), error);
}

}  // namespace MatchHarness
