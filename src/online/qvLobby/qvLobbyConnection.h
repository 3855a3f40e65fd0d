#pragma once
// The TCP connection to the lobby server. Outgoing messages are framed (a 4-byte length and
// a cipher byte), plain or encrypted in CBC mode with a truncated HMAC-SHA1 tag; incoming
// ones are reassembled from the non-blocking stream, decrypted and handed out with their
// message type. Keep-alives go out after a quiet spell; silence from the server closes it.
#include <cstdint>

#include "online/qvCore/qvContainers/qvByteBuffer.h"
#include "online/qvCore/qvCrypto/qvCypher.h"
#include "online/qvCore/qvRefCountedObject.h"
#include "online/qvCore/qvReference.h"
#include "online/qvCore/qvSockets/qvStreamSocket.h"
#include "online/qvCore/qvUtilities/qvStopwatch.h"
#include "online/qvLobby/qvTaskByteBuffer.h"
#include "online/qvNet/qvCommonAddr.h"

struct qvAuthInfo;

enum qvLobbyConnectionStatus : int32_t {
  QV_LOBBY_INITIALIZED = 0,
  QV_LOBBY_CONNECTING = 1,
  QV_LOBBY_CONNECTED = 2,
  QV_LOBBY_DISCONNECTING = 3,
  QV_LOBBY_DISCONNECTED = 4,
};

constexpr uint32_t QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE = 0x1FFFF;
constexpr uint32_t QV_LOBBY_SESSION_KEY_SIZE = 24;
constexpr uint8_t QV_LOBBY_CIPHER_NONE = 0;
constexpr uint8_t QV_LOBBY_CIPHER_3DES = 1;
constexpr uint8_t QV_LOBBY_CIPHER_AES = 2;
// What the server puts in place of the tag of its encrypted bodies; checked after decryption.
constexpr uint32_t QV_LOBBY_DEFAULT_BODY_MARKER = 0x4D42594Cu;

// Time-outs of every lobby connection (seconds); sanityCheckConfig only warns.
struct qvLobbyConnectionConfig {
  float connectTimeout = 30.0f;
  float keepAliveInterval = 40.0f;
  float receiveTimeout = 120.0f;
  uint32_t bodyMarker = QV_LOBBY_DEFAULT_BODY_MARKER;

  void sanityCheckConfig() const;
  static qvLobbyConnectionConfig& get();
};

// A stretch of a buffer still to be sent or received.
class qvTransferSpan : public qvRefCountedObject {
 public:
  qvTransferSpan(qvReference<qvByteBuffer> buffer, uint8_t* start, uint32_t bytes);
  // A span over a task buffer starts at its header room; over a plain buffer at its data.
  static qvTransferSpan* fromTaskBuffer(qvReference<qvTaskByteBuffer> buffer, uint32_t bytes);
  static qvTransferSpan* fromByteBuffer(qvReference<qvByteBuffer> buffer, uint32_t bytes);
  void consume(uint32_t n);
  bool isDone() const { return m_remaining == 0; }
  uint8_t* getPointer() const { return m_pointer; }
  uint32_t getRemaining() const { return m_remaining; }

  qvReference<qvTransferSpan> m_next;  // the send queue's link

 private:
  qvReference<qvByteBuffer> m_buffer;
  uint8_t* m_pointer;
  uint32_t m_remaining;
};

class qvLobbyConnection;

// Where received bytes come from instead of the socket (the frame reader's fuzzing and
// tests); results as the socket's receive gives them.
class qvLobbyByteSource {
 public:
  virtual ~qvLobbyByteSource() {}
  virtual qvNetResult receive(void* buffer, uint32_t size) = 0;
};

class qvLobbyConnectionListener {
 public:
  virtual ~qvLobbyConnectionListener() {}
  virtual void onConnect(qvReference<qvLobbyConnection> connection) { connection.release(); }
  virtual void onConnectFailed(qvReference<qvLobbyConnection> connection) { connection.release(); }
  virtual void onDisconnect(qvReference<qvLobbyConnection> connection) { connection.release(); }
};

