// Streamed-asset sync of the character parts that clients stream for one another. Server
// thread only; everything does nothing while the customisation tables are not loaded.
#include "server/sv_stream_sync.h"

#include <cstdlib>
#include <cstring>

#include "core/lobby_swap.h"
#include "core/print.h"
#include "core/strings.h"
#include "game/players/cust_selection.h"
#include "game/players/cust_team.h"
#include "net/msg.h"
#include "core/threads.h"
#include "server/sv_local.h"

namespace {

// Tracks which heads, bodies and arms each client has loaded, and reports a joining client as not
// ready until the others have its head and body. s_tables counts the users of heads and bodies;
// s_clients keeps three lists per client, whose entries go from listed to sent to loaded. A
// connect adds the client's parts and sets its wait bits. Reports from clients mark parts loaded
// and clear the bits of waiters, while SV_StreamSync_Frame expires waits, merges new parts in and
// sends changed lists. SV_StreamSync_ReleaseClient must balance a connect, or the user counts stay
// too high.
constexpr int32_t kKindBits[SS_KINDS] = {13, 7, 4};
// Ids must stay below these (the stricter of the limits the wire's readers apply).
constexpr int32_t kKindLimit[SS_KINDS] = {CUST_HEAD_PACKAGES, CUST_BODY_PACKAGES, CUST_VIEWHANDS_PACKAGES};

// In usedParts, indexed 0 for heads and 1 for bodies, isNew is the number of clients using the
// part, not a flag as in the per-client lists. changeCounter tells SV_StreamSync_Frame that a list
// must be merged into the clients' lists.
struct Tables {
  StreamSyncPartList usedParts[2];
  int32_t changeCounter[2];
  StreamSyncRosterEntry roster[SS_LIST_ENTRIES];
  int32_t rosterPosition;
  int32_t rosterCount;
};

Tables s_tables;
StreamSyncClient s_clients[SV_MAX_CLIENTS];

// The order head, body, view hands is the kind number that indexes the lists, bit widths and
// limits.
void GameParts(int32_t clientNum, int32_t parts[3]) {
  CustomizationSelection s;
  G_GetClientCustomization(clientNum, &s);
  parts[0] = static_cast<int32_t>(s.head);
  parts[1] = static_cast<int32_t>(s.body);
  parts[2] = static_cast<int32_t>(s.viewHands);
}

void GameRandom(int32_t parts[3], uint32_t seed) {
  CustomizationSelection s;
  Cust_PickRandomSelection(&s, &seed);
  parts[0] = static_cast<int32_t>(s.head);
  parts[1] = static_cast<int32_t>(s.body);
  parts[2] = static_cast<int32_t>(s.viewHands);
}

const StreamSyncGame kGame = {Cust_AreTablesLoaded, GameParts, G_GetClientSessionTeam, G_GetClientArchiveTime,
                              GameRandom};
const StreamSyncGame* s_game = &kGame;

int32_t Num(const ServerClient* c) { return SV_ClientNum(c); }

// The first four bytes of streamSyncState are a mask: bit i set means this client still waits for
// client i to hold its head and body. The next four are the server time at which the wait is given
// up.
uint32_t& WaitBits(ServerClient* c) { return *reinterpret_cast<uint32_t*>(c->streamSyncState); }
int32_t& Deadline(ServerClient* c) { return *reinterpret_cast<int32_t*>(c->streamSyncState + 4); }

int32_t MaxClients() {
  int32_t n = SV_DvarInt("sv_maxclients");
  if (n < 1) n = 1;
  return n > SV_MAX_CLIENTS ? SV_MAX_CLIENTS : n;
}

int32_t Capacity(int32_t kind) { return kind == 2 ? 3 : MaxClients(); }

bool InSync(int32_t clientNum) { return s_clients[clientNum].active != 0; }

// Picks the arms variant: 1 for an axis team, else 0. Team 3 is replaced by the lobby team when
// the client's team comes from the lobby, and gives 0 otherwise.
int32_t Alternate(int32_t clientNum) {
  int32_t team = s_game->clientTeam(clientNum);
  if (team == 3) {
    if (!SV_ClientTeamFromLobby(clientNum)) return 0;
    team = SV_GetClientLobbyTeam(clientNum);
  }
  return Cust_IsAxisTeam(team) ? 1 : 0;
}

// Only arms are told apart by variant, so for heads and bodies the alternate is ignored and
// callers pass 0.
StreamSyncPart* Find(StreamSyncPartList* list, int32_t kind, int32_t id, int32_t alternate) {
  for (int32_t i = 0; i < list->count; ++i) {
    StreamSyncPart* e = &list->entries[i];
    if (e->id == id && (kind != 2 || e->alternate == alternate)) return e;
  }
  return nullptr;
}

bool Append(StreamSyncPartList* list, int32_t capacity, int32_t id, int32_t alternate, int32_t state) {
  if (list->count >= capacity || list->count >= SS_LIST_ENTRIES) return false;
  StreamSyncPart& e = list->entries[list->count++];
  e = {};
  e.id = static_cast<uint16_t>(id);
  e.alternate = static_cast<uint8_t>(alternate);
  e.state = state;
  return true;
}

// The client's list goes into the source: entries the source holds take the client's state,
// the rest are appended while there is room (else counted as overflow); what was only listed
// is marked to be sent. The result becomes the client's list.
void MergeList(int32_t kind, const StreamSyncPartList* source, int32_t clientNum) {
  StreamSyncClient* rec = &s_clients[clientNum];
  // Source entries come first, so when the list is full it is the client's older extras that fall
  // out. With arms 1, 2, 3 loaded and a source of 4, 1, the result is 4, 1, 2: 4 becomes sent and
  // new, 1 and 2 keep their state, 3 counts as overflow.
  StreamSyncPartList merged = *source;
  int32_t overflow = 0;
  int32_t added = 0;
  const StreamSyncPartList& mine = rec->lists[kind];
  for (int32_t i = 0; i < mine.count; ++i) {
    const StreamSyncPart& e = mine.entries[i];
    if (StreamSyncPart* s = Find(&merged, kind, e.id, e.alternate)) {
      s->state = e.state;
      s->isNew = 0;
    } else if (!Append(&merged, Capacity(kind), e.id, e.alternate, e.state)) {
      ++overflow;
    }
  }
  for (int32_t i = 0; i < merged.count; ++i) {
    StreamSyncPart& e = merged.entries[i];
    if (e.state == SS_PART_LISTED) {
      e.state = SS_PART_SENT;
      e.isNew = 1;
      ++added;
    }
  }
  rec->lists[kind] = merged;
  rec->overflow[kind] += overflow;
  rec->added[kind] += added;
}

void SetArmsList(int32_t clientNum, const int32_t (*values)[2], int32_t count) {
  StreamSyncPartList list{};
  for (int32_t i = 0; i < count && list.count < 3; ++i)
    if (!Find(&list, 2, values[i][0], values[i][1])) Append(&list, 3, values[i][0], values[i][1], SS_PART_LISTED);
  MergeList(2, &list, clientNum);
}

// Whether a's lists hold b's head and body with at least the state given.
bool HoldsHeadAndBody(int32_t a, int32_t b, int32_t minimum) {
  int32_t parts[3];
  s_game->clientParts(b, parts);
  for (int32_t kind = 0; kind < 2; ++kind) {
    StreamSyncPartList* list = &s_clients[a].lists[kind];
    // An empty list counts as holding the part, so such a client is not waited for on this kind.
    if (list->count == 0) continue;
    const StreamSyncPart* e = Find(list, kind, parts[kind], 0);
    if (!e || e->state < minimum) return false;
  }
  return true;
}

// Clears client c's bit for each connecting client whose head and body c has now loaded. Here an
// empty list does not pass, unlike in HoldsHeadAndBody, so the bit stays until the part is loaded
// or the wait ends.
void RecheckWaiters(int32_t c) {
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* waiter = &svs.clients[i];
    if (waiter->state != CS_CONNECTED || !(WaitBits(waiter) & (1u << c))) continue;
    int32_t parts[3];
    s_game->clientParts(i, parts);
    bool loaded = true;
    for (int32_t kind = 0; kind < 2 && loaded; ++kind) {
      const StreamSyncPart* e = Find(&s_clients[c].lists[kind], kind, parts[kind], 0);
      loaded = e && e->state == SS_PART_LOADED;
    }
    if (loaded) WaitBits(waiter) &= ~(1u << c);
  }
}

