// Placeholders for the server, which is not built yet.
#include "server/server.h"

// not built yet: no server dvars or commands.
void SV_Init() {}

// not built yet: no server thread is started.
void SV_CreateServerThread() {}

// not built yet: there is no server thread to pause.
void SV_PauseServerThread() {}

// not built yet
void SV_SetServerThreadRunning(bool run) {}

// not built yet
void SV_MainThreadFrame(int32_t msec) {}

// not built yet: no server is ever running.
void SV_Shutdown(const char* reason) {}

// not built yet
void SV_EndGameAndHalt() {}

// not built yet: packets are dropped.
void SV_HandlePacket(NetAddress from, NetMsg* msg) {}

// not built yet
bool SV_HasMinPlayers() { return false; }

// not built yet
void SV_RunBufferedUserCommands() {}

// not built yet
int32_t SV_GetServerTime() { return 0; }

#include "server/sv_configstring_keys.h"

// not built yet: there are no configstrings to publish keys to.
void SV_SetConfigValueForKey(int32_t firstConfigstring, int32_t configstringCount, const char* key,
                             const char* value) {}

#include "collision/cm_world_sectors.h"

// not built yet: the server world has no entities to clip, so the sector walks hit nothing.
void SV_ClipBoxToEntity(const BoxTraceQuery*, int32_t, TraceResult*) {}
// not built yet
void SV_ClipRayToEntity(const RayTraceQuery*, const SectorLink*, int32_t, TraceResult*) {}
// not built yet
int32_t SV_SightBoxEntityTest(const BoxSightQuery*, int32_t) { return 0; }
// not built yet
int32_t SV_SightRayEntityTest(const RaySightQuery*, int32_t) { return 0; }
