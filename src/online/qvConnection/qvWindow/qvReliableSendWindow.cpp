/*
 * Keeps chunks in a ring of 128 slots, indexed by the low seven bits of their number, until the
 * peer acknowledges them. add() numbers a chunk and parks it; getDataToSend() first scans for
 * losses and adjusts the congestion window, then fills the packet with resends and new chunks.
 * handleAck() frees slots, recounts the bytes in flight and counts reported gaps, which a later
 * getDataToSend() turns into fast retransmits. The numbers from m_lastAcked + 1 up to, but not
 * including, m_next are outstanding, and both bounds only move forward.
 */
#include "online/qvConnection/qvWindow/qvReliableSendWindow.h"

#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvConnection/qvWindow/qvReliableSendWindow"

namespace {
constexpr const char* kChannel = "qvConnection/windows";
// Caps only the doubling after a time-out: 0.3 s grows to 0.6, 1.2 and then 2.0 instead of 2.4.
// setRTO() stores its value without this cap.
constexpr float kMaxRTO = 2.0f;
constexpr float kIdleSeconds = 1.0f;
}  // namespace

qvReliableSendWindow::qvReliableSendWindow()
    : m_lastAcked(-1),
      m_next(0),
      m_rto(0.3f),
      m_fastRetransmitThreshold(3),
      m_peerCredit(QV_WINDOW_CREDIT),
      m_bytesInFlight(0),
      m_partialBytesAcked(0),
      m_ssthresh(QV_WINDOW_CREDIT),
      m_cwnd(2 * QV_WINDOW_SEGMENT) {
  for (SendSlot& slot : m_slots) {
    slot.sendCount = 0;
    slot.missCount = 0;
    slot.gapAcked = false;
    slot.lost = false;
  }
  m_lastSend.start();
}

bool qvReliableSendWindow::add(qvDataChunk* chunk) {
  if (!chunk) {
    return false;
  }
  SendSlot& slot = slotOf(m_next);
  // With 128 chunks outstanding, m_next falls on the slot of the oldest one: number 130 maps to
  // slot 2, still held by chunk 2. m_next stays put on refusal, so no number is skipped.
  if (slot.chunk) {
    QV_LOG_WARN(kChannel, "reliable message window is full.");
    return false;
  }
  chunk->setSequenceNumber(static_cast<uint16_t>(m_next.getValue()));
  slot.chunk = chunk;
  slot.stopwatch.reset();
  slot.sendCount = 0;
  slot.missCount = 0;
  slot.gapAcked = false;
  slot.lost = false;
  m_next++;
  return true;
}

// Books one transmission, first or repeated. Call it only after addChunk() succeeded, or bytes
// that no packet carries would count as in flight.
void qvReliableSendWindow::countSend(SendSlot& slot, int64_t size) {
  ++slot.sendCount;
  slot.stopwatch.start();
  slot.lost = false;
  m_bytesInFlight += size;
}

