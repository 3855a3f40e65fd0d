// Physics vehicles: one body in the vehicle world carried on ray-cast wheels, with an upright
// joint against rolling over and a path joint for scripted routes.
#include "physics/phys_vehicle.h"

#include <cmath>
#include <cstring>

#include "collision/cm_trace.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/graph_float.h"
#include "core/math.h"
#include "core/memfile.h"
#include "database/assets/models.h"
#include "database/assets/vehicle_def.h"
#include "game/world/g_configstrings.h"
#include "game/world/g_phys_hooks.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"
#include "physics/phys_settings.h"
#include "renderer/backend/r_services.h"
#include "script/scr_vm.h"

namespace {

constexpr int32_t kWorld = PHYSICS_WORLD_VEHICLES;
constexpr float kDegToRad = 0.017453292f;
constexpr float kPi = 3.14159265f;
constexpr int32_t kJointLimitWarning = 73;
constexpr uint32_t kWheelSurfaceMode = 0x33FB;
constexpr uint32_t kVehicleContactMode = 0x3018;
// Doubles as a marker: WheelSurface compares mu with this exact value to tell a driven wheel from
// a braked one, so both places must use the same constant.
constexpr float kUnboundedFriction = 3.4028235e38f;

// s_used[i] says whether s_pool[i] is taken. A record keeps its address for its whole life, so
// callers may hold the pointer until PhysVeh_Destroy.
PhysVehicle s_pool[PHYSVEH_POOL_SIZE];
bool s_used[PHYSVEH_POOL_SIZE];
PhysVehNotifyFn s_notify;

// Reads through v->def, so def must be set before anything tuned is asked for; PhysVeh_Create and
// PhysVeh_Load both assign it before their first call that needs it.
float Tune(const PhysVehicle* v, int32_t slot) { return v->def->tuning[slot]; }
// Steering, drive and brake modes share one coding, decoded in PhysVeh_FinishWheels: 0 is the
// front pair, 1 the rear pair, 2 all wheels.
int32_t SteerMode(const PhysVehicle* v) { return v->def->wheelFlags[0]; }
int32_t DriveMode(const PhysVehicle* v) { return v->def->driveAxles; }
int32_t BrakeMode(const PhysVehicle* v) { return v->def->wheelFlags[1]; }

// The joint lives inside the vehicle record as raw bytes: a PhysJoint header first, then the data
// of its kind. PhysVeh_Save and PhysVeh_Load rely on that split.
PhysUprightJoint* Upright(PhysVehicle* v) { return reinterpret_cast<PhysUprightJoint*>(v->upright.bytes); }
PhysPathJoint* PathJoint(PhysVehicle* v) { return reinterpret_cast<PhysPathJoint*>(v->path.bytes); }

void Notify(const PhysVehicle* v, const char* name, const float* first, const float* second) {
  if (s_notify) s_notify(v->entityNum, name, first, second);
}

float PresetMass(const PhysVehicle* v) {
  PhysPresetValues p{};
  Phys_GetPresetValues(v->def->physPreset, &p);
  return p.mass;
}

float PresetFriction(const PhysVehicle* v) {
  PhysPresetValues p{};
  Phys_GetPresetValues(v->def->physPreset, &p);
  return p.friction;
}

// Rescales the body to the mass keeping its inertia distribution.
void SetBodyMass(PhysBody* body, float mass) {
  PhysMass m;
  Phys_BodyGetMass(body, &m);
  // The floor keeps a zero or negative mass, for example from a zero wreck scale, from reaching
  // the body.
  Phys_MassAdjust(&m, mass > PHYS_MIN_MASS ? mass : PHYS_MIN_MASS);
  Phys_BodySetMass(body, &m);
}

// Needs v->def, v->model, v->body and the created upright joint. The geometry is set before the
// mass because SetBodyMass rescales whatever mass data the body holds at that moment.
void SetupMass(PhysVehicle* v) {
  v->maxSpeed = Tune(v, PVT_MAX_SPEED);
  if (v->flags & PHYSVEH_WRECKED) {
    SetBodyMass(v->body, PresetMass(v) * Tune(v, PVT_WRECK_MASS_SCALE));
    return;
  }
  if (!G_ModelPhysCollmap(v->model)) {
    const XModel* model = G_GetModelForIndex(v->model);
    Com_RaiseError(ERR_DROP, "Vehicle xmodel '%s' is lacking a phys collmap",
                   model && model->name ? model->name : "");
    return;
  }
  // The factor is one minus the lowering: a lowering of 0.3 passes 0.7, while a wreck passes 1.0
  // and so loses the lowering.
  Phys_SetObjectModelGeom(v->model, kWorld, v->body, 1.0f - Tune(v, PVT_COM_LOWERING), false);
  PhysUprightJoint* u = Upright(v);
  u->pitchDeadZone = Tune(v, PVT_PITCH_DEAD_ZONE) * kDegToRad;
  u->rollDeadZone = Tune(v, PVT_ROLL_DEAD_ZONE) * kDegToRad;
  u->dampingX = Tune(v, PVT_UPRIGHT_DAMPING_X);
  u->dampingY = Tune(v, PVT_UPRIGHT_DAMPING_Y);
  u->dampingZ = Tune(v, PVT_UPRIGHT_DAMPING_Z);
  u->pitchStrength = Tune(v, PVT_UPRIGHT_PITCH_STRENGTH);
  u->rollStrength = Tune(v, PVT_UPRIGHT_ROLL_STRENGTH);
  SetBodyMass(v->body, PresetMass(v));
}

// Takes the first free slot and zeroes it, so flags, wheels and both joint headers start empty;
// PhysVeh_Destroy depends on this to see which joints were created. Returns null when the pool is
// full.
PhysVehicle* TakeRecord() {
  for (int32_t i = 0; i < PHYSVEH_POOL_SIZE; ++i) {
    if (s_used[i]) continue;
    s_used[i] = true;
    std::memset(&s_pool[i], 0, sizeof(PhysVehicle));
    return &s_pool[i];
  }
  return nullptr;
}

void ReturnRecord(PhysVehicle* v) {
  const ptrdiff_t i = v - s_pool;
  if (i >= 0 && i < PHYSVEH_POOL_SIZE) s_used[i] = false;
}

void BodyAxes(const PhysBody* body, float (*axis)[3]) { Phys_GetObjectAxis(body, axis); }

// Body axes to world axes.
void ToWorld(const float (*axis)[3], const float* local, float* out) {
  // Row k of axis is body axis k in world space: 0 points forward, 2 points up. The way back is a
  // dot product with each row, as PhysVeh_UpdateKinematics does.
  for (int32_t i = 0; i < 3; ++i) out[i] = local[0] * axis[0][i] + local[1] * axis[1][i] + local[2] * axis[2][i];
}

void LocalPointToWorld(const PhysVehicle* v, const float* local, float* out) {
  float origin[3];
  float axis[3][3];
  Phys_GetObjectOriginAndAxis(v->body, origin, axis);
  ToWorld(axis, local, out);
  for (int32_t i = 0; i < 3; ++i) out[i] += origin[i];
}

// Steers by geometry: all wheels roll around one turning centre, so each steered wheel gets its
// own direction and each driven wheel its own speed. The angle is in degrees, and a positive one
// puts the centre on the +y side.
void SetSteer(PhysVehicle* v, float angle) {
  v->steerAngle = angle;
  // Near zero the tangent goes to zero and the turning radius to infinity, so a straight course is
  // handled apart and resets every wheel to roll forward with equal shares.
  if (std::fabs(angle) <= 0.005f) {
    for (PhysVehicleWheel& w : v->wheels) {
      if (!(w.flags & PHYSVEH_WHEEL_PRESENT)) continue;
      w.rollDir[0] = 1.0f;
      w.rollDir[1] = w.rollDir[2] = 0.0f;
      w.driveScale = 1.0f;
      w.driveShare = 1.0f;
    }
    return;
  }
  const float s = angle > 0.0f ? 1.0f : -1.0f;
  // r is the sideways distance from pivot to centre, g the distance along the slant. With a
  // wheelBase of -100 and 45 degrees, r is 100 and g is 141.4. The sign of wheelBase places the
  // centre level with the axle that does not steer.
  const float r = std::fabs(v->wheelBase) / std::tan(angle * kPi / 180.0f);
  const float g = std::sqrt(r * r + v->wheelBase * v->wheelBase);
  const float cx = v->steerPivot[0] + v->wheelBase;
  const float cy = v->steerPivot[1] + r;
  float sum = 0.0f;
  int32_t driven = 0;
  for (PhysVehicleWheel& w : v->wheels) {
    if (!(w.flags & PHYSVEH_WHEEL_PRESENT)) continue;
    const float dx = cx - w.localPos[0];
    const float dy = cy - w.localPos[1];
    const float l = std::sqrt(dx * dx + dy * dy);
    if (w.flags & PHYSVEH_WHEEL_STEERED && l > 0.0f) {
      // The roll direction is perpendicular to the line from wheel to centre; s flips it so that
      // it points forward in turns to either side. A front wheel at the pivot in the 45 degree
      // case gets (0.707, 0.707).
      w.rollDir[0] = dy * s / l;
      w.rollDir[1] = -dx * s / l;
      w.rollDir[2] = 0.0f;
    }
    if (w.flags & PHYSVEH_WHEEL_DRIVEN) {
      // A wheel farther from the centre travels a longer arc and must turn faster. With rear
      // wheels 30 units either side and the centre 100 away, the distances 70 and 130 over 141.4
      // give 0.495 and 0.919.
      w.driveScale = g > 0.0f ? l / g : 1.0f;
      sum += w.driveScale;
      ++driven;
    }
  }
  // Normalises the shares so that they average one and the total drive force is unchanged by
  // steering. The scales 0.495 and 0.919 become shares of 0.70 and 1.30, which add up to the two
  // driven wheels.
  for (PhysVehicleWheel& w : v->wheels) {
    if ((w.flags & PHYSVEH_WHEEL_PRESENT) && (w.flags & PHYSVEH_WHEEL_DRIVEN))
      w.driveShare = sum > 0.0f ? w.driveScale * (static_cast<float>(driven) / sum) : 1.0f;
  }
}

// For skid steering the two wheel fields change meaning: driveScale becomes a speed added to the
// throttle and driveShare a turning force, where SetSteer stores plain factors. WheelSurface tells
// them apart by PHYSVEH_SKID_STEER.
void SetSkidSteerInput(PhysVehicle* v, float angle) {
  v->steerAngle = angle;
  const float c = angle != 0.0f ? v->halfTrack * v->skidTurnForce * Tune(v, PVT_FRICTION_FRONT) * 1.7f : 0.0f;
  // Wheel speed is yaw rate times half track: an input of 1 at 90 degrees per second (1.571
  // radians) with a half track of 30 gives 47.1 units per second. Even wheels run backwards and
  // odd ones forwards, which turns the vehicle on the spot.
  const float d = angle * v->skidTurnRate * v->halfTrack;
  for (int32_t i = 0; i < PHYSVEH_WHEEL_COUNT; ++i) {
    PhysVehicleWheel& w = v->wheels[i];
    if (!(w.flags & PHYSVEH_WHEEL_PRESENT)) continue;
    w.driveShare = c;
    w.driveScale = (i % 2 == 0) ? -d : d;
  }
}

// Fills the friction part of one wheel contact. Expects n and G as unit vectors with G lying in
// the ground plane, and s->mu2 already holding the normal sideways grip. Direction 1 is rolling,
// direction 2 is sideways. Braking is tested first, so a braked wheel with brake force applied
// does not drive.
void WheelSurface(int32_t index, PhysVehicle* v, PhysVehicleWheel* w, const float* n, const float* G, float h,
                  PhysContactSurface* s) {
  float p[3];
  // Velocities are taken relative to the platform, so a vehicle parked on a moving platform counts
  // as standing still; the platform's motion is added back to the contact targets at the end.
  Phys_BodyGetRelPointVelocity(v->body, w->localPos, p);
  p[0] -= v->platformVelocity[0];
  p[1] -= v->platformVelocity[1];
  const float e = Math_Vec3Dot(p, G);
  // A normal z below 0.7 means a slope steeper than about 45.6 degrees.
  const bool steep = n[2] < 0.7f;
  const bool skid = (v->flags & PHYSVEH_SKID_STEER) != 0;
  float g = 0.0f;
  if ((w->flags & PHYSVEH_WHEEL_BRAKED) && v->brakeForce > 0.0f) {
    s->slip1 = 0.0f;
    s->motion1 = 0.0f;
    s->mu = v->brakeForce * (steep ? 1.0f - G[2] * G[2] : 1.0f);
    // Keeps sideways grip at least 1 above the braking grip: a brake force of 3 with a grip of 2
    // raises mu2 to 4.
    if (s->mu + 1.0f > s->mu2) s->mu2 = s->mu + 1.0f;
    s->slip2 = 0.0f;
  } else if ((w->flags & PHYSVEH_WHEEL_DRIVEN) &&
             ((v->throttle != 0.0f && v->driveForce > 0.0f) || (skid && w->driveScale != 0.0f && w->driveShare > 0.0f))) {
    const bool downhill = v->throttle > 0.0f ? G[2] < 0.0f : G[2] > 0.0f;
    // On a steep slope a wheel drives when heading down or level, not up. Otherwise the branch
    // below removes the drive and leaves at most a brake grip, which shrinks with the climb: G[2]
    // of 0.8 keeps 0.36 of it.
    if (!steep || downhill || G[2] == 0.0f) {
      float k;
      float error;
      if (!skid) {
        s->motion1 = v->throttle * w->driveScale;
        error = v->throttle * w->driveScale - e;
        k = v->driveForce * w->driveShare;
      } else {
        s->motion1 = v->throttle + w->driveScale;
        k = v->driveForce;
        if (v->driveForce != 0.0f && w->driveShare != 0.0f) {
          float wt = 0.0f;
          if (v->maxSpeed >= 0.01f) {
            // Blends turning force into drive force as the throttle nears top speed. At half of
            // maxSpeed q is 0.5 and wt 0.75, so k is 0.0625 of the turning force plus 0.75 of the
            // drive force; with no throttle the turning force acts alone.
            const float q = 1.0f - std::fabs(v->throttle / v->maxSpeed);
            wt = 1.0f - q * q;
          }
          k = (1.0f - wt) * (1.0f - wt) * w->driveShare + k * wt;
        } else if (v->driveForce == 0.0f) {
          k = w->driveShare;
        }
        error = v->throttle != 0.0f ? v->throttle - e : w->driveScale - e;
      }
      // Turns the force into force per unit of speed error, which slip1 then takes as a
      // reciprocal. The floor of 0.1 avoids a division by zero once the wheel has reached its
      // target speed.
      k = k / std::fmax(std::fabs(error), 0.1f);
      s->mu = kUnboundedFriction;
      s->slip1 = k != 0.0f ? v->body->invMass / k : 0.0f;
      // Since k is force over error, this product comes back to about the drive force with the
      // sign of the error. Throttle 400, speed 300 and force 200 give k = 2 and g = 200, so hard
      // acceleration counts towards breaking the tyre loose.
      g = (v->throttle > 0.0f && std::fabs(v->throttle - e) > 5.0f) ? (v->throttle - e) * k : 0.0f;
    } else {
      s->slip1 = 0.0f;
      s->motion1 = 0.0f;
      if (w->flags & PHYSVEH_WHEEL_BRAKED) {
        s->mu2 = 0.0f;
        s->mu = (1.0f - G[2] * G[2]) * Tune(v, PVT_BRAKE_STRENGTH);
      } else {
        s->mu = s->mu2 = 0.0f;
      }
    }
    s->slip2 = std::fabs(e) * Tune(v, PVT_LATERAL_SLIP);
  } else {
    s->slip1 = 0.0f;
    s->motion1 = 0.0f;
    s->mu = 0.0f;
    s->slip2 = std::fabs(e) * Tune(v, PVT_LATERAL_SLIP);
  }
  float N[3];
  Math_Vec3Cross(n, G, N);
  if (steep && index <= 1) s->mu2 *= 1.0f - std::fabs(N[2]);
  // Sideways speed counts three times against the slide threshold: 50 units per second reaches a
  // threshold of 150 by itself. Above maxSpeed the value is divided down, so a vehicle past its
  // top speed slides less readily.
  float lateral = 3.0f * Math_Vec3Dot(p, N);
  if (e > v->maxSpeed) lateral = lateral / ((e - v->maxSpeed) * physVeh_slideReductionForHighSpeed->current.value + 1.0f);
  const bool front = index <= 1;
  const float threshold = Tune(v, front ? PVT_SLIDE_THRESHOLD_FRONT : PVT_SLIDE_THRESHOLD_REAR);
  // The two mu values select driven and coasting wheels. A wheel held by its brake takes the else
  // branch, which clears the slide and restores full grip.
  if ((s->mu == kUnboundedFriction || s->mu == 0.0f) && lateral * lateral + g * g >= threshold * threshold) {
    w->sliding = 1;
    const float c = Tune(v, front ? PVT_SLIDE_FRICTION_FRONT : PVT_SLIDE_FRICTION_REAR) * s->mu2;
    const float D = w->lateralFriction;
    if (c < D) {
      const float decay = Tune(v, front ? PVT_SLIDE_DECAY_FRONT : PVT_SLIDE_DECAY_REAR);
      // Grip fades towards the sliding value instead of dropping at once, and does not pass below
      // it. From 1.0 with a decay of 5 and a step of 0.01 the first step gives 0.95. The state
      // lives in lateralFriction between steps and jumps back to full grip when the slide ends.
      w->lateralFriction = std::fmax((1.0f - decay * h) * D, c);
      s->mu2 = w->lateralFriction;
    } else {
      s->mu2 = c;
      w->lateralFriction = c;
    }
  } else {
    w->sliding = 0;
    w->lateralFriction = s->mu2;
  }
  s->motion1 += v->platformVelocity[0] * G[0] + v->platformVelocity[1] * G[1];
  s->motion2 = v->platformVelocity[0] * N[0] + v->platformVelocity[1] * N[1];
}

// Finds the vehicle record for a traced entity, or null when the entity is not a vehicle in the
// pool.
PhysVehicle* VehicleOfEntity(int32_t entityNum) {
  for (int32_t i = 0; i < PHYSVEH_POOL_SIZE; ++i)
    if (s_used[i] && s_pool[i].entityNum == entityNum) return &s_pool[i];
  return nullptr;
}

// Room for n more contact joints in the vehicle world; warns when there is none.
bool ContactRoom(int32_t n) {
  PhysWorld* w = Phys_GetWorld(kWorld);
  PhysContactJointGroup* group = &g_physContactGroups[kWorld];
  // Both limits must hold, the joints of the world and the slots of its contact group. Callers ask
  // before each contact and stop adding at the first refusal.
  if (w->jointCount + n <= PHYS_MAX_JOINTS && group->count + static_cast<uint32_t>(n) <= group->capacity) return true;
  R_ReportLimitWarning(kJointLimitWarning, kWorld, w->jointCount, PHYS_MAX_JOINTS, static_cast<int32_t>(group->count),
                       static_cast<int32_t>(group->capacity));
  return false;
}

// Shoves the whole body along its forward axis when no driven wheel touches the ground but the
// body touches something, so a vehicle hung up on its hull can move off. A body tilted more than
// 60 degrees gets no push.
void PushWhenBlocked(PhysVehicle* v) {
  if (v->throttle == 0.0f || v->driveForce <= 0.0f) return;
  float axis[3][3];
  BodyAxes(v->body, axis);
  if (axis[2][2] < 0.5f) return;
  // driveForce acts as an acceleration here, hence the factor of mass. The low friction set below
  // lasts until the next PhysVeh_StepWheels sets it again.
  const float f = v->body->mass.mass * v->driveForce * (v->throttle < 0.0f ? -1.0f : 1.0f);
  Phys_BodyAddRelForce(v->body, f, 0.0f, 0.0f);
  Phys_SetObjectFriction(v->body, 0.1f);
}

// Turns the vehicle into a loose body. It does nothing the second time, which keeps the mass and
// the pending forces from being scaled twice.
void Wreck(PhysVehicle* v) {
  if (v->flags & PHYSVEH_WRECKED) return;
  PhysUprightJoint* u = Upright(v);
  // With no damping or strength and dead zones of a full half turn, the upright joint stays linked
  // but no longer holds the body up.
  u->dampingX = u->dampingY = u->dampingZ = 0.0f;
  u->pitchStrength = u->rollStrength = 0.0f;
  u->rollDrive = 0;
  u->pitchDeadZone = u->rollDeadZone = kPi;
  Phys_SetObjectModelGeom(v->model, kWorld, v->body, 1.0f, false);
  const float scale = Tune(v, PVT_WRECK_MASS_SCALE);
  SetBodyMass(v->body, PresetMass(v) * scale);
  // Forces already gathered for this step were meant for the old mass. Scaling them with it keeps
  // the resulting acceleration: half the mass gets half the force.
  for (int32_t i = 0; i < 3; ++i) {
    v->body->force[i] *= scale;
    v->body->torque[i] *= scale;
  }
  // A wreck can be pushed again, so an earlier hold is dropped along with setting the flag.
  v->flags = (v->flags & ~PHYSVEH_UNPUSHABLE) | PHYSVEH_WRECKED;
}

// A wreck is pushed as a hit physics object: lifted by the up bias, turned by the spin offset,
// scaled by the preset's explosive force scale; it wakes the body.
void ApplyHitImpulse(PhysVehicle* v, const float* point, const float* dir, float magnitude) {
  PhysPresetValues preset{};
  Phys_GetPresetValues(v->def->physPreset, &preset);
  Phys_ApplyBulletImpact(kWorld, v->body, point, dir, magnitude, preset.explosiveForceScale);
  Phys_BodyEnable(v->body);
}

bool AllFinite(const float* f, int32_t n) {
  for (int32_t i = 0; i < n; ++i)
    if (!std::isfinite(f[i])) return false;
  return true;
}

}  // namespace

