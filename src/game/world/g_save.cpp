// Game-state archive coding: the header, record images through field lists, the strings and
// the checksum.
#include "game/world/g_save.h"

#include <cstdio>
#include <cstring>
#include <ctime>

#include "ai/bots/agent.h"
#include "ai/nav/ai_ent_handle.h"
#include "ai/nav/path_node.h"
#include "ai/nav/sentient.h"
#include "anim/dobj.h"
#include "core/build_info.h"
#include "core/common_misc.h"
#include "core/dvar.h"
#include "core/error.h"
#include "core/omnvars.h"
#include "core/strings.h"
#include "database/assets/models.h"
#include "game/players/p_game_client.h"
#include "game/shared/weapons/bg_weapon_registry.h"
#include "game/world/g_entity.h"
#include "game/world/g_tag_link.h"
#include "game/world/g_turret.h"
#include "game/world/g_weapon_names.h"
#include "physics/phys_object.h"
#include "script/scr_animtree.h"
#include "script/scr_fields.h"
#include "script/scr_memory_tree.h"
#include "script/scr_save_strings.h"
#include "server/sv_game_services.h"
#include "ui/ui_localization.h"
#include "vehicles/veh_services.h"

// Turns game records into a byte stream that another process can read, and back. Field lists name
// the members that hold pointers, string ids or handles; WriteField1 replaces each with an index
// or a presence flag and appends names after the record image, and ReadField reverses this. Writer
// and reader must use the same list in the same order, since the appended data carries no labels.
// G_WriteSaveHeader describes a finished body, and G_CheckReceivedSave tests that description
// before a body is used. Bad data ends in a drop error.
#define FIELD(record, member, type) {offsetof(record, member), type}

// The order of entries is part of the stream format, because the texts after the image follow it.
// A member that holds a pointer, a string id or a handle and isn't listed travels as raw bytes,
// which mean nothing in another process.
const SaveField g_entitySaveFields[] = {
    FIELD(gentity, gameClient, SF_CLIENT),
    FIELD(gentity, turretInfo, SF_TURRET),
    FIELD(gentity, agentRec, SF_AGENT),
    FIELD(gentity, sentientRec, SF_SENTIENT),
    FIELD(gentity, vehicleInstance, SF_VEHICLE),
    FIELD(gentity, physObject, SF_PHYSOBJECT),
    FIELD(gentity, code_classname, SF_STRING),
    FIELD(gentity, classname, SF_STRING),
    FIELD(gentity, script_linkname, SF_STRING),
    FIELD(gentity, target, SF_STRING),
    FIELD(gentity, targetname, SF_STRING),
    FIELD(gentity, sourceEntity, SF_ENTHANDLE),
    FIELD(gentity, kindData.target, SF_ENTHANDLE),
    FIELD(gentity, kindData.occupant, SF_ENTHANDLE),
    FIELD(gentity, carrierEntity, SF_ENTHANDLE),
    FIELD(gentity, attachTags[0], SF_STRING),
    FIELD(gentity, attachTags[1], SF_STRING),
    FIELD(gentity, attachTags[2], SF_STRING),
    FIELD(gentity, attachTags[3], SF_STRING),
    FIELD(gentity, attachTags[4], SF_STRING),
    FIELD(gentity, attachTags[5], SF_STRING),
    FIELD(gentity, attachTags[6], SF_STRING),
    FIELD(gentity, attachTags[7], SF_STRING),
    FIELD(gentity, attachTags[8], SF_STRING),
    FIELD(gentity, attachTags[9], SF_STRING),
    FIELD(gentity, attachTags[10], SF_STRING),
    FIELD(gentity, attachTags[11], SF_STRING),
    FIELD(gentity, attachTags[12], SF_STRING),
    FIELD(gentity, attachTags[13], SF_STRING),
    FIELD(gentity, attachTags[14], SF_STRING),
    FIELD(gentity, attachTags[15], SF_STRING),
    FIELD(gentity, attachTags[16], SF_STRING),
    FIELD(gentity, attachTags[17], SF_STRING),
    FIELD(gentity, attachTags[18], SF_STRING),
    FIELD(gentity, ownerHandle, SF_ENTHANDLE),
    FIELD(gentity, tagLink, SF_TAGLINK),
    FIELD(gentity, firstLinkedChild, SF_ENTITY),
    {0, SF_END},
};
static_assert(std::size(g_entitySaveFields) == 38, "37 entity fields and the end");

