// Traces against animated model instances: hit boxes by part priority, posed collision surfaces
// through their quantised trees, and bind-pose traces of placed models.
#include "anim/dobj_trace.h"

#include <cmath>
#include <cstring>

#include "anim/hand_ik.h"
#include "anim/skeleton.h"

namespace {

float Dot(const float* a, const float* b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }

// Negating the vector part of a unit quaternion gives the opposite rotation. The work is done on a
// copy, so the caller's matrix stays as it was, and the translation is left to the caller.
void InverseRotate(const DObjBoneMatrix& m, const float* v, float* out) {
  DObjBoneMatrix c = m;
  c.quat[0] = -c.quat[0];
  c.quat[1] = -c.quat[1];
  c.quat[2] = -c.quat[2];
  DObjBoneMatrix_Rotate(c, v, out);
}

const XSurfaceCollisionEntry* Entries(const XSurface* surface) {
  return reinterpret_cast<const XSurfaceCollisionEntry*>(surface->vertList);
}

// Vertices are 32 bytes apart and the position is the first three floats of each.
const float* Vertex(const XSurface* surface, uint16_t index) {
  return reinterpret_cast<const float*>(surface->verts0 + 32u * index);
}

// One-sided triangle test: only rays travelling against N = (A - C) x (A - B) hit.
void TraceTriangle(const XSurface* surface, uint32_t triangle, const float* start, const float* delta, XSurfaceRay* ray) {
  if (!XSurface_IsTriangleValid(surface, triangle)) return;
  uint16_t index[3];
  std::memcpy(index, surface->triIndices + 6u * triangle, 6);
  const float* A = Vertex(surface, index[0]);
  const float* B = Vertex(surface, index[1]);
  const float* C = Vertex(surface, index[2]);
  float ac[3], ab[3], N[3], f[3], w[3];
  for (int k = 0; k < 3; ++k) {
    ac[k] = A[k] - C[k];
    ab[k] = A[k] - B[k];
    f[k] = A[k] - start[k];
  }
  N[0] = ac[1] * ab[2] - ac[2] * ab[1];
  N[1] = ac[2] * ab[0] - ac[0] * ab[2];
  N[2] = ac[0] * ab[1] - ac[1] * ab[0];
  // The ray meets the triangle's plane at fraction F / a, where a is the travel along N and F the
  // signed distance from the start to the plane, both scaled by the length of N.
  const float a = Dot(N, delta);
  const float F = Dot(f, N);
  w[0] = delta[1] * f[2] - delta[2] * f[1];
  w[1] = delta[2] * f[0] - delta[0] * f[2];
  w[2] = delta[0] * f[1] - delta[1] * f[0];
  const float K = Dot(w, ab);
  const float P = Dot(w, ac);
  // With a non-negative fraction the first two tests force a below zero, which gives the
  // one-sidedness and keeps the reciprocal away from zero. For a = -10 and F = -4 the hit is at
  // 0.4: a limit of 0.5 accepts it (-5 < -4), a limit of 0.3 does not. K / a and -P / a are the
  // weights of C and B, so the last three tests ask for both to be at least 0 and their sum at
  // most 1; points on an edge count as hits.
  if (a * ray->fraction < F && F <= 0.0f && K <= 0.0f && P >= 0.0f && K - P >= a) {
    ray->fraction = F * Anim_ApproxRecip(a);
    // N is stored at its raw length; TraceSurfaces normalises it once a hit is accepted.
    std::memcpy(ray->normal, N, 12);
  }
}

void TraceTreeNode(const XSurface* surface, const XSurfaceTreeView& tree, uint16_t nodeIndex, const TraceExtents& ext,
                   const float* start, const float* delta, XSurfaceRay* ray, int32_t depth) {
  if (nodeIndex >= tree.nodeCount) return;
  const XSurfaceTreeNode& node = tree.nodes[nodeIndex];
  Bounds box;
  for (int k = 0; k < 3; ++k) {
    // Node bounds are stored as integers and scaled back per axis: a stored 100 with scale 4 and
    // offset 10 becomes 15.
    const float lo = static_cast<float>(node.mins[k]) / tree.scale[k] - tree.offset[k];
    const float hi = static_cast<float>(node.maxs[k]) / tree.scale[k] - tree.offset[k];
    box.midPoint[k] = (lo + hi) * 0.5f;
    // Rounding in the midpoint can leave the two sides slightly unequal, so the larger one is
    // taken and the box still covers both ends.
    const float up = hi - box.midPoint[k], down = box.midPoint[k] - lo;
    box.halfSize[k] = up > down ? up : down;
  }
  // ray->fraction shrinks with each hit, so subtrees visited later are culled against the nearest
  // hit so far.
  if (CM_TraceMissesBounds(&ext, &box, ray->fraction)) return;
  // In a leaf, the amount by which count exceeds XSURFACE_TREE_LEAF is the number of entries, and
  // first indexes the leaf table instead of the nodes.
  if (node.count >= XSURFACE_TREE_LEAF) {
    for (uint32_t i = 0; i < static_cast<uint32_t>(node.count - XSURFACE_TREE_LEAF); ++i) {
      if (node.first + i >= tree.leafCount) break;
      const uint16_t e = tree.leaves[node.first + i];
      // An entry below XSURFACE_TREE_LEAF is a single triangle. From that value up it stands for
      // two neighbouring triangles: XSURFACE_TREE_LEAF + 7 tests triangles 7 and 8.
      if (e < XSURFACE_TREE_LEAF) {
        TraceTriangle(surface, e, start, delta, ray);
      } else {
        TraceTriangle(surface, e - XSURFACE_TREE_LEAF, start, delta, ray);
        TraceTriangle(surface, e - XSURFACE_TREE_LEAF + 1u, start, delta, ray);
      }
    }
    return;
  }
  // Children have higher indices than their node in a well-formed tree; a deeper walk than
  // any model needs ends here instead of running the stack out.
  if (depth >= 64) return;
  for (uint32_t i = 0; i < node.count; ++i) {
    const uint32_t child = static_cast<uint32_t>(node.first) + i;
    // Children are consecutive nodes beginning at first. Stopping here keeps the 16-bit index from
    // wrapping round to the low nodes.
    if (child > 0xFFFF) break;
    TraceTreeNode(surface, tree, static_cast<uint16_t>(child), ext, start, delta, ray, depth + 1);
  }
}

// Bind space from current space and back, for a bone whose pose differs from its base.
struct BonePose {
  bool moved;
  const DObjBoneMatrix* current;
  const DObjBoneMatrix* base;
  // Undoes the current pose and then applies the base pose, so the ray moves to the stored
  // vertices and not the vertices to the ray. Both steps only rotate and shift, so a hit fraction
  // means the same in either space.
  void ToBind(const float* p, float* out) const {
    float local[3], r[3];
    for (int k = 0; k < 3; ++k) local[k] = p[k] - current->trans[k];
    InverseRotate(*current, local, r);
    DObjBoneMatrix_Rotate(*base, r, out);
    for (int k = 0; k < 3; ++k) out[k] += base->trans[k];
  }
  // The reverse trip for a direction: rotations only, since a normal has no position.
  void NormalToCurrent(const float* n, float* out) const {
    float r[3];
    InverseRotate(*base, n, r);
    DObjBoneMatrix_Rotate(*current, r, out);
  }
};

// The collision surfaces of a model, posed by the matrices (null: bind pose, nothing hidden).
int32_t TraceSurfaces(const XModel* model, const DObj* obj, uint32_t boneBase, TraceResult* result,
                      const DObjBoneMatrix* matrices, const float* start, const float* end, int32_t contents,
                      bool limitEntries) {
  if (model->collLod < 0 || model->collLod >= 6) return -1;
  const XSurface* surfaces;
  const int32_t count = XModel_GetLodSurfaces(model, &surfaces, model->collLod);
  if (!surfaces || count <= 0) return -1;
  const DObjBoneMatrix* bases = XModel_GetBaseMatrices(model);
  const XModelCollisionEntry* entries = XModel_GetCollisionEntries(model);
  int32_t hitBone = -1;
  // The model's collision entries follow the vertex lists of all surfaces in order, so this index
  // runs on across surfaces and must advance even for skipped lists. If the first surface has 3
  // lists, the second list of the next surface uses entry 4.
  int32_t entryIndex = 0;
  for (int32_t s = 0; s < count; ++s) {
    const XSurface* surface = &surfaces[s];
    for (int32_t e = 0; e < surface->vertListCount; ++e, ++entryIndex) {
      if (entryIndex >= model->numBoneInfoExtra) {
        if (limitEntries) return hitBone;
        continue;
      }
      const XModelCollisionEntry& entry = entries[entryIndex];
      if (!(static_cast<int32_t>(entry.contents) & contents)) continue;
      if (entry.boneIndex < 0 || entry.boneIndex >= model->numBones) continue;
      const uint32_t bone = boneBase + static_cast<uint32_t>(entry.boneIndex);
      // Hidden parts are checked only for posed traces; the static trace passes a null obj along
      // with null matrices.
      if (matrices && BoneMask_Test(obj->hiddenParts, bone)) continue;
      BonePose pose{false, nullptr, nullptr};
      float s0[3], s1[3];
      std::memcpy(s0, start, 12);
      std::memcpy(s1, end, 12);
      if (matrices) {
        // The matrices start at this model's first bone and take the local index, while the
        // hidden-part mask above takes the global one.
        pose.current = &matrices[entry.boneIndex];
        pose.base = &bases[entry.boneIndex];
        // A bone whose rotation and translation equal the base pose bit for bit needs no
        // conversion of the ray or of the normal.
        pose.moved = std::memcmp(pose.current, pose.base, 28) != 0;
        if (pose.moved) {
          pose.ToBind(start, s0);
          pose.ToBind(end, s1);
        }
      }
      TraceExtents ext;
      std::memcpy(ext.start, s0, 12);
      std::memcpy(ext.end, s1, 12);
      CM_SetupTraceExtents(&ext);
      Bounds box;
      std::memcpy(box.midPoint, entry.midPoint, 12);
      std::memcpy(box.halfSize, entry.halfSize, 12);
      if (CM_TraceMissesBounds(&ext, &box, result->fraction)) continue;
      float delta[3];
      for (int k = 0; k < 3; ++k) delta[k] = s1[k] - s0[k];
      // Starting from the best fraction so far means that only a nearer triangle can change the
      // ray. The placeholder normal is never read, because the code below uses it only after the
      // fraction has dropped.
      XSurfaceRay ray{{1.0f, 1.0f, 1.0f}, result->fraction};
      if (Entries(surface)[e].tree) {
        XSurface_TraceTree(surface, e, s0, delta, &ray);
      } else {
        XSurface_TraceTriangles(surface, e, s0, delta, &ray);
      }
      if (ray.fraction < result->fraction) {
        hitBone = entry.boneIndex;
        result->fraction = ray.fraction;
        float n[3];
        std::memcpy(n, ray.normal, 12);
        // The triangle normal is a cross product of two edges, so its length depends on the
        // triangle's size and has to be scaled out here.
        const float r = Anim_ApproxRsqrt(Dot(n, n));
        for (int k = 0; k < 3; ++k) n[k] *= r;
        if (pose.moved) {
          pose.NormalToCurrent(n, result->normal);
        } else {
          std::memcpy(result->normal, n, 12);
        }
        result->surfaceFlags = static_cast<int32_t>(entry.surfaceFlags);
        result->contents = static_cast<int32_t>(entry.contents);
        result->allSolid = 0;
        result->startSolid = 0;
      }
    }
  }
  return hitBone;
}

// The resolved part class of every bone, as the hit-box walk assigns them.
void ResolvePartClasses(const DObj* obj, const uint8_t* priorities, uint8_t* classes) {
  const uint8_t* dup = DObj_GetDuplicateInfo(obj);
  const uint8_t* pair = dup ? dup + 32 : nullptr;
  uint32_t i = 0;
  for (int32_t h = 0; h < obj->modelCount; ++h) {
    const XModel* model = DObj_GetModel(obj, h);
    const uint8_t attach = DObj_GetModelParentBone(obj, h);
    for (int32_t j = 0; j < model->numBones; ++j, ++i) {
      uint8_t c = model->partClassification[j];
      // The pairs are consumed as the bone index climbs, so they have to be sorted by duplicate
      // bone. Both values are stored plus one, which leaves 0 free to end the list.
      const bool duplicate = pair && pair[0] && pair[0] - 1u == i;
      if (duplicate && priorities[c] == DOBJ_PART_INHERIT) {
        c = classes[pair[1] - 1];
      } else if (priorities[c] == DOBJ_PART_INHERIT) {
        if (j < model->numRootBones) {
          c = attach == BONE_INDEX_NONE ? 0 : classes[attach];
        } else {
          // parentList holds the distance back to the parent, not its index: for bone 20 a value
          // of 3 means bone 17. Root bones have no entry in it, hence the subtraction.
          c = classes[i - model->parentList[j - model->numRootBones]];
        }
      }
      // The pair is passed even when the bone kept its own class; otherwise no later pair would
      // ever match.
      if (duplicate) pair += 2;
      classes[i] = c;
    }
  }
}

}  // namespace

