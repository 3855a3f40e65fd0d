#pragma once
// Session records of matchmaking: the session id, the hosted game's session information,
// the session invite that a push message carries, and a pair of performance values.
#include <cstdint>

#include "online/qvLobby/qvTaskResult.h"
#include "online/qvNet/qvCommonAddr.h"
#include "online/qvNet/qvSecurityID.h"

class qvSessionID : public qvTaskResult {
 public:
  qvSessionID() {}
  qvSessionID(const qvSessionID& other) : qvTaskResult(), id(other.id) {}
  qvSessionID& operator=(const qvSessionID& other) {
    id = other.id;
    return *this;
  }
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;

  qvSecurityID id;
};

constexpr uint32_t QV_HOST_ADDR_CAPACITY = 255;

class qvMatchMakingInfo : public qvTaskResult {
 public:
  qvMatchMakingInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  // Host address, game mode and public slots (not the session id nor the filled slots).
  bool serialize(qvByteBuffer& buffer) const override;
  void setHostAddr(qvReference<qvCommonAddr> addr);
  qvReference<qvCommonAddr> getHostAddrAsCommonAddr(qvReference<qvCommonAddr> localAddr) const;

  qvSecurityID sessionID;
  uint8_t hostAddr[QV_HOST_ADDR_CAPACITY];
  uint32_t m_hostAddrSize;
  uint32_t gameMode;
  uint32_t maxPublicSlots;
  uint32_t filledPublicSlots;
};

class qvSessionInvite : public qvTaskResult {
 public:
  qvSessionInvite();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }

  uint64_t senderID;
  char senderName[64];
  qvSessionID sessionID;
  uint8_t attachment[1024];
  uint32_t attachmentSize;
};

class qvPerformanceValue : public qvTaskResult {
 public:
  qvPerformanceValue() : value1(0), value2(0) {}
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  bool serialize(qvByteBuffer& buffer) const override;

  uint64_t value1;
  int64_t value2;
};
