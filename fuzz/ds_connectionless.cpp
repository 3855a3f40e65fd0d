// The host's entry for connectionless packets on whole packets as they arrive: the -1
// header, the command line, reliable "RM" packets of lobby messages (acknowledged and
// delivered once each), "RA" acknowledgements, and plain "dspre" lobby messages, in every
// host state and from every kind of sender. Nothing may read outside the packet, a packet
// without the header is refused, and the host record must stay sound.
//
// Input: byte 0 the host state (mod 11), byte 1 (bit 2 whether members are connected; bits
// 3-5 reliable messages already queued to the sender named by bits 0-1), then up to 16
// packets, each a head byte (bits 0-1 the sender: lobby host, its second console, a member,
// plain UDP; bits 2-7 the time to the next, in 50 ms), a 16-bit length and the bytes.
// QZ_WRITE_SEEDS=<folder> writes the seed corpus from the test lobby host's messages, sent
// plain and in the reliable packets that the server's own reliable layer writes.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "dedicated/dedicated.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_lobby_msg.h"
#include "dedicated/ds_slots.h"
#include "fuzz_support.h"
#include "lobby_host/lobby_host_wire.h"
#include "net/msg.h"
#include "net/net_pump.h"
#include "net/rmsg.h"
#include "wire_support.h"

namespace {

using Bytes = std::vector<uint8_t>;

int32_t g_now = 100000;
bool g_connected;
std::vector<Bytes>* g_written;

int32_t Now() { return g_now; }
bool IsOnlinePeer(const NetAddress* a) { return a->kind == NA_IP && a->handleIndex >= 0 && a->handleIndex < 8; }
bool IsConnected(const NetAddress* a) { return g_connected && IsOnlinePeer(a); }
void HostSend(const NetAddress*, const uint8_t* bytes, int32_t length, bool, int32_t*) {
  if (length < 7 || length > LOBBY_SEND_BUFFER_SIZE || std::memcmp(bytes, "dspre", 6) != 0) abort();
}
[[noreturn]] void Quit() { abort(); }
bool NotMigrating() { return false; }
const DSHostEnv kEnv = {Now, IsOnlinePeer, IsConnected, HostSend, Quit, NotMigrating};

// The secure transport: acknowledgements and resends go nowhere (seed writers keep them).
int32_t TransportSend(int32_t length, const uint8_t* bytes, const NetAddress*) {
  if (length < 0 || length > 1400) abort();
  if (g_written) g_written->emplace_back(bytes, bytes + length);
  return length;
}
int32_t TransportReceive(NetAddress*, uint8_t*, int32_t) { return -2; }
bool HasHandle(const NetAddress* a) { return IsOnlinePeer(a); }
int32_t ConnectionStatus(const NetAddress*) { return 1; }
const NetOnlineTransport kTransport = {TransportSend, TransportReceive, HasHandle, ConnectionStatus};

NetAddress Peer(int32_t handle, uint8_t lastByte, uint16_t port) {
  NetAddress a{};
  a.kind = NA_IP;
  a.ip[0] = 10;
  a.ip[3] = lastByte;
  a.port = port;
  a.handleIndex = handle < 0 ? NET_NoHandleIndex() : handle;
  return a;
}

void Start() {
  fuzzsupport::StartDvars();
  fuzzsupport::StartOnline();
  // A configured word: without one the start-up would keep a new one in a file.
  Dvar_SetStringByName("query_challenge", "FuzzWord");
  DS_Init();
  if (!Dvar_Find("sv_privateClients")) Dvar_DefineInt("sv_privateClients", 0, 0, 18, 0, "");
  if (!Dvar_Find("sv_maxclients")) Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0, "");
  DS_SetHostEnvForTest(&kEnv);
  NET_SetOnlineTransport(&kTransport);
  RMSG_SetClock(Now);
}

void CheckHost(const DSHostState* host) {
  if (host->state < DSLStateNone || host->state > DSLStateTimedShutdown) abort();
  for (int32_t slot = 0; slot < DS_MAX_PLAYER_SLOTS; ++slot) {
    const NetAddress& m = host->members[slot];
    if (m.kind != 0 && m.kind != NA_IP) abort();
  }
  // A plain UDP sender never becomes the lobby host; the migration index stays 2 bits.
  if (host->lobbyHost.kind != 0 && !IsOnlinePeer(&host->lobbyHost)) abort();
  if (host->migration.migrationIndex < 0 || host->migration.migrationIndex > 3) abort();
}

