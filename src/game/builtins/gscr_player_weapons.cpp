// Player weapon methods: giving, taking, switching and listing weapons, the current and offhand
// weapons, camouflage and attachment toggles, action slots, offhand classes, the weapon state
// queries and the lock-on target.
#include <cstring>

#include "ai/bots/agent.h"
#include "ai/bots/agent_life.h"
#include "ai/bots/bot_clients.h"
#include "ai/bots/bot_script_calls.h"
#include "game/builtins/gscr_args.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_packed_weapon.h"
#include "game/shared/weapons/bg_weapon_kind.h"
#include "game/shared/weapons/bg_weapon_overrides.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_script_values.h"
#include "game/shared/weapons/bg_weapon_slots.h"
#include "game/shared/weapons/bg_weapon_states.h"
#include "game/world/g_entity.h"
#include "game/world/g_weapon_fire.h"
#include "game/world/g_weapon_names.h"
#include "game/world/items/g_item_ammo.h"
#include "script/scr_builtin.h"
#include "script/scr_string.h"
#include "script/scr_vm.h"

namespace {

// Turns script calls on a player or agent into reads and writes of its player state: a handler
// resolves the entity reference, reads what arguments it has, then changes the state or hands a
// value back. A weapon is one packed 32-bit number that includes its camouflage and variant, and
// its position among the 15 held weapons also picks its slot state. The lock-on methods share one
// flag word, so a bit set by one call stays until a later call clears it.
constexpr uint32_t kCamoMask = 0x3Fu << 8;
// Camouflage takes bits 8 to 13, so 0 to 63, and the variant bits 27 to 31, so 0 to 31. Camouflage
// 5 adds 0x500 to the number and variant 3 adds 0x18000000.
constexpr uint32_t kVariantMask = 0x1Fu << 27;
constexpr uint32_t WMB_CAMO_TOGGLE = 0x20000;
constexpr int32_t kAllInventoryTypes = 6;
constexpr int32_t kNoEntity = 2047;

// Lock-on flags.
constexpr int32_t kLockTargetSet = 0x1, kLockedOn = 0x2, kLockFinishedA = 0x4, kLockFinishedB = 0x8,
                  kLockTooClose = 0x10, kLockNoClearance = 0x20, kLockOnPoint = 0x40;
// The flags say how to read the rest: with kLockOnPoint set, the target is the three floats stored
// from kLockPoint on, otherwise the number in kLockEntity.
enum LockWord { kLockFlags, kLockEntity, kLockPoint };

// A name's position has to equal the inventory type number in the weapon definition, because the
// list by types turns it into a bit: "item" at position 2 becomes 0x4.
const char* const kInventoryTypeNames[] = {"primary", "offhand", "item", "altmode", "exclusive", "scavenger"};
const char* const kOffhandClassNames[] = {"none", "frag", "smoke", "flash", "throwingknife", "other"};

int32_t InventoryType(uint32_t weapon, bool alt) {
  return BG_WeaponDefValue<int32_t>(weapon, alt, wd::kInventoryType);
}

void ReturnFullName(uint32_t weapon, bool alt) {
  char name[1024];
  BG_GetWeaponFullName(weapon, alt, name, sizeof(name));
  Scr_ReturnText(name);
}

void AppendFullName(uint32_t weapon, bool alt) {
  ReturnFullName(weapon, alt);
  Scr_AppendToReturnedArray();
}

int32_t ClientNumber(const gentity* ent) { return G_EntityNumber(ent); }

bool IsPlayingClient(const gentity* ent) {
  return ent->gameClient && ent->gameClient->session.sessionState == SESS_PLAYING;
}

// The player state of rule E's entity.
PlayerState* StateOf(gentity* ent) { return ent->gameClient ? &ent->gameClient->playerState : &ent->agentRec->ps; }

// Compares the whole packed number: a held weapon with other camouflage or variant bits is not
// found. Weapon 0 gives -1 instead of matching an empty entry.
int32_t SlotOf(const PlayerState* ps, uint32_t weapon) {
  for (int32_t i = 0; i < 15; ++i)
    if (weapon && ps->heldWeapons[i] == weapon) return i;
  return -1;
}

// Tests a weapon and its alternate mode separately, so one held weapon adds no name, one or two. A
// primary whose alternate is of type altmode shows once among the primaries and twice in the full
// list.
void ListOfType(uint32_t entityRef, int32_t wanted) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  Scr_ReturnNewArray();
  for (uint32_t w : ps->heldWeapons) {
    if (!w) continue;
    if (wanted == kAllInventoryTypes || InventoryType(w, false) == wanted) AppendFullName(w, false);
    if (!BG_GetWeaponAltWeapon(w)) continue;
    // The alternate mode's own definition when it names one, else the weapon's.
    if (wanted == kAllInventoryTypes || InventoryType(w, true) == wanted) AppendFullName(w, true);
  }
}

