// Zone stream layout: follows the loader's block cursor to place every piece.
#include "fastfile_writer/zone_stream_writer.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

// Turns a zone's script strings and assets into the byte stream the loader reads, with the size
// each block needs. The functions outside the layout class only collect: they fill records, queue
// operations and hand out labels for places not known yet. FFW_LayOutZone then replays the queue
// twice through StreamLayout, first to find where each label falls and then to write the bytes
// with references filled in. Both passes must move the cursor in the same way, or the references
// would point to the wrong places.
uint64_t FFW_PackReference(int block, uint32_t offset) {
  // The offset is stored plus one, so block 0 offset 0 packs to 1 and not to 0. Block 3 offset
  // 0x10 packs to 0x300000011. Offset 0xFFFFFFFF would wrap to 0, which is why the layout stops at
  // 0xFFFFFFFE.
  return (static_cast<uint64_t>(block & 0xF) << 32) | static_cast<uint64_t>(offset + 1u);
}

FFWRecord FFW_MakeRecord(size_t size) {
  FFWRecord record;
  record.bytes.assign(size, 0);
  return record;
}

FFWRecord FFW_MakeRecordFrom(const void* bytes, size_t size) {
  FFWRecord record;
  const uint8_t* p = static_cast<const uint8_t*>(bytes);
  record.bytes.assign(p, p + size);
  return record;
}

namespace {

// Writes the lowest byte first whatever the host's order, so 0x1234 in two bytes becomes 34 12. A
// field that ends past the record makes the record grow, with zeros in any gap.
void SetLittleEndian(FFWRecord* record, size_t offset, uint64_t value, size_t width) {
  if (record->bytes.size() < offset + width) record->bytes.resize(offset + width, 0);
  for (size_t i = 0; i < width; ++i) record->bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
}

FFWOp MakeOp(FFWOpKind kind) {
  FFWOp op;
  op.kind = kind;
  op.block = 0;
  op.align = 1;
  op.label = FFW_NO_LABEL;
  return op;
}

}  // namespace

void FFW_SetU8(FFWRecord* record, size_t offset, uint8_t value) { SetLittleEndian(record, offset, value, 1); }
void FFW_SetU16(FFWRecord* record, size_t offset, uint16_t value) { SetLittleEndian(record, offset, value, 2); }
void FFW_SetU32(FFWRecord* record, size_t offset, uint32_t value) { SetLittleEndian(record, offset, value, 4); }
void FFW_SetU64(FFWRecord* record, size_t offset, uint64_t value) { SetLittleEndian(record, offset, value, 8); }

// Leaves eight zero bytes and a patch that Place resolves in the second pass. The label may
// therefore be placed later in the stream than the reference to it. The addend points that many
// bytes past the label's place.
void FFW_SetReference(FFWRecord* record, size_t offset, FFWLabel label, uint32_t addend) {
  SetLittleEndian(record, offset, 0, 8);
  record->patches.push_back(FFWPatch{static_cast<uint32_t>(offset), label, addend});
}

void FFW_EnterBlock(FFWPieces* pieces, int block) {
  FFWOp op = MakeOp(FFW_OP_ENTER_BLOCK);
  op.block = static_cast<uint8_t>(block);
  pieces->ops.push_back(std::move(op));
}

void FFW_LeaveBlock(FFWPieces* pieces) { pieces->ops.push_back(MakeOp(FFW_OP_LEAVE_BLOCK)); }

void FFW_AddRecord(FFWPieces* pieces, const FFWRecord& record, uint32_t align, FFWLabel label) {
  FFWOp op = MakeOp(FFW_OP_DATA);
  op.align = align;
  op.record = record;
  op.label = label;
  pieces->ops.push_back(std::move(op));
}

void FFW_AddBytes(FFWPieces* pieces, const void* bytes, size_t size, uint32_t align, FFWLabel label) {
  FFW_AddRecord(pieces, FFW_MakeRecordFrom(bytes, size), align, label);
}

void FFW_AddString(FFWPieces* pieces, const char* text, FFWLabel label) {
  FFWOp op = MakeOp(FFW_OP_STRING);
  // The terminator is part of the record, since RunPieces refuses a string without it.
  op.record = FFW_MakeRecordFrom(text, std::strlen(text) + 1);
  op.label = label;
  pieces->ops.push_back(std::move(op));
}

