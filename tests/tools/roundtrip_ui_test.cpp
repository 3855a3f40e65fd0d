// Round trips of menu files, menus (handler sets of every kind, key handler chains,
// expressions, items of every type-data shape), localised strings and UI scripts.
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "fastfile_writer/zone_layouts_ui.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// Bytes 8 to 703 get a pattern that is loaded but not compared: materials occur here only as
// nested assets, and Compare skips the contents of nested types listed in HasNoLinkStep.
FFWNode MaterialNode(const char* name) {
  FFWNode n = Named(FFW_MATERIAL_SIZE, 0, name);
  Fill(&n, 8, 704, 0x11);
  return n;
}

// An expression: a string operand, a nested expression operand, an entry whose value at +12
// is 0 (nothing read whatever its kind), and supporting data when `depth` allows.
FFWNode ExpressionNode(int depth) {
  // Each level passes a smaller depth down, which ends the recursion. Depth 0 gives three entries,
  // depth 1 adds a nested expression as the fourth, and depth 2 also adds supporting data.
  std::vector<FFWNode> entries;
  FFWNode text = FFW_MakeNode(FFW_MENU_EXPRESSION_ENTRY_SIZE);
  // The value at +8 selects what +0 holds: 2 a string pointer, 3 an expression pointer, 0 a plain
  // number. A pointer is followed only when +12 is not 0.
  Set32(&text, 8, 2);
  Set32(&text, 12, 1);
  FFW_NodeString(&text, 0, "dvarString");
  entries.push_back(text);
  FFWNode idle = FFW_MakeNode(FFW_MENU_EXPRESSION_ENTRY_SIZE);
  // This has the string kind, but +12 stays 0, so 0x77 must come through as plain bytes and not be
  // taken for a pointer.
  Set32(&idle, 0, 0x77);
  Set32(&idle, 8, 2);
  entries.push_back(idle);
  FFWNode number = FFW_MakeNode(FFW_MENU_EXPRESSION_ENTRY_SIZE);
  Set32(&number, 0, 42);
  Set32(&number, 8, 0);
  Set32(&number, 12, 1);
  entries.push_back(number);
  if (depth > 0) {
    FFWNode nested = FFW_MakeNode(FFW_MENU_EXPRESSION_ENTRY_SIZE);
    Set32(&nested, 8, 3);
    Set32(&nested, 12, 1);
    FFW_NodeRecord(&nested, 0, ExpressionNode(depth - 1));
    entries.push_back(nested);
  }
  FFWNode e = FFW_MakeNode(FFW_MENU_EXPRESSION_SIZE);
  // Taking the count from the vector keeps it equal to the array at +8: 3 at depth 0, 4 above
  // that.
  Set32(&e, 0, static_cast<uint32_t>(entries.size()));
  // The pattern starts behind the pointers at +8 and +16, so a null supporting data pointer keeps
  // its zero bytes.
  Fill(&e, 24, 112, 0x21);
  FFW_NodeField(&e, 8).records = entries;
  if (depth > 1) {
    FFWNode support = FFW_MakeNode(FFW_MENU_SUPPORTING_DATA_SIZE);
    // The counts at 0, 16 and 32 belong to the arrays at 8, 24 and 40, which hold 1, 2 and 2
    // records. Change a count together with its array.
    Set32(&support, 0, 1);
    Set32(&support, 16, 2);
    Set32(&support, 32, 2);
    FFWNode exprRef = FFW_MakeNode(8);
    FFW_NodeRecord(&exprRef, 0, ExpressionNode(0));
    FFW_NodeField(&support, 8).records = {exprRef};
    FFWNode holder = FFW_MakeNode(16);
    Fill(&holder, 0, 8, 0x22);
    FFW_NodeString(&holder, 8, "held");
    FFWNode pointer = FFW_MakeNode(8);
    FFW_NodeRecord(&pointer, 0, holder);
    // The second pointer has no field, so Compare treats it as plain bytes and expects eight zeros
    // after loading.
    FFW_NodeField(&support, 24).records = {pointer, FFW_MakeNode(8)};
    FFWNode s0 = FFW_MakeNode(8), s1 = FFW_MakeNode(8);
    FFW_NodeString(&s0, 0, "list_a");
    FFW_NodeString(&s1, 0, "list_b");
    FFW_NodeField(&support, 40).records = {s0, s1};
    FFW_NodeRecord(&e, 16, support);
  }
  return e;
}