// What a link record names: its parent, the next child of that parent and the tag.
const SaveField g_tagLinkSaveFields[] = {
    FIELD(TagLink, parent, SF_ENTITY),
    FIELD(TagLink, nextSibling, SF_ENTITY),
    FIELD(TagLink, tagName, SF_STRING),
    {0, SF_END},
};

const SaveField g_clientSaveFields[] = {
    FIELD(GameClient, frame.useHoldEntity, SF_ENTHANDLE),
    FIELD(GameClient, frame.riotShieldTag, SF_STRING),
    {0, SF_END},
};

#undef FIELD

namespace {

// Used for both allocating and freeing a link block; the two sizes must agree.
constexpr int32_t TAG_LINK_BLOCK_SIZE = 128;
constexpr int32_t TAG_LINK_MEMORY_KIND = 18;
constexpr int32_t SCRIPT_ANIM_USER = 1;

// One shared archive, body buffer and read image serve the whole module, so only one save or
// restore can be under way at a time.
SaveArchive s_archive;
uint8_t s_body[SAVE_BODY_CAPACITY];
uint8_t s_readImage[SAVE_MAX_RECORD_SIZE];

// Header numbers are written lowest byte first whatever the machine's order: 0x01020304 becomes 04
// 03 02 01.
void PutU32(uint8_t* p, uint32_t v) {
  for (int32_t i = 0; i < 4; ++i) p[i] = static_cast<uint8_t>(v >> (8 * i));
}
uint32_t GetU32(const uint8_t* p) {
  return static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 | static_cast<uint32_t>(p[2]) << 16 |
         static_cast<uint32_t>(p[3]) << 24;
}

// A null text writes nothing, which leaves the field empty because the header was zeroed
// beforehand. size is the full field width, the terminator included.
void PutText(uint8_t* header, int32_t offset, int32_t size, const char* text) {
  if (text) I_CopyTerminated(reinterpret_cast<char*>(header + offset), text, static_cast<size_t>(size));
}

// Copies through memcpy because record offsets reach these as byte pointers, with no promise of
// alignment or type.
template <class T>
T Load(const uint8_t* p) {
  T v;
  std::memcpy(&v, p, sizeof(v));
  return v;
}
template <class T>
void Store(uint8_t* p, T v) {
  std::memcpy(p, &v, sizeof(v));
}

// The pointer kinds that index a table: the table's base, record size and count.
struct IndexTable {
  const void* base;
  size_t stride;
  uint32_t count;
  const char* name;
};

// Kinds listed here share one encoding, index + 1 with 0 for null, so both directions handle them
// before their own switch. False means the kind needs its own case.
bool TableOf(uint32_t type, IndexTable* out) {
  switch (type) {
    case SF_ENTITY: *out = {g_entities, sizeof(gentity), ENTITY_COUNT, "entity"}; return true;
    case SF_CLIENT: *out = {g_clients, sizeof(GameClient), GAME_CLIENT_COUNT, "client"}; return true;
    case SF_AGENT: *out = {g_agents, sizeof(Agent), AGENT_COUNT, "agent"}; return true;
    case SF_TURRET: *out = {g_turrets, sizeof(TurretInfo), TURRET_SLOT_COUNT, "turret"}; return true;
    case SF_SENTIENT: *out = {g_sentients, sizeof(Sentient), SENTIENT_COUNT, "sentient"}; return true;
    default: return false;
  }
}

// Index + 1 of a record in its table (0 for null); a pointer outside the table gives a value
// above the count, which the caller reports.
uint32_t PointerIndex(const IndexTable& table, const void* p) {
  if (!p) return 0;
  const auto* base = static_cast<const uint8_t*>(table.base);
  const auto* at = static_cast<const uint8_t*>(p);
  if (at < base) return UINT32_MAX;
  const size_t offset = static_cast<size_t>(at - base);
  // A pointer into the middle of a record is refused as well. With a valid table, the third record
  // has offset 2 * stride and yields 3.
  if (offset % table.stride) return UINT32_MAX;
  const size_t index = offset / table.stride;
  return index >= table.count ? UINT32_MAX : static_cast<uint32_t>(index + 1);
}

// Formats into a bounded buffer and passes the result as an argument to "%s", so a percent sign in
// a name from the archive isn't taken as a format.
[[noreturn]] void Drop(const char* format, ...) __attribute__((format(printf, 1, 2)));
void Drop(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  Com_RaiseError(ERR_DROP, "%s", text);
  __builtin_unreachable();  // a drop error unwinds to the recovery point
}

// A length byte is written even for no weapon, because the image holds no presence flag the reader
// uses for this kind. A weapon whose low byte is zero counts as none.
void WriteWeaponName(uint32_t weapon, MemFile* file) {
  char name[256];
  uint8_t length = 0;
  if (weapon & 0xFF) {
    BG_GetWeaponFullName(weapon, false, name, sizeof(name));
    const size_t n = std::strlen(name);
    length = static_cast<uint8_t>(n > 255 ? 255 : n);
  }
  MemFile_WriteData(file, 1, &length);
  if (length) MemFile_WriteData(file, length, name);
}

// One field converted back, held until every field of the record has passed its checks.
struct DecodedField {
  uint32_t type;
  uint64_t offset;
  uint64_t pointer;   // pointer kinds
  uint32_t word;      // strings, weapons, handle targets (entity or sentient index + 1)
};

void ReleaseDecoded(DecodedField* fields, int32_t count);

// Bytes the field takes up in the image, used to check that it ends inside the record. Kinds not
// named are stored as 64-bit values; a new narrower kind must be added here.
uint64_t FieldWidth(uint32_t type) {
  switch (type) {
    case SF_STRING16: return 2;
    case SF_STRING:
    case SF_ENTHANDLE:
    case SF_SENTIENTHANDLE:
    case SF_WEAPON: return 4;
    default: return 8;
  }
}

// Frees the link's own tag name and block. Its parent and sibling point into the entity table and
// are left alone.
void ReleaseTagLink(TagLink* link) {
  if (!link) return;
  if (link->tagName) ScrStr_Release(link->tagName);
  MT_FreeBlock(link, TAG_LINK_BLOCK_SIZE);
}

void ReleaseDecoded(DecodedField* fields, int32_t count) {
  for (int32_t i = 0; i < count; ++i) {
    DecodedField& f = fields[i];
    if (f.type == SF_STRING && f.word) ScrStr_Release(f.word);
    if (f.type == SF_STRING16 && f.word) ScrStr_Release(f.word);
    if (f.type == SF_TAGLINK) ReleaseTagLink(reinterpret_cast<TagLink*>(f.pointer));
    if (f.type == SF_ANIMTREE && f.pointer) XAnimTree_FreeScriptOwned(reinterpret_cast<XAnimTree*>(f.pointer));
    // Marks the entry as released, so a second pass over the same array does nothing.
    f.type = SF_END;
  }
}

void DecodeRecord(const SaveField* fields, const uint8_t* image, int32_t length, MemFile* file, DecodedField* out,
                  int32_t* count);

// Decodes one field of the image; *failure receives the message of an out-of-range value.
bool DecodeField(const SaveField& field, const uint8_t* image, MemFile* file, DecodedField* out, char* failure,
                 size_t failureSize) {
  const uint8_t* p = image + field.offset;
  out->type = field.type;
  out->offset = field.offset;
  out->pointer = 0;
  out->word = 0;
  const uint32_t n = Load<uint32_t>(p);
  IndexTable table;
  if (TableOf(field.type, &table)) {
    if (n > table.count) {
      std::snprintf(failure, failureSize, "%s out of range (%i)", table.name, static_cast<int32_t>(n));
      return false;
    }
    // Undoes the + 1 of the writer: 3 becomes the third record, while 0 leaves the pointer null.
    if (n) out->pointer = reinterpret_cast<uint64_t>(static_cast<const uint8_t*>(table.base) + (n - 1) * table.stride);
    return true;
  }
  switch (field.type) {
    case SF_STRING:
      // The word is only a presence flag; the text itself comes next in the stream. The string
      // reference obtained here belongs to the decoded field.
      if (n) {
        const char* text = MemFile_ReadString(file);
        out->word = text ? ScrStr_FromText(text, 0) : 0;
      }
      return true;
    case SF_MODEL:
      if (n) {
        const char* name = MemFile_ReadString(file);
        if (!name || !*name) {
          std::snprintf(failure, failureSize, "model without a name");
          return false;
        }
        out->pointer = reinterpret_cast<uint64_t>(SV_RegisterXModel(name));
      }
      return true;
    case SF_ENTHANDLE:
      if (n > static_cast<uint32_t>(ENTITY_COUNT)) {
        std::snprintf(failure, failureSize, "entity out of range (%i)", static_cast<int32_t>(n));
        return false;
      }
      out->word = n;
      return true;
    case SF_SENTIENTHANDLE:
      if (n > static_cast<uint32_t>(SENTIENT_COUNT)) {
        std::snprintf(failure, failureSize, "sentient out of range (%i)", static_cast<int32_t>(n));
        return false;
      }
      out->word = n;
      return true;
    case SF_VEHICLE:
      if (n) {
        VehicleInstance* vehicle = VEH_GetVehicleByIndex(static_cast<int32_t>(n) - 1);
        if (!vehicle) {
          std::snprintf(failure, failureSize, "vehicle out of range (%i)", static_cast<int32_t>(n));
          return false;
        }
        out->pointer = reinterpret_cast<uint64_t>(vehicle);
      }
      return true;
    case SF_STRING16: {
      const uint16_t index = Load<uint16_t>(p);
      out->word = index ? Scr_SaveIndexToString(index) : 0;
      return true;
    }
    // The number is checked against the current body count, so the bodies of the entity world must
    // be in place before a record naming them is read.
    case SF_PHYSOBJECT:
      if (n) {
        const int32_t bodies = Phys_GetWorld(PHYSICS_WORLD_ENTITIES)->bodyCount;
        if (n > static_cast<uint32_t>(bodies)) {
          std::snprintf(failure, failureSize, "physics object out of range (%i)", static_cast<int32_t>(n));
          return false;
        }
        out->pointer = reinterpret_cast<uint64_t>(Phys_GetObjectByIndex(PHYSICS_WORLD_ENTITIES, n - 1));
      }
      return true;
    case SF_PATHNODE:
      if (n) {
        if (n > static_cast<uint32_t>(PathNode_GetSpawnedCount())) {
          std::snprintf(failure, failureSize, "node out of range (%i)", static_cast<int32_t>(n));
          return false;
        }
        // PathNode_FromNumber takes the stored number as it is, with no subtraction, unlike the
        // vehicle and physics lookups.
        out->pointer = reinterpret_cast<uint64_t>(PathNode_FromNumber(static_cast<int32_t>(n)));
      }
      return true;
    case SF_ANIMTREE:
      if (n) {
        // Tree numbers are stored without + 1 and 0 means none, so n goes to the lookup unshifted.
        // The record gets a newly created tree for that set.
        XAnimSet* set = n <= static_cast<uint32_t>(SCR_MAX_ANIMTREES) ? Scr_GetAnimTreeAnims(static_cast<int32_t>(n))
                                                                      : nullptr;
        if (!set) {
          std::snprintf(failure, failureSize, "anim tree out of range (%i)", static_cast<int32_t>(n));
          return false;
        }
        out->pointer = reinterpret_cast<uint64_t>(XAnimTree_CreateScriptOwned(set));
      }
      return true;
    case SF_TAGLINK:
      if (n) {
        static_assert(sizeof(TagLink) <= TAG_LINK_BLOCK_SIZE, "tag link fits its block");
        // A buffer of its own is needed: the shared read image still holds the outer record, whose
        // later fields are yet to be decoded.
        uint8_t image[sizeof(TagLink)];
        G_SaveReadBytes(image, sizeof(TagLink), file);
        DecodedField inner[4];
        int32_t innerCount = 0;
        // Comes before the allocation, so a bad field inside the link raises its error with no
        // block to give back.
        DecodeRecord(g_tagLinkSaveFields, image, sizeof(TagLink), file, inner, &innerCount);
        auto* link = static_cast<TagLink*>(MT_AllocBlock(TAG_LINK_BLOCK_SIZE, TAG_LINK_MEMORY_KIND));
        std::memcpy(link, image, sizeof(TagLink));
        // The copied image still holds indexes and a flag in these places; each is replaced by the
        // decoded value.
        for (int32_t i = 0; i < innerCount; ++i) {
          auto* at = reinterpret_cast<uint8_t*>(link) + inner[i].offset;
          if (inner[i].type == SF_STRING) Store<uint32_t>(at, inner[i].word);
          else Store<uint64_t>(at, inner[i].pointer);
        }
        out->pointer = reinterpret_cast<uint64_t>(link);
      }
      return true;
    case SF_WEAPON: {
      uint8_t length = 0;
      // The length byte is read unconditionally, matching WriteWeaponName. It can't exceed 255, so
      // the terminator fits the 256-byte buffer.
      G_SaveReadBytes(&length, 1, file);
      char name[256];
      if (length) G_SaveReadBytes(name, length, file);
      name[length] = 0;
      out->word = length ? G_WeaponIndexFromName(name) : 0;
      return true;
    }
    default:
      std::snprintf(failure, failureSize, "unknown field type");
      return false;
  }
}

// Decodes every field of a record image in list order; on any failure what was decoded is
// released and the drop error raised (nothing of the caller's record is touched).
void DecodeRecord(const SaveField* fields, const uint8_t* image, int32_t length, MemFile* file, DecodedField* out,
                  int32_t* count) {
  *count = 0;
  try {
    for (const SaveField* f = fields; f->type != SF_END; ++f) {
      if (*count >= SAVE_MAX_FIELDS) Drop("ReadField: too many fields");
      // Checked before the field is loaded, since the list's offsets must lie within the image
      // length the caller gave.
      if (f->offset + FieldWidth(f->type) > static_cast<uint64_t>(length)) Drop("ReadField: field outside the record");
      char failure[256];
      DecodedField* d = &out[*count];
      const bool ok = DecodeField(*f, image, file, d, failure, sizeof(failure));
      // Counted before the result is tested, so the failed entry is within the range that gets
      // released; its type is set to the end mark to have it passed over.
      ++*count;
      if (!ok) {
        d->type = SF_END;
        Drop("ReadField: %s", failure);
      }
    }
  } catch (...) {
    // Gives back the strings, links and trees of the earlier fields, then lets the error travel
    // on. For a nested link, the outer call's handler repeats this for its own fields.
    ReleaseDecoded(out, *count);
    *count = 0;
    throw;
  }
}

}  // namespace

