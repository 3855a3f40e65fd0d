// Session member slots: registration, lookups, member masks, the membership sync with the
// published matchmaking record and the refresh of the members' secure connections.
#include <cstring>

#include "core/dvar.h"
#include "core/print.h"
#include "dedicated/ds_slots.h"
#include "live/live.h"
#include "live/live_lock.h"
#include "live/live_matchmaking_info.h"
#include "live/live_session.h"
#include "live/vl_net.h"
#include "net/rmsg.h"

namespace {

// Keeps each session's member slots consistent across two arrays: members, which records who is
// registered where, and joined, which records who has been counted into the session. Registration
// evicts conflicting slots, stores the player and then sets the counted flag and masks;
// unregistering undoes the flags. Session_SyncMembership later compares the two arrays and calls
// LeaveSession and JoinSession, which adjust the filled-slot counts of the published record. The
// functions nest, so a thread already holding the member lock enters it again. The last section
// repeats part of this interface for the game session, without a session argument.
constexpr int32_t kProgress = 32784;
constexpr uint32_t kKeepAlivePriority = 7200;

// Guards array indexes and also the shifts: masks are 32 bits wide with one bit per slot, so
// SESSION_MEMBER_SLOTS may not exceed 32.
bool ValidSlot(int32_t slot) { return slot >= 0 && slot < SESSION_MEMBER_SLOTS; }

// The filled counts belong to one published record, so JoinSession and LeaveSession touch them
// only while that record carries this session's id.
bool PublishedNames(const SessionData* session) {
  const MatchMakingInfo* info = MatchMakingInfo_Get();
  return info->published && info->sessionID == session->id;
}

// Scans every slot, including the one being cleared. Callers therefore set that slot's counted to
// 0 first; otherwise it would find itself and the mask bit would stay.
bool XuidCountedElsewhere(const SessionData* session, uint64_t xuid) {
  for (const SessionMemberSlot& m : session->members)
    if (m.counted && m.xuid == xuid) return true;
  return false;
}

// Looks at registered, not counted, so a local user whose slot has just been released no longer
// qualifies.
bool LocalUserIsMember(const SessionData* session) {
  for (const SessionMemberSlot& m : session->members)
    if (m.registered && Live_IsLocalXuid(m.xuid)) return true;
  return false;
}

// The test of Session_ClearSlotCounted for dropping the slot's bit from the session mask.
void MaybeDropMaskBit(SessionData* session, int32_t slot) {
  // The bit goes only if all five conditions hold. The xuid is still readable here because
  // releasing a slot leaves it in place. For slot 3 the mask loses 1 << 3, so 0x0F becomes 0x07.
  if (session->enabled && !XuidCountedElsewhere(session, session->members[slot].xuid) && Live_IsOnline() &&
      LocalUserIsMember(session) && !Session_IsLobbyHostSlot(session, slot))
    session->sessionMask &= ~(1u << slot);
}

// Unregisters without touching counted: drops the member's reliable messages and closes a
// lost secure connection.
void ReleaseMember(SessionData* session, int32_t slot) {
  SessionMemberSlot& m = session->members[slot];
  // Only the flag is cleared. The address is needed by the calls below, and the xuid by the
  // duplicate test in MaybeDropMaskBit, so neither may be wiped here.
  m.registered = 0;
  RMSG_DropAllForAddress(&m.address);
  if (vlGetConnectionStatusForNetAdr(&m.address) == 2) vlCloseConnection(&m.address);
}

// The member slots of the server's session are changed on the main thread (the host's lobby
// handlers, the session frame) and on the server thread (removals, connects): every look and
// change is made under this section, and a caller that looks and then changes holds it
// across both. Nothing waits while holding it.
using MembersLock = SessionMembersLock;

// Gives 1 only when the stored value really changes, which lets callers of the mask setters tell a
// new mask from a repeated one.
int32_t ChangeMask(uint32_t* field, uint32_t value) {
  if (*field == value) return 0;
  *field = value;
  return 1;
}

}  // namespace

