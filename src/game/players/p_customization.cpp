// The customisation packages, built once on the main thread during start-up and read-only
// afterwards except for the two camo slots, which follow the map's zones.
#include "game/players/p_customization.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>

#include "core/error.h"
#include "core/string_table.h"
#include "core/strings.h"
#include "game/players/cc_map_refresh.h"
#include "game/players/cust_checksum.h"
#include "game/players/cust_selection.h"
#include "game/players/cust_team.h"
#include "game/shared/bg_random.h"
#include "live/live_storage.h"
#include "net/msg.h"
#include "ui/playlists/arenas.h"

namespace {

// Builds numbered packages of head, body and view-hands models from string tables, then turns a
// player's selection into model names. The shared state sits in s_cust, where each part type owns
// a fixed block of package numbers; a selection holds numbers relative to that block, so
// firstPackage must be added before indexing. Cust_Init resets, then loads camos, heads and
// bodies, and stops through Fail on the table errors it detects. The enabled flag is separate from
// loading: until it is set, part names come from built-in defaults and the map refresh leaves the
// camo slots alone.
constexpr const char* kHeadsTable = "mp/cac/heads.csv";
constexpr const char* kHelmetsTable = "mp/cac/helmets.csv";
constexpr const char* kBodiesTable = "mp/cac/bodies.csv";
constexpr const char* kCamosTable = "mp/cac/camos.csv";
constexpr const char* kPresetsTable = "mp/alien/alien_cac_presets.csv";

// Serves both as the size of each type's block of package numbers and as the bound for values read
// from a message. The three arrays here share one index order: head, body, view hands.
constexpr int32_t kTypeLimit[CUST_PART_TYPES] = {CUST_HEAD_PACKAGES, CUST_BODY_PACKAGES, CUST_VIEWHANDS_PACKAGES};
// Width of each part in a network message: 13 bits carry 0 to 8191, 7 carry 0 to 127 and 4 carry 0
// to 15. A raised type limit must still fit its width.
constexpr int32_t kTypeBits[CUST_PART_TYPES] = {13, 7, 4};
constexpr const char* kDefaultNames[CUST_PART_TYPES] = {"head_mp_head_a", "mp_body_us_rangers_assault_a_urban",
                                                        "viewhands_us_rangers"};

struct CustState {
  CustPackage packages[CUST_PACKAGE_COUNT];
  // Heads of the hash chains: package numbers linked through nextInBucket and ended by CUST_NONE.
  uint16_t buckets[CUST_HASH_BUCKETS];
  CustTypeRecord types[CUST_PART_TYPES];
  CustCamo camos[CUST_MAX_CAMOS];
  uint32_t camoCount;
  // Points into camos, or null between Cust_Reset and the end of loading.
  const CustCamo* camoSlots[2];
  uint32_t enabled;
  bool loaded;
  const StringTable* heads;
  const StringTable* helmets;
  const StringTable* bodies;
  const StringTable* camoTable;
};

CustState s_cust;

// Does not return, so callers carry on as if their check had passed. The prefix is split into two
// literals because the C that follows is a hex digit and would otherwise be read as part of the
// escape.
[[noreturn]] __attribute__((format(printf, 1, 2))) void Fail(const char* format, ...) {
  char text[1024];
  va_list args;
  va_start(args, format);
  Com_FormatIntoV(text, sizeof(text), format, args);
  va_end(args);
  Sys_Error("\x1F" "Customization: initialization failure, %s", text);
}

// A table that was not found reads as having no rows, so the loaders simply loop zero times and
// their own checks for an empty result decide whether that is fatal.
int32_t RowCount(const StringTable* table) { return table ? StringTable_GetRowCount(table) : 0; }
const char* Cell(const StringTable* table, int32_t row, int32_t column) {
  return table ? StringTable_GetCell(table, row, column) : "";
}
bool FlagSet(const char* text) { return text[0] == '1'; }
// Camo names are kept without a leading underscore because Cust_GetPackageModelName puts its own
// between model and camo.
const char* SkipUnderscore(const char* text) { return text[0] == '_' ? text + 1 : text; }

// The position in the letter list is the category: m gives 0, f gives 1, b gives 2 and the digit 1
// gives 3. Unknown text gives 0. The test for empty text must come first, since strchr would find
// the list's terminator and return 12.
int32_t CategoryOf(const char* text) {
  static const char kLetters[] = "mfb123456789";
  if (!text[0]) return 0;
  const char* at = std::strchr(kLetters, text[0]);
  return at ? static_cast<int32_t>(at - kLetters) : 0;
}

// The type whose package numbers hold this package; -1 for none.
int32_t TypeOfPackage(uint32_t package) {
  for (int32_t t = 0; t < CUST_PART_TYPES; ++t) {
    const CustTypeRecord& r = s_cust.types[t];
    // Tests against the whole reserved block, not just the packages filled so far, so the answer
    // does not depend on how far loading has got.
    if (package >= r.firstPackage && package < r.firstPackage + static_cast<uint32_t>(kTypeLimit[t])) return t;
  }
  return -1;
}

// Relative part number of a selection, or the type's first package when it is not loaded.
uint32_t LoadedPart(int32_t type, uint32_t part) { return part < s_cust.types[type].packageCount ? part : 0; }

// Takes a body number relative to its type and returns a view-hands number relative to its own. A
// body that is not loaded or has no hands gets 0, the first view-hands package.
uint32_t ViewHandsOfBody(uint32_t body) {
  const CustTypeRecord& bodies = s_cust.types[CUST_PART_BODY];
  if (body >= bodies.packageCount) return 0;
  const uint16_t hands = s_cust.packages[bodies.firstPackage + body].viewHandsPackage;
  const uint16_t first = s_cust.types[CUST_PART_VIEWHANDS].firstPackage;
  return hands == CUST_NONE || hands < first ? 0 : static_cast<uint32_t>(hands - first);
}

// Appends a package to its type's block and returns its absolute number. Names are compared by
// hash alone, over all types, so a head and a body may not share a name either.
int32_t AddPackage(const char* model, const char* attachment, int32_t type) {
  CustTypeRecord& record = s_cust.types[type];
  if (record.packageCount == static_cast<uint32_t>(kTypeLimit[type]))
    Fail("too many assets (type %d), does not fit in memory (limit is %d)", type, kTypeLimit[type]);
  // Model and attachment together may have at most 63 characters, which leaves room for the
  // terminator.
  char combined[64];
  if (std::strlen(model) + std::strlen(attachment) >= sizeof(combined))
    Fail("'combinedPackageName' is too small for combined model name when parsing '%s' and '%s'", model, attachment);
  Com_FormatInto(combined, sizeof(combined), "%s%s", model, attachment);
  const uint32_t hash = Cust_HashName(combined);
  const uint16_t known = Cust_FindPackageByHash(hash);
  if (known != CUST_NONE) {
    // Several bodies share one view-hands package; a name held by another type's package is
    // a duplicate even here, or a body would hand out a head or body as its view hands.
    if (type == CUST_PART_VIEWHANDS && TypeOfPackage(known) == CUST_PART_VIEWHANDS) return known;
    Fail("duplicate entry for model '%s%s' (type %d)", model, attachment, type);
  }
  const int32_t n = record.firstPackage + static_cast<int32_t>(record.packageCount);
  ++record.packageCount;
  // A new package starts in category 0 and counted, so this count goes up with it. Exclude and
  // SetPackageCategory rely on that to keep each count equal to the number of counted packages in
  // its category.
  ++record.categoryCounts[0];
  CustPackage& p = s_cust.packages[n];
  // The record keeps the caller's pointers, not copies, so the table cells they point to must stay
  // valid as long as the package is used.
  p.modelName = model;
  p.attachmentName = attachment;
  p.nameHash = hash;
  p.nextInBucket = CUST_NONE;
  p.primaryIndex = CUST_NONE;
  p.secondaryIndex = CUST_NONE;
  p.category = 0;
  p.viewHandsPackage = CUST_NONE;
  p.hasCamoVariants = 1;
  p.counted = 1;
  // Links the package at the tail of its chain. nextInBucket was set to CUST_NONE above, which is
  // what ends this walk and later lookups.
  uint16_t* link = &s_cust.buckets[hash % CUST_HASH_BUCKETS];
  while (*link != CUST_NONE) link = &s_cust.packages[*link].nextInBucket;
  *link = static_cast<uint16_t>(n);
  return n;
}

uint32_t DecimalOf(const char* text) { return static_cast<uint32_t>(std::strtol(text, nullptr, 10)); }

void SetIndex(int32_t package, const char* text, bool primary) {
  const char* what = primary ? "SetPackagePrimaryIndex" : "SetPackageSecondaryIndex";
  // Compared unsigned, so a negative text is out of range rather than a wrapped index.
  const uint32_t value = DecimalOf(text);
  // 0xFFFF itself is refused because it marks an unset index, so the highest index allowed is
  // 65534.
  if (value >= 0xFFFF) Fail("%s: Exceeded max index value for asset %d (%s)", what, package, text);
  uint16_t& index = primary ? s_cust.packages[package].primaryIndex : s_cust.packages[package].secondaryIndex;
  if (index != CUST_NONE) Fail("%s: Duplicate index value for asset %d (%s)", what, package, text);
  index = static_cast<uint16_t>(value);
}

// Takes a package out of the random pick while leaving it loaded, so it can still be found by name
// or indices. The counted flag makes a second call harmless to the counts.
void Exclude(int32_t type, int32_t package) {
  CustPackage& p = s_cust.packages[package];
  if (!p.counted) return;
  --s_cust.types[type].categoryCounts[p.category];
  p.counted = 0;
}

// Moves the package from its old category's count to the new one. Only categories 0 to 2 are
// counted: a head marked 1 becomes category 3, leaves count 0 and is no longer counted. A package
// already excluded changes category without touching the counts.
void SetPackageCategory(int32_t type, int32_t package, const char* text) {
  CustPackage& p = s_cust.packages[package];
  const int32_t c = CategoryOf(text);
  if (p.counted && c != p.category) {
    --s_cust.types[type].categoryCounts[p.category];
    p.category = c;
    if (c > 2) p.counted = 0;
    else ++s_cust.types[type].categoryCounts[c];
  } else {
    p.category = c;
  }
}

void LoadCamos() {
  for (int32_t row = 0; row < RowCount(s_cust.camoTable); ++row) {
    const char* camo = SkipUnderscore(Cell(s_cust.camoTable, row, 1));
    const char* headCamo = SkipUnderscore(Cell(s_cust.camoTable, row, 3));
    // A row needs both spellings, one for bodies and one for heads, because a camo slot serves
    // both types.
    if (!camo[0] || !headCamo[0]) continue;
    if (s_cust.camoCount == CUST_MAX_CAMOS) Fail("too many camos found in '%s'. Max is %d.", kCamosTable, CUST_MAX_CAMOS);
    CustCamo& c = s_cust.camos[s_cust.camoCount++];
    I_CopyTerminated(c.camoName, camo, sizeof(c.camoName));
    I_CopyTerminated(c.headCamoName, headCamo, sizeof(c.headCamoName));
    c.camoNameLength = static_cast<uint32_t>(std::strlen(camo));
    c.headCamoNameLength = static_cast<uint32_t>(std::strlen(headCamo));
  }
  if (s_cust.camoCount == 0) Fail("no camos found in '%s'", kCamosTable);
}

// Each head becomes one package on its own and, if column 4 allows helmets, one more for each
// helmet model. With 3 helmet models such a head takes 4 package numbers from the head block.
void LoadHeads() {
  for (int32_t row = 0; row < RowCount(s_cust.heads); ++row) {
    const char* head = Cell(s_cust.heads, row, 1);
    if (!head[0]) continue;
    const char* primary = Cell(s_cust.heads, row, 0);
    const char* category = Cell(s_cust.heads, row, 3);
    const bool excluded = FlagSet(Cell(s_cust.heads, row, 8));
    const int32_t p = AddPackage(head, "", CUST_PART_HEAD);
    SetIndex(p, primary, true);
    // Secondary index 0 stands for the head without a helmet, so a lookup by head index and helmet
    // 0 finds this package.
    SetIndex(p, "0", false);
    if (excluded) Exclude(CUST_PART_HEAD, p);
    SetPackageCategory(CUST_PART_HEAD, p, category);
    s_cust.packages[p].hasCamoVariants = 0;
    if (!FlagSet(Cell(s_cust.heads, row, 4))) continue;
    for (int32_t h = 0; h < RowCount(s_cust.helmets); ++h) {
      const char* helmet = Cell(s_cust.helmets, h, 1);
      const char* helmetIndex = Cell(s_cust.helmets, h, 0);
      if (!helmet[0]) {
        // The row for no helmet needs no package, since the bare head was added above with
        // secondary index 0. Any other index here would name a helmet choice that no package
        // answers to.
        if (std::strcmp(helmetIndex, "0") != 0) Fail("empty helmet model must be set to '%s' (helmet index %d)", "0", h);
        continue;
      }
      const int32_t q = AddPackage(head, helmet, CUST_PART_HEAD);
      SetIndex(q, primary, true);
      SetIndex(q, helmetIndex, false);
      // Exclusion of the head carries over to all its helmet packages, while an excluded helmet
      // drops only its own combinations.
      if (excluded || FlagSet(Cell(s_cust.helmets, h, 7))) Exclude(CUST_PART_HEAD, q);
      SetPackageCategory(CUST_PART_HEAD, q, category);
      s_cust.packages[q].hasCamoVariants = FlagSet(Cell(s_cust.helmets, h, 3)) ? 1 : 0;
    }
  }
  if (s_cust.types[CUST_PART_HEAD].packageCount == 0) Fail("no head models found in '%s'", kHeadsTable);
}

void LoadBodies() {
  for (int32_t row = 0; row < RowCount(s_cust.bodies); ++row) {
    const char* body = Cell(s_cust.bodies, row, 1);
    const char* hands = Cell(s_cust.bodies, row, 3);
    if (!body[0] || !hands[0]) continue;
    const int32_t b = AddPackage(body, "", CUST_PART_BODY);
    // Bodies that name the same hands get the same package number back, so the view-hands block
    // fills with distinct models only.
    const int32_t h = AddPackage(hands, "", CUST_PART_VIEWHANDS);
    s_cust.packages[b].viewHandsPackage = static_cast<uint16_t>(h);
    // The secondary index of a body stays CUST_NONE, which is why lookups of bodies pass CUST_NONE
    // for it.
    SetIndex(b, Cell(s_cust.bodies, row, 0), true);
    if (FlagSet(Cell(s_cust.bodies, row, 9))) Exclude(CUST_PART_BODY, b);
    SetPackageCategory(CUST_PART_BODY, b, Cell(s_cust.bodies, row, 4));
  }
  if (s_cust.types[CUST_PART_BODY].packageCount == 0) Fail("no body models found in '%s'", kBodiesTable);
  if (s_cust.types[CUST_PART_VIEWHANDS].packageCount == 0) Fail("no view hand models found in '%s'", kBodiesTable);
}

// The relative number of the k-th counted package of the category, walking in package order;
// the type's package count when the walk runs out.
uint32_t WalkCategory(int32_t type, int32_t category, int32_t k) {
  // With categories 0, 1, 0 and all counted, category 0 and k = 1 skips the first two packages and
  // returns 2. The filter must match what categoryCounts counts, or a k drawn from the count could
  // run past the end.
  const CustTypeRecord& r = s_cust.types[type];
  uint32_t i = 0;
  for (; i < r.packageCount; ++i) {
    const CustPackage& p = s_cust.packages[r.firstPackage + i];
    if (!p.counted || p.category != category) continue;
    if (k == 0) break;
    --k;
  }
  return i;
}

const char* CamoNameFor(int32_t type, const CustCamo* camo) {
  if (!camo) return "";
  return type == CUST_PART_HEAD ? camo->headCamoName : camo->camoName;
}

}  // namespace

