#pragma once
// The server's public key for user content: read from a task result into the lobby
// service's qvUCD, which imports it.
#include <cstdint>

#include "online/qvCore/qvCrypto/qvRSAKey.h"
#include "online/qvLobby/qvTaskResult.h"

class qvUCD;

class qvUCDPublicKeyInfo : public qvTaskResult {
 public:
  qvUCDPublicKeyInfo();
  bool deserialize(qvReference<qvByteBuffer> buffer) override;
  uint32_t sizeOf() const override { return sizeof(*this); }
  qvUCD* owner;
  uint8_t keyData[140];
};

class qvUCD {
 public:
  qvUCD();
  bool setPublicKey(const uint8_t* key, uint32_t length);
  bool isAvailable() const { return available; }

  qvRSAKey key;
  bool available;
  qvUCDPublicKeyInfo keyInfo;
};
