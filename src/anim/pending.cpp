// Placeholders for models and animation, which are not built yet.
#include "anim/anim.h"

// not built yet
void XAnimInfo_InitPool() {}

// not built yet
void XAnim_ReleaseEndNotify() {}

// not built yet
void DObj_HoldEmptyName() {}

// not built yet
void DObj_ReleaseEmptyName() {}

// not built yet
void DObjHandleTables_Init() {}

// not built yet
void DObj_ShutdownHandleTables() {}

#include "anim/dobj_asset_change.h"

// not built yet: no instance exists.
void DObj_PrepareForAssetChange() {}
// not built yet
void DObj_RestoreAfterAssetChange() {}

#include "anim/xmodel_static_trace.h"

// not built yet: model contents are not read, so static models take part in no trace.
int32_t XModel_GetContents(const XModel*) { return 0; }
// not built yet
int32_t XModel_TraceStatic(const XModel*, TraceResult*, const float*, const float*, int32_t) { return -1; }
