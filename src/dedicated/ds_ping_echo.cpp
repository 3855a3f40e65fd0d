// Ping-echo mode: its start-up and its frame.
#include "dedicated/ds_ping_echo.h"

#include <cstring>
#include <initializer_list>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/frame.h"
#include "core/startup.h"
#include "core/win/sysinfo.h"
#include "dedicated/dedicated.h"
#include "dedicated/ds_host.h"
#include "dedicated/ds_query.h"
#include "dedicated/ds_timescale.h"
#include "net/net_address_resolve.h"
#include "net/net_udp.h"
#include "script/script.h"
#include "ui/ui.h"

namespace {

constexpr int32_t kQueryReadSize = 2048;
PlatSocket s_pingSocket = PLAT_INVALID_SOCKET;
CmdRecord s_quitCommand;

void QuitCommand() { Sys_ExitProcess(); }

}  // namespace

int32_t DS_EchoPingSocket(PlatSocket socket) {
  int32_t echoed = 0;
  uint8_t buffer[kQueryReadSize];
  // Every read counts towards the share, including datagrams that are dropped, so the loop ends
  // even under a constant stream.
  for (int32_t read = 0; read < DS_PING_READS_PER_FRAME; ++read) {
    PlatSocketAddress from{};
    int32_t length = Plat_SocketReceiveFrom(socket, buffer, sizeof(buffer), &from);
    if (length < 0) {
      int32_t error = Plat_SocketLastError();
      // A blocked read means the socket is empty. A reset connection also ends this frame's
      // reading, and whatever is still queued waits for the next frame.
      if (error == WSAEWOULDBLOCK || error == WSAECONNRESET) break;
      // A datagram larger than the buffer is only a long datagram: dropped like any other.
      if (error == WSAEMSGSIZE) continue;
      Sys_Error("Ping socket read error");
    }
    if (from.family != PLAT_AF_INET) break;
    // A datagram of 32 bytes is echoed and one of 33 is dropped, so a reply is never longer than
    // what was received.
    if (length > DS_PING_ECHO_MAX) continue;
    if (Plat_SocketSendTo(socket, buffer, static_cast<size_t>(length), &from) == length) ++echoed;
  }
  return echoed;
}

int32_t DS_ServeQuerySocket() {
  PlatSocket s = NET_GetQuerySocket();
  if (s == PLAT_INVALID_SOCKET) return 0;
  uint8_t buffer[kQueryReadSize];
  int32_t read = 0;
  // A wrong-word flood must not crowd out the valid requests queued behind it.
  while (read < DS_PING_READS_PER_FRAME) {
    PlatSocketAddress socketAddress{};
    int32_t length = Plat_SocketReceiveFrom(s, buffer, sizeof(buffer), &socketAddress);
    if (length < 0) {
      int32_t error = Plat_SocketLastError();
      // These errors concern a single datagram, so reading goes on. Any other error, including an
      // empty socket, ends the loop without stopping the process.
      if (error != WSAEMSGSIZE && error != WSAECONNRESET && error != WSAECONNREFUSED) break;
      // Failed reads count too; otherwise a run of errors could hold the frame.
      ++read;
      continue;
    }
    ++read;
    NetAddress from{};
    NET_SockAddrToAddr(&socketAddress, &from);
    if (from.kind == NA_IP) DS_HandleQueryPacket(&from, buffer, length);
  }
  return read;
}

PlatSocket DS_GetPingSocket() { return s_pingSocket; }

// The order matters: the startup variables are applied before the socket is opened, because net_ip
// and net_port are read there, and Winsock must be initialised before any socket can be created.
void DS_PingServerStartup() {
  ScrStr_InitTable();
  Cmd_ResetBuffer();
  Cmd_LinkCommand("quit", QuitCommand, &s_quitCommand);
  for (const char* name : {"net_ip", "net_port", "net_queryPort", "query_challenge", "query_address", "query_port"})
    Com_ApplyStartupVariable(name);
  DS_RegisterQueryDvars();
  Con_RegisterGameMessageDvars();
  Sys_Init();
  NET_InitWinsock();
  s_pingSocket = UDP_OpenSocket(Dvar_GetStringByName("net_ip"), Dvar_GetIntByName("net_port"), PLAT_SOCKET_UDP);
  // The mode has no use without its ping socket, so a failed open is fatal.
  if (s_pingSocket == PLAT_INVALID_SOCKET)
    Sys_Error("Unable to open ping socket %s : %d", Dvar_GetStringByName("net_ip"), Dvar_GetIntByName("net_port"));
}

// Queued commands run before the sockets are served, so a waiting quit takes effect without
// another round of reads.
void DS_PingServerFrame() {
  Com_EventLoop();
  Cmd_ExecuteBuffer(0, CL_GetActiveController());
  DS_ServeQuerySocket();
  if (s_pingSocket != PLAT_INVALID_SOCKET) DS_EchoPingSocket(s_pingSocket);
}
