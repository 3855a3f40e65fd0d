#pragma once
// How the player methods find the record they work on, and the weapon-name argument they
// share. Each check that fails raises a script error, which abandons the method.
#include <cstdint>

struct gentity;
struct GameClient;
struct PlayerState;

// Rule P: a game entity with a client or an agent; the client's player state first.
PlayerState* GScr_PlayerStateOf(uint32_t entityRef);
// Rule C: a game entity with a client (the client record, or the entity itself).
GameClient* GScr_GameClientOf(uint32_t entityRef);
gentity* GScr_ClientEntityOf(uint32_t entityRef);
// Rule E: a game entity with a client or an agent, itself.
gentity* GScr_PlayerEntityOf(uint32_t entityRef);

// "alt_" followed by at least one character (a "none" is never alternate).
bool G_IsAltWeaponName(const char* name);

struct ScrWeaponArg {
  uint32_t weapon;  // 0 for "none"
  bool alternate;
  const char* name;
};
// Argument i as a weapon name that must round-trip through its full name.
ScrWeaponArg GScr_ArgWeapon(int32_t i);
// True when the packed value is non-zero and one of the 15 held weapons, all bits equal.
bool GScr_PlayerHoldsWeapon(const PlayerState* ps, uint32_t weapon);
