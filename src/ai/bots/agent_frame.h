#pragma once
// Agents through time: the bot-brain agents' think and move in the server frame, and the
// trigger touches and end of frame in the game frame.
#include <cstdint>

struct gentity;
struct PlayerState;
struct UserCmd;

void Agent_RunFrame();
void Agent_RunAgentAIFrame();
// Builds the bot-brain agent's command for this frame.
void Agent_Think(int32_t slot, UserCmd* cmd);
void Agent_ApplyUsercmd(int32_t slot, UserCmd* cmd);
void Agent_ClientThink(gentity* ent, UserCmd* cmd);
void Agent_UpdateWeaponView(gentity* ent, float seconds);
void Agent_ProcessEvents(gentity* ent, int32_t oldSequence);
void Agent_HandleEvent(gentity* ent, PlayerState* ps, int32_t event, int32_t parameter, int32_t time);
void Agent_SetViewAngles(gentity* ent, const float* angles);
void Agent_TouchTriggers(gentity* ent);
void Agent_EndFrame(gentity* ent);
void Agent_DamageFeedback(gentity* ent);
bool Agent_UpdateModelInfo(gentity* ent);