void Run(const uint8_t* data, size_t size) {
  const NetAddress senders[4] = {Peer(1, 1, 100), Peer(1, 1, 101), Peer(2, 2, 100), Peer(-1, 1, 100)};
  RMSG_Init();
  DSGame_ResetRegistry();
  DS_ClearHostState();
  DSHostState* host = DS_Host();
  host->state = static_cast<DSLState>(data[0] % 11);
  host->lobbyHost = senders[0];
  host->challenge = 0x1234;
  host->members[0] = senders[0];
  host->members[1] = senders[2];
  DSGame_RegisterSlot(0, 1, 100, 0, 0, nullptr, nullptr);
  g_connected = (data[1] & 4) != 0;
  for (int32_t i = 0; i < ((data[1] >> 3) & 7); ++i) {
    const uint8_t body[] = {'d', 's', 'p', 'r', 'e', 0, 7};
    RMSG_Queue(&senders[data[1] & 3], body, sizeof(body), 0, nullptr);
  }
  fuzzsupport::Input in{data, size, 2};
  for (int32_t n = 0; in.more() && n < 16; ++n) {
    const uint8_t head = in.u8();
    const NetAddress from = senders[head & 3];
    const uint16_t length = in.u16();
    Bytes packet = in.bytes(length);
    NetMsg msg{};
    Msg_InitReadOnly(&msg, packet.data(), static_cast<int32_t>(packet.size()));
    bool handled = DS_HandleConnectionlessPacket(from, &msg, g_now);
    bool headed = packet.size() >= 4 && std::memcmp(packet.data(), "\xFF\xFF\xFF\xFF", 4) == 0;
    if (handled && !headed) abort();
    if (msg.readCount > static_cast<int32_t>(packet.size()) + 4) abort();
    CheckHost(host);
    g_now += 50 * (head >> 2);
    RMSG_ResendPending();
    for (const NetAddress& a : senders)
      if (RMSG_GetPendingCount(&a) > 7) abort();
  }
}

Bytes Plain(const Bytes& message) {
  Bytes p = {0xFF, 0xFF, 0xFF, 0xFF};
  p.insert(p.end(), message.begin(), message.end());
  return p;
}

// One packet of a seed: the sender and time step, the length, the bytes.
void Frame(Bytes& seed, uint8_t head, const Bytes& packet) {
  seed.push_back(head);
  seed.push_back(static_cast<uint8_t>(packet.size()));
  seed.push_back(static_cast<uint8_t>(packet.size() >> 8));
  seed.insert(seed.end(), packet.begin(), packet.end());
}

// The reliable packets the server's own reliable layer writes for the messages, in order:
// each is sent, then acknowledged before the next is queued, so the sequence goes on.
std::vector<Bytes> Reliable(const std::vector<Bytes>& messages, const NetAddress& to) {
  std::vector<Bytes> written, out;
  g_written = &written;
  RMSG_Init();
  for (const Bytes& m : messages) {
    written.clear();
    RMSG_Queue(&to, m.data(), static_cast<int32_t>(m.size()), 0, nullptr);
    g_now += 1000;
    RMSG_ResendPending();
    if (written.size() != 1 || written[0].size() < 4 || std::memcmp(written[0].data(), "\xFF\xFF\xFF\xFF", 4) != 0)
      abort();
    out.push_back(written[0]);
    RMSG_HandleAck(&to, static_cast<int32_t>(out.size() - 1));
  }
  g_written = nullptr;
  return out;
}

