// Structured-data definitions from a text description, as structureddatadef assets and as
// buffers laid out by them.
#include "fastfile_writer/zone_structured_data.h"

#include <cstdlib>
#include <cstring>
#include <map>
#include <sstream>

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// The numeric values are part of the output: PutType copies them unchanged into the asset's type
// records. Inserting or moving an entry would therefore renumber the kinds in the assets written.
enum Kind : int32_t { kInt, kByte, kBool, kString, kEnum, kStruct, kIndexed, kEnumArray, kFloat, kShort };

// A type as written in the description. Parsing keeps the target's name only, and TypeIndex turns
// it into a position when the asset is built, so a member may name an enum, struct or array that
// is described further down.
struct TypeRef {
  int32_t kind = kInt;
  std::string target;  // enum, struct or array name
  // Used by kString alone: the bytes reserved for the text, its terminator included.
  uint32_t capacity = 0;
};

struct Member {
  std::string name;
  TypeRef type;
  // Counted in bytes from the start of the struct, but in bits when the type is kBool.
  uint32_t offset = 0;
};

struct Struct {
  std::string name;
  // Copied into the struct's asset record. Neither the parser nor SetValue compares it with the
  // members' offsets.
  uint32_t size = 0;
  std::vector<Member> members;
};

// Covers two kinds of array. With byEnum false, slots are numbered and bounded by count; with
// byEnum true, slots are the entries of enumName and count stays 0.
struct Array {
  std::string name;
  bool byEnum = false;
  std::string enumName;
  int32_t count = 0;
  TypeRef element;
  // The distance from one slot to the next: bytes, or bits when the element is kBool.
  uint32_t elementSize = 0;
};

struct Enum {
  std::string name;
  std::vector<std::string> entries;
};

}  // namespace

// Holds what the parser read, in description order. That order matters, because type records in
// the asset refer to enums, structs and arrays by position.
struct FFWDataDescription {
  int32_t version = 0;
  uint32_t checksum = 0;
  std::vector<Enum> enums;
  std::vector<Struct> structs;
  std::vector<Array> arrays;  // indexed and enum arrays, each kind keeps its own order
  std::string root;
  uint32_t size = 0;
};

namespace {

// Linear search by name. The first of several equal names wins, and -1 means not found.
template <class T>
int32_t Find(const std::vector<T>& list, const std::string& name) {
  for (size_t i = 0; i < list.size(); ++i)
    if (list[i].name == name) return static_cast<int32_t>(i);
  return -1;
}

// Accepts a plain word such as "int", or a word and a target split at the first colon: "enum:Mode"
// gives kEnum with target "Mode". The target's existence is not tested here but in TypeIndex.
bool ParseType(const std::string& text, TypeRef* type, std::string* error) {
  static const struct {
    const char* word;
    int32_t kind;
  } kPlain[] = {{"int", kInt}, {"byte", kByte}, {"bool", kBool}, {"short", kShort}, {"float", kFloat}};
  for (const auto& p : kPlain) {
    if (text == p.word) {
      type->kind = p.kind;
      return true;
    }
  }
  size_t colon = text.find(':');
  std::string word = text.substr(0, colon);
  std::string rest = colon == std::string::npos ? "" : text.substr(colon + 1);
  // A word with nothing after its colon, such as "struct:", skips this block and is reported as an
  // unknown type.
  if (!rest.empty()) {
    if (word == "string") {
      type->kind = kString;
      type->capacity = static_cast<uint32_t>(std::strtoul(rest.c_str(), nullptr, 10));
      return type->capacity > 0;
    }
    static const struct {
      const char* word;
      int32_t kind;
    } kNamed[] = {{"enum", kEnum}, {"struct", kStruct}, {"array", kIndexed}, {"enumarray", kEnumArray}};
    for (const auto& n : kNamed) {
      if (word == n.word) {
        type->kind = n.kind;
        type->target = rest;
        return true;
      }
    }
  }
  *error = "unknown type '" + text + "'";
  return false;
}

// The index a type record stores: capacity, or the position in its list.
bool TypeIndex(const FFWDataDescription& d, const TypeRef& type, uint32_t* index, std::string* error) {
  int32_t found = 0;
  switch (type.kind) {
    case kString: *index = type.capacity; return true;
    case kEnum: found = Find(d.enums, type.target); break;
    case kStruct: found = Find(d.structs, type.target); break;
    case kIndexed:
    case kEnumArray: {
      found = -1;
      int32_t position = 0;
      // Both array kinds share one list, but the asset stores them as two tables, so positions are
      // counted per kind. With A indexed, B by enum and C indexed, C gets index 1 and B gets 0. An
      // indexed and an enum array may share a name without clashing.
      for (const Array& a : d.arrays) {
        if (a.byEnum != (type.kind == kEnumArray)) continue;
        if (a.name == type.target) found = position;
        ++position;
      }
      break;
    }
    // Plain kinds refer to no list and need no capacity, so their index word is 0.
    default: *index = 0; return true;
  }
  if (found < 0) {
    *error = "type names '" + type.target + "', which is not described";
    return false;
  }
  *index = static_cast<uint32_t>(found);
  return true;
}

// A type record is eight bytes, the kind followed by its index. The node must already reach at
// least to at + 8.
void PutType(FFWNode* node, uint32_t at, int32_t kind, uint32_t index) {
  std::memcpy(node->bytes.data() + at, &kind, 4);
  std::memcpy(node->bytes.data() + at + 4, &index, 4);
}

// Overwrites four bytes in place and never grows the vector, so callers size it first.
void Put32(std::vector<uint8_t>* bytes, size_t at, uint32_t value) { std::memcpy(bytes->data() + at, &value, 4); }

}  // namespace

