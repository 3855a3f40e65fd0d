// The seam between the server and the game module.
#include "server/sv_game.h"

#include "game/players/p_client.h"
#include "game/shared/bg_server_services.h"
#include "game/world/g_gametypes.h"
#include "game/world/g_main.h"
#include "game/world/g_snapshot_entities.h"

namespace {

// Binds the server to a game module through one table of function pointers that can be swapped at
// run time. Entries are positional, so their order must match the fields of GameModuleExports; the
// two null slots are isClientInPlayback and calcEntityBones, and the latter sends
// SV_CalcEntityBones down the server's own path.
const GameModuleExports kGameModule = {
    G_InitGameModule,         G_ShutdownGameModule,  G_RunLevelFrame,        ClientConnect,
    G_ClientBegin,            G_ClientCommand,       G_ClientStoreCommandTime, G_ClientThink,
    G_UserinfoChanged,        G_ClientDisconnect,    G_GetClientPlayerState, G_IsNormalPlayer,
    BG_IsWeaponAvailableForClient, G_ReportInvalidWeapon, G_GetClientScore, G_GetClientDeaths,
    BG_DataTablesChecksum,    G_GetEntityCount,      G_GetSnapshotEntity,    G_GetClientNetState,
    G_GetAgentSlotCount,      G_GetAgentNetState,    G_GetClientArchiveTime, G_SetClientArchiveTime,
    nullptr,                  G_IsGameTypeKnown,     nullptr,                G_GetClientEntity,
    G_ClientRestoreBegin,     G_SetClientHearMask,   G_GetClientScoreBlock,  G_GetClientSessionState,
};
const GameModuleExports* s_game = &kGameModule;

}  // namespace

const GameModuleExports* SV_Game() { return s_game; }

void* SV_ClientGameEntity(int32_t clientNum) { return s_game->clientEntity ? s_game->clientEntity(clientNum) : nullptr; }

// Keeps the pointer, not a copy, so the table passed in must outlive its use here.
void SV_SetGameModule(const GameModuleExports* exports) { s_game = exports ? exports : &kGameModule; }
