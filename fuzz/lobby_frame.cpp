// Feeds arbitrary bytes to the lobby connection's frame reader in pieces of varying size,
// plain and encrypted. Byte 0: bit 0 the cipher (triple-DES or AES), bit 1 whether the
// rest is wrapped into one valid encrypted frame first (so decryption and the marker are
// reached), bits 2-7 the piece size; then the stream.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "online/qvCore/qvCore.h"
#include "online/qvCore/qvCrypto/qvCypher.h"
#include "online/qvLobby/qvLobbyConnection.h"
#include "fuzz_support.h"

namespace {

class Source : public qvLobbyByteSource {
 public:
  Source(const uint8_t* data, size_t size, uint32_t piece) : m_data(data), m_size(size), m_piece(piece) {}
  qvNetResult receive(void* buffer, uint32_t size) override {
    if (m_pos >= m_size) return QV_NET_WOULD_BLOCK;
    size_t n = m_size - m_pos;
    if (n > size) n = size;
    if (n > m_piece) n = m_piece;
    memcpy(buffer, m_data + m_pos, n);
    m_pos += n;
    return static_cast<qvNetResult>(n);
  }

 private:
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  uint32_t m_piece;
};

const uint8_t kKey[24] = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24};

void PutLE32(uint8_t* out, uint32_t v) {
  for (int i = 0; i < 4; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}

// One encrypted frame of the server around payload.
std::vector<uint8_t> Wrap(uint8_t cipherKind, const uint8_t* payload, size_t n) {
  uint32_t block = cipherKind == 2 ? 16 : 8;
  size_t bodySize = (n + 4 + block - 1) / block * block;
  std::vector<uint8_t> frame(9 + bodySize, 0x07);
  PutLE32(frame.data(), static_cast<uint32_t>(bodySize + 5));
  frame[4] = cipherKind;
  PutLE32(frame.data() + 5, 7);
  PutLE32(frame.data() + 9, qvLobbyConnectionConfig::get().bodyMarker);
  if (n) memcpy(frame.data() + 13, payload, n);
  uint8_t iv[24];
  qvGenerateIV(7, iv);
  if (cipherKind == 2) {
    qvCypherAES c;
    c.init(kKey, 16);
    c.encrypt(iv, frame.data() + 9, frame.data() + 9, static_cast<uint32_t>(bodySize));
  } else {
    qvCypher3Des c;
    c.init(kKey, 24);
    c.encrypt(iv, frame.data() + 9, frame.data() + 9, static_cast<uint32_t>(bodySize));
  }
  return frame;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzzsupport::StartOnline();
  if (size < 1 || size > 200000) return 0;
  uint8_t cipherKind = (data[0] & 1) ? 2 : 1;
  uint32_t piece = (data[0] >> 2) + 1;
  std::vector<uint8_t> stream;
  if (data[0] & 2) {
    stream = Wrap(cipherKind, data + 1, size - 1);
  } else {
    stream.assign(data + 1, data + size);
  }
  Source source(stream.data(), stream.size(), piece);
  qvReference<qvLobbyConnection> connection =
      new qvLobbyConnection(new qvCommonAddr(qvAddr(qvInAddr("127.0.0.1"), 9)), 4096, 4096, nullptr);
  connection->setSessionKey(kKey, cipherKind);
  connection->attachByteSource(&source);
  for (int i = 0; i < 100000 && connection->getStatus() == QV_LOBBY_CONNECTED; ++i) {
    uint8_t type = 0;
    qvReference<qvTaskByteBuffer> message;
    if (!connection->getMessageToDispatch(&type, message)) {
      if (connection->getStatus() != QV_LOBBY_CONNECTED) break;
      // Nothing more: either the stream ended or a message was dropped; try once more.
      if (!connection->getMessageToDispatch(&type, message)) break;
    }
    if (!message) continue;
    if (message->getReadOffset() > message->getSize()) abort();
    uint64_t v = 0;
    char text[32];
    message->readUInt64(&v);
    message->readString(text, sizeof(text));
  }
  connection->attachByteSource(nullptr);
  return 0;
}
