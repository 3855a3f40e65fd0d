// A game client for process tests: it reaches the server through the online peer
// transport (one socket router on a UDP socket, with the session's security id and key),
// and runs the steps read from standard input, one a line:
//   challenge                    ask for a challenge (prints CHALLENGE <value>)
//   connect                      connect with the userinfo (CONNECT_RESPONSE and STREAMSYNC <parts>,
//                                or ERROR <text>)
//   info <key>=<value>           set a userinfo key for the next connects (the options' too)
//   intro <challenge> <slot> <xuid>  introduce this console as the member of a lobby slot (the
//                                lobby message MemberIntroRequest; the answers print as OOB)
//   migrated <index> <challenge> <slot>  tell the server that the lobby migrated to this
//                                console as the member of the slot (MigrationEndedEvent)
//   cmd <text>                   send a reliable command with the next packet
//   rawcmd <text>                the same with each \xNN of the text the byte it names (a line
//                                feed, which a step's line cannot hold)
//   move <forward> <angle>       send a user command (the angle is the yaw, 16-bit units)
//   input <forward> <right> <pitch> <yaw> <buttons> [weapon]  send a user command in full:
//                                moves -127..127, angles in 16-bit units, buttons and weapon
//                                as numbers (0x.. for hexadecimal)
//   state                        print what the last snapshot shows: STATE <n> (own origin,
//                                velocity, weapon and its clip, health), PLAYER (or ENTITY for other kinds)
//                                <entity> kind=<k> pos=... per entity, SCORE <client> score=<s>
//                                deaths=<d> for itself and each player in view (the snapshot's
//                                client table), then ENDSTATE <n> (n counts the state steps from 1)
//   fire <entity> <frames>       aim at the player entity from the last snapshot and hold attack
//                                for that many 50 ms commands (AIM <pitch> <yaw> first); the view
//                                stays there in the commands sent between steps
//   shoot <x> <y> <z> <frames>   aim at that point of the world and hold attack for that many 50 ms
//                                commands (AIM <pitch> <yaw> first)
//   entity <n>                   print entity n of the last snapshot: ENTITYSTATE <n> kind=<k>
//                                flags=0x<state flags> words=<type words 21-39>, or ERROR
//   movers on                    print the script movers' trajectories and positions (below)
//   bytes                        print BYTES received=<n> packets=<n> sent=<n> time=<t>: what the server
//                                has sent so far, as the transport delivered it, the packets this
//                                client has sent and its last snapshot's server time
//   wait <ms>                    keep the connection pumped for a while
//   archive <path>               as the chosen host of a migration, write the received header and
//                                chunks into a file (ARCHIVE bytes=.. adler=.. ok, SEGMENT <index>
//                                length=.. plain|deflated decoded=.. per segment, ENDARCHIVE), or ERROR
//   play <ms>                    be the scripted player of --route for that long (or until
//                                disconnected): walk the route, turn to and fire at the nearest
//                                living player or agent in view; prints DAMAGE taken=<n> health=<h>,
//                                TARGET <entity>, KILL victim=<n>, DEATH attacker=<n>, SCORES
//                                <client>:<score>/<deaths> ... (when they change), then PLAYED
//                                kills=<n> deaths=<n> damage=<n>
//   quit                         send "disconnect" and end
// Once connected it sends a packet every 50 ms, between steps too. It prints what it receives:
//   GAMESTATE map=<m> gametype=<g> client=<n> configstrings=<count>, CS <index> <text>,
//   SERVERCMD <number> <text>, SNAPSHOT <count read> time=<server time> entities=<n>
//   pos=<x>,<y>,<z> (the player state's origin; the first one, then every 10th), DISCONNECT <reason>, LOBBY <message id>, OOB <text>,
//   OBITUARY victim=<entity> attacker=<entity> (each obituary event entity once),
//   MIGRATION ... (a host migration's messages as this member sees and answers them), MIGRATETO
//   index=.. lobbyhost=.. newhost=.. flags=.. bit=.. xuid=.. (the hand-over),
//   OMNVAR <name>=<value>[ time=<ms>] (an omnvar whose value differs from what was last printed,
//   starting from the defaults), and with movers on TRAJECTORY <entity> type=.. start=..
//   duration=.. base=.. delta=.. (a script mover's new position trajectory) and MOVER <entity>
//   time=<ms> pos=x,y,z angles=p,y,r (where its trajectories put it at each snapshot's time),
//   CLIENT <client> name=<name> (a client of the snapshots' client states, when it first shows
//   or its name changes; unprintable bytes as '?') and CLIENT <client> gone (it left the list).
// Options: --listen a.b.c.d:port --connect a.b.c.d:port --id HEX16 --key HEX32
//          [--guid g] [--name n] [--protocol p] [--checksum c] [--platsig s] [--seconds s]
//          [--info key=value] (more userinfo keys; repeatable)
//          [--route x,y;x,y;...] (the floor points the scripted player walks, in turn)
//          [--omnvars file.csv|none] (the omnvar definitions; the sample content's by default)
//          [--migration-rate r] (answer a migration's start with this rate; 0, the default, keeps
//          out of it) [--migration-mask m] [--bandwidth-bytes n] [--bandwidth-relay file]
//          (the file a bandwidth test's candidate and the other members share)
#include <algorithm>
#include <cctype>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <iostream>
#include <map>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "../peer_common/hex_argument.h"
#include "online/qvCore/qvCore.h"
#include "test_client_aim.h"
#include "test_client_link.h"
#include "test_client_migration.h"
#include "test_client_omnvars.h"
#include "test_client_player.h"
#include "test_client_readouts.h"
#include "test_client_wire.h"

