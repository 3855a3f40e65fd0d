// Placeholders for renderer backend parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"
#include "renderer/backend/r_services.h"

// not built yet
void R_GenDrawSurfsJob(const void* cmd) {}
// not built yet
void R_DrawJob(const void* cmd) {}
// not built yet: a draw command never waits.
bool R_DrawCmdMustWait(const void* cmd) { return false; }

