// The script string table: texts in memory-tree blocks, found through one chained hash table
// guarded by critical section 15; reference counts change atomically outside the lock.
#include "script/scr_string.h"

#include <atomic>
#include <bit>
#include <cctype>
#include <cstdio>
#include <cstring>

#include "core/error.h"
#include "core/threads.h"
#include "script/scr_memory_tree.h"
#include "script/scr_save_strings.h"

namespace {

constexpr uint32_t LINK_NEXT_MASK = 0x3FFFF;
constexpr uint32_t LINK_MEMBER = 1u << 18;  // holds a string of another bucket's chain
constexpr uint32_t LINK_HEAD = 1u << 19;    // head of its own bucket's chain
constexpr uint32_t LINK_STATUS = LINK_MEMBER | LINK_HEAD;
constexpr uint32_t BUCKET_COUNT = SCR_STRING_TABLE_SIZE - 1;

struct StringEntry {
  uint32_t link;   // next entry and status
  uint32_t value;  // the string held, or the previous free entry
};
static_assert(sizeof(StringEntry) == 8, "string hash entries are 8 bytes");

StringEntry s_table[SCR_STRING_TABLE_SIZE];
bool s_moved;          // a release moved another string into the released one's entry
bool s_tableBuilt;     // the free list has been laid out
bool s_tableReady;

struct TableLock {
  TableLock() { Sys_EnterCritSect(CRITSECT_SCRIPT_STRINGS); }
  ~TableLock() { Sys_LeaveCritSect(CRITSECT_SCRIPT_STRINGS); }
  TableLock(const TableLock&) = delete;
  TableLock& operator=(const TableLock&) = delete;
};

uint32_t Next(uint32_t e) { return s_table[e].link & LINK_NEXT_MASK; }
uint32_t Status(uint32_t e) { return s_table[e].link & LINK_STATUS; }
void SetNext(uint32_t e, uint32_t next) { s_table[e].link = (s_table[e].link & ~LINK_NEXT_MASK) | next; }

uint32_t* HeaderWord(ScrStringId id) { return reinterpret_cast<uint32_t*>(MT_NodeBase + static_cast<size_t>(id) * MT_NODE_SIZE); }
std::atomic_ref<uint32_t> Header(ScrStringId id) { return std::atomic_ref<uint32_t>(*HeaderWord(id)); }
const char* Text(ScrStringId id) { return reinterpret_cast<const char*>(MT_NodeBase + static_cast<size_t>(id) * MT_NODE_SIZE + 4); }

void LayOutFreeList() {
  s_table[0].link = 1;
  s_table[0].value = SCR_STRING_TABLE_SIZE - 1;
  for (uint32_t e = 1; e < SCR_STRING_TABLE_SIZE; ++e) {
    s_table[e].link = (e + 1) % SCR_STRING_TABLE_SIZE;
    s_table[e].value = e - 1;
  }
  s_moved = false;
  s_tableBuilt = true;
}

// Engine code interns strings before start-up resets the table (and tests never run
// start-up): the table lays itself out on first use. Called under the lock.
void EnsureTable() {
  if (!s_tableBuilt) LayOutFreeList();
}

void UnlinkFree(uint32_t e) {
  uint32_t prev = s_table[e].value;
  uint32_t next = Next(e);
  SetNext(prev, next);
  s_table[next].value = prev;
}

void PushFree(uint32_t e) {
  uint32_t first = Next(0);
  s_table[e].link = first;
  s_table[e].value = 0;
  s_table[first].value = e;
  SetNext(0, e);
}

uint32_t TakeFree() {
  uint32_t f = Next(0);
  if (f == 0) MT_ExhaustionError("exceeded maximum number of script strings (see console log for more info)");
  UnlinkFree(f);
  return f;
}

uint32_t HashText(const char* text, int32_t length) {
  if (length >= 256) return static_cast<uint32_t>(length) >> 2;  // long texts by length alone
  uint32_t h = 0;
  for (int32_t i = 0; i < length; ++i) h = h * 31 + static_cast<uint32_t>(static_cast<int32_t>(static_cast<signed char>(text[i])));
  return h;
}

uint32_t BucketHead(const char* text, int32_t length) { return HashText(text, length) % BUCKET_COUNT + 1; }

bool Matches(ScrStringId id, const char* text, int32_t length) {
  if ((Header(id).load(std::memory_order_relaxed) >> 24) != static_cast<uint32_t>(length & 0xFF)) return false;
  // A candidate with the same length byte is at least as long as a text below 256 bytes;
  // a longer text goes byte by byte, so a short candidate is not read past its zero.
  const char* candidate = Text(id);
  if (length < 256) return std::memcmp(candidate, text, static_cast<size_t>(length)) == 0;
  for (int32_t i = 0; i < length; ++i)
    if (candidate[i] != text[i]) return false;
  return true;
}

// Steps 1-3 of an intern: the id of the text (moved to its chain's head) or 0.
ScrStringId FindLocked(const char* text, int32_t length, uint32_t head) {
  if (Status(head) != LINK_HEAD) return 0;
  if (Matches(s_table[head].value, text, length)) return s_table[head].value;
  for (uint32_t p = head, e = Next(head); e != head; p = e, e = Next(e)) {
    if (!Matches(s_table[e].value, text, length)) continue;
    SetNext(p, Next(e));
    SetNext(e, Next(head));
    SetNext(head, e);
    uint32_t found = s_table[e].value;
    s_table[e].value = s_table[head].value;
    s_table[head].value = found;
    return found;
  }
  return 0;
}

[[noreturn]] void CountOverflow(ScrStringId id) {
  Sys_Error("script string reference count overflow on \"%.64s\"", Text(id));
}

void AddOneReference(ScrStringId id) {
  uint32_t old = Header(id).fetch_add(1, std::memory_order_relaxed);
  if ((old & 0xFFFF) == 0xFFFF) CountOverflow(id);
}

void AddUserHold(ScrStringId id, uint32_t userMask) {
  if (!userMask) {
    AddOneReference(id);
    return;
  }
  uint32_t old = Header(id).fetch_or((userMask & 0xFF) << 16, std::memory_order_relaxed);
  if (!((old >> 16) & userMask)) AddOneReference(id);
}

// Whether id is the id of a live string, for numbers from outside: its text ends inside the tree
// and looking that text up finds this very id (other script blocks live in the tree as well).
bool IsLiveLocked(ScrStringId id) {
  if (!id || id >= static_cast<uint32_t>(MT_NODE_COUNT) || MT_IsNodeFree(id)) return false;
  EnsureTable();
  const char* text = Text(id);
  // The length as ScrStr_Length finds it (from the header's length byte), kept inside the tree.
  const size_t room = static_cast<size_t>(MT_NODE_COUNT - static_cast<int32_t>(id)) * MT_NODE_SIZE - 4;
  size_t length = ((Header(id).load(std::memory_order_relaxed) >> 24) + 255) & 255;
  while (length < room && text[length]) length += 256;
  if (length >= room) return false;
  const auto n = static_cast<int32_t>(length + 1);  // texts are interned with their zero
  return FindLocked(text, n, BucketHead(text, n)) == id;
}

ScrStringId CreateLocked(const char* text, int32_t length, uint32_t userMask, int32_t category, uint32_t head) {
  // Both the entry and the block are found before the table changes, so a failure (a drop
  // error during an archive load) leaves the table whole.
  if (Status(head) != 0 && Next(0) == 0)
    MT_ExhaustionError("exceeded maximum number of script strings (see console log for more info)");
  const uint32_t id = MT_AllocIndex(length + 4, category);
  if (Status(head) == LINK_HEAD) {
    uint32_t f = TakeFree();
    s_table[f].link = Next(head) | LINK_MEMBER;
    s_table[f].value = s_table[head].value;
    SetNext(head, f);
    s_table[head].value = id;
  } else {
    if (Status(head) == LINK_MEMBER) {
      // The entry holds a string of another chain: that string moves to a free entry.
      uint32_t q = Next(head);
      while (Next(q) != head) q = Next(q);
      uint32_t f = TakeFree();
      s_table[f] = s_table[head];
      SetNext(q, f);
    } else {
      UnlinkFree(head);
    }
    s_table[head].link = head | LINK_HEAD;
    s_table[head].value = id;
  }
  std::memcpy(MT_NodeBase + static_cast<size_t>(id) * MT_NODE_SIZE + 4, text, static_cast<size_t>(length));
  Header(id).store(1u | ((userMask & 0xFF) << 16) | (static_cast<uint32_t>(length & 0xFF) << 24), std::memory_order_release);
  return id;
}

// Returns the block and the entry of a string whose count reached 0. head is its chain,
// found while the releasing thread still held its reference and the text was its own.
void FreeString(ScrStringId id, uint32_t head) {
  TableLock lock;
  // Another thread may have interned the text again since the count reached 0, or freed it
  // (and its block may serve something else now): the chain alone tells whether it is
  // still here, without touching the block.
  if (Status(head) != LINK_HEAD) return;
  uint32_t prev = 0, e = head;
  while (s_table[e].value != id) {
    prev = e;
    e = Next(e);
    if (e == head) return;
  }
  if (Header(id).load(std::memory_order_acquire) & 0xFFFF) return;
  MT_FreeIndex(id, ScrStr_Length(id) + 1 + 4);
  if (e == head) {
    uint32_t second = Next(head);
    if (second != head) {
      s_table[head].value = s_table[second].value;
      SetNext(head, Next(second));
      s_moved = true;
      PushFree(second);
    } else {
      PushFree(head);
    }
    return;
  }
  SetNext(prev, Next(e));
  PushFree(e);
}

// Drops one reference. The count only reaches 0 through a swap from 1 made after the
// string's chain was found, so the last holder never reads a block it no longer owns.
void ReleaseOne(ScrStringId id, int32_t knownLength) {
  std::atomic_ref<uint32_t> header = Header(id);
  uint32_t h = header.load(std::memory_order_relaxed);
  uint32_t head = 0;
  for (;;) {
    uint32_t count = h & 0xFFFF;
    if (count == 0) Sys_Error("script string released more often than referenced: \"%.64s\"", Text(id));
    if (count == 1 && !head) head = BucketHead(Text(id), knownLength > 0 ? knownLength : ScrStr_Length(id) + 1);
    if (header.compare_exchange_weak(h, h - 1, std::memory_order_acq_rel, std::memory_order_relaxed)) break;
  }
  if ((h & 0xFFFF) == 1) FreeString(id, head);
}

}  // namespace