void WriteSeeds() {
  using fuzzsupport::WriteSeed;
  namespace lh = LobbyHost;
  const uint8_t privateId[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  lh::Member member{1, 1, 0x1100000000000022ull, 0, 1, {}, 3, 4, 5};
  std::memcpy(member.privateSessionId, privateId, 8);
  // Each message with the host state that takes it and its sender (0 the lobby host, 2 a member).
  struct Message {
    const char* name;
    uint8_t state;
    uint8_t sender;
    Bytes bytes;
  } messages[] = {
      {"acquire", DSLStateSessionCreated, 0, lh::AcquireRequest(7, 1234, 55, 999, 2)},
      {"start", DSLStateAcquired, 0, lh::StartGameRequest(3, 1, 0, "mp_test", {member})},
      {"intro", DSLStateWaitingForConnect, 2, lh::IntroRequest(0x1234, {{1, 0x1100000000000022ull}})},
      {"host_keepalive", DSLStateAcquired, 0, lh::KeepAlive(true, 0x1234)},
      {"member_keepalive", DSLStateGameStarted, 2, lh::KeepAlive(false, 0x1234)},
      {"first_snapshot", DSLStateWaitingForConnect, 0, lh::FirstSnapshot({0, 1})},
      {"left", DSLStateGameStarted, 0, lh::MemberLeft(1, 2, "quit")},
      {"release", DSLStateAcquired, 0, lh::Release()},
      {"migration_start", DSLStateGameStarted, 0, lh::MigrationStarted(1)},
      {"migration_end", DSLStateMigratingServer, 2, lh::MigrationEnded(1, 0x1234, 1)},
  };
  const NetAddress host = Peer(1, 1, 100), member2 = Peer(2, 2, 100);
  for (const Message& m : messages) {
    Bytes plain = {m.state, 4};
    Frame(plain, m.sender, Plain(m.bytes));
    WriteSeed((std::string(m.name) + "_plain").c_str(), plain);
    Bytes reliable = {m.state, 4};
    Frame(reliable, m.sender, Reliable({m.bytes}, m.sender ? member2 : host)[0]);
    WriteSeed((std::string(m.name) + "_reliable").c_str(), reliable);
  }
  // A game from acquisition to its start as the lobby host sends it, reliable; then each
  // packet again (a resend the server already took).
  std::vector<Bytes> game = Reliable({messages[0].bytes, messages[1].bytes, messages[3].bytes}, host);
  Bytes sequence = {DSLStateSessionCreated, 4};
  for (const Bytes& packet : game) Frame(sequence, 0 | 4 << 2, packet);
  for (const Bytes& packet : game) Frame(sequence, 0, packet);
  WriteSeed("game_reliable_then_resent", sequence);
  Bytes plainGame = {DSLStateSessionCreated, 4};
  for (int i : {0, 1, 3, 4, 5}) Frame(plainGame, static_cast<uint8_t>(messages[i].sender | 2 << 2), Plain(messages[i].bytes));
  WriteSeed("game_plain", plainGame);
  // Two messages in one reliable packet, and the acknowledgement the server writes.
  std::vector<Bytes> written;
  g_written = &written;
  RMSG_Init();
  RMSG_Queue(&host, messages[0].bytes.data(), static_cast<int32_t>(messages[0].bytes.size()), 0, nullptr);
  RMSG_Queue(&host, messages[3].bytes.data(), static_cast<int32_t>(messages[3].bytes.size()), 0, nullptr);
  g_now += 1000;
  RMSG_ResendPending();
  RMSG_SendAck(0, &host, 1);
  g_written = nullptr;
  for (size_t i = 0; i < written.size(); ++i) {
    Bytes seed = {DSLStateSessionCreated, static_cast<uint8_t>(4 | 2 << 3)};
    Frame(seed, 0, written[i]);
    WriteSeed(i == 0 ? "two_in_one_reliable" : "ack", seed);
  }
  Bytes udp = {DSLStateSessionCreated, 0};
  Frame(udp, 3, game[0]);
  Frame(udp, 3, Plain(messages[0].bytes));
  WriteSeed("plain_udp_sender", udp);
  Bytes headless = {DSLStateSessionCreated, 0};
  Frame(headless, 0, messages[0].bytes);
  Frame(headless, 0, Bytes{0xFF, 0xFF, 0xFF});
  WriteSeed("no_header", headless);
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  Start();
  if (fuzzsupport::SeedFolder()) {
    WriteSeeds();
    exit(0);
  }
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2 || size > 4096) return 0;
  Run(data, size);
  return 0;
}
