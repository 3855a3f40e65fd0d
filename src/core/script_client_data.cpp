// Script client data: the dvars declared by mp/scriptClientData.csv.
#include "core/script_client_data.h"

#include <cstdlib>

#include "core/dvar.h"
#include "core/error.h"
#include "core/net_dvars.h"
#include "core/string_table.h"
#include "database/asset_hash.h"

namespace {

constexpr const char* kDataFile = "mp/scriptClientData.csv";
constexpr int32_t kColumnDomain = 0;
constexpr int32_t kColumnName = 1;
constexpr int32_t kColumnType = 2;
constexpr int32_t kColumnDefault = 3;

// c: sent to the client for scripts; s: a configuration key saved with the game state.
constexpr uint32_t kClientDomainFlags = DVAR_EXTERNAL | DVAR_SCRIPTINFO | DVAR_CHEAT;
constexpr uint32_t kServerDomainFlags = DVAR_EXTERNAL | DVAR_SAVED | DVAR_CODEINFO | DVAR_CHEAT;

const Dvar* DefineFromRow(const char* name, const char* typeText, const char* defaultText, uint32_t flags) {
  switch (typeText[0]) {
    case 'b':
      return Dvar_DefineBool(name, std::atoi(defaultText) != 0, flags, "ScriptClientData Generated Bool");
    case 'f':
      return Dvar_DefineFloat(name, static_cast<float>(std::atof(defaultText)), -3.4028235e38f, 3.4028235e38f, flags,
                              "ScriptClientData Generated Float");
    case 'i':
      return Dvar_DefineInt(name, std::atoi(defaultText), INT32_MIN, INT32_MAX, flags,
                            "ScriptClientData Generated Int");
    case 's':
      return Dvar_DefineString(name, defaultText, flags, "ScriptClientData Generated String");
    default:
      Sys_Error(ERR_LITERAL "ScriptClientData: unknown type: '%s' for '%s'. See documentation in config file.",
                typeText, name);
  }
}

}  // namespace

void ScriptClientData_Load() {
  // Without the default table (no code zone loaded) a missing file is simply missing, not the
  // fatal error of a lookup that cannot make a default.
  if (!DB_AssetExists(ASSET_TYPE_STRINGTABLE, kDataFile) &&
      !DB_AssetExists(ASSET_TYPE_STRINGTABLE, DB_XAssetDefaultNames[ASSET_TYPE_STRINGTABLE]))
    return;
  const StringTable* table = nullptr;
  StringTable_Lookup(kDataFile, &table);
  if (!table) return;
  int32_t rows = StringTable_GetRowCount(table);
  for (int32_t row = 0; row < rows; ++row) {
    const char* name = StringTable_GetCell(table, row, kColumnName);
    if (!name[0] || !Dvar_IsValidName(name))
      Sys_Error(ERR_LITERAL "ScriptClientData: invalid name '%s' at index %i", name, row);
    if (Dvar_FindByName(name)) Sys_Error(ERR_LITERAL "ScriptClientData: dvar already exists with name %s'", name);
    if (NetDvar_GetCount() >= NCS_DVAR_MAX_COUNT)
      Sys_Error(ERR_LITERAL "ScriptClientData: too many script client data variables, increase NCS_DVAR_MAX_COUNT");
    const char* domain = StringTable_GetCell(table, row, kColumnDomain);
    uint32_t flags;
    if (domain[0] == 'c') {
      flags = kClientDomainFlags;
    } else if (domain[0] == 's') {
      flags = kServerDomainFlags;
    } else {
      Sys_Error(ERR_LITERAL "ScriptClientData: unknown domain: '%s'. See documentation in config file.", domain);
    }
    const Dvar* dvar = DefineFromRow(name, StringTable_GetCell(table, row, kColumnType),
                                     StringTable_GetCell(table, row, kColumnDefault), flags);
    // Creation may be blocked; a dvar that does not exist cannot be networked.
    if (dvar) NetDvar_Append(dvar);
  }
}
