/*
 * Gives each of three batch merges a table with a sort key, a draw and a skip operation per
 * sublist. They all work on the record at b->next; draw and skip move that pointer on by one batch
 * and return whether records remain. The draws build a 64-bit key and pass it to DrawBatch, which
 * picks the technique, sets up the pass and calls a routine from g_routines. Sort values come from
 * the tables installed by R_SetSubListTables, so those must be in place before keys are compared.
 * Keys and draws read a record without testing for the end, so callers must pass non-empty bounds.
 */
#include "renderer/backend/r_sublist_ops.h"

#include <cstring>

#include "database/assets/materials.h"
#include "renderer/backend/r_batches.h"
#include "renderer/backend/r_material_pass.h"
#include "renderer/scene/r_mark_meshes.h"

namespace {
const uint8_t* g_materialSorts;
const uint8_t* g_worldSurfaces;
uint32_t g_worldSurfaceCount;

// Position matters in the two inner lists: draw surfaces are indexed by type - 6 and the last
// group by sublist - 6, so RB_DrawMarkMeshBatch at index 1 serves sublist 7.
const BatchRoutines kBuilt = {
    RB_DrawWorldRunBatch,
    RB_DrawStaticModelBatch,
    RB_DrawInstancedStaticModelBatch,
    {RB_DrawBrushModelSurfaces, RB_DrawCachedModelSurfaces, RB_DrawSkinnedModelSurfaces},
    {RB_DrawCodeMeshBatch, RB_DrawMarkMeshBatch, RB_DrawGlassBatch, RB_DrawParticleCloud, RB_DrawSparkBatch},
};
const BatchRoutines* g_routines = &kBuilt;

// Records are packed bytes, and a static model record can be 10 bytes long, so a field may be
// misaligned for its type. Copying avoids the undefined behaviour of reading through a cast
// pointer. The caller must know that sizeof(T) bytes are there.
template <typename T>
T Read(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof v);
  return v;
}

// Without tables (no world in use) every sort value is 0; indexes are masked to the table.
uint64_t SortOf(uint32_t sortIndex) { return g_materialSorts ? g_materialSorts[sortIndex & 0x3FFF] : 0; }

// A world surface record, or zeros for an index past the table.
struct WorldSurface {
  uint64_t first, second;
};
WorldSurface SurfaceAt(uint32_t index) {
  if (!g_worldSurfaces || index >= g_worldSurfaceCount) return {0, 0};
  // The index is widened before the multiply; in 32 bits, index 0x10000000 times 16 would wrap to
  // 0.
  const uint8_t* p = g_worldSurfaces + static_cast<size_t>(index) * 16;
  return {Read<uint64_t>(p), Read<uint64_t>(p + 8)};
}

// The current world-run pair's surface and whether its run kind is an alternate one.
struct RunInfo {
  uint32_t sortIndex;
  uint32_t materialSort;
  uint32_t lightSet;
  bool alternate;
};
RunInfo RunAt(const SubListBounds* b) {
  const uint32_t header = Read<uint32_t>(b->next);
  const WorldSurface s = SurfaceAt(Read<uint32_t>(b->next + 4));
  // Bits 17 to 19 hold the run kind and bit 16 marks the start of a batch, so header 0x50000
  // starts a batch of kind 2, an alternate one.
  const uint32_t kind = (header >> 17) & 7;
  return {static_cast<uint32_t>(s.first >> 30) & 0x1FFF, static_cast<uint32_t>(s.second >> 21) & 0x3F,
          static_cast<uint32_t>(s.second & 0xFFFF), kind == 2 || kind == 4};
}

