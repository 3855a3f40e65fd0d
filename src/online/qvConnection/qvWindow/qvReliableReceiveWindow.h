#pragma once
// Receiving side of reliable delivery: stores DATA chunks by number, hands them out in
// order and keeps the SACK that reports what has arrived.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvPacket.h"
#include "online/qvConnection/qvPacket/qvSAckChunk.h"
#include "online/qvConnection/qvWindow/qvReliableSendWindow.h"

class qvReliableReceiveWindow {
 public:
  qvReliableReceiveWindow();
  qvReliableReceiveWindow(const qvReliableReceiveWindow&) = delete;
  qvReliableReceiveWindow& operator=(const qvReliableReceiveWindow&) = delete;

  // False when the chunk was refused (no credit, or too far ahead).
  bool add(qvDataChunk* chunk);
  void getDataToSend(qvPacket* packet);
  // The next chunk in order, or null.
  qvReference<qvDataChunk> getNextToRead();

  qvSAckChunk* getPendingSAck() const { return m_pendingSAck.get(); }
  int64_t getBytesHeld() const { return m_bytesHeld; }

 private:
  qvReference<qvDataChunk>& slotOf(const qvSequenceNumber& s) {
    return m_slots[static_cast<uint32_t>(s.getValue()) & 127u];
  }
  void updateSAck();

  qvSequenceNumber m_highest;
  qvSequenceNumber m_cumulative;
  qvSequenceNumber m_lastRead;
  qvReference<qvDataChunk> m_slots[QV_WINDOW_SLOTS];
  int64_t m_windowSize;
  int64_t m_bytesHeld;
  qvReference<qvSAckChunk> m_pendingSAck;
};