void DropUsedPart(int32_t kind, int32_t id) {
  StreamSyncPartList* list = &s_tables.usedParts[kind];
  for (int32_t i = 0; i < list->count; ++i) {
    if (list->entries[i].id != id) continue;
    // isNew is the user count: a part used by three clients goes 3, 2, 1, and the entry goes away
    // with the last one. The entries behind it move up, so the list stays without holes.
    if (list->entries[i].isNew > 1) {
      --list->entries[i].isNew;
    } else {
      std::memmove(&list->entries[i], &list->entries[i + 1],
                   sizeof(StreamSyncPart) * static_cast<size_t>(list->count - i - 1));
      --list->count;
    }
    return;
  }
}

// A count byte, then ids of 13, 7 or 4 bits by kind, with one extra bit for the arms variant. The
// connect info and the updates share this layout.
void WriteList(NetMsg* msg, int32_t kind, const StreamSyncPartList* list) {
  Msg_WriteByte(msg, list->count);
  for (int32_t i = 0; i < list->count; ++i) {
    Msg_WriteBits(msg, list->entries[i].id, kKindBits[kind]);
    if (kind == 2) Msg_WriteBits(msg, list->entries[i].alternate, 1);
  }
}

void MarkLoaded(int32_t clientNum, int32_t kind, int32_t id, int32_t alternate) {
  StreamSyncPart* e = Find(&s_clients[clientNum].lists[kind], kind, id, alternate);
  if (e) e->state = SS_PART_LOADED;
  if (kind < 2) RecheckWaiters(clientNum);
}

