/*
 * Keeps all that one association needs between calls: its state, two tags, a queue of control
 * chunks, separate windows for reliable and unreliable messages, and one stopwatch per deadline.
 * The public calls fill these members or read from them, and the private handle methods answer the
 * peer through the private send methods, which only queue. The methods take no lock of their own,
 * so calls on one connection must not overlap.
 */
#pragma once
// A connection to one peer carried in the payload of the socket router's datagrams: an
// association with a four-step handshake (INIT, INIT-ACK with a signed cookie,
// COOKIE-ECHO, COOKIE-ACK), selective acknowledgement, heartbeats and a three-step
// shutdown. It does no I/O itself: the connection store hands it each received datagram
// and asks it for the next one to send, and every timer is checked in those two calls.
#include <cstdint>

#include "online/qvConnection/qvConnection.h"
#include "online/qvConnection/qvPacket/qvChunk.h"
#include "online/qvConnection/qvPacket/qvPacket.h"
#include "online/qvConnection/qvWindow/qvReliableReceiveWindow.h"
#include "online/qvConnection/qvWindow/qvReliableSendWindow.h"
#include "online/qvConnection/qvWindow/qvUnreliableWindow.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"

class qvAddressMap;

// The numeric order matters: getDataToSend treats ESTABLISHED to SHUTDOWN_RECEIVED as one range,
// so a new state must not be placed carelessly between them.
enum qvUnicastConnectionState : int32_t {
  QV_UC_CLOSED = 0,
  QV_UC_COOKIE_WAIT = 1,
  QV_UC_COOKIE_ECHOED = 2,
  QV_UC_ESTABLISHED = 3,
  QV_UC_SHUTDOWN_PENDING = 4,
  QV_UC_SHUTDOWN_SENT = 5,
  QV_UC_SHUTDOWN_RECEIVED = 6,
  QV_UC_SHUTDOWN_ACK_SENT = 7,
};

struct ConnectionStats {
  uint32_t m_bytesSent = 0;
  uint32_t m_bytesReceived = 0;
  uint32_t m_averageSentSize = 0;
  uint32_t m_averageReceivedSize = 0;
  uint32_t m_largestSent = 0;
  // Starts at the largest value so that the first datagram replaces it.
  uint32_t m_smallestSent = 0xFFFFFFFFu;
  uint32_t m_largestReceived = 0;
  uint32_t m_smallestReceived = 0xFFFFFFFFu;
  uint32_t m_packetsSent = 0;
  uint32_t m_packetsReceived = 0;
  float m_largestRTT = 0.0f;
  float m_smallestRTT = 0.0f;
  float m_lastRTT = 0.0f;
};

class qvUnicastConnection : public qvConnection {
 public:
  explicit qvUnicastConnection(qvAddressMap* addressMap);
  ~qvUnicastConnection() override;

  bool receive(const uint8_t* data, uint32_t length) override;
  bool send(qvMessage* message, bool reliable) override;
  bool getMessage(qvReference<qvMessage>* message) override;
  int32_t getStatus() override;
  bool connect() override;
  void disconnect() override;
  void close() override;
  uint32_t getDataToSend(uint8_t* buffer, uint32_t length) override;

  int32_t getState() const { return m_state; }
  uint32_t getLocalTag() const { return m_localTag; }
  uint32_t getPeerTag() const { return m_peerTag; }
  float getSmoothedRTT() const { return m_smoothedRTT; }
  float getRTTVariation() const { return m_rttVariation; }
  const ConnectionStats& getStats() const { return m_stats; }
  const qvReliableSendWindow* getReliableSendWindow() const { return m_reliableSendWindow; }

 private:
  struct ControlEntry {
    qvReference<qvChunk> chunk;
    // True forces a datagram of its own, under a packet tag that may differ from m_peerTag.
    bool sendAlone = false;
  };

  void reset();
  bool queueControl(qvChunk* chunk, bool sendAlone);
  qvReference<qvChunk> popControl();
  bool allReliableAcked() const;
  bool sendInit();
  bool sendInitAck(const qvInitChunk* init);
  bool sendCookieEcho(qvInitAckChunk* initAck);
  bool sendCookieAck();
  bool sendShutdown();
  void repeatShutdown();
  bool sendShutdownAck();
  bool sendShutdownComplete();
  bool takePeerCommonAddr();

  bool handleInit(const qvInitChunk* chunk);
  bool handleInitAck(qvInitAckChunk* chunk, uint32_t packetTag);
  bool handleCookieEcho(qvChunk* chunk);
  bool handleCookieAck(uint32_t packetTag);
  bool handleData(qvDataChunk* chunk);
  bool handleSAck(const qvSAckChunk* chunk);
  bool handleHeartbeat();
  bool handleHeartbeatAck();
  bool handleShutdown();
  bool handleShutdownAck();
  bool handleShutdownComplete();
  void updateRTT(float sample);

  ConnectionStats m_stats;
  // Owned; null until the first reliable message is sent, and deleted by reset() and the
  // destructor.
  qvReliableSendWindow* m_reliableSendWindow;
  qvReliableReceiveWindow* m_reliableReceiveWindow;
  qvUnreliableSendWindow m_unreliableSendWindow;
  qvUnreliableReceiveWindow m_unreliableReceiveWindow;
  qvArray<ControlEntry> m_controlQueue;
  qvStopwatch m_lastSend;
  qvStopwatch m_lastReceive;
  qvStopwatch m_initTimer;
  qvStopwatch m_cookieEchoTimer;
  qvStopwatch m_shutdownTimer;
  // Limits the whole shutdown, however many packets are still exchanged, whereas m_shutdownTimer
  // spaces the single resends.
  qvStopwatch m_shutdownGuard;
  int32_t m_state;
  // Drawn by this end. Incoming packets must carry it before their data, acknowledgement or
  // shutdown chunks are handled.
  uint32_t m_localTag;
  // Chosen by the peer and written on outgoing packets, except on an INIT-ACK.
  uint32_t m_peerTag;
  uint8_t m_initSends;
  uint8_t m_cookieEchoSends;
  uint8_t m_shutdownSends;
  qvReference<qvInitAckChunk> m_initAck;
  // While this and m_rttVariation are both 0, the next positive sample starts the estimate.
  float m_smoothedRTT;
  float m_rttVariation;
  qvAddressMap* m_addressMap;
};
