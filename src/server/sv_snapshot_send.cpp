// The per-frame snapshot pass: which clients are due, their frames from the shared cache,
// and each due client's message (reliable commands, a delta-coded snapshot, end byte).
#include <cstring>

#include "game/world/g_glass.h"
#include "core/dvar.h"
#include "core/frame.h"
#include "core/omnvars.h"
#include "dedicated/ds_slots.h"
#include "game/world/g_scriptable_replication.h"
#include "core/startup.h"
#include "net/net_const_strings.h"
#include "net/delta_entity.h"
#include "net/delta_player.h"
#include "net/msg.h"
#include "net/net_oob.h"
#include "server/sv_game.h"
#include "server/sv_local.h"
#include "server/sv_past_positions.h"
#include "server/sv_pending.h"
#include "server/sv_snapshot.h"
#include "server/sv_snapshot_archive.h"
#include "server/sv_stats.h"

namespace {

// Read per packet or per client and frame: looked up once.
DvarHandle s_onlinegame = DVAR_HANDLE("onlinegame");
DvarHandle s_svHugeSnapshotDelay = DVAR_HANDLE("sv_hugeSnapshotDelay");
DvarHandle s_svRemoteClientSnapshotMsec = DVAR_HANDLE("sv_remote_client_snapshot_msec");
DvarHandle s_svUseExtraCompress = DVAR_HANDLE("sv_useExtraCompress");

// Shares the message's first long with the client's command sequence, which therefore has to stay
// below 0x80000000.
constexpr uint32_t kZlibBit = 0x80000000u;
// Must be larger than any entity, client or agent number: a finished list then loses each
// comparison, and the other list runs out on its own.
constexpr int32_t kEndOfList = 9999;
// An old entity with this state flag gets no removal written when it is absent from the new frame.
constexpr int32_t kEntityFlagNotRemoved = 1 << 29;

// One buffer for all clients: a message has to be sent before the next one is started.
uint8_t s_message[SV_SCRATCH_MESSAGE_SIZE];

// The mask for a client's frame slots, taken from the live count because frames are prepared
// before the header is published.
int32_t Mask() { return svs.snapshotFrameCount - 1; }

// One side of the entity merge: a run in the entity ring or the no-delta baseline.
struct EntityList {
  // Either a running ring counter or the marker SNAPSHOT_NO_DELTA_FIRST, which selects the
  // baseline arrays.
  int32_t first;
  int32_t count;
  // The index must be below count. The ring size comes from the published header, so a ring list
  // can be read only after SV_PublishSnapshotHeader has set a size above zero.
  const EntityState* At(int32_t i) const {
    if (first == SNAPSHOT_NO_DELTA_FIRST) return &svsRings.noDeltaEnts[i];
    return &svsRings.entities[(first + i) % svsHeader.entityRingSize];
  }
  uint32_t Hidden(int32_t i) const {
    if (first == SNAPSHOT_NO_DELTA_FIRST) return svsNoDeltaHidden[i];
    return svsEntityHidden[(first + i) % svsHeader.entityRingSize];
  }
};

// Leaves out the client's own entity, entities whose mask has the client's bit, and entities
// attached to the client directly or through parents. Missiles are exempt from the attachment
// test.
bool SkipForClient(const EntityList& list, int32_t i, int32_t clientNum) {
  const EntityState* e = list.At(i);
  if (e->entityNum == clientNum) return true;
  if (list.Hidden(i) & (1u << (clientNum & 31))) return true;
  // Tested last because it may walk the list once per parent. The arguments are count, then first,
  // the reverse of EntityList.
  return e->kind != 4 /* missile */ && SV_IsEntityAttachedToClient(e, clientNum, list.count, list.first);
}

// One side of the entity merge with the client whose view it is and its archive delay.
struct EntityFrame {
  EntityList list;
  int32_t clientNum;
  int32_t archiveTime;
};

// Merges two lists in ascending number. Old 3, 5, 9 and new 3, 7, 9 give a delta for 3, a removal
// of 5, a fresh 7 and a delta for 9. Each side is filtered for its own frame's client, so an
// entity that has become hidden counts as missing from the new list and is removed.
void WriteEntities(DeltaWriteContext* ctx, NetMsg* msg, const EntityFrame& from, const EntityFrame& to, int32_t time,
                   bool constBaselines) {
  int32_t oi = 0, ni = 0, fresh = 0;
  EntityState baseline;
  for (;;) {
    while (oi < from.list.count && SkipForClient(from.list, oi, from.clientNum)) ++oi;
    while (ni < to.list.count && SkipForClient(to.list, ni, to.clientNum)) ++ni;
    int32_t oldNum = oi < from.list.count ? from.list.At(oi)->entityNum : kEndOfList;
    int32_t newNum = ni < to.list.count ? to.list.At(ni)->entityNum : kEndOfList;
    if (oldNum == kEndOfList && newNum == kEndOfList) break;
    if (oldNum == newNum) {
      Msg_WriteEntityStateDelta(ctx, msg, from.archiveTime, to.archiveTime, time, from.list.At(oi), to.list.At(ni),
                                false);
      ++oi;
      ++ni;
    } else if (newNum < oldNum) {
      const EntityState* cur = to.list.At(ni);
      const EntityState* start = nullptr;
      // Constant baselines are used up in the order of fresh entities, not by entity number: the
      // first fresh entity, say 70, starts from baseline 0. The baseline then takes the entity's
      // number.
      if (constBaselines && SV_GetConstBaselineEntity(svsHeader.constBaselineCount, fresh, &baseline)) {
        baseline.entityNum = cur->entityNum;
        start = &baseline;
      }
      // Counted with or without a baseline, so that the position in the message alone decides
      // which baseline belongs to an entity.
      ++fresh;
      Msg_WriteEntityStateDelta(ctx, msg, from.archiveTime, to.archiveTime, time, start, cur, true);
      ++ni;
    } else {
      const EntityState* old = from.list.At(oi);
      // An entity with the flag leaves the merge silently, and nothing about it goes into the
      // message.
      if ((old->stateFlags & kEntityFlagNotRemoved) == 0)
        Msg_WriteEntityStateDelta(ctx, msg, from.archiveTime, to.archiveTime, time, old, nullptr, true);
      ++oi;
    }
  }
  // 2047 closes the list, so it cannot serve as an entity number.
  Msg_WriteEntityIndex(msg, 2047, ENTITY_INDEX_BITS);
}

// Client and agent lists share the merge; a base list out of order drops the client.
template <typename Record, int32_t (*Write)(DeltaWriteContext*, NetMsg*, int32_t, const Record*, const Record*, bool)>
bool WriteRecordList(DeltaWriteContext* ctx, NetMsg* msg, const Record* ring, int32_t ringSize, int32_t fromFirst,
                     int32_t fromCount, int32_t toFirst, int32_t toCount, int32_t time) {
  int32_t oi = 0, ni = 0, last = -1;
  for (;;) {
    const Record* o = oi < fromCount ? &ring[(fromFirst + oi) % ringSize] : nullptr;
    const Record* n = ni < toCount ? &ring[(toFirst + ni) % ringSize] : nullptr;
    // The number is read as the first int32 of the record; ClientState and AgentState must keep it
    // as their first member.
    int32_t oldNum = o ? *reinterpret_cast<const int32_t*>(o) : kEndOfList;
    int32_t newNum = n ? *reinterpret_cast<const int32_t*>(n) : kEndOfList;
    if (!o && !n) break;
    if (oldNum == newNum) {
      Write(ctx, msg, time, o, n, false);
      last = newNum;
      ++oi;
      ++ni;
    } else if (newNum < oldNum) {
      Write(ctx, msg, time, nullptr, n, true);
      last = newNum;
      ++ni;
    } else {
      // Removals must go out in ascending order. With base numbers 4, 2 and an empty new list, 4
      // is removed and last becomes 4; then 2 is not above it, so the list is closed with a 0 bit
      // and false is returned.
      if (oldNum <= last) {
        Msg_WriteBit(msg, 0);
        return false;
      }
      Write(ctx, msg, time, o, nullptr, true);
      last = oldNum;
      ++oi;
    }
  }
  Msg_WriteBit(msg, 0);
  return true;
}

// Prepares the frames of all due clients before any message is written, so that one header
// published afterwards covers everything this pass appended to the rings. Frames are built for
// active and zombie clients only; other due clients get a message without a snapshot.
void PrepareDueFrames(int32_t start, int32_t count, int32_t budget, bool* due) {
  for (int32_t i = 0; i < count; ++i) {
    int32_t c = (start + i) % count;
    ServerClient* client = &svs.clients[c];
    if (client->state == CS_FREE) continue;
    client->cmdTimeAllowance = 0;
    if (client->state == CS_RESERVED) continue;
    if (svs.time < client->snapshotDueTime || client->botKind == CLIENT_BOT) continue;
    // Local clients (bots' and loopback addresses) are served only while their packets are
    // read: past the deadline nobody takes their messages.
    if (NET_IsLocalAddress(&client->channel.remoteAddress) && svs.time > Com_GetLoopbackReadDeadline()) continue;
    // The budget is spent, so the remaining clients stay unmarked; the next pass resumes behind
    // the last served one.
    if (svsRings.budgetBytes >= budget) return;
    // A message still going out in fragments has to finish first, so the client gets its next
    // fragment in place of a new message.
    if (client->channel.unsentFragments) {
      SV_TransmitNextFragment(client);
      continue;
    }
    client->hugeSnapshotSent = 0;
    due[c] = true;
    if (client->state == CS_ZOMBIE || client->state == CS_ACTIVE) SV_PrepareClientFrame(client);
  }
}

// Closes the message. If it has overflowed, an active or zombie client gets a second one with only
// the reliable commands that fit; if that overflows too, or the client is in another state, the
// client is disconnected.
void EndClientMessage(ServerClient* client, NetMsg* msg) {
  SV_WriteMatchDataUpdate(client, msg);
  Msg_WriteByte(msg, 7);
  if (!msg->overflowed) return;
  if (client->state == CS_ZOMBIE || client->state == CS_ACTIVE) {
    // Starting the buffer again discards the snapshot written so far along with the overflow mark.
    Msg_Init(msg, s_message, sizeof(s_message));
    bool extra = SV_DvarInt(&s_svUseExtraCompress) != 0;
    Msg_WriteLong(msg, static_cast<int32_t>(static_cast<uint32_t>(client->clientCmdSeq) | (extra ? kZlibBit : 0u)));
    SV_WriteReliableCommandsToFit(client, msg, SV_SCRATCH_MESSAGE_SIZE);
    Msg_WriteByte(msg, 7);
    if (!msg->overflowed) return;
  }
  NET_SendOutOfBandText(2, &client->channel.remoteAddress, "disconnect");
  SV_DisconnectClient(client, "EXE_SERVERMESSAGEOVERFLOW", true);
}

// When most online peers received bytes in this poll, one of them moves its next message
// 50 ms earlier, so that the clients' sends drift apart over the frames.
void SpreadSnapshotTimes(int32_t count) {
  int32_t sending = 0, peers = 0;
  for (int32_t c = 0; c < count; ++c) {
    if (svs_sentBytes[c] != 0) ++sending;
    if (svs.clients[c].state != CS_FREE && svs.clients[c].channel.remoteAddress.kind == NA_IP) ++peers;
  }
  // More than half must be sending: of 5 peers at least 4, since (5 + 1) / 2 is 3, and of 4 peers
  // at least 3. A single peer has nobody to drift apart from.
  if (peers <= 1 || sending <= (peers + 1) / 2) return;
  for (int32_t i = 0; i < count; ++i) {
    int32_t c = (svsRings.spreadRotor + i) % count;
    ServerClient* client = &svs.clients[c];
    if (svs_sentBytes[c] == 0 || client->state != CS_ACTIVE || client->channel.remoteAddress.kind != NA_IP) continue;
    // Only a client due more than 50 ms from now is moved, so the earlier time still lies ahead:
    // time + 100 becomes time + 50.
    if (client->snapshotDueTime <= svs.time + 50) continue;
    client->snapshotDueTime -= 50;
    // The next search starts behind this client, which spreads the shifts. The value may equal
    // count; the modulo above brings it back to 0.
    svsRings.spreadRotor = c + 1;
    return;
  }
}

}  // namespace

