// Stepping a physics world: in the game frame (worlds 3 and 4) and in the worker job (worlds
// 0 to 2), with impact reports, drag, the sweep that keeps fast bodies out of walls and the
// map bounds.
#include <cmath>
#include <cstring>

#include "collision/cm_map.h"
#include "collision/cm_trace.h"
#include "core/worker.h"
#include "database/assets/models.h"
#include "physics/collide/phys_space.h"
#include "physics/collision/phys_world_query.h"
#include "physics/phys_object.h"
#include "physics/phys_settings.h"
#include "server/sv_world.h"
#include "ui/cg_trace_services.h"

namespace {

// Rotation is stored as rows of four floats, so axis k is column k: elements k, 4 + k and 8 + k.
// Phys_ResetSweepPoint expects axes in this same form, one direction per row.
void BodyAxis(const PhysBody* body, float (*axis)[3]) {
  const float* R = body->rotation;
  for (int32_t k = 0; k < 3; ++k) {
    for (int32_t i = 0; i < 3; ++i) axis[k][i] = R[i * 4 + k];
  }
}

// Runs before the first solver step of a frame or job, so the saved position and axes are the pose
// from which that advance starts. Bodies without object info only get their touched mark cleared.
void RememberTransforms(PhysWorld* world) {
  for (PhysBody* b = world->firstBody; b; b = b->next) {
    Phys_BodySetTouched(b, 0);
    PhysObjectInfo* info = Phys_GetObjectInfo(b);
    if (!info) continue;
    for (int32_t i = 0; i < 3; ++i) info->prevPosition[i] = b->position[i];
    BodyAxis(b, info->prevAxis);
  }
}

// Runs after the solver, so forces added for one step don't carry over into the next. The enabled
// bodies are the ones the solver may have moved, hence their geoms are flagged as moved here;
// disabled bodies keep theirs as they are.
void ClearAccumulators(PhysWorld* world) {
  for (PhysBody* b = world->firstBody; b; b = b->next) {
    if (!Phys_BodyIsEnabled(b)) continue;
    for (int32_t k = 0; k < 4; ++k) b->force[k] = b->torque[k] = 0.0f;
    for (PhysGeom* g = b->firstGeom; g; g = g->bodyNext) Phys_GeomMoved(g);
  }
}

// Contact joints last for one step. The group has to be emptied after Phys_ReportImpacts and the
// solver have used it and before the next collision pass fills it again.
void EmptyContacts(int32_t world) {
  Phys_ContactGroupEmpty(&g_physContactGroups[world]);
  Phys_GetWorldState(world)->jitterRegionCount = 0;
}

// Preparation, map collision, impact reports and the solver's step.
void CollideAndSolve(int32_t world, float seconds) {
  PhysStepData data;
  Phys_PrepareWorldStep(world, seconds, &data);
  Phys_CollideSpaceWithWorld(Phys_GetSpace(world), Phys_GetWorldGeom(), &data, Phys_CollidePair);
  // Impacts are measured between contact creation and the solver, because the solver changes the
  // velocities from which the impulses are worked out.
  Phys_ReportImpacts(world);
  Phys_QuickStep(Phys_GetWorld(world), seconds);
}

// The world model's bounds; false while no map is loaded.
bool WorldBounds(Bounds* out) {
  const ClipMap& map = cm();
  if (!map.cmodels || map.numSubModels == 0) return false;
  CM_GetInlineModelBounds(0, out);
  return true;
}

float Length3(const float* v) { return std::sqrt(Phys_Dot3(v, v)); }

}  // namespace

