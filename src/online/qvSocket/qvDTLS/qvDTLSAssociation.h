#pragma once
// The secure link between the game socket and one remote endpoint: a four-way handshake
// (INIT, INIT-ACK with a MAC-protected cookie, COOKIE-ECHO, COOKIE-ACK) in the manner of
// SCTP's association set-up, an elliptic-curve key agreement mixed with the 16-byte key
// registered for the link's security id, and DATA encrypted with AES-128-CBC and tagged
// with a truncated HMAC-SHA-256, with 32-bit sequence numbers and a 32-wide replay window.
// Every tag and the cookie secret come from the system random source.
#include <cstdint>

#include "online/qvCore/qvContainers/qvSequenceNumber.h"
#include "online/qvCore/qvCrypto/qvCypher.h"
#include "online/qvCore/qvCrypto/qvECCKey.h"
#include "online/qvCore/qvSockets/qvSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvSocket/qvAddressMap.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSCookieAck.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSData.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSError.h"
#include "online/qvSocket/qvDTLS/qvPacket/qvDTLSInit.h"
#include "online/qvSocket/qvSecurityKeyMap.h"

enum qvDTLSState : int32_t {
  QV_DTLS_STATE_CLOSED = 0,
  QV_DTLS_STATE_INIT_SENT = 1,
  QV_DTLS_STATE_COOKIE_ECHO_SENT = 2,
  QV_DTLS_STATE_ESTABLISHED = 3,
};

enum qvDTLSStatus : int32_t {
  QV_DTLS_STATUS_HANDSHAKING = 1,
  QV_DTLS_STATUS_ESTABLISHED = 2,
  QV_DTLS_STATUS_CLOSED = 3,
};

// The largest payload sendTo accepts: the game's largest datagram (1262 bytes) behind its
// UInt16 length. 16 + 1264 = 1280 bytes on the wire fit the datagram buffer.
constexpr uint32_t QV_DTLS_MAX_SEND_LENGTH = 1264;
constexpr uint32_t QV_DTLS_MAX_RESENDS = 120;
constexpr uint32_t QV_DTLS_COOKIE_LIFETIME_SECONDS = 59;

class qvDTLSAssociation {
 public:
  qvDTLSAssociation(qvSocket* socket, qvSecurityKeyMap* keyMap, qvECCKey* eccKey, const qvAddr& peerAddr,
                    const qvReference<qvAddrHandle>& handle, const qvReference<qvCommonAddr>& localCommonAddr,
                    qvAddressMap* addressMap, float receiveTimeout, float keepAliveInterval);
  virtual ~qvDTLSAssociation();
  qvDTLSAssociation(const qvDTLSAssociation&) = delete;
  qvDTLSAssociation& operator=(const qvDTLSAssociation&) = delete;

  // Storage from the library's hooks; null when memory is short.
  static void* operator new(size_t size) noexcept { return qvMemory::allocate(size); }
  static void operator delete(void* p) noexcept { qvMemory::deallocate(p); }

  // Bytes sent, -1 when not established or the datagram cannot be made, -6 for a payload
  // longer than QV_DTLS_MAX_SEND_LENGTH.
  virtual int32_t sendTo(const qvAddr& to, const void* data, uint32_t length);
  // The payload length of a delivered DATA (written to output), else -2: the datagram was
  // taken (or refused) and there is nothing to deliver.
  virtual int32_t receiveFrom(const qvAddr& from, const uint8_t* datagram, uint32_t length,
                              qvReference<qvAddrHandle>* outHandle, uint8_t* output, uint32_t outputCapacity);

  void reset();
  // Sends INIT and waits for INIT-ACK.
  void connect();
  // Resends, keep-alives, time-outs and the handle's health; called every router pump.
  void pump();

  int32_t getStatus() const;
  int32_t getState() const { return m_state; }
  const qvReference<qvAddrHandle>& getAddrHandle() const { return m_addrHandle; }
  const qvSecurityID& getSecurityID() const { return m_securityID; }
  const qvAddr& getPeerAddr() const { return m_peerAddr; }
  uint16_t getLocalTag() const { return m_localTag; }
  uint16_t getPeerTag() const { return m_peerTag; }
  const uint8_t* getDerivedKey() const { return m_derivedKey; }
  int32_t getSendSequence() const { return m_sendSequence.getValue(); }

  // The millisecond tick count that stamps cookies (the system's by default); tests age
  // cookies through it.
  using TickCountFunction = uint32_t (*)();
  static void setTickCountFunction(TickCountFunction function);

 private:
  bool calculateSharedKey(const uint8_t* peerPublicKey, const qvSecurityID& id);
  bool checkCookieValidity(const qvAddr& from, const qvDTLSCookieEcho& echo);

  void sendInit();
  void sendInitAck(const qvAddr& to, const qvDTLSInit& init);
  void sendCookieEcho(const qvAddr& to);
  void sendCookieAck(const qvAddr& to, const qvSecurityID& id);
  void sendError(const qvAddr& to, const qvSecurityID& id, uint8_t errorType);
  void sendKeepAlive();
  int32_t sendData(const qvAddr& to, const void* data, uint32_t length);
  int32_t sendPacket(const qvAddr& to, const qvDTLSHeader& packet);

  int32_t handleInit(const qvAddr& from, const uint8_t* datagram, uint32_t length);
  int32_t handleInitAck(const qvAddr& from, const uint8_t* datagram, uint32_t length);
  int32_t handleCookieEcho(const qvAddr& from, const uint8_t* datagram, uint32_t length);
  int32_t handleCookieAck(const qvAddr& from, const uint8_t* datagram, uint32_t length);
  int32_t handleError(const qvAddr& from, const uint8_t* datagram, uint32_t length);
  int32_t handleData(const qvAddr& from, const uint8_t* datagram, uint32_t length,
                     qvReference<qvAddrHandle>* outHandle, uint8_t* output, uint32_t outputCapacity);
  bool verify(const qvDTLSData& data);

  // Registers the initiator's handle at the sender and makes this association its link.
  bool establishResponder(const qvAddr& from, const qvReference<qvCommonAddr>& peerCommonAddr,
                          const qvSecurityID& id);

  qvSocket* m_socket;
  qvSecurityKeyMap* m_keyMap;
  qvECCKey* m_eccKey;
  qvCypherAES m_cipher;
  uint8_t m_derivedKey[QV_DTLS_KEY_SIZE];
  qvAddr m_peerAddr;
  qvReference<qvAddrHandle> m_addrHandle;
  int32_t m_state;
  qvStopwatch m_lastReceiveTimer;
  qvStopwatch m_lastSendTimer;
  qvStopwatch m_initResendTimer;
  uint8_t m_initResends;
  qvStopwatch m_cookieResendTimer;
  uint8_t m_cookieResends;
  uint16_t m_localTag;
  uint16_t m_peerTag;
  qvSequenceNumber m_sendSequence;
  qvSequenceNumberWindow m_receiveWindow;
  qvDTLSInitAck m_initAck;
  qvSecurityID m_securityID;
  qvReference<qvCommonAddr> m_localCommonAddr;
  qvAddressMap* m_addressMap;
  float m_receiveTimeout;
  float m_keepAliveInterval;
  bool m_tagsValid;  // false when the random source failed: nothing is sent
};
