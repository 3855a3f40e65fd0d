// Loading compiled script files: the data section reader, the operand fix-ups, the far-call
// linker, the load state, the program region and the script checksum.
#include "script/scr_load.h"

#include <zlib.h>

#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <vector>

#include "core/error.h"
#include "core/hunk.h"
#include "core/hunk_user.h"
#include "core/zone_memory.h"
#include "database/asset_hash.h"
#include "database/assets/game_data.h"
#include "script/scr_animtree.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"
#include "script/scr_program.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"
#include "script/script.h"

namespace {

// Capacity counts queued references, not distinct files: two calls into the same unloaded script
// take two entries, and entries of scripts still being compiled further up the recursion stay in
// place beneath them.
constexpr int32_t kMaxPrecache = 1280;
constexpr ScrCanonicalId kLastFixedCanonical = 38305;

uint8_t* s_regionBase;
uint32_t s_regionSize;
HunkUser* s_programHunk;
HunkUser* s_canonicalHunk;
uint32_t s_checksum;
// Remembers that this load raised g_vm.loading, so Scr_EndLoadScripts lowers the counter once even
// if it is called again.
bool s_loadOpen;

// Keyed by file name. A key with an undefined value means the script is still being compiled; the
// integer 1 means its calls are resolved and its function table can be used directly.
ScrVariableId s_loadedScripts;
// File name to a struct that maps each canonical function name to its code position.
ScrVariableId s_fileFunctions;
// File name to function to a list of operand addresses awaiting a target. Slot 0 of the list holds
// the count n and slots 1 to n hold the addresses.
ScrVariableId s_farCalls;
ScrVariableId s_currentTable;
// Used as a stack across nested compiles. Each non-zero entry owns one string reference.
ScrStringId s_precache[kMaxPrecache];
int32_t s_precacheUsed;

// Function starts and instruction boundaries of the loaded code, one bit per region byte:
// restored code positions must be one of them.
std::vector<uint8_t> s_functionStarts;
std::vector<uint8_t> s_boundaries;
// Offset 4099 sets bit 3 of byte 512. The vector grows on demand with 1024 bytes of slack, and
// addresses outside the region are ignored because they have no offset to record.
void Mark(std::vector<uint8_t>& bits, const uint8_t* p) {
  if (!Scr_IsInProgramRegion(p)) return;
  uint32_t o = Scr_ProgramOffset(p);
  if (bits.size() * 8 <= o) bits.resize(o / 8 + 1024, 0);
  bits[o >> 3] = static_cast<uint8_t>(bits[o >> 3] | (1u << (o & 7)));
}
bool Marked(const std::vector<uint8_t>& bits, const uint8_t* p) {
  if (!Scr_IsInProgramRegion(p)) return false;
  uint32_t o = Scr_ProgramOffset(p);
  return o / 8 < bits.size() && (bits[o >> 3] >> (o & 7)) & 1;
}

// The data section of the file being loaded.
const uint8_t* s_data;
uint32_t s_dataLen;
// Stays at or below s_dataLen; Need relies on that for its subtraction.
uint32_t s_dataPos;
const char* s_fileName;

// Order matters: from 0, mixing 2 then 3 gives 65, while 3 then 2 gives 95. Overflow wraps modulo
// 2^32. The sum runs on over all files loaded until Scr_FreeScripts clears it or
// Scr_SetScriptChecksum replaces it.
void Mix(uint32_t x) { s_checksum = s_checksum * 31u + x; }

// Needs s_fileName to be set. The throw keeps the noreturn promise should the error call come
// back, and unwinding runs the release of the temporary data section.
[[noreturn]] void Malformed(const char* what) {
  Com_RaiseError(ERR_DROP, ERR_LITERAL "script file '%s' is malformed: %s", s_fileName, what);
  throw ComErrorUnwind{};
}

void Need(uint32_t bytes) {
  // Compares with what is left instead of adding to the position, so a huge byte count cannot wrap
  // around and pass.
  if (bytes > s_dataLen - s_dataPos) Malformed("data section too short");
}
uint16_t ReadData16() {
  Need(2);
  uint16_t v;
  std::memcpy(&v, s_data + s_dataPos, 2);
  s_dataPos += 2;
  return v;
}
int32_t ReadData32() {
  Need(4);
  int32_t v;
  std::memcpy(&v, s_data + s_dataPos, 4);
  s_dataPos += 4;
  return v;
}
// Returns a pointer into the data section itself, so the text must be used or interned before that
// temporary memory is released. The cursor moves past the terminator, which has to lie within
// s_dataLen.
const char* ReadDataString() {
  const void* end = s_dataPos < s_dataLen ? std::memchr(s_data + s_dataPos, 0, s_dataLen - s_dataPos) : nullptr;
  if (!end) Malformed("unterminated string");
  const char* text = reinterpret_cast<const char*>(s_data + s_dataPos);
  s_dataPos = static_cast<uint32_t>(static_cast<const uint8_t*>(end) - s_data) + 1;
  return text;
}

// A non-zero 16-bit value is the id itself; zero announces that the name follows as text and has
// to be looked up.
ScrCanonicalId ReadCanonicalName() {
  ScrCanonicalId id = ReadData16();
  if (id == 0) id = ScrStr_Canonical(ReadDataString());
  return id;
}
// A non-zero number stands for a file whose name is that number in decimal, so 512 becomes "512".
// Zero means the name follows as text. The caller owns the returned reference.
ScrStringId ReadFileName() {
  uint16_t number = ReadData16();
  if (number) {
    Mix(number);
    char text[16];
    std::snprintf(text, sizeof(text), "%d", number);
    return ScrStr_FromFileName(text);
  }
  return ScrStr_FromFileName(ReadDataString());
}

// Returns the struct stored under key, creating the child and the struct on first use, so callers
// need no separate set-up step.
ScrVariableId StructOf(ScrVariableId map, uint32_t key) { return Scr_GetOrCreateStruct(Scr_PoolOf(map), Scr_GetOrAddChild(map, key)); }

ScrValue CodePos(const uint8_t* p) {
  ScrValue v = Scr_MakeUndefined();
  v.u.codePosValue = p;
  v.type = SCR_CODEPOS;
  return v;
}

// A missing or non-integer slot reads as 0, which lets a fresh call-site list start without an
// initial count.
int32_t IntAt(ScrVariableId o, int32_t i) {
  uint32_t c = Scr_FindChild(o, Scr_IntKey(i));
  return c && Scr_GetChildType(Scr_PoolOf(o), c) == SCR_INTEGER ? static_cast<int32_t>(Scr_GetChildValue(o, c)) : 0;
}

// Takes over the caller's reference to file: it is released at once when s_loadedScripts already
// holds the name as a key, otherwise it moves into s_precache until the script has been loaded.
// The call is then either encoded directly, if the target script is finished, or recorded for
// ResolvePendingFarCalls.
void LinkFarCall(ScrStringId file, ScrCanonicalId function, uint8_t* operand) {
  if (Scr_FindChild(s_loadedScripts, file)) {
    ScrStr_Release(file);
  } else {
    if (s_precacheUsed >= kMaxPrecache) {
      ScrStr_Release(file);
      Com_RaiseError(ERR_DROP, "ScriptCompile: MAX_PRECACHE_ENTRIES exceeded when adding far_function_count");
      throw ComErrorUnwind{};
    }
    s_precache[s_precacheUsed++] = file;
  }
  ScrVariableId table = StructOf(s_fileFunctions, file);
  ScrVariableId far = StructOf(s_farCalls, file);
  uint32_t loaded = Scr_FindChild(s_loadedScripts, file);
  // A key alone is not enough. If A calls B and B calls back into A, A is still undefined here
  // while B is walked, so B's call is queued and patched when A finishes.
  if (loaded && Scr_GetChildType(Scr_PoolOf(s_loadedScripts), loaded) != SCR_UNDEFINED) {
    uint32_t c = Scr_FindChild(table, function);
    if (!c) {
      Com_RaiseError(ERR_DROP, "unknown function");
      throw ComErrorUnwind{};
    }
    Scr_EncodeCallTarget(operand, Scr_GetChildScrValue(Scr_PoolOf(table), c).u.codePosValue);
    return;
  }
  ScrVariableId sites = StructOf(far, function);
  // Sites are numbered from 1 because slot 0 is the count; the first call stores its operand in
  // slot 1 and writes 1 to slot 0.
  int32_t n = IntAt(sites, 0) + 1;
  Scr_SetChildValue(Scr_PoolOf(sites), Scr_GetOrAddChild(sites, Scr_IntKey(n)), CodePos(operand));
  Scr_SetChildValue(Scr_PoolOf(sites), Scr_GetOrAddChild(sites, Scr_IntKey(0)), Scr_MakeInt(n));
}

// Patches every operand that was waiting for this file's functions. It must run after the file's
// own bytecode has been walked, since that walk fills table. The list is cleared only after the
// loop, which still reads the site lists through it.
void ResolvePendingFarCalls(ScrVariableId table, ScrVariableId far) {
  const uint32_t pool = Scr_PoolOf(far);
  for (uint32_t g = Scr_LastChild(far); g; g = Scr_PrevSibling(pool, g)) {
    ScrCanonicalId function = Scr_GetChildKey(pool, g);
    ScrVariableId sites = Scr_GetChildValue(far, g);
    int32_t n = IntAt(sites, 0);
    uint32_t f = Scr_FindChild(table, function);
    if (n > 0 && (!f || Scr_GetChildType(Scr_PoolOf(table), f) != SCR_CODEPOS)) Sys_Error("unknown function");
    for (int32_t i = 1; i <= n; ++i) {
      uint32_t s = Scr_FindChild(sites, Scr_IntKey(i));
      uint8_t* operand = const_cast<uint8_t*>(Scr_GetChildScrValue(Scr_PoolOf(sites), s).u.codePosValue);
      Scr_EncodeCallTarget(operand, Scr_GetChildScrValue(Scr_PoolOf(table), f).u.codePosValue);
    }
  }
  Scr_ClearObject(far);
}

ScrVariableId LoadScriptByName(const char* name);

// A load that a drop error ended leaves its names in the list; the ones it had loaded are 0.
void ReleasePrecache() {
  for (int32_t i = 0; i < s_precacheUsed; ++i) {
    if (s_precache[i]) ScrStr_Release(s_precache[i]);
    s_precache[i] = 0;
  }
  s_precacheUsed = 0;
}

// Walks the file first, then loads the scripts it calls, then patches the calls made into it.
// Nested loads start only after the walk has returned, so the single set of data section cursors
// is never shared by two files.
void ScriptCompile(ScrVariableId table, ScrVariableId far, ScrStringId file) {
  s_currentTable = table;
  const int32_t first = s_precacheUsed;
  Scr_LoadScriptFileAsset(ScrStr_ToText(file));
  // The range is fixed before the loop because nested compiles push their own names above end and
  // drop back to their own start when done.
  const int32_t end = s_precacheUsed;
  for (int32_t i = first; i < end; ++i) {
    ScrStringId name = s_precache[i];
    ScrVariableId result = LoadScriptByName(ScrStr_ToText(name));
    if (!result) {
      Com_RaiseError(ERR_DROP, "Could not find script '%s'", ScrStr_ToText(name));
      throw ComErrorUnwind{};
    }
    ScrStr_Release(name);
    s_precache[i] = 0;
  }
  s_precacheUsed = first;
  ResolvePendingFarCalls(table, far);
  // Only now is the script marked finished; later calls into it are encoded directly and no longer
  // queued.
  uint32_t child = Scr_FindChild(s_loadedScripts, file);
  Scr_SetChildValue(Scr_PoolOf(s_loadedScripts), child, Scr_MakeInt(1));
}

// Returns the function table of a script, compiling it on the first request. A script already
// known, even one still compiling, returns its existing table.
ScrVariableId LoadScriptByName(const char* name) {
  ScrStringId s = ScrStr_FromFileName(name);
  if (Scr_FindChild(s_loadedScripts, s)) {
    uint32_t c = Scr_FindChild(s_fileFunctions, s);
    ScrStr_Release(s);
    return c ? Scr_GetChildValue(s_fileFunctions, c) : 0;
  }
  // The key goes in before compiling, so scripts that call each other in a circle find it and do
  // not recurse without end.
  Scr_GetOrAddChild(s_loadedScripts, s);
  // The map's key keeps the name alive; nothing is left to give back when the compile drops.
  ScrStr_Release(s);
  ScrVariableId table = StructOf(s_fileFunctions, s);
  ScrVariableId far = StructOf(s_farCalls, s);
  // The nested compile overwrites the current table and animation tree, so both are put back for
  // the script that asked.
  const ScrVariableId savedTable = s_currentTable;
  const ScrUsingAnimTree savedTree = Scr_SaveUsingAnimTree();
  ScriptCompile(table, far, s);
  Scr_RestoreUsingAnimTree(savedTree);
  s_currentTable = savedTable;
  Scr_RemoveChildIfPresent(s_farCalls, s);
  return table;
}

// Walks a file's bytecode: functions register themselves, operands are fixed up.
void PrepareFile(ScriptFile* file, uint8_t* code, uint32_t length) {
  // Code starts at position 1, so no function sits at position 0 of a file.
  uint32_t pos = 1;
  uint32_t nextFunction = 1;
  while (pos < length) {
    // A function at position 1 with size 40 puts the next start at 41. The instructions must land
    // exactly there; arriving at 43 means an operand ran over the end.
    if (pos == nextFunction) {
      int32_t size = ReadData32();
      ScrCanonicalId name = ReadCanonicalName();
      if (size <= 0 || static_cast<uint32_t>(size) > length - pos) Malformed("bad function size");
      Mix(static_cast<uint32_t>(size));
      Mix(name);
      Scr_SetChildValue(Scr_PoolOf(s_currentTable), Scr_GetOrAddChild(s_currentTable, name), CodePos(code + pos));
      Mark(s_functionStarts, code + pos);
      nextFunction = pos + static_cast<uint32_t>(size);
    } else if (pos > nextFunction) {
      Malformed("instruction crosses a function end");
    }
    const uint8_t op = code[pos++];
    Mix(op);
    // These opcodes carry no operand, so the next instruction follows directly.
    if (op < 23 || op > 175) {
      // What is marked is the position after an instruction, so the first instruction of a file is
      // known only as a function start.
      Mark(s_boundaries, code + pos);
      continue;
    }
    uint8_t* operand = code + pos;
    // The operand size of a switch table depends on its 16-bit count, which must be inside the
    // code before Scr_OpcodeOperandSize reads it.
    if (op == 59 && length - pos < 2) Malformed("truncated switch table");
    int32_t size = Scr_OpcodeOperandSize(op, operand);
    if (static_cast<uint32_t>(size) > length - pos) Malformed("truncated operand");
    switch (op) {
      case 24: case 36: case 42: case 81: case 82: case 85: case 90: case 123: case 130: case 139: case 147: case 151: {
        uint16_t stored;
        std::memcpy(&stored, operand, 2);
        // Ids up to the limit are final and stay as stored; a higher one, such as 40000, is a
        // placeholder for a name taken from the data section.
        if (stored <= kLastFixedCanonical) {
          Mix(stored);
        } else {
          ScrCanonicalId id = ReadCanonicalName();
          Mix(id);
          uint16_t v = static_cast<uint16_t>(id);
          std::memcpy(operand, &v, 2);
        }
        break;
      }
      case 34: case 47: case 62: case 66: case 45: case 46: case 96: case 157: {
        ScrStringId f = ReadFileName();
        ScrCanonicalId g = ReadCanonicalName();
        Mix(g);
        LinkFarCall(f, g, operand);
        break;
      }
      case 59: {
        uint16_t count;
        std::memcpy(&count, operand, 2);
        for (uint16_t i = 0; i < count; ++i) {
          // Entries are 7 bytes long; only the first 4, the case value, can be replaced. memcpy is
          // used because the entries are not aligned.
          uint8_t* entry = operand + 2 + 7 * i;
          uint32_t value;
          std::memcpy(&value, entry, 4);
          // Values from 0x40000 up are kept and have no string in the data section, so nothing may
          // be read for them.
          if (value >= 0x40000) continue;
          const char* text = ReadDataString();
          // The string has already been consumed at this point, which keeps the cursor in step
          // although the value stays as it is.
          if (static_cast<uint8_t>(text[0]) == 1) continue;
          uint32_t id = ScrStr_FromTextWithCategory(text, SCR_STRING_USER_SCRIPTS, 15);
          std::memcpy(entry, &id, 4);
        }
        break;
      }
      case 83: case 149: {
        // Interned for the script user, so the id in the code stays held until Scr_FreeScripts
        // releases that user.
        uint32_t id = ScrStr_FromTextWithCategory(ReadDataString(), SCR_STRING_USER_SCRIPTS, 15);
        std::memcpy(operand, &id, 4);
        break;
      }
      case 146: {
        const char* tree = ReadDataString();
        // An empty tree name keeps the tree that is already in use.
        if (*tree) Scr_SetUsingAnimTree(tree, operand);
        // This name belongs to the loading user and is let go in Scr_EndLoadScripts, earlier than
        // the strings held for the scripts.
        ScrStringId name = ScrStr_FromTextWithCategory(ReadDataString(), SCR_STRING_USER_LOADING, 15);
        // The filler must be written before the operand is registered; afterwards it could wipe
        // out what the registration stored there.
        std::memset(operand, 0xFF, 8);
        Scr_AddUsingAnimReference(operand, name, operand);
        break;
      }
      case 148: {
        const char* tree = ReadDataString();
        if (*tree) Scr_SetUsingAnimTree(tree, operand);
        operand[0] = static_cast<uint8_t>(Scr_GetUsingAnimTreeNumber());
        break;
      }
      default:
        break;
    }
    pos += static_cast<uint32_t>(size);
    Mark(s_boundaries, code + pos);
  }
  (void)file;
}

ScriptFile* FindInDatabase(const char* name) {
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_SCRIPTFILE, name)) return nullptr;
  return DB_FindAssetHeader(ASSET_TYPE_SCRIPTFILE, name, 1).scriptfile;
}

}  // namespace

