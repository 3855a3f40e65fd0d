#pragma once
// What the connect machine and the lobby handlers need of the stats layer.
#include <cstdint>

// Leaves the online service for the controller (cancels its tasks, destroys the lobby).
void Live_DisconnectFromService(int32_t controller);
// Hands over the last bandwidth test's figures; true once accepted.
bool Live_RecordBandwidth(int32_t download, int32_t upload);
// After a completed logon: the region lookup restarts, the bandwidth test counts as done.
void Live_ResetConnectionState(int32_t controller);
// Reports an online error by its text key ("XBOXLIVE_TOOMANYTASKS" and the like).
void Live_ReportError(int32_t kind, const char* key);
