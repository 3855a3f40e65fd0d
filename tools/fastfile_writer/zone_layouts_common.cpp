// Described assets: the field shapes that the typed layouts are made of.
#include "fastfile_writer/zone_layouts_common.h"

#include <cstring>

// The zero fill matters: FFWLayoutWalk::Field takes non-zero bytes at a pointer's place without a
// field as an error.
FFWNode FFW_MakeNode(size_t size) {
  FFWNode node;
  node.bytes.assign(size, 0);
  return node;
}

// Creates the field on first use; a later call for the same offset changes the kind and keeps the
// contents. Whether the 8-byte pointer fits in the record is checked only later, in Prepare.
FFWField& FFW_NodeField(FFWNode* node, uint32_t offset, FFWFieldKind kind) {
  FFWField& field = node->fields[offset];
  field.kind = kind;
  return field;
}

void FFW_NodeString(FFWNode* node, uint32_t offset, const char* text, FFWLabel label) {
  FFWField& field = FFW_NodeField(node, offset);
  field.text = text;
  field.label = label;
}

void FFW_NodeBytes(FFWNode* node, uint32_t offset, std::vector<uint8_t> bytes, FFWLabel label) {
  FFWField& field = FFW_NodeField(node, offset);
  field.bytes = std::move(bytes);
  field.label = label;
}

// Appends, so repeated calls on one offset build an array of records. The field keeps the label of
// the last call.
void FFW_NodeRecord(FFWNode* node, uint32_t offset, FFWNode record, FFWLabel label) {
  FFWField& field = FFW_NodeField(node, offset);
  field.records.push_back(std::move(record));
  field.label = label;
}

void FFW_NodeRef(FFWNode* node, uint32_t offset, FFWLabel ref, uint32_t addend) {
  FFWField& field = FFW_NodeField(node, offset, FFW_FIELD_REF);
  field.ref = ref;
  field.refAddend = addend;
}

namespace {

// Searches the tables of all layout groups in turn and returns the first entry for the type, or
// null when no group describes it.
const FFWTypeLayout* FindLayout(XAssetType type) {
  using Table = const FFWTypeLayout* (*)(size_t*);
  static const Table kTables[] = {FFW_ModelLayouts, FFW_MaterialLayouts, FFW_SoundLayouts, FFW_EffectLayouts,
                                  FFW_GameDataLayouts, FFW_UiLayouts, FFW_WeaponLayouts,
                                  FFW_WorldLayouts};
  for (Table table : kTables) {
    size_t count = 0;
    const FFWTypeLayout* layouts = table(&count);
    for (size_t i = 0; i < count; ++i) {
      if (layouts[i].type == type) return &layouts[i];
    }
  }
  return nullptr;
}

constexpr int kMaxAssetNesting = 32;

}  // namespace

bool FFW_HasDescribedLayout(XAssetType type) { return FindLayout(type) != nullptr; }

FFWLayoutWalk::FFWLayoutWalk(FFWZone* zone, std::string* error, FFWShapeMap* shapes)
    : zone_(zone), error_(error), shapes_(shapes) {}

// Only the first failure writes its text, so the message names the cause and not what followed
// from it. The flag stays set for the rest of the walk, and the false result lets callers write
// return Fail(...).
bool FFWLayoutWalk::Fail(const std::string& text) {
  if (!failed_ && error_) *error_ = text;
  failed_ = true;
  return false;
}

namespace {

// Starts at the highest byte, so the bytes 34 12 (hex) give 0x1234 on any host. The caller must
// have checked the range.
uint64_t ReadLittle(const std::vector<uint8_t>& b, size_t at, size_t width) {
  uint64_t v = 0;
  for (size_t i = width; i-- > 0;) v = (v << 8) | b[at + i];
  return v;
}

}  // namespace