// Returns true in every case: a number past the count, or a missing record, yields an all-zero
// state to code from.
bool SV_GetConstBaselineEntity(int32_t count, int32_t n, EntityState* out) {
  std::memset(out, 0, sizeof(*out));
  if (n >= count) return true;  // past the baselines: from zeros
  const uint8_t* record = NCS_GetConstBaseline(n);
  if (record) std::memcpy(out, record, sizeof(*out));
  return true;
}

// Follows the parents upward until one is the client. The list must be in ascending entity number,
// and first may be a ring counter or the no-delta marker.
bool SV_IsEntityAttachedToClient(const EntityState* entity, int32_t clientNum, int32_t count, int32_t first) {
  EntityList list{first, count};
  const EntityState* e = entity;
  // A chain without repeats cannot have more links than the list has entities, so the limit only
  // ends cycles.
  for (int32_t depth = 0; depth < count + 1; ++depth) {
    // The low 11 bits hold the parent's number plus one: 5 means parent 4, and 0 means no parent,
    // which gives -1.
    int32_t parent = (e->words51[4] & 0x7FF) - 1;
    if (parent < 0) return false;
    // Compared before the list is searched, because the client's own entity may be missing from
    // it.
    if (parent == clientNum) return true;
    const EntityState* found = nullptr;
    for (int32_t i = 0; i < count; ++i) {
      int32_t num = list.At(i)->entityNum;
      if (num == parent) found = list.At(i);
      if (num >= parent) break;
    }
    if (!found) return false;
    e = found;
  }
  return false;  // a cycle of parents attaches to nobody
}

