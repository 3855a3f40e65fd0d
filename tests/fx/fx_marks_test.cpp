// Effect marks: placement through a fake fragment clipper, the near-limit rule, eviction of the
// least recently drawn, special classes, entity clears and model remaps, refused owners.
#include <gtest/gtest.h>

#include <vector>

#include "core/dvar.h"
#include "fx/fx_elem_spawn.h"
#include "fx/fx_mark_verts.h"
#include "fx/fx_marks.h"
#include "fx/fx_sprites.h"
#include "fx_draw_scene.h"

namespace {

FxMarkKey Key(uint8_t kind, uint16_t owner, uint8_t bone = 0, uint8_t sortA = 0) {
  FxMarkKey k{};
  k.kind = kind;
  k.owner = owner;
  k.bone = bone;
  k.sortA = sortA;
  return k;
}

class FxMarkTest : public FxDrawScene {
 protected:
  void SetUp() override {
    FxDrawScene::SetUp();
    FX_InitMarks();
    Dvar_SetIntByName("fx_marks_nearlimit", 0);
  }
  // A mark of triCount triangles (keys differing by sortA when distinct) at x.
  bool Add(uint8_t kind, uint16_t owner, float x, const void* ownerPtr, int32_t triCount = 2, bool distinct = false,
           uint8_t bone = 0, float radius = 4.0f) {
    std::vector<FxMarkFragmentTri> tris(static_cast<size_t>(triCount));
    for (int32_t i = 0; i < triCount; ++i) {
      tris[static_cast<size_t>(i)].key = Key(kind, owner, bone, distinct ? static_cast<uint8_t>(i) : 0);
      tris[static_cast<size_t>(i)].verts[0] = 0, tris[static_cast<size_t>(i)].verts[1] = 1,
                                 tris[static_cast<size_t>(i)].verts[2] = 2;
    }
    FxMarkVertex verts[4] = {};
    for (int i = 0; i < 4; ++i) verts[i].position[0] = x + static_cast<float>(i);
    FxMarkQuery q{};
    q.origin[0] = x;
    q.radius = radius;
    q.axis[0][2] = -1.0f;  // projected down, the texture along x
    q.axis[1][0] = 1.0f;
    q.color = 0xff00ff00u;
    return FX_AddMark(tris.data(), triCount, 4, verts, ownerPtr, &q);
  }
  int32_t ListLength(int32_t head) const {
    int32_t n = 0;
    for (int32_t i = head; i != FX_MARK_NONE; i = FX_GetMarkSystem()->marks[i].next) ++n;
    return n;
  }
  int32_t InUse() const {
    int32_t n = 0;
    for (const FxMark& m : FX_GetMarkSystem()->marks) n += m.lastDrawn != -1;
    return n;
  }
};

const int g_worldOwner = 0;

void ClipTwoTriangles(const FxMarkQuery* query, int32_t pass, const Material*) {
  if (pass != 0) return;
  FxMarkFragmentTri tris[2] = {};
  tris[0].key = Key(FX_MARK_WORLD, 0);
  tris[1].key = Key(FX_MARK_WORLD, 0);
  tris[1].verts[0] = 1, tris[1].verts[1] = 2, tris[1].verts[2] = 3;
  FxMarkVertex verts[4] = {};
  FX_AddMark(tris, 2, 4, verts, &g_worldOwner, query);
}

TEST_F(FxMarkTest, PlacedThroughTheClipper) {
  fake().clip = ClipTwoTriangles;
  Material world = MakeMaterial("mark_world"), model = MakeMaterial("mark_model");
  const float axis[9] = {0, 0, 1, 1, 0, 0, 0, 1, 0};
  const float origin[3] = {10, 20, 0};
  FX_GetMarkSystem()->time = 7;
  FX_PlaceMark(0, &world, &model, axis, origin, 0.0f, 0x80ffffffu, 8.0f, 2047, false, false, 0, 3);
  EXPECT_EQ(fake().clipPasses, (std::vector<int32_t>{0, 1}));
  const FxMarkSystem* s = FX_GetMarkSystem();
  ASSERT_EQ(ListLength(s->worldHead), 1);
  const FxMark& m = s->marks[s->worldHead];
  EXPECT_EQ(m.triCount, 2);
  EXPECT_EQ(m.vertCount, 4);
  EXPECT_EQ(m.created, 7);
  EXPECT_EQ(m.lastDrawn, 6);
  EXPECT_EQ(m.fade, 3);
  EXPECT_EQ(m.color, 0x80ffffffu);
  EXPECT_FLOAT_EQ(m.origin[1], 20.0f);
  EXPECT_EQ(s->tris[m.firstTri].count, 2);  // one group holds both triangles of one key
  EXPECT_EQ(s->tris[m.firstTri].next, FX_MARK_NONE);
  ASSERT_NE(m.firstVert, FX_MARK_NONE);
  EXPECT_NE(s->verts[m.firstVert].next, FX_MARK_NONE);  // four vertices: two groups
  EXPECT_EQ(s->changeCount, 1u);
  // Too small a mark asks for no clipping; the world pass can be skipped.
  fake().clipPasses.clear();
  FX_PlaceMark(0, &world, &model, axis, origin, 0.0f, 0, 0.05f, 2047, false, false, 0, 0);
  EXPECT_TRUE(fake().clipPasses.empty());
  FX_PlaceMark(0, &world, &model, axis, origin, 0.0f, 0, 8.0f, 2047, false, true, 0, 0);
  EXPECT_EQ(fake().clipPasses, (std::vector<int32_t>{1}));
}

struct SeenQuery {
  int32_t owner;
  bool special;
  int32_t specialClass;
};
std::vector<SeenQuery> g_seenQueries;

void RecordQuery(const FxMarkQuery* query, int32_t, const Material*) {
  g_seenQueries.push_back({query->ownerEntity, query->special, query->specialClass});
}

TEST_F(FxMarkTest, DecalElementsCarryTheEffectsOwnerAndDecalOptions) {
  Material world = MakeMaterial("mark_world"), model = MakeMaterial("mark_model");
  const Material* materials[3] = {&world, &model, &world};
  DrawVisuals visuals(8.0f);
  FxElemDef* decal = AddDef(FX_ELEM_TYPE_DECAL, nullptr, &visuals);
  decal->visualCount = 1;
  decal->visuals = reinterpret_cast<uint64_t>(materials);
  system_->spawnCamera.valid = 1;
  fake().clip = RecordQuery;
  struct Case {
    uint16_t effectFlags;
    uint8_t decalParams;
    std::vector<int32_t> passes;
    bool special;
    int32_t specialClass;
  } cases[] = {
      {0, 0, {0, 1}, false, 0},
      {0x80, 0, {1}, false, 0},  // the world is skipped
      {0x100, 2, {0, 1}, true, 2},  // a special-class mark of class 2
      {0x180, 3, {1}, true, 3},
  };
  for (const Case& c : cases) {
    FxEffect* effect = AddEffect({decal});
    effect->effectFlags = c.effectFlags;
    effect->decalParams = c.decalParams;
    effect->decalEntity = 12;
    fake().clipPasses.clear();
    g_seenQueries.clear();
    FX_SpawnElem(system_, 0, effect, FX_EffectToHandle(system_, effect), 0, &effect->frame, 100, 0);
    EXPECT_EQ(fake().clipPasses, c.passes) << c.effectFlags;
    ASSERT_FALSE(g_seenQueries.empty()) << c.effectFlags;
    EXPECT_EQ(g_seenQueries[0].owner, 12);
    EXPECT_EQ(g_seenQueries[0].special, c.special) << c.effectFlags;
    if (c.special) {
      EXPECT_EQ(g_seenQueries[0].specialClass, c.specialClass);
    }
  }
  g_seenQueries.clear();
}

TEST_F(FxMarkTest, NearLimitFreesTheOldestOfTheSameOwner) {
  Dvar_SetIntByName("fx_marks_nearlimit", 3);
  int owner = 0, other = 0;
  FxMarkSystem* s = FX_GetMarkSystem();
  for (int i = 0; i < 2; ++i) {
    s->time = i;
    ASSERT_TRUE(Add(FX_MARK_WORLD, 0, static_cast<float>(i), &owner));
    EXPECT_EQ(InUse(), i + 1);  // a mark made at time 0 is in use, not free
  }
  s->time = 5;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 50.0f, &owner));  // far away: not counted
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 1.0f, &other));  // another owner: not counted
  EXPECT_EQ(ListLength(s->worldHead), 4);
  s->time = 9;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 0.5f, &owner));
  EXPECT_EQ(ListLength(s->worldHead), 4);
  for (const FxMark& m : s->marks)
    if (m.lastDrawn != -1) {
      EXPECT_NE(m.created, 0);  // the oldest near one went
    }
}

