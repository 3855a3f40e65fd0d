// A test lobby host: over the online peer transport it acquires a dedicated server, starts a
// game with a member list, introduces the lobby host's console, reports first snapshots of
// members that connect (standing in for the members' own reports), and releases the server;
// it prints every answer of the server.
//   --listen a.b.c.d:port --connect a.b.c.d:port --id HEX16 --key HEX32
//   --map NAME             the game's map (default mp_test)
//   --member SLOT:XUID     a member of the game (repeatable; the first is the lobby host's console)
//   --game-seconds S       release the server S seconds after the game started (default 5)
//   --release-when PATH    release the server once the file PATH exists instead
//   --until-game-ends 1    release the server once it reported the game's end instead
//   --seconds S            give up after S seconds (exit 2; default 30)
//   --session-log PATH     instead of --id and --key: the server's session as the sample back
//                          end publishes it (the last "published session <id> key <key>" line
//                          of its log), waited for until it appears
//   --send-id N            also send a bare lobby message of id N (0..31) once acquired
//   --ffotd N              the patch-of-the-day version the acquire names (default 32766: none)
//                          (repeatable; for ids the server has no handler for)
//   --playlist N           the playlist number of the started game (default 0); the chosen
//                          entry's rules give the game's match rules, its bots among them (of
//                          the sample playlists, number 1 fills the open slots with bots and
//                          number 2 has none)
//   --rotation N           the rotation offset of the started game (default 0)
//   --playlist-version N   the playlist version the acquire names (default 1, the sample
//                          playlist's)
//   --restart-after S      S seconds after the start, start the game again (a start the
//                          server refused) with the rotation offset of --restart-rotation
//   --restart-rotation N   (default 0)
//   --then-playlist N      once a game has ended and the server is back in the lobby (it answers
//                          a keep-alive), start another game with playlist N (repeatable: the
//                          games follow in order; the map, rotation and members stay); with
//                          --until-game-ends the server is released after the last game's end
//   --console-name NAME    the name of the lobby host's console in the game (default Host)
//   --console-route R      the console walks this route and fights (x,y;x,y;... as the test
//                          client's --route); without it the console stands where it spawns
// Standard input takes "console <checksum>": from then on the lobby host's console joins each
// game into the first member's slot with that data checksum, as a real lobby host's console
// plays in its game (it prints CONSOLE JOINED client=<n>, CONSOLE ERROR/DISCONNECT <text>, and
// with a route the scripted player's lines after "CONSOLE "). Keep-alives go out every 5 s
// while the server is in its lobby only (it takes them nowhere else); during a game only the
// console's game traffic keeps the association alive, so without a console a game must not
// outlast the server's association time-out (120 s of silence).
// Prints "ACQUIRED <challenge>" or "REFUSED", then "GOT <message> ..." for every message of
// the server (with "CONNECTED <slot>" and "JOINED <slot>" for members that connect and join)
// ("STARTED <game> <playlist>" for each game after the first as it starts, "ENDED <game>" as each
// game ends) and "RELEASED" once the release went out; exit 0 after the release.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "lobby_host/lobby_host_console.h"
#include "lobby_host/lobby_host_wire.h"
#include "online/qvCore/qvCore.h"
#include "peer_common/hex_argument.h"
#include "platform/console.h"
#include "test_client/test_client_link.h"