void PhysVeh_SetNotifyHook(PhysVehNotifyFn hook) { s_notify = hook; }

void PhysVeh_InitPool() {
  std::memset(s_pool, 0, sizeof(s_pool));
  for (bool& u : s_used) u = false;
}

// Returns null when the pool is full or no body could be made. The body comes first, then the
// joints linked to it, then SetupMass, which writes into the upright joint and reads def and
// model. The wheels are added afterwards with PhysVeh_SetWheel and closed with
// PhysVeh_FinishWheels.
PhysVehicle* PhysVeh_Create(const float* origin, const float* angles, int32_t modelIndex, int32_t entityNumber,
                            const VehiclePhysDef* def, const GraphFloat* torqueCurve) {
  PhysVehicle* v = TakeRecord();
  if (!v) return nullptr;
  Axis3 axis;
  Math_AnglesToAxisFast(angles, axis);
  PhysPresetValues preset{};
  Phys_GetPresetValues(def->physPreset, &preset);
  const PhysObjectParams params = {"vehicle", 0, preset.mass, preset.bounce, preset.friction};
  const float still[3] = {0.0f, 0.0f, 0.0f};
  v->body = Phys_CreateObjectWithAxis(kWorld, origin, axis, still, &params);
  if (!v->body) {
    ReturnRecord(v);
    return nullptr;
  }
  v->def = def;
  v->entityNum = entityNumber;
  v->model = modelIndex;
  v->torqueCurve = torqueCurve;
  Phys_CreateJointKind5(kWorld, v->body, &v->upright);
  Phys_CreateJointKind6(kWorld, v->body, &v->path);
  // SetupMass raises an error for a model without a collision map. The record, joints and body
  // already exist then, so they are released before the error travels on.
  try {
    SetupMass(v);
  } catch (...) {
    PhysVeh_Destroy(v);
    throw;
  }
  Upright(v)->rollDrive = 1;
  Upright(v)->targetPitch = 0.0f;
  return v;
}

