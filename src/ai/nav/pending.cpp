// Placeholders for AI navigation and perception, which are not built yet.
#include "ai/nav/ai_services.h"

// not built yet: the AI tracks nothing.
void AI_RemoveTrackedEntity(const gentity*) {}

#include "ai/nav/nav_pending.h"

// not built yet: the game-state archive keeps no sentients.
void Sentient_ArchiveRemoved(int32_t) {}

#include "game/world/g_module_services.h"

// not built yet: the AI has no per-frame step.
void AI_RunFrame() {}
// not built yet: AI paths hold nothing to free.
void AI_FreePaths() {}

