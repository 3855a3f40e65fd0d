// The world-sector tree: entity links, area queries and the segment walks of entity traces.
// No lock: links change only on the server thread, never while trace jobs walk the tree.
#include "collision/cm_world_sectors.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "collision/cm_map.h"

namespace {

// Sector 1 is the root and index 0 means no sector, which is why walks end on zero. Unused sectors
// form a list from freeHead, chained through their parent field.
struct WorldSectorTable {
  Bounds worldBounds;
  uint16_t freeHead;
  WorldSector sectors[CM_WORLD_SECTOR_COUNT];
};

WorldSectorTable s_sectorTable;
// Indexed by entity number. The lists store the number plus one, so that zero can end them: entity
// 0 is stored as 1.
SectorLink s_sectorLinks[CM_SECTOR_LINK_COUNT];

// A view of entity records owned elsewhere: field = base + number * stride + offset. Fields are
// copied out with memcpy, so no alignment or record type is assumed.
struct EntityRecords {
  const uint8_t* base;
  uint32_t stride;
  uint32_t contentsOffset;
  uint32_t boxOffset;
};
EntityRecords s_entities;

// Valid only for a link that is an element of s_sectorLinks, as the number is its position there.
int32_t EntityNum(const SectorLink* link) { return static_cast<int32_t>(link - s_sectorLinks); }

uint32_t EntityContents(int32_t entityNum) {
  // Contents are read from the record on each call, while the sector masks keep what was read when
  // they were last built. An entity whose contents change has to be linked again for the masks to
  // follow.
  if (!s_entities.base) return 0;
  uint32_t contents;
  std::memcpy(&contents, s_entities.base + static_cast<size_t>(entityNum) * s_entities.stride + s_entities.contentsOffset,
              sizeof(contents));
  return contents;
}

void EntityBox(int32_t entityNum, float* centre, float* half) {
  // The record holds six floats, the centre and then the half size. Without records the box is a
  // point at the origin.
  float box[6] = {};
  if (s_entities.base) {
    std::memcpy(box, s_entities.base + static_cast<size_t>(entityNum) * s_entities.stride + s_entities.boxOffset,
                sizeof(box));
  }
  std::memcpy(centre, box, 3 * sizeof(float));
  std::memcpy(half, box + 3, 3 * sizeof(float));
}

WorldSector& Sector(uint32_t index) { return s_sectorTable.sectors[index]; }

// A region at the smallest extent is never split, so no sector can be made for it.
bool RegionSplits(const float* mins, const float* maxs) {
  // The longer side decides, and a side exactly at the minimum does not split. A region turned
  // inside out has a negative length and is refused as well.
  const float dx = maxs[0] - mins[0];
  const float dy = maxs[1] - mins[1];
  return (dy >= dx ? dy : dx) > CM_SECTOR_MIN_EXTENT;
}

void ChildRegion(const float* regionMins, const float* regionMaxs, int a, float d, int side, float* mins, float* maxs) {
  mins[0] = regionMins[0];
  mins[1] = regionMins[1];
  maxs[0] = regionMaxs[0];
  maxs[1] = regionMaxs[1];
  // Side 0 is the part above the split and side 1 the part below, as in every walk here. The max
  // and min keep a split outside the region from widening it.
  if (side == 0) {
    mins[a] = std::max(mins[a], d);
  } else {
    maxs[a] = std::min(maxs[a], d);
  }
}

uint16_t AllocWorldSector(const float* mins, const float* maxs) {
  // Zero tells the caller that no sector is to be had. Both tests come before anything is taken
  // from the free list.
  if (!s_sectorTable.freeHead) return 0;
  if (!RegionSplits(mins, maxs)) return 0;
  const float dx = maxs[0] - mins[0];
  const float dy = maxs[1] - mins[1];
  // Splits the longer side in the middle, and y on a tie. A region of 4096 by 2048 starting at the
  // origin gets axis 0 and dist 2048.
  const uint16_t axis = dy >= dx ? 1 : 0;
  const uint16_t index = s_sectorTable.freeHead;
  WorldSector& sector = Sector(index);
  // The next free index sits in parent, so it must be read before the memset wipes it. The caller
  // sets the real parent afterwards.
  s_sectorTable.freeHead = sector.parent;
  std::memset(&sector, 0, sizeof(sector));
  sector.axis = axis;
  sector.dist = (mins[axis] + maxs[axis]) * 0.5f;
  return index;
}

void AddEntityToSector(SectorLink* link, uint16_t sectorIndex) {
  const int32_t entityNum = EntityNum(link);
  WorldSector& sector = Sector(sectorIndex);
  uint16_t previous = 0;
  uint16_t current = sector.entityHead;
  // Keeps the list in rising entity order. Adding 5 to a list of 3 and 9 stops at 9, then links 3
  // to 5 and 5 to 9. The entity must not be in the list already: the search would stop at its own
  // entry and next would point to itself, a list without end.
  while (current && current - 1 < entityNum) {
    previous = current;
    current = s_sectorLinks[current - 1].next;
  }
  link->next = current;
  if (previous) {
    s_sectorLinks[previous - 1].next = static_cast<uint16_t>(entityNum + 1);
  } else {
    sector.entityHead = static_cast<uint16_t>(entityNum + 1);
  }
  // The masks are left alone here; each caller merges the entity's bits itself.
  link->sector = sectorIndex;
}

void RemoveEntityFromSector(SectorLink* link, uint16_t sectorIndex) {
  const uint16_t self = static_cast<uint16_t>(EntityNum(link) + 1);
  WorldSector& sector = Sector(sectorIndex);
  if (sector.entityHead == self) {
    sector.entityHead = link->next;
  } else {
    // The list is linked one way, so the predecessor has to be searched for.
    for (uint16_t e = sector.entityHead; e; e = s_sectorLinks[e - 1].next) {
      if (s_sectorLinks[e - 1].next == self) {
        s_sectorLinks[e - 1].next = link->next;
        break;
      }
    }
  }
  // Clears next but not link->sector, so a caller walking the list must save next beforehand.
  link->next = 0;
}

void UpdateSectorMasks(uint16_t index) {
  // Rebuilds the masks from the children and the entities, then climbs. This is how bits
  // disappear, as linking only adds them. The children's masks must be right already.
  while (index) {
    WorldSector& sector = Sector(index);
    uint32_t contents = 0, modelContents = 0;
    for (uint16_t child : sector.children) {
      if (!child) continue;
      contents |= Sector(child).contents;
      modelContents |= Sector(child).modelContents;
    }
    for (uint16_t e = sector.entityHead; e; e = s_sectorLinks[e - 1].next) {
      contents |= EntityContents(e - 1);
      modelContents |= static_cast<uint32_t>(s_sectorLinks[e - 1].modelContents);
    }
    // With both masks unchanged the parent would receive the same bits from this sector as before,
    // so the climb can stop.
    if (contents == sector.contents && modelContents == sector.modelContents) return;
    sector.contents = contents;
    sector.modelContents = modelContents;
    index = index == 1 ? 0 : sector.parent;
  }
}

// Moves the entities of a sector that lie wholly on one side of its split one level down.
void SortSectorEntities(uint16_t index, const float* regionMins, const float* regionMaxs) {
  WorldSector& sector = Sector(index);
  const int a = sector.axis;
  const float d = sector.dist;
  // A leaf whose sides can take no child moves nothing: skip the walk, which every relink of an
  // entity in a crowded smallest sector would otherwise repeat.
  bool anySide = false;
  for (int side = 0; side < 2 && !anySide; ++side) {
    float mins[2], maxs[2];
    ChildRegion(regionMins, regionMaxs, a, d, side, mins, maxs);
    anySide = sector.children[side] || (s_sectorTable.freeHead && RegionSplits(mins, maxs));
  }
  if (!anySide) return;
  uint16_t e = sector.entityHead;
  while (e) {
    SectorLink* link = &s_sectorLinks[e - 1];
    // Saved before the move, because RemoveEntityFromSector and AddEntityToSector both overwrite
    // link->next.
    const uint16_t next = link->next;
    int side = -1;
    // Both tests are strict, so an entity that touches the split stays here. With d at 0, a range
    // of 10 to 20 goes to side 0, -20 to -10 to side 1, and 0 to 20 stays.
    if (d < link->mins[a]) {
      side = 0;
    } else if (d > link->maxs[a]) {
      side = 1;
    }
    if (side >= 0) {
      uint16_t child = sector.children[side];
      if (!child) {
        // The child covers its own side of the region only, so that its split differs from
        // this one (a region already narrowed to the other side gives no child).
        float mins[2], maxs[2];
        ChildRegion(regionMins, regionMaxs, a, d, side, mins, maxs);
        child = AllocWorldSector(mins, maxs);
        // When no sector could be made, the entity simply stays in this one, where every walk that
        // reaches the region still finds it.
        if (child) {
          sector.children[side] = child;
          Sector(child).parent = index;
        }
      }
      if (child) {
        RemoveEntityFromSector(link, index);
        AddEntityToSector(link, child);
        // Only the child needs the bits: this sector's masks already hold them, since they cover
        // everything below it.
        Sector(child).contents |= EntityContents(e - 1);
        Sector(child).modelContents |= static_cast<uint32_t>(link->modelContents);
      }
    }
    e = next;
  }
}

}  // namespace