// Decoded head of a variable-length static model record; size is the whole record in bytes and is
// the only way to find the next one.
struct StaticHeader {
  uint32_t sortIndex;
  bool forced;
  uint32_t lightSet;
  uint32_t size;
};
StaticHeader HeaderAt(const uint8_t* p) {
  const uint16_t lightField = Read<uint16_t>(p + 2);
  // Light field 255 alone is an ordinary light set; only together with 0xFF in byte 1 does it mean
  // forced, and the light set then becomes 0.
  const bool forced = lightField == 255 && p[1] == 0xFF;
  // Byte 6 stores the count of 16-bit entries minus one: 0 gives 8 + 2 = 10 bytes, 3 gives 8 + 8 =
  // 16.
  return {Read<uint16_t>(p + 4) & 0x3FFFu, forced, forced ? 0u : lightField, 8u + 2u * (p[6] + 1u)};
}
// Serves both as batch identity when skipping and as the low part of the draw key, so records that
// would draw with different keys never share a batch.
uint64_t HeaderKey(const StaticHeader& h) {
  return h.sortIndex | (h.forced ? 1ull << 16 : 0) | static_cast<uint64_t>(h.lightSet) << 32;
}

struct DrawSurfInfo {
  uint64_t first, second;
  uint32_t type;
  bool alternate;
};
DrawSurfInfo DrawSurfAt(const SubListBounds* b) {
  const uint64_t first = Read<uint64_t>(b->next), second = Read<uint64_t>(b->next + 8);
  const uint32_t kind = static_cast<uint32_t>(first >> 43) & 7;
  return {first, second, static_cast<uint32_t>(second >> 17) & 0xF, kind == 2 || kind == 4};
}

// Order of weight, highest first: material sort from bit 35, type from 31, light set from 15,
// flags from 13, sort index from 0. Sort 5, type 2, light set 3, flags 0 and index 7 give
// 0x2900018007. Type must fit four bits and the light set sixteen, or they spill into the field
// above.
uint64_t FullKey(uint64_t materialSort, uint64_t type, uint64_t lightSet, uint64_t flags, uint64_t sortIndex) {
  const uint64_t high = ((materialSort << 20) | (type << 16) | lightSet) & 0x3FFFFFF;
  return (high << 15) | (flags << 13) | (sortIndex & 0x1FFF);
}
// The vertex kind sits above the 16-bit light set, which fills bits 32 to 47 of a draw key.
constexpr uint64_t Kind(uint64_t kind) { return kind << 48; }

// Keys of the simple and depth merges: the 6-bit material sort.
uint64_t KeyRuns(const SubListBounds* b) { return RunAt(b).materialSort; }
uint64_t KeyStatic(const SubListBounds* b) { return SortOf(Read<uint16_t>(b->next + 4)); }
uint64_t KeyDrawSurf(const SubListBounds* b) { return (Read<uint64_t>(b->next + 8) >> 21) & 0x3F; }
uint64_t Key32(const SubListBounds* b) { return SortOf(Read<uint32_t>(b->next) & 0x3FFF); }
// A mark record carries its packed material key at byte 208, not at its start.
uint64_t KeyMark(const SubListBounds* b) { return SortOf(Read<uint32_t>(b->next + 208) & 0x3FFF); }
uint64_t KeyWord(const SubListBounds* b) { return SortOf(Read<uint16_t>(b->next)); }
uint64_t KeyPair(const SubListBounds* b) { return SortOf(Read<uint16_t>(b->next)); }

