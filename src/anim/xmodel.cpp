// Model assets: header accessors, level-of-detail choice, bone tables and surface walks.
#include "anim/xmodel.h"

#include <cstring>

#include "database/asset_hash.h"

// Answers queries on loaded model assets and walks a surface's collision tree to hand the
// triangles near a box to a callback. Bone queries work on indices local to the model and add the
// caller's base only to the index they give back, so several models can share one numbering. The
// triangle walk quantizes the box into the tree's integer space, tests nodes there, and unpacks
// vertices only for triangles it reports. Nothing here keeps state between calls; the walk's
// queues live on the stack.
XModel* XModel_GetByName(const char* name, void* (*)(int32_t), void* (*)(int32_t)) {
  return static_cast<XModel*>(DB_FindAssetHeader(ASSET_TYPE_XMODEL, name, 1).data);
}

void XModel_GetBounds(const XModel* model, Bounds* out) {
  std::memcpy(out->midPoint, model->boundsMidPoint, 12);
  std::memcpy(out->halfSize, model->boundsHalfSize, 12);
}

float XModel_GetRadius(const XModel* model) { return model->radius; }
int32_t XModel_GetContents(const XModel* model) { return static_cast<int32_t>(model->contents); }
const DObjBoneMatrix* XModel_GetBaseMatrices(const XModel* model) {
  return reinterpret_cast<const DObjBoneMatrix*>(model->baseMat);
}
const XModelCollisionEntry* XModel_GetCollisionEntries(const XModel* model) {
  return reinterpret_cast<const XModelCollisionEntry*>(model->boneInfoExtra);
}
const XModelHitVolume* XModel_GetHitVolumes(const XModel* model) {
  return reinterpret_cast<const XModelHitVolume*>(model->boneInfo);
}

// Picks the first level whose dist exceeds distance. With dists 100, 200 and 300, a distance of
// 150 gives level 1.
int32_t XModel_GetLodForDistance(const XModel* model, float distance, float lastLodDistance) {
  const int32_t first = model->firstLod < 0 ? 0 : model->firstLod;
  // A model has at most six levels, whatever its header claims.
  const int32_t last = (model->numLods > static_cast<int8_t>(XMODEL_MAX_LODS) ? static_cast<int32_t>(XMODEL_MAX_LODS)
                                                                              : model->numLods) - 1;
  int32_t i = first;
  for (; i < last; ++i) {
    if (model->lodInfo[i].dist > distance) return i;
  }
  // The final level is tested against lastLodDistance instead of distance, so the caller sets its
  // cutoff separately. A model with no levels has last at -1 and falls through to -1, which means
  // draw nothing.
  if (first <= last && last >= 0 && model->lodInfo[last].dist > lastLodDistance) return last;
  return -1;
}

int32_t XModel_GetLodSurfaces(const XModel* model, const XSurface** surfaces, int32_t lod) {
  *surfaces = static_cast<const XSurface*>(model->lodInfo[lod].surfs);
  return model->lodInfo[lod].numsurfs;
}

int32_t XModel_GetLodSurfaceCount(const XModel* model, int32_t lod) { return model->lodInfo[lod].numsurfs; }

Material* const* XModel_GetLodSurfaceList(const XModel* model, int32_t lod) {
  // All levels share one handle array; surfIndex is where this level's run begins.
  return model->materialHandles + model->lodInfo[lod].surfIndex;
}

// The first match wins, and out is left untouched when no bone has the name.
bool XModel_FindBoneIndex(const XModel* model, ScrStringId name, uint32_t base, uint8_t* out) {
  for (int32_t i = 0; i < model->numBones; ++i) {
    if (model->boneNames[i] == name) {
      *out = static_cast<uint8_t>(base + i);
      return true;
    }
  }
  return false;
}

int32_t XModel_GetParentBone(const XModel* model, int32_t bone) {
  if (bone < model->numRootBones) return -1;
  // parentList has no entries for root bones and stores how far back the parent lies, not its
  // index. With one root bone, bone 5 reads entry 4; a 2 there makes bone 3 the parent.
  return bone - model->parentList[bone - model->numRootBones];
}

// Climbs the parent chain until it meets ancestor or a root bone. A bone counts as its own
// descendant.
bool XModel_IsDescendant(const XModel* model, int32_t ancestor, int32_t bone) {
  while (bone != ancestor) {
    if (bone < model->numRootBones) return false;
    bone = XModel_GetParentBone(model, bone);
  }
  return true;
}