// A bot just gets the weapon as its wanted one, and clearCurrent plays no part there. For a client
// the result 1 means that the weapon is held and the command was sent.
void SwitchWeapon(uint32_t entityRef, bool clearCurrent) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (Bot_IsBotEntity(ent)) {
    Scr_ReturnInt(Bot_SetWantedWeapon(ent, arg.weapon, arg.alternate) ? 1 : 0);
    return;
  }
  if (!ent->gameClient) Scr_RaiseError();
  PlayerState* ps = &ent->gameClient->playerState;
  const int32_t slot = SlotOf(ps, arg.weapon);
  if (slot < 0) {
    Scr_ReturnInt(0);
    return;
  }
  // Cleared after the slot was found, so a refused switch leaves the current weapon as it was.
  if (clearCurrent) ps->currentWeapon = 0;
  G_SendWeaponSwitchCommand(ClientNumber(ent), arg.weapon);
  ps->weaponSlots[slot].altMode = arg.alternate ? 1 : 0;
  Scr_ReturnInt(1);
}

// Argument i among the names; a script error for a name outside the list.
int32_t NamePosition(int32_t i, const char* const* names, int32_t count) {
  const char* text = Scr_ArgText(i);
  for (int32_t n = 0; n < count; ++n)
    if (std::strcmp(text, names[n]) == 0) return n;
  Scr_RaiseError();
  return 0;
}

void SetOffhandClass(int32_t* field) {
  if (Scr_ArgCount() != 1) Scr_RaiseError();
  *field = NamePosition(0, kOffhandClassNames, 6);
}

void ReturnOffhandClass(int32_t value) {
  Scr_ReturnText(value >= 0 && value < 6 ? kOffhandClassNames[value] : "none");
}

// The attachment toggle needs an attachment that supplies it and a held weapon.
WeaponSlotState* ToggleSlot(PlayerState* ps, const ScrWeaponArg& arg) {
  if (!BG_WeaponHasAttachmentSightToggle(ps, arg.weapon, arg.alternate)) Scr_RaiseError();
  WeaponSlotState* slot = GScr_PlayerHoldsWeapon(ps, arg.weapon) ? BG_GetWeaponSlotState(ps, arg.weapon) : nullptr;
  if (!slot) Scr_RaiseError();
  return slot;
}

// Stores one of two target forms and leaves the other's words as they were, so the kLockOnPoint
// flag must change along with the target.
void SetLockTarget(PlayerState* ps) {
  if (Scr_ArgCount() < 1) Scr_RaiseError();
  const int32_t type = Scr_ArgType(0);
  if (type == SCR_OBJECT && Scr_ArgObjectKind(0) == SCR_KIND_ENTITY) {
    const uint32_t ref = Scr_ArgEntityRef(0);
    ps->lockOn[kLockFlags] &= ~kLockOnPoint;
    ps->lockOn[kLockEntity] = static_cast<int32_t>(ref & 0xFFFF);
  } else if (type == SCR_VECTOR) {
    float point[3];
    Scr_ArgVector(0, point);
    ps->lockOn[kLockFlags] |= kLockOnPoint;
    // lockOn is an integer array, so the float bits are copied, not converted: 1.0 is kept as
    // 0x3F800000.
    std::memcpy(&ps->lockOn[kLockPoint], point, sizeof(point));
  } else {
    Scr_RaiseError();
  }
}

}  // namespace

void GScr_PlayerHasWeapon(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  Scr_ReturnInt(GScr_PlayerHoldsWeapon(ps, arg.weapon) ? 1 : 0);
}

