/*
 * Carries 64-bit values, raw blocks and strings between caller memory and a NetMsg, and owns the
 * snapshot cache area. Writers check the room up to maxSize and append at curSize; readers advance
 * readCount through the main buffer and on into the split buffer. Neither side reports failure
 * directly: overflowed is set and stays set until an init or reset clears it, so a caller can run
 * a whole series and test once. Byte writes leave the bit cursor alone, so a partly filled bit
 * byte goes on being filled after bytes have been appended behind it.
 */
#include "net/msg.h"

#include <cmath>
#include <cstring>

#include "core/swap.h"

namespace {

// Counts the terminator, so the longest string Msg_WriteString sends is 1023 characters.
constexpr int32_t kMaxStringChars = 1024;

int32_t StreamLength(const NetMsg* msg) { return msg->curSize + msg->splitSize; }

// Byte n of the read stream: the main buffer first, then the split buffer.
uint8_t StreamByte(const NetMsg* msg, int32_t n) {
  if (n < msg->curSize) return msg->data[n];
  return msg->splitData[n - msg->curSize];
}

// Filling the buffer exactly to maxSize is allowed; one byte more marks the overflow and the
// caller must write nothing.
bool HasRoom(NetMsg* msg, int32_t count) {
  if (msg->curSize + count > msg->maxSize) {
    msg->overflowed = 1;
    return false;
  }
  return true;
}

bool HasBytesLeft(NetMsg* msg, int32_t count) {
  if (msg->readCount + count > StreamLength(msg)) {
    msg->overflowed = 1;
    return false;
  }
  return true;
}

// Unchecked, so HasRoom must have succeeded first. Shifting makes the byte order independent of
// the processor: 0x1234 with count 2 stores 0x34, then 0x12.
void PutLittle(NetMsg* msg, uint32_t value, int32_t count) {
  for (int32_t i = 0; i < count; ++i) msg->data[msg->curSize + i] = static_cast<uint8_t>(value >> (8 * i));
  msg->curSize += count;
}

// Unchecked counterpart of PutLittle; HasBytesLeft must have succeeded, or StreamByte would index
// past the split buffer.
uint32_t TakeLittle(NetMsg* msg, int32_t count) {
  uint32_t value = 0;
  for (int32_t i = 0; i < count; ++i) value |= static_cast<uint32_t>(StreamByte(msg, msg->readCount + i)) << (8 * i);
  msg->readCount += count;
  return value;
}

// Returns the full length before truncation. Characters that do not fit are still consumed, so the
// next read starts behind the terminator: "abcdefg" with size 5 stores "abcd" and returns 7. With
// size 0 the string is skipped and destination is not touched.
int32_t ReadStringUntil(NetMsg* msg, char* destination, int32_t size, bool stopAtNewline, bool dotForPercent) {
  if (size <= 0) size = 0;
  int32_t length = 0;
  for (;;) {
    int32_t c = Msg_ReadByte(msg);
    // The end of the stream acts as a terminator; without this the loop would never stop on a
    // string that lacks one.
    if (c == -1) c = 0;
    if (c == 146) c = '\'';
    if (dotForPercent && c == '%') c = '.';
    if (stopAtNewline && c == '\n') c = 0;
    if (c == 0) break;
    if (length < size - 1) destination[length] = static_cast<char>(c);
    ++length;
  }
  if (size > 0) {
    destination[length < size - 1 ? length : size - 1] = 0;
    destination[size - 1] = 0;
  }
  return length;
}

}  // namespace

void Msg_Init(NetMsg* msg, uint8_t* buffer, int32_t size) {
  std::memset(msg, 0, sizeof(*msg));
  msg->data = buffer;
  msg->maxSize = size;
}

// Sets the extent but not the read cursor: readCount, bit and overflowed keep their values, so a
// reused or uncleared message also needs Msg_ResetReadPosition.
void Msg_InitReadOnly(NetMsg* msg, const uint8_t* buffer, int32_t length) {
  // Received bytes are never written through a read-only message.
  msg->data = const_cast<uint8_t*>(buffer);
  msg->maxSize = length;
  msg->curSize = length;
  msg->readOnly = 1;
  msg->splitData = nullptr;
  msg->splitSize = 0;
  msg->spareWord = 0;
}