// Enter and leave must be paired on the same thread. Code that looks at a slot and then changes it
// keeps the section across both steps.
void Session_LockMembers() { Sys_EnterCritSect(LIVE_CRITSECT_SESSION_MEMBERS); }
void Session_UnlockMembers() { Sys_LeaveCritSect(LIVE_CRITSECT_SESSION_MEMBERS); }

// Puts a player into a slot, evicting whoever holds it and removing the same xuid from other slots
// first. True means newly registered; false covers an inactive session, a bad slot, a null address
// or a repeat of the same registration.
bool Session_RegisterXuidAtSlot(int32_t controller, SessionData* session, uint64_t xuid, bool wantPrivate,
                                int32_t slot, int32_t natType, const uint8_t* serialisedCommonAddress,
                                const NetAddress* address) {
  MembersLock lock;
  (void)controller;
  (void)serialisedCommonAddress;
  if (!session->active || !ValidSlot(slot) || !address) return false;
  SessionMemberSlot& m = session->members[slot];
  if (m.registered) {
    // A repeat for the same player changes nothing: the stored address, NAT type and private flag
    // keep their earlier values.
    if (m.xuid == xuid) return false;
    Com_PrintToChannel(kProgress, "Registering xuid %llx at slot %i, which means I'm kicking %llx out of that slot\n",
                       static_cast<unsigned long long>(xuid), slot, static_cast<unsigned long long>(m.xuid));
    Session_UnregisterSlot(session, slot);
  }
  // Repeats until no registered slot holds the xuid, so a player is registered in one slot at a
  // time. The target slot cannot match, as it is unregistered by now.
  for (int32_t other = Session_FindSlotByXuid(session, xuid); other >= 0; other = Session_FindSlotByXuid(session, xuid)) {
    Com_PrintToChannel(kProgress, "removing xuid %llx from slot %i before we add them in slot %i",
                       static_cast<unsigned long long>(xuid), other, slot);
    Session_UnregisterSlot(session, other);
  }
  // Counted after the evictions, so a private slot freed above is available to this player.
  int32_t privateUsed = 0, publicUsed = 0;
  for (const SessionMemberSlot& s : session->members) {
    if (!s.registered) continue;
    if (s.isPrivate) ++privateUsed;
    else ++publicUsed;
  }
  // A wish for a private slot is granted only while one is free. With privateSlots 2 and two
  // already used, 2 < 2 fails and the player is registered as public.
  bool isPrivate = wantPrivate && privateUsed < session->privateSlots;
  Com_PrintToChannel(kProgress,
                     "Registering player [xuid %llx, ip %s] at slot %i in a %s slot of session '%s' - they have nat type "
                     "%i.  That will give us %i private slots used and %i public slots used\n",
                     static_cast<unsigned long long>(xuid), NET_AddressToString(address), slot,
                     isPrivate ? "private" : "public", session->name, natType, privateUsed + (isPrivate ? 1 : 0),
                     publicUsed + (isPrivate ? 0 : 1));
  // The slot's data is filled in before registered is set, and the xuid must be there before
  // Session_OnSlotRegistered compares it with the other slots.
  m.xuid = xuid;
  m.isPrivate = isPrivate ? 1 : 0;
  m.natType = natType;
  m.reserved = 0;
  Session_SetMemberAddress(session, slot, address);
  // Set before the call below, because Session_GetSameAddressMemberMask compares addresses only
  // for registered slots; an unregistered one would get just its own bit.
  m.registered = 1;
  // The result is not used: a xuid of 0 stays uncounted, yet the registration itself still
  // succeeds.
  Session_OnSlotRegistered(session, slot);
  return true;
}

