/*
 * Carries framed messages over one TCP socket, driven by polling. sendTask builds a frame in the
 * room around the payload, queues it as a span and calls pump, which finishes a pending connect,
 * writes the queue, sends keep-alives and checks time-outs. getMessageToDispatch pumps first, then
 * has recvMessageData step through length, cipher byte and the rest of the frame, and hands out
 * one message. Partial reads and writes keep their position in members, so the next call resumes
 * there. Nothing here takes a lock, so calls on one connection must not overlap.
 */
#include "online/qvLobby/qvLobbyConnection.h"

#include <cstring>
#include <new>

#include "online/qvCore/qvCrypto/qvHMac.h"
#include "online/qvLobby/qvAuthInfo.h"
#include "online/qvPlatform/qvLog.h"

#define QV_LOG_FILE "qvLobby/qvLobbyConnection"

namespace {
constexpr const char* kChannel = "qvLobby/qvLobbyConnection";
constexpr uint32_t kPlainHeader = 5;       // length and cipher byte
constexpr uint32_t kEncryptedHeader = 13;  // length, cipher byte, counter, tag

// Writes byte by byte, so the wire order is little-endian whatever the host's byte order, and the
// target needs no alignment. 513 (0x201) becomes 01 02 00 00.
void PutLE32(uint8_t* out, uint32_t v) {
  out[0] = static_cast<uint8_t>(v);
  out[1] = static_cast<uint8_t>(v >> 8);
  out[2] = static_cast<uint8_t>(v >> 16);
  out[3] = static_cast<uint8_t>(v >> 24);
}
uint32_t GetLE32(const uint8_t* in) {
  return static_cast<uint32_t>(in[0]) | static_cast<uint32_t>(in[1]) << 8 | static_cast<uint32_t>(in[2]) << 16 |
         static_cast<uint32_t>(in[3]) << 24;
}

// The cipher lives in qvMemory storage through placement new, so it must be freed with
// DeleteCypher; a plain delete would hand the storage to the wrong allocator.
template <class T>
T* NewCypher() {
  void* p = qvMemory::allocate(sizeof(T));
  return p ? new (p) T() : nullptr;
}
void DeleteCypher(qvCypher* c) {
  if (c) {
    c->~qvCypher();
    qvMemory::deallocate(c);
  }
}
}  // namespace

// ---------------------------------------------------------------------------------------

void qvLobbyConnectionConfig::sanityCheckConfig() const {
  // Written as a negated comparison so that a NaN, which compares false with everything, is
  // reported too.
  if (!(connectTimeout > 0.0f)) {
    QV_LOG_WARN(kChannel, "connectTimeout should be positive (%f).", static_cast<double>(connectTimeout));
  }
  if (!(keepAliveInterval > 0.0f)) {
    QV_LOG_WARN(kChannel, "keepAliveInterval should be positive (%f).", static_cast<double>(keepAliveInterval));
  }
  if (!(receiveTimeout > keepAliveInterval)) {
    QV_LOG_WARN(kChannel, "receiveTimeout (%f) should exceed keepAliveInterval (%f).",
                static_cast<double>(receiveTimeout), static_cast<double>(keepAliveInterval));
  }
}

// One instance shared by every connection and returned by mutable reference. pump reads it on each
// call, so a changed time-out also takes effect on connections already open.
qvLobbyConnectionConfig& qvLobbyConnectionConfig::get() {
  static qvLobbyConnectionConfig config;
  return config;
}

// ---------------------------------------------------------------------------------------

qvTransferSpan::qvTransferSpan(qvReference<qvByteBuffer> buffer, uint8_t* start, uint32_t bytes)
    : m_buffer(buffer), m_pointer(start), m_remaining(start ? bytes : 0) {}

