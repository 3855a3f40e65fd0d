// View helpers of vehicle riders.
#include "vehicles/veh_seat_views.h"

#include <cmath>

#include "core/math.h"
#include "game/players/p_game_client.h"
#include "game/shared/bg_events.h"
#include "game/world/g_entity.h"
#include "game/world/g_trace.h"
#include "vehicles/veh_defs.h"
#include "vehicles/veh_instance.h"
#include "vehicles/veh_services.h"

// Works out view angles and camera points for vehicle riders from angles and the vehicle
// definition. Most results go to the caller's output arrays; only the clamp centre is stored in
// the client, as pitch and yaw without roll. Angle differences are wrapped to the short way round
// before they are scaled or limited.
void VEH_SetViewClampCenter(GameClient* client, const float* angles) {
  client->playerState.viewLimitCenter[0] = angles[0];
  client->playerState.viewLimitCenter[1] = angles[1];
}

// No vehicle counts as a general entity and gives false, as does a vehicle without a definition.
bool VEH_SeatKeepsRiderView(const gentity* vehicle) {
  const int32_t kind = vehicle ? vehicle->entityState.kind : ET_GENERAL;
  if (kind != ET_HELICOPTER && kind != ET_VEHICLE) return false;
  const VehicleDef* def = VEH_EntityDef(vehicle);
  // A seat whose turn the rider's view follows on no axis leaves the rider his own view.
  return def && def->viewFollowScale[0] == 0.0f && def->viewFollowScale[1] == 0.0f && def->viewFollowScale[2] == 0.0f;
}

void VEH_SeatViewFollow(int32_t vehicleNum, int32_t secondaryNum, const VehicleDef* def, const float* view,
                        const float* seat, float* out) {
  for (int32_t i = 0; i < 3; ++i) {
    float k = 0.0f;
    // A secondary entity takes precedence and turns the view fully to the seat; with neither
    // entity the view stays as it is.
    if (secondaryNum != NoEntityNumber)
      k = 1.0f;
    else if (vehicleNum != NoEntityNumber && def)
      k = def->viewFollowScale[i];
    // From view 170 to seat -170 the difference is 20, not -340, so a scale of 0.5 gives 180. The
    // sum is not wrapped again.
    out[i] = view[i] + Math_AngleDiff180(seat[i], view[i]) * k;
  }
}

float VEH_ClampAngle(float angle, float limit) {
  // Wrapping first lets 350 with a limit of 30 pass as -10. The limit must not be negative.
  const float a = Math_AngleDiff180(angle, 0.0f);
  return a > limit ? limit : (a < -limit ? -limit : a);
}

void VEH_ClampViewToSeat(const float* view, const float* seat, const VehicleDef* def, float* out) {
  const float base[2] = {seat[0] + def->seatViewAngleOffset[0], seat[1] + def->seatViewAngleOffset[1]};
  const float pitch = VEH_ClampAngle(view[0] - base[0], def->viewPitchClamp);
  // With the base at 170, a view at -120 and a clamp of 45, the offset wraps to 70, is cut to 45,
  // and the resulting 215 is written as -145.
  const float yaw = VEH_ClampAngle(view[1] - base[1], def->viewYawClamp);
  out[0] = Math_AngleDiff180(base[0] + pitch, 0.0f);
  out[1] = Math_AngleDiff180(base[1] + yaw, 0.0f);
}

void VEH_SpeedScaledView(const VehicleDef* def, float speed, float* fov, float* lookahead) {
  float f = 1.0f;
  if (def->cameraLookaheadSpeed > 0.0f) {
    f = speed / (def->cameraLookaheadSpeed * 17.6f);
    if (f > 1.0f) f = 1.0f;
    // Written as a negated test so that NaN also ends as 0.
    if (!(f > 0.0f)) f = 0.0f;
  }
  *fov = f * def->viewFov;
  *lookahead = f * def->cameraLookahead;
}

void VEH_ChaseCameraPoint(int32_t passEntity, const float* pivot, const float (*vehicleAxis)[3],
                          const float (*viewAxis)[3], const float* offset, float lookahead, float distance,
                          int32_t offsetMode, bool clip, float* out) {
  const float worldUp[3] = {0.0f, 0.0f, 1.0f};
  const float* up = offsetMode == 1 ? vehicleAxis[2] : (offsetMode == 2 ? viewAxis[2] : worldUp);
  float point[3];
  for (int32_t i = 0; i < 3; ++i)
    point[i] = pivot[i] + vehicleAxis[0][i] * (offset[0] + lookahead) + vehicleAxis[1][i] * offset[1] +
               up[i] * offset[2] - viewAxis[0][i] * distance;
  if (clip) {
    // The trace starts 9 units below the pivot, and a blocked camera is pulled in along this lower
    // line.
    const float start[3] = {pivot[0], pivot[1], pivot[2] - 9.0f};
    TraceResult tr;
    G_TraceWorldPoint(&tr, start, point, passEntity, 0x2802211, nullptr);
    const int32_t hit = CM_TraceHitEntityNum(&tr);
    // The range test comes first because it guards the index into g_entities. A turret whose first
    // data word is 0 does not pull the camera in.
    const bool idleTurret = hit < WorldEntityNumber && g_entities[hit].entityState.kind == ET_TURRET &&
                            g_entities[hit].kindData.words[0] == 0;
    if (tr.fraction < 1.0f && !idleTurret)
      for (int32_t i = 0; i < 3; ++i) point[i] = start[i] + (point[i] - start[i]) * tr.fraction;
  }
  Math_Vec3Copy(point, out);
}

ScrStringId VEH_GetFlashTagName(int32_t index) {
  // Relies on the flash slots being consecutive; an index outside them gives 0, the id for no
  // string.
  if (index < 0 || index > VEH_SLOT_FLASH_3 - VEH_SLOT_FLASH) return 0;
  return ScrStr_FindText(g_vehTagNames[VEH_SLOT_FLASH + index]);
}

ScrStringId VEH_GetWheelTagName(int32_t index) {
  if (index < 0 || index >= VEH_WHEELS) return 0;
  return ScrStr_FindText(g_vehTagNames[VEH_SLOT_WHEEL0 + index]);
}
