// The dvar registry: the fixed record table, the name hash, the reader/writer lock,
// registration by code (including the take-over of dvars that text created first) and the
// central checked setter.
#include "core/dvar.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstring>

#include "core/cmd.h"
#include "core/error.h"
#include "core/print.h"
#include "core/strings.h"
#include "core/threads.h"
#include "platform/atomic.h"
#include "platform/thread.h"
#include "server/server.h"

namespace {
// Records fill this array in order and are not removed singly, so a record's address and index
// hold until Dvar_Shutdown.
Dvar s_dvarPool[DVAR_MAX_COUNT];
Dvar* s_sortedDvars[DVAR_MAX_COUNT];
// Chains run through hashNext with the newest record first. Dvar_Find does not use them; they
// serve Dvar_ForEachInHashOrder.
Dvar* s_dvarHashTable[DVAR_HASH_SIZE];
int32_t s_dvarCount;
// Handles found before a shutdown name slots of the old table: they look again.
std::atomic<uint32_t> s_generation{1};

// A compact mirror of the hash chains for lookups: the full name sum of each record and the
// next record of its chain, so that a lookup compares names only when the sums agree and
// touches no record that does not match.
struct DvarLookupEntry {
  uint32_t sum;
  int32_t next;  // record index + 1 of the next record, 0 at the end of the chain
  // Has to change together with the record's own name, under the writer lock, as Dvar_Reregister
  // does.
  const char* name;  // the record's name pointer
};
DvarLookupEntry s_lookup[DVAR_MAX_COUNT];
// The mirror has buckets of its own, more than twice as many as records can be, so chains stay short;
// the registry's own table keeps its size, which decides the saved order.
constexpr uint32_t kLookupBuckets = 16384;
// Buckets are chosen by masking with kLookupBuckets - 1, which covers the table only for a power
// of two. A name sum of 23303 lands in bucket 6919.
static_assert(kLookupBuckets >= 2 * DVAR_MAX_COUNT && (kLookupBuckets & (kLookupBuckets - 1)) == 0);
int32_t s_lookupHead[kLookupBuckets];  // record index + 1, 0 for an empty bucket
// Zero means s_sortedDvars has to be sorted before it is walked; creating a dvar and shutting down
// both clear it.
volatile int32_t s_sortedFlag;
volatile int32_t s_sortingFlag;

volatile int32_t s_readers;
volatile int32_t s_writers;
// Belongs to the thread that holds the writer lock; it is written after the lock is won and read
// before it is given up.
ThreadPrioritySave s_writerPriority;

bool s_creationAllowed = true;
bool s_cheatPermission = true;
// Not owned here and null until set. It collects the flags of dvars that the main thread changes
// while the server thread is paused.
uint32_t* s_serverChangedFlags;

Dvar* Mutable(const Dvar* dvar) { return const_cast<Dvar*>(dvar); }

// What the calling thread holds of the lock: the forced unlock after an error releases only
// the sections of the thread that unwound, never another thread's.
thread_local int32_t t_readsHeld;
thread_local int32_t t_writesHeld;

// The reader counts itself first and waits for the writer afterwards, so a writer's second look at
// s_readers can find it. Read sections may nest, but taking one inside a write section would wait
// on the thread's own s_writers count.
void ReaderLock() {
  Plat_AtomicIncrement32(&s_readers);
  while (Plat_AtomicLoad32(&s_writers) != 0) Plat_Sleep(0);
  ++t_readsHeld;
}

void ReaderUnlock() {
  --t_readsHeld;
  Plat_AtomicDecrement32(&s_readers);
}

void WriterLock() {
  ThreadPrioritySave saved;
  Sys_BoostThreadPriority(&saved);
  for (;;) {
    if (Plat_AtomicLoad32(&s_readers) == 0) {
      // A count of exactly 1 rules out another writer, and the second look at s_readers catches a
      // reader that arrived after the first. If either fails, the claim is withdrawn and tried
      // again, so a waiting writer does not block readers for good.
      if (Plat_AtomicIncrement32(&s_writers) == 1 && Plat_AtomicLoad32(&s_readers) == 0) break;
      Plat_AtomicDecrement32(&s_writers);
    }
    Plat_Sleep(0);
  }
  // Stored only once the lock is held; a writer still waiting would otherwise overwrite the
  // priority saved by the holder.
  s_writerPriority = saved;
  ++t_writesHeld;
}

void WriterUnlock() {
  // Taken out before the count drops, because the next writer may then store its own priority
  // here.
  ThreadPrioritySave saved = s_writerPriority;
  --t_writesHeld;
  Plat_AtomicDecrement32(&s_writers);
  Sys_RestoreThreadPriority(&saved);
}

bool IsStringType(uint8_t type) { return type == DVAR_TYPE_STRING; }

// A string slot takes the text from whichever sibling already holds an equal text.
const char* ShareOrCopy(const Dvar* dvar, const char* text, const char* other1, const char* other2) {
  if (other1 && std::strcmp(other1, text) == 0) return other1;
  if (other2 && std::strcmp(other2, text) == 0) return other2;
  return CopyString(text);
}

// The three slots of a string dvar may point to one copy, so a text is freed only when neither
// sibling still uses it.
void ReleaseIfUnshared(const char* old, const char* other1, const char* other2) {
  if (old && old != other1 && old != other2) FreeString(old);
}

enum StringSlot { SLOT_CURRENT, SLOT_LATCHED, SLOT_RESET };

const char** SlotPointer(Dvar* dvar, StringSlot slot) {
  switch (slot) {
    case SLOT_CURRENT:
      return &dvar->current.string;
    case SLOT_LATCHED:
      return &dvar->latched.string;
    default:
      return &dvar->reset.string;
  }
}

// Puts a text into one slot while keeping the sharing intact. With "a" shared by current and
// latched, assigning "b" to latched makes a new copy and leaves "a" alone, because current still
// points to it. A null text counts as empty.
void AssignString(Dvar* dvar, StringSlot slot, const char* text) {
  if (!text) text = "";
  const char** target = SlotPointer(dvar, slot);
  const char* others[2];
  int n = 0;
  for (int s = SLOT_CURRENT; s <= SLOT_RESET; ++s)
    if (s != slot) others[n++] = *SlotPointer(dvar, static_cast<StringSlot>(s));
  const char* old = *target;
  if (old && std::strcmp(old, text) == 0) return;
  // Copy first: text may point into the very copy that is released below.
  const char* fresh = ShareOrCopy(dvar, text, others[0], others[1]);
  *target = fresh;
  ReleaseIfUnshared(old, others[0], others[1]);
}

// Releases the three texts of a string dvar, each shared copy once.
void ReleaseStrings(Dvar* dvar) {
  const char* c = dvar->current.string;
  const char* l = dvar->latched.string;
  const char* r = dvar->reset.string;
  if (c) FreeString(c);
  if (l && l != c) FreeString(l);
  if (r && r != c && r != l) FreeString(r);
  dvar->current.string = dvar->latched.string = dvar->reset.string = nullptr;
}

// For two- and three-component types the remaining components of dest keep their old contents.
// Strings must not come through here for an existing dvar: the default case would copy the pointer
// without regard to who owns the text.
void CopyValue(uint8_t type, DvarValue* dest, const DvarValue& src) {
  switch (type) {
    case DVAR_TYPE_FLOAT_2:
      dest->vector[0] = src.vector[0];
      dest->vector[1] = src.vector[1];
      break;
    case DVAR_TYPE_FLOAT_3:
    case DVAR_TYPE_FLOAT_3_COLOR:
      dest->vector[0] = src.vector[0];
      dest->vector[1] = src.vector[1];
      dest->vector[2] = src.vector[2];
      break;
    default:
      *dest = src;
      break;
  }
}

void SetLatched(Dvar* dvar, DvarValue value) {
  if (IsStringType(dvar->type))
    AssignString(dvar, SLOT_LATCHED, value.string);
  else
    CopyValue(dvar->type, &dvar->latched, value);
}

void SetCurrentAndLatched(Dvar* dvar, DvarValue value) {
  if (IsStringType(dvar->type)) {
    AssignString(dvar, SLOT_CURRENT, value.string);
    // Uses the new current text, not value.string, which may have pointed into the copy just
    // released. Latched then shares current's copy.
    AssignString(dvar, SLOT_LATCHED, dvar->current.string);
  } else {
    CopyValue(dvar->type, &dvar->current, value);
    CopyValue(dvar->type, &dvar->latched, value);
  }
}

// Code registration takes over an external dvar: the text value is reparsed by the code's
// type and clamped to its domain (a read-only registration keeps the code default).
void ChangeExternalType(Dvar* dvar, DvarType type, uint32_t flags, DvarValue codeDefault, DvarLimits domain) {
  DvarValue value;
  const char* held = nullptr;  // keeps a parsed text alive while the old texts go
  if (flags & DVAR_READONLY) {
    value = codeDefault;
  } else {
    const char* text = IsStringType(dvar->type) ? dvar->current.string : Dvar_ValueToString(dvar, dvar->current);
    held = CopyString(text ? text : "");
    value = Dvar_StringToValue(type, domain, held);
    value = Dvar_ClampValueToDomain(type, value, codeDefault, domain);
  }
  // The old texts have to go while the slots still hold pointers; after the type change nothing
  // would identify them as strings.
  if (IsStringType(dvar->type)) ReleaseStrings(dvar);
  dvar->type = type;
  dvar->domain = domain;
  if (IsStringType(type)) {
    // AssignString treats whatever a slot holds as an owned text, so leftover bits of a number
    // must be cleared first.
    dvar->current.string = dvar->latched.string = dvar->reset.string = nullptr;
    const char* text = value.string ? value.string : "";
    AssignString(dvar, SLOT_CURRENT, text);
    AssignString(dvar, SLOT_LATCHED, text);
    AssignString(dvar, SLOT_RESET, codeDefault.string ? codeDefault.string : "");
  } else {
    // Only the reset value comes from the code's default; current and latched take the converted
    // value, so a setting made before registration survives it.
    dvar->reset = codeDefault;
    dvar->current = value;
    dvar->latched = value;
  }
  // A parsed string value may point into this text, so it is freed only after the slots have been
  // filled.
  if (held) FreeString(held);
  Sys_GetThreadContext()->changedDvarFlags |= flags;
}

// Turns an external dvar of another type into a string dvar holding its texts.
void MakeExternalTextual(Dvar* dvar) {
  if (IsStringType(dvar->type)) return;
  // Both texts come from the two alternating va buffers; copy them before converting.
  char latched[2048];
  char reset[2048];
  I_CopyTerminated(latched, Dvar_ValueToString(dvar, dvar->latched), sizeof(latched));
  I_CopyTerminated(reset, Dvar_ValueToString(dvar, dvar->reset), sizeof(reset));
  dvar->type = DVAR_TYPE_STRING;
  dvar->current.string = dvar->latched.string = dvar->reset.string = nullptr;
  // Current receives the latched text as well, so a value that was waiting for a restart is the
  // one carried into the new type.
  AssignString(dvar, SLOT_CURRENT, latched);
  AssignString(dvar, SLOT_LATCHED, latched);
  AssignString(dvar, SLOT_RESET, reset);
}

// Common path of all the Dvar_Define functions. A new name gets a record; a known one is merged
// into its existing record, whose address does not change. While creation is blocked the result is
// null even for a name that already exists.
const Dvar* Define(const char* name, DvarType type, uint32_t flags, DvarValue value, DvarLimits domain) {
  if (!s_creationAllowed) return nullptr;
  Sys_GetThreadContext()->changedDvarFlags |= flags;
  Dvar* dvar = Mutable(Dvar_Find(name));
  if (!dvar) return Dvar_Create(name, type, flags, value, domain);
  Dvar_Reregister(dvar, name, type, flags, value, domain);
  return dvar;
}

DvarLimits FloatLimits(float min, float max) {
  DvarLimits limits{};
  limits.value.min = min;
  limits.value.max = max;
  return limits;
}

// Clamps, then rounds to the nearest byte: 0.5 gives floor(128.001) = 128 and 1.0 gives
// floor(255.501) = 255.
uint8_t ColorByte(float c) {
  c = std::clamp(c, 0.0f, 1.0f);
  return static_cast<uint8_t>(std::floor(c * 255.0f + 0.001f + 0.5f));
}

// Returns 1 when a sorts before b and 0 for equal names, the strict ordering std::sort requires.
int CompareDvarNames(const Dvar* a, const Dvar* b) { return I_CompareNoCase(a->name, b->name) < 0; }

// Sorts the pointer array on demand. Dvar_ForEach calls it under the reader lock, which keeps
// Dvar_Create from adding a record during the sort. One thread claims the work through
// s_sortingFlag and the others wait for it to finish.
void SortIfNeeded() {
  if (Plat_AtomicLoad32(&s_sortedFlag)) return;
  if (Plat_AtomicCompareSwap32(&s_sortingFlag, 0, 1) == 0) {
    // Another thread may have completed the sort between the first test and this claim.
    if (!Plat_AtomicLoad32(&s_sortedFlag)) {
      std::sort(s_sortedDvars, s_sortedDvars + s_dvarCount, CompareDvarNames);
      Plat_AtomicStore32(&s_sortedFlag, 1);
    }
    Plat_AtomicStore32(&s_sortingFlag, 0);
    return;
  }
  while (Plat_AtomicLoad32(&s_sortingFlag)) Plat_Sleep(1);
}
}  // namespace