namespace {

using Clock = std::chrono::steady_clock;

// The build constants that client and server share.
constexpr uint32_t kProtocol = (32766u << 16) | 15215u;
constexpr uint32_t kPlatformSignature = 0x51A7F00Du;

int Fail(const char* why) {
  std::printf("FAIL %s\n", why);
  std::fflush(stdout);
  return 2;
}

std::string Printable(const std::string& text) {
  std::string out;
  for (unsigned char c : text) {
    if (c == '\n') out += "\\n";
    else if (c < 32 || c >= 127) {
      char hex[8];
      std::snprintf(hex, sizeof(hex), "\\x%02x", c);
      out += hex;
    } else out.push_back(static_cast<char>(c));
  }
  return out;
}

// The text with each \xNN (two hexadecimal digits) replaced by the byte it names.
std::string Unescaped(const std::string& text) {
  std::string out;
  for (size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '\\' && i + 3 < text.size() && text[i + 1] == 'x' &&
        std::isxdigit(static_cast<unsigned char>(text[i + 2])) &&
        std::isxdigit(static_cast<unsigned char>(text[i + 3]))) {
      out.push_back(static_cast<char>(std::stoi(text.substr(i + 2, 2), nullptr, 16)));
      i += 3;
    } else {
      out.push_back(text[i]);
    }
  }
  return out;
}

// Entity kinds of the wire: a player, and a temporary entity carrying event n is 20 + n; the
// obituary event's entity names the victim in type word 0 and the attacker in word 2.
constexpr int32_t kKindPlayer = 1;
constexpr int32_t kKindObituary = 20 + 114;
constexpr uint32_t kButtonAttack = 0x1;

// 16-bit angle units of a view angle in degrees.
int16_t AngleToShort(double degrees) {
  return static_cast<int16_t>(static_cast<int32_t>(std::lround(degrees * 65536.0 / 360.0)) & 0xFFFF);
}

// The command angles that turn the view from the player's eye to the chest of a player entity,
// less the view offsets the server adds to the command's angles.
bool AimAt(const TestClient::Snapshot& snap, int32_t entity, int16_t* pitch, int16_t* yaw) {
  auto it = snap.entities.find(entity);
  if (it == snap.entities.end() || it->second.kind != kKindPlayer) return false;
  const PlayerState& ps = snap.playerState;
  const float* target = it->second.positionTrajectory.base;
  const double dx = target[0] - ps.position[0];
  const double dy = target[1] - ps.position[1];
  const double dz = (target[2] + 40.0) - (ps.position[2] + 60.0);
  const double degrees = 180.0 / 3.14159265358979323846;
  *yaw = AngleToShort(std::atan2(dy, dx) * degrees - ps.angleOffsets[1]);
  *pitch = AngleToShort(-std::atan2(dz, std::hypot(dx, dy)) * degrees - ps.angleOffsets[0]);
  return true;
}

// The clip of the weapon in hand: the clip entry keyed by it.
int32_t ClipOf(const PlayerState& ps) {
  for (const ClipEntry& c : ps.clips)
    if (c.key != 0 && static_cast<uint32_t>(c.key) == ps.currentWeapon) return c.amounts[0];
  return -1;
}

// The health word of the player state, at byte 544.
int32_t HealthOf(const PlayerState& ps) {
  int32_t health;
  std::memcpy(&health, reinterpret_cast<const uint8_t*>(&ps) + 544, sizeof(health));
  return health;
}

