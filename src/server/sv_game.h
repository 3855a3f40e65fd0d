#pragma once
// The game module's entry points as the server calls them. By default they are the game's
// own; tests put a module of their own in their place.
#include <cstdint>

struct PlayerState;
struct UserCmd;
struct EntityState;
struct ClientState;
struct AgentState;

// What the snapshots read of one game entity.
struct GameSnapshotEntity {
  const EntityState* state;
  int32_t linked;          // in the world
  int32_t serverFlags;     // bit 0: never sent to clients
  uint32_t hiddenClients;  // bit (client mod 32): hidden from that client
  float absMin[3];         // the linked box in world space
  float absMax[3];
};

struct GameModuleExports {
  void (*init)(int32_t serverTime, int32_t systemTime, int32_t restarting, int32_t a, int32_t restoring);
  void (*shutdown)(int32_t freeAll);
  void (*runFrame)(int32_t serverTime);
  // null when the client is accepted, else a refusal text key
  const char* (*clientConnect)(int32_t clientNum, uint16_t scriptObject);
  void (*clientBegin)(int32_t clientNum);
  void (*clientCommand)(int32_t clientNum);
  void (*clientStoreCommandTime)(int32_t clientNum, int32_t commandTime);
  void (*clientThink)(int32_t clientNum, const UserCmd* cmd);
  void (*userinfoChanged)(int32_t clientNum);
  void (*clientDisconnect)(int32_t clientNum, const char* reason);
  // The client's player state, null when the game has none.
  PlayerState* (*getPlayerState)(int32_t clientNum);
  // The player state belongs to the client and is a normal player (its think is budgeted).
  bool (*isNormalPlayer)(int32_t clientNum);
  bool (*isWeaponAvailable)(int32_t clientNum, int32_t weapon);
  void (*reportInvalidWeapon)(int32_t clientNum, int32_t weapon);
  int32_t (*getClientScore)(int32_t clientNum);
  int32_t (*getClientDeaths)(int32_t clientNum);
  // The game's data checksum over its shared tables (compared with a client's "checksum").
  uint32_t (*computeDataChecksum)();
  // The game's entity count and the snapshot view of one entity (false: no entity there).
  // Null: the game has no entities to send.
  int32_t (*entityCount)();
  bool (*snapshotEntity)(int32_t num, GameSnapshotEntity* out);
  // What the other clients see of client n (the game's session record, the client number
  // first); false or null: only the client number.
  bool (*clientState)(int32_t clientNum, ClientState* out);
  // The agent slots and the state of one slot (null: the slot holds no agent).
  int32_t (*agentCount)();
  const AgentState* (*agentState)(int32_t slot);
  // Archive playback: how far in the past the client is shown (ms, 0 = live), its reset to
  // live, and the session's playback flag. Null: every client is live.
  int32_t (*getClientArchiveTime)(int32_t clientNum);
  void (*setClientArchiveTime)(int32_t clientNum, int32_t time);
  bool (*isClientInPlayback)(int32_t clientNum);
  // The game's game-type table: whether it knows the type. Null: every type is known.
  bool (*isGameTypeKnown)(const char* gameType);
  // The game's bone calculation of an entity's model for a bone mask (model traces). Null:
  // the server calculates the skeleton itself.
  void (*calcEntityBones)(int32_t entityNum, const uint32_t* mask);
  // The game entity of client n (entity number n), null when the game has none. Null: no
  // client has an entity.
  void* (*clientEntity)(int32_t clientNum);
  // Re-enters a client that a host migration restored (instead of its begin). Null: nothing.
  void (*clientRestoreBegin)(int32_t clientNum);
  // The hear mask word of the client's session record (18 bits). Null: no session records.
  void (*setClientHearMask)(int32_t clientNum, uint32_t mask);
  // The 18-byte score block of client n's session (its ping first, which the server keeps
  // there itself; then the status icon, score, kills, deaths, assists and the further values),
  // null when the client has none. Null: no score blocks.
  uint8_t* (*clientScoreBlock)(int32_t clientNum);
  // The session state of client n (0 playing, 1 dead, 2 spectator, 3 intermission). Null:
  // every client plays.
  int32_t (*clientSessionState)(int32_t clientNum);
};

const GameModuleExports* SV_Game();
// The game entity of client n through the game module, null when the game has none.
void* SV_ClientGameEntity(int32_t clientNum);
// Null restores the game's own entry points.
void SV_SetGameModule(const GameModuleExports* exports);