// ---- Saved state ----

void PutI32(uint8_t* p, int32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(static_cast<uint32_t>(v) >> (8 * i));
}
int32_t GetI32(const uint8_t* p) {
  return static_cast<int32_t>(p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t>(p[3]) << 24);
}

// A list takes 220 bytes: a four-byte count and 18 entries of 12. Entries past the count are
// written too; the gaps inside an entry stay zero from the memset.
void PutList(uint8_t* p, const StreamSyncPartList& list) {
  std::memset(p, 0, 220);
  PutI32(p, list.count);
  for (int32_t i = 0; i < SS_LIST_ENTRIES; ++i) {
    uint8_t* e = p + 4 + 12 * i;
    const StreamSyncPart& part = list.entries[i];
    e[0] = static_cast<uint8_t>(part.id);
    e[1] = static_cast<uint8_t>(part.id >> 8);
    e[2] = part.alternate;
    e[4] = part.isNew;
    PutI32(e + 8, part.state);
  }
}

// False when the list's count or an entry is out of range for the kind.
bool GetList(const uint8_t* p, StreamSyncPartList* list, int32_t kind) {
  *list = {};
  list->count = GetI32(p);
  if (list->count < 0 || list->count > SS_LIST_ENTRIES) return false;
  for (int32_t i = 0; i < SS_LIST_ENTRIES; ++i) {
    const uint8_t* e = p + 4 + 12 * i;
    StreamSyncPart& part = list->entries[i];
    part.id = static_cast<uint16_t>(e[0] | e[1] << 8);
    part.alternate = e[2];
    part.isNew = e[4];
    part.state = GetI32(e + 8);
    if (i >= list->count) continue;
    if (part.state < SS_PART_LISTED || part.state > SS_PART_LOADED) return false;
    if (kind >= 0 && (part.id >= kKindLimit[kind] || part.alternate > 1)) return false;
  }
  return true;
}

}  // namespace

void SV_StreamSync_SetGame(const StreamSyncGame* game) { s_game = game ? game : &kGame; }

bool SV_StreamSync_InUse() { return s_game->tablesLoaded(); }

uint32_t SV_StreamSync_WaitBits(const ServerClient* client) {
  return *reinterpret_cast<const uint32_t*>(client->streamSyncState);
}
int32_t SV_StreamSync_Deadline(const ServerClient* client) {
  return *reinterpret_cast<const int32_t*>(client->streamSyncState + 4);
}
const StreamSyncClient* SV_StreamSync_Client(int32_t clientNum) { return &s_clients[clientNum]; }
const StreamSyncPartList* SV_StreamSync_UsedParts(int32_t kind) { return &s_tables.usedParts[kind]; }