void PrintState(const TestClient::Snapshot& snap) {
  static int32_t count = 0;
  ++count;
  const PlayerState& ps = snap.playerState;
  std::printf("STATE %d time=%d entity=%d pos=%.1f,%.1f,%.1f vel=%.1f,%.1f,%.1f weapon=%u clip=%d health=%d\n", count,
              snap.serverTime, ps.entityNumber, ps.position[0], ps.position[1], ps.position[2], ps.velocity[0],
              ps.velocity[1], ps.velocity[2], ps.currentWeapon, ClipOf(ps), HealthOf(ps));
  for (const auto& [number, e] : snap.entities)
    std::printf("%s %d kind=%d pos=%.1f,%.1f,%.1f\n", e.kind == kKindPlayer ? "PLAYER" : "ENTITY", number, e.kind,
                e.positionTrajectory.base[0], e.positionTrajectory.base[1], e.positionTrajectory.base[2]);
  // The client table's score blocks: score at byte 4, deaths at byte 8 of each client's entry,
  // for this client and the players in view.
  std::set<int32_t> scored = {ps.entityNumber};
  for (const auto& [number, e] : snap.entities)
    if (e.kind == kKindPlayer) scored.insert(number);
  for (int32_t n : scored)
    if (n >= 0 && n < 18)
      std::printf("SCORE %d score=%d deaths=%d\n", n, snap.clientTable.entries[n].values[0],
                  snap.clientTable.entries[n].values[2]);
  std::printf("ENDSTATE %d\n", count);
  std::fflush(stdout);
}

void PrintEntityState(const TestClient::Snapshot& snap, int32_t number) {
  auto it = snap.entities.find(number);
  if (it == snap.entities.end()) std::printf("ERROR no entity %d in the last snapshot\n", number);
  else std::printf("%s\n", TestClient::EntityStateLine(it->second, number).c_str());
  std::fflush(stdout);
}

// A member console's MemberIntroRequest: "dspre" and its zero, the 5-bit id 5 in the next
// byte, then the long challenge and one record (byte slot, 64-bit xuid), little-endian.
std::vector<uint8_t> MemberIntroRequest(uint32_t challenge, int32_t slot, uint64_t xuid) {
  std::vector<uint8_t> p = {0xFF, 0xFF, 0xFF, 0xFF, 'd', 's', 'p', 'r', 'e', 0, 5};
  for (int32_t i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(challenge >> (8 * i)));
  p.push_back(static_cast<uint8_t>(slot));
  for (int32_t i = 0; i < 8; ++i) p.push_back(static_cast<uint8_t>(xuid >> (8 * i)));
  return p;
}

// The new lobby host's MigrationEndedEvent: after "dspre" and its zero, the id 17 in the low
// 5 bits of the next byte and the 2-bit migration index above it, then the long challenge
// and the byte slot of the new host.
std::vector<uint8_t> MigrationEndedEvent(int32_t index, uint32_t challenge, int32_t slot) {
  std::vector<uint8_t> p = {0xFF, 0xFF, 0xFF, 0xFF, 'd', 's', 'p', 'r', 'e', 0,
                            static_cast<uint8_t>(17 | (index & 3) << 5)};
  for (int32_t i = 0; i < 4; ++i) p.push_back(static_cast<uint8_t>(challenge >> (8 * i)));
  p.push_back(static_cast<uint8_t>(slot));
  return p;
}

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24; }

// Lobby messages for this console: a plain "dspre" packet, or the records of a reliable "RM"
// packet (byte sequence, byte local id, long length, body), which are acknowledged with "RA",
// the last sequence and the local id. Prints "LOBBY <id>" for each; false for other packets.
bool HandleLobbyPacket(TestClient::Link* link, const std::vector<uint8_t>& packet) {
  static const uint8_t kTag[6] = {'d', 's', 'p', 'r', 'e', 0};
  if (packet.size() < 7 || Le32(packet.data()) != 0xFFFFFFFFu) return false;
  const uint8_t* p = packet.data() + 4;
  size_t n = packet.size() - 4;
  if (n >= 7 && std::memcmp(p, kTag, 6) == 0) {
    std::printf("LOBBY %d\n", p[6] & 31);
    return true;
  }
  if (n < 3 || std::memcmp(p, "RM", 3) != 0) return false;
  size_t at = 3;
  int32_t last = -1, localId = 0;
  while (at + 6 <= n) {
    int32_t sequence = p[at];
    localId = p[at + 1];
    uint32_t length = Le32(p + at + 2);
    at += 6;
    if (length > n - at) break;
    if (length >= 7 && std::memcmp(p + at, kTag, 6) == 0) std::printf("LOBBY %d\n", p[at + 6] & 31);
    at += length;
    last = sequence;
  }
  if (last >= 0)
    link->Send({0xFF, 0xFF, 0xFF, 0xFF, 'R', 'A', 0, static_cast<uint8_t>(last), static_cast<uint8_t>(localId)});
  std::fflush(stdout);
  return true;
}

