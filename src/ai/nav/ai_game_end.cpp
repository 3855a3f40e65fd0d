// What the navigation lets go of when a game ends.
#include "ai/nav/ai_threat.h"
#include "game/world/g_module_services.h"

// Every AI path was dropped by the bots' and agents' own game-end steps, which run before this,
// so the paths leave nothing behind; the threat-bias groups give their names back here.
void AI_FreePaths() { ThreatBias_Clear(); }
