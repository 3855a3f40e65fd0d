#pragma once
// Delta coding of the entity, client and agent states of a snapshot.
#include <cstdint>

#include "net/delta.h"

struct NetMsg;
struct EntityState;
struct CachedEntityState;
struct ClientState;
struct AgentState;

constexpr int32_t ENTITY_INDEX_BITS = 11;
constexpr int32_t CLIENT_INDEX_BITS = 5;
constexpr int32_t AGENT_INDEX_BITS = 6;

// An entity state for a client, framed by the caller (the list of increasing entity numbers).
// base or cur may be null (cur null: the removal form). True when anything was written.
bool Msg_WriteEntityStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t baseTimeShift, int32_t newTimeShift,
                               int32_t time, const EntityState* base, const EntityState* cur, bool force);
bool Msg_EntityFieldChanged(const DeltaWriteContext* context, const uint8_t* base, const uint8_t* cur,
                            const DeltaField* field);
// The mirror of Msg_WriteEntityStateDelta after the caller read the index: true when the
// entity was removed.
bool Msg_ReadEntityStateDelta(NetMsg* msg, int32_t time, const EntityState* base, EntityState* out, int32_t index,
                              const float* referencePoint);

// Cached entity records of the server's snapshot cache.
bool Msg_WriteEntityDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const CachedEntityState* base,
                          const CachedEntityState* cur, bool force);
bool Msg_ReadEntityDelta(NetMsg* msg, int32_t time, const CachedEntityState* base, CachedEntityState* out,
                         int32_t index, const float* referencePoint);

// Client and agent states: one list element each (more bit first); the list ends with "0",
// written by the caller. Return the bits written.
int32_t Msg_WriteClientStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const ClientState* base,
                                  const ClientState* cur, bool force);
bool Msg_ReadClientStateDelta(NetMsg* msg, int32_t time, const ClientState* base, ClientState* out, int32_t index,
                              const float* referencePoint);
int32_t Msg_WriteAgentStateDelta(DeltaWriteContext* context, NetMsg* msg, int32_t time, const AgentState* base,
                                 const AgentState* cur, bool force);
bool Msg_ReadAgentStateDelta(NetMsg* msg, int32_t time, const AgentState* base, AgentState* out, int32_t index,
                             const float* referencePoint);