// Stores a normalised copy of the address and returns 1 if it differs from the one held before.
// Neither the slot nor the pointer is checked, so the caller must pass a valid slot and a non-null
// address.
int32_t Session_SetMemberAddress(SessionData* session, int32_t slot, const NetAddress* address) {
  MembersLock lock;
  NetAddress a = *address;
  // An address without a handle index is turned into a loopback one with port 0.
  // Session_GetMemberMask later depends on this kind to choose the mask.
  if (a.handleIndex == NET_NoHandleIndex() && a.kind != NA_LOOPBACK) {
    Com_PrintToChannel(kProgress, "Client %i has loopback IP and the type isn't NA_LOOPBACK, so we're changing it over.\n",
                       slot);
    NET_SetAddressKind(&a, NA_LOOPBACK);
    a.port = 0;
  }
  NetAddress& stored = session->members[slot].address;
  // Compared after the normalisation and before the overwrite, so passing the same raw address
  // twice reports no change the second time.
  int32_t changed = NET_AddressesEqual(&stored, &a) ? 0 : 1;
  stored = a;
  return changed;
}

// Marks a registered slot as counted and gives it its first member mask. Expects a valid slot
// whose xuid and address are already stored.
bool Session_OnSlotRegistered(SessionData* session, int32_t slot) {
  MembersLock lock;
  SessionMemberSlot& m = session->members[slot];
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i) {
    if (session->members[i].counted && session->members[i].xuid == m.xuid) {
      // Already counted here, so the mask is left alone and changes made since through the slot
      // mask functions survive. A match in another slot merely ends the search, and the set-up
      // below still runs.
      if (i == slot) return true;
      break;
    }
  }
  // A xuid of 0 stands for nobody and is not counted.
  if (m.xuid == 0) return false;
  int32_t host = Session_GetLobbyHostSlot(session);
  // The host starts with every slot's bit. Others start with the members at the host's address
  // plus those at their own. With the host in slot 0, slot 2 at its address and a new player alone
  // in slot 5, the mask is 0x05 | 0x20 = 0x25.
  if (slot == host) {
    m.memberMask = SESSION_ALL_SLOTS_MASK;
  } else {
    m.memberMask = host >= 0 ? Session_GetSameAddressMemberMask(session, host) : 0;
    m.memberMask |= Session_GetSameAddressMemberMask(session, slot);
  }
  m.counted = 1;
  m.alwaysZero = 0;
  return true;
}

// Frees a slot; an inactive session or a bad slot is ignored.
void Session_UnregisterSlot(SessionData* session, int32_t slot) {
  MembersLock lock;
  if (!session->active || !ValidSlot(slot)) return;
  // Release comes first, so the local-member test made while clearing counted no longer sees this
  // slot. The clearing below runs even if the slot was not registered, since the two flags are
  // separate.
  if (session->members[slot].registered) ReleaseMember(session, slot);
  Session_ClearSlotCounted(session, slot);
}

// Returns false if the slot was not counted, leaving the session mask as it is. The slot must be
// valid, as it is used as an index unchecked.
bool Session_ClearSlotCounted(SessionData* session, int32_t slot) {
  MembersLock lock;
  SessionMemberSlot& m = session->members[slot];
  if (!m.counted) return false;
  // Cleared before the mask test, which would otherwise find this same slot as a counted holder of
  // the xuid.
  m.counted = 0;
  MaybeDropMaskBit(session, slot);
  return true;
}

// Empties the session mask and the counted flags. Registrations and each slot's own memberMask
// keep their values.
void Session_ResetMemberMasks(SessionData* session) {
  MembersLock lock;
  session->sessionMask = 0;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i) {
    if (!session->members[i].counted) continue;
    session->members[i].counted = 0;
    MaybeDropMaskBit(session, i);
  }
}

// Returns the lowest registered slot with the xuid, or -1. The registered test matters because a
// freed slot keeps its last xuid.
int32_t Session_FindSlotByXuid(const SessionData* session, uint64_t xuid) {
  MembersLock lock;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i)
    if (session->members[i].registered && session->members[i].xuid == xuid) return i;
  return -1;
}

bool Session_IsSlotRegistered(const SessionData* session, int32_t slot) {
  MembersLock lock;
  return ValidSlot(slot) && session->members[slot].registered;
}

// Returns 0 for a bad or unregistered slot, hiding the xuid that a freed slot still holds.
uint64_t Session_GetMemberXuid(const SessionData* session, int32_t slot) {
  MembersLock lock;
  return Session_IsSlotRegistered(session, slot) ? session->members[slot].xuid : 0;
}