void Cust_Reset() {
  // Bytes of 0xFF make every bucket 0xFFFF, the empty mark. Package records are not cleared; with
  // empty buckets and zero counts, the hash and index lookups no longer reach them.
  std::memset(s_cust.buckets, 0xFF, sizeof(s_cust.buckets));
  s_cust.camoCount = 0;
  s_cust.camoSlots[0] = s_cust.camoSlots[1] = nullptr;
  s_cust.enabled = 0;
  s_cust.loaded = false;
  s_cust.heads = s_cust.helmets = s_cust.bodies = s_cust.camoTable = nullptr;
  uint16_t first = 0;
  for (int32_t t = 0; t < CUST_PART_TYPES; ++t) {
    s_cust.types[t] = {};
    // Blocks lie end to end: each type starts where the previous one's limit ends, however few
    // packages it loads.
    s_cust.types[t].firstPackage = first;
    first = static_cast<uint16_t>(first + kTypeLimit[t]);
  }
}

// The reset also clears the enabled flag, so Cust_SetEnabled has to be called after this, not
// before.
void Cust_Init() {
  Cust_Reset();
  StringTable_Lookup(kHeadsTable, &s_cust.heads);
  StringTable_Lookup(kHelmetsTable, &s_cust.helmets);
  StringTable_Lookup(kBodiesTable, &s_cust.bodies);
  StringTable_Lookup(kCamosTable, &s_cust.camoTable);
  LoadCamos();
  LoadHeads();
  LoadBodies();
  // Cust_PickRandomSelection draws a category first and then a head and a body from it, so each of
  // the three categories needs at least one of both.
  for (int32_t c = 0; c < 3; ++c) {
    const uint32_t heads = s_cust.types[CUST_PART_HEAD].categoryCounts[c];
    const uint32_t bodies = s_cust.types[CUST_PART_BODY].categoryCounts[c];
    if (!heads || !bodies)
      Fail("missing model for a particular category (%d). %d head and %d body models.", c, static_cast<int32_t>(heads),
           static_cast<int32_t>(bodies));
  }
  s_cust.camoSlots[0] = s_cust.camoSlots[1] = &s_cust.camos[0];
  // Set before the next call, so that Cust_AreTablesLoaded and Cust_IsValidSelection already
  // answer from the finished tables while it runs.
  s_cust.loaded = true;
  LiveStorage_PickDefaultCustomization();
}