// Chooses the delta base once playback has ended: a message sent during playback does not qualify.
// It may change deltaBaseMessage, so SV_PrepareClientFrame calls it before looking up the base.
void SV_RestoreDeltaAfterPlayback(ServerClient* client) {
  int32_t clientNum = SV_ClientNum(client);
  const GameModuleExports* game = SV_Game();
  // The game answers for the client's entity; without one there is no playback.
  bool playback = game->isClientInPlayback && game->isClientInPlayback(clientNum);
  int32_t outgoing = client->channel.outgoingSequence;
  // True only on the first call after playback ends, since wasInPlayback is updated at the bottom.
  if (client->deltaBaseMessage >= 0 && client->wasInPlayback && !playback) {
    // The newest acknowledged message that was not sent during playback becomes the base.
    int32_t acked = client->ackedMessageCount < 32 ? client->ackedMessageCount : 32;
    for (int32_t k = 0; k < acked && !client->forcedDelta; ++k) {
      // The last 32 acknowledgements are kept in a ring and read newest first: with a count of 40
      // the slots are 7, 6, 5 and so on.
      int32_t message = client->ackedMessages[(client->ackedMessageCount - 1 - k) & 31];
      int32_t sent = client->sentCount < 32 ? client->sentCount : 32;
      for (int32_t j = 0; j < sent; ++j) {
        int32_t slot = (client->sentCount - 1 - j) & 31;
        if (client->sentMessages[slot] != message) continue;
        // If the message was sent during playback, the inner loop ends here and the next older
        // acknowledgement is tried.
        if (client->sentInPlayback[slot] == 0) {
          client->forcedDelta = 1;
          client->forcedDeltaMessage = message;
          // Messages from this number on are sent after playback, so acknowledging one of them
          // ends the forcing.
          client->forcedDeltaLimit = outgoing;
          client->deltaBaseMessage = message;
        }
        break;
      }
    }
  }
  // While forced, the chosen message replaces whatever the client acknowledged last. With 32
  // frames, message 100 can be forced up to outgoing message 130; at 131 the distance is 31 and
  // the forcing is dropped.
  if (client->forcedDelta) {
    if (client->deltaBaseMessage < 0 || client->deltaBaseMessage >= client->forcedDeltaLimit)
      client->forcedDelta = 0;  // the client acknowledged a newer message
    else if (outgoing - client->forcedDeltaMessage < svs.snapshotFrameCount - 1)
      client->deltaBaseMessage = client->forcedDeltaMessage;
    else
      client->forcedDelta = 0;
  }
  client->wasInPlayback = playback ? 1 : 0;
}

