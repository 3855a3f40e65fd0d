// The vehicle frame: the handler table, the per-frame pass, the physics sub-step and the shared
// steps of the movement handlers.
#include "vehicles/veh_frame.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

#include "core/dvar.h"
#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_random.h"
#include "game/world/g_trace.h"
#include "script/scr_vm.h"
#include "game/world/g_entity.h"
#include "physics/phys_object.h"
#include "physics/phys_preset.h"
#include "physics/phys_settings.h"
#include "server/sv_game_services.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_kinematic.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"
#include "vehicles/veh_services.h"

// Fills table slots where a type has nothing to do; VEH_RunFrame skips null entries, so both leave
// the vehicle untouched.
void Com_EmptyHandler(VehicleInstance*) {}

namespace {

constexpr VehicleHandler E = Com_EmptyHandler;
constexpr VehicleHandler PC = VEH_PathConstrainedFrame;
constexpr VehicleHandler PF = VEH_PathFollowFrame;
constexpr VehicleHandler GD = VEH_GoalDriveFrame;
constexpr VehicleHandler PD = VEH_PlayerDriveFrame;
constexpr VehicleHandler ID = VEH_IdleFrame;

// The frame-scratch copy of a record's path cursor and motion block. Each record keeps its own:
// the overlap stop runs in the think, after the pass has moved on to the other vehicles.
struct FrameScratch {
  const gentity* entity;  // whose copy it is; a record taken over by another entity has none yet
  VehiclePathCursor cursor;
  // Raw bytes copied with memcpy, so the members of VehicleInstance that must be restored have to
  // stay inside the range from VEH_MOTION_BEGIN of VEH_MOTION_SIZE bytes.
  uint8_t motion[VEH_MOTION_SIZE];
};
// Parallel to g_vehicleInstances by index. Static storage starts zeroed, so a null entity marks a
// slot that has no copy yet.
FrameScratch s_scratch[VEH_INSTANCE_COUNT];

// The index comes from pointer subtraction, so veh must be an element of g_vehicleInstances and
// not a copy of one.
FrameScratch& ScratchOf(const VehicleInstance* veh) { return s_scratch[veh - g_vehicleInstances]; }

}  // namespace

// Rows follow the definition's type and columns the result of VEH_HandlerSlot, so the row order
// must match the type constants. Since that function returns 1 to 6, column 0 is not reached
// through it.
const VehicleHandler VehicleTypeHandlers[9][VEH_HANDLER_SLOTS] = {
    {E, PC, PF, E, GD, PD, ID},                                                  // wheeled
    {E, PC, PF, E, GD, PD, ID},                                                  // turn in place
    {nullptr, PC, nullptr, nullptr, nullptr, nullptr, ID},                        // path only
    {E, PC, PF, E, GD, PD, ID},                                                  // boat
    {nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, nullptr},              // static
    {nullptr, PC, nullptr, nullptr, VEH_HeliGoalFrame, VEH_HeliPlayerFrame, VEH_HeliIdleFrame},  // helicopter
    {E, PC, PF, E, GD, PD, ID},                                                  // free view
    {E, PC, PF, E, GD, VEH_SubmarinePlayerFrame, ID},                             // submarine
    {E, PC, PF, E, GD, VEH_PhysPlayerDrive, ID},                                  // physics only
};

// Mode 0 or 9 gives 6 and mode 3 gives 3, so the result is a valid column for any input.
int32_t VEH_HandlerSlot(int32_t moveMode) { return moveMode >= 1 && moveMode <= 5 ? moveMode : 6; }

// Clears speeds, accelerations and spin but leaves position, angles and body tilt rates alone.
void VEH_StopMotion(VehicleInstance* veh) {
  veh->speed = 0.0f;
  veh->pathSpeed = 0.0f;
  for (float* v : {veh->velocity, veh->localVelocity, veh->accel, veh->localAccel, veh->angularVelocity})
    Math_Vec3Set(v, 0.0f, 0.0f, 0.0f);
}