TEST_F(FxMarkTest, FullPoolsEvictTheLeastRecentlyDrawn) {
  FxMarkSystem* s = FX_GetMarkSystem();
  int owner = 0;
  // 256 marks of eight distinct triangles take every triangle group.
  for (int i = 0; i < FX_MARK_TRI_GROUPS / 8; ++i) {
    s->time = i + 10;
    ASSERT_TRUE(Add(FX_MARK_WORLD, 0, static_cast<float>(i * 100), &owner, 8, true)) << i;
  }
  EXPECT_EQ(s->freeTri, FX_MARK_NONE);
  s->marks[17].lastDrawn = 0;  // drawn longest ago
  const int32_t created17 = s->marks[17].created;
  s->time = 1000;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, -500.0f, &owner, 8, true));
  EXPECT_EQ(InUse(), FX_MARK_TRI_GROUPS / 8);
  for (const FxMark& m : s->marks)
    if (m.lastDrawn != -1) {
      EXPECT_NE(m.created, created17);
    }
}

TEST_F(FxMarkTest, SpecialClassesHoldSixteenAndAreNeverEvicted) {
  FxMarkSystem* s = FX_GetMarkSystem();
  int owner = 0;
  const uint8_t classTwo = 0x80 | (2 << 5);
  for (int i = 0; i < 16; ++i) ASSERT_TRUE(Add(FX_MARK_BONE, 3, static_cast<float>(i * 100), &owner, 1, false, classTwo));
  EXPECT_EQ(s->classCounts[2], 16);
  EXPECT_FALSE(Add(FX_MARK_BONE, 3, 9999.0f, &owner, 1, false, classTwo));
  EXPECT_EQ(ListLength(s->entityHeads[FX_MARK_ENTITY_LIMIT + 2]), 16);
  EXPECT_EQ(ListLength(s->entityHeads[3]), 0);  // a class list, not the entity's
  s->time = 50;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 0.0f, &owner));
  FX_FreeOldestMark();
  FX_FreeOldestMark();  // nothing but special marks left: they stay
  EXPECT_EQ(InUse(), 16);
  FX_FreeMark(s->entityHeads[FX_MARK_ENTITY_LIMIT + 2]);
  EXPECT_EQ(s->classCounts[2], 15);
}

