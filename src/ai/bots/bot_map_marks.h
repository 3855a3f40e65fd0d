#pragma once
// Node marks that scripts set around a point for the bots' node picks.
struct pathnode;

void Bot_MarkNodesNearPoint(const float* origin, float radius, bool add);
