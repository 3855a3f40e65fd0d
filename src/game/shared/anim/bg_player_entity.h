#pragma once
// A player's networked entity state, derived from its player state after every think.
#include <cstdint>

struct PlayerState;
struct EntityState;

// Entity state words of a player, by word number from 0.
constexpr int32_t ES_WORD_LEGS_YAW = 21;
constexpr int32_t ES_WORD_LEAN = 22;
constexpr int32_t ES_WORD_OFFHAND = 25;
constexpr int32_t ES_WORD_SECOND_PRIMARY = 26;
constexpr int32_t ES_WORD_MOVER = 28;
constexpr int32_t ES_WORD_TURRET = 30;
constexpr int32_t ES_WORD_GROUND = 32;
constexpr int32_t ES_WORD_COPY_A = 33;
constexpr int32_t ES_WORD_NUMBER = 36;
constexpr int32_t ES_WORD_COPY_B = 37;
constexpr int32_t ES_WORD_EVENT_PARM = 39;
constexpr int32_t ES_WORD_ANIMS = 52;
// An agent's two aim offsets (floats, degrees): A the pitch, B the yaw its head and aim turn by;
// the anim class blends its aim animations towards them.
constexpr int32_t ES_WORD_AIM_OFFSET_A = 23;
constexpr int32_t ES_WORD_AIM_OFFSET_B = 24;

// Player-state words that the entity state carries: the eight-word part mask (a set bit hides
// a bone's part) and the last word, a mark word, which other entities keep in entity word 37.
constexpr int32_t PS_PART_MASK_OFFSET = 12992;
constexpr int32_t PS_MARK_WORD_OFFSET = 13052;
constexpr int32_t PS_PART_MASK_WORDS = 8;
void BG_GetPlayerPartMask(const PlayerState* ps, uint32_t* mask);
void BG_SetPlayerPartMask(PlayerState* ps, const uint32_t* mask);

int32_t* BG_EntityWord(EntityState* es, int32_t word);
int32_t BG_EntityWordValue(const EntityState* es, int32_t word);

void BG_PlayerStateToEntityState(PlayerState* ps, EntityState* es, bool snap);
void BG_PlayerStateToEntityStateExtra(PlayerState* ps, EntityState* es);
void BG_PlayerStateToEntityTrajectories(const PlayerState* ps, EntityState* es, bool snap);
// side: 0 client, 1 server.
void BG_PlayerStateToEntityEvents(PlayerState* ps, EntityState* es, int32_t side);
bool BG_PlayerNearEntityPosition(const PlayerState* ps, const EntityState* es, int32_t time);
// Whether an event stays out of the entity's event ring.
bool BG_IsEventKeptFromEntity(int32_t event);