// The walks call the entity tests through this table, by the kind of walk. The entries are matched
// to the struct's fields by position.
SectorEntityTests g_sectorEntityTests = {&SV_ClipBoxToEntity, &SV_ClipRayToEntity, &SV_SightBoxEntityTest,
                                         &SV_SightRayEntityTest};

void CM_SetEntityRecords(const void* base, uint32_t stride, uint32_t contentsOffset, uint32_t linkedBoxOffset) {
  // Keeps the pointer, not a copy, so the records must stay in place while the sectors are in use.
  // With a null base every entity reads as having no contents.
  s_entities = EntityRecords{static_cast<const uint8_t*>(base), stride, contentsOffset, linkedBoxOffset};
}

void CM_ClearWorldSectors() {
  std::memset(&s_sectorTable, 0, sizeof(s_sectorTable));
  // Without inline models the bounds stay zero, and the root then splits at the origin.
  if (cm().numSubModels) CM_GetInlineModelBounds(0, &s_sectorTable.worldBounds);
  const Bounds& world = s_sectorTable.worldBounds;
  WorldSector& root = Sector(1);
  root.axis = world.halfSize[1] >= world.halfSize[0] ? 1 : 0;
  root.dist = world.midPoint[root.axis];
  // Chains sectors 2 and up into the free list. The last one gets zero, which ends it.
  for (uint16_t i = 2; i < CM_WORLD_SECTOR_COUNT; ++i) {
    Sector(i).parent = i + 1 < CM_WORLD_SECTOR_COUNT ? static_cast<uint16_t>(i + 1) : 0;
  }
  s_sectorTable.freeHead = 2;
}