void XSurface_TraceTriangles(const XSurface* surface, int32_t entry, const float* start, const float* delta,
                             XSurfaceRay* ray) {
  const XSurfaceCollisionEntry& e = Entries(surface)[entry];
  for (uint32_t t = 0; t < e.triangleCount; ++t) TraceTriangle(surface, e.firstTriangle + t, start, delta, ray);
}

void XSurface_TraceTree(const XSurface* surface, int32_t entry, const float* start, const float* delta, XSurfaceRay* ray) {
  const XSurfaceTreeView tree = XSurface_GetTree(Entries(surface)[entry].tree);
  TraceExtents ext;
  for (int k = 0; k < 3; ++k) {
    ext.start[k] = start[k];
    ext.end[k] = start[k] + delta[k];
  }
  CM_SetupTraceExtents(&ext);
  // The walk works on its own ray, and the caller's fraction and normal change together only if
  // something nearer was found.
  XSurfaceRay walk{{1.0f, 1.0f, 1.0f}, ray->fraction};
  TraceTreeNode(surface, tree, 0, ext, start, delta, &walk, 0);
  if (walk.fraction < ray->fraction) {
    ray->fraction = walk.fraction;
    std::memcpy(ray->normal, walk.normal, 12);
  }
}

int32_t XModel_TraceCollisionSurfaces(const DObj* obj, int32_t modelIndex, uint32_t boneBase, TraceResult* result,
                                      const DObjBoneMatrix* matrices, const float* start, const float* end,
                                      int32_t contents) {
  return TraceSurfaces(DObj_GetModel(obj, modelIndex), obj, boneBase, result, matrices, start, end, contents, false);
}

