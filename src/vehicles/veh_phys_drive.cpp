// Physics vehicle driving: the drive command of the idle, path, goal and player handlers.
#include "vehicles/veh_phys_drive.h"

#include <cmath>

#include "core/math.h"
#include "game/shared/user_cmd.h"
#include "game/world/g_entity.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_dvars.h"
#include "vehicles/veh_frame.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_script.h"
#include "vehicles/veh_seats.h"

namespace {

// Builds the drive command kept in the vehicle record and hands it to the physics vehicle.
// VEH_PhysPathFollow picks a speed and a point on the path, and VEH_PhysDriveToward steers at that
// point. VEH_PhysPlayerDrive reads the driver's input instead, settling steering first, then
// speed, then boost, because the boost test looks at the speeds just requested. The command
// outlives the call: steering eases from the last steer value, so a field left unwritten carries
// over. Positive steer is left throughout, and throttle and reverse in the command are speeds,
// while the record's own throttle and brake are fractions.
constexpr int32_t kSteerLeftFlag = 0x4000000;
constexpr int32_t kSteerRightFlag = 0x8000000;
constexpr uint32_t kButtonBoost = 0x2;
constexpr uint32_t kButtonAltMoves = 0x100000;
constexpr uint32_t kButtonThrottle = 0x1000000;
constexpr uint32_t kButtonBrake = 0x2000000;

float Wrap(float a) { return Math_AngleDiff180(a, 0.0f); }
float Clamp(float x, float lo, float hi) { return x < lo ? lo : (x > hi ? hi : x); }
float Clamp(float x, float limit) { return Clamp(x, -limit, limit); }

// The two axes are added, not combined as a length, so a half diagonal already counts as full: 64
// and 64 give 128 / 127, capped at 1, while 60 and 30 give about 0.71.
float StickMagnitude(int32_t forwardMove, int32_t rightMove) {
  return std::fmin((std::fabs(static_cast<float>(forwardMove)) + std::fabs(static_cast<float>(rightMove))) / 127.0f,
                   1.0f);
}

// The stick's heading error against the driver's view, in [-180, 180). The stick's yaw is
// positive to the right, so a stick pushed right asks for a heading right of the view.
float ViewError(const VehicleInstance* veh, const gentity* driver, int32_t forwardMove, int32_t rightMove) {
  // With the vehicle at yaw 60, the view at 90 and the stick hard right, the stick's yaw is 90 and
  // the error is 90 - 90 - 60 = -60, a turn of 60 degrees to the right. A centred stick asks for
  // the view's own yaw, and without a view the vehicle's previous yaw stands in for it.
  const float stick[3] = {static_cast<float>(forwardMove), static_cast<float>(rightMove), 0.0f};
  const float a = (forwardMove || rightMove) ? Math_VecToYawSigned(stick) : 0.0f;
  const float* view = driver ? VEH_ViewAngles(driver) : nullptr;
  const float viewYaw = view ? view[1] : veh->prevAngles[1];
  return Wrap(viewYaw - a - veh->prevAngles[1]);
}

}  // namespace

void VEH_PhysIdle(VehicleInstance* veh) {
  const VehicleDef* def = VEH_DefOf(veh);
  const int32_t flags = veh->entity->entityState.typeWords[VEH_ES_FLAGS];
  // The left flag wins when both are set. The wheels go straight to full lock here, without the
  // easing of the player's steering.
  veh->driveCmd.steer = (flags & kSteerLeftFlag) ? def->maxSteerAngle : ((flags & kSteerRightFlag) ? -def->maxSteerAngle : 0.0f);
  veh->driveCmd.throttle = veh->driveCmd.reverse = veh->driveCmd.speedOverride = veh->driveCmd.pitchInput = 0.0f;
  veh->driveCmd.brake = veh->brake;
  PhysVeh_SetDriveCommand(veh->physVehicle, &veh->driveCmd, true);
}