const WorldSector* CM_GetWorldSector(uint32_t index) { return &Sector(index); }

SectorLink* CM_GetSectorLink(uint32_t entityNum) { return &s_sectorLinks[entityNum]; }

uint16_t CM_GetFreeWorldSector() { return s_sectorTable.freeHead; }

void CM_UnlinkEntityFromSectors(SectorLink* link) {
  // The link's own data is cleared even when it is in no sector, so unlinking twice does no harm.
  link->modelContents = 0;
  link->mins[0] = link->mins[1] = link->maxs[0] = link->maxs[1] = 0.0f;
  uint16_t index = link->sector;
  if (!index) return;
  link->sector = 0;
  RemoveEntityFromSector(link, index);
  // Gives back sectors that hold neither entities nor children, climbing until one is still in
  // use. The root is emptied but never freed.
  for (;;) {
    WorldSector& sector = Sector(index);
    if (sector.entityHead || sector.children[0] || sector.children[1]) break;
    sector.contents = 0;
    sector.modelContents = 0;
    if (index == 1) break;
    // Read first, because the next line reuses the parent field for the free list.
    const uint16_t parent = sector.parent;
    sector.parent = s_sectorTable.freeHead;
    s_sectorTable.freeHead = index;
    WorldSector& up = Sector(parent);
    // The parent must drop the child before the loop looks at it, or it would still count as in
    // use and later walks would enter a free sector.
    if (up.children[0] == index) {
      up.children[0] = 0;
    } else {
      up.children[1] = 0;
    }
    index = parent;
  }
  // Starts at the first sector that was kept; the freed ones below it no longer contribute bits.
  UpdateSectorMasks(index);
}