void Cust_SetEnabled(uint32_t flag) { s_cust.enabled = flag; }
bool Cust_IsEnabled() { return s_cust.enabled != 0; }

void Cust_RefreshForMap(const char* mapName) {
  if (Cust_IsEnabled()) Cust_SelectMapCamos(mapName);
}

void Cust_SelectMapCamos(const char* mapName) {
  const char* first = nullptr;
  const char* second = nullptr;
  // Both names must be present; if either is missing or empty, the whole pair is replaced, so a
  // map's camo is not mixed with a default one.
  if (!mapName || !UI_GetMapCamos(mapName, &first, &second) || !first || !second || !first[0] || !second[0]) {
    first = "urban";
    second = "woodland";
  }
  Cust_SetCamoSlot(first, 0);
  Cust_SetCamoSlot(second, 1);
}

// Matches the body spelling, without a leading underscore; the chosen entry also brings the head
// spelling. An unknown name falls back to the first camo, so the slot is not left null.
void Cust_SetCamoSlot(const char* name, int32_t slot) {
  if (slot < 0 || slot > 1) return;
  const CustCamo* chosen = &s_cust.camos[0];
  for (uint32_t i = 0; i < s_cust.camoCount; ++i)
    if (std::strcmp(s_cust.camos[i].camoName, name) == 0) {
      chosen = &s_cust.camos[i];
      break;
    }
  s_cust.camoSlots[slot] = chosen;
}

