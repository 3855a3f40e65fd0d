#pragma once
// Reliable out-of-band messages: per destination a queue of up to 32 messages with 8-bit
// sequences, resent together in one "RM" packet every 300 ms until an "RA" acknowledges
// them; a destination is given up 30 s after its last queued message or on a send error.
#include <cstdint>

#include "net/net_address.h"

struct NetMsg;

constexpr int32_t RMSG_MAX_DESTINATIONS = 36;
constexpr int32_t RMSG_MAX_PENDING = 32;
constexpr int32_t RMSG_DATA_BYTES = 8192;
constexpr int32_t RMSG_MAX_DATA_USED = 8191;
constexpr int32_t RMSG_STATUS_RECORDS = 50;
constexpr int32_t RMSG_PACKET_SIZE = 1247;
constexpr int32_t RMSG_RESEND_MS = 300;
constexpr int32_t RMSG_TIMEOUT_MS = 30000;

enum RmsgStatus : int32_t {
  RMSG_STATUS_FREE = 0,
  RMSG_STATUS_PENDING = 1,
  RMSG_STATUS_ACKED = 2,
  RMSG_STATUS_DROPPED = 3,
};

// Called for every message of a received "RM" packet; the results are ORed together.
using RmsgHandler = bool (*)(int32_t localId, const NetAddress* from, const char* line, NetMsg* body,
                             void* userValue);

void RMSG_Init();
// statusIndex (optional) receives a 1-based status record index, 0 when none was taken.
void RMSG_Queue(const NetAddress* to, const uint8_t* bytes, int32_t length, int32_t localId, int32_t* statusIndex);
void RMSG_QueueMsg(const NetAddress* to, const NetMsg* msg, int32_t localId);
void RMSG_QueueMsgWithStatus(const NetAddress* to, const NetMsg* msg, int32_t* statusIndex, int32_t localId);
void RMSG_ResendPending();
// msg is read from its current position, just after the command text.
bool RMSG_ReceivePacket(int32_t localId, const char* command, const NetAddress* from, NetMsg* msg, void* userValue,
                        RmsgHandler handler, bool* handled);
bool RMSG_ReceiveAck(const NetAddress* from, const char* command, NetMsg* msg);
void RMSG_HandleAck(const NetAddress* from, int32_t sequence);
void RMSG_SendAck(int32_t localId, const NetAddress* to, int32_t sequence);
void RMSG_DropAllForAddress(const NetAddress* address);
int32_t RMSG_GetStatus(int32_t statusIndex);
void RMSG_ReleaseStatus(int32_t* statusIndex);

// The clock of the resend pump (Sys_Milliseconds unless replaced; null restores it).
void RMSG_SetClock(int32_t (*clock)());
// Pending messages and bytes of the destination of an address (0 when it has none).
int32_t RMSG_GetPendingCount(const NetAddress* address);
int32_t RMSG_GetPendingBytes(const NetAddress* address);
