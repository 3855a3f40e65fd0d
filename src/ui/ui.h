#pragma once
// What the core needs of the menus, UI and client remnants.
#include <cstdint>

void Con_RegisterGameMessageDvars();
void Con_InitChannels();
void Con_ShutdownChannels();
void Key_RegisterBindCommands();
void Key_RegisterAxisCommands();
void Key_ResetAxisBindings();
void Key_ClearBindings();
void CL_Init();
void CL_Shutdown();
int32_t CL_GetActiveController();
void UI_ResetExpressionState();
const char* Loc_GetStringOrCopy(const char* reference);