void qvReliableSendWindow::getDataToSend(qvPacket* packet) {
  if (!packet) {
    return;
  }
  bool fastLoss = false;
  bool timeoutLoss = false;
  // The loss scan runs before any sending, so that several losses found together cut the window
  // once per kind and the sends below work with the reduced window and byte count.
  for (qvSequenceNumber s = m_lastAcked + 1; s < m_next; s++) {
    SendSlot& slot = slotOf(s);
    if (!slot.chunk) {
      continue;
    }
    qvSequenceNumber n(m_lastAcked, slot.chunk->getSequenceNumber(), 16);
    if (n != s) {
      QV_LOG_ERROR(kChannel, "Window error");
      continue;
    }
    // First sends go out in number order, so nothing after an unsent chunk has been sent either.
    if (slot.sendCount == 0) {
      break;
    }
    if (slot.lost) {
      continue;  // already out of bytes in flight, and already counted as a loss
    }
    int64_t size = slot.chunk->getSerializedSize();
    if (slot.missCount >= m_fastRetransmitThreshold) {
      fastLoss = true;
    } else if (slot.stopwatch.getElapsedTimeInSeconds() > m_rto) {
      timeoutLoss = true;
    } else {
      continue;
    }
    slot.lost = true;
    // An idle spell zeroes bytes in flight under chunks still out.
    m_bytesInFlight = m_bytesInFlight > size ? m_bytesInFlight - size : 0;
  }
  // Both kinds can apply in one call: a window of 20000 drops to 10000 for the fast loss, then to
  // 1288 with a threshold of 5000 for the time-out.
  if (fastLoss) {
    congestionEvent(0);
  }
  if (timeoutLoss) {
    congestionEvent(1);
    m_rto *= 2.0f;
    if (m_rto > kMaxRTO) {
      m_rto = kMaxRTO;
    }
  }

  bool added = false;
  for (qvSequenceNumber s = m_lastAcked + 1; s < m_next; s++) {
    SendSlot& slot = slotOf(s);
    if (!slot.chunk) {
      continue;
    }
    int64_t size = slot.chunk->getSerializedSize();
    if (slot.sendCount == 0) {
      // The comparison is strict: with a credit of 15000 and 13800 bytes in flight, a chunk of
      // 1200 does not pass and falls to the rule below.
      if (m_peerCredit - m_bytesInFlight > size) {
        if (!packet->addChunk(slot.chunk.get())) {
          QV_LOG_INFO(kChannel, "packet full.");
          break;
        }
        countSend(slot, size);
        added = true;
        continue;
      }
      if (m_bytesInFlight < m_cwnd && size < QV_WINDOW_SEGMENT) {
        // At most one new chunk per packet beyond the peer's credit.
        if (packet->addChunk(slot.chunk.get())) {
          QV_LOG_INFO(kChannel, "sent 1 new packet %u (rule b)", slot.chunk->getSequenceNumber());
          countSend(slot, size);
          added = true;
        } else {
          QV_LOG_INFO(kChannel, "packet full.");
        }
      }
      // An unsent chunk that cannot go ends the pass, even if a later, smaller one would fit,
      // which keeps first sends in order.
      break;
    }
    // A fast retransmit does not wait for room in the congestion window, unlike the time-out
    // resend below.
    if (slot.missCount >= m_fastRetransmitThreshold) {
      if (!packet->addChunk(slot.chunk.get())) {
        QV_LOG_INFO(kChannel, "packet full.");
        break;
      }
      QV_LOG_INFO(kChannel, "sent retransmit (fast retransmit) %u", slot.chunk->getSequenceNumber());
      slot.missCount = 0;
      countSend(slot, size);
      added = true;
    } else if (slot.lost && m_bytesInFlight < m_cwnd) {
      // Due since the scan found it timed out; the doubled time-out is for its next send.
      if (!packet->addChunk(slot.chunk.get())) {
        QV_LOG_INFO(kChannel, "packet full.");
        break;
      }
      QV_LOG_INFO(kChannel, "sent retransmit (rto timeout) %u", slot.chunk->getSequenceNumber());
      slot.missCount = 0;
      countSend(slot, size);
      added = true;
    }
  }
  if (added) {
    m_lastSend.start();
  } else if (m_lastSend.getElapsedTimeInSeconds() > kIdleSeconds) {
    congestionEvent(2);
    m_lastSend.start();
  }
}

// Kind 0 is a fast-retransmit loss, 1 a time-out, anything else an idle spell. From a window of
// 2576 the first two set the threshold to its floor of 2576, since half is only 1288. The idle
// case leaves the threshold alone, and its floor of 5152 can raise a smaller window.
void qvReliableSendWindow::congestionEvent(int32_t kind) {
  switch (kind) {
    case 0:
      m_ssthresh = m_cwnd / 2 > 2 * QV_WINDOW_SEGMENT ? m_cwnd / 2 : 2 * QV_WINDOW_SEGMENT;
      m_cwnd = m_ssthresh;
      m_partialBytesAcked = 0;
      break;
    case 1:
      m_ssthresh = m_cwnd / 2 > 2 * QV_WINDOW_SEGMENT ? m_cwnd / 2 : 2 * QV_WINDOW_SEGMENT;
      m_cwnd = QV_WINDOW_SEGMENT;
      m_partialBytesAcked = 0;
      break;
    default:
      m_cwnd = m_cwnd / 2 > 4 * QV_WINDOW_SEGMENT ? m_cwnd / 2 : 4 * QV_WINDOW_SEGMENT;
      m_bytesInFlight = 0;
      m_partialBytesAcked = 0;
      break;
  }
}

void qvReliableSendWindow::onAcked(int64_t bytes) {
  if (m_bytesInFlight < m_cwnd) {
    return;  // the window grows only while it is fully used
  }
  // Up to the threshold, a call adds the acknowledged bytes but at most one segment: 3000 bytes
  // add 1288. Above it, a whole window's worth must be acknowledged for each added segment.
  if (m_cwnd <= m_ssthresh) {
    m_cwnd += bytes <= QV_WINDOW_SEGMENT ? bytes : QV_WINDOW_SEGMENT;
    return;
  }
  m_partialBytesAcked += bytes;
  if (m_partialBytesAcked >= m_cwnd) {
    m_cwnd += QV_WINDOW_SEGMENT;
    m_partialBytesAcked = m_partialBytesAcked > m_cwnd ? m_partialBytesAcked - m_cwnd : 0;
  }
}

