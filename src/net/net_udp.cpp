// The plain UDP socket, Winsock start-up, the local address and the net dvars.
#include "net/net_udp.h"

#include <cstdio>
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "net/net_address.h"
#include "net/net_address_resolve.h"
#include "platform/host_info.h"
#include "platform/thread.h"

namespace {

constexpr int32_t kSocketChannel = 0x8010;
// Sys_ShowHostInfo stops listing and storing addresses once this many are held.
constexpr int32_t kMaxLocalAddresses = 16;

PlatSocket s_querySocket = PLAT_INVALID_SOCKET;
// The state NET_Config compares a request with; opening and closing the query socket directly
// updates it too.
bool s_networkingEnabled = false;
uint32_t s_localIPv4 = 0;
uint32_t s_localAddresses[kMaxLocalAddresses];
int32_t s_localAddressCount = 0;
NetHostInfoSource s_hostInfoSource = nullptr;

struct NetDvars {
  const Dvar* noudp;
  const Dvar* socksEnabled;
  const Dvar* socksServer;
  const Dvar* socksPort;
  const Dvar* socksUsername;
  const Dvar* socksPassword;
  const Dvar* port;
};
NetDvars s_dvars;

// Both NET_OpenQuerySocket and NET_GetLocalAddress need net_ip, so its default and flags are kept
// in this one place.
const Dvar* RegisterNetIp() {
  return Dvar_DefineString("net_ip", "localhost", DVAR_CONFIG | DVAR_WRITEPROTECTED, "Network IP Address");
}

uint32_t BytesToU32(const uint8_t* b) {
  return static_cast<uint32_t>(b[0]) | (static_cast<uint32_t>(b[1]) << 8) | (static_cast<uint32_t>(b[2]) << 16) |
         (static_cast<uint32_t>(b[3]) << 24);
}

}  // namespace

// Every failure after the socket is created closes it before returning, so the caller owns a
// handle only when the result is valid.
PlatSocket UDP_OpenSocket(const char* address, int32_t port, PlatSocketType protocol) {
  if (address)
    Com_PrintToChannel(kSocketChannel, "Opening IP socket: %s:%i\n", address, port);
  else
    Com_PrintToChannel(kSocketChannel, "Opening IP socket: localhost:%i\n", port);
  PlatSocket s = Plat_SocketCreate(protocol, PLAT_AF_INET);
  if (s == PLAT_INVALID_SOCKET) {
    // A system without this address family fails without a warning; other errors are printed.
    if (Plat_SocketLastError() != WSAEAFNOSUPPORT)
      Com_PrintToChannel(kSocketChannel, "WARNING: UDP_OpenSocket: socket: %s\n", NET_ErrorString());
    return PLAT_INVALID_SOCKET;
  }
  // The packet pumps read until the socket is empty, so a blocking socket would stall their caller
  // on the last read.
  if (!Plat_SocketSetNonBlocking(s, true)) {
    Com_PrintToChannel(kSocketChannel, "WARNING: UDP_OpenSocket: ioctl FIONBIO: %s\n", NET_ErrorString());
    Plat_SocketClose(s);
    return PLAT_INVALID_SOCKET;
  }
  if (!Plat_SocketSetBroadcast(s, true)) {
    Plat_SocketClose(s);
    return PLAT_INVALID_SOCKET;
  }
  // Port 0 lets the system pick a free port.
  uint16_t bindPort = port == -1 ? 0 : static_cast<uint16_t>(port);
  PlatSocketAddress bindAddress = Plat_SocketAddressAny(PLAT_AF_INET, bindPort);
  // The port always comes from the port argument: whatever NET_ResolveHostToSockAddr stores there
  // is overwritten with bindPort.
  if (address && address[0] && I_CompareNoCase(address, "localhost") != 0) {
    // An unresolvable name binds to every interface.
    if (NET_ResolveHostToSockAddr(address, &bindAddress)) bindAddress.port = bindPort;
    else bindAddress = Plat_SocketAddressAny(PLAT_AF_INET, bindPort);
  }
  if (!Plat_SocketBind(s, &bindAddress)) {
    Com_PrintToChannel(kSocketChannel, "WARNING: UDP_OpenSocket: bind: %s\n", NET_ErrorString());
    Plat_SocketClose(s);
    return PLAT_INVALID_SOCKET;
  }
  return s;
}

