// Placeholders for renderer backend parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"
#include "renderer/backend/r_services.h"

// not built yet
void R_DrawJob(const void* cmd) {}
// not built yet: a draw command never waits.
bool R_DrawCmdMustWait(const void* cmd) { return false; }


#include "renderer/backend/r_technique_pending.h"

// not built yet: no material asks for the default depth material, each technique's passes start
// at 0, and every pass draws.
bool R_MaterialDefaultDepthBit(const Material*) { return false; }
uint8_t R_MaterialFirstPass(const Material*, int32_t) { return 0; }
bool R_MaterialPassDraws(const Material*, uint32_t) { return true; }