// Declared ahead because HandlerNode and HandlerSetNode call each other.
FFWNode HandlerSetNode(int depth);

// The kind byte at +8 decides what +0 holds. Kinds 1 and 2 contain another handler set, built with
// depth - 1 so that the nesting ends.
FFWNode HandlerNode(uint8_t kind, int depth) {
  FFWNode h = FFW_MakeNode(FFW_MENU_HANDLER_SIZE);
  Set8(&h, 8, kind);
  // Starting at 9 leaves the kind byte just written at 8 intact.
  Fill(&h, 9, 16, 0x31);
  if (kind == 0) {
    FFW_NodeString(&h, 0, "exec \"quit\"");
  } else if (kind == 1) {
    FFWNode conditional = FFW_MakeNode(16);
    FFW_NodeRecord(&conditional, 8, ExpressionNode(1));
    FFW_NodeRecord(&conditional, 0, HandlerSetNode(depth - 1));
    FFW_NodeRecord(&h, 0, conditional);
  } else if (kind == 2) {
    FFW_NodeRecord(&h, 0, HandlerSetNode(depth - 1));
  } else if (kind >= 3 && kind <= 6) {
    // Kinds 3 to 6 share one record shape, a name and an expression. The kind in the name tells
    // the four apart when a comparison fails.
    FFWNode pair = FFW_MakeNode(16);
    FFW_NodeString(&pair, 0, ("set_" + std::to_string(kind)).c_str());
    FFW_NodeRecord(&pair, 8, ExpressionNode(0));
    FFW_NodeRecord(&h, 0, pair);
  } else {
    // Kind 7 has no pointer; 0xABCD is compared as ordinary bytes.
    Set32(&h, 0, 0xABCD);
  }
  return h;
}

// A handler set with one handler of each kind (the nesting ones only while depth lasts) and
// a null handler pointer.
FFWNode HandlerSetNode(int depth) {
  std::vector<FFWNode> pointers;
  for (uint8_t kind = 0; kind <= 7; ++kind) {
    // This test stops the mutual recursion. A set of depth 1 holds eight handlers and the null
    // pointer, a count of 9; a set of depth 0 leaves out kinds 1 and 2, a count of 7. Depth 2
    // expands to seven sets in all: 1 + 2 * (1 + 2).
    if ((kind == 1 || kind == 2) && depth <= 0) continue;
    FFWNode p = FFW_MakeNode(8);
    FFW_NodeRecord(&p, 0, HandlerNode(kind, depth));
    pointers.push_back(p);
  }
  pointers.push_back(FFW_MakeNode(8));
  FFWNode set = FFW_MakeNode(FFW_MENU_HANDLER_SET_SIZE);
  Set32(&set, 0, static_cast<uint32_t>(pointers.size()));
  Fill(&set, 4, 8, 0x32);
  FFW_NodeField(&set, 8).records = pointers;
  return set;
}

// The smallest set, one string handler, for places where the nesting of HandlerSetNode would only
// make the stream longer.
FFWNode SimpleSet() {
  FFWNode set = FFW_MakeNode(FFW_MENU_HANDLER_SET_SIZE);
  FFWNode p = FFW_MakeNode(8);
  FFW_NodeRecord(&p, 0, HandlerNode(0, 0));
  Set32(&set, 0, 1);
  FFW_NodeField(&set, 8).records = {p};
  return set;
}

// A key handler chain of `length` nodes.
FFWNode KeyChain(int length) {
  FFWNode node = FFW_MakeNode(FFW_MENU_KEY_HANDLER_SIZE);
  // The value is the number of nodes left, so KeyChain(3) holds 3, 2, 1 and a node linked in the
  // wrong order fails the comparison. The last node gets no field at 16, and its link must load as
  // null.
  Set32(&node, 0, static_cast<uint32_t>(length));
  FFW_NodeRecord(&node, 8, SimpleSet());
  if (length > 1) FFW_NodeRecord(&node, 16, KeyChain(length - 1));
  return node;
}

// A window sits at offset 0 in an item and at 8 in a menu, hence `base`. The two patterns go
// around the pointers at base, base + 48 and base + 168; the window ends at base + 176, where the
// caller's own fields begin.
void SetWindow(FFWNode* n, uint32_t base, const char* name) {
  Fill(n, base + 8, base + 48, 0x41);
  Fill(n, base + 56, base + 168, 0x42);
  FFW_NodeString(n, base, name);
  FFW_NodeString(n, base + 48, "group");
  AssetField(n, base + 168, MaterialNode((std::string(name) + "_bg").c_str()));
}

