// The weapon registry and full names.
#include "game/shared/weapons/bg_weapon_registry.h"

#include <utility>
#include <cstring>

#include "core/error.h"
#include "database/asset_hash.h"
#include "game/shared/bg_db_services.h"
#include "game/shared/bg_weapon_defs.h"
#include "game/shared/player_state.h"
#include "game/shared/weapons/bg_weapon_records.h"

// Keeps weapon definitions in two parallel tables addressed by a small index, where index 0 is the
// answer for no weapon, and builds the links and names that are read through that index.
// BG_FindOrRegisterWeapon returns a known index or loads the asset and passes it to
// BG_RegisterWeaponDef, which fills the tables first and links the weapon afterwards. Weapons that
// take attachments get their alternate weapon linked later, by BG_RelinkWeaponDefs. Lookup by name
// compares against names built by BG_GetWeaponFullName, so naming and lookup depend on each other.
// The state sits in this one global, and its generation counter moves on each registration, clear
// and relink.
WeaponRegistry bg_weaponRegistry;

namespace {

constexpr size_t kNameBuffer = 1024;

// Folds only ASCII A to Z, so the result does not depend on the locale. Both pointers must be
// non-null; a shorter string differs at its terminator, so neither is read past its end.
bool EqualNoCase(const char* a, const char* b) {
  for (;; ++a, ++b) {
    unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
    if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
    if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
    if (ca != cb) return false;
    if (!ca) return true;
  }
}

WeaponRegistry& reg() { return bg_weaponRegistry; }

int32_t AltWeaponIndex(const WeaponCompleteDef* cd) { return BG_CompleteDefAltWeaponIndex(cd); }

// A bare index has no attachment, camo or variant bits set, so the result is just the weapon's own
// name, cut at 1023 characters. The buffer must hold kNameBuffer bytes.
const char* FullName(int32_t index, char* buffer) {
  return BG_GetWeaponFullName(static_cast<uint32_t>(index), false, buffer, kNameBuffer);
}

// Points the weapon at the first earlier weapon of the same cap group, or at itself when it opens
// the group; -1 means no group. If weapons 1 and 3 share a group, both end up with index 1. Only
// lower indices are searched, so those entries must already be filled in.
void CheckSharedAmmoCap(int32_t n) {
  WeaponDef* d = reg().defs[n];
  BG_SetRecordValue<int32_t>(d, wd::kSharedAmmoCapIndex, -1);
  const char* group = BG_RecordText(d, wd::kSharedAmmoCapName);
  if (!*group) return;
  const int32_t cap = BG_RecordValue<int32_t>(d, wd::kSharedAmmoCap);
  for (int32_t i = 1; i < n; ++i) {
    const WeaponDef* other = reg().defs[i];
    if (!EqualNoCase(BG_RecordText(other, wd::kSharedAmmoCapName), group)) continue;
    BG_SetRecordValue<int32_t>(d, wd::kSharedAmmoCapIndex, i);
    const int32_t otherCap = BG_RecordValue<int32_t>(other, wd::kSharedAmmoCap);
    // Members of a group share one cap, so a weapon that disagrees with the earlier one is a data
    // error and not something to merge.
    if (otherCap != cap) {
      char mine[kNameBuffer], theirs[kNameBuffer];
      Com_RaiseError(ERR_DROP,
                     ERR_LITERAL "Shared ammo cap mismatch for \"%s\" shared ammo cap: '%s\" set it to %i, but \"%s\" "
                                 "already set it to %i.\n",
                     group, FullName(n, mine), cap, FullName(i, theirs), otherCap);
    }
    return;
  }
  BG_SetRecordValue<int32_t>(d, wd::kSharedAmmoCapIndex, n);
}

// Ammunition and clips: the earlier weapon sharing the name by byte comparison, else the
// weapon itself; weapons keyed by their packed value are never linked.
void LinkByName(int32_t n, size_t nameAt, size_t indexAt) {
  WeaponDef* d = reg().defs[n];
  if (BG_DefFlag(d, wd::kLinksAmmoByName)) {
    const char* name = BG_RecordText(d, nameAt);
    for (int32_t i = 1; i < n; ++i) {
      const WeaponDef* other = reg().defs[i];
      if (BG_DefFlag(other, wd::kLinksAmmoByName) && std::strcmp(BG_RecordText(other, nameAt), name) == 0) {
        BG_SetRecordValue<int32_t>(d, indexAt, i);
        return;
      }
    }
  }
  // A weapon that takes attachments and has no alternate weapon leaves here with its stored index
  // untouched.
  if (!BG_DefFlag(d, wd::kNoAttachments) && AltWeaponIndex(reg().completeDefs[n]) == 0) return;
  BG_SetRecordValue<int32_t>(d, indexAt, n);
}

void LinkAltWeapon(int32_t n, WeaponRegisteredCallback callback) {
  WeaponCompleteDef* cd = reg().completeDefs[n];
  // Zeroed before the lookup, so a weapon without an alternate, or with one that cannot be found,
  // does not keep the index stored in its asset.
  BG_SetRecordValue<int32_t>(cd, wcd::kAltWeaponIndex, 0);
  const char* altName = BG_RecordText(cd, wcd::kAltWeaponName);
  if (!*altName) return;
  // This can recurse into BG_RegisterWeaponDef. Two weapons naming each other still terminate,
  // because the first is already in the tables and is found by name when the second looks for it.
  const int32_t a = BG_FindOrRegisterWeapon(altName, callback);
  if (a == 0) {
    char name[kNameBuffer];
    Com_RaiseError(ERR_DROP, ERR_LITERAL "could not find altWeapon '%s' for weapon '%s'", altName, FullName(n, name));
    return;
  }
  // Registering the alternate weapon may have moved nothing, but cd is still this weapon's.
  BG_SetRecordValue<int32_t>(cd, wcd::kAltWeaponIndex, a);
}

// Bounded writer of the full name.
struct NameOut {
  char* buffer;
  size_t size;
  size_t length = 0;
  // The strict comparison keeps one byte for the terminator: with size 8, length stops at 7 and
  // buffer[7] takes the zero. Text that does not fit is dropped.
  bool Room(size_t n) const { return length + n < size; }
  void Put(char c) {
    if (Room(1)) buffer[length++] = c;
  }
  void Put(const char* text) {
    while (*text) Put(*text++);
  }
};

// Turns a one-based choice from a packed value into a list entry. Choice 0 means nothing selected,
// and a choice above count or a missing list also gives null.
AttachmentDef* ListEntry(const WeaponCompleteDef* cd, size_t at, size_t count, int32_t oneBased) {
  if (!cd || oneBased <= 0 || static_cast<size_t>(oneBased) > count) return nullptr;
  AttachmentDef** list = BG_RecordPointer<AttachmentDef*>(cd, at);
  return list ? list[oneBased - 1] : nullptr;
}

}  // namespace