TEST_F(FxMarkTest, EntityClearsAndModelRemaps) {
  FxMarkSystem* s = FX_GetMarkSystem();
  int owner = 0;
  static int modelA, modelB, modelC;
  ASSERT_TRUE(Add(FX_MARK_BONE, 5, 0.0f, &owner, 1, false, 0));  // on model 0 (A)
  ASSERT_TRUE(Add(FX_MARK_BONE, 5, 100.0f, &owner, 1, false, 0x40 | 1));  // on model 1 (B), top bits kept
  ASSERT_TRUE(Add(FX_MARK_ENTITY_MODEL, 5, 200.0f, &owner));
  ASSERT_TRUE(Add(FX_MARK_BONE, 6, 0.0f, &owner));
  EXPECT_EQ(ListLength(s->entityHeads[5]), 3);
  FxMarkModelSnapshot snapshot;
  const void* before[2] = {&modelA, &modelB};
  FX_SnapshotEntityModels(&snapshot, before, nullptr, 2, true, 4);
  const void* after[2] = {&modelB, &modelC};
  FX_RemapEntityMarks(&snapshot, 5, after, 2, true, 9);  // another brush: its marks go too
  ASSERT_EQ(ListLength(s->entityHeads[5]), 1);
  const FxMark& kept = s->marks[s->entityHeads[5]];
  EXPECT_EQ(kept.key.bone, 0x40);  // model B is now number 0
  EXPECT_EQ(s->tris[kept.firstTri].key.bone, 0x40);
  FX_ClearEntityMarksOfKind(6, FX_MARK_ENTITY_MODEL);
  EXPECT_EQ(ListLength(s->entityHeads[6]), 1);
  FX_ClearEntityMarks(6);
  EXPECT_EQ(ListLength(s->entityHeads[6]), 0);
  // Without a new animated model every bone mark goes.
  FX_RemapEntityMarks(&snapshot, 5, nullptr, 0, true, 4);
  EXPECT_EQ(ListLength(s->entityHeads[5]), 0);
}