void PhysVeh_Destroy(PhysVehicle* v) {
  if (!v) return;
  // A non-null world marks a joint that was really created. The joints go before the body they are
  // linked to, and the slot is given back last.
  if (Upright(v)->world) Phys_JointDestroy(Upright(v));
  if (PathJoint(v)->world) Phys_JointDestroy(PathJoint(v));
  if (v->body) Phys_DestroyObject(kWorld, v->body);
  v->body = nullptr;
  ReturnRecord(v);
}

PhysBody* PhysVeh_GetBody(const PhysVehicle* v) { return v ? v->body : nullptr; }

// Places wheel n at p in body space; 0 and 1 take the front tuning, the rest the rear. The flags
// are overwritten, which drops the steering, drive and brake roles, so PhysVeh_FinishWheels must
// run after the last wheel is set.
void PhysVeh_SetWheel(PhysVehicle* v, int32_t n, const float* p) {
  if (n < 0 || n >= PHYSVEH_WHEEL_COUNT) return;
  PhysVehicleWheel& w = v->wheels[n];
  w.flags = PHYSVEH_WHEEL_PRESENT;
  Math_Vec3Copy(p, w.localPos);
  w.rollDir[0] = 1.0f;
  w.rollDir[1] = w.rollDir[2] = 0.0f;
  w.driveScale = 1.0f;
  w.driveShare = 1.0f;
  w.lateralFriction = Tune(v, n <= 1 ? PVT_FRICTION_FRONT : PVT_FRICTION_REAR);
}

