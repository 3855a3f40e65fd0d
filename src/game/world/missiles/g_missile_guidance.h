#pragma once
// Steering of self-propelled missiles: the random wander of unguided rockets.
struct gentity;

// One frame of wander: new turn rates every wander interval, the velocity along the new heading.
void G_MissileDrift(gentity* missile);