// Counts slot 0 as well, so it is the exclusive upper bound for valid indices: with three weapons
// registered it returns 4.
int32_t BG_GetWeaponCount() { return reg().count + 1; }

int32_t BG_CompleteDefAltWeaponIndex(const WeaponCompleteDef* cd) {
  const int32_t a = cd ? BG_RecordValue<int32_t>(cd, wcd::kAltWeaponIndex) & 0xFF : 0;
  return a < BG_GetWeaponCount() ? a : 0;
}

// Only the counters are reset; the pointers stay in both tables until later registrations
// overwrite them. A nameCache of 0 means nothing is cached.
void BG_ClearWeaponRegistry() {
  reg().count = 0;
  reg().defaultWeaponIndex = 0;
  reg().nameCache = 0;
  ++reg().generation;
}

void BG_ClearWeaponDefs() { BG_ClearWeaponRegistry(); }

// The weapon enters both tables before any linking, since the link helpers read it back by index
// and the alternate weapon may look it up by name. An alternate registered on the way gets the
// next index, yet its callback runs first: for weapon 1 naming a new weapon 2, the calls are
// callback(2), then callback(1).
int32_t BG_RegisterWeaponDef(WeaponCompleteDef* cd, WeaponRegisteredCallback callback, bool linksDeferred) {
  // The index travels as a byte: a weapon beyond the table cannot be named.
  if (reg().count + 1 >= MAX_WEAPONS) {
    Com_RaiseError(ERR_DROP, ERR_LITERAL "too many weapons registered (%i) for weapon '%s'", MAX_WEAPONS,
                   BG_RecordText(cd, wcd::kName));
    return 0;
  }
  const int32_t index = ++reg().count & 0xFF;
  ++reg().generation;
  reg().completeDefs[index] = cd;
  reg().defs[index] = cd->weapDef;
  CheckSharedAmmoCap(index);
  if (!linksDeferred) {
    LinkByName(index, wd::kClipName, wd::kClipIndex);
    LinkByName(index, wd::kAmmoName, wd::kAmmoIndex);
    LinkAltWeapon(index, callback);
  }
  if (callback) callback(index);
  return index;
}