TEST_F(FxMarkTest, BrushChainsAndRefusedOwners) {
  FxMarkSystem* s = FX_GetMarkSystem();
  int owner = 0;
  ASSERT_TRUE(Add(FX_MARK_BRUSH, 12, 0.0f, &owner));
  ASSERT_TRUE(Add(FX_MARK_BRUSH, 12, 100.0f, &owner));
  ASSERT_TRUE(Add(FX_MARK_BRUSH, 13, 0.0f, &owner));
  int32_t chains = 0, inChain12 = 0;
  for (int32_t i = 0; i < FX_MARK_LIMIT; ++i) {
    const FxMark& m = s->marks[i];
    if (m.lastDrawn == -1 || m.prev != FX_MARK_NONE) continue;
    ++chains;
    if (m.key.owner == 12) inChain12 = ListLength(i);
  }
  EXPECT_EQ(chains, 2);  // one chain per brush
  EXPECT_EQ(inChain12, 2);
  EXPECT_FALSE(Add(FX_MARK_ENTITY_MODEL, 2048, 0.0f, &owner));  // no list past the entity heads
  EXPECT_FALSE(Add(FX_MARK_BONE, 4000, 0.0f, &owner));
  EXPECT_EQ(InUse(), 3);
}

// The mark jobs against the recording renderer's mark buffers.
class FxMarkVertsTest : public FxMarkTest {
 protected:
  void RunWorldJob() {
    FxMarkVertsCmd cmd{};
    cmd.system = FX_GetMarkSystem();
    cmd.view = &system_->camera;
    FX_GenerateMarkVerts(&cmd);
  }
};

TEST_F(FxMarkVertsTest, RunsByKeyAndTheWorldFormat) {
  int owner = 0;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 10.0f, &owner, 3, true));  // three keys, three runs
  RunWorldJob();
  ASSERT_EQ(fake().markSurfs.size(), 3u);
  for (size_t i = 0; i < 3; ++i) {
    EXPECT_EQ(fake().markSurfs[i].count, 3u);
    EXPECT_EQ(fake().markSurfs[i].firstIndex, static_cast<int32_t>(3 * i));
    EXPECT_FLOAT_EQ(fake().markSurfs[i].origin[0], 10.0f);  // world marks carry their sphere
    EXPECT_FLOAT_EQ(fake().markSurfs[i].radius, 4.0f);
    EXPECT_EQ(fake().markSurfs[i].key.sortA, i);
  }
  const FxMarkVertexA* v = reinterpret_cast<const FxMarkVertexA*>(fake().markVerts);
  EXPECT_FLOAT_EQ(v[0].position[0], 10.0f);
  EXPECT_EQ(v[0].position[3], -1.0f);
  EXPECT_EQ(v[0].color, 0xff00ff00u);
  EXPECT_FLOAT_EQ(v[0].st[0], 0.5f);  // at the origin
  EXPECT_FLOAT_EQ(v[2].st[0], 0.5f + 2.0f * 0.5f / 4.0f);  // two units along the texture axis
  EXPECT_EQ(v[0].tangent, FX_PackUnitVec(FX_GetMarkSystem()->marks[0].texAxis));
  EXPECT_EQ(FX_GetMarkSystem()->marks[0].lastDrawn, FX_GetMarkSystem()->time);
}

TEST_F(FxMarkVertsTest, OddTotalsShareIndexPairs) {
  int owner = 0;
  for (int i = 0; i < 3; ++i) ASSERT_TRUE(Add(FX_MARK_WORLD, 0, static_cast<float>(i * 100), &owner, 1));
  RunWorldJob();
  // Nine indices in a row, no gap where a mark started on an odd slot, and a zero partner.
  ASSERT_EQ(fake().markSurfs.size(), 3u);
  EXPECT_EQ(fake().markSurfs[1].firstIndex, 3);
  EXPECT_EQ(fake().markSurfs[2].firstIndex, 6);
  EXPECT_EQ(fake().markIndexCount, 10u);
  EXPECT_EQ(fake().markIndices[9], 0);
  // The marks' vertices follow one another: each mark's indices count from its first vertex.
  const int32_t head = FX_GetMarkSystem()->worldHead;
  (void)head;
  EXPECT_EQ(fake().markIndices[3], 4);
  EXPECT_EQ(fake().markIndices[6], 8);
}

