// Placeholders for AI navigation and perception, which are not built yet.
#include "ai/nav/ai_services.h"

// not built yet: no record of the AI's tracked objects is laid out, so the AI tracks nothing.
void AI_RemoveTrackedEntity(const gentity*) {}

#include "game/world/g_module_services.h"

// not built yet: the AI has no per-frame step.
void AI_RunFrame() {}

