#pragma once
// The bots' per-map path data, built after the map's aipaths asset is linked.
void Bot_AllocPathData();
void Bot_FreePathData();
// The bots' per-node tables of the map, at map start.
void Bot_InitMapNodeData();
// Marks the per-node enclosed bits for recomputation: visibility or exposure data changed.
void Bot_MarkEnclosedNodesStale();
