#pragma once
// What the game's entities need of AI navigation and perception: path links that entities
// block, event listeners, and sentients.
#include <cstdint>

struct gentity;
struct Sentient;

bool PathNode_EntityDisconnectsPaths(const gentity* ent);
void PathNode_ReconnectEntityLinks(gentity* ent);
// Map start: the entities flagged to disconnect paths at start do so.
void PathNode_DisconnectFlaggedEntities();
void AIEvent_RemoveEntity(int32_t entityNumber);
// Adds a path node from the current spawn block.
void PathNode_SpawnNode();
// Frees the sentient, clears handles to it and the references to its entity.
void Sentient_Free(Sentient* sentient);
int32_t Sentient_GetTeam(const Sentient* sentient);

// Whether a ballistic arc from start (leaving along startDir) to end (arriving along endDir)
// under that gravity and speed scale meets nothing.
bool AI_BallisticArcClear(const float* start, const float* startDir, const float* end, const float* endDir,
                          float gravity, float speedScale);
