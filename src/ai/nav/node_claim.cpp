// Node claims over the node records' owner, free time, team ban times and claim groups.
#include "ai/nav/node_claim.h"

#include <cmath>

#include "ai/nav/path_node.h"
#include "ai/nav/path_node_query.h"
#include "ai/nav/sentient.h"
#include "game/g_notify.h"
#include "game/world/g_entity.h"
#include "game/world/g_script_constants.h"

namespace {

// The largest 32-bit time, stored in freeTime while a node is claimed. No level time can exceed
// it, so the plain time comparisons see a held node as not free without a separate test.
constexpr int32_t kHeld = 0x7fffffff;
// On a node with this spawn flag, PathNode_Claim first bans the present holders' teams and gives
// up if the node is still held afterwards.
constexpr uint32_t kContested = 0x40;
// Both the claimed node and its neighbour must carry this spawn flag before
// Sentient_BanNeighbourNodes closes the neighbour.
constexpr uint32_t kNeighbourBan = 0x8000;

// Team 1 uses the first slot, every higher team the second; teams 0 and below have none.
int32_t* BanSlot(pathnode* node, int32_t team) {
  if (team <= 0) return nullptr;
  return &node->teamBanTime[team == 1 ? 0 : 1];
}

int32_t BanTime(const pathnode* node, int32_t team) {
  if (team <= 0) return 0;
  return node->teamBanTime[team == 1 ? 0 : 1];
}

pathnode* Member(const pathnode* node, int32_t k) {
  const int16_t g = node->claimGroup[k];
  return g >= 0 ? PathNode_FromIndex(g) : nullptr;
}

// The sentient becomes owner of the node alone. Group members are closed through kHeld and their
// user count while their own owner is cleared, so a member can be held without having a claimer.
void TakeClaim(Sentient* s, pathnode* n) {
  EntHandle_SetSentient(&n->owner, Sentient_GetIndex(s));
  n->freeTime = kHeld;
  for (int32_t k = 0; k < 2; ++k) {
    if (n->claimGroup[k] == -1) break;
    if (pathnode* m = Member(n, k)) {
      EntHandle_SetSentient(&m->owner, -1);
      // A node can belong to the groups of several claimed nodes. With two such claims the count
      // is 2, and the first release leaves it at 1 and the member still held.
      ++m->claimGroupUsers;
      m->freeTime = kHeld;
    }
  }
  s->claimedNode = n;
  // Clearing the timer makes the call below act at once for the new node instead of waiting out
  // the interval left from the previous one.
  s->banNodeTime = 0;
  Sentient_BanNeighbourNodes(s);
}

bool Held(const pathnode* n) { return n->freeTime == kHeld; }

}  // namespace

// Slot 0 is the node's own owner, slots 1 and 2 the owners of its group members. Slots above 2
// give null, and negative slots must not be passed.
Sentient* PathNode_GetClaimer(const pathnode* node, int32_t slot) {
  if (slot == 0) return Sentient_FromHandle(&node->owner);
  const pathnode* m = slot <= 2 ? Member(node, slot - 1) : nullptr;
  return m ? Sentient_FromHandle(&m->owner) : nullptr;
}

// True only if at least one claimer exists across the node and its group and every claimer found
// is s; an unclaimed node gives false.
bool PathNode_IsClaimedBy(const pathnode* node, const Sentient* s) {
  bool any = false;
  for (int32_t slot = 0; slot < 3; ++slot) {
    const Sentient* c = PathNode_GetClaimer(node, slot);
    if (!c) continue;
    if (c != s) return false;
    any = true;
  }
  return any;
}

// More than a query: when the node is held by others and the team ban has run out, it releases
// their claims to make room. Use PathNode_IsFreeFor to ask without side effects.
bool PathNode_CanClaim(pathnode* n, Sentient* s) {
  if (PathNode_IsClaimedBy(n, s)) return true;
  if (!(level.time > BanTime(n, s->eTeam))) return false;
  if (level.time > n->freeTime) return true;
  // A future time other than kHeld means the node is cooling down after a release, and nobody can
  // be evicted to shorten that.
  if (n->freeTime != kHeld) return false;
  for (int32_t slot = 0; slot < 3; ++slot)
    if (Sentient* c = PathNode_GetClaimer(n, slot)) Sentient_ReleaseClaim(c, 0);
  return true;
}

bool PathNode_IsFreeFor(const pathnode* n, const Sentient* s) {
  if (PathNode_IsClaimedBy(n, s)) return true;
  return BanTime(n, s->eTeam) < level.time && n->freeTime < level.time;
}