int32_t BG_FindOrRegisterWeapon(const char* name, WeaponRegisteredCallback callback) {
  if (!name || !*name || EqualNoCase(name, "none")) return 0;
  if (int32_t i = BG_WeaponIndexForName(name)) return i;
  auto* cd = static_cast<WeaponCompleteDef*>(DB_FindAssetHeader(ASSET_TYPE_WEAPON, name, 1).data);
  if (!cd) return 0;
  // A default stand-in is never registered.
  if (DB_IsAssetMissingOrDefault(ASSET_TYPE_WEAPON, name)) return 0;
  // Weapons with kNoAttachments are linked at once; for the others the clip, ammunition and
  // alternate links are skipped here.
  return BG_RegisterWeaponDef(cd, callback, !BG_DefFlag(cd->weapDef, wd::kNoAttachments));
}

int32_t BG_WeaponIndexForName(const char* name) {
  if (!name) return 0;
  char base[kNameBuffer];
  const int32_t cached = reg().nameCache;
  // The cached entry is compared by name again before use, so a stale cache costs one comparison
  // and cannot give a wrong index.
  if (cached >= 1 && cached <= reg().count && EqualNoCase(name, FullName(cached, base))) return cached;
  for (int32_t i = 1; i <= reg().count; ++i) {
    if (EqualNoCase(name, FullName(i, base))) {
      reg().nameCache = static_cast<uint8_t>(i);
      return i;
    }
  }
  return 0;
}

// Reads each weapDef again from its complete definition and redoes the links. The order must be
// ascending, because the cap, clip and ammunition links look at lower indices and need those defs
// refreshed already.
void BG_RelinkWeaponDefs() {
  ++reg().generation;
  reg().defs[0] = reg().completeDefs[0] ? reg().completeDefs[0]->weapDef : nullptr;
  const int32_t n = reg().count + 1;
  for (int32_t i = 1; i < n; ++i) {
    reg().defs[i] = reg().completeDefs[i]->weapDef;
    CheckSharedAmmoCap(i);
    if (BG_DefFlag(reg().defs[i], wd::kNoAttachments)) {
      LinkByName(i, wd::kClipName, wd::kClipIndex);
      LinkByName(i, wd::kAmmoName, wd::kAmmoIndex);
    }
    // The null callback means that an alternate weapon first registered here is not announced.
    LinkAltWeapon(i, nullptr);
  }
}

void BG_RefreshWeaponAssets() { BG_RelinkWeaponDefs(); }

WeaponCompleteDef* BG_GetWeaponCompleteDef(uint32_t weapon, bool alt) {
  const int32_t i = BG_PackedWeaponIndex(weapon);
  WeaponCompleteDef* cd = reg().completeDefs[i];
  if (alt) {
    // When the weapon has no alternate, the request falls back to the weapon itself.
    if (int32_t a = AltWeaponIndex(cd)) return reg().completeDefs[a];
  }
  return cd;
}

WeaponDef* BG_GetWeaponDef(uint32_t weapon, bool alt) {
  const int32_t i = BG_PackedWeaponIndex(weapon);
  if (alt) {
    if (int32_t a = AltWeaponIndex(reg().completeDefs[i])) return reg().defs[a];
  }
  return reg().defs[i];
}

const char* BG_GetWeaponInternalName(uint32_t weapon, bool alt) {
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  return cd ? BG_RecordText(cd, wcd::kName) : "";
}

AttachmentDef* BG_GetScopeAttachment(uint32_t weapon) {
  return ListEntry(reg().completeDefs[BG_PackedWeaponIndex(weapon)], wcd::kScopeAttachments, wcd::kScopeCount,
                   BG_PackedScope(weapon));
}
AttachmentDef* BG_GetAltModeAttachment(uint32_t weapon) {
  return ListEntry(reg().completeDefs[BG_PackedWeaponIndex(weapon)], wcd::kAltModeAttachments, wcd::kAltModeCount,
                   BG_PackedAltMode(weapon));
}
AttachmentDef* BG_GetOtherAttachment(uint32_t weapon, int32_t j) {
  // Bit j of the mask selects list entry j, hence j + 1 for the one-based helper. The mask has
  // eight bits, so j from 0 to 7 is the useful range.
  if (!(BG_PackedOtherMask(weapon) & (1u << j))) return nullptr;
  return ListEntry(reg().completeDefs[BG_PackedWeaponIndex(weapon)], wcd::kOtherAttachments, wcd::kOtherCount, j + 1);
}

