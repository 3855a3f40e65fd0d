#pragma once
// Sending side of reliable delivery: up to 128 unacknowledged DATA chunks, resent on a
// retransmission time-out or after three SACKs reported them missing, under a congestion
// window counted in bytes.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvPacket.h"
#include "online/qvConnection/qvPacket/qvSAckChunk.h"
#include "online/qvCore/qvContainers/qvSequenceNumber.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"

constexpr uint32_t QV_WINDOW_SLOTS = 128;
constexpr int64_t QV_WINDOW_SEGMENT = 1288;
constexpr int64_t QV_WINDOW_CREDIT = 15000;

class qvReliableSendWindow {
 public:
  qvReliableSendWindow();
  qvReliableSendWindow(const qvReliableSendWindow&) = delete;
  qvReliableSendWindow& operator=(const qvReliableSendWindow&) = delete;

  // False when 128 messages are still unacknowledged.
  bool add(qvDataChunk* chunk);
  void getDataToSend(qvPacket* packet);
  // False for an acknowledgement that cannot be right (the connection then shuts down).
  bool handleAck(const qvSAckChunk* sack, float* rttSample);
  bool allAcked() const;
  void setRTO(float seconds) { m_rto = seconds; }

  float getRTO() const { return m_rto; }
  int64_t getCwnd() const { return m_cwnd; }
  int64_t getSsthresh() const { return m_ssthresh; }
  int64_t getBytesInFlight() const { return m_bytesInFlight; }
  int64_t getPeerCredit() const { return m_peerCredit; }
  // Lets a test start from a given congestion state.
  void setCongestionForTest(int64_t cwnd, int64_t ssthresh) {
    m_cwnd = cwnd;
    m_ssthresh = ssthresh;
  }

 private:
  struct SendSlot {
    qvReference<qvDataChunk> chunk;
    qvStopwatch stopwatch;
    uint8_t sendCount;
    uint8_t missCount;
    bool gapAcked;
    // Found lost by a loss scan: its bytes left bytes in flight, and it is due for a resend.
    bool lost;
  };

  SendSlot& slotOf(const qvSequenceNumber& s) { return m_slots[static_cast<uint32_t>(s.getValue()) & 127u]; }
  void countSend(SendSlot& slot, int64_t size);
  void congestionEvent(int32_t kind);
  void onAcked(int64_t bytes);

  qvSequenceNumber m_lastAcked;
  qvSequenceNumber m_next;
  float m_rto;
  uint8_t m_fastRetransmitThreshold;
  SendSlot m_slots[QV_WINDOW_SLOTS];
  int64_t m_peerCredit;
  int64_t m_bytesInFlight;
  int64_t m_partialBytesAcked;
  int64_t m_ssthresh;
  int64_t m_cwnd;
  qvStopwatch m_lastSend;
};
