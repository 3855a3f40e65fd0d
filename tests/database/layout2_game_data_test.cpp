// Stream layouts of raw files, script files, string tables and the other game data: each loads
// from bytes in the loader's order, every cut or bad reference is refused, and raw files and
// string tables written by the fastfile writer load back into what was written.
#include <string>
#include <vector>

#include "core/scratch.h"
#include "core/string_table.h"
#include "database/assets/game_data.h"
#include "database/db_rawfile.h"
#include "database/layout2_test_support.h"
#include "fastfile_writer/zone_assets_writer.h"

using namespace layouttest;
using fftest::Packed;

namespace {

const uint8_t* Find(XAssetType type, const char* name) { return FindAsset(type, name); }

// Writes the 24-byte record first, then enters the main block for what its two pointers refer to:
// the name, and the data right behind it. The stored size at 8 comes from `data`, while the length
// at 12 is fixed at 99, so a check can tell the two fields apart. The bytes are emitted as passed;
// nothing is compressed here.
void WriteRawFile(LayoutWriter& lw, const std::string& name, const Bytes& data) {
  lw.Emit(Rec(24).Ref(0).U32(8, static_cast<uint32_t>(data.size())).U32(12, 99).Inline(16, true));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Emit(data);  // no alignment
  lw.Leave();
}

// A string table of columns x rows whose cells are `texts` (row by row); a cell whose text is
// empty refers to the first cell's text by a packed reference.
void WriteStringTable(LayoutWriter& lw, const std::string& name, int32_t columns, int32_t rows,
                      const std::vector<std::string>& texts, bool cellPointer = true) {
  // The dimensions are written as given and not compared with `texts`, which lets a test pair zero
  // or negative dimensions with no cells. When there are cells, the first text must not be empty,
  // because empty cells borrow its position and its hash.
  lw.Emit(Rec(24).Ref(0).U32(8, static_cast<uint32_t>(columns)).U32(12, static_cast<uint32_t>(rows)).Inline(16, cellPointer));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Align(4);
  // The alignment has already been applied at this point: a cell pointer moves the position to a
  // multiple of 4 even when no cell follows.
  if (texts.empty()) {
    lw.Leave();
    return;
  }
  // The offset has to be taken after the alignment and before the cells go out, as the texts begin
  // exactly where the cell array ends. Six cells take 96 bytes, so their first text lies at
  // cellsAt + 96.
  uint64_t cellsAt = lw.Raw().Offset();
  Rec cells(16 * texts.size());
  uint64_t firstText = cellsAt + cells.bytes.size();
  for (size_t i = 0; i < texts.size(); ++i) {
    // A non-empty cell is marked as following in the stream, and the loop below emits the texts in
    // the same order; an empty cell points at firstText and adds no text. With "Key", "one",
    // "two", "", "x", "y", cell 3 refers to "Key" and five texts follow.
    cells.Ref(16 * i, texts[i].empty() ? Packed(ZONE_BLOCK_MAIN, firstText) : STREAM_FOLLOWS);
    // The hash at offset 8 must belong to the text the cell ends up showing, so a shared cell gets
    // the hash of texts[0] and not that of an empty string.
    cells.U32(16 * i + 8, static_cast<uint32_t>(StringTable_HashText(texts[i].empty() ? texts[0].c_str() : texts[i].c_str())));
  }
  lw.Emit(cells);
  for (const std::string& t : texts) {
    if (!t.empty()) lw.Text(t);
  }
  lw.Leave();
}

// Writes the 40-byte record, the name in the main block, then source and code in the script block.
// The script block is entered once for each piece, and its position carries on between entries and
// between files, so successive pieces lie back to back. An empty piece gets no pointer and no
// bytes.
void WriteScriptFile(LayoutWriter& lw, const std::string& name, const Bytes& source, const Bytes& code) {
  lw.Emit(Rec(40).Ref(0).U32(8, static_cast<uint32_t>(source.size())).U32(12, 1000)
              .U32(16, static_cast<uint32_t>(code.size())).Inline(24, !source.empty()).Inline(32, !code.empty()));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Enter(ZONE_BLOCK_SCRIPT);
  lw.Emit(source);
  lw.Leave();
  lw.Enter(ZONE_BLOCK_SCRIPT);
  lw.Emit(code);
  lw.Leave();
  lw.Leave();
}

// Two definitions: the first with two enums, a struct of two members, an indexed array and an
// enum array; the second with one struct only. Script strings: 0 "", 1 "rank", 2 "xp",
// 3 "weapons", 4 "ak", 5 "m4", 6 "kills".
void WriteStructuredData(LayoutWriter& lw) {
  // The set holds the definition count at 8 and the pointer to them at 16. The order of the writes
  // below is the order of loading: both definitions as one array, then what the first refers to,
  // then what the second refers to.
  lw.Emit(Rec(24).Ref(0).U32(8, 2).Inline(16));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("mp/playerdata.def");
  lw.Align(4);
  Rec defs(176);
  // A definition takes 88 bytes, with each count 8 bytes before its pointer: enums at 8 and 16,
  // structs at 24 and 32, indexed arrays at 40 and 48, enum arrays at 56 and 64. The root type
  // starts at 72 and the size is at 80.
  defs.U32(0, 7).U32(4, 0xC0FFEE).U32(8, 2).Inline(16).U32(24, 1).Inline(32).U32(40, 1).Inline(48).U32(56, 1).Inline(64)
      .U32(72, DATA_STRUCT).U32(80, 64);
  // The second definition starts at 88 and has no enums or arrays, so the stream must hold nothing
  // for them: its struct comes directly after the first definition's arrays.
  defs.U32(88, 6).U32(88 + 24, 1).Inline(88 + 32).U32(88 + 80, 8);
  lw.Emit(defs);
  // First definition: enums and their entries.
  lw.Align(4);
  // Two 16-byte enums with 2 and 1 entries. Both enum records come before either entry list, and
  // the first enum's list comes before the second's.
  lw.Emit(Rec(32).U32(0, 2).U32(4, 2).Inline(8).U32(16, 1).U32(20, 1).Inline(24));
  lw.Align(4);
  // An entry is a script string index followed by a value: 4 and 0 give "ak" with index 0, 5 and 1
  // give "m4" with index 1.
  lw.Emit(Rec(16).U32(0, 4).U32(4, 0).U32(8, 5).U32(12, 1));
  lw.Align(4);
  lw.Emit(Rec(8).U32(0, 3).U32(4, 0));
  // Its struct and members.
  lw.Align(4);
  lw.Emit(Rec(24).U32(0, 2).Inline(8).U32(16, 40));
  lw.Align(4);
  // Members are 20 bytes: name index at 0, type kind at 4, offset at 12. The second one starts at
  // 20, so its kind is at 24 and its offset, 4, at 32.
  lw.Emit(Rec(40).U32(0, 1).U32(4, DATA_INT).U32(12, 0).U32(20, 2).U32(24, DATA_SHORT).U32(32, 4));
  // Its arrays.
  lw.Data(4, Pattern(16, 0x60));
  lw.Data(4, Pattern(16, 0x70));
  // Second definition: one struct of one member.
  lw.Align(4);
  lw.Emit(Rec(24).U32(0, 1).Inline(8).U32(16, 8));
  lw.Align(4);
  // Index 6 is the highest script string index in this zone and is used just here, so a list that
  // is one string short fails on this member.
  lw.Emit(Rec(20).U32(0, 6).U32(4, DATA_INT));
  lw.Leave();
}

// A string's position is the index the records above store, so inserting or reordering entries
// changes the names the checks see. "kills" has to stay last, because a later test drops the final
// string to leave index 6 without an entry.
const std::vector<std::string> kDataStrings = {"", "rank", "xp", "weapons", "ak", "m4", "kills"};

// A part with two states and a list of actions. State 0's events cover every kind (0 to 10);
// the kinds without data carry bytes that would misread as pointers. Script strings: 0 "",
// 1 "door", 2 "open", 3 "tag_hinge", 4 "closed", 5 "tag_fx", 6 "slam".
void WriteScriptable(LayoutWriter& lw) {
  // The pointers at 0, 8, 16, 32 and 40 are followed by their data in that order; the one at 24 is
  // null and adds nothing to the stream. The byte at 53 is the part count and the one at 56 the
  // action count.
  lw.Emit(Rec(64).Ref(0).Ref(8).Ref(16).Ref(24, 0).Ref(32).Ref(40).U8(53, 1).U8(56, 3).U8(57, 0x57).U8(58, 0x58));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("scriptable_door");
  // The model is written between the two texts because a referenced asset stands in the stream
  // where its pointer is met, not after the whole record.
  WriteStandInRef(lw, ASSET_TYPE_XMODEL, "door_model");
  lw.Text("door_text");
  // The part.
  lw.Align(4);
  // One 16-byte part: the pointer to its states at 0, name index 1 ("door") at 8 and the state
  // count 2 at 12.
  lw.Emit(Rec(16).Ref(0).U32(8, 1).U8(12, 2));
  lw.Align(4);
  // Two 24-byte states: name and tag indices at 0 and 4, events pointer at 8, event count at 16.
  // The second has a null pointer and a count of 0, so the actions come next once the first
  // state's events are done.
  lw.Emit(Rec(48).U32(0, 2).U32(4, 3).Ref(8).U8(16, 11).U32(24, 4).U32(28, 0).Ref(32, 0).U8(40, 0));
  lw.Align(4);
  // An event is 40 bytes, the kind at 0 and 32 bytes of data from 8 on. The eleven events go out
  // as one array of 440 bytes, ahead of anything they refer to.
  Rec events(40 * 11);
  for (uint32_t kind = 0; kind <= 10; ++kind) events.U32(40 * kind, kind);
  events.Ref(40 * 0 + 8);                                      // model
  events.Ref(40 * 1 + 8).U32(40 * 1 + 16, 5);                  // effect, tag
  events.Ref(40 * 2 + 8);                                      // sound
  events.Ref(40 * 3 + 8);                                      // text
  events.Fill(40 * 4 + 8, 32, 0xFD).Fill(40 * 5 + 8, 32, 0xFD);  // nothing
  events.Ref(40 * 6 + 8);                                      // model
  // Kind 7 keeps its text pointer 16 bytes into the data, which is offset 8 + 16 = 24 in the
  // event; the other text kinds have theirs at 8.
  events.Ref(40 * 7 + 24);                                     // text at 16
  events.Fill(40 * 8 + 8, 32, 0xFD);                           // nothing
  events.Ref(40 * 9 + 8);                                      // text
  events.Fill(40 * 10 + 8, 32, 0xFD);                          // nothing
  lw.Emit(events);
  // The referenced data follows in event order, for kinds 0, 1, 2, 3, 6, 7 and 9. Kinds 4 and 5
  // contribute nothing, so "hinge" comes right after "event3".
  WriteStandInRef(lw, ASSET_TYPE_XMODEL, "debris");
  WriteStandInRef(lw, ASSET_TYPE_FX, "fx/sparks");
  WriteAliasName(lw, "creak");
  lw.Text("event3");
  WriteStandInRef(lw, ASSET_TYPE_XMODEL, "hinge");
  lw.Text("event7");
  lw.Text("event9");
  // The actions: an effect, a sound, and a kind without data.
  lw.Align(4);
  // Three 24-byte actions: name index at 0, kind at 4, data from 8 on. Kind 0 has an effect
  // pointer and a tag index, kind 1 a sound, kind 5 nothing, so the third action's 16 data bytes,
  // 56 to 71, are filled instead.
  lw.Emit(Rec(72).U32(0, 6).U32(4, 0).Ref(8).U32(16, 5).U32(24, 2).U32(28, 1).Ref(32).U32(48, 1).U32(52, 5)
              .Fill(56, 16, 0xFD));
  WriteStandInRef(lw, ASSET_TYPE_FX, "fx/slam");
  WriteAliasName(lw, "creak");
  lw.Leave();
}

// Indices are positions here too. Entry 0 must stay empty, since the state "closed" stores 0 as
// its tag and is expected to show an empty text.
const std::vector<std::string> kScriptableStrings = {"", "door", "open", "tag_hinge", "closed", "tag_fx", "slam"};

// Keeps one valid zone for each tested type together with a check of the loaded result. The tests
// for loading, for refusal and for damaged bytes run over this same list, so a case added to
// Cases() is covered by the three of them.
class GameDataLayoutTest : public DamagedLayoutTest {
 protected:
  void SetUp() override {
    DamagedLayoutTest::SetUp();
    // The initialiser of a function-local static runs once per process, so the scratch memory is
    // set up for the first test and left alone by later ones.
    static bool scratch = (Hunk_ScratchInit(), true);
    (void)scratch;
    DB_XAssetStreamReaders[ASSET_TYPE_XMODEL] = ReadStandIn<ASSET_TYPE_XMODEL>;
    DB_XAssetStreamReaders[ASSET_TYPE_FX] = ReadStandIn<ASSET_TYPE_FX>;
    DB_XAssetStreamReaders[ASSET_TYPE_SOUND] = ReadStandIn<ASSET_TYPE_SOUND>;
  }