// The count readers return 0 when the place lies outside the record. That looks like a real count
// of zero, so the failure is carried by failed_, which the field methods test before they write
// anything.
uint32_t FFWLayoutWalk::U8(const FFWNode& n, size_t at) {
  if (at + 1 > n.bytes.size()) return Fail("count beyond its record"), 0;
  return n.bytes[at];
}
uint32_t FFWLayoutWalk::U16(const FFWNode& n, size_t at) {
  if (at + 2 > n.bytes.size()) return Fail("count beyond its record"), 0;
  return static_cast<uint32_t>(ReadLittle(n.bytes, at, 2));
}
// Reads unsigned, then reinterprets the sign: the bytes FF FF are 65535 from U16 and -1 here.
int32_t FFWLayoutWalk::I16(const FFWNode& n, size_t at) { return static_cast<int16_t>(U16(n, at)); }
uint32_t FFWLayoutWalk::U32(const FFWNode& n, size_t at) {
  if (at + 4 > n.bytes.size()) return Fail("count beyond its record"), 0;
  return static_cast<uint32_t>(ReadLittle(n.bytes, at, 4));
}
int32_t FFWLayoutWalk::I32(const FFWNode& n, size_t at) { return static_cast<int32_t>(U32(n, at)); }

// Makes the stream form of one record on a copy, leaving the node as it was: each field's kind
// decides the pointer value written at its offset, and script strings become their ids. The
// contents behind the pointers are written later by the field methods. Script strings are added to
// the zone already here, even if the walk fails afterwards.
bool FFWLayoutWalk::Prepare(const FFWNode& node, size_t size, FFWRecord* record) {
  if (node.bytes.size() != size) {
    return Fail("a record of " + std::to_string(node.bytes.size()) + " bytes where the layout has " + std::to_string(size));
  }
  *record = FFW_MakeRecordFrom(node.bytes.data(), node.bytes.size());
  for (const auto& [at, field] : node.fields) {
    // Widened before the addition, since an offset such as 0xFFFFFFF8 plus 8 would wrap to 0 in 32
    // bits and pass.
    if (static_cast<size_t>(at) + 8 > size) return Fail("field at +" + std::to_string(at) + " beyond its record");
    switch (field.kind) {
      case FFW_FIELD_NULL: FFW_SetU64(record, at, FFW_PTR_NULL); break;
      case FFW_FIELD_INLINE: FFW_SetU64(record, at, FFW_PTR_FOLLOWS); break;
      case FFW_FIELD_SHARED: FFW_SetU64(record, at, FFW_PTR_FOLLOWS_SHARED); break;
      case FFW_FIELD_REF:
        if (field.ref == FFW_NO_LABEL) return Fail("packed reference at +" + std::to_string(at) + " without a label");
        FFW_SetReference(record, at, field.ref, field.refAddend);
        break;
    }
  }
  for (const auto& [at, text] : node.scriptStrings) {
    if (static_cast<size_t>(at) + 4 > size) return Fail("script string at +" + std::to_string(at) + " beyond its record");
    FFW_SetU32(record, at, static_cast<uint32_t>(FFW_AddScriptString(zone_, text.c_str())));
  }
  return true;
}

// Joins an array into one record, so that alignment and label apply once, to its start. Patch
// offsets count from their own record and are moved by the bytes before it: with records of 40
// bytes, a patch at 16 of the third record moves to 96.
bool FFWLayoutWalk::EmitRecords(const std::vector<FFWNode>& nodes, size_t size, uint32_t align, FFWLabel label) {
  FFWRecord all;
  for (const FFWNode& node : nodes) {
    FFWRecord one;
    if (!Prepare(node, size, &one)) return false;
    const uint32_t base = static_cast<uint32_t>(all.bytes.size());
    all.bytes.insert(all.bytes.end(), one.bytes.begin(), one.bytes.end());
    for (FFWPatch patch : one.patches) all.patches.push_back(FFWPatch{patch.offset + base, patch.label, patch.addend});
  }
  FFW_AddRecord(out_, all, align, label);
  return true;
}

