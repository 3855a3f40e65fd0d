#pragma once
// Selective acknowledgement: the cumulative sequence number, the receive credit and the
// blocks received beyond it (inclusive offsets from the cumulative number).
#include <cstdint>

#include "online/qvConnection/qvPacket/qvChunk.h"
#include "online/qvCore/qvContainers/qvArray.h"

struct qvGapBlock {
  int32_t start;
  int32_t end;
};

class qvSAckChunk : public qvChunk {
 public:
  qvSAckChunk();  // for reading
  qvSAckChunk(int64_t credit, uint8_t flags);
  uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) override;

  void setCumulativeSeq(uint16_t n) { m_cumulative = n; }
  uint16_t getCumulativeSeq() const { return m_cumulative; }
  void setCredit(int64_t credit) { m_credit = credit; }
  int64_t getCredit() const { return m_credit; }
  bool addGapBlock(int32_t start, int32_t end);
  uint32_t getGapBlockCount() const { return m_gapBlocks.getSize(); }
  const qvGapBlock& getGapBlock(uint32_t i) const { return m_gapBlocks[i]; }

 private:
  uint8_t m_flags;
  uint16_t m_cumulative;
  int64_t m_credit;
  qvArray<qvGapBlock> m_gapBlocks;
};