  static std::string Cell(const uint8_t* table, int32_t row, int32_t column) {
    return StringTable_GetCell(reinterpret_cast<const StringTable*>(table), row, column);
  }

  // A case holds a name, the script strings, the assets in writing order and a check. The check
  // receives the header of the last asset; an earlier one, such as "maps/a", has to be looked up
  // by name.
  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    cases.push_back({"rawfile", {}, {{ASSET_TYPE_RAWFILE, [](LayoutWriter& lw) { WriteRawFile(lw, "a.cfg", Pattern(7, 0x20)); }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_RAWFILE, "a.cfg"));
                       const auto* raw = reinterpret_cast<const RawFile*>(h);
                       EXPECT_EQ(raw->compressedLen, 7);
                       EXPECT_EQ(raw->len, 99);
                       EXPECT_EQ(Data(h, 16, 7), Pattern(7, 0x20));
                       // Straight after the name, unaligned.
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(raw->buffer), reinterpret_cast<const uint8_t*>(raw->name) + 6);
                     }});
    cases.push_back({"stringtable", {}, {{ASSET_TYPE_STRINGTABLE, [](LayoutWriter& lw) {
                                            // Two columns by three rows, so a cell's index is row
                                            // * 2 + column. The empty fourth text is cell 3, row 1
                                            // and column 1, which therefore reads as "Key".
                                            WriteStringTable(lw, "mp/t.csv", 2, 3, {"Key", "one", "two", "", "x", "y"});
                                          }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_STRINGTABLE, "mp/t.csv"));
                       EXPECT_EQ(Cell(h, 0, 0), "Key");
                       EXPECT_EQ(Cell(h, 0, 1), "one");
                       EXPECT_EQ(Cell(h, 1, 0), "two");
                       EXPECT_EQ(Cell(h, 1, 1), "Key");
                       EXPECT_EQ(Cell(h, 2, 1), "y");
                       const auto* table = reinterpret_cast<const StringTable*>(h);
                       EXPECT_EQ(table->cells[3].text, table->cells[0].text);  // shared, not copied
                       EXPECT_EQ(table->cells[4].hash, StringTable_HashText("x"));
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(table->cells) % 4, 0u);
                       // The cell holds "two" and the search asks for "TWO", so the match must
                       // ignore case.
                       EXPECT_EQ(StringTable_FindRow(table, 0, "TWO"), 1);
                     }});
    cases.push_back({"scriptfile", {}, {{ASSET_TYPE_SCRIPTFILE, [](LayoutWriter& lw) {
                                           WriteScriptFile(lw, "maps/a", Pattern(5, 0x10), Pattern(3, 0x30));
                                         }},
                                         {ASSET_TYPE_SCRIPTFILE, [](LayoutWriter& lw) {
                                            WriteScriptFile(lw, "maps/b", Pattern(2, 0x40), Pattern(7, 0x50));
                                          }}},
                     [this](const uint8_t* h) {
                       const auto* a = reinterpret_cast<const ScriptFile*>(Find(ASSET_TYPE_SCRIPTFILE, "maps/a"));
                       const auto* b = reinterpret_cast<const ScriptFile*>(h);
                       ASSERT_NE(a, nullptr);
                       EXPECT_EQ(b, reinterpret_cast<const ScriptFile*>(Find(ASSET_TYPE_SCRIPTFILE, "maps/b")));
                       // Both pieces of both files in the script block, back to back.
                       const uint8_t* script = blocks_.blocks[ZONE_BLOCK_SCRIPT].data;
                       // The pieces are 5, 3, 2 and 7 bytes long, so they start at 0, 5, 8 and 10
                       // and the block ends at 17. Padding between them would shift these
                       // positions.
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(a->buffer), script);
                       EXPECT_EQ(a->bytecode, script + 5);
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(b->buffer), script + 8);
                       EXPECT_EQ(b->bytecode, script + 10);
                       EXPECT_EQ(Bytes(b->bytecode, b->bytecode + 7), Pattern(7, 0x50));
                       EXPECT_EQ(Data(h, 24, 2), Pattern(2, 0x40));
                       EXPECT_EQ(a->len, 1000);
                       EXPECT_EQ(blocks_.blocks[ZONE_BLOCK_SCRIPT].size, 17u);
                     }});
    cases.push_back({"leaderboarddef", {}, {{ASSET_TYPE_LEADERBOARDDEF, [](LayoutWriter& lw) {
                                               // The column count is at 12 and the column pointer
                                               // at 24. The value 0x88 at 8 is there to show that
                                               // the field beside the count is carried over
                                               // unchanged.
                                               lw.Emit(Rec(40).Ref(0).U32(12, 2).Inline(24).U32(8, 0x88));
                                               lw.Enter(ZONE_BLOCK_MAIN);
                                               lw.Text("lb_kills");
                                               lw.Align(4);
                                               // Two 56-byte columns with the name at 0 and the
                                               // stat name at 24. Texts follow column by column,
                                               // and the second column's null stat name has no
                                               // text, so "deaths" is the last one.
                                               lw.Emit(Rec(112).Ref(0).Ref(24).U32(8, 0x11).Ref(56).Ref(56 + 24, 0));
                                               lw.Text("kills");
                                               lw.Text("stat_kills");
                                               lw.Text("deaths");
                                               lw.Leave();
                                             }}},
                     [](const uint8_t* h) {
                       const auto* lb = reinterpret_cast<const LeaderboardDef*>(h);
                       EXPECT_EQ(h, Find(ASSET_TYPE_LEADERBOARDDEF, "lb_kills"));
                       EXPECT_EQ(lb->data8, 0x88);
                       ASSERT_EQ(lb->columnCount, 2);
                       EXPECT_EQ(std::string(lb->columns[0].name), "kills");
                       EXPECT_EQ(std::string(lb->columns[0].statName), "stat_kills");
                       EXPECT_EQ(lb->columns[0].data8[0], 0x11);
                       EXPECT_EQ(std::string(lb->columns[1].name), "deaths");
                       EXPECT_EQ(lb->columns[1].statName, nullptr);
                     }});
    cases.push_back({"structureddatadef", kDataStrings, {{ASSET_TYPE_STRUCTUREDDATADEF, WriteStructuredData}},
                     [](const uint8_t* h) {
                       const auto* set = reinterpret_cast<const StructuredDataDefSet*>(h);
                       EXPECT_EQ(h, Find(ASSET_TYPE_STRUCTUREDDATADEF, "mp/playerdata.def"));
                       ASSERT_EQ(set->defCount, 2u);
                       const StructuredDataDef& d = set->defs[0];
                       EXPECT_EQ(d.version, 7);
                       EXPECT_EQ(d.formatChecksum, 0xC0FFEEu);
                       ASSERT_EQ(d.enumCount, 2);
                       ASSERT_EQ(d.enums[0].entryCount, 2);
                       EXPECT_EQ(std::string(ScrStr_ToText(d.enums[0].entries[0].name)), "ak");
                       EXPECT_EQ(std::string(ScrStr_ToText(d.enums[0].entries[1].name)), "m4");
                       EXPECT_EQ(d.enums[0].entries[1].index, 1);
                       EXPECT_EQ(std::string(ScrStr_ToText(d.enums[1].entries[0].name)), "weapons");
                       ASSERT_EQ(d.structCount, 1);
                       EXPECT_EQ(d.structs[0].size, 40);
                       EXPECT_EQ(std::string(ScrStr_ToText(d.structs[0].members[0].name)), "rank");
                       EXPECT_EQ(std::string(ScrStr_ToText(d.structs[0].members[1].name)), "xp");
                       EXPECT_EQ(d.structs[0].members[1].type.kind, DATA_SHORT);
                       EXPECT_EQ(d.structs[0].members[1].offset, 4u);
                       EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(d.indexedArrays),
                                       reinterpret_cast<const uint8_t*>(d.indexedArrays) + 16),
                                 Pattern(16, 0x60));
                       EXPECT_EQ(Bytes(reinterpret_cast<const uint8_t*>(d.enumArrays),
                                       reinterpret_cast<const uint8_t*>(d.enumArrays) + 16),
                                 Pattern(16, 0x70));
                       EXPECT_EQ(d.rootType.kind, DATA_STRUCT);
                       EXPECT_EQ(d.size, 64u);
                       const StructuredDataDef& old = set->defs[1];
                       EXPECT_EQ(old.version, 6);
                       EXPECT_EQ(old.enums, nullptr);
                       EXPECT_EQ(std::string(ScrStr_ToText(old.structs[0].members[0].name)), "kills");
                     }});
    cases.push_back({"netconststrings", {}, {{ASSET_TYPE_NETCONSTSTRINGS, [](LayoutWriter& lw) {
                                                lw.Emit(Rec(32).Ref(0).U32(8, 3).U32(12, 1).U32(16, 3).Ref(24));
                                                lw.Enter(ZONE_BLOCK_MAIN);
                                                lw.Text("ncs_fx");
                                                lw.Align(8);
                                                // The pointer array comes before the strings. Its
                                                // middle entry is null and takes no text from the
                                                // stream, so "fx/three" follows "fx/one" directly
                                                // and must still land in slot 2.
                                                lw.Emit(Rec(24).Ref(0).Ref(8, 0).Ref(16));
                                                lw.Text("fx/one");
                                                lw.Text("fx/three");
                                                lw.Leave();
                                              }}},
                     [](const uint8_t* h) {
                       const auto* list = reinterpret_cast<const NetConstStrings*>(h);
                       EXPECT_EQ(h, Find(ASSET_TYPE_NETCONSTSTRINGS, "ncs_fx"));
                       EXPECT_EQ(list->category, 3);
                       EXPECT_EQ(list->kind, 1);
                       ASSERT_EQ(list->count, 3u);
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(list->strings) % 8, 0u);
                       EXPECT_EQ(std::string(list->strings[0]), "fx/one");
                       EXPECT_EQ(list->strings[1], nullptr);
                       EXPECT_EQ(std::string(list->strings[2]), "fx/three");
                     }});
    // The sounds stand ahead of the scriptable in the zone because it refers to them by name
    // rather than carrying them. Its models and effects are written inside it.
    cases.push_back({"scriptable", kScriptableStrings,
                     {StandIn(ASSET_TYPE_SOUND, "null"), StandIn(ASSET_TYPE_SOUND, "creak"),
                      {ASSET_TYPE_SCRIPTABLE, WriteScriptable}},
                     [](const uint8_t* h) {
                       const auto* def = reinterpret_cast<const ScriptableDef*>(h);
                       const uint8_t* creak = Find(ASSET_TYPE_SOUND, "creak");
                       ASSERT_NE(creak, nullptr);
                       EXPECT_EQ(h, Find(ASSET_TYPE_SCRIPTABLE, "scriptable_door"));
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(def->model), Find(ASSET_TYPE_XMODEL, "door_model"));
                       EXPECT_EQ(std::string(def->text16), "door_text");
                       EXPECT_EQ(def->text24, nullptr);
                       EXPECT_EQ(def->collision57, 0x57);
                       ASSERT_EQ(def->partCount, 1);
                       const ScriptablePartDef& part = def->parts[0];
                       EXPECT_EQ(ScrStr_ToText(part.name), std::string("door"));
                       ASSERT_EQ(part.stateCount, 2);
                       const ScriptableStateDef& open = part.states[0];
                       EXPECT_EQ(ScrStr_ToText(open.name), std::string("open"));
                       EXPECT_EQ(ScrStr_ToText(open.tag), std::string("tag_hinge"));
                       ASSERT_EQ(open.eventCount, 11);
                       const ScriptableEventDef* e = open.events;
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(e[0].data.model), Find(ASSET_TYPE_XMODEL, "debris"));
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(e[1].data.fx.fx), Find(ASSET_TYPE_FX, "fx/sparks"));
                       EXPECT_EQ(ScrStr_ToText(e[1].data.fx.tag), std::string("tag_fx"));
                       // This event and the second action both name "creak", and both must end up
                       // at the one loaded sound.
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(e[2].data.sound), creak);
                       EXPECT_EQ(std::string(e[3].data.text), "event3");
                       EXPECT_EQ(e[4].data.bytes[0], 0xFD);
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(e[6].data.model), Find(ASSET_TYPE_XMODEL, "hinge"));
                       EXPECT_EQ(std::string(e[7].data.textAt16.text), "event7");
                       EXPECT_EQ(std::string(e[9].data.text), "event9");
                       // This is the last of the 32 data bytes, so the fill has to reach the end
                       // of the event untouched.
                       EXPECT_EQ(e[10].data.bytes[31], 0xFD);
                       const ScriptableStateDef& closed = part.states[1];
                       EXPECT_EQ(ScrStr_ToText(closed.name), std::string("closed"));
                       EXPECT_EQ(ScrStr_ToText(closed.tag), std::string(""));
                       EXPECT_EQ(closed.events, nullptr);
                       ASSERT_EQ(def->actionCount, 3);
                       const ScriptableActionDef* a = def->actions;
                       EXPECT_EQ(ScrStr_ToText(a[0].name), std::string("slam"));
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(a[0].data.fx.fx), Find(ASSET_TYPE_FX, "fx/slam"));
                       EXPECT_EQ(ScrStr_ToText(a[0].data.fx.tag), std::string("tag_fx"));
                       EXPECT_EQ(reinterpret_cast<const uint8_t*>(a[1].data.sound), creak);
                       EXPECT_EQ(a[2].data.bytes[0], 0xFD);
                     }});
    return cases;
  }
};

