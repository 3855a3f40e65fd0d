// Placeholders for the parts of the server that are not built yet.
#include "server/sv_local.h"
#include "server/sv_migration.h"
#include "server/sv_pending.h"

// not built yet: no host migration ever runs.
bool SV_IsMigrating() { return false; }
// not built yet
void SV_MigrationFrame() {}
// not built yet
void SV_ResetMigration() {}
// not built yet: a host migration cannot start; nothing happens.
void SV_StartHostMigration(const char*, int32_t) {}
