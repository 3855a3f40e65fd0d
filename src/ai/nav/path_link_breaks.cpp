// The link-break pool, the entities' rings of records and the node-pair list.
#include "ai/nav/path_link_breaks.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>

#include "ai/bots/bot_hooks.h"
#include "ai/bots/bot_map_data.h"
#include "ai/nav/ai_services.h"
#include "ai/nav/ai_sight_lines.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "collision/cm_trace.h"
#include "core/error.h"
#include "game/world/g_entity.h"
#include "game/world/g_level.h"
#include "game/world/g_module_services.h"
#include "script/scr_builtin.h"
#include "server/sv_world.h"

namespace {

// Game flags (never networked): the spawners of brush movers and scriptables set the first two; in
// the networked entity flags these bits mean other things (mask group, animation lock).
constexpr uint32_t kDisconnectsPaths = 0x8000000u, kDisconnectAtStart = 0x10000000u, kLinksConnected = 0x20000000u;
constexpr uint32_t kBlockerContents = 0x2834015;
// Stands in a pair's fromNode when the node was cut off from its surroundings and not from one
// given source.
constexpr uint16_t kAnyNode = 0xffff;

// Record 0 is never handed out: it is the fixed anchor of the free list. That is why index 0 can
// mean "no record" in ring heads and ends the walks over the free list.
PathLinkBreak s_pool[PATH_LINK_BREAK_POOL];
// One ring per entity number, holding a record for each link count that the entity added; 0 means
// the entity blocks nothing at present.
uint16_t s_ringHead[ENTITY_COUNT];
// Entries 0 to s_pairCount - 1 are in use, without gaps and oldest first. PathNode_DisconnectNode
// depends on the newest being last.
PathNodePair s_pairs[PATH_NODE_PAIR_MAX];
int32_t s_pairCount;

bool ServerBlocks(const float* from, const float* to, const Bounds* box, const gentity* ent) {
  return SV_EntityBlocksBox(from, to, box, G_EntityNumber(ent), kBlockerContents) != 0;
}
// Never null, because PathNode_SetLinkBlockFunction puts ServerBlocks back when it is given null.
PathLinkBlockFn s_blocks = ServerBlocks;

[[noreturn]] void Malformed(const char* what) {
  Com_RaiseError(ERR_DROP, "malformed path link archive: %s", what);
  throw std::runtime_error(what);  // a drop error does not return
}

// Links all records into one circle through record 0, so the first free record is 1 and record 0's
// prev is the tail.
void BuildFreeList() {
  for (int32_t i = 0; i < PATH_LINK_BREAK_POOL; ++i) {
    s_pool[i] = {};
    s_pool[i].prev = static_cast<uint16_t>((i + PATH_LINK_BREAK_POOL - 1) % PATH_LINK_BREAK_POOL);
    s_pool[i].next = static_cast<uint16_t>((i + 1) % PATH_LINK_BREAK_POOL);
  }
}

// Leaves r's own links pointing at its old neighbours, so the caller has to relink or overwrite
// the record.
void Unlink(uint16_t r) {
  s_pool[s_pool[r].prev].next = s_pool[r].next;
  s_pool[s_pool[r].next].prev = s_pool[r].prev;
}

// Inserts r right after a in a ring.
void InsertAfter(uint16_t a, uint16_t r) {
  s_pool[r].prev = a;
  s_pool[r].next = s_pool[a].next;
  s_pool[s_pool[a].next].prev = r;
  s_pool[a].next = r;
}

// Takes the first free record and returns it as a ring of one, pointing to itself both ways, which
// is the form AddToRing expects.
uint16_t TakeRecord(uint16_t node, uint16_t target) {
  const uint16_t r = s_pool[0].next;
  // The anchor's next leads back to the anchor itself once every record is taken.
  if (r == 0) {
    Com_RaiseError(ERR_DROP, "Max number of disconnected paths exceeded");
    throw std::runtime_error("link-break pool exhausted");  // a drop error does not return
  }
  Unlink(r);
  s_pool[r].node = node;
  s_pool[r].target = target;
  s_pool[r].prev = s_pool[r].next = r;
  return r;
}

// Adds a record to a ring given by its head (0: the record starts the ring).
void AddToRing(uint16_t* head, uint16_t r) {
  if (*head == 0)
    *head = r;
  else
    InsertAfter(*head, r);
}

// A node's links are kept in two parts: the first activeLinkCount are connected, the rest
// disconnected in ascending target order. Only the step from 0 to 1 moves a link; further blockers
// just count up. With links 12, 9 connected and 5 disconnected, cutting 9 gives 12 connected and
// 5, 9 disconnected.
bool DisconnectLink(pathnode* n, int32_t i) {
  pathlink& link = n->links[i];
  // The count is one byte, and going past 255 would wrap to 0 and make a blocked link look
  // connected.
  if (link.disconnectCount == 255) {
    Scr_RaiseError();
    return false;
  }
  if (++link.disconnectCount != 1) return true;
  // Called while index i still names this link; the moves below put another one in its place.
  Bot_OnLinkDisconnected(n, i);
  const pathlink moved = link;
  const int32_t active = --n->activeLinkCount;
  for (int32_t k = i; k < active; ++k) n->links[k] = n->links[k + 1];
  int32_t pos = active;
  while (pos + 1 < n->totalLinkCount && n->links[pos + 1].nodeNum <= moved.nodeNum) {
    n->links[pos] = n->links[pos + 1];
    ++pos;
  }
  n->links[pos] = moved;
  return true;
}

// The reverse of DisconnectLink: the link goes back only when its last blocker lets go, and is
// inserted by target number into the connected part. From 12 connected and 5, 9 disconnected,
// restoring 9 gives 9, 12 connected and 5 disconnected.
void ReconnectLink(pathnode* n, int32_t i) {
  pathlink& link = n->links[i];
  if (link.disconnectCount == 0 || --link.disconnectCount != 0) return;
  const pathlink moved = link;
  const int32_t first = n->activeLinkCount;
  for (int32_t k = i; k > first; --k) n->links[k] = n->links[k - 1];
  int32_t pos = first;
  while (pos > 0 && n->links[pos - 1].nodeNum >= moved.nodeNum) {
    n->links[pos] = n->links[pos - 1];
    --pos;
  }
  n->links[pos] = moved;
  ++n->activeLinkCount;
}

// Reconnects the link a record holds: the first disconnected link of its node to its target.
void ReleaseRecordLink(const PathLinkBreak& r) {
  // A record that names a node outside the spawned range has no link to restore.
  if (r.node >= PathNode_GetSpawnedCount()) return;
  pathnode* n = PathNode_FromIndex(r.node);
  for (int32_t i = n->activeLinkCount; i < n->totalLinkCount; ++i)
    if (n->links[i].nodeNum == r.target) {
      ReconnectLink(n, i);
      return;
    }
}

// Gives a ring back to the free list and reconnects its links, in ring order.
void ReleaseRing(uint16_t head) {
  // The ring is copied out first because returning a record to the free list overwrites the next
  // index the walk needs. The buffer is static, so this function must not be entered again while
  // it runs.
  static uint16_t order[PATH_LINK_BREAK_POOL];
  int32_t count = 0;
  uint16_t r = head;
  do {
    order[count++] = r;
    r = s_pool[r].next;
  } while (r != head && count < PATH_LINK_BREAK_POOL);
  // Records go to the tail of the free list. Insertion changes only their prev and next, so node
  // and target can still be read in the loop after it.
  for (int32_t k = 0; k < count; ++k) InsertAfter(s_pool[0].prev, order[k]);
  for (int32_t k = 0; k < count; ++k) ReleaseRecordLink(s_pool[order[k]]);
}

// Nodes tied by target and targetname are exempt from blocking by entities, provided one of the
// two carries the spawn flag. A zero string id means no name and never counts as a match.
bool TargetLinked(const pathnode* p, const pathnode* q) {
  if (!(p->spawnflags & 0x80000u) && !(q->spawnflags & 0x80000u)) return false;
  return (p->target != 0 && p->target == q->targetname) || (q->target != 0 && q->target == p->targetname);
}

void NodeWorldOrigin(const pathnode* n, float* out) { PathNode_GetOrigin(n, out); }

int32_t NodeIndex(const pathnode* n) { return PathNode_GetIndex(n); }

// The nodes near a point (up to capacity), or every ordinary node when the query is full.
int32_t Gather(const float* origin, float radius, NodeQueryHit* hits, int32_t capacity, pathnode** out) {
  const int32_t n = PathNode_GetNodesInRadius(origin, nullptr, radius, radius, hits, capacity, -1);
  // A full result may have been cut short, so it is not used. The fallback can write up to
  // PATH_NODE_MAX entries, and out must have room for that many whatever the query capacity.
  if (n < capacity) {
    for (int32_t i = 0; i < n; ++i) out[i] = hits[i].node;
    return n;
  }
  const int32_t all = std::min(PathNode_GetOrdinaryCount(), PATH_NODE_MAX);
  for (int32_t i = 0; i < all; ++i) out[i] = PathNode_FromIndex(i);
  return all;
}

}  // namespace

