#pragma once
// Player body angles: the legs yaw kept in the player state (with idle turns), and the
// per-frame swing of the legs and torso of the server model with the bone angle offsets.
#include <cstdint>

struct PlayerMoveContext;
struct PlayerMoveLocals;
struct EntityState;
struct ClientAnimInfo;

int32_t BG_YawToByte(float yaw);
float BG_ByteToYaw(int32_t b);

void BG_UpdateLegsYaw(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool reset);
int32_t BG_UpdateIdleTurn(PlayerMoveContext* pm, PlayerMoveLocals* pml, bool reset);

float BG_SwingAngle(float target, float swingTolerance, float clampTolerance, float speed, float* angle,
                    int32_t* swinging);
void BG_UpdatePlayerSwingAngles(const EntityState* es, ClientAnimInfo* ci);
// Six angle triples for the body bones.
void BG_ComputePlayerBodyAngles(const EntityState* es, const ClientAnimInfo* ci, float (*out)[3]);
