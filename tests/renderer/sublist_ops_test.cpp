// The merge cursors' key, skip and draw operations for every sub-list kind, read from entries
// built here.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "common/fixture_resets.h"
#include "common/render_device_fake.h"
#include "core/dvar_test_fixture.h"
#include "database/assets/materials.h"
#include "renderer/backend/r_device.h"
#include "renderer/backend/r_dvars.h"
#include "renderer/backend/r_sublist_ops.h"
#include "renderer/scene/r_mark_meshes.h"

namespace {

// Writes a value at a byte offset, growing the buffer with zeros when it is too short. T sets the
// number of bytes written, so callers name it where the argument would deduce another width. The
// copy uses memcpy because the offset need not be aligned for T.
template <typename T>
void Put(std::vector<uint8_t>& v, size_t at, T value) {
  if (v.size() < at + sizeof value) v.resize(at + sizeof value);
  std::memcpy(&v[at], &value, sizeof value);
}

// Material sort values: sort index i has sort value i % 64 + 1, so the two differ visibly.
struct Tables {
  uint8_t sorts[R_MATERIAL_SORT_COUNT];
  // 16 bytes per surface, two 64-bit words; indexes skipped while filling are left as zeros.
  std::vector<uint8_t> surfaces;
  Tables() {
    for (uint32_t i = 0; i < R_MATERIAL_SORT_COUNT; ++i) sorts[i] = static_cast<uint8_t>(i % 64 + 1);
  }
  // A world surface with its sort index, material sort and light set.
  void Surface(uint32_t index, uint64_t sortIndex, uint64_t materialSort, uint16_t lightSet) {
    // The sort index starts at bit 30 of the first word. In the second, the light set takes the
    // low bits and the material sort starts at bit 21.
    Put(surfaces, index * 16, sortIndex << 30);
    Put(surfaces, index * 16 + 8, materialSort << 21 | lightSet);
  }
};

// World-run pairs {header, surface}; a header with bit 16 starts a batch. The terminator word
// follows the last pair.
std::vector<uint8_t> Runs(std::vector<std::pair<uint32_t, uint32_t>> pairs) {
  std::vector<uint8_t> v;
  for (size_t i = 0; i < pairs.size(); ++i) {
    Put(v, i * 8, pairs[i].first);
    Put(v, i * 8 + 4, pairs[i].second);
  }
  // The terminator has bit 16 set like a batch start, so a walk that looks ahead ends the last
  // batch there. Callers leave it out of the bounds with a tail of 4.
  Put<uint32_t>(v, pairs.size() * 8, 0x10000);
  return v;
}

// Static-model headers {byte 1, light-set field, sort index, group count}.
struct Header {
  uint8_t byte1;
  uint16_t lightSet;
  uint16_t sortIndex;
  uint8_t groups;
};
// Packs headers of 8 bytes, each followed by its groups of 2 bytes: 3 groups take 8 + 6 = 14
// bytes. The count is stored less one, so a header needs at least one group; 0 would be stored as
// 255.
std::vector<uint8_t> Stream(std::vector<Header> headers) {
  std::vector<uint8_t> v;
  for (const Header& h : headers) {
    const size_t at = v.size();
    Put<uint8_t>(v, at + 1, h.byte1);
    Put(v, at + 2, h.lightSet);
    Put(v, at + 4, h.sortIndex);
    Put<uint8_t>(v, at + 6, static_cast<uint8_t>(h.groups - 1));
    Put<uint8_t>(v, at + 7, 0);
    // Writing at v.size() appends; the group values are filler that differs from group to group.
    for (uint8_t g = 0; g < h.groups; ++g) Put<uint16_t>(v, v.size(), static_cast<uint16_t>(0x10 * (g + 1)));
  }
  return v;
}

// Builds zeroed entries of a fixed size with a key at the given offset. With keyBytes 4 only the
// low half of each key is copied, which relies on little-endian order.
std::vector<uint8_t> Entries(size_t size, size_t keyAt, std::vector<uint64_t> keys, size_t keyBytes = 8) {
  std::vector<uint8_t> v(size * keys.size());
  for (size_t i = 0; i < keys.size(); ++i) std::memcpy(&v[i * size + keyAt], &keys[i], keyBytes);
  return v;
}

// The bounds point into the vector, so it must stay alive and unchanged while they are in use. The
// tail cuts off bytes that are no entry, such as the run terminator.
SubListBounds Bounds(const std::vector<uint8_t>& v, size_t tail = 0) {
  return {v.data(), v.data() + v.size() - tail};
}

// Walks a sub-list by its skip: the key before each skip.
std::vector<uint64_t> Walk(const SubListOps& ops, SubListBounds b, uint64_t (*key)(const SubListBounds*)) {
  std::vector<uint64_t> keys;
  for (int guard = 0; guard < 32; ++guard) {
    keys.push_back(key(&b));
    if (!ops.skip(&b)) break;
  }
  return keys;
}

// Packs the wanted key from the top down: material sort from bit 35, type from bit 31, light set
// from bit 15, flags in bits 13 and 14, sort index in the low 13 bits. The mask leaves the sort 6
// bits. For example, FullKey(9, 0, 3, 1, 70) is 9 << 35 | 3 << 15 | 1 << 13 | 70.
constexpr uint64_t FullKey(uint64_t sort, uint64_t type, uint64_t lightSet, uint64_t flags, uint64_t sortIndex) {
  return ((((sort << 20) | (type << 16) | lightSet) & 0x3FFFFFF) << 15) | (flags << 13) | (sortIndex & 0x1FFF);
}

// The sub-list tables are a global setting that points into t_, so TearDown clears them before the
// fixture and its tables go away.
class SubListOpsTest : public ::testing::Test {
 protected:
  void SetUp() override { R_SetSubListTables(t_.sorts, nullptr, 0); }
  void TearDown() override { R_SetSubListTables(nullptr, nullptr, 0); }
  // Call this after the last Surface(): adding one can move the vector's storage, and the pointer
  // and count handed over here would be out of date.
  void World() { R_SetSubListTables(t_.sorts, t_.surfaces.data(), static_cast<uint32_t>(t_.surfaces.size() / 16)); }
  Tables t_;
};

TEST_F(SubListOpsTest, KeysInOrderAndOneBatchPerSkip) {
  // Surfaces 0 and 1 agree in material sort and light set but not in sort index, so the wanted
  // full key shows that a batch takes its index from its first surface, 70.
  t_.Surface(0, 70, 9, 3);
  t_.Surface(1, 71, 9, 3);
  t_.Surface(2, 90, 12, 5);
  World();
  struct Case {
    std::string name;
    int32_t sub;
    std::vector<uint8_t> data;
    size_t tail;
    std::vector<uint64_t> simple;
    std::vector<uint64_t> full;
  };
  // Sort index in the low bits, bit 14 for the alternate flag, light set from bit 32 and type from
  // bit 48. mk1 has index 5, so its sort is 5 % 64 + 1 = 6 and its full key is FullKey(6, 3, 7, 1,
  // 5).
  const uint64_t mk1 = 5 | 1ull << 14 | 7ull << 32 | 3ull << 48, mk2 = 6 | 2ull << 32 | 1ull << 48;
  // World runs take the sort stored in the surface (9, 12), the other lists look it up by index:
  // 100 gives 100 % 64 + 1 = 37, 200 gives 9 and 300 gives 45. The forced static-model header,
  // 0xFF with 255, counts as light set 0.
  const Case cases[] = {
      // Run kind 2 in the header is an alternate run; surfaces 0 and 1 form one batch.
      {"world runs", 0, Runs({{0x10000 | 2 << 17, 0}, {1, 1}, {0x10000, 2}}), 4, {9, 12},
       {FullKey(9, 0, 3, 1, 70), FullKey(12, 0, 5, 0, 90)}},
      {"light-list runs", 3, Runs({{0x10000, 2}}), 4, {12}, {FullKey(12, 1, 5, 0, 90)}},
      {"static models", 1, Stream({{0, 4, 100, 2}, {0, 4, 100, 1}, {0xFF, 255, 200, 1}}), 0, {37, 9},
       {FullKey(37, 2, 4, 0, 100), FullKey(9, 2, 0, 0, 200)}},
      {"instanced static models", 2, Stream({{0, 6, 300, 1}}), 0, {45}, {FullKey(45, 3, 6, 0, 300)}},
      {"32-byte list", 6, Entries(32, 0, {mk1, mk1, mk2}), 0, {6, 7},
       {FullKey(6, 3, 7, 1, 5), FullKey(7, 1, 2, 0, 6)}},
      {"second 32-byte list", 8, Entries(32, 0, {mk2}), 0, {7}, {FullKey(7, 1, 2, 0, 6)}},
      {"232-byte list", 7, Entries(232, 208, {mk1, mk1, mk2}), 0, {6, 7},
       {FullKey(6, 3, 7, 1, 5), FullKey(7, 1, 2, 0, 6)}},
      // Words equal in bits 0..15 and 24..31 form one batch; bits 16..23 (the slot) may differ.
      {"32-bit list", 9, Entries(4, 0, {0x05010020, 0x05020020, 0x06010020}, 4), 0, {33, 33},
       {FullKey(33, 5, 0, 0, 32), FullKey(33, 6, 0, 0, 32)}},
      {"16-bit pairs", 10, Entries(4, 0, {0x00010040, 0x00020040, 0x00010041}, 4), 0, {1, 2},
       {FullKey(1, 12, 0, 0, 64), FullKey(2, 12, 0, 0, 65)}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const SubListOps& simple = R_SimpleMergeOps()[c.sub];
    const SubListOps& depth = R_DepthMergeOps()[c.sub];
    const SubListOps& light = R_LightScissoredMergeOps()[c.sub];
    EXPECT_EQ(Walk(simple, Bounds(c.data, c.tail), simple.key), c.simple);
    // The depth merge must give the same keys as the simple merge. The light-scissored one orders
    // by the full key and has no skip of its own, so the simple skip drives all three walks.
    EXPECT_EQ(Walk(simple, Bounds(c.data, c.tail), depth.key), c.simple);
    EXPECT_EQ(Walk(simple, Bounds(c.data, c.tail), light.key), c.full);
    EXPECT_EQ(light.skip, nullptr);
  }
}

TEST_F(SubListOpsTest, DrawSurfaceKeys) {
  // First word: sort index bits 30..42, kind bits 43..45, bit 48; second: light set, type, sort.
  auto surf = [](uint64_t sortIndex, uint64_t kind, uint64_t bit48, uint64_t type, uint64_t sort, uint64_t set) {
    std::vector<uint8_t> v;
    Put(v, 0, sortIndex << 30 | kind << 43 | bit48 << 48);
    Put(v, 8, set | type << 17 | sort << 21);
    return v;
  };
  // The first entry has both kind 4 and bit 48 and wants flags 3; the second, with kind 1 and no
  // bit 48, wants 0. The sorts 20 and 21 come from the entry itself, not from the table, where
  // index 300 would give 45.
  const auto a = surf(300, 4, 1, 7, 20, 9), b = surf(301, 1, 0, 6, 21, 0);
  std::vector<uint8_t> both = a;
  both.insert(both.end(), b.begin(), b.end());
  const SubListOps& simple = R_SimpleMergeOps()[SUBLIST_DRAWSURFS];
  EXPECT_EQ(Walk(simple, Bounds(both), simple.key), (std::vector<uint64_t>{20, 21}));
  EXPECT_EQ(Walk(simple, Bounds(both), R_LightScissoredMergeOps()[SUBLIST_DRAWSURFS].key),
            (std::vector<uint64_t>{FullKey(20, 7, 9, 3, 300), FullKey(21, 6, 0, 0, 301)}));
}

TEST_F(SubListOpsTest, StaticModelSkipJoinsHeadersOfOneBatchKey) {
  // Same sort index and light set with other group lists: one batch. The forced header (field
  // 255 with byte 1 0xFF) has no light set; 255 without 0xFF is a plain light-set id.
  const auto s = Stream({{0, 4, 100, 3}, {0, 4, 100, 1}, {0xFF, 255, 100, 2}, {0, 255, 100, 1}});
  SubListBounds b = Bounds(s);
  // The returned batch key has the sort index in the low bits, the forced mark in bit 16 and the
  // light set from bit 32.
  EXPECT_EQ(R_SkipStaticModelBatch(&b), 100u | 4ull << 32);
  // The two joined headers take 8 + 3 * 2 = 14 and 8 + 1 * 2 = 10 bytes.
  EXPECT_EQ(b.next - s.data(), 14 + 10);
  EXPECT_EQ(R_SkipStaticModelBatch(&b), 100u | 1ull << 16);
  EXPECT_EQ(R_SkipStaticModelBatch(&b), 100u | 255ull << 32);
  EXPECT_EQ(b.next, b.end);
}

// Walks the same records with the mark iterator and with the byte-bounds skip, and wants them to
// stop at the same place each time. If they disagreed, merge batches and sort groups would no
// longer match.
TEST_F(SubListOpsTest, MarkSkipFollowsTheSortGroups) {
  std::vector<MarkMeshRecord> marks(4);
  // Three groups, of 2, 1 and 1 records: the last 7 does not join the first two because the 9 lies
  // between them.
  const uint32_t words[] = {7, 7, 9, 7};
  for (size_t i = 0; i < 4; ++i) marks[i].sortWord = words[i];
  const auto* begin = reinterpret_cast<const uint8_t*>(marks.data());
  const auto* end = reinterpret_cast<const uint8_t*>(marks.data() + 4);
  SubListBounds b{begin, end};
  MarkSortIterator it{marks.data(), marks.data() + 4};
  do {
    R_NextMarkSortGroup(&it);
    const bool more = R_SkipMarkBatch(&b);
    EXPECT_EQ(b.next, reinterpret_cast<const uint8_t*>(it.next));
    EXPECT_EQ(more, it.next < it.end);
  } while (b.next < end);
}

// Draw operations with recorded batch routines and materials of known techniques.
struct Drawn {
  int32_t routine;
  uint32_t material;
  int32_t pass;
  int32_t technique;
  // Byte offset of the batch from g_base, taken before the routine steps over it.
  ptrdiff_t from;
};
// The services and batch routines are free functions that get no pointer to the fixture, so what
// they read and record lives in globals that SetUp and TearDown fill and clear.
std::vector<Drawn> g_drawn;
std::vector<std::unique_ptr<Material>> g_materials;
const uint8_t* g_base;

// The sort index doubles as the position in g_materials; one past the end gives null.
const Material* BySort(uint32_t s) { return s < g_materials.size() ? g_materials[s].get() : nullptr; }
bool NoDefaultDepth(const Material*) { return false; }
uint8_t FirstPass(const Material*, int32_t) { return 0; }
bool PassDraws(const Material*, uint32_t) { return true; }
TechniqueServices g_services = {BySort, NoDefaultDepth, FirstPass, PassDraws, nullptr, false};

// Logs one draw under routine number R, then moves the bounds past the batch with the skip for
// that kind of list. The step matters: the draw operation goes on from where its routine leaves
// the bounds.
template <int32_t R>
void Record(const BatchDrawArgs* args, SubListBounds* b) {
  const DeviceStateCache* s = args->context.state;
  uint32_t index = 0;
  // Turns the cached material pointer back into its number. A pointer that is not in the list is
  // logged as 0.
  for (uint32_t i = 0; i < g_materials.size(); ++i)
    if (g_materials[i].get() == s->material) index = i;
  g_drawn.push_back({R, index, s->passIndex, s->techniqueType, b->next - g_base});
  switch (R) {
    case 0: R_SkipWorldRunBatch(b); break;
    case 1: case 2: R_SkipStaticModelBatch(b); break;
    case 3: case 4: case 5: R_SkipDrawSurfBatch(b); break;
    case 6: case 8: RB_SkipSameFirstPointer(b); break;
    case 7: R_SkipMarkBatch(b); break;
    case 9: R_SkipWordBatch(b); break;
    default: R_SkipPairBatch(b); break;
  }
}
// Both world-run lists share this routine; 100 marks a call for the light list, so the log can
// tell the two apart.
void RecordRuns(const BatchDrawArgs* a, SubListBounds* b, int32_t lightList) { Record<0>(a, b); g_drawn.back().routine = lightList ? 100 : 0; }
const BatchRoutines kRecorders = {RecordRuns, Record<1>, Record<2>, {Record<3>, Record<4>, Record<5>},
                                  {Record<6>, Record<7>, Record<8>, Record<9>, Record<10>}};

class DrawOps : public DvarFixture {
 protected:
  // Order matters: the dvar base comes first because renderer dvars are registered on top of it,
  // and the device is installed before r_dx.immediateContext is read for the cache.
  void SetUp() override {
    DvarFixture::SetUp();
    R_RegisterRendererDvarsOnce();
    fake_.Install();
    R_SetTechniqueServicesForTest(&g_services);
    R_SetBatchRoutinesForTest(&kRecorders);
    R_SetSubListTables(t_.sorts, nullptr, 0);
    source_ = std::make_unique<CodeConstantSource>();
    state_ = std::make_unique<DeviceStateCache>();
    state_->context = r_dx.immediateContext;
    g_drawn.clear();
    // Material 1 draws one pass, material 2 two passes, material 3 has no technique at all.
    AddMaterial(0);
    AddMaterial(1);
    AddMaterial(2);
    AddMaterial(0);
  }
  // The global tables, routines and services are unhooked before the materials and techniques they
  // lead to are freed, and the dvar base is taken down last.
  void TearDown() override {
    R_SetSubListTables(nullptr, nullptr, 0);
    R_SetBatchRoutinesForTest(nullptr);
    R_SetTechniqueServicesForTest(nullptr);
    g_materials.clear();
    techniques_.clear();
    fake_.Uninstall();
    QzTest_ForgetRendererSettings();
    DvarFixture::TearDown();
  }
  // With 0 passes the technique table stays empty, so any draw with this material is refused.
  void AddMaterial(uint16_t passes) {
    g_materials.push_back(std::make_unique<Material>());
    sets_.push_back(std::make_unique<TechniqueSet>());
    Material* m = g_materials.back().get();
    m->techniqueSet = sets_.back().get();
    if (passes == 0) return;
    // Raw zeroed storage: the header plus 72 bytes behind it. It is owned as bytes, since the set
    // holds only a plain pointer to it.
    techniques_.push_back(std::make_unique<uint8_t[]>(sizeof(MaterialTechnique) + 72));
    auto* t = reinterpret_cast<MaterialTechnique*>(techniques_.back().get());
    t->passCount = passes;
    // Each slot gets the same technique, so the result depends on the pass count and not on which
    // technique type the draw picks.
    for (int32_t n = 0; n < TECHNIQUE_SET_SLOT_COUNT; ++n) m->techniqueSet->techniques[n] = t;
  }
  void World() { R_SetSubListTables(t_.sorts, t_.surfaces.data(), static_cast<uint32_t>(t_.surfaces.size() / 16)); }
  // Draws a sub-list to its end with the simple merge's operation.
  int32_t DrawAll(const SubListOps* ops, int32_t sub, const std::vector<uint8_t>& data, size_t tail = 0) {
    const BatchBlock block{4, &lighting_, {}, 0};
    const BatchDrawArgs args{{source_.get(), state_.get()}, &block, 4};
    SubListBounds b = Bounds(data, tail);
    // Has to be set before the first draw, because the recorder subtracts it from the batch
    // position.
    g_base = data.data();
    int32_t calls = 0;
    // A draw returns true while entries are left. If the guard stops a draw that no longer
    // advances, the check on the end of the bounds fails.
    while (++calls < 32 && ops[sub].draw(&args, &b)) {
    }
    EXPECT_EQ(b.next, b.end);
    return calls;
  }
  FakeRenderDevice fake_;
  Tables t_;
  std::vector<std::unique_ptr<TechniqueSet>> sets_;
  std::vector<std::unique_ptr<uint8_t[]>> techniques_;
  std::unique_ptr<CodeConstantSource> source_;
  std::unique_ptr<DeviceStateCache> state_;
  LightingParams lighting_{1};
};

TEST_F(DrawOps, EveryKindDrawsOnePassOrTwoAndSkipsRefusedBatches) {
  // Each list: a one-pass batch, a refused batch, a two-pass batch; the recorded draws give
  // (routine, material, pass, offset of the batch).
  const uint64_t k1 = 1 | 1ull << 48, k2 = 2 | 1ull << 48, k3 = 3 | 1ull << 48;
  struct Case {
    std::string name;
    int32_t sub;
    int32_t routine;
    std::vector<uint8_t> data;
    size_t tail;
    std::vector<ptrdiff_t> offsets;  // of the first and the third batch
  };
  // The third offsets follow from the entry sizes: for static models 8 + 2 and 8 + 4 bytes come
  // first, giving 22; for code meshes the refused batch is two entries long, giving 3 * 32 = 96;
  // for marks 2 * 232 = 464.
  const Case cases[] = {
      {"static models", 1, 1, Stream({{0, 0, 1, 1}, {0, 0, 3, 2}, {0, 0, 2, 1}}), 0, {0, 22}},
      {"instanced", 2, 2, Stream({{0, 0, 1, 2}, {0, 0, 3, 1}, {0, 0, 2, 1}}), 0, {0, 22}},
      {"code meshes", 6, 6, Entries(32, 0, {k1, k3, k3, k2}), 0, {0, 96}},
      {"marks", 7, 7, Entries(232, 208, {k1, k3, k2}), 0, {0, 464}},
      {"glass", 8, 8, Entries(32, 0, {k1, k3, k2}), 0, {0, 64}},
      {"clouds", 9, 9, Entries(4, 0, {0x01000001, 0x01000003, 0x01000002}, 4), 0, {0, 8}},
      {"sparks", 10, 10, Entries(4, 0, {0x00000001, 0x00010003, 0x00000002}, 4), 0, {0, 8}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    g_drawn.clear();
    DrawAll(R_SimpleMergeOps(), c.sub, c.data, c.tail);
    // One draw for material 1, none for material 3 and two for material 2.
    ASSERT_EQ(g_drawn.size(), 3u);
    EXPECT_EQ(g_drawn[0].routine, c.routine);
    EXPECT_EQ(g_drawn[0].material, 1u);
    EXPECT_EQ(g_drawn[0].pass, 0);
    EXPECT_EQ(g_drawn[0].from, c.offsets[0]);
    // Both passes must start at the same offset. A draw that kept the bounds moved by pass 0 would
    // send pass 1 to the next batch.
    for (int32_t p = 0; p < 2; ++p) {
      EXPECT_EQ(g_drawn[1 + p].material, 2u);
      EXPECT_EQ(g_drawn[1 + p].pass, p);
      EXPECT_EQ(g_drawn[1 + p].from, c.offsets[1]);
    }
  }
}

TEST_F(DrawOps, WorldRunsAndDrawSurfacesReachTheirRoutines) {
  // The second argument is the sort index, so surfaces 0, 1 and 2 use materials 1, 3 and 2.
  t_.Surface(0, 1, 0, 0);
  t_.Surface(1, 3, 0, 0);
  t_.Surface(2, 2, 0, 0);
  World();
  // The second batch spans two pairs and takes material 3 from its first surface, so it is refused
  // whole, surface 2 included. The next batch starts at 3 * 8 = 24 and draws surface 2 in two
  // passes.
  const auto runs = Runs({{0x10000, 0}, {0x10000, 1}, {0, 2}, {0x10000, 2}});
  DrawAll(R_SimpleMergeOps(), SUBLIST_WORLD_RUNS, runs, 4);
  DrawAll(R_DepthMergeOps(), SUBLIST_LIGHT_WORLD_RUNS, runs, 4);
  ASSERT_EQ(g_drawn.size(), 6u);
  const int32_t routines[] = {0, 0, 0, 100, 100, 100};
  const uint32_t materials[] = {1, 2, 2, 1, 2, 2};
  const ptrdiff_t offsets[] = {0, 24, 24, 0, 24, 24};
  for (size_t i = 0; i < 6; ++i) {
    EXPECT_EQ(g_drawn[i].routine, routines[i]);
    EXPECT_EQ(g_drawn[i].material, materials[i]);
    EXPECT_EQ(g_drawn[i].from, offsets[i]);
  }

  // Types 6, 7, 8 reach the brush-model, cached and skinned routines; type 5 is stepped over.
  std::vector<uint8_t> surfs;
  const uint64_t types[] = {6, 7, 5, 8};
  for (size_t i = 0; i < 4; ++i) {
    // Sort index 1 is the one-pass material, so each surface that is drawn leaves one record.
    Put(surfs, i * 16, 1ull << 30);
    Put(surfs, i * 16 + 8, types[i] << 17);
  }
  g_drawn.clear();
  DrawAll(R_SimpleMergeOps(), SUBLIST_DRAWSURFS, surfs);
  ASSERT_EQ(g_drawn.size(), 3u);
  EXPECT_EQ(g_drawn[0].routine, 3);
  EXPECT_EQ(g_drawn[1].routine, 4);
  EXPECT_EQ(g_drawn[2].routine, 5);
  // Entry 3 * 16 bytes; the type 5 entry at 32 left no record.
  EXPECT_EQ(g_drawn[2].from, 48);
}

TEST_F(DrawOps, APassSetUpClearsTheModelLightingAndMarksWorldSurfaces) {
  // Set to values other than the wanted ones first, so the zeros and the flag below can only come
  // from the draw.
  source_->modelLightingValue = 0.5f;
  source_->modelLightingId = 7;
  source_->stateFlags = 0;
  DrawAll(R_SimpleMergeOps(), SUBLIST_32_A, Entries(32, 0, {1 | 1ull << 48}));
  EXPECT_EQ(source_->modelLightingValue, 0.0f);
  EXPECT_EQ(source_->modelLightingId, 0);
  EXPECT_TRUE(source_->stateFlags & CODE_SOURCE_WORLD_SURFACES);
}

}  // namespace