namespace {
// Adds each lower-cased character times 119 plus its position, so names differing only in ASCII
// case get equal sums. Order counts: "ab" gives 97 * 119 + 98 * 120 = 23303, "ba" gives 23302.
// Different names can still share a sum, so a match has to be confirmed by comparing the names.
uint32_t NameSum(const char* name) {
  if (!name) {
    Com_RaiseError(ERR_DROP, "null name in generateHashValue");
    return 0;
  }
  uint32_t hash = 0;
  for (uint32_t i = 0; name[i]; ++i) {
    uint32_t c = static_cast<uint8_t>(name[i]);
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    hash += c * (119 + i);
  }
  return hash;
}

// The names' sums agree already: almost always an exact match.
inline bool NamesEqualNoCase(const char* a, const char* b) {
  // Letters are folded only where the bytes differ. A shorter name fails at its terminator, which
  // differs from any character of the longer one.
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a);
    unsigned char cb = static_cast<unsigned char>(*b);
    if (ca != cb) {
      if (ca >= 'A' && ca <= 'Z') ca += 'a' - 'A';
      if (cb >= 'A' && cb <= 'Z') cb += 'a' - 'A';
      if (ca != cb) return false;
    }
    if (!ca) return true;
  }
}

// Clearing the heads is enough: Dvar_Create fills a mirror entry completely before linking it.
void ClearLookup() { std::memset(s_lookupHead, 0, sizeof(s_lookupHead)); }
}  // namespace

