// Start, restart and pump of the online network layer, the router's maps, this machine's
// common address and the session security keys.
#include <cstring>

#include "core/dvar.h"
#include "core/error.h"
#include "core/print.h"
#include "core/threads.h"
#include "live/live_adapters.h"
#include "live/live_lock.h"
#include "live/vl_net.h"
#include "net/net_udp.h"
#include "online/qvNet/qvNetImpl.h"
#include "platform/thread.h"

namespace {

constexpr int32_t kStartSleepMs = 10;

// Deployment settings; the built-in names are placeholders under a reserved domain.
const char* const kStunDvars[] = {"vl_stun_server_us", "vl_stun_server_eu", "vl_stun_server_jp", "vl_stun_server_au"};
const char* const kStunDefaults[] = {"stun-us.qz.invalid", "stun-eu.qz.invalid", "stun-jp.qz.invalid",
                                     "stun-au.qz.invalid"};

// Moves to a starting mode in StartNetwork and from there to the running mode in vlNetPump. A
// failure in either sets VL_NETWORK_FAILED, from which vlUpdateNetworkStart tries again.
int32_t s_networkMode = VL_NETWORK_NEVER_STARTED;
vlStartParamsHook s_startParamsHook = nullptr;

// Shares its section with the address-handle table's lock, so a restart, a pump and a table change
// exclude one another.
class NetLock : public LiveCritSectLock {
 public:
  NetLock() : LiveCritSectLock(LIVE_CRITSECT_NET) {}
};

// New secure connections refused for want of online memory are caused from outside: they
// are told once per interval, with how many there were since the last report.
constexpr int32_t kRefusalReportIntervalMs = 10000;
// The router's count at the last report; the next report tells only what came on top of it.
uint32_t s_refusalsReported = 0;
int32_t s_lastRefusalReport = 0;
// Needed because a last-report time of 0 cannot tell "never" from a real clock value. Until the
// first report the interval does not apply, so the first refusal is told at once.
bool s_anyRefusalReported = false;

void ReportRefusedAssociations(const qvSocketRouter* router) {
  uint32_t count = router->getRefusedAssociationCount();
  if (count < s_refusalsReported) s_refusalsReported = 0;  // a router of a restarted network
  if (count == s_refusalsReported) return;
  int32_t now = Sys_Milliseconds();
  // Leaves the stored count alone, so refusals inside the interval add up for the next report:
  // with 5 reported and the count at 12 when the interval ends, the line says 7.
  if (s_anyRefusalReported && now - s_lastRefusalReport < kRefusalReportIntervalMs) return;
  Com_PrintToChannel(VL_LOG_CHANNEL_NOTABLE, "Online memory is full: refused %u attempts at a new secure connection\n",
                     count - s_refusalsReported);
  s_refusalsReported = count;
  s_lastRefusalReport = now;
  s_anyRefusalReported = true;
}

// Goes through the lookup by index, which may also exchange lost handles for live ones on the way.
// A lost handle still counts as registered until its slot is emptied.
bool AnyHandleRegistered() {
  for (int32_t i = 0; i < VL_ADDR_HANDLE_SLOTS; ++i) {
    if (vlGetAddrHandleByIndex(i).isValid()) return true;
  }
  return false;
}

int32_t RequestedPort() {
  const Dvar* port = Dvar_FindByName("net_port");
  return port ? port->current.integer : 3075;
}

const char* StunHost(int32_t i) {
  const Dvar* dvar = Dvar_FindByName(kStunDvars[i]);
  // A dvar that exists but is empty falls back to the default just like a missing one.
  return dvar && dvar->current.string && dvar->current.string[0] ? dvar->current.string : kStunDefaults[i];
}

// The address the plain UDP layer resolved from net_ip; this machine only when it has none.
qvInAddr BindAddress() {
  uint32_t word = NET_GetLocalIPv4();
  uint8_t bytes[4];
  std::memcpy(bytes, &word, 4);
  if (word == 0) {
    const uint8_t loopback[4] = {127, 0, 0, 1};
    std::memcpy(bytes, loopback, 4);
  }
  return qvInAddr::fromBytes(bytes);
}

// The caller holds the net lock, so no console registers between its check and the stop.
void StartNetwork(qvNetImpl* net, bool wantDiscovery) {
  vlUnregisterAllAddrHandles();
  net->stop();
  int32_t port = RequestedPort();
  qvNetStartParams params;
  params.m_enableDiscovery = wantDiscovery;
  params.m_port = static_cast<uint16_t>(port);
  params.m_localAddresses.clear();
  // The game socket binds every address (the parameters' default): the address resolved from
  // net_ip is only this machine's own in its common address, and it may well be loopback.
  params.m_localAddresses.pushBack(BindAddress());
  params.m_hostNames.clear();
  for (int32_t i = 0; i < 4; ++i) params.m_hostNames.pushBack(qvString(StunHost(i)));
  vlGetDefaultGateway(&params);
  // Runs after all other parameters are set, so what the hook changes is what the layer starts
  // with.
  if (s_startParamsHook) s_startParamsHook(&params);
  const bool started = net->start(params);
  if (!started) {
    // Printed only on the change into the failed mode, so repeated failing attempts do not repeat
    // the line.
    if (s_networkMode != VL_NETWORK_FAILED) Com_PrintToChannel(VL_LOG_CHANNEL, "Failed to start network system.\n");
    s_networkMode = VL_NETWORK_FAILED;
    Sys_Error("Failed to start network system\n");
  }
  // The layer must have got exactly the requested port. The comparison uses the full integer,
  // while the parameter was narrowed to 16 bits: 70000 would have been passed on as 4464.
  if (net->getStartParams().m_port != port) Sys_Error("Unable to bind to requested port : %d\n", port);
  s_networkMode = wantDiscovery ? VL_NETWORK_STARTING_DISCOVERY : VL_NETWORK_STARTING_LOCAL;
}

}  // namespace

