#pragma once
// The client of the back end's authentication service: one request over TCP for a title id,
// answered with the ticket record that the lobby connection logs in with.
//
// Request: UInt32 marker 'QVAU' (0x55415651), UInt32 title id (both little-endian).
// Reply: UInt32 result (0 granted), then on success the 168-byte ticket record below.
#include <cstdint>

#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvStreamSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvAuthInfo.h"
#include "online/qvNet/qvInAddr.h"

constexpr uint32_t QV_AUTH_REQUEST_MARKER = 0x55415651u;
// The word that a granted ticket record starts with.
constexpr uint32_t QV_AUTH_TICKET_MARKER = 0x4B544C51u;
// A request not answered in full within this many seconds of its start fails, so that a
// service that accepts and then says nothing cannot hold the log-on for ever.
constexpr float QV_AUTH_REQUEST_TIMEOUT_SECONDS = 10.0f;

struct qvAuthTicketRecord {
  uint32_t marker;  // QV_AUTH_TICKET_MARKER once granted
  uint32_t identifier;
  uint64_t userId;
  uint8_t sessionKey[24];
  uint8_t ticket[QV_AUTH_TICKET_SIZE];
};
static_assert(sizeof(qvAuthTicketRecord) == 168, "ticket record layout");

enum qvAuthState : int32_t {
  QV_AUTH_IDLE = 0,
  QV_AUTH_CONNECTING = 1,
  QV_AUTH_WAITING = 2,
  QV_AUTH_GRANTED = 3,
  QV_AUTH_FAILED = 4,
};

class qvAuthService {
 public:
  qvAuthService(uint32_t titleId, const qvAddr& server);
  ~qvAuthService();
  qvAuthService(const qvAuthService&) = delete;
  qvAuthService& operator=(const qvAuthService&) = delete;

  // One step of the request (the first call starts it); true while it is in flight. A
  // request still in flight after QV_AUTH_REQUEST_TIMEOUT_SECONDS fails.
  bool pump();
  int32_t getState() const { return m_state; }
  // The record as received (marker 0 until granted).
  const qvAuthTicketRecord& getTicketRecord() const { return m_record; }
  // The lobby login built from the ticket record.
  const qvAuthInfo* getAuthInfo() const { return &m_info; }
  uint32_t getResult() const { return m_result; }

  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); }
  static void operator delete(void* p) noexcept { qvMemory::deallocate(p); }

 private:
  void fail();

  uint32_t m_titleId;
  qvAddr m_server;
  qvReference<qvStreamSocket> m_socket;
  qvStopwatch m_requestTimer;
  int32_t m_state;
  uint8_t m_reply[4 + sizeof(qvAuthTicketRecord)];
  uint32_t m_received;
  uint32_t m_result;
  qvAuthTicketRecord m_record;
  qvAuthInfo m_info;
};