// Arguments: weapon, [camouflage], [dual wield], [variant], [give flag]. The packed number is
// built up step by step in w, and what is added to the player is that final number, not the one
// that the name gave.
void GScr_PlayerGiveWeapon(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  uint32_t w = arg.weapon;
  const WeaponDef* def = BG_GetWeaponDef(w, false);
  // Read before the arguments alter w and before the weapon is added, after which it would count
  // as held.
  const bool wasHeld = GScr_PlayerHoldsWeapon(ps, w);
  const int32_t count = Scr_ArgCount();
  if (count >= 2) {
    const int32_t camo = Scr_ArgInt(1);
    // A negative camouflage keeps the one in the named weapon. One above 63 or without a models
    // entry falls back to 0.
    if (camo >= 0) {
      const bool known = camo < 64 && BG_WeaponDefHasCamoEntry(def, CAMO_LIST_MODELS, camo);
      w = (w & ~kCamoMask) | (static_cast<uint32_t>(known ? camo : 0) << 8);
    }
  }
  const int32_t k = BG_PackedCamo(w);
  // Tested on the packed value, so a camouflage that came with the name is checked too. Camouflage
  // 0 needs a models entry, as the second route is for k above 0.
  const bool camoOk = BG_WeaponDefHasCamoEntry(def, CAMO_LIST_MODELS, k) ||
                      (k > 0 && !BG_WeaponDefHasCamoEntry(def, CAMO_LIST_OVERRIDES, k) &&
                       BG_WeaponDefHasCamoEntry(def, CAMO_LIST_SECOND, k - 1));
  if (!camoOk) Scr_RaiseError();
  const bool dualWield = count >= 3 && Scr_ArgInt(2) != 0 && !BG_WeaponDefDualWieldLocked(def);
  if (count >= 4) {
    const int32_t variant = Scr_ArgInt(3);
    // A variant outside 0 to 31 becomes 0 and replaces the one in the name. The bits are unsigned
    // because 16 and above reach bit 31 after the shift.
    const uint32_t bits = variant >= 0 && variant < 32 ? static_cast<uint32_t>(variant) : 0u;
    w = (w & ~kVariantMask) | (bits << 27);
  }
  const bool giveFlag = count >= 5 && Scr_ArgInt(4) != 0;
  if (InventoryType(w, false) == WEAPINVENTORY_ALTMODE) Scr_RaiseError();
  if (!G_AddWeaponToPlayer(ps, w, dualWield, arg.alternate, giveFlag)) Scr_RaiseError();
  // A weapon given again keeps what its clip holds.
  G_RefillPlayerWeaponAmmo(ps, w, wasHeld);
}

void GScr_PlayerTakeWeapon(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  G_RemoveWeaponFromPlayer(ps, arg.weapon);
}

void GScr_PlayerTakeAllWeapons(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  ps->currentWeapon = 0;
  for (int32_t i = 0; i < 15; ++i)
    if (ps->heldWeapons[i]) G_RemoveWeaponFromPlayer(ps, ps->heldWeapons[i]);
}

void GScr_PlayerSwitchToWeapon(uint32_t entityRef) { SwitchWeapon(entityRef, false); }
void GScr_PlayerSwitchToWeaponImmediate(uint32_t entityRef) { SwitchWeapon(entityRef, true); }

void GScr_PlayerSelectOffhand(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  if (!BG_WeaponHasOffhandClass(arg.weapon)) Scr_RaiseError();
  if (!GScr_PlayerHoldsWeapon(ps, arg.weapon)) {
    Scr_ReturnInt(0);
    return;
  }
  G_SendOffhandWeaponCommand(static_cast<int32_t>(entityRef & 0xFFFF), arg.weapon);
  Scr_ReturnInt(1);
}

// A client must be in the playing session state to have a weapon reported; an agent is exempt. The
// name is that of the alternate mode while its mode bit is set.
void GScr_PlayerGetCurrentWeapon(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  const PlayerState* ps = StateOf(ent);
  if ((Agent_IsAgentEntity(ent) || IsPlayingClient(ent)) && ps->currentWeapon) {
    ReturnFullName(ps->currentWeapon, (ps->weaponModeBits & WMB_ALT_MODE) != 0);
    return;
  }
  Scr_ReturnText("none");
}

// Returns the weapon in hand whatever its inventory type; what sets it apart from the current
// weapon method is that the alternate mode is ignored.
void GScr_PlayerGetCurrentPrimaryWeapon(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  const PlayerState* ps = StateOf(ent);
  if ((!ent->gameClient || IsPlayingClient(ent)) && ps->currentWeapon) {
    ReturnFullName(ps->currentWeapon, false);
    return;
  }
  Scr_ReturnText("none");
}

void GScr_PlayerGetCurrentOffhand(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  const PlayerState* ps = StateOf(ent);
  if ((!ent->gameClient || IsPlayingClient(ent)) && ps->offhandWeapon) {
    char name[1024];
    BG_GetWeaponName(ps->offhandWeapon, name, sizeof(name));
    Scr_ReturnText(name);
    return;
  }
  Scr_ReturnText("none");
}