// Settings are read again on each step, so a changed value takes effect at the next one. The
// contact parameters and the step data are filled in before the pair pass, which receives that
// data, and the hook runs last, just before map collision.
void Phys_PrepareWorldStep(int32_t world, float seconds, PhysStepData* out) {
  PhysWorld* w = Phys_GetWorld(world);
  PhysWorldState* s = Phys_GetWorldState(world);
  w->stepSeconds = seconds;
  Phys_WorldSetCfm(w, phys_cfm->current.value);
  Phys_WorldSetErp(w, phys_erp->current.value);
  float mcv = phys_mcv->current.value;
  if (world == PHYSICS_WORLD_RAGDOLLS) mcv = phys_mcv_ragdoll->current.value;
  else if (world == PHYSICS_WORLD_VEHICLES) mcv = seconds * phys_mcv_vehicle->current.value * 20.0f;
  Phys_WorldSetContactMaxCorrectingVel(w, mcv);
  Phys_WorldSetContactSurfaceLayer(w, phys_csl->current.value);
  Phys_WorldSetIterations(w, phys_qsi->current.integer);
  Phys_WorldSetAutoDisableLinearThreshold(w, phys_autoDisableLinear->current.value);
  Phys_WorldSetAutoDisableAngularThreshold(w, phys_autoDisableAngular->current.value * 0.017453292f);
  Phys_WorldSetAutoDisableTime(w, phys_autoDisableTime->current.value);

  const float g = world == PHYSICS_WORLD_RAGDOLLS ? phys_gravity_ragdoll->current.value : phys_gravity->current.value;
  // The stored direction points against the pull: with a direction of (0, 0, 1) and a strength of
  // 800, the world gets (0, 0, -800).
  Phys_WorldSetGravity(w, -g * s->gravityDir[0], -g * s->gravityDir[1], -g * s->gravityDir[2]);

  s->contactSurfaceLayer = phys_csl->current.value;
  s->frictionScale = phys_frictionScale->current.value;
  s->contactErp = phys_contact_erp->current.value;
  s->contactCfm = phys_contact_cfm->current.value;
  s->contactErpRagdoll = phys_contact_erp_ragdoll->current.value;
  s->contactCfmRagdoll = phys_contact_cfm_ragdoll->current.value;
  s->contactErpVehicle = phys_contact_erp_vehicle->current.value;
  s->contactCfmVehicle = phys_contact_cfm_vehicle->current.value;
  s->contactErpVehicleSoft = phys_contact_erp_vehicleSoft->current.value;
  s->contactCfmVehicleSoft = phys_contact_cfm_vehicleSoft->current.value;

  out->world = world;
  out->seconds = seconds;
  if (s->collideObjectPairs) Phys_SpaceCollideAllPairs(Phys_GetSpace(world), out, Phys_CollidePair);
  if (s->preStepHook) s->preStepHook();
}

void Phys_RunWorldFrame(int32_t world, float seconds) {
  PhysWorld* w = Phys_GetWorld(world);
  Phys_SetWorldStepMs(world, static_cast<int32_t>(seconds * 1000.0f + 0.5f));
  RememberTransforms(w);
  // A world without bodies skips preparation too, so its pre-step hook isn't called and its
  // settings aren't refreshed. The clean-up below still runs.
  if (w->bodyCount > 0) CollideAndSolve(world, seconds);
  ClearAccumulators(w);
  EmptyContacts(world);
  for (PhysBody* b = w->firstBody; b; b = b->next) {
    Phys_ConstrainObject(world, b);
    Phys_ApplyDrag(world, b, seconds);
  }
}

void Phys_ResetWorldTime(int32_t world, int32_t time) {
  PhysWorldState* s = Phys_GetWorldState(world);
  const int32_t b = Phys_LoadTimeBase(s);
  const int32_t e = Phys_LoadSimTime(s);
  if (b < e) {
    const float f = static_cast<float>(time - b) / static_cast<float>(e - b);
    if (Phys_LoadLerpFrac(s) <= f) return;
    if (f >= 0.0f && f <= 1.0f) {
      Phys_StoreLerpFrac(s, f);
      return;
    }
  }
  Phys_StoreTimeBase(s, time);
  Phys_StoreSimTime(s, time);
  Phys_StoreLerpFrac(s, 1.0f);
}

