#pragma once
// The small result records of the lobby tasks and push messages: server time, user names,
// channel records, event ids, counter values, indexed values and tag pairs.
#include <cstdint>

#include "online/qvLobby/qvTaskResult.h"

class qvServerTime : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint32_t serverTime = 0;  // seconds since 1970
};

class qvUserNameInfo : public qvTaskResult {
 public:
  qvUserNameInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint64_t userID;
  char userName[64];
};

class qvChannelInfo : public qvTaskResult {
 public:
  qvChannelInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint64_t channelID;
  uint32_t value1;
  uint32_t value2;
  uint8_t reserved[16];
};

class qvChannelUser : public qvTaskResult {
 public:
  qvChannelUser();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint64_t userID;
  char userName[64];
  uint32_t value;
};

class qvEventID : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;
  uint64_t id = 0;
};

class qvCounterValue : public qvTaskResult {
 public:
  qvCounterValue() {}
  qvCounterValue(uint32_t counter, int64_t v) : counterID(counter), value(v) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;
  uint32_t counterID = 0;
  int64_t value = 0;
};

class qvIndexedValue : public qvTaskResult {
 public:
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  uint8_t flag = 1;
  uint16_t index = 0;
  int64_t value = 0;
};

class qvTagPair : public qvTaskResult {
 public:
  qvTagPair() {}
  qvTagPair(uint64_t a, uint64_t b) : first(a), second(b) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;
  bool isValid() const { return first != UINT64_MAX && second != UINT64_MAX; }
  void set(uint64_t a, uint64_t b) {
    first = a;
    second = b;
  }
  uint64_t first = 0;
  uint64_t second = 0;
};