uint32_t Dvar_HashName(const char* name) { return NameSum(name) & (DVAR_HASH_SIZE - 1); }

void Dvar_Init() {
  // With every bit set, the mask test in Dvar_SetWithSource lets the calling thread change a dvar
  // whatever its flags are.
  Sys_GetThreadContext()->dvarChangeMask = 0xFFFFFFFFu;
  Dvar_AddCommands();
}

const Dvar* Dvar_Find(const char* name) {
  // Computed before the lock is taken, so the error for a null name is not raised inside a read
  // section.
  uint32_t sum = NameSum(name);
  ReaderLock();
  Dvar* found = nullptr;
  // Links hold the index plus one, leaving 0 free to end the chain.
  for (int32_t link = s_lookupHead[sum & (kLookupBuckets - 1)]; link; link = s_lookup[link - 1].next) {
    int32_t i = link - 1;
    if (s_lookup[i].sum == sum && NamesEqualNoCase(name, s_lookup[i].name)) {
      found = &s_dvarPool[i];
      break;
    }
  }
  ReaderUnlock();
  return found;
}

const Dvar* Dvar_FindByName(const char* name) { return Dvar_Find(name); }

// Caches a lookup in one 64-bit word: the generation in the upper half, the slot plus one in the
// lower. Generation 1 and slot 5 give 0x0000000100000006. Keeping both in one word means a reader
// cannot pair one lookup's slot with another's generation. A failed lookup is not cached, so a
// dvar created later is still found.
const Dvar* Dvar_FromHandle(DvarHandle* handle) {
  std::atomic_ref<uint64_t> found(handle->found);
  uint64_t word = found.load(std::memory_order_acquire);
  // Read before the search: if a shutdown comes in between, the stored word carries the old
  // generation and the next call looks again.
  uint32_t generation = s_generation.load(std::memory_order_acquire);
  if (word && static_cast<uint32_t>(word >> 32) == generation) return &s_dvarPool[static_cast<uint32_t>(word) - 1];
  const Dvar* dvar = Dvar_Find(handle->name);
  if (!dvar) return nullptr;
  uint64_t slot = static_cast<uint64_t>(dvar - s_dvarPool) + 1;
  found.store(static_cast<uint64_t>(generation) << 32 | slot, std::memory_order_release);
  return dvar;
}