// The slot carries no bytes. It only reserves eight bytes of the main block, whichever block is
// current at the time.
void FFW_AddAliasSlot(FFWPieces* pieces, FFWLabel label) {
  FFWOp op = MakeOp(FFW_OP_ALIAS_SLOT);
  op.label = label;
  pieces->ops.push_back(std::move(op));
}

// Labels are copied as they are, so appending pieces that define a label twice to one zone makes
// the layout fail. The two arguments must be different objects, because a vector cannot insert its
// own range into itself.
void FFW_AppendPieces(FFWPieces* pieces, const FFWPieces& more) {
  pieces->ops.insert(pieces->ops.end(), more.ops.begin(), more.ops.end());
}

// The layout refuses inline pieces for the types listed here. Such a type can still stand in the
// asset array through FFW_AddAssetField, which brings no pieces.
bool FFW_TypeHasStreamReader(XAssetType type) {
  switch (type) {
    case ASSET_TYPE_UI_MAP:
    case ASSET_TYPE_AITYPE:
    case ASSET_TYPE_MPTYPE:
    case ASSET_TYPE_CHARACTER:
    case ASSET_TYPE_XMODELALIAS:
      return false;
    default:
      return type < ASSET_TYPE_COUNT;
  }
}

uint32_t FFW_AssetHeaderAlign(XAssetType type) {
  if (type == ASSET_TYPE_VECTORFIELD) return 16;
  if (type == ASSET_TYPE_PARTICLESIMANIMATION) return 32;
  return 4;
}

// The header goes into the temp block, whose cursor goes back when the block is left, so the next
// asset can reuse the space. The body runs before that point and lies in the temp block too,
// except where its own pieces enter another one.
FFWPieces FFW_AssetReferencePieces(XAssetType type, const FFWRecord& header, const FFWPieces& body, FFWLabel aliasSlot,
                                   FFWLabel headerLabel) {
  FFWPieces pieces;
  FFW_EnterBlock(&pieces, FFW_BLOCK_TEMP);
  if (aliasSlot != FFW_NO_LABEL) FFW_AddAliasSlot(&pieces, aliasSlot);
  FFW_AddRecord(&pieces, header, FFW_AssetHeaderAlign(type), headerLabel);
  FFW_AppendPieces(&pieces, body);
  FFW_LeaveBlock(&pieces);
  return pieces;
}

void FFW_InitZone(FFWZone* zone) { *zone = FFWZone(); }

// The old count becomes the new label, so labels are consecutive and can index the layout's table
// of places directly.
FFWLabel FFW_NewLabel(FFWZone* zone) { return zone->labelCount++; }

int32_t FFW_AddScriptString(FFWZone* zone, const char* text) {
  if (!text) return 0;
  // Index 0 is the null entry, so the search starts at 1. An empty text thus gets an entry of its
  // own instead of matching the null one, and equal texts share one index.
  for (size_t i = 1; i < zone->scriptStrings.size(); ++i) {
    if (zone->scriptStrings[i] == text) return static_cast<int32_t>(i);
  }
  zone->scriptStrings.emplace_back(text);
  return static_cast<int32_t>(zone->scriptStrings.size() - 1);
}

void FFW_AddAsset(FFWZone* zone, XAssetType type, const FFWPieces& pieces, FFWLabel aliasSlot) {
  FFWAssetEntry entry;
  entry.type = type;
  // The label only selects the marker written in the asset array. The slot itself must already be
  // among the pieces, as FFW_AssetReferencePieces puts it there.
  entry.headerField = aliasSlot != FFW_NO_LABEL ? FFW_PTR_FOLLOWS_SHARED : FFW_PTR_FOLLOWS;
  entry.headerRef = FFW_NO_LABEL;
  entry.pieces = pieces;
  zone->assets.push_back(std::move(entry));
}

// The entry has no pieces, so it adds only its element of the asset array. A label in headerRef
// takes precedence over headerField.
void FFW_AddAssetField(FFWZone* zone, XAssetType type, uint64_t headerField, FFWLabel headerRef) {
  FFWAssetEntry entry;
  entry.type = type;
  entry.headerField = headerField;
  entry.headerRef = headerRef;
  zone->assets.push_back(std::move(entry));
}

