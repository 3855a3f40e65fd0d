#pragma once
// Delta coding of the player state (with its sections and sub-record lists), of omnvar value
// lists and of the snapshot summary record.
#include <cstdint>

#include "net/delta.h"

struct NetMsg;
struct PlayerState;
struct SnapshotSummaryRecord;

// What the omnvar coder needs of one omnvar definition.
struct DeltaOmnvarDef {
  uint8_t flags;  // 0x1: the set time travels with the value
  int32_t type;   // 1 bool, 2 float, 3 int, 4 time, 5 string
  int32_t bits;   // bit count of the value (negative: signed, -32 for a full int)
};

enum DeltaOmnvarType : int32_t {
  OMNVAR_TYPE_BOOL = 1,
  OMNVAR_TYPE_FLOAT = 2,
  OMNVAR_TYPE_INT = 3,
  OMNVAR_TYPE_TIME = 4,
  OMNVAR_TYPE_STRING = 5,
};

// An omnvar value: the set time, then the value (8 bytes).
constexpr int32_t OMNVAR_VALUE_SIZE = 8;

// The packed client omnvars that travel in the player state (set by the omnvar definitions'
// owner once they are loaded; none until then). defs must stay valid while set.
void Msg_SetPackedOmnvarDefs(const DeltaOmnvarDef* defs, int32_t count);

void Msg_WritePlayerStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const PlayerState* base,
                               const PlayerState* cur);
// notFullState: the stream was written without the full-state setting (prediction flags apply).
void Msg_ReadPlayerStateDelta(NetMsg* msg, int32_t time, const PlayerState* base, PlayerState* out, bool notFullState,
                              const float* referencePoint);
bool Msg_PlayerStateFieldChanged(const DeltaWriteContext* context, int32_t originFlag, int32_t groundFlag,
                                 const uint8_t* cur, const uint8_t* base, const DeltaField* field);

// Lists of 168-byte player-state sub-records.
void Msg_WriteSubRecordList(DeltaWriteContext* context, NetMsg* msg, int32_t time, const uint8_t* baseRecords,
                            const uint8_t* newRecords, int32_t maxCount, int32_t countBits);
void Msg_ReadSubRecordList(NetMsg* msg, int32_t time, const uint8_t* baseRecords, uint8_t* outRecords,
                           int32_t maxCount, int32_t countBits, const float* referencePoint);

// Omnvar value lists of count entries (8 bytes each), coded by defs[0 .. count-1].
void Msg_WriteOmnvarDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, int32_t count, int32_t indexWidth,
                          const uint8_t* baseValues, const uint8_t* newValues, const DeltaOmnvarDef* defs);
void Msg_ReadOmnvarDelta(NetMsg* msg, int32_t time, int32_t count, int32_t indexWidth, const uint8_t* baseValues,
                         uint8_t* outValues, const DeltaOmnvarDef* defs);

void Msg_WriteSummaryDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const SnapshotSummaryRecord* base,
                           const SnapshotSummaryRecord* cur);
