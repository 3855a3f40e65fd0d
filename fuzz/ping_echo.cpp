// The ping-echo mode's frame on real loopback sockets: datagrams of any size and content to
// the ping socket and to the query port. Exactly the ping datagrams of at most 32 bytes come
// back, unchanged and in order, from the ping socket, and the query port answers only
// ping-echo requests with the right word (with their first four payload bytes) that fit its
// 2,048-byte read; a longer datagram is dropped unread.
//
// Input: datagrams, each a head byte (bit 7: to the query port; bit 6: a second length
// byte follows; bits 0-5 the length's low bits) and its bytes. The word is "FuzzWord".
// QZ_WRITE_SEEDS=<folder> writes the seed corpus from the query tool's requests.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_perf.h"
#include "dedicated/ds_ping_echo.h"
#include "dedicated/ds_query.h"
#include "net/net_udp.h"
#include "platform/socket.h"
#include "query/query_wire.h"
#include "fuzz_support.h"
#include "wire_support.h"

namespace {

using Bytes = std::vector<uint8_t>;
constexpr char kWord[] = "FuzzWord";
const uint8_t kLoopback[4] = {127, 0, 0, 1};

struct Sockets {
  PlatSocket ping = PLAT_INVALID_SOCKET;
  PlatSocket sender = PLAT_INVALID_SOCKET;
  PlatSocketAddress pingAddress{};
  PlatSocketAddress queryAddress{};
};

PlatSocket OpenLoopback(PlatSocketAddress* bound) {
  PlatSocket s = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
  PlatSocketAddress bind = Plat_SocketAddressIPv4(kLoopback, 0);
  if (s == PLAT_INVALID_SOCKET || !Plat_SocketBind(s, &bind) || !Plat_SocketSetNonBlocking(s, true) ||
      !Plat_SocketGetLocalAddress(s, bound))
    abort();
  return s;
}

Sockets* Start() {
  fuzzsupport::StartDvars();
  Dvar_SetStringByName("query_address", "127.0.0.1");
  Dvar_SetStringByName("query_port", "0");
  Dvar_SetStringByName("query_challenge", kWord);
  Dvar_DefineInt("sv_maxclients", 18, 1, 18, 0, "fuzz");
  Dvar_DefineString("ui_gametype", "dom", 0, "fuzz");
  Dvar_DefineString("ui_mapname", "mp_stadium", 0, "fuzz");
  Dvar_DefineString("g_gametype", "dom", 0, "fuzz");
  Dvar_DefineString("playlistAggrFilename", "playlists_tu7.aggr", 0, "fuzz");
  Dvar_DefineBool("sv_running", false, 0, "fuzz");
  DS_ClearCommandLine();
  char line[] = "pingServer:1";
  DS_ParseCommandLine(line);
  DS_RegisterQueryDvars();
  NET_OpenQuerySocket();
  if (NET_GetQuerySocket() == PLAT_INVALID_SOCKET || !DS_IsPingEchoMode()) abort();
  Sockets* s = new Sockets();
  // The ping socket as the mode's start-up opens it, on loopback and a free port.
  s->ping = UDP_OpenSocket("127.0.0.1", 0, PLAT_SOCKET_UDP);
  if (s->ping == PLAT_INVALID_SOCKET || !Plat_SocketGetLocalAddress(s->ping, &s->pingAddress)) abort();
  PlatSocketAddress unused{};
  s->sender = OpenLoopback(&unused);
  s->queryAddress = Plat_SocketAddressIPv4(kLoopback, static_cast<uint16_t>(NET_GetQuerySocketPort()));
  return s;
}

struct Datagram {
  bool toQuery;
  Bytes bytes;
};

std::vector<Datagram> Parse(const uint8_t* data, size_t size) {
  fuzzsupport::Input in{data, size};
  std::vector<Datagram> out;
  while (in.more() && out.size() < 48) {
    uint8_t head = in.u8();
    size_t n = head & 0x3F;
    if (head & 0x40) n |= static_cast<size_t>(in.u8()) << 6;
    out.push_back({(head & 0x80) != 0, in.bytes(n)});
  }
  return out;
}

constexpr size_t kQueryRead = 2048;

bool IsAnsweredPing(const Bytes& d) {
  static const Bytes head = {0xFF, 0xFF, 0xFF, 0xFF, 3, 'F', 'u', 'z', 'z', 'W', 'o', 'r', 'd'};
  return d.size() >= head.size() && d.size() <= kQueryRead && std::memcmp(d.data(), head.data(), head.size()) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  if (!fuzzsupport::SeedFolder()) return 0;
  using fuzzsupport::WriteSeed;
  auto Add = [](Bytes& seed, bool toQuery, const Bytes& d) {
    seed.push_back(static_cast<uint8_t>((toQuery ? 0x80 : 0) | (d.size() & 0x3F) | (d.size() > 0x3F ? 0x40 : 0)));
    if (d.size() > 0x3F) seed.push_back(static_cast<uint8_t>(d.size() >> 6));
    seed.insert(seed.end(), d.begin(), d.end());
  };
  Bytes sizes;
  for (size_t n : {0, 1, 4, 31, 32, 33, 64, 1500, 2048, 2100}) Add(sizes, false, Bytes(n, static_cast<uint8_t>(n)));
  WriteSeed("echo_sizes", sizes);
  Bytes queries;
  for (int32_t command = 0; command <= 6; ++command)
    Add(queries, true, query_tool::BuildRequest(command, kWord, {1, 2, 3, 4}));
  Add(queries, true, query_tool::BuildRequest(query_tool::kPing, kWord, {9}));
  Add(queries, true, query_tool::BuildRequest(query_tool::kPing, "WrongOne", {9, 9, 9, 9}));
  Add(queries, true, query_tool::BuildRequest(query_tool::kPing, "Fuzz", {}));
  // Requests that just fill the query read and that pass it by a byte.
  Add(queries, true, query_tool::BuildRequest(query_tool::kPing, kWord, Bytes(kQueryRead - 13, 5)));
  Add(queries, true, query_tool::BuildRequest(query_tool::kPing, kWord, Bytes(kQueryRead - 12, 6)));
  WriteSeed("query_tool_requests", queries);
  Bytes mixed;
  for (int i = 0; i < 6; ++i) {
    Add(mixed, false, Bytes(static_cast<size_t>(i * 7), static_cast<uint8_t>(0xA0 + i)));
    Add(mixed, true, query_tool::BuildRequest(query_tool::kPing, kWord, {static_cast<uint8_t>(i), 0, 0, 7}));
  }
  // A ping request sent to the ping socket is only a datagram to echo.
  Add(mixed, false, query_tool::BuildRequest(query_tool::kPing, kWord, {1, 1, 1, 1}));
  WriteSeed("echoes_and_pings", mixed);
  exit(0);
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static Sockets* s = Start();
  // Kept well inside a loopback socket's receive buffer, so that the kernel drops nothing.
  if (size > 16384) return 0;
  std::vector<Datagram> datagrams = Parse(data, size);
  std::vector<Bytes> echoes, pings;
  int32_t toPing = 0, toQuery = 0;
  for (const Datagram& d : datagrams) {
    const PlatSocketAddress* to = d.toQuery ? &s->queryAddress : &s->pingAddress;
    if (Plat_SocketSendTo(s->sender, d.bytes.data(), d.bytes.size(), to) != static_cast<int32_t>(d.bytes.size()))
      continue;
    if (d.toQuery) {
      ++toQuery;
      if (IsAnsweredPing(d.bytes)) {
        Bytes payload(d.bytes.begin() + 13, d.bytes.end());
        payload.resize(4, 0xFF);
        pings.push_back(payload);
      }
    } else {
      ++toPing;
      if (d.bytes.size() <= static_cast<size_t>(DS_PING_ECHO_MAX)) echoes.push_back(d.bytes);
    }
  }
  // Loopback datagrams wait on their socket as soon as they were sent; the frame reads them.
  int32_t readQuery = 0, echoed = 0;
  for (int32_t frame = 0; frame < 8; ++frame) {
    readQuery += DS_ServeQuerySocket();
    echoed += DS_EchoPingSocket(s->ping);
  }
  if (readQuery != toQuery || echoed != static_cast<int32_t>(echoes.size())) abort();
  size_t nextEcho = 0, nextPing = 0;
  uint8_t buffer[4096];
  for (;;) {
    PlatSocketAddress from{};
    int32_t n = Plat_SocketReceiveFrom(s->sender, buffer, sizeof(buffer), &from);
    if (n < 0) break;
    Bytes got(buffer, buffer + n);
    if (from.port == s->pingAddress.port) {
      if (nextEcho >= echoes.size() || got != echoes[nextEcho]) abort();
      ++nextEcho;
    } else {
      // A ping-echo reply: FF FF FF FF, 103, the four bytes.
      if (nextPing >= pings.size() || n != 9 || buffer[4] != 103 || std::memcmp(buffer + 5, pings[nextPing].data(), 4) != 0)
        abort();
      ++nextPing;
    }
  }
  if (nextEcho != echoes.size() || nextPing != pings.size()) abort();
  (void)toPing;
  return 0;
}