void Cust_ClearSelection(CustomizationSelection* selection) { *selection = {}; }

// Checks only the type's limit, not how many heads are loaded. A number in between is stored as it
// is, and LoadedPart turns it into 0 when a model name is asked for.
bool Cust_SetHead(CustomizationSelection* selection, uint32_t index) {
  if (index < static_cast<uint32_t>(CUST_HEAD_PACKAGES)) {
    selection->head = index;
    return true;
  }
  selection->head = 0;
  return false;
}

bool Cust_SetBody(CustomizationSelection* selection, uint32_t index) {
  if (index >= static_cast<uint32_t>(CUST_BODY_PACKAGES)) {
    selection->body = 0;
    selection->viewHands = 0;
    return false;
  }
  // Body and view hands are set together, because the hands are derived from the body.
  selection->body = index;
  selection->viewHands = ViewHandsOfBody(index);
  return true;
}

void Cust_ApplyPreset(int32_t clientNum, CustomizationSelection* selection) {
  const StringTable* presets = nullptr;
  StringTable_Lookup(kPresetsTable, &presets);
  if (presets) {
    char number[16];
    Com_FormatInto(number, sizeof(number), "%d", clientNum);
    const int32_t row = StringTable_FindRow(presets, 0, number);
    if (row >= 0) {
      const int32_t types[2] = {CUST_PART_HEAD, CUST_PART_BODY};
      uint32_t* parts[2] = {&selection->head, &selection->body};
      for (int32_t i = 0; i < 2; ++i) {
        const char* name = StringTable_GetCell(presets, row, 1 + i);
        if (!name[0]) continue;
        // The hash covers model and attachment joined, so a preset with a helmet has to name both
        // as one string. A name that is unknown or belongs to the other type leaves that part
        // unchanged.
        const uint16_t package = Cust_FindPackageByHash(Cust_HashName(name));
        if (package != CUST_NONE && TypeOfPackage(package) == types[i])
          *parts[i] = package - s_cust.types[types[i]].firstPackage;
      }
    }
  }
  // Runs even without a preset row, so the hands fit whatever body the selection ends up with.
  selection->viewHands = ViewHandsOfBody(selection->body);
}

