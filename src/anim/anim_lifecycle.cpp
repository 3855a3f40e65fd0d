// The start-up, reset and shutdown hooks of models and animation that the core calls.
#include "anim/anim.h"
#include "anim/dobj.h"
#include "anim/xanim.h"

void XAnim_ReleaseEndNotify() { XAnimInfo_ReleaseEndName(); }
void DObj_HoldEmptyName() { DObj_CreateEmptyDuplicateInfo(); }
void DObj_ReleaseEmptyName() { DObj_ReleaseEmptyDuplicateInfo(); }
void DObjHandleTables_Init() { DObj_ResetAll(); }
// Live instances are forgotten, as at every reset.
void DObj_ShutdownHandleTables() { DObj_ResetAll(); }
