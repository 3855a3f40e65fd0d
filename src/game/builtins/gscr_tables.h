#pragma once
// The builtin tables through which compiled scripts reach the game, and their registration.
#include <cstddef>
#include <cstdint>

#include "script/scr_vm.h"

// One table row; only the low 32 bits of the id and of the developer flag are read.
struct BuiltinDef {
  uint64_t id;
  ScrBuiltinHandler handler;
  uint64_t developer;
};
static_assert(sizeof(BuiltinDef) == 24);

// Function ids run 1..605; method ids start here.
constexpr uint32_t GSCR_FIRST_METHOD_ID = 0x8000;

// The table registrars, each walking its rows first to last; all return 0.
int32_t GScr_RegisterFunctionTable272();
int32_t GScr_RegisterObjectiveFunctions();
int32_t GScr_RegisterThreatBiasFunctions();
int32_t GScr_RegisterEntityMethods230();
int32_t GScr_RegisterPlayerMethods57();
int32_t GScr_RegisterPlayerMethods229();
int32_t GScr_RegisterScriptMoverMethods();
int32_t GScr_RegisterVehicleMethods();
int32_t GScr_RegisterVehicleMethodsB();
int32_t GScr_RegisterHudElemMethods();
int32_t GScr_RegisterSentientMethods();

// Fill the runtime's handler slots: functions first, then methods. The out-status is set to 0.
int32_t GScr_RegisterAllFunctions(void* context, int32_t* outStatus);
int32_t GScr_RegisterAllMethods(void* context, int32_t* outStatus);

// The thirteen tables in registration order, for inspection.
struct BuiltinTableView {
  const BuiltinDef* rows;
  size_t count;
};
extern const BuiltinTableView g_builtinTables[13];
