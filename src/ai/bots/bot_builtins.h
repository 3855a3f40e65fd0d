#pragma once
// What the bot script builtins share with the agents' builtins.
struct AIState;
struct gentity;

// The bot learns who attacked it: remembered, sighted now and noticed.
void Bot_SetAttacker(AIState* ai, gentity* attacker);
