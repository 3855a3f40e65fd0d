#pragma once
// One leaderboard row: read with rating, rank and name; written with the leaderboard, the
// entity, the write type and the rating (the game's rows append their own columns).
#include <cstdint>

#include "online/qvLobby/qvTaskResult.h"

class qvStatsInfo : public qvTaskResult {
 public:
  qvStatsInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;

  uint32_t leaderboardID;
  uint64_t entityID;
  uint8_t writeType;
  int64_t rating;
  uint64_t rank;
  char entityName[65];
  uint32_t value;

 protected:
  bool readRow(qvByteBuffer& buffer);
};

class qvLegacyStatsInfo : public qvStatsInfo {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
};
