#pragma once
// Where a rider's body may go after the mover it stands on or in has moved: the rigid carry,
// the slide of a pushed rider, the drop onto a floor, the side step around blocking entities
// and the search of a free spot nearby.
#include <cstdint>

#include "collision/cm_trace.h"
#include "game/shared/player_state.h"

struct BodyPositionQuery {
  Bounds box;
  float moverOrigin[3];
  float moverAngles[3];
  float moverOldOrigin[3];
  float moverOldAngles[3];
  float riderOrigin[3];
  int32_t moverNumber;
  int32_t moverModel;  // inline collision model of the mover
  uint8_t side;
  int32_t contentMask;
  float dropStepFactor;  // 0.05 from the game: drop steps of 5 units
  int32_t slideWithMover;
  int32_t airborne;
  PlayerState* player;
  float newOrigin[3];
  int32_t blockedByEntity;
  int32_t blockingEntity;
};

bool BG_PlaceRiderAfterMove(BodyPositionQuery* q);
bool BG_SlideRiderAlongMover(BodyPositionQuery* q);
bool BG_SettleBodyPosition(BodyPositionQuery* q, float* point);
bool BG_DropBodyToFloor(BodyPositionQuery* q, const float* point, float* out, int32_t passEntity, const float* direction);
int32_t BG_PointBlockingEntity(BodyPositionQuery* q, const float* point, int32_t passEntity, TraceResult* out);
bool BG_FindFreeSpotNearby(BodyPositionQuery* q);
void BG_TraceRiderPath(BodyPositionQuery* q, const float* start, const float* modelOrigin, const float* modelAngles,
                       const float* fallback, float* direction);
void BG_ApplyMoverYawToRider(PlayerState* ps, const float* angleChange, float* applied);
void BG_RotateByMoverDelta(float* vector, const float* moverAngles, const float* moverRotation);
void BG_TransformByMoverDelta(float* out, const float* point, const float* moverAngles, const float* moverRotation,
                              const float* moverOrigin, const float* moverMove);
