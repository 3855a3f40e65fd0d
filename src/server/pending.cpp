// Placeholders for the parts of the server that are not built yet.
#include "server/sv_local.h"
#include "server/sv_pending.h"


// not built yet: there are no restart commands, so none is pending.
bool SV_RunPendingMapRestart() { return false; }
// not built yet
void SV_ForgetPendingMapRestart() {}
// not built yet: no host migration ever runs.
bool SV_IsMigrating() { return false; }
// not built yet
void SV_MigrationFrame() {}
// not built yet
void SV_ResetMigration() {}

// not built yet: there are no ban lists, so nobody is banned.
bool SV_IsGuidPermanentlyBanned(const char* guid) { return false; }
// not built yet
bool SV_IsGuidTemporarilyBanned(const char* guid) { return false; }
