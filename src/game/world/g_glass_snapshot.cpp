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

void WritePiece(NetMsg* msg, uint32_t index) {
  GlassPieceState* p = G_GlassPieceRecord(index);
  const int32_t state = G_GlassPieceState(index);
  Msg_WriteBits(msg, state, 2);
  if (state == GLASS_DESTROYED) WriteImpact(msg, p);
}

bool Changed(uint32_t index, int32_t fromTime) {
  return G_GlassPieceRecord(index)->lastChange >= fromTime && G_GlassPieceState(index) != GLASS_INTACT;
}

}  // namespace

void G_WriteGlassSnapshot(NetMsg* msg, int32_t fromTime) {
  const uint32_t count = G_GlassPieceCount();
  uint32_t changed = 0;
  uint32_t last = 0;
  for (uint32_t i = 0; i < count; ++i)
    if (Changed(i, fromTime)) {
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
      if (!Changed(i, fromTime)) continue;
      Msg_WriteBits(msg, static_cast<int32_t>(i), GLASS_INDEX_BITS);
      WritePiece(msg, i);
    }
    Msg_WriteBits(msg, static_cast<int32_t>(GLASS_SPARSE_END), GLASS_INDEX_BITS);
    return;
  }
  Msg_WriteBit(msg, 0);
  Msg_WriteBits(msg, static_cast<int32_t>(last), GLASS_INDEX_BITS);
  for (uint32_t i = 0; i < last; ++i) WritePiece(msg, i);
}