void PathNode_SetLinkBlockFunction(PathLinkBlockFn fn) { s_blocks = fn ? fn : ServerBlocks; }

// The game module's start.
void PathNode_ResetEntityLinks() { PathNode_InitLinkBreaks(); }

// Resets the bookkeeping only: the disconnect counts stored in the links are left as they are, so
// records still in use are forgotten, not undone.
void PathNode_InitLinkBreaks() {
  BuildFreeList();
  std::memset(s_ringHead, 0, sizeof(s_ringHead));
  std::memset(s_pairs, 0, sizeof(s_pairs));
  s_pairCount = 0;
  AISightLines_Clear();
  BadPlace_RemoveAll();
}

bool PathNode_EntityDisconnectsPaths(const gentity* ent) {
  return ent && (ent->gameFlags & kDisconnectsPaths) != 0;
}

void PathNode_ReconnectEntityLinks(gentity* ent) {
  if (!ent) return;
  // Set even when the entity holds no ring, so the flag also tells that a reconnect was asked for
  // an entity that blocked nothing.
  ent->gameFlags |= kLinksConnected;
  const int32_t e = G_EntityNumber(ent);
  if (e < 0 || e >= ENTITY_COUNT || s_ringHead[e] == 0) return;
  const uint16_t head = s_ringHead[e];
  // The ring is detached from the entity before its records are freed, so the head never points
  // into the free list.
  s_ringHead[e] = 0;
  ReleaseRing(head);
  Bot_MarkNodesWithoutIncomingLinks(nullptr);
}

