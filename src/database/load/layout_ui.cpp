// Stream readers of menu lists, menus with their items, handlers and expressions, localised
// strings and UI script chunks. Handler sets and expressions nest in each other: each level
// counts against the stream's nesting bound, so a damaged stream cannot recurse without end.
#include <initializer_list>

#include "database/assets/ui.h"
#include "database/load/layouts.h"
#include "database/load/layout_walk.h"

using namespace dbload;

namespace {

// Both functions are declared ahead because the readers call each other in a circle: an expression
// can lead to further expressions, directly or through supporting data, and a handler set can hold
// handlers that contain another set.
void Load_Expression(uint8_t* expression);
void Load_HandlerSet(uint8_t* set);

// An expression reference: inline or offset, one expression.
void Load_ExpressionRef(uint8_t* record, size_t at) {
  uint8_t* expression = InlineOrOffsetArray(record + at, 4, 1, sizeof(MenuExpression));
  if (expression) Load_Expression(expression);
}

void Load_SupportingData(uint8_t* data) {
  // Three tables follow the same pattern: a signed count, an array of 8-byte fields, then what
  // each field refers to. Each table is finished before the next is read, and the stream has them
  // in this order.
  int64_t expressions = S32(data, offsetof(MenuSupportingData, expressionCount));
  uint8_t* refs = InlineArray(data + offsetof(MenuSupportingData, expressions), 8, expressions, 8);
  EachRecord(refs, expressions, 8, [](uint8_t* ref) { Load_ExpressionRef(ref, 0); });
  int64_t records = S32(data, offsetof(MenuSupportingData, recordCount));
  uint8_t* pointers = InlineArray(data + offsetof(MenuSupportingData, records), 8, records, 8);
  EachRecord(pointers, records, 8, [](uint8_t* pointer) {
    // The pointed-to record is 16 bytes with its string at +8. A null result means there is no
    // record, so no string is read either.
    uint8_t* record = InlineArray(pointer, 4, 1, 16);
    if (record) String(record, 8);
  });
  int64_t texts = S32(data, offsetof(MenuSupportingData, textCount));
  uint8_t* strings = InlineArray(data + offsetof(MenuSupportingData, texts), 8, texts, 8);
  EachRecord(strings, texts, 8, [](uint8_t* field) { String(field, 0); });
}

void Load_SupportingDataRef(uint8_t* record, size_t at) {
  // Supporting data has no nesting count of its own. It can lead back to expressions, and the
  // depth is counted there, in Load_Expression.
  uint8_t* data = InlineOrOffsetArray(record + at, 4, 1, sizeof(MenuSupportingData));
  if (data) Load_SupportingData(data);
}

void Load_Expression(uint8_t* expression) {
  // The level opened here must be closed on every way out. The early return further down leaves
  // only the lambda for one entry, so the closing call is still reached.
  DB_StreamBeginNested();
  int64_t count = S32(expression, offsetof(MenuExpression, entryCount));
  uint8_t* entries = InlineArray(expression + offsetof(MenuExpression, entries), 4, count, sizeof(MenuExpressionEntry));
  EachRecord(entries, count, sizeof(MenuExpressionEntry), [](uint8_t* entry) {
    // Entries that are not operands contain no reference, and reading their first bytes as one
    // would consume data belonging to something else.
    if (S32(entry, offsetof(MenuExpressionEntry, isOperand)) == 0) return;
    // Only string and expression operands use the first 8 bytes as a reference. The other kinds
    // have nothing further in the stream.
    switch (S32(entry, offsetof(MenuExpressionEntry, operandKind))) {
      case MENU_OPERAND_STRING:
        String(entry, 0);
        break;
      case MENU_OPERAND_EXPRESSION:
        Load_ExpressionRef(entry, 0);
        break;
      default:
        break;
    }
  });
  // The supporting data comes after all entries, including any expressions nested in them.
  Load_SupportingDataRef(expression, offsetof(MenuExpression, supportingData));
  DB_StreamEndNested();
}

// An always-inline pointer to a handler set.
void Load_HandlerSetField(uint8_t* record, size_t at) {
  uint8_t* set = InlineArray(record + at, 4, 1, sizeof(MenuHandlerSet));
  if (set) Load_HandlerSet(set);
}

void Load_Handler(uint8_t* handler) {
  // The kind decides what the data field refers to. A kind that matches none of the branches reads
  // nothing beyond the handler itself.
  uint8_t kind = U8(handler, offsetof(MenuHandler, kind));
  if (kind == MENU_HANDLER_SCRIPT) {
    String(handler, offsetof(MenuHandler, data));
  } else if (kind == MENU_HANDLER_CONDITIONAL) {
    uint8_t* conditional = InlineArray(handler + offsetof(MenuHandler, data), 4, 1, sizeof(MenuConditionalHandler));
    if (!conditional) return;
    // The condition is read before the handlers it governs, and those go through Load_HandlerSet
    // again, one nesting level deeper.
    Load_ExpressionRef(conditional, offsetof(MenuConditionalHandler, condition));
    Load_HandlerSetField(conditional, offsetof(MenuConditionalHandler, handlers));
  } else if (kind == MENU_HANDLER_SET) {
    Load_HandlerSetField(handler, offsetof(MenuHandler, data));
  } else if (kind >= MENU_HANDLER_TEXT_EXPRESSION_FIRST && kind <= MENU_HANDLER_TEXT_EXPRESSION_LAST) {
    uint8_t* record = InlineArray(handler + offsetof(MenuHandler, data), 4, 1, sizeof(MenuTextExpression));
    if (!record) return;
    String(record, offsetof(MenuTextExpression, text));
    Load_ExpressionRef(record, offsetof(MenuTextExpression, expression));
  }
}

void Load_HandlerSet(uint8_t* set) {
  DB_StreamBeginNested();
  int64_t count = S32(set, offsetof(MenuHandlerSet, handlerCount));
  uint8_t* pointers = InlineArray(set + offsetof(MenuHandlerSet, handlers), 8, count, 8);
  // The set holds pointers, not handlers, so each handler is a separate read. Its nested sets are
  // finished before the next pointer is looked at.
  EachRecord(pointers, count, 8, [](uint8_t* pointer) {
    uint8_t* handler = InlineArray(pointer, 4, 1, sizeof(MenuHandler));
    if (handler) Load_Handler(handler);
  });
  DB_StreamEndNested();
}

// A chain of key handler nodes, read one after the other.
void Load_KeyHandlers(uint8_t* record, size_t at) {
  uint8_t* node = InlineArray(record + at, 4, 1, sizeof(MenuKeyHandler));
  while (node) {
    // The action of a node is read before the next node, as the stream has them. Walking in a loop
    // means a long chain adds no nesting levels, only the handler sets below each node do.
    Load_HandlerSetField(node, offsetof(MenuKeyHandler, action));
    node = InlineArray(node + offsetof(MenuKeyHandler, next), 4, 1, sizeof(MenuKeyHandler));
  }
}

void Load_Window(uint8_t* window) {
  String(window, offsetof(MenuWindow, name));
  String(window, offsetof(MenuWindow, group));
  Asset(ASSET_TYPE_MATERIAL, window, offsetof(MenuWindow, background));
}

void Load_MenuData(uint8_t* data) {
  Load_SupportingDataRef(data, MENU_DATA_SUPPORTING);
  // The order 24, 40, 32 is the stream's own and must not be sorted, as each field would otherwise
  // receive another's handlers.
  for (size_t at : {24, 40, 32, 48, 56}) Load_HandlerSetField(data, at);
  Load_KeyHandlers(data, MENU_DATA_KEY_HANDLERS);
  Load_ExpressionRef(data, 72);
  String(data, 80);
  String(data, 88);
  // Seven expression references, at +112 to +160 in steps of 8.
  for (size_t at = 112; at <= 160; at += 8) Load_ExpressionRef(data, at);
}

void Load_ItemTypeData(uint8_t* item) {
  uint8_t* field = item + MENU_ITEM_TYPE_DATA;
  // The type selects both the size and the content of the block behind the same pointer field. A
  // type without a case reads nothing, so adding one requires its exact size.
  int32_t type = S32(item, MENU_ITEM_TYPE);
  switch (type) {
    case 6: {
      // The record is 472 bytes, and its references are read in offset order: handlers at +416, a
      // material at +456 and an expression in the last 8 bytes.
      uint8_t* data = InlineArray(field, 4, 1, 472);
      if (!data) return;
      Load_HandlerSetField(data, 416);
      Asset(ASSET_TYPE_MATERIAL, data, 456);
      Load_ExpressionRef(data, 464);
      return;
    }
    case 0:
    case 4:
    case 9:
    case 10:
    case 11:
    case 14:
    case 16:
    case 17:
    case 18:
    case 22:
    case 23:
      // These types share one flat 32-byte record without references, so nothing is walked after
      // the read.
      InlineArray(field, 4, 1, 32);
      return;
    case 12: {
      uint8_t* data = InlineArray(field, 4, 1, 648);
      if (!data) return;
      // The two loops cover 32 strings each, 0 to 248 and 256 to 504. Together they use the first
      // 512 bytes of the 648, and the remainder is plain data.
      for (size_t at = 0; at <= 248; at += 8) String(data, at);
      for (size_t at = 256; at <= 504; at += 8) String(data, at);
      return;
    }
    case 13:
      // Here the field is itself the string reference, with no record in between.
      String(item, MENU_ITEM_TYPE_DATA);
      return;
    case 20:
      InlineArray(field, 4, 1, 12);
      return;
    case 21:
      InlineArray(field, 4, 1, 4);
      return;
    default:
      return;
  }
}

void Load_Item(uint8_t* item) {
  // The window is the start of the item, so it is passed the item's own address, whereas a menu
  // keeps its window at an offset.
  Load_Window(item);
  String(item, 240);
  // Nine handler sets, at +264 to +328.
  for (size_t at = 264; at <= 328; at += 8) Load_HandlerSetField(item, at);
  String(item, 336);
  String(item, 344);
  Load_KeyHandlers(item, 352);
  String(item, 360);
  String(item, 368);
  // Mark_Menu follows this same offset to find the sound, so both places have to agree.
  Asset(ASSET_TYPE_SOUND, item, 384);
  Load_ItemTypeData(item);
  int64_t count = S32(item, MENU_ITEM_FLOAT_EXPRESSION_COUNT);
  uint8_t* records = InlineArray(item + MENU_ITEM_FLOAT_EXPRESSIONS, 4, count, 16);
  // Each 16-byte record carries its expression reference in the second 8 bytes, and the first 8
  // are plain data.
  EachRecord(records, count, 16, [](uint8_t* record) { Load_ExpressionRef(record, 8); });
  for (size_t at : {424, 432, 440, 448, 496}) Load_ExpressionRef(item, at);
}

}  // namespace