int32_t XModel_TraceStatic(const XModel* model, TraceResult* result, const float* start, const float* end,
                           int32_t contentMask) {
  return TraceSurfaces(model, nullptr, 0, result, nullptr, start, end, contentMask, true);
}

void DObj_PointToBoneLocal(const float* point, const DObjBoneMatrix* bone, float* out) {
  float v[3];
  for (int k = 0; k < 3; ++k) v[k] = point[k] - bone->trans[k];
  InverseRotate(*bone, v, out);
}

void DObj_GetHitBoxBoneMask(const DObj* obj, uint32_t* mask) {
  BoneMask_Zero(mask);
  uint32_t i = 0;
  for (int32_t h = 0; h < obj->modelCount; ++h) {
    const XModel* model = DObj_GetModel(obj, h);
    const XModelHitVolume* hits = XModel_GetHitVolumes(model);
    for (int32_t j = 0; j < model->numBones; ++j, ++i) {
      // A flagged model is skipped bone by bone so that i still counts its bones and stays in step
      // with the global numbering.
      if ((obj->modelFlags >> (h & 31)) & 1) continue;
      // A radius whose bits are all zero marks a bone without a hit box.
      uint32_t bits;
      std::memcpy(&bits, &hits[j].radiusSquared, 4);
      if (bits && !BoneMask_Test(obj->hiddenParts, i)) BoneMask_Set(mask, i);
    }
  }
  // Ancestors are added last, when the bones of all models are in the mask.
  DObj_AddAncestorBones(obj, mask);
}

