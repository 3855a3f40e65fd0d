// Sight-line collection and the patching of the path data's visibility and exposure arrays by
// the variant blocks that the sight lines' states select.
#include "ai/nav/ai_sight_lines.h"

#include <algorithm>
#include <cstring>

#include "ai/bots/bot_path_data.h"
#include "ai/nav/bad_place.h"
#include "ai/nav/path_node.h"
#include "core/error.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "script/scr_string.h"

namespace {

// Turns the on/off state of the collected entities into a bit mask and keeps the path data's byte
// arrays patched to match it. PathNode_CollectSightLines fills the shared list and targets, checks
// the variant data and applies the first patch. Later switches go through AISightLines_ApplyState,
// which takes the old and new masks so that only blocks touched by a changed bit are rewritten.
// ApplyState returns the new mask without storing it, so its callers keep s_lines.state in step
// with the arrays.
AISightLines s_lines;
const uint8_t* s_variants;  // null: no usable variant data
uint32_t s_variantBytes;

// Copied bytewise because block sizes and run lengths are arbitrary, so p need not be aligned.
uint32_t Read32(const uint8_t* p) {
  uint32_t v;
  std::memcpy(&v, p, 4);
  return v;
}

uint16_t Read16(const uint8_t* p) {
  uint16_t v;
  std::memcpy(&v, p, 2);
  return v;
}

// Walks one target's runs: kept bytes are skipped, replaced bytes copied from src when given.
// Returns the replaced bytes the runs take from a variant.
uint64_t WalkRuns(const uint8_t* runs, uint32_t runBytes, const AISightLineTarget& target, const uint8_t* src) {
  uint64_t pos = 0, replaced = 0;
  for (uint32_t k = 0; k * 2 + 2 <= runBytes && pos < target.bytes; ++k) {
    // Even runs are kept and odd runs replaced. Runs 4, 2, 3, 1 skip bytes 0-3, write 4-5, skip
    // 6-8 and write 9, taking 3 packed source bytes. The last run is clipped to the target's end.
    const uint64_t n = std::min<uint64_t>(Read16(runs + k * 2), target.bytes - pos);
    if (k & 1) {
      if (src) std::memcpy(target.data + pos, src + replaced, n);
      replaced += n;
    }
    pos += n;
  }
  return replaced;
}

// Every block must lie in the data, and its runs must take no more bytes than a variant holds.
bool VariantsAreSound(const uint8_t* data, uint32_t bytes) {
  uint64_t offset = 0;
  while (offset < bytes) {
    if (bytes - offset < 12) return false;
    const uint8_t* block = data + offset;
    const uint64_t size = Read32(block);
    const uint64_t variants = Read32(block + 8);
    // A size of at least 12 also guarantees that the walk advances.
    if (size < 12 || size > bytes - offset) return false;
    uint64_t p = 12 + 4 * variants;
    for (const AISightLineTarget& target : s_lines.targets) {
      if (p + 8 > size) return false;
      const uint64_t runBytes = Read32(block + p);
      const uint64_t variantBytes = Read32(block + p + 4);
      if (runBytes & 1) return false;
      if (p + 8 + runBytes + variants * variantBytes > size) return false;
      if (WalkRuns(block + p + 8, static_cast<uint32_t>(runBytes), target, nullptr) > variantBytes) return false;
      p += 8 + runBytes + variants * variantBytes;
    }
    offset += size;
  }
  return true;
}

// Relies on VariantsAreSound having passed, as nothing is bounds-checked here. A block is its
// size, line mask and variant count, one state mask per variant, then for each target the run
// bytes, variant bytes, runs and the variants' packed data.
void PatchBlocks(uint32_t oldMask, uint32_t newMask) {
  uint64_t offset = 0;
  while (offset < s_variantBytes) {
    const uint8_t* block = s_variants + offset;
    const uint32_t size = Read32(block);
    const uint32_t lineMask = Read32(block + 4);
    const uint32_t variants = Read32(block + 8);
    offset += size;
    if (((oldMask ^ newMask) & lineMask) == 0) continue;
    int64_t chosen = -1;
    // Only the lines in the block's mask count: with lineMask 0b0101, a new mask of 0b0111 selects
    // the variant for 0b0101. If several match, the last wins; if none does, the arrays keep their
    // bytes.
    for (uint32_t v = 0; v < variants; ++v)
      if ((Read32(block + 12 + 4 * v) & lineMask) == (newMask & lineMask)) chosen = v;
    if (chosen < 0) continue;
    uint64_t p = 12 + 4ull * variants;
    for (const AISightLineTarget& target : s_lines.targets) {
      const uint32_t runBytes = Read32(block + p);
      const uint32_t variantBytes = Read32(block + p + 4);
      const uint8_t* runs = block + p + 8;
      if (target.data) WalkRuns(runs, runBytes, target, runs + runBytes + static_cast<uint64_t>(chosen) * variantBytes);
      // Advance even when the target is absent, since its section still occupies the block.
      p += 8 + runBytes + static_cast<uint64_t>(variants) * variantBytes;
    }
  }
}

bool IsSightLineEntity(const gentity& e) {
  if (!e.isLive || e.entityState.kind != ET_SCRIPTMOVER || !(e.spawnflags & 2)) return false;
  const char* name = ScrStr_ToText(e.classname);
  return name && std::strcmp(name, "script_brushmodel") == 0;
}

}  // namespace

