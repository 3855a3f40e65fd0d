// Reads arbitrary bytes as a host-migration archive. The first byte picks the reader: 0 the
// server's part (segments 1 to 4, the client slots and the script runtime), 1 the new host's
// game start (header checks, settings, configstrings, server block, game block, glass), 2 the
// game block alone over the rest taken as a memory file. The header is made to agree with
// the body so that the fuzzer reaches the checks of every count. Damaged archives are refused
// or end in a clear error, never in a read or write outside a table.
#include <cstdint>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "ai/bots/agent.h"
#include "core/build_info.h"
#include "core/error.h"
#include "core/memfile.h"
#include "core/omnvars.h"
#include "core/threads.h"
#include "game/world/g_entity.h"
#include "game/world/g_history_archive.h"
#include "game/world/g_history_state.h"
#include "game/world/g_save.h"
#include "script/scr_archive.h"
#include "script/scr_memory_tree.h"
#include "script/scr_variable.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_local.h"
#include "ui/match_rules.h"
#include "server/sv_migration.h"

namespace {
void Trap(const char* message) { throw std::runtime_error(message); }

void PutI32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}

void AgreeingHeader(uint8_t* header, const uint8_t* body, uint32_t length) {
  std::memset(header, 0, SAVE_HEADER_SIZE);
  PutI32(header + SAVE_OFS_VERSION, SAVE_VERSION);
  PutI32(header + SAVE_OFS_VALUE4, length);
  PutI32(header + SAVE_OFS_CHECKSUM, G_SaveAdler32(body, length));
  PutI32(header + SAVE_OFS_GLOBAL_OMNVARS, static_cast<uint32_t>(Omnvar_GetGlobalCount()));
  PutI32(header + SAVE_OFS_CLIENT_OMNVARS, static_cast<uint32_t>(Omnvar_GetClientCount()));
  PutI32(header + SAVE_OFS_PROTOCOL, static_cast<uint32_t>(Com_GetSaveProtocol()));
  PutI32(header + SAVE_OFS_BODY_SIZE, length);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_SetErrorTrap(&Trap);
    MatchRules_UseEmptyRecipesForTest(true);
    MT_Init();
    return true;
  }();
  (void)ready;
  if (size < 1 || size - 1 > static_cast<size_t>(SAVE_BODY_CAPACITY)) return 0;
  const uint8_t mode = data[0] % 3;
  const uint8_t* body = data + 1;
  const uint32_t length = static_cast<uint32_t>(size - 1);
  ScrStr_InitTable();
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  SV_InitConfigstrings();
  EntHandle_Init();
  G_ResetEntityPool(0);
  level = {};
  level.maxAgents = AGENT_COUNT;
  svs.clientCount = SV_MAX_CLIENTS;
  try {
    Com_RunWithRecovery([&] {
      if (mode == 0) {
        uint8_t header[MIGRATION_HEADER_SIZE];
        AgreeingHeader(header, body, length);
        SV_ReadMigrationArchive(header, body, static_cast<int32_t>(length));
      } else if (mode == 1) {
        SaveArchive* archive = G_GetSaveBuffer(false);
        std::memcpy(G_SaveBodyBuffer(), body, length);
        AgreeingHeader(archive->header, G_SaveBodyBuffer(), length);
        G_BeginHistoryLoad();
        G_LoadHistoryState(archive->header, false);
      } else {
        MemFile file;
        MemFile_InitForReading(&file, length, body, false);
        SV_LoadHistoryState(&file, 0);
        MemFile_BeginSegmentRead(&file, -1);
      }
    });
  } catch (const std::runtime_error&) {
  }
  MemFile_AbortCoding();
  Com_ResetErrorStateForTest();
  return 0;
}