// Turns table indices into relative package numbers. If either part is unknown or their categories
// differ, as with an m head and an f body, the whole selection is cleared.
void Cust_ResolveSelection(CustomizationSelection* selection, uint32_t headPrimary, uint32_t helmet,
                           uint32_t bodyPrimary) {
  const uint16_t body = Cust_FindPackageByIndices(CUST_PART_BODY, bodyPrimary, CUST_NONE);
  const uint16_t head = Cust_FindPackageByIndices(CUST_PART_HEAD, headPrimary, helmet);
  if (body == CUST_NONE || head == CUST_NONE || s_cust.packages[body].category != s_cust.packages[head].category) {
    *selection = {};
    return;
  }
  Cust_SetBody(selection, body - s_cust.types[CUST_PART_BODY].firstPackage);
  const uint32_t relative = head - s_cust.types[CUST_PART_HEAD].firstPackage;
  selection->head = relative < static_cast<uint32_t>(CUST_HEAD_PACKAGES) ? relative : 0;
}

bool Cust_IsValidCombination(uint32_t headPrimary, uint32_t helmet, uint32_t bodyPrimary) {
  const uint16_t body = Cust_FindPackageByIndices(CUST_PART_BODY, bodyPrimary, CUST_NONE);
  const uint16_t head = Cust_FindPackageByIndices(CUST_PART_HEAD, headPrimary, helmet);
  return body != CUST_NONE && head != CUST_NONE && s_cust.packages[body].category == s_cust.packages[head].category;
}