void vlSetStartParamsHookForTest(vlStartParamsHook hook) { s_startParamsHook = hook; }

// Leaves the start-parameters hook installed; a test that wants it gone sets it to null.
void vlResetNetworkForTest() {
  NetLock lock;
  vlUnregisterAllAddrHandles();
  if (qvNetImpl* net = qvGetNetImplInstance()) net->stop();
  s_networkMode = VL_NETWORK_NEVER_STARTED;
  s_refusalsReported = 0;
  s_lastRefusalReport = 0;
  s_anyRefusalReported = false;
}

int32_t vlGetNetworkMode() { return s_networkMode; }

// Decides from the current mode whether a start is needed, and does nothing while any address
// handle is registered, whichever mode asked for it.
void vlUpdateNetworkStart(bool wantDiscovery) {
  // One hold over the whole operation: a console's first packet on the server thread either
  // registers before the check (no restart) or after the restart.
  NetLock lock;
  bool start = false;
  switch (s_networkMode) {
    // Discovery already done also serves a caller that does not want it, so this mode is never
    // left from here.
    case VL_NETWORK_RUNNING_DISCOVERY:
      break;
    case VL_NETWORK_STARTING_DISCOVERY:
      // Discovery still under way is given up for a local start once it is no longer wanted.
      start = !wantDiscovery;
      break;
    case VL_NETWORK_STARTING_LOCAL:
    case VL_NETWORK_RUNNING_LOCAL:
      // A local start or a running local network is replaced only when discovery is asked for.
      start = wantDiscovery;
      break;
    case VL_NETWORK_FAILED:
    case VL_NETWORK_NEVER_STARTED:
      // After a failure each call tries again, so calling once per frame also retries once per
      // frame.
      start = true;
      break;
    default:
      break;
  }
  if (!start) return;
  // A restart would cut every console's secure association.
  if (AnyHandleRegistered()) return;
  qvNetImpl* net = qvGetNetImplInstance();
  if (!net) return;
  StartNetwork(net, wantDiscovery);
}

