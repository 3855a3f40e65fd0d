#pragma once
// Bit-stream messages: a cursor over a caller-owned buffer (and, for reading, an optional
// second buffer that the stream continues into). Bits are packed least significant first
// into an open byte; byte-sized values are appended at the byte position. The coders never
// fail: a write that does not fit or a read past the end sets overflowed, and reads then
// return -1.
#include <cstdint>

struct NetMsg {
  int32_t overflowed;
  int32_t readOnly;
  uint8_t* data;
  const uint8_t* splitData;
  int32_t maxSize;
  int32_t curSize;
  int32_t splitSize;
  int32_t readCount;
  int32_t bit;
  int32_t lastEntityIndex;
  int32_t targetLocalId;
  int32_t spareWord;
};

// Initialisation.
void Msg_Init(NetMsg* msg, uint8_t* buffer, int32_t size);
void Msg_InitReadOnly(NetMsg* msg, const uint8_t* buffer, int32_t length);
void Msg_InitReadOnlySplit(NetMsg* msg, const uint8_t* buffer, int32_t length, const uint8_t* splitBuffer,
                           int32_t splitLength);
void Msg_ResetReadPosition(NetMsg* msg);
void Msg_MarkCorrupt(NetMsg* msg);
void Msg_ResetEntityIndexBase(NetMsg* msg);
int32_t Msg_GetBitCount(const NetMsg* msg);
int32_t Msg_GetBitWidth(uint32_t value);

// Writers.
void Msg_WriteBit(NetMsg* msg, int32_t flag);
void Msg_WriteZeroBit(NetMsg* msg);
void Msg_WriteOneBit(NetMsg* msg);
void Msg_WriteBits(NetMsg* msg, int32_t value, int32_t bits);
void Msg_WriteByte(NetMsg* msg, int32_t value);
void Msg_WriteShort(NetMsg* msg, int32_t value);
void Msg_WriteLong(NetMsg* msg, int32_t value);
void Msg_WriteInt64(NetMsg* msg, int64_t value);
void Msg_WriteData(NetMsg* msg, const void* bytes, int32_t count);
void Msg_WriteAngle16(NetMsg* msg, float degrees);
void Msg_WriteString(NetMsg* msg, const char* text);
void Msg_WriteBigString(NetMsg* msg, const char* text);

// Readers.
int32_t Msg_ReadBit(NetMsg* msg);
int32_t Msg_ReadBits(NetMsg* msg, int32_t bits);
int32_t Msg_ReadByte(NetMsg* msg);
int32_t Msg_ReadShort(NetMsg* msg);
int32_t Msg_ReadLong(NetMsg* msg);
int64_t Msg_ReadInt64(NetMsg* msg);
float Msg_ReadAngle16(NetMsg* msg);
void Msg_ReadData(NetMsg* msg, void* destination, int32_t count);
void Msg_ReadString(NetMsg* msg, char* destination, int32_t size);
void Msg_ReadStringLine(NetMsg* msg, char* destination, int32_t size);
int32_t Msg_CopyData(const NetMsg* msg, void* destination, int32_t size);
void Msg_SanitizeString(const char* source, char* destination, int32_t size);

// 16-bit angle units: floor(degrees * 65536/360 + 0.5), truncated to 16 bits.
int32_t Msg_AngleToShort(float degrees);
// floor(x + 0.5) as a 32-bit integer; values outside the integer range (and NaN) give
// INT32_MIN, the processor's conversion result for them.
int32_t Msg_RoundToInt(float x);
// Conversion toward zero with the same out-of-range result.
int32_t Msg_TruncToInt(float x);

// The shared snapshot cache area of the server (cached snapshots, migration data, archives).
constexpr int32_t SNAPSHOT_CACHE_SIZE = 1732608;
void Com_ResetSnapshotCache();
void Com_ReleaseSnapshotCache();
uint8_t* Com_GetSnapshotCacheBuffer();
int32_t Com_GetSnapshotCacheSize();
