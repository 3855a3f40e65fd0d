#pragma once
// What the core needs of the game script runtime.

void ScrStr_InitTable();
void ScrStr_MarkNotReady();
void Scr_AllocProgramHunks();
void Scr_FreeProgramHunks();
void Scr_InitVariables();
void Scr_InitVM();
void Scr_Shutdown();
void Scr_ClearNotifyInProgress();
void Scr_SetAnimTreeCheck(bool check);
