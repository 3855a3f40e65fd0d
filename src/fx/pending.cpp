// Placeholders for effects parts that are not built yet: the least neutral behaviour.
#include "core/worker_jobs.h"

// not built yet: the worker jobs of the effects system do nothing.
void FX_Pass0Job(const void* cmd) {}
// not built yet
void FX_Pass2Job(const void* cmd) {}
// not built yet
void FX_GlassJob(uint32_t value) {}
// not built yet
void FX_Pass4Job(const void* cmd) {}
// not built yet
void FX_Pass5Job(const void* cmd) {}
// not built yet
void FX_CellGlassJob(const void* cmd) {}
// not built yet
void FX_GlassLightJob(const void* cmd) {}
// not built yet
void FX_GlassVertsJob(const void* cmd) {}
// not built yet
void FX_MarkVertsJob(const void* cmd) {}
// not built yet
void FX_DynMarkVertsJob(const void* cmd) {}
// not built yet
void FX_VertsJob(const void* cmd) {}
// not built yet: effect commands never wait.
bool FX_Pass0CmdMustWait(const void* cmd) { return false; }
// not built yet
bool FX_Pass2CmdMustWait(const void* cmd) { return false; }
// not built yet
bool FX_Pass4CmdMustWait(const void* cmd) { return false; }

#include "fx/fx_asset_change.h"

// not built yet: no effect runs.
void FX_StopForAssetChange() {}
// not built yet
void FX_SaveLiveEffects() {}
// not built yet
void FX_RestoreLiveEffects() {}

#include "fx/dynent_trace.h"

// not built yet: the map's dynamic entities are not placed, so nothing is hit.
void DynEnt_TraceAgainstAll(const void*, TraceResult*) {}
#include "fx/fx_recovery.h"

// not built yet: no effects system, so no flag to clear.
void FX_ClearFlagAfterError() {}

#include "fx/fx_dvars.h"

// not built yet: no effects settings.
void FX_RegisterDvars() {}
