#pragma once
// Playback of the chosen player animations on the server model: conditions from the entity
// state, body swing, legs and torso channels with their blends and rates, idle twitches and
// the aim pose.
#include <cstdint>

struct EntityState;
struct ClientAnimInfo;
struct AnimChannel;
struct XAnimTree;
struct DObj;

void BG_RunPlayerAnimState(int32_t clientNumber, const EntityState* es, ClientAnimInfo* ci, const float* position,
                           const float* moverOrigin, const float* moverAngles);
void BG_UpdateConditionsFromEntityState(const EntityState* es, ClientAnimInfo* ci);
void BG_UpdateAnimChannel(int32_t clientNumber, const EntityState* es, ClientAnimInfo* ci, const float* position,
                          const float* moverOrigin, const float* moverAngles, AnimChannel* channel, int32_t anim);
void BG_StartChannelAnim(int32_t clientNumber, ClientAnimInfo* ci, AnimChannel* channel, int32_t anim,
                         const EntityState* es);
// The animation to show for an idle animation and its normalised time.
void BG_ChooseIdleTwitch(const ClientAnimInfo* ci, int32_t idle, int32_t* show, float* time);
// Amounts 0..1; pairs[k] = (time, weight) for aim directions 1, 2, 3, 4, 6, 7, 8, 9.
void BG_ComputeAimWeights(float down, float left, float right, float up, float (*pairs)[2]);
void BG_UpdatePlayerAimBlend(int32_t clientNumber, ClientAnimInfo* ci, const EntityState* es);
void BG_SetAimAnim(DObj* obj, XAnimTree* tree, int32_t anim, float time, float weight);