// The physics target is read from the record after the path step, so swapping the two would send
// the physics vehicle the state from before the step.
void VEH_PathConstrainedFrame(VehicleInstance* veh) {
  VEH_PathConstrainedStep(veh);
  if (veh->physVehicle)
    PhysVeh_SetPathTarget(veh->physVehicle, veh->origin, veh->velocity, veh->angles[1], veh->angularVelocity[1]);
}

void VEH_PathFollowFrame(VehicleInstance* veh) { VEH_PhysPathFollow(veh); }

void VEH_GoalDriveFrame(VehicleInstance* veh) {
  if (!veh->physVehicle) return;
  // Script speed goes into the throttle argument when driving forward and into the reverse
  // argument otherwise; reverse also passes a full brake value of 1 instead of the record's brake.
  if (veh->transmission == 0)
    VEH_PhysDriveToward(veh, veh->goalPos, 0.0f, veh->scriptSpeed, 0.0f, veh->brake);
  else
    VEH_PhysDriveToward(veh, veh->goalPos, 0.0f, 0.0f, veh->scriptSpeed, 1.0f);
}

void VEH_PlayerDriveFrame(VehicleInstance* veh) {
  if (veh->physVehicle)
    VEH_PhysPlayerDrive(veh);
  else
    VEH_KinematicPlayerDrive(veh);
}

// A vehicle without physics stops dead in one frame, while a physics vehicle is left to
// VEH_PhysIdle.
void VEH_IdleFrame(VehicleInstance* veh) {
  if (veh->physVehicle)
    VEH_PhysIdle(veh);
  else
    VEH_StopMotion(veh);
}

void VEH_SetEntityPlacement(gentity* ent, const float* origin, const float* angles) {
  Trajectory& pos = ent->entityState.positionTrajectory;
  Trajectory& ang = ent->entityState.angleTrajectory;
  // Exact comparison on purpose: the early return needs the world placement and both trajectory
  // bases to match already, which avoids relinking an entity that has not moved.
  auto same = [](const float* a, const float* b) { return a[0] == b[0] && a[1] == b[1] && a[2] == b[2]; };
  if (same(ent->world.origin, origin) && same(pos.base, origin) && same(ent->world.angles, angles) &&
      same(ang.base, angles))
    return;
  // Copied before the first write, so the result is the same even if the arguments point into the
  // entity itself.
  const float o[3] = {origin[0], origin[1], origin[2]};
  const float a[3] = {angles[0], angles[1], angles[2]};
  Math_Vec3Copy(o, ent->world.origin);
  Math_Vec3Copy(o, pos.base);
  Math_Vec3Copy(a, ent->world.angles);
  Math_Vec3Copy(a, ang.base);
  pos.type = 1;
  ang.type = 1;
  // Linking comes last because it must see the new origin and angles.
  SV_LinkWorldEntity(&ent->world);
}