// The type is also put into the window and sound names, so items of different types in one menu do
// not share those names.
FFWNode ItemNode(int32_t type) {
  FFWNode item = FFW_MakeNode(FFW_MENU_ITEM_SIZE);
  SetWindow(&item, 0, ("item_" + std::to_string(type)).c_str());
  Fill(&item, 176, 240, 0x43);
  // This must follow the fill of 176 to 240, which covers 196 and would otherwise overwrite the
  // type. The type in turn decides which shape the field at 400 needs below.
  Set32(&item, 196, static_cast<uint32_t>(type));
  Fill(&item, 248, 264, 0x44);
  FFW_NodeString(&item, 240, "text");
  FFW_NodeRecord(&item, 264, SimpleSet());
  FFW_NodeRecord(&item, 296, HandlerSetNode(1));
  FFW_NodeString(&item, 336, "dvar");
  FFW_NodeString(&item, 368, "dvarTest");
  FFW_NodeRecord(&item, 352, KeyChain(2));
  Fill(&item, 376, 384, 0x45);
  Fill(&item, 392, 400, 0x46);
  FFWNode sound = Named(FFW_SOUND_SIZE, 0, ("item_snd_" + std::to_string(type)).c_str());
  AssetField(&item, 384, sound);
  if (type == 6) {
    FFWNode data = FFW_MakeNode(472);
    Fill(&data, 0, 416, 0x47);
    FFW_NodeRecord(&data, 416, SimpleSet());
    AssetField(&data, 456, MaterialNode("list_mtl"));
    FFW_NodeRecord(&data, 464, ExpressionNode(0));
    FFW_NodeRecord(&item, 400, data);
  } else if (type == 12) {
    FFWNode data = FFW_MakeNode(648);
    Fill(&data, 512, 648, 0x48);
    // The offsets 0, 24, ... 504 give 22 strings. The last pointer ends at 512, where the pattern
    // above starts.
    for (uint32_t at = 0; at <= 504; at += 24) FFW_NodeString(&data, at, ("choice_" + std::to_string(at)).c_str());
    FFW_NodeRecord(&item, 400, data);
  } else if (type == 13) {
    // For this type the field at 400 points straight at a string, with no record between.
    FFW_NodeString(&item, 400, "edit_text");
  } else if (const size_t size = FFW_MenuItemTypeDataSize(type)) {
    // Types with a non-zero data size get that many bytes, seeded with the type so that two types'
    // data differ.
    FFW_NodeBytes(&item, 400, Pattern(size, static_cast<uint8_t>(type)));
  } else {
    Set32(&item, 400, 0x1234);  // plain data: the type reads nothing
  }
  Set32(&item, 408, 2);
  FFWNode floatExpr = FFW_MakeNode(16);
  Set32(&floatExpr, 0, 3);
  FFW_NodeRecord(&floatExpr, 8, ExpressionNode(1));
  // The count of 2 at 408 covers both records; the second has a null expression pointer.
  FFW_NodeField(&item, 416).records = {floatExpr, FFW_MakeNode(16)};
  FFW_NodeRecord(&item, 432, ExpressionNode(2));
  FFW_NodeRecord(&item, 496, ExpressionNode(0));
  Fill(&item, 456, 496, 0x49);
  return item;
}

FFWNode MenuNode(const char* name, std::vector<int32_t> itemTypes) {
  FFWNode data = FFW_MakeNode(FFW_MENU_DATA_SIZE);
  Fill(&data, 0, 24, 0x51);
  Fill(&data, 96, 112, 0x52);
  Fill(&data, 168, 272, 0x53);
  Fill(&data, 280, 288, 0x54);
  // Supporting data is built only inside an expression, so it is taken out of one. The depth must
  // be at least 2, or there is no field 16 to take.
  FFW_NodeRecord(&data, 272, ExpressionNode(2).fields.at(16).records[0]);
  // Only the set at 40 nests deeply; giving all five that depth would multiply the size of the
  // stream.
  for (uint32_t at : {24u, 32u, 40u, 48u, 56u}) FFW_NodeRecord(&data, at, at == 40 ? HandlerSetNode(2) : SimpleSet());
  FFW_NodeRecord(&data, 64, KeyChain(3));
  FFW_NodeRecord(&data, 72, ExpressionNode(2));
  FFW_NodeString(&data, 80, "sound_loop");
  FFW_NodeString(&data, 88, "allowed_binding");
  FFW_NodeRecord(&data, 120, ExpressionNode(1));
  FFW_NodeRecord(&data, 160, ExpressionNode(0));
  FFWNode n = FFW_MakeNode(FFW_MENU_SIZE);
  FFW_NodeRecord(&n, 0, data);
  SetWindow(&n, 8, name);
  std::vector<FFWNode> items;
  for (int32_t t : itemTypes) {
    FFWNode p = FFW_MakeNode(8);
    FFW_NodeRecord(&p, 0, ItemNode(t));
    items.push_back(p);
  }
  items.push_back(FFW_MakeNode(8));  // a null item pointer
  // The count includes the null pointer: eight item types give 9, and an empty list still gives 1.
  Set32(&n, 184, static_cast<uint32_t>(items.size()));
  FFW_NodeField(&n, 192).records = items;
  return n;
}

