#pragma once
// What the core needs of models and animation.

void XAnimInfo_InitPool();
void XAnim_ReleaseEndNotify();
void DObj_HoldEmptyName();
void DObj_ReleaseEmptyName();
void DObjHandleTables_Init();
void DObj_ShutdownHandleTables();
