#pragma once
// Delta coding of records against a base record that both sides hold: each field of a field
// table is compared with the base and only changed fields are written, each by its field
// code. The wire form is shared with the clients bit for bit.
#include <cstdint>

#include "net/msg.h"

// One entry of a field table: a 4-byte field at offset (8 bytes for DF_EVENT), its code and
// its hint.
struct DeltaField {
  int32_t offset;
  int32_t code;
  int32_t hint;
};

// Field codes. 1..32: unsigned integer of that many bits; -1..-32 (other than the special
// codes below, which all lie under -69): signed integer of that many bits.
enum DeltaFieldCode : int32_t {
  DF_FLOAT = 0,
  DF_EVENT_TIME = -70,
  DF_TIME_72 = -72,
  DF_TIME_74 = -74,
  DF_INCREMENT = -75,
  DF_SMALL_DELTA = -76,
  DF_TYPE_BYTE = -77,
  DF_LINKED_LONG_78 = -78,
  DF_LINKED_ANGLE = -79,
  DF_LINKED_LONG_80 = -80,
  DF_LINKED_REL_Z = -81,
  DF_LINKED_REL_Y = -82,
  DF_LINKED_REL_X = -83,
  DF_BITS7 = -84,
  DF_COLOR = -85,
  DF_TENTHS = -86,
  DF_ANGLE_FULL = -87,
  DF_FLOAT_XOR = -88,
  DF_FLOAT_INT13 = -89,
  DF_REL_Z = -90,
  DF_REL_Y = -91,
  DF_REL_X = -92,
  DF_LONG = -93,
  DF_EVENT = -94,
  DF_HUNDREDS = -95,
  DF_ENTITY_NUMBER = -96,
  DF_TIME = -97,
  DF_FLAGS29 = -98,
  DF_FLOAT_INT12 = -99,
  DF_ANGLE = -100,
  DF_SHORT_OPTIONAL = -101,
  DF_STEP250 = -102,
  DF_STEP50 = -103,
  DF_POS_Z = -104,
  DF_POS_Y = -105,
  DF_POS_X = -106,
  DF_ANIM = -107,
  DF_LINKED_FLOAT = -108,
  DF_SPLIT11 = -110,
};

enum DeltaFieldHint : int32_t {
  DH_NONE = 0,
  DH_PLAIN = 1,
  DH_SECOND_PASS = 2,
  DH_ORIGIN = 3,
  DH_GROUND = 4,
};

// What the player-state prediction test reads of the receiving client's server record.
struct DeltaClientPrediction {
  int32_t predictionEnabled;  // the server's prediction setting
  float origin[3];
  int32_t originTime;
  float ground[3];
  int32_t groundTime;
  int32_t groundValues[2];
};

struct DeltaWriteContext {
  int32_t clientIndex;
  float referencePoint[3];
  const DeltaClientPrediction* client;
  uint8_t fullState;
  uint8_t hasBase;
  uint8_t parentCleared;
  uint8_t skipMarked;
  uint8_t absolutePosition;
};

// Animation and variant counts of the 8 anim classes that the animation-word code needs.
struct AnimClassCounts {
  uint8_t animationCount[8];
  uint8_t variantCount[8][128];
};
static_assert(sizeof(AnimClassCounts) == 1032);

// The counts used by both the writers and the readers of the animation word (none: all 0).
void Msg_SetAnimClassCounts(const AnimClassCounts* counts);
const AnimClassCounts* Msg_GetAnimClassCounts();

// The event parameter widths by event number.
constexpr int32_t DELTA_EVENT_COUNT = 196;
extern const uint8_t g_eventParmBits[DELTA_EVENT_COUNT];

// Angle steps of the angle code, in 16-bit angle units.
extern const int32_t g_deltaAngleSteps[7];

// One field value by its code. base may be null (coded against zero). The reader writes the
// field of out (4 bytes, 8 for DF_EVENT); referencePoint may be null (the origin).
void Msg_WriteDeltaValue(const DeltaWriteContext* context, NetMsg* msg, int32_t time, int32_t code,
                         const uint8_t* baseField, const uint8_t* newField);