void VEH_PhysPathFollow(VehicleInstance* veh) {
  const VehicleDef* def = VEH_DefOf(veh);
  // Without a node, or once the cursor has reached the end, there is no point to steer at, so the
  // vehicle idles with the record's brake.
  if (veh->pathCursor.node < 0 || (veh->pathCursor.flags & VEH_CURSOR_AT_END)) {
    VEH_PhysIdle(veh);
    return;
  }
  float throttle = 0.0f, reverse = 0.0f, brake = 0.0f;
  if (PhysVeh_IsDetached(veh->physVehicle)) {
    veh->speedMode = 0;
  } else {
    float speed = veh->pathCursor.speed;
    // Only mode 1 keeps the script's speed; any other mode falls back to 0 and takes the speed the
    // cursor carries.
    if (veh->speedMode == 1)
      speed = veh->scriptSpeed;
    else
      veh->speedMode = 0;
    if (veh->transmission == 1) {
      reverse = veh->throttle * speed;
      // VEH_PhysDriveToward multiplies the reverse speed by the brake, so the brake has to be 1
      // here for the speed to arrive unscaled.
      brake = 1.0f;
    } else {
      throttle = veh->throttle * speed;
      brake = veh->brake;
    }
  }
  float distance = 0.0f;
  // This is the exact opposite of the pivot test in VEH_PhysDriveToward. When that method measures
  // from an axle, the look-ahead is lengthened by the axle's offset, so the two conditions must
  // change together.
  if (veh->pathDir == 1 || def->phys.driveAxles == 1) {
    float front = 0.0f, rear = 0.0f;
    PhysVeh_GetAxleOffsets(veh->physVehicle, &front, &rear);
    distance = veh->transmission == 1 ? -rear : front;
  }
  float ahead[3];
  VEH_PathCursorLookahead(&veh->pathCursor, distance, veh->pathDir, ahead);
  VEH_PhysDriveToward(veh, ahead, 0.0f, throttle, reverse, brake);
}

void VEH_PhysDriveToward(VehicleInstance* veh, const float* target, float bias, float throttle, float reverse,
                         float brake) {
  const VehicleDef* def = VEH_DefOf(veh);
  PhysVehDriveCmd& cmd = veh->driveCmd;
  cmd.speedOverride = 0.0f;
  float f[3], r[3];
  Math_YawToVectors2D(veh->entity->world.angles[1], f, r);
  float p[3];
  if (veh->pathDir != 1 && def->phys.driveAxles != 1) {
    PhysVeh_GetPivotPoint(veh->physVehicle, p);
  } else {
    float front[3], rear[3];
    PhysVeh_GetAxlePoints(veh->physVehicle, front, rear);
    Math_Vec3Copy(veh->transmission == 1 ? rear : front, p);
  }
  float d[3] = {target[0] - p[0], target[1] - p[1], 0.0f};
  const float along = f[0] * d[0] + f[1] * d[1];
  const float across = r[0] * d[0] + r[1] * d[1];
  const float l = PhysVeh_GetAxleDistance(veh->physVehicle);
  const float w = PhysVeh_GetHalfTrackWidth(veh->physVehicle);
  // The point counts as under the vehicle when it lies between the axles and within half the track
  // width. Driving forward with an axle distance of -120 and a half width of 40, a point 50 behind
  // the front axle and 10 to the side qualifies. The wheels are then held straight, since the
  // bearing to so near a point swings wildly.
  const bool inside = veh->transmission == 1 ? (l > 0.0f && along > 0.0f && along < l)
                                             : (l < 0.0f && along > l && along < 0.0f);
  if (inside && w > std::fabs(across)) {
    cmd.steer = 0.0f;
  } else {
    // In reverse the tail has to reach the target, so the direction is flipped and compared with
    // the nose as in forward driving. A target 100 behind and 10 to the right becomes 100 ahead
    // and 10 to the left, an angle of about 5.7 degrees.
    if (veh->transmission == 1) Math_Vec3Scale(d, -1.0f, d);
    float n[3] = {d[0], d[1], 0.0f};
    Math_Vec2Normalize(n);
    // Rounding can push the product just past 1, where acos would return NaN.
    const float dot = Clamp(f[0] * n[0] + f[1] * n[1], 1.0f);
    float u = std::acos(dot) * MATH_RAD2DEG * VEH_DvarFloat(veh_aiOverSteerScale, 1.0f);
    if (r[0] * d[0] + r[1] * d[1] > 0.0f) u = -u;
    // Rolling backwards, the same wheel angle swings the nose the other way, so the sign turns
    // once the speed is below -8.8. Slower than that it is left alone.
    if (veh->localVelocity[0] < -8.8f) u = -u;
    // The bias is a fraction of full lock, added after the sign changes, so a positive one is to
    // the left in either direction.
    u += bias * def->maxSteerAngle;
    if (def->type == VEH_TURN_IN_PLACE) {
      // These vehicles take steer as a fraction from -1 to 1, not as an angle: an error of 22.5
      // degrees gives 0.5, 45 or more gives 1, and under 0.9 degrees gives 0.
      u = Clamp(u / 45.0f, 1.0f);
      if (std::fabs(u) < 0.02f) u = 0.0f;
    } else {
      u = Clamp(u, def->maxSteerAngle);
    }
    cmd.steer = u;
  }
  cmd.pitchInput = 0.0f;
  cmd.throttle = throttle;
  cmd.brake = brake;
  cmd.reverse = reverse * brake;
  PhysVeh_SetDriveCommand(veh->physVehicle, &cmd, true);
}

