/*
 * Puts reliable chunks back in order and prepares the selective acknowledgement for them. add
 * stores a chunk in its slot and rebuilds the pending SACK, getDataToSend hands that SACK to a
 * packet, and getNextToRead releases chunks strictly in sequence. Three positions tie these
 * together: the last number read, the highest without a gap before it, and the highest stored.
 */
#include "online/qvConnection/qvWindow/qvReliableReceiveWindow.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvWindow/qvReliableReceiveWindow"

namespace {
constexpr const char* kChannel = "qvConnection/windows";
}

qvReliableReceiveWindow::qvReliableReceiveWindow()
    : m_highest(-1), m_cumulative(-1), m_lastRead(-1), m_windowSize(QV_WINDOW_CREDIT), m_bytesHeld(0) {}

bool qvReliableReceiveWindow::add(qvDataChunk* chunk) {
  if (!chunk) {
    return false;
  }
  qvSequenceNumber s(m_highest, chunk->getSequenceNumber(), 16);
  int64_t size = chunk->getSerializedSize();
  bool accepted = true;
  // Credit is checked only from the highest number on. A chunk that fills a gap is let in even
  // without credit, because reading cannot get past the gap without it.
  if (s >= m_highest && m_bytesHeld + size > m_windowSize) {
    QV_LOG_INFO(kChannel, "Not enough recv window credit.");
    accepted = false;
  } else if (s > m_lastRead + static_cast<int32_t>(QV_WINDOW_SLOTS)) {
    QV_LOG_INFO(kChannel, "Window overflow (a) - info only");
    accepted = false;
  } else if (s > m_lastRead) {
    qvReference<qvDataChunk>& slot = slotOf(s);
    if (!slot) {
      slot = chunk;
      m_bytesHeld += size;
      if (s > m_highest) {
        m_highest = s;
      }
    } else if (slot->getSequenceNumber() != chunk->getSequenceNumber()) {
      QV_LOG_ERROR(kChannel, "Window overflow (b) - error");
      accepted = false;
    }
    // else a duplicate: the stored one stays
  }
  // else already delivered: accepted and dropped
  updateSAck();
  return accepted;
}

void qvReliableReceiveWindow::updateSAck() {
  // Slots already read are empty, so the search must begin after m_lastRead.
  qvSequenceNumber s = m_cumulative > m_lastRead ? m_cumulative + 1 : m_lastRead + 1;
  for (; s <= m_highest && slotOf(s); s++) {
    m_cumulative = s;
  }
  if (m_cumulative.getValue() == -1) {
    return;  // nothing in order yet
  }
  qvReference<qvSAckChunk> sack(new qvSAckChunk(m_windowSize - m_bytesHeld, 0));
  if (!sack) {
    return;
  }
  bool open = false;
  int32_t start = 0;
  for (s = m_cumulative + 1; s <= m_highest; s++) {
    bool filled = slotOf(s).isValid();
    if (filled && !open) {
      open = true;
      // Offsets count from m_cumulative: with 5 in order and 7 and 8 stored, the block is 2 to 3.
      start = (s - m_cumulative).getValue();
    } else if (!filled && open) {
      open = false;
      sack->addGapBlock(start, (s - m_cumulative).getValue() - 1);
    }
  }
  if (open) {
    sack->addGapBlock(start, (m_highest - m_cumulative).getValue());
  }
  sack->setCumulativeSeq(static_cast<uint16_t>(m_cumulative.getValue()));
  m_pendingSAck = sack;
}

void qvReliableReceiveWindow::getDataToSend(qvPacket* packet) {
  if (!packet || !m_pendingSAck) {
    return;
  }
  if (packet->addChunk(m_pendingSAck.get())) {
    // A SACK that did not fit stays pending for the next packet.
    m_pendingSAck.release();
  } else {
    QV_LOG_INFO(kChannel, "SACK chunk didn't fit in packet");
  }
}

qvReference<qvDataChunk> qvReliableReceiveWindow::getNextToRead() {
  qvReference<qvDataChunk> out;
  qvSequenceNumber want = m_lastRead + 1;
  qvReference<qvDataChunk>& slot = slotOf(want);
  if (!slot) {
    return out;
  }
  qvSequenceNumber n(m_lastRead, slot->getSequenceNumber(), 16);
  if (n != want) {
    QV_LOG_INFO(kChannel, "unexpected seq number. (%d != %d)", want.getValue(), n.getValue());
    return out;
  }
  out = slot;
  // out already holds the chunk, so emptying the slot does not lose it.
  slot.release();
  m_lastRead = n;
  m_bytesHeld -= out->getSerializedSize();
  if (m_pendingSAck) {
    // A SACK still waiting is corrected to announce the room just freed.
    m_pendingSAck->setCredit(m_windowSize - m_bytesHeld);
  } else {
    QV_LOG_ERROR(kChannel, "No SACK available");
  }
  return out;
}