TEST_F(FxMarkVertsTest, FadeInAndCulling) {
  int owner = 0;
  FxMarkSystem* s = FX_GetMarkSystem();
  s->time = 0;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 10.0f, &owner));
  FxMark& m = s->marks[s->worldHead];
  m.fade = 4;
  m.color = 0xc8000000u;  // alpha 200
  const struct {
    int32_t time;
    uint32_t alpha;
  } steps[] = {{0, 0}, {250, 100}, {499, 199}, {500, 200}};
  for (const auto& step : steps) {
    s->time = step.time;
    EXPECT_EQ(FX_MarkColor(s, &m) >> 24, step.alpha) << step.time;
  }
  system_->camera.planeCount = 1;
  system_->camera.frustum[0].normal[0] = 1.0f;
  system_->camera.frustum[0].dist = 20.0f;  // everything below x = 20 - radius is out
  RunWorldJob();
  EXPECT_TRUE(fake().markSurfs.empty());
  EXPECT_EQ(m.lastDrawn, 0);  // not drawn
}

TEST_F(FxMarkVertsTest, NoRoomFreesTheMarkAndEndsTheList) {
  int owner = 0;
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 0.0f, &owner));
  ASSERT_TRUE(Add(FX_MARK_WORLD, 0, 100.0f, &owner));
  fake().markIndexLimit = 0;
  RunWorldJob();
  EXPECT_EQ(InUse(), 1);  // the first one tried is freed, the rest waits for the next frame
  EXPECT_TRUE(fake().markSurfs.empty());
}

TEST_F(FxMarkVertsTest, BrushChainsAndEntityModels) {
  int owner = 0;
  ASSERT_TRUE(Add(FX_MARK_BRUSH, 33, 0.0f, &owner));
  ASSERT_TRUE(Add(FX_MARK_BRUSH, 34, 0.0f, &owner));
  ASSERT_TRUE(Add(FX_MARK_ENTITY_MODEL, 7, 0.0f, &owner));
  uint32_t visible[2] = {0, 0x80000000u >> 1};  // brush 33 only
  FxMarkEntity entity = {7, {0.0f, 0.0f, 0.70710678f, 0.70710678f}, {100.0f, 0.0f, 0.0f}};
  FxMarkEntityList entities = {1, &entity};
  FxDynMarkVertsCmd cmd{};
  cmd.enable = 1;
  cmd.brushes = 1;
  cmd.entities = 1;
  cmd.visibleBrushes = visible;
  cmd.system = FX_GetMarkSystem();
  cmd.view = &system_->camera;
  cmd.entityList = &entities;
  FX_GenerateDynMarkVerts(&cmd);
  ASSERT_EQ(fake().markSurfs.size(), 2u);
  EXPECT_EQ(fake().markSurfs[0].key.owner, 33);
  EXPECT_FLOAT_EQ(fake().markSurfs[0].radius, 4.0f);
  EXPECT_EQ(fake().markSurfs[1].key.kind, FX_MARK_ENTITY_MODEL);
  EXPECT_FLOAT_EQ(fake().markSurfs[1].radius, 0.0f);  // placed by its owner: no world sphere
  // The brush mark in the compact format, then the entity mark turned a quarter about z.
  const FxMarkVertexC* c = reinterpret_cast<const FxMarkVertexC*>(fake().markVerts);
  EXPECT_FLOAT_EQ(FX_HalfToFloat(c[0].texCoord[0]), 0.5f);
  const FxMarkVertexA* a = reinterpret_cast<const FxMarkVertexA*>(fake().markVerts + 4 * sizeof(FxMarkVertexC));
  EXPECT_NEAR(a[2].position[0], 100.0f, 1e-4f);
  EXPECT_NEAR(a[2].position[1], 2.0f, 1e-4f);  // local x = 2 turned onto +y
  // Without the enable flag, or without mark buffers, nothing is drawn.
  fake().markSurfs.clear();
  cmd.enable = 0;
  FX_GenerateDynMarkVerts(&cmd);
  cmd.enable = 1;
  fake().markSurfsAvailable = false;
  FX_GenerateDynMarkVerts(&cmd);
  EXPECT_TRUE(fake().markSurfs.empty());
}

}  // namespace
