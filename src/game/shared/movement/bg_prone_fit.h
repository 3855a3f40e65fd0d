#pragma once
// Whether a prone body of a given length fits behind (or, reversed, in front of) an origin
// along a yaw, and how torso and waist must pitch to follow the ground.
#include <cstdint>

// Pitch outputs and the hit entity output may be null. The hit entity is that of the last
// trace made (ENTITYNUM_NONE when none).
bool BG_CheckProneFit(int32_t passEntity, const float* origin, float radius, float height, float yaw,
                      float* torsoPitch, float* waistPitch, bool spotKnownClear, bool onGround, bool groundUsable,
                      int32_t side, bool alternateMask, float bodyLength, bool reverse, int32_t* hitEntity);

// Whether a prone body may turn to a yaw: the fit at the yaw blended back toward the view by the
// turn's share of 240 degrees, with a body length between 50 and 45. With a movement context the
// fit leaves its two prone pitches there and traces on the context's side (else the server's).
struct PlayerMoveContext;
struct PlayerState;
bool BG_ProneTurnAllowed(PlayerMoveContext* pm, const PlayerState* ps, float yaw, bool groundUsable);
