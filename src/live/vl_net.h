#pragma once
// What network messaging needs of the online integration's net glue: sends and receives
// through the online socket router, and the address handles of secure peer connections.
#include <cstdint>

#include "net/net_address.h"

// Number of slots of the address-handle table; a handle index equal to it names no handle.
int32_t vlGetAddrHandleSlotCount();
// Sends at most 1262 bytes to the address handle of a kind-4 address; negative on failure.
int32_t vlSendPacket(int32_t length, const uint8_t* bytes, const NetAddress* to);
// One datagram from the router into buffer (kind 4, ip, port, handle index filled in);
// the payload length, or negative: -9 when the router is not ready, others when empty.
int32_t vlReceivePacket(NetAddress* from, uint8_t* buffer, int32_t capacity);
// Whether the address has an online address handle.
bool vlHasAddrHandleForNetAdr(const NetAddress* address);
// 0 connecting, 1 connected (also for an address without handle), 2 lost.
int32_t vlGetConnectionStatusForNetAdr(const NetAddress* address);
// The 37-byte serialised common address of the address's peer.
bool vlSerializeCommonAddrForNetAdr(const NetAddress* address, uint8_t* buffer, int32_t capacity, int32_t extra);