// Derives axles, steering geometry and wheel roles from the positions of the wheels. Returns false
// when the steering mode finds the front axle less than one unit ahead of the rear one, or half
// the distance for all-wheel steering. Old roles are cleared first, so it may be run again.
bool PhysVeh_FinishWheels(PhysVehicle* v) {
  PhysVehicleWheel* w = v->wheels;
  for (int32_t i = 0; i < PHYSVEH_WHEEL_COUNT; ++i) w[i].flags &= PHYSVEH_WHEEL_PRESENT;
  for (int32_t i = 0; i < 3; ++i) {
    v->frontAxle[i] = (w[0].localPos[i] + w[1].localPos[i]) * 0.5f;
    v->rearAxle[i] = (w[2].localPos[i] + w[3].localPos[i]) * 0.5f;
  }
  w[4].flags |= PHYSVEH_WHEEL_STEERED;
  w[5].flags |= PHYSVEH_WHEEL_STEERED;
  bool ok = true;
  switch (SteerMode(v)) {
    case 0:
      w[0].flags |= PHYSVEH_WHEEL_STEERED;
      w[1].flags |= PHYSVEH_WHEEL_STEERED;
      Math_Vec3Copy(v->frontAxle, v->steerPivot);
      // The sign runs from the steered axle towards the fixed one. With the front at 60 and the
      // rear at -50, front steering stores -110, rear steering +110, and all-wheel steering -55,
      // which puts the turning centre midway at 5.
      v->wheelBase = v->rearAxle[0] - v->frontAxle[0];
      ok = v->wheelBase <= -1.0f;
      break;
    case 1:
      w[2].flags |= PHYSVEH_WHEEL_STEERED;
      w[3].flags |= PHYSVEH_WHEEL_STEERED;
      Math_Vec3Copy(v->rearAxle, v->steerPivot);
      v->wheelBase = v->frontAxle[0] - v->rearAxle[0];
      ok = v->wheelBase >= 1.0f;
      break;
    case 2:
      for (int32_t i = 0; i < 4; ++i) w[i].flags |= PHYSVEH_WHEEL_STEERED;
      Math_Vec3Copy(v->frontAxle, v->steerPivot);
      v->wheelBase = (v->rearAxle[0] - v->frontAxle[0]) * 0.5f;
      ok = v->wheelBase <= -1.0f;
      break;
    default:
      break;
  }
  auto pairs = [&](int32_t mode, uint32_t bit) {
    if (mode == 0) {
      w[0].flags |= bit;
      w[1].flags |= bit;
    } else if (mode == 1) {
      w[2].flags |= bit;
      w[3].flags |= bit;
    } else if (mode == 2) {
      for (int32_t i = 0; i < PHYSVEH_WHEEL_COUNT; ++i) w[i].flags |= bit;
    }
  };
  pairs(DriveMode(v), PHYSVEH_WHEEL_DRIVEN);
  pairs(BrakeMode(v), PHYSVEH_WHEEL_BRAKED);
  // Half the distance between the even and the odd wheels: y values of 30 and -30 give 30.
  v->halfTrack = ((w[0].localPos[1] + w[2].localPos[1]) * 0.5f - (w[1].localPos[1] + w[3].localPos[1]) * 0.5f) * 0.5f;
  int32_t driven = 0;
  for (int32_t i = 0; i < PHYSVEH_WHEEL_COUNT; ++i)
    if ((w[i].flags & PHYSVEH_WHEEL_PRESENT) && (w[i].flags & PHYSVEH_WHEEL_DRIVEN)) ++driven;
  // No driven wheel present: no drive at all rather than an infinite share.
  v->driveShareScale = driven > 0 ? 1.0f / static_cast<float>(driven) : 0.0f;
  return ok;
}

// Switches the vehicle to skid steering: from here on PhysVeh_SetDriveCommand hands the steer
// input to SetSkidSteerInput. Both rates arrive per degree and are stored per radian.
void PhysVeh_SetTurnRates(PhysVehicle* v, float turnRate, float turnForce) {
  v->flags |= PHYSVEH_SKID_STEER;
  v->skidTurnRate = turnRate * kDegToRad;
  v->skidTurnForce = turnForce * kDegToRad;
}

// Turns one frame's driver input into the throttle, drive and brake values that the following
// PhysVeh_StepWheels calls read. The throttle is a target speed, negative in reverse. The body is
// woken when there is something to do, so an idle vehicle can fall asleep.
void PhysVeh_SetDriveCommand(PhysVehicle* v, const PhysVehDriveCmd* in, bool autoReverse) {
  PhysBody* body = v->body;
  float axis[3][3];
  BodyAxes(body, axis);
  const float* vel = body->linearVelocity;
  const float f = axis[0][0] * (vel[0] - v->platformVelocity[0]) + axis[0][1] * (vel[1] - v->platformVelocity[1]) +
                  axis[0][2] * vel[2];
  // With autoReverse the brake turns into reverse once the forward speed is below 1; until then it
  // slows the vehicle.
  const bool reversing = autoReverse ? (f < 1.0f && in->brake > 0.0f) : in->reverse > 0.0f;
  v->throttle = reversing ? -in->reverse : in->throttle;
  const float strength = Tune(v, PVT_BRAKE_STRENGTH);
  const float idle = Tune(v, PVT_IDLE_BRAKE);
  // Past top speed the drive is cut and at least the overspeed brake applied. A non-zero
  // speedOverride skips this, and a positive one also replaces the torque curve.
  if (f > v->maxSpeed && in->speedOverride == 0.0f) {
    v->brakeForce = std::fmax(strength * in->brake, Tune(v, PVT_OVERSPEED_BRAKE));
    v->driveForce = 0.0f;
  } else if (v->throttle != 0.0f) {
    float force;
    if (in->speedOverride > 0.0f) {
      force = in->speedOverride;
    } else {
      float s = v->maxSpeed < 0.01f ? 0.0f : std::fabs(f) / v->maxSpeed;
      s = s < 0.0f ? 0.0f : (s > 1.0f ? 1.0f : s);
      force = (v->torqueCurve ? GraphFloat_GetValue(v->torqueCurve, s) : 0.0f) * PHYSVEH_MPH_TO_UPS;
      const float u = axis[0][2];
      // Climbing gets extra force, forwards with the nose up or backwards with the nose down: a
      // slope component of 0.25 multiplies the force by 1.5 either way.
      if (reversing && u < 0.0f) force *= 1.0f - 2.0f * u;
      if (!reversing && u > 0.0f) force *= 2.0f * u + 1.0f;
    }
    // Divides the total among the driven wheels: four of them get a quarter each, and none at all
    // gives zero.
    v->driveForce = force * v->driveShareScale;
    if (autoReverse)
      v->brakeForce = reversing ? 0.0f : strength * in->brake;
    else
      v->brakeForce = in->brake > 0.0f ? strength * in->brake : 0.0f;
    if (v->driveForce == 0.0f && v->brakeForce == 0.0f) v->brakeForce = idle;
    Phys_BodyEnable(body);
  } else {
    const float previous = v->brakeForce;
    v->driveForce = 0.0f;
    v->brakeForce = strength * in->brake;
    // A skid-steered vehicle turning on the spot gets no idle brake, because WheelSurface lets
    // braking win over driving and the wheels would lock.
    if ((v->flags & PHYSVEH_SKID_STEER) && in->steer != 0.0f) {
      Phys_BodyEnable(body);
    } else {
      v->brakeForce = std::fmax(v->brakeForce, idle);
      // Easing the brake wakes the body, since one held asleep on a slope may have to roll now:
      // from 300 down to an idle brake of 50 wakes it, an unchanged value does not.
      if (previous > v->brakeForce) Phys_BodyEnable(body);
    }
  }
  if (v->flags & PHYSVEH_SKID_STEER)
    SetSkidSteerInput(v, in->steer);
  else
    SetSteer(v, in->steer);
  v->airPitch = in->pitchInput;
  // Uses the wheel count left by the last PhysVeh_StepWheels, so the roll drive rests while the
  // vehicle is in the air.
  Upright(v)->rollDrive = v->wheelsTouching > 0 ? 1 : 0;
  // Moves the touch mark from the body to the vehicle and clears it, so each command sees the
  // touches since the one before. PhysVeh_StepWheels reads the vehicle's flag to decide on the
  // push for a blocked vehicle.
  if (body->flags & PHYS_BODY_TOUCHED) {
    v->flags |= PHYSVEH_TOUCHED;
    body->flags &= ~PHYS_BODY_TOUCHED;
  } else {
    v->flags &= ~PHYSVEH_TOUCHED;
  }
}