void SV_StreamSync_ClientConnect(ServerClient* client, bool reconnecting) {
  if (!SV_StreamSync_InUse()) return;
  const int32_t n = Num(client);
  int32_t parts[3];
  s_game->clientParts(n, parts);
  Com_PrintToChannel(CON_CHANNEL_SERVER,
                     "SV_StreamSync: ClientConnect: Initializing client %i [%s]. isReconnectingClient = %i, Body = %i, "
                     "Head = %i, Arms = %d.\n",
                     n, Com_Printable(client->name), reconnecting ? 1 : 0, parts[1], parts[0], parts[2]);
  // A reconnecting client's parts are taken as still counted from its first connect. Counting them
  // again would leave them in use after the one release.
  if (reconnecting) {
    WaitBits(client) = 0;
    Deadline(client) = 0;
    return;
  }
  for (int32_t kind = 0; kind < 2; ++kind) {
    StreamSyncPartList* used = &s_tables.usedParts[kind];
    // The part gets one more user, or enters the table with one. The counter makes the next frame
    // offer it to clients already past connecting.
    if (StreamSyncPart* e = Find(used, kind, parts[kind], 0)) ++e->isNew;
    else if (Append(used, MaxClients(), parts[kind], 0, SS_PART_LISTED)) used->entries[used->count - 1].isNew = 1;
    ++s_tables.changeCounter[kind];
  }
  StreamSyncClient* rec = &s_clients[n];
  *rec = {};
  rec->active = 1;
  LobbySwapList lobby[LOBBY_SWAP_LIST_COUNT];
  Com_ReadLobbySwapBuffer(lobby, LOBBY_SWAP_LIST_COUNT);
  // Lobby parts go in first and the bot roster takes what room is left. The merge further down
  // puts the parts in use ahead of both, so these are the first to fall out when the list is full.
  for (int32_t kind = 0; kind < 2; ++kind) {
    StreamSyncPartList* list = &rec->lists[kind];
    for (int32_t i = 0; i < lobby[kind].count && i < 18; ++i) {
      int32_t id = lobby[kind].entries[i].modelIndex;
      if (id < kKindLimit[kind] && !Find(list, kind, id, 0)) Append(list, MaxClients(), id, 0, SS_PART_LISTED);
    }
    for (int32_t i = 0; i < s_tables.rosterCount && list->count < MaxClients(); ++i) {
      int32_t id = s_tables.roster[i].parts[kind];
      if (id >= 0 && id < kKindLimit[kind] && !Find(list, kind, id, 0)) Append(list, MaxClients(), id, 0, SS_PART_LISTED);
    }
    rec->added[kind] += list->count;
  }
  const int32_t arms[1][2] = {{parts[2], Alternate(n)}};
  SetArmsList(n, arms, 1);
  for (int32_t kind = 0; kind < 2; ++kind) MergeList(kind, &s_tables.usedParts[kind], n);
  // SV_StreamSync_WriteConnectInfo writes the lists whole, so nothing here counts as a change for
  // SV_StreamSync_Frame to send.
  for (int32_t kind = 0; kind < SS_KINDS; ++kind) {
    rec->overflow[kind] = 0;
    rec->added[kind] = 0;
  }
  SV_StreamSync_InitSyncInfo(client);
}

void SV_StreamSync_InitSyncInfo(ServerClient* client) {
  if (!SV_StreamSync_InUse()) return;
  const int32_t n = Num(client);
  uint32_t bits = 0;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    if (i == n || !InSync(i)) continue;
    const ServerClient* peer = &svs.clients[i];
    // Peers that are not human, and peers at the same address when both are marked as sharing, are
    // not waited for, unless their slot is merely reserved.
    if (peer->state != CS_RESERVED &&
        ((client->sharesAddress && peer->sharesAddress && SV_ClientsShareAddress(client, peer)) ||
         peer->botKind != CLIENT_HUMAN))
      continue;
    const int32_t required = peer->restoreMarker == 5 ? 2 : peer->state == CS_CONNECTED ? 1 : 2;
    if (!HoldsHeadAndBody(i, n, required)) bits |= 1u << i;
  }
  WaitBits(client) = bits;
  // SV_StreamSync_Frame drops the bits of a connecting client once this time is reached, so a peer
  // that never finishes cannot hold it back for good.
  Deadline(client) = svs.time + SS_SYNC_TIMEOUT;
  Com_PrintToChannel(CON_CHANNEL_SERVER, "SV_StreamSync: InitSyncInfo (%i '%s'): Wait Bits %x. Time %d. Timeout %d.\n", n,
                     Com_Printable(client->name), bits, svs.time, Deadline(client));
}

