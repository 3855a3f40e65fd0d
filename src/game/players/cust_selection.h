#pragma once
// Character choices (head, body, view hands) as the customisation tables give them, and
// what the server's stream sync reads of a client's customisation.
#include <cstdint>

#include "game/players/p_customization.h"

// True once the customisation tables are built.
bool Cust_AreTablesLoaded();
// Whether head, helmet and body form a combination the tables allow; any is allowed while no
// tables are built (the running server always has them; tools and tests may not).
bool Cust_IsValidSelection(int32_t head, int32_t helmet, int32_t body);
// The customisation words of a client's game session: head, body, view hands.
void G_GetClientCustomization(int32_t clientNum, CustomizationSelection* out);
// The client's team in its game session.
int32_t G_GetClientSessionTeam(int32_t clientNum);
// The client's game archive time (non-zero while it plays back an archive).
int32_t G_GetClientArchiveTime(int32_t clientNum);
// The model name of the first package of a part type; false when there is none.
bool Cust_GetDefaultPartName(int32_t kind, char* buffer, int32_t length);
