#pragma once
// Test peers for network messaging over the system's UDP stack on 127.0.0.1.
//
// NetUdpTransport stands in for the online secure transport: one socket on 127.0.0.1, a
// kind-4 address names its peer by IP and port, and every sender gets an address-handle
// index (its row in a small table) on first sight, as the online glue registers handles.
// NetUdpPeer is a plain socket that plays the remote side.
#include <cstdint>

#include "net/net_address.h"
#include "platform/socket.h"

// Installs the stand-in (opening its socket) as the online transport; false on failure.
bool NetUdpTransport_Install();
// Restores the net glue and closes the socket.
void NetUdpTransport_Remove();
// The stand-in's own address (kind 4 with a handle), so a channel can send to itself.
NetAddress NetUdpTransport_SelfAddress();
uint16_t NetUdpTransport_Port();
// A kind-4 address with a handle for 127.0.0.1:port.
NetAddress NetUdpTransport_AddressFor(uint16_t port, int32_t localId);
// What vlGetConnectionStatusForNetAdr answers (default 1, connected).
void NetUdpTransport_SetConnectionStatus(int32_t status);
// Sends fail (as a lost route would) while set.
void NetUdpTransport_SetSendFailure(bool fail);
// Datagrams the stand-in sent since installation.
int32_t NetUdpTransport_SentCount();

struct NetUdpPeer {
  PlatSocket socket;
  uint16_t port;
};
bool NetUdpPeer_Open(NetUdpPeer* peer);
void NetUdpPeer_Close(NetUdpPeer* peer);
bool NetUdpPeer_SendTo(const NetUdpPeer* peer, uint16_t port, const void* bytes, int32_t length);
// Waits up to timeoutMs for one datagram; its length, or -1 when none came.
int32_t NetUdpPeer_Receive(const NetUdpPeer* peer, uint8_t* buffer, int32_t capacity, uint32_t timeoutMs,
                           uint16_t* fromPort);
// Waits until a datagram is readable on the socket.
bool NetUdp_WaitReadable(PlatSocket socket, uint32_t timeoutMs);
// Waits until a datagram is readable on the stand-in's socket.
bool NetUdpTransport_WaitReadable(uint32_t timeoutMs);
