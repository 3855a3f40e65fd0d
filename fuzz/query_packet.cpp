// Datagrams of server monitors on the query port: whatever arrives, a request is answered
// or refused, and an answer is never larger than the reply buffer. The input's first byte
// sets the scene (bit 0: with the right header and word, so the handlers are reached; bit 1:
// the server runs; bit 2: ping-echo mode; bit 3: in game; bits 4-7: connected clients), the
// second names the command, the rest is the payload (or the whole datagram without bit 0).
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_command_line.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_perf.h"
#include "dedicated/ds_query.h"
#include "dedicated/ds_slots.h"
#include "net/net_address.h"
#include "net/net_udp.h"
#include "platform/socket.h"
#include "server/sv_local.h"
#include "fuzz_support.h"

namespace {
constexpr char kWord[] = "FuzzWord";
PlatSocket s_sink = PLAT_INVALID_SOCKET;
NetAddress s_sinkAddress{};

bool NoUpload(const void*, uint32_t, uint32_t) { return true; }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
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
    DS_RegisterQueryDvars();
    DS_StartPerformanceInterval();
    DS_SetPerfUploadForTest(NoUpload);
    NET_OpenQuerySocket();
    if (NET_GetQuerySocket() == PLAT_INVALID_SOCKET) std::abort();
    s_sink = Plat_SocketCreate(PLAT_SOCKET_UDP, PLAT_AF_INET);
    const uint8_t loopback[4] = {127, 0, 0, 1};
    PlatSocketAddress bind = Plat_SocketAddressIPv4(loopback, 0);
    PlatSocketAddress local{};
    if (s_sink == PLAT_INVALID_SOCKET || !Plat_SocketBind(s_sink, &bind) || !Plat_SocketSetNonBlocking(s_sink, true) ||
        !Plat_SocketGetLocalAddress(s_sink, &local))
      std::abort();
    s_sinkAddress.kind = NA_IP;
    std::memcpy(s_sinkAddress.ip, loopback, 4);
    s_sinkAddress.port = NET_PortFromHost(local.port);
    return true;
  }();
  (void)ready;
  if (size < 1 || size > 16384) return 0;
  uint8_t scene = data[0];
  Dvar_SetBoolByName("sv_running", (scene & 2) != 0);
  DS_ClearCommandLine();
  if (scene & 4) {
    char line[] = "pingServer:1";
    DS_ParseCommandLine(line);
  }
  DS_Host()->state = (scene & 8) ? DSLStateGameStarted : DSLStateInited;
  int32_t clients = scene >> 4;
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i) {
    svs.clients[i].state = i < clients ? 3 + (i & 2) : 0;
    std::memset(svs.clients[i].name, 'n', sizeof(svs.clients[i].name));  // unterminated on purpose
    svs.clients[i].ping = i * 100;
  }

  std::vector<uint8_t> datagram;
  if (scene & 1) {
    uint8_t command = size > 1 ? data[1] : 0;
    datagram = {0xFF, 0xFF, 0xFF, 0xFF, command};
    datagram.insert(datagram.end(), kWord, kWord + 8);
    if (size > 2) datagram.insert(datagram.end(), data + 2, data + size);
  } else {
    datagram.assign(data + 1, data + size);
  }
  bool handled = DS_HandleQueryPacket(&s_sinkAddress, datagram.data(), static_cast<int32_t>(datagram.size()));
  if (handled && !DS_IsQueryDatagram(datagram.data(), static_cast<int32_t>(datagram.size()))) std::abort();
  DS_SamplePerformance(static_cast<int32_t>(size) * 1000);

  uint8_t reply[16384];
  PlatSocketAddress from{};
  for (int32_t i = 0; i < 8; ++i) {
    int32_t n = Plat_SocketReceiveFrom(s_sink, reply, sizeof(reply), &from);
    if (n < 0) break;
    if (n > DS_QUERY_REPLY_SIZE || n < 5 || reply[4] < 100 || reply[4] > 105) std::abort();
  }
  return 0;
}