// The result is a bare new object; the caller has to put it into a qvReference. A null buffer
// gives a span with nothing remaining, which counts as done.
qvTransferSpan* qvTransferSpan::fromTaskBuffer(qvReference<qvTaskByteBuffer> buffer, uint32_t bytes) {
  uint8_t* start = buffer ? buffer->getHeaderRoom() : nullptr;
  return new qvTransferSpan(buffer, start, bytes);
}

qvTransferSpan* qvTransferSpan::fromByteBuffer(qvReference<qvByteBuffer> buffer, uint32_t bytes) {
  uint8_t* start = buffer ? buffer->getData() : nullptr;
  return new qvTransferSpan(buffer, start, bytes);
}

// Clamped to what remains, so the count cannot wrap below zero and the pointer cannot pass the end
// of the span.
void qvTransferSpan::consume(uint32_t n) {
  uint32_t step = n < m_remaining ? n : m_remaining;
  m_remaining -= step;
  m_pointer += step;
}

// ---------------------------------------------------------------------------------------

qvLobbyConnection::qvLobbyConnection(qvReference<qvCommonAddr> serverAddr, qvLobbyConnectionListener* listener)
    : m_maxSendSize(QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE), m_maxReceiveSize(QV_LOBBY_DEFAULT_MAX_MESSAGE_SIZE) {
  init(serverAddr, listener);
}

qvLobbyConnection::qvLobbyConnection(qvReference<qvCommonAddr> serverAddr, uint32_t maxSendSize,
                                     uint32_t maxReceiveSize, qvLobbyConnectionListener* listener)
    : m_maxSendSize(maxSendSize), m_maxReceiveSize(maxReceiveSize) {
  init(serverAddr, listener);
}

void qvLobbyConnection::init(qvReference<qvCommonAddr> serverAddr, qvLobbyConnectionListener* listener) {
  m_serverAddr = serverAddr;
  m_receiveState = RECV_START;
  memset(m_lengthBytes, 0, sizeof(m_lengthBytes));
  m_lengthBytesRead = 0;
  m_cipherByte = 0;
  m_messageLength = 0;
  m_sendTail = nullptr;
  m_sendQueueCount = 0;
  m_status = QV_LOBBY_INITIALIZED;
  m_closing = false;
  m_listener = listener;
  m_cipherKind = QV_LOBBY_CIPHER_NONE;
  m_cipher = nullptr;
  memset(m_sessionKey, 0, sizeof(m_sessionKey));
  m_sendCounter = 0;
  m_byteSource = nullptr;
  m_socket.create(false);
}

// Stands in for a completed connect: the timers start as in becomeConnected, but onConnect is not
// called. A null source leaves the status as it was and sends reads back to the socket.
void qvLobbyConnection::attachByteSource(qvLobbyByteSource* source) {
  m_byteSource = source;
  m_status = source ? QV_LOBBY_CONNECTED : m_status;
  m_sendTimer.start();
  m_receiveTimer.start();
}

// The frame reader gets its bytes only through here, so a byte source and the socket drive the
// same state machine.
qvNetResult qvLobbyConnection::receiveBytes(void* buffer, uint32_t size) {
  return m_byteSource ? m_byteSource->receive(buffer, size) : m_socket.receive(buffer, size);
}

// Closes the socket directly and not through close(), which would hand the listener a new
// reference to an object already being destroyed.
qvLobbyConnection::~qvLobbyConnection() {
  m_socket.close();
  m_serverAddr.release();
  DeleteCypher(m_cipher);
  m_cipher = nullptr;
  dropQueue();
  m_receiveBuffer.release();
  m_receiveSpan.release();
  memset(m_sessionKey, 0, sizeof(m_sessionKey));
}

void qvLobbyConnection::dropQueue() {
  // Unlinked one by one so a long queue never recurses through the links.
  while (m_sendHead) {
    qvReference<qvTransferSpan> next = m_sendHead->m_next;
    m_sendHead->m_next.release();
    m_sendHead = next;
  }
  m_sendTail = nullptr;
  m_sendQueueCount = 0;
}