SaveArchive* G_GetSaveBuffer(bool none) { return none ? nullptr : &s_archive; }
uint8_t* G_SaveBodyBuffer() { return s_body; }
MemFile* G_SaveMemFile(SaveArchive* archive) { return &archive->file; }

void G_WriteSaveHeader(const char* text1, const char* text2, const char* text3, int32_t value4, int32_t value956,
                       int32_t value12, uint8_t* header, const MemFile* file) {
  // Zeroing first gives unused bytes and missing texts a fixed value.
  std::memset(header, 0, SAVE_HEADER_SIZE);
  const uint64_t size = file->size;
  PutU32(header + SAVE_OFS_VERSION, SAVE_VERSION);
  PutU32(header + SAVE_OFS_VALUE4, static_cast<uint32_t>(value4));
  // Covers the body as it is now, so the header has to be written after the last write to the
  // file.
  PutU32(header + SAVE_OFS_CHECKSUM, G_SaveAdler32(file->data, size));
  PutU32(header + SAVE_OFS_VALUE12, static_cast<uint32_t>(value12));
  uint32_t identity[3];
  // The script identity goes into the header so that a reader can compare it with the scripts it
  // has loaded.
  Scr_GetChecksum(identity);
  for (int32_t i = 0; i < 3; ++i) PutU32(header + SAVE_OFS_SCRIPT_ID + 4 * i, identity[i]);
  PutText(header, SAVE_OFS_MAPNAME, 256, Dvar_GetStringByName("mapname"));
  PutText(header, SAVE_OFS_BUILD, 128, Com_GetBuildString());
  PutU32(header + SAVE_OFS_GLOBAL_OMNVARS, static_cast<uint32_t>(Omnvar_GetGlobalCount()));
  PutU32(header + SAVE_OFS_CLIENT_OMNVARS, static_cast<uint32_t>(Omnvar_GetClientCount()));
  PutText(header, SAVE_OFS_GAMETYPE, 128, Dvar_GetStringByName("g_gametype"));
  PutU32(header + SAVE_OFS_PROTOCOL, static_cast<uint32_t>(Com_GetSaveProtocol()));
  PutText(header, SAVE_OFS_TEXT3, 64, text3);
  PutText(header, SAVE_OFS_TEXT2, 256, text2);
  PutText(header, SAVE_OFS_TEXT1, 64, text1);
  PutU32(header + SAVE_OFS_VALUE956, static_cast<uint32_t>(value956));
  std::tm now{};
  Com_GetLocalTime(0, &now);
  const int32_t fields[9] = {now.tm_sec, now.tm_min,  now.tm_hour, now.tm_mday, now.tm_mon,
                             now.tm_year, now.tm_wday, now.tm_yday, now.tm_isdst};
  // Stores the nine calendar fields one by one as 32-bit numbers instead of copying std::tm, whose
  // layout differs between platforms.
  for (int32_t i = 0; i < 9; ++i) PutU32(header + SAVE_OFS_TIME + 4 * i, static_cast<uint32_t>(fields[i]));
  PutU32(header + SAVE_OFS_BODY_SIZE, static_cast<uint32_t>(size));
}