// Fills the client's frame slot for the outgoing message: picks live or delayed time, shares or
// builds the frame for it, then adds the data belonging to this client. It must run before the
// header is published and before SV_WriteClientSnapshot reads the slot.
void SV_PrepareClientFrame(ServerClient* client) {
  SV_RestoreDeltaAfterPlayback(client);
  int32_t outgoing = client->channel.outgoingSequence;
  const ClientSnapshotFrame* base = nullptr;
  // The same bounds as the writer's, so that a base taken here is one it codes against.
  if (client->deltaBaseMessage > 0 && outgoing - client->deltaBaseMessage < svs.snapshotFrameCount - 1)
    base = &client->frames[client->deltaBaseMessage & Mask()];
  int32_t clientNum = SV_ClientNum(client);
  const GameModuleExports* game = SV_Game();
  int32_t archiveTime = game->getClientArchiveTime ? game->getClientArchiveTime(clientNum) : 0;
  if (archiveTime < 0) archiveTime = 0;
  int32_t t = svs.time - archiveTime;
  const BuiltFrame* built = nullptr;
  // At time 90000 with a delay of 5000 the first attempt looks for 85000. If the archive has
  // nothing, the second looks for 90000 and builds it live if needed.
  for (int32_t attempt = 0; attempt < 2 && !built; ++attempt) {
    built = SV_FindBuiltFrame(t);
    if (built) break;
    if (archiveTime != 0) {
      built = SV_BuildArchivedFrame(t);
      if (built) break;
      // Nothing in the archive covers that time: the client goes back to live time.
      if (game->setClientArchiveTime) game->setClientArchiveTime(clientNum, 0);
      archiveTime = 0;
      t = svs.time;
      continue;
    }
    // Made at the first live build after the rings were cleared, because a client that has not
    // acknowledged the baseline is sent it below.
    if (!svsRings.baselineBuilt) SV_InitNoDeltaBaseline();
    built = SV_BuildCurrentFrame(t);
  }
  ClientSnapshotFrame* frame = &client->frames[outgoing & Mask()];
  if (!built) return;  // two attempts without a frame: the slot stays as it is
  frame->serverTime = t;
  frame->archiveTime = archiveTime;
  frame->numClients = built->numClients;
  frame->firstClient = built->firstClient;
  frame->numAgents = built->numAgents;
  frame->firstAgent = built->firstAgent;
  // The base being a no-delta frame proves that the client has received the baseline. From here on
  // its frames point into the rings, until SV_InitNoDeltaBaseline resets the mark.
  if (base && base->firstEntity == SNAPSHOT_NO_DELTA_FIRST && base->noDelta) client->baselineAcked = 1;
  frame->hasScriptables = 1;
  if (client->baselineAcked) {
    frame->noDelta = 0;
    frame->firstEntity = built->firstEntity;
    frame->numEntities = built->numEntities;
    frame->scriptableIndex = static_cast<uint32_t>(built->firstScriptable);
  } else {
    // Until then the frame carries the baseline alone: the marker stands for a ring position, and
    // the client and agent lists are empty.
    frame->noDelta = 1;
    frame->firstEntity = SNAPSHOT_NO_DELTA_FIRST;
    frame->numEntities = svsRings.numNoDeltaEnts;
    frame->scriptableIndex = SNAPSHOT_NO_SCRIPTABLE;
    frame->numClients = 0;
    frame->numAgents = 0;
  }
  // The player state is copied only for a client with an entity that is not a zombie, while the
  // game runs; otherwise it is zeroed, as the slot still holds an older message's state.
  const PlayerState* ps = client->entity ? game->getPlayerState(clientNum) : nullptr;
  if (ps && client->state != CS_ZOMBIE && sv.runState == SS_GAME) frame->playerState = *ps;
  else std::memset(&frame->playerState, 0, sizeof(frame->playerState));
  SV_FillClientTable(frame, clientNum);
  SV_StoreClientOmnvars(frame, clientNum);
}