// Fields are known by their address, so the described nodes must not be copied, moved or changed
// between the walk and CheckVisited. The entries in the caller's shape map point into the same
// nodes.
void FFWLayoutWalk::Visit(const FFWField* field, FFWShape shape, XAssetType type) {
  visited_[field] = FFWShapeInfo{shape, type};
  if (shapes_) (*shapes_)[field] = FFWShapeInfo{shape, type};
}

// Null means either that there is no pointer here or that the walk failed, so callers test failed_
// right after the call. Non-zero bytes without a field are refused, because they would go out as a
// pointer with no contents described.
const FFWField* FFWLayoutWalk::Field(const FFWNode& n, uint32_t at, FFWShape shape, XAssetType type) {
  auto found = n.fields.find(at);
  if (found == n.fields.end()) {
    if (static_cast<size_t>(at) + 8 <= n.bytes.size() && ReadLittle(n.bytes, at, 8) != 0) {
      Fail("pointer at +" + std::to_string(at) + " holds a value but has no description");
    }
    return nullptr;
  }
  Visit(&found->second, shape, type);
  return &found->second;
}

namespace {

std::string At(uint32_t at) { return "+" + std::to_string(at); }

}  // namespace

bool FFWLayoutWalk::String(const FFWNode& n, uint32_t at) {
  const FFWField* f = Field(n, at, FFW_SHAPE_STRING);
  if (failed_) return false;
  // Null and packed references are complete once Prepare has written the pointer; only inline
  // contents go into the stream. They land there in the order in which the layout calls these
  // methods.
  if (!f || f->kind == FFW_FIELD_NULL || f->kind == FFW_FIELD_REF) return true;
  if (f->kind == FFW_FIELD_SHARED) return Fail("string at " + At(at) + " cannot be shared");
  FFW_AddString(out_, f->text.c_str(), f->label);
  return true;
}

bool FFWLayoutWalk::Bytes(const FFWNode& n, uint32_t at, uint64_t count, size_t elementSize, uint32_t align,
                          bool alwaysInline) {
  const FFWField* f = Field(n, at, FFW_SHAPE_BYTES);
  if (failed_) return false;
  if (!f || f->kind == FFW_FIELD_NULL) return true;
  if (f->kind == FFW_FIELD_SHARED || (alwaysInline && f->kind == FFW_FIELD_REF)) {
    return Fail("field at " + At(at) + " takes no reference");
  }
  if (f->kind == FFW_FIELD_REF) return true;
  // The size must agree with the count the layout passes, or whatever follows would be read from
  // the wrong place. A count of 3 with elements of 8 bytes needs exactly 24.
  if (f->bytes.size() != count * elementSize) {
    return Fail("field at " + At(at) + ": " + std::to_string(f->bytes.size()) + " bytes where the count gives " +
                std::to_string(count * elementSize));
  }
  FFW_AddBytes(out_, f->bytes.data(), f->bytes.size(), align, f->label);
  return true;
}

bool FFWLayoutWalk::Records(const FFWNode& n, uint32_t at, uint64_t count, size_t size, uint32_t align,
                            bool alwaysInline, FFWRecordLayout each) {
  const FFWField* f = Field(n, at, FFW_SHAPE_RECORDS);
  if (failed_) return false;
  if (!f || f->kind == FFW_FIELD_NULL) return true;
  if (f->kind == FFW_FIELD_SHARED || (alwaysInline && f->kind == FFW_FIELD_REF)) {
    return Fail("field at " + At(at) + " takes no reference");
  }
  if (f->kind == FFW_FIELD_REF) return true;
  if (f->records.size() != count) {
    return Fail("field at " + At(at) + ": " + std::to_string(f->records.size()) + " records where the count gives " +
                std::to_string(count));
  }
  // The whole array goes out before the contents of any record. For two records A and B the stream
  // holds A, B, then what A points to, then what B points to.
  if (!EmitRecords(f->records, size, align, f->label)) return false;
  if (each) {
    for (const FFWNode& record : f->records) {
      if (!each(*this, record)) return false;
    }
  }
  // A callback can return true after a count reader failed and gave it 0, so the flag is tested
  // once more.
  return !failed_;
}

