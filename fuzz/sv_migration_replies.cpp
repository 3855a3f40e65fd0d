// The members' replies during a host migration (rate, chunk acknowledgement, header
// acknowledgement, hand-over acknowledgement, bandwidth report) with arbitrary fields, in any
// order and from any of three playing members, with the migration's frames between them.
// Nothing may crash or read outside a packet; the slots keep their states and the migration
// its phase, its chosen host and its chunk window in range.
//
// Input: records of a selector byte (bits 0-1 the sender, slot 1 to 3; bits 2-4 the reply:
// mrate, mack, mhack, mtoack, mbndres; bits 5-7 the frames of 50 ms run after it), a length
// byte and that many bytes of fields after the reply's name and its terminator.
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "core/dvar.h"
#include "net/msg.h"
#include "script/scr_vm.h"
#include "script/script.h"
#include "server/sv_migration.h"
#include "sv_fuzz_setup.h"

namespace {

const char* const kReplies[5] = {"mrate", "mack", "mhack", "mtoack", "mbndres"};

void Setup() {
  SvFuzz::Setup();
  // The archive the migration writes carries the script runtime: it needs its root objects.
  Scr_InitVariables();
  Scr_InitSystem();
  Scr_CreateRootObjects();
  for (const char* band : {"band_2players", "band_4players", "band_8players", "band_12players", "band_18players"})
    if (!Dvar_Find(band)) Dvar_DefineInt(band, 4000000, 0, 2147483647, 0, "");
  // Every start prints its lines: kept off the console, which would set the pace.
  if (!Dvar_Find("com_filter_output")) Dvar_DefineBool("com_filter_output", true, 0, "");
}

// Slot n as an active client of peer n.
void ResetSlot(int32_t n) {
  SvFuzz::ActivateSlot(n, SvFuzz::Peer(n));
}

void Deliver(int32_t sender, const char* reply, const uint8_t* fields, size_t length) {
  std::vector<uint8_t> packet = {0xFF, 0xFF, 0xFF, 0xFF};
  packet.insert(packet.end(), reply, reply + std::strlen(reply) + 1);
  packet.insert(packet.end(), fields, fields + length);
  NetMsg msg;
  Msg_Init(&msg, packet.data(), static_cast<int32_t>(packet.size()));
  msg.curSize = static_cast<int32_t>(packet.size());
  SV_HandlePacket(SvFuzz::Peer(sender), &msg);
}

void Check() {
  for (int32_t n = 0; n < svs.clientCount; ++n) {
    const int32_t state = SV_GetClient(n)->state;
    if (state < CS_FREE || state > CS_ACTIVE) abort();
  }
  const MigrationView v = SV_GetMigrationView();
  if (v.phase < MIGRATION_IDLE || v.phase > MIGRATION_HAND_OVER) abort();
  if (v.newHost < -1 || v.newHost >= SV_MAX_CLIENTS) abort();
  if (v.slotUnderTest < -1 || v.slotUnderTest >= SV_MAX_CLIENTS) abort();
  if (v.window < 0 || v.window > MIGRATION_TRANSFER_SLOTS) abort();
  if (v.nextChunk < 0) abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = false;
  if (!ready) {
    Setup();
    ready = true;
  }
  if (size > 4000) return 0;
  SV_ResetMigration();
  for (int32_t n = 1; n <= 3; ++n) ResetSlot(n);
  SV_StartHostMigration(nullptr, 1);
  if (!SV_IsMigrating()) abort();
  size_t at = 0;
  for (int32_t records = 0; at + 2 <= size && records < 32; ++records) {
    const uint8_t selector = data[at];
    size_t length = data[at + 1];
    at += 2;
    if (length > size - at) length = size - at;
    Deliver(1 + (selector & 3) % 3, kReplies[((selector >> 2) & 7) % 5], data + at, length);
    at += length;
    for (int32_t frame = 0; frame < (selector >> 5); ++frame) {
      svs.time += 50;
      SV_MigrationFrame();
    }
    Check();
  }
  SV_MigrationShutdown();
  SV_ResetMigration();
  return 0;
}
