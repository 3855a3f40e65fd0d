#pragma once
// Server-side host migration.
#include <cstdint>

struct NetMsg;
struct NetAddress;

// Starts a host migration; reason is the text of a host kick (or null), flags bit 1 backs out.
void SV_StartHostMigration(const char* reason, int32_t flags);
bool SV_IsMigrating();