// Writes an array of 4-byte script string ids, which needs one text per counted entry; each text
// that is not empty is added to the zone's script strings to get its id.
bool FFWLayoutWalk::Scripts(const FFWNode& n, uint32_t at, uint64_t count, uint32_t align, bool alwaysInline) {
  const FFWField* f = Field(n, at, FFW_SHAPE_SCRIPTS);
  if (failed_) return false;
  if (!f || f->kind == FFW_FIELD_NULL) return true;
  if (f->kind == FFW_FIELD_SHARED || (alwaysInline && f->kind == FFW_FIELD_REF)) {
    return Fail("field at " + At(at) + " takes no reference");
  }
  if (f->kind == FFW_FIELD_REF) return true;
  if (f->scriptStrings.size() != count) {
    return Fail("field at " + At(at) + ": " + std::to_string(f->scriptStrings.size()) +
                " script strings where the count gives " + std::to_string(count));
  }
  FFWRecord ids = FFW_MakeRecord(count * 4);
  for (size_t i = 0; i < f->scriptStrings.size(); ++i) {
    // An empty text stands for the null entry.
    const std::string& text = f->scriptStrings[i];
    FFW_SetU32(&ids, i * 4, text.empty() ? 0u : static_cast<uint32_t>(FFW_AddScriptString(zone_, text.c_str())));
  }
  FFW_AddRecord(out_, ids, align, f->label);
  return true;
}

// Lays out one asset, top level or nested, into pieces of its own and then wraps them with the
// header as an asset reference. Nested references come back here through Asset, so the layout's
// output, variables and depth all have to be restored on the way out. *pieces is written only on
// success.
bool FFWLayoutWalk::AssetPieces(XAssetType type, const FFWNode& header, FFWLabel aliasSlot, FFWPieces* pieces) {
  const FFWTypeLayout* layout = FindLayout(type);
  if (!layout) return Fail("no described layout for type " + std::to_string(type));
  // The top asset starts at depth 0, so 32 levels are accepted and the next one is refused; this
  // bounds the recursion.
  if (depth_ >= kMaxAssetNesting) return Fail("asset references nest too deeply");
  FFWRecord record;
  if (!Prepare(header, layout->headerSize, &record)) return false;
  FFWPieces body;
  // From here on the field methods write to this asset's body. The previous target is put back
  // before the result is tested, so it is restored on failure too.
  FFWPieces* previous = SetOut(&body);
  int64_t saved[4];
  // The layouts keep working values in vars, and a nested asset of any type may overwrite them.
  // Saving all four slots lets the outer layout go on with its own.
  std::memcpy(saved, vars, sizeof(saved));
  ++depth_;
  const bool ok = layout->layout(*this, header);
  --depth_;
  std::memcpy(vars, saved, sizeof(saved));
  SetOut(previous);
  // If a cause was already recorded, Fail leaves it alone; the text given here counts only when a
  // layout returned false without one.
  if (!ok || failed_) return Fail(error_ ? *error_ : std::string("layout failed"));
  *pieces = FFW_AssetReferencePieces(type, record, body, aliasSlot);
  return true;
}

bool FFWLayoutWalk::Asset(const FFWNode& n, uint32_t at, XAssetType type) {
  const FFWField* f = Field(n, at, FFW_SHAPE_ASSET, type);
  if (failed_) return false;
  if (!f || f->kind == FFW_FIELD_NULL || f->kind == FFW_FIELD_REF) return true;
  if (f->records.size() != 1) return Fail("asset reference at " + At(at) + " needs one header record");
  // A shared reference needs a label for its slot, so that other references can name it. For an
  // inline asset a label on the field is not passed on.
  if (f->kind == FFW_FIELD_SHARED && f->label == FFW_NO_LABEL) return Fail("shared asset at " + At(at) + " without its slot");
  FFWPieces pieces;
  if (!AssetPieces(type, f->records[0], f->kind == FFW_FIELD_SHARED ? f->label : FFW_NO_LABEL, &pieces)) return false;
  FFW_AppendPieces(out_, pieces);
  return true;
}