void VEH_RunFrame() {
  // Chosen anew on each pass, so a change of the setting applies from the next frame. The
  // clip-only mask is the other one without bits 0x11.
  Phys_SetWorldContentsMask(PHYSICS_WORLD_VEHICLES,
                            physVeh_collideWithClipOnly && physVeh_collideWithClipOnly->current.enabled ? 0x800200
                                                                                                        : 0x800211);
  for (VehicleInstance& veh : g_vehicleInstances) {
    gentity* ent = veh.entity;
    if (!ent) continue;
    // Cleared first and set again below from this frame's drive command, so a vehicle without
    // physics does not keep old throttle or brake flags.
    ent->entityState.typeWords[VEH_ES_FLAGS] &= ~(VEHF_THROTTLE | VEHF_BRAKE);
    // Taken before the handler moves anything; VEH_UpdateKinematics, the steering yaw and the
    // world collision trace all measure movement against these values.
    Math_Vec3Copy(ent->world.origin, veh.prevOrigin);
    Math_Vec3Copy(ent->world.angles, veh.prevAngles);
    FrameScratch& scratch = ScratchOf(&veh);
    // Also saved before the handler runs, so VEH_RestoreFrameScratch can undo what this turn does
    // to the cursor and the motion block.
    scratch.entity = ent;
    scratch.cursor = veh.pathCursor;
    std::memcpy(scratch.motion, reinterpret_cast<const uint8_t*>(&veh) + VEH_MOTION_BEGIN, VEH_MOTION_SIZE);
    VEH_ClearGroundTrace();
    const gentity* owner = EntHandle_Get(&ent->ownerHandle);
    // A dead owner is unlinked before moveMode is read below, so a mode change made by the unlink
    // selects the handler in this same frame.
    if (owner && owner->health <= 0) VEH_UnlinkPlayer(&veh);
    const VehicleDef* def = VEH_DefOf(&veh);
    // The range check protects the table index.
    if (def && def->type >= 0 && def->type < VEH_TYPE_COUNT) {
      if (VehicleHandler h = VehicleTypeHandlers[def->type][VEH_HandlerSlot(veh.moveMode)]) h(&veh);
    }
    if (veh.moveMode == VEH_MOVE_PLAYER) VEH_UpdateCameraToggle(&veh);
    if (veh.physVehicle) {
      // Saved before later physics sub-steps write new compressions, so VEH_SendWheelEvents can
      // see how far each wheel has risen since. The largest impact restarts from zero here for the
      // same span.
      std::memcpy(veh.prevWheelCompression, veh.wheelCompression, sizeof(veh.wheelCompression));
      veh.maxImpact = 0.0f;
      if (veh.driveCmd.throttle != 0.0f) ent->entityState.typeWords[VEH_ES_FLAGS] |= VEHF_THROTTLE;
      if (veh.driveCmd.brake != 0.0f) ent->entityState.typeWords[VEH_ES_FLAGS] |= VEHF_BRAKE;
    }
  }
}

void VEH_RestoreFrameScratch(VehicleInstance* veh) {
  const FrameScratch& scratch = ScratchOf(veh);
  // Before its first turn in the pass a vehicle has no copy: it stays where it is.
  if (!veh->entity || scratch.entity != veh->entity) return;
  veh->pathCursor = scratch.cursor;
  std::memcpy(reinterpret_cast<uint8_t*>(veh) + VEH_MOTION_BEGIN, scratch.motion, VEH_MOTION_SIZE);
}

void VEH_PhysicsSubstep(float step) {
  for (int32_t i = 0; i < VEH_INSTANCE_COUNT; ++i) {
    VehicleInstance& a = g_vehicleInstances[i];
    if (!a.entity || !a.physVehicle) continue;
    // Starting at i + 1 handles each pair once: three vehicles give 0-1, 0-2 and 1-2.
    for (int32_t j = i + 1; j < VEH_INSTANCE_COUNT; ++j) {
      VehicleInstance& b = g_vehicleInstances[j];
      if (b.entity && b.physVehicle) PhysVeh_CollidePair(a.physVehicle, b.physVehicle, step);
    }
    // Inactive vehicles still take part in the collisions above but skip the wheel step and the
    // boat bounce.
    if (PhysVeh_IsActive(a.physVehicle)) {
      PhysVeh_StepWheels(a.physVehicle, step, a.wheelSurface, a.wheelCompression);
      VEH_UpdateBoatBounce(&a, step);
    }
  }
}

// Derives velocity from movement since the last pass, then acceleration from the change in
// velocity. The factor 20 stands for frames of 0.05 seconds: moving 5 units in a frame gives 100
// units per second.
void VEH_UpdateKinematics(VehicleInstance* veh) {
  Axis3 axis;
  Math_AnglesToAxisFast(veh->angles, axis);
  float old[3];
  // The old velocity must be kept before the next loop overwrites it, or the acceleration would
  // come out as zero.
  Math_Vec3Copy(veh->velocity, old);
  for (int32_t i = 0; i < 3; ++i) veh->velocity[i] = (veh->origin[i] - veh->prevOrigin[i]) * 20.0f;
  for (int32_t a = 0; a < 3; ++a) veh->localVelocity[a] = Math_Vec3Dot(axis[a], veh->velocity);
  for (int32_t i = 0; i < 3; ++i) veh->accel[i] = (veh->velocity[i] - old[i]) * 20.0f;
  for (int32_t a = 0; a < 3; ++a) veh->localAccel[a] = Math_Vec3Dot(axis[a], veh->accel);
  // The wrapped difference keeps a turn across the seam small: from 179 to -179 is 2 degrees,
  // which becomes 40 degrees per second.
  Math_AnglesDiff180(veh->angles, veh->prevAngles, veh->angularVelocity);
  Math_Vec3Scale(veh->angularVelocity, 20.0f, veh->angularVelocity);
}