void SV_StreamSync_ClientSyncDone(ServerClient* client, bool reconnecting) {
  if (!SV_StreamSync_InUse()) return;
  const int32_t n = Num(client);
  Com_PrintToChannel(CON_CHANNEL_SERVER, "SV_StreamSync: ClientSyncDone: %i [%s]. isReconnectingClient = %i\n", n,
                     Com_Printable(client->name), reconnecting ? 1 : 0);
  if (!reconnecting) {
    for (StreamSyncPartList& list : s_clients[n].lists)
      for (int32_t i = 0; i < list.count; ++i) list.entries[i].state = SS_PART_LOADED;
    WaitBits(client) = 0;
    Deadline(client) = 0;
  }
  RecheckWaiters(n);
  if (!InSync(n)) return;
  // SV_StreamSync_Frame does not merge into clients that are still connecting, so parts put in use
  // meanwhile join the lists here. This must follow the marking above, or they would count as
  // loaded without having been sent.
  for (int32_t kind = 0; kind < 2; ++kind) MergeList(kind, &s_tables.usedParts[kind], n);
}

void SV_StreamSync_ClientChangedTeam(ServerClient* client, int32_t oldTeam) {
  if (!SV_StreamSync_InUse()) return;
  const int32_t n = Num(client);
  int32_t newTeam = s_game->clientTeam(n);
  int32_t oldAlternate = Cust_IsAxisTeam(oldTeam) ? 1 : 0;
  int32_t newAlternate = Alternate(n);
  Com_PrintToChannel(CON_CHANNEL_SERVER,
                     "SV_StreamSync: ClientChangedTeam: Client %i [%s] changed teams (%i->%i). Modifying "
                     "alternateIndex (%i->%i).\n",
                     n, Com_Printable(client->name), oldTeam, newTeam, oldAlternate, newAlternate);
  if (!InSync(n) || oldAlternate == newAlternate) return;
  StreamSyncPartList* arms = &s_clients[n].lists[2];
  // Entry 0 is the client's own arms; the others belong to clients it views and keep their
  // variant.
  if (arms->count == 0 || arms->entries[0].alternate == newAlternate) return;
  int32_t values[3][2];
  for (int32_t i = 0; i < arms->count && i < 3; ++i) {
    values[i][0] = arms->entries[i].id;
    values[i][1] = i == 0 ? newAlternate : arms->entries[i].alternate;
  }
  // Merged into the current list, so the arms already loaded keep their state.
  int32_t count = arms->count < 3 ? arms->count : 3;
  // From (6,0), (9,1) and a change to variant 1 comes (6,1), (9,1), (6,0): the first is new and
  // sent, the other two keep their state.
  SetArmsList(n, values, count);
}

void SV_StreamSync_SetViewedClients(ServerClient* client, const int32_t* clientNums, int32_t count) {
  if (!SV_StreamSync_InUse()) return;
  const int32_t n = Num(client);
  if (!InSync(n)) return;
  int32_t values[SV_MAX_CLIENTS + 1][2];
  int32_t used = 0;
  const StreamSyncPartList* arms = &s_clients[n].lists[2];
  // Own arms stay at the front, so at most two others fit: own 4 with viewed 4, 7, 8, 9 of one
  // variant gives 4, 7, 8. SV_StreamSync_ClientChangedTeam relies on entry 0 being the client's
  // own.
  if (arms->count > 0) {
    values[used][0] = arms->entries[0].id;
    values[used][1] = arms->entries[0].alternate;
    ++used;
  }
  for (int32_t i = 0; i < count && used <= SV_MAX_CLIENTS; ++i) {
    int32_t other = clientNums[i];
    if (other < 0 || other >= svs.clientCount) continue;
    int32_t parts[3];
    s_game->clientParts(other, parts);
    values[used][0] = parts[2];
    values[used][1] = Alternate(other);
    ++used;
  }
  SetArmsList(n, values, used);
}

// Asks whether a has loaded b's arms. True also where the question does not arise: tables not
// loaded, a out of sync, or a not human.
bool SV_StreamSync_IsPartLoaded(const ServerClient* a, const ServerClient* b) {
  if (!SV_StreamSync_InUse()) return true;
  const int32_t na = SV_ClientNum(a);
  if (!InSync(na) || a->botKind != CLIENT_HUMAN) return true;
  const int32_t nb = SV_ClientNum(b);
  int32_t parts[3];
  s_game->clientParts(nb, parts);
  const StreamSyncPart* e = Find(&s_clients[na].lists[2], 2, parts[2], Alternate(nb));
  return e && e->state == SS_PART_LOADED;
}