void PathNode_DisconnectEntityLinks(gentity* ent) {
  if (!ent || !PathNode_GetData()) return;
  // Blocks from the entity's previous position are undone first. Otherwise a mover that calls this
  // again after moving would count the same links twice and keep old ones closed. The call also
  // sets kLinksConnected, which is why the flag is cleared after it.
  PathNode_ReconnectEntityLinks(ent);
  ent->gameFlags &= ~kLinksConnected;
  const int32_t e = G_EntityNumber(ent);
  if (e < 0 || e >= ENTITY_COUNT) return;
  const Bounds& box = ent->world.box;
  float sum = 0.0f;
  for (int32_t k = 0; k < 3; ++k) {
    const float mins = box.midPoint[k] - box.halfSize[k], maxs = box.midPoint[k] + box.halfSize[k];
    sum += (std::fabs(mins) + maxs) * (std::fabs(mins) + maxs);
  }
  // Search radius from the entity's origin: the box's extent plus fixed margins, so that nodes
  // whose links merely pass by the entity are found too. A centred box with half sizes of 32 gives
  // 64 per axis, a diagonal of about 110.9 and a reach of about 441.9.
  const float reach = std::sqrt(sum) + 256.0f + std::sqrt(5634.0f);
  static NodeQueryHit hits[512];
  static pathnode* nodes[PATH_NODE_MAX];
  const int32_t count = Gather(ent->world.origin, reach, hits, 512, nodes);
  // The box moved along links of nodes outside PATH_TYPES_3D; it spans heights 10 to 72 above the
  // node, so low obstacles do not block. The upright one is centred on the node and spans -36 to
  // 36.
  const Bounds flat{{0.0f, 0.0f, 41.0f}, {15.0f, 15.0f, 31.0f}};
  const Bounds upright{{0.0f, 0.0f, 0.0f}, {15.0f, 15.0f, 36.0f}};
  const int32_t spawned = PathNode_GetSpawnedCount();
  for (int32_t k = 0; k < count; ++k) {
    pathnode* p = nodes[k];
    // Types of 32 and above would make the shift undefined, so they are sorted out first and use
    // the flat box.
    const Bounds* test = p->type < 32 && ((1u << p->type) & PATH_TYPES_3D) ? &upright : &flat;
    float from[3];
    NodeWorldOrigin(p, from);
    // Must run downwards: cutting link j moves it to a later slot and shifts links that were
    // already visited, leaving the ones below j in place. Going upwards would skip links.
    for (int32_t j = p->totalLinkCount - 1; j >= 0; --j) {
      if (p->links[j].nodeNum >= spawned) continue;
      const pathnode* q = PathNode_FromIndex(p->links[j].nodeNum);
      // Links of nodes that ride on this entity as their parent are left alone, so a mover does
      // not cut off its own nodes.
      if (TargetLinked(p, q) || PathNode_GetParent(p) == ent || PathNode_GetParent(q) == ent) continue;
      float to[3];
      NodeWorldOrigin(q, to);
      if (!s_blocks(from, to, test, ent)) continue;
      // Tested before a record is taken, because every record must stand for exactly one count or
      // the later release would lower the count too far.
      if (p->links[j].disconnectCount == 255) {
        Scr_RaiseError();
        continue;
      }
      // The record has to be made first: after DisconnectLink, slot j may hold a different link
      // and a different target.
      AddToRing(&s_ringHead[e], TakeRecord(static_cast<uint16_t>(NodeIndex(p)), p->links[j].nodeNum));
      DisconnectLink(p, j);
    }
  }
  Bot_MarkNodesWithoutIncomingLinks(nullptr);
}

