// The script variable archive: one segment of the game-state archive's memory file. An
// archive read back comes from a peer, so while rebuilding, every number, count, kind, class
// and code position is checked and a violation is a drop error.
#include "script/scr_archive.h"

#include <cstring>

#include "core/error.h"
#include "core/memfile.h"
#include "script/scr_fields.h"
#include "script/scr_load.h"
#include "script/scr_memory_tree.h"
#include "script/scr_object_helpers.h"
#include "script/scr_variable.h"
#include "script/scr_vm_state.h"

namespace {

constexpr int32_t kMaxNumber = SCR_OBJECT_COUNT - 1;
constexpr uint32_t kMaxRefs = 0xFFFF;

// Object to number and, in s_numbered, number to object. The two tables are kept as inverses;
// number 0 means no object.
uint16_t s_number[SCR_OBJECT_COUNT];
uint16_t s_classCounts[SCR_CLASS_COUNT];  // 0: unchecked
uint16_t s_numbered[SCR_OBJECT_COUNT];
uint16_t s_total;
uint16_t s_firstGroup;
// The last 16 reference numbers, as a ring. Writer and reader must start from ResetCache and push
// the same numbers in the same order, or short references decode to other objects.
uint16_t s_cache[16];
uint32_t s_cachePos;

struct BadArchive {};

void ResetCache() {
  std::memset(s_cache, 0, sizeof(s_cache));
  s_cachePos = 0;
}
void PushCache(uint16_t n) {
  // The ring fills downwards, so the newest entry is at s_cachePos + 1 and the oldest at
  // s_cachePos.
  s_cache[s_cachePos] = n;
  s_cachePos = (s_cachePos - 1) & 15;
}

uint16_t Number(ScrVariableId o) {
  if (!o) return 0;
  if (!s_number[o]) {
    if (s_total >= kMaxNumber) return 0;
    // The number is given before the object is scanned, so objects that refer to each other are
    // visited once.
    s_number[o] = ++s_total;
    s_numbered[s_total] = static_cast<uint16_t>(o);
  }
  return s_number[o];
}

void NumberStack(const ScrSavedStack* block);
void NumberValue(const ScrValue& v) {
  if (v.type == SCR_OBJECT) Number(v.u.objectValue);
  else if (v.type == SCR_STACK) NumberStack(static_cast<const ScrSavedStack*>(v.u.stackValue));
}
// A saved stack is a packed block: resume position at 0, entry count at 8, block size at 10, local
// object at 12, the time byte at 14, then 9 bytes for each entry, type first. Two entries make 15
// + 18 = 33 bytes. Entry payloads are not aligned, hence the memcpy.
const uint8_t* Entries(const ScrSavedStack* b) { return reinterpret_cast<const uint8_t*>(b) + 15; }
uint16_t CountOf(const ScrSavedStack* b) {
  uint16_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(b) + 8, 2);
  return n;
}
uint16_t LocalOf(const ScrSavedStack* b) {
  uint16_t n;
  std::memcpy(&n, reinterpret_cast<const uint8_t*>(b) + 12, 2);
  return n;
}
const uint8_t* ResumeOf(const ScrSavedStack* b) {
  const uint8_t* p;
  std::memcpy(&p, b, 8);
  return p;
}
ScrValue EntryOf(const ScrSavedStack* b, int32_t i) {
  ScrValue v;
  v.type = Entries(b)[i * 9];
  std::memcpy(&v.u.raw, Entries(b) + i * 9 + 1, 8);
  return v;
}
void NumberStack(const ScrSavedStack* block) {
  Number(LocalOf(block));
  for (int32_t i = 0; i < CountOf(block); ++i) NumberValue(EntryOf(block, i));
}