// Cleans up after one job step and picks the next minimum step length from the load. Up to 32
// enabled bodies give 17 ms, 50 or more give 34 ms for ragdolls and 67 ms otherwise. With 41 the
// fraction is 0.5, giving 25 ms or 42 ms.
void Phys_FinishJobStep(int32_t world) {
  PhysWorld* w = Phys_GetWorld(world);
  ClearAccumulators(w);
  EmptyContacts(world);
  const float seconds = w->stepSeconds;
  int32_t moving = 0;
  // Phys_ApplyDrag returns 1 for an enabled body and 0 for a disabled one, so the sum counts the
  // bodies still being simulated.
  for (PhysBody* b = w->firstBody; b; b = b->next) moving += Phys_ApplyDrag(world, b, seconds);
  float f = static_cast<float>(moving - 32) / 18.0f;
  f = f < 0.0f ? 0.0f : (f > 1.0f ? 1.0f : f);
  const int32_t lo = 17;
  const int32_t hi = world == PHYSICS_WORLD_RAGDOLLS ? 34 : 67;
  Phys_SetWorldStepMs(world, lo + static_cast<int32_t>(static_cast<float>(hi - lo) * f));
}

void Phys_RunWorldJob(const void* cmd) {
  const auto* job = static_cast<const PhysJob*>(cmd);
  // A command whose word is above 1 goes back into the queue and nothing is stepped in this call.
  if (job->word > 1) {
    Worker_QueueCmd(0, cmd);
    return;
  }
  const int32_t world = job->world;
  if (world < 0 || world >= PHYS_WORLD_COUNT) return;
  const int32_t target = job->targetTime;
  PhysWorldState* s = Phys_GetWorldState(world);
  PhysWorld* w = Phys_GetWorld(world);
  // A target before the time base means time went backwards. The reset must come before simTime is
  // read, since it may move the simulated time to the target.
  if (target < Phys_LoadTimeBase(s)) Phys_ResetWorldTime(world, target);
  int32_t simTime = Phys_LoadSimTime(s);
  if (simTime < target) {
    // The old simulated time becomes the base together with the transforms remembered on the next
    // line. The two must change together, or the fraction stored at the end would refer to the
    // wrong starting pose.
    Phys_StoreTimeBase(s, simTime);
    RememberTransforms(w);
    // At most two steps: the first covers half the gap, the second all that is left, each raised
    // to the minimum if shorter. A 100 ms gap with a 17 ms minimum gives 50 and 50. The minimum is
    // read anew each time because Phys_FinishJobStep may change it.
    for (int32_t divisor = 2; simTime < target && divisor > 0; --divisor) {
      int32_t step = (target - simTime) / divisor;
      const int32_t minStep = Phys_GetWorldStepMs(world);
      if (step < minStep) step = minStep;
      if (w->bodyCount > 0) CollideAndSolve(world, static_cast<float>(step) * 0.001f);
      simTime += step;
      Phys_StoreSimTime(s, simTime);
      Phys_FinishJobStep(world);
    }
    // Done once after both steps, so a single sweep covers the body's whole path since the last
    // job.
    for (PhysBody* b = w->firstBody; b; b = b->next) Phys_ConstrainObject(world, b);
    if (s->postJobHook) s->postJobHook();
  }
  const int32_t base = Phys_LoadTimeBase(s);
  simTime = Phys_LoadSimTime(s);
  // Minimum steps can carry the simulation past the target. For a 20 ms gap and a minimum that
  // stays at 17, two steps reach 34 ms, so the fraction is 20 / 34, about 0.59. If no step was
  // needed, just this fraction moves.
  const float frac =
      simTime > base ? static_cast<float>(target - base) / static_cast<float>(simTime - base) : 1.0f;
  Phys_StoreLerpFrac(s, frac);
}

