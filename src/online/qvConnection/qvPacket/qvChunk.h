#pragma once
// Chunks of a connection packet: the association handshake, user data, acknowledgements,
// heartbeats and the three-step shutdown. Each writer also works with no buffer and then
// only counts bytes; each reader stays within the length it is given.
#include <cstdint>

#include "online/qvConnection/qvPacket/qvMessage.h"
#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvReference.h"

enum qvChunkType : int32_t {
  QV_CT_PADDING = 1,
  QV_CT_DATA = 2,
  QV_CT_INIT = 3,
  QV_CT_INIT_ACK = 4,
  QV_CT_SACK = 5,
  QV_CT_HEARTBEAT = 6,
  QV_CT_HEARTBEAT_ACK = 7,
  QV_CT_ABORT = 8,
  QV_CT_SHUTDOWN = 9,
  QV_CT_SHUTDOWN_ACK = 10,
  QV_CT_SHUTDOWN_COMPLETE = 11,
  QV_CT_ERROR = 12,
  QV_CT_COOKIE_ECHO = 13,
  QV_CT_COOKIE_ACK = 14,
};

// DATA chunk flags.
constexpr uint8_t QV_DATA_FLAG_UNRELIABLE = 1;
constexpr uint8_t QV_DATA_FLAG_BIT_PART = 2;
constexpr uint8_t QV_DATA_FLAG_BYTE_PART = 4;

class qvCookie;

class qvChunk : public qvRefCountedObject {
 public:
  explicit qvChunk(int32_t type) : m_type(type) {}
  ~qvChunk() override {}
  virtual int32_t getType() const { return m_type; }
  // Bytes the chunk occupies in the chunk section; with a null buffer only counts. 0 when
  // it does not fit the length.
  virtual uint32_t serialize(uint8_t* buffer, uint32_t length) const;
  virtual bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset);
  // Full size, including what a DATA chunk puts into the data section.
  virtual uint32_t getSerializedSize() const { return serialize(nullptr, 0); }

 protected:
  int32_t m_type;
};

class qvDataChunk : public qvChunk {
 public:
  qvDataChunk();  // for reading
  qvDataChunk(qvMessage* message, bool reliable);
  uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
  // Reads the chunk without a data section: the message gets no byte part.
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) override;
  uint32_t getSerializedSize() const override;

  bool deserializeWithData(const uint8_t* data, uint32_t length, uint32_t* offset, const uint8_t* dataSection,
                           uint32_t dataSectionLength, uint32_t* dataOffset);
  // Writes the byte part into the data section.
  uint32_t serializeData(uint8_t* buffer, uint32_t length) const;

  qvMessage* getMessage() const { return m_message.get(); }
  uint8_t getFlags() const { return m_flags; }
  bool isReliable() const { return (m_flags & QV_DATA_FLAG_UNRELIABLE) == 0; }
  uint16_t getSequenceNumber() const { return m_sequenceNumber; }
  void setSequenceNumber(uint16_t n) { m_sequenceNumber = n; }

 private:
  uint32_t bitPartSize() const;
  uint32_t bytePartSize() const;

  qvReference<qvMessage> m_message;
  uint8_t m_flags;
  uint16_t m_sequenceNumber;
};

class qvInitChunk : public qvChunk {
 public:
  explicit qvInitChunk(uint32_t initiateTag = 0) : qvChunk(QV_CT_INIT), m_initiateTag(initiateTag), m_flags(0) {}
  uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) override;
  uint32_t getInitiateTag() const { return m_initiateTag; }

 private:
  uint32_t m_initiateTag;
  uint8_t m_flags;
};

class qvInitAckChunk : public qvChunk {
 public:
  qvInitAckChunk();  // for reading
  qvInitAckChunk(uint32_t offeredTag, qvCookie* cookie, uint32_t initiatorTag);
  ~qvInitAckChunk() override;
  uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) override;
  uint32_t getInitiateTag() const { return m_initiateTag; }
  uint32_t getInitiatorTag() const { return m_initiatorTag; }
  qvByteBuffer* getCookieData() const { return m_cookieData.get(); }

 private:
  uint32_t m_initiateTag;
  uint8_t m_flags;
  qvReference<qvCookie> m_cookie;
  qvReference<qvByteBuffer> m_cookieData;
  uint32_t m_initiatorTag;
};

// HEARTBEAT, HEARTBEAT-ACK, SHUTDOWN, SHUTDOWN-ACK, SHUTDOWN-COMPLETE and COOKIE-ACK: a
// 4-byte header and nothing else.
class qvHeaderOnlyChunk : public qvChunk {
 public:
  explicit qvHeaderOnlyChunk(int32_t type) : qvChunk(type), m_flags(0) {}
  uint32_t serialize(uint8_t* buffer, uint32_t length) const override;
  bool deserialize(const uint8_t* data, uint32_t length, uint32_t* offset) override;

 private:
  uint8_t m_flags;
};

class qvHeartbeatChunk : public qvHeaderOnlyChunk {
 public:
  qvHeartbeatChunk() : qvHeaderOnlyChunk(QV_CT_HEARTBEAT) {}
};
class qvHeartbeatAckChunk : public qvHeaderOnlyChunk {
 public:
  qvHeartbeatAckChunk() : qvHeaderOnlyChunk(QV_CT_HEARTBEAT_ACK) {}
};
class qvShutdownChunk : public qvHeaderOnlyChunk {
 public:
  qvShutdownChunk() : qvHeaderOnlyChunk(QV_CT_SHUTDOWN) {}
};
class qvShutdownAckChunk : public qvHeaderOnlyChunk {
 public:
  qvShutdownAckChunk() : qvHeaderOnlyChunk(QV_CT_SHUTDOWN_ACK) {}
};
class qvShutdownCompleteChunk : public qvHeaderOnlyChunk {
 public:
  qvShutdownCompleteChunk() : qvHeaderOnlyChunk(QV_CT_SHUTDOWN_COMPLETE) {}
};
class qvCookieAckChunk : public qvHeaderOnlyChunk {
 public:
  qvCookieAckChunk() : qvHeaderOnlyChunk(QV_CT_COOKIE_ACK) {}
};