// Checks only the range, so a freed slot still reports the type of its last player.
int32_t Session_GetSlotNatType(const SessionData* session, int32_t slot) {
  MembersLock lock;
  return ValidSlot(slot) ? session->members[slot].natType : 0;
}

// Returns a copy, so the caller can use it after the lock is gone. A freed slot still gives its
// last address; a bad slot gives an empty one.
NetAddress Session_GetMemberAddress(const SessionData* session, int32_t slot) {
  MembersLock lock;
  return ValidSlot(slot) ? session->members[slot].address : NetAddress{};
}

int32_t Session_GetTotalSlots(const SessionData* session) { return session->publicSlots + session->privateSlots; }
uint8_t Session_IsStarted(const SessionData* session) { return session->started; }

// The host comes from the dedicated lobby, not from the session, so the answer is the same
// whichever session is passed.
int32_t Session_GetLobbyHostSlot(const SessionData* session) {
  (void)session;
  return DSGame_GetHostClientNum();
}

bool Session_IsLobbyHostSlot(const SessionData* session, int32_t slot) { return slot == Session_GetLobbyHostSlot(session); }

// Builds a bit set of the registered members on the same host as this slot. If slots 1 and 4 share
// one, either gives 0x02 | 0x10 = 0x12.
uint32_t Session_GetSameAddressMemberMask(const SessionData* session, int32_t slot) {
  MembersLock lock;
  // An unregistered slot has no address worth comparing and gives only its own bit; a bad slot
  // gives 0, which also covers a host of -1.
  if (!Session_IsSlotRegistered(session, slot)) return ValidSlot(slot) ? 1u << slot : 0;
  uint32_t mask = 0;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i)
    if (session->members[i].registered &&
        NET_AddressesSameHost(&session->members[i].address, &session->members[slot].address))
      mask |= 1u << i;
  return mask;
}

int32_t Session_SharesLobbyHostAddress(const SessionData* session, int32_t slot) {
  MembersLock lock;
  int32_t host = Session_GetLobbyHostSlot(session);
  if (slot == host) return 1;
  if (!ValidSlot(slot)) return 0;
  // Moves the slot's bit down to bit 0. With a host mask of 0x25, slot 2 gives 1 and slot 3 gives
  // 0.
  return static_cast<int32_t>((Session_GetSameAddressMemberMask(session, host) >> slot) & 1u);
}

// Returns the lowest other registered slot on the same host, or -1 if there is none or this slot
// is unregistered.
int32_t Session_FindOtherMemberAtSameAddress(const SessionData* session, int32_t slot) {
  MembersLock lock;
  if (!Session_IsSlotRegistered(session, slot)) return -1;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i)
    if (i != slot && session->members[i].registered &&
        NET_AddressesSameHost(&session->members[i].address, &session->members[slot].address))
      return i;
  return -1;
}

bool Session_IsMemberLoopback(const SessionData* session, int32_t slot) {
  MembersLock lock;
  return ValidSlot(slot) && session->members[slot].address.kind == NA_LOOPBACK;
}

// A loopback member uses the session-wide mask, others their own memberMask, so a change to a
// loopback slot's memberMask does not show here.
uint32_t Session_GetMemberMask(const SessionData* session, int32_t slot) {
  MembersLock lock;
  if (!ValidSlot(slot)) return 0;
  return Session_IsMemberLoopback(session, slot) ? session->sessionMask : session->members[slot].memberMask;
}

int32_t Session_SetSessionMask(SessionData* session, uint32_t mask) {
  MembersLock lock;
  return ChangeMask(&session->sessionMask, mask);
}
// Clears the given bits: 0x0F without 0x05 leaves 0x0A and returns 1, while a second call returns
// 0.
int32_t Session_RemoveSessionMaskBits(SessionData* session, uint32_t bits) {
  MembersLock lock;
  return ChangeMask(&session->sessionMask, session->sessionMask & ~bits);
}
int32_t Session_SetSlotMask(SessionData* session, int32_t slot, uint32_t mask) {
  MembersLock lock;
  return ValidSlot(slot) ? ChangeMask(&session->members[slot].memberMask, mask) : 0;
}
// Adds bits to those present: 0x21 with 0x05 gives 0x25. As in the other slot setters, a bad slot
// gives 0, the same as no change.
int32_t Session_AddSlotMaskBits(SessionData* session, int32_t slot, uint32_t bits) {
  MembersLock lock;
  return ValidSlot(slot) ? ChangeMask(&session->members[slot].memberMask, session->members[slot].memberMask | bits) : 0;
}
int32_t Session_RemoveSlotMaskBits(SessionData* session, int32_t slot, uint32_t bits) {
  MembersLock lock;
  return ValidSlot(slot) ? ChangeMask(&session->members[slot].memberMask, session->members[slot].memberMask & ~bits) : 0;
}

