#pragma once
// The level's client order (for scoreboards and rank queries), the round-restart reset of
// clients and team scores, the per-frame weapon and action notifies of players and agents,
// and the hooks of weapon registration and model slots.
#include <cstdint>

struct gentity;
struct XModel;

void G_RebuildClientOrder();
void G_ResetClientsForRestart();
void G_ClientActionNotifies(gentity* ent);
void G_AgentActionNotifies(gentity* ent);
void G_OnWeaponRegistered(int32_t weapon);
void G_PrecacheWeaponAssets(int32_t weapon);

// One row of a model table that shared code fills: the model and two words cleared with it.
struct ModelSlotRow {
  XModel* model;
  uint64_t words[2];
};
// Fills row `slot` with the model of the name; returns the next slot.
int32_t G_RegisterModelSlot(ModelSlotRow* table, int32_t slot, int32_t, int32_t, const char* modelName);
