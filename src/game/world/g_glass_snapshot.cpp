// The glass section of a snapshot: the pieces that changed since the client's base, either as a
// list of indices (few changes) or as the states of every piece up to the last change.
#include <cstdint>

#include "database/assets/world.h"
#include "game/world/g_glass.h"
#include "game/world/g_level.h"
#include "net/msg.h"

namespace {

void WriteImpact(NetMsg* msg, GlassPieceState* p) {
  // Clients shatter a piece the way it was hit only while the hit is fresh.
  if (static_cast<int64_t>(p->lastChange) + GLASS_IMPACT_SHOWN_MS < level.time) p->impactDir = GLASS_NO_IMPACT;
  if (p->impactDir == GLASS_NO_IMPACT) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteBit(msg, 1);
  Msg_WriteBits(msg, p->impactDir, 8);
  Msg_WriteBits(msg, p->impactX, 6);
  Msg_WriteBits(msg, p->impactY, 6);
}

struct Levels {
  int32_t weaken;
  int32_t destroy;
  int32_t fromTime;
};

int32_t StateOf(const GlassPieceState& p, const Levels& l) {
  return G_GlassStateOfDamage(p.damage, l.weaken, l.destroy);
}

bool Changed(const GlassPieceState& p, const Levels& l) {
  return p.lastChange >= l.fromTime && StateOf(p, l) != GLASS_INTACT;
}

void WritePiece(NetMsg* msg, GlassPieceState* p, const Levels& l) {
  const int32_t state = StateOf(*p, l);
  Msg_WriteBits(msg, state, 2);
  if (state == GLASS_DESTROYED) WriteImpact(msg, p);
}

}  // namespace

void G_WriteGlassSnapshot(NetMsg* msg, int32_t fromTime) {
  const uint32_t count = G_GlassPieceCount();
  GlassPieceState* pieces = count ? G_GlassPieceRecord(0) : nullptr;
  Levels l{0, 0, fromTime};
  G_GlassDamageLevels(&l.weaken, &l.destroy);
  uint32_t changed = 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (Changed(pieces[i], l)) {
      ++changed;
      last = i + 1;
    }
  if (changed == 0) {
    Msg_WriteBit(msg, 0);
    return;
  }
  Msg_WriteBit(msg, 1);
  // An index at or past the end marker could not be told from it: such a change goes dense.
  const bool sparse = last <= GLASS_SPARSE_END && changed * 13 + 13 < last * 2 + 11;
  if (sparse) {
    Msg_WriteBit(msg, 1);
    for (uint32_t i = 0; i < last; ++i) {
      if (!Changed(pieces[i], l)) continue;
      Msg_WriteBits(msg, static_cast<int32_t>(i), GLASS_INDEX_BITS);
      WritePiece(msg, &pieces[i], l);
    }
    Msg_WriteBits(msg, static_cast<int32_t>(GLASS_SPARSE_END), GLASS_INDEX_BITS);
    return;
  }
  Msg_WriteBit(msg, 0);
  Msg_WriteBits(msg, static_cast<int32_t>(last), GLASS_INDEX_BITS);
  for (uint32_t i = 0; i < last; ++i) WritePiece(msg, &pieces[i], l);
}
