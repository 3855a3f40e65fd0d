#include "database/asset_hash.h"

#include <cstring>
#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "core/error.h"
#include "core/strings.h"
#include "database/asset_lock.h"
#include "database/asset_pools.h"
#include "database/zone_table.h"

XAssetEntry g_assetEntryPool[XASSET_ENTRY_POOL_SIZE];
uint32_t g_assetHashTable[XASSET_ENTRY_POOL_SIZE];
XAssetEntryKey g_assetEntryKeys[XASSET_ENTRY_POOL_SIZE];

namespace {
uint32_t s_freeEntryHead;
}  // namespace


namespace {

// Per byte: the value the hash adds (bytes taken as signed, 'A'..'Z' folded to lower case, a
// backslash counted as a slash) and the byte's lower-case form for name comparison.
struct NameTables {
  int32_t hashValue[256];
  uint8_t lower[256];
};

constexpr NameTables MakeNameTables() {
  NameTables t{};
  for (int32_t i = 0; i < 256; ++i) {
    int32_t c = i < 128 ? i : i - 256;
    if (c >= 'A' && c <= 'Z') c += 'a' - 'A';
    if (c == '\\') c = '/';
    t.hashValue[i] = c;
    t.lower[i] = static_cast<uint8_t>(i >= 'A' && i <= 'Z' ? i + ('a' - 'A') : i);
  }
  return t;
}

constexpr NameTables s_nameTables = MakeNameTables();

// Equal ignoring ASCII case (as I_CompareNoCase == 0). Names are nearly always asked for
// with the case they are stored with, so the library's exact compare settles most lookups.
inline bool NamesMatch(const char* stored, const char* name) {
  if (std::strcmp(stored, name) == 0) return true;
  for (;; ++stored, ++name) {
    uint8_t a = static_cast<uint8_t>(*stored);
    uint8_t b = static_cast<uint8_t>(*name);
    if (a != b && s_nameTables.lower[a] != s_nameTables.lower[b]) return false;
    if (!a) return true;
  }
}

// h = h * 31 + c over the name's bytes, eight bytes per step in two independent halves so that
// the multiplications of one step do not wait on each other, then four, then the rest at once.
inline uint32_t HashBytesByTable(uint32_t h, const uint8_t* p, size_t length) {
  const int32_t* v = s_nameTables.hashValue;
  auto four = [v](const uint8_t* q) {
    return static_cast<uint32_t>(v[q[0]]) * 29791u + static_cast<uint32_t>(v[q[1]]) * 961u +
           static_cast<uint32_t>(v[q[2]]) * 31u + static_cast<uint32_t>(v[q[3]]);
  };
  size_t i = 0;
  for (; i + 8 <= length; i += 8) h = h * (923521u * 923521u) + four(p + i) * 923521u + four(p + i + 4);
  if (i + 4 <= length) {
    h = h * 923521u + four(p + i);
    i += 4;
  }
  switch (length - i) {
    case 3:
      return h * 29791u + static_cast<uint32_t>(v[p[i]]) * 961u + static_cast<uint32_t>(v[p[i + 1]]) * 31u +
             static_cast<uint32_t>(v[p[i + 2]]);
    case 2:
      return h * 961u + static_cast<uint32_t>(v[p[i]]) * 31u + static_cast<uint32_t>(v[p[i + 1]]);
    case 1:
      return h * 31u + static_cast<uint32_t>(v[p[i]]);
    default:
      return h;
  }
}

#if defined(__SSE2__)
constexpr uint32_t PowerOf31(int32_t n) {
  uint32_t p = 1;
  while (n-- > 0) p *= 31u;
  return p;
}

constexpr uint32_t kPowersOf31[17] = {PowerOf31(0),  PowerOf31(1),  PowerOf31(2),  PowerOf31(3),  PowerOf31(4),
                                      PowerOf31(5),  PowerOf31(6),  PowerOf31(7),  PowerOf31(8),  PowerOf31(9),
                                      PowerOf31(10), PowerOf31(11), PowerOf31(12), PowerOf31(13), PowerOf31(14),
                                      PowerOf31(15), PowerOf31(16)};

// Loaded at offset r: keeps the last r of 16 bytes.
alignas(16) constexpr uint8_t kKeepLast[32] = {0,    0,    0,    0,    0,    0,    0,    0,    0,    0,    0,
                                               0,    0,    0,    0,    0,    0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF,
                                               0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};

// The sum of value i times 31 to the power 15 - i over 16 bytes: folded as the table folds
// them (signed, 'A'..'Z' lowered, backslash as slash), then combined by pairs, fours and all.
inline uint32_t HashSixteen(__m128i x) {
  __m128i upper = _mm_and_si128(_mm_cmpgt_epi8(x, _mm_set1_epi8('A' - 1)), _mm_cmplt_epi8(x, _mm_set1_epi8('Z' + 1)));
  x = _mm_add_epi8(x, _mm_and_si128(upper, _mm_set1_epi8('a' - 'A')));
  x = _mm_sub_epi8(x, _mm_and_si128(_mm_cmpeq_epi8(x, _mm_set1_epi8('\\')), _mm_set1_epi8('\\' - '/')));
  __m128i sign = _mm_cmpgt_epi8(_mm_setzero_si128(), x);
  __m128i byPairs = _mm_set1_epi32((1 << 16) | 31);
  __m128i pairsLow = _mm_madd_epi16(_mm_unpacklo_epi8(x, sign), byPairs);
  __m128i pairsHigh = _mm_madd_epi16(_mm_unpackhi_epi8(x, sign), byPairs);
  __m128i fours = _mm_madd_epi16(_mm_packs_epi32(pairsLow, pairsHigh), _mm_set1_epi32((1 << 16) | 961));
  uint32_t f0 = static_cast<uint32_t>(_mm_cvtsi128_si32(fours));
  uint32_t f1 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(fours, 1)));
  uint32_t f2 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(fours, 2)));
  uint32_t f3 = static_cast<uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(fours, 3)));
  return f0 * kPowersOf31[12] + f1 * kPowersOf31[8] + f2 * kPowersOf31[4] + f3;
}
#endif

