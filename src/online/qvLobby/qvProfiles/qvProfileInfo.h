#pragma once
// Base of a user's public profile: the id; the game's derived record carries and writes the
// rest.
#include <cstdint>

#include "online/qvLobby/qvTaskResult.h"

class qvProfileInfo : public qvTaskResult {
 public:
  qvProfileInfo() : userID(0) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override {
    (void)buffer;
    return true;
  }

  uint64_t userID;
};
