#pragma once
// Loading the UI's script chunks by path for the UI script machine. The machine is reached
// through an interface of the three operations the loader needs; the server has no UI script
// machine, so its implementation there does nothing.
#include <cstdint>

struct LuaChunkSource {
  uint32_t length;
  const uint8_t* bytes;
};

using LuaChunkReaderFn = const uint8_t* (*)(void* state, LuaChunkSource* source, uint32_t* length);

class UiScriptMachine {
 public:
  virtual ~UiScriptMachine() = default;
  // Loads a chunk through the reader; the machine's status (0 on success).
  virtual int32_t LoadChunk(void* state, LuaChunkReaderFn reader, LuaChunkSource* source, const char* chunkName) = 0;
  // Pushes a formatted text and answers it.
  virtual const char* PushText(void* state, const char* text) = 0;
  virtual int32_t GetTop(void* state) = 0;
  virtual void SetTop(void* state, int32_t top) = 0;
};

// The machine in use (a null machine when none is set).
UiScriptMachine* Lua_GetMachine();
void Lua_SetMachine(UiScriptMachine* machine);

// Whether the fetched patch data holds a script part (the patch fetch keeps none today).
void Lua_SetPatchHasScript(bool present);

constexpr int32_t LUA_ERRFILE = -5;
int32_t Lua_LoadFile(void* state, const char* path);
const uint8_t* Lua_ChunkReader(void* state, LuaChunkSource* source, uint32_t* length);