void Cust_PickRandomSelection(CustomizationSelection* selection, uint32_t* seed) {
  // Every draw advances the same seed, so the order and number of draws decide what a given seed
  // yields.
  BG_RandomStep(seed);
  const int32_t r = BG_RandomInt(0, 100, seed);
  // Values below 70 give category 0, 70 to 94 give 1, and 95 upwards give 2.
  const int32_t category = r < 70 ? 0 : r < 95 ? 1 : 2;
  const int32_t heads = static_cast<int32_t>(s_cust.types[CUST_PART_HEAD].categoryCounts[category]);
  selection->head = WalkCategory(CUST_PART_HEAD, category, BG_RandomInt(0, heads, seed));
  const int32_t bodies = static_cast<int32_t>(s_cust.types[CUST_PART_BODY].categoryCounts[category]);
  selection->body = WalkCategory(CUST_PART_BODY, category, BG_RandomInt(0, bodies, seed));
  selection->viewHands = ViewHandsOfBody(selection->body);
}

void Cust_ReadSelection(NetMsg* msg, CustomizationSelection* selection) {
  uint32_t* parts[CUST_PART_TYPES] = {&selection->head, &selection->body, &selection->viewHands};
  for (int32_t t = 0; t < CUST_PART_TYPES; ++t) {
    const uint32_t value = static_cast<uint32_t>(Msg_ReadBits(msg, kTypeBits[t]));
    // The bit width may allow more than the type's limit. On a bad value the parts read earlier
    // are already stored and the rest keep their old values, so the caller has to look at the
    // message's corrupt state.
    if (value >= static_cast<uint32_t>(kTypeLimit[t])) {
      Msg_MarkCorrupt(msg);
      return;
    }
    *parts[t] = value;
  }
}

uint32_t Cust_GetSelectionPart(int32_t type, const CustomizationSelection* selection) {
  const uint32_t part = type == CUST_PART_HEAD ? selection->head
                        : type == CUST_PART_BODY ? selection->body
                                                 : selection->viewHands;
  return part & 0xFFFF;
}