void qvLobbyConnection::enqueue(qvReference<qvTransferSpan> span) {
  if (!span) {
    return;
  }
  // The tail is a bare pointer kept alive by the references in the chain. It must be null whenever
  // the queue is empty, because this test decides whether the span is linked behind another or
  // becomes the head.
  if (m_sendTail) {
    m_sendTail->m_next = span;
  } else {
    m_sendHead = span;
  }
  m_sendTail = span.get();
  ++m_sendQueueCount;
}

// Replaces the cipher; a null key keeps the key bytes already stored. 3DES takes all 24 bytes, AES
// the first 16. Kind 0 leaves the connection without a cipher and returns false as well, though
// without an error in the log.
bool qvLobbyConnection::setSessionKey(const uint8_t key[QV_LOBBY_SESSION_KEY_SIZE], uint32_t kind) {
  DeleteCypher(m_cipher);
  m_cipher = nullptr;
  m_cipherKind = static_cast<uint8_t>(kind);
  if (key) {
    memcpy(m_sessionKey, key, QV_LOBBY_SESSION_KEY_SIZE);
  }
  if (kind == QV_LOBBY_CIPHER_3DES) {
    m_cipher = NewCypher<qvCypher3Des>();
    return m_cipher && m_cipher->init(m_sessionKey, 24);
  }
  if (kind == QV_LOBBY_CIPHER_AES) {
    m_cipher = NewCypher<qvCypherAES>();
    return m_cipher && m_cipher->init(m_sessionKey, 16);
  }
  if (kind != 0) {
    QV_LOG_ERROR(kChannel, "Unknown encryption method [%u]", kind);
  }
  return false;
}

// True means connected or still under way; in the second case pump completes the attempt or times
// it out. The status is set to connecting first, so that a failure reaches the listener through
// close() as onConnectFailed.
bool qvLobbyConnection::connect(const qvAuthInfo& auth) {
  m_status = QV_LOBBY_CONNECTING;
  setSessionKey(auth.sessionKey, QV_LOBBY_CIPHER_3DES);
  qvNetResult r = m_serverAddr ? m_socket.connect(m_serverAddr->getPublicAddr()) : QV_NET_INVALID_ADDRESS;
  if (r == QV_NET_SUCCESS) {
    becomeConnected();
    return true;
  }
  if (r == QV_NET_WOULD_BLOCK) {
    m_connectTimer.reset();
    m_connectTimer.start();
    return true;
  }
  QV_LOG_INFO(kChannel, "qvLobbyConnection::connect() handling status %d. Closing connection.", r);
  close();
  return false;
}

void qvLobbyConnection::becomeConnected() {
  // Set before the listener is called, so that a message sent from inside onConnect can already go
  // out.
  m_status = QV_LOBBY_CONNECTED;
  m_sendTimer.start();
  m_receiveTimer.start();
  if (m_listener) {
    m_listener->onConnect(qvReference<qvLobbyConnection>(this));
  }
}

bool qvLobbyConnection::send(const void* data, uint32_t size, bool encrypt) {
  qvReference<qvTaskByteBuffer> message = new qvTaskByteBuffer(data, size, false);
  if (!message || !message->isValid()) {
    return false;
  }
  return sendTask(message, size, encrypt);
}

