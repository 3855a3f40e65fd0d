#pragma once
// Server steps that the frame, spawn and start-up code call across the server's files.
#include <cstdint>

struct ServerClient;

void SV_SendClientSnapshots();
// Runs a pending map restart; false when none is pending.
bool SV_RunPendingMapRestart();
bool SV_IsMapRestartPending();
void SV_ForgetPendingMapRestart();
void SV_RegisterCommands();
