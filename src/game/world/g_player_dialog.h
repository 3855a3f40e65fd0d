#pragma once
// The announcer dialog queue of players and agents.
#include <cstdint>

#include "script/scr_string.h"

struct gentity;

// Queues an announcer sound (alias index 0: none) for the player or agent: notify name, origin,
// delay in ms, group (0 none; a group replaces a queued entry of that group) and the replace
// flag that also stops the entry playing now.
void G_QueuePlayerDialog(gentity* ent, ScrStringId notify, int32_t alias, const float* origin, int32_t delay,
                         ScrStringId group, bool replace);