// Returns whether the frame was queued, not whether it was sent. While the connection is still
// being set up, frames are accepted and wait in the queue. Encryption works in place, so
// afterwards the caller's buffer holds ciphertext instead of the message.
bool qvLobbyConnection::sendTask(qvReference<qvTaskByteBuffer> message, uint32_t n, bool encrypt) {
  bool queued = false;
  if (n > m_maxSendSize) {
    QV_LOG_ERROR(kChannel, "Message too big for outgoing buffer");
  } else if (m_status != QV_LOBBY_CONNECTING && m_status != QV_LOBBY_CONNECTED) {
    // nothing to send on
  } else if (!message || !message->getHeaderRoom() || n > message->getSize()) {
    QV_LOG_ERROR(kChannel, "Message buffer cannot hold its frame.");
  } else {
    uint8_t cipherByte = encrypt ? m_cipherKind : 0;
    uint8_t* payload = message->getData();
    if (!encrypt) {
      uint8_t* header = payload - kPlainHeader;
      // The length counts the cipher byte and the payload but not itself: 10 payload bytes give a
      // length of 11 and 15 bytes on the wire.
      PutLE32(header, n + 1);
      header[4] = 0;
      enqueue(new qvTransferSpan(qvReference<qvByteBuffer>(message), header, n + kPlainHeader));
      queued = true;
    } else {
      uint32_t block = cipherByte == QV_LOBBY_CIPHER_AES ? 16 : 8;
      // Rounds the 4-byte tag plus payload up to whole cipher blocks. With n = 10 and 8-byte
      // blocks, (10 + 4 + 7) / 8 * 8 = 16, which leaves 2 bytes of padding. The message needs that
      // spare room behind its data, up to 7 bytes for 3DES and 15 for AES.
      uint32_t bodySize = (n + 4 + block - 1) / block * block;
      // Taken before anything can fail, so a frame that is not queued still uses up its number.
      // The receiver needs the number for the IV, which is why it travels unencrypted in the
      // header.
      uint32_t counter = m_sendCounter++;
      uint8_t* header = payload - kEncryptedHeader;
      // The 5 stands for the cipher byte and the counter. The body of 16 from the example gives a
      // length of 21, and with the length field itself 25 bytes go out, the bodySize + 9 queued
      // below.
      PutLE32(header, bodySize + 5);
      header[4] = cipherByte;
      PutLE32(header + 5, counter);
      // The padding has to be in place before the HMAC runs, because the tag covers it. Its value
      // is the low byte of the counter.
      memset(payload + n, static_cast<uint8_t>(counter), bodySize - n - 4);
      // The body starts at the tag, 4 bytes before the payload, so tag, payload and padding are
      // encrypted together.
      uint8_t* body = payload - 4;
      uint8_t tag[20];
      uint32_t tagLength = 4;
      qvHMacSHA1 hmac(m_sessionKey, QV_LOBBY_SESSION_KEY_SIZE);
      bool tagged = hmac.process(body + 5, bodySize - 5) && hmac.getData(tag, &tagLength) && tagLength == 4;
      memcpy(body, tag, 4);
      uint8_t iv[24];
      if (!m_cipher) {
        QV_LOG_ERROR(kChannel, "Trying to use a qvLobbyConnection without having called setSessionKey");
      } else if (tagged && qvGenerateIV(counter, iv) && m_cipher->encrypt(iv, body, body, bodySize)) {
        enqueue(new qvTransferSpan(qvReference<qvByteBuffer>(message), header, bodySize + 9));
        queued = true;
      }
    }
  }
  // The queued span holds its own reference to the buffer, so this one can go before pump runs.
  message.release();
  pump();
  return queued;
}

// The receiver still parses the stream as frames, so the bytes have to form whole frames
// themselves. The connection status is not checked here; the bytes stay queued until pump finds
// the connection up.
bool qvLobbyConnection::sendRaw(qvReference<qvByteBuffer> buffer, uint32_t size) {
  if (!buffer || !buffer->getData() || size > buffer->getDataSize()) {
    return false;
  }
  enqueue(qvTransferSpan::fromByteBuffer(buffer, size));
  pump();
  return true;
}

bool qvLobbyConnection::closeFromSend(int32_t level, const char* text) {
  if (level == QV_LOG_LEVEL_INFO) {
    QV_LOG_INFO(kChannel, "%s", text);
  } else {
    QV_LOG_WARN(kChannel, "%s", text);
  }
  close();
  // close() has just set the status to disconnected, so this yields false, which pump passes
  // straight on to its caller.
  return m_status == QV_LOBBY_CONNECTED;
}