bool XModel_FindNextDescendant(const XModel* model, int32_t ancestor, uint32_t base, uint8_t* cursor) {
  // Resumes just past the last bone found: with base 10 and a cursor of 14, the search starts at
  // local bone 5. The cursor must begin as BONE_INDEX_UNSET to visit them all.
  int32_t from = *cursor == BONE_INDEX_UNSET ? 0 : static_cast<int32_t>(*cursor) - static_cast<int32_t>(base) + 1;
  if (from < 0) from = 0;
  for (int32_t i = from; i < model->numBones; ++i) {
    if (XModel_IsDescendant(model, ancestor, i)) {
      *cursor = static_cast<uint8_t>(base + i);
      return true;
    }
  }
  return false;
}

void XModel_GetRestRotation(const XModel* model, int32_t bone, float* quat) {
  // Root bones have no stored rotation, so bone must be at least numRootBones. The factor is about
  // 1/32767, which maps the 16-bit range onto -1 to 1.
  const int16_t* q = model->quats + 4 * (bone - model->numRootBones);
  for (int i = 0; i < 4; ++i) quat[i] = static_cast<float>(q[i]) * 0.00003051851f;
}

XSurfaceTreeView XSurface_GetTree(const uint8_t* tree) {
  XSurfaceTreeView v;
  v.offset = reinterpret_cast<const float*>(tree);
  v.scale = reinterpret_cast<const float*>(tree + 12);
  const uint8_t* nodes;
  const uint8_t* leaves;
  std::memcpy(&nodes, tree + 32, sizeof nodes);
  std::memcpy(&leaves, tree + 48, sizeof leaves);
  v.nodes = reinterpret_cast<const XSurfaceTreeNode*>(nodes);
  v.leaves = reinterpret_cast<const uint16_t*>(leaves);
  std::memcpy(&v.nodeCount, tree + 24, 4);
  std::memcpy(&v.leafCount, tree + 40, 4);
  // A null array gets a zero count, so the walk's index checks reject every entry before it is
  // read.
  if (!v.nodes) v.nodeCount = 0;
  if (!v.leaves) v.leafCount = 0;
  return v;
}

bool XSurface_IsTriangleValid(const XSurface* surface, uint32_t triangle) {
  if (triangle >= surface->triCount) return false;
  uint16_t index[3];
  std::memcpy(index, surface->triIndices + 6u * triangle, 6);
  return index[0] < surface->vertCount && index[1] < surface->vertCount && index[2] < surface->vertCount;
}

void XSurface_UnpackNormal(uint32_t packed, float* out) {
  for (int k = 0; k < 3; ++k) {
    const float n = static_cast<float>((packed >> (10 * k)) & 1023u);
    // Ten bits per axis: 0 gives -1 and 1023 gives 1. The top two bits are ignored.
    out[k] = (n - 511.5f) / 511.5f;
  }
}

void XSurfaceCollisionTree_QuantizeBox(const XSurfaceTreeView& tree, const float* mins, const float* maxs,
                                       int32_t* low, int32_t* high) {
  // The clamp keeps out-of-range coordinates within what the conversion to int32_t can hold.
  auto clamp = [](float v) { return v < -1000000.0f ? -1000000.0f : (v > 1000000.0f ? 1000000.0f : v); };
  for (int k = 0; k < 3; ++k) {
    // The half steps widen the box before truncation. With scale 2 and offset 10, a range of 0 to
    // 1 becomes 19.5 to 22.5, stored as 19 to 22.
    low[k] = static_cast<int32_t>(clamp(tree.scale[k] * (tree.offset[k] + mins[k]) - 0.5f));
    high[k] = static_cast<int32_t>(clamp(tree.scale[k] * (tree.offset[k] + maxs[k]) + 0.5f));
  }
}