// Derives accelerations and jolts from the change in velocity since the last call; rate is one
// over the time between calls. A speed going from 100 to 110 at a rate of 20 gives 200. The old
// values are saved or used before being overwritten, so the order matters.
void PhysVeh_UpdateKinematics(PhysVehicle* v, float rate) {
  Math_Vec3Copy(v->accel, v->prevAccel);
  float vel[3];
  Math_Vec3Copy(v->body->linearVelocity, vel);
  // On a path the world velocity is used; otherwise the platform's share is taken out.
  if (!PathJoint(v)->enabled) {
    vel[0] -= v->platformVelocity[0];
    vel[1] -= v->platformVelocity[1];
  }
  for (int32_t i = 0; i < 3; ++i) v->accel[i] = (vel[i] - v->prevVelocity[i]) * rate;
  Math_Vec3Copy(vel, v->prevVelocity);
  float axis[3][3];
  BodyAxes(v->body, axis);
  for (int32_t k = 0; k < 3; ++k) {
    const float l = Math_Vec3Dot(axis[k], vel);
    // Differences the components along the body's own axes, so a turn at constant world velocity
    // shows up here although accel stays zero.
    v->localAccel[k] = (l - v->localVelocity[k]) * rate;
    v->localVelocity[k] = l;
  }
  // Jolts: a sudden rise of acceleration.
  float j[3];
  for (int32_t k = 0; k < 2; ++k) {
    const float m = Math_Vec3Dot(axis[k], v->accel);
    const float p = Math_Vec3Dot(axis[k], v->prevAccel);
    // A fading acceleration counts as zero, so letting go of the throttle does not register as a
    // jolt along that axis.
    j[k] = std::fabs(m) > std::fabs(p) ? (m - p) * rate : 0.0f;
  }
  j[2] = std::fabs(v->accel[2]) > std::fabs(v->prevAccel[2]) ? (v->accel[2] - v->prevAccel[2]) * rate : 0.0f;
  const float t = Tune(v, PVT_JOLT_THRESHOLD);
  if ((j[0] * j[0] + j[1] * j[1] >= t * t || j[2] >= t * t) && Scr_IsRunning()) {
    float out[3];
    Math_Vec3Scale(j, PHYSVEH_UPS_TO_MPH, out);
    Notify(v, "veh_jolt", out, nullptr);
  }
}

void PhysVeh_GetPlacement(const PhysVehicle* v, float* origin, float* angles, float* velocity, bool clamp) {
  float axis[3][3];
  Phys_GetObjectOriginAndAxis(v->body, origin, axis);
  Math_AxisToAngles(axis, angles);
  Math_Vec3Copy(v->body->linearVelocity, velocity);
  const float cap = Tune(v, PVT_SPEED_CAP);
  const float len = Math_Vec3Length(velocity);
  // The clamp also writes to the body, not just to the output. It aims one unit below the cap:
  // 1200 against a cap of 1000 is scaled to 999, so the next call does not clamp the same speed
  // again.
  if (clamp && len > cap && len > 0.0f) {
    Math_Vec3Scale(velocity, (cap - 1.0f) / len, velocity);
    Phys_BodySetLinearVelocity(v->body, velocity[0], velocity[1], velocity[2]);
  }
}

void PhysVeh_GetLocalVelocity(const PhysVehicle* v, float* out) { Math_Vec3Copy(v->localVelocity, out); }
void PhysVeh_GetLocalAccel(const PhysVehicle* v, float* out) { Math_Vec3Copy(v->localAccel, out); }

void PhysVeh_GetForward(const PhysVehicle* v, float* out) {
  float axis[3][3];
  BodyAxes(v->body, axis);
  Math_Vec3Copy(axis[0], out);
}

void PhysVeh_GetPivotPoint(const PhysVehicle* v, float* out) { LocalPointToWorld(v, v->steerPivot, out); }
float PhysVeh_GetAxleDistance(const PhysVehicle* v) { return v->wheelBase; }
// Looks at the two front wheels alone. With the rear wheels down it returns true while
// PhysVeh_OnGround does too; use wheelsTouching to learn whether the whole vehicle is in the air.
bool PhysVeh_IsAirborne(const PhysVehicle* v) {
  return !(v->wheels[0].flags & PHYSVEH_WHEEL_TOUCHING) && !(v->wheels[1].flags & PHYSVEH_WHEEL_TOUCHING);
}
bool PhysVeh_OnGround(const PhysVehicle* v) { return v->wheelsTouching > 0; }
bool PhysVeh_FrontWheelsAirborne(const PhysVehicle* v) { return PhysVeh_IsAirborne(v); }
// A path target holds for one vehicle frame: the next one sets it again or the tyres grip.
void PhysVeh_EndFrame(PhysVehicle* v) { PhysVeh_ClearPathTarget(v); }
float PhysVeh_GetReverseSpeed(const PhysVehicle* v) { return Tune(v, PVT_MAX_REVERSE_SPEED); }
float PhysVeh_GetHalfTrackWidth(const PhysVehicle* v) { return v->halfTrack; }
// Both results are distances from the body origin along x; the rear one is negated so that an axle
// behind the origin comes out positive.
void PhysVeh_GetAxleOffsets(const PhysVehicle* v, float* front, float* rear) {
  *front = v->frontAxle[0];
  *rear = -v->rearAxle[0];
}
void PhysVeh_GetAxlePoints(const PhysVehicle* v, float* front, float* rear) {
  LocalPointToWorld(v, v->frontAxle, front);
  LocalPointToWorld(v, v->rearAxle, rear);
}
int32_t PhysVeh_GetWheelsTouching(const PhysVehicle* v) { return v->wheelsTouching; }
bool PhysVeh_IsActive(const PhysVehicle* v) { return v && v->body && Phys_BodyIsEnabled(v->body); }
bool PhysVeh_IsWrecked(const PhysVehicle* v) { return (v->flags & PHYSVEH_WRECKED) != 0; }

void PhysVeh_SetUnpushable(PhysVehicle* v, bool on) {
  if (on)
    v->flags |= PHYSVEH_UNPUSHABLE;
  else
    v->flags &= ~PHYSVEH_UNPUSHABLE;
}

// Arms the path joint that pulls the body towards a point, velocity and heading. While it is
// enabled, PhysVeh_StepWheels gives the wheels no friction, so the tyres do not fight the joint.
void PhysVeh_SetPathTarget(PhysVehicle* v, const float* point, const float* planarVelocity, float yaw, float yawRate) {
  const int32_t n = physVeh_StepsPerFrame->current.integer;
  PhysPathJoint* j = PathJoint(v);
  float centre[3];
  // The target arrives as an object origin, while the joint works on the body position, so it is
  // converted first.
  Phys_OriginToBodyPosition(v->body, point, centre);
  j->targetX = centre[0];
  j->targetY = centre[1];
  j->velocityX = planarVelocity[0];
  j->velocityY = planarVelocity[1];
  j->targetYaw = yaw;
  j->yawRate = yawRate;
  j->stepsLeft = n;
  j->cfm = v->body->invMass * physVeh_pathConstraintCfm->current.value;
  // The factors 0.05 and 20 cancel, leaving the cvar divided by the steps: 0.6 over 3 steps gives
  // 0.2 for each.
  j->gain = 0.05f / static_cast<float>(n) * physVeh_pathConstraintErp->current.value * 20.0f;
  j->enabled = 1;
  Phys_BodyEnable(v->body);
  v->body->flags |= PHYS_BODY_SOFT_CONTACTS;
}