void GScr_PlayerGetWeaponsListAll(uint32_t entityRef) { ListOfType(entityRef, kAllInventoryTypes); }
void GScr_PlayerGetWeaponsListPrimaries(uint32_t entityRef) { ListOfType(entityRef, WEAPINVENTORY_PRIMARY); }
void GScr_PlayerGetWeaponsListOffhands(uint32_t entityRef) { ListOfType(entityRef, WEAPINVENTORY_OFFHAND); }
void GScr_PlayerGetWeaponsListItems(uint32_t entityRef) { ListOfType(entityRef, WEAPINVENTORY_ITEM); }
void GScr_PlayerGetWeaponsListExclusives(uint32_t entityRef) { ListOfType(entityRef, WEAPINVENTORY_EXCLUSIVE); }

// Type names become bits, so a name given twice counts once: "primary" and "item" make 0x1 | 0x4 =
// 0x5.
void GScr_PlayerGetWeaponsListByTypes(uint32_t entityRef) {
  GameClient* client = GScr_GameClientOf(entityRef);
  const int32_t count = Scr_ArgCount();
  if (count < 1) Scr_RaiseError();
  uint32_t types = 0;
  for (int32_t i = 0; i < count; ++i) types |= 1u << NamePosition(i, kInventoryTypeNames, 6);
  const bool withAlternates = (types & ((1u << WEAPINVENTORY_PRIMARY) | (1u << WEAPINVENTORY_OFFHAND))) != 0;
  Scr_ReturnNewArray();
  for (uint32_t w : client->playerState.heldWeapons) {
    if (!w) continue;
    const int32_t type = InventoryType(w, false);
    // A type outside 0 to 31 is ruled out first because shifting a 32-bit value that far is
    // undefined.
    if (type >= 0 && type < 32 && (types & (1u << type))) AppendFullName(w, false);
    if (withAlternates && BG_GetWeaponAltWeapon(w)) AppendFullName(w, true);
  }
}

void GScr_PlayerGetWeaponAttachmentToggle(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  Scr_ReturnInt(ToggleSlot(ps, arg)->attachmentSightToggle);
}

void GScr_PlayerSetWeaponAttachmentToggle(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const ScrWeaponArg arg = GScr_ArgWeapon(0);
  WeaponSlotState* slot = ToggleSlot(ps, arg);
  const int32_t value = Scr_ArgInt(1);
  if (value != 0 && value != 1) Scr_RaiseError();
  slot->attachmentSightToggle = static_cast<uint8_t>(value);
}

// The weapon has to be named with the camouflage it has now, because the slot is found by the
// whole packed number. A held 0x0312 given camouflage 5 becomes 0x0512.
void GScr_PlayerSetWeaponCamo(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const uint32_t w = G_WeaponIndexFromName(Scr_ArgText(0));
  const int32_t camo = Scr_ArgInt(1);
  const WeaponDef* def = BG_GetWeaponDef(w, false);
  if (camo < 0 || camo > 63 ||
      !(BG_WeaponDefHasCamoEntry(def, CAMO_LIST_MODELS, camo) || BG_WeaponDefHasCamoEntry(def, CAMO_LIST_SECOND, camo)))
    Scr_RaiseError();
  // Nothing to change, so this returns before the slot lookup, even for a weapon that is not held.
  if (camo == BG_PackedCamo(w)) return;
  const int32_t slot = SlotOf(ps, w);
  if (slot < 0) Scr_RaiseError();
  const uint32_t camoBits = static_cast<uint32_t>(camo) << 8;
  ps->heldWeapons[slot] = (ps->heldWeapons[slot] & ~kCamoMask) | camoBits;
  // The current weapon must follow the held entry, or it would no longer match one. w still has
  // the old bits, which makes this comparison work.
  if (ps->currentWeapon == w) ps->currentWeapon = (ps->currentWeapon & ~kCamoMask) | camoBits;
  ps->weaponModeBits ^= WMB_CAMO_TOGGLE;
}

void GScr_PlayerSetActionSlot(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  const int32_t slot = Scr_ArgInt(0);
  if (slot < 1 || slot > 4) Scr_RaiseError();
  const char* kind = Scr_ArgText(1);
  int32_t type = 0;
  uint32_t weapon = 0;
  if (std::strcmp(kind, "weapon") == 0) {
    const char* name = Scr_ArgText(2);
    weapon = static_cast<uint32_t>(BG_WeaponIndexForName(name));
    GScr_CheckWeaponName(weapon, G_IsAltWeaponName(name), name);
    type = 1;
  } else if (std::strcmp(kind, "altmode") == 0) {
    type = 2;
  } else if (std::strcmp(kind, "nightvision") == 0) {
    type = 3;
  } else if (kind[0] != 0) {
    Scr_RaiseError();
  }
  // Other kinds leave the earlier weapon in place, so actionSlotWeapon means something just while
  // the type is 1.
  if (type == 1) ps->actionSlotWeapon[slot - 1] = weapon;
  ps->actionSlotType[slot - 1] = type;
}

