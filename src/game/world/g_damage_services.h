#pragma once
// What damage and death need of the kinds that keep their own damage handling: scriptables
// and missiles.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;

// The scriptable part an entity is bound to takes the damage.
void G_ScriptableDamage(gentity* targ, gentity* inflictor, gentity* attacker, const float* point, const float* dir,
                        int32_t meansOfDeath, uint32_t weapon, bool alternate, ScrStringId partName, int32_t damage,
                        int32_t dflags, int32_t attachSlot);
// A grenade thrown or dropped by the thrower (null none); spin and fuse in ms.
gentity* G_SpawnGrenade(gentity* thrower, const float* start, const float* velocity, uint32_t weapon, bool spin,
                        int32_t fuse);
