// Placeholders for the parts of the server that are not built yet.
#include "server/sv_local.h"
#include "server/sv_pending.h"

#include "core/threads.h"
#include "net/msg.h"

// not built yet: no snapshots; each active or disconnected client gets its unacknowledged
// reliable commands in a message of their own, and the rest of a fragmented
// message, every sv_remote_client_snapshot_msec.
void SV_SendClientSnapshots() {
  static uint8_t buffer[SV_SCRATCH_MESSAGE_SIZE];
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* client = &svs.clients[i];
    if (client->state != CS_ACTIVE && client->state != CS_CLIENTLOADING && client->state != CS_ZOMBIE) continue;
    if (client->channel.remoteAddress.kind == NA_BOT) continue;
    if (client->snapshotDueTime >= 0 && svs.time < client->snapshotDueTime) continue;
    if (client->channel.unsentFragments) {
      Netchan_SendFragment(&client->channel);
      continue;
    }
    if (client->state == CS_CLIENTLOADING) continue;
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    Msg_WriteLong(&msg, client->clientCmdSeq);
    SV_WriteReliableCommands(client, &msg);
    Msg_WriteByte(&msg, 7);
    SV_CompressAndSendMessage(client, &msg, false);
    client->cmdTimeAllowance = 0;
    client->snapshotDueTime = svs.time + SV_DvarInt("sv_remote_client_snapshot_msec");
  }
}

// not built yet: there are no restart commands, so none is pending.
bool SV_RunPendingMapRestart() { return false; }
// not built yet
void SV_ForgetPendingMapRestart() {}
// not built yet: no host migration ever runs.
bool SV_IsMigrating() { return false; }
// not built yet
void SV_MigrationFrame() {}
// not built yet
void SV_ResetMigration() {}

// not built yet: there are no ban lists, so nobody is banned.
bool SV_IsGuidPermanentlyBanned(const char* guid) { return false; }
// not built yet
bool SV_IsGuidTemporarilyBanned(const char* guid) { return false; }

#include "collision/cm_world_sectors.h"

// not built yet: the server world has no entities to clip, so the sector walks hit nothing.
void SV_ClipBoxToEntity(const BoxTraceQuery*, int32_t, TraceResult*) {}
// not built yet
void SV_ClipRayToEntity(const RayTraceQuery*, const SectorLink*, int32_t, TraceResult*) {}
// not built yet
int32_t SV_SightBoxEntityTest(const BoxSightQuery*, int32_t) { return 0; }
// not built yet
int32_t SV_SightRayEntityTest(const RaySightQuery*, int32_t) { return 0; }
