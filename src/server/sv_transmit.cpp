// Channel sends for clients: they prepare the next frame record, flag huge payloads and count
// the bytes that went out over the online transport, which paces the snapshot pass.
#include <cstring>

#include "server/sv_local.h"
#include "server/sv_snapshot.h"

namespace {

void ClearNextFrame(ServerClient* client) {
  int32_t mask = svs.snapshotFrameCount - 1;
  std::memset(&client->frames[client->channel.outgoingSequence & mask], 0, sizeof(ClientSnapshotFrame));
}

void CountBytes(ServerClient* client, int32_t bytes) {
  if (client->channel.remoteAddress.kind != NA_IP || bytes <= 0) return;
  svsRings.budgetBytes += bytes;
  svs_sentBytes[SV_ClientNum(client)] += bytes;
}

}  // namespace

bool SV_NetchanTransmit(ServerClient* client, const uint8_t* data, int32_t length) {
  bool sent = Netchan_Transmit(&client->channel, length, data);
  if (!client->channel.unsentFragments) ClearNextFrame(client);
  if (length > SV_DvarInt("sv_hugeSnapshotSize")) client->hugeSnapshotSent = 1;
  if (sent) {
    int32_t later = client->channel.unsentFragments ? client->channel.unsentLength - client->channel.unsentFragmentStart : 0;
    CountBytes(client, length - later);
  }
  return sent;
}

bool SV_NetchanTransmitNextFragment(ServerClient* client) {
  int32_t before = client->channel.unsentFragmentStart;
  bool sent = Netchan_SendFragment(&client->channel);
  int32_t after = client->channel.unsentFragments ? client->channel.unsentFragmentStart : client->channel.unsentLength;
  if (!client->channel.unsentFragments) ClearNextFrame(client);
  if (sent) CountBytes(client, after - before);
  return sent;
}