void CM_LinkEntityToSectors(SectorLink* link, const float* mins2, const float* maxs2, int32_t modelContents) {
  if (modelContents == 0) {
    CM_UnlinkEntityFromSectors(link);
    return;
  }
  const uint32_t C = EntityContents(EntityNum(link));
  const uint32_t M = static_cast<uint32_t>(modelContents);
  const Bounds& world = s_sectorTable.worldBounds;
  // At most two passes. If the old place cannot be kept, the entity is unlinked and the walk
  // restarts from the root, since unlinking may have freed sectors on the path just walked. The
  // second pass finds previous at zero and adds the entity.
  for (;;) {
    const uint16_t previous = link->sector;
    // The region shrinks with each step down, so that SortSectorEntities knows what area a new
    // child would cover.
    float mins[2] = {world.midPoint[0] - world.halfSize[0], world.midPoint[1] - world.halfSize[1]};
    float maxs[2] = {world.midPoint[0] + world.halfSize[0], world.midPoint[1] + world.halfSize[1]};
    uint16_t node = 1;
    uint32_t oldContents, oldModelContents;
    for (;;) {
      WorldSector& sector = Sector(node);
      oldContents = sector.contents;
      oldModelContents = sector.modelContents;
      // Bits are merged on the way down, so every sector above the entity has them. The old values
      // are kept to tell whether the sector held bits that this entity does not bring.
      sector.contents |= C;
      sector.modelContents |= M;
      const int a = sector.axis;
      const float d = sector.dist;
      uint16_t next;
      if (mins2[a] > d) {
        mins[a] = d;
        next = sector.children[0];
      } else if (d > maxs2[a]) {
        maxs[a] = d;
        next = sector.children[1];
      } else {
        // An entity that straddles the same split as before only needs its box refreshed. That
        // holds only if the sector had no other bits: with C of 1 and old contents of 3, bit 2
        // might be left over from this entity's former contents, so the masks have to be rebuilt.
        if (node == previous && !(oldContents & ~C) && !(oldModelContents & ~M)) {
          link->modelContents = modelContents;
          link->mins[0] = mins2[0];
          link->mins[1] = mins2[1];
          link->maxs[0] = maxs2[0];
          link->maxs[1] = maxs2[1];
          return;
        }
        break;
      }
      if (!next) break;
      node = next;
    }
    if (!previous) {
      AddEntityToSector(link, node);
    } else if (!(node == previous && !(oldContents & ~C) && !(oldModelContents & ~M))) {
      CM_UnlinkEntityFromSectors(link);
      continue;
    }
    // The box must be stored before the sort, which reads it from the link to choose a side.
    link->modelContents = modelContents;
    link->mins[0] = mins2[0];
    link->mins[1] = mins2[1];
    link->maxs[0] = maxs2[0];
    link->maxs[1] = maxs2[1];
    SortSectorEntities(node, mins, maxs);
    return;
  }
}