// Boxes compete by priority first and distance second. Among ordinary priorities a higher one
// replaces a lower one even from farther away: a priority 2 hit at 0.3 gives way to a priority 5
// hit at 0.6, after which priority 2 boxes are ignored even at 0.1. The two special priorities
// compete by distance alone. On entry result->fraction must hold the farthest fraction allowed.
void DObj_TraceHitBoxes(const DObj* obj, const float* start, const float* end, const uint8_t* priorities,
                        DObjTraceResult* result) {
  result->surfaceFlags = 0;
  result->normal[0] = result->normal[1] = result->normal[2] = 0.0f;
  result->modelIndex = 0;
  result->boneName = 0;
  result->partClass = 0;
  float delta[3];
  for (int k = 0; k < 3; ++k) delta[k] = end[k] - start[k];
  const float lengthSq = Dot(delta, delta);
  const DObjBoneMatrix* matrices = obj->boneMatrices;
  // A trace without length would divide by zero below, and an instance without matrices has no
  // pose to test. Either way the fraction stays untouched and the other fields are already
  // cleared.
  if (lengthSq == 0.0f || !matrices) return;
  float limit = result->fraction;
  // Priorities 0 and 1 fall below this starting value, so boxes of those classes cannot be hit.
  uint32_t threshold = 2;
  int32_t best = -1;
  int32_t bestAxis = 0;
  float bestSide = 1.0f;
  uint8_t classes[256];
  ResolvePartClasses(obj, priorities, classes);
  uint32_t i = 0;
  for (int32_t h = 0; h < obj->modelCount; ++h) {
    const XModel* model = DObj_GetModel(obj, h);
    const XModelHitVolume* hits = XModel_GetHitVolumes(model);
    for (int32_t j = 0; j < model->numBones; ++j, ++i) {
      const uint8_t c = classes[i];
      const uint32_t p = priorities[c];
      uint32_t radiusBits;
      std::memcpy(&radiusBits, &hits[j].radiusSquared, 4);
      if (((obj->modelFlags >> (h & 31)) & 1) || !radiusBits || BoneMask_Test(obj->hiddenParts, i) || p < threshold) {
        continue;
      }
      const bool special = p == DOBJ_PART_CONFIRMED || p == DOBJ_PART_SPECIAL;
      const bool nearest = special || p == threshold;
      // limit is the bound for boxes that outrank the current hit. It ignores ordinary hits and is
      // lowered only by special ones, while result->fraction follows every accepted hit.
      const float M = nearest ? result->fraction : limit;
      const XModelHitVolume& hv = hits[j];
      const DObjBoneMatrix& bone = matrices[i];
      // Sphere gate around the box centre.
      float C[3];
      DObjBoneMatrix_Rotate(bone, hv.midPoint, C);
      for (int k = 0; k < 3; ++k) C[k] += bone.trans[k];
      float toStart[3];
      for (int k = 0; k < 3; ++k) toStart[k] = start[k] - C[k];
      // t is the point of the line closest to the box centre, as a fraction of the trace; tc keeps
      // it within the segment for the distance check.
      const float t = -Dot(toStart, delta) / lengthSq;
      const float tc = t < 0.0f ? 0.0f : (t > 1.0f ? 1.0f : t);
      float off[3];
      for (int k = 0; k < 3; ++k) off[k] = toStart[k] + tc * delta[k];
      const float slack = hv.radiusSquared - Dot(off, off);
      if (slack <= 0.0f) continue;
      // Only boxes that compete by distance are dropped here; one that outranks the current hit
      // goes on to the slab test with its own bound.
      if (nearest && M <= t - std::sqrt(slack / lengthSq)) continue;
      // Box slabs in the bone's frame.
      float a[3], b[3];
      DObj_PointToBoneLocal(start, &bone, a);
      DObj_PointToBoneLocal(end, &bone, b);
      float E = 0.0f, X = M;
      int32_t axis = -1;
      float side = 1.0f;
      bool miss = false;
      for (int k = 0; k < 3 && !miss; ++k) {
        // s is the direction of travel along the axis (+1 when still).
        const float s = b[k] - a[k] >= 0.0f ? 1.0f : -1.0f;
        const float L = std::fabs(a[k] - b[k]);
        // Along an axis the box is entered after a distance of u - v and left after L - (u + v).
        // Travelling from 0 to 10 past a box centred at 6 with half size 1, L = 10, u = 4 and v =
        // -1, so entry is at 0.5 and exit at 0.7.
        const float u = L * 0.5f - hv.halfSize[k];
        const float v = ((a[k] + b[k]) * 0.5f - hv.midPoint[k]) * s;
        // Both sides stay multiplied by L so that an axis without movement needs no division:
        // there L is 0, and a start outside the slab ends as a miss before the divide is reached.
        if (u - v > L * E) {
          if (u - v >= L * X) {
            miss = true;
            break;
          }
          // E keeps the latest entry over the axes and X the earliest exit. The axis that last
          // raised E is the face that was struck, and its normal points against the travel.
          E = (u - v) / L;
          axis = k;
          side = -s;
        }
        if (u + v > 0.0f && L * X > L - (u + v)) {
          if (L - (u + v) <= L * E) {
            miss = true;
            break;
          }
          X = (L - (u + v)) / L;
        }
      }
      if (miss) continue;
      // No axis raised E above 0, so the start already lies within all three slabs.
      if (axis < 0) {
        // Starting inside: only a trace heading in toward the model's vertical axis hits.
        if (delta[0] * start[0] + delta[1] * start[1] < 0.0f) {
          // This ends the whole trace, whatever the priorities of the remaining boxes. A start at
          // (10, 0) moving by (-5, 0) gives a product of -50, so it hits at fraction 0 with the
          // normal (1, 0, 0).
          result->fraction = 0.0f;
          float n[3] = {start[0], start[1], 0.0f};
          const float len = std::sqrt(n[0] * n[0] + n[1] * n[1]);
          if (len > 0.0f) {
            n[0] /= len;
            n[1] /= len;
          }
          std::memcpy(result->normal, n, 12);
          result->modelIndex = static_cast<uint16_t>(h);
          result->boneName = model->boneNames[j];
          result->partClass = c;
          return;
        }
        continue;
      }
      if (M <= E) continue;
      if (special) {
        // A confirmed part counts only if the trace also meets one of the model's collision
        // surfaces, whatever their contents. That result is then thrown away: the reported
        // fraction and normal are still those of the box.
        if (p == DOBJ_PART_CONFIRMED) {
          TraceResult work;
          CM_ResetTraceResult(&work);
          const uint32_t base = static_cast<uint32_t>(DObj_GetModelBoneBase(obj, h));
          if (XModel_TraceCollisionSurfaces(obj, h, base, &work, matrices + base, start, end, -1) < 0) continue;
        }
        // After a special hit even a higher ordinary priority has to be nearer than it. The
        // threshold stays, so ordinary boxes of the same rank as before may still win.
        limit = E;
      } else {
        threshold = p;
      }
      result->fraction = E;
      result->modelIndex = static_cast<uint16_t>(h);
      result->boneName = model->boneNames[j];
      result->partClass = c;
      best = static_cast<int32_t>(i);
      bestAxis = axis;
      bestSide = side;
    }
  }
  // The normal is worked out once, for the final winner, from the struck axis of its bone turned
  // into the space of the trace.
  if (best >= 0) {
    float n[3];
    DObjBoneMatrix_Axis(matrices[best], bestAxis, n);
    for (int k = 0; k < 3; ++k) result->normal[k] = bestSide * n[k];
  }
}

