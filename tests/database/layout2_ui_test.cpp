// Stream layouts of menu lists, menus (data, handlers, expressions, key chains, items by type),
// localised strings and UI script chunks: each loads from bytes in the loader's order, every
// cut or bad reference is refused, and nesting deeper than the stream allows is refused.
#include <string>
#include <vector>

#include "database/assets/ui.h"
#include "database/layout2_test_support.h"

using namespace layouttest;

namespace {

// An expression with one text operand.
void WriteSimpleExpression(LayoutWriter& lw, const std::string& text) {
  // The 112-byte record has a count of 1 at +0, its entries at +8 and a null supporting-data
  // pointer at +16, so nothing follows for the latter. The single 16-byte entry has its value at
  // +0, its kind at +8 and a 1 at +12 that makes it an operand. The operand's text ends the
  // expression.
  lw.Align(4);
  lw.Emit(Rec(112).U32(0, 1).Inline(8).Ref(16, 0));
  lw.Align(4);
  lw.Emit(Rec(16).Ref(0).U32(8, MENU_OPERAND_STRING).U32(12, 1));
  lw.Text(text);
}

// Entries: a text "a", a non-operand whose kind would be a text, a nested expression "inner",
// an operand of an unknown kind; supporting data with an expression "sd_expr", a record with
// the text "sd_rec" and the texts "sd_text" and null.
void WriteFullExpression(LayoutWriter& lw) {
  // The stream goes record, entries, what the entries refer to, then the supporting data of +16.
  // Only entries 0 and 2 add bytes after the array: the text "a" and then a whole nested
  // expression.
  lw.Align(4);
  lw.Emit(Rec(112).U32(0, 4).Inline(8).Ref(16));
  lw.Align(4);
  // Entry i starts at 16 * i, so entry 2 has its value at +32, its kind at +40 and its operand
  // flag at +44. The 0xFD bytes in entries 1 and 3 are no references and must come out of the load
  // unchanged.
  lw.Emit(Rec(64)
              .Ref(0).U32(8, MENU_OPERAND_STRING).U32(12, 1)
              .Fill(16, 8, 0xFD).U32(24, MENU_OPERAND_STRING).U32(28, 0)
              .Ref(32).U32(40, MENU_OPERAND_EXPRESSION).U32(44, 1)
              .Fill(48, 8, 0xFD).U32(56, 7).U32(60, 1));
  lw.Text("a");
  WriteSimpleExpression(lw, "inner");
  lw.Align(4);
  // Three pairs of count and pointer: 1 expression at +0 and +8, 1 record at +16 and +24, 2 texts
  // at +32 and +40. The arrays follow in that order, each directly before the things its own
  // elements refer to. The second text is null and adds no bytes.
  lw.Emit(Rec(48).U32(0, 1).Inline(8).U32(16, 1).Inline(24).U32(32, 2).Inline(40));
  lw.Align(8);
  lw.Emit(Rec(8).Ref(0));
  WriteSimpleExpression(lw, "sd_expr");
  lw.Align(8);
  lw.Emit(Rec(8).Inline(0));
  lw.Align(4);
  lw.Emit(Rec(16).Ref(8));
  lw.Text("sd_rec");
  lw.Align(8);
  lw.Emit(Rec(16).Ref(0).Ref(8, 0));
  lw.Text("sd_text");
}

// Declared ahead because the two writers call each other: conditional and nested-set handlers
// write a set, and a set writes its handlers.
void WriteHandlerSet(LayoutWriter& lw, const std::vector<uint8_t>& kinds, const std::string& tag);

// One handler of a kind; its texts are tag + "_" + what they are.
void WriteHandler(LayoutWriter& lw, uint8_t kind, const std::string& tag) {
  // Each branch emits a 16-byte handler with its data field at +0 and its kind at +8, then
  // whatever that field refers to. The recursion ends quickly, since the sets written from here
  // hold one script handler, which adds just a text. A conditional handler with the tag "at320"
  // gives the texts "at320_cond" and "at320_then0_cmd".
  lw.Align(4);
  if (kind == MENU_HANDLER_SCRIPT) {
    lw.Emit(Rec(16).Ref(0).U8(8, kind));
    lw.Text(tag + "_cmd");
  } else if (kind == MENU_HANDLER_CONDITIONAL) {
    lw.Emit(Rec(16).Inline(0).U8(8, kind));
    lw.Align(4);
    lw.Emit(Rec(16).Inline(0).Ref(8));
    WriteSimpleExpression(lw, tag + "_cond");  // the condition comes first
    WriteHandlerSet(lw, {MENU_HANDLER_SCRIPT}, tag + "_then");
  } else if (kind == MENU_HANDLER_SET) {
    lw.Emit(Rec(16).Inline(0).U8(8, kind));
    WriteHandlerSet(lw, {MENU_HANDLER_SCRIPT}, tag + "_nested");
  } else if (kind >= 3 && kind <= 6) {
    // Kinds 3 to 6 share one form, a record of a text and an expression, with the text first in
    // the stream. The menu case uses kind 4 for the whole group.
    lw.Emit(Rec(16).Inline(0).U8(8, kind));
    lw.Align(4);
    lw.Emit(Rec(16).Ref(0).Ref(8));
    lw.Text(tag + "_text");
    WriteSimpleExpression(lw, tag + "_expr");
  } else {
    // Any other kind has no data to read: the field holds 0xFD bytes instead of a reference, and
    // nothing is written after the handler.
    lw.Emit(Rec(16).Fill(0, 8, 0xFD).U8(8, kind));
  }
}

// A handler set of the given kinds, with a null pointer after the first.
void WriteHandlerSet(LayoutWriter& lw, const std::vector<uint8_t>& kinds, const std::string& tag) {
  // One slot more than there are handlers, for the null in slot 1. Slots and kinds therefore
  // differ after the first: kinds[0] lands in slot 0, and kinds[i] from i = 1 on in slot i + 1.
  // Five kinds make 6 slots, with kinds[3] in handlers[4].
  size_t count = kinds.size() + 1;
  lw.Align(4);
  lw.Emit(Rec(16).U32(0, static_cast<uint32_t>(count)).Inline(8));
  Rec pointers(8 * count);
  for (size_t i = 0; i < count; ++i) pointers.Inline(8 * i, i != 1);
  lw.Align(8);
  lw.Emit(pointers);
  // The tag gets the index in kinds, not the slot, so the handler in slot 2 of a set tagged "h"
  // has texts that start with "h1". The null slot writes nothing.
  for (size_t i = 0; i < kinds.size(); ++i) WriteHandler(lw, kinds[i], tag + std::to_string(i));
}

// A chain of key handlers, each with a handler set of one command "keyN_cmd".
void WriteKeyChain(LayoutWriter& lw, int32_t nodes) {
  for (int32_t n = 0; n < nodes; ++n) {
    lw.Align(4);
    // The next pointer at +16 is set in each node but the last, and the next node follows after
    // this node's handler set. Three nodes get the keys 100, 101 and 102 and the commands
    // "key00_cmd", "key10_cmd" and "key20_cmd", where the last 0 is the handler's index in its
    // set.
    lw.Emit(Rec(24).U32(0, static_cast<uint32_t>(100 + n)).Inline(8).Inline(16, n + 1 < nodes));
    WriteHandlerSet(lw, {MENU_HANDLER_SCRIPT}, "key" + std::to_string(n));
  }
}

// One item to write: the type is stored at +196 and decides what the field at +400 holds, and the
// name is the item's first text.
struct ItemSpec {
  int32_t type;
  std::string name;
};

void WriteItem(LayoutWriter& lw, const ItemSpec& spec) {
  // Only items of type 6 carry the optional references; in the other types these fields stay null
  // and nothing is written for them.
  bool full = spec.type == 6;
  Rec item(504);
  item.Ref(0).U32(196, static_cast<uint32_t>(spec.type));
  if (full) {
    item.Ref(240).Inline(264).Inline(352).Ref(384).U32(408, 1).Inline(416).Ref(496);
  }
  // The field at +400 depends on the type: a record or a data block for 4, 6, 12 and 21, the text
  // itself for 13, and no reference for the rest. This switch and the one below that writes the
  // bytes must agree for each type, or the loader reads everything after the item from the wrong
  // place.
  switch (spec.type) {
    case 6:
    case 12:
    case 21:
    case 4:
      item.Inline(400);
      break;
    case 13:
      item.Ref(400);
      break;
    default:
      item.Fill(400, 8, 0xFD);  // read as nothing
      break;
  }
  lw.Align(4);
  lw.Emit(item);
  lw.Text(spec.name);
  if (full) {
    lw.Text(spec.name + "_240");
    // The five kinds take each branch of WriteHandler once: 4 goes to the text and expression
    // form, 7 to the one without data.
    WriteHandlerSet(lw, {MENU_HANDLER_SCRIPT, MENU_HANDLER_CONDITIONAL, MENU_HANDLER_SET, 4, 7}, "h");
    WriteKeyChain(lw, 1);
    WriteStandInRef(lw, ASSET_TYPE_SOUND, "click");
  }
  // The data of the type stands between the sound of +384 and the array of +416, so it can't be
  // moved to the end of the item.
  switch (spec.type) {
    case 6:
      lw.Align(4);
      lw.Emit(Rec(472).Inline(416).Ref(456).Ref(464));
      WriteHandlerSet(lw, {MENU_HANDLER_SCRIPT}, "list");
      WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "list_material");
      WriteSimpleExpression(lw, "list_expr");
      break;
    case 4:
      lw.Data(4, Pattern(32, 0x40));
      break;
    case 12:
      lw.Align(4);
      // The texts sit in pointer slots 0, 31, 32 and 63 (248 = 31 * 8, 504 = 63 * 8). The slots
      // between them are null, and the check looks at +8 to see that such a slot stays null.
      lw.Emit(Rec(648).Ref(0).Ref(248).Ref(256).Ref(504));
      for (const char* t : {"t0", "t248", "t256", "t504"}) lw.Text(t);
      break;
    case 13:
      lw.Text("dvar_name");
      break;
    case 21:
      lw.Data(4, Pattern(4, 0x21));
      break;
    default:
      break;
  }
  if (full) {
    // One 16-byte element, matching the count of 1 at +408, with its expression at +8. The
    // expression of +496 is the last thing in the item.
    lw.Align(4);
    lw.Emit(Rec(16).Ref(8));
    WriteSimpleExpression(lw, "float0");
    WriteSimpleExpression(lw, "item_496");
  }
}

