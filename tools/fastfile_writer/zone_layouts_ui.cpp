// Stream layouts of menus, localised strings and UI scripts. Menus are trees of handler
// sets, expressions and items; each record kind has one walker here.
#include "fastfile_writer/zone_layouts_ui.h"

#include "fastfile_writer/zone_layouts_common.h"

namespace {

// Emits menu files, menus, localised strings and UI scripts by walking each header and the tree of
// records under it. A menu leads to its data record, its embedded window and its items; these
// share walkers for handler sets, key handler chains and expressions. Expressions and handler sets
// can contain themselves, so their walkers recurse, and the depth follows the input data. The
// order of calls is the stream order and departs from offset order in several places, so calls
// must not be sorted or grouped.
constexpr bool kAlways = true;
constexpr bool kOrOffset = false;

// Declared ahead because the walkers form cycles: an expression reaches others through its entries
// and supporting data, and a handler set reaches others through its handlers.
bool Expression(FFWLayoutWalk& w, const FFWNode& r);
bool HandlerSet(FFWLayoutWalk& w, const FFWNode& r);

bool ExpressionRef(FFWLayoutWalk& w, const FFWNode& r, uint32_t at) {
  return w.Records(r, at, 1, FFW_MENU_EXPRESSION_SIZE, 4, kOrOffset, Expression);
}
bool ExpressionRefAt0(FFWLayoutWalk& w, const FFWNode& r) { return ExpressionRef(w, r, 0); }
bool ExpressionRefAt8(FFWLayoutWalk& w, const FFWNode& r) { return ExpressionRef(w, r, 8); }
bool StringAt0(FFWLayoutWalk& w, const FFWNode& r) { return w.String(r, 0); }
bool StringAt8(FFWLayoutWalk& w, const FFWNode& r) { return w.String(r, 8); }
bool HandlerSetAt(FFWLayoutWalk& w, const FFWNode& r, uint32_t at) {
  return w.Records(r, at, 1, FFW_MENU_HANDLER_SET_SIZE, 4, kAlways, HandlerSet);
}

bool ExpressionEntry(FFWLayoutWalk& w, const FFWNode& r) {
  // A zero at +12 ends the entry whatever its type at +8 says. Otherwise type 2 has a string at +0
  // and type 3 a nested expression there; other types hold plain data.
  if (w.U32(r, 12) == 0) return true;
  switch (w.U32(r, 8)) {
    case 2: return w.String(r, 0);
    case 3: return ExpressionRef(w, r, 0);
    default: return true;
  }
}

bool PointerTo16(FFWLayoutWalk& w, const FFWNode& r) { return w.Records(r, 0, 1, 16, 4, kAlways, StringAt8); }

bool SupportingData(FFWLayoutWalk& w, const FFWNode& r) {
  // Three counted lists of 8-byte pointers, each with its count 8 bytes ahead of its field: counts
  // at +0, +16 and +32, lists at +8, +24 and +40.
  w.Records(r, 8, static_cast<uint32_t>(w.I32(r, 0)), 8, 8, kAlways, ExpressionRefAt0);
  w.Records(r, 24, static_cast<uint32_t>(w.I32(r, 16)), 8, 8, kAlways, PointerTo16);
  w.Records(r, 40, static_cast<uint32_t>(w.I32(r, 32)), 8, 8, kAlways, StringAt0);
  return !w.failed();
}

bool Expression(FFWLayoutWalk& w, const FFWNode& r) {
  w.Records(r, 8, static_cast<uint32_t>(w.I32(r, 0)), FFW_MENU_EXPRESSION_ENTRY_SIZE, 4, kAlways, ExpressionEntry);
  w.Records(r, 16, 1, FFW_MENU_SUPPORTING_DATA_SIZE, 4, kOrOffset, SupportingData);
  return !w.failed();
}

bool Conditional(FFWLayoutWalk& w, const FFWNode& r) {
  // The expression at +8 goes out before the handler set at +0, against offset order.
  // StringAndExpression below takes +0 first.
  ExpressionRef(w, r, 8);
  HandlerSetAt(w, r, 0);
  return !w.failed();
}

bool StringAndExpression(FFWLayoutWalk& w, const FFWNode& r) {
  w.String(r, 0);
  ExpressionRef(w, r, 8);
  return !w.failed();
}

bool Handler(FFWLayoutWalk& w, const FFWNode& r) {
  // The byte at +8 decides what the field at +0 refers to: 0 a string, 1 a condition with a
  // handler set, 2 a handler set, 3 to 6 a string with an expression. From 7 upwards the field is
  // not visited.
  const uint32_t kind = w.U8(r, 8);
  if (kind == 0) return w.String(r, 0);
  if (kind == 1) return w.Records(r, 0, 1, 16, 4, kAlways, Conditional);
  if (kind == 2) return HandlerSetAt(w, r, 0);
  if (kind >= 3 && kind <= 6) return w.Records(r, 0, 1, 16, 4, kAlways, StringAndExpression);
  return true;
}

bool HandlerPointer(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, 1, FFW_MENU_HANDLER_SIZE, 4, kAlways, Handler);
}