// Returns the name's length, or -1 for a bad type or a buffer of size 0. The default names are
// complete, so the camo slot plays no part while customisation is off.
int32_t Cust_GetPartModelName(int32_t type, const CustomizationSelection* selection, int32_t camoSlot, char* buffer,
                              size_t size) {
  if (type < 0 || type >= CUST_PART_TYPES || size == 0) return -1;
  if (!Cust_IsEnabled()) {
    I_CopyTerminated(buffer, kDefaultNames[type], size);
    return static_cast<int32_t>(std::strlen(buffer));
  }
  const uint32_t part = LoadedPart(type, Cust_GetSelectionPart(type, selection));
  return Cust_GetPackageModelName(s_cust.types[type].firstPackage + static_cast<int32_t>(part), type, camoSlot, buffer,
                                  size);
}

int32_t Cust_GetPackageModelName(int32_t package, int32_t type, int32_t camoSlot, char* buffer, size_t size) {
  if (package < 0 || package >= CUST_PACKAGE_COUNT || size == 0) return -1;
  const CustPackage& p = s_cust.packages[package];
  const char* model = p.modelName ? p.modelName : "";
  const char* attachment = p.attachmentName ? p.attachmentName : "";
  if (p.hasCamoVariants) {
    // Any slot number other than 1 uses slot 0. A body "a" without attachment and with camo
    // "urban" becomes "a_urban".
    const CustCamo* camo = camoSlot == 1 ? s_cust.camoSlots[1] : s_cust.camoSlots[0];
    return Com_FormatInto(buffer, size, "%s%s_%s", model, attachment, CamoNameFor(type, camo));
  }
  return Com_FormatInto(buffer, size, "%s%s", model, attachment);
}

// Undoes the camo suffix that Cust_GetPackageModelName adds. The first camo in table order that
// fits wins.
bool Cust_SplitCamoSuffix(int32_t type, const char* name, char* buffer, size_t size, int32_t* camo) {
  const size_t length = std::strlen(name);
  for (uint32_t i = 0; i < s_cust.camoCount; ++i) {
    const CustCamo& c = s_cust.camos[i];
    const size_t camoLength = type == CUST_PART_HEAD ? c.headCamoNameLength : c.camoNameLength;
    // Something must be left before the underscore. For "a_urban" the length 7 exceeds 5 + 1, so p
    // is 1, the rest matches "urban" and the buffer gets "a".
    if (length <= camoLength + 1) continue;
    const size_t p = length - camoLength - 1;
    if (name[p] != '_' || std::strcmp(name + p + 1, CamoNameFor(type, &c)) != 0) continue;
    if (size > 0) {
      I_CopyTerminated(buffer, name, size);
      // The copy may have been cut short by size; then the underscore lies beyond the buffer and
      // must not be written to.
      if (p < size) buffer[p] = 0;
    }
    *camo = static_cast<int32_t>(i);
    return true;
  }
  // Camo 0 is also a real camo number, so only the return value tells whether a suffix was found.
  if (size > 0) buffer[0] = 0;
  *camo = 0;
  return false;
}

bool Cust_IsCustomizationModel(int32_t type, const char* name) {
  if (!Cust_IsEnabled() || !name || !name[0]) return false;
  char base[256];
  int32_t camo = 0;
  // Packages are hashed without camo, so the suffix has to go first. The type decides only which
  // camo spelling is stripped; a package of any type then counts as a match.
  const char* plain = Cust_SplitCamoSuffix(type, name, base, sizeof(base), &camo) ? base : name;
  return Cust_FindPackageByHash(Cust_HashName(plain)) != CUST_NONE;
}

bool Cust_IsBodyCategoryOne(const CustomizationSelection* selection) {
  if (!Cust_IsEnabled()) return false;
  const CustTypeRecord& bodies = s_cust.types[CUST_PART_BODY];
  // Category 1 is the letter f in the bodies table. A body that is not loaded is judged as the
  // first one.
  return s_cust.packages[bodies.firstPackage + LoadedPart(CUST_PART_BODY, selection->body)].category == 1;
}

uint32_t Cust_HashName(const char* text) {
  uint32_t h = 0;
  // Multiplies before mixing in each byte, starting from 0: "a" gives 0x61 and "ab" gives
  // 0x610098D1. Bytes are read as unsigned, so characters above 127 hash the same whether char is
  // signed or not.
  for (const unsigned char* b = reinterpret_cast<const unsigned char*>(text); *b; ++b) h = (h * 16777619u) ^ *b;
  return h;
}