// Keys of the light-scissored merge: the full order key.
template <uint64_t Type>
uint64_t FullKeyRuns(const SubListBounds* b) {
  const RunInfo r = RunAt(b);
  return FullKey(r.materialSort, Type, r.lightSet, r.alternate ? 1 : 0, r.sortIndex);
}
template <uint64_t Type>
uint64_t FullKeyStatic(const SubListBounds* b) {
  const StaticHeader h = HeaderAt(b->next);
  return FullKey(SortOf(h.sortIndex), Type, h.lightSet, 0, h.sortIndex);
}
uint64_t FullKeyDrawSurf(const SubListBounds* b) {
  const DrawSurfInfo d = DrawSurfAt(b);
  // Flag bit 0 is the alternate kind and bit 1 is bit 48 of the first word, matching bits 14 and
  // 15 of the draw key.
  const uint64_t flags = (d.alternate ? 1 : 0) | (((d.first >> 48) & 1) << 1);
  return FullKey((d.second >> 21) & 0x3F, d.type, d.second & 0xFFFF, flags, (d.first >> 30) & 0x1FFF);
}
// Unpacks a value already in draw key layout and reorders it for sorting, because the draw key has
// the material index in its low bits and would not compare by material sort first.
uint64_t FullKeyMaterial(uint64_t m) {
  return FullKey(SortOf(m & 0x3FFF), (m >> 48) & 0xF, (m >> 32) & 0xFFFF, (m >> 14) & 3, m & 0x1FFF);
}
uint64_t FullKey32(const SubListBounds* b) { return FullKeyMaterial(Read<uint64_t>(b->next)); }
uint64_t FullKeyMark(const SubListBounds* b) { return FullKeyMaterial(Read<uint64_t>(b->next + 208)); }
uint64_t FullKeyWord(const SubListBounds* b) {
  const uint32_t w = Read<uint32_t>(b->next);
  return FullKey(SortOf(w & 0x3FFF), (w >> 24) & 0xF, 0, 0, w & 0x1FFF);
}
uint64_t FullKeyPair(const SubListBounds* b) {
  const uint16_t s = Read<uint16_t>(b->next);
  // Type 12 is the same kind that DrawList puts in the draw key of these records.
  return FullKey(SortOf(s), 12, 0, 0, s & 0x1FFF);
}

bool SkipRuns(SubListBounds* b) { return R_SkipWorldRunBatch(b); }
bool SkipStatic(SubListBounds* b) {
  R_SkipStaticModelBatch(b);
  return b->next < b->end;
}
bool Skip32(SubListBounds* b) {
  RB_SkipSameFirstPointer(b);
  return b->next < b->end;
}
bool SkipPair(SubListBounds* b) {
  R_SkipPairBatch(b);
  return b->next < b->end;
}

// Steps 2..6 of every draw operation: choose the technique, set up the pass, draw, and draw the
// same batch again for a second pass.
template <typename F>
bool DrawBatch(const BatchDrawArgs* args, SubListBounds* b, uint64_t key, bool (*skip)(SubListBounds*), F draw) {
  // Without a technique the batch must still be stepped over, or the merge would meet the same
  // record again.
  if (!R_SelectBatchTechnique(args, key)) return skip(b);
  const DrawContext c = args->context;
  auto setup = [&](int32_t pass) {
    R_SetModelLightingValue(c.source, 0.0f);
    R_SetModelLightingId(c.source, 0);
    c.source->stateFlags |= CODE_SOURCE_WORLD_SURFACES;
    R_SetupPass(c, pass);
  };
  setup(0);
  // The draw routine moves b->next, so the bounds are saved to let the second pass read the same
  // records.
  const SubListBounds start = *b;
  draw(b);
  const MaterialTechnique* t = c.state->technique;
  // Any pass count other than 1 leads to exactly one more pass, with index 1.
  if (t && t->passCount != 1) {
    *b = start;
    setup(1);
    draw(b);
  }
  return b->next < b->end;
}

