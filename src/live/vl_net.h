#pragma once
// The net glue between the engine's network layer and the online library's secure datagram
// router: the address-handle table that online-peer addresses index, packet sends and
// receives through the router, connection watching, session security keys, and the start and
// pump of the online network layer.
#include <cstdint>

#include "net/net_address.h"
#include "online/qvCore/qvReference.h"
#include "online/qvNet/qvSecurityID.h"

class qvAddrHandle;
class qvAddressMap;
class qvCommonAddr;
class qvQoSProbe;
class qvSecurityKeyMap;
class qvSocketRouter;
struct qvNetStartParams;

// Slots of the address-handle table; the index equal to it names no handle (this machine).
constexpr int32_t VL_ADDR_HANDLE_SLOTS = 154;
// Largest game packet (its trailer included) that one router datagram carries.
constexpr int32_t VL_MAX_PACKET_BYTES = 1262;
// Priorities: a registered handle starts at least at the first, a member kept alive gets the second.
constexpr uint32_t VL_ADDR_PRIORITY_REGISTERED = 6600;
constexpr uint32_t VL_ADDR_PRIORITY_KEEP_ALIVE = 7200;

// Log channels of the online integration: progress, and failures and notable events.
constexpr int32_t VL_LOG_CHANNEL = 32784;
constexpr int32_t VL_LOG_CHANNEL_NOTABLE = 32793;

// Results of vlSendPacket and vlReceivePacket.
constexpr int32_t VL_SEND_TOO_LARGE = -6;
constexpr int32_t VL_SEND_NO_HANDLE = -7;
constexpr int32_t VL_RECEIVE_NOT_READY = -9;
constexpr int32_t VL_SEND_NOT_CONNECTED = -10;

// Address-handle status of an index: 0 connecting, 1 connected, 2 lost.
enum vlAddrHandleStatus : int32_t {
  VL_ADDR_CONNECTING = 0,
  VL_ADDR_CONNECTED = 1,
  VL_ADDR_LOST = 2,
};

// The network layer as the glue drives it.
enum vlNetworkModeValue : int32_t {
  VL_NETWORK_FAILED = 0,
  VL_NETWORK_NEVER_STARTED = 2,
  VL_NETWORK_STARTING_LOCAL = 3,
  VL_NETWORK_RUNNING_LOCAL = 4,
  VL_NETWORK_STARTING_DISCOVERY = 5,
  VL_NETWORK_RUNNING_DISCOVERY = 6,
};

int32_t vlGetAddrHandleCount();
// The same count, under the name the net layer uses.
int32_t vlGetAddrHandleSlotCount();

// Finds or makes the slot of a handle; false only for a null handle.
bool vlRegisterAddrHandle(const qvReference<qvAddrHandle>& handle, int32_t* index, bool* isNew);
void vlUnregisterAddrHandle(int32_t index);
void vlUnregisterAllAddrHandles();
// Unregisters the first slot holding the handle (callers hold the table's lock).
void vlHandleLostConnection(const qvReference<qvAddrHandle>& handle);
bool vlCloseConnection(const NetAddress* address);
qvReference<qvAddrHandle> vlGetAddrHandleByIndex(int32_t index);
qvReference<qvAddrHandle> vlGetAddrHandleForNetAdr(const NetAddress* address);
int32_t vlGetAddrHandleStatus(int32_t index);
int32_t vlGetConnectionStatusForNetAdr(const NetAddress* address);
// Whether the address has an online address handle.
bool vlHasAddrHandleForNetAdr(const NetAddress* address);
bool vlGetAddrHandleText(int32_t index, char* buffer, uint32_t size);
// Priority and time-out of a slot (0 for a free or invalid one).
uint32_t vlGetAddrHandlePriority(int32_t index);
int32_t vlGetAddrHandleTimeoutTime(int32_t index);
void vlDecayAddrHandlePriorities();
void vlKeepAddrHandleAlive(const NetAddress* address);
void vlClearAddrHandlePriority(const NetAddress* address);
void vlCheckConnections();
// Replaces a lost handle by a live one of the same peer; router null: the network layer's.
void vlSanityCheckAddressHandle(int32_t index, qvSocketRouter* router);

// Sends at most 1262 bytes to the address handle of a kind-4 address: the router's result,
// 0 while still connecting (dropped), or a negative failure.
int32_t vlSendPacket(int32_t length, const uint8_t* bytes, const NetAddress* to);
// One datagram from the router into buffer (kind 4, ip, port, handle index filled in):
// the packet length, 0 or the router's result when nothing came, -9 when the router is
// not ready.
int32_t vlReceivePacket(NetAddress* from, uint8_t* buffer, int32_t capacity);
// The 37-byte serialised common address of the address's peer (this machine's for the
// no-handle index). The security id is optional.
bool vlSerializeCommonAddrForNetAdr(const NetAddress* address, uint8_t* buffer, int32_t capacity,
                                    const qvSecurityID* id);
bool vlSerializeCommonAddrForNetAdr(const NetAddress* address, uint8_t* buffer, int32_t capacity, int32_t extra);

bool vlRegisterSecIDAndKey(const qvSecurityID& id, const qvSecurityKey& key);
void vlInitSecIDAndKey(qvSecurityID* id, qvSecurityKey* key);
void vlUnregisterSecID(const qvSecurityID& id);

// Starts or restarts the network layer (main thread, once per frame).
void vlUpdateNetworkStart(bool wantDiscovery);
void vlNetPump();
bool vlIsNetworkStarted();
int32_t vlGetNetworkMode();
qvSocketRouter* vlGetSocketRouter();
qvAddressMap* vlGetAddressMap();
qvSecurityKeyMap* vlGetSecurityKeyMap();
qvQoSProbe* vlGetQoSProbe();
// Blocks (pumping the layer on the main thread) while the layer is starting.
qvReference<qvCommonAddr> vlGetLocalCommonAddr();
// One non-blocking round of the same; true while starting or once stored.
bool vlGetLocalCommonAddrAsync(qvReference<qvCommonAddr>* holder);
bool vlInAddrToIPv4(const uint8_t* address, uint32_t* out);

// Tests: the network layer starts with these parameters changed after the glue set them.
using vlStartParamsHook = void (*)(qvNetStartParams* params);
void vlSetStartParamsHookForTest(vlStartParamsHook hook);
// Tests: the network layer stopped, the table emptied and the mode back to never started.
void vlResetNetworkForTest();
