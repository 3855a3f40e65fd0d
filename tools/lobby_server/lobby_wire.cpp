/*
 * Encodes and decodes the lobby protocol in memory, with no socket work. A chained writer appends
 * tagged little-endian values to one buffer, and a reader walks a caller's buffer with a position
 * and a sticky failure flag. Message bytes are then wrapped as plain or encrypted frames, while
 * client frames are cut off the front of a stream buffer and decrypted. The login payload is
 * packed by bits rather than bytes, so it has its own parser and bypasses the reader.
 */
#include "lobby_server/lobby_wire.h"

#include <cstring>

#include "online/qvCore/qvCrypto/qvCypher.h"
#include "online/qvCore/qvCrypto/qvHMac.h"

namespace lobby_wire {

namespace {
// Writes the low n bytes of v, lowest first: 0x1234 with n = 2 gives 34 12. n must not exceed 8.
void PutLE(uint8_t* out, uint64_t v, int n) {
  for (int i = 0; i < n; ++i) out[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint64_t GetLE(const uint8_t* in, int n) {
  uint64_t v = 0;
  // The cast comes before the shift because a uint8_t promotes to int, too narrow for the shifts
  // of 32 and more that 8-byte values need.
  for (int i = 0; i < n; ++i) v |= static_cast<uint64_t>(in[i]) << (8 * i);
  return v;
}
}  // namespace

Writer& Writer::raw(const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  m_bytes.insert(m_bytes.end(), p, p + n);
  return *this;
}
Writer& Writer::rawU32(uint32_t v) {
  uint8_t b[4];
  PutLE(b, v, 4);
  return raw(b, 4);
}
Writer& Writer::rawU64(uint64_t v) {
  uint8_t b[8];
  PutLE(b, v, 8);
  return raw(b, 8);
}
Writer& Writer::boolean(bool v) { return tag(TAG_BOOL).rawU8(v ? 1 : 0); }
Writer& Writer::u8(uint8_t v) { return tag(TAG_UINT8).rawU8(v); }
Writer& Writer::u16(uint16_t v) {
  uint8_t b[2];
  PutLE(b, v, 2);
  return tag(TAG_UINT16).raw(b, 2);
}
Writer& Writer::u32(uint32_t v) { return tag(TAG_UINT32).rawU32(v); }
Writer& Writer::i32(int32_t v) { return tag(TAG_INT32).rawU32(static_cast<uint32_t>(v)); }
Writer& Writer::i64(int64_t v) { return tag(TAG_INT64).rawU64(static_cast<uint64_t>(v)); }
Writer& Writer::u64(uint64_t v) { return tag(TAG_UINT64).rawU64(v); }
Writer& Writer::f32(float v) {
  uint32_t bits;
  memcpy(&bits, &v, 4);
  return tag(TAG_FLOAT32).rawU32(bits);
}
// Reader::str stops at the first zero byte, so s must not contain one itself.
Writer& Writer::str(const std::string& s) { return tag(TAG_STRING).raw(s.c_str(), s.size() + 1); }
// The length is a typed value with its own tag, so a 3-byte blob takes 9 bytes: 19, 8, 03 00 00
// 00, then the data.
Writer& Writer::blob(const void* data, uint32_t n) { return tag(TAG_BLOB).u32(n).raw(data, n); }
Writer& Writer::arrayStart(uint8_t elementType, uint32_t count, uint32_t size) {
  // The byte size is tagged but the count is not. Three 4-byte UInt32 elements give 108, 8, 0C 00
  // 00 00, 03 00 00 00.
  return tag(static_cast<uint8_t>(elementType + TAG_ARRAY_OFFSET)).u32(count * size).rawU32(count);
}

bool Reader::raw(void* out, size_t n) {
  // m_pos never passes m_size, so left() cannot wrap. A read that is too long consumes nothing but
  // sets the failure flag, which makes later reads fail too.
  if (!m_ok || n > left()) {
    m_ok = false;
    return false;
  }
  if (n) memcpy(out, m_data + m_pos, n);
  m_pos += n;
  return true;
}
bool Reader::rawU32(uint32_t* v) {
  uint8_t b[4];
  if (!raw(b, 4)) return false;
  *v = static_cast<uint32_t>(GetLE(b, 4));
  return true;
}
bool Reader::peekTag(uint8_t* t) const {
  // Reaching the end here does not clear m_ok, so callers can use a failed peek as the normal end
  // of a list.
  if (!m_ok || left() < 1) return false;
  *t = m_data[m_pos];
  return true;
}
bool Reader::expect(uint8_t tag) {
  uint8_t t = 0;
  if (!rawU8(&t)) return false;
  // A mismatched tag has already been consumed and the reader is now failed, so a caller that
  // accepts several types must use peekTag first.
  if (t != tag) m_ok = false;
  return m_ok;
}
bool Reader::u8(uint8_t* v) { return expect(TAG_UINT8) && raw(v, 1); }
bool Reader::u16(uint16_t* v) {
  uint8_t b[2];
  if (!expect(TAG_UINT16) || !raw(b, 2)) return false;
  *v = static_cast<uint16_t>(GetLE(b, 2));
  return true;
}
bool Reader::u32(uint32_t* v) { return expect(TAG_UINT32) && rawU32(v); }
bool Reader::i32(int32_t* v) {
  uint32_t u = 0;
  if (!expect(TAG_INT32) || !rawU32(&u)) return false;
  *v = static_cast<int32_t>(u);
  return true;
}
bool Reader::f32(float* v) {
  uint32_t u = 0;
  if (!expect(TAG_FLOAT32) || !rawU32(&u)) return false;
  memcpy(v, &u, 4);
  return true;
}
namespace {
bool TakeNan(Reader* r) {
  uint8_t t = 0;
  // Any other tag stays in place for the ordinary typed read that follows; at the end of the data
  // that read reports the failure.
  if (!r->peekTag(&t) || t != TAG_NAN) return false;
  return r->rawU8(&t);
}
}  // namespace
bool Reader::u32OrNan(uint32_t* v) {
  if (TakeNan(this)) return *v = 0xFFFFFFFFu, true;
  return u32(v);
}
bool Reader::i32OrNan(int32_t* v) {
  if (TakeNan(this)) return *v = 0x7FFFFFFF, true;
  return i32(v);
}
bool Reader::f32OrNan(float* v) {
  if (TakeNan(this)) return *v = 2147483648.0f, true;
  return f32(v);
}
bool Reader::u64(uint64_t* v) {
  uint8_t b[8];
  if (!expect(TAG_UINT64) || !raw(b, 8)) return false;
  *v = GetLE(b, 8);
  return true;
}
bool Reader::i64(int64_t* v) {
  uint8_t b[8];
  if (!expect(TAG_INT64) || !raw(b, 8)) return false;
  *v = static_cast<int64_t>(GetLE(b, 8));
  return true;
}
bool Reader::boolean(bool* v) {
  uint8_t b = 0;
  if (!expect(TAG_BOOL) || !raw(&b, 1)) return false;
  *v = b != 0;
  return true;
}
bool Reader::str(std::string* s) {
  if (!expect(TAG_STRING)) return false;
  s->clear();
  for (;;) {
    uint8_t c = 0;
    if (!raw(&c, 1)) return false;
    if (c == 0) return true;
    s->push_back(static_cast<char>(c));
  }
}
bool Reader::blob(Bytes* b) {
  uint32_t n = 0;
  // The length is checked against the remaining bytes before the copy, so a huge n neither
  // allocates nor reads past the buffer. No raw() call notices that case, hence the explicit m_ok
  // = false.
  if (!expect(TAG_BLOB) || !u32(&n) || n > left()) {
    m_ok = false;
    return false;
  }
  b->assign(m_data + m_pos, m_data + m_pos + n);
  m_pos += n;
  return true;
}
bool Reader::arrayStart(uint8_t elementType, uint32_t* count) {
  uint32_t bytes = 0;
  // The byte size is read only to step over it; the caller gets the count and reads the elements
  // itself.
  return expect(static_cast<uint8_t>(elementType + TAG_ARRAY_OFFSET)) && u32(&bytes) && rawU32(count);
}

Bytes PlainFrame(const Bytes& payload) {
  Writer w;
  // The length counts the cipher byte but not itself: a 3-byte payload gives length 4 and 8 bytes
  // in total.
  w.rawU32(static_cast<uint32_t>(payload.size() + 1)).rawU8(CIPHER_PLAIN).append(payload);
  return w.bytes();
}

bool EncryptedFrame(const Keys& keys, uint32_t counter, const Bytes& payload, Bytes* out) {
  uint32_t block = keys.cipher == CIPHER_AES ? 16 : 8;
  // Rounds marker plus payload up to whole cipher blocks. With AES, 12 payload bytes fill 16
  // exactly, while 13 need 32.
  size_t bodySize = (payload.size() + 4 + block - 1) / block * block;
  // The whole body starts as padding; the marker and payload then overwrite the front, leaving the
  // counter's low byte in the tail.
  Bytes body(bodySize, static_cast<uint8_t>(counter));
  PutLE(body.data(), keys.bodyMarker, 4);
  memcpy(body.data() + 4, payload.data(), payload.size());
  uint8_t iv[24];
  if (!qvGenerateIV(counter, iv)) return false;
  bool ok;
  if (keys.cipher == CIPHER_AES) {
    qvCypherAES c;
    ok = c.init(keys.sessionKey, 16) && c.encrypt(iv, body.data(), body.data(), static_cast<uint32_t>(bodySize));
  } else {
    qvCypher3Des c;
    ok = c.init(keys.sessionKey, 24) && c.encrypt(iv, body.data(), body.data(), static_cast<uint32_t>(bodySize));
  }
  if (!ok) return false;
  Writer w;
  // The 5 covers the cipher byte and the counter. The counter goes out unencrypted because the
  // receiver derives the IV from it before decrypting.
  w.rawU32(static_cast<uint32_t>(bodySize + 5)).rawU8(keys.cipher).rawU32(counter).append(body);
  *out = w.bytes();
  return true;
}

FrameResult TakeClientFrame(Bytes* stream, const Keys& keys, uint32_t maxLength, ClientFrame* frame) {
  *frame = ClientFrame();
  // Incomplete and Bad both leave the stream untouched, so the caller can append more bytes and
  // call again after Incomplete.
  if (stream->size() < 4) return FrameResult::Incomplete;
  uint32_t length = static_cast<uint32_t>(GetLE(stream->data(), 4));
  // A zero length is a keep-alive: only the four length bytes exist and there is no cipher byte to
  // read.
  if (length == 0) {
    stream->erase(stream->begin(), stream->begin() + 4);
    frame->keepAlive = true;
    return FrameResult::Frame;
  }
  // Checked before waiting for the body, so an oversized length is rejected at once instead of
  // making the caller buffer up to it.
  if (length > maxLength) return FrameResult::Bad;
  if (stream->size() < 4 + static_cast<size_t>(length)) return FrameResult::Incomplete;
  const uint8_t* p = stream->data() + 4;
  frame->cipher = p[0];
  bool encrypted = frame->cipher == CIPHER_3DES || frame->cipher == CIPHER_AES;
  // Any cipher byte other than 1 or 2 takes the plain path and stays visible in frame->cipher.
  if (!encrypted) {
    if (length < 2) return FrameResult::Bad;
    frame->payload.assign(p + 1, p + length);
  } else {
    uint32_t block = frame->cipher == CIPHER_AES ? 16 : 8;
    // Requires the cipher byte, the counter and at least one whole block, so the shortest AES
    // frame has length 21. This also keeps the fixed offsets into the body below in range.
    if (length < 5 + block || (length - 5) % block != 0) return FrameResult::Bad;
    frame->counter = static_cast<uint32_t>(GetLE(p + 1, 4));
    Bytes body(p + 5, p + length);
    uint8_t iv[24];
    bool ok = qvGenerateIV(frame->counter, iv);
    if (frame->cipher == CIPHER_AES) {
      qvCypherAES c;
      ok = ok && c.init(keys.sessionKey, 16) && c.decrypt(iv, body.data(), body.data(), static_cast<uint32_t>(body.size()));
    } else {
      qvCypher3Des c;
      ok = ok && c.init(keys.sessionKey, 24) && c.decrypt(iv, body.data(), body.data(), static_cast<uint32_t>(body.size()));
    }
    if (!ok) return FrameResult::Bad;
    uint8_t tag[20];
    uint32_t tagLength = 4;
    // The HMAC uses all 24 key bytes even when AES uses only the first 16. A mismatch still
    // returns Frame, so the caller must check tagValid before relying on the payload.
    qvHMacSHA1 hmac(keys.sessionKey, 24);
    frame->tagValid = hmac.process(body.data() + 5, static_cast<uint32_t>(body.size() - 5)) &&
                      hmac.getData(tag, &tagLength) && tagLength == 4 && memcmp(tag, body.data(), 4) == 0;
    frame->payload.assign(body.begin() + 4, body.end());
  }
  stream->erase(stream->begin(), stream->begin() + 4 + length);
  return FrameResult::Frame;
}

namespace {
// Bits least significant first, from bit position pos.
bool GetBits(const Bytes& b, size_t* pos, uint32_t n, uint64_t* out) {
  // A read that does not fit leaves the position unchanged.
  if (*pos + n > b.size() * 8) return false;
  uint64_t v = 0;
  for (uint32_t i = 0; i < n; ++i, ++*pos) {
    v |= static_cast<uint64_t>((b[*pos / 8] >> (*pos % 8)) & 1) << i;
  }
  *out = v;
  return true;
}
}  // namespace

bool ParseLogin(const Bytes& payload, Login* login) {
  // The fields take 8 + 1 + 5 + 32 + 5 + 32 + 1024 = 1107 bits, which round up to 139 bytes; the
  // last 5 bits are not examined.
  if (payload.size() != 139) return false;
  size_t pos = 0;
  uint64_t v = 0;
  if (!GetBits(payload, &pos, 8, &v) || v != 7) return false;
  if (!GetBits(payload, &pos, 1, &v) || v != 1) return false;
  if (!GetBits(payload, &pos, 5, &v) || v != TAG_UINT32) return false;
  if (!GetBits(payload, &pos, 32, &v)) return false;
  login->identifier = static_cast<uint32_t>(v);
  if (!GetBits(payload, &pos, 5, &v) || v != TAG_UINT32) return false;
  if (!GetBits(payload, &pos, 32, &v)) return false;
  login->ivSeed = static_cast<uint32_t>(v);
  // The ticket starts at bit 83, which is bit 3 of byte 10, so each ticket byte straddles two
  // payload bytes and cannot be copied with memcpy.
  for (int i = 0; i < 128; ++i) {
    if (!GetBits(payload, &pos, 8, &v)) return false;
    login->ticket[i] = static_cast<uint8_t>(v);
  }
  return true;
}

}  // namespace lobby_wire