TEST_F(GameDataLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(GameDataLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

TEST_F(GameDataLayoutTest, DamagedBytesEndInSuccessOrTheDamagedStreamError) { ExpectDamageHandled(Cases(), 300); }

// A table without rows or columns reads no cells even with a cell pointer (which still aligns
// the position to 4); a negative dimension is refused even when the other one is 0.
TEST_F(GameDataLayoutTest, EmptyAndNegativeStringTables) {
  struct Case {
    const char* name;
    int32_t columns;
    int32_t rows;
    bool loads;
  };
  // The dimensions have to be tested one by one: 0 * -1 gives 0 cells and -2 * -2 gives 4, so a
  // look at the product alone would accept both.
  const Case kCases[] = {
      {"no rows", 3, 0, true}, {"no columns", 0, 5, true}, {"negative rows", 0, -1, false}, {"negative columns", -2, 0, false},
      {"both negative", -2, -2, false},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    Fresh();
    LayoutWriter lw;
    // The name is 6 bytes, so the cell pointer's alignment shows; a raw file follows to see
    // that nothing more was consumed.
    Bytes stream = WriteLayoutZone(lw, {}, {{ASSET_TYPE_STRINGTABLE, [&](LayoutWriter& w) {
                                               WriteStringTable(w, "e.csv", c.columns, c.rows, {});
                                             }},
                                            {ASSET_TYPE_RAWFILE, [](LayoutWriter& w) { WriteRawFile(w, "after", Pattern(3)); }}});
    // A refused stream leaves no table to examine, so the loop moves on; Fresh() gives the next
    // case a new start.
    if (!c.loads) {
      EXPECT_EQ(Load(stream), DiscReadError());
      continue;
    }
    ASSERT_EQ(Load(stream), "");
    const auto* table = reinterpret_cast<const StringTable*>(Find(ASSET_TYPE_STRINGTABLE, "e.csv"));
    ASSERT_NE(table, nullptr);
    // The pointer was present in the record, so it is set although there are no cells to read. It
    // lies 8 bytes past the name: 6 bytes of text and terminator, then 2 of padding.
    ASSERT_NE(table->cells, nullptr);
    EXPECT_EQ(reinterpret_cast<const char*>(table->cells), table->name + 8);
    // If the empty table had consumed a byte too many or too few, the raw file behind it would not
    // come out intact.
    EXPECT_EQ(Data(Find(ASSET_TYPE_RAWFILE, "after"), 16, 3), Pattern(3));
  }
}

// What the fastfile writer lays out for raw files and string tables loads back: the raw file's
// text inflates again, the cells hold their texts and hashes (repeated texts shared).
TEST_F(GameDataLayoutTest, WriterLayoutsLoadBack) {
  // Goes through the whole path: assets are added to a zone, the zone is laid out as a stream, the
  // stream is loaded and the results are read through the game's own functions. Each writer step
  // is asserted, since the next one works on its output.
  FFWZone zone;
  std::string error;
  const std::string text = "set sv_hostname \"test\"\nexec other.cfg\n";
  ASSERT_TRUE(FFW_AddRawFile(&zone, "server.cfg", text.data(), text.size(), &error)) << error;
  ASSERT_TRUE(FFW_AddRawFile(&zone, "empty.txt", "", 0, &error)) << error;
  FFWStringTable table;
  // Four rows of two columns. The quoted field contains a comma and doubled quotes and parses to
  // q,"x", and the last row repeats "alpha" to exercise shared texts.
  ASSERT_TRUE(FFW_ParseCsv("name,value\nalpha,1\nBeta,\"q,\"\"x\"\"\"\nalpha,alpha\n", "mp/table.csv", &table, &error)) << error;
  ASSERT_TRUE(FFW_AddStringTable(&zone, table, &error)) << error;
  ASSERT_TRUE(FFW_AddStringTable(&zone, FFWStringTable{"mp/empty.csv", 0, 0, {}}, &error)) << error;
  FFWLayout layout;
  ASSERT_TRUE(FFW_LayOutZone(zone, &layout, &error)) << error;

  Fresh();
  ASSERT_EQ(Load(layout.stream), "");
  std::vector<char> buffer(256);
  ASSERT_NE(DB_CopyRawFileByName("server.cfg", buffer.data(), static_cast<int32_t>(buffer.size())), nullptr);
  EXPECT_EQ(std::string(buffer.data()), text);
  // The buffer still holds the text of server.cfg, so the empty string expected next shows that
  // copying an empty file writes a terminator.
  ASSERT_NE(DB_CopyRawFileByName("empty.txt", buffer.data(), static_cast<int32_t>(buffer.size())), nullptr);
  EXPECT_EQ(std::string(buffer.data()), "");

  const auto* loaded = reinterpret_cast<const StringTable*>(Find(ASSET_TYPE_STRINGTABLE, "mp/table.csv"));
  ASSERT_NE(loaded, nullptr);
  ASSERT_EQ(loaded->columnCount, 2);
  ASSERT_EQ(loaded->rowCount, 4);
  for (int32_t row = 0; row < 4; ++row) {
    for (int32_t column = 0; column < 2; ++column) {
      // The parsed table is stored row by row like the loaded one: row 2, column 1 is cell 5 in
      // both.
      const std::string& expected = table.cells[static_cast<size_t>(row * 2 + column)];
      EXPECT_EQ(StringTable_GetCell(loaded, row, column), expected) << row << "," << column;
      EXPECT_EQ(loaded->cells[row * 2 + column].hash, StringTable_HashText(expected.c_str()));
    }
  }
  EXPECT_EQ(StringTable_GetCell(loaded, 2, 1), std::string("q,\"x\""));
  // Cells 6 and 7 are the two "alpha" of the last row; comparing pointers shows that they share
  // one text and are not merely equal.
  EXPECT_EQ(loaded->cells[7].text, loaded->cells[6].text);
  EXPECT_EQ(StringTable_FindRow(loaded, 0, "beta"), 2);
  const auto* empty = reinterpret_cast<const StringTable*>(Find(ASSET_TYPE_STRINGTABLE, "mp/empty.csv"));
  ASSERT_NE(empty, nullptr);
  EXPECT_EQ(empty->rowCount, 0);
  // The writer gives an empty table no cell pointer at all, unlike the hand-written empty tables
  // above, whose pointer is set.
  EXPECT_EQ(empty->cells, nullptr);
}

}  // namespace

namespace {

// Script-string fields hold indices into the zone's list: one past the list is refused.
TEST_F(GameDataLayoutTest, ScriptStringIndexBeyondTheListIsRefused) {
  // Six strings remain, so the valid indices are 0 to 5. The zone's other indices still resolve,
  // and the refusal comes from the second definition's member.
  std::vector<std::string> shortList(kDataStrings.begin(), kDataStrings.end() - 1);  // "kills" (6) missing
  Fresh();
  LayoutWriter lw;
  EXPECT_EQ(Load(WriteLayoutZone(lw, shortList, {{ASSET_TYPE_STRUCTUREDDATADEF, WriteStructuredData}})), DiscReadError());
}

}  // namespace

namespace {

// Marking a scriptable follows its model and, by kind, its events' models, effects and sounds
// and its actions' effects and sounds.
TEST_F(GameDataLayoutTest, MarkingAScriptableFollowsItsEvents) {
  LayoutMarkWalks walks;
  Fresh();
  LayoutWriter lw;
  ASSERT_EQ(Load(WriteLayoutZone(lw, kScriptableStrings,
                                 {StandIn(ASSET_TYPE_SOUND, "null"), StandIn(ASSET_TYPE_SOUND, "creak"),
                                  {ASSET_TYPE_SCRIPTABLE, WriteScriptable}})),
            "");
  // The write lock is held across both the lookup and the mark pass, so the entry found is the one
  // the pass starts from.
  DB_LockWrite();
  int32_t result = DB_RunMarkPass(DB_FindXAssetEntry(ASSET_TYPE_SCRIPTABLE, "scriptable_door"), 1, 0);
  DB_UnlockWrite();
  EXPECT_EQ(result, 1);
  // These are the scriptable itself and what it reaches: its own model, the models, effect and
  // sound of its events, and the effect and sound of its actions.
  for (auto [type, name] : std::vector<std::pair<XAssetType, const char*>>{
           {ASSET_TYPE_SCRIPTABLE, "scriptable_door"}, {ASSET_TYPE_XMODEL, "door_model"}, {ASSET_TYPE_XMODEL, "debris"},
           {ASSET_TYPE_XMODEL, "hinge"}, {ASSET_TYPE_FX, "fx/sparks"}, {ASSET_TYPE_FX, "fx/slam"},
           {ASSET_TYPE_SOUND, "creak"}}) {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name);
    ASSERT_NE(entry, nullptr) << name;
    EXPECT_EQ(entry->flags & ASSET_ENTRY_IN_USE, ASSET_ENTRY_IN_USE) << name;
  }
  // "null" is loaded in the same zone but nothing in the scriptable refers to it, so its flag must
  // stay clear. This tells following references apart from marking whatever is loaded.
  EXPECT_EQ(DB_FindXAssetEntry(ASSET_TYPE_SOUND, "null")->flags & ASSET_ENTRY_IN_USE, 0u);
}

}  // namespace