void VEH_SteerWheeled(VehicleInstance* veh, const VehicleDef* def, float x) {
  float& steer = veh->driveCmd.steer;
  // Squaring with the sign kept makes small stick movements gentle: x = 0.5 with a maximum of 40
  // asks for 10.
  const float t = x * std::fabs(x) * def->maxSteerAngle;
  if (def->steerSpeed == 0.0f) {
    steer = t;
  } else if (x < 0.0f) {
    // A wheel already turned further than asked comes back at once, and one turned to the opposite
    // side is centred first. Going from steer 20 to x = -1 gives 0 in this call and starts easing
    // toward -40 in the next.
    if (steer <= t)
      steer = t;
    else if (steer > 0.0f)
      steer = 0.0f;
    else
      steer = Math_DecayToward(t, steer, def->steerSpeed, 0.05f);
  } else if (x > 0.0f) {
    if (steer >= t)
      steer = t;
    else if (steer < 0.0f)
      steer = 0.0f;
    else
      steer = Math_DecayToward(t, steer, def->steerSpeed, 0.05f);
  } else {
    // Letting go of the stick centres the wheels at once, whatever the steer speed.
    steer = 0.0f;
  }
}

void VEH_SteerTurnFraction(VehicleInstance* veh, const VehicleDef* def, float x) {
  float& steer = veh->driveCmd.steer;
  // Steer is a fraction here. A stick at 0.2 asks for 0.04, which falls inside the dead zone below
  // and ends as 0.
  steer = Math_DecayToward(x * std::fabs(x), steer, def->steerSpeed, 0.05f);
  if (std::fabs(steer) < 0.05f) steer = 0.0f;
}

void VEH_SteerTowardView(VehicleInstance* veh, const VehicleDef* def, const gentity* driver, int32_t forwardMove,
                         int32_t rightMove) {
  float g = ViewError(veh, driver, forwardMove, rightMove);
  const float top = PhysVeh_GetTopSpeed(veh->physVehicle);
  const float h = top != 0.0f ? Clamp(veh->localVelocity[0] / top, 1.0f) : 0.0f;
  // Past this limit it is shorter to turn the tail, so an error of 170 becomes -10. The limit is
  // 90 at rest, 105 at full forward speed and 75 at full reverse, which keeps the vehicle from
  // changing direction lightly. VEH_ThrottleTowardView uses the same limit and must agree, or
  // steering and drive would oppose each other.
  if (std::fabs(g) > h * 15.0f + 90.0f) g = Wrap(g - 180.0f);
  // The clamped error serves as the wanted yaw rate, and subtracting the present rate damps the
  // turn as it closes on the heading.
  const float m = StickMagnitude(forwardMove, rightMove) * Clamp(g, def->maxYawRate) - veh->angularVelocity[1];
  const float r = Clamp(m, def->maxSteerAngle);
  float u = def->maxSteerAngle != 0.0f ? std::fabs(r / def->maxSteerAngle) * def->steerSpeed : 0.0f;
  if (def->highSpeedSteerSpeed > 0.0f)
    u *= Clamp(1.0f - Clamp(veh->speed / def->highSpeedSteerSpeed, 0.0f, 1.0f) * def->highSpeedSteerScale, 0.0f, 1.0f);
  // A demand under 1 is dropped to stop hunting around the heading; a larger one gets at least
  // 0.1.
  u = std::fabs(r) >= 1.0f ? std::fmax(u, 0.1f) : 0.0f;
  veh->driveCmd.steer = r < 0.0f ? -u : u;
}

