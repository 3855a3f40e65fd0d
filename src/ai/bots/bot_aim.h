#pragma once
// Aim and look: the delayed aim model, where the bot looks and how fast its view turns.
struct AIState;
struct UserCmd;

float Bot_TurnPitch(AIState* ai, float current, float desired, bool zoomed);
float Bot_TurnYaw(AIState* ai, float current, float desired, bool zoomed);
void Bot_UpdateEnemyCornerPos(AIState* ai);
// Pitch, yaw and roll to look at; the current view when nothing asks for another.
void Bot_ChooseLookAngles(AIState* ai, float* out);
// Turns the view toward the chosen look and writes the command's angles.
void Bot_UpdateView(AIState* ai, UserCmd* cmd);