bool qvLobbyConnection::pump() {
  const qvLobbyConnectionConfig& config = qvLobbyConnectionConfig::get();
  if (m_status == QV_LOBBY_CONNECTING) {
    // 1 stands for no error. isWritable may replace it, which separates a socket that is not ready
    // yet from one whose connect has failed.
    qvNetResult status = 1;
    bool writable = m_socket.isWritable(&status);
    if (writable && status == 1) {
      // Control goes on to the send loop below, so frames queued during the connect leave in this
      // same call.
      becomeConnected();
    } else if (status == 1 || status == QV_NET_WOULD_BLOCK) {
      if (m_connectTimer.getElapsedTimeInSeconds() > config.connectTimeout) {
        QV_LOG_WARN(kChannel, "Failed to establish connection due to timeout");
        close();
        return false;
      }
      return true;
    } else {
      QV_LOG_WARN(kChannel, "Failed to establish connection due to socket error %d", status);
      close();
      return false;
    }
  }
  bool sendsBlock = false;
  while (m_status == QV_LOBBY_CONNECTED && m_sendHead && !sendsBlock) {
    qvNetResult r = m_socket.send(m_sendHead->getPointer(), m_sendHead->getRemaining());
    if (r > 0) {
      m_sendTimer.start();
      // The socket may take only part of a span. If it takes 10 of 25 bytes, the span moves on by
      // 10 and the next round offers the other 15.
      m_sendHead->consume(static_cast<uint32_t>(r));
      if (m_sendHead->isDone()) {
        // The next span is held in a local first, because replacing the head may destroy the
        // finished span together with its link.
        qvReference<qvTransferSpan> next = m_sendHead->m_next;
        m_sendHead->m_next.release();
        m_sendHead = next;
        if (!m_sendHead) {
          // Without this the bare tail pointer would still point to the finished span, and the
          // next enqueue would link to it instead of setting a new head.
          m_sendTail = nullptr;
        }
        --m_sendQueueCount;
      }
      continue;
    }
    switch (r) {
      case QV_NET_WOULD_BLOCK:
      case QV_NET_ADDRESS_IN_USE:
        // No keep-alive behind a blocked queue; the receive time-out still runs, or a
        // peer that stops reading would never be timed out.
        sendsBlock = true;
        continue;
      case QV_NET_INVALID_ADDRESS:
        return closeFromSend(QV_LOG_LEVEL_INFO, "Invalid address. Closing connection.");
      case QV_NET_NOT_CONNECTED:
        return closeFromSend(QV_LOG_LEVEL_WARNING, "not connected to host! Closing connection.");
      case QV_NET_INVALID_HANDLE:
        return closeFromSend(QV_LOG_LEVEL_WARNING, "invalid handle. Closing connection.");
      case QV_NET_MSG_SIZE:
        return closeFromSend(QV_LOG_LEVEL_WARNING, "m_socket.send returned QV_NET_MSG_SIZE. Closing connection.");
      case QV_NET_CONNECTION_RESET:
        return closeFromSend(QV_LOG_LEVEL_WARNING,
                             "m_socket.send returned QV_NET_CONNECTION_RESET Closing connection.");
      case QV_NET_SUBSYSTEM_ERROR:
        return closeFromSend(QV_LOG_LEVEL_WARNING, "net subsystem error! Closing connection.");
      default:
        return closeFromSend(QV_LOG_LEVEL_WARNING, "unknown error. Closing connection.");
    }
  }
  if (!sendsBlock && m_status == QV_LOBBY_CONNECTED && m_sendTimer.getElapsedTimeInSeconds() > config.keepAliveInterval) {
    // The queue is empty here, so the keep-alive cannot split a frame; a partial write
    // queues its rest so the stream stays framed.
    static const uint8_t kZeros[4] = {0, 0, 0, 0};
    // Four zero bytes are a frame of length 0, the form that recvMessageSize takes for a
    // keep-alive. If only 1 byte is accepted, the other 3 are queued ahead of later frames.
    qvNetResult r = m_socket.send(kZeros, 4);
    if (r > 0 && r < 4) {
      qvReference<qvByteBuffer> rest = new qvByteBuffer(kZeros, 4 - static_cast<uint32_t>(r), false);
      if (rest && rest->getData()) {
        enqueue(new qvTransferSpan(rest, rest->getData(), 4 - static_cast<uint32_t>(r)));
      }
    }
    m_sendTimer.start();
  }
  // Runs even when sends are blocked, and after the send loop, so a connection that was just
  // closed there is not closed again.
  if (m_status == QV_LOBBY_CONNECTED && m_receiveTimer.getElapsedTimeInSeconds() > config.receiveTimeout) {
    QV_LOG_WARN(kChannel, "Connection timed out\n");
    close();
  }
  return sendsBlock ? m_status == QV_LOBBY_CONNECTED : true;
}