int32_t Dvar_GetCount() { return s_dvarCount; }

// Accepts ASCII letters, digits and underscores. An empty text passes, a null one does not.
bool Dvar_IsValidName(const char* text) {
  if (!text) return false;
  for (const char* p = text; *p; ++p) {
    char c = *p;
    if (!((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_')) return false;
  }
  return true;
}

// Appends a record without checking for the name, so the caller has to look it up first, as Define
// does. The record is linked into both hash tables under the writer lock.
const Dvar* Dvar_Create(const char* name, DvarType type, uint32_t flags, DvarValue value, DvarLimits domain) {
  uint32_t sum = NameSum(name);
  uint32_t bucket = sum & (DVAR_HASH_SIZE - 1);
  WriterLock();
  if (s_dvarCount >= DVAR_MAX_COUNT) {
    // The lock is given up before the error is raised, since raising it may not return here.
    WriterUnlock();
    Com_RaiseError(ERR_FATAL, "Can't create dvar '%s': %i dvars already exist", name, DVAR_MAX_COUNT);
    return nullptr;
  }
  Dvar* dvar = &s_dvarPool[s_dvarCount];
  s_sortedDvars[s_dvarCount] = dvar;
  ++s_dvarCount;
  Plat_AtomicStore32(&s_sortedFlag, 0);
  std::memset(dvar, 0, sizeof(*dvar));
  dvar->type = type;
  // Only an external name is copied. A name from code is kept by pointer and has to stay valid as
  // long as the record.
  dvar->name = (flags & DVAR_EXTERNAL) ? CopyString(name) : name;
  if (IsStringType(type)) {
    const char* copy = CopyString(value.string ? value.string : "");
    // All three slots start out sharing one copy; AssignString separates them once their texts
    // differ.
    dvar->current.string = dvar->latched.string = dvar->reset.string = copy;
  } else {
    CopyValue(type, &dvar->current, value);
    CopyValue(type, &dvar->latched, value);
    CopyValue(type, &dvar->reset, value);
  }
  dvar->domain = domain;
  dvar->modified = 0;
  dvar->valueCheck = nullptr;
  dvar->flags = flags;
  dvar->hashNext = s_dvarHashTable[bucket];
  s_dvarHashTable[bucket] = dvar;
  int32_t index = static_cast<int32_t>(dvar - s_dvarPool);
  s_lookup[index].sum = sum;
  s_lookup[index].next = s_lookupHead[sum & (kLookupBuckets - 1)];
  s_lookup[index].name = dvar->name;
  s_lookupHead[sum & (kLookupBuckets - 1)] = index + 1;
  WriterUnlock();
  return dvar;
}

// Merges a new registration into an existing record. When code claims a dvar that text created,
// the value goes through text into the code's type and the name changes to the code's pointer.
// Otherwise the flags are mainly added to the old ones, and a dvar that is external on both sides
// may change type.
void Dvar_Reregister(Dvar* dvar, const char* name, DvarType type, uint32_t flags, DvarValue value,
                     DvarLimits domain) {
  uint32_t old = dvar->flags;
  bool reset = false;
  if ((old ^ flags) & DVAR_EXTERNAL) {
    // Text had marked the dvar for archiving, but the code registers it as cheat-protected or not
    // archived. The value set by text is then dropped for the code's default further down.
    if ((old & DVAR_EXTERNAL) && (old & DVAR_ARCHIVE) && ((flags & DVAR_CHEAT) || !(flags & DVAR_ARCHIVE))) {
      if (flags & DVAR_CHEAT)
        Dvar_Print(dvar, CON_CHANNEL_SYSTEM,
                   "Invalid external archiving dvar \"%s\"; this code dvar is cheat-protected.  Resetting dvar.\n",
                   dvar->name);
      else
        Dvar_Print(dvar, CON_CHANNEL_SYSTEM,
                   "Invalid external archiving dvar \"%s\"; this code dvar is not an archiving type.  Resetting dvar.\n",
                   dvar->name);
      reset = true;
    }
    if ((old & DVAR_EXTERNAL) && !(flags & DVAR_EXTERNAL)) {
      // Going through text lets ChangeExternalType parse the old value by the new type, whatever
      // type the external dvar had.
      MakeExternalTextual(dvar);
      // Other threads compare names under the reader lock: the old copy goes under the writer's.
      WriterLock();
      const char* copiedName = dvar->name;
      dvar->flags &= ~DVAR_EXTERNAL;
      dvar->name = name;
      s_lookup[dvar - s_dvarPool].name = name;
      FreeString(copiedName);
      WriterUnlock();
      ChangeExternalType(dvar, type, flags, value, domain);
    }
  }
  // The client script flag has to be the same in both registrations, except when the dvar is being
  // reset and its flags are replaced anyway.
  if (((dvar->flags ^ flags) & DVAR_SCRIPT_CLIENT) && !reset) {
    Com_RaiseError(ERR_FATAL, "Script dvars are not allowed to be re-registered under a different permission set ( %s )\n",
                   dvar->name);
    return;
  }
  if ((dvar->flags & DVAR_EXTERNAL) && dvar->type != type) ChangeExternalType(dvar, type, flags, value, domain);
  if (reset) {
    // Replaces the flags instead of adding to them, so the archive flag set by text does not
    // survive.
    dvar->flags = flags;
    Dvar_SetWithSource(dvar, dvar->reset, DVAR_SOURCE_INTERNAL);
    Dvar_SetLatchedValue(dvar, dvar->reset);
  } else {
    dvar->flags |= flags;
  }
  // Registration is the point where a latched value takes effect; the internal source passes the
  // latch branch that would only store it again.
  if (dvar->flags & DVAR_LATCH) Dvar_SetWithSource(dvar, dvar->latched, DVAR_SOURCE_INTERNAL);
}

const Dvar* Dvar_DefineBool(const char* name, bool value, uint32_t flags, const char* description) {
  DvarValue v{};
  v.enabled = value;
  return Define(name, DVAR_TYPE_BOOL, flags, v, DvarLimits{});
}

const Dvar* Dvar_DefineFloat(const char* name, float value, float min, float max, uint32_t flags,
                             const char* description) {
  DvarValue v{};
  v.value = value;
  return Define(name, DVAR_TYPE_FLOAT, flags, v, FloatLimits(min, max));
}

const Dvar* Dvar_DefineVec2(const char* name, float x, float y, float min, float max, uint32_t flags,
                            const char* description) {
  DvarValue v{};
  v.vector[0] = x;
  v.vector[1] = y;
  return Define(name, DVAR_TYPE_FLOAT_2, flags, v, FloatLimits(min, max));
}

const Dvar* Dvar_DefineVec3(const char* name, float x, float y, float z, float min, float max, uint32_t flags,
                            const char* description) {
  DvarValue v{};
  v.vector[0] = x;
  v.vector[1] = y;
  v.vector[2] = z;
  return Define(name, DVAR_TYPE_FLOAT_3, flags, v, FloatLimits(min, max));
}

const Dvar* Dvar_DefineVec4(const char* name, float x, float y, float z, float w, float min, float max,
                            uint32_t flags, const char* description) {
  DvarValue v{};
  v.vector[0] = x;
  v.vector[1] = y;
  v.vector[2] = z;
  v.vector[3] = w;
  return Define(name, DVAR_TYPE_FLOAT_4, flags, v, FloatLimits(min, max));
}

const Dvar* Dvar_DefineInt(const char* name, int32_t value, int32_t min, int32_t max, uint32_t flags,
                           const char* description) {
  DvarValue v{};
  v.integer = value;
  DvarLimits limits{};
  limits.integer.min = min;
  limits.integer.max = max;
  return Define(name, DVAR_TYPE_INT, flags, v, limits);
}

// The list has to end with a null pointer. Its address is kept in the domain, not its contents, so
// it must live as long as the dvar; a null list counts as zero names.
const Dvar* Dvar_DefineEnum(const char* name, const char* const* list, int32_t value, uint32_t flags,
                            const char* description) {
  DvarValue v{};
  v.integer = value;
  DvarLimits limits{};
  int32_t count = 0;
  if (list)
    while (list[count]) ++count;
  limits.enumeration.stringCount = count;
  limits.enumeration.strings = list;
  return Define(name, DVAR_TYPE_ENUM, flags, v, limits);
}

const Dvar* Dvar_DefineString(const char* name, const char* value, uint32_t flags, const char* description) {
  DvarValue v{};
  v.string = value ? value : "";
  return Define(name, DVAR_TYPE_STRING, flags, v, DvarLimits{});
}

const Dvar* Dvar_DefineColor(const char* name, float r, float g, float b, float a, uint32_t flags,
                             const char* description) {
  DvarValue v{};
  v.color[0] = ColorByte(r);
  v.color[1] = ColorByte(g);
  v.color[2] = ColorByte(b);
  v.color[3] = ColorByte(a);
  return Define(name, DVAR_TYPE_COLOR, flags, v, DvarLimits{});
}

const Dvar* Dvar_DefineVec3Color(const char* name, float x, float y, float z, float max, uint32_t flags,
                                 const char* description) {
  DvarValue v{};
  v.vector[0] = x;
  v.vector[1] = y;
  v.vector[2] = z;
  return Define(name, DVAR_TYPE_FLOAT_3_COLOR, flags, v, FloatLimits(0.0f, max));
}

// The checked path for changing a value. Domain and value check come first and bind every source,
// then the rules for the given source, then the calling thread's right to change these flags. Only
// after that is the value written. The internal source skips the read-only, write-protected, cheat
// and latch rules.
void Dvar_SetWithSource(const Dvar* constDvar, DvarValue value, DvarSetSource source) {
  Dvar* dvar = Mutable(constDvar);
  if (!Dvar_ValueInDomain(static_cast<DvarType>(dvar->type), value, dvar->domain)) {
    if (Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "'%s' is not a valid value for dvar '%s'\n",
                   Dvar_ValueToString(dvar, value), dvar->name))
      Dvar_PrintDomain(static_cast<DvarType>(dvar->type), dvar->domain);
    // An enum outside its domain falls back to the reset value and carries on; for other types the
    // change is refused.
    if (dvar->type != DVAR_TYPE_ENUM) return;
    value = dvar->reset;
  }
  if (dvar->valueCheck && !dvar->valueCheck(dvar, value)) {
    Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "'%s' is not a valid value for dvar '%s'\n\n",
               Dvar_ValueToString(dvar, value), dvar->name);
    return;
  }
  if (source == DVAR_SOURCE_SERVERCMD && !(dvar->flags & (DVAR_CODEINFO | DVAR_SCRIPTINFO))) {
    Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "%s is not allowed to be set from server command source.\n", dvar->name);
    return;
  }
  if (source != DVAR_SOURCE_INTERNAL) {
    if (dvar->flags & DVAR_READONLY) {
      // Setting a protected dvar to the value it already has is refused without a message; the
      // cheat check below works the same way.
      if (!Dvar_ValuesEqual(static_cast<DvarType>(dvar->type), value, dvar->current))
        Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "%s is read only.\n", dvar->name);
      return;
    }
    if (dvar->flags & DVAR_WRITEPROTECTED) {
      if (!Dvar_ValuesEqual(static_cast<DvarType>(dvar->type), value, dvar->current))
        Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "%s is write protected.\n", dvar->name);
      return;
    }
    if (source == DVAR_SOURCE_EXTERNAL && (dvar->flags & DVAR_CHEAT) && !s_cheatPermission) {
      if (!Dvar_ValuesEqual(static_cast<DvarType>(dvar->type), value, dvar->current))
        Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "%s is cheat protected.\n", dvar->name);
      return;
    }
    // Sources other than UI script and internal only store the value as latched. Current and the
    // modified mark stay as they are until the latched value is applied.
    if (source != DVAR_SOURCE_UISCRIPT && (dvar->flags & DVAR_LATCH)) {
      Dvar_SetLatchedValue(dvar, value);
      if (!Dvar_ValuesEqual(static_cast<DvarType>(dvar->type), dvar->latched, dvar->current))
        Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "%s will be changed upon restarting.\n", dvar->name);
      return;
    }
  }
  ThreadContext* context = Sys_GetThreadContext();
  // True when the dvar has a flag outside the thread's mask: flags 5 with mask 1 leave 4. The main
  // thread may still go on after pausing the server thread, unless the dvar is thread-bound.
  if (dvar->flags & ~context->dvarChangeMask) {
    if (Sys_OnMainThread() && !(dvar->flags & DVAR_THREAD_BOUND)) {
      SV_PauseServerThread();
      Com_CheckPendingError();
      if (s_serverChangedFlags) *s_serverChangedFlags |= dvar->flags;
    } else {
      Dvar_Print(dvar, CON_CHANNEL_SYSTEM, "%s cannot be changed.\n", dvar->name);
      return;
    }
  } else {
    // The flags are recorded before the values are compared, so they count as changed even if the
    // value turns out equal.
    context->changedDvarFlags |= dvar->flags;
  }
  if (Dvar_ValuesEqual(static_cast<DvarType>(dvar->type), value, dvar->current)) {
    // Setting the present value cancels a pending latched one and leaves the modified mark alone.
    SetLatched(dvar, dvar->current);
    return;
  }
  SetCurrentAndLatched(dvar, value);
  dvar->modified = 1;
}