// The standard Adler-32 sum. The single byte 0x61 makes both sums 98 and the result 0x00620062;
// empty input gives 1.
uint32_t G_SaveAdler32(const uint8_t* data, uint64_t length) {
  uint32_t a = 1;
  uint32_t b = 0;
  while (length) {
    // 5,504 bytes keep both sums inside 32 bits before the reduction.
    const uint64_t run = length < 5504 ? length : 5504;
    for (uint64_t i = 0; i < run; ++i) {
      a += data[i];
      b += a;
    }
    a %= 65521u;
    b %= 65521u;
    data += run;
    length -= run;
  }
  return b << 16 | a;
}

// Takes the length from the archive's header, not from the file, so the header must be filled in
// first.
uint32_t G_SaveChecksum(const SaveArchive* archive) {
  return G_SaveAdler32(archive->file.data, GetU32(archive->header + SAVE_OFS_BODY_SIZE));
}

void G_CheckReceivedSave(const uint8_t* header, const uint8_t* body, uint64_t receivedBodyBytes) {
  const uint32_t version = GetU32(header + SAVE_OFS_VERSION);
  if (version != static_cast<uint32_t>(SAVE_VERSION))
    Drop("Game state archive version %u, expected %i", version, SAVE_VERSION);
  const uint32_t size = GetU32(header + SAVE_OFS_BODY_SIZE);
  // Must precede the checksum, which reads as many bytes as the header states; the comparison
  // keeps that within what arrived. An empty body is refused too.
  if (size == 0 || size != receivedBodyBytes)
    Drop("Game state archive states %u bytes, %llu received", size, static_cast<unsigned long long>(receivedBodyBytes));
  if (G_SaveAdler32(body, size) != GetU32(header + SAVE_OFS_CHECKSUM)) Drop("Game state archive checksum mismatch");
}