// Writes the frame prepared for the outgoing message against the newest usable base. The parts
// have no names in the message, so their order and each presence bit are part of the format and
// have to match the reader.
void SV_WriteClientSnapshot(ServerClient* client, NetMsg* msg, bool full) {
  const SnapshotHeader& h = svsHeader;
  int32_t outgoing = client->channel.outgoingSequence;
  ClientSnapshotFrame* frame = &client->frames[outgoing & h.frameMask];
  // For a delayed client this replaces the past time set at preparation with the current one; the
  // delay itself stays in archiveTime.
  frame->serverTime = h.serverTime;
  // A base is taken only where the writer can still code against it: acknowledged after the
  // game state (> 0), the client playing, and within B - 1 messages.
  const ClientSnapshotFrame* base = nullptr;
  int32_t distance = 0;
  if (client->deltaBaseMessage > 0 && client->state == CS_ACTIVE && outgoing - client->deltaBaseMessage < h.frameCount - 1) {
    base = &client->frames[client->deltaBaseMessage & h.frameMask];
    distance = outgoing - client->deltaBaseMessage;
    // A base is lost as soon as one of its runs may be overwritten. With 576 scriptable records
    // and the next index at 1000, index 424 is still there and 423 is not. A no-delta frame has no
    // ring run, so the baseline takes its place below.
    bool stale = base->firstEntity == SNAPSHOT_NO_DELTA_FIRST ||
                 base->firstEntity < h.nextSnapshotEntities - h.entityRingSize ||
                 base->firstClient < h.nextSnapshotClients - h.clientRingSize ||
                 base->firstAgent < h.nextSnapshotAgents - h.agentRingSize ||
                 base->scriptableIndex + static_cast<uint32_t>(h.scriptableRingSize) < h.nextScriptable ||
                 h.omnvarSnapshotIndex - base->omnvarIndex > h.omnvarRingSize;
    if (stale) {
      base = nullptr;
      distance = 0;
    }
  }
  // A no-delta frame is coded from nothing, so it needs no earlier message to be read.
  if (frame->noDelta) {
    base = nullptr;
    distance = 0;
  } else if (base && distance == 0 && !base->noDelta) {
    return;  // the client already holds this very frame
  }
  // Bit 0x01 tells that the rate held the client back, 0x20 a migration, 0x08 a no-delta frame,
  // 0x10 that it uses constant baselines, and 0x02 that the client is not in the game.
  int32_t flags = h.snapshotFlagBase | (client->delayedByRate ? 0x01 : 0);
  if (SV_IsMigrating()) flags |= 0x20;
  if (frame->noDelta) flags |= h.constBaselinesLoaded ? 0x18 : 0x08;
  // Frames built for other clients later in the pass may have overwritten this one's entities. No
  // snapshot byte has been written yet, so the message simply goes without a snapshot.
  if (!frame->noDelta && full && frame->numEntities > 0 && frame->firstEntity < h.nextSnapshotEntities - h.entityRingSize)
    return;
  Msg_WriteByte(msg, 6);
  Msg_WriteLong(msg, h.serverTime);
  // One byte holds how many messages back the base lies; 0 means that there is none.
  Msg_WriteByte(msg, distance);
  // A zombie keeps the value of its last snapshot; other inactive states count as not in the game.
  int32_t inGame = client->state == CS_ACTIVE ? 1 : client->state == CS_ZOMBIE ? client->snapshotInGame : 0;
  client->snapshotInGame = inGame;
  if (!inGame) flags |= 0x02;
  Msg_WriteByte(msg, flags);
  int32_t clientNum = SV_ClientNum(client);
  DeltaWriteContext ctx{};
  ctx.clientIndex = clientNum;
  ctx.hasBase = base ? 1 : 0;
  bool psBase = base && !base->noDelta;
  Msg_WriteBit(msg, psBase ? 1 : 0);
  Msg_WritePlayerStateDelta(&ctx, msg, h.serverTime, psBase ? &base->playerState : nullptr, &frame->playerState);
  // The short form ends after the player state: zero bits and the 2047 marker stand in place of
  // the remaining parts.
  if (!full) {
    Msg_WriteBit(msg, 0);
    Msg_WriteBit(msg, 0);
    Msg_WriteEntityIndex(msg, 2047, ENTITY_INDEX_BITS);
    for (int32_t i = 0; i < 4; ++i) Msg_WriteBit(msg, 0);
    return;
  }
  // There are three starting points: the base's ring runs, the no-delta baseline if the client
  // holds it but has no usable base, or empty lists if it has not acknowledged the baseline.
  EntityList from{0, 0};
  int32_t fromClientFirst = 0, fromClientCount = 0, fromAgentFirst = 0, fromAgentCount = 0;
  if (client->baselineAcked && base) {
    from = {base->firstEntity, base->numEntities};
    fromClientFirst = base->firstClient;
    fromClientCount = base->numClients;
    fromAgentFirst = base->firstAgent;
    fromAgentCount = base->numAgents;
  } else if (client->baselineAcked) {
    from = {SNAPSHOT_NO_DELTA_FIRST, h.numNoDeltaEnts};
  }
  Msg_WriteSummaryDelta(&ctx, msg, h.serverTime, base ? &base->clientTable : nullptr, &frame->clientTable);
  // Without a base the omnvars are coded against the defaults, so only values that differ from
  // them need to be sent.
  Msg_WriteOmnvarDelta(&ctx, msg, h.serverTime, h.omnvarCount, Omnvar_GetIndexBits(),
                       base ? SV_OmnvarRecord(base->omnvarIndex) : SV_OmnvarDefaults(),
                       SV_OmnvarRecord(frame->omnvarIndex), Omnvar_GetDeltaDefs());
  // Entities are hidden by the client number of each frame's player state: a spectator sees
  // what the followed client sees.
  int32_t toClient = frame->playerState.entityNumber;
  // Without a base both sides use the same client number, so the baseline is filtered for the same
  // view as the new frame.
  int32_t fromClient = base ? base->playerState.entityNumber : toClient;
  EntityFrame fromFrame{from, fromClient, base ? base->archiveTime : 0};
  EntityFrame toFrame{EntityList{frame->firstEntity, frame->numEntities}, toClient, frame->archiveTime};
  // The same condition that sets flag 0x10, so the flag tells the reader which starting states
  // were used.
  bool constBaselines = frame->noDelta && h.constBaselinesLoaded;
  WriteEntities(&ctx, msg, fromFrame, toFrame, h.serverTime, constBaselines);
  bool ordered = WriteRecordList<ClientState, Msg_WriteClientStateDelta>(
      &ctx, msg, svsRings.clients, h.clientRingSize, fromClientFirst, fromClientCount, frame->firstClient,
      frame->numClients, h.serverTime);
  if (!ordered) {
    SV_DisconnectClient(client, "EXE_TRANSMITERROR", true);
    return;
  }
  ordered = WriteRecordList<AgentState, Msg_WriteAgentStateDelta>(&ctx, msg, svsRings.agents, h.agentRingSize,
                                                                  fromAgentFirst, fromAgentCount, frame->firstAgent,
                                                                  frame->numAgents, h.serverTime);
  if (!ordered) {
    SV_DisconnectClient(client, "EXE_TRANSMITERROR", true);
    return;
  }
  // Reset as at the start of the message, so that the following parts do not depend on the last
  // entity number written above.
  Msg_ResetEntityIndexBase(msg);
  G_WriteGlassSnapshot(msg, base ? base->serverTime : 0);
  // Scriptables go as the entities do: a no-delta frame sends the baseline's states, and a
  // client holding the baseline without a usable base gets them against the baseline's.
  const uint32_t ring = static_cast<uint32_t>(h.scriptableRingSize);
  // Maps the marker SNAPSHOT_NO_SCRIPTABLE to the baseline's record; testing for a ring size of
  // zero also avoids a modulo by zero.
  auto record = [&](uint32_t index) -> const uint8_t* {
    return index != SNAPSHOT_NO_SCRIPTABLE && ring ? svsRings.scriptables[index % ring] : svsRings.noDeltaScriptables;
  };
  ScriptableReplication current;
  ScriptableReplication previous;
  std::memcpy(&current, record(frame->scriptableIndex), sizeof(current));
  bool withBase = false;
  // previous is filled only where withBase becomes true; otherwise a null pointer is passed below
  // and its contents are not read.
  if (client->baselineAcked && base) {
    withBase = base->hasScriptables != 0;
    if (withBase) std::memcpy(&previous, record(base->scriptableIndex), sizeof(previous));
  } else if (client->baselineAcked) {
    withBase = true;
    std::memcpy(&previous, svsRings.noDeltaScriptables, sizeof(previous));
  }
  Msg_WriteDeltaScriptableStates(msg, withBase ? &previous : nullptr, &current);
}