bool HandlerSet(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 8, static_cast<uint32_t>(w.I32(r, 0)), 8, 8, kAlways, HandlerPointer);
}

bool KeyHandler(FFWLayoutWalk& w, const FFWNode& r) {
  HandlerSetAt(w, r, 8);
  // The chain's next node, read after this node's handler set.
  w.Records(r, 16, 1, FFW_MENU_KEY_HANDLER_SIZE, 4, kAlways, KeyHandler);
  return !w.failed();
}

// The window is embedded in its owner, so the walker takes a base offset instead of following a
// field. With base 8, in a menu, it visits +8, +56 and +176; with base 0, in an item, +0, +48 and
// +168.
bool Window(FFWLayoutWalk& w, const FFWNode& r, uint32_t base) {
  w.String(r, base);
  w.String(r, base + 48);
  w.Asset(r, base + 168, ASSET_TYPE_MATERIAL);
  return !w.failed();
}

bool MenuData(FFWLayoutWalk& w, const FFWNode& r) {
  w.Records(r, 272, 1, FFW_MENU_SUPPORTING_DATA_SIZE, 4, kOrOffset, SupportingData);
  // The handler set at +40 comes before the one at +32, so this list cannot become a counting
  // loop.
  for (uint32_t at : {24u, 40u, 32u, 48u, 56u}) HandlerSetAt(w, r, at);
  w.Records(r, 64, 1, FFW_MENU_KEY_HANDLER_SIZE, 4, kAlways, KeyHandler);
  ExpressionRef(w, r, 72);
  w.String(r, 80);
  w.String(r, 88);
  // Seven expressions, at +112 to +160 inclusive.
  for (uint32_t at = 112; at <= 160; at += 8) ExpressionRef(w, r, at);
  return !w.failed();
}

bool ItemType6(FFWLayoutWalk& w, const FFWNode& r) {
  HandlerSetAt(w, r, 416);
  w.Asset(r, 456, ASSET_TYPE_MATERIAL);
  ExpressionRef(w, r, 464);
  return !w.failed();
}

bool ItemType12(FFWLayoutWalk& w, const FFWNode& r) {
  // 64 strings fill the first 512 bytes of the 648-byte record; the rest is plain data.
  for (uint32_t at = 0; at <= 504; at += 8) w.String(r, at);
  return !w.failed();
}