// Reads one statement per line, chosen by its first word and its word count. On success the caller
// owns *out and releases it with FFW_FreeStructuredDataDescription; on failure the partial
// description is deleted and *out is left untouched.
bool FFW_ParseStructuredDataDescription(const std::string& text, FFWDataDescription** out, std::string* error) {
  auto* d = new FFWDataDescription;
  std::istringstream lines(text);
  std::string line;
  int32_t number = 0;
  Struct* current = nullptr;
  // Callers may pass *error itself as the reason: the full message is built as a temporary before
  // it is assigned back.
  auto fail = [&](const std::string& why) {
    *error = "description line " + std::to_string(number) + ": " + why;
    delete d;
    return false;
  };
  while (std::getline(lines, line)) {
    ++number;
    // Drops a comment. Without a '#', find gives npos and substr keeps the whole line.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.empty()) continue;
    if (w[0] == "version" && w.size() >= 2) {
      d->version = std::atoi(w[1].c_str());
      // Base 0 lets the checksum be written in decimal or with a 0x prefix.
      if (w.size() >= 3) d->checksum = static_cast<uint32_t>(std::strtoul(w[2].c_str(), nullptr, 0));
    } else if (w[0] == "enum" && w.size() >= 2) {
      d->enums.push_back({w[1], std::vector<std::string>(w.begin() + 2, w.end())});
    } else if (w[0] == "struct" && w.size() == 3) {
      d->structs.push_back({w[1], static_cast<uint32_t>(std::strtoul(w[2].c_str(), nullptr, 10)), {}});
      // Growing the vector can move the structs and leave the old pointer dangling, so it is
      // replaced right after each push. Other statements don't reset it: a member line after an
      // array line still joins the latest struct.
      current = &d->structs.back();
    } else if (w[0] == "member" && w.size() == 4) {
      if (!current) return fail("member outside a struct");
      Member m;
      m.name = w[1];
      if (!ParseType(w[2], &m.type, error)) return fail(*error);
      m.offset = static_cast<uint32_t>(std::strtoul(w[3].c_str(), nullptr, 10));
      current->members.push_back(m);
    } else if (w[0] == "array" && w.size() == 5) {
      Array a;
      a.name = w[1];
      a.count = std::atoi(w[2].c_str());
      if (!ParseType(w[3], &a.element, error)) return fail(*error);
      a.elementSize = static_cast<uint32_t>(std::strtoul(w[4].c_str(), nullptr, 10));
      d->arrays.push_back(a);
    } else if (w[0] == "enumarray" && w.size() == 5) {
      Array a;
      a.name = w[1];
      a.byEnum = true;
      a.enumName = w[2];
      if (!ParseType(w[3], &a.element, error)) return fail(*error);
      a.elementSize = static_cast<uint32_t>(std::strtoul(w[4].c_str(), nullptr, 10));
      d->arrays.push_back(a);
    } else if (w[0] == "root" && w.size() == 3) {
      d->root = w[1];
      d->size = static_cast<uint32_t>(std::strtoul(w[2].c_str(), nullptr, 10));
    } else {
      return fail("cannot read '" + line + "'");
    }
  }
  // The root can only be tested once the whole text is read, since its struct may come after the
  // root line. Eight bytes is the minimum because FFW_BuildStructuredDataBuffer writes version and
  // checksum there without a bounds check. The message then carries line number 0.
  if (Find(d->structs, d->root) < 0 || d->size < 8) {
    number = 0;
    return fail("no root struct of at least 8 bytes");
  }
  *out = d;
  return true;
}

