#pragma once
// Console variables: the record, its types and flags, and the registry.
#include <cstdint>

enum DvarType : uint8_t {
  DVAR_TYPE_BOOL = 0,
  DVAR_TYPE_FLOAT = 1,
  DVAR_TYPE_FLOAT_2 = 2,
  DVAR_TYPE_FLOAT_3 = 3,
  DVAR_TYPE_FLOAT_4 = 4,
  DVAR_TYPE_INT = 5,
  DVAR_TYPE_ENUM = 6,
  DVAR_TYPE_STRING = 7,
  DVAR_TYPE_COLOR = 8,
  DVAR_TYPE_FLOAT_3_COLOR = 9,
  DVAR_TYPE_COUNT = 10,
};

enum DvarFlags : uint32_t {
  DVAR_ARCHIVE = 0x1,
  DVAR_LATCH = 0x2,
  DVAR_CHEAT = 0x4,
  DVAR_CODEINFO = 0x8,
  DVAR_SCRIPTINFO = 0x10,
  DVAR_FLAG_20 = 0x20,
  DVAR_FLAG_40 = 0x40,
  DVAR_SAVED = 0x80,
  DVAR_EXTERNAL = 0x100,
  DVAR_THREAD_200 = 0x200,
  DVAR_SERVERINFO = 0x400,
  DVAR_WRITEPROTECTED = 0x800,
  DVAR_THREAD_1000 = 0x1000,
  DVAR_READONLY = 0x2000,
  DVAR_FLAG_4000 = 0x4000,
  DVAR_CONFIG = 0x10000,
  // Secrets (passwords): never printed, never saved with the dvar state, never taken from
  // saved or downloaded text.
  DVAR_PRIVATE = 0x20000,
};

enum DvarSetSource : int32_t {
  DVAR_SOURCE_INTERNAL = 0,
  DVAR_SOURCE_EXTERNAL = 1,
  DVAR_SOURCE_SCRIPT = 2,
  DVAR_SOURCE_UISCRIPT = 3,
  DVAR_SOURCE_SERVERCMD = 4,
};

union DvarValue {
  uint8_t enabled;  // 0 or 1; a byte so that any stored pattern reads safely
  int32_t integer;
  uint32_t unsignedInt;
  float value;
  float vector[4];
  const char* string;
  uint8_t color[4];
};
static_assert(sizeof(DvarValue) == 16, "dvar value layout");

union DvarLimits {
  struct {
    int32_t stringCount;
    const char* const* strings;
  } enumeration;
  struct {
    int32_t min;
    int32_t max;
  } integer;
  struct {
    float min;
    float max;
  } value;
  struct {
    float min;
    float max;
  } vector;
};
static_assert(sizeof(DvarLimits) == 16, "dvar limits layout");

struct Dvar;
using DvarValueCheck = bool (*)(const Dvar* dvar, DvarValue value);

struct Dvar {
  const char* name;
  uint32_t flags;
  uint8_t type;
  uint8_t modified;
  DvarValue current;
  DvarValue latched;
  DvarValue reset;
  DvarLimits domain;
  DvarValueCheck valueCheck;
  Dvar* hashNext;
};

constexpr int32_t DVAR_MAX_COUNT = 4224;
constexpr int32_t DVAR_HASH_SIZE = 1024;

// Flags that only code registrations and the thread rule care about.
constexpr uint32_t DVAR_THREAD_BOUND = DVAR_THREAD_200 | DVAR_THREAD_1000;
constexpr uint32_t DVAR_SCRIPT_CLIENT = DVAR_SCRIPTINFO;

// Enum entry index returned for a text that names no entry.
constexpr int32_t DVAR_INVALID_ENUM_INDEX = -1337;
// Longest name or value kept in saved dvar state.
constexpr int32_t DVAR_SAVE_STRING_MAX = 1023;

// ---- Registry ----
void Dvar_Init();
void Dvar_Shutdown();
const Dvar* Dvar_Find(const char* name);
const Dvar* Dvar_FindByName(const char* name);
// A dvar read every frame, looked up by name once: the handle keeps the record's slot and
// the dvar table's generation (a shutdown starts a new one), so later reads skip the name
// search. Returns nullptr while no such dvar exists (the next read looks again). A handle
// is a static of its call site and may be read from any thread.
struct DvarHandle {
  const char* name;
  uint64_t found;  // generation << 32 | slot + 1; 0 when not found yet
};
#define DVAR_HANDLE(name) \
  DvarHandle { name, 0 }
