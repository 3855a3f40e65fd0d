#include "online/qvConnection/qvWindow/qvUnreliableWindow.h"

namespace {
constexpr uint32_t kCompactAfter = 32;
}  // namespace

bool qvChunkQueue::push(qvDataChunk* chunk) {
  if (!chunk) {
    return false;
  }
  return m_items.pushBack(qvReference<qvDataChunk>(chunk));
}

qvReference<qvDataChunk> qvChunkQueue::pop() {
  qvReference<qvDataChunk> out;
  if (isEmpty()) {
    return out;
  }
  out = m_items[m_head];
  m_items[m_head].release();
  ++m_head;
  if (m_head == m_items.getSize()) {
    clear();
  } else if (m_head >= kCompactAfter && m_head >= m_items.getSize() - m_head) {
    compact();  // a queue that never drains would otherwise keep every slot it ever used
  }
  return out;
}

// Moves the waiting chunks to the front and gives back the slots before them. It runs when
// at least as many were taken as wait, so each taken chunk pays for one move.
void qvChunkQueue::compact() {
  uint32_t waiting = m_items.getSize() - m_head;
  for (uint32_t i = 0; i < waiting; ++i) {
    m_items[i] = m_items[m_head + i];
  }
  m_items.truncate(waiting);
  m_head = 0;
}

void qvUnreliableSendWindow::getDataToSend(qvPacket* packet) {
  while (packet && !m_queue.isEmpty()) {
    qvDataChunk* chunk = m_queue.front();
    chunk->setSequenceNumber(m_next);
    if (!packet->addChunk(chunk)) {
      return;  // kept for the next packet, which numbers it again
    }
    ++m_next;
    m_queue.pop();
  }
}

bool qvUnreliableReceiveWindow::add(qvDataChunk* chunk) {
  if (!chunk) {
    return true;
  }
  qvSequenceNumber s(m_lastAccepted, chunk->getSequenceNumber(), 16);
  if (m_lastAccepted.getValue() < 0 || s > m_lastAccepted) {
    if (m_queue.push(chunk)) {
      m_lastAccepted = s;
    }
  }
  return true;
}
