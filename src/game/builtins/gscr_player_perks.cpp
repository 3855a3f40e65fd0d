// Player perk methods. A perk is held twice: as a bit of the perk set (by its number) and as
// the value of the slot the perk table gives it. The client or agent keeps a copy of the set.
#include <cstring>

#include "ai/bots/agent.h"
#include "game/builtins/gscr_handlers.h"
#include "game/builtins/gscr_player_resolve.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_perks.h"
#include "game/world/g_entity.h"
#include "script/scr_builtin.h"
#include "script/scr_vm.h"

namespace {

struct PerkTableEntry {
  int32_t value;  // column 0
  int32_t slot;   // 0..8, 9 when the slot name is unknown
};

// The perk's row of the perk table; a missing row or an empty slot column is a script error.
PerkTableEntry LookUp(const char* name) {
  PerkTableEntry entry{};
  if (!BG_GetPerkTableNumber(name, &entry.value)) Scr_RaiseError();
  const char* slotName = BG_GetPerkSlotName(name);
  if (!slotName || !slotName[0]) Scr_RaiseError();
  entry.slot = BG_PerkSlotIndexForName(slotName);
  return entry;
}

// The copy of the perk set that the client or agent record keeps.
uint32_t* PerksCopy(uint32_t entityRef) {
  gentity* ent = GScr_PlayerEntityOf(entityRef);
  return ent->gameClient ? ent->gameClient->session.netInfo.perksCopy : ent->agentRec->state.perks;
}

int32_t KnownPerk(const char* name) {
  const int32_t perk = BG_PerkIndexForName(name);
  if (perk == PERK_UNKNOWN) Scr_RaiseError();
  return perk;
}

void SetPerkBit(uint32_t* words, int32_t perk, bool on) {
  const uint32_t bit = 1u << (perk & 31);
  if (on) words[perk >> 5] |= bit;
  else words[perk >> 5] &= ~bit;
}

}  // namespace

void GScr_PlayerSetPerk(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  uint32_t* copy = PerksCopy(entityRef);
  if (Scr_ArgCount() != 3) Scr_RaiseError();
  const char* name = Scr_ArgText(0);
  const bool setBit = Scr_ArgInt(1) != 0;
  const bool setSlot = Scr_ArgInt(2) != 0;
  const PerkTableEntry entry = LookUp(name);
  if (setSlot && entry.slot > 8) Scr_RaiseError();
  const int32_t perk = setBit ? KnownPerk(name) : PERK_UNKNOWN;
  if (setSlot) ps->perkSlots[entry.slot] = entry.value;
  if (setBit) {
    SetPerkBit(ps->perks, perk, true);
    SetPerkBit(copy, perk, true);
  }
}

void GScr_PlayerHasPerk(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  if (Scr_ArgCount() != 2) Scr_RaiseError();
  const char* name = Scr_ArgText(0);
  if (Scr_ArgInt(1) != 0) {
    const int32_t perk = KnownPerk(name);
    Scr_ReturnInt((ps->perks[perk >> 5] >> (perk & 31)) & 1u);
    return;
  }
  const PerkTableEntry entry = LookUp(name);
  Scr_ReturnInt(entry.slot < 9 && ps->perkSlots[entry.slot] == entry.value ? 1 : 0);
}

void GScr_PlayerUnsetPerk(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  uint32_t* copy = PerksCopy(entityRef);
  if (Scr_ArgCount() != 2) Scr_RaiseError();
  const char* name = Scr_ArgText(0);
  const bool clearBit = Scr_ArgInt(1) != 0;
  const PerkTableEntry entry = LookUp(name);
  const int32_t perk = clearBit ? KnownPerk(name) : PERK_UNKNOWN;
  // A slot that holds another perk stays as it is.
  int32_t* slots = ps->perkSlots;
  if (entry.slot < 9 && slots[entry.slot] == entry.value) slots[entry.slot] = 0;
  if (clearBit) {
    SetPerkBit(ps->perks, perk, false);
    SetPerkBit(copy, perk, false);
  }
}

void GScr_PlayerClearPerks(uint32_t entityRef) {
  PlayerState* ps = GScr_PlayerStateOf(entityRef);
  uint32_t* copy = PerksCopy(entityRef);
  ps->perks[0] = ps->perks[1] = 0;
  std::memset(ps->perkSlots, 0, sizeof(ps->perkSlots));
  copy[0] = copy[1] = 0;
}