bool SV_StreamSync_IsClientReady(const ServerClient* client) {
  if (!SV_StreamSync_InUse() || !InSync(SV_ClientNum(client))) return true;
  return SV_StreamSync_WaitBits(client) == 0;
}

void SV_StreamSync_ReleaseClient(ServerClient* client) {
  if (!SV_StreamSync_InUse()) return;
  const int32_t n = Num(client);
  if (!InSync(n)) return;
  WaitBits(client) = 0;
  // The parts are asked for again, not remembered from the connect. The game must still report the
  // same ones here, or the wrong parts are counted down.
  int32_t parts[3];
  s_game->clientParts(n, parts);
  DropUsedPart(0, parts[0]);
  DropUsedPart(1, parts[1]);
  // Clearing active makes a second release do nothing, so the counts drop once. Clients still
  // connecting then stop waiting for this slot, whose lists are gone.
  s_clients[n] = {};
  for (int32_t i = 0; i < svs.clientCount; ++i)
    if (svs.clients[i].state == CS_CONNECTED) WaitBits(&svs.clients[i]) &= ~(1u << n);
}

void SV_StreamSync_Frame() {
  if (!SV_StreamSync_InUse()) return;
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (c->state == CS_CONNECTED && WaitBits(c) && svs.time >= Deadline(c)) WaitBits(c) = 0;
  }
  for (int32_t kind = 0; kind < 2; ++kind) {
    if (!s_tables.changeCounter[kind]) continue;
    s_tables.changeCounter[kind] = 0;
    for (int32_t i = 0; i < svs.clientCount; ++i)
      if (InSync(i) && svs.clients[i].state > CS_CONNECTED) MergeList(kind, &s_tables.usedParts[kind], i);
  }
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    ServerClient* c = &svs.clients[i];
    if (!InSync(i) || c->state <= CS_CONNECTED) continue;
    StreamSyncClient* rec = &s_clients[i];
    bool due[SS_KINDS] = {};
    bool any = false;
    const bool playingBack = s_game->archiveTime(i) != 0;
    for (int32_t kind = 0; kind < SS_KINDS; ++kind) {
      if (!rec->overflow[kind] && !rec->added[kind]) continue;
      // During archive playback an overflowing head or body list waits. Its counters stay, so it
      // goes out in the first frame after playback; arms are sent regardless.
      if (kind < 2 && playingBack && rec->overflow[kind]) continue;
      due[kind] = true;
      any = true;
      rec->overflow[kind] = 0;
      rec->added[kind] = 0;
    }
    if (!any) continue;
    uint8_t buffer[SS_UPDATE_SIZE];
    NetMsg msg;
    Msg_Init(&msg, buffer, sizeof(buffer));
    Msg_WriteByte(&msg, 98);
    for (int32_t kind = 0; kind < SS_KINDS; ++kind) {
      Msg_WriteBits(&msg, due[kind] ? 1 : 0, 1);
      if (due[kind]) WriteList(&msg, kind, &rec->lists[kind]);
    }
    SV_BroadcastReliableData(c, true, &msg);
  }
}

// SV_SpawnMap passes its keepClients as clearAll and a non-zero restartKind as keep. clearAll
// takes every client out of sync, keep leaves the parts in use and the bot roster alone, and with
// neither set the parts are forgotten and the roster is drawn anew.
void SV_StreamSync_MapStart(bool clearAll, bool keep) {
  if (!SV_StreamSync_InUse()) return;
  if (clearAll) {
    SV_StreamSync_ClearActive();
  } else if (!keep) {
    std::memset(s_tables.usedParts, 0, sizeof(s_tables.usedParts));
    std::memset(s_tables.changeCounter, 0, sizeof(s_tables.changeCounter));
    SV_BotUserCmdRoom();
  }
  const int32_t max = MaxClients();
  for (int32_t i = 0; i < SV_MAX_CLIENTS; ++i) {
    if (i >= max || svs.clients[i].state <= CS_ZOMBIE) {
      s_clients[i] = {};
      continue;
    }
    if (!InSync(i)) continue;
    // Loaded parts fall back to sent, so they count as loaded again only after a new report from
    // the client.
    for (StreamSyncPartList& list : s_clients[i].lists)
      for (int32_t e = 0; e < list.count; ++e) list.entries[e].state = SS_PART_SENT;
  }
}