struct Printer {
  void Report(const TestClient::ServerEvent& e, TestClient::Wire* wire) {
    using TestClient::ServerEvent;
    switch (e.kind) {
      case ServerEvent::Challenge:
        std::printf("CHALLENGE %d\n", e.challenge);
        challenge = e.challenge;
        break;
      case ServerEvent::ConnectResponse:
        std::printf("CONNECT_RESPONSE\n");
        std::printf("STREAMSYNC %s\n", e.text.c_str());
        connected = true;
        break;
      case ServerEvent::Error:
        std::printf("ERROR %s\n", Printable(e.text).c_str());
        break;
      case ServerEvent::Disconnect:
        std::printf("DISCONNECT %s\n", Printable(e.text).c_str());
        connected = false;
        break;
      case ServerEvent::Message: {
        const TestClient::GameState& gs = wire->gameState();
        if (gs.received && !gameStatePrinted) {
          gameStatePrinted = true;
          std::printf("GAMESTATE map=%s gametype=%s client=%d configstrings=%zu\n", gs.mapName.c_str(),
                      gs.gameType.c_str(), gs.clientNum, gs.configstrings.size());
          for (const auto& [index, text] : gs.configstrings) std::printf("CS %d %s\n", index, Printable(text).c_str());
        }
        const TestClient::SnapshotReader& snapshots = wire->snapshots();
        if (snapshots.snapshotsRead() > 0 && snapshots.snapshotsRead() != lastSnapshotPrinted &&
            (lastSnapshotPrinted == 0 || snapshots.snapshotsRead() % 10 == 0)) {
          lastSnapshotPrinted = snapshots.snapshotsRead();
          const PlayerState& ps = snapshots.latest().playerState;
          std::printf("SNAPSHOT %d time=%d entities=%zu pos=%.1f,%.1f,%.1f\n", lastSnapshotPrinted,
                      snapshots.latest().serverTime, snapshots.latest().entities.size(), ps.position[0],
                      ps.position[1], ps.position[2]);
        }
        // Obituaries: an event entity is printed in the first snapshot that holds it.
        if (snapshots.snapshotsRead() > 0 && snapshots.latest().serverTime != lastEventTime) {
          lastEventTime = snapshots.latest().serverTime;
          std::set<int32_t> now;
          for (const auto& [number, e] : snapshots.latest().entities) {
            if (e.kind != kKindObituary) continue;
            now.insert(number);
            if (!obituaries.count(number)) {
              std::printf("OBITUARY victim=%d attacker=%d\n", e.typeWords[0], e.typeWords[2]);
              if (player) {
                std::vector<std::string> lines;
                player->Obituary(wire->gameState().clientNum, e.typeWords[0], e.typeWords[2], &lines);
                for (const std::string& text : lines) std::printf("%s\n", text.c_str());
              }
            }
          }
          obituaries = now;
        }
        // Glass pieces whose state differs from what this client last saw of them.
        if (snapshots.snapshotsRead() > 0) {
          if (!glassPrinted) {
            glassPrinted = true;
            std::printf("GLASS section pieces=%zu\n", snapshots.latest().glass.size());
          }
          for (const TestClient::GlassChange& g : snapshots.latest().glass) {
            int32_t& known = glassStates[g.index];
            if (known == g.state) continue;
            known = g.state;
            std::printf("GLASS piece=%d state=%d impact=%d,%d,%d\n", g.index, g.state, g.impactDir, g.impactX,
                        g.impactY);
          }
        }
        if (snapshots.snapshotsRead() > 0 && snapshots.snapshotsRead() != lastReadoutSnapshot) {
          lastReadoutSnapshot = snapshots.snapshotsRead();
          PrintReadouts(snapshots.latest());
        }
        for (const auto& [number, text] : wire->serverCommands())
          if (number > lastCommandPrinted) {
            std::printf("SERVERCMD %d %s\n", number, Printable(text).c_str());
            lastCommandPrinted = number;
            // "a <weapon>": the server switched this player's weapon; the commands name it.
            if (text.size() > 2 && text[0] == 'a' && text[1] == ' ') switchWeapon = std::atoi(text.c_str() + 2);
          }
        break;
      }
      default:
        std::printf("OOB %s\n", Printable(e.text).c_str());
        break;
    }
    std::fflush(stdout);
  }