// Numbers what WriteObject will refer to for this object: child values, object keys of arrays, aux
// and a child thread's parent. A reference that is written but was not numbered would come out as
// 0, so the two functions must be changed together.
void Scan(ScrVariableId o) {
  const uint32_t pool = Scr_PoolOf(o);
  const uint8_t kind = Scr_GetObjectKind(o);
  for (uint32_t c = Scr_LastChild(o); c; c = Scr_PrevSibling(pool, c)) {
    if (kind == SCR_KIND_ARRAY) {
      uint32_t key = Scr_GetChildKey(pool, c);
      if (key >= SCR_KEY_OBJECT_BASE && key < SCR_KEY_INTEGER_BASE) Number(key - SCR_KEY_OBJECT_BASE);
    }
    NumberValue(Scr_GetChildScrValue(pool, c));
  }
  if (kind >= SCR_KIND_THREAD && kind <= SCR_KIND_DEAD_ENTITY && kind != SCR_KIND_STRUCT) Number(Scr_GetObject(o)->aux);
  if (kind == SCR_KIND_CHILD_THREAD) Number(Scr_GetParentThread(o));
}
void ScanFrom(uint32_t first) {
  // s_total grows while Scan finds new objects, so this one loop reaches everything that can be
  // reached from first on, without recursing from object to object.
  for (uint32_t i = first; i <= s_total; ++i) Scan(s_numbered[i]);
}

// Writing goes straight into the caller's memory file; nothing is checked here.
MemFile* s_file;
void W8(uint8_t v) { MemFile_WriteData(s_file, 1, &v); }
void W16(uint16_t v) {
  // Low byte first whatever the machine's byte order: 0x1234 goes out as 34 12.
  const uint8_t b[2] = {static_cast<uint8_t>(v), static_cast<uint8_t>(v >> 8)};
  MemFile_WriteData(s_file, 2, b);
}
void W32(uint32_t v) {
  uint8_t b[4];
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
  MemFile_WriteData(s_file, 4, b);
}
void WText(const char* text) { MemFile_WriteString(s_file, text); }

// The low three bits of the byte are the caller's tag, the upper five a code. Counting k from 0 at
// the newest cache entry, code 2k+1 means one more than entry k, 2k+2 means that entry itself, and
// 0 means that the number follows in 16 bits. After number 7, tag 1 with number 8 is the single
// byte 9, while number 7 again would be 17.
void WriteRef(ScrVariableId o, uint8_t tag) {
  const uint16_t n = o ? s_number[o] : 0;
  uint8_t code = 0;
  for (uint32_t k = 0; k < 16 && !code; ++k) {
    uint16_t entry = s_cache[(s_cachePos + 1 + k) & 15];
    // The code has five bits, so 32, the oldest entry itself, cannot be written and goes out as a
    // full number.
    if (n == static_cast<uint16_t>(entry + 1) && 2 * k + 1 < 32) code = static_cast<uint8_t>(2 * k + 1);
    else if (n == entry && 2 * k + 2 < 32) code = static_cast<uint8_t>(2 * k + 2);
  }
  W8(static_cast<uint8_t>(tag + (code << 3)));
  if (!code) W16(n);
  PushCache(n);
}

void WriteStack(const ScrSavedStack* block);
void WriteValue(const ScrValue& v) {
  switch (v.type) {
    // Low bits of 1 mark an object; the other values leave them 0 and carry their type in the
    // upper five bits.
    case SCR_OBJECT: WriteRef(v.u.objectValue, 1); break;
    case SCR_STRING: case SCR_ISTRING:
      W8(static_cast<uint8_t>(v.type << 3));
      WText(v.u.stringValue ? ScrStr_ToText(v.u.stringValue) : nullptr);
      break;
    case SCR_VECTOR:
      // This is 4 << 3, which ReadValue shifts back to 4, so it has to agree with SCR_VECTOR; 96
      // below stands in the same way for SCR_STACK as 12 << 3.
      W8(32);
      for (int i = 0; i < 3; ++i) {
        uint32_t bits;
        std::memcpy(&bits, &v.u.vectorValue[i], 4);
        W32(bits);
      }
      break;
    case SCR_CODEPOS: case SCR_FUNCTION:
      W8(static_cast<uint8_t>(v.type << 3));
      // An offset into the program rather than an address, so the reader may have the program
      // loaded elsewhere.
      W32(Scr_ProgramOffset(v.u.codePosValue));
      break;
    case SCR_FLOAT: case SCR_INTEGER: case SCR_BUILTIN_FUNCTION: case SCR_BUILTIN_METHOD: case SCR_ANIMATION:
      W8(static_cast<uint8_t>(v.type << 3));
      W32(static_cast<uint32_t>(v.u.raw));
      break;
    case SCR_STACK:
      W8(96);
      WriteStack(static_cast<const ScrSavedStack*>(v.u.stackValue));
      break;
    default:
      W8(static_cast<uint8_t>(v.type << 3));
      break;
  }
}
void WriteStack(const ScrSavedStack* block) {
  // The order here is the one ReadStack takes the fields in. The block size is not written, since
  // the reader works it out from the count.
  W16(CountOf(block));
  W32(Scr_ProgramOffset(ResumeOf(block)));
  WriteRef(LocalOf(block), 0);
  W8(reinterpret_cast<const uint8_t*>(block)[14]);
  for (int32_t i = 0; i < CountOf(block); ++i) WriteValue(EntryOf(block, i));
}

