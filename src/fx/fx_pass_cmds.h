#pragma once
// The commands of the effect passes. Each carries a ticket of its system's lock and may only
// start when that ticket is being served.
#include <cstddef>
#include <cstdint>

struct FxSystem;

struct FxPassCmdHeader {
  FxSystem* system;
  int32_t localClient;
  volatile uint32_t* lock;
  int32_t ready;  // the ticket was seen being served
  uint8_t ticket;
};

// "fx pass 0": effects to update.
struct FxUpdateCmd {
  FxPassCmdHeader header;
  uint32_t* effects;  // at most 1,024, ended by -1
  int32_t keepBolted;
  int32_t defer;
};
static_assert(sizeof(FxUpdateCmd) == 48, "fx pass 0 command");

// Whether the command's ticket is being served; once seen, remembered in the command.
bool FX_PassTicketReady(FxPassCmdHeader* header);
