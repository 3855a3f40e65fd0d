#pragma once
// Character choices (head, body, third part) as the customisation tables give them, and
// what the server's stream sync reads of a client's customisation.
#include <cstdint>

// The part-index limits of the three kinds (head, body, arms).
constexpr int32_t CUST_HEAD_LIMIT = 6144;
constexpr int32_t CUST_BODY_LIMIT = 128;
constexpr int32_t CUST_ARMS_LIMIT = 16;

struct CustSelection {
  int32_t parts[3];
};

// True while the character customisation tables are loaded.
bool Cust_AreTablesLoaded();
// Whether head, helmet and body form a selection the customisation tables allow.
bool Cust_IsValidSelection(int32_t head, int32_t helmet, int32_t body);
void Cust_ResolveSelection(CustSelection* out, int32_t a, int32_t b, int32_t c);
void Cust_PickRandomSelection(CustSelection* out, uint32_t seed);
// The customisation words of a client's game session: head, body, arms.
void G_GetClientCustomization(int32_t clientNum, CustSelection* out);
// The client's team in its game session.
int32_t G_GetClientSessionTeam(int32_t clientNum);
// The client's game archive time (non-zero while it plays back an archive).
int32_t G_GetClientArchiveTime(int32_t clientNum);
// The name of part 0 of a kind; false when there is none.
bool Cust_GetDefaultPartName(int32_t kind, char* buffer, int32_t length);
