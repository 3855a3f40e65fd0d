// The UI script file loader: chunks come from the zones' script assets. The patch data's
// script part is refused: the patch data carries no integrity check, and a script from it
// would run unchecked.
#include "ui/lua_file.h"

#include <cstdio>
#include <cstring>

#include "database/asset_hash.h"
#include "database/assets/ui.h"

namespace {

class NullMachine final : public UiScriptMachine {
 public:
  int32_t LoadChunk(void*, LuaChunkReaderFn, LuaChunkSource*, const char*) override { return LUA_ERRFILE; }
  const char* PushText(void*, const char* text) override { return text; }
  int32_t GetTop(void*) override { return 0; }
  void SetTop(void*, int32_t) override {}
};

NullMachine s_nullMachine;
UiScriptMachine* s_machine = &s_nullMachine;

constexpr const char* kPatchScript = "ui/lui/ffotd.lua";

}  // namespace

UiScriptMachine* Lua_GetMachine() { return s_machine; }
void Lua_SetMachine(UiScriptMachine* machine) { s_machine = machine ? machine : &s_nullMachine; }

bool s_patchHasScript;

void Lua_SetPatchHasScript(bool present) { s_patchHasScript = present; }

const uint8_t* Lua_ChunkReader(void*, LuaChunkSource* source, uint32_t* length) {
  if (!source || source->length == 0 || !source->bytes) {
    *length = 0;
    return nullptr;
  }
  *length = source->length;
  const uint8_t* bytes = source->bytes;
  // Handed out once: the next call ends the chunk.
  source->length = 0;
  return bytes;
}

int32_t Lua_LoadFile(void* state, const char* path) {
  UiScriptMachine* machine = Lua_GetMachine();
  char name[1024];
  snprintf(name, sizeof(name), "@%s", path ? path : "");
  const char* chunkName = machine->PushText(state, name);
  int32_t top = machine->GetTop(state);
  if (path && std::strcmp(path, kPatchScript) == 0 && s_patchHasScript) {
    machine->SetTop(state, top);
    return LUA_ERRFILE;
  }
  const LuaFile* file = path ? DB_FindAssetHeader(ASSET_TYPE_LUAFILE, path, 0).luaFile : nullptr;
  if (!file) {
    char message[1100];
    snprintf(message, sizeof(message), "cannot read %s: file does not exist", path ? path : "");
    machine->PushText(state, message);
    machine->SetTop(state, top);
    return LUA_ERRFILE;
  }
  LuaChunkSource source{file->len > 0 ? static_cast<uint32_t>(file->len) : 0u, file->buffer};
  int32_t status = machine->LoadChunk(state, Lua_ChunkReader, &source, chunkName);
  machine->SetTop(state, top);
  return status;
}