bool qvReliableSendWindow::handleAck(const qvSAckChunk* sack, float* rttSample) {
  float ignoredSample = 0.0f;
  float* sample = rttSample ? rttSample : &ignoredSample;
  *sample = 0.0f;
  if (!sack) {
    return false;
  }
  qvSequenceNumber c(m_lastAcked, sack->getCumulativeSeq(), 16);
  if (c > m_next + (-1)) {
    QV_LOG_WARN(kChannel, "Acking unsent chunk.");
    return false;
  }
  if (c < m_lastAcked) {
    return true;  // stale
  }
  SendSlot& cumulative = slotOf(c);
  // A chunk sent more than once gives no sample, because the acknowledgement could belong to any
  // of its sends. The time is read here because the release loop below resets the stopwatch.
  if (cumulative.chunk && cumulative.sendCount == 1) {
    *sample = cumulative.stopwatch.getElapsedTimeInSeconds();
  }
  m_peerCredit = sack->getCredit();

  // Recounted from the slots rather than subtracted, which also corrects the count after an idle
  // spell zeroed it. Each send counts: a 500-byte chunk sent twice adds 1000, an unsent one adds
  // 0.
  m_bytesInFlight = 0;
  qvSequenceNumber s = c + 1;
  for (uint32_t i = 0; i < QV_WINDOW_SLOTS && s < m_next; ++i, s++) {
    SendSlot& slot = slotOf(s);
    if (!slot.chunk) {
      break;
    }
    if (slot.lost) {
      continue;  // out of flight until it is resent
    }
    m_bytesInFlight += static_cast<int64_t>(slot.chunk->getSerializedSize()) * slot.sendCount;
  }

  bool result = true;
  int64_t acked = 0;
  // An empty slot makes the result false and skips the gap blocks, but the remaining slots are
  // still freed and m_lastAcked still moves to c.
  for (s = m_lastAcked + 1; s <= c; s++) {
    SendSlot& slot = slotOf(s);
    if (!slot.chunk) {
      QV_LOG_WARN(kChannel, "Invalid ack.");
      result = false;
      continue;
    }
    acked += slot.chunk->getSerializedSize();
    slot.chunk.release();
    slot.stopwatch.reset();
  }

  // Numbers between blocks are the holes. With c = 10 and a block from 2 to 3, chunk 11 gets a
  // miss, 12 and 13 count as received, and e becomes 14. Chunks after the last block get no miss.
  qvSequenceNumber e = c + 1;
  for (uint32_t i = 0; result && i < sack->getGapBlockCount(); ++i) {
    const qvGapBlock& block = sack->getGapBlock(i);
    qvSequenceNumber b = c + block.start;
    qvSequenceNumber z = c + block.end;
    // A block beyond what was sent would reach slots of older numbers.
    if (block.start < 1 || block.end < block.start || z >= m_next) {
      QV_LOG_WARN(kChannel, "Shouldn't be null!");
      result = false;
      break;
    }
    for (s = e; s <= z; s++) {
      SendSlot& slot = slotOf(s);
      if (!slot.chunk) {
        QV_LOG_WARN(kChannel, "Shouldn't be null!");
        result = false;
        continue;
      }
      if (slot.sendCount == 0) {
        QV_LOG_WARN(kChannel, "Send count should be > 0");
        result = false;
      }
      if (s < b) {
        ++slot.missCount;
        if (slot.gapAcked) {
          slot.gapAcked = false;
          if (slot.stopwatch.getElapsedTimeInSeconds() == 0.0f) {
            slot.stopwatch.start();
          }
        }
      } else {
        slot.gapAcked = true;
        if (slot.lost) {
          // Received after all: counted in flight as the recount above counts the others,
          // and not resent unless it times out again.
          slot.lost = false;
          m_bytesInFlight += static_cast<int64_t>(slot.chunk->getSerializedSize()) * slot.sendCount;
        }
        slot.stopwatch.start();
        acked += slot.chunk->getSerializedSize();
      }
    }
    e = z + 1;
  }
  onAcked(acked);
  m_lastAcked = c;
  return result;
}

bool qvReliableSendWindow::allAcked() const {
  for (qvSequenceNumber s = m_lastAcked; s < m_next; s++) {
    // The test for >= 0 passes over the initial m_lastAcked of -1. The slot index is spelled out
    // because slotOf() is not const.
    if (s.getValue() >= 0 && m_slots[static_cast<uint32_t>(s.getValue()) & 127u].chunk) {
      return false;
    }
  }
  return true;
}