bool VEH_ThrottleTowardView(VehicleInstance* veh, const VehicleDef* def, const gentity* driver, int32_t forwardMove,
                            int32_t rightMove) {
  const float c = def->maxAccel;
  const float top = PhysVeh_GetTopSpeed(veh->physVehicle);
  float v = veh->localVelocity[0];
  const float g = StickMagnitude(forwardMove, rightMove);
  const float error = ViewError(veh, driver, forwardMove, rightMove);
  const bool behind = std::fabs(error) >= (top != 0.0f ? Clamp(v / top, 1.0f) : 0.0f) * 15.0f + 90.0f;
  bool braking = false;
  // Moving against the wanted direction changes the speed 20 times faster and counts as braking.
  // With an acceleration of 100, a vehicle at 200 with the stick behind it requests 100, while
  // normal driving adds 5 a call. At 10 or slower it sets off either way without braking.
  if (std::fabs(v) > 10.0f) {
    if (behind) {
      braking = v > 0.0f;
      v -= (v > 0.0f ? 20.0f * c : c) * 0.05f;
    } else if (v < 0.0f) {
      v += 20.0f * c * 0.05f;
      braking = true;
    } else {
      v += c * 0.05f;
    }
  } else {
    v += behind ? -c * 0.05f : c * 0.05f;
  }
  // A centred stick gives g = 0, so both speeds and the brake come out as 0.
  v = Clamp(v * g, top);
  if (v > 0.0f) {
    veh->throttle = g;
    veh->driveCmd.throttle = v;
    veh->brake = 0.0f;
    veh->driveCmd.reverse = 0.0f;
  } else {
    veh->brake = g;
    veh->throttle = 0.0f;
    veh->driveCmd.throttle = 0.0f;
    veh->driveCmd.reverse = -v;
  }
  veh->driveCmd.brake = braking ? g : 0.0f;
  return braking;
}

bool VEH_WantsSpeedOverride(const VehicleInstance* veh, int32_t forwardMove, int32_t rightMove) {
  const float top = PhysVeh_GetTopSpeed(veh->physVehicle);
  const float v = std::fabs(veh->localVelocity[0]);
  if (StickMagnitude(forwardMove, rightMove) < 0.9f) return false;
  if (std::fabs(v - top) > 100.0f) return false;
  // This reads the speeds already in the command, so the throttle must be set before the call.
  const float drive = veh->driveCmd.throttle != 0.0f ? veh->driveCmd.throttle : veh->driveCmd.reverse;
  return std::fabs(v - std::fabs(drive)) <= 100.0f;
}

// With the view 90 degrees left of the vehicle, stick (0, 1) becomes (-1, 0), straight left. The
// result keeps the stick's order, right then forward.
void VEH_StickToVehicleFrame(const float* viewAngles, const float* vehicleAngles, const float* stick, float* out) {
  // Stick (x right, y forward) in the view's yaw frame, turned into the vehicle's yaw frame.
  const float yaw = (viewAngles[1] - vehicleAngles[1]) * MATH_DEG2RAD;
  const float c = std::cos(yaw), s = std::sin(yaw);
  const float forward = stick[1], right = stick[0];
  // A stick pushed forward in a view turned left by yaw pushes the vehicle forward-left.
  const float vf = forward * c + right * s;
  const float vr = -forward * s + right * c;
  out[0] = vr;
  out[1] = vf;
}