namespace {

struct AreaQuery {
  const Bounds* box;
  uint16_t* list;
  int32_t maxCount;
  int32_t count;
  int32_t contentMask;
  bool full;
};

void FindEntitiesInSector(AreaQuery* q, uint16_t index) {
  while (index && !q->full) {
    const WorldSector& sector = Sector(index);
    // The masks cover the whole subtree, so one test rules out everything below as well.
    if (!(sector.contents & static_cast<uint32_t>(q->contentMask))) return;
    for (uint16_t e = sector.entityHead; e; e = s_sectorLinks[e - 1].next) {
      const int32_t entityNum = e - 1;
      if (!(EntityContents(entityNum) & static_cast<uint32_t>(q->contentMask))) continue;
      float centre[3], half[3];
      EntityBox(entityNum, centre, half);
      bool overlap = true;
      for (int i = 0; i < 3 && overlap; ++i) {
        // Boxes that just touch count as overlapping.
        overlap = std::fabs(centre[i] - q->box->midPoint[i]) <= half[i] + q->box->halfSize[i];
      }
      if (!overlap) continue;
      // The query is full only when one more entity is found than fits; exactly maxCount matches
      // leave it unset.
      if (q->count >= q->maxCount) {
        q->full = true;
        return;
      }
      q->list[q->count++] = static_cast<uint16_t>(entityNum);
    }
    const int a = sector.axis;
    const float h = q->box->halfSize[a];
    const float t = sector.dist - q->box->midPoint[a];
    // t is the split's position relative to the box centre. With dist 0 and half size 20, a box
    // centred at 10 gives t of -10 and visits both children, while one at 100 gives -100 and
    // visits child 0 only. A box ending exactly on the split skips the far child, whose linked
    // entities lie strictly beyond it.
    if (h > t && t > -h) {
      FindEntitiesInSector(q, sector.children[0]);
      index = sector.children[1];
    } else if (h > t) {
      index = sector.children[0];
    } else if (t <= -h) {
      return;
    } else {
      index = sector.children[1];
    }
  }
}

// Every entity of the sectors the box reaches counts, whatever its own box: a ray walk tests
// each entity of a sector it passes.
bool SectorsClear(const Bounds& box, uint16_t index, uint32_t mask, int32_t skip) {
  while (index) {
    const WorldSector& sector = Sector(index);
    if (!(sector.contents & mask)) return true;
    for (uint16_t e = sector.entityHead; e; e = s_sectorLinks[e - 1].next) {
      const int32_t entityNum = e - 1;
      if (entityNum != skip && (EntityContents(entityNum) & mask)) return false;
    }
    const int a = sector.axis;
    const float lo = box.midPoint[a] - box.halfSize[a], hi = box.midPoint[a] + box.halfSize[a];
    // Strict tests, unlike the area query: a box that only touches the split looks at both
    // children.
    if (lo > sector.dist) {
      index = sector.children[0];
    } else if (hi < sector.dist) {
      index = sector.children[1];
    } else {
      if (!SectorsClear(box, sector.children[0], mask, skip)) return false;
      index = sector.children[1];
    }
  }
  return true;
}

// Three coordinates and, in the fourth place, the fraction along the trace. Lerp treats all four
// alike, so a cut segment still knows where on the whole trace it starts.
struct WalkPoint {
  float p[4];
};

WalkPoint Lerp(const WalkPoint& a, const WalkPoint& b, float f) {
  WalkPoint out;
  for (int i = 0; i < 4; ++i) out.p[i] = a.p[i] + f * (b.p[i] - a.p[i]);
  return out;
}

// How a segment meets a split: a child for the whole segment, or the near child with the
// fractions of its end and of the far part's start.
struct SplitStep {
  int whole;  // -1 when split
  int near;
  float f1, f2;
  bool parallel;
};

SplitStep SplitAt(float t1, float t2, float h, bool ray) {
  SplitStep s{-1, 0, 1.0f, 0.0f, false};
  if (ray) {
    // A ray is cut only when its ends lie strictly on opposite sides. One that starts on the split
    // goes whole to the side of its other end, and one lying in the split goes to child 0.
    if (!((t1 < 0.0f && t2 > 0.0f) || (t1 > 0.0f && t2 < 0.0f))) {
      s.whole = std::min(t1, t2) >= 0.0f ? 0 : 1;
      return s;
    }
    s.near = t2 - t1 >= 0.0f ? 1 : 0;
    // With t1 at 10 and t2 at -30 the cut is at 10 / 40 = 0.25, the same point for both parts, as
    // a ray has no width.
    s.f1 = s.f2 = t1 / (t1 - t2);
    return s;
  }
  if (t1 >= h && t2 >= h) {
    s.whole = 0;
    return s;
  }
  if (t1 <= -h && t2 <= -h) {
    s.whole = 1;
    return s;
  }
  // Also keeps the division below from dividing by zero: a box that moves along the split while
  // within h of it needs both children for its whole path.
  if (t2 == t1) {
    s.parallel = true;
    return s;
  }
  s.near = t2 - t1 >= 0.0f ? 1 : 0;
  const float sDist = s.near ? -t1 : t1;
  const float d = std::fabs(t2 - t1);
  // The two parts overlap where the box straddles the split. With t1 at 40, t2 at -60 and h at 10,
  // the near part ends at 0.5 and the far part starts at 0.3. The limits matter when the segment
  // starts or ends within h of the split.
  s.f1 = std::min((sDist + h) / d, 1.0f);
  s.f2 = std::max((sDist - h) / d, 0.0f);
  return s;
}

// What stays the same during one walk. kind must match the type behind query, because the entity
// tests cast it by kind alone.
struct SegmentWalk {
  const float* half;  // null for ray walks
  int32_t contentMask;
  bool testModelContents;
  const void* query;
  TraceResult* result;  // trace walks
  int kind;             // 0 box trace, 1 ray trace, 2 box sight, 3 ray sight
};

bool SectorPasses(const SegmentWalk& w, const WorldSector& sector) {
  const uint32_t mask = static_cast<uint32_t>(w.contentMask);
  if (!(sector.contents & mask)) return false;
  return !w.testModelContents || (sector.modelContents & mask);
}

// The sector's entities; a non-zero sight answer is returned.
int32_t TestSectorEntities(const SegmentWalk& w, const WorldSector& sector) {
  // Trace kinds write into w.result and go on to the next entity, so they end with 0. Sight kinds
  // stop at the first non-zero answer.
  for (uint16_t e = sector.entityHead; e; e = s_sectorLinks[e - 1].next) {
    const int32_t entityNum = e - 1;
    const SectorLink* link = &s_sectorLinks[entityNum];
    switch (w.kind) {
      case 0:
        if (static_cast<uint32_t>(link->modelContents) & static_cast<uint32_t>(w.contentMask)) {
          g_sectorEntityTests.clipBox(static_cast<const BoxTraceQuery*>(w.query), entityNum, w.result);
        }
        break;
      case 1: g_sectorEntityTests.clipRay(static_cast<const RayTraceQuery*>(w.query), link, entityNum, w.result); break;
      case 2:
        if (const int32_t hit = g_sectorEntityTests.sightBox(static_cast<const BoxSightQuery*>(w.query), entityNum)) {
          return hit;
        }
        break;
      default:
        if (const int32_t hit = g_sectorEntityTests.sightRay(static_cast<const RaySightQuery*>(w.query), entityNum)) {
          return hit;
        }
        break;
    }
  }
  return 0;
}

int32_t WalkSectors(const SegmentWalk& w, uint16_t index, WalkPoint p1, const WalkPoint& p2) {
  while (index) {
    const WorldSector& sector = Sector(index);
    if (!SectorPasses(w, sector)) return 0;
    // A ray sight walk tests the subtree before the sector's own entities, the others the reverse.
    // The order decides which answer is returned when several entities block the line.
    const bool childrenFirst = w.kind == 3;
    if (!childrenFirst) {
      if (const int32_t hit = TestSectorEntities(w, sector)) return hit;
    }
    const int a = sector.axis;
    const float h = w.half ? w.half[a] : 0.0f;
    const SplitStep step = SplitAt(p1.p[a] - sector.dist, p2.p[a] - sector.dist, h, w.half == nullptr);
    // A part that starts at or beyond the nearest hit so far cannot improve it. The fraction is
    // read after this sector's entities were tested, as they may have lowered it. Sight walks have
    // no result and skip this.
    if (step.whole < 0 && w.result && p1.p[3] >= w.result->fraction) return 0;
    int32_t hit = 0;
    if (step.whole >= 0) {
      hit = WalkSectors(w, sector.children[step.whole], p1, p2);
    } else if (step.parallel) {
      hit = WalkSectors(w, sector.children[0], p1, p2);
      if (!hit) hit = WalkSectors(w, sector.children[1], p1, p2);
    } else {
      // The near part goes first, so that a hit there can end the far part early through the
      // fraction test above.
      hit = WalkSectors(w, sector.children[step.near], p1, Lerp(p1, p2, step.f1));
      if (!hit) hit = WalkSectors(w, sector.children[1 - step.near], Lerp(p1, p2, step.f2), p2);
    }
    if (hit) return hit;
    if (childrenFirst) return TestSectorEntities(w, sector);
    return 0;
  }
  return 0;
}

WalkPoint Point(const float* v, float fraction) { return WalkPoint{{v[0], v[1], v[2], fraction}}; }

}  // namespace