void NET_InitWinsock() {
  // The system's sockets need no start-up of their own.
  Com_PrintToChannel(kSocketChannel, "Winsock Initialized\n");
  // This registration clears the modified flags and its result is ignored, so NET_Config, which
  // registers again, does not count those changes. The socket opens because networking turns from
  // off to on, unless net_noudp is set.
  NET_GetLocalAddress();
  NET_RegisterDvars();
  NET_Config(true);
}

// Registers the net dvars and tells whether any had changed since the last call. The flags are
// cleared as they are read, so one change is reported to one caller only.
bool NET_RegisterDvars() {
  bool modified = false;
  auto note = [&modified](const Dvar* dvar) {
    if (dvar && dvar->modified) {
      modified = true;
      Dvar_ClearModified(dvar);
    }
    return dvar;
  };
  const uint32_t saved = DVAR_ARCHIVE | DVAR_LATCH;
  s_dvars.noudp = note(Dvar_DefineBool("net_noudp", false, saved, "Disable UDP"));
  s_dvars.socksEnabled = note(Dvar_DefineBool("net_socksEnabled", false, saved, "Enable network sockets"));
  s_dvars.socksServer = note(Dvar_DefineString("net_socksServer", "", saved, "Network socket server"));
  s_dvars.socksPort = note(Dvar_DefineInt("net_socksPort", 1080, 0, 65535, saved, "Network socket port"));
  s_dvars.socksUsername = note(Dvar_DefineString("net_socksUsername", "", saved, "Network socket username"));
  // A password is never written to the saved configuration.
  s_dvars.socksPassword = note(Dvar_DefineString("net_socksPassword", "", DVAR_LATCH, "Network socket password"));
  s_dvars.port = note(Dvar_DefineInt("net_port", 3075, 0, 65535, DVAR_CONFIG | DVAR_WRITEPROTECTED, "Network port"));
  return modified;
}

// Brings the socket in line with the request. Turning on opens it, turning off closes it, and
// staying on with a changed dvar closes and reopens it. If nothing changed, or networking stays
// off, it returns early.
void NET_Config(bool enable) {
  bool modified = NET_RegisterDvars();
  // net_noudp wins over the argument: with it set, even NET_Config(true) closes the socket.
  bool wanted = enable && !(s_dvars.noudp && s_dvars.noudp->current.enabled);
  if (wanted == s_networkingEnabled) {
    if (!(wanted && modified)) return;
  } else {
    s_networkingEnabled = wanted;
    if (wanted) {
      NET_OpenQuerySocket();
      return;
    }
  }
  // Reached when networking is turned off, or when it stays on but a dvar changed.
  if (s_querySocket != PLAT_INVALID_SOCKET) {
    Plat_SocketClose(s_querySocket);
    s_querySocket = PLAT_INVALID_SOCKET;
  }
  if (wanted) NET_OpenQuerySocket();
}

void NET_OpenQuerySocket() {
  RegisterNetIp();
  // The host's query dvars name the plain socket's address and port.
  const char* address = Dvar_GetStringByName("query_address");
  int32_t port = Dvar_GetIntByName("query_port");
  // The old socket goes first, since it may still hold the very port that is about to be bound.
  if (s_querySocket != PLAT_INVALID_SOCKET) Plat_SocketClose(s_querySocket);
  s_querySocket = UDP_OpenSocket(address, port, PLAT_SOCKET_UDP);
  // Failure here goes to Sys_Error instead of a return value; NET_Config has no error path of its
  // own.
  if (s_querySocket == PLAT_INVALID_SOCKET) Sys_Error("Unable to open query socket %s : %d", address, port);
  s_networkingEnabled = true;
}