template <uint64_t VertexKind, int32_t LightList>
bool DrawRuns(const BatchDrawArgs* args, SubListBounds* b) {
  const RunInfo r = RunAt(b);
  // Index 5, alternate, light set 2 and vertex kind 1 give 0x0001000200004005.
  const uint64_t key = r.sortIndex | (r.alternate ? 1ull << 14 : 0) | static_cast<uint64_t>(r.lightSet) << 32 |
                       Kind(VertexKind);
  return DrawBatch(args, b, key, SkipRuns, [&](SubListBounds* x) { g_routines->worldRuns(args, x, LightList); });
}
template <uint64_t VertexKind, bool Instanced>
bool DrawStatic(const BatchDrawArgs* args, SubListBounds* b) {
  const uint64_t key = HeaderKey(HeaderAt(b->next)) | Kind(VertexKind);
  return DrawBatch(args, b, key, SkipStatic, [&](SubListBounds* x) {
    (Instanced ? g_routines->instancedStaticModels : g_routines->staticModels)(args, x);
  });
}
bool DrawDrawSurf(const BatchDrawArgs* args, SubListBounds* b) {
  const DrawSurfInfo d = DrawSurfAt(b);
  // The list holds only brush-model, cached and skinned surfaces; anything else is stepped over.
  if (d.type < 6 || d.type > 8) return R_SkipDrawSurfBatch(b);
  // Type 7 with index 5 and light set 2 gives 0x0007000200000005. Bit 55 lies just above the
  // seven-bit kind, so it leaves the type intact.
  uint64_t key = ((d.first >> 30) & 0x1FFF) | (d.alternate ? 1ull << 14 : 0) | (((d.first >> 48) & 1) << 15) |
                 (d.second & 0xFFFF) << 32 | Kind(d.type) | (((d.second >> 16) & 1) << 55);
  if ((d.type == 7 || d.type == 8) && ((d.first >> 25) & 1)) key |= 1ull << 16;
  // The range check above keeps this index within 0 to 2.
  auto routine = g_routines->drawSurfs[d.type - 6];
  return DrawBatch(args, b, key, R_SkipDrawSurfBatch, [&](SubListBounds* x) { routine(args, x); });
}
template <int32_t Sub>
bool DrawList(const BatchDrawArgs* args, SubListBounds* b) {
  uint64_t key;
  bool (*skip)(SubListBounds*);
  if constexpr (Sub == 6 || Sub == 8) {
    // These records begin with a complete draw key, so it is used unchanged.
    key = Read<uint64_t>(b->next);
    skip = Skip32;
  } else if constexpr (Sub == 7) {
    key = Read<uint64_t>(b->next + 208);
    skip = R_SkipMarkBatch;
  } else if constexpr (Sub == 9) {
    const uint32_t w = Read<uint32_t>(b->next);
    key = (w & 0x3FFF) | Kind((w >> 24) & 0x7F);
    skip = R_SkipWordBatch;
  } else {
    key = (Read<uint16_t>(b->next) & 0x3FFFu) | Kind(12);
    skip = SkipPair;
  }
  return DrawBatch(args, b, key, skip, [&](SubListBounds* x) { g_routines->lists[Sub - 6](args, x); });
}

// Rows are in sublist order, and the template numbers from 6 up must equal their row. Row 5 has no
// operations, so nothing may be called through it.
const SubListOps kSimple[R_SUBLIST_COUNT] = {
    {KeyRuns, DrawRuns<0, 0>, SkipRuns},
    {KeyStatic, DrawStatic<2, false>, SkipStatic},
    {KeyStatic, DrawStatic<3, true>, SkipStatic},
    {KeyRuns, DrawRuns<1, 1>, SkipRuns},
    {KeyDrawSurf, DrawDrawSurf, R_SkipDrawSurfBatch},
    {nullptr, nullptr, nullptr},
    {Key32, DrawList<6>, Skip32},
    {KeyMark, DrawList<7>, R_SkipMarkBatch},
    {Key32, DrawList<8>, Skip32},
    {KeyWord, DrawList<9>, R_SkipWordBatch},
    {KeyPair, DrawList<10>, SkipPair},
};
// Filled at start-up by the constructor of g_tablesInit; a static constructor elsewhere that runs
// earlier would find null rows.
SubListOps kDepth[R_SUBLIST_COUNT];
SubListOps kLight[R_SUBLIST_COUNT];

