#pragma once
// Script strings: reference-counted, immutable, interned texts shared by scripts, assets and
// settings. Equal texts always give the same id, so names compare as integers. A string's
// text lives in a memory-tree block after a 4-byte header (16-bit reference count, user mask,
// length byte); up to eight users (mask bits) hold at most one reference each, so a whole
// user's references can be dropped in one sweep.
#include <cstdint>

struct HunkUser;

using ScrStringId = uint32_t;     // first node of the string's block; 0 = none
using ScrCanonicalId = uint32_t;  // 16-bit name number of compiled script code

constexpr int32_t SCR_STRING_TABLE_SIZE = 65536;         // entry 0 is the free-list sentinel
constexpr int32_t SCR_MAX_LOWERCASE_LENGTH = 8192;       // lowercased interns, zero included
constexpr int32_t SCR_MAX_FILE_NAME = 1024;
constexpr ScrCanonicalId SCR_FIRST_RUNTIME_CANONICAL = 38306;
constexpr int32_t SCR_CANONICAL_SLOTS = 4096;
constexpr int32_t SCR_CANONICAL_TEXT_SIZE = 49152;
constexpr int32_t SCR_CANONICAL_BLOCK_SIZE = SCR_CANONICAL_SLOTS * 4 + SCR_CANONICAL_TEXT_SIZE;

// Memory categories of the blocks (what a block is for; placement ignores them).
enum ScrMemoryCategory : int32_t {
  SCR_MEM_VECTOR = 2,
  SCR_MEM_TEXT = 7,
  SCR_MEM_FILE_NAME = 8,
  SCR_MEM_NUMBER_TEXT = 16,
  SCR_MEM_ENGINE_COPY = 22,
};

// User bits.
constexpr uint32_t SCR_STRING_USER_SCRIPTS = 1;  // loaded script code and long-lived game tables
constexpr uint32_t SCR_STRING_USER_LOADING = 2;  // needed only while scripts and anim trees link

void ScrStr_InitTable();
void ScrStr_MarkNotReady();
bool ScrStr_IsTableReady();

ScrStringId ScrStr_Intern(const char* text, uint32_t userMask, int32_t length, int32_t category);
ScrStringId ScrStr_InternLowercase(const char* text, uint32_t userMask, int32_t length, int32_t category);
ScrStringId ScrStr_FromText(const char* text, uint32_t userMask);
ScrStringId ScrStr_FromTextUser1(const char* text);
ScrStringId ScrStr_FromTextWithCategory(const char* text, uint32_t userMask, int32_t category);
ScrStringId ScrStr_FromTextLowercase(const char* text, uint32_t userMask, int32_t category);
ScrStringId ScrStr_FromFileName(const char* name);
ScrStringId ScrStr_FromInt(int32_t value);
ScrStringId ScrStr_FromFloat(float value);
ScrStringId ScrStr_FromVector(float x, float y, float z);

// Lookups add no reference.
ScrStringId ScrStr_FindText(const char* text);
ScrStringId ScrStr_FindTextWithLength(const char* text, int32_t length);
ScrStringId ScrStr_FindLowercase(const char* text);

const char* ScrStr_ToText(ScrStringId id);        // null for 0
const char* ScrStr_ToTextOrNull(ScrStringId id);  // "(NULL)" for 0
// For a pointer obtained from ScrStr_ToText.
ScrStringId ScrStr_IdFromText(const char* text);
int32_t ScrStr_Length(ScrStringId id);  // without the terminating zero
uint32_t ScrStr_GetRefCount(ScrStringId id);
uint32_t ScrStr_GetUserMask(ScrStringId id);

void ScrStr_AddRef(ScrStringId id);
void ScrStr_Release(ScrStringId id);
void ScrStr_ReleaseWithLength(ScrStringId id, int32_t length);
void ScrStr_FreeUnreferenced(ScrStringId id);
// Stores id into *field, holding a reference on the new id and dropping the old one.
void ScrStr_SetField(ScrStringId* field, ScrStringId id);

void ScrStr_ReleaseUser(uint32_t userMask);
// Every string held by a user of fromMask is held by the toBits users instead.
void ScrStr_TransferUser(uint32_t fromMask, uint32_t toBits);

// The canonical-name table: 64 KB taken from the given hunk user when scripts begin to load.
void Scr_AllocCanonicalBuffer(HunkUser* user);
void Scr_ForgetCanonicalBuffer();
ScrCanonicalId ScrStr_Canonical(const char* name);

// Older names kept by the engine's callers.
// Adds the users' hold (one reference when none of them held the string yet).
void ScrStr_AddUser(ScrStringId id, uint32_t userMask);
// The same hold, taken only when id is the id of a live string: false, and nothing changed, for
// any other number (ids read back from damaged data can be anything).
bool ScrStr_AddUserIfLive(ScrStringId id, uint32_t userMask);
// Drops one reference; the last one frees the string.
void ScrStr_ReleaseReference(ScrStringId id);
// True when text is the text of a live script string (its ScrStr_ToText pointer).
bool ScrStr_IsStringText(const char* text);
// The id of a script string's text pointer, or 0 for any other pointer.
ScrStringId ScrStr_IdOfText(const char* text);
