// The world-sector tree: links, unlinks, area queries and the segment walks.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "collision/cm_test_support.h"
#include "collision/cm_world_sectors.h"

namespace {

// Checks the tree of world sectors by linking fake entities and looking at the sectors, area
// queries and segment walks that result. The collision code reads contents and boxes from
// g_entities through the layout given to CM_SetEntityRecords, and calls the recorders below in
// place of the real entity tests, so g_visited holds the entities a walk reached, in order. Link
// writes the record first and then links it. Records, links, the test table and the tree are
// global, so SetUp and TearDown put them in a known state around each test.
struct TestEntity {
  // Must stay at offset 0 and the box at offset 4, as SetUp passes these offsets as plain numbers.
  int32_t contents;
  float box[6];  // linked centre and half-size
};
TestEntity g_entities[CM_SECTOR_LINK_COUNT];

std::vector<int32_t> g_visited;
// The recorders leave the result untouched, so no recorded hit shortens a walk.
void RecordBox(const BoxTraceQuery*, int32_t entityNum, TraceResult*) { g_visited.push_back(entityNum); }
void RecordRay(const RayTraceQuery*, const SectorLink*, int32_t entityNum, TraceResult*) { g_visited.push_back(entityNum); }
// Returns 0, meaning not blocked, so the sight walk goes on to further entities.
int32_t RecordSightBox(const BoxSightQuery*, int32_t entityNum) {
  g_visited.push_back(entityNum);
  return 0;
}
int32_t RecordSightRay(const RaySightQuery*, int32_t entityNum) {
  g_visited.push_back(entityNum);
  return 0;
}

std::string WorldMap(float halfX, float halfY) {
  return "name maps/mp/sectors.d3dbsp\nworld " + std::to_string(-halfX) + " " + std::to_string(-halfY) + " -256 " +
         std::to_string(halfX) + " " + std::to_string(halfY) + " 256\n";
}

class WorldSectorTest : public cmtest::MapFixture {
 protected:
  void SetUp() override {
    MapFixture::SetUp();
    std::memset(g_entities, 0, sizeof(g_entities));
    // Arguments are the record base, the stride, and the offsets of contents and box.
    CM_SetEntityRecords(g_entities, sizeof(TestEntity), 0, 4);
    saved_ = g_sectorEntityTests;
    g_sectorEntityTests = SectorEntityTests{RecordBox, RecordRay, RecordSightBox, RecordSightRay};
    g_visited.clear();
    Install(WorldMap(4096, 4096));
    // Must follow Install, because the root's split is taken from the installed map's bounds.
    CM_ClearWorldSectors();
  }
  void TearDown() override {
    // Links outlive the fixture, so a sector number left in one would carry over into the next
    // test.
    for (uint32_t e = 0; e < CM_SECTOR_LINK_COUNT; ++e) *CM_GetSectorLink(e) = SectorLink{};
    CM_SetEntityRecords(nullptr, 0, 0, 0);
    g_sectorEntityTests = saved_;
    MapFixture::TearDown();
  }

  // Links entity e with contents c over the box [mins, maxs] (z from -10 to 10).
  static void Link(uint32_t e, int32_t c, float x0, float y0, float x1, float y1, int32_t modelContents = -1) {
    // The record must be filled before the link call, which is not given the contents yet adds
    // them to the sector masks. For x from 100 to 200 the box gets centre 150 and half-size 50.
    TestEntity& ent = g_entities[e];
    ent.contents = c;
    const float box[6] = {(x0 + x1) / 2, (y0 + y1) / 2, 0, (x1 - x0) / 2, (y1 - y0) / 2, 10};
    std::memcpy(ent.box, box, sizeof(box));
    const float mins[2] = {x0, y0}, maxs[2] = {x1, y1};
    CM_LinkEntityToSectors(CM_GetSectorLink(e), mins, maxs, modelContents);
  }
  static std::vector<uint16_t> SectorEntities(uint16_t sector) {
    std::vector<uint16_t> out;
    // List values are entity number plus one, so that 0 can end the list: entity 5 is stored as 6.
    for (uint16_t e = CM_GetWorldSector(sector)->entityHead; e; e = CM_GetSectorLink(e - 1)->next) out.push_back(e - 1);
    return out;
  }
  static std::vector<uint16_t> Find(const Bounds& box, int32_t max, int32_t mask = CONTENTS_ALL) {
    // Keeps at least one element so that data() points at storage even when max is 0; the query
    // still gets the real max.
    std::vector<uint16_t> list(std::max(max, 1));
    list.resize(CM_FindEntitiesInBox(&box, list.data(), max, mask));
    return list;
  }