// The length may arrive in pieces. m_lengthBytesRead remembers how many of its 4 bytes are in, and
// a short read returns with the state unchanged so that a later call fetches the rest.
qvNetResult qvLobbyConnection::recvMessageSize() {
  qvNetResult r = receiveBytes(m_lengthBytes + m_lengthBytesRead, 4 - m_lengthBytesRead);
  if (r <= 0) {
    return r;
  }
  m_lengthBytesRead += static_cast<uint32_t>(r);
  if (m_lengthBytesRead < 4) {
    return r;
  }
  m_messageLength = GetLE32(m_lengthBytes);
  if (m_messageLength == 0) {
    // The bytes read are cleared when RECV_START is next handled. If the whole keep-alive came in
    // the call that began in RECV_START, the state ends where it began and recvMessageData stops
    // for this round.
    m_receiveState = RECV_START;  // keep-alive
  } else if (m_messageLength > m_maxReceiveSize) {
    QV_LOG_WARN(kChannel, "Message received is too large to fit in the receive buffer.");
    close();
    return QV_NET_NOT_CONNECTED;
  } else {
    m_receiveState = RECV_CIPHER;
  }
  return r;
}

qvNetResult qvLobbyConnection::recvCipherByte() {
  qvNetResult r = receiveBytes(&m_cipherByte, 1);
  if (r <= 0) {
    return r;
  }
  bool encrypted = m_cipherByte == QV_LOBBY_CIPHER_3DES || m_cipherByte == QV_LOBBY_CIPHER_AES;
  uint32_t headerRoom = encrypted ? 9 : 1;
  // The length counts the cipher byte, the header room (type byte; or counter, marker and
  // type byte) and the data; a length that cannot hold them would underflow everything after.
  if (m_messageLength < headerRoom + 1) {
    QV_LOG_WARN(kChannel, "Message length %u too short for its header. Closing connection.", m_messageLength);
    close();
    return QV_NET_NOT_CONNECTED;
  }
  // A plain length of 11 gives 11 - 1 - 1 = 9 data bytes. An encrypted length of 21 gives 21 - 9 -
  // 1 = 11, which includes any block padding.
  uint32_t dataSize = m_messageLength - headerRoom - 1;
  m_receiveBuffer = new qvTaskByteBuffer(dataSize, true);
  if (m_receiveBuffer && !m_receiveBuffer->getHeaderRoom()) {
    m_receiveBuffer->allocateBuffer();
  }
  if (!m_receiveBuffer || !m_receiveBuffer->getHeaderRoom()) {
    QV_LOG_WARN(kChannel, "Couldn't receive message. Buffer too small?");
    close();
    return QV_NET_NOT_CONNECTED;
  }
  // Has to come before the span is made, because the span starts at the header room. It takes in
  // everything after the cipher byte, so counter, marker and type land directly in front of the
  // data.
  m_receiveBuffer->setHeaderRoom(headerRoom);
  m_receiveBuffer->setDataSize(dataSize);
  m_receiveSpan = qvTransferSpan::fromTaskBuffer(m_receiveBuffer, m_messageLength - 1);
  m_receiveState = RECV_REST;
  return r;
}