// Drives the layer by one step: a pending start is pumped until it is done, and after that the
// router is pumped and the connections are checked.
void vlNetPump() {
  NetLock lock;
  qvNetImpl* net = qvGetNetImplInstance();
  if (!net) return;
  if (net->getStatus() == QV_NET_STATUS_PENDING) net->pump();
  // Read again because the pump above may have finished the start, in which case the router gets
  // its first pump in this same call.
  int32_t status = net->getStatus();
  if (status == QV_NET_STATUS_STARTED) {
    if (s_networkMode == VL_NETWORK_STARTING_LOCAL) s_networkMode = VL_NETWORK_RUNNING_LOCAL;
    if (s_networkMode == VL_NETWORK_STARTING_DISCOVERY) s_networkMode = VL_NETWORK_RUNNING_DISCOVERY;
    if (qvSocketRouter* router = net->getSocketRouter()) {
      router->pump();
      ReportRefusedAssociations(router);
    } else {
      Com_PrintToChannel(VL_LOG_CHANNEL, "vlNetPump():No socket router.\n");
    }
    // Comes after the router's pump, so the time-outs work on the statuses that pump has just
    // brought up to date.
    vlCheckConnections();
  } else if (status == QV_NET_STATUS_LOOKUP_FAILED || status == QV_NET_STATUS_DISCOVERY_FAILED ||
             status == QV_NET_STATUS_SOCKET_FAILED) {
    // The next vlUpdateNetworkStart sees this mode and starts over.
    s_networkMode = VL_NETWORK_FAILED;
  }
}

bool vlIsNetworkStarted() {
  qvNetImpl* net = qvGetNetImplInstance();
  return net && net->getStatus() == QV_NET_STATUS_STARTED;
}

// Null without a network instance. The getters for the router's maps and probe build on this one
// and pass the null on, so their callers have to test for it.
qvSocketRouter* vlGetSocketRouter() {
  qvNetImpl* net = qvGetNetImplInstance();
  return net ? net->getSocketRouter() : nullptr;
}

qvAddressMap* vlGetAddressMap() {
  qvSocketRouter* router = vlGetSocketRouter();
  return router ? router->getAddressMap() : nullptr;
}

qvSecurityKeyMap* vlGetSecurityKeyMap() {
  qvSocketRouter* router = vlGetSocketRouter();
  return router ? router->getKeyMap() : nullptr;
}

qvQoSProbe* vlGetQoSProbe() {
  qvSocketRouter* router = vlGetSocketRouter();
  return router ? router->getQoSProbe() : nullptr;
}

// Waits until the start has succeeded or failed; the result is null without a network instance or
// when the layer is neither pending nor started. Don't call it holding the net lock during a
// start: the sleeps would keep the lock, and off the main thread nothing could pump the layer.
qvReference<qvCommonAddr> vlGetLocalCommonAddr() {
  qvNetImpl* net = qvGetNetImplInstance();
  if (!net) return qvReference<qvCommonAddr>();
  // The state is read under the lock (the main thread restarts and pumps under it); the
  // sleeps hold nothing.
  for (;;) {
    {
      NetLock lock;
      const int32_t status = net->getStatus();
      if (status == QV_NET_STATUS_STARTED) return net->getLocalCommonAddr();
      if (status != QV_NET_STATUS_PENDING) return qvReference<qvCommonAddr>();
      // Only the main thread pumps; another thread just sleeps and looks again, relying on the
      // main thread to move the start along.
      if (Sys_OnMainThread()) net->pump();
    }
    Plat_Sleep(kStartSleepMs);
  }
}

// True with the holder untouched means "still starting", so the caller tests the holder and asks
// again. False means there is no instance or the layer is neither pending nor started.
bool vlGetLocalCommonAddrAsync(qvReference<qvCommonAddr>* holder) {
  qvNetImpl* net = qvGetNetImplInstance();
  if (!net) return false;
  NetLock lock;
  if (net->getStatus() == QV_NET_STATUS_PENDING) {
    if (Sys_OnMainThread()) net->pump();
    return true;
  }
  if (net->getStatus() == QV_NET_STATUS_STARTED) {
    *holder = net->getLocalCommonAddr();
    return true;
  }
  return false;
}