const Dvar* Dvar_FromHandle(DvarHandle* handle);
int32_t Dvar_GetCount();
uint32_t Dvar_HashName(const char* name);  // the bucket of a name (0..1023)
bool Dvar_IsValidName(const char* text);

const Dvar* Dvar_Create(const char* name, DvarType type, uint32_t flags, DvarValue value, DvarLimits domain);
void Dvar_Reregister(Dvar* dvar, const char* name, DvarType type, uint32_t flags, DvarValue value,
                     DvarLimits domain);

const Dvar* Dvar_DefineBool(const char* name, bool value, uint32_t flags, const char* description);
const Dvar* Dvar_DefineFloat(const char* name, float value, float min, float max, uint32_t flags,
                             const char* description);
const Dvar* Dvar_DefineVec2(const char* name, float x, float y, float min, float max, uint32_t flags,
                            const char* description);
const Dvar* Dvar_DefineVec3(const char* name, float x, float y, float z, float min, float max, uint32_t flags,
                            const char* description);
const Dvar* Dvar_DefineVec4(const char* name, float x, float y, float z, float w, float min, float max,
                            uint32_t flags, const char* description);
const Dvar* Dvar_DefineInt(const char* name, int32_t value, int32_t min, int32_t max, uint32_t flags,
                           const char* description);
// list: null-terminated array of entry texts, kept by the caller for the dvar's life.
const Dvar* Dvar_DefineEnum(const char* name, const char* const* list, int32_t value, uint32_t flags,
                            const char* description);
const Dvar* Dvar_DefineString(const char* name, const char* value, uint32_t flags, const char* description);
const Dvar* Dvar_DefineColor(const char* name, float r, float g, float b, float a, uint32_t flags,
                             const char* description);
const Dvar* Dvar_DefineVec3Color(const char* name, float x, float y, float z, float max, uint32_t flags,
                                 const char* description);

// The one checked setter: domain, value check, source rules, latching, the thread rule.
void Dvar_SetWithSource(const Dvar* dvar, DvarValue value, DvarSetSource source);
void Dvar_SetLatchedValue(const Dvar* dvar, DvarValue value);
void Dvar_Reset(const Dvar* dvar, DvarSetSource source);
void Dvar_AddFlags(const Dvar* dvar, uint32_t bits);
void Dvar_SetModified(const Dvar* dvar);
void Dvar_ClearModified(const Dvar* dvar);
bool Dvar_HasLatchedValue(const Dvar* dvar);
// Prints to the console output only when the dvar is a configuration dvar (DVAR_CONFIG).
bool Dvar_Print(const Dvar* dvar, int32_t channel, const char* format, ...) __attribute__((format(printf, 3, 4)));

using DvarForEachCallback = void (*)(const Dvar* dvar, void* userData);
void Dvar_ForEach(DvarForEachCallback callback, void* userData);
// Buckets 0..1023, each chain from its head (the order of saved dvar state).
void Dvar_ForEachInHashOrder(DvarForEachCallback callback, void* userData);

void Dvar_BlockCreation();
void Dvar_AllowCreation();
bool Dvar_IsCreationAllowed();
void Dvar_SetCheatPermission(bool on);
bool Dvar_GetCheatPermission();
// The server thread hands over its changed-flags word when it starts (null to withdraw it).
void Dvar_SetServerChangedFlagsWord(uint32_t* word);
void Dvar_ForceUnlock();

// ---- Values, text and domains ----
const char* Dvar_ValueToString(const Dvar* dvar, DvarValue value);
const char* Dvar_CurrentToString(const Dvar* dvar);
const char* Dvar_LatchedToString(const Dvar* dvar);
const char* Dvar_ResetToString(const Dvar* dvar);
DvarValue Dvar_StringToValue(DvarType type, DvarLimits domain, const char* text);
int32_t Dvar_StringToEnum(const DvarLimits* domain, const char* text);
void Dvar_StringToColor(const char* text, uint8_t color[4]);
bool Dvar_ValueInDomain(DvarType type, DvarValue value, DvarLimits domain);
DvarValue Dvar_ClampValueToDomain(DvarType type, DvarValue value, DvarValue enumDefault, DvarLimits domain);
bool Dvar_ValuesEqual(DvarType type, DvarValue a, DvarValue b);
const char* Dvar_DomainToString(DvarType type, DvarLimits domain, char* buffer, int32_t size,
                                int32_t* outLineCount);
