#pragma once
// The level's match state as the match-end builtin leaves it.

// Team scores and the free-for-all flag to 0; every connected client back to connecting.
void G_ResetMatchState();