void PathNode_DisconnectFlaggedEntities() {
  const int32_t n = std::min(level.numEntities, ENTITY_COUNT);
  for (int32_t i = 0; i < n; ++i) {
    gentity* ent = &g_entities[i];
    const uint32_t f = ent->gameFlags;
    if (ent->isLive && (f & kDisconnectsPaths) && (f & kDisconnectAtStart)) PathNode_DisconnectEntityLinks(ent);
  }
}

// The source must match as well as the node. A disconnection made with no source is undone only by
// a call with no source, not by naming one of the nodes it affected.
bool PathNode_ReconnectNode(pathnode* node, pathnode* from) {
  if (!node) return false;
  const uint16_t to = static_cast<uint16_t>(NodeIndex(node));
  const uint16_t src = from ? static_cast<uint16_t>(NodeIndex(from)) : kAnyNode;
  for (int32_t i = 0; i < s_pairCount; ++i) {
    if (s_pairs[i].toNode != to || s_pairs[i].fromNode != src) continue;
    const uint16_t head = s_pairs[i].ringHead;
    for (int32_t k = i; k + 1 < s_pairCount; ++k) s_pairs[k] = s_pairs[k + 1];
    --s_pairCount;
    // The entry is taken out of the list before its ring is released, so no pair refers to freed
    // records.
    ReleaseRing(head);
    Bot_MarkNodesWithoutIncomingLinks(node);
    return true;
  }
  return false;
}