int32_t Phys_ApplyDrag(int32_t world, PhysBody* body, float seconds) {
  if (!Phys_BodyIsEnabled(body)) return 0;
  float* v = body->linearVelocity;
  float* a = body->angularVelocity;
  if (world == PHYSICS_WORLD_RAGDOLLS) {
    // Ragdolls lose 1% of their spin per call whatever the step length, and their linear velocity
    // is left alone.
    for (int32_t i = 0; i < 3; ++i) a[i] *= 0.99f;
    return 1;
  }
  // Clamped at zero so that a long step or a high drag setting stops the body instead of reversing
  // its motion.
  const float lin = std::fmax(0.0f, 1.0f - seconds * phys_dragLinear->current.value);
  const float ang = std::fmax(0.0f, 1.0f - seconds * phys_dragAngular->current.value);
  for (int32_t i = 0; i < 3; ++i) {
    v[i] *= lin;
    a[i] *= ang;
  }
  return 1;
}

// The sweep comes first, since it may pull the body back and the bounds test has to see the
// corrected position. A body whose position reaches or leaves the map bounds on one axis is
// disabled, not removed; without a map the test is skipped.
void Phys_ConstrainObject(int32_t world, PhysBody* body) {
  if (!Phys_BodyIsEnabled(body)) return;
  Phys_SweepObject(world, body);
  Bounds bounds;
  if (!WorldBounds(&bounds)) return;
  for (int32_t i = 0; i < 3; ++i) {
    if (std::fabs(body->position[i] - bounds.midPoint[i]) >= bounds.halfSize[i]) {
      Phys_BodyDisable(body);
      return;
    }
  }
}

void Phys_GetGeomSweepBox(PhysGeom* geom, float* centreOffset, float* halfSize) {
  PhysGeomCenterAndHalfSize box;
  Phys_GeomGetCenterAndHalfSize(geom, &box);
  for (int32_t i = 0; i < 3; ++i) {
    centreOffset[i] = box.offset[i];
    halfSize[i] = box.halfSize[i];
  }
}

// Yields a small core for the sweep, not the full extent of the shape. Offset and half size start
// at zero, so unknown types and geoms with missing data give a zero box at the origin.
void Phys_UserGeomGetCenterAndHalfSize(PhysGeom* geom, PhysGeomCenterAndHalfSize* out) {
  for (int32_t i = 0; i < 3; ++i) out->offset[i] = out->halfSize[i] = 0.0f;
  const void* data = Phys_GeomClassData(geom);
  switch (geom->type) {
    case PHYS_GEOM_BRUSHMODEL: {
      const auto* d = static_cast<const PhysBrushModelGeomData*>(data);
      Bounds b;
      const ClipMap& map = cm();
      if (!map.cmodels || d->inlineModel >= map.numSubModels) return;
      CM_GetInlineModelBounds(d->inlineModel, &b);
      const float z = b.halfSize[2] * 0.01f;
      out->halfSize[0] = std::fmin(b.halfSize[0] * 0.01f, z);
      out->halfSize[1] = std::fmin(b.halfSize[1] * 0.01f, z);
      out->halfSize[2] = z;
      return;
    }
    case PHYS_GEOM_CYLINDER:
    case PHYS_GEOM_CAPSULE: {
      const auto* d = static_cast<const PhysShapeGeomData*>(data);
      const float length = geom->type == PHYS_GEOM_CYLINDER ? d->halfLength : d->halfLength + 2.0f * d->radius;
      // The factor is 1 / sqrt(2), the half side of a square inscribed in the circular section. A
      // cylinder of radius 10 gives about 7.07, or 3 if its half length is just 3.
      const float h = std::fmin(d->radius * 0.70710677f, length);
      for (float& v : out->halfSize) v = h;
      return;
    }
    case PHYS_GEOM_GLASS: {
      // The piece's size (its diameter) from the glass record's piece entry, not the thickness.
      const auto* d = static_cast<const PhysGlassGeomData*>(data);
      const auto* outlines = static_cast<const GlassPieceOutlines*>(d->glass);
      if (!outlines || !outlines->pieces || d->pieceIndex < 0) return;
      float size;
      std::memcpy(&size, outlines->pieces + static_cast<intptr_t>(d->pieceIndex) * 32 + 28, sizeof(size));
      for (float& v : out->halfSize) v = size;
      return;
    }
    case PHYS_GEOM_COLLMAP: {
      const auto* d = static_cast<const PhysCollmapGeomData*>(data);
      const auto* collmap = static_cast<const PhysCollmap*>(d->shapeList);
      if (!collmap || !collmap->count || !collmap->parts) return;
      float mid[3], half[3];
      Phys_GetCollmapBounds(collmap, mid, half);
      // A brush part's bounds are the whole brush: the sweep takes a small core of it.
      const float h = std::fmin(half[0], std::fmin(half[1], half[2])) * (collmap->parts[0].geometry ? 0.01f : 1.0f);
      for (int32_t i = 0; i < 3; ++i) {
        // The bounds' middle is taken relative to the geom's centre offset, so that the result can
        // be rotated and added to the body position.
        out->offset[i] = mid[i] - d->centreOffset[i];
        out->halfSize[i] = h;
      }
      return;
    }
    default:
      return;
  }
}