// Sixteen bytes per step; the last bytes are taken with the sixteen ending at the name's end,
// the ones already hashed masked to zero (which adds nothing). Short names take the table.
inline uint32_t HashBytes(uint32_t h, const uint8_t* p, size_t length) {
#if defined(__SSE2__)
  if (length < 16) return HashBytesByTable(h, p, length);
  size_t i = 0;
  for (; i + 16 <= length; i += 16) {
    h = h * kPowersOf31[16] + HashSixteen(_mm_loadu_si128(reinterpret_cast<const __m128i*>(p + i)));
  }
  size_t rest = length - i;
  if (rest) {
    __m128i last = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p + length - 16));
    last = _mm_and_si128(last, _mm_loadu_si128(reinterpret_cast<const __m128i*>(kKeepLast + rest)));
    h = h * kPowersOf31[rest] + HashSixteen(last);
  }
  return h;
#else
  return HashBytesByTable(h, p, length);
#endif
}

// A key's copy of the name against a name of the same length.
inline bool KeyTextMatches(const char* text, const char* name, size_t length) {
  if (std::memcmp(text, name, length) == 0) return true;
  for (size_t i = 0; i < length; ++i) {
    uint8_t a = static_cast<uint8_t>(text[i]);
    uint8_t b = static_cast<uint8_t>(name[i]);
    if (a != b && s_nameTables.lower[a] != s_nameTables.lower[b]) return false;
  }
  return true;
}

inline const char* EntryName(const XAssetEntry* entry) {
  const char* name;
  std::memcpy(&name, static_cast<const char*>(entry->header.data) + DB_XAssetNameOffsets[entry->type], sizeof(name));
  return name;
}

}  // namespace

uint32_t DB_HashAssetName(XAssetType type, const char* name) {
  return HashBytes(type, reinterpret_cast<const uint8_t*>(name), std::strlen(name));
}

void DB_RefreshEntryKey(const XAssetEntry* entry) {
  XAssetEntryKey& key = g_assetEntryKeys[DB_EntryIndex(entry)];
  const char* name = EntryName(entry);
  if (!name) {
    key.hash = 0;
    key.type = XASSET_KEY_NO_TYPE;
    key.length = XASSET_KEY_LONG_NAME;
    return;
  }
  size_t length = std::strlen(name);
  key.hash = HashBytes(entry->type, reinterpret_cast<const uint8_t*>(name), length);
  key.type = static_cast<uint8_t>(entry->type);
  if (length < sizeof(key.text)) {
    key.length = static_cast<uint8_t>(length);
    std::memcpy(key.text, name, length + 1);
  } else {
    key.length = XASSET_KEY_LONG_NAME;
    key.text[0] = '\0';
  }
}

void DB_InitEntryPool() {
  std::memset(g_assetHashTable, 0, sizeof(g_assetHashTable));
  std::memset(g_assetEntryPool, 0, sizeof(g_assetEntryPool));
  std::memset(g_assetEntryKeys, 0, sizeof(g_assetEntryKeys));
  for (uint32_t i = 1; i + 1 < static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE); ++i) g_assetEntryPool[i].nextFree = i + 1;
  g_assetEntryPool[XASSET_ENTRY_POOL_SIZE - 1].nextFree = 0;
  s_freeEntryHead = 1;
}

int32_t DB_GetFreeEntryCount() {
  int32_t count = 0;
  for (uint32_t i = s_freeEntryHead; i; i = g_assetEntryPool[i].nextFree) ++count;
  return count;
}