const char* Dvar_VectorDomainToString(int32_t components, DvarLimits domain, char* buffer, int32_t size);
void Dvar_PrintDomain(DvarType type, DvarLimits domain);
const char* Dvar_EnumToString(const Dvar* dvar);
const char* Dvar_IndexStringToEnumString(const Dvar* dvar, const char* text);

// ---- Typed and by-name setters and queries ----
void Dvar_SetBool(const Dvar* dvar, bool value);
void Dvar_SetBoolWithSource(const Dvar* dvar, bool value, DvarSetSource source);
void Dvar_SetInt(const Dvar* dvar, int32_t value);
void Dvar_SetIntWithSource(const Dvar* dvar, int32_t value, DvarSetSource source);
void Dvar_SetFloat(const Dvar* dvar, float value);
void Dvar_SetFloatWithSource(const Dvar* dvar, float value, DvarSetSource source);
void Dvar_SetVec3(const Dvar* dvar, float x, float y, float z);
void Dvar_SetVec3WithSource(const Dvar* dvar, float x, float y, float z, DvarSetSource source);
void Dvar_SetColor(const Dvar* dvar, float r, float g, float b, float a);
void Dvar_SetColorWithSource(const Dvar* dvar, float r, float g, float b, float a, DvarSetSource source);
void Dvar_SetFromString(const Dvar* dvar, const char* text);
void Dvar_SetFromTextWithSource(const Dvar* dvar, const char* text, DvarSetSource source);
void Dvar_SetFromText(const Dvar* dvar, const char* text);
bool Dvar_SetValueCheck(const Dvar* dvar, DvarValueCheck check);

void Dvar_SetBoolByName(const char* name, bool value);
void Dvar_SetIntByName(const char* name, int32_t value);
void Dvar_SetStringByName(const char* name, const char* text);
const Dvar* Dvar_SetByNameFromSource(const char* name, const char* text, DvarSetSource source);
const Dvar* Dvar_SetFromConsole(const char* name, const char* text);

bool Dvar_GetBoolByName(const char* name);
int32_t Dvar_GetIntByName(const char* name);
// The same reads through a handle (see DvarHandle).
bool Dvar_GetBoolFromHandle(DvarHandle* handle);
int32_t Dvar_GetIntFromHandle(DvarHandle* handle);
const char* Dvar_GetStringByName(const char* name);
const char* Dvar_GetDisplayStringByName(const char* name);
const char* Dvar_GetDisplayStringOrDefault(const char* name, const char* defaultText);

bool Dvar_SetListFromText(const char* const* names, int32_t count, const char* text, const char* sessionName);

// Saved dvar state: records of (int32 length, name, int32 length, value text) ended by -1.
// The stream functions let the state travel over any byte channel; the memory-file forms
// are what the game-state archive uses.
using DvarStateIo = void (*)(void* context, int32_t size, void* bytes);
void Dvar_SaveState(DvarStateIo write, void* context, uint32_t flagMask);
void Dvar_LoadState(DvarStateIo read, void* context);
struct MemFile;
void Dvar_SaveToMemFile(MemFile* file, uint32_t flagMask);
void Dvar_LoadFromMemFile(MemFile* file);

// ---- Console commands and info strings ----
void Dvar_AddCommands();
void Dvar_BeginArchiveScripts();
void Dvar_EndArchiveScripts();
int32_t Dvar_Command();
void Dvar_SetCommand();
void Dvar_SetaCommand();
void Dvar_ResetCommand();
void Dvar_ToggleCommand();
void Dvar_TogglePrintCommand();
void Dvar_SetFromDvarCommand();
const char* Dvar_InfoString(uint32_t mask);
const char* Dvar_InfoStringLarge(uint32_t mask);
void Dvar_PublishConfigKeys(int32_t firstConfigstring, int32_t configstringCount, uint32_t mask);
