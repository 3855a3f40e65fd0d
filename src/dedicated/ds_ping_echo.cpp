// Ping-echo mode: its start-up, its frame and the per-address answer budgets.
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
#include "platform/random.h"
#include "script/script.h"
#include "ui/ui.h"

namespace {

constexpr int32_t kQueryReadSize = 2048;
constexpr int32_t kBudgetSlots = 256;
constexpr int32_t kBudgetProbes = 8;
constexpr int32_t kBudgetWindowMs = 1000;

struct Budget {
  uint8_t used;
  uint8_t ip[4];
  int32_t windowStart;
  int32_t count;
};

struct PingBudgets {
  volatile int32_t lock;
  bool keyed;
  uint32_t key;  // secret hash key: the slots an address takes cannot be aimed at
  Budget slots[kBudgetSlots];
} s_budgets;

PlatSocket s_pingSocket = PLAT_INVALID_SOCKET;
CmdRecord s_quitCommand;

void QuitCommand() { Sys_ExitProcess(); }

uint32_t Slot(const uint8_t ip[4]) {
  uint32_t v;
  std::memcpy(&v, ip, 4);
  v ^= s_budgets.key;
  v *= 0x9E3779B1u;
  return v >> 24;
}

bool Expired(const Budget& b, int32_t now) { return !b.used || now - b.windowStart >= kBudgetWindowMs; }

}  // namespace

bool DS_AllowPingAnswerToIPv4(const uint8_t ip[4]) {
  int32_t now = DS_Env()->now();
  DS_SpinLock(&s_budgets.lock);
  if (!s_budgets.keyed) {
    if (!Plat_GetRandomBytes(&s_budgets.key, sizeof(s_budgets.key))) s_budgets.key = static_cast<uint32_t>(now);
    s_budgets.keyed = true;
  }
  uint32_t first = Slot(ip);
  Budget* found = nullptr;
  Budget* free = nullptr;
  Budget* oldest = nullptr;
  for (int32_t i = 0; i < kBudgetProbes; ++i) {
    Budget& b = s_budgets.slots[(first + static_cast<uint32_t>(i)) % kBudgetSlots];
    if (b.used && std::memcmp(b.ip, ip, 4) == 0) {
      found = &b;
      break;
    }
    if (!free && Expired(b, now)) free = &b;
    if (!oldest || b.windowStart - oldest->windowStart < 0) oldest = &b;
  }
  if (!found) {
    // Every probed slot busy: the oldest window gives way.
    found = free ? free : oldest;
    found->used = 1;
    std::memcpy(found->ip, ip, 4);
    found->windowStart = now;
    found->count = 0;
  } else if (now - found->windowStart >= kBudgetWindowMs) {
    found->windowStart = now;
    found->count = 0;
  }
  bool allowed = found->count < DS_PING_ANSWERS_PER_SECOND;
  if (allowed) ++found->count;
  DS_SpinUnlock(&s_budgets.lock);
  return allowed;
}

bool DS_AllowPingAnswer(const NetAddress* to) { return to && to->kind == NA_IP && DS_AllowPingAnswerToIPv4(to->ip); }

void DS_ResetPingBudgetsForTest() {
  DS_SpinLock(&s_budgets.lock);
  std::memset(s_budgets.slots, 0, sizeof(s_budgets.slots));
  DS_SpinUnlock(&s_budgets.lock);
}

int32_t DS_EchoPingSocket(PlatSocket socket) {
  int32_t echoed = 0;
  uint8_t buffer[kQueryReadSize];
  for (;;) {
    PlatSocketAddress from{};
    int32_t length = Plat_SocketReceiveFrom(socket, buffer, sizeof(buffer), &from);
    if (length < 0) {
      int32_t error = Plat_SocketLastError();
      if (error == WSAEWOULDBLOCK || error == WSAECONNRESET) break;
      // A datagram larger than the buffer is only a long datagram: dropped like any other.
      if (error == WSAEMSGSIZE) continue;
      Sys_Error("Ping socket read error");
    }
    if (from.family != PLAT_AF_INET) break;
    if (length > DS_PING_ECHO_MAX) continue;
    if (!DS_AllowPingAnswerToIPv4(from.bytes)) continue;
    if (Plat_SocketSendTo(socket, buffer, static_cast<size_t>(length), &from) == length) ++echoed;
  }
  return echoed;
}

void DS_ServeQuerySocketOnce() {
  PlatSocket s = NET_GetQuerySocket();
  if (s == PLAT_INVALID_SOCKET) return;
  uint8_t buffer[kQueryReadSize];
  PlatSocketAddress socketAddress{};
  int32_t length = Plat_SocketReceiveFrom(s, buffer, sizeof(buffer), &socketAddress);
  if (length < 0) return;
  NetAddress from{};
  NET_SockAddrToAddr(&socketAddress, &from);
  if (from.kind != NA_IP) return;
  DS_HandleQueryPacket(&from, buffer, length);
}

PlatSocket DS_GetPingSocket() { return s_pingSocket; }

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
  if (s_pingSocket == PLAT_INVALID_SOCKET)
    Sys_Error("Unable to open ping socket %s : %d", Dvar_GetStringByName("net_ip"), Dvar_GetIntByName("net_port"));
}

void DS_PingServerFrame() {
  Com_EventLoop();
  Cmd_ExecuteBuffer(0, CL_GetActiveController());
  DS_ServeQuerySocketOnce();
  if (s_pingSocket != PLAT_INVALID_SOCKET) DS_EchoPingSocket(s_pingSocket);
}
