#pragma once
// The server's one online session as the server and the host use it: its member slots,
// their registration and the secure connections behind them.
#include <cstdint>

#include "net/net_address.h"

constexpr int32_t SESSION_MEMBER_SLOTS = 18;

// True while the server has an online session.
bool Session_Exists();
uint64_t Session_GetId();
const char* Session_GetName();
bool Session_IsSlotRegistered(int32_t slot);
// 0 when the slot is not registered.
uint64_t Session_GetSlotXuid(int32_t slot);
// The slot that holds the xuid, or -1.
int32_t Session_FindXuidSlot(uint64_t xuid);
bool Session_IsHostEntry(int32_t slot);
void Session_GetMemberAddress(int32_t slot, NetAddress* out);
int32_t Session_GetMemberNatType(int32_t slot);
// Slots (18 bits) that share the member's address.
uint32_t Session_GetSameAddressMemberMask(int32_t slot);
int32_t Session_FindOtherMemberAtSameAddress(int32_t slot);
int32_t Session_GetLobbyHostSlot();
void Session_SetMemberHearMask(int32_t slot, uint32_t mask);
void Session_RegisterXuidAtSlot(uint64_t xuid, bool privateSlot, int32_t slot, int32_t natType,
                                const char* platformAddress, const NetAddress* memberAddress);
void Session_UnregisterMember(int32_t slot);
void Session_RemoveMember(int32_t slot);
void Session_DeleteWithoutWait();