void Dvar_SetLatchedValue(const Dvar* dvar, DvarValue value) { SetLatched(Mutable(dvar), value); }

// Passes through the same checks as any other change, so a latched dvar reset from the console
// source keeps its current value for now.
void Dvar_Reset(const Dvar* dvar, DvarSetSource source) { Dvar_SetWithSource(dvar, dvar->reset, source); }

void Dvar_AddFlags(const Dvar* dvar, uint32_t bits) {
  Mutable(dvar)->flags |= bits;
  Sys_GetThreadContext()->changedDvarFlags |= bits;
}

void Dvar_SetModified(const Dvar* dvar) { Mutable(dvar)->modified = 1; }

void Dvar_ClearModified(const Dvar* dvar) { Mutable(dvar)->modified = 0; }

// True while a stored change still waits to be applied.
bool Dvar_HasLatchedValue(const Dvar* dvar) {
  return !Dvar_ValuesEqual(static_cast<DvarType>(dvar->type), dvar->current, dvar->latched);
}

// Prints only for dvars with DVAR_CONFIG and without DVAR_PRIVATE. The result tells
// Dvar_SetWithSource whether to print the domain after its message.
bool Dvar_Print(const Dvar* dvar, int32_t channel, const char* format, ...) {
  if (!dvar || !(dvar->flags & DVAR_CONFIG) || (dvar->flags & DVAR_PRIVATE)) return false;
  char buffer[PRINT_BUFFER_SIZE];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(buffer, sizeof(buffer), format, args);
  va_end(args);
  Sys_ConsoleOutput(buffer);
  return true;
}