void PhysVeh_ClearPathTarget(PhysVehicle* v) {
  PathJoint(v)->enabled = 0;
  v->body->flags &= ~PHYS_BODY_SOFT_CONTACTS;
}

void PhysVeh_SetPlatformVelocity(PhysVehicle* v, float x, float y) {
  v->platformVelocity[0] = x;
  v->platformVelocity[1] = y;
  Phys_BodyEnable(v->body);
}

void PhysVeh_SetForwardSpeed(PhysVehicle* v, float speed) {
  float F[3];
  PhysVeh_GetForward(v, F);
  float vel[3];
  Math_Vec3Copy(v->body->linearVelocity, vel);
  // Changes just the part along the forward axis: asking for 100 when that part is 80 adds 20
  // forward and leaves sideways and vertical motion alone.
  Math_Vec3MA(vel, speed - Math_Vec3Dot(F, vel), F, vel);
  Phys_BodySetLinearVelocity(v->body, vel[0], vel[1], vel[2]);
}

void PhysVeh_SetPlanarVelocity(PhysVehicle* v, float x, float y) {
  Phys_BodySetLinearVelocity(v->body, x, y, v->body->linearVelocity[2]);
}

void PhysVeh_SetVelocity(PhysVehicle* v, const float* velocity) {
  Phys_BodySetLinearVelocity(v->body, velocity[0], velocity[1], velocity[2]);
}

// The tuned cap wins over a larger request. PhysVeh_SetDriveCommand and WheelSurface use the
// stored value from then on.
void PhysVeh_SetTopSpeed(PhysVehicle* v, float speed) { v->maxSpeed = std::fmin(speed, Tune(v, PVT_SPEED_CAP)); }
float PhysVeh_GetTopSpeed(const PhysVehicle* v) { return v->maxSpeed; }

void PhysVeh_Teleport(PhysVehicle* v, const float* position, const float* angles, const float* velocity,
                      const float* angularVelocity) {
  Axis3 axis;
  Math_AnglesToAxisFast(angles, axis);
  Phys_SetObjectTransform(v->body, position, axis);
  Phys_SetObjectLinearVelocity(v->body, velocity);
  Phys_SetObjectAngularVelocity(v->body, angularVelocity);
  Phys_BodyEnable(v->body);
}

// ---------------------------------------------------------------- wrecking and pushes

void PhysVeh_Detach(PhysVehicle* v) { Wreck(v); }
bool PhysVeh_IsDetached(const PhysVehicle* v) { return PhysVeh_IsWrecked(v); }

// Wrecks the vehicle and throws it along its own course. Wreck runs first, so the impulse is
// computed from the wreck's mass.
void PhysVeh_DetachAndLaunch(PhysVehicle* v) {
  Wreck(v);
  Bounds bounds{};
  const float half = G_GetModelBounds(v->model, &bounds) ? bounds.halfSize[2] : 0.0f;
  // Puts the hit point above the body centre, which makes the impulse tip the wreck as well as
  // push it.
  const float h = half - std::fabs(Phys_GetObjectInfo(v->body)->originOffset[2] * 0.5f);
  float P[3];
  Math_Vec3Copy(v->body->position, P);
  P[2] += h;
  const float* vel = v->body->linearVelocity;
  float dx = vel[0];
  float dy = vel[1];
  const float planar = std::sqrt(dx * dx + dy * dy);
  if (planar < 0.001f) {
    dx = 1.0f;
    dy = 0.0f;
  } else {
    dx /= planar;
    dy /= planar;
  }
  // The two constants form a unit vector raised about 4.4 degrees. A vehicle with no planar speed
  // is given world +x to avoid a division by zero.
  const float d[3] = {dx * 0.99704176f, dy * 0.99704176f, 0.07686180f};
  const float speed = std::fmin(Math_Vec3Length(vel), v->maxSpeed);
  ApplyHitImpulse(v, P, d, v->body->mass.mass * Tune(v, PVT_EXPLODE_IMPULSE_SCALE) * speed);
}

void PhysVeh_DetachAndPush(PhysVehicle* v, const float* hit, float spread) {
  Wreck(v);
  float P[3];
  Math_Vec3Copy(v->body->position, P);
  // A non-zero spread shifts the hit point that far in a random direction, so equal hits turn the
  // wreck differently. The length of hit is the strength of the push.
  if (spread != 0.0f) {
    float r[3] = {G_RandomFloatRange(-1.0f, 1.0f), G_RandomFloatRange(-1.0f, 1.0f), G_RandomFloatRange(-1.0f, 1.0f)};
    if (Math_Vec3Normalize(r) > 0.0f) Math_Vec3MA(P, spread, r, P);
  }
  float d[3];
  Math_Vec3Copy(hit, d);
  float len = Math_Vec3Normalize(d);
  if (len <= 0.0f) len = 1.0f;
  ApplyHitImpulse(v, P, d, len);
}

// Answers a collision by wrecking the vehicle once: the flag set on the first call makes later
// ones return early, and held vehicles are left out.
void PhysVeh_NotifyCollision(PhysVehicle* v, int32_t, const float* normal) {
  if (v->flags & (PHYSVEH_WRECKED | PHYSVEH_UNPUSHABLE)) return;
  PhysVeh_DetachAndLaunch(v);
  float mph[3];
  Math_Vec3Scale(v->body->linearVelocity, PHYSVEH_UPS_TO_MPH, mph);
  // Arguments: the velocity in mph, then the normal (the normal is pushed first).
  Notify(v, "veh_collision", mph, normal);
}

void PhysVeh_ApplyImpulseAt(PhysVehicle* v, const float* point, const float* impulse) {
  Phys_ApplyImpulse(kWorld, v->body, point, impulse);
}

// Pushes the vehicle at the given point, or at a random one near the centre when point is null.
// The random height lies at or above the centre, and a larger physVeh_explodeSpinScale lengthens
// the lever and so the spin.
void PhysVeh_ApplyExplosionImpulse(PhysVehicle* v, const float* impulse, const float* point) {
  float I[3];
  Math_Vec3Copy(impulse, I);
  if (v->flags & PHYSVEH_WRECKED) Math_Vec3Scale(I, Tune(v, PVT_EXPLODE_IMPULSE_SCALE), I);
  float P[3];
  if (point) {
    Math_Vec3Copy(point, P);
  } else {
    const float s = physVeh_explodeSpinScale->current.value;
    P[0] = v->body->position[0] + G_RandomFloatRange(-1.0f, 1.0f) * s;
    P[1] = v->body->position[1] + G_RandomFloatRange(-1.0f, 1.0f) * s;
    P[2] = v->body->position[2] + G_RandomFloatRange(0.0f, 1.0f) * s;
  }
  Phys_ApplyImpulse(kWorld, v->body, P, I);
}

void PhysVeh_AddForceAtPos(PhysVehicle* v, const float* force, const float* position) {
  Phys_AddForceAtPos(v->body, position, force);
}

void PhysVeh_SetHold(PhysVehicle* v) { PhysVeh_SetUnpushable(v, true); }
void PhysVeh_ClearHold(PhysVehicle* v) { PhysVeh_SetUnpushable(v, false); }

// ---------------------------------------------------------------- the sub-step