bool PathNode_DisconnectNode(pathnode* node, pathnode* from) {
  if (!node) return false;
  // An earlier disconnection of the same pair is lifted first, so repeating the call does not pile
  // up counts on the links.
  PathNode_ReconnectNode(node, from);
  const uint16_t to = static_cast<uint16_t>(NodeIndex(node));
  static NodeQueryHit hits[256];
  pathnode* single[1] = {from};
  pathnode* const* sources = single;
  int32_t count = 1;
  static pathnode* gathered[256];
  if (!from) {
    const uint16_t t = node->type;
    // Without a given source, only links from nodes within this distance are cut, and at most 256
    // such nodes are looked at. Jump and end nodes get the larger radius.
    const float radius = t == NODE_END || t == NODE_END_3D || t == NODE_JUMP || t == NODE_JUMP_ATTACK ? 768.0f : 256.0f;
    float o[3];
    NodeWorldOrigin(node, o);
    count = PathNode_GetNodesInRadius(o, nullptr, radius, radius, hits, 256, -1);
    for (int32_t i = 0; i < count; ++i) gathered[i] = hits[i].node;
    sources = gathered;
  }
  for (int32_t k = 0; k < count; ++k) {
    pathnode* p = sources[k];
    const uint16_t src = static_cast<uint16_t>(NodeIndex(p));
    for (int32_t j = p->totalLinkCount - 1; j >= 0; --j) {
      if (p->links[j].nodeNum != to) continue;
      if (p->links[j].disconnectCount == 255) {
        Scr_RaiseError();
        continue;
      }
      PathNodePair* newest = s_pairCount > 0 ? &s_pairs[s_pairCount - 1] : nullptr;
      // A new entry is opened only if the newest one does not already match the node, and the
      // source when one was given. Links found after the first therefore share one entry and one
      // ring, and a node with no incoming links adds no entry at all.
      const bool fresh = !newest || newest->toNode != to || (from && newest->fromNode != src);
      if (fresh && s_pairCount >= PATH_NODE_PAIR_MAX) {
        Com_RaiseError(ERR_DROP, "Max number of disconnected paths exceeded");
        throw std::runtime_error("node-pair list full");  // a drop error does not return
      }
      const uint16_t r = TakeRecord(src, to);
      if (fresh) {
        s_pairs[s_pairCount++] = {to, from ? src : kAnyNode, r};
      } else {
        AddToRing(&newest->ringHead, r);
      }
      DisconnectLink(p, j);
    }
  }
  Bot_MarkNodesWithoutIncomingLinks(node);
  return true;
}

// Each entry leaves the list before its ring is released, and the loop ends with an empty list and
// all pair records back in the pool.
void PathNode_ReconnectAllPairs() {
  while (s_pairCount > 0) {
    const PathNodePair p = s_pairs[0];
    for (int32_t k = 0; k + 1 < s_pairCount; ++k) s_pairs[k] = s_pairs[k + 1];
    --s_pairCount;
    ReleaseRing(p.ringHead);
  }
}

int32_t PathNode_GetPairCount() { return s_pairCount; }
const PathNodePair* PathNode_GetPair(int32_t index) {
  return index >= 0 && index < s_pairCount ? &s_pairs[index] : nullptr;
}

// Record 0 is not counted, so an untouched pool gives PATH_LINK_BREAK_POOL - 1.
int32_t PathNode_GetFreeLinkBreakCount() {
  int32_t n = 0;
  for (uint16_t r = s_pool[0].next; r != 0 && n < PATH_LINK_BREAK_POOL; r = s_pool[r].next) ++n;
  return n;
}