void WriteMenu(LayoutWriter& lw, const std::string& name, const std::vector<ItemSpec>& items) {
  Rec h(200);
  // The window starts at +8 of the menu, so 8 + 48 is its group text and 8 + 168 its background
  // material. The item count is one more than the number of specs, to make room for a null
  // pointer.
  h.Inline(0).Ref(8).Ref(8 + 48).Ref(8 + 168).U32(184, static_cast<uint32_t>(items.size() + 1)).Inline(192);
  lw.Emit(h);
  lw.Enter(ZONE_BLOCK_MAIN);
  // The menu data record.
  Rec data(288);
  // The setters are listed in stream order, not by offset: +272 comes first and +40 goes before
  // +32. The writes below must keep this order. The three handler sets have the same shape, so
  // only their different tags show it when two of them are swapped. The null at +88 adds no bytes.
  data.Ref(272).Inline(24).Inline(40).Inline(32).Inline(64).Ref(72).Ref(80).Ref(88, 0).Ref(120).Ref(160);
  lw.Align(4);
  lw.Emit(data);
  lw.Align(4);
  lw.Emit(Rec(48).U32(32, 1).Inline(40));
  lw.Align(8);
  lw.Emit(Rec(8).Ref(0));
  lw.Text("menu_sd");
  WriteHandlerSet(lw, {MENU_HANDLER_SCRIPT}, "at24");
  WriteHandlerSet(lw, {MENU_HANDLER_SET}, "at40");
  WriteHandlerSet(lw, {MENU_HANDLER_CONDITIONAL}, "at32");
  WriteKeyChain(lw, 3);
  WriteFullExpression(lw);
  lw.Text("menu_80");
  WriteSimpleExpression(lw, "e120");
  WriteSimpleExpression(lw, "e160");
  // The window.
  lw.Text(name);
  lw.Text("menu_group");
  WriteStandInRef(lw, ASSET_TYPE_MATERIAL, "menu_material");
  // The items, the second pointer null.
  Rec pointers(8 * (items.size() + 1));
  // Six specs make 7 pointers: items[0] is the first spec, items[1] is null, and from there on
  // items[k] is spec k - 1. The null slot has no item bytes in the stream.
  for (size_t i = 0; i <= items.size(); ++i) pointers.Inline(8 * i, i != 1);
  lw.Align(8);
  lw.Emit(pointers);
  for (const ItemSpec& item : items) WriteItem(lw, item);
  lw.Leave();
}

