#include "online/qvConnection/qvWindow/qvUnreliableWindow.h"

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
  }
  return out;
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
