// Feeds arbitrary text to the command buffer and the tokenizer, and to the dvar value
// parsers. The first byte picks the mode: even, every command is a no-op recorder; odd, the
// dvar console commands (set, seta, toggle, reset, setfromdvar) run for real. exec and wait
// are recorders in both modes (no files, no held frames).
#include <cstdint>
#include <cstring>
#include <string>

#include "core/cmd.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/threads.h"

namespace {

int32_t g_recorded;
void Recorder() { g_recorded += Cmd_Argc(); }
void ServerRecorder() { g_recorded += Cmd_ServerArgc(); }

const char* const kLevels[] = {"low", "medium", "high", nullptr};

CmdRecord s_records[12];
CmdRecord s_serverRecord;

void RegisterDvars() {
  Dvar_DefineBool("f_bool", false, DVAR_CONFIG, "");
  Dvar_DefineFloat("f_float", 0.5f, -10.0f, 10.0f, DVAR_CONFIG | DVAR_LATCH, "");
  Dvar_DefineVec2("f_vec2", 0, 0, -1, 1, 0, "");
  Dvar_DefineVec3("f_vec3", 0, 0, 0, -3.4028235e38f, 3.4028235e38f, DVAR_CONFIG, "");
  Dvar_DefineVec4("f_vec4", 0, 0, 0, 0, 0, 1, DVAR_CHEAT, "");
  Dvar_DefineInt("f_int", 3, -5, 5, DVAR_CONFIG | DVAR_ARCHIVE, "");
  Dvar_DefineEnum("f_enum", kLevels, 1, DVAR_CONFIG, "");
  Dvar_DefineString("f_string", "text", DVAR_CONFIG | DVAR_SERVERINFO, "");
  Dvar_DefineColor("f_color", 1, 0.5f, 0, 1, DVAR_READONLY | DVAR_CONFIG, "");
  Dvar_DefineVec3Color("f_vec3color", 0.1f, 0.2f, 0.3f, 2.0f, DVAR_WRITEPROTECTED, "");
}

void Reset(bool liveDvarCommands) {
  Dvar_Shutdown();
  Cmd_Shutdown();
  Cmd_ResetBuffer();
  Cmd_ResetArgStacks();
  Dvar_AllowCreation();
  Dvar_SetCheatPermission(true);
  Dvar_EndArchiveScripts();
  int n = 0;
  if (liveDvarCommands) Dvar_AddCommands();
  for (const char* name : {"exec", "wait", "log", "bind", "unbindall", "set", "seta", "reset", "toggle", "togglep",
                           "setfromdvar"})
    Cmd_LinkCommand(name, Recorder, &s_records[n++]);  // the live ones registered first stay
  Cmd_LinkCommand("kick", Com_EmptyHandler, &s_records[n++]);
  Cmd_LinkServerCommand("kick", ServerRecorder, &s_serverRecord);
  RegisterDvars();
}

void ParseAsEveryType(const char* text) {
  static const DvarType types[] = {DVAR_TYPE_BOOL,  DVAR_TYPE_FLOAT,  DVAR_TYPE_FLOAT_2, DVAR_TYPE_FLOAT_3,
                                   DVAR_TYPE_FLOAT_4, DVAR_TYPE_INT,  DVAR_TYPE_ENUM,    DVAR_TYPE_STRING,
                                   DVAR_TYPE_COLOR, DVAR_TYPE_FLOAT_3_COLOR};
  for (DvarType type : types) {
    const Dvar* d = nullptr;
    switch (type) {
      case DVAR_TYPE_BOOL: d = Dvar_Find("f_bool"); break;
      case DVAR_TYPE_FLOAT: d = Dvar_Find("f_float"); break;
      case DVAR_TYPE_FLOAT_2: d = Dvar_Find("f_vec2"); break;
      case DVAR_TYPE_FLOAT_3: d = Dvar_Find("f_vec3"); break;
      case DVAR_TYPE_FLOAT_4: d = Dvar_Find("f_vec4"); break;
      case DVAR_TYPE_INT: d = Dvar_Find("f_int"); break;
      case DVAR_TYPE_ENUM: d = Dvar_Find("f_enum"); break;
      case DVAR_TYPE_STRING: d = Dvar_Find("f_string"); break;
      case DVAR_TYPE_COLOR: d = Dvar_Find("f_color"); break;
      default: d = Dvar_Find("f_vec3color"); break;
    }
    if (!d) continue;
    DvarValue v = Dvar_StringToValue(type, d->domain, text);
    Dvar_ValueInDomain(type, v, d->domain);
    DvarValue clamped = Dvar_ClampValueToDomain(type, v, d->reset, d->domain);
    Dvar_ValuesEqual(type, v, clamped);
    Dvar_ValueToString(d, clamped);
    char domain[256];
    Dvar_DomainToString(type, d->domain, domain, sizeof(domain), nullptr);
    Dvar_SetFromText(d, text);
    Dvar_SetFromTextWithSource(d, text, DVAR_SOURCE_EXTERNAL);
    Dvar_SetFromString(d, text);
    Dvar_CurrentToString(d);
    if (type == DVAR_TYPE_ENUM) Dvar_IndexStringToEnumString(d, text);
  }
  Dvar_IsValidName(text);
  Dvar_InfoString(DVAR_SERVERINFO);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = [] {
    Sys_InitMainThread();
    Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
    return true;
  }();
  (void)ready;
  // Longer inputs could only fill the dvar table with text-made dvars, whose end is a
  // deliberate fatal error.
  if (size == 0 || size > 4096) return 0;
  bool live = data[0] & 1;
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  text = text.substr(0, std::strlen(text.c_str()));

  Reset(live);
  bool completed = Com_RunWithRecovery([&] {
    Cmd_TokenizeString(text.c_str());
    for (int32_t i = 0; i <= Cmd_Argc(); ++i) Cmd_Argv(i);
    Cmd_TokenizeServerString(text.c_str());
    char word[16];
    Cmd_CopyArg(1, word, sizeof(word));
    Cmd_EndTokenizedServerString();
    Cmd_EndTokenizedString();

    Cmd_AppendText(0, text.c_str());
    Cmd_InsertText(0, text.c_str());
    Cmd_ExecuteBuffer(0, 0);
    Cmd_ExecuteTextNow(0, 0, text.c_str());
    Cmd_ExecFilteredText(0, 0, text.c_str());
    Dvar_BeginArchiveScripts();
    Cmd_ExecuteTextNow(0, 0, text.c_str());
    Dvar_EndArchiveScripts();
    ParseAsEveryType(text.c_str());
  });
  if (!completed) {
    // A drop error unwound: recover as the frame loop would.
    Com_EndErrorRecovery();
    Dvar_ForceUnlock();
  }
  Cmd_ResetArgStacks();
  // Release every dvar text, so nothing of one input outlives it.
  Dvar_Shutdown();
  return 0;
}