qvNetResult qvLobbyConnection::recvRest() {
  qvNetResult r = receiveBytes(m_receiveSpan->getPointer(), m_receiveSpan->getRemaining());
  if (r <= 0) {
    return r;
  }
  m_receiveSpan->consume(static_cast<uint32_t>(r));
  if (m_receiveSpan->isDone()) {
    m_receiveState = RECV_COMPLETE;
  }
  return r;
}

// Returns whether the connection is still up, not whether a message is complete; the caller has to
// check for RECV_COMPLETE as well. In that state nothing more is read until getMessageToDispatch
// resets it.
bool qvLobbyConnection::recvMessageData() {
  qvNetResult last = 1;
  for (int guard = 0; guard < 1000000; ++guard) {
    if (m_status != QV_LOBBY_CONNECTED) {
      return false;
    }
    // A step that leaves the state unchanged ends the loop: either nothing was available or only
    // part of a field came in. Reading resumes from the same state on the next call.
    int32_t before = m_receiveState;
    switch (m_receiveState) {
      case RECV_START:
        memset(m_lengthBytes, 0, sizeof(m_lengthBytes));
        m_lengthBytesRead = 0;
        m_cipherByte = 0;
        m_messageLength = 0;
        m_receiveBuffer.release();
        m_receiveSpan.release();
        m_receiveState = RECV_LENGTH;
        last = recvMessageSize();
        break;
      case RECV_LENGTH:
        last = recvMessageSize();
        break;
      case RECV_CIPHER:
        last = recvCipherByte();
        break;
      case RECV_REST:
        last = recvRest();
        break;
      default:
        return true;
    }
    // Any bytes count as a sign of life, including keep-alives and parts of a frame, so a large
    // message that arrives slowly does not run into the receive time-out.
    if (last > 0) {
      m_receiveTimer.start();
    }
    if (m_receiveState == before) {
      break;
    }
  }
  if (m_receiveState == RECV_COMPLETE) {
    return m_status == QV_LOBBY_CONNECTED;
  }
  if (last <= 0) {
    switch (last) {
      // Zero is the orderly end of the stream. The listener is called while the status says
      // disconnecting, and only then does it become disconnected.
      case 0:
        m_status = QV_LOBBY_DISCONNECTING;
        if (m_listener) {
          m_listener->onDisconnect(qvReference<qvLobbyConnection>(this));
        }
        m_status = QV_LOBBY_DISCONNECTED;
        QV_LOG_INFO(kChannel, "Received 'connection closed'. Closing connection.");
        break;
      // Nothing to read is the normal case when polling; the partial frame stays in the members.
      // QV_NET_NOT_CONNECTED also comes from the length checks, which have already logged and
      // closed.
      case QV_NET_WOULD_BLOCK:
      case QV_NET_INTERRUPTED:
      case QV_NET_INVALID_ARGUMENT:
      case QV_NET_NOT_CONNECTED:
        break;
      case QV_NET_MSG_SIZE:
        QV_LOG_WARN(kChannel, "Couldn't receive message. Buffer too small?");
        break;
      case QV_NET_CONNECTION_RESET:
        QV_LOG_INFO(kChannel, "Received 'connection reset'. Closing connection.");
        close();
        break;
      default:
        QV_LOG_WARN(kChannel, "net error. status : %i", last);
        break;
    }
  }
  return m_status == QV_LOBBY_CONNECTED;
}