void WriteObject(ScrVariableId o) {
  ScrObject* rec = Scr_GetObject(o);
  const uint8_t kind = Scr_GetObjectKind(o);
  // Kinds with an object in aux put a tag from 1 to 5 into the low bits and start with that
  // reference; the rest leave the low bits 0 and put the kind above them.
  switch (kind) {
    case SCR_KIND_THREAD: WriteRef(rec->aux, 1); break;
    case SCR_KIND_NOTIFY_THREAD: {
      WriteRef(rec->aux, 2);
      ScrStringId name = Scr_GetObjectData(o);
      WText(name ? ScrStr_ToText(name) : nullptr);
      break;
    }
    case SCR_KIND_TIME_THREAD: WriteRef(rec->aux, 3); W32(Scr_GetObjectData(o)); break;
    case SCR_KIND_CHILD_THREAD: WriteRef(rec->aux, 4); WriteRef(Scr_GetParentThread(o), 0); break;
    case SCR_KIND_DEAD_ENTITY: WriteRef(rec->aux, 5); break;
    // This is 21 << 3: ReadObject gets the kind back as 21, which has to be SCR_KIND_ENTITY. aux
    // is an entity number here, not an object, so it goes as a plain 16-bit value.
    case SCR_KIND_ENTITY: W8(168); W16(rec->aux); W16(static_cast<uint16_t>(Scr_GetObjectData(o))); break;
    default: W8(static_cast<uint8_t>(kind << 3)); break;
  }
  const uint32_t pool = Scr_PoolOf(o);
  uint16_t count = 0;
  // Counted in a walk of its own, because the reader needs the count before the first child.
  for (uint32_t c = Scr_FirstChild(o); c; c = Scr_NextSibling(pool, c)) ++count;
  W16(count);
  for (uint32_t c = Scr_LastChild(o); c; c = Scr_PrevSibling(pool, c)) {
    WriteValue(Scr_GetChildScrValue(pool, c));
    uint32_t key = Scr_GetChildKey(pool, c);
    if (kind != SCR_KIND_ARRAY) {
      W8(static_cast<uint8_t>(key));
      W8(static_cast<uint8_t>(key >> 8));
      W8(static_cast<uint8_t>(key >> 16));
    } else if (key >= SCR_KEY_OBJECT_BASE && key < SCR_KEY_INTEGER_BASE) {
      // Array keys are told apart by the low bits of their first byte: 5 for an object, 4 for a
      // string, and 0 to 3 for an integer held in 0, 1, 2 or 4 bytes.
      WriteRef(key - SCR_KEY_OBJECT_BASE, 5);
    } else if (key < SCR_KEY_OBJECT_BASE) {
      W8(4);
      WText(ScrStr_ToText(key));
    } else {
      // Takes off the 0x800000 bias and extends the sign from 24 to 32 bits: key 0x800005 gives 5,
      // and 0x7FFFFF gives -1. The shortest form is then chosen, so 300 goes out as 02 2C 01.
      int32_t i = static_cast<int32_t>(((key + 0x800000) & 0xFFFFFF) << 8) >> 8;
      if (i == 0) {
        W8(0);
      } else if (i >= -128 && i <= 127) {
        W8(1);
        W8(static_cast<uint8_t>(i));
      } else if (i >= -32768 && i <= 32767) {
        W8(2);
        W16(static_cast<uint16_t>(i));
      } else {
        W8(3);
        W32(static_cast<uint32_t>(i));
      }
    }
  }
}