// Visits the dvars in name order under the reader lock. The callback may look up dvars but must
// not create one: WriterLock would wait for this very read section to end.
void Dvar_ForEach(DvarForEachCallback callback, void* userData) {
  ReaderLock();
  SortIfNeeded();
  int32_t count = s_dvarCount;
  for (int32_t i = 0; i < count; ++i) callback(s_sortedDvars[i], userData);
  ReaderUnlock();
}

// Goes bucket by bucket, newest record first within each. The same limits apply to the callback,
// since the reader lock is held throughout.
void Dvar_ForEachInHashOrder(DvarForEachCallback callback, void* userData) {
  ReaderLock();
  for (int32_t bucket = 0; bucket < DVAR_HASH_SIZE; ++bucket)
    for (const Dvar* dvar = s_dvarHashTable[bucket]; dvar; dvar = dvar->hashNext) callback(dvar, userData);
  ReaderUnlock();
}

void Dvar_BlockCreation() { s_creationAllowed = false; }
void Dvar_AllowCreation() { s_creationAllowed = true; }
bool Dvar_IsCreationAllowed() { return s_creationAllowed; }
void Dvar_SetCheatPermission(bool on) { s_cheatPermission = on; }
bool Dvar_GetCheatPermission() { return s_cheatPermission; }
// Only the address is kept, so the word has to outlive its use here; null turns the recording off.
void Dvar_SetServerChangedFlagsWord(uint32_t* word) { s_serverChangedFlags = word; }

