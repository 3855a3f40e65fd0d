#pragma once
// A user's data as the DML service returns it.
#include <cstdint>

#include "online/qvLobby/qvTaskResult.h"

class qvDMLInfo : public qvTaskResult {
 public:
  qvDMLInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  char code[3];
  char text1[65];
  char text2[65];
  char text3[129];
  char shortText[9];
  float value1;
  float value2;
  uint32_t value3;
};