bool Scr_IsFunctionStart(const uint8_t* pos) { return Marked(s_functionStarts, pos); }
bool Scr_IsInstructionBoundary(const uint8_t* pos) { return Marked(s_boundaries, pos) || pos == Scr_EndOpcodePosition(); }

// Returns the number of bytes after the opcode, 0 for opcodes without operands. For opcode 59 it
// reads operand, so two bytes must be readable there; a count of 3 gives 2 + 7 * 3 = 23.
int32_t Scr_OpcodeOperandSize(uint8_t op, const uint8_t* operand) {
  switch (op) {
    case 23: case 38: case 39: case 44: case 49: case 58: case 69: case 74: case 79: case 95: case 101: case 102:
    case 116: case 117: case 119: case 126: case 135: case 152: case 154: case 158: case 159: case 160: case 148:
      return 1;
    case 24: case 36: case 42: case 81: case 82: case 85: case 90: case 123: case 130: case 139: case 147: case 151:
    case 26: case 27: case 28: case 29: case 30: case 31: case 35: case 63: case 64: case 75: case 131: case 145:
    case 153: case 164: case 166: case 168: case 169: case 170: case 171: case 172: case 173: case 175:
      return 2;
    case 32: case 80: case 92: case 93: case 165: case 174: case 45: case 46: case 96: case 157:
      return 3;
    case 34: case 47: case 62: case 66: case 43: case 67: case 76: case 107: case 108: case 118: case 127: case 128:
    case 83: case 149:
      return 4;
    case 146:
      return 8;
    case 86:
      return 12;
    case 59: {
      uint16_t count;
      std::memcpy(&count, operand, 2);
      return 2 + 7 * count;
    }
    default:
      return 0;
  }
}