void VEH_BoatSway(VehicleInstance* veh, float* restPitch, float* restRoll) {
  const VehicleDef* def = VEH_DefOf(veh);
  *restPitch = *restRoll = 0.0f;
  // At or above this speed the boat rests level and the bob phase stands still. With a maximum of
  // 0, a boat at rest also returns here, before the division.
  if (veh->speed >= def->bobMaxSpeed) return;
  // Sway fades linearly with speed: full at rest, half at half of bobMaxSpeed.
  const float amp = (1.0f - veh->speed / def->bobMaxSpeed) * def->bobAmplitude;
  // At 20 calls a second, 18 degrees divided by the period makes one full turn in bobSpinPeriod
  // seconds.
  veh->bobPhase = Math_AngleDiff180(veh->bobPhase + 18.0f / def->bobSpinPeriod, 0.0f);
  // Measured against the boat's yaw, so the sway keeps its direction in the world and shifts
  // between pitch and roll as the boat turns.
  const float theta = Math_AngleDiff180(veh->bobPhase, veh->angles[1]) * MATH_DEG2RAD;
  // The constant is 2 pi / 1000 for a time in milliseconds: with a period of 4, one second is a
  // quarter cycle.
  const float t = static_cast<float>(level.time) * 0.00628319f / def->bobPeriod;
  *restPitch = amp * std::cos(t) * std::cos(theta) + 0.3f * amp * std::sin(t) * std::sin(theta);
  *restRoll = 1.5f * (0.3f * amp * std::sin(t) * std::cos(theta) - amp * std::cos(t) * std::sin(theta));
}

// Models the body as a damped spring in pitch and roll. The angles live in the entity state and
// the rates in the record, so each call continues from the last one.
void VEH_UpdateBodyTilt(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  const VehicleDef* def = VEH_DefOf(veh);
  float pitch = VEH_GetStateFloat(ent, VEH_ES_BODY_PITCH);
  float roll = VEH_GetStateFloat(ent, VEH_ES_BODY_ROLL);
  // Recoil replaces the stored tilt with a sine that advances 36 degrees a call, ten calls to a
  // cycle. The remaining time is also the amplitude, so the swing shrinks as it runs out.
  if (veh->recoilTime > 0.0f) {
    const float s = std::sin(veh->recoilPhase * MATH_DEG2RAD) * veh->recoilTime;
    pitch = s * veh->recoil[0];
    roll = s * veh->recoil[1];
    veh->recoilPhase += 36.0f;
    veh->recoilTime -= 0.05f;
  }
  float restPitch = 0.0f, restRoll = 0.0f;
  if (def->type == VEH_BOAT) VEH_BoatSway(veh, &restPitch, &restRoll);
  // These two types skip the spring, but a recoil tilt set above is still stored for them.
  if (def->type != VEH_HELICOPTER && def->type != VEH_PATH_ONLY) {
    float e = 0.0f;
    if (veh->localVelocity[0] > 1.76f) {
      float f = veh->localAccel[0] * def->pitchFromAccel;
      // A slowing boat gets no pitch from acceleration; other types pitch the opposite way when
      // they brake.
      if (def->type == VEH_BOAT && !(veh->localAccel[0] > 0.0f)) f = 0.0f;
      e = std::fabs(veh->localVelocity[1]) * def->pitchFromSideSpeed + veh->localVelocity[0] * def->pitchFromSpeed + f;
    }
    // Rates are advanced first and the angles then use the new rates, with 0.05 as the time step.
    veh->tiltRollRate += 0.05f * (veh->localAccel[1] * def->rollFromSideAccel +
                                  veh->localVelocity[1] * def->rollFromSideSpeed - (roll - restRoll) * def->rollSpring -
                                  veh->tiltRollRate * def->rollDamping);
    veh->tiltPitchRate +=
        0.05f * (-(pitch - restPitch) * def->pitchSpring - veh->tiltPitchRate * def->pitchDamping - e);
    pitch = Math_AngleDiff180(pitch + 0.05f * veh->tiltPitchRate, 0.0f);
    roll = Math_AngleDiff180(roll + 0.05f * veh->tiltRollRate, 0.0f);
    if (std::fabs(pitch) > def->maxBodyPitch) {
      pitch = pitch < 0.0f ? -def->maxBodyPitch : def->maxBodyPitch;
      // Dropping the rate at the limit stops the body from building up speed against it, so it can
      // swing back at once.
      veh->tiltPitchRate = 0.0f;
    }
    if (std::fabs(roll) > def->maxBodyRoll) {
      roll = roll < 0.0f ? -def->maxBodyRoll : def->maxBodyRoll;
      veh->tiltRollRate = 0.0f;
    }
  }
  VEH_SetStateFloat(ent, VEH_ES_BODY_PITCH, pitch);
  VEH_SetStateFloat(ent, VEH_ES_BODY_ROLL, roll);
}