// Uses the same contents, bone range and hidden-part filters as the posed surface trace, so the
// bones marked here are the ones whose matrices that trace may read. The mask is only added to,
// never cleared.
void XModel_AddCollisionBones(const XModel* model, const DObj* obj, uint32_t base, int32_t contents, uint32_t* mask) {
  if (model->collLod < 0) return;
  const XModelCollisionEntry* entries = XModel_GetCollisionEntries(model);
  for (int32_t e = 0; e < model->numBoneInfoExtra; ++e) {
    if (!(static_cast<int32_t>(entries[e].contents) & contents)) continue;
    if (entries[e].boneIndex < 0 || entries[e].boneIndex >= model->numBones) continue;
    const uint32_t bone = base + static_cast<uint32_t>(entries[e].boneIndex);
    if (!BoneMask_Test(obj->hiddenParts, bone)) BoneMask_Set(mask, bone);
  }
}

void DObj_GetContentsBoneMask(const DObj* obj, int32_t contents, uint32_t* mask) {
  BoneMask_Zero(mask);
  uint32_t base = 0;
  for (int32_t h = 0; h < obj->modelCount; ++h) {
    const XModel* model = DObj_GetModel(obj, h);
    XModel_AddCollisionBones(model, obj, base, contents, mask);
    base += model->numBones;
  }
  DObj_AddAncestorBones(obj, mask);
}

