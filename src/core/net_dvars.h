#pragma once
// Networked dvars: every dvar with the configuration-key or script-client flag, plus the dvars
// that the script client data file declares. Their names are agreed with the clients, so a
// script client dvar travels as its 1-based position in this list.
#include <cstdint>

struct Dvar;

constexpr int32_t NCS_DVAR_MAX_COUNT = 256;
// The configuration-key names fill net-constant category 22, whose configstring range holds
// one name less than its 128 slots.
constexpr int32_t NETDVAR_CONFIG_NAMES_MAX = 127;

// Builds the list once (later calls return at once).
void NetDvar_RebuildList();
// The walk's callback: appends a dvar with flag 0x8 or 0x10 (a full list is reported by the
// rebuild, after the walk has let go of the registry).
void NetDvar_AddIfNetworked(const Dvar* dvar, void* userData);
// Appends one dvar; a full list ends the process.
void NetDvar_Append(const Dvar* dvar);
void NetDvar_ComputeNamesCrc();
uint32_t NetDvar_GetNamesCrc();
// Fills the two net-constant lists from the list and adds them; false when a list would
// overflow or adding fails.
bool NetDvar_InitConstGroups();
bool NetDvar_FindIndex(const Dvar* dvar, int32_t* position);
int32_t NetDvar_GetCount();
bool NetDvar_IsBuilt();
// Resets every listed dvar to its default (when the list is built).
void NetDvar_ResetAll();
// Tests only: forgets the list so that it can be built again over a fresh registry.
void NetDvar_ResetForTest();