void FFW_FreeStructuredDataDescription(FFWDataDescription* description) { delete description; }

// Builds the node tree from the inside out and hands it to the zone in the last statement, so an
// unresolved name returns false before the zone has been touched.
bool FFW_AddStructuredDataDef(FFWZone* zone, const char* name, const FFWDataDescription& d, std::string* error) {
  FFWNode def = FFW_MakeNode(88);
  Put32(&def.bytes, 0, static_cast<uint32_t>(d.version));
  Put32(&def.bytes, 4, d.checksum);

  Put32(&def.bytes, 8, static_cast<uint32_t>(d.enums.size()));
  if (!d.enums.empty()) {
    FFWField& enums = FFW_NodeField(&def, 16);
    for (const Enum& e : d.enums) {
      FFWNode record = FFW_MakeNode(16);
      Put32(&record.bytes, 0, static_cast<uint32_t>(e.entries.size()));
      uint32_t slots = static_cast<uint32_t>(e.entries.size());
      Put32(&record.bytes, 4, slots);
      if (!e.entries.empty()) {
        FFWField& entries = FFW_NodeField(&record, 8);
        for (size_t i = 0; i < e.entries.size(); ++i) {
          FFWNode entry = FFW_MakeNode(8);
          entry.scriptStrings[0] = e.entries[i];
          // The position is stored in 16 bits, the same width and number that SetValue writes for
          // an enum leaf. This holds for up to 65536 entries.
          uint16_t index = static_cast<uint16_t>(i);
          std::memcpy(entry.bytes.data() + 4, &index, 2);
          entries.records.push_back(entry);
        }
      }
      enums.records.push_back(record);
    }
  }

  Put32(&def.bytes, 24, static_cast<uint32_t>(d.structs.size()));
  if (!d.structs.empty()) {
    FFWField& structs = FFW_NodeField(&def, 32);
    for (const Struct& s : d.structs) {
      FFWNode record = FFW_MakeNode(24);
      Put32(&record.bytes, 0, static_cast<uint32_t>(s.members.size()));
      Put32(&record.bytes, 16, s.size);
      if (!s.members.empty()) {
        FFWField& members = FFW_NodeField(&record, 8);
        for (const Member& m : s.members) {
          FFWNode member = FFW_MakeNode(20);
          member.scriptStrings[0] = m.name;
          uint32_t index = 0;
          // Here the names kept by the parser are resolved; a member whose target was never
          // described ends the build.
          if (!TypeIndex(d, m.type, &index, error)) return false;
          PutType(&member, 4, m.type.kind, index);
          Put32(&member.bytes, 12, m.offset);
          members.records.push_back(member);
        }
      }
      structs.records.push_back(record);
    }
  }

  // One 16-byte record per array, split by kind. Keeping list order within each kind is what makes
  // the positions from TypeIndex match these tables.
  std::vector<uint8_t> indexed;
  std::vector<uint8_t> byEnum;
  for (const Array& a : d.arrays) {
    std::vector<uint8_t>& list = a.byEnum ? byEnum : indexed;
    size_t at = list.size();
    list.resize(at + 16);
    // The first word depends on the kind: the slot count for an indexed array, the enum's position
    // for an enum array.
    int32_t first = a.count;
    if (a.byEnum) {
      first = Find(d.enums, a.enumName);
      if (first < 0) {
        *error = "enum array '" + a.name + "' names no described enum";
        return false;
      }
    }
    uint32_t index = 0;
    if (!TypeIndex(d, a.element, &index, error)) return false;
    Put32(&list, at, static_cast<uint32_t>(first));
    Put32(&list, at + 4, static_cast<uint32_t>(a.element.kind));
    Put32(&list, at + 8, index);
    Put32(&list, at + 12, a.elementSize);
  }
  // The count follows from the byte length: three arrays make 48 bytes, and 48 / 16 is 3.
  Put32(&def.bytes, 40, static_cast<uint32_t>(indexed.size() / 16));
  if (!indexed.empty()) FFW_NodeBytes(&def, 48, indexed);
  Put32(&def.bytes, 56, static_cast<uint32_t>(byEnum.size() / 16));
  if (!byEnum.empty()) FFW_NodeBytes(&def, 64, byEnum);
  // The parser has already checked that the root names a described struct, so Find succeeds for a
  // parsed description.
  PutType(&def, 72, kStruct, static_cast<uint32_t>(Find(d.structs, d.root)));
  Put32(&def.bytes, 80, d.size);

  FFWNode header = FFW_MakeNode(24);
  FFW_NodeString(&header, 0, name);
  Put32(&header.bytes, 8, 1);
  FFW_NodeField(&header, 16).records.push_back(def);
  return FFW_AddDescribedAsset(zone, ASSET_TYPE_STRUCTUREDDATADEF, header, error);
}