// Builds the optional alt_ prefix, the name, the sorted attachments, the camo and the scope
// variant, in that order. The result is cut to fit and terminated; a null buffer or zero size is
// returned untouched.
char* BG_GetWeaponFullName(uint32_t weapon, bool alt, char* buffer, size_t size) {
  if (!buffer || size == 0) return buffer;
  NameOut out{buffer, size};
  const WeaponCompleteDef* cd = BG_GetWeaponCompleteDef(weapon, alt);
  const char* name = cd ? BG_RecordText(cd, wcd::kName) : "";
  // Names of the form qzN_ (N 5..9) join their parts with '_', all others with '+'.
  const bool underscore = name[0] == 'q' && name[1] == 'z' && name[2] >= '5' && name[2] <= '9' && name[3] == '_';
  const char sep = underscore ? '_' : '+';
  if (alt) out.Put("alt_");
  out.Put(name);
  const int32_t index = BG_PackedWeaponIndex(weapon);
  const WeaponCompleteDef* own = reg().completeDefs[index];
  // The suffixes depend on the weapon itself, not on the alternate picked by alt, because the
  // packed bits select from this weapon's lists.
  if (index != 0 && own && AltWeaponIndex(own) == 0 && own->weapDef && !BG_DefFlag(own->weapDef, wd::kNoAttachments)) {
    const char* parts[4] = {};
    int32_t count = 0;
    auto add = [&](const AttachmentDef* a) {
      if (!a) return;
      const char* n = BG_RecordText(a, ad::kName);
      // Four names are kept; each further one replaces the fourth.
      if (count < 4) parts[count++] = n;
      else parts[3] = n;
    };
    add(BG_GetScopeAttachment(weapon));
    add(BG_GetAltModeAttachment(weapon));
    for (int32_t j = 0; j < 8; ++j) add(BG_GetOtherAttachment(weapon, j));
    // At most four names: an insertion sort (strcmp compares as unsigned bytes).
    for (int32_t i = 1; i < count; ++i) {
      // Sorting makes the name independent of which field an attachment came from: parts
      // "silencer" and "acog" on "rifle" give "rifle+acog+silencer".
      for (int32_t j = i; j > 0 && std::strcmp(parts[j], parts[j - 1]) < 0; --j) std::swap(parts[j], parts[j - 1]);
    }
    for (int32_t k = 0; k < count; ++k) {
      out.Put(sep);
      out.Put(parts[k]);
    }
    if (const int32_t camo = BG_PackedCamo(weapon)) {
      out.Put(underscore ? "_camo" : "+camo");
      // Camo is a six-bit value, so two digits are enough, and it is padded: 5 gives "+camo05".
      out.Put(static_cast<char>('0' + camo / 10));
      out.Put(static_cast<char>('0' + camo % 10));
    }
    const int32_t variant = BG_PackedScopeVariant(weapon);
    if (BG_PackedScope(weapon) != 0 && variant != 0) {
      out.Put(underscore ? "_scope" : "+scope");
      // The variant is not padded: 7 gives "+scope7" and 12 gives "+scope12". Two digits are
      // written together or not at all, so a full buffer cannot turn 12 into 1.
      if (variant < 10) {
        out.Put(static_cast<char>('0' + variant));
      } else if (out.Room(2)) {
        out.Put(static_cast<char>('0' + variant / 10));
        out.Put(static_cast<char>('0' + variant % 10));
      }
    }
  }
  buffer[out.length] = '\0';
  return buffer;
}

char* BG_GetWeaponName(uint32_t weapon, char* buffer, size_t size) { return BG_GetWeaponFullName(weapon, false,
    buffer, size); }

uint32_t BG_GetPlayerActiveWeapon(const PlayerState* ps) {
  return (ps->weaponModeBits & 0x2) ? ps->offhandWeapon : ps->currentWeapon;
}

// Attachment and scope places beyond their lists read as none where they are read, so only
// the weapon index needs its table.
bool BG_IsPackedWeaponInTables(uint32_t weapon) { return BG_PackedWeaponIndex(weapon) < BG_GetWeaponCount(); }