// A menu with only its name.
void WriteBareMenu(LayoutWriter& lw, const std::string& name) {
  // The window's name at +8 is the only reference, so this text is all that follows the header.
  lw.Emit(Rec(200).Ref(8));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Leave();
}

class UiLayoutTest : public DamagedLayoutTest {
 protected:
  void SetUp() override {
    DamagedLayoutTest::SetUp();
    // Materials and sounds are written by WriteStandIn as a bare header and name, and these
    // readers take in just that. Menus and menu lists keep their own readers, which are what is
    // tested.
    DB_XAssetStreamReaders[ASSET_TYPE_MATERIAL] = ReadStandIn<ASSET_TYPE_MATERIAL>;
    DB_XAssetStreamReaders[ASSET_TYPE_SOUND] = ReadStandIn<ASSET_TYPE_SOUND>;
  }

  static std::string T(const void* text) { return text ? static_cast<const char*>(text) : "(null)"; }
  // The text of the first operand of an expression.
  static std::string ExprText(const MenuExpression* e) {
    // A null or empty expression gives "(none)" instead of a read past its entries. The kind isn't
    // looked at, so this fits only expressions whose entry 0 is a text operand.
    return e && e->entryCount > 0 ? T(AsPtr<const char>(e->entries[0].value)) : "(none)";
  }
  // The command text of the handler set's handler i.
  static std::string Command(const MenuHandlerSet* set, int32_t i) { return T(set->handlers[i]->data); }