// Reading comes straight from the memory file too. The file raises its own drop error
// when a read runs past the segment or the coded bytes are damaged; what the bytes say is
// checked here. No field tells the size of what follows, so the counts are held to what
// the pools can take.
uint64_t s_inPos;  // bytes taken from the segment, for the error text
uint16_t s_readTotal;

[[noreturn]] void Bad() { throw BadArchive{}; }
void RData(int32_t size, void* out) {
  MemFile_ReadData(s_file, size, out);
  if (s_file->error) Bad();
  s_inPos += static_cast<uint64_t>(size);
}
uint8_t R8() {
  uint8_t b;
  RData(1, &b);
  return b;
}
uint16_t R16() {
  uint8_t b[2];
  RData(2, b);
  return static_cast<uint16_t>(b[0] | (b[1] << 8));
}
uint32_t R32() {
  uint8_t b[4];
  RData(4, b);
  return static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 | static_cast<uint32_t>(b[2]) << 16 |
         static_cast<uint32_t>(b[3]) << 24;
}
// The text, or null for a null text.
const char* RText() {
  const char* text = MemFile_ReadString(s_file);
  if (s_file->error) Bad();
  s_inPos += 2;
  return text;
}

ScrVariableId ObjectFor(uint16_t n) {
  if (!n) return 0;
  if (n > s_readTotal) Bad();
  // References may name an object before its record is read. It is made as a struct at first
  // mention, and ReadObject gives it its real kind later. The reference from creation belongs to
  // the number table until Scr_ArchiveReleaseObjects.
  if (!s_numbered[n]) {
    ScrVariableId o = Scr_AllocStruct();
    s_numbered[n] = static_cast<uint16_t>(o);
    s_number[o] = n;
  }
  return s_numbered[n];
}
// An object reference: the object with a new reference for the caller (0 for none).
ScrVariableId ReadRef(uint8_t byte) {
  uint32_t code = byte >> 3;
  // Undoes the code of WriteRef: with 7 as the newest entry, byte 9 has code 1, which selects that
  // entry and adds 1, giving 8; byte 17 has code 2 and gives 7.
  uint16_t n = code ? static_cast<uint16_t>(s_cache[(s_cachePos + ((code + 1) >> 1)) & 15] + (code & 1)) : R16();
  PushCache(n);
  ScrVariableId o = ObjectFor(n);
  if (!o) return 0;
  // More references than an object can count only come from a forged archive.
  if (Scr_GetObjectRefCount(o) >= kMaxRefs) Bad();
  return Scr_AddRefToObject(o);
}
ScrVariableId ReadRefTagged(uint8_t tag) {
  uint8_t b = R8();
  if ((b & 7) != tag) Bad();
  return ReadRef(b);
}

const uint8_t* CodeAt(uint32_t offset, bool functionStart) {
  // Checked as an offset first: no address is formed outside the region.
  if (!Scr_IsProgramOffset(offset)) Bad();
  const uint8_t* p = Scr_ProgramAddress(offset);
  // A position inside an instruction would make the interpreter read operands as code. Function
  // values must be exact starts, while resume and code positions may be any instruction boundary.
  if (functionStart ? !Scr_IsFunctionStart(p) : !Scr_IsInstructionBoundary(p)) Bad();
  return p;
}