// Decrypts in place and yields the message type. The header room holds a 4-byte counter, then the
// body, which begins with the 4-byte marker and the type byte.
bool qvLobbyConnection::decryptReceived(uint8_t* type) {
  uint8_t* room = m_receiveBuffer->getHeaderRoom();
  // Leaves out the cipher byte and the counter: a length of 21 has a body of 16. recvCipherByte
  // rejects encrypted lengths below 10, so this is at least 5 and cannot underflow.
  uint32_t bodySize = m_messageLength - 5;
  if (!m_cipher) {
    QV_LOG_ERROR(kChannel, "Trying to use a qvLobbyConnection without having called setSessionKey");
    return false;
  }
  // A body in another cipher than ours, or not in whole blocks, cannot be ours to decrypt.
  if (m_cipherByte != m_cipherKind || bodySize % m_cipher->getBlockSize() != 0) {
    return false;
  }
  uint8_t iv[24];
  uint8_t* body = room + 4;
  // The IV comes from the counter in the received frame, not from m_sendCounter, which numbers
  // only outgoing frames.
  if (!qvGenerateIV(GetLE32(room), iv) || !m_cipher->decrypt(iv, body, body, bodySize)) {
    return false;
  }
  if (GetLE32(body) != qvLobbyConnectionConfig::get().bodyMarker) {
    return false;
  }
  *type = body[4];
  return true;
}

// Yields at most one message per call, so a caller that wants to drain the stream repeats it until
// it returns false. False can also mean a partial frame, a keep-alive, a failed decryption or a
// closed connection; getStatus tells the last one apart.
bool qvLobbyConnection::getMessageToDispatch(uint8_t* type, qvReference<qvTaskByteBuffer>& message) {
  if (m_status == QV_LOBBY_DISCONNECTED) {
    return false;
  }
  // Polling for messages therefore also drives the connect, queued sends, keep-alives and
  // time-outs. The status is tested afterwards because pump may have closed the connection.
  pump();
  if (m_status != QV_LOBBY_CONNECTED || !recvMessageData() || m_receiveState != RECV_COMPLETE) {
    return false;
  }
  bool encrypted = m_cipherByte == QV_LOBBY_CIPHER_3DES || m_cipherByte == QV_LOBBY_CIPHER_AES;
  uint8_t messageType = 0;
  bool ok = true;
  if (!encrypted) {
    messageType = m_receiveBuffer->getHeaderRoom()[0];
  } else if (!decryptReceived(&messageType)) {
    QV_LOG_WARN(kChannel, "Decryption failed.");
    ok = false;
  }
  // Reset on failure too. The whole frame has been read by now, so the stream is still in step,
  // and the next call starts at the following length field.
  m_receiveState = RECV_START;
  if (!ok) {
    m_receiveBuffer.release();
    m_receiveSpan.release();
    return false;
  }
  if (type) {
    *type = messageType;
  }
  // The caller's reference is taken before the member's is released, so the buffer is held
  // throughout.
  message = m_receiveBuffer;
  m_receiveBuffer.release();
  m_receiveSpan.release();
  return true;
}

void qvLobbyConnection::disconnect() {
  QV_LOG_INFO(kChannel, "qvLobbyConnection::disconnect() called. Closing connection.");
  close();
}

bool qvLobbyConnection::close() {
  QV_LOG_INFO(kChannel, "qvLobbyConnection::close() called. Closing connection.");
  // Decides what the listener hears: an attempt in progress ends in onConnectFailed, another open
  // state in onDisconnect, and a connection already disconnected in nothing, so a repeated close()
  // stays silent.
  int32_t was = m_status;
  // The listener hears of it while the status still says what ended.
  if (m_listener && !m_closing) {
    m_closing = true;
    if (was == QV_LOBBY_CONNECTING) {
      m_listener->onConnectFailed(qvReference<qvLobbyConnection>(this));
    } else if (was != QV_LOBBY_DISCONNECTED) {
      m_listener->onDisconnect(qvReference<qvLobbyConnection>(this));
    }
    m_closing = false;
  }
  // Set after the callbacks, whatever the listener did in them, so the connection is disconnected
  // when close() returns. The return value is the result of closing the socket.
  m_status = QV_LOBBY_DISCONNECTED;
  return m_socket.close();
}