// Restarts the sweep at a given pose, using the same offset point as Phys_SweepObject. Without
// this, a body placed elsewhere would be swept from its old place and could be stopped by walls in
// between.
void Phys_ResetSweepPoint(PhysBody* body, const float* position, const float (*axis)[3]) {
  if (!body->firstGeom) return;
  PhysObjectInfo* info = Phys_GetObjectInfo(body);
  float o[3], h[3];
  Phys_GetGeomSweepBox(body->firstGeom, o, h);
  for (int32_t i = 0; i < 3; ++i) {
    info->sweepPoint[i] = position[i] + o[0] * axis[0][i] + o[1] * axis[1][i] + o[2] * axis[2][i];
  }
}

// Traces a shrunken box from the last accepted point to the current one; on a hit it moves the
// body back and reflects its velocity. Disabled bodies, those with sweep flag 1 set and those
// without a geom are left out.
void Phys_SweepObject(int32_t world, PhysBody* body) {
  PhysObjectInfo* info = Phys_GetObjectInfo(body);
  if (!info || !Phys_BodyIsEnabled(body) || (info->sweepFlags & 1) || !body->firstGeom) return;
  const PhysWorldState* s = Phys_GetWorldState(world);
  float o[3], h[3];
  Phys_GetGeomSweepBox(body->firstGeom, o, h);
  const float c = 2.0f * s->contactSurfaceLayer;
  const bool thin = c > h[0];
  Bounds box = {};
  for (int32_t i = 0; i < 3; ++i) {
    // The box stays clear of surfaces the body merely rests on. With a layer of 0.5, c is 1: half
    // size 10 shrinks to 2, 1.1 shrinks to 0.1, and 0.8 counts as thin and is swept almost as a
    // point.
    if (thin) box.halfSize[i] = 0.001f;
    else if (c > 0.8f * h[0]) box.halfSize[i] = std::fmax(h[0] - c, 0.001f);
    else box.halfSize[i] = 0.2f * h[i];
  }
  float p[3];
  Phys_RotateVec(p, body->rotation, o);
  for (int32_t i = 0; i < 3; ++i) p[i] += body->position[i];
  // An unmoved body needs no new trace if its last one started clear. A stuck body is traced again
  // even at rest, so its state can change.
  if (p[0] == info->sweepPoint[0] && p[1] == info->sweepPoint[1] && p[2] == info->sweepPoint[2] &&
      info->solidState == PHYS_SOLID_CLEAR) {
    return;
  }
  TraceResult tr;
  CM_ResetTraceResult(&tr);
  if (world <= PHYSICS_WORLD_RAGDOLLS) {
    CG_TraceWithEntityFilter(&tr, info->sweepPoint, p, &box, s->contentsMask, nullptr);
  } else if (cm().cmodels) {
    SV_TraceWorldOnly(&tr, info->sweepPoint, p, &box, s->contentsMask, nullptr);
  }
  info->solidState = tr.startSolid ? PHYS_SOLID_STUCK : PHYS_SOLID_CLEAR;
  // A trace that starts inside something gives no usable hit. The body keeps its new place and the
  // sweep point follows it, which lets it work its way out.
  const bool hit = tr.fraction < 1.0f && !tr.startSolid;
  if (!hit) {
    info->blockedSweeps = 0;
  } else {
    // After ten blocked sweeps in a row a ragdoll body is let through: it keeps its position, and
    // the sweep point moves on with it. One unblocked sweep resets the count.
    if (world != PHYSICS_WORLD_RAGDOLLS || info->blockedSweeps < 10) {
      float d[3];
      for (int32_t i = 0; i < 3; ++i) d[i] = p[i] - info->sweepPoint[i];
      float fraction = tr.fraction;
      if (thin) {
        const float along = std::fabs(Phys_Dot3(tr.normal, d));
        // Stops a thin body short of the surface by 1% of its half size, measured along the
        // normal. With half size 0.5 and a path 10 deep, the fraction drops by 0.005 / 10 =
        // 0.0005.
        if (along > 0.0f) fraction = std::fmax(0.0f, fraction - h[0] * 0.01f / along);
      }
      for (int32_t i = 0; i < 3; ++i) p[i] = info->sweepPoint[i] + d[i] * fraction;
      float ro[3];
      Phys_RotateVec(ro, body->rotation, o);
      // p is the centre of the swept box, so the rotated offset is taken off again to get the body
      // position.
      Phys_BodySetPosition(body, p[0] - ro[0], p[1] - ro[1], p[2] - ro[2]);
      float* v = body->linearVelocity;
      const float speed = Length3(v);
      // Bounce factor: 0.2 up to a speed of 250, then falling so that a head-on hit rebounds at
      // 50. At 500 it is 0.1, and the line below removes 1.1 times the normal speed.
      const float r = speed > 0.0f ? std::fmin(0.2f, 50.0f / speed) : 0.2f;
      const float vn = Phys_Dot3(v, tr.normal) * (1.0f + r);
      for (int32_t i = 0; i < 3; ++i) v[i] -= tr.normal[i] * vn;
    }
    ++info->blockedSweeps;
  }
  for (int32_t i = 0; i < 3; ++i) info->sweepPoint[i] = p[i];
}