// `build` runs anew for every use of a case, with the zone it is given, so the lambdas keep no
// state between runs.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"menu, every item type-data shape",
                   [](FFWZone*) {
                     return std::vector<Asset>{{ASSET_TYPE_MENU, MenuNode("main", {6, 0, 12, 13, 5, 20, 21, 23})}};
                   },
                   nullptr});
  cases.push_back({"menufile",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_MENUFILE_SIZE, 0, "ui_mp/menus.txt");
                     Set32(&n, 8, 3);
                     FFWNode first = FFW_MakeNode(8), second = FFW_MakeNode(8);
                     AssetField(&first, 0, MenuNode("menu_a", {1}));
                     AssetField(&second, 0, MenuNode("menu_b", {}));
                     // The null pointer stands between two menus, so the loader has to go on past
                     // it to reach menu_b.
                     FFW_NodeField(&n, 16).records = {first, FFW_MakeNode(8), second};
                     return std::vector<Asset>{{ASSET_TYPE_MENUFILE, n}};
                   },
                   nullptr});
  cases.push_back({"localize",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_LOCALIZE_SIZE, 0, "Hello");
                     FFW_NodeString(&n, 8, "MENU_HELLO");
                     return std::vector<Asset>{{ASSET_TYPE_LOCALIZE, n}};
                   },
                   nullptr});
  cases.push_back({"luafile alone",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_LUAFILE_SIZE, 0, "ui/script.lua");
                     Set32(&n, 8, 19);
                     FFW_NodeBytes(&n, 16, Pattern(19, 0x62));
                     return std::vector<Asset>{{ASSET_TYPE_LUAFILE, n}};
                   },
                   nullptr});
  cases.push_back({"luafile empty",
                   [](FFWZone*) {
                     // The length at +8 stays 0 and the data pointer null; both are compared as
                     // zero bytes.
                     FFWNode n = Named(FFW_LUAFILE_SIZE, 0, "ui/script.lua");
                     return std::vector<Asset>{{ASSET_TYPE_LUAFILE, n}};
                   },
                   nullptr});
  cases.push_back({"luafile",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_LUAFILE_SIZE, 0, "ui/script.lua");
                     // The length must match the 19 pattern bytes set below.
                     Set32(&n, 8, 19);
                     Fill(&n, 12, 16, 0x61);
                     FFW_NodeBytes(&n, 16, Pattern(19, 0x62));
                     FFWNode text = Named(FFW_LOCALIZE_SIZE, 0, "x");
                     FFW_NodeString(&text, 8, "REF_X");
                     // The script is last, so its header is the one compared and passed to the
                     // check, which wants the loaded data pointer to be a multiple of 16 even with
                     // another asset's strings in front.
                     return std::vector<Asset>{{ASSET_TYPE_LOCALIZE, text}, {ASSET_TYPE_LUAFILE, n}};
                   },
                   [](const uint8_t* h) { EXPECT_EQ(Get64(h + 16) % 16, 0u); }});
  return cases;
}

// `rewritten_` stays empty, so every plain byte of a compared record must load unchanged.
class UiRoundTripTest : public RoundTripTest {};

// A fatal failure stays set for the whole test: later cases are still written, but they return
// before loading. Look at the first failing case first.
TEST_F(UiRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

// The cut step is the stream length past the asset list divided by 120, at least 1: 12000 bytes
// are cut every 100. Each packed reference adds two more loads, so larger cases make this test
// slower.
TEST_F(UiRoundTripTest, CutsAndBadReferencesAreRefused) {
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

}  // namespace