void Load_MenuListHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(MenuList));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(MenuList, name));
  int64_t count = S32(h, offsetof(MenuList, menuCount));
  uint8_t* menus = InlineArray(h + offsetof(MenuList, menus), 8, count, 8);
  // The table is read whole, then each entry is resolved as a menu asset, so the menus themselves
  // follow the table.
  Assets(ASSET_TYPE_MENU, menus, count);
  DB_StreamLeaveBlock();
}

void Load_MenuHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(menuDef));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  // The menu data comes before the window and the items in the stream, and its null check lets a
  // menu without data go straight on to the window.
  uint8_t* data = InlineArray(h + offsetof(menuDef, data), 4, 1, MENU_DATA_SIZE);
  if (data) Load_MenuData(data);
  Load_Window(h + offsetof(menuDef, window));
  int64_t count = S32(h, offsetof(menuDef, itemCount));
  uint8_t* items = InlineArray(h + offsetof(menuDef, items), 8, count, 8);
  // Items are stored one by one behind a pointer table. Each is read with all its nested data
  // before the next pointer is followed.
  EachRecord(items, count, 8, [](uint8_t* pointer) {
    uint8_t* item = InlineArray(pointer, 4, 1, MENU_ITEM_SIZE);
    if (item) Load_Item(item);
  });
  DB_StreamLeaveBlock();
}