namespace {

// Breadth-first rings of the walk: node ranges, leaf ranges and gathered triangles.
struct XSurfaceTriangleWalk {
  struct Range {
    uint16_t first;
    uint16_t count;
  };
  Range nodes[256];
  // Heads and tails only grow and are masked on access, so ring sizes must stay powers of two.
  // Equal values mean empty, and tail minus head is the fill.
  uint32_t nodeHead = 0, nodeTail = 0;
  Range leaves[4];
  uint32_t leafHead = 0, leafTail = 0;
  uint16_t triangles[4];
  uint32_t triHead = 0, triTail = 0;
};

void WalkVertex(const XSurface* surface, uint16_t index, XSurfaceWalkVertex* out) {
  const uint8_t* v = surface->verts0 + 32u * index;
  std::memcpy(out->position, v, 12);
  uint32_t packed;
  std::memcpy(&packed, v + 24, 4);
  XSurface_UnpackNormal(packed, out->normal);
}

bool Report(const XSurface* surface, uint16_t triangle, XSurfaceTriangleCallback callback, void* user) {
  // A triangle with a bad index is skipped, and true lets the walk go on.
  if (!XSurface_IsTriangleValid(surface, triangle)) return true;
  const uint8_t* t = surface->triIndices + 6u * triangle;
  XSurfaceWalkVertex corners[3];
  for (int c = 0; c < 3; ++c) {
    uint16_t index;
    std::memcpy(&index, t + 2 * c, 2);
    WalkVertex(surface, index, &corners[c]);
  }
  return callback(user, corners);
}

}  // namespace

// Returns false when the entry has no tree or the callback stops the walk, and true once every
// queue has run dry.
bool XSurface_ForEachTriangleInBox(const XSurface* surface, int32_t entry, const float* mins, const float* maxs,
                                   XSurfaceTriangleCallback callback, void* user) {
  const auto* entries = reinterpret_cast<const XSurfaceCollisionEntry*>(surface->vertList);
  if (!entries || !entries[entry].tree) return false;
  const XSurfaceTreeView tree = XSurface_GetTree(entries[entry].tree);
  int32_t low[3];
  int32_t high[3];
  XSurfaceCollisionTree_QuantizeBox(tree, mins, maxs, low, high);
  XSurfaceTriangleWalk w;
  // The walk starts from a range holding just node 0, the root.
  w.nodes[w.nodeTail++ & 255] = {0, 1};
  // Drains triangles first, then leaves, then nodes, so the small rings never overflow.
  for (;;) {
    if (w.triHead != w.triTail) {
      if (!Report(surface, w.triangles[w.triHead++ & 3], callback, user)) return false;
      continue;
    }
    if (w.leafHead != w.leafTail) {
      XSurfaceTriangleWalk::Range& r = w.leaves[w.leafHead & 3];
      const uint32_t at = r.first;
      ++r.first;
      // The range is consumed in place, one entry per pass, and leaves the ring when its count
      // reaches zero.
      if (--r.count == 0) ++w.leafHead;
      if (at >= tree.leafCount) continue;
      const uint16_t e = tree.leaves[at];
      if (e < XSURFACE_TREE_LEAF) {
        w.triangles[w.triTail++ & 3] = e;
      } else {
        w.triangles[w.triTail++ & 3] = static_cast<uint16_t>(e - XSURFACE_TREE_LEAF);
        // A leaf value at or above XSURFACE_TREE_LEAF stands for two consecutive triangles, a
        // lower one for a single triangle.
        w.triangles[w.triTail++ & 3] = static_cast<uint16_t>(e - XSURFACE_TREE_LEAF + 1);
      }
      continue;
    }
    if (w.nodeHead == w.nodeTail) return true;
    XSurfaceTriangleWalk::Range& r = w.nodes[w.nodeHead & 255];
    const uint32_t at = r.first;
    ++r.first;
    if (--r.count == 0) ++w.nodeHead;
    if (at >= tree.nodeCount) continue;
    const XSurfaceTreeNode& node = tree.nodes[at];
    bool overlaps = true;
    for (int k = 0; k < 3; ++k) {
      // Boxes that merely touch still overlap.
      if (node.mins[k] > high[k] || node.maxs[k] < low[k]) overlaps = false;
    }
    // Both counts describe an empty range. Queued, its count would wrap from 0 to 65535 on the
    // first decrement.
    if (!overlaps || node.count == 0 || node.count == XSURFACE_TREE_LEAF) continue;
    if (node.count < XSURFACE_TREE_LEAF) {
      if (w.nodeTail - w.nodeHead >= 256) continue;  // ring full: a deeper walk than any model needs
      w.nodes[w.nodeTail++ & 255] = {node.first, node.count};
    } else {
      w.leaves[w.leafTail++ & 3] = {node.first, static_cast<uint16_t>(node.count - XSURFACE_TREE_LEAF)};
    }
  }
}