int32_t CM_FindEntitiesInBox(const Bounds* box, uint16_t* list, int32_t maxCount, int32_t contentMask) {
  // With no room in the list the query starts out full and returns 0 without writing.
  AreaQuery q{box, list, maxCount, 0, contentMask, maxCount <= 0};
  FindEntitiesInSector(&q, 1);
  return q.count;
}

bool CM_BoxClearOfEntities(const Bounds* box, int32_t contentMask, int32_t skipEntity) {
  // True means that no sector the box reaches holds another matching entity; false does not prove
  // that one overlaps the box. A skip number of -1 skips nobody, as entity numbers start at 0.
  return SectorsClear(*box, 1, static_cast<uint32_t>(contentMask), skipEntity);
}

void CM_TraceBoxThroughSectors(const BoxTraceQuery* query, TraceResult* result) {
  const SegmentWalk w{query->walkHalf, query->contentMask, true, query, result, 0};
  // result->fraction must be set before the call, since it is the fraction given to the end point
  // and also the limit that hits have to beat. Starting from 1, the middle of the segment has
  // fraction 0.5.
  WalkSectors(w, 1, Point(query->extents.start, 0.0f), Point(query->extents.end, result->fraction));
}

void CM_TraceRayThroughSectors(const RayTraceQuery* query, TraceResult* result) {
  // The null half size selects the ray form of SplitAt. With ignoreModelContents set, sectors are
  // skipped by their entity contents only.
  const SegmentWalk w{nullptr, query->contentMask, !query->ignoreModelContents, query, result, 1};
  WalkSectors(w, 1, Point(query->extents.start, 0.0f), Point(query->extents.end, result->fraction));
}

int32_t CM_SightBoxThroughSectors(const BoxSightQuery* query) {
  const SegmentWalk w{query->walkHalf, query->contentMask, true, query, nullptr, 2};
  // Returns 0 when nothing blocks, otherwise the first non-zero answer of the box sight test.
  return WalkSectors(w, 1, Point(query->start, 0.0f), Point(query->end, 1.0f));
}

int32_t CM_SightRayThroughSectors(const RaySightQuery* query) {
  const SegmentWalk w{nullptr, query->contentMask, true, query, nullptr, 3};
  return WalkSectors(w, 1, Point(query->start, 0.0f), Point(query->end, 1.0f));
}
