#pragma once
// The online sessions: the server's own (gameSession) and three more that only take part in
// the address-handle refresh. Create, modify and delete run as tasks of the "Session_Init"
// task set; retired sessions wait in a graveyard. The member slots, their masks and the
// membership sync with the published matchmaking record live here too.
#include <cstdint>

#include "net/net_address.h"
#include "online/qvLobby/qvMatchMaking/qvMatchMakingInfo.h"
#include "online/qvNet/qvSecurityID.h"

constexpr int32_t SESSION_MEMBER_SLOTS = 18;
constexpr int32_t SESSION_COUNT = 4;
constexpr int32_t SESSION_CREATE_RECORDS = 32;
constexpr int32_t SESSION_GRAVEYARD_SLOTS = 6;
constexpr uint32_t SESSION_ALL_SLOTS_MASK = 0x3ffff;

// Session flags.
constexpr uint32_t SESSION_FLAG_PUBLISHED = 0x1;
constexpr uint32_t SESSION_FLAG_MATCHMAKING = 0x8;
constexpr uint32_t SESSION_FLAG_CREATE_STARTED = 0x800;
constexpr uint32_t SESSION_FLAG_MODIFY_GROUP = 0xf00;

// Session task kinds and masks over them (bit k = kind k).
enum SessionTaskKind : int32_t {
  SESSION_TASK_LOCAL_CREATE = 1,
  SESSION_TASK_CREATE = 2,
  SESSION_TASK_DELETE = 3,
  SESSION_TASK_SEARCH = 4,
  SESSION_TASK_MODIFY = 5,
};
constexpr uint32_t SESSION_MASK_PENDING = 47;
constexpr uint32_t SESSION_MASK_ALL = 63;
constexpr uint32_t SESSION_MASK_MODIFY = 0x20;

struct SessionMemberSlot {
  uint8_t registered;
  uint8_t counted;
  uint64_t xuid;
  int32_t natType;
  NetAddress address;
  uint32_t memberMask;
  int32_t reserved;
  uint8_t alwaysZero;
  uint8_t isPrivate;
};

struct SessionJoinedMember {
  uint8_t joined;
  uint64_t xuid;
  uint8_t isPrivate;
};

struct SessionData {
  const char* name;
  uint8_t enabled;
  uint8_t active;
  qvSecurityID id;
  uint8_t hostAddress[37];
  qvSecurityKey key;
  uint8_t created;
  uint8_t started;
  uint64_t matchValue;
  int32_t privateSlots;
  int32_t publicSlots;
  uint32_t flags;
  SessionMemberSlot members[SESSION_MEMBER_SLOTS];
  uint32_t sessionMask;
  int32_t controller;
  int32_t deleteTime;
  uint8_t allPublic;
  SessionJoinedMember joined[SESSION_MEMBER_SLOTS];
};

// A create in flight: the session and the id the service's reply is read into.
struct SessionCreateRecord {
  uint8_t inUse;
  SessionData* session;
  qvSessionID result;
};

struct TaskSet;
struct TaskSlot;

// Set-up and frame.
void Session_Init();
void Session_PollTasks();
void Session_Frame();
SessionData* Session_Get(int32_t index);
SessionData* Session_GetGameSession();
TaskSet* Session_GetTaskSet();

// Create, delete, start and end.
void Session_StartCreate(SessionData* session, int32_t controller, uint32_t flags, int32_t privateSlots,
                         int32_t publicSlots);
// False when no task slot or create record was free.
bool Session_Create(int32_t kind, SessionData* session, int32_t controller, uint32_t flags, int32_t privateSlots,
                    int32_t privateFilled, int32_t publicSlots, int32_t publicFilled);
void DeleteSession(SessionData* session, int32_t graveyardWaitMs);
void Session_Start(int32_t controller, SessionData* session);
void Session_End(SessionData* session, int32_t timeoutMs);

// Modify.
void Session_Modify(int32_t controller, SessionData* session, uint32_t flags, int32_t publicSlots,
                    int32_t privateSlots);
void Session_ModifyFlags(int32_t controller, SessionData* session, int32_t publicSlots, int32_t privateSlots,
                         uint32_t newFlags);
bool Session_NeedsModify(const SessionData* session, int32_t publicSlots, int32_t privateSlots, uint32_t flags);

// Waits (session null: any session).
void CheckOngoingSessionTasksBlocking(SessionData* session, uint32_t mask, int32_t timeoutMs, bool cancel);
void Session_WaitForPendingTasks(SessionData* session);
bool Session_HasTasksInMask(const SessionData* session, uint32_t mask);
bool Session_HasPendingTasks(const SessionData* session);