// Records each member's private flag and raises the published counts. It leaves joined and xuid to
// the caller, and uses the slots as indexes unchecked.
bool JoinSession(int32_t controller, SessionData* session, const int32_t* slots, const uint64_t* xuids,
                 int32_t count, const uint8_t* privateFlags) {
  (void)controller;
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  for (int32_t i = 0; i < count; ++i) {
    // Stored even when nothing is published, because LeaveSession reads it later to choose which
    // count to lower.
    session->joined[slots[i]].isPrivate = privateFlags[i];
    if (!PublishedNames(session)) continue;
    if (privateFlags[i]) MatchMakingInfo_SetPrivateFilled(MatchMakingInfo_GetPrivateFilled() + 1);
    else MatchMakingInfo_SetPublicFilled(MatchMakingInfo_GetPublicFilled() + 1);
    Com_PrintToChannel(kProgress, "Session Join completed on session %s for xuid %llx\n", session->name,
                       static_cast<unsigned long long>(xuids[i]));
  }
  return true;
}

// Takes members out of the published counts only; Session_LeaveMembers clears their joined flags.
// Without a matching record there is nothing to do.
void LeaveSession(SessionData* session, const int32_t* slots, const uint64_t* xuids, int32_t count) {
  (void)xuids;
  if (!PublishedNames(session)) return;
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  for (int32_t i = 0; i < count; ++i) {
    // Uses the flag kept at join time, since members[slot] may already belong to another player
    // with a different one.
    if (session->joined[slots[i]].isPrivate) {
      int32_t filled = MatchMakingInfo_GetPrivateFilled();
      Com_PrintToChannel(kProgress, "Session - LeaveSession - %i of %i private slots filled\n", filled,
                         filled + MatchMakingInfo_GetFreePrivate());
      // A member who joined before the record was published was never counted.
      MatchMakingInfo_SetPrivateFilled(filled > 0 ? filled - 1 : 0);
    } else {
      int32_t filled = MatchMakingInfo_GetPublicFilled();
      Com_PrintToChannel(kProgress, "Session - LeaveSession - %i of %i public slots filled\n", filled,
                         filled + MatchMakingInfo_GetFreePublic());
      MatchMakingInfo_SetPublicFilled(filled > 0 ? filled - 1 : 0);
    }
  }
  MatchMakingInfo_Get()->dirty = 1;
}

// Lowers the published counts and then clears joined, under one lock, so other holders of the lock
// never see one without the other.
void Session_LeaveMembers(SessionData* session, const int32_t* slots, const uint64_t* xuids, int32_t count) {
  MembersLock lock;
  LeaveSession(session, slots, xuids, count);
  for (int32_t i = 0; i < count; ++i) session->joined[slots[i]].joined = 0;
}

void Session_RemoveAllMembers(SessionData* session) {
  // The wait comes before the lock, so the other thread is not kept from the member slots while
  // pending tasks finish.
  CheckOngoingSessionTasksBlocking(session, SESSION_MASK_PENDING, 0, false);
  MembersLock lock;
  int32_t slots[SESSION_MEMBER_SLOTS];
  uint64_t xuids[SESSION_MEMBER_SLOTS];
  int32_t count = 0;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i) {
    // The two arrays are checked separately: a player may be registered but not yet joined, or
    // still joined after the slot was released.
    if (session->members[i].registered) ReleaseMember(session, i);
    if (session->joined[i].joined) {
      slots[count] = i;
      xuids[count++] = session->joined[i].xuid;
    }
  }
  if (count) Session_LeaveMembers(session, slots, xuids, count);
}