void Msg_InitReadOnlySplit(NetMsg* msg, const uint8_t* buffer, int32_t length, const uint8_t* splitBuffer,
                           int32_t splitLength) {
  msg->data = const_cast<uint8_t*>(buffer);
  msg->curSize = length;
  msg->splitData = splitBuffer;
  // A null split buffer forces its length to 0, so the stream ends with the main buffer and
  // StreamByte never reaches the null pointer.
  msg->splitSize = splitBuffer ? splitLength : 0;
  msg->maxSize = length + msg->splitSize;
  msg->readOnly = 1;
  msg->spareWord = 0;
}

void Msg_ResetReadPosition(NetMsg* msg) {
  msg->overflowed = 0;
  msg->readCount = 0;
  msg->bit = 0;
  msg->spareWord = 0;
}

void Msg_MarkCorrupt(NetMsg* msg) {
  msg->overflowed = 1;
  msg->splitSize = 0;
  // The read position may lie in the split buffer; curSize must never exceed the main
  // buffer, so an empty main part is left. Every further read then fails.
  if (msg->readCount > msg->curSize) msg->readCount = msg->curSize;
  msg->curSize = msg->readCount;
  // A multiple of 8 closes the open bit byte; otherwise Msg_ReadBit could still hand out its
  // remaining bits without checking readCount.
  msg->bit = 8 * msg->readCount;
}

void Msg_ResetEntityIndexBase(NetMsg* msg) { msg->lastEntityIndex = -1; }

// All bytes count in full except the open one, which counts only its used bits: 3 bytes with bit
// at 19 give 8 * 2 + 3 = 19.
int32_t Msg_GetBitCount(const NetMsg* msg) {
  int32_t bytes = msg->curSize + msg->splitSize;
  if ((msg->bit & 7) == 0) return 8 * bytes;
  return 8 * (bytes - 1) + (msg->bit & 7);
}

int32_t Msg_GetBitWidth(uint32_t value) {
  // __builtin_clz is undefined for 0. Other values give the position of the highest set bit, so 5
  // needs 32 - 29 = 3 bits.
  if (value == 0) return 0;
  return 32 - __builtin_clz(value);
}

// ---- writers ----


void Msg_WriteZeroBit(NetMsg* msg) { Msg_WriteBit(msg, 0); }
void Msg_WriteOneBit(NetMsg* msg) { Msg_WriteBit(msg, 1); }





void Msg_WriteInt64(NetMsg* msg, int64_t value) {
  // Room for both halves is checked at once, so an overflow never leaves half a value in the
  // stream.
  if (!HasRoom(msg, 8)) return;
  uint64_t v = static_cast<uint64_t>(g_swap.littleLong64(value));
  PutLittle(msg, static_cast<uint32_t>(v), 4);
  PutLittle(msg, static_cast<uint32_t>(v >> 32), 4);
}

void Msg_WriteData(NetMsg* msg, const void* bytes, int32_t count) {
  if (count <= 0) return;
  if (!HasRoom(msg, count)) return;
  std::memcpy(msg->data + msg->curSize, bytes, static_cast<size_t>(count));
  msg->curSize += count;
}


void Msg_WriteString(NetMsg* msg, const char* text) {
  size_t length = std::strlen(text);
  // A string that is too long is sent as an empty one, not cut, so the reader still finds exactly
  // one terminator and overflowed stays clear if that byte fits.
  if (length >= static_cast<size_t>(kMaxStringChars)) {
    Msg_WriteByte(msg, 0);
    return;
  }
  int32_t n = static_cast<int32_t>(length) + 1;
  if (!HasRoom(msg, n)) return;
  for (int32_t i = 0; i < n; ++i) {
    uint8_t c = static_cast<uint8_t>(text[i]);
    msg->data[msg->curSize + i] = c == 146 ? '\'' : c;
  }
  msg->curSize += n;
}

