#pragma once
// Unreliable messages: numbered in order of sending, never acknowledged or resent; the
// receiver drops what is older than a message it already took.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvPacket.h"
#include "online/qvCore/qvContainers/qvArray.h"
#include "online/qvCore/qvContainers/qvSequenceNumber.h"

// Ordered queue of chunks (first in, first out).
class qvChunkQueue {
 public:
  qvChunkQueue() : m_head(0) {}
  bool push(qvDataChunk* chunk);
  qvDataChunk* front() const { return isEmpty() ? nullptr : m_items[m_head].get(); }
  qvReference<qvDataChunk> pop();
  bool isEmpty() const { return m_head >= m_items.getSize(); }
  uint32_t getSize() const { return m_items.getSize() - m_head; }
  void clear() {
    m_items.clear();
    m_head = 0;
  }
  // Element slots held, taken and free.
  uint32_t getCapacity() const { return m_items.getCapacity(); }

 private:
  void compact();

  qvArray<qvReference<qvDataChunk>> m_items;
  uint32_t m_head;
};

class qvUnreliableSendWindow {
 public:
  qvUnreliableSendWindow() : m_next(0) {}
  bool add(qvDataChunk* chunk) { return m_queue.push(chunk); }
  void getDataToSend(qvPacket* packet);
  void reset() {
    m_next = 0;
    m_queue.clear();
  }
  uint32_t getQueued() const { return m_queue.getSize(); }
  uint32_t getQueueCapacity() const { return m_queue.getCapacity(); }

 private:
  uint16_t m_next;
  qvChunkQueue m_queue;
};

class qvUnreliableReceiveWindow {
 public:
  qvUnreliableReceiveWindow() {}
  bool add(qvDataChunk* chunk);
  qvReference<qvDataChunk> getNextToRead() { return m_queue.pop(); }
  void reset() {
    m_lastAccepted = qvSequenceNumber();
    m_queue.clear();
  }

 private:
  qvSequenceNumber m_lastAccepted;
  qvChunkQueue m_queue;
};
