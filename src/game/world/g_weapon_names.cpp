// Full weapon names to packed weapons: the base name, attachment words at '_' or '+', the
// camouflage and scope words; and the level's weapon registration.
#include "game/world/g_weapon_names.h"

#include <cstring>

#include "game/shared/bg_weapon_defs.h"
#include "game/shared/weapons/bg_weapon_records.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/shared/weapons/bg_weapon_startup.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "net/net_const_strings.h"

namespace {

// Bounds both the words kept from a name and the attachments packed from them.
constexpr int32_t kMaxAttachmentWords = 4;
// The list lengths fit the packed fields: positions 1 to 6 need three bits, 1 to 3 need two, and
// the third list gets one mask bit per entry. A longer list would spill into the neighbouring
// field.
constexpr int32_t kFirstListCount = 6;
constexpr int32_t kSecondListCount = 3;
constexpr int32_t kThirdListCount = 8;

bool s_weaponsRegistered;

bool IsSeparator(char c) { return c == '_' || c == '+'; }
bool EndsWord(char c) { return c == 0 || IsSeparator(c); }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }

// A bounded writer: a word that does not fit spoils the whole name.
struct Buffer {
  char* text;
  size_t size;
  size_t length;
  bool overflow;
  // One byte stays reserved for the terminator, so a 512-byte buffer holds 511 characters and the
  // text is terminated after each write. A size of 0 overflows without touching the memory.
  void Put(char c) {
    if (length + 1 >= size) {
      overflow = true;
      return;
    }
    text[length++] = c;
    text[length] = 0;
  }
};

// '+' always ends a word, '_' only when splitting is on. A following "_mp", or "sp" or "so" after
// either separator, is then joined with '_', so "x+sp" gives "x_sp".
const char* ReadSegment(const char* cursor, Buffer* out, bool splitUnderscores) {
  while (*cursor && *cursor != '+' && !(splitUnderscores && *cursor == '_')) out->Put(*cursor++);
  if (IsSeparator(*cursor)) {
    // Each character is looked at only once the one before it is known to be nonzero, so the
    // lookahead stays within the string.
    const char a = cursor[1], b = a ? cursor[2] : 0;
    const bool mp = *cursor == '_' && a == 'm' && b == 'p';
    const bool spSo = a == 's' && (b == 'p' || b == 'o');
    if ((mp || spSo) && EndsWord(cursor[3])) {
      out->Put('_');
      cursor += 1;
      while (!EndsWord(*cursor)) out->Put(*cursor++);
    }
  }
  return cursor;
}

// camoNN (two digits): 0..63, larger values 0.
bool CamoWord(const char* word, int32_t* camo) {
  // Exactly two digits are needed: "camo7" is no camouflage word and goes on to be matched as an
  // attachment.
  if (std::strncmp(word, "camo", 4) != 0 || !IsDigit(word[4]) || !IsDigit(word[5]) || word[6]) return false;
  const int32_t value = (word[4] - '0') * 10 + (word[5] - '0');
  *camo = value < 64 ? value : 0;
  return true;
}

// scopeN or scopeNN: 0..31, larger values 0.
bool ScopeWord(const char* word, int32_t* scope) {
  if (std::strncmp(word, "scope", 5) != 0 || !IsDigit(word[5])) return false;
  int32_t value = word[5] - '0';
  if (IsDigit(word[6])) {
    if (word[7]) return false;
    value = value * 10 + (word[6] - '0');
  } else if (word[6]) {
    return false;
  }
  *scope = value < 32 ? value : 0;
  return true;
}

// One word's 1-based list positions; all three zero means the word matched nothing.
struct Match {
  uint16_t first;
  uint16_t second;
  uint16_t third;
};

}  // namespace

const char* G_ReadWeaponNameSegment(const char* cursor, char* destination, size_t size, bool splitUnderscores,
                                    bool* overflow) {
  Buffer out{destination, size, 0, false};
  if (size) destination[0] = 0;
  cursor = ReadSegment(cursor, &out, splitUnderscores);
  if (overflow) *overflow = out.overflow;
  return cursor;
}

void G_MatchWeaponAttachment(const char* word, const WeaponCompleteDef* cd, uint16_t positions[3]) {
  positions[0] = positions[1] = positions[2] = 0;
  struct List {
    size_t at;
    int32_t count;
  } lists[3] = {{wcd::kScopeAttachments, kFirstListCount},
                {wcd::kAltModeAttachments, kSecondListCount},
                {wcd::kOtherAttachments, kThirdListCount}};
  for (int32_t l = 0; l < 3; ++l) {
    AttachmentDef* const* entries = BG_RecordPointer<AttachmentDef*>(cd, lists[l].at);
    if (!entries) continue;
    // A null entry ends its list early, and the first equal name in list order wins.
    for (int32_t i = 0; i < lists[l].count && entries[i]; ++i) {
      if (entries[i]->name && std::strcmp(entries[i]->name, word) == 0) {
        positions[l] = static_cast<uint16_t>(i + 1);
        return;
      }
    }
  }
}