void PhysVeh_StepWheels(PhysVehicle* v, float h, int32_t* surfaces, float* compressions) {
  PhysBody* body = v->body;
  if (physVeh_jump->current.enabled) {
    body->position[2] += 12.0f;
    Phys_BodySetPosition(body, body->position[0], body->position[1], body->position[2]);
    Phys_BodyEnable(body);
    Dvar_SetBoolByName("physVeh_jump", false);
  }
  float O[3];
  float axis[3][3];
  Phys_GetObjectOriginAndAxis(body, O, axis);
  const float* U = axis[2];
  // Must be read before the count is cleared, as the takeoff and landing notifies compare it with
  // the new count.
  const bool wasAirborne = v->wheelsTouching == 0;
  v->flags &= ~PHYSVEH_BOTTOMED_OUT;
  v->wheelsTouching = 0;
  int32_t drivenTouching = 0;
  bool anySlide = false;
  int32_t contents = Phys_GetWorldContentsMask(kWorld);
  if (v->flags & PHYSVEH_UNPUSHABLE) contents &= ~0x800000;
  for (int32_t i = 0; i < PHYSVEH_WHEEL_COUNT; ++i) {
    surfaces[i] = 0;
    compressions[i] = 0.0f;
    PhysVehicleWheel& w = v->wheels[i];
    if (!(w.flags & PHYSVEH_WHEEL_PRESENT)) continue;
    const float T = Tune(v, i <= 1 ? PVT_TRAVEL_FRONT : PVT_TRAVEL_REAR);
    float top = 1.0f;
    float length = 20.0f;
    float up = 20.0f;
    float down = 0.0f;
    // The ray starts 20 units above the highest wheel position and ends at the lowest. A travel of
    // 10 gives a length of 40 and a top of 0.5: fraction 0.5 is full compression, 0.75 the wheel's
    // own position and 1.0 full droop. A travel below 1 means a rigid wheel with no spring range.
    if (T >= 1.0f) {
      length = 2.0f * T + 20.0f;
      top = 20.0f / length;
      up = T + 20.0f;
      down = T;
    }
    float W[3];
    ToWorld(axis, w.localPos, W);
    for (int32_t k = 0; k < 3; ++k) W[k] += O[k];
    float S[3];
    float E[3];
    for (int32_t k = 0; k < 3; ++k) {
      S[k] = W[k] + U[k] * up;
      E[k] = W[k] - U[k] * down;
    }
    TraceResult tr{};
    const Bounds point = {{0.0f, 0.0f, 0.0f}, {0.0f, 0.0f, 0.0f}};
    G_TraceWorld(&tr, S, E, &point, v->entityNum, contents);
    float f = tr.fraction;
    float n[3];
    // A ray that begins inside something has no usable distance or normal, so the middle of the
    // travel and the body's up axis stand in.
    if (tr.startSolid) {
      f = (1.0f + top) * 0.5f;
      Math_Vec3Copy(U, n);
    } else {
      Math_Vec3Copy(tr.normal, n);
    }
    if (f >= 1.0f) {
      w.flags &= ~PHYSVEH_WHEEL_TOUCHING;
      continue;
    }
    surfaces[i] = (tr.surfaceFlags >> 20) & 0x1f;
    // Compression runs from 0 at full droop to 1 at the upper stop: with top at 0.5, a fraction of
    // 0.75 gives 0.5. Rigid wheels in contact report 1.
    compressions[i] = f < top ? 1.0f : (top >= 1.0f ? 1.0f : 1.0f - (f - top) / (1.0f - top));
    const float spring = Tune(v, i <= 1 ? PVT_SPRING_FRONT : PVT_SPRING_REAR);
    const float damp = Tune(v, i <= 1 ? PVT_DAMP_FRONT : PVT_DAMP_REAR);
    PhysContact contact{};
    for (int32_t k = 0; k < 3; ++k) contact.position[k] = S[k] + (E[k] - S[k]) * f;
    Math_Vec3Copy(n, contact.normal);
    PhysContactSurface s{};
    s.mode = kWheelSurfaceMode;
    // At or past the upper stop the contact turns hard, with the general contact softness and a
    // depth measured from the stop. Below it the contact itself plays the spring and damper.
    if (f <= top) {
      s.softErp = Phys_GetContactErp(kWorld, h, body, nullptr);
      s.softCfm = Phys_GetContactCfm(kWorld, body->invMass, body, nullptr);
      contact.depth = (top - f) * length;
      contact.surfaceFlags = static_cast<uint32_t>(tr.surfaceFlags);
      if (top != 1.0f) {
        v->flags |= PHYSVEH_BOTTOMED_OUT;
        float pv[3];
        Phys_BodyGetPointVelocity(body, contact.position, pv);
        const float sv = Math_Vec3Dot(pv, n);
        // The hard contact carries no spring, so the force of the fully compressed spring is added
        // by hand: a travel of 10 and a spring of 50 give 20 * 50 = 1000. Damping is subtracted
        // while the wheel point moves away from the ground, and the result may push but not pull.
        const float force = (1.0f - top) * length * spring - std::fmax(sv, 0.0f) * damp;
        if (force > 0.0f) {
          float F[3];
          Math_Vec3Scale(n, force, F);
          Phys_AddForceAtPos(body, contact.position, F);
        }
      }
    } else {
      // Expresses the spring and damper as contact softness: spring 200, damping 20 and a step of
      // 0.01 give an softErp of 0.1. Zero damping falls back to a stiff contact instead of
      // dividing by zero, and softCfm is kept from going negative.
      s.softErp = damp > 0.0f ? spring * h / damp : 1.0f;
      s.softCfm = damp > 0.0f ? std::fmax(1.0f / damp - h * body->invMass, 0.0f) : 0.0f;
      contact.depth = std::fmax((1.0f - f) * length, 0.0f);
    }
    w.flags |= PHYSVEH_WHEEL_TOUCHING;
    ++v->wheelsTouching;
    if (w.flags & PHYSVEH_WHEEL_DRIVEN) ++drivenTouching;
    float G[3];
    ToWorld(axis, w.rollDir, G);
    // Removes the part of the rolling direction that points into the ground and restores unit
    // length, as WheelSurface expects. If nothing is left, the body's forward axis is used.
    Math_Vec3MA(G, -Math_Vec3Dot(G, n), n, G);
    if (Math_Vec3Normalize(G) < 0.001f) Math_Vec3Copy(axis[0], G);
    if (PathJoint(v)->enabled) {
      s.mu = s.mu2 = 0.0f;
    } else {
      // WheelSurface reads mu2 as the starting grip and lowers or raises it, so it must be set
      // first.
      s.mu2 = Tune(v, i <= 1 ? PVT_FRICTION_FRONT : PVT_FRICTION_REAR);
      WheelSurface(i, v, &w, n, G, h, &s);
      if (s.mu2 == 0.0f || w.sliding) anySlide = true;
    }
    PhysBody* other = nullptr;
    if (tr.fraction < 1.0f && !tr.startSolid) {
      const uint16_t hit = CM_TraceHitEntityNum(&tr);
      PhysVehicle* ov = VehicleOfEntity(hit);
      // A wheel resting on another vehicle joins both bodies, so the lower one feels the load
      // unless it is held. On anything else the second body stays null.
      if (ov && ov != v) {
        other = ov->body;
        if (ov->flags & PHYSVEH_UNPUSHABLE) s.mode |= PHYS_CONTACT_IGNORE_BODY2;
      }
    }
    // Without room the step ends here for the whole vehicle, as the remaining wheels would find
    // none either.
    if (!ContactRoom(1)) return;
    PhysContactJoint* cj = Phys_ContactGroupAdd(Phys_GetWorld(kWorld), &g_physContactGroups[kWorld], &s, &contact);
    if (!cj) return;
    cj->frictionDir1[0] = G[0];
    cj->frictionDir1[1] = G[1];
    cj->frictionDir1[2] = G[2];
    Phys_JointAttach(cj, body, other);
  }
  // In the air, the pitch input and steering turn the body directly, since no tyre can. The
  // notifies fire on the change of state, not on every step.
  if (v->wheelsTouching == 0) {
    Phys_SetObjectFriction(body, Tune(v, PVT_AIR_FRICTION));
    Phys_BodyAddRelTorque(body, 0.0f, Tune(v, PVT_AIR_PITCH_TORQUE) * v->airPitch,
                          Tune(v, PVT_AIR_YAW_TORQUE) * v->steerAngle);
    if (!wasAirborne && Scr_IsRunning()) Notify(v, "veh_leftground", nullptr, nullptr);
    Upright(v)->targetPitch = Tune(v, PVT_AIR_TARGET_PITCH);
  } else {
    Phys_SetObjectFriction(body, PresetFriction(v));
    if (anySlide) Phys_BodyAddRelTorque(body, 0.0f, 0.0f, Tune(v, PVT_SLIDE_YAW_TORQUE) * v->steerAngle);
    if (wasAirborne && Scr_IsRunning()) Notify(v, "veh_landed", nullptr, nullptr);
    Upright(v)->targetPitch = 0.0f;
  }
  // Comes last because the push lowers the friction that the branches above have just set.
  if (drivenTouching == 0 && (v->flags & PHYSVEH_TOUCHED)) PushWhenBlocked(v);
}