void Load_LocalizeEntryHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(LocalizeEntry));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  // The value string precedes the name in the stream, so this order has to stay.
  String(h, offsetof(LocalizeEntry, value));
  String(h, offsetof(LocalizeEntry, name));
  DB_StreamLeaveBlock();
}

void Load_LuaFileHeader(void* header, bool atStreamStart) {
  auto* h = static_cast<uint8_t*>(header);
  Record(atStreamStart, h, sizeof(LuaFile));
  DB_StreamEnterBlock(ZONE_BLOCK_MAIN);
  String(h, offsetof(LuaFile, name));
  // The chunk is taken as raw bytes aligned to 16, with the length from the header. A length of
  // 1000 consumes 1000 bytes after any alignment.
  InlineArray(h + offsetof(LuaFile, buffer), 16, S32(h, offsetof(LuaFile, len)), 1);
  DB_StreamLeaveBlock();
}

int32_t Mark_MenuList(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  return MarkAssets(ASSET_TYPE_MENU, Ptr(h, offsetof(MenuList, menus)), S32(h, offsetof(MenuList, menuCount)));
}

// A menu's only reference that is followed is its items' sounds; a failure there stops the
// pass.
int32_t Mark_Menu(XAssetHeader header) {
  const uint8_t* h = HeaderBytes(header);
  return MarkEach(Ptr(h, offsetof(menuDef, items)), S32(h, offsetof(menuDef, itemCount)), 8, [](const uint8_t* pointer) {
    const uint8_t* item = Ptr(pointer, 0);
    // An empty entry counts as success, because returning 0 would end the walk and leave the
    // sounds of the items behind it unmarked.
    return item ? MarkAsset(ASSET_TYPE_SOUND, item, 384) : 1;
  });
}