void VEH_UpdateBoatBounce(VehicleInstance* veh, float step) {
  const VehicleDef* def = VEH_DefOf(veh);
  if (def->type != VEH_BOAT) return;
  // A full speed of 0 means full strength at any speed, and avoids dividing by zero. Steering then
  // weakens the bounce: half speed with a quarter of bounceMaxSteer gives 0.5 * 0.75 = 0.375.
  float s = def->bounceFullSpeed == 0.0f ? 1.0f : std::fmin(veh->speed / def->bounceFullSpeed, 1.0f);
  if (def->bounceMaxSteer > 0.0f) s *= 1.0f - std::fmin(std::fabs(veh->driveCmd.steer) / def->bounceMaxSteer, 1.0f);
  const float target = s * veh->bounceTarget;
  // A new bounce does not start while the front wheels are airborne, but one already under way
  // goes on until it reaches the target.
  if (target > veh->bounceAccum &&
      (veh->bounceAccum != 0.0f || !PhysVeh_FrontWheelsAirborne(veh->physVehicle))) {
    veh->bounceAccum += s * def->bounceRate * (1.0f + 0.2f * G_CRandomFloat()) * step;
    float pivot[3], forward[3];
    PhysVeh_GetPivotPoint(veh->physVehicle, pivot);
    PhysVeh_GetForward(veh->physVehicle, forward);
    // Moves the point forward by three quarters of the axle distance, so the upward impulse lifts
    // the bow.
    Math_Vec3MA(pivot, 0.75f * PhysVeh_GetAxleDistance(veh->physVehicle), forward, pivot);
    // The whole accumulated value is applied, not just this step's increase, so the push grows
    // until the bounce ends.
    const float impulse[3] = {0.0f, 0.0f, veh->bounceAccum};
    PhysVeh_ApplyImpulseAt(veh->physVehicle, pivot, impulse);
    return;
  }
  // Reports the strength in miles per hour, and only if a bounce took place; then a new random
  // target is drawn between bounceMin and bounceMax.
  if (veh->bounceAccum != 0.0f) VEH_NotifyFloat(veh->entity, "veh_boatbounce", veh->bounceAccum * 0.056818184f);
  veh->bounceAccum = 0.0f;
  veh->bounceTarget = def->bounceMin + (def->bounceMax - def->bounceMin) * G_RandomFloat();
}