// Stores the distance from the field itself, times 4, as 24 bits with the low byte first. A target
// 16 bytes before the field gives -64, stored as C0 FF FF. Only three bytes are written, so the
// fourth byte of a 4-byte call operand is kept.
void Scr_EncodeCallTarget(uint8_t* field, const uint8_t* target) {
  uint32_t v = static_cast<uint32_t>((target - field) * 4) & 0xFFFFFF;
  field[0] = static_cast<uint8_t>(v);
  field[1] = static_cast<uint8_t>(v >> 8);
  field[2] = static_cast<uint8_t>(v >> 16);
}

bool Scr_IsInProgramRegion(const void* address) {
  // The unsigned comparison covers both ends: an address below the base wraps to a huge value.
  // With a region size of 0 nothing is inside.
  return static_cast<uintptr_t>(static_cast<const uint8_t*>(address) - s_regionBase) < s_regionSize;
}
bool Scr_IsProgramOffset(uint32_t offset) { return s_regionBase != nullptr && offset < s_regionSize; }
const uint8_t* Scr_ProgramAddress(uint32_t offset) { return s_regionBase + offset; }
// Meaningful only for addresses that pass Scr_IsInProgramRegion.
uint32_t Scr_ProgramOffset(const void* address) { return static_cast<uint32_t>(static_cast<const uint8_t*>(address) - s_regionBase); }
int32_t Scr_GetScriptChecksum() { return static_cast<int32_t>(s_checksum); }
void Scr_SetScriptChecksum(int32_t checksum) { s_checksum = static_cast<uint32_t>(checksum); }
uint32_t Scr_GetProgramChecksum() { return s_checksum; }