// Works in two passes: the first encodes the listed fields into copy, the second appends the
// variable-length data after the image. copy must already hold the record's bytes, because only
// the listed fields are stored into it.
void WriteField1(const SaveField* fields, const void* record, void* copy, int32_t length, MemFile* file) {
  const auto* src = static_cast<const uint8_t*>(record);
  auto* dst = static_cast<uint8_t*>(copy);
  for (const SaveField* f = fields; f->type != SF_END; ++f) {
    const uint8_t* from = src + f->offset;
    uint8_t* to = dst + f->offset;
    IndexTable table;
    if (TableOf(f->type, &table)) {
      const uint32_t n = PointerIndex(table, Load<const void*>(from));
      // PointerIndex reports a stray pointer as the largest value, which exceeds the count and
      // prints as -1.
      if (n > table.count) Drop("WriteField1: %s out of range (%i)", table.name, static_cast<int32_t>(n));
      Store<uint64_t>(to, n);
      continue;
    }
    switch (f->type) {
      // Only presence goes into the image; ids differ between processes, so the text is written in
      // the second pass.
      case SF_STRING: Store<uint32_t>(to, Load<uint32_t>(from) ? 1u : 0u); break;
      case SF_MODEL:
      case SF_TAGLINK: Store<uint64_t>(to, Load<const void*>(from) ? 1u : 0u); break;
      case SF_ENTHANDLE: {
        // The handle is resolved to its entity first, so one that resolves to nothing is written
        // as 0.
        const gentity* ent = EntHandle_Get(reinterpret_cast<const EntHandle*>(from));
        Store<uint32_t>(to, ent ? static_cast<uint32_t>(G_EntityNumber(ent) + 1) : 0u);
        break;
      }
      case SF_SENTIENTHANDLE: {
        const int32_t index = EntHandle_GetSentientIndex(reinterpret_cast<const SentientHandle*>(from));
        Store<uint32_t>(to, index >= 0 ? static_cast<uint32_t>(index + 1) : 0u);
        break;
      }
      case SF_VEHICLE: {
        const auto* vehicle = Load<const VehicleInstance*>(from);
        uint64_t n = 0;
        if (vehicle) {
          const int32_t index = VEH_GetVehicleIndex(vehicle);
          if (index < 0) Drop("WriteField1: vehicle out of range (%i)", index);
          n = static_cast<uint64_t>(index + 1);
        }
        Store<uint64_t>(to, n);
        break;
      }
      case SF_STRING16: {
        const uint16_t id = Load<uint16_t>(from);
        // No text follows this kind; the number refers to the table of script save strings, which
        // the reader must have at hand.
        Store<uint16_t>(to, id ? Scr_StringToSaveIndex(id) : 0);
        break;
      }
      case SF_PHYSOBJECT: {
        const auto* body = Load<const PhysBody*>(from);
        Store<uint64_t>(to, body ? Phys_GetObjectIndex(body) + 1u : 0u);
        break;
      }
      case SF_PATHNODE: {
        const auto* node = Load<const pathnode*>(from);
        Store<uint64_t>(to, node ? static_cast<uint64_t>(PathNode_GetIndex(node) + 1) : 0u);
        break;
      }
      case SF_ANIMTREE: {
        const auto* tree = Load<const XAnimTree*>(from);
        Store<uint64_t>(to, tree ? static_cast<uint64_t>(Scr_FindAnimTreeIndex(tree->anims, SCRIPT_ANIM_USER)) : 0u);
        break;
      }
      // The image keeps the raw number, which the reader ignores in favour of the name appended
      // below.
      case SF_WEAPON: break;
      default: Drop("WriteField1: unknown field type");
    }
  }
  MemFile_WriteData(file, length, copy);
  // Reads the original record, not copy, where the ids and pointers have been replaced by flags.
  for (const SaveField* f = fields; f->type != SF_END; ++f) {
    const uint8_t* from = src + f->offset;
    switch (f->type) {
      case SF_STRING:
        if (const uint32_t id = Load<uint32_t>(from)) MemFile_WriteString(file, ScrStr_ToText(id));
        break;
      case SF_MODEL:
        if (const auto* model = Load<const XModel*>(from)) MemFile_WriteString(file, model->name);
        break;
      case SF_TAGLINK:
        if (const auto* link = Load<const TagLink*>(from)) {
          // The nested call encodes into this copy, so the live link keeps its pointers.
          TagLink linkCopy = *link;
          WriteField1(g_tagLinkSaveFields, link, &linkCopy, sizeof(TagLink), file);
        }
        break;
      case SF_WEAPON: WriteWeaponName(Load<uint32_t>(from), file); break;
      default: break;
    }
  }
}