namespace {

// Writes 8 bytes per record, starting at the head; with a null buffer it only measures, so a ring
// of three gives 24. The head index is not part of the output and must be stored by the caller,
// since a reader needs it to know which record comes first.
int32_t WriteRing(uint16_t head, uint8_t* out) {
  int32_t bytes = 0;
  uint16_t r = head;
  int32_t guard = 0;
  do {
    if (out) std::memcpy(out + bytes, &s_pool[r], 8);
    bytes += 8;
    r = s_pool[r].next;
  } while (r != head && ++guard < PATH_LINK_BREAK_POOL);
  return bytes;
}

// A ring read from an archive, checked before anything of the live pool changes.
struct RingRead {
  uint16_t head;
  int32_t first;  // index of its first record in the parsed list
  int32_t count;
};

// Shared by all rings of one archive block, so the used marks also catch a record that appears in
// two rings.
struct ParsedRecords {
  uint16_t index[PATH_LINK_BREAK_POOL];
  PathLinkBreak record[PATH_LINK_BREAK_POOL];
  int32_t count;
  bool used[PATH_LINK_BREAK_POOL];
};

// Walks the free list, so checking a whole archive costs one such walk per record.
bool InFreeList(uint16_t r) {
  int32_t guard = 0;
  for (uint16_t k = s_pool[0].next; k != 0 && guard < PATH_LINK_BREAK_POOL; k = s_pool[k].next, ++guard)
    if (k == r) return true;
  return false;
}

// Reads one ring starting at head from in[*at..size).
RingRead ParseRing(const uint8_t* in, int32_t size, int32_t* at, uint16_t head, ParsedRecords* p) {
  // Each record read supplies, through its next, the pool index of the one that follows, until
  // that leads back to the head. Nothing in the live pool is changed here; the records are only
  // collected for ApplyRecords.
  RingRead ring{head, p->count, 0};
  if (head == 0 || head >= PATH_LINK_BREAK_POOL) Malformed("ring head");
  const int32_t spawned = PathNode_GetSpawnedCount();
  uint16_t r = head;
  do {
    if (*at + 8 > size) Malformed("ring runs past the block");
    // The used test also guarantees an end: a chain that loops without returning to the head meets
    // a used record. Requiring a free record keeps live rings from being overwritten.
    if (r == 0 || r >= PATH_LINK_BREAK_POOL || p->used[r] || !InFreeList(r)) Malformed("ring record");
    PathLinkBreak rec;
    std::memcpy(&rec, in + *at, 8);
    *at += 8;
    if (rec.node >= spawned || rec.target >= spawned) Malformed("node number");
    if (rec.next == 0 || rec.next >= PATH_LINK_BREAK_POOL || rec.prev == 0 || rec.prev >= PATH_LINK_BREAK_POOL)
      Malformed("ring link");
    p->used[r] = true;
    p->index[p->count] = r;
    p->record[p->count] = rec;
    ++p->count;
    ++ring.count;
    r = rec.next;
  } while (r != head);
  return ring;
}

// Takes the parsed records out of the free list into their positions and counts their links.
void ApplyRecords(const ParsedRecords& p) {
  // All records leave the free list before the first one is overwritten, because Unlink needs the
  // old neighbour links that the copy below replaces.
  for (int32_t k = 0; k < p.count; ++k) Unlink(p.index[k]);
  for (int32_t k = 0; k < p.count; ++k) s_pool[p.index[k]] = p.record[k];
  // The rings are walked forward; their back links follow from the forward ones.
  for (int32_t k = 0; k < p.count; ++k) s_pool[p.record[k].next].prev = p.index[k];
  for (int32_t k = 0; k < p.count; ++k) {
    const PathLinkBreak& rec = p.record[k];
    pathnode* n = PathNode_FromIndex(rec.node);
    for (int32_t i = n->totalLinkCount - 1; i >= 0; --i)
      if (n->links[i].nodeNum == rec.target) {
        if (n->links[i].disconnectCount < 255) ++n->links[i].disconnectCount;
        break;
      }
  }
}

}  // namespace