uint16_t Cust_FindPackageByHash(uint32_t hash) {
  for (uint16_t n = s_cust.buckets[hash % CUST_HASH_BUCKETS]; n != CUST_NONE; n = s_cust.packages[n].nextInBucket)
    if (s_cust.packages[n].nameHash == hash) return n;
  return CUST_NONE;
}

// Walks the type's loaded packages and returns an absolute number. Heads carry the helmet index as
// secondary, bodies CUST_NONE.
uint16_t Cust_FindPackageByIndices(int32_t type, uint32_t primary, uint32_t secondary) {
  if (type < 0 || type >= CUST_PART_TYPES) return CUST_NONE;
  const CustTypeRecord& r = s_cust.types[type];
  for (uint32_t i = 0; i < r.packageCount; ++i) {
    const CustPackage& p = s_cust.packages[r.firstPackage + i];
    if (p.primaryIndex == primary && p.secondaryIndex == secondary) return static_cast<uint16_t>(r.firstPackage + i);
  }
  return CUST_NONE;
}

int32_t Cust_GetTypeBits(int32_t type) { return type >= 0 && type < CUST_PART_TYPES ? kTypeBits[type] : 0; }
int32_t Cust_GetTypeLimit(int32_t type) { return type >= 0 && type < CUST_PART_TYPES ? kTypeLimit[type] : 0; }
bool Cust_IsAxisTeam(int32_t team) { return team == 1; }
bool Cust_IsThirdPartKind(int32_t type) { return type == CUST_PART_VIEWHANDS; }

// Chains the running value through the tables, so their order matters; it is the same order that
// Cust_GetChecksumTables reports. Tables that were not found are skipped.
uint32_t Cust_TablesChecksum(uint32_t crc) {
  for (const StringTable* table : {s_cust.heads, s_cust.helmets, s_cust.bodies, s_cust.camoTable})
    if (table) crc = StringTable_Checksum(table, crc);
  return crc;
}

const CustPackage* Cust_GetPackage(int32_t package) {
  return package >= 0 && package < CUST_PACKAGE_COUNT ? &s_cust.packages[package] : nullptr;
}
const CustTypeRecord* Cust_GetTypeRecord(int32_t type) {
  return type >= 0 && type < CUST_PART_TYPES ? &s_cust.types[type] : nullptr;
}
uint32_t Cust_GetCamoCount() { return s_cust.camoCount; }
const CustCamo* Cust_GetCamo(uint32_t camo) { return camo < s_cust.camoCount ? &s_cust.camos[camo] : nullptr; }
const CustCamo* Cust_GetCamoSlot(int32_t slot) { return slot == 0 || slot == 1 ? s_cust.camoSlots[slot] : nullptr; }

// What the server's stream sync, the data-table checksum and the zone code ask of the tables.
bool Cust_AreTablesLoaded() { return s_cust.loaded; }

bool Cust_IsValidSelection(int32_t head, int32_t helmet, int32_t body) {
  // Without tables there is nothing to check against, so everything is accepted. Once loaded, a
  // negative number turns into a huge unsigned one that no 16-bit index equals, and is refused.
  if (!s_cust.loaded) return true;
  return Cust_IsValidCombination(static_cast<uint32_t>(head), static_cast<uint32_t>(helmet), static_cast<uint32_t>(body));
}

bool Cust_GetDefaultPartName(int32_t kind, char* buffer, int32_t length) {
  if (length <= 0) return false;
  // An all-zero selection names the first package of each type, shown with camo slot 0, or the
  // built-in name while customisation is off.
  const CustomizationSelection none{};
  return Cust_GetPartModelName(kind, &none, 0, buffer, static_cast<size_t>(length)) > 0;
}

// Packs the tables that exist at the front and fills the rest with null, so the first count
// entries can be used without a check.
int32_t Cust_GetChecksumTables(const StringTable* tables[4]) {
  const StringTable* own[4] = {s_cust.heads, s_cust.helmets, s_cust.bodies, s_cust.camoTable};
  int32_t count = 0;
  for (const StringTable* table : own)
    if (table) tables[count++] = table;
  for (int32_t i = count; i < 4; ++i) tables[i] = nullptr;
  return count;
}

// Besides letting CC_RefreshForMap take effect, this switches model names from the built-in
// defaults to the loaded packages.
void CC_ArmMapRefresh() { Cust_SetEnabled(1); }
void CC_RefreshForMap(const char* mapName) { Cust_RefreshForMap(mapName); }