void ReadField(const SaveField* fields, void* record, int32_t length, MemFile* file) {
  // The bound is the size of the shared read image; a negative length would turn into a huge one
  // in the copy below.
  if (length < 0 || length > SAVE_MAX_RECORD_SIZE) Drop("ReadField: record of %i bytes", length);
  // The image is read aside and every field decoded and checked before the record changes.
  static uint8_t* const image = s_readImage;
  G_SaveReadBytes(image, length, file);
  DecodedField decoded[SAVE_MAX_FIELDS];
  int32_t count = 0;
  DecodeRecord(fields, image, length, file, decoded, &count);

  auto* dst = static_cast<uint8_t*>(record);
  // Comes after decoding, so a failed read leaves the record as it was, and before the copy, which
  // would overwrite the old string ids and handles while their references were still held.
  G_ReleaseSaveFields(fields, record);
  // Brings in the plain members in one go. The listed fields now hold encoded numbers until the
  // loop replaces them.
  std::memcpy(dst, image, static_cast<size_t>(length));
  for (int32_t i = 0; i < count; ++i) {
    const DecodedField& d = decoded[i];
    uint8_t* at = dst + d.offset;
    switch (d.type) {
      case SF_STRING: Store<uint32_t>(at, d.word); break;
      case SF_STRING16: Store<uint16_t>(at, static_cast<uint16_t>(d.word)); break;
      case SF_WEAPON: Store<uint32_t>(at, d.word); break;
      // The copied image left a number in the handle's bytes, so the handle is cleared before
      // EntHandle_Set receives it. Word 5 means entity 4, and 0 means no target.
      case SF_ENTHANDLE: {
        auto* handle = reinterpret_cast<EntHandle*>(at);
        *handle = {};
        gentity* target = d.word ? &g_entities[d.word - 1] : nullptr;
        // A record read before its target (turrets and sentients come before the entities)
        // still names the right number: a slot's number is its index.
        if (target) target->entityState.entityNum = static_cast<int32_t>(d.word - 1);
        EntHandle_Set(handle, target);
        break;
      }
      case SF_SENTIENTHANDLE: {
        auto* handle = reinterpret_cast<SentientHandle*>(at);
        *handle = {};
        // An absent sentient was stored as 0 and arrives here as -1.
        EntHandle_SetSentient(handle, static_cast<int32_t>(d.word) - 1);
        break;
      }
      default: Store<uint64_t>(at, d.pointer); break;
    }
  }
}

