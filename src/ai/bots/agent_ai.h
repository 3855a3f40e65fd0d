#pragma once
// The animation-class agent driver: a small state machine whose every change goes to a game
// script callback, path following towards a script-set goal with progress notifies, the
// traversal start, and the agent's own move each game frame.
#include <cstdint>

struct AIState;
struct AIPath;
struct AIPathQuery;
struct gentity;
struct pathnode;
struct PlayerMoveContext;

// The state names handed to the state callback, by AgentAIStateKind.
const char* Agent_AIStateName(int32_t state);

void Agent_InitAgentAI(AIState* ai, gentity* ent);
void Agent_ReleaseAgentAI(AIState* ai, gentity* ent);
void Agent_AIFrame(gentity* ent);
void Agent_AIThink(gentity* ent);
uint16_t Agent_AISetState(gentity* ent, int32_t state);
void Agent_AIEnterIdle(gentity* ent);
bool Agent_AIUpdatePath(gentity* ent);
void Agent_AIBuildPathQuery(gentity* ent, AIPathQuery* query, const float* target);
bool Agent_AIStartTraversal(gentity* ent, AIPath* path);
bool Agent_AISmoothPath(AIState* ai, bool force);
bool Agent_AIIsGoalBlocked(gentity* ent, AIState* ai, const float* point);
void Agent_AINotifyPathBlocked(gentity* ent, AIState* ai);
void Agent_AIGetGoalPosition(const AIState* ai, float* out);
pathnode* Agent_AIGetGoalNode(const AIState* ai);
void Agent_AISetAnimMode(AIState* ai, int32_t mode);
void Agent_AISetOrientMode(AIState* ai, int32_t mode);
void Agent_AISetPhysicsMode(AIState* ai, int32_t mode);
void Agent_AIClaimNode(AIState* ai, pathnode* node);
void Agent_AIReleaseNodeIfClaimed(AIState* ai, pathnode* node);
int32_t Agent_AITraversalLandingIsMover(gentity* ent);

// Motion (one update of the move, the special moves and their helpers).
void Agent_AIMove(gentity* ent);
void Agent_AIComputeMove(gentity* ent, float* displacement, float* rotation);
void Agent_AIUpdateOrientation(gentity* ent, PlayerMoveContext* pm, const float* displacement, const float* rotation);
void Agent_AIComputeFacing(gentity* ent, const float* displacement, const float* rotation, bool* fromMotion);
void Agent_AIRotateAnimDelta(gentity* ent, float* displacement);
bool Agent_AISteer(gentity* ent, AIState* ai, const float* dir, float* outDir);
float Agent_AITurnRate(const AIState* ai, const float* position);
void Agent_AIRecordMove(AIState* ai, const float* v);
void Agent_AIAverageMove(const AIState* ai, float* out);
void Agent_AIPitchToGround(gentity* ent);
void Agent_AIUpdateLookahead(gentity* ent);
void Agent_AIRaiseLookahead(gentity* ent, const float* displacement);
int32_t Agent_AIPhysicsMove(gentity* ent, PlayerMoveContext* pm, const float* displacement, int32_t kind, int32_t time,
                            bool breakGlass, uint16_t* surface);
float Agent_AIStartJump(gentity* ent, const float* start, const float* end, float speed);
void Agent_AIStartScriptedMove(gentity* ent, const float* start, const float* end, float seconds);
void Agent_AIStartAnimAlign(gentity* ent, uint16_t anim, const float* origin, const float* angles);

// Quaternions x, y, z, w. Returns the angle between a and b (0 when they are the same).
float Math_QuatRotateTowards(const float* a, const float* b, float maxAngle, float* out);
// Moves point by d limited to maxLength; d keeps the part not applied.
void Math_Vec3ApplyClamped(float* point, float* d, float maxLength);

// The script side of the driver: the state and release callbacks, thread liveness and the
// entity notifies. Tests and tools replace it; null restores the game scripts.
struct AgentAIScriptHooks {
  uint16_t (*stateCallback)(gentity* ent, const char* newState, const char* oldState);
  void (*releaseCallback)(gentity* ent);
  bool (*threadAlive)(uint16_t thread);
  void (*releaseThread)(uint16_t thread);
  // argKind 0 none, 1 vector (vec), 2 entity or undefined (ent)
  void (*notify)(gentity* ent, const char* name, int32_t argKind, const float* vec, gentity* arg);
  // Root motion of the entity's animation for this frame; false when it has none.
  bool (*rootDelta)(gentity* ent, float* translation, float* rotation);
  // Accumulated root delta of one animation since its start; false when unknown.
  bool (*animDelta)(gentity* ent, uint16_t anim, float* translation, float* rotation);
};
void Agent_AISetScriptHooks(const AgentAIScriptHooks* hooks);