// Sends one fragment and sets the time for the next. Callers must have checked that unsent
// fragments exist.
void SV_TransmitNextFragment(ServerClient* client) {
  // The wait is what the fragment about to go (and what follows it) takes at the client's rate.
  const int32_t rate = client->rate < 25000 ? client->rate : 25000;
  const int32_t left = client->channel.unsentLength - client->channel.unsentFragmentStart;
  const int32_t interval = SV_DvarInt(&s_svRemoteClientSnapshotMsec);
  // With 5000 bytes left and a rate of 25000, the wait is (1262 + 48) * 1000 / 25000, or 52 ms. A
  // rate of zero gives 0, which the next line raises to the interval.
  int32_t wait = rate > 0 ? ((left < 1262 ? left : 1262) + 48) * 1000 / rate : 0;
  if (wait < interval) wait = interval;
  client->snapshotDueTime = svs.time + wait;
  SV_NetchanTransmitNextFragment(client);
  if (!client->channel.unsentFragments) {
    // After the last fragment the wait is counted anew: a backoff of 3 and an interval of 50 make
    // the client due in 150 ms, and a huge snapshot adds its own delay.
    if (client->snapshotBackoff > 1) client->snapshotDueTime = svs.time + client->snapshotBackoff * interval;
    if (client->hugeSnapshotSent) client->snapshotDueTime += SV_DvarInt(&s_svHugeSnapshotDelay);
  }
  svsRings.lastServedClient = SV_ClientNum(client);
}