ScrSavedStack* ReadStack();
ScrValue ReadValue() {
  uint8_t b = R8();
  if (b & 7) {
    if ((b & 7) != 1) Bad();
    ScrVariableId o = ReadRef(b);
    if (!o) Bad();  // an object value always names an object
    return Scr_MakeObject(o);
  }
  ScrValue v = Scr_MakeUndefined();
  v.type = b >> 3;
  switch (v.type) {
    case SCR_STRING: case SCR_ISTRING: {
      const char* text = RText();
      v.u.stringValue = text ? ScrStr_Intern(text, 0, static_cast<int32_t>(std::strlen(text)) + 1, SCR_MEM_NUMBER_TEXT) : 0;
      break;
    }
    case SCR_VECTOR: {
      float xyz[3];
      for (float& f : xyz) {
        uint32_t bits = R32();
        std::memcpy(&f, &bits, 4);
      }
      v.u.vectorValue = Scr_AllocVector(xyz[0], xyz[1], xyz[2]);
      break;
    }
    case SCR_CODEPOS: v.u.codePosValue = CodeAt(R32(), false); break;
    case SCR_FUNCTION: v.u.codePosValue = CodeAt(R32(), true); break;
    case SCR_FLOAT: case SCR_INTEGER: case SCR_BUILTIN_FUNCTION: case SCR_BUILTIN_METHOD: case SCR_ANIMATION:
      v.u.raw = R32();
      break;
    case SCR_STACK: v.u.stackValue = ReadStack(); break;
    case SCR_UNDEFINED: case SCR_PRECODEPOS: break;
    default: Bad();
  }
  return v;
}
ScrSavedStack* ReadStack() {
  const uint16_t n = R16();
  // A saved stack holds what was on the value stack above the thread's start.
  if (n > SCR_VALUE_STACK_SIZE) Bad();
  const uint8_t* resume = CodeAt(R32(), false);
  ScrVariableId local = ReadRefTagged(0);
  uint8_t time = R8();
  const int32_t size = 15 + 9 * n;
  uint8_t* b = static_cast<uint8_t*>(MT_AllocBlock(size, 1));
  std::memset(b, 0, static_cast<size_t>(size));
  std::memcpy(b, &resume, 8);
  uint16_t size16 = static_cast<uint16_t>(size);
  uint16_t local16 = static_cast<uint16_t>(local);
  std::memcpy(b + 10, &size16, 2);
  std::memcpy(b + 12, &local16, 2);
  b[14] = time;
  // The reference read stays: it stands for the innermost function's own (its frame's, or
  // for a thread's outermost function the wait's).
  for (uint16_t i = 0; i < n; ++i) {
    ScrValue v = ReadValue();
    b[15 + 9 * i] = static_cast<uint8_t>(v.type);
    std::memcpy(b + 15 + 9 * i + 1, &v.u.raw, 8);
    uint16_t count = static_cast<uint16_t>(i + 1);
    // Raised after the entry is stored, so the count covers only entries that have been read, also
    // when a later one is refused.
    std::memcpy(b + 8, &count, 2);
  }
  return reinterpret_cast<ScrSavedStack*>(b);
}

// Kind in the low 8 bits, data above them, so data keeps only its low 24 bits. The whole word is
// replaced.
void SetKindWord(ScrVariableId o, uint8_t kind, uint32_t data) { Scr_GetObject(o)->kindWord = kind | (data << 8); }