namespace {

using Clock = std::chrono::steady_clock;

int Fail(const char* why) {
  std::printf("FAIL %s\n", why);
  std::fflush(stdout);
  return 2;
}

const char* const kNames[21] = {
    "AcquireServerRequest",  "ReleaseServerRequest",  "StartServerGameRequest", "HostKeepAlive",
    "ClientKeepAlive",       "MemberIntroRequest",    "AcquireServerResponse",  "KeepAliveResponse",
    "MemberIntroResponse",   "ServerReleasedEvent",   "MemberIntroEvent",       "MemberConnectedEvent",
    "MemberJoinedEvent",     "MemberLeftEvent",       "ServerGameStartedEvent", "ServerGameEndedEvent",
    "MigrationStartedEvent", "MigrationEndedEvent",   "HostDisconnectedEvent",  "FirstSnapshotEvent",
    "DataEvent"};

// An out-of-band packet: the int32 -1, then the payload.
std::vector<uint8_t> OutOfBand(const std::vector<uint8_t>& payload) {
  std::vector<uint8_t> p(4 + payload.size(), 0xFF);
  if (!payload.empty()) std::memcpy(p.data() + 4, payload.data(), payload.size());
  return p;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// A lobby message or a reliable "RM" packet of them; the other packets are the game's, for
// the console.
bool IsLobbyPacket(const std::vector<uint8_t>& packet) {
  if (packet.size() < 7 || Le32(packet.data()) != 0xFFFFFFFFu) return false;
  return std::memcmp(packet.data() + 4, "RM", 3) == 0 || std::memcmp(packet.data() + 4, "dspre", 6) == 0;
}

// The lobby messages of one packet of the server: a plain one, or those of a reliable "RM"
// packet (records of byte sequence, byte local id, long length, body), which is acknowledged
// with "RA", the last sequence and the local id.
std::vector<std::vector<uint8_t>> Unpack(TestClient::Link* link, const std::vector<uint8_t>& packet) {
  std::vector<std::vector<uint8_t>> out;
  if (!IsLobbyPacket(packet)) return out;
  const uint8_t* p = packet.data() + 4;
  size_t n = packet.size() - 4;
  if (n >= 3 && std::memcmp(p, "RM", 3) == 0) {
    size_t at = 3;
    int32_t last = -1, localId = 0;
    while (at + 6 <= n) {
      int32_t sequence = p[at];
      localId = p[at + 1];
      uint32_t length = Le32(p + at + 2);
      at += 6;
      if (length > n - at) break;
      out.emplace_back(p + at, p + at + length);
      at += length;
      last = sequence;
    }
    if (last >= 0) link->Send(OutOfBand({'R', 'A', 0, static_cast<uint8_t>(last), static_cast<uint8_t>(localId)}));
    return out;
  }
  out.emplace_back(p, p + n);
  return out;
}

// The last session the sample back end's log shows published: its id and key (hex).
bool ReadPublishedSession(const std::string& path, std::string* id, std::string* key) {
  std::ifstream in(path);
  const std::string marker = "published session ";
  bool found = false;
  for (std::string line; std::getline(in, line);) {
    const size_t at = line.find(marker);
    if (at == std::string::npos) continue;
    char idText[17] = {}, keyText[33] = {};
    if (std::sscanf(line.c_str() + at + marker.size(), "%16s key %32s", idText, keyText) == 2 &&
        std::strlen(idText) == 16 && std::strlen(keyText) == 32) {
      *id = idText;
      *key = keyText;
      found = true;
    }
  }
  return found;
}

// The sample content's omnvar definitions, which the console reads its snapshots with.
bool LoadOmnvars(TestClient::OmnvarTable* table) {
  std::ifstream in(QZ_SAMPLE_OMNVARS, std::ios::binary);
  if (!in) return false;
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  std::string why;
  if (!table->Load(text, &why)) return false;
  table->InstallPackedDefs();
  return true;
}

}  // namespace

int main(int argc, char** argv) {
  const char* listen = "127.0.0.1:0";
  const char* connectTo = nullptr;
  const char* idText = nullptr;
  const char* keyText = nullptr;
  std::string map = "mp_test";
  std::vector<LobbyHost::Member> members;
  std::vector<int32_t> extraIds;
  std::string releaseWhen, sessionLog, sessionId, sessionKey;
  double gameSeconds = 5.0, seconds = 30.0, restartAfter = -1.0;
  int32_t playlist = 0, rotation = 0, playlistVersion = 1, restartRotation = 0;
  std::vector<int32_t> nextPlaylists;
  bool restarted = false;
  bool untilGameEnds = false, gameEnded = false;
  // A lobby host without a patch of the day announces 32766.
  int32_t ffotd = 32766;
  LobbyHost::ConsoleOptions consoleOptions;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string o = argv[i];
    const char* v = argv[i + 1];
    if (o == "--listen") listen = v;
    else if (o == "--connect") connectTo = v;
    else if (o == "--id") idText = v;
    else if (o == "--key") keyText = v;
    else if (o == "--map") map = v;
    else if (o == "--game-seconds") gameSeconds = std::atof(v);
    else if (o == "--seconds") seconds = std::atof(v);
    else if (o == "--release-when") releaseWhen = v;
    else if (o == "--session-log") sessionLog = v;
    else if (o == "--until-game-ends") untilGameEnds = std::atoi(v) != 0;
    else if (o == "--ffotd") ffotd = std::atoi(v);
    else if (o == "--playlist" || o == "--rotation" || o == "--restart-rotation" || o == "--then-playlist") {
      // Each travels as one byte of the start request.
      char* end = nullptr;
      const long n = std::strtol(v, &end, 10);
      if (end == v || *end || n < 0 || n > 255)
        return Fail("--playlist, --rotation, --restart-rotation and --then-playlist want 0..255");
      if (o == "--then-playlist") nextPlaylists.push_back(static_cast<int32_t>(n));
      else (o == "--playlist" ? playlist : o == "--rotation" ? rotation : restartRotation) = static_cast<int32_t>(n);
    }
    else if (o == "--playlist-version") playlistVersion = std::atoi(v);
    else if (o == "--console-name") consoleOptions.name = v;
    else if (o == "--console-route") {
      if (!TestClient::ParseRoute(v, &consoleOptions.route)) return Fail("--console-route wants x,y;x,y;...");
    }
    else if (o == "--restart-after") restartAfter = std::atof(v);
    else if (o == "--send-id") {
      int32_t extra = std::atoi(v);
      if (extra < 0 || extra > 31) return Fail("--send-id wants 0..31");
      extraIds.push_back(extra);
    } else if (o == "--member") {
      LobbyHost::Member m{};
      const char* colon = std::strchr(v, ':');
      if (!colon) return Fail("--member wants SLOT:XUID");
      m.slot = std::atoi(v);
      m.xuid = std::strtoull(colon + 1, nullptr, 0);
      m.team = 1 + static_cast<int32_t>(members.size() % 2);
      members.push_back(m);
    } else {
      return Fail("unknown option");
    }
  }
  if (!sessionLog.empty()) {
    const Clock::time_point until = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
    while (!ReadPublishedSession(sessionLog, &sessionId, &sessionKey)) {
      if (Clock::now() > until) return Fail("no published session in the back end's log");
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    idText = sessionId.c_str();
    keyText = sessionKey.c_str();
    std::printf("SESSION %s\n", sessionId.c_str());
    std::fflush(stdout);
  }
  uint8_t id[8], key[16];
  if (!connectTo || !PeerArg_ParseHex(idText, id, sizeof(id)) || !PeerArg_ParseHex(keyText, key, sizeof(key)) ||
      members.empty())
    return Fail("usage: --connect addr --id hex16 --key hex32 --member slot:xuid [options]");

  qvCore::init(true);
  TestClient::Link link;
  // The server says nothing to a lobby host between lobby events of a game, so this side of
  // the association must outlast the longest silence of a game: the whole run.
  if (!link.Start(listen, connectTo, id, key, std::max(120.0f, static_cast<float>(seconds) + 30.0f)))
    return Fail("cannot start the transport");
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  enum { kConnecting, kAcquiring, kInGame, kBetweenGames, kDone } phase = kConnecting;
  uint32_t challenge = 0;
  int32_t game = 0;
  size_t nextGame = 0;
  Clock::time_point gameStart{}, lastKeepAlive{}, lastAcquire{};
  // The console joins the games once standard input gave it the data checksum.
  std::unique_ptr<LobbyHost::Console> console;
  TestClient::OmnvarTable omnvars;
  Plat_ConsoleStartInput();
  auto print = [](const std::vector<std::string>& lines) {
    for (const std::string& text : lines) std::printf("%s\n", text.c_str());
    if (!lines.empty()) std::fflush(stdout);
  };
  while (Clock::now() < deadline) {
    link.Pump();
    Clock::time_point now = Clock::now();
    for (char text[256]; Plat_ConsolePollLine(text, sizeof(text));) {
      char checksum[16] = {};
      if (console || std::sscanf(text, "console %15s", checksum) != 1) continue;
      consoleOptions.xuid = members[0].xuid;
      consoleOptions.checksum = checksum;
      if (!LoadOmnvars(&omnvars)) return Fail("the sample omnvar definitions cannot be read");
      consoleOptions.omnvars = &omnvars;
      console = std::make_unique<LobbyHost::Console>(consoleOptions);
      if (phase == kInGame && !gameEnded) console->Join();
    }
    if (console) {
      std::vector<std::string> lines;
      console->Pump(&link, &lines);
      print(lines);
    }
    if (phase == kConnecting && link.Lost()) return Fail("the server closed the association");
    if (phase == kConnecting && link.Connected()) phase = kAcquiring;
    if (phase == kAcquiring && now - lastAcquire > std::chrono::seconds(1)) {
      link.Send(OutOfBand(LobbyHost::AcquireRequest(ffotd, 0, playlistVersion, 0, 0)));
      lastAcquire = now;
    }
    // Only the lobby takes keep-alives: not while a game runs.
    const bool inLobby = phase == kBetweenGames || (phase == kInGame && gameEnded);
    if (inLobby && now - lastKeepAlive > std::chrono::seconds(5)) {
      link.Send(OutOfBand(LobbyHost::KeepAlive(true, 0)));
      lastKeepAlive = now;
    }
    if (phase == kInGame && !restarted && restartAfter >= 0 &&
        now - gameStart > std::chrono::milliseconds(static_cast<int64_t>(restartAfter * 1000))) {
      link.Send(OutOfBand(LobbyHost::StartGameRequest(playlist, restartRotation, members[0].slot, map, members)));
      std::printf("RESTARTED %d\n", restartRotation);
      std::fflush(stdout);
      restarted = true;
    }
    // With more games to play, the end of one leads to the next.
    if (phase == kInGame && gameEnded && nextGame < nextPlaylists.size()) {
      phase = kBetweenGames;
      gameEnded = false;
      lastKeepAlive = now;
    }
    bool releaseNow = untilGameEnds ? gameEnded
                      : releaseWhen.empty()
                          ? now - gameStart > std::chrono::milliseconds(static_cast<int64_t>(gameSeconds * 1000))
                          : std::filesystem::exists(releaseWhen);
    if (phase == kInGame && releaseNow) {
      if (console) console->Leave(&link);
      link.Send(OutOfBand(LobbyHost::Release()));
      std::printf("RELEASED\n");
      std::fflush(stdout);
      phase = kDone;
      gameStart = now;
    }
    if (phase == kDone && now - gameStart > std::chrono::milliseconds(500)) {
      link.Quit();
      return 0;
    }
    std::vector<uint8_t> packet;
    while (link.Receive(&packet)) {
      if (!IsLobbyPacket(packet)) {
        std::vector<std::string> lines;
        if (console) console->Receive(packet, &lines);
        print(lines);
        continue;
      }
      for (const std::vector<uint8_t>& message : Unpack(&link, packet)) {
        LobbyHost::Reader r(message);
        if (r.id() < 0) continue;
        std::printf("GOT %s\n", kNames[r.id()]);
        if (r.id() == LobbyHost::kAcquireServerResponse && phase == kAcquiring) {
          LobbyHost::AcquireResponse response{};
          if (!LobbyHost::ReadAcquireResponse(message, &response)) return Fail("bad acquire response");
          if (response.refused || !response.hasChallenge) {
            std::printf("REFUSED\n");
            std::fflush(stdout);
            return 1;
          }
          challenge = response.challenge;
          std::printf("ACQUIRED 0x%x\n", challenge);
          game = 1;
          for (int32_t extra : extraIds) link.Send(OutOfBand(LobbyHost::Writer(extra).bytes()));
          link.Send(OutOfBand(LobbyHost::IntroRequest(challenge, {{members[0].slot, members[0].xuid}})));
          link.Send(OutOfBand(LobbyHost::StartGameRequest(playlist, rotation, members[0].slot, map, members)));
          phase = kInGame;
          gameStart = lastKeepAlive = now;
          if (console) console->Join();
        } else if (r.id() == LobbyHost::kMemberConnectedEvent) {
          int32_t slot = r.Byte();
          std::printf("CONNECTED %d\n", slot);
          link.Send(OutOfBand(LobbyHost::FirstSnapshot({slot})));
        } else if (r.id() == LobbyHost::kMemberJoinedEvent) {
          int32_t slot = r.Byte();
          std::printf("JOINED %d\n", slot);
        } else if (r.id() == LobbyHost::kServerGameEndedEvent) {
          std::vector<LobbyHost::Result> results;
          if (LobbyHost::ReadGameEnded(message, &results))
            for (const auto& x : results) std::printf("RESULT %d %d %d\n", x.slot, x.score, x.deaths);
          std::printf("ENDED %d\n", game);
          gameEnded = true;
          // The server returns to its lobby once the results are acknowledged.
          lastKeepAlive = now;
        } else if (r.id() == LobbyHost::kKeepAliveResponse && phase == kBetweenGames) {
          // Back in the lobby: the next game starts.
          const int32_t next = nextPlaylists[nextGame++];
          link.Send(OutOfBand(LobbyHost::StartGameRequest(next, rotation, members[0].slot, map, members)));
          ++game;
          std::printf("STARTED %d %d\n", game, next);
          phase = kInGame;
          gameStart = now;
          if (console) console->Join();
        }
        std::fflush(stdout);
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  return Fail("time is up");
}