// Gives back the lock sections the calling thread still holds, using its own counts, and does
// nothing if it holds none. The saved priority is again copied before the writer count drops.
void Dvar_ForceUnlock() {
  for (; t_readsHeld > 0; --t_readsHeld) Plat_AtomicDecrement32(&s_readers);
  if (t_writesHeld > 0) {
    ThreadPrioritySave saved = s_writerPriority;
    for (; t_writesHeld > 0; --t_writesHeld) Plat_AtomicDecrement32(&s_writers);
    Sys_RestoreThreadPriority(&saved);
  }
}

// Frees the texts and empties the tables. Record pointers obtained earlier then refer to slots
// that later dvars will reuse, whereas handles notice the new generation. The creation switch, the
// cheat permission and the server's flags word keep their values.
void Dvar_Shutdown() {
  WriterLock();
  for (int32_t i = 0; i < s_dvarCount; ++i) {
    Dvar* dvar = &s_dvarPool[i];
    if (IsStringType(dvar->type)) ReleaseStrings(dvar);
    if (dvar->flags & DVAR_EXTERNAL) FreeString(dvar->name);
    dvar->name = nullptr;
  }
  Sys_GetThreadContext()->changedDvarFlags = 0;
  s_dvarCount = 0;
  s_generation.fetch_add(1, std::memory_order_acq_rel);
  Plat_AtomicStore32(&s_sortedFlag, 0);
  std::memset(s_dvarHashTable, 0, sizeof(s_dvarHashTable));
  ClearLookup();
  WriterUnlock();
}