namespace {

// The loader's cursor over the seven blocks, replayed by the writer. The first pass only
// finds the places of the labels; the second emits the stream with every reference known.
class StreamLayout {
 public:
  StreamLayout(const FFWZone& zone, FFWLayout* layout, bool emit, std::string* error)
      : zone_(zone), layout_(layout), emit_(emit), error_(error) {}

  bool Run() {
    if (emit_) {
      layout_->referenceFields.clear();
      layout_->stream.clear();
      // Room for both headers is kept at the front and filled by WriteHeaders at the end, when the
      // block sizes are known. These bytes belong to no block and do not move the cursor.
      layout_->stream.resize(FFW_ZONE_STREAM_HEADER_SIZE + FFW_ASSET_LIST_SIZE, 0);
    } else {
      // Block -1 marks a label that has no place yet. Define uses it to catch a label placed
      // twice, and Place to catch a reference to one never placed.
      layout_->places.assign(static_cast<size_t>(std::max(zone_.labelCount, 0)), FFWPlace{-1, 0});
    }
    const size_t stringCount = zone_.scriptStrings.size();
    const size_t assetCount = zone_.assets.size();

    // The script-string list, inside block 3 entered twice.
    if (!Enter(FFW_BLOCK_MAIN) || !Enter(FFW_BLOCK_MAIN)) return false;
    if (stringCount > 0) {
      Align(8);
      FFWRecord entries = FFW_MakeRecord(stringCount * 8);
      // Entry 0 keeps its zero bytes as the null string. The others are marked as following, and
      // their texts come right after the array in the same order.
      for (size_t i = 1; i < stringCount; ++i) FFW_SetU64(&entries, i * 8, FFW_PTR_FOLLOWS);
      if (!Place(entries, FFW_NO_LABEL)) return false;
      for (size_t i = 1; i < stringCount; ++i) {
        const std::string& text = zone_.scriptStrings[i];
        if (!Place(FFW_MakeRecordFrom(text.c_str(), text.size() + 1), FFW_NO_LABEL)) return false;
      }
    }
    if (!Leave() || !Leave()) return false;

    // The asset array, then each entry's header in order.
    if (!Enter(FFW_BLOCK_MAIN)) return false;
    if (assetCount > 0) {
      Align(4);
      FFWRecord array = FFW_MakeRecord(assetCount * FFW_XASSET_SIZE);
      for (size_t i = 0; i < assetCount; ++i) {
        const FFWAssetEntry& entry = zone_.assets[i];
        FFW_SetU32(&array, i * FFW_XASSET_SIZE, static_cast<uint32_t>(entry.type));
        if (entry.headerRef != FFW_NO_LABEL) {
          FFW_SetReference(&array, i * FFW_XASSET_SIZE + 8, entry.headerRef);
        } else {
          FFW_SetU64(&array, i * FFW_XASSET_SIZE + 8, entry.headerField);
        }
      }
      if (!Place(array, FFW_NO_LABEL)) return false;
      for (size_t i = 0; i < assetCount; ++i) {
        const FFWAssetEntry& entry = zone_.assets[i];
        // An entry that refers to a label or has no pieces is complete in the array, so nothing
        // follows for it.
        if (entry.headerRef != FFW_NO_LABEL || entry.pieces.ops.empty()) continue;
        if (!FFW_TypeHasStreamReader(entry.type)) return Fail("asset %zu: type %u has no stream layout, nothing may follow it", i, entry.type);
        const size_t depth = stack_.size();
        if (!RunPieces(entry.pieces)) return false;
        // RunPieces already stops an asset from leaving too many blocks. This catches the opposite
        // case, where a block left open would shift everything after it.
        if (stack_.size() != depth) return Fail("asset %zu leaves %d block(s) entered", i, static_cast<int>(stack_.size() - depth));
      }
    }
    if (!Leave()) return false;
    if (!stack_.empty()) return Fail("blocks left entered at the end of the stream");

    if (emit_) WriteHeaders(stringCount, assetCount);
    return true;
  }

 private:
  // Holds what Leave needs to undo an Enter: where the entered block's cursor stood, and which
  // block was current before.
  struct Entry {
    uint64_t position;
    int previous;
  };

  __attribute__((format(printf, 2, 3))) bool Fail(const char* format, ...) {
    char text[256];
    va_list args;
    va_start(args, format);
    vsnprintf(text, sizeof(text), format, args);
    va_end(args);
    if (error_) *error_ = text;
    return false;
  }