namespace {

// Sets one leaf: walks the path from the root.
bool SetValue(const FFWDataDescription& d, const std::string& path, const std::string& value,
              std::vector<uint8_t>* buffer, std::string* error) {
  // The walk carries two values, the type reached so far and its offset, starting at the root
  // struct and byte 0. Each key narrows the type, and the type left at the end decides how the
  // value is written.
  TypeRef type;
  type.kind = kStruct;
  type.target = d.root;
  uint64_t offset = 0;
  std::istringstream keys(path);
  for (std::string key; std::getline(keys, key, '.');) {
    if (type.kind == kStruct) {
      const Struct& s = d.structs[static_cast<size_t>(Find(d.structs, type.target))];
      const Member* found = nullptr;
      for (const Member& m : s.members)
        if (m.name == key) found = &m;
      if (!found) {
        *error = "'" + path + "': no member '" + key + "'";
        return false;
      }
      type = found->type;
      // Bool offsets count bits from the struct's first bit.
      if (type.kind == kBool)
        offset = offset * 8 + found->offset;
      else
        offset += found->offset;
    } else if (type.kind == kIndexed || type.kind == kEnumArray) {
      const Array* a = nullptr;
      for (const Array& candidate : d.arrays)
        if (candidate.name == type.target && candidate.byEnum == (type.kind == kEnumArray)) a = &candidate;
      if (!a) {
        *error = "'" + path + "': no array '" + type.target + "'";
        return false;
      }
      // Stays -1 for an unknown enum entry; negative numbers and numbers at or above the count end
      // up below zero too, so one test rejects them together.
      int64_t slot = -1;
      if (a->byEnum) {
        const Enum& e = d.enums[static_cast<size_t>(Find(d.enums, a->enumName))];
        for (size_t i = 0; i < e.entries.size(); ++i)
          if (e.entries[i] == key) slot = static_cast<int64_t>(i);
      } else {
        slot = std::atoll(key.c_str());
        if (slot >= a->count) slot = -1;
      }
      if (slot < 0) {
        *error = "'" + path + "': no slot '" + key + "'";
        return false;
      }
      TypeRef element = a->element;
      // For bools the byte offset becomes a bit offset, and elementSize counts bits. An array at
      // byte 8 with element size 1 puts slot 5 at bit 8 * 8 + 5 = 69, which is bit 5 of byte 8.
      if (element.kind == kBool)
        offset = offset * 8 + static_cast<uint64_t>(slot) * a->elementSize;
      else
        offset += static_cast<uint64_t>(slot) * a->elementSize;
      type = element;
    } else {
      *error = "'" + path + "': '" + key + "' follows a leaf";
      return false;
    }
  }
  // Tests the bytes about to be written against the real buffer size, as the offsets come straight
  // from the description.
  auto fits = [&](uint64_t bytes) {
    if (offset + bytes <= buffer->size()) return true;
    *error = "'" + path + "' lies past the buffer";
    return false;
  };
  switch (type.kind) {
    case kInt: {
      if (!fits(4)) return false;
      int32_t v = std::atoi(value.c_str());
      std::memcpy(buffer->data() + offset, &v, 4);
      return true;
    }
    case kShort: {
      if (!fits(2)) return false;
      int16_t v = static_cast<int16_t>(std::atoi(value.c_str()));
      std::memcpy(buffer->data() + offset, &v, 2);
      return true;
    }
    // The cast keeps the low eight bits: 300 is stored as 44 and -1 as 255.
    case kByte:
      if (!fits(1)) return false;
      (*buffer)[offset] = static_cast<uint8_t>(std::atoi(value.c_str()));
      return true;
    case kFloat: {
      if (!fits(4)) return false;
      float v = std::strtof(value.c_str(), nullptr);
      std::memcpy(buffer->data() + offset, &v, 4);
      return true;
    }
    case kBool:
      // The offset is in bits here, so it is divided by 8 before the test. The call to fits serves
      // only to set the error: adding ~0 wraps to offset - 1, which is still past the end. In an
      // 8-byte buffer, bit 64 gives 63, more than 8.
      if (offset / 8 >= buffer->size()) return fits(~0ull);
      // Bits are numbered from the lowest: bit 67 lands in byte 8 with mask 0x08.
      if (std::atoi(value.c_str()) != 0) (*buffer)[offset / 8] |= static_cast<uint8_t>(1u << (offset % 8));
      return true;
    case kString:
      // The terminator counts, so a capacity of 4 takes three characters. The whole capacity must
      // lie in the buffer, even for a shorter text.
      if (value.size() + 1 > type.capacity || !fits(type.capacity)) {
        *error = "'" + path + "': the text does not fit";
        return false;
      }
      std::memcpy(buffer->data() + offset, value.c_str(), value.size() + 1);
      return true;
    case kEnum: {
      const Enum& e = d.enums[static_cast<size_t>(Find(d.enums, type.target))];
      for (size_t i = 0; i < e.entries.size(); ++i) {
        if (e.entries[i] != value) continue;
        if (!fits(2)) return false;
        uint16_t v = static_cast<uint16_t>(i);
        std::memcpy(buffer->data() + offset, &v, 2);
        return true;
      }
      *error = "'" + path + "': no entry '" + value + "'";
      return false;
    }
    // Reached when the path stops at a struct or an array, which has no single value to write.
    default: *error = "'" + path + "' is no leaf"; return false;
  }
}

}  // namespace

// Each line holds a dotted path and a value, as in "slots.3 12". Lines are applied in order, and
// the first that fails ends the call with the earlier ones already written to the buffer.
bool FFW_BuildStructuredDataBuffer(const FFWDataDescription& d, const std::string& values, std::vector<uint8_t>* buffer,
                                   std::string* error) {
  buffer->assign(d.size, 0);
  Put32(buffer, 0, static_cast<uint32_t>(d.version));
  Put32(buffer, 4, d.checksum);
  std::istringstream lines(values);
  std::string line;
  while (std::getline(lines, line)) {
    // The cut comes before the value is read, so a text value cannot contain '#'.
    line = line.substr(0, line.find('#'));
    std::istringstream words(line);
    std::string path;
    if (!(words >> path)) continue;
    std::string value;
    // Takes the rest of the line rather than one word, so that string values may contain spaces.
    std::getline(words >> std::ws, value);
    while (!value.empty() && (value.back() == ' ' || value.back() == '\r')) value.pop_back();
    if (!SetValue(d, path, value, buffer, error)) return false;
  }
  return true;
}
