// Placeholders for the core's own parts that are not built yet. Each is the least neutral
// behaviour that lets its callers run.
#include "core/net_dvars.h"
#include "core/omnvars.h"

// not built yet: no dvar is networked.
void NetDvar_RebuildList() {}

// not built yet: no omnvars are defined.
void Omnvar_LoadDefinitions() {}
