#pragma once
// What navigation reads of a bot's or agent's AI state.
struct AIState;
struct AIPath;

// The path the AI state follows.
AIPath* AI_GetPath(AIState* ai);