void GScr_PlayerSetOffhandPrimaryClass(uint32_t entityRef) {
  SetOffhandClass(&GScr_PlayerStateOf(entityRef)->firstOffhandClass);
}
void GScr_PlayerGetOffhandPrimaryClass(uint32_t entityRef) {
  ReturnOffhandClass(GScr_PlayerStateOf(entityRef)->firstOffhandClass);
}
void GScr_PlayerSetOffhandSecondaryClass(uint32_t entityRef) {
  SetOffhandClass(&GScr_PlayerStateOf(entityRef)->secondOffhandClass);
}
void GScr_PlayerGetOffhandSecondaryClass(uint32_t entityRef) {
  ReturnOffhandClass(GScr_PlayerStateOf(entityRef)->secondOffhandClass);
}

void GScr_PlayerIsReloading(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  bool reloading = false;
  for (const WeaponHandState& hand : ps->weaponHands) reloading |= hand.state >= 8 && hand.state <= 12;
  Scr_ReturnInt(reloading ? 1 : 0);
}

void GScr_PlayerIsWeaponStateGroup1To5(uint32_t entityRef) {
  const PlayerState* ps = GScr_PlayerStateOf(entityRef);
  bool inGroup = false;
  for (const WeaponHandState& hand : ps->weaponHands) inGroup |= hand.state >= 1 && hand.state <= 5;
  Scr_ReturnInt(inGroup ? 1 : 0);
}

void GScr_PlayerIsWeaponStateGroup18To19(uint32_t entityRef) {
  const int32_t state = GScr_PlayerStateOf(entityRef)->weaponHands[0].state;
  Scr_ReturnInt(state == 18 || state == 19 ? 1 : 0);
}

void GScr_PlayerIsMeleeing(uint32_t entityRef) {
  const int32_t state = GScr_PlayerStateOf(entityRef)->weaponHands[0].state;
  Scr_ReturnInt(state >= 13 && state <= 15 ? 1 : 0);
}

void GScr_PlayerIsUsingDualWield(uint32_t entityRef) {
  Scr_ReturnInt(GScr_PlayerStateOf(entityRef)->dualWieldActive == 1 ? 1 : 0);
}

// Starts a lock over: the locked and finished bits go, the too-close and no-clearance bits stay.
// With an entity target, flags 0x17 become 0x11.
void GScr_PlayerWeaponLockStart(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  SetLockTarget(ps);
  ps->lockOn[kLockFlags] = (ps->lockOn[kLockFlags] & ~(kLockedOn | kLockFinishedA | kLockFinishedB)) | kLockTargetSet;
}

void GScr_PlayerWeaponLockFinalize(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  PlayerState* ps = StateOf(ent);
  SetLockTarget(ps);
  float point[3] = {0.0f, 0.0f, 0.0f};
  const int32_t count = Scr_ArgCount();
  if (count >= 2) Scr_ArgVector(1, point);
  const bool formA = count >= 3 && Scr_ArgInt(2) != 0;
  // Adds to the flags and clears none: from 0 and an entity target the result is 0x7 with the
  // third argument set, else 0xB. A finish bit from an earlier call stays until a lock start or
  // free.
  ps->lockOn[kLockFlags] |= kLockTargetSet | kLockedOn | (formA ? kLockFinishedA : kLockFinishedB);
  // An agent's lock-on point is its aim target offset.
  float* lockOnPoint = ent->gameClient ? ent->gameClient->frame.lockOnPoint : ent->agentRec->aimTargetOffset;
  std::memcpy(lockOnPoint, point, sizeof(point));
}

// Leaves the point words, the kLockOnPoint bit and the too-close and no-clearance bits alone; a
// freed lock is told by the missing kLockTargetSet bit and entity 2047.
void GScr_PlayerWeaponLockFree(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  ps->lockOn[kLockEntity] = kNoEntity;
  ps->lockOn[kLockFlags] &= ~(kLockTargetSet | kLockedOn | kLockFinishedA | kLockFinishedB);
}

// Start, finalize and free do not touch this bit, so a script that sets it has to clear it with 0.
void GScr_PlayerWeaponLockTargetTooClose(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgInt(0)) ps->lockOn[kLockFlags] |= kLockTooClose;
  else ps->lockOn[kLockFlags] &= ~kLockTooClose;
}

void GScr_PlayerWeaponLockNoClearance(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgInt(0)) ps->lockOn[kLockFlags] |= kLockNoClearance;
  else ps->lockOn[kLockFlags] &= ~kLockNoClearance;
}