void VEH_UpdateSteerYaw(gentity* ent) {
  VehicleInstance* veh = ent->vehicleInstance;
  const VehicleDef* def = VEH_DefOf(veh);
  float value = 0.0f;
  const float previous = VEH_GetStateFloat(ent, VEH_ES_STEER_YAW);
  if (def->maxSteerAngle == 0.0f || (veh->physVehicle && def->type == VEH_TURN_IN_PLACE)) {
    value = 0.0f;
  } else if (veh->physVehicle) {
    // The shown angle follows the steering command by at most 5 per call: from 0 towards 20 it
    // takes four calls.
    const float d = veh->driveCmd.steer - previous;
    value = previous + (d > 5.0f ? 5.0f : (d < -5.0f ? -5.0f : d));
  } else {
    float forward[3];
    Math_AnglesToVectors(veh->angles, forward, nullptr, nullptr);
    const bool moving = Math_Vec3LengthSq(veh->velocity) != 0.0f;
    const float scale = moving && Math_Vec3Dot(forward, veh->velocity) < 0.0f ? -10.0f : 10.0f;
    // Without physics the angle is guessed from the yaw change: 2 degrees gives 20, or -20 when
    // moving backwards. The whole factor of 10 lets the wrap also cure a jump from 179 to -179,
    // since -3580 wraps to 20.
    value = Math_AngleDiff180((veh->angles[1] - veh->prevAngles[1]) * scale, 0.0f);
    if (value > def->maxSteerAngle) value = def->maxSteerAngle;
    if (value < -def->maxSteerAngle) value = -def->maxSteerAngle;
  }
  VEH_SetStateFloat(ent, VEH_ES_STEER_YAW, value);
}

void VEH_SendWheelEvents(gentity* ent) {
  const VehicleInstance* veh = ent->vehicleInstance;
  const VehicleDef* def = veh ? VEH_DefOf(veh) : nullptr;
  if (!def) return;
  // True when a wheel that has a bone was compressed by at least the given amount since the pass;
  // extension does not count.
  auto rises = [&](float level) {
    for (int32_t w = 0; w < VEH_WHEELS; ++w) {
      if (veh->tagBones[VEH_SLOT_WHEEL0 + w] < 0) continue;
      if (veh->wheelCompression[w] - veh->prevWheelCompression[w] >= level) return true;
    }
    return false;
  };
  const VehicleSoundEvent& hard = def->eventSounds[VEH_SOUND_SUSPENSION_HARD];
  const VehicleSoundEvent& soft = def->eventSounds[VEH_SOUND_SUSPENSION_SOFT];
  // Hard is tested first and returns, so a call sends at most one event. A hard rise with no hard
  // sound can still send the soft one.
  if (hard.sound && rises(hard.value)) {
    G_AddEntityEvent(ent, EV_VEHICLE_SUSPENSION_HARD, 0);
    return;
  }
  if (soft.sound && rises(soft.value)) G_AddEntityEvent(ent, EV_VEHICLE_SUSPENSION_SOFT, 0);
}

void VEH_PhysImpactHook(PhysBody* body, const float*, const float* normal, float impulse, int32_t bothBodies,
                        uint32_t) {
  // A setting of 10 gives a threshold of 176; before registration 17.6 is used in its place.
  const float minimum = (physVeh_minImpactMomentum ? physVeh_minImpactMomentum->current.value : 17.6f) * 17.6f;
  if (impulse < minimum) return;
  for (VehicleInstance& veh : g_vehicleInstances) {
    if (!veh.entity || !veh.physVehicle || PhysVeh_GetBody(veh.physVehicle) != body) continue;
    const VehicleDef* def = VEH_DefOf(&veh);
    PhysPresetValues preset{};
    Phys_GetPresetValues(def->phys.physPreset, &preset);
    // A missing or zero mass counts as 1, which keeps the division below valid.
    const float mass = preset.mass > 0.0f ? preset.mass : 1.0f;
    // Recorded before the filters below, so it also covers hits that send no notification.
    veh.maxImpact = std::fmax(veh.maxImpact, impulse / mass);
    // A normal this steep belongs to a surface within about 45 degrees of level, so contact with
    // ground or ceiling is not reported.
    if (std::fabs(normal[2]) > 0.707f) return;
    if (veh.moveMode == VEH_MOVE_PATH_CONSTRAINED || veh.moveMode == VEH_MOVE_PATH_FOLLOW) return;
    if (veh.moveMode == VEH_MOVE_PLAYER && bothBodies) return;
    if (impulse < def->phys.tuning[VEH_PHYS_MIN_IMPACT]) return;
    PhysVeh_NotifyCollision(veh.physVehicle, veh.entity->entityState.entityNum, normal);
    return;
  }
}

