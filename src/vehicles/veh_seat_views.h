#pragma once
// View helpers of riders, shared with bots, sentients and the client-side movement code.
#include <cstdint>

#include "script/scr_string.h"

struct GameClient;
struct VehicleDef;

// Re-centres the client's view clamp on the angles.
void VEH_SetViewClampCenter(GameClient* client, const float* angles);
// vehicleNum and secondaryNum: the riding block's vehicle and secondary entity (2047 none).
void VEH_SeatViewFollow(int32_t vehicleNum, int32_t secondaryNum, const VehicleDef* def, const float* view,
                        const float* seat, float* out);
float VEH_ClampAngle(float angle, float limit);
void VEH_ClampViewToSeat(const float* view, const float* seat, const VehicleDef* def, float* out);
void VEH_SpeedScaledView(const VehicleDef* def, float speed, float* fov, float* lookahead);
// The chase camera's point behind the pivot; with clip, pulled in to what lies between.
void VEH_ChaseCameraPoint(int32_t passEntity, const float* pivot, const float (*vehicleAxis)[3],
                          const float (*viewAxis)[3], const float* offset, float lookahead, float distance,
                          int32_t offsetMode, bool clip, float* out);
ScrStringId VEH_GetFlashTagName(int32_t index);
ScrStringId VEH_GetWheelTagName(int32_t index);