bool Item(FFWLayoutWalk& w, const FFWNode& r) {
  Window(w, r, 0);
  w.String(r, 240);
  for (uint32_t at = 264; at <= 328; at += 8) HandlerSetAt(w, r, at);
  w.String(r, 336);
  w.String(r, 344);
  w.Records(r, 352, 1, FFW_MENU_KEY_HANDLER_SIZE, 4, kAlways, KeyHandler);
  w.String(r, 360);
  w.String(r, 368);
  w.Asset(r, 384, ASSET_TYPE_SOUND);
  // The item type at +196 decides what +400 refers to. Types 6 and 12 contain references and need
  // their own walkers, and type 13 is a string. These are tested before the size lookup, which
  // returns 0 for 13. Otherwise a type with a size is one plain block, for example 12 bytes for
  // type 20, and size 0 emits nothing.
  const int32_t t = w.I32(r, 196);
  if (t == 6) {
    w.Records(r, 400, 1, 472, 4, kAlways, ItemType6);
  } else if (t == 12) {
    w.Records(r, 400, 1, 648, 4, kAlways, ItemType12);
  } else if (t == 13) {
    w.String(r, 400);
  } else if (const size_t size = FFW_MenuItemTypeDataSize(t)) {
    w.Bytes(r, 400, 1, size, 4, kAlways);
  }
  w.Records(r, 416, static_cast<uint32_t>(w.I32(r, 408)), 16, 4, kAlways, ExpressionRefAt8);
  for (uint32_t at = 424; at <= 448; at += 8) ExpressionRef(w, r, at);
  ExpressionRef(w, r, 496);
  return !w.failed();
}

bool ItemPointer(FFWLayoutWalk& w, const FFWNode& r) {
  return w.Records(r, 0, 1, FFW_MENU_ITEM_SIZE, 4, kAlways, Item);
}

bool Menu(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  // The data record, with everything under it, precedes the strings and material of the window
  // embedded at +8.
  w.Records(h, 0, 1, FFW_MENU_DATA_SIZE, 4, kAlways, MenuData);
  Window(w, h, 8);
  w.Records(h, 192, static_cast<uint32_t>(w.I32(h, 184)), 8, 8, kAlways, ItemPointer);
  w.Leave();
  return !w.failed();
}

bool MenuRef(FFWLayoutWalk& w, const FFWNode& r) { return w.Asset(r, 0, ASSET_TYPE_MENU); }

bool MenuFile(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.Records(h, 16, static_cast<uint32_t>(w.I32(h, 8)), 8, 8, kAlways, MenuRef);
  w.Leave();
  return !w.failed();
}

bool Localize(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  w.String(h, 8);
  w.Leave();
  return !w.failed();
}

bool LuaFile(FFWLayoutWalk& w, const FFWNode& h) {
  w.Enter(FFW_BLOCK_MAIN);
  w.String(h, 0);
  // The length is the value at +8 and the bytes are aligned to 16.
  w.Bytes(h, 16, static_cast<uint32_t>(w.I32(h, 8)), 1, 16, kAlways);
  w.Leave();
  return !w.failed();
}

const FFWTypeLayout kLayouts[] = {
    {ASSET_TYPE_MENUFILE, FFW_MENUFILE_SIZE, MenuFile},
    {ASSET_TYPE_MENU, FFW_MENU_SIZE, Menu},
    {ASSET_TYPE_LOCALIZE, FFW_LOCALIZE_SIZE, Localize},
    {ASSET_TYPE_LUAFILE, FFW_LUAFILE_SIZE, LuaFile},
};

}  // namespace

// Sizes for 6 and 12 are repeated as literals in Item, so a change here must be made there too.
size_t FFW_MenuItemTypeDataSize(int t) {
  switch (t) {
    case 0: case 4: case 9: case 10: case 11: case 14: case 16: case 17: case 18: case 22: case 23: return 32;
    case 6: return 472;
    case 12: return 648;
    case 20: return 12;
    case 21: return 4;
    default: return 0;
  }
}

// Sets count to the number of table entries, so it must point to a valid variable. The table
// itself is static and stays owned by this code.
const FFWTypeLayout* FFW_UiLayouts(size_t* count) {
  *count = sizeof(kLayouts) / sizeof(kLayouts[0]);
  return kLayouts;
}