// Runs one pass: prepare the due frames, publish the header, write and send each due message, use
// what is left of the budget for waiting fragments, then archive the frame and spread the send
// times.
void SV_SendClientSnapshots() {
  svsRings.budgetBytes = 0;
  bool due[SV_MAX_CLIENTS] = {};
  int32_t count = svs.clientCount;
  // Stops before the modulo operations by count; the archiving at the end is skipped as well.
  if (count <= 0) return;
  int32_t budget = 0x7FFFFFFF;
  if (SV_DvarBool(&s_onlinegame)) budget = Com_BandwidthForPlayers(count) / 160;
  // A pass cut short resumes behind the last served client: after client 5 of 6 comes 0. After a
  // full pass the counter decides, so that a different client goes first each time.
  int32_t start = svsRings.lastServedClient >= 0 ? (svsRings.lastServedClient + 1) % count
                                                 : static_cast<int32_t>(svsRings.passCounter % static_cast<uint32_t>(count));
  PrepareDueFrames(start, count, budget, due);
  // Belongs between the two loops: the frames above move the ring counters, and the writer below
  // reads only the published copies.
  SV_PublishSnapshotHeader();
  bool all = true;
  for (int32_t i = 0; i < count; ++i) {
    int32_t c = (start + i) % count;
    if (!due[c]) continue;
    // Checked before each message and not against its size, so a pass may go over the budget by
    // the last one.
    if (svsRings.budgetBytes >= budget) {
      all = false;
      break;
    }
    ServerClient* client = &svs.clients[c];
    svsRings.lastServedClient = c;
    NetMsg msg;
    Msg_Init(&msg, s_message, sizeof(s_message));
    Msg_ResetEntityIndexBase(&msg);
    // Extra compression is used only until the client has acknowledged the baseline. The bit in
    // the first long and the argument of SV_CompressAndSendMessage come from the same value, so
    // they agree.
    bool extra = SV_DvarInt(&s_svUseExtraCompress) != 0 && client->baselineAcked == 0;
    Msg_WriteLong(&msg, static_cast<int32_t>(static_cast<uint32_t>(client->clientCmdSeq) | (extra ? kZlibBit : 0u)));
    bool snapshot = client->state == CS_ZOMBIE || client->state == CS_ACTIVE;
    if (snapshot) {
      // The commands go ahead of the snapshot, so they are already in the message if the snapshot
      // is left out.
      SV_WriteReliableCommands(client, &msg);
      SV_WriteClientSnapshot(client, &msg, true);
    }
    // Writing the snapshot can disconnect the client, and EndClientMessage can do so too; a freed
    // slot must not be sent to, hence the test after each.
    if (client->state == CS_FREE) continue;
    EndClientMessage(client, &msg);
    if (client->state == CS_FREE) continue;
    SV_CompressAndSendMessage(client, &msg, extra);
    // A registered player's first snapshot tells the host the player is in the game.
    const DSPlayerSlot* slot = DSGame_GetSlot(c);
    if (snapshot && client->state != CS_FREE && slot && slot->firstSnapshot &&
        DSGame_GetSlotState(c) == DSPlayerSlotState_Connected)
      DSGame_PlayerJoined(c);
  }
  if (all && svsRings.budgetBytes < budget) {
    svsRings.lastServedClient = -1;
    ++svsRings.passCounter;
  }
  // Fragments of clients that got no new message this pass.
  for (int32_t i = 0; i < count; ++i) {
    int32_t c = (svsRings.fragmentRotor + i) % count;
    ServerClient* client = &svs.clients[c];
    if (client->state == CS_FREE || !client->channel.unsentFragments || due[c]) continue;
    int32_t left = client->channel.unsentLength - client->channel.unsentFragmentStart;
    // Counts at most 1247 bytes of what is left, so 5000 waiting bytes need room for 1247. A
    // client that does not fit is passed over, as a smaller fragment further on may still fit.
    if (svsRings.budgetBytes + (left < 1247 ? left : 1247) > budget) continue;
    if (svs.time < client->snapshotDueTime) continue;
    SV_TransmitNextFragment(client);
    svsRings.fragmentRotor = c + 1;
  }
  SV_ArchiveClientPositions();
  SV_ArchiveFrame();
  // Comes last because it judges by the bytes sent to each client and changes due times that the
  // loops above have tested.
  SpreadSnapshotTimes(count);
}