uint32_t G_WeaponIndexFromName(const char* name) {
  if (!name) return 0;
  // The "alt_" prefix is skipped and leaves no trace in the packed result.
  if (std::strncmp(name, "none", 4) != 0 && std::strlen(name) > 4 && std::strncmp(name, "alt_", 4) == 0) name += 4;

  char baseText[G_WEAPON_NAME_BUFFER];
  Buffer base{baseText, sizeof(baseText), 0, false};
  baseText[0] = 0;
  const char* cursor = name;
  while (!EndsWord(*cursor)) base.Put(*cursor++);
  if (*cursor == '_') base.Put(*cursor++);
  // The first '_' always belongs to the base name. Later ones split words only after a "qz5_" to
  // "qz9_" start: "qz5_ab_mp_cd" gives base "qz5_ab_mp" and word "cd", while "ab_cd_mp+ef" gives
  // "ab_cd_mp" and "ef".
  const bool codeName = base.length >= 4 && baseText[0] == 'q' && baseText[1] == 'z' && baseText[2] >= '5' &&
                        baseText[2] <= '9' && baseText[3] == '_';
  cursor = ReadSegment(cursor, &base, codeName);
  if (base.overflow) return 0;

  // Only while the level initializes can a name add a weapon; afterwards this is a plain lookup.
  const int32_t found =
      level.initializing ? BG_FindOrRegisterWeapon(baseText, G_OnWeaponRegistered) : BG_WeaponIndexForName(baseText);
  const uint32_t index = static_cast<uint32_t>(found) & 0xFF;
  if (index == 0) return 0;
  const WeaponCompleteDef* cd = bg_weaponRegistry.completeDefs[index];
  // Such a weapon returns its bare index, so camouflage and scope words are dropped too.
  if (!cd || BG_DefFlag(cd->weapDef, wd::kNoAttachments)) return index;

  char words[kMaxAttachmentWords][G_WEAPON_NAME_BUFFER];
  int32_t wordCount = 0;
  int32_t camo = 0, scope = 0;
  while (IsSeparator(*cursor)) {
    ++cursor;
    char word[G_WEAPON_NAME_BUFFER];
    Buffer w{word, sizeof(word), 0, false};
    word[0] = 0;
    cursor = ReadSegment(cursor, &w, codeName);
    if (w.overflow) return 0;
    // Empty words, as in "++", are skipped. Camouflage and scope words use up no attachment place,
    // and the last of each kind wins.
    if (!word[0] || CamoWord(word, &camo) || ScopeWord(word, &scope)) continue;
    // Words past the fourth are ignored.
    if (wordCount < kMaxAttachmentWords) std::memcpy(words[wordCount++], word, w.length + 1);
  }

  Match matches[kMaxAttachmentWords];
  for (int32_t i = 0; i < wordCount; ++i) {
    uint16_t p[3];
    G_MatchWeaponAttachment(words[i], cd, p);
    matches[i] = {p[0], p[1], p[2]};
  }
  // Unmatched words give way to the last word at that moment, from the last to the first.
  for (int32_t i = wordCount - 1; i >= 0; --i) {
    // Going backwards, the entry moved in has already been checked. The order can change: A, X, B,
    // C with X unmatched becomes A, C, B, which matters because the earliest match of the first
    // two lists wins below.
    if (matches[i].first || matches[i].second || matches[i].third) continue;
    matches[i] = matches[--wordCount];
  }

  uint32_t first = 0, second = 0, thirdMask = 0;
  int32_t taken = 0;
  for (int32_t i = 0; i < wordCount; ++i) {
    if (matches[i].first && !first && taken < kMaxAttachmentWords) {
      first = matches[i].first;
      ++taken;
    }
    if (matches[i].second && !second && taken < kMaxAttachmentWords) {
      second = matches[i].second;
      ++taken;
    }
    if (matches[i].third && taken < kMaxAttachmentWords) {
      // Third-list attachments add up, and a repeated one sets the same bit again.
      thirdMask |= 1u << (matches[i].third - 1);
      ++taken;
    }
  }
  // Index in bits 0-7, camouflage 8-13, first list 14-16, second 17-18, third-list mask 19-26,
  // scope 27-31. Index 5, camouflage 3 and second position 2 give 5 + 768 + 262144 = 262917.
  return index | static_cast<uint32_t>(camo) << 8 | first << 14 | second << 17 | thirdMask << 19 |
         static_cast<uint32_t>(scope) << 27;
}

// Called for its side effect of registering the base weapon; the packed result is dropped.
void G_RegisterWeaponByName(int32_t, const char* name, void*) { G_WeaponIndexFromName(name); }

void G_InitWeapons() {
  if (s_weaponsRegistered) return;
  BG_ClearWeaponDefs();
  // Weapon 0 reads the "none" weapon; the default weapon is registered like the level's.
  BG_InitWeaponRegistry();
  NCS_ForEachWeaponKind2(G_RegisterWeaponByName, nullptr);
  // The mask keeps the bare index, which is 0 if the name does not resolve.
  bg_weaponRegistry.defaultWeaponIndex = static_cast<int32_t>(G_WeaponIndexFromName("defaultweapon_mp") & 0xFFu);
  s_weaponsRegistered = true;
}

// Adds to the existing tables without clearing them and has no once-only guard.
void G_RegisterLevelWeaponsLate() { NCS_ForEachWeaponKinds1Then0(G_RegisterWeaponByName, nullptr); }

// Only the flag is reset; the old tables stay until the next G_InitWeapons clears them.
void G_ForgetLevelWeapons() { s_weaponsRegistered = false; }

int32_t G_GetDefaultWeapon() { return bg_weaponRegistry.defaultWeaponIndex; }
