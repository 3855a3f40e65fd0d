/*
 * Turns backslash-separated keys and values into bytes at the offsets a field table gives. The
 * table is hashed and sorted on first use; after that a key is hashed, found by binary search and
 * checked against the record's size, and its value is converted by the field's kind. Kinds without
 * a conversion here go to the caller's parsers. Fields are written in text order straight into the
 * record, so a false return leaves the earlier ones in place.
 */
#include "core/fields.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "core/error.h"
#include "core/strings.h"
#include "database/asset_hash.h"
#include "renderer/scene/r_asset_data.h"
#include "core/sound_alias.h"

namespace {
bool ByHash(const InfoFieldDef& a, const InfoFieldDef& b) { return a.hash < b.hash; }

// The next token of info (split at backslashes, empty tokens skipped), at most 1023 characters.
// Returns the length of the token before cutting; -1 at the end.
int32_t NextToken(const char*& s, char* token) {
  while (*s == '\\') ++s;
  if (!*s) return -1;
  int32_t n = 0;
  int32_t length = 0;
  while (*s && *s != '\\') {
    // A longer token is still read to its end, so the next call starts at a separator and the
    // returned length shows that text was cut.
    if (n < 1023) token[n++] = *s;
    ++length;
    ++s;
  }
  token[n] = 0;
  return length;
}
// The bytes a field of the kind writes at its offset (custom kinds write through their parser).
size_t FieldWidth(int32_t kind) {
  switch (kind) {
    case IFK_STRING_1024: return 1024;
    case IFK_STRING_64: return 64;
    case IFK_STRING_256: return 256;
    case IFK_BOOL8: return 1;
    case IFK_INT:
    case IFK_BOOL32:
    case IFK_FLOAT:
    case IFK_MPH_TO_IPS:
    case IFK_SECONDS_TO_MS: return 4;
    case IFK_MODEL:
    case IFK_SOUND_ALIAS: return sizeof(void*);
    case IFK_TRACER: return sizeof(XAssetHeader);
    // Custom kinds give 0, so the caller checks only their offset; how far a parser writes is up
    // to that parser.
    default: return 0;
  }
}
}  // namespace

bool Com_SetFieldsFromInfoString(uint8_t* record, size_t recordSize, InfoFieldDef* fields, int32_t fieldCount,
                                 const char* info, int32_t customKindLimit, InfoFieldCustomParse customParse,
                                 InfoFieldStringParse stringParse) {
  // A zero hash in the first entry marks a table not yet prepared. The sort reorders the caller's
  // own array, so it must be writable and its entries lose their declared positions.
  if (fieldCount > 0 && fields[0].hash == 0) {
    for (int32_t i = 0; i < fieldCount; ++i) fields[i].hash = Com_Crc32(fields[i].name, std::strlen(fields[i].name));
    std::sort(fields, fields + fieldCount, ByHash);
  }
  char key[1024];
  char value[1024];
  const char* s = info;
  for (;;) {
    if (NextToken(s, key) < 0) return true;
    int32_t valueLength = NextToken(s, value);
    if (valueLength < 0) return true;
    // The longest value accepted has 1022 characters.
    if (valueLength >= 1023) Com_RaiseError(ERR_DROP, ERR_LITERAL "Too many characters (max %d) in token %s\n", 1024, key);
    InfoFieldDef probe{};
    probe.hash = Com_Crc32(key, std::strlen(key));
    InfoFieldDef* end = fields + fieldCount;
    InfoFieldDef* field = std::lower_bound(fields, end, probe, ByHash);
    // lower_bound gives the first entry not below the hash, so equality must still be tested.
    // Unknown keys are skipped without an error.
    if (field == end || field->hash != probe.hash || !value[0]) continue;
    // A field of the table that does not lie inside the record is never written.
    if (field->offset < 0 || static_cast<size_t>(field->offset) + FieldWidth(field->kind) > recordSize) return false;
    uint8_t* target = record + field->offset;
    // What the record holds from the field on; the check above keeps every text inside it.
    const size_t room = recordSize - static_cast<size_t>(field->offset);
    switch (field->kind) {
      case IFK_CUSTOM_STRING:
        stringParse(target, value);
        break;
      case IFK_STRING_1024:
        I_CopyTerminated(reinterpret_cast<char*>(target), value, std::min<size_t>(1024, room));
        break;
      case IFK_STRING_64:
        I_CopyTerminated(reinterpret_cast<char*>(target), value, std::min<size_t>(64, room));
        break;
      case IFK_STRING_256:
        I_CopyTerminated(reinterpret_cast<char*>(target), value, std::min<size_t>(256, room));
        break;
      case IFK_INT: {
        int32_t v = static_cast<int32_t>(std::strtol(value, nullptr, 10));
        // An offset need not suit the type's alignment, so the bytes are copied rather than
        // assigned through a cast pointer.
        std::memcpy(target, &v, 4);
        break;
      }
      case IFK_BOOL32: {
        int32_t v = std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
        std::memcpy(target, &v, 4);
        break;
      }
      case IFK_BOOL8:
        *target = std::strtol(value, nullptr, 10) != 0 ? 1 : 0;
        break;
      case IFK_FLOAT: {
        float v = static_cast<float>(std::atof(value));
        std::memcpy(target, &v, 4);
        break;
      }
      case IFK_MPH_TO_IPS: {
        // A mile has 63360 inches and an hour 3600 seconds, hence 17.6: the text 10 is stored as
        // 176.
        float v = static_cast<float>(std::atof(value)) * 17.6f;
        std::memcpy(target, &v, 4);
        break;
      }
      case IFK_SECONDS_TO_MS: {
        // The fraction of a millisecond is dropped: 0.25 becomes 250, 0.0015 becomes 1.
        int32_t v = static_cast<int32_t>(static_cast<float>(std::atof(value)) * 1000.0f);
        std::memcpy(target, &v, 4);
        break;
      }
      case IFK_IGNORED_10:
      case IFK_IGNORED_12:
      case IFK_IGNORED_13:
        break;
      case IFK_MODEL: {
        void* model = R_RegisterModelIfPresent(value);
        // A missing model ends the whole load, and later keys are not read.
        if (!model) return false;
        std::memcpy(target, &model, sizeof(model));
        break;
      }
      case IFK_SOUND_ALIAS: {
        void* alias = Com_FindSoundAlias(value);
        std::memcpy(target, &alias, sizeof(alias));
        break;
      }
      case IFK_TRACER: {
        XAssetHeader header = DB_FindAssetHeader(ASSET_TYPE_TRACER, value, 1);
        std::memcpy(target, &header, sizeof(header));
        break;
      }
      default:
        if (field->kind > IFK_TRACER && field->kind < customKindLimit) {
          if (!customParse(record, value, field->kind, field->offset)) return false;
        } else {
          Com_RaiseError(ERR_DROP, ERR_LITERAL "Bad field type %i\n", field->kind);
        }
        break;
    }
  }
}
