#pragma once
// The net channel: sequenced, unreliable in-band traffic with one peer. Payloads of 1247
// bytes or more go out in fragments that the receiver reassembles.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

constexpr int32_t NETCHAN_PACKET_SIZE = 1262;
constexpr int32_t NETCHAN_MAX_UNFRAGMENTED = 1246;
constexpr int32_t NETCHAN_FRAGMENT_SIZE = 1247;
constexpr int32_t NETCHAN_MAX_PAYLOAD = 131072;
constexpr uint32_t NETCHAN_FRAGMENT_BIT = 0x80000000u;

struct NetChannel {
  int32_t outgoingSequence;
  int32_t source;
  int32_t dropped;
  int32_t incomingSequence;
  NetAddress remoteAddress;
  int32_t fragmentSequence;
  int32_t fragmentLength;
  uint8_t* fragmentBuffer;
  int32_t fragmentBufferSize;
  int32_t unsentFragments;
  int32_t unsentFragmentStart;
  int32_t unsentLength;
  uint8_t* unsentBuffer;
  int32_t unsentBufferSize;
};

void Netchan_Init(int32_t source, NetChannel* channel, const NetAddress* address, uint8_t* sendBuffer,
                  int32_t sendBufferSize, uint8_t* reassemblyBuffer, int32_t reassemblyBufferSize);
void Netchan_SetBuffers(NetChannel* channel, uint8_t* sendBuffer, int32_t sendBufferSize, uint8_t* reassemblyBuffer,
                        int32_t reassemblyBufferSize);
bool Netchan_Transmit(NetChannel* channel, int32_t length, const uint8_t* payload);
bool Netchan_SendFragment(NetChannel* channel);
// True when msg now holds a complete new packet, read position just past the sequence.
bool Netchan_ReceivePacket(NetChannel* channel, NetMsg* msg);