void AISightLines_Clear() {
  s_lines = {};
  s_variants = nullptr;
  s_variantBytes = 0;
}

void PathNode_CollectSightLines() {
  AISightLines_Clear();
  for (int32_t e = 0; e < level.numEntities && e < ENTITY_COUNT; ++e) {
    if (!IsSightLineEntity(g_entities[e])) continue;
    if (s_lines.count >= AI_SIGHT_LINE_MAX) {
      Com_RaiseError(ERR_DROP, "Too many AI_SIGHT_LINE entities. (limited to %i)", AI_SIGHT_LINE_MAX);
      return;
    }
    // Each entity starts switched on, and its bit is its slot in the list.
    s_lines.state |= 1u << s_lines.count;
    s_lines.entities[s_lines.count++] = e;
  }
  PathData* d = PathNode_GetData();
  if (!d) return;
  auto target = [](uint8_t* data, uint32_t bytes) {
    return data && bytes >= 4 ? AISightLineTarget{data, bytes} : AISightLineTarget{nullptr, 0};
  };
  // The targets must be set before the check below, which measures the runs against their sizes.
  s_lines.targets[0] = target(d->visPairs, d->visPairBytes);
  s_lines.targets[1] = target(d->visRows, d->visRowBytes);
  s_lines.targets[2] = target(d->exposure, d->exposureBytes);
  if (!d->sightLineData || d->sightLineBytes < 4 || !VariantsAreSound(d->sightLineData, d->sightLineBytes)) return;
  s_variants = d->sightLineData;
  s_variantBytes = d->sightLineBytes;
  AISightLines_ApplyState(0, s_lines.state);
}

uint32_t AISightLines_ApplyState(uint32_t oldMask, uint32_t newMask) {
  if (!s_variants) return newMask;
  // The patch may change sky bits, which decide what these bad places mark.
  BadPlace_RemarkFiltered(BAD_PLACE_FILTER_SKY, -1);
  // The two bad place calls have to stay on either side of this patch, so that the -1 pass still
  // sees the old bits and the 1 pass sees the new ones.
  PatchBlocks(oldMask, newMask);
  PathNode_RecheckArrays();
  BadPlace_RemarkFiltered(BAD_PLACE_FILTER_SKY, 1);
  Bot_MarkEnclosedNodesStale();
  return newMask;
}

bool AISightLines_SetEntityState(const gentity* ent, bool on) {
  if (!s_variants) return true;
  const int32_t number = G_EntityNumber(ent);
  for (int32_t i = 0; i < s_lines.count; ++i) {
    if (s_lines.entities[i] != number) continue;
    // With state 0b0111, switching slot 1 off gives 0b0101, and only blocks whose line mask holds
    // bit 1 are patched.
    const uint32_t mask = on ? s_lines.state | (1u << i) : s_lines.state & ~(1u << i);
    s_lines.state = AISightLines_ApplyState(s_lines.state, mask);
    return true;
  }
  return false;
}

uint32_t AISightLines_GetState() { return s_lines.state; }
// Stores the mask without patching, so it must describe what the arrays already hold: the next
// change is computed from it.
void AISightLines_SetStateRaw(uint32_t mask) { s_lines.state = mask; }
const AISightLines* AISightLines_Get() { return &s_lines; }

void AISightLines_Restore(int32_t count, const int32_t* entities, uint32_t state) {
  if (count < 0 || count > AI_SIGHT_LINE_MAX) return;
  s_lines.count = count;
  for (int32_t i = 0; i < AI_SIGHT_LINE_MAX; ++i) s_lines.entities[i] = i < count ? entities[i] : 0;
  // s_lines.state still holds the current switches here, which makes it the right base for the
  // patch.
  s_lines.state = AISightLines_ApplyState(s_lines.state, state);
}