  bool Enter(int block) {
    if (block < 0 || block >= FFW_BLOCK_COUNT) return Fail("block %d does not exist", block);
    if (static_cast<int>(stack_.size()) >= FFW_MAX_BLOCK_DEPTH) return Fail("blocks nested deeper than %d", FFW_MAX_BLOCK_DEPTH);
    Entry entry{0, current_};
    current_ = block;
    // This is the position of the block being entered, not of the one being left behind. The same
    // block may be entered again while it is current, as Run does with the main block.
    entry.position = position_[current_];
    stack_.push_back(entry);
    return true;
  }

  bool Leave() {
    if (stack_.empty()) return Fail("a block is left that was not entered");
    Entry entry = stack_.back();
    stack_.pop_back();
    // Only the temp block goes back to where it was entered, and the others keep growing. If one
    // asset puts 100 bytes there and the next 60, both start at the same offset and the block's
    // extent stays 100.
    if (current_ == FFW_BLOCK_TEMP) position_[FFW_BLOCK_TEMP] = entry.position;
    current_ = entry.previous;
    return true;
  }

  void Align(uint32_t align) {
    uint64_t& p = position_[current_];
    // Works only for powers of two: 13 aligned to 8 gives 20 with the low three bits cleared,
    // which is 16. Only the cursor moves and no padding goes into the stream, so stream offsets
    // and block offsets drift apart.
    p = (p + align - 1) & ~static_cast<uint64_t>(align - 1);
  }

  bool Advance(int block, uint64_t size) {
    position_[block] += size;
    // The limit leaves room for the one that FFW_PackReference adds to an offset.
    if (position_[block] > 0xFFFFFFFEull) return Fail("block %d grows beyond 32-bit offsets", block);
    // The extent is the highest position ever reached. It has to be kept apart from the position,
    // which falls when the temp block is left.
    extent_[block] = std::max(extent_[block], position_[block]);
    return true;
  }

  bool Define(FFWLabel label, int block, uint64_t offset) {
    if (label == FFW_NO_LABEL) return true;
    if (label < 0 || label >= zone_.labelCount) return Fail("label %d was not made by this zone", label);
    // The second pass only checks the label's range, because the places from the first pass are
    // already in use by the references.
    if (!emit_) {
      FFWPlace& place = layout_->places[static_cast<size_t>(label)];
      if (place.block >= 0) return Fail("label %d is placed twice", label);
      place = FFWPlace{block, static_cast<uint32_t>(offset)};
    }
    return true;
  }

  // Places a record at the current position; emits its bytes unless the block is runtime space.
  bool Place(const FFWRecord& record, FFWLabel label) {
    const uint64_t offset = position_[current_];
    if (!Define(label, current_, offset)) return false;
    // Runtime space advances the cursor and can hold labels, but its bytes are not written and its
    // patches are not resolved.
    if (emit_ && current_ != FFW_BLOCK_RUNTIME) {
      const size_t start = layout_->stream.size();
      layout_->stream.insert(layout_->stream.end(), record.bytes.begin(), record.bytes.end());
      for (const FFWPatch& patch : record.patches) {
        // The offset is widened before the addition, so a value near the 32-bit limit cannot wrap
        // and pass the test.
        if (static_cast<size_t>(patch.offset) + 8 > record.bytes.size()) return Fail("reference outside its record");
        if (patch.label < 0 || patch.label >= zone_.labelCount) return Fail("reference to unknown label %d", patch.label);
        const FFWPlace& place = layout_->places[static_cast<size_t>(patch.label)];
        if (place.block < 0) return Fail("reference to label %d, which has no place", patch.label);
        if (uint64_t{place.offset} + patch.addend > 0xFFFFFFFEull) return Fail("reference beyond 32 bits");
        const uint64_t value = FFW_PackReference(place.block, place.offset + patch.addend);
        // Records where in the stream each resolved reference lies, counted from the start of the
        // stream with its headers.
        layout_->referenceFields.push_back(start + patch.offset);
        for (int b = 0; b < 8; ++b) layout_->stream[start + patch.offset + b] = static_cast<uint8_t>(value >> (8 * b));
      }
    }
    return Advance(current_, record.bytes.size());
  }

