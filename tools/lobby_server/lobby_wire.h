#pragma once
// The test lobby server's own encoding of the lobby protocol: typed values (a tag byte, then
// the value little-endian), frames in both directions, and the login message's bits. Kept
// apart from the client's classes so the two sides check each other.
#include <cstdint>
#include <string>
#include <vector>

namespace lobby_wire {

using Bytes = std::vector<uint8_t>;

enum Tag : uint8_t {
  TAG_NOTYPE = 0,
  TAG_BOOL = 1,
  TAG_UINT8 = 3,
  TAG_UINT16 = 6,
  TAG_INT32 = 7,
  TAG_UINT32 = 8,
  TAG_INT64 = 9,
  TAG_UINT64 = 10,
  TAG_FLOAT32 = 13,
  TAG_STRING = 16,
  TAG_BLOB = 19,
  TAG_NAN = 20,
  TAG_ARRAY_OFFSET = 100,
};

// Builds typed values.
class Writer {
 public:
  Writer& raw(const void* data, size_t n);
  Writer& rawU8(uint8_t v) { return raw(&v, 1); }
  Writer& rawU32(uint32_t v);
  Writer& rawU64(uint64_t v);
  Writer& tag(uint8_t t) { return rawU8(t); }
  Writer& boolean(bool v);
  Writer& u8(uint8_t v);
  Writer& u16(uint16_t v);
  Writer& u32(uint32_t v);
  Writer& i32(int32_t v);
  Writer& i64(int64_t v);
  Writer& u64(uint64_t v);
  Writer& f32(float v);
  Writer& str(const std::string& s);  // with its terminator
  Writer& blob(const void* data, uint32_t n);
  Writer& blob(const Bytes& b) { return blob(b.data(), static_cast<uint32_t>(b.size())); }
  // Array header: element type, count elements of size bytes (the elements follow raw).
  Writer& arrayStart(uint8_t elementType, uint32_t count, uint32_t size);
  Writer& append(const Bytes& b) { return raw(b.data(), b.size()); }
  const Bytes& bytes() const { return m_bytes; }

 private:
  Bytes m_bytes;
};

// Reads typed values; every read fails once one has failed.
class Reader {
 public:
  Reader(const uint8_t* data, size_t n) : m_data(data), m_size(n) {}
  bool ok() const { return m_ok; }
  size_t offset() const { return m_pos; }
  size_t left() const { return m_size - m_pos; }
  bool raw(void* out, size_t n);
  bool rawU8(uint8_t* v) { return raw(v, 1); }
  bool rawU32(uint32_t* v);
  bool peekTag(uint8_t* t) const;
  bool u8(uint8_t* v);
  bool u16(uint16_t* v);
  bool u32(uint32_t* v);
  bool i32(int32_t* v);
  bool f32(float* v);
  // The NaN tag stands for a value's maximum (UInt32 all bits, Int32 0x7FFFFFFF, Float32 2^31).
  bool u32OrNan(uint32_t* v);
  bool i32OrNan(int32_t* v);
  bool f32OrNan(float* v);
  bool u64(uint64_t* v);
  bool i64(int64_t* v);
  bool boolean(bool* v);
  bool str(std::string* s);
  bool blob(Bytes* b);
  bool arrayStart(uint8_t elementType, uint32_t* count);

 private:
  bool expect(uint8_t tag);
  const uint8_t* m_data;
  size_t m_size;
  size_t m_pos = 0;
  bool m_ok = true;
};

constexpr uint8_t CIPHER_PLAIN = 0;
constexpr uint8_t CIPHER_3DES = 1;
constexpr uint8_t CIPHER_AES = 2;

struct Keys {
  uint8_t sessionKey[24];
  uint8_t cipher;       // what the server encrypts with: 1 or 2
  uint32_t bodyMarker;  // what the server's bodies carry in place of the tag
};

// A plain frame: length, cipher byte 0, payload.
Bytes PlainFrame(const Bytes& payload);
// An encrypted frame of the server: marker, payload, padding with the counter's low byte.
bool EncryptedFrame(const Keys& keys, uint32_t counter, const Bytes& payload, Bytes* out);

// One frame from a client, taken from the front of a stream buffer.
struct ClientFrame {
  bool keepAlive = false;
  uint8_t cipher = 0;
  uint32_t counter = 0;
  bool tagValid = false;  // encrypted frames: the HMAC tag checked out
  Bytes payload;          // encrypted frames: the payload with its padding
};

enum class FrameResult { Incomplete, Frame, Bad };

// Takes one frame off the front of stream (erasing its bytes) when it is complete.
FrameResult TakeClientFrame(Bytes* stream, const Keys& keys, uint32_t maxLength, ClientFrame* frame);

// The parsed login message.
struct Login {
  uint32_t identifier = 0;
  uint32_t ivSeed = 0;
  uint8_t ticket[128] = {};
};
bool ParseLogin(const Bytes& payload, Login* login);

}  // namespace lobby_wire