void Scr_AllocProgramHunks() {
  s_programHunk = Hunk_UserCreate(0x10000, "scrVarPub.programHunkUser", true, 0);
  s_canonicalHunk = Hunk_UserCreate(0x10000, "scrVarPub.canonicalStringHunkUser", true, 0);
}
void Scr_FreeProgramHunks() {
  if (s_programHunk) Hunk_UserDestroy(s_programHunk);
  if (s_canonicalHunk) Hunk_UserDestroy(s_canonicalHunk);
  s_programHunk = s_canonicalHunk = nullptr;
}

// The empty string passes, and a digit may come first.
bool Scr_IsIdentifier(const char* text) {
  for (; *text; ++text) {
    char c = *text;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

void Scr_BeginLoadScripts() {
  Hunk_ResetTempAreas();
  MT_ResetHints();
  s_loadOpen = true;
  ++g_vm.loading;
  s_loadedScripts = Scr_AllocArray();
  s_fileFunctions = Scr_AllocArray();
  s_farCalls = Scr_AllocArray();
  s_precacheUsed = 0;
  // The hunks survive Scr_FreeScripts, so they are created only on the first load or after
  // Scr_FreeProgramHunks. They must exist before the allocator and canonical buffer calls below
  // receive them.
  if (!s_canonicalHunk) Scr_AllocProgramHunks();
  Scr_SetKeyTypeAllocator(s_programHunk);
  // Zones load compiled code into the second zone region.
  uint64_t regionSize = 0;
  s_regionBase = static_cast<uint8_t*>(Hunk_GetSecondZoneRegion(&regionSize));
  s_regionSize = s_regionBase ? static_cast<uint32_t>(regionSize) : 0;
  Scr_AllocCanonicalBuffer(s_canonicalHunk);
  Scr_ForgetKeyTypeTable();
  Scr_ClearBuiltins();
  Scr_BeginAnimTreePhase();
}

ScrVariableId Scr_LoadScript(const char* name) {
  // Clears names left behind by a load that ended in an error, so the new one starts with an empty
  // list.
  ReleasePrecache();
  Scr_SaveUsingAnimTree();
  return LoadScriptByName(name);
}

// Works only while the load maps exist, between Scr_BeginLoadScripts and Scr_EndLoadScripts. 0
// means not found, which is unambiguous because functions start at position 1 or later in their
// file.
uint32_t Scr_GetFunctionOffset(const char* file, ScrCanonicalId function) {
  if (!function || !s_fileFunctions) return 0;
  ScrStringId s = ScrStr_FromFileName(file);
  uint32_t c = Scr_FindChild(s_fileFunctions, s);
  ScrStr_Release(s);
  if (!c) return 0;
  ScrVariableId table = Scr_GetChildValue(s_fileFunctions, c);
  uint32_t f = Scr_FindChild(table, function);
  if (!f || Scr_GetChildType(Scr_PoolOf(table), f) != SCR_CODEPOS) return 0;
  const uint8_t* p = Scr_GetChildScrValue(Scr_PoolOf(table), f).u.codePosValue;
  return Scr_IsInProgramRegion(p) ? Scr_ProgramOffset(p) : 0;
}

// Drops what only loading needs. The region bounds, the position bitmaps and the checksum stay for
// the running scripts.
void Scr_EndLoadScripts() {
  Scr_ResetVectorFieldName();
  ScrStr_ReleaseUser(SCR_STRING_USER_LOADING);
  if (s_loadOpen) --g_vm.loading;
  s_loadOpen = false;
  for (ScrVariableId* map : {&s_loadedScripts, &s_fileFunctions, &s_farCalls}) {
    if (!*map) continue;
    Scr_ClearObject(*map);
    Scr_RemoveRefToObject(*map);
    *map = 0;
  }
  ReleasePrecache();
  MT_ResetHints();
}

void Scr_FreeScripts() {
  // An open load is closed first, so its maps and string references are gone before the hunks are
  // reset.
  if (s_loadOpen) Scr_EndLoadScripts();
  if (Scr_IsAnimTreePhaseOpen()) Scr_EndAnimTreePhase();
  ScrStr_ReleaseUser(SCR_STRING_USER_SCRIPTS);
  if (s_programHunk) Hunk_UserReset(s_programHunk);
  if (s_canonicalHunk) Hunk_UserReset(s_canonicalHunk);
  Scr_ForgetCanonicalBuffer();
  s_regionBase = nullptr;
  s_regionSize = 0;
  s_functionStarts.clear();
  s_boundaries.clear();
  s_checksum = 0;
}

void Scr_LoadScriptFileAsset(const char* name) {
  ScriptFile* file = FindInDatabase(name);
  if (!file) return;
  // Kept as a bare pointer for Malformed, so the caller's text has to outlive the preparation.
  s_fileName = name;
  if (file->len < 0 || file->compressedLen < 0 || file->bytecodeLen < 0 || (file->compressedLen && !file->buffer)) {
    Malformed("bad lengths");
  }
  // The data section lives in temporary high hunk memory while the file is prepared; it
  // is given back however the preparation ends.
  const uint64_t room = g_hunk.total - g_hunk.highTemp - g_hunk.lowTemp;
  // Widened to 64 bits before adding, so the largest length cannot overflow. The extra byte is for
  // the closing zero.
  if (static_cast<uint64_t>(file->len) + 1 + 0x2000 > room) Malformed("data section too large");
  struct TempHigh {
    ~TempHigh() { Hunk_ClearTempMemoryHigh(); }
  } release;
  auto* data = static_cast<uint8_t*>(Hunk_AllocateTempMemoryHigh(static_cast<size_t>(file->len) + 1));
  uLongf out = static_cast<uLongf>(file->len);
  // On input out is the buffer's capacity, on return the size produced. zlib also reports success
  // for shorter output, hence the separate comparison. An empty data section skips inflation.
  if (file->len && (uncompress(data, &out, reinterpret_cast<const Bytef*>(file->buffer), static_cast<uLong>(file->compressedLen)) != Z_OK ||
                    out != static_cast<uLongf>(file->len))) {
    Malformed("data section does not inflate");
  }
  data[file->len] = 0;
  s_data = data;
  s_dataLen = static_cast<uint32_t>(file->len);
  s_dataPos = 0;
  PrepareFile(file, const_cast<uint8_t*>(file->bytecode), static_cast<uint32_t>(file->bytecodeLen));
  s_data = nullptr;
  s_dataLen = 0;
}
