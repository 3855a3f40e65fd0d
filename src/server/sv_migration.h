#pragma once
// Server-side host migration: the server asks its active clients for their rates and
// reachability, picks a new host, has it prove its bandwidth, sends it the game-state
// archive in acknowledged chunks and tells every client to reconnect to it.
#include <cstdint>

struct NetMsg;
struct NetAddress;

constexpr int32_t MIGRATION_CHUNK_SIZE = 1200;
constexpr int32_t MIGRATION_TRANSFER_SLOTS = 32;
constexpr int32_t MIGRATION_HEADER_SIZE = 1024;
constexpr int32_t MIGRATION_MESSAGE_SIZE = 1247;

enum MigrationPhase : int32_t {
  MIGRATION_IDLE = 0,
  MIGRATION_COLLECTING_RATES = 1,
  MIGRATION_BANDWIDTH_TEST = 2,
  MIGRATION_HEADER_SENT = 3,
  MIGRATION_DATA_TRANSFER = 4,
  MIGRATION_HAND_OVER = 5,
};

struct MigrationClient {
  int32_t state;  // 0 not taking part, 1 asked, 2 answered
  int32_t sendCount;
  int32_t resendTime;
  int32_t rate;
  int32_t unreachable;
  int32_t nextMigratetoTime;
  uint8_t gaveUp;
  uint8_t migratetoAcked;
};

struct MigrationChunk {
  int32_t index;  // -1 free
  int32_t size;
  int32_t nextSendTime;
};

struct MigrationView {
  int32_t phase;
  bool inProgress;
  int32_t newHost;
  int32_t archiveSize;
  int32_t nextChunk;
  int32_t window;
  int32_t flags;
  int32_t migrationCount;
  int32_t mstateKind;
  int32_t mstateValue;
  int32_t testGeneration;
  int32_t slotUnderTest;
  const char* reason;
  const MigrationClient* clients;
  const MigrationChunk* chunks;
};

void SV_RegisterMigrationDvars();
// Starts a host migration; reason is the text of a host kick (or null), flags bit 1 backs out.
void SV_StartHostMigration(const char* reason, int32_t flags);
// A migration message from a client; false when the name is none of them.
bool SV_HandleMigrationMessage(const char* name, const NetAddress* from, NetMsg* msg);
void SV_MigrationFrame();
bool SV_IsMigrating();
bool SV_MigrationCountExceeded();
void SV_SetMigrationCount(int32_t count);
void SV_ResetMigration();
void SV_MigrationShutdown();
void SV_DropFromSession(int32_t clientNum, const char* reason);
MigrationView SV_GetMigrationView();

// The game-state archive the new host receives: a 1,024-byte header and a memory-file body.
// Written at the start of a migration; the header holds the body's size and Adler-32.
int32_t SV_WriteMigrationArchive(uint8_t* header, uint8_t* body, int32_t bodyCapacity, int32_t migrationCount);
// Checks and reads an archive back into the server's state; false (nothing changed beyond
// what the checks read) when the header, the Adler-32 or a count does not hold.
bool SV_ReadMigrationArchive(const uint8_t* header, const uint8_t* body, int32_t bodySize);
const uint8_t* SV_MigrationArchiveHeader();
const uint8_t* SV_MigrationArchiveBody();
uint32_t SV_Adler32(const uint8_t* data, int32_t length);
