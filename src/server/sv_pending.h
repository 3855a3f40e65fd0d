#pragma once
// Server parts that other parts of the server call and that are not built yet.
#include <cstdint>

struct ServerClient;

void SV_SendClientSnapshots();
// Runs a pending map restart; false when none is pending.
bool SV_RunPendingMapRestart();
void SV_ForgetPendingMapRestart();
void SV_MigrationFrame();
void SV_ResetMigration();
void SV_RegisterCommands();