  void PrintReadouts(const TestClient::Snapshot& snap) {
    if (omnvars)
      for (const std::string& line : omnvarReadout.Changes(snap, *omnvars)) std::printf("%s\n", line.c_str());
    if (moversOn)
      for (const std::string& line : moverReadout.Lines(snap)) std::printf("%s\n", line.c_str());
    for (const std::string& line : clientNames.Lines(snap)) std::printf("%s\n", line.c_str());
  }

  const TestClient::OmnvarTable* omnvars = nullptr;
  TestClient::ScriptedPlayer* player = nullptr;  // while a play step runs
  TestClient::OmnvarReadout omnvarReadout;
  TestClient::MoverReadout moverReadout;
  TestClient::ClientNameReadout clientNames;
  bool moversOn = false;
  int32_t lastReadoutSnapshot = 0;
  int32_t challenge = 0;
  bool connected = false;
  bool gameStatePrinted = false;
  int32_t lastCommandPrinted = 0;
  int32_t lastSnapshotPrinted = 0;
  bool glassPrinted = false;
  int32_t lastEventTime = -1;
  int32_t switchWeapon = -1;
  std::set<int32_t> obituaries;
  std::map<int32_t, int32_t> glassStates;
};

}  // namespace

int main(int argc, char** argv) {
  const char* listen = "127.0.0.1:0";
  const char* connectTo = nullptr;
  const char* idText = nullptr;
  const char* keyText = nullptr;
  std::string guid = "testguid";
  std::string name = "tester";
  std::string protocol = std::to_string(kProtocol);
  std::string checksum = "0";
  std::string platsig = std::to_string(kPlatformSignature);
  double seconds = 30.0;
  std::vector<std::pair<std::string, std::string>> extraInfo;
  std::string omnvarFile = QZ_SAMPLE_OMNVARS;
  TestClient::MigrationOptions migrationOptions;
  std::vector<TestClient::RoutePoint> route;
  for (int i = 1; i + 1 < argc; i += 2) {
    std::string o = argv[i];
    const char* v = argv[i + 1];
    if (o == "--listen") listen = v;
    else if (o == "--connect") connectTo = v;
    else if (o == "--id") idText = v;
    else if (o == "--key") keyText = v;
    else if (o == "--guid") guid = v;
    else if (o == "--name") name = v;
    else if (o == "--protocol") protocol = v;
    else if (o == "--checksum") checksum = v;
    else if (o == "--platsig") platsig = v;
    else if (o == "--seconds") seconds = std::atof(v);
    else if (o == "--omnvars") omnvarFile = v;
    else if (o == "--route") {
      if (!TestClient::ParseRoute(v, &route)) return Fail("--route wants x,y;x,y;...");
    }
    else if (o == "--migration-rate") migrationOptions.rate = std::atoi(v);
    else if (o == "--migration-mask") migrationOptions.reachMask = static_cast<int32_t>(std::strtoll(v, nullptr, 0));
    else if (o == "--bandwidth-bytes") migrationOptions.reportBytes = std::atoi(v);
    else if (o == "--bandwidth-relay") migrationOptions.relay = v;
    else if (o == "--info" && std::strchr(v, '=')) {
      const char* eq = std::strchr(v, '=');
      extraInfo.emplace_back(std::string(v, eq), std::string(eq + 1));
    } else return Fail("unknown option");
  }
  uint8_t idBytes[QV_SECURITY_ID_SIZE];
  uint8_t keyBytes[QV_SECURITY_KEY_SIZE];
  if (!connectTo || !PeerArg_ParseHex(idText, idBytes, sizeof(idBytes)) ||
      !PeerArg_ParseHex(keyText, keyBytes, sizeof(keyBytes)))
    return Fail("usage: --connect addr --id hex16 --key hex32 [options]");
  TestClient::OmnvarTable omnvars;
  if (omnvarFile != "none") {
    std::string why;
    FILE* f = std::fopen(omnvarFile.c_str(), "rb");
    if (!f) return Fail("the omnvar definitions cannot be read");
    std::string text;
    char chunk[4096];
    for (size_t n; (n = std::fread(chunk, 1, sizeof(chunk), f)) > 0;) text.append(chunk, n);
    std::fclose(f);
    if (!omnvars.Load(text, &why)) return Fail(why.c_str());
    omnvars.InstallPackedDefs();
  }
  qvCore::init(true);
  TestClient::Link link;
  Printer printer;
  if (omnvarFile != "none") printer.omnvars = &omnvars;
  if (!link.Start(listen, connectTo, idBytes, keyBytes)) return Fail("connect");
  const Clock::time_point deadline = Clock::now() + std::chrono::milliseconds(static_cast<int64_t>(seconds * 1000));
  // The router answers the association handshake only as it reads its socket.
  std::vector<uint8_t> early;
  while (!link.Connected()) {
    if (Clock::now() > deadline) return Fail("no association");
    if (link.Lost()) return Fail("the server closed the association");
    link.Pump();
    while (link.Receive(&early)) {
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  std::printf("READY\n");
  std::fflush(stdout);

  TestClient::Wire wire;
  TestClient::Migration migration(migrationOptions);
  const Clock::time_point started = Clock::now();
  // Sends a migration step's answers and prints its lines.
  auto migrationStep = [&](std::vector<std::vector<uint8_t>>& replies, std::vector<std::string>& lines) {
    for (const auto& reply : replies) link.Send(reply);
    for (const std::string& text : lines) std::printf("%s\n", text.c_str());
    if (!lines.empty()) std::fflush(stdout);
  };
  if (printer.omnvars) wire.SetOmnvars(printer.omnvars);
  int32_t time = 0;
  // What the commands between steps carry: no move and no view until a fire step aims.
  TestClient::UserCommand held;
  // Command times follow the server's clock as the snapshots show it (the last snapshot's time
  // plus the time since it came), always rising: the server drops commands older than the
  // player's last, and budgets those ahead of its clock.
  int32_t snapshotsSeen = 0;
  int32_t snapshotTime = 0;
  Clock::time_point snapshotArrival = Clock::now();
  auto nextTime = [&] {
    const TestClient::SnapshotReader& snapshots = wire.snapshots();
    if (snapshots.snapshotsRead() != snapshotsSeen) {
      snapshotsSeen = snapshots.snapshotsRead();
      snapshotTime = snapshots.latest().serverTime;
      snapshotArrival = Clock::now();
    }
    const auto since =
        std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - snapshotArrival).count();
    const int32_t now = snapshotsSeen > 0 ? snapshotTime + static_cast<int32_t>(since) : time + 50;
    time = std::max(time + 1, now);
    return time;
  };
  std::string pendingCommand;
  // What the server sent this client, as the transport hands it over.
  uint64_t receivedBytes = 0, receivedPackets = 0;
  // When the next packet is due: kept across the pumps, so that the short pumps between steps
  // still send one every 50 ms rather than one at the start of each.
  Clock::time_point nextPacket = Clock::now();
  auto pumpFor = [&](int32_t ms) {
    Clock::time_point until = Clock::now() + std::chrono::milliseconds(ms);
    while (Clock::now() < until) {
      link.Pump();
      std::vector<uint8_t> packet;
      std::vector<std::vector<uint8_t>> replies;
      std::vector<std::string> lines;
      while (link.Receive(&packet)) {
        receivedBytes += packet.size();
        ++receivedPackets;
        if (migration.Handle(packet, &replies, &lines)) continue;
        if (!HandleLobbyPacket(&link, packet))
          printer.Report(wire.Receive(packet.data(), static_cast<int32_t>(packet.size())), &wire);
      }
      migration.Poll(std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - started).count(),
                     wire.gameState().received ? wire.gameState().clientNum : -1, &replies, &lines);
      migrationStep(replies, lines);
      if (printer.connected && Clock::now() >= nextPacket) {
        nextTime();
        std::vector<TestClient::UserCommand> cmds;
        if (printer.switchWeapon >= 0) {
          held.full = true;
          held.hasWeapon = true;
          held.weapon = static_cast<uint32_t>(printer.switchWeapon);
          printer.switchWeapon = -1;
        }
        if (wire.gameState().received) {
          TestClient::UserCommand cmd = held;
          cmd.serverTime = time;
          cmds.push_back(cmd);
        }
        link.Send(wire.BuildPacket(cmds));
        nextPacket = Clock::now() + std::chrono::milliseconds(50);
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
  };
  // Steps are read on a thread of their own, so the connection stays pumped between them.
  std::mutex stepsLock;
  std::deque<std::string> steps;
  bool inputEnded = false;
  std::thread reader([&] {
    std::string text;
    while (std::getline(std::cin, text)) {
      std::lock_guard<std::mutex> hold(stepsLock);
      steps.push_back(text);
    }
    std::lock_guard<std::mutex> hold(stepsLock);
    inputEnded = true;
  });
  reader.detach();
  std::string line;
  while (Clock::now() < deadline) {
    {
      std::unique_lock<std::mutex> hold(stepsLock);
      if (steps.empty()) {
        if (inputEnded) break;
        hold.unlock();
        pumpFor(10);
        continue;
      }
      line = steps.front();
      steps.pop_front();
    }
    if (line == "challenge") {
      link.Send(TestClient::Wire::GetChallenge(guid));
      pumpFor(300);
    } else if (line == "connect") {
      std::vector<std::pair<std::string, std::string>> info = {{"name", name},
                                                               {"protocol", protocol},
                                                               {"checksum", checksum},
                                                               {"challenge", std::to_string(printer.challenge)},
                                                               {"platsig", platsig},
                                                               {"statver", "0 0"}};
      for (const auto& [key, value] : extraInfo) {
        bool replaced = false;
        for (auto& pair : info)
          if (pair.first == key) {
            pair.second = value;
            replaced = true;
          }
        if (!replaced) info.emplace_back(key, value);
      }
      std::string userinfo = TestClient::Userinfo(info);
      link.Send(TestClient::Wire::Connect(guid, userinfo));
      pumpFor(500);
    } else if (line.rfind("info ", 0) == 0 && line.find('=') != std::string::npos) {
      size_t eq = line.find('=');
      std::string key = line.substr(5, eq - 5);
      bool replaced = false;
      for (auto& pair : extraInfo)
        if (pair.first == key) {
          pair.second = line.substr(eq + 1);
          replaced = true;
        }
      if (!replaced) extraInfo.emplace_back(key, line.substr(eq + 1));
    } else if (line.rfind("intro ", 0) == 0) {
      char* end = nullptr;
      uint32_t challenge = static_cast<uint32_t>(std::strtoul(line.c_str() + 6, &end, 0));
      int32_t slot = static_cast<int32_t>(std::strtol(end, &end, 10));
      uint64_t xuid = std::strtoull(end, &end, 0);
      link.Send(MemberIntroRequest(challenge, slot, xuid));
      pumpFor(300);
    } else if (line.rfind("migrated ", 0) == 0) {
      char* end = nullptr;
      int32_t index = static_cast<int32_t>(std::strtol(line.c_str() + 9, &end, 10));
      uint32_t challenge = static_cast<uint32_t>(std::strtoul(end, &end, 0));
      int32_t slot = static_cast<int32_t>(std::strtol(end, &end, 10));
      link.Send(MigrationEndedEvent(index, challenge, slot));
      pumpFor(300);
    } else if (line.rfind("cmd ", 0) == 0) {
      wire.QueueReliableCommand(line.substr(4));
      pumpFor(200);
    } else if (line.rfind("rawcmd ", 0) == 0) {
      wire.QueueReliableCommand(Unescaped(line.substr(7)));
      pumpFor(200);
    } else if (line.rfind("move ", 0) == 0) {
      int forward = 0;
      int angle = 0;
      std::sscanf(line.c_str() + 5, "%d %d", &forward, &angle);
      nextTime();
      link.Send(wire.BuildPacket({{time, static_cast<int16_t>(angle), static_cast<int8_t>(forward)}}));
      nextPacket = Clock::now() + std::chrono::milliseconds(50);
      pumpFor(100);
    } else if (line.rfind("input ", 0) == 0) {
      TestClient::UserCommand cmd;
      cmd.full = true;
      char* end = nullptr;
      const char* p = line.c_str() + 6;
      long values[5];
      bool ok = true;
      for (long& v : values) {
        v = std::strtol(p, &end, 0);
        ok = ok && end != p;
        p = end;
      }
      if (!ok) {
        std::printf("ERROR input needs <forward> <right> <pitch> <yaw> <buttons> [weapon]\n");
        std::fflush(stdout);
        continue;
      }
      cmd.forward = static_cast<int8_t>(std::clamp(values[0], -127L, 127L));
      cmd.right = static_cast<int8_t>(std::clamp(values[1], -127L, 127L));
      cmd.pitch = static_cast<int16_t>(values[2]);
      cmd.yaw = static_cast<int16_t>(values[3]);
      cmd.buttons = static_cast<uint32_t>(values[4]) & 0x3FFFFFFFu;
      unsigned long weapon = std::strtoul(p, &end, 0);
      if (end != p) {
        cmd.hasWeapon = true;
        cmd.weapon = static_cast<uint32_t>(weapon);
      }
      cmd.serverTime = nextTime();
      link.Send(wire.BuildPacket({cmd}));
      // The step's command takes the place of the next one: the following one goes 50 ms on,
      // so that a step after a 100 ms pump moves for the 50 ms since the packet between.
      nextPacket = Clock::now() + std::chrono::milliseconds(50);
      pumpFor(100);
    } else if (line == "bytes") {
      std::printf("BYTES received=%llu packets=%llu sent=%llu time=%d\n", static_cast<unsigned long long>(receivedBytes),
                  static_cast<unsigned long long>(receivedPackets), static_cast<unsigned long long>(link.Sent()),
                  wire.snapshots().snapshotsRead() > 0 ? wire.snapshots().latest().serverTime : 0);
      std::fflush(stdout);
    } else if (line == "state") {
      PrintState(wire.snapshots().latest());
    } else if (line.rfind("fire ", 0) == 0) {
      int entity = -1;
      int frames = 0;
      if (std::sscanf(line.c_str() + 5, "%d %d", &entity, &frames) != 2 || frames < 1) {
        std::printf("ERROR fire needs <entity> <frames>\n");
        std::fflush(stdout);
        continue;
      }
      for (int i = 0; i < frames; ++i) {
        TestClient::UserCommand cmd;
        if (!AimAt(wire.snapshots().latest(), entity, &cmd.pitch, &cmd.yaw)) {
          std::printf("ERROR no player entity %d in view\n", entity);
          std::fflush(stdout);
          break;
        }
        if (i == 0) {
          std::printf("AIM %d %d\n", cmd.pitch, cmd.yaw);
          std::fflush(stdout);
        }
        cmd.full = true;
        cmd.hasWeapon = true;
        cmd.weapon = wire.snapshots().latest().playerState.currentWeapon;
        cmd.buttons = kButtonAttack;
        held = cmd;  // the next packet carries it
        pumpFor(50);
      }
      held.buttons = 0;
    } else if (line.rfind("shoot ", 0) == 0) {
      float target[3];
      int frames = 0;
      if (std::sscanf(line.c_str() + 6, "%f %f %f %d", &target[0], &target[1], &target[2], &frames) != 4 ||
          frames < 1) {
        std::printf("ERROR shoot needs <x> <y> <z> <frames>\n");
        std::fflush(stdout);
        continue;
      }
      for (int i = 0; i < frames; ++i) {
        TestClient::UserCommand cmd;
        TestClient::AimAtPoint(wire.snapshots().latest().playerState, target, &cmd.pitch, &cmd.yaw);
        if (i == 0) {
          std::printf("AIM %d %d\n", cmd.pitch, cmd.yaw);
          std::fflush(stdout);
        }
        cmd.full = true;
        cmd.hasWeapon = true;
        cmd.weapon = wire.snapshots().latest().playerState.currentWeapon;
        cmd.buttons = kButtonAttack;
        held = cmd;  // the next packet carries it
        pumpFor(50);
      }
      held.buttons = 0;
    } else if (line.rfind("entity ", 0) == 0) {
      PrintEntityState(wire.snapshots().latest(), std::atoi(line.c_str() + 7));
    } else if (line == "movers on") {
      printer.moversOn = true;
    } else if (line.rfind("archive ", 0) == 0) {
      std::vector<std::string> lines;
      std::string why;
      if (!migration.WriteArchive(line.substr(8), &lines, &why)) lines.push_back("ERROR archive: " + why);
      std::vector<std::vector<uint8_t>> none;
      migrationStep(none, lines);
    } else if (line.rfind("wait ", 0) == 0) {
      pumpFor(std::atoi(line.c_str() + 5));
    } else if (line.rfind("play ", 0) == 0) {
      if (route.empty()) {
        std::printf("ERROR play needs --route\n");
        std::fflush(stdout);
        continue;
      }
      TestClient::ScriptedPlayer player(route);
      printer.player = &player;
      const Clock::time_point until = Clock::now() + std::chrono::milliseconds(std::atoi(line.c_str() + 5));
      while (Clock::now() < until && printer.connected) {
        std::vector<std::string> lines;
        // The held command goes out over the next half of a command interval on average.
        if (wire.snapshots().snapshotsRead() > 0)
          held = player.Think(wire.snapshots().latest(), &lines, nextTime() - wire.snapshots().latest().serverTime + 25);
        for (const std::string& text : lines) std::printf("%s\n", text.c_str());
        if (!lines.empty()) std::fflush(stdout);
        pumpFor(50);
      }
      printer.player = nullptr;
      held = TestClient::UserCommand{};
      std::printf("%s\n", player.Summary().c_str());
      std::fflush(stdout);
    } else if (line == "quit") {
      wire.QueueReliableCommand("disconnect");
      link.Send(wire.BuildPacket({}));
      pumpFor(200);
      break;
    }
  }
  std::printf("DONE\n");
  std::fflush(stdout);
  // The step reader may still wait on its input.
  std::_Exit(0);
}