void ReadObject(ScrVariableId o) {
  const uint8_t b = R8();
  const uint8_t tag = b & 7;
  ScrObject* rec = Scr_GetObject(o);
  uint8_t kind = 0;
  if (tag) {
    ScrVariableId aux = ReadRef(b);
    rec->aux = static_cast<uint16_t>(aux);
    switch (tag) {
      case 1: SetKindWord(o, SCR_KIND_THREAD, 0); break;
      case 2: {
        const char* name = RText();
        SetKindWord(o, SCR_KIND_NOTIFY_THREAD, name ? ScrStr_FromText(name, 0) : 0);
        break;
      }
      case 3: SetKindWord(o, SCR_KIND_TIME_THREAD, R32() & SCR_TIME_MASK); break;
      case 4: {
        // The parent's reference read stands for the parent function's own.
        ScrVariableId parent = ReadRefTagged(0);
        SetKindWord(o, SCR_KIND_CHILD_THREAD, parent);
        break;
      }
      case 5:
        if (aux) Scr_RemoveRefToObject(aux);  // the dead-entity chain holds no reference
        SetKindWord(o, SCR_KIND_DEAD_ENTITY, 0);
        break;
      default: Bad();
    }
    kind = Scr_GetObjectKind(o);
  } else {
    kind = b >> 3;
    if (kind == SCR_KIND_ENTITY) {
      uint16_t number = R16();
      uint16_t objectClass = R16();
      if (objectClass >= SCR_CLASS_COUNT) Bad();
      // A count of 0 leaves the class unchecked; with a count of 10, numbers 0 to 9 pass.
      if (s_classCounts[objectClass] && number >= s_classCounts[objectClass]) Bad();
      rec->aux = number;
      SetKindWord(o, SCR_KIND_ENTITY, objectClass);
    } else if (kind == SCR_KIND_STRUCT || kind == SCR_KIND_ARRAY || kind == SCR_KIND_DEAD_THREAD) {
      SetKindWord(o, kind, 0);
      if (kind == SCR_KIND_ARRAY) rec->aux = 0;
    } else {
      Bad();
    }
  }
  const uint16_t count = R16();
  // Every child takes a record of the object's pool; more than are free cannot be real.
  if (count > SCR_CHILD_POOL_SIZE - 1 - Scr_GetChildCount(Scr_PoolOf(o))) Bad();
  for (uint16_t i = 0; i < count; ++i) {
    ScrValue v = ReadValue();
    uint32_t c;
    if (kind != SCR_KIND_ARRAY) {
      // One read for each statement fixes the byte order; within a single expression the calls
      // could run in either order.
      uint32_t key = R8();
      key |= static_cast<uint32_t>(R8()) << 8;
      key |= static_cast<uint32_t>(R8()) << 16;
      c = Scr_GetOrAddChild(o, key);
    } else {
      uint8_t k = R8();
      if (k & 7 && (k & 7) == 5) {
        ScrVariableId keyObject = ReadRef(k);
        if (!keyObject) Bad();
        c = Scr_GetOrAddObjectKeyChild(o, keyObject);
        Scr_RemoveRefToObject(keyObject);
      } else if (k == 4) {
        const char* text = RText();
        if (!text) Bad();
        ScrStringId s = ScrStr_Intern(text, 0, static_cast<int32_t>(std::strlen(text)) + 1, SCR_MEM_NUMBER_TEXT);
        c = Scr_GetOrAddChild(o, s);
        ScrStr_Release(s);
      } else {
        int32_t index;
        switch (k) {
          case 0: index = 0; break;
          case 1: index = static_cast<int8_t>(R8()); break;
          case 2: index = static_cast<int16_t>(R16()); break;
          case 3: index = static_cast<int32_t>(R32()); break;
          default: Bad();
        }
        if (!Scr_IsValidArrayIndex(index)) Bad();
        c = Scr_GetOrAddArrayIndex(o, index);
      }
    }
    Scr_SetChildValue(Scr_PoolOf(o), c, v);
  }
}

}  // namespace

// First step of a write. After it, Scr_ArchiveNumberObject adds further objects with what they
// reach, Scr_ArchiveFinishNumbering adds the last roots, and Scr_WriteArchive writes them all.
// Numbers handed out earlier are not changed by the later steps.
void Scr_ArchiveNumberAll(bool full) {
  std::memset(s_number, 0, sizeof(s_number));
  std::memset(s_numbered, 0, sizeof(s_numbered));
  s_total = s_firstGroup = 0;
  if (uint32_t g = Scr_GetGlobalArrayVariable()) {
    ScrValue v = Scr_GetChildScrValue(0, g);
    if (v.type == SCR_OBJECT) Scr_ArchiveNumberObject(v.u.objectValue);
  }
  if (!full) return;
  uint32_t first = s_total + 1u;
  Number(*Scr_RuntimeRoot(0));
  Number(*Scr_RuntimeRoot(1));
  Number(Scr_GetDeadEntityHead());
  for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) Number(g_scrClasses[c].entityMap);
  ScanFrom(first);
}