// The graveyard.
struct SessionGraveyardEntry {
  uint8_t inUse;
  SessionData session;
};
const SessionGraveyardEntry* Session_GetGraveyardEntry(int32_t index);

// Members. Every member function takes the members section itself; a caller that looks and
// then changes holds it across both (re-entrant).
void Session_LockMembers();
void Session_UnlockMembers();
class SessionMembersLock {
 public:
  SessionMembersLock() { Session_LockMembers(); }
  ~SessionMembersLock() { Session_UnlockMembers(); }
  SessionMembersLock(const SessionMembersLock&) = delete;
  SessionMembersLock& operator=(const SessionMembersLock&) = delete;
};
bool Session_RegisterXuidAtSlot(int32_t controller, SessionData* session, uint64_t xuid, bool wantPrivate,
                                int32_t slot, int32_t natType, const uint8_t* serialisedCommonAddress,
                                const NetAddress* address);
void Session_UnregisterSlot(SessionData* session, int32_t slot);
int32_t Session_FindSlotByXuid(const SessionData* session, uint64_t xuid);
bool Session_IsSlotRegistered(const SessionData* session, int32_t slot);
uint64_t Session_GetMemberXuid(const SessionData* session, int32_t slot);
int32_t Session_GetSlotNatType(const SessionData* session, int32_t slot);
NetAddress Session_GetMemberAddress(const SessionData* session, int32_t slot);
int32_t Session_GetTotalSlots(const SessionData* session);
uint8_t Session_IsStarted(const SessionData* session);
int32_t Session_GetLobbyHostSlot(const SessionData* session);
bool Session_IsLobbyHostSlot(const SessionData* session, int32_t slot);
uint32_t Session_GetSameAddressMemberMask(const SessionData* session, int32_t slot);
int32_t Session_SharesLobbyHostAddress(const SessionData* session, int32_t slot);
int32_t Session_FindOtherMemberAtSameAddress(const SessionData* session, int32_t slot);
bool Session_IsMemberLoopback(const SessionData* session, int32_t slot);
uint32_t Session_GetMemberMask(const SessionData* session, int32_t slot);
int32_t Session_SetSessionMask(SessionData* session, uint32_t mask);
int32_t Session_RemoveSessionMaskBits(SessionData* session, uint32_t bits);
int32_t Session_SetSlotMask(SessionData* session, int32_t slot, uint32_t mask);
int32_t Session_AddSlotMaskBits(SessionData* session, int32_t slot, uint32_t bits);
int32_t Session_RemoveSlotMaskBits(SessionData* session, int32_t slot, uint32_t bits);
int32_t Session_SetMemberAddress(SessionData* session, int32_t slot, const NetAddress* address);
bool Session_OnSlotRegistered(SessionData* session, int32_t slot);
bool Session_ClearSlotCounted(SessionData* session, int32_t slot);
void Session_ResetMemberMasks(SessionData* session);
void Session_SyncMembership(SessionData* session);
void Session_RefreshMemberHandlePriorities();
bool JoinSession(int32_t controller, SessionData* session, const int32_t* slots, const uint64_t* xuids,
                 int32_t count, const uint8_t* privateFlags);
void LeaveSession(SessionData* session, const int32_t* slots, const uint64_t* xuids, int32_t count);
void Session_LeaveMembers(SessionData* session, const int32_t* slots, const uint64_t* xuids, int32_t count);
void Session_RemoveAllMembers(SessionData* session);

// The server's session as the server and the dedicated host use it (gameSession).
bool Session_Exists();
uint64_t Session_GetId();
const char* Session_GetName();
bool Session_IsSlotRegistered(int32_t slot);
// 0 when the slot is not registered.
uint64_t Session_GetSlotXuid(int32_t slot);
// Entry i (player order, 0-29) of the registered-party table: its party (0 = none) and whether
// the player hosts it; false when there is no such entry.
bool Session_GetPartyEntry(int32_t index, uint64_t* party, bool* host);
// A party a game script reports for one of the 30 entries of the match data's party report; it
// stands for the lobby's record of that entry until the next game start clears the reports.
void Session_ReportParty(int32_t entry, uint64_t party, bool host);
void Session_ClearReportedParties();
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
void Session_DeleteWithoutWait(SessionData* session);
// Withdraws the session from the matchmaking service but keeps it and its members.
void Session_DeleteAdvertised(SessionData* session);
// 47, or 943 (published to searches) for a public match whose playlist entry asks for it.
uint32_t Session_GetCreateFlags();

// The public slot policy and the Live settings.
void Live_RegisterLiveSettings();
void Live_UpdateSlotPolicy(int32_t controller);
void Live_SetAllSlotsPublic(int32_t controller, bool on);
void Live_ApplyAllPublicSession(int32_t controller, bool on);
bool Live_IsPublicOnly();