  SectorEntityTests saved_;
};

TEST_F(WorldSectorTest, TheRootSplitsTheLongerHorizontalHalfAtTheWorldCentre) {
  struct Case {
    float halfX, halfY;
    uint16_t axis;
  };
  // Axis 0 is x and 1 is y. Equal halves split y, and 4096 x 1024 splits x.
  for (const Case& c : {Case{4096, 4096, 1}, Case{4096, 1024, 0}, Case{1024, 4096, 1}}) {
    Install(WorldMap(c.halfX, c.halfY));
    CM_ClearWorldSectors();
    EXPECT_EQ(CM_GetWorldSector(1)->axis, c.axis) << c.halfX << " x " << c.halfY;
    EXPECT_EQ(CM_GetWorldSector(1)->dist, 0.0f);
    // Sector 0 means none and 1 is the root, so 2 is the first one free.
    EXPECT_EQ(CM_GetFreeWorldSector(), 2);
  }
}

TEST_F(WorldSectorTest, AnEntityMovesOneLevelDownPerLink) {
  Link(5, CONTENTS_SOLID, 100, 100, 200, 200);
  // Wholly above the root's split (y = 0): moved into a new child that splits x at 0.
  const uint16_t child = CM_GetSectorLink(5)->sector;
  ASSERT_NE(child, 1);
  // children[0] is the side above the split.
  EXPECT_EQ(CM_GetWorldSector(1)->children[0], child);
  EXPECT_EQ(CM_GetWorldSector(child)->parent, 1);
  EXPECT_EQ(CM_GetWorldSector(child)->axis, 0);
  EXPECT_EQ(CM_GetWorldSector(child)->dist, 0.0f);
  // A sector's mask also covers the entities below it, so the root shows the contents of an entity
  // it no longer holds itself.
  EXPECT_EQ(CM_GetWorldSector(1)->contents, static_cast<uint32_t>(CONTENTS_SOLID));
  EXPECT_EQ(CM_GetWorldSector(child)->contents, static_cast<uint32_t>(CONTENTS_SOLID));
  // Linked again in place, it goes one level further, into a sector of its own quarter.
  Link(5, CONTENTS_SOLID, 100, 100, 200, 200);
  const uint16_t grandchild = CM_GetSectorLink(5)->sector;
  EXPECT_NE(grandchild, child);
  EXPECT_EQ(CM_GetWorldSector(grandchild)->parent, child);
  // The quarter runs from 0 to 4096 in x and y, so a split inside it lies away from the child's 0.
  EXPECT_NE(CM_GetWorldSector(grandchild)->dist, CM_GetWorldSector(child)->dist);
}

TEST_F(WorldSectorTest, AnEntityTouchingTheSplitStaysInTheSector) {
  Link(7, CONTENTS_SOLID, 100, -50, 200, 0);  // maxs.y on the root's split
  EXPECT_EQ(CM_GetSectorLink(7)->sector, 1);
  // Touching counts as crossing, so no child is made for the lower side.
  EXPECT_EQ(CM_GetWorldSector(1)->children[1], 0);
}

TEST_F(WorldSectorTest, NoSectorIsMadeBelowA512UnitRegionAndListsStaySorted) {
  Install(WorldMap(256, 256));
  CM_ClearWorldSectors();
  Link(9, CONTENTS_SOLID, 10, 10, 20, 20);
  Link(3, CONTENTS_SOLID, 30, 30, 40, 40);
  Link(6, CONTENTS_SOLID, -40, 30, -30, 40);
  EXPECT_EQ(CM_GetSectorLink(9)->sector, 1);
  // The order is by entity number, not by link order, which was 9, 3, 6.
  EXPECT_EQ(SectorEntities(1), (std::vector<uint16_t>{3, 6, 9}));
  EXPECT_EQ(CM_GetFreeWorldSector(), 2);
}

TEST_F(WorldSectorTest, RelinkingUnchangedLeavesTheTreeAsItWas) {
  Link(4, CONTENTS_SOLID, -100, -100, 100, 100);  // straddles: stays in the root
  const WorldSector before = *CM_GetWorldSector(1);
  const uint16_t freeBefore = CM_GetFreeWorldSector();
  Link(4, CONTENTS_SOLID, -100, -100, 100, 100);
  EXPECT_EQ(std::memcmp(&before, CM_GetWorldSector(1), sizeof(before)), 0);
  EXPECT_EQ(CM_GetFreeWorldSector(), freeBefore);
}

TEST_F(WorldSectorTest, UnlinkingTheLastEntityFreesEmptiedSectorsAndClearsTheirMasks) {
  Link(5, 0x20, 100, 100, 200, 200);
  // The second link takes entity 5 to a sector two levels below the root, so the unlink has a
  // chain of two to free.
  Link(5, 0x20, 100, 100, 200, 200);
  Link(8, CONTENTS_SOLID, -100, -100, 100, 100);
  // Read before the unlink, which sets the link's sector to 0.
  const uint16_t leaf = CM_GetSectorLink(5)->sector;
  const uint16_t middle = CM_GetWorldSector(leaf)->parent;
  CM_UnlinkEntityFromSectors(CM_GetSectorLink(5));
  EXPECT_EQ(CM_GetSectorLink(5)->sector, 0);
  EXPECT_EQ(CM_GetSectorLink(5)->modelContents, 0);
  EXPECT_EQ(CM_GetWorldSector(1)->children[0], 0);
  EXPECT_EQ(CM_GetWorldSector(leaf)->contents, 0u);
  EXPECT_EQ(CM_GetWorldSector(middle)->contents, 0u);
  // The root keeps only what is still linked in it.
  EXPECT_EQ(CM_GetWorldSector(1)->contents, static_cast<uint32_t>(CONTENTS_SOLID));
  // The leaf is freed first and then its parent, and the free list hands out the latest one first.
  EXPECT_EQ(CM_GetFreeWorldSector(), middle);  // freed last, on top of the list
  // Model contents 0 is an unlink too.
  Link(8, CONTENTS_SOLID, -100, -100, 100, 100, 0);
  EXPECT_EQ(CM_GetSectorLink(8)->sector, 0);
  EXPECT_EQ(CM_GetWorldSector(1)->contents, 0u);
}

TEST_F(WorldSectorTest, AreaQueriesReturnTheOverlappingEntitiesWithTheMask) {
  Link(1, CONTENTS_SOLID, 100, 100, 200, 200);
  Link(2, 0x40, 185, 145, 195, 155);
  Link(3, CONTENTS_SOLID, -500, -500, -400, -400);
  Link(4, CONTENTS_SOLID, 200, 100, 300, 200);  // touches entity 1's box at x = 200
  // Spans x 180 to 200 and y 140 to 160. It overlaps entity 1, contains entity 2 and just touches
  // entity 4 at x = 200.
  const Bounds box = cmtest::Box(10, 10, 10, 190, 150, 0);
  EXPECT_EQ(Find(box, 16), (std::vector<uint16_t>{1, 2, 4}));
  EXPECT_EQ(Find(box, 16, CONTENTS_SOLID), (std::vector<uint16_t>{1, 4}));
  // Just the count is checked, since which entity fills the single slot is not fixed here.
  EXPECT_EQ(Find(box, 1).size(), 1u);
  EXPECT_TRUE(Find(box, 0).empty());
  const Bounds touching = cmtest::Box(0, 0, 0, 300, 200, 10);  // a point on entity 4's corner
  EXPECT_EQ(Find(touching, 16), (std::vector<uint16_t>{4}));
}

TEST_F(WorldSectorTest, SegmentWalksVisitTheEntitiesOfTheSectorsTheyCross) {
  Link(1, CONTENTS_SOLID, 100, 100, 200, 200);
  Link(1, CONTENTS_SOLID, 100, 100, 200, 200);
  Link(2, CONTENTS_SOLID, -300, -300, -200, -200);
  Link(2, CONTENTS_SOLID, -300, -300, -200, -200);
  Link(3, CONTENTS_SOLID, -50, -50, 50, 50);  // in the root
  TraceResult result;
  CM_ResetTraceResult(&result);
  BoxTraceQuery box{};
  const float start[3] = {150, 150, 0}, end[3] = {180, 180, 0};
  std::memcpy(box.extents.start, start, sizeof(start));
  std::memcpy(box.extents.end, end, sizeof(end));
  // Needs start and end in place, as it works from them.
  CM_SetupTraceExtents(&box.extents);
  box.walkHalf[0] = box.walkHalf[1] = box.walkHalf[2] = 1.0f;
  box.contentMask = CONTENTS_ALL;
  CM_TraceBoxThroughSectors(&box, &result);
  // The segment stays in the quarter where x and y are positive: the root's entity 3 comes first,
  // then entity 1 below it, and entity 2 on the other side of the split is not reached.
  EXPECT_EQ(g_visited, (std::vector<int32_t>{3, 1}));

  // The ray sight walk tests the children before the sector's own entities.
  g_visited.clear();
  RaySightQuery ray{};
  const float from[3] = {-250, -250, 0}, to[3] = {150, 150, 0};
  std::memcpy(ray.start, from, sizeof(from));
  std::memcpy(ray.end, to, sizeof(to));
  ray.contentMask = CONTENTS_ALL;
  CM_SightRayThroughSectors(&ray);
  ASSERT_EQ(g_visited.size(), 3u);
  // The order of entities 1 and 2 is left open; just the root's entity must come last.
  EXPECT_EQ(g_visited.back(), 3);

  // A mask that no linked entity has skips every sector.
  g_visited.clear();
  ray.contentMask = 0x100;
  CM_SightRayThroughSectors(&ray);
  EXPECT_TRUE(g_visited.empty());
}

TEST_F(WorldSectorTest, ABoxIsClearOfEntitiesOnlyWhenNoRayWalkInsideItCouldMeetOne) {
  Link(1, CONTENTS_SOLID, 100, 100, 200, 200);
  Link(1, CONTENTS_SOLID, 100, 100, 200, 200);  // one level down
  Link(2, 0x40, -300, -300, -200, -200);
  Link(2, 0x40, -300, -300, -200, -200);
  struct Case {
    const char* what;
    Bounds box;
    int32_t mask, skip;
    bool clear;
  };
  // A false answer may be cautious: the box at 2000 is far from entity 1, which ends at 200, but
  // shares its quarter. In the last case skipping entity 1 still leaves entity 2, inside the box's
  // -400 to 400.
  const Case cases[] = {
      {"over the entity", cmtest::Box(5, 5, 5, 150, 150, 0), CONTENTS_ALL, -1, false},
      {"over the entity, which is skipped", cmtest::Box(5, 5, 5, 150, 150, 0), CONTENTS_ALL, 1, true},
      {"far from its box in its sector", cmtest::Box(5, 5, 5, 2000, 2000, 0), CONTENTS_ALL, -1, false},
      {"over an entity outside the mask", cmtest::Box(5, 5, 5, -250, -250, 0), CONTENTS_SOLID, -1, true},
      {"over the same entity inside the mask", cmtest::Box(5, 5, 5, -250, -250, 0), 0x40, -1, false},
      {"across the split, skipping one", cmtest::Box(400, 400, 5, 0, 0, 0), CONTENTS_ALL, 1, false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(CM_BoxClearOfEntities(&c.box, c.mask, c.skip), c.clear) << c.what;
    // Just the clear answers promise something about rays, so the others are not walked.
    if (!c.clear) continue;
    // A ray across the clear box meets nothing but the skipped entity.
    RayTraceQuery ray{};
    for (int i = 0; i < 3; ++i) {
      // The ray runs from corner to corner: centre 150 and half-size 5 give 145 to 155.
      ray.extents.start[i] = c.box.midPoint[i] - c.box.halfSize[i];
      ray.extents.end[i] = c.box.midPoint[i] + c.box.halfSize[i];
    }
    CM_SetupTraceExtents(&ray.extents);
    ray.contentMask = c.mask;
    ray.ignoreModelContents = 1;
    TraceResult result;
    CM_ResetTraceResult(&result);
    g_visited.clear();
    CM_TraceRayThroughSectors(&ray, &result);
    for (int32_t e : g_visited) {
      if (e != c.skip) {
        // The recorder notes an entity whatever its contents, so the mask is applied here.
        EXPECT_EQ(g_entities[e].contents & c.mask, 0) << c.what << " meets " << e;
      }
    }
  }
}

}  // namespace