uint16_t Scr_ArchiveNumberObject(ScrVariableId object) {
  if (!object) return 0;
  if (s_number[object]) return s_number[object];
  uint32_t first = s_total + 1u;
  uint16_t n = Number(object);
  ScanFrom(first);
  return n;
}

void Scr_ArchiveFinishNumbering(bool full) {
  // Taken before roots 2 to 5 are numbered, so it counts only the objects found without them.
  s_firstGroup = s_total;
  if (!full) return;
  uint32_t first = s_total + 1u;
  for (int32_t r = 2; r <= 5; ++r) Number(*Scr_RuntimeRoot(r));
  ScanFrom(first);
}

// Scr_ReadArchive consumes the same sequence, so a change here needs its counterpart there, and
// both sides must pass the same value of full. Numbering must be finished first; an object that
// becomes reachable after it has no number and is written as 0.
void Scr_WriteArchive(MemFile* file, bool full) {
  s_file = file;
  ResetCache();
  if (full) W32(Scr_GetTime());
  W16(s_total);
  W16(s_firstGroup);
  for (uint32_t i = 1; i <= s_total; ++i) WriteObject(s_numbered[i]);
  if (uint32_t g = Scr_GetGlobalArrayVariable()) {
    W8(1);
    WriteValue(Scr_GetChildScrValue(0, g));
  } else {
    W8(0);
  }
  if (full) {
    WriteRef(*Scr_RuntimeRoot(0), 0);
    WriteRef(*Scr_RuntimeRoot(1), 0);
    WriteRef(Scr_GetDeadEntityHead(), 0);
    for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) WriteRef(g_scrClasses[c].entityMap, 0);
    for (int32_t r = 2; r <= 5; ++r) WriteRef(*Scr_RuntimeRoot(r), 0);
  }
  s_file = nullptr;
}

bool Scr_ReadArchive(MemFile* file, bool full) {
  MT_ResetHints();
  std::memset(s_number, 0, sizeof(s_number));
  std::memset(s_numbered, 0, sizeof(s_numbered));
  ResetCache();
  s_file = file;
  s_inPos = 0;
  s_readTotal = 0;
  try {
    uint32_t time = full ? R32() : 0;
    uint16_t total = R16();
    uint16_t firstGroup = R16();
    // Each number becomes an object: they must fit the free records of the object pool.
    if (total > kMaxNumber || total > SCR_OBJECT_COUNT - 2 - Scr_CountLiveObjects() || firstGroup > total) Bad();
    s_readTotal = total;
    s_total = total;
    s_firstGroup = firstGroup;
    for (uint16_t i = 1; i <= total; ++i) ReadObject(ObjectFor(i));
    if (R8()) {
      ScrValue v = ReadValue();
      // The new value has been read in full before the old variable goes.
      Scr_FreeGlobalArrayVariable();
      Scr_CreateGlobalArrayVariable();
      Scr_SetChildValue(0, Scr_GetGlobalArrayVariable(), v);
    }
    if (full) {
      ScrVariableId level = ReadRefTagged(0);
      ScrVariableId global = ReadRefTagged(0);
      ScrVariableId dead = ReadRefTagged(0);
      ScrVariableId maps[SCR_CLASS_COUNT];
      for (ScrVariableId& m : maps) m = ReadRefTagged(0);
      ScrVariableId roots[4];
      for (ScrVariableId& r : roots) r = ReadRefTagged(0);
      // The roots keep the kinds the runtime made them with.
      auto kindIs = [](ScrVariableId o, uint8_t kind) { return o && Scr_GetObjectKind(o) == kind; };
      // The kinds are checked before the first runtime root is replaced, so an archive refused
      // here leaves the time, the roots and the entity maps as they were. The global array
      // variable may have been replaced by then.
      if (!kindIs(level, SCR_KIND_STRUCT) || !kindIs(global, SCR_KIND_STRUCT) || !kindIs(roots[0], SCR_KIND_STRUCT)) Bad();
      for (int32_t r = 1; r < 4; ++r) {
        if (!kindIs(roots[r], SCR_KIND_ARRAY)) Bad();
      }
      for (ScrVariableId m : maps) {
        if (m && !kindIs(m, SCR_KIND_ARRAY)) Bad();
      }
      if (dead && !kindIs(dead, SCR_KIND_DEAD_ENTITY)) Bad();
      Scr_SetTime(time);
      ScrVariableId* targets[] = {Scr_RuntimeRoot(0), Scr_RuntimeRoot(1), Scr_RuntimeRoot(2), Scr_RuntimeRoot(3), Scr_RuntimeRoot(4), Scr_RuntimeRoot(5)};
      ScrVariableId values[] = {level, global, roots[0], roots[1], roots[2], roots[3]};
      for (int32_t r = 0; r < 6; ++r) {
        // The old object's reference is given up, and the one ReadRefTagged took passes to the
        // root.
        if (*targets[r]) Scr_RemoveRefToObject(*targets[r]);
        *targets[r] = values[r];
      }
      // The head holds no reference, so the one read is given back. The number table still holds
      // the object.
      if (dead) Scr_RemoveRefToObject(dead);
      Scr_SetDeadEntityHead(dead);
      for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) {
        if (g_scrClasses[c].entityMap) Scr_RemoveRefToObject(g_scrClasses[c].entityMap);
        g_scrClasses[c].entityMap = static_cast<uint16_t>(maps[c]);
      }
    }
  } catch (const BadArchive&) {
    s_file = nullptr;
    Com_RaiseError(ERR_DROP, ERR_LITERAL "script archive refused: malformed at byte %llu", static_cast<unsigned long long>(s_inPos));
    return false;
  }
  s_file = nullptr;
  return true;
}