const char* DB_GetEntryName(const XAssetEntry* entry) {
  return DB_GetXAssetHeaderName(static_cast<XAssetType>(entry->type), entry->header);
}

XAssetLookupName DB_PrepareLookupName(XAssetType type, const char* name) {
  size_t length = std::strlen(name);
  uint32_t hash = HashBytes(type, reinterpret_cast<const uint8_t*>(name), length);
  return XAssetLookupName{name, hash, static_cast<uint32_t>(length)};
}

XAssetEntry* DB_FindXAssetEntry(XAssetType type, const char* name) {
  return DB_FindPreparedXAssetEntry(type, DB_PrepareLookupName(type, name));
}

// Names equal ignoring case hash alike, so the keys settle nearly every lookup without the
// entry's header or the name's own memory; the entry itself is fetched meanwhile.
XAssetEntry* DB_FindPreparedXAssetEntry(XAssetType type, const XAssetLookupName& lookup) {
  const char* name = lookup.name;
  uint32_t hash = lookup.hash;
  size_t length = lookup.length;
  uint32_t bucket = hash % static_cast<uint32_t>(XASSET_ENTRY_POOL_SIZE);
  for (uint32_t i = g_assetHashTable[bucket]; i; i = g_assetEntryPool[i].nextHash) {
    XAssetEntry* entry = &g_assetEntryPool[i];
    __builtin_prefetch(entry);
    const XAssetEntryKey& key = g_assetEntryKeys[i];
    if (key.hash != hash || key.type != type) continue;
    if (key.length != XASSET_KEY_LONG_NAME) {
      if (key.length == length && KeyTextMatches(key.text, name, length)) return entry;
    } else if (NamesMatch(EntryName(entry), name)) {
      return entry;
    }
  }
  return nullptr;
}

XAssetHeader DB_FindXAssetBaseHeader(XAssetType type, const char* name) {
  XAssetEntry* entry = DB_FindXAssetEntry(type, name);
  if (!entry) return XAssetHeader{nullptr};
  while (entry->nextOverride) entry = &g_assetEntryPool[entry->nextOverride];
  return entry->header;
}

XAssetEntry* DB_AllocXAssetEntry(XAssetType type, uint32_t zoneIndex) {
  uint32_t index = s_freeEntryHead;
  if (!index) DB_FatalUnderWriteLock(ERR_LITERAL "Could not allocate asset - increase XASSET_ENTRY_POOL_SIZE");
  XAssetEntry* entry = &g_assetEntryPool[index];
  s_freeEntryHead = entry->nextFree;
  entry->header = DB_AllocXAssetHeader(type);
  entry->type = type;
  entry->zoneIndex = static_cast<uint8_t>(zoneIndex);
  entry->nextHash = 0;
  entry->nextOverride = 0;
  entry->nextFree = 0;
  entry->flags = DB_IsZoneTransient(zoneIndex) ? ASSET_ENTRY_TRANSIENT : 0;
  return entry;
}

void DB_FreeXAssetEntry(XAssetEntry* entry) {
  DB_FreeXAssetHeader(static_cast<XAssetType>(entry->type), entry->header);
  entry->nextFree = s_freeEntryHead;
  s_freeEntryHead = DB_EntryIndex(entry);
}

void DB_LinkEntryToBucket(XAssetEntry* entry, uint32_t bucket) {
  DB_RefreshEntryKey(entry);
  entry->nextHash = g_assetHashTable[bucket];
  g_assetHashTable[bucket] = DB_EntryIndex(entry);
}

bool DB_AssetExists(XAssetType type, const char* name) {
  XAssetLookupName lookup = DB_PrepareLookupName(type, name);
  DB_LockRead();
  bool found = DB_FindPreparedXAssetEntry(type, lookup) != nullptr;
  DB_UnlockRead();
  return found;
}

bool DB_IsAssetMissingOrDefault(XAssetType type, const char* name) {
  XAssetLookupName lookup = DB_PrepareLookupName(type, name);
  DB_LockRead();
  XAssetEntry* entry = DB_FindPreparedXAssetEntry(type, lookup);
  bool missing = !entry || entry->zoneIndex == 0;
  DB_UnlockRead();
  return missing;
}

int32_t DB_GetSoundIndex(const char* name, uint16_t* index) {
  XAssetLookupName lookup = DB_PrepareLookupName(ASSET_TYPE_SOUND, name);
  DB_LockRead();
  XAssetEntry* entry = DB_FindPreparedXAssetEntry(ASSET_TYPE_SOUND, lookup);
  int32_t found = 0;
  *index = 0;
  if (entry) {
    *index = static_cast<uint16_t>(DB_GetSoundPoolIndex(entry->header));
    found = 1;
  }
  DB_UnlockRead();
  return found;
}
