// Described weapons and attachments.
#include "fastfile_writer/zone_weapon_builder.h"

#include <cstring>
#include <utility>

namespace {

// Builds weapon and attachment header nodes from descriptions that hold plain byte images plus
// names, tables and lists. FFW_BuildWeapon copies the images, hangs strings and tables on the
// definition, moves it into the header, and then adds the attachment lists, animation overrides
// and combo values. AttachmentList calls FFW_BuildAttachment for the filled slots, so attachments
// end up nested in the weapon. The small writers share one template that grows the byte vector
// when needed, and size errors are reported through the error string with a false return.
template <class T>
void Put(std::vector<uint8_t>* bytes, uint32_t at, T v) {
  // Growing here lets a caller start with an empty vector and append by offset, as the combo
  // values do.
  if (bytes->size() < at + sizeof(T)) bytes->resize(at + sizeof(T));
  // A byte copy puts no alignment demand on the offset; the bytes land in the host's order.
  std::memcpy(bytes->data() + at, &v, sizeof(T));
}

// Group references read as records with references of their own; the rest are plain bytes.
bool IsRecordGroup(uint32_t at) { return at == 56 || at == 88 || at == 192 || at == 200 || at == 208 || at == 216; }

// Pairs of reference place and full size in bytes. Place 208 has no entry, so a group given there
// is rejected; that record is made from the rumble names instead.
constexpr size_t kGroupSizes[][2] = {{56, 32},  {64, 9},   {72, 2},   {80, 3},   {88, 40},  {96, 12},  {104, 24},
                                     {112, 28}, {120, 76}, {128, 24}, {136, 64}, {144, 64}, {152, 24}, {160, 24},
                                     {168, 48}, {176, 88}, {184, 48}, {192, 64}, {200, 32}, {216, 144}};

// Writes a list of fixed length, or no list when all entries are null. Empty entries still get a
// slot, which keeps positions: with only scopes[2] set, six slots are written and the third holds
// the attachment.
bool AttachmentList(FFWNode* header, uint32_t at, const FFWAttachmentDescription* const* entries, size_t count,
                    std::string* error) {
  bool any = false;
  for (size_t i = 0; i < count; ++i) any = any || entries[i];
  if (!any) return true;
  FFWField& list = FFW_NodeField(header, at);
  for (size_t i = 0; i < count; ++i) {
    // A slot is 8 bytes with one reference at 0, left unset for an empty entry.
    FFWNode slot = FFW_MakeNode(8);
    if (entries[i]) {
      FFWNode att;
      if (!FFW_BuildAttachment(*entries[i], &att, error)) return false;
      FFW_NodeField(&slot, 0).records.push_back(std::move(att));
    }
    list.records.push_back(std::move(slot));
  }
  return true;
}

}  // namespace

void FFW_PutU8(std::vector<uint8_t>* bytes, uint32_t at, uint8_t v) { Put(bytes, at, v); }
void FFW_PutI32(std::vector<uint8_t>* bytes, uint32_t at, int32_t v) { Put(bytes, at, v); }
void FFW_PutF32(std::vector<uint8_t>* bytes, uint32_t at, float v) { Put(bytes, at, v); }

// The 280-byte size is checked before the header is touched; a later group error can leave it
// partly built.
bool FFW_BuildAttachment(const FFWAttachmentDescription& a, FFWNode* header, std::string* error) {
  if (a.bytes.size() != 280) {
    *error = "attachment '" + a.name + "': the header holds 280 bytes";
    return false;
  }
  *header = FFW_MakeNode(280);
  header->bytes = a.bytes;
  FFW_NodeString(header, 0, a.name.c_str());
  for (const auto& [at, bytes] : a.groups) {
    size_t size = 0;
    for (const auto& g : kGroupSizes) {
      if (g[0] == at) size = g[1];
    }
    // A size of 0 means the place is not in the table. Shorter groups are allowed and padded with
    // zeros: 5 bytes at 64 become 9, while 10 are refused.
    if (size == 0 || bytes.size() > size) {
      *error = "attachment '" + a.name + "': no group of that size at " + std::to_string(at);
      return false;
    }
    std::vector<uint8_t> padded = bytes;
    padded.resize(size);
    if (IsRecordGroup(at)) {
      FFWNode r = FFW_MakeNode(size);
      r.bytes = padded;
      // The projectile weapon name is attached only when the description has a group at 216; an
      // empty vector there is enough, since it is padded to 144 bytes.
      if (at == 216 && !a.projectileWeaponName.empty()) FFW_NodeString(&r, 32, a.projectileWeaponName.c_str());
      FFW_NodeRecord(header, at, std::move(r));
    } else {
      FFW_NodeBytes(header, at, std::move(padded));
    }
  }
  // One 16-byte record holds both rumble names, at 0 and 8, and either may be absent.
  if (!a.fireRumble.empty() || !a.meleeImpactRumble.empty()) {
    FFWNode r = FFW_MakeNode(16);
    if (!a.fireRumble.empty()) FFW_NodeString(&r, 0, a.fireRumble.c_str());
    if (!a.meleeImpactRumble.empty()) FFW_NodeString(&r, 8, a.meleeImpactRumble.c_str());
    FFW_NodeRecord(header, 208, std::move(r));
  }
  return true;
}