void ScrStr_InitTable() {
  // The archive's string index points into the table being reset.
  Scr_ForgetSaveStrings();
  MT_Init();
  TableLock lock;
  LayOutFreeList();
  s_tableReady = true;
}

void ScrStr_MarkNotReady() { s_tableReady = false; }
bool ScrStr_IsTableReady() { return s_tableReady; }

ScrStringId ScrStr_Intern(const char* text, uint32_t userMask, int32_t length, int32_t category) {
  uint32_t head = BucketHead(text, length);
  TableLock lock;
  EnsureTable();
  ScrStringId id = FindLocked(text, length, head);
  if (id) {
    AddUserHold(id, userMask);
    return id;
  }
  return CreateLocked(text, length, userMask, category, head);
}

ScrStringId ScrStr_InternLowercase(const char* text, uint32_t userMask, int32_t length, int32_t category) {
  if (length > SCR_MAX_LOWERCASE_LENGTH) {
    Com_RaiseError(ERR_DROP, "max string length exceeded: \"%s\"", text);
    return 0;
  }
  char lower[SCR_MAX_LOWERCASE_LENGTH];
  for (int32_t i = 0; i < length; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  return ScrStr_Intern(lower, userMask, length, category);
}

ScrStringId ScrStr_FromText(const char* text, uint32_t userMask) {
  return ScrStr_Intern(text, userMask, static_cast<int32_t>(std::strlen(text) + 1), SCR_MEM_TEXT);
}

ScrStringId ScrStr_FromTextUser1(const char* text) { return ScrStr_FromText(text, SCR_STRING_USER_SCRIPTS); }

ScrStringId ScrStr_FromTextWithCategory(const char* text, uint32_t userMask, int32_t category) {
  return ScrStr_Intern(text, userMask, static_cast<int32_t>(std::strlen(text) + 1), category);
}

ScrStringId ScrStr_FromTextLowercase(const char* text, uint32_t userMask, int32_t category) {
  return ScrStr_InternLowercase(text, userMask, static_cast<int32_t>(std::strlen(text) + 1), category);
}

ScrStringId ScrStr_FromFileName(const char* name) {
  char normal[SCR_MAX_FILE_NAME];
  int32_t length = 0;
  bool afterSeparator = true;
  for (const char* c = name; *c; ++c) {
    unsigned char b = static_cast<unsigned char>(*c);
    if (b == '/' || b == '\\') {
      if (afterSeparator) continue;
      afterSeparator = true;
      b = '/';
    } else {
      if (b < 32) continue;
      afterSeparator = false;
      b = static_cast<unsigned char>(std::tolower(b));
    }
    if (length + 1 >= SCR_MAX_FILE_NAME) {
      Com_RaiseError(ERR_DROP, ERR_LITERAL "Filename '%s' exceeds maximum length of %d", name, SCR_MAX_FILE_NAME);
      return 0;
    }
    normal[length++] = static_cast<char>(b);
  }
  normal[length] = 0;
  return ScrStr_Intern(normal, 0, length + 1, SCR_MEM_FILE_NAME);
}

ScrStringId ScrStr_FromInt(int32_t value) {
  char text[16];
  std::snprintf(text, sizeof(text), "%i", value);
  return ScrStr_FromTextWithCategory(text, 0, SCR_MEM_NUMBER_TEXT);
}

ScrStringId ScrStr_FromFloat(float value) {
  char text[64];
  std::snprintf(text, sizeof(text), "%g", static_cast<double>(value));
  return ScrStr_FromTextWithCategory(text, 0, SCR_MEM_NUMBER_TEXT);
}

ScrStringId ScrStr_FromVector(float x, float y, float z) {
  char text[160];
  std::snprintf(text, sizeof(text), "(%g, %g, %g)", static_cast<double>(x), static_cast<double>(y), static_cast<double>(z));
  return ScrStr_FromTextWithCategory(text, 0, SCR_MEM_NUMBER_TEXT);
}

ScrStringId ScrStr_FindText(const char* text) {
  return ScrStr_FindTextWithLength(text, static_cast<int32_t>(std::strlen(text) + 1));
}

ScrStringId ScrStr_FindTextWithLength(const char* text, int32_t length) {
  uint32_t head = BucketHead(text, length);
  TableLock lock;
  EnsureTable();
  return FindLocked(text, length, head);
}

ScrStringId ScrStr_FindLowercase(const char* text) {
  size_t length = std::strlen(text) + 1;
  if (length > static_cast<size_t>(SCR_MAX_LOWERCASE_LENGTH)) return 0;
  char lower[SCR_MAX_LOWERCASE_LENGTH];
  for (size_t i = 0; i < length; ++i) lower[i] = static_cast<char>(std::tolower(static_cast<unsigned char>(text[i])));
  return ScrStr_FindTextWithLength(lower, static_cast<int32_t>(length));
}

const char* ScrStr_ToText(ScrStringId id) { return id ? Text(id) : nullptr; }
const char* ScrStr_ToTextOrNull(ScrStringId id) { return id ? Text(id) : "(NULL)"; }

ScrStringId ScrStr_IdFromText(const char* text) {
  return static_cast<ScrStringId>((reinterpret_cast<const uint8_t*>(text) - MT_NodeBase - 4) / MT_NODE_SIZE);
}

int32_t ScrStr_Length(ScrStringId id) {
  const char* text = Text(id);
  int32_t i = static_cast<int32_t>(((Header(id).load(std::memory_order_relaxed) >> 24) + 255) & 255);
  while (text[i]) i += 256;
  return i;
}

uint32_t ScrStr_GetRefCount(ScrStringId id) { return Header(id).load(std::memory_order_relaxed) & 0xFFFF; }
uint32_t ScrStr_GetUserMask(ScrStringId id) { return (Header(id).load(std::memory_order_relaxed) >> 16) & 0xFF; }

void ScrStr_AddRef(ScrStringId id) { AddOneReference(id); }

void ScrStr_Release(ScrStringId id) { ReleaseOne(id, 0); }

void ScrStr_ReleaseWithLength(ScrStringId id, int32_t length) { ReleaseOne(id, length); }

void ScrStr_FreeUnreferenced(ScrStringId id) { FreeString(id, BucketHead(Text(id), ScrStr_Length(id) + 1)); }

void ScrStr_SetField(ScrStringId* field, ScrStringId id) {
  if (id) ScrStr_AddRef(id);
  if (*field) ScrStr_Release(*field);
  *field = id;
}

void ScrStr_ReleaseUser(uint32_t userMask) {
  TableLock lock;
  EnsureTable();
  const uint32_t bits = (userMask & 0xFF) << 16;
  for (uint32_t e = 1; e < SCR_STRING_TABLE_SIZE; ++e) {
    while (Status(e)) {
      ScrStringId id = s_table[e].value;
      if (!(Header(id).load(std::memory_order_relaxed) & bits)) break;
      Header(id).fetch_and(~bits, std::memory_order_relaxed);
      s_moved = false;
      ScrStr_Release(id);
      if (!s_moved) break;  // else the entry now holds another string: look at it too
    }
  }
}

void ScrStr_TransferUser(uint32_t fromMask, uint32_t toBits) {
  TableLock lock;
  EnsureTable();
  const uint32_t from = fromMask & 0xFF, to = toBits & 0xFF;
  for (uint32_t e = 1; e < SCR_STRING_TABLE_SIZE; ++e) {
    if (!Status(e)) continue;
    ScrStringId id = s_table[e].value;
    uint32_t users = (Header(id).load(std::memory_order_relaxed) >> 16) & 0xFF;
    if (!(users & from)) continue;
    uint32_t moved = (users & ~from) | to;
    Header(id).fetch_and(~(from << 16), std::memory_order_relaxed);
    Header(id).fetch_or(to << 16, std::memory_order_relaxed);
    // Each user holds one reference: a string the new users already held gives up the
    // reference that the old users' hold had, so no count is left without a holder.
    int32_t before = std::popcount(users & (from | to));
    int32_t after = std::popcount(moved & (from | to));
    for (; after > before; --after) AddOneReference(id);
    for (; before > after; --before) ScrStr_Release(id);  // never the last: a user still holds it
  }
}

void ScrStr_AddUser(ScrStringId id, uint32_t userMask) {
  if (!id) return;
  TableLock lock;
  AddUserHold(id, userMask);
}

bool ScrStr_AddUserIfLive(ScrStringId id, uint32_t userMask) {
  TableLock lock;
  if (!IsLiveLocked(id)) return false;
  AddUserHold(id, userMask);
  return true;
}

void ScrStr_ReleaseReference(ScrStringId id) {
  if (id) ScrStr_Release(id);
}

ScrStringId ScrStr_IdOfText(const char* text) {
  if (!text || !MT_OwnsPointer(text)) return 0;
  uintptr_t offset = static_cast<uintptr_t>(reinterpret_cast<const uint8_t*>(text) - MT_NodeBase);
  if (offset < 4 || (offset - 4) % MT_NODE_SIZE) return 0;
  ScrStringId id = ScrStr_IdFromText(text);
  TableLock lock;
  return IsLiveLocked(id) ? id : 0;
}

bool ScrStr_IsStringText(const char* text) { return ScrStr_IdOfText(text) != 0; }
