#pragma once
// Who counts as an enemy of whom, for the sentient builtins.
#include <cstdint>

struct Sentient;

// Bit t set when team t is an enemy of the team; every team in free-for-all mode.
int32_t G_GetEnemyTeamMask(int32_t team);
// Whether self ignores the other: the other asks to be ignored, its entity or that entity's
// owner carries the ignored flag, or the bias of its group against self's group says so.
bool G_SentientIgnores(const Sentient* self, const Sentient* other);