void NET_CloseQuerySocket() {
  if (s_querySocket != PLAT_INVALID_SOCKET) Plat_SocketClose(s_querySocket);
  s_querySocket = PLAT_INVALID_SOCKET;
  // With the flag cleared, a later NET_Config(true) sees a change of state and opens the socket
  // again.
  s_networkingEnabled = false;
}

PlatSocket NET_GetQuerySocket() { return s_querySocket; }

// Asks the socket itself instead of reading query_port, so a port picked by the system is reported
// as its real number.
uint16_t NET_GetQuerySocketPort() {
  PlatSocketAddress local;
  if (s_querySocket == PLAT_INVALID_SOCKET || !Plat_SocketGetLocalAddress(s_querySocket, &local)) return 0;
  return local.port;
}

void Sys_ShowHostInfo() {
  PlatHostInfo info;
  // Cleared before the lookup, so a failed lookup leaves an empty list and not the addresses of an
  // earlier call.
  s_localAddressCount = 0;
  if (!(s_hostInfoSource ? s_hostInfoSource(&info) : Plat_GetHostInfo(&info))) return;
  Com_PrintToChannel(kSocketChannel, "Hostname: %s\n", info.name);
  for (int32_t i = 0; i < info.aliasCount; ++i) Com_PrintToChannel(kSocketChannel, "Alias: %s\n", info.aliases[i]);
  for (int32_t i = 0; i < info.addressCount && s_localAddressCount < kMaxLocalAddresses; ++i) {
    const uint8_t* a = info.addresses[i];
    Com_PrintToChannel(kSocketChannel, "IP: %i.%i.%i.%i\n", a[0], a[1], a[2], a[3]);
    s_localAddresses[s_localAddressCount++] = BytesToU32(a);
  }
}

void NET_SetHostInfoSourceForTest(NetHostInfoSource source) { s_hostInfoSource = source; }

// Settles the local address from net_ip. A loopback value, such as the default "localhost", is
// replaced by the first address of this host; any other value is kept. The host list must be
// filled first, hence the call to Sys_ShowHostInfo at the top.
void NET_GetLocalAddress() {
  Sys_ShowHostInfo();
  const Dvar* netIp = RegisterNetIp();
  const char* text = netIp->current.string ? netIp->current.string : "";
  NetHostPort local{};
  unsigned int n[4];
  char tail;
  if (std::sscanf(text, "%u.%u.%u.%u%c", &n[0], &n[1], &n[2], &n[3], &tail) == 4 && n[0] < 256 && n[1] < 256 &&
      n[2] < 256 && n[3] < 256) {
    for (int32_t i = 0; i < 4; ++i) local.ip[i] = static_cast<uint8_t>(n[i]);
  } else {
    NET_StringToIPv4Port(text, &local);
  }
  if (NET_IsLoopbackIPv4(&local)) {
    // With no host address to fall back on, the address is 0 and net_ip returns to its default.
    if (s_localAddressCount == 0) {
      s_localIPv4 = 0;
      Dvar_Reset(netIp, DVAR_SOURCE_INTERNAL);
      return;
    }
    NET_IPv4FromInt(s_localAddresses[0], &local);
  }
  // Only the address is kept; a port parsed from the text is dropped before net_ip is written
  // back.
  local.port = 0;
  s_localIPv4 = BytesToU32(local.ip);
  Dvar_SetFromString(netIp, NET_HostAndPortToString(&local));
}

uint32_t NET_GetLocalIPv4() { return s_localIPv4; }

// An index outside the list gives 0, so callers can probe without checking the count first.
uint32_t NET_GetLocalAddressByIndex(int32_t index) {
  if (index < 0 || index >= s_localAddressCount) return 0;
  return s_localAddresses[index];
}

int32_t NET_GetLocalAddressCount() { return s_localAddressCount; }

// Negative times count as 0, since the cast to unsigned would otherwise turn them into very long
// sleeps.
void Sys_SleepMs(int32_t milliseconds) { Plat_Sleep(milliseconds > 0 ? static_cast<uint32_t>(milliseconds) : 0); }