// Clears only the string and entity handle fields; the other kinds are not touched. It can also be
// used on its own to empty a record before it is discarded.
void G_ReleaseSaveFields(const SaveField* fields, void* record) {
  auto* base = static_cast<uint8_t*>(record);
  for (const SaveField* f = fields; f->type != SF_END; ++f) {
    uint8_t* at = base + f->offset;
    if (f->type == SF_STRING) {
      ScrStr_SetField(reinterpret_cast<ScrStringId*>(at), 0);
    } else if (f->type == SF_ENTHANDLE) {
      EntHandle_Set(reinterpret_cast<EntHandle*>(at), nullptr);
    }
  }
}

void G_SaveWriteString(const char* text, int32_t bufferSize, MemFile* file) {
  const size_t length = std::strlen(text);
  // Buffers above 256 bytes use a two-byte length, lowest byte first, others a single byte. The
  // reader must pass a size on the same side of that limit, and the text must be shorter than
  // bufferSize.
  if (bufferSize > 256) {
    const uint16_t n = static_cast<uint16_t>(length);
    uint8_t bytes[2] = {static_cast<uint8_t>(n & 0xFF), static_cast<uint8_t>(n >> 8)};
    MemFile_WriteData(file, 2, bytes);
  } else {
    const uint8_t n = static_cast<uint8_t>(length);
    MemFile_WriteData(file, 1, &n);
  }
  MemFile_WriteData(file, static_cast<int32_t>(length), text);
}

void G_SaveReadString(char* out, int32_t bufferSize, MemFile* file) {
  int32_t length = 0;
  if (bufferSize > 256) {
    uint8_t bytes[2];
    G_SaveReadBytes(bytes, 2, file);
    length = bytes[0] | bytes[1] << 8;
  } else {
    uint8_t n = 0;
    G_SaveReadBytes(&n, 1, file);
    length = n;
  }
  // The archive comes from another server: a bad length abandons the restore, it does not end
  // this process.
  if (length >= bufferSize) G_SaveError(0, "GAME_ERR_SAVEGAME_BAD");
  G_SaveReadBytes(out, length, file);
  out[length] = 0;
}

void G_SaveReadBytes(void* out, int32_t count, MemFile* file) {
  // A zero count reads nothing, so an empty string needs no special case.
  if (count > 0) MemFile_ReadData(file, count, out);
}

// Kind 1 ends the process with a localized text; the other kinds raise a drop error that carries
// the formatted text as it is.
void G_SaveError(int32_t kind, const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof(text), format, args);
  va_end(args);
  if (kind == 1) Sys_Error("%s", Loc_GetStringOrCopy(text));
  Com_RaiseError(ERR_DROP, "%s", text);
}
