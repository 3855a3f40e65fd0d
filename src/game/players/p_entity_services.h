#pragma once
// What the entity pool needs of the players' game client records.
#include <cstdint>

struct GameClient;

// The team of the client's session.
int32_t G_GetClientTeam(const GameClient* client);
// Release of entity n: the client's linked-entity slot (and, with referenced, its
// referenced-entity slot) drop n, and n becomes usable for the client again.
void G_ClientDropEntityReferences(int32_t clientNum, int32_t entityNumber, bool referenced);
// Releases the script strings and entity handles held in the client record's fields.
void G_ReleaseClientReferences(GameClient* client);