static void TraceEachModel(const DObj* obj, const float* start, const float* end, int32_t contents,
                           DObjTraceResult* result, bool posed) {
  result->modelIndex = 0;
  result->boneName = 0;
  result->partClass = 0;
  if (posed && !obj->boneMatrices) return;
  // One work result serves all models, so its fraction keeps shrinking and a later model reports a
  // bone only if its hit is nearer. That is why the last write to modelIndex and boneName belongs
  // to the nearest hit.
  TraceResult work;
  CM_ResetTraceResult(&work);
  work.fraction = result->fraction;
  uint32_t base = 0;
  for (int32_t h = 0; h < obj->modelCount; ++h) {
    const XModel* model = DObj_GetModel(obj, h);
    int32_t bone;
    if (posed) {
      bone = XModel_TraceCollisionSurfaces(obj, h, base, &work, obj->boneMatrices + base, start, end, contents);
    } else {
      // The static path uses the model's combined contents to skip it early, and traces each model
      // in its own bind space without the offset of the bone it hangs from.
      bone = XModel_GetContents(model) & contents ? XModel_TraceStatic(model, &work, start, end, contents) : -1;
    }
    if (bone >= 0) {
      result->modelIndex = static_cast<uint16_t>(h);
      result->boneName = model->boneNames[bone];
    }
    base += model->numBones;
  }
  // After a miss the fraction is the caller's own, while flags and normal are those left by
  // CM_ResetTraceResult.
  result->fraction = work.fraction;
  result->surfaceFlags = work.surfaceFlags;
  std::memcpy(result->normal, work.normal, 12);
}

