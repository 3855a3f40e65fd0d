#pragma once
// Mantles: finding a ledge ahead, starting a climb onto it or a vault over it, and running the
// climb along the root motion of its animation, stretched to quantised distances that clients
// reproduce from the mantle block of the player state.
#include <cstdint>

#include "game/shared/movement/bg_mantle_playback.h"
#include "game/shared/movement/bg_pmove.h"

struct MantleState {
  float yaw;
  int32_t startPitch;  // view pitch at the start + 70; 255 once handed back
  int32_t row;
  int32_t flags;  // MANTLE_FLAG_*
  int32_t startTime;
  float startOrigin[3];
  int32_t netFlags;
  int32_t speedStep;  // 0..15
  int32_t ledgeDistXY;
  int32_t overDistXY;
  int32_t ledgeDistZ;
  int32_t overDistZ;
  int32_t endKind;  // 0 idle, 1 walk, 2 run, 3 sprint
};
static_assert(sizeof(MantleState) == sizeof(PlayerState::mantleState));

enum MantleFlag : int32_t {
  MANTLE_FLAG_OVER = 0x1,
  MANTLE_FLAG_CROUCH_AT_END = 0x2,
  MANTLE_FLAG_STAND_FITS = 0x4,
  MANTLE_FLAG_LEDGE_NEAR = 0x8,
  MANTLE_FLAG_FINISHED = 0x10,
  MANTLE_FLAG_REQUESTED = 0x20,
  MANTLE_FLAG_FALLING = 0x40,
  MANTLE_FLAG_LANDED = 0x80,
};

struct MantleProbe {
  float dir[3];
  float start[3];
  float ledge[3];
  float overEnd[3];
  float distance;
  int32_t flags;
  uint16_t hitEntity;
};

constexpr int32_t MANTLE_ROWS = 7;
constexpr int32_t MANTLE_ANIM_COUNT = 15;  // the root node and 14 animations
constexpr float MANTLE_QUANTUM = 2.0317461f;

MantleState* BG_GetMantleState(PlayerState* ps);
const MantleState* BG_GetMantleState(const PlayerState* ps);

// Where the mantle animations come from: lengths, note fractions (-1 when absent) and the root
// translation at a fraction of an animation (1..14). The game start builds the set from the
// animation assets; another source may be installed in its place.
struct MantleAnimSource {
  int32_t (*lengthMsec)(int32_t anim);
  float (*noteFraction)(int32_t anim, const char* note);
  void (*rootMotion)(int32_t anim, float fraction, float* out);
};
using MantleAllocFn = void* (*)(int32_t size);
void BG_MantleBuildAnimSet(MantleAllocFn alloc);
void BG_MantleClearAnimSet();
// Installs a source and computes the over-drops of the rows (a drop error for a malformed
// over animation).
void BG_MantleSetAnimSource(const MantleAnimSource* source);
float BG_MantleOverDrop(int32_t row);

// Detection and start.
bool BG_CanMantle(PlayerState* ps, int32_t side, int32_t contentMask, MantleProbe* probe);
bool BG_MantleFindLedge(PlayerState* ps, int32_t side, MantleProbe* probe);
bool BG_MantleCheckHeight(PlayerState* ps, int32_t side, int32_t contentMask, MantleProbe* probe, float height);
int32_t BG_MantleHeightRow(float startHeight, float ledgeHeight);
float BG_MantleQuantize(float* a, const float* b, int32_t* horizontal, int32_t* vertical);
void BG_MantleRequest(PlayerState* ps);

// Run and end.
void BG_MantleGetDelta(const MantleState* ms, int32_t time, float* out);
void BG_MantleGetRawDelta(const MantleState* ms, int32_t time, float* out);
int32_t BG_MantleCurrentAnim(const MantleState* ms, int32_t time);
float BG_MantleGetSpeedScale(const PlayerState* ps);
int32_t BG_MantleElapsed(const PlayerMoveContext* pm);
int32_t BG_MantleGetDuration(const PlayerState* ps);
void BG_MantleClampViewYaw(PlayerState* ps, const UserCmd* cmd, bool viewChanged);
void BG_MantleClampViewPitch(PlayerState* ps, const UserCmd* cmd, bool viewChanged);
bool BG_MantleWeaponMayFire(const PlayerMoveContext* pm, bool flag);

bool BG_MantleStateToPlayback(const MantleState* ms, MantlePlayback* out);