namespace {
// Numbers the game reads from its own records of the same archive.
void CheckNumber(uint16_t number) {
  if (number > s_total) Com_RaiseError(ERR_DROP, ERR_LITERAL "script archive refused: object number %u out of range", number);
}
}  // namespace

// The object comes with a reference that the caller owns. A number without an object gets a new
// struct, which is entered in the tables so that later calls give the same one.
ScrVariableId Scr_ArchiveGetObject(uint16_t number) {
  if (!number) return 0;
  CheckNumber(number);
  ScrVariableId o = s_numbered[number];
  if (!o) {
    o = Scr_AllocStruct();
    s_numbered[number] = static_cast<uint16_t>(o);
    s_number[o] = number;
    return Scr_AddRefToObject(o);
  }
  return Scr_AddRefToObject(o);
}
ScrVariableId Scr_ArchiveObjectForNumber(uint16_t number) {
  if (!number) return 0;
  CheckNumber(number);
  ScrVariableId o = s_numbered[number];
  // Unlike Scr_ArchiveGetObject, this makes nothing: a number without an object gives 0.
  return o ? Scr_AddRefToObject(o) : 0;
}

void Scr_ArchiveReleaseObjects() {
  // Gives back the table's references from creation, so an object nothing else refers to loses its
  // last one. Numbering for a write takes no references, so this pairs with Scr_ReadArchive and
  // not with Scr_WriteArchive. Archive numbers mean nothing afterwards.
  for (uint32_t i = 1; i <= s_total; ++i) {
    if (s_numbered[i]) Scr_RemoveRefToObject(s_numbered[i]);
  }
  std::memset(s_numbered, 0, sizeof(s_numbered));
  std::memset(s_number, 0, sizeof(s_number));
  s_total = 0;
  MT_ResetHints();
}

void Scr_SetArchiveObjectCounts(const uint16_t* counts) {
  // Copied, so the caller's array, which must have SCR_CLASS_COUNT elements, need not stay. Null
  // switches the number check off for every class.
  for (int32_t c = 0; c < SCR_CLASS_COUNT; ++c) s_classCounts[c] = counts ? counts[c] : 0;
}