  // Each case has a name, the zone's strings, the assets to write in order, and a check of the
  // loaded records. The check receives the header of the last listed asset: the menu case lists a
  // sound first and still compares the header with the menu.
  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"menufile", {}, {{ASSET_TYPE_MENUFILE, [](LayoutWriter& lw) {
                                         lw.Emit(Rec(24).Ref(0).U32(8, 2).Inline(16));
                                         lw.Enter(ZONE_BLOCK_MAIN);
                                         lw.Text("ui/main.txt");
                                         lw.Align(8);
                                         // The count of 2 covers the null slot too, so the bytes
                                         // of only one menu follow.
                                         lw.Emit(Rec(16).Ref(0).Ref(8, 0));
                                         lw.InlineAsset(ASSET_TYPE_MENU, [&] { WriteBareMenu(lw, "bare"); });
                                         lw.Leave();
                                       }}},
                     [](const uint8_t* h) {
                       const auto* list = reinterpret_cast<const MenuList*>(h);
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_MENUFILE, "ui/main.txt"));
                       ASSERT_EQ(list->menuCount, 2);
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(list->menus[0]), FindAsset(ASSET_TYPE_MENU, "bare"));
                       EXPECT_EQ(list->menus[1], nullptr);
                     }});
    // The listed sound has the same name as the one written inline in the first item, and the
    // item's field must end up at the record a lookup of "click" gives.
    cases.push_back({"menu", {}, {{ASSET_TYPE_SOUND, [](LayoutWriter& lw) { WriteStandIn(lw, ASSET_TYPE_SOUND, "click"); }},
                                  {ASSET_TYPE_MENU, [](LayoutWriter& lw) {
                                     WriteMenu(lw, "main_menu", {{6, "item_list"}, {12, "item_multi"}, {5, "item_plain"},
                                                                 {13, "item_dvar"}, {21, "item_small"}, {4, "item_text"}});
                                   }}},
                     [](const uint8_t* h) {
                       const auto* menu = reinterpret_cast<const menuDef*>(h);
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_MENU, "main_menu"));
                       const auto* window = reinterpret_cast<const MenuWindow*>(menu->window);
                       EXPECT_EQ(T(window->group), "menu_group");
                       EXPECT_NE(window->background, nullptr);
                       const auto* data = static_cast<const uint8_t*>(menu->data);
                       const auto* sd = AsPtr<const MenuSupportingData>(data + 272);
                       EXPECT_EQ(T(sd->texts[0]), "menu_sd");
                       EXPECT_EQ(Command(AsPtr<const MenuHandlerSet>(data + 24), 0), "at240_cmd");
                       EXPECT_EQ(AsPtr<const MenuHandlerSet>(data + 24)->handlers[1], nullptr);
                       const auto* at40 = AsPtr<const MenuHandlerSet>(data + 40);
                       // The outer handler has the tag "at400", the set inside it "at400_nested",
                       // and the handler in that set "at400_nested0".
                       EXPECT_EQ(Command(static_cast<const MenuHandlerSet*>(at40->handlers[0]->data), 0), "at400_nested0_cmd");
                       const auto* cond = static_cast<const MenuConditionalHandler*>(AsPtr<const MenuHandlerSet>(data + 32)->handlers[0]->data);
                       EXPECT_EQ(ExprText(cond->condition), "at320_cond");
                       EXPECT_EQ(Command(cond->handlers, 0), "at320_then0_cmd");
                       // WriteMenu sets no reference at +48, so the field must still be null even
                       // though those around it were filled.
                       EXPECT_EQ(AsPtr<const uint8_t>(data + 48), nullptr);
                       // The chain of three key handlers.
                       const auto* key = AsPtr<const MenuKeyHandler>(data + 64);
                       for (int32_t n = 0; n < 3; ++n) {
                         ASSERT_NE(key, nullptr);
                         EXPECT_EQ(key->key, 100 + n);
                         EXPECT_EQ(Command(key->action, 0), "key" + std::to_string(n) + "0_cmd");
                         key = key->next;
                       }
                       // The third node was written without a next pointer, so the walk has to end
                       // here.
                       EXPECT_EQ(key, nullptr);
                       // The full expression.
                       const auto* e = AsPtr<const MenuExpression>(data + 72);
                       EXPECT_EQ(ExprText(e), "a");
                       // Entry 1 has the kind of a text but no operand flag; entry 3 has the flag
                       // but an unknown kind. Either one alone must keep the loader from following
                       // the value, so the first 0xFD byte is still in place.
                       EXPECT_EQ(e->entries[1].value[0], 0xFD);
                       EXPECT_EQ(ExprText(AsPtr<const MenuExpression>(e->entries[2].value)), "inner");
                       EXPECT_EQ(e->entries[3].value[0], 0xFD);
                       EXPECT_EQ(ExprText(e->supportingData->expressions[0]), "sd_expr");
                       EXPECT_EQ(T(AsPtr<const char>(e->supportingData->records[0] + 8)), "sd_rec");
                       EXPECT_EQ(T(e->supportingData->texts[0]), "sd_text");
                       EXPECT_EQ(e->supportingData->texts[1], nullptr);
                       EXPECT_EQ(T(AsPtr<const char>(data + 80)), "menu_80");
                       EXPECT_EQ(ExprText(AsPtr<const MenuExpression>(data + 120)), "e120");
                       EXPECT_EQ(ExprText(AsPtr<const MenuExpression>(data + 160)), "e160");
                       // The items.
                       ASSERT_EQ(menu->itemCount, 7);
                       EXPECT_EQ(menu->items[1], nullptr);
                       const auto* list = static_cast<const uint8_t*>(menu->items[0]);
                       EXPECT_EQ(Text(list, 0), "item_list");
                       EXPECT_EQ(Text(list, 240), "item_list_240");
                       const auto* handlers = AsPtr<const MenuHandlerSet>(list + 264);
                       EXPECT_EQ(Command(handlers, 0), "h0_cmd");
                       EXPECT_EQ(Command(static_cast<const MenuConditionalHandler*>(handlers->handlers[2]->data)->handlers, 0),
                                 "h1_then0_cmd");
                       const auto* textExpr = static_cast<const MenuTextExpression*>(handlers->handlers[4]->data);
                       EXPECT_EQ(T(textExpr->text), "h3_text");
                       EXPECT_EQ(ExprText(textExpr->expression), "h3_expr");
                       EXPECT_EQ(handlers->handlers[5]->kind, 7);
                       EXPECT_EQ(Command(AsPtr<const MenuKeyHandler>(list + 352)->action, 0), "key00_cmd");
                       EXPECT_EQ(AsPtr<const uint8_t>(list + 384), FindAsset(ASSET_TYPE_SOUND, "click"));
                       const auto* listData = AsPtr<const uint8_t>(list + 400);
                       EXPECT_EQ(Command(AsPtr<const MenuHandlerSet>(listData + 416), 0), "list0_cmd");
                       EXPECT_NE(AsPtr<const uint8_t>(listData + 456), nullptr);
                       EXPECT_EQ(ExprText(AsPtr<const MenuExpression>(listData + 464)), "list_expr");
                       EXPECT_EQ(ExprText(AsPtr<const MenuExpression>(AsPtr<const uint8_t>(list + 416) + 8)), "float0");
                       EXPECT_EQ(ExprText(AsPtr<const MenuExpression>(list + 496)), "item_496");
                       const auto* multi = static_cast<const uint8_t*>(menu->items[2]);
                       const auto* texts = AsPtr<const uint8_t>(multi + 400);
                       EXPECT_EQ(Text(texts, 0), "t0");
                       EXPECT_EQ(Text(texts, 248), "t248");
                       EXPECT_EQ(Text(texts, 256), "t256");
                       EXPECT_EQ(Text(texts, 504), "t504");
                       EXPECT_EQ(AsPtr<const uint8_t>(texts + 8), nullptr);
                       EXPECT_EQ(static_cast<const uint8_t*>(menu->items[3])[400], 0xFD);  // type 5: nothing
                       EXPECT_EQ(Text(static_cast<const uint8_t*>(menu->items[4]), 400), "dvar_name");
                       EXPECT_EQ(Data(static_cast<const uint8_t*>(menu->items[5]), 400, 4), Pattern(4, 0x21));
                       EXPECT_EQ(Data(static_cast<const uint8_t*>(menu->items[6]), 400, 32), Pattern(32, 0x40));
                     }});
    cases.push_back({"localize", {}, {{ASSET_TYPE_LOCALIZE, [](LayoutWriter& lw) {
                                         // The value at +0 goes into the stream before the name at
                                         // +8, but the entry is looked up by the name, so swapping
                                         // the two texts would fail both checks.
                                         lw.Emit(Rec(16).Ref(0).Ref(8));
                                         lw.Enter(ZONE_BLOCK_MAIN);
                                         lw.Text("Hello");
                                         lw.Text("MENU_HELLO");
                                         lw.Leave();
                                       }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_LOCALIZE, "MENU_HELLO"));
                       EXPECT_EQ(T(reinterpret_cast<const LocalizeEntry*>(h)->value), "Hello");
                     }});
    cases.push_back({"luafile", {}, {{ASSET_TYPE_LUAFILE, [](LayoutWriter& lw) {
                                        // The length of 5 at +8 gives the size of the buffer at
                                        // +16. The buffer follows a name of 9 bytes, terminator
                                        // included, and must start on a 16-byte boundary, which
                                        // the check tests on the loaded address.
                                        lw.Emit(Rec(24).Ref(0).U32(8, 5).Inline(16));
                                        lw.Enter(ZONE_BLOCK_MAIN);
                                        lw.Text("ui/a.lua");
                                        lw.Data(16, Pattern(5, 0x1B));
                                        lw.Leave();
                                      }}},
                     [](const uint8_t* h) {
                       const auto* lua = reinterpret_cast<const LuaFile*>(h);
                       EXPECT_EQ(h, FindAsset(ASSET_TYPE_LUAFILE, "ui/a.lua"));
                       EXPECT_EQ(lua->len, 5);
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(lua->buffer) % 16, 0u);
                       EXPECT_EQ(Data(h, 16, 5), Pattern(5, 0x1B));
                     }});
    return cases;
  }
};