void SV_StreamSync_ClearActive() {
  for (StreamSyncClient& c : s_clients) c.active = 0;
}

// Writes one zero bit and stops when the client is out of sync. Otherwise 18 wait bits follow,
// then for each kind a 5-bit capacity (at most 18) and the list.
void SV_StreamSync_WriteConnectInfo(ServerClient* client, NetMsg* msg) {
  const int32_t n = Num(client);
  const bool inSync = SV_StreamSync_InUse() && InSync(n);
  Msg_WriteBits(msg, inSync ? 1 : 0, 1);
  if (!inSync) return;
  Msg_WriteBits(msg, static_cast<int32_t>(WaitBits(client)), 18);
  for (int32_t kind = 0; kind < SS_KINDS; ++kind) {
    Msg_WriteBits(msg, Capacity(kind), 5);
    WriteList(msg, kind, &s_clients[n].lists[kind]);
  }
}

bool SV_StreamSync_WriteWaitBits(ServerClient* client, NetMsg* msg) {
  if (!SV_StreamSync_InUse() || !InSync(Num(client))) return false;
  Msg_WriteBits(msg, static_cast<int32_t>(WaitBits(client)), 18);
  return true;
}

int32_t SV_StreamSync_ReadLong(ServerClient*, NetMsg* msg) { return Msg_ReadLong(msg); }

void SV_StreamSync_SyncComplete(ServerClient* client, int32_t argc, const char* const* argv) {
  if (!SV_StreamSync_InUse() || argc < 3) return;
  // Takes a whole decimal number from 0 to 65535. Empty text, 12x, -1 and 70000 are refused; a
  // huge number is clamped by strtol and then refused by the range test.
  auto number = [](const char* text, int32_t* out) {
    char* end = nullptr;
    long v = std::strtol(text, &end, 10);
    if (!*text || *end || v < 0 || v > 65535) return false;
    *out = static_cast<int32_t>(v);
    return true;
  };
  int32_t kind = 0;
  int32_t id = 0;
  int32_t alternate = 0;
  if (!number(argv[1], &kind) || !number(argv[2], &id)) return;
  if (argc > 3 && !number(argv[3], &alternate)) return;
  if (kind >= SS_KINDS || id >= kKindLimit[kind] || alternate > 1) return;
  const int32_t n = Num(client);
  if (!InSync(n)) return;
  MarkLoaded(n, kind, id, alternate);
  if (!client->sharesAddress) return;
  // Clients marked as sharing one address get the part as loaded too, and MarkLoaded then frees
  // those who waited on them.
  for (int32_t i = 0; i < svs.clientCount; ++i) {
    const ServerClient* other = &svs.clients[i];
    if (i == n || !InSync(i) || !other->sharesAddress || !SV_ClientsShareAddress(client, other)) continue;
    MarkLoaded(i, kind, id, alternate);
  }
}

void SV_StreamSync_ResetForTest() {
  s_tables = Tables{};
  for (StreamSyncClient& c : s_clients) c = StreamSyncClient{};
}

StreamSyncRosterEntry SV_StreamSync_NextBotParts() {
  if (s_tables.rosterCount <= 0) return {};
  // The position keeps counting and the remainder goes round the roster: with 18 entries, position
  // 19 gives entry 1. The empty roster is handled above, as a remainder by zero is undefined.
  StreamSyncRosterEntry e = s_tables.roster[static_cast<uint32_t>(s_tables.rosterPosition) %
                                            static_cast<uint32_t>(s_tables.rosterCount)];
  ++s_tables.rosterPosition;
  return e;
}

void SV_BotUserCmdRoom() {
  uint32_t seed = static_cast<uint32_t>(Sys_Milliseconds());
  for (int32_t i = 0; i < SS_LIST_ENTRIES; ++i) s_game->randomSelection(s_tables.roster[i].parts, seed + static_cast<uint32_t>(i));
  s_tables.rosterCount = SS_LIST_ENTRIES;
  s_tables.rosterPosition = 0;
}