// Inverse mass felt at a point along a direction: the linear part plus the rotational part from
// the lever arm. The lever term is turned into body axes because the inverse inertia is kept
// there. A push through the body's position gives just invMass. The direction should be unit
// length.
float Phys_GetEffectiveInvMass(const PhysBody* body, const float* point, const float* direction) {
  float r[3], rxd[3], u[3], Iu[3];
  for (int32_t i = 0; i < 3; ++i) r[i] = point[i] - body->position[i];
  Phys_Cross3(rxd, r, direction);
  Phys_UnrotateVec(u, body->rotation, rxd);
  Phys_RotateVec(Iu, body->invInertia, u);  // the body's own inverse inertia, in its axes
  return std::fabs(Phys_Dot3(u, Iu)) + body->invMass;
}

// Returns an impulse despite its name: the relative speed along the normal divided by the mean of
// the two inverse masses. A speed of 100 with inverse masses 0.1 and 0.3 gives 100 / 0.2 = 500.
// Negative results become 0.
float Phys_GetPairImpactSpeed(const PhysBody* body1, const PhysBody* body2, const float* point, const float* normal) {
  float v1[3], v2[3];
  Phys_BodyGetPointVelocity(body1, point, v1);
  Phys_BodyGetPointVelocity(body2, point, v2);
  const float rel = (v2[0] - v1[0]) * normal[0] + (v2[1] - v1[1]) * normal[1] + (v2[2] - v1[2]) * normal[2];
  const float impulse = rel / (0.5f * body1->invMass + 0.5f * body2->invMass);
  return impulse > 0.0f ? impulse : 0.0f;
}