bool vlSerializeCommonAddrForNetAdr(const NetAddress* address, uint8_t* buffer, int32_t capacity,
                                    const qvSecurityID* id) {
  // Accepts exactly the serialised size or more: with 37 bytes, a capacity of 36 is refused and 37
  // passes.
  if (!address || !buffer || capacity <= static_cast<int32_t>(QV_COMMON_ADDR_SERIALIZED_SIZE) - 1) return false;
  qvReference<qvCommonAddr> common;
  if (address->handleIndex == VL_ADDR_HANDLE_SLOTS) {
    // Called without the lock, since it may sleep until the network has started.
    common = vlGetLocalCommonAddr();
  } else {
    NetLock lock;
    qvReference<qvAddrHandle> handle = vlGetAddrHandleForNetAdr(address);
    qvAddressMap* map = vlGetAddressMap();
    if (handle.isNull() || !map) return false;
    qvSecurityID fallback;
    // A copy goes to the map, so the caller's id stays as it was; without one, a
    // default-constructed id is used.
    qvSecurityID wanted = id ? *id : fallback;
    if (!map->addrToCommonAddr(handle, &common, &wanted)) return false;
  }
  return common.isValid() && common->serialize(buffer, static_cast<uint32_t>(capacity));
}

bool vlSerializeCommonAddrForNetAdr(const NetAddress* address, uint8_t* buffer, int32_t capacity, int32_t extra) {
  return vlSerializeCommonAddrForNetAdr(address, buffer, capacity, static_cast<const qvSecurityID*>(nullptr));
}

bool vlRegisterSecIDAndKey(const qvSecurityID& id, const qvSecurityKey& key) {
  NetLock lock;
  qvSecurityKeyMap* keys = vlGetSecurityKeyMap();
  if (!keys || !keys->registerKey(id, key)) return false;
  uint64_t word = 0;
  // Packs the id for the log with its first byte highest: bytes 01 02 give 0x0102.
  for (uint32_t i = 0; i < QV_SECURITY_ID_SIZE; ++i) word = (word << 8) | id.getBytes()[i];
  Com_PrintToChannel(VL_LOG_CHANNEL, "vlRegisterSecIDAndKey\tregistered = true -> m_secID: %llx",
                     static_cast<unsigned long long>(word));
  return true;
}

void vlInitSecIDAndKey(qvSecurityID* id, qvSecurityKey* key) {
  NetLock lock;
  // Without a key map, id and key are left as the caller passed them.
  if (qvSecurityKeyMap* keys = vlGetSecurityKeyMap()) keys->initKey(id, key);
}

// Ends a session's connections: every slot whose peer uses the id is unregistered first, then the
// key itself. One hold covers both, so no handle can register under the id between the two steps.
void vlUnregisterSecID(const qvSecurityID& id) {
  NetLock lock;
  uint64_t word = 0;
  for (uint32_t i = 0; i < QV_SECURITY_ID_SIZE; ++i) word = (word << 8) | id.getBytes()[i];
  Com_PrintToChannel(VL_LOG_CHANNEL_NOTABLE, "Unregistering security ID %llx and all associated addresses\n",
                     static_cast<unsigned long long>(word));
  for (int32_t i = 0; i < VL_ADDR_HANDLE_SLOTS; ++i) {
    qvReference<qvAddrHandle> handle = vlGetAddrHandleByIndex(i);
    if (handle.isValid() && handle->getEndpoint().getSecurityID() == id) vlUnregisterAddrHandle(i);
  }
  if (qvSecurityKeyMap* keys = vlGetSecurityKeyMap()) keys->unregisterKey(id);
}

bool vlInAddrToIPv4(const uint8_t* address, uint32_t* out) {
  // The four bytes keep their order in memory; nothing is swapped to the host's order.
  std::memcpy(out, address, 4);
  return true;
}