// Layout is a 2-byte count, then for each pair its 6 bytes followed by its ring. One pair with two
// links takes 2 + 6 + 16 = 24 bytes. A null buffer gives the size alone, so a caller can measure
// first and write after.
int32_t PathNode_WritePairDisconnections(uint8_t* out) {
  const uint16_t count = static_cast<uint16_t>(s_pairCount);
  if (out) std::memcpy(out, &count, 2);
  int32_t bytes = 2;
  for (int32_t i = 0; i < s_pairCount; ++i) {
    if (out) std::memcpy(out + bytes, &s_pairs[i], 6);
    bytes += 6;
    bytes += WriteRing(s_pairs[i].ringHead, out ? out + bytes : nullptr);
  }
  return bytes;
}

// Everything is parsed and checked before the first change, so a malformed block leaves pairs,
// pool and links untouched. Call it with no pairs held, because the list is replaced, not merged.
void PathNode_ReadPairDisconnections(const uint8_t* in, int32_t size) {
  if (size < 2) Malformed("block size");
  uint16_t count;
  std::memcpy(&count, in, 2);
  if (count > PATH_NODE_PAIR_MAX) Malformed("pair count");
  static ParsedRecords parsed;
  std::memset(&parsed, 0, sizeof(parsed));
  PathNodePair pairs[PATH_NODE_PAIR_MAX];
  int32_t at = 2;
  const int32_t spawned = PathNode_GetSpawnedCount();
  for (int32_t i = 0; i < count; ++i) {
    if (at + 6 > size) Malformed("pair runs past the block");
    std::memcpy(&pairs[i], in + at, 6);
    at += 6;
    if (pairs[i].toNode >= spawned || (pairs[i].fromNode != kAnyNode && pairs[i].fromNode >= spawned))
      Malformed("pair node");
    ParseRing(in, size, &at, pairs[i].ringHead, &parsed);
  }
  // Leftover bytes count as damage too, so the block must have exactly the length the writer
  // returned.
  if (at != size) Malformed("block size");
  ApplyRecords(parsed);
  std::memcpy(s_pairs, pairs, sizeof(PathNodePair) * count);
  s_pairCount = count;
}

// An entity without links, or a null one, is stored as a head of 0 and takes just 2 bytes.
int32_t PathNode_WriteEntityLinkBreaks(const gentity* ent, uint8_t* out) {
  const int32_t e = ent ? G_EntityNumber(ent) : -1;
  const uint16_t head = e >= 0 && e < ENTITY_COUNT ? s_ringHead[e] : 0;
  if (out) std::memcpy(out, &head, 2);
  return 2 + (head ? WriteRing(head, out ? out + 2 : nullptr) : 0);
}

// Follows the same order as the pair reader: parse, check the size, and only then change live
// state.
void PathNode_ReadEntityLinkBreaks(gentity* ent, const uint8_t* in, int32_t size) {
  const int32_t e = ent ? G_EntityNumber(ent) : -1;
  if (e < 0 || e >= ENTITY_COUNT) Malformed("entity number");
  if (size < 2) Malformed("block size");
  uint16_t head;
  std::memcpy(&head, in, 2);
  static ParsedRecords parsed;
  std::memset(&parsed, 0, sizeof(parsed));
  int32_t at = 2;
  if (head != 0) ParseRing(in, size, &at, head, &parsed);
  if (at != size) Malformed("block size");
  // Replacing an existing head would lose the old ring, whose records could then be neither
  // released nor reused.
  if (s_ringHead[e] != 0) Malformed("entity already holds links");
  ApplyRecords(parsed);
  s_ringHead[e] = head;
}