void VEH_PhysPlayerDrive(VehicleInstance* veh) {
  gentity* ent = veh->entity;
  const VehicleDef* def = VEH_DefOf(veh);
  PhysVehDriveCmd& cmd = veh->driveCmd;
  const gentity* driver = VEH_Driver(ent);
  const UserCmd* uc = driver ? VEH_CurrentCmd(driver) : nullptr;
  int32_t forwardMove = 0, rightMove = 0;
  uint32_t buttons = 0;
  if (uc) {
    buttons = uc->buttonBits;
    if (buttons & kButtonAltMoves) {
      // The casts make byte values above 127 negative, so 0xFF reads as -1.
      forwardMove = static_cast<int8_t>(uc->remoteBytes[1]);
      rightMove = static_cast<int8_t>(uc->remoteBytes[2]);
    } else {
      forwardMove = uc->moveForward;
      rightMove = uc->moveRight;
    }
  }
  // The view-relative controls read the stick as the driver holds it, in the view's frame.
  const int32_t viewForward = forwardMove, viewRight = rightMove;
  if (def->cameraRelativeControl && driver) {
    const float stick[2] = {static_cast<float>(rightMove) / 127.0f, static_cast<float>(forwardMove) / 127.0f};
    float turned[2];
    const float* view = VEH_ViewAngles(driver);
    const float zero[3] = {0.0f, 0.0f, 0.0f};
    VEH_StickToVehicleFrame(view ? view : zero, veh->angles, stick, turned);
    rightMove = static_cast<int32_t>(turned[0] * 127.0f);
    forwardMove = static_cast<int32_t>(turned[1] * 127.0f);
  }
  const float x = -static_cast<float>(rightMove) / 127.0f;
  if (def->type == VEH_TURN_IN_PLACE) {
    // ViewError adds the view's yaw itself; passing the turned stick would count the view twice.
    if (def->cameraRelativeControl)
      VEH_SteerTowardView(veh, def, driver, viewForward, viewRight);
    else
      VEH_SteerTurnFraction(veh, def, x);
  } else {
    VEH_SteerWheeled(veh, def, x);
    if (def->highSpeedSteerScale != 1.0f && def->highSpeedSteerSpeed > 0.0f) {
      const float l = Clamp(veh->speed / def->highSpeedSteerSpeed, 0.0f, 1.0f);
      // At half the high speed, a scale of 0.4 gives 0.4 * 0.5 + 0.5 = 0.7 of the angle.
      cmd.steer *= def->highSpeedSteerScale * l + (1.0f - l);
    }
    const float s = static_cast<float>(forwardMove) / 127.0f;
    cmd.pitchInput = def->maxSteerAngle * s * std::fabs(s);
  }

  bool brakeToReverse = true;
  const float top = PhysVeh_GetTopSpeed(veh->physVehicle);
  const float reverseSpeed = PhysVeh_GetReverseSpeed(veh->physVehicle);
  if (def->type != VEH_TURN_IN_PLACE) {
    // Wheeled vehicles take speed from the buttons alone; the brake button requests braking and
    // reverse speed together.
    veh->throttle = (buttons & kButtonThrottle) ? 1.0f : 0.0f;
    veh->brake = (buttons & kButtonBrake) ? 1.0f : 0.0f;
    cmd.brake = veh->brake;
    cmd.throttle = veh->throttle * top;
    cmd.reverse = veh->brake * reverseSpeed;
    brakeToReverse = false;
  } else if (def->cameraRelativeControl) {
    VEH_ThrottleTowardView(veh, def, driver, viewForward, viewRight);
  } else if (forwardMove >= 1) {
    veh->throttle = static_cast<float>(forwardMove) / 127.0f;
    cmd.throttle = veh->throttle * top;
    veh->brake = cmd.brake = 0.0f;
    cmd.reverse = 0.0f;
  } else {
    veh->brake = cmd.brake = -static_cast<float>(forwardMove) / 127.0f;
    cmd.reverse = veh->brake * reverseSpeed;
    veh->throttle = 0.0f;
    cmd.throttle = 0.0f;
  }
  // Cleared in each call, so a boost that has ended leaves no override behind in the record.
  cmd.speedOverride = 0.0f;

  if (def->type == VEH_TURN_IN_PLACE && def->cameraRelativeControl) {
    const int32_t now = level.time;
    if (now >= veh->boostReadyTime && def->boostDuration > 0.0f && (cmd.throttle != 0.0f || cmd.reverse != 0.0f) &&
        (buttons & kButtonBoost)) {
      // One time holds both phases. With a duration of 3 and a recharge of 5, a boost at 10000
      // sets 18000; the end is worked out as 13000, and a new boost has to wait until 18000.
      veh->boostReadyTime = now + static_cast<int32_t>((def->boostDuration + def->boostRecharge) * 1000.0f);
      VEH_Notify(ent, "veh_boost_activated");
    }
    const int32_t boostEnd = veh->boostReadyTime - static_cast<int32_t>(def->boostRecharge * 1000.0f);
    if (now < boostEnd) {
      if (cmd.reverse != 0.0f)
        cmd.reverse = veh->speed + 10.0f + cmd.reverse;
      else if (cmd.throttle != 0.0f)
        cmd.throttle = veh->speed + 10.0f + cmd.throttle;
      cmd.speedOverride = def->boostSpeedOverride;
    } else {
      // The frame in which the boost ran out: its end lies after the previous frame's time.
      if (veh->boostReadyTime != 0 && boostEnd > now - 50) VEH_Notify(ent, "veh_boost_deactivated");
      if (VEH_WantsSpeedOverride(veh, viewForward, viewRight)) cmd.speedOverride = 600.0f;
    }
  }
  PhysVeh_SetDriveCommand(veh->physVehicle, &cmd, brakeToReverse);
}