// Collides two vehicles as boxes made from their model bounds and adds up to eight frictionless
// contacts. Nothing happens when both bodies sleep, both are held or either model has no bounds.
void PhysVeh_CollidePair(PhysVehicle* a, PhysVehicle* b, float h) {
  if (!Phys_BodyIsEnabled(a->body) && !Phys_BodyIsEnabled(b->body)) return;
  const bool aFixed = (a->flags & PHYSVEH_UNPUSHABLE) != 0;
  const bool bFixed = (b->flags & PHYSVEH_UNPUSHABLE) != 0;
  if (aFixed && bFixed) return;
  Bounds ab{};
  Bounds bb{};
  if (!G_GetModelBounds(a->model, &ab) || !G_GetModelBounds(b->model, &bb)) return;
  auto place = [](const PhysVehicle* v, const Bounds& bounds, float* centre, float* side) {
    float origin[3];
    float axis[3][3];
    Phys_GetObjectOriginAndAxis(v->body, origin, axis);
    ToWorld(axis, bounds.midPoint, centre);
    for (int32_t k = 0; k < 3; ++k) {
      centre[k] += origin[k];
      side[k] = bounds.halfSize[k];
    }
  };
  float pa[3];
  float sa[3];
  float pb[3];
  float sb[3];
  place(a, ab, pa, sa);
  place(b, bb, pb, sb);
  PhysContact contacts[8];
  float normal[3];
  float depth = 0.0f;
  int32_t code = 0;
  const int32_t n = Phys_BoxBoxTest(pa, a->body->rotation, sa, pb, b->body->rotation, sb, normal, &depth, &code, 8,
                                    contacts, static_cast<int32_t>(sizeof(PhysContact)));
  if (n <= 0) return;
  PhysContactSurface s{};
  s.mode = kVehicleContactMode;
  // The held vehicle is left out of the response, so it acts as an immovable obstacle for the
  // other.
  if (aFixed)
    s.mode |= PHYS_CONTACT_IGNORE_BODY1;
  else if (bFixed)
    s.mode |= PHYS_CONTACT_IGNORE_BODY2;
  s.mu = 0.0f;
  s.softCfm = Phys_GetContactCfm(kWorld, std::fmax(a->body->invMass, b->body->invMass), a->body, b->body);
  s.softErp = Phys_GetContactErp(kWorld, h, a->body, b->body);
  for (int32_t k = 0; k < n; ++k) {
    PhysContact c = contacts[k];
    // The box test's normal is reversed for the contact joint, whose first body is a.
    for (int32_t i = 0; i < 3; ++i) c.normal[i] = -normal[i];
    if (!ContactRoom(1)) return;
    PhysContactJoint* cj = Phys_ContactGroupAdd(Phys_GetWorld(kWorld), &g_physContactGroups[kWorld], &s, &c);
    if (!cj) return;
    Phys_JointAttach(cj, a->body, b->body);
  }
  const PhysBody* A = a->body;
  const PhysBody* B = b->body;
  auto sq = [](const float* x) { return x[0] * x[0] + x[1] * x[1] + x[2] * x[2]; };
  // Each body's speed is measured against the other's sleep threshold, so a moving vehicle wakes
  // the one it meets, while two slow ones may settle against each other.
  if (sq(A->linearVelocity) > B->autoDisable.linearThreshold || sq(B->linearVelocity) > A->autoDisable.linearThreshold ||
      sq(A->angularVelocity) > B->autoDisable.angularThreshold ||
      sq(B->angularVelocity) > A->autoDisable.angularThreshold) {
    Phys_BodyEnable(a->body);
    Phys_BodyEnable(b->body);
  }
}

// ---------------------------------------------------------------- save and load

void PhysVeh_Save(MemFile* file, const PhysVehicle* v) {
  const uint32_t index = Phys_GetObjectIndex(v->body);
  MemFile_WriteData(file, 4, &index);
  // Works on a copy so that the live vehicle keeps its pointers and joint links. In the joints
  // just the header is blanked; the data of their kind is saved.
  PhysVehicle copy = *v;
  // Process addresses never reach the file.
  copy.body = nullptr;
  copy.def = nullptr;
  copy.torqueCurve = nullptr;
  std::memset(copy.upright.bytes, 0, sizeof(PhysJoint));
  std::memset(copy.path.bytes, 0, sizeof(PhysJoint));
  MemFile_WriteData(file, static_cast<int32_t>(sizeof(copy)), &copy);
}

// Rebuilds a vehicle from the saved record. The body must already be restored in the vehicle
// world, as it is looked up by index; def and torqueCurve come from the caller because their
// pointers are not saved.
PhysVehicle* PhysVeh_Load(MemFile* file, const VehiclePhysDef* def, const GraphFloat* torqueCurve) {
  uint32_t index = 0;
  MemFile_ReadData(file, 4, &index);
  PhysVehicle loaded;
  MemFile_ReadData(file, static_cast<int32_t>(sizeof(loaded)), &loaded);
  PhysBody* body = Phys_GetObjectByIndex(kWorld, index);
  // The counts sweep over neighbouring fields from the one named, so moving or adding a field in
  // these structs means revisiting them. A NaN or infinity let through here would spread into the
  // simulation.
  bool sound = AllFinite(&loaded.driveShareScale, 6) && AllFinite(loaded.prevVelocity, 15) &&
               AllFinite(loaded.frontAxle, 11) && std::isfinite(loaded.maxSpeed) && loaded.wheelsTouching >= 0 &&
               loaded.wheelsTouching <= PHYSVEH_WHEEL_COUNT && loaded.model >= 0;
  for (const PhysVehicleWheel& w : loaded.wheels) sound = sound && AllFinite(w.localPos, 3) && AllFinite(w.rollDir, 6);
  const auto* up = reinterpret_cast<const PhysUprightJoint*>(loaded.upright.bytes);
  const auto* path = reinterpret_cast<const PhysPathJoint*>(loaded.path.bytes);
  sound = sound && AllFinite(&up->dampingX, 5) && std::isfinite(up->targetPitch) && std::isfinite(up->rollDeadZone) &&
          std::isfinite(up->pitchDeadZone) && AllFinite(&path->targetX, 8) && path->stepsLeft >= 0;
  if (!sound) {
    Com_RaiseError(ERR_DROP, "malformed physics vehicle record");
    return nullptr;
  }
  // A record is taken after the checks, so a rejected save leaves the pool untouched.
  PhysVehicle* v = TakeRecord();
  if (!v) {
    Com_RaiseError(ERR_DROP, "no free physics vehicle record");
    return nullptr;
  }
  *v = loaded;
  v->body = body;
  v->def = def;
  v->torqueCurve = torqueCurve;
  // The loaded headers are cleared and the joints created anew to link them to this body. The
  // saved kind data is copied back afterwards, as creating the joints later would put it at risk.
  std::memset(&v->upright, 0, sizeof(v->upright));
  std::memset(&v->path, 0, sizeof(v->path));
  Phys_CreateJointKind5(kWorld, body, &v->upright);
  Phys_CreateJointKind6(kWorld, body, &v->path);
  // The kind data of the saved joints survives the re-link.
  std::memcpy(v->upright.bytes + sizeof(PhysJoint), loaded.upright.bytes + sizeof(PhysJoint),
              sizeof(PhysVehJointSlot) - sizeof(PhysJoint));
  std::memcpy(v->path.bytes + sizeof(PhysJoint), loaded.path.bytes + sizeof(PhysJoint),
              sizeof(PhysVehJointSlot) - sizeof(PhysJoint));
  // Repeats the choice made at creation or wrecking: full factor for a wreck, lowered centre of
  // mass otherwise.
  Phys_SetObjectModelGeom(v->model, kWorld, body, (v->flags & PHYSVEH_WRECKED) ? 1.0f : 1.0f - Tune(v, PVT_COM_LOWERING),
                          false);
  return v;
}