void DObj_TraceModels(const DObj* obj, const float* start, const float* end, int32_t contents, DObjTraceResult* result) {
  TraceEachModel(obj, start, end, contents, result, true);
}

void DObj_TraceModelsStatic(const DObj* obj, const float* start, const float* end, int32_t contents,
                            DObjTraceResult* result) {
  TraceEachModel(obj, start, end, contents, result, false);
}

// The array needs room for one pointer per bone of the instance. The pointers lead into the
// models' own data, so they must not outlive the models.
void DObj_GetHitVolumes(const DObj* obj, const XModelHitVolume** out) {
  uint32_t i = 0;
  for (int32_t h = 0; h < obj->modelCount; ++h) {
    const XModel* model = DObj_GetModel(obj, h);
    const XModelHitVolume* hits = XModel_GetHitVolumes(model);
    for (int32_t j = 0; j < model->numBones; ++j) out[i++] = &hits[j];
  }
}

void DObj_GetRootHitVolumeBounds(const DObj* obj, Bounds* out) {
  float lo[3] = {131072.0f, 131072.0f, 131072.0f};
  float hi[3] = {-131072.0f, -131072.0f, -131072.0f};
  bool any = false;
  const XModel* model = DObj_GetModel(obj, 0);
  const XModelHitVolume* hits = XModel_GetHitVolumes(model);
  const DObjBoneMatrix* bases = XModel_GetBaseMatrices(model);
  for (int32_t j = 0; j < model->numBones; ++j) {
    const XModelHitVolume& hv = hits[j];
    if (BoneMask_Test(obj->hiddenParts, static_cast<uint32_t>(j))) continue;
    // A box that is flat along one axis is left out altogether.
    if (hv.halfSize[0] == 0.0f || hv.halfSize[1] == 0.0f || hv.halfSize[2] == 0.0f) continue;
    any = true;
    for (int k = 0; k < 3; ++k) {
      // Only the base translation is added, not the base rotation: centre 5, translation 10 and
      // half size 2 cover 13 to 17.
      const float c = hv.midPoint[k] + bases[j].trans[k];
      if (c - hv.halfSize[k] < lo[k]) lo[k] = c - hv.halfSize[k];
      if (c + hv.halfSize[k] > hi[k]) hi[k] = c + hv.halfSize[k];
    }
  }
  for (int k = 0; k < 3; ++k) {
    // With no usable box the half size is negative, which callers can tell from a real box of size
    // zero.
    if (!any) {
      out->midPoint[k] = 0.0f;
      out->halfSize[k] = -131072.0f;
      continue;
    }
    out->midPoint[k] = (lo[k] + hi[k]) * 0.5f;
    out->halfSize[k] = out->midPoint[k] - lo[k];
  }
}

