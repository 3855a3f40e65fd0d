#pragma once
// The level's objective slots: their reset at game start and the icon argument the objective
// builtins share.
#include <cstdint>

struct Objective;

// Every slot empty, on no entity, with the team-0 audience.
void G_ResetObjectives();
// The objective's icon from the material name of argument i.
void G_ObjectiveIconIndex(Objective* objective, int32_t i);
// As above into *icon; 0 after a script error (a name of 64 or more characters, or outside
// the printable range).
int32_t G_ObjectiveIconFromArg(int32_t i, int32_t* icon);