// Brings joined into line with members in two passes, leaving first and joining second. If slot 4
// is joined as A but registered to B, the first pass removes A and the second adds B in the same
// call.
void Session_SyncMembership(SessionData* session) {
  MembersLock lock;
  // Nothing is changed before the session is created or while any of its tasks runs; the
  // difference remains for a later call to settle.
  if (!session->created || Session_HasTasksInMask(session, SESSION_MASK_ALL)) return;
  int32_t slots[SESSION_MEMBER_SLOTS];
  uint64_t xuids[SESSION_MEMBER_SLOTS];
  uint8_t privateFlags[SESSION_MEMBER_SLOTS];
  int32_t count = 0;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i) {
    const SessionJoinedMember& j = session->joined[i];
    const SessionMemberSlot& m = session->members[i];
    if (!j.joined) continue;
    if (!m.registered) {
      Com_PrintToChannel(kProgress, "Removing xuid %llx from the session '%s' because nobody is registered at that slot (slot %i)\n",
                         static_cast<unsigned long long>(j.xuid), session->name, i);
    } else if (m.xuid != j.xuid) {
      Com_PrintToChannel(kProgress, "Removing xuid %llx from the session '%s' because %llx is now registered at that slot (slot %i)\n",
                         static_cast<unsigned long long>(j.xuid), session->name, static_cast<unsigned long long>(m.xuid), i);
    } else {
      continue;
    }
    slots[count] = i;
    // The xuid comes from joined, as the member slot may be empty or hold the new player.
    xuids[count++] = j.xuid;
  }
  if (count) Session_LeaveMembers(session, slots, xuids, count);
  count = 0;
  for (int32_t i = 0; i < SESSION_MEMBER_SLOTS; ++i) {
    const SessionMemberSlot& m = session->members[i];
    if (!m.registered || session->joined[i].joined) continue;
    bool known = false;
    // Skips a xuid still joined through another slot, so it is not counted twice. A player who
    // moved from slot 2 to 5 passes, because the first pass has already cleared slot 2.
    for (const SessionJoinedMember& j : session->joined) known = known || (j.joined && j.xuid == m.xuid);
    if (known) continue;
    slots[count] = i;
    xuids[count] = m.xuid;
    privateFlags[count++] = m.isPrivate;
  }
  if (count && JoinSession(session->controller, session, slots, xuids, count, privateFlags)) {
    for (int32_t i = 0; i < count; ++i) {
      // Set only after JoinSession succeeds; until then the member still counts as missing and
      // would be picked up again.
      session->joined[slots[i]].joined = 1;
      session->joined[slots[i]].xuid = xuids[i];
    }
  }
}

void Session_RefreshMemberHandlePriorities() {
  MembersLock lock;
  // Decay comes before the keep-alive calls, so the handles of registered members are renewed
  // after the general decay, and the others only decay.
  vlDecayAddrHandlePriorities();
  for (int32_t s = 0; s < SESSION_COUNT; ++s) {
    SessionData* session = Session_Get(s);
    for (const SessionMemberSlot& m : session->members)
      if (m.registered) vlKeepAddrHandleAlive(&m.address);
  }
  (void)kKeepAlivePriority;  // the priority vlKeepAddrHandleAlive gives
}

// ---- The server's session as the server and the dedicated host use it ----

bool Session_Exists() { return Session_GetGameSession()->active != 0; }
// Returns matchValue, not the id field that PublishedNames compares with the record.
uint64_t Session_GetId() { return Session_GetGameSession()->matchValue; }
// A session without a name gives an empty string, so callers need no null check.
const char* Session_GetName() { return Session_GetGameSession()->name ? Session_GetGameSession()->name : ""; }
bool Session_IsSlotRegistered(int32_t slot) { return Session_IsSlotRegistered(Session_GetGameSession(), slot); }
uint64_t Session_GetSlotXuid(int32_t slot) { return Session_GetMemberXuid(Session_GetGameSession(), slot); }
namespace {
// Size of the reported table, separate from SESSION_MEMBER_SLOTS; Session_GetPartyEntry checks
// each limit on its own.
constexpr int32_t kReportedParties = 30;
struct ReportedParty {
  uint64_t party;
  bool host;
  // Tells an entry reported with party 0 from one never reported; only the latter falls back to
  // the lobby's record.
  bool reported;
};
ReportedParty s_reportedParties[kReportedParties];
}  // namespace