namespace {

// A sound field given by reference designates an earlier name record; a reference to bytes
// where no name record can lie (not 8-aligned) is refused.
TEST_F(GameDataLayoutTest, SoundNamesByReferenceMustDesignateANameRecord) {
  // Shift 0 hits the record itself. Shift 4 is still a multiple of 4, so it shows that a 4-byte
  // alignment is not enough, and shift 1 is not aligned at all.
  for (uint64_t shift : {0u, 4u, 1u}) {
    SCOPED_TRACE(shift);
    uint64_t record = 0;
    auto scriptable = [&](LayoutWriter& lw) {
      lw.Emit(Rec(64).Ref(0).Ref(40).U8(56, 2));
      lw.Enter(ZONE_BLOCK_MAIN);
      lw.Text("speaker");
      lw.Align(4);
      // Two 24-byte actions of kind 1: the first has its sound name follow in the stream, the
      // second refers back to that name record. While `record` is still 0 the second pointer is
      // null.
      lw.Emit(Rec(48).U32(4, 1).Ref(8).U32(28, 1).Ref(32, record ? Packed(ZONE_BLOCK_MAIN, record + shift) : 0));
      lw.Align(8);
      // Taken after the alignment, so the offset is a multiple of 8. The lambda captures `record`
      // by reference, which makes the value available to the next call.
      record = lw.Raw().Offset();
      lw.Emit(Rec(8).Ref(0));
      lw.Text("creak");
      lw.Leave();
    };
    // Each call starts with a new writer, and the second pointer takes the same space whether null
    // or packed, so the name record lies at the same offset in both passes.
    auto zone = [&] {
      LayoutWriter lw;
      return WriteLayoutZone(lw, kScriptableStrings, {StandIn(ASSET_TYPE_SOUND, "null"), StandIn(ASSET_TYPE_SOUND, "creak"),
                                                      {ASSET_TYPE_SCRIPTABLE, scriptable}});
    };
    zone();  // finds where the name record lies
    Fresh();
    std::string result = Load(zone());
    if (shift != 0) {
      EXPECT_EQ(result, DiscReadError());
      continue;
    }
    ASSERT_EQ(result, "");
    const auto* def = reinterpret_cast<const ScriptableDef*>(Find(ASSET_TYPE_SCRIPTABLE, "speaker"));
    // Both actions must lead to the same sound, one through the name written in place and the
    // other through the reference to it.
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(def->actions[0].data.sound), Find(ASSET_TYPE_SOUND, "creak"));
    EXPECT_EQ(reinterpret_cast<const uint8_t*>(def->actions[1].data.sound), Find(ASSET_TYPE_SOUND, "creak"));
  }
}

}  // namespace