struct TablesInit {
  TablesInit() {
    for (int32_t i = 0; i < R_SUBLIST_COUNT; ++i) kDepth[i] = kLight[i] = kSimple[i];
    // Only the vertex kind changes for these three rows: 0, 2 and 3 become 1, 4 and 5. Keys and
    // skips stay those of the simple merge.
    kDepth[0].draw = DrawRuns<1, 0>;
    kDepth[1].draw = DrawStatic<4, false>;
    kDepth[2].draw = DrawStatic<5, true>;
    const SubListOps::KeyFn keys[R_SUBLIST_COUNT] = {FullKeyRuns<0>, FullKeyStatic<2>, FullKeyStatic<3>,
                                                     FullKeyRuns<1>, FullKeyDrawSurf, nullptr,
                                                     FullKey32,      FullKeyMark,     FullKey32,
                                                     FullKeyWord,    FullKeyPair};
    // That merge never skips.
    for (int32_t i = 0; i < R_SUBLIST_COUNT; ++i) {
      kLight[i].key = keys[i];
      // DrawBatch gets its skip function as an argument, not from this table, so a batch without a
      // technique is still passed over.
      kLight[i].skip = nullptr;
    }
  }
} g_tablesInit;
}  // namespace

// The pointers are kept, not copied, so both tables must outlive their use. materialSorts needs
// 0x4000 entries, since indexes are only masked to that range; world surfaces take 16 bytes each.
void R_SetSubListTables(const uint8_t* materialSorts, const uint8_t* worldSurfaces, uint32_t worldSurfaceCount) {
  g_materialSorts = materialSorts;
  g_worldSurfaces = worldSurfaces;
  g_worldSurfaceCount = worldSurfaceCount;
}

// Null restores the built-in routines. The given table is kept by pointer and must stay alive
// while in use.
void R_SetBatchRoutinesForTest(const BatchRoutines* routines) { g_routines = routines ? routines : &kBuilt; }

// The first pair is passed unconditionally, then all pairs with bit 16 clear, which continue the
// same batch.
bool R_SkipWorldRunBatch(SubListBounds* b) {
  do {
    b->next += 8;
  } while (b->next < b->end && !(Read<uint32_t>(b->next) & 0x10000));
  return b->next < b->end;
}

// Bits 16 to 23 are left out of the comparison: 0x0C010005 and 0x0C020005 share a batch, while
// 0x0D020005 starts a new one.
bool R_SkipWordBatch(SubListBounds* b) {
  const uint32_t first = Read<uint32_t>(b->next) & 0xFF00FFFFu;
  do {
    b->next += 4;
  } while (b->next < b->end && (Read<uint32_t>(b->next) & 0xFF00FFFFu) == first);
  return b->next < b->end;
}

uint64_t R_SkipStaticModelBatch(SubListBounds* b) {
  const uint64_t key = HeaderKey(HeaderAt(b->next));
  do {
    // Each step uses the size of the record being left, as neighbours in one batch may differ in
    // length.
    b->next += HeaderAt(b->next).size;
  } while (b->next < b->end && HeaderKey(HeaderAt(b->next)) == key);
  return key;
}

// Only the low 16 bits decide the batch, but the whole first word is returned, including the upper
// half of the first pair.
uint32_t R_SkipPairBatch(SubListBounds* b) {
  const uint32_t first = Read<uint32_t>(b->next);
  do {
    b->next += 4;
  } while (b->next < b->end && Read<uint16_t>(b->next) == static_cast<uint16_t>(first));
  return first;
}

// Walks 32-byte records while their first eight bytes match. For sublists 6 and 8 these bytes are
// the draw key, so a change of material, light set or kind ends the batch.
uint64_t RB_SkipSameFirstPointer(SubListBounds* b) {
  const uint64_t first = Read<uint64_t>(b->next);
  do {
    b->next += 32;
  } while (b->next < b->end && Read<uint64_t>(b->next) == first);
  return first;
}

bool R_SkipMarkBatch(SubListBounds* b) {
  MarkSortIterator it{reinterpret_cast<const MarkMeshRecord*>(b->next), reinterpret_cast<const MarkMeshRecord*>(b->end)};
  R_NextMarkSortGroup(&it);
  // The iterator advances its own copy of the position, so it has to be written back for the list
  // to move on.
  b->next = reinterpret_cast<const uint8_t*>(it.next);
  return b->next < b->end;
}

const SubListOps* R_SimpleMergeOps() { return kSimple; }
const SubListOps* R_DepthMergeOps() { return kDepth; }
const SubListOps* R_LightScissoredMergeOps() { return kLight; }