TEST_F(UiLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(UiLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

// Four cases with 300 rounds each make 1200 loads, each with 1 to 4 overwritten positions. The
// seed is fixed, so a failing round number stands for the same damage in the next run as long as
// the cases don't change.
TEST_F(UiLayoutTest, DamagedBytesEndInSuccessOrTheDamagedStreamError) { ExpectDamageHandled(Cases(), 300); }

// Handler sets nested in handler sets: a depth that real menus use loads, a chain deeper than
// the stream's nesting bound is refused instead of recursing on.
TEST_F(UiLayoutTest, NestingBeyondTheBoundIsRefused) {
  auto menu = [](int32_t depth) {
    return [depth](LayoutWriter& lw) {
      lw.Emit(Rec(200).Ref(8).Inline(0));
      lw.Enter(ZONE_BLOCK_MAIN);
      lw.Align(4);
      lw.Emit(Rec(288).Inline(24));
      // A loop rather than a recursive writer, so a depth of 5000 costs the test itself no stack.
      // Each level is a set, its one pointer and its one handler. Depth 20 gives 19 handlers that
      // lead to another set and a script handler with the text "leaf".
      for (int32_t level = 1; level <= depth; ++level) {
        lw.Align(4);
        lw.Emit(Rec(16).U32(0, 1).Inline(8));
        lw.Align(8);
        lw.Emit(Rec(8).Inline(0));
        lw.Align(4);
        if (level < depth) {
          lw.Emit(Rec(16).Inline(0).U8(8, MENU_HANDLER_SET));
        } else {
          lw.Emit(Rec(16).Ref(0).U8(8, MENU_HANDLER_SCRIPT));
          lw.Text("leaf");
        }
      }
      lw.Text("deep");
      lw.Leave();
    };
  };
  struct Case {
    int32_t depth;
    bool loads;
  };
  // A chain of exactly ZONE_STREAM_MAX_NESTING sets must load and one with a single set more must
  // not, which pins the bound from both sides. Code that makes a set use up more than one level of
  // nesting would fail the second case.
  for (const Case& c : {Case{20, true}, Case{ZONE_STREAM_MAX_NESTING, true}, Case{ZONE_STREAM_MAX_NESTING + 1, false},
                        Case{5000, false}}) {
    SCOPED_TRACE(c.depth);
    Fresh();
    LayoutWriter lw;
    Bytes stream = WriteLayoutZone(lw, {}, {{ASSET_TYPE_MENU, menu(c.depth)}});
    if (!c.loads) {
      EXPECT_EQ(Load(stream), DiscReadError());
      continue;
    }
    ASSERT_EQ(Load(stream), "");
    const auto* set = AsPtr<const MenuHandlerSet>(static_cast<const uint8_t*>(
        reinterpret_cast<const menuDef*>(FindAsset(ASSET_TYPE_MENU, "deep"))->data) + 24);
    // Level 1 is the set held by the menu data itself, so depth - 1 steps lead to the innermost
    // one.
    for (int32_t level = 1; level < c.depth; ++level) set = static_cast<const MenuHandlerSet*>(set->handlers[0]->data);
    EXPECT_EQ(Command(set, 0), "leaf");
  }
}

}  // namespace

namespace {

// A menu list marks its menus and their items' sounds; an item's sound that is still only a
// default entry while zones load stops the pass (unlike sounds elsewhere).
TEST_F(UiLayoutTest, MarkingStopsAtAnItemSoundStillDefault) {
  // The destructor puts the process-wide table back even when an ASSERT returns from the test
  // early.
  LayoutMarkWalks walks;
  for (bool soundIsDefault : {false, true}) {
    SCOPED_TRACE(soundIsDefault);
    Fresh();
    LayoutWriter lw;
    auto menu = [](LayoutWriter& w) {
      w.Emit(Rec(200).Ref(8).U32(184, 1).Inline(192));
      w.Enter(ZONE_BLOCK_MAIN);
      w.Text("options");
      w.Align(8);
      w.Emit(Rec(8).Inline(0));
      w.Align(4);
      w.Emit(Rec(504).Ref(0).U32(196, 5).Ref(384));
      w.Text("item");
      WriteStandInRef(w, ASSET_TYPE_SOUND, "click");
      w.Leave();
    };
    ASSERT_EQ(Load(WriteLayoutZone(lw, {}, {{ASSET_TYPE_MENUFILE, [&](LayoutWriter& w) {
                                              w.Emit(Rec(24).Ref(0).U32(8, 1).Inline(16));
                                              w.Enter(ZONE_BLOCK_MAIN);
                                              w.Text("ui/options.txt");
                                              w.Align(8);
                                              w.Emit(Rec(8).Ref(0));
                                              w.InlineAsset(ASSET_TYPE_MENU, [&] { menu(w); });
                                              w.Leave();
                                            }}})),
              "");
    XAssetEntry* sound = DB_FindXAssetEntry(ASSET_TYPE_SOUND, "click");
    ASSERT_NE(sound, nullptr);
    // A zone index of 0 is what marks an entry as a mere default, so the loaded sound now passes
    // for one.
    if (soundIsDefault) sound->zoneIndex = 0;
    DB_LockWrite();
    // The pass gets to the sound by way of the list, the menu and the item. The final 0 selects
    // the behaviour while zones load, in which a default sound of an item stops the pass.
    int32_t result = DB_RunMarkPass(DB_FindXAssetEntry(ASSET_TYPE_MENUFILE, "ui/options.txt"), 1, 0);
    uint32_t menuFlags = DB_FindXAssetEntry(ASSET_TYPE_MENU, "options")->flags & ASSET_ENTRY_IN_USE;
    uint32_t listFlags = DB_FindXAssetEntry(ASSET_TYPE_MENUFILE, "ui/options.txt")->flags & ASSET_ENTRY_IN_USE;
    uint32_t soundFlags = sound->flags & ASSET_ENTRY_IN_USE;
    // Restored before the lock is released, so no other user of the lock finds the changed index.
    // The marks were copied under the same lock and are compared later.
    sound->zoneIndex = 1;
    DB_UnlockWrite();
    // A stopped pass returns 0 and leaves the menu and the list unmarked as well, although it went
    // through both to reach the sound.
    EXPECT_EQ(result, soundIsDefault ? 0 : 1);
    EXPECT_EQ(menuFlags, soundIsDefault ? 0u : static_cast<uint32_t>(ASSET_ENTRY_IN_USE));
    EXPECT_EQ(listFlags, soundIsDefault ? 0u : static_cast<uint32_t>(ASSET_ENTRY_IN_USE));
    EXPECT_EQ(soundFlags, soundIsDefault ? 0u : static_cast<uint32_t>(ASSET_ENTRY_IN_USE));
  }
}

}  // namespace