// In the free mode camToggleState runs 0 for released, 1 for pressed with the flip due, and 2 for
// flipped while still held. Only a release returns it to 0, so holding the button flips the view
// once.
void VEH_UpdateCameraToggle(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  int32_t& flags = ent->entityState.typeWords[VEH_ES_FLAGS];
  const int32_t mode = VEH_DvarInt(vehCam_mode, 1);
  if (mode == 0) {
    flags &= ~VEHF_THIRD_PERSON;
    return;
  }
  if (mode == 1) {
    flags |= VEHF_THIRD_PERSON;
    return;
  }
  // Comes before the button test, so a press lasting a single frame still flips the view.
  if (veh->camToggleState == 1) {
    flags ^= VEHF_THIRD_PERSON;
    veh->camToggleState = 2;
  }
  const gentity* player = VEH_Driver(ent);
  const UserCmd* cmd = player ? VEH_CurrentCmd(player) : nullptr;
  if (cmd && (cmd->buttonBits & 0x4)) {
    if (veh->camToggleState == 0) {
      veh->camToggleState = 1;
      // The view about to be taken: the flag flips on the next frame.
      VEH_Notify(ent, (flags & VEHF_THIRD_PERSON) ? "first_person" : "third_person");
    }
    return;
  }
  veh->camToggleState = 0;
}

void VEH_StopOnVehicleOverlap(gentity* ent) {
  if (ent->world.shape != WORLD_SHAPE_INLINE) return;
  VehicleInstance* self = ent->vehicleInstance;
  for (VehicleInstance& other : g_vehicleInstances) {
    if (&other == self || !other.entity || other.moveMode != VEH_MOVE_PLAYER) continue;
    const float* half = other.moveBounds + 3;
    // Pads the player vehicle's bounds by 64 units: half sizes of 50 and 100 give a radius of 164.
    const float r = std::fmax(half[0] + 64.0f, half[1] + 64.0f);
    Bounds cylinder;
    Math_Vec3Add(other.moveBounds, other.entity->world.origin, cylinder.midPoint);
    cylinder.halfSize[0] = cylinder.halfSize[1] = r;
    cylinder.halfSize[2] = std::fmax(r, half[2]);
    if (!SV_CylinderTouchesEntity(&cylinder, &ent->world)) continue;
    // Must come before the placement, which reads the restored origin and angles. The speed is
    // cleared after it, so the restore cannot bring the old speed back.
    VEH_RestoreFrameScratch(self);
    VEH_SetEntityPlacement(ent, self->origin, self->angles);
    self->speed = 0.0f;
    return;
  }
}

void VEH_NotifyWorldCollision(gentity* ent) {
  if (!Scr_IsRunning()) return;
  VehicleInstance* veh = ent->vehicleInstance;
  if (Math_Vec3DistanceSq(veh->prevOrigin, veh->origin) == 0.0f) return;
  const float* half = ent->world.box.halfSize;
  // Using the larger side for both makes the box cover the vehicle in length and width without
  // regard to its yaw.
  const float h = std::fmax(half[0], half[1]);
  Bounds box;
  Math_Vec3Copy(ent->world.box.midPoint, box.midPoint);
  box.halfSize[0] = box.halfSize[1] = h;
  box.halfSize[2] = half[2];
  if (half[2] < h) {
    // Raises the centre as the box grows so that its bottom stays put: centre 30, half height 20
    // and h 50 become centre 60 and half height 50, with the bottom at 10 both times.
    box.midPoint[2] += h - half[2];
    box.halfSize[2] = h;
  }
  TraceResult tr;
  G_TraceWorld(&tr, veh->prevOrigin, veh->origin, &box, ent->entityState.entityNum, 0x2081);
  // Only hits on the world entity notify the script; a sweep stopped by another entity is ignored
  // here.
  if (tr.fraction < 1.0f && CM_TraceHitEntityNum(&tr) == WorldEntityNumber)
    VEH_NotifyVector(ent, "script_vehicle_collision", tr.normal);
}
