#pragma once
// What the entity run needs of the kinds that run themselves (missiles, items, movers,
// corpses, riders, tag links), of the clients and of the vehicles.
#include <cstdint>

struct gentity;

void G_RunMissile(gentity* ent);
void G_RunItem(gentity* ent);
void G_RunMover(gentity* ent);
void G_RunCorpse(gentity* ent);
// Moves the players and agents that this frame's movers and vehicles carried.
void G_MoveRiders();
// Places a tag-linked entity at its parent's tag, trajectories stopped, and relinks it.
void G_UpdateTagLink(gentity* ent);
// True while a mover carries riders.
bool G_MoverHasRiders(const gentity* ent);
// The client's per-frame step, run by the entity run.
void G_RunClient(gentity* ent);