// Both byte images must have their exact sizes. The weapon name is written twice, at the start of
// the header and of the definition.
bool FFW_BuildWeapon(const FFWWeaponDescription& w, FFWNode* header, std::string* error) {
  if (w.header.size() != 296 || w.def.size() != 2712) {
    *error = "weapon '" + w.name + "': the header holds 296 bytes and the definition 2712";
    return false;
  }
  *header = FFW_MakeNode(296);
  header->bytes = w.header;
  FFW_NodeString(header, 0, w.name.c_str());
  FFWNode def = FFW_MakeNode(2712);
  def.bytes = w.def;
  FFW_NodeString(&def, 0, w.name.c_str());
  if (!w.ammoName.empty()) FFW_NodeString(&def, 936, w.ammoName.c_str());
  if (!w.clipName.empty()) FFW_NodeString(&def, 952, w.clipName.c_str());
  if (!w.sharedAmmoCapName.empty()) FFW_NodeString(&def, 976, w.sharedAmmoCapName.c_str());
  if (!w.projectileWeaponName.empty()) FFW_NodeString(&def, 1808, w.projectileWeaponName.c_str());
  if (!w.fireRumble.empty()) FFW_NodeString(&def, 2352, w.fireRumble.c_str());
  if (!w.meleeImpactRumble.empty()) FFW_NodeString(&def, 2360, w.meleeImpactRumble.c_str());
  if (!w.turretFiringLoopSound.empty()) FFW_NodeString(&def, 2248, w.turretFiringLoopSound.c_str());
  if (!w.turretFireEndSound.empty()) FFW_NodeString(&def, 2256, w.turretFireEndSound.c_str());
  if (!w.turretSweepLoopSound.empty()) FFW_NodeString(&def, 2296, w.turretSweepLoopSound.c_str());
  // Both bounce tables are written at full length, 31 floats or 124 bytes. A table of 3 entries
  // fills bytes 0 to 11 and the rest stay 0.
  for (const auto& [at, table] : {std::pair{1888u, &w.parallelBounce}, std::pair{1896u, &w.perpendicularBounce}}) {
    if (table->empty()) continue;
    if (table->size() > FFW_WEAPDEF_BOUNCE_SURFACES) {
      *error = "weapon '" + w.name + "': a bounce table holds 31 surface types";
      return false;
    }
    std::vector<uint8_t> bytes(FFW_WEAPDEF_BOUNCE_SURFACES * 4);
    for (size_t i = 0; i < table->size(); ++i) Put(&bytes, static_cast<uint32_t>(i * 4), (*table)[i]);
    FFW_NodeBytes(&def, at, std::move(bytes));
  }
  if (!w.locationDamage.empty()) {
    // Unlike the bounce tables, this one is not padded: it has 22 entries or none.
    if (w.locationDamage.size() != 22) {
      *error = "weapon '" + w.name + "': the location damage table holds 22 hit locations";
      return false;
    }
    std::vector<uint8_t> bytes(22 * 4);
    for (size_t i = 0; i < 22; ++i) Put(&bytes, static_cast<uint32_t>(i * 4), w.locationDamage[i]);
    FFW_NodeBytes(&def, 2344, std::move(bytes));
  }
  // The definition is moved away here, so changes to it must come before this line.
  FFW_NodeRecord(header, 8, std::move(def));
  if (!w.altWeaponName.empty()) FFW_NodeString(header, 192, w.altWeaponName.c_str());
  // These arrays only borrow pointers into the description, with null for an empty slot, so that
  // one helper can serve lists of different lengths.
  const FFWAttachmentDescription* scopes[6];
  const FFWAttachmentDescription* altModes[3];
  const FFWAttachmentDescription* others[8];
  for (size_t i = 0; i < 6; ++i) scopes[i] = w.scopes[i] ? &*w.scopes[i] : nullptr;
  for (size_t i = 0; i < 3; ++i) altModes[i] = w.altModes[i] ? &*w.altModes[i] : nullptr;
  for (size_t i = 0; i < 8; ++i) others[i] = w.others[i] ? &*w.others[i] : nullptr;
  if (!AttachmentList(header, 32, scopes, 6, error) || !AttachmentList(header, 40, altModes, 3, error) ||
      !AttachmentList(header, 48, others, 8, error))
    return false;
  if (!w.animOverrides.empty()) {
    // The count at 64 belongs to the list at 72. With no overrides, the count bytes keep what the
    // description's header image holds.
    Put(&header->bytes, 64, static_cast<uint32_t>(w.animOverrides.size()));
    FFWField& f = FFW_NodeField(header, 72);
    for (const FFWWeaponAnimOverride& o : w.animOverrides) {
      FFWNode e = FFW_MakeNode(40);
      // The two ids are 16 bits wide and share the first 4 bytes; the three int32 values start at
      // 24.
      Put(&e.bytes, 0, o.attachmentIdA);
      Put(&e.bytes, 2, o.attachmentIdB);
      Put(&e.bytes, 24, o.animSlot);
      Put(&e.bytes, 28, o.time);
      Put(&e.bytes, 32, o.altTime);
      f.records.push_back(std::move(e));
    }
  }
  if (!w.comboValues.empty()) {
    Put(&header->bytes, 112, static_cast<uint32_t>(w.comboValues.size()));
    std::vector<uint8_t> bytes;
    uint32_t at = 0;
    for (const FFWWeaponComboValues& c : w.comboValues) {
      // Each entry packs four int32 values into 16 bytes, so the second entry starts at 16 and two
      // entries take 32 bytes.
      for (int32_t v : {c.attachmentId, c.value1, c.value2, c.value3}) {
        Put(&bytes, at, v);
        at += 4;
      }
    }
    FFW_NodeBytes(header, 120, std::move(bytes));
  }
  return true;
}