void SV_StreamSync_SaveState(MemFile* file) {
  const uint8_t inUse = SV_StreamSync_InUse() ? 1 : 0;
  MemFile_WriteData(file, 1, &inUse);
  if (!inUse) return;
  // Offsets in the tables: lists at 0 and 220, counters at 440 and 444, roster from 448 (18
  // entries of 12 bytes), then position and count at 664 and 668. SV_StreamSync_LoadState reads
  // the same numbers, so both must change together.
  uint8_t tables[SS_SAVED_TABLES_SIZE] = {};
  PutList(tables, s_tables.usedParts[0]);
  PutList(tables + 220, s_tables.usedParts[1]);
  PutI32(tables + 440, s_tables.changeCounter[0]);
  PutI32(tables + 444, s_tables.changeCounter[1]);
  for (int32_t i = 0; i < SS_LIST_ENTRIES; ++i)
    for (int32_t k = 0; k < 3; ++k) PutI32(tables + 448 + 12 * i + 4 * k, s_tables.roster[i].parts[k]);
  PutI32(tables + 664, s_tables.rosterPosition);
  PutI32(tables + 668, s_tables.rosterCount);
  MemFile_WriteData(file, SS_SAVED_TABLES_SIZE, tables);
  for (const StreamSyncClient& c : s_clients) {
    uint8_t record[SS_SAVED_CLIENT_SIZE] = {};
    // Three lists fill 660 bytes; overflow, added and active follow at 660, 672 and 684. Wait bits
    // and deadlines are not part of the record.
    for (int32_t kind = 0; kind < SS_KINDS; ++kind) PutList(record + 220 * kind, c.lists[kind]);
    for (int32_t k = 0; k < SS_KINDS; ++k) {
      PutI32(record + 660 + 4 * k, c.overflow[k]);
      PutI32(record + 672 + 4 * k, c.added[k]);
    }
    PutI32(record + 684, c.active);
    MemFile_WriteData(file, SS_SAVED_CLIENT_SIZE, record);
  }
}

bool SV_StreamSync_LoadState(MemFile* file) {
  uint8_t inUse = 0;
  MemFile_ReadData(file, 1, &inUse);
  if (file->error || inUse > 1) return false;
  if (!inUse) return true;
  // Everything is read and checked before any of it is used.
  static uint8_t image[SS_SAVED_SIZE - 1];
  MemFile_ReadData(file, static_cast<int32_t>(sizeof(image)), image);
  if (file->error) return false;
  Tables tables{};
  if (!GetList(image, &tables.usedParts[0], 0) || !GetList(image + 220, &tables.usedParts[1], 1)) return false;
  tables.changeCounter[0] = GetI32(image + 440);
  tables.changeCounter[1] = GetI32(image + 444);
  for (int32_t i = 0; i < SS_LIST_ENTRIES; ++i)
    for (int32_t k = 0; k < 3; ++k) tables.roster[i].parts[k] = GetI32(image + 448 + 12 * i + 4 * k);
  tables.rosterPosition = GetI32(image + 664);
  tables.rosterCount = GetI32(image + 668);
  // An empty roster is accepted, as SV_StreamSync_NextBotParts handles it; a count above the limit
  // would index past the array.
  if (tables.rosterCount < 0 || tables.rosterCount > SS_LIST_ENTRIES || tables.rosterPosition < 0) return false;
  static StreamSyncClient clients[SV_MAX_CLIENTS];
  for (int32_t c = 0; c < SV_MAX_CLIENTS; ++c) {
    const uint8_t* record = image + SS_SAVED_TABLES_SIZE + SS_SAVED_CLIENT_SIZE * c;
    clients[c] = {};
    for (int32_t kind = 0; kind < SS_KINDS; ++kind)
      if (!GetList(record + 220 * kind, &clients[c].lists[kind], kind)) return false;
    if (clients[c].lists[2].count > 3) return false;
    for (int32_t k = 0; k < SS_KINDS; ++k) {
      clients[c].overflow[k] = GetI32(record + 660 + 4 * k);
      clients[c].added[k] = GetI32(record + 672 + 4 * k);
    }
    clients[c].active = GetI32(record + 684);
  }
  s_tables = tables;
  std::memcpy(s_clients, clients, sizeof(s_clients));
  return true;
}

bool SV_StreamSync_DefaultPartName(int32_t kind, char* buffer, int32_t length) {
  return Cust_GetDefaultPartName(kind, buffer, length);
}
