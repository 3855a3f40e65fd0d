// The glass section of a snapshot: the pieces that changed since the client's base, either as a
// list of indices (few changes) or as the states of every piece up to the last change.
#include <cstdint>

#include "database/assets/world.h"
#include "game/world/g_glass.h"
#include "game/world/g_level.h"
#include "net/msg.h"

namespace {

// Gathers the section's small fields and hands them to the message a few bytes at a time.
struct BitPacker {
  NetMsg* msg;
  uint64_t pending = 0;
  int32_t count = 0;
  void Put(uint32_t value, int32_t bits) {
    pending |= static_cast<uint64_t>(value & ((1u << bits) - 1u)) << count;
    count += bits;
    while (count >= 24) {
      Msg_WriteBits(msg, static_cast<int32_t>(pending & 0xFFFFFFu), 24);
      pending >>= 24;
      count -= 24;
    }
  }
  void Flush() {
    if (count) Msg_WriteBits(msg, static_cast<int32_t>(pending), count);
    pending = 0;
    count = 0;
  }
};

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

void WriteImpact(BitPacker* out, GlassPieceState* p) {
  // Clients shatter a piece the way it was hit only while the hit is fresh.
  if (static_cast<int64_t>(p->lastChange) + GLASS_IMPACT_SHOWN_MS < level.time) p->impactDir = GLASS_NO_IMPACT;
  if (p->impactDir == GLASS_NO_IMPACT) {
    out->Put(0, 1);
    return;
  }
  out->Put(1, 1);
  out->Put(p->impactDir, 8);
  out->Put(p->impactX, 6);
  out->Put(p->impactY, 6);
}

void WritePiece(BitPacker* out, GlassPieceState* p, const Levels& l) {
  const int32_t state = StateOf(*p, l);
  out->Put(static_cast<uint32_t>(state), 2);
  if (state == GLASS_DESTROYED) WriteImpact(out, p);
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
  BitPacker out{msg};
  out.Put(1, 1);
  // An index at or past the end marker could not be told from it: such a change goes dense.
  const bool sparse = last <= GLASS_SPARSE_END && changed * 13 + 13 < last * 2 + 11;
  if (sparse) {
    out.Put(1, 1);
    for (uint32_t i = 0; i < last; ++i) {
      if (!Changed(pieces[i], l)) continue;
      out.Put(i, GLASS_INDEX_BITS);
      WritePiece(&out, &pieces[i], l);
    }
    out.Put(GLASS_SPARSE_END, GLASS_INDEX_BITS);
  } else {
    out.Put(0, 1);
    out.Put(last, GLASS_INDEX_BITS);
    for (uint32_t i = 0; i < last; ++i) WritePiece(&out, &pieces[i], l);
  }
  out.Flush();
}