class qvLobbyConnection : public qvRefCountedObject {
 public:
  qvLobbyConnection(qvReference<qvCommonAddr> serverAddr, qvLobbyConnectionListener* listener);
  qvLobbyConnection(qvReference<qvCommonAddr> serverAddr, uint32_t maxSendSize, uint32_t maxReceiveSize,
                    qvLobbyConnectionListener* listener);
  ~qvLobbyConnection() override;
  qvLobbyConnection(const qvLobbyConnection&) = delete;
  qvLobbyConnection& operator=(const qvLobbyConnection&) = delete;

  // Sends the first n data bytes of the message (its header room and spare room take the
  // frame); drops the caller's reference.
  virtual bool sendTask(qvReference<qvTaskByteBuffer> message, uint32_t n, bool encrypt);
  virtual bool send(const void* data, uint32_t size, bool encrypt);

  bool connect(const qvAuthInfo& auth);
  bool setSessionKey(const uint8_t key[QV_LOBBY_SESSION_KEY_SIZE], uint32_t kind);
  // Queues the bytes as they are (no frame).
  bool sendRaw(qvReference<qvByteBuffer> buffer, uint32_t size);
  bool pump();
  bool getMessageToDispatch(uint8_t* type, qvReference<qvTaskByteBuffer>& message);
  bool recvMessageData();
  qvNetResult recvMessageSize();
  int32_t getStatus() const { return m_status; }
  uint32_t getMaxSendSize() const { return m_maxSendSize; }
  uint32_t getMaxReceiveSize() const { return m_maxReceiveSize; }
  uint32_t getSendCounter() const { return m_sendCounter; }
  uint32_t getNumQueuedSpans() const { return m_sendQueueCount; }
  void disconnect();
  bool close();
  // Reads from the source (not owned) as a connected connection; nothing is sent.
  void attachByteSource(qvLobbyByteSource* source);

 private:
  qvNetResult receiveBytes(void* buffer, uint32_t size);
  enum ReceiveState : int32_t { RECV_START = 0, RECV_LENGTH = 1, RECV_CIPHER = 2, RECV_REST = 3, RECV_COMPLETE = 4 };
  void init(qvReference<qvCommonAddr> serverAddr, qvLobbyConnectionListener* listener);
  void enqueue(qvReference<qvTransferSpan> span);
  void dropQueue();
  void becomeConnected();
  qvNetResult recvCipherByte();
  qvNetResult recvRest();
  bool closeFromSend(int32_t level, const char* text);
  bool decryptReceived(uint8_t* type);

  qvReference<qvCommonAddr> m_serverAddr;
  uint32_t m_maxSendSize;
  uint32_t m_maxReceiveSize;
  int32_t m_receiveState;
  uint8_t m_lengthBytes[4];
  uint32_t m_lengthBytesRead;
  uint8_t m_cipherByte;
  uint32_t m_messageLength;
  qvReference<qvTaskByteBuffer> m_receiveBuffer;
  qvReference<qvTransferSpan> m_receiveSpan;
  qvReference<qvTransferSpan> m_sendHead;
  qvTransferSpan* m_sendTail;
  uint32_t m_sendQueueCount;
  qvStreamSocket m_socket;
  qvLobbyByteSource* m_byteSource;
  int32_t m_status;
  bool m_closing;  // inside close(): a listener that closes again is not told twice
  qvLobbyConnectionListener* m_listener;
  uint8_t m_cipherKind;
  qvCypher* m_cipher;
  uint8_t m_sessionKey[QV_LOBBY_SESSION_KEY_SIZE];
  uint32_t m_sendCounter;
  qvStopwatch m_sendTimer;
  qvStopwatch m_receiveTimer;
  qvStopwatch m_connectTimer;
};