  bool RunPieces(const FFWPieces& pieces) {
    // Blocks entered before the asset belong to Run. An asset may leave only those it entered
    // itself, so the depth must not fall below this mark.
    const size_t base = stack_.size();
    for (const FFWOp& op : pieces.ops) {
      switch (op.kind) {
        case FFW_OP_ENTER_BLOCK:
          if (!Enter(op.block)) return false;
          break;
        case FFW_OP_LEAVE_BLOCK:
          if (stack_.size() <= base) return Fail("an asset leaves a block that it did not enter");
          if (!Leave()) return false;
          break;
        case FFW_OP_DATA:
          // Align's mask needs a power of two. For 96, 96 & 95 is 64, so it is refused, and zero
          // is tested first because it would pass the bit test.
          if (op.align == 0 || op.align > 4096 || (op.align & (op.align - 1)) != 0) return Fail("alignment %u is not a power of two", op.align);
          Align(op.align);
          if (!Place(op.record, op.label)) return false;
          break;
        case FFW_OP_STRING:
          if (op.record.bytes.empty() || op.record.bytes.back() != 0) return Fail("text without its terminator");
          // Strings are placed at the cursor as it stands, with no alignment.
          if (!Place(op.record, op.label)) return false;
          break;
        case FFW_OP_ALIAS_SLOT: {
          // The main block's cursor is moved directly, without entering the block, since the slot
          // is usually queued while the temp block is current.
          uint64_t& p = position_[FFW_BLOCK_MAIN];
          p = (p + 7) & ~static_cast<uint64_t>(7);
          if (!Define(op.label, FFW_BLOCK_MAIN, p)) return false;
          if (!Advance(FFW_BLOCK_MAIN, 8)) return false;
          break;
        }
      }
    }
    return true;
  }

  void WriteHeaders(size_t stringCount, size_t assetCount) {
    uint8_t* header = layout_->stream.data();
    // The pointer into the stream stays valid because nothing is appended from here on.
    std::memcpy(header, zone_.unusedHeader, 16);
    for (int b = 0; b < FFW_BLOCK_COUNT; ++b) {
      layout_->blockSizes[b] = extent_[b];
      for (int i = 0; i < 8; ++i) header[16 + 8 * b + i] = static_cast<uint8_t>(extent_[b] >> (8 * i));
    }
    FFWRecord list = FFW_MakeRecord(FFW_ASSET_LIST_SIZE);
    // The count includes the null entry at index 0, so a zone with two real strings writes 3.
    FFW_SetU32(&list, 0, static_cast<uint32_t>(stringCount));
    FFW_SetU64(&list, 8, stringCount > 0 ? FFW_PTR_FOLLOWS : FFW_PTR_NULL);
    FFW_SetU32(&list, 16, static_cast<uint32_t>(assetCount));
    FFW_SetU64(&list, 24, assetCount > 0 ? FFW_PTR_FOLLOWS : FFW_PTR_NULL);
    FFW_SetU64(&list, 32, FFW_PTR_NULL);  // no resource table
    std::memcpy(header + FFW_ZONE_STREAM_HEADER_SIZE, list.bytes.data(), FFW_ASSET_LIST_SIZE);
  }

  const FFWZone& zone_;
  FFWLayout* layout_;
  bool emit_;
  std::string* error_;
  int current_ = 0;
  uint64_t position_[FFW_BLOCK_COUNT] = {};
  uint64_t extent_[FFW_BLOCK_COUNT] = {};
  std::vector<Entry> stack_;
};

}  // namespace

bool FFW_LayOutZone(const FFWZone& zone, FFWLayout* layout, std::string* error) {
  // FFW_AddScriptString returns 0 for null, so entry 0 must exist and be empty for that index to
  // mean no string.
  if (zone.scriptStrings.empty() || !zone.scriptStrings[0].empty()) {
    if (error) *error = "the script-string list lacks its null entry";
    return false;
  }
  // Both counts are written to 32-bit fields of the asset list.
  if (zone.scriptStrings.size() > 0x7FFFFFFF || zone.assets.size() > 0x7FFFFFFF) {
    if (error) *error = "too many script strings or assets";
    return false;
  }
  std::memset(layout->blockSizes, 0, sizeof(layout->blockSizes));
  // Each pass uses a new StreamLayout, so the cursors and extents start again from zero. Only the
  // table of places in the layout carries over, and a failed first pass means nothing is emitted.
  if (!StreamLayout(zone, layout, false, error).Run()) return false;
  return StreamLayout(zone, layout, true, error).Run();
}