bool FFWLayoutWalk::SoundAlias(const FFWNode& n, uint32_t at) {
  const FFWField* f = Field(n, at, FFW_SHAPE_SOUND_ALIAS);
  if (failed_) return false;
  if (!f || f->kind == FFW_FIELD_NULL || f->kind == FFW_FIELD_REF) return true;
  if (f->kind == FFW_FIELD_SHARED) return Fail("sound alias at " + At(at) + " cannot be shared");
  FFWRecord name = FFW_MakeRecord(8);
  FFW_SetU64(&name, 0, FFW_PTR_FOLLOWS);
  // The field's pointer leads to an 8-byte record that itself points to the name, so two pieces
  // are written. The label belongs to the record, so references to it arrive there and not at the
  // text.
  FFW_AddRecord(out_, name, 8, f->label);
  FFW_AddString(out_, f->text.c_str());
  return true;
}

// Writes only the effect's name, just as String does, but records a different shape for the field.
bool FFWLayoutWalk::FxByName(const FFWNode& n, uint32_t at) {
  const FFWField* f = Field(n, at, FFW_SHAPE_FX_NAME);
  if (failed_) return false;
  if (!f || f->kind == FFW_FIELD_NULL || f->kind == FFW_FIELD_REF) return true;
  if (f->kind == FFW_FIELD_SHARED) return Fail("effect name at " + At(at) + " cannot be shared");
  FFW_AddString(out_, f->text.c_str(), f->label);
  return true;
}

// Finds fields set at offsets the layout never asked for. Prepare has already written a pointer
// for them, but no contents followed, so the stream would not match its records. The path grows
// with each level, as in "type 5 +56[2]: the field at +16 ...".
bool FFWLayoutWalk::CheckVisited(const FFWNode& node, const std::string& where) {
  for (const auto& [at, field] : node.fields) {
    if (visited_.find(&field) == visited_.end()) {
      return Fail(where + ": the field at +" + std::to_string(at) + " is not read by this layout");
    }
    for (size_t i = 0; i < field.records.size(); ++i) {
      if (!CheckVisited(field.records[i], where + " +" + std::to_string(at) + "[" + std::to_string(i) + "]")) return false;
    }
  }
  return true;
}

bool FFW_DescribedAssetPieces(FFWZone* zone, XAssetType type, const FFWNode& header, FFWPieces* pieces,
                              std::string* error, FFWLabel aliasSlot, FFWShapeMap* shapes) {
  // The unsigned cast makes a negative type fail this test as well.
  if (static_cast<uint32_t>(type) >= ASSET_TYPE_COUNT) {
    if (error) *error = "asset type out of range";
    return false;
  }
  FFWLayoutWalk walk(zone, error, shapes);
  if (!walk.AssetPieces(type, header, aliasSlot, pieces)) return false;
  // This check needs the finished walk, so *pieces is already filled when it fails; the caller
  // must not use them after a false result.
  return walk.CheckVisited(header, "type " + std::to_string(type));
}

// The asset joins the zone only after both the layout and the check for unread fields have passed.
// Script strings met on the way may remain in the zone after a failure.
bool FFW_AddDescribedAsset(FFWZone* zone, XAssetType type, const FFWNode& header, std::string* error,
                           FFWLabel aliasSlot, FFWShapeMap* shapes) {
  FFWPieces pieces;
  if (!FFW_DescribedAssetPieces(zone, type, header, &pieces, error, aliasSlot, shapes)) return false;
  FFW_AddAsset(zone, type, pieces, aliasSlot);
  return true;
}