void Msg_ReadDeltaValue(NetMsg* msg, int32_t time, int32_t code, const uint8_t* baseField, uint8_t* outField,
                        const float* referencePoint);

bool Msg_DeltaFieldUnchanged(int32_t baseWord, int32_t newWord, int32_t code);
bool Msg_FieldsEqual(const uint8_t* base, const uint8_t* cur, const DeltaField* field);

// The gap code (defined inline below); the reader gives -1 when the stream ended inside the
// code or the gap exceeds maxGap.

bool Msg_WriteDeltaField(const DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* base,
                         const uint8_t* cur, const DeltaField* field, int32_t index, bool force, bool useBase,
                         int32_t lastWritten, int32_t chunkWidth, bool withGap);

// Generic record coder. base may be null (a record of zeros).
void Msg_WriteDeltaFields(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* base,
                          const uint8_t* cur, bool force, int32_t last, int32_t count, const DeltaField* table,
                          int32_t chunkWidth, bool withParentFlag, bool typeCheck);
void Msg_ReadDeltaFields(NetMsg* msg, int32_t time, const uint8_t* base, uint8_t* out, int32_t count,
                         const DeltaField* table, int32_t chunkWidth, bool typeCheck, const float* referencePoint);

// Index of the last field that differs from the base (-1 when none).
int32_t Msg_LastChangedField(const uint8_t* base, const uint8_t* cur, int32_t count, const DeltaField* table);

void Msg_WriteEntityIndex(NetMsg* msg, int32_t index, int32_t width);
int32_t Msg_ReadEntityIndex(NetMsg* msg, int32_t width);

// One list element: present with its changes, present unchanged (when forced), or removed
// (cur null). Returns the bits written.
int32_t Msg_WriteDeltaRecord(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* base,
                             const uint8_t* cur, bool force, int32_t count, int32_t indexWidth,
                             const DeltaField* table, bool moreBit, int32_t chunkWidth, bool typeCheck);
// The rest of a list element after its index: true when the record was removed. recordSize
// bytes of out are filled (from base, or zeros without one).
bool Msg_ReadDeltaRecord(NetMsg* msg, int32_t time, const uint8_t* base, uint8_t* out, int32_t recordSize,
                         int32_t index, int32_t count, const DeltaField* table, int32_t chunkWidth, bool typeCheck,
                         const float* referencePoint);

// ---- inline coders (they run for every coded field) ----

inline uint32_t DeltaMask(int32_t bits) { return bits >= 32 ? 0xFFFFFFFFu : (1u << bits) - 1u; }

inline void Msg_WriteFieldGap(NetMsg* msg, int32_t gap, int32_t chunkWidth) {
  if (gap == 1) {
    Msg_WriteBit(msg, 1);
    return;
  }
  if (chunkWidth <= 1) {
    for (int32_t i = 0; i < gap - 1; ++i) Msg_WriteBit(msg, 0);
    Msg_WriteBit(msg, 1);
    return;
  }
  Msg_WriteBit(msg, 0);
  int32_t full = (1 << chunkWidth) - 1;
  int32_t rest = gap - 1;
  while (rest >= full) {
    Msg_WriteBits(msg, full, chunkWidth);
    rest -= full;
  }
  Msg_WriteBits(msg, rest, chunkWidth);
}

inline int32_t Msg_ReadFieldGap(NetMsg* msg, int32_t chunkWidth, int32_t maxGap) {
  int32_t first = Msg_ReadBit(msg);
  if (first < 0) return -1;
  if (first == 1) return maxGap >= 1 ? 1 : -1;
  if (chunkWidth <= 1) {
    int32_t gap = 2;
    for (;;) {
      if (gap > maxGap) return -1;
      int32_t b = Msg_ReadBit(msg);
      if (b < 0) return -1;
      if (b == 1) return gap;
      ++gap;
    }
  }
  int32_t full = (1 << chunkWidth) - 1;
  int32_t rest = 0;
  for (;;) {
    int32_t chunk = Msg_ReadBits(msg, chunkWidth);
    if (chunk < 0) return -1;
    rest += chunk;
    if (rest + 1 > maxGap) return -1;
    if (chunk != full) return rest + 1;
  }
}