// Gives at most one report per body and step: the mean position of its hard contacts, with the
// normal, impulse and surface flags of the strongest one. Hooks run while the body and joint lists
// are being walked, so they must not unlink the current entry.
void Phys_ReportImpacts(int32_t world) {
  PhysWorldState* s = Phys_GetWorldState(world);
  for (PhysBody* b = Phys_GetWorld(world)->firstBody; b; b = b->next) {
    float sum[3] = {0.0f, 0.0f, 0.0f};
    int32_t count = 0;
    float best = 0.0f;
    float bestNormal[3] = {0.0f, 0.0f, 0.0f};
    int32_t bestBoth = 0;
    uint32_t bestFlags = 0;
    for (PhysJointNode* n = b->firstJointNode; n; n = n->next) {
      PhysJoint* joint = n->joint;
      if (joint->kind != PHYS_JOINT_CONTACT) continue;
      auto* cj = static_cast<PhysContactJoint*>(joint);
      PhysContact* c = &cj->contact;
      PhysBody* b1 = joint->nodes[0].body;
      PhysBody* b2 = joint->nodes[1].body;
      const bool both = b1 && b2;
      const bool soft = cj->surface.softCfm >= 0.01f;
      // Tested on the contact's own normal, before the soft filter and the sign change, so soft
      // contacts reach this hook too. The 0.7 limit accepts normals within about 45 degrees of the
      // z axis.
      if (s->glassContactHook && ((c->surfaceFlags >> 20) & 0x1F) == 9 && Phys_BodyReportsSurfaceContacts(b) &&
          c->normal[2] > 0.7f) {
        s->glassContactHook(c->position, c->normal);
      }
      if (!both) Phys_ApplyJitterToContact(world, c, b1, b2, soft);
      // Soft contacts count neither towards the mean position nor as the strongest impact.
      if (soft) continue;
      float normal[3] = {c->normal[0], c->normal[1], c->normal[2]};
      // The normal is flipped for the second body and flipped again for a reversed joint, so the
      // two cancel out when both apply.
      bool negate = b == b2;
      if (joint->flags & PHYS_JOINT_REVERSED) negate = !negate;
      if (negate) {
        for (float& v : normal) v = -v;
      }
      float impulse;
      if (both) {
        impulse = Phys_GetPairImpactSpeed(b1, b2, c->position, normal);
      } else {
        const float m = Phys_GetEffectiveInvMass(b, c->position, normal);
        float v[3];
        Phys_BodyGetPointVelocity(b, c->position, v);
        // Speed into the surface divided by the effective inverse mass: 100 into it with 0.1 gives
        // 1000. A body moving away gives 0.
        impulse = std::fmax(0.0f, -Phys_Dot3(v, normal) / m);
      }
      for (int32_t i = 0; i < 3; ++i) sum[i] += c->position[i];
      ++count;
      if (impulse > best) {
        best = impulse;
        for (int32_t i = 0; i < 3; ++i) bestNormal[i] = normal[i];
        bestBoth = both ? 1 : 0;
        bestFlags = c->surfaceFlags;
      }
    }
    // Resting or separating contacts alone leave best at 0, so the body makes no report; this also
    // keeps the mean from dividing by zero.
    if (count == 0 || best == 0.0f) continue;
    const float mean[3] = {sum[0] / count, sum[1] / count, sum[2] / count};
    if (world >= PHYSICS_WORLD_VEHICLES) {
      if (s->impactHook) s->impactHook(b, mean, bestNormal, best, bestBoth, bestFlags);
    }
    // Client worlds hand their impacts to the client's impact report, which does nothing here.
  }
}