// Encloses all collision entries after rotation by the three axes. With no entries it returns
// false and the same negative half size as the hit-volume bounds.
bool XModel_GetRotatedCollisionBounds(const XModel* model, const float (*axes)[3], Bounds* out) {
  const XModelCollisionEntry* entries = XModel_GetCollisionEntries(model);
  if (model->numBoneInfoExtra <= 0) {
    for (int k = 0; k < 3; ++k) {
      out->midPoint[k] = 0.0f;
      out->halfSize[k] = -131072.0f;
    }
    return false;
  }
  float lo[3] = {1e30f, 1e30f, 1e30f}, hi[3] = {-1e30f, -1e30f, -1e30f};
  for (int32_t e = 0; e < model->numBoneInfoExtra; ++e) {
    const float* c = entries[e].midPoint;
    const float* h = entries[e].halfSize;
    for (int k = 0; k < 3; ++k) {
      const float centre = c[0] * axes[0][k] + c[1] * axes[1][k] + c[2] * axes[2][k];
      // Absolute values pick the farthest corner for each output axis without visiting all eight.
      // Half sizes of 1 and 1 turned by 45 degrees give about 0.707 + 0.707 = 1.414.
      const float extent = std::fabs(axes[0][k]) * h[0] + std::fabs(axes[1][k]) * h[1] + std::fabs(axes[2][k]) * h[2];
      if (centre - extent < lo[k]) lo[k] = centre - extent;
      if (centre + extent > hi[k]) hi[k] = centre + extent;
    }
  }
  for (int k = 0; k < 3; ++k) {
    out->midPoint[k] = (lo[k] + hi[k]) * 0.5f;
    out->halfSize[k] = (hi[k] - lo[k]) * 0.5f;
  }
  return true;
}