// A null node just drops the current claim. Claiming the node already held changes nothing, so its
// neighbour bans are not renewed here.
void PathNode_Claim(Sentient* s, pathnode* n) {
  if (n == s->claimedNode) return;
  s->prevClaimedNode = s->claimedNode;
  if (s->claimedNode) Sentient_ReleaseClaim(s, 0);
  if (!n) return;
  if ((n->spawnflags & kContested) && n->freeTime >= level.time) {
    // Contested: owners of another team are banned off the node instead of being taken over.
    if (s->claimedNode && s->claimedNode != n) Sentient_ReleaseClaim(s, 5000);
    if (Sentient_FromHandle(&n->owner) == s) {
      if (s->claimedNode != n) TakeClaim(s, n);
      return;
    }
    Sentient* owner = Sentient_FromHandle(&n->owner);
    if (owner && Held(n)) PathNode_BanForSentientTeam(owner, n);
    for (int32_t k = 0; k < 2; ++k) {
      pathnode* m = Member(n, k);
      Sentient* mo = m ? Sentient_FromHandle(&m->owner) : nullptr;
      if (mo && mo != s && Held(m)) PathNode_BanForSentientTeam(mo, m);
    }
    // The node can still be held here without an owner to evict, for instance through the group of
    // a node that n does not list itself. The sentient then ends without a claim, since its old
    // one was released above.
    if (Held(n)) return;
  }
  TakeClaim(s, n);
}

void Sentient_ReleaseClaim(Sentient* s, int32_t banMs) {
  pathnode* n = s->claimedNode;
  if (!n) return;
  s->prevClaimedNode = n;
  // Cleared before the notify goes out, so at that moment the sentient no longer has a claim,
  // although the node's owner and free time are only reset afterwards.
  s->claimedNode = nullptr;
  if (s->ent) G_NotifyEntityCommand(s->ent->entityState.entityNum, G_ScrConstString("node_relinquished"));
  // With banMs 5000 at time 20000 the node frees at 25000, and as the tests are strict it can be
  // claimed from 25001. Zero leaves no cooldown.
  const int32_t t = banMs > 0 ? level.time + banMs : 0;
  n->freeTime = t;
  EntHandle_SetSentient(&n->owner, -1);
  for (int32_t k = 0; k < 2; ++k) {
    if (n->claimGroup[k] == -1) break;
    pathnode* m = Member(n, k);
    if (!m) continue;
    if (--m->claimGroupUsers <= 0) {
      m->claimGroupUsers = 0;
      EntHandle_SetSentient(&m->owner, -1);
      m->freeTime = t;
    }
  }
}

void Sentient_ReleaseClaimedNode(Sentient* s) { Sentient_ReleaseClaim(s, 0); }

void PathNode_BanForTeam(pathnode* n, int32_t team, int32_t ms) {
  Sentient* owner = Sentient_FromHandle(&n->owner);
  // Releasing the owner first also lowers the user counts of the group members, which the loop
  // below relies on.
  if (owner && owner->eTeam == team && owner->claimedNode) Sentient_ReleaseClaim(owner, 0);
  if (int32_t* slot = BanSlot(n, team)) *slot = level.time + ms;
  // The node still belongs to another claim's group, so its free time must stay as it is.
  if (n->claimGroupUsers != 0) return;
  n->freeTime = 0;
  for (int32_t k = 0; k < 2; ++k) {
    pathnode* m = Member(n, k);
    if (!m || m->claimGroupUsers != 0 || Held(m)) continue;
    m->freeTime = 0;
    const Sentient* mo = Sentient_FromHandle(&m->owner);
    if (mo && mo->eTeam == team) EntHandle_SetSentient(&m->owner, -1);
  }
}

void PathNode_BanForSentientTeam(Sentient* s, pathnode* n) { PathNode_BanForTeam(n, s->eTeam, 3000); }

void Sentient_RememberClaimedNode(Sentient* s) { s->prevClaimedNode = s->claimedNode; }

void Sentient_BanNeighbourNodes(Sentient* s) {
  if (level.time < s->banNodeTime) return;
  // Set before the other checks, so calls that find nothing to do are throttled too. Bans last
  // 2500 ms against this 2450 ms interval, so regular calls renew them 50 ms before they lapse.
  s->banNodeTime = level.time + 2450;
  pathnode* n = s->claimedNode;
  if (!n || !(n->spawnflags & kNeighbourBan) || s->eTeam <= 0) return;
  float origin[3];
  PathNode_GetOrigin(n, origin);
  NodeQueryHit hits[64];
  const int32_t count = PathNode_GetNodesInRadius(origin, nullptr, 80.0f, 80.0f, hits, 64, PATH_TYPES_COVER);
  float nf[2];
  PathNode_GetForward2D(n, nf);
  for (int32_t i = 0; i < count; ++i) {
    pathnode* q = hits[i].node;
    if (q == n || !(q->spawnflags & kNeighbourBan) || Held(q)) continue;
    float qo[3];
    PathNode_GetOrigin(q, qo);
    float d[2] = {origin[0] - qo[0], origin[1] - qo[1]};
    const float len = std::sqrt(d[0] * d[0] + d[1] * d[1]);
    // Two nodes at the same spot have no direction between them, and dividing by the length would
    // fail.
    if (len <= 0.0f) continue;
    d[0] /= len;
    d[1] /= len;
    float qf[2];
    PathNode_GetForward2D(q, qf);
    // Here d points from q to n, so the test picks pairs facing each other within 60 degrees,
    // given unit facings. With n at (0,0) facing (1,0) and q at (60,0) facing (-1,0), d is (-1,0),
    // the products are -1 and 1, and q is closed to the team.
    if (nf[0] * d[0] + nf[1] * d[1] <= -0.5f && qf[0] * d[0] + qf[1] * d[1] >= 0.5f)
      PathNode_BanForTeam(q, s->eTeam, 2500);
  }
}