// Replaces any earlier report for the entry; an index outside 0 to 29 is ignored.
void Session_ReportParty(int32_t entry, uint64_t party, bool host) {
  if (entry < 0 || entry >= kReportedParties) return;
  s_reportedParties[entry] = {party, host, true};
}

// After this, lookups use the lobby's record again until new reports arrive.
void Session_ClearReportedParties() {
  for (ReportedParty& r : s_reportedParties) r = {};
}

// A reported entry holds; otherwise a member's party is the private session it came from (the
// lobby's record of it), hosted by the member that hosts the game's session.
bool Session_GetPartyEntry(int32_t index, uint64_t* party, bool* host) {
  MembersLock lock;
  *party = 0;
  *host = false;
  if (index >= 0 && index < kReportedParties && s_reportedParties[index].reported) {
    *party = s_reportedParties[index].party;
    *host = s_reportedParties[index].host;
    // A reported party of 0 means no party and ends the lookup here, without the fallback.
    return *party != 0;
  }
  if (!ValidSlot(index) || !Session_IsSlotRegistered(Session_GetGameSession(), index) ||
      !DSGame_IsSlotRegistered(index))
    return false;
  const uint8_t* id = DSGame_GetSlotXnkid(index);
  uint64_t value = 0;
  // Joins eight bytes, lowest first: an id starting 01 02 with the rest zero gives 0x0201. The
  // cast comes before the shift, as an int could not be shifted by up to 56 bits.
  for (int32_t i = 0; i < 8; ++i) value |= static_cast<uint64_t>(id[i]) << (8 * i);
  if (value == 0) return false;
  *party = value;
  *host = index == DSGame_GetHostClientNum();
  return true;
}
int32_t Session_FindXuidSlot(uint64_t xuid) { return Session_FindSlotByXuid(Session_GetGameSession(), xuid); }
bool Session_IsHostEntry(int32_t slot) { return Session_IsLobbyHostSlot(Session_GetGameSession(), slot); }
void Session_GetMemberAddress(int32_t slot, NetAddress* out) { *out = Session_GetMemberAddress(Session_GetGameSession(), slot); }
int32_t Session_GetMemberNatType(int32_t slot) { return Session_GetSlotNatType(Session_GetGameSession(), slot); }
uint32_t Session_GetSameAddressMemberMask(int32_t slot) {
  return Session_GetSameAddressMemberMask(Session_GetGameSession(), slot);
}
int32_t Session_FindOtherMemberAtSameAddress(int32_t slot) {
  return Session_FindOtherMemberAtSameAddress(Session_GetGameSession(), slot);
}
int32_t Session_GetLobbyHostSlot() { return Session_GetLobbyHostSlot(Session_GetGameSession()); }
void Session_SetMemberHearMask(int32_t slot, uint32_t mask) { Session_SetSlotMask(Session_GetGameSession(), slot, mask); }
// Registers with controller 0 and drops the result, so a caller that needs to know the outcome has
// to look the slot up.
void Session_RegisterXuidAtSlot(uint64_t xuid, bool privateSlot, int32_t slot, int32_t natType,
                                const char* platformAddress, const NetAddress* memberAddress) {
  Session_RegisterXuidAtSlot(0, Session_GetGameSession(), xuid, privateSlot, slot, natType,
                             reinterpret_cast<const uint8_t*>(platformAddress), memberAddress);
}
void Session_UnregisterMember(int32_t slot) { Session_UnregisterSlot(Session_GetGameSession(), slot); }
void Session_RemoveMember(int32_t slot) { Session_UnregisterSlot(Session_GetGameSession(), slot); }