// Has no length limit but the buffer. Bytes are stored as they are scanned and curSize moves only
// on success, so an overflow leaves the message length as it was. "ab" needs four free bytes here,
// where Msg_WriteString needs three.
void Msg_WriteBigString(NetMsg* msg, const char* text) {
  int32_t pos = msg->curSize;
  for (int32_t i = 0;; ++i) {
    if (pos + i >= msg->maxSize) {
      msg->overflowed = 1;
      return;
    }
    uint8_t c = static_cast<uint8_t>(text[i]);
    msg->data[pos + i] = c == 146 ? '\'' : c;
    if (c == 0) {
      // A terminator in the last byte still counts as reaching the end.
      if (pos + i + 1 >= msg->maxSize) {
        msg->overflowed = 1;
        return;
      }
      msg->curSize = pos + i + 1;
      return;
    }
  }
}

// ---- readers ----






int64_t Msg_ReadInt64(NetMsg* msg) {
  // A failed read gives 0, which is also a valid value; only overflowed tells them apart.
  if (!HasBytesLeft(msg, 8)) return 0;
  uint64_t low = TakeLittle(msg, 4);
  uint64_t high = TakeLittle(msg, 4);
  return g_swap.littleLong64(static_cast<int64_t>(low | (high << 32)));
}


void Msg_ReadData(NetMsg* msg, void* destination, int32_t count) {
  if (count <= 0) return;
  if (msg->readCount + count > StreamLength(msg)) {
    // A failed read consumes nothing and fills the destination with 0xFF, so the caller never sees
    // its old contents.
    std::memset(destination, 0xFF, static_cast<size_t>(count));
    msg->overflowed = 1;
    return;
  }
  uint8_t* out = static_cast<uint8_t*>(destination);
  // Negative once the read position is in the split buffer, then treated as 0. With curSize 10,
  // readCount 8 and count 5, two bytes come from the main buffer and three from split offset 8 + 2
  // - 10 = 0.
  int32_t fromMain = msg->curSize - msg->readCount;
  if (fromMain > count) fromMain = count;
  if (fromMain > 0) std::memcpy(out, msg->data + msg->readCount, static_cast<size_t>(fromMain));
  else fromMain = 0;
  if (count > fromMain) {
    std::memcpy(out + fromMain, msg->splitData + (msg->readCount + fromMain - msg->curSize),
                static_cast<size_t>(count - fromMain));
  }
  msg->readCount += count;
}

void Msg_ReadString(NetMsg* msg, char* destination, int32_t size) {
  ReadStringUntil(msg, destination, size, false, false);
}

void Msg_ReadStringLine(NetMsg* msg, char* destination, int32_t size) {
  ReadStringUntil(msg, destination, size, true, true);
}

// Copies from the start of the main buffer whatever readCount is; the split part is not included.
int32_t Msg_CopyData(const NetMsg* msg, void* destination, int32_t size) {
  int32_t n = msg->curSize < size ? msg->curSize : size;
  if (n > 0) std::memcpy(destination, msg->data, static_cast<size_t>(n));
  return n;
}

// Makes the same replacements as Msg_ReadStringLine but keeps newlines. The result is cut to size
// - 1 characters and terminated whenever size is positive.
void Msg_SanitizeString(const char* source, char* destination, int32_t size) {
  if (size <= 0) return;
  int32_t i = 0;
  for (; i < size - 1 && source[i]; ++i) {
    char c = source[i];
    if (static_cast<uint8_t>(c) == 146) c = '\'';
    if (c == '%') c = '.';
    destination[i] = c;
  }
  destination[i] = 0;
}

// ---- snapshot cache ----

namespace {
uint8_t s_snapshotCacheArea[SNAPSHOT_CACHE_SIZE];
uint8_t* s_snapshotCache;
int32_t s_snapshotCacheSize;
}  // namespace

// Must run before the getters give anything but null and 0. It also overwrites whatever the area
// held.
void Com_ResetSnapshotCache() {
  s_snapshotCache = s_snapshotCacheArea;
  s_snapshotCacheSize = SNAPSHOT_CACHE_SIZE;
  std::memset(s_snapshotCacheArea, 0xAA, sizeof(s_snapshotCacheArea));
}

// The area is static, so nothing is freed: only the getters stop handing it out, and pointers
// fetched earlier still point into it.
void Com_ReleaseSnapshotCache() {
  s_snapshotCache = nullptr;
  s_snapshotCacheSize = 0;
}

uint8_t* Com_GetSnapshotCacheBuffer() { return s_snapshotCache; }
int32_t Com_GetSnapshotCacheSize() { return s_snapshotCacheSize; }
