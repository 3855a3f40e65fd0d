#pragma once
// What AI reads of the client and agent records about viewing and riding.
#include <cstdint>

struct gentity;
struct PlayerState;

struct ActorRideInfo {
  uint32_t flags;        // bit 1: riding a vehicle or turret
  int32_t linkedEntity;  // what it rides; 2047 none
  int32_t seatEntity;    // the vehicle seat it holds; 2047 none
  int32_t attachIndex;   // attachment tag configstring index
  float viewHeight;
};

// False when the entity has neither a client nor an agent record.
bool G_GetActorRideInfo(const gentity* ent, ActorRideInfo* out);
// The player's eye, from "tag_player" of a turret it uses.
void G_GetPlayerEyePosition(const PlayerState* ps, float* out);
