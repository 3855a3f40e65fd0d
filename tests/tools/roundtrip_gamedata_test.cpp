// Round trips of raw files, script files, string tables, leaderboards, structured data
// definitions, net constant strings and scriptables.
#include "fastfile_writer/zone_assets_writer.h"
#include "fastfile_writer/zone_layouts_effects.h"
#include "fastfile_writer/zone_layouts_gamedata.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// The length of the data goes to 8 and a different number to 12. For 13 bytes these are 13 and 39,
// so a mix-up of the two shows as data that is not there.
FFWNode RawFileNode(const char* name, size_t size) {
  FFWNode n = Named(FFW_RAWFILE_HEADER_SIZE, 0, name);
  Set32(&n, 8, static_cast<uint32_t>(size));
  Set32(&n, 12, static_cast<uint32_t>(size * 3));
  FFW_NodeBytes(&n, 16, Pattern(size, 0x11));
  return n;
}

// Builds the cells in one run of columns * rows. For 3 by 2, cell 0 writes "cell", cells 1, 3 and
// 5 refer back to it, and cells 2 and 4 write "cell_2" and "cell_4".
FFWNode StringTableNode(FFWZone* zone, const char* name, uint32_t columns, uint32_t rows) {
  FFWNode n = Named(FFW_STRINGTABLE_HEADER_SIZE, 0, name);
  Set32(&n, 8, columns);
  Set32(&n, 12, rows);
  const FFWLabel firstText = FFW_NewLabel(zone);
  std::vector<FFWNode> cells;
  for (uint32_t i = 0; i < columns * rows; ++i) {
    FFWNode cell = FFW_MakeNode(FFW_STRINGTABLE_CELL_SIZE);
    // The bytes from 8 on are patterned by cell index, so a swapped pair of cells would be
    // noticed. They are not the hash of the text.
    Fill(&cell, 8, 16, static_cast<uint8_t>(i));
    if (i == 0) {
      // Cell 0 attaches the label to its text, and the later references depend on it. With no
      // cells the label is neither attached nor referred to.
      FFW_NodeString(&cell, 0, "cell", firstText);
    } else if (i % 2) {
      FFW_NodeRef(&cell, 0, firstText);  // equal texts are written once
    } else {
      FFW_NodeString(&cell, 0, ("cell_" + std::to_string(i)).c_str());
    }
    cells.push_back(cell);
  }
  FFW_NodeField(&n, 16).records = cells;
  return n;
}

FFWNode ModelNode(const char* name) {
  FFWNode n = Named(FFW_XMODEL_SIZE, 0, name);
  // Skips 8 to 12, where the bone counts lie, and ends before the pointers that follow the filled
  // part could be touched.
  Fill(&n, 12, 56, 0x19);
  return n;
}

FFWNode FxNode(const char* name) {
  FFWNode n = Named(FFW_FX_SIZE, 0, name);
  // Ends at 20, where the element counts begin, since no elements are described.
  Fill(&n, 8, 20, 0x1A);
  return n;
}

FFWNode SoundNode(const char* name) {
  FFWNode n = Named(FFW_SOUND_SIZE, 0, name);
  FFW_NodeField(&n, 8);  // no aliases
  return n;
}

// scriptable/4 of each kind.
FFWNode ScriptableEvent(uint32_t kind, int index) {
  FFWNode e = FFW_MakeNode(FFW_SCRIPTABLE_EVENT_SIZE);
  Set32(&e, 0, kind);
  // Covers the four bytes between the kind and the part at 8 whose meaning depends on the kind.
  Fill(&e, 4, 8, 0x21);
  const std::string suffix = std::to_string(kind) + "_" + std::to_string(index);
  switch (kind) {
    case 0:
    // Kinds 0 and 6 share this form; the suffix holds the kind, which keeps their models apart as
    // "event_model_0_0" and "event_model_6_0".
    case 6: AssetField(&e, 8, ModelNode(("event_model_" + suffix).c_str())); break;
    case 1:
      AssetField(&e, 8, FxNode(("event_fx_" + suffix).c_str()));
      // Script strings are given as text under the offset where their value belongs, here 16, next
      // to the effect pointer at 8.
      e.scriptStrings[16] = "tag_fx";
      break;
    // Refers to a sound by name, so the zone also has to hold a sound called "snd_event"; the
    // scriptable case puts it in front.
    case 2: FFW_NodeField(&e, 8).text = "snd_event"; break;
    case 3:
    case 9: FFW_NodeString(&e, 8, ("event_text_" + suffix).c_str()); break;
    // Kind 7 has its text at 24, not at 8 like kinds 3 and 9.
    case 7: FFW_NodeString(&e, 24, ("event_text_" + suffix).c_str()); break;
    // Kinds 4, 5, 8 and 10 end up here. Their 32 bytes hold no pointers, so a pattern may fill
    // them from end to end.
    default: Fill(&e, 8, 40, 0x22); break;  // plain data
  }
  return e;
}

// Built from the inside out: events go into a state, the state into a part, the part into the
// scriptable. Every assignment copies the child, so a child must be complete before its parent
// takes it.
FFWNode ScriptableNode(const char* name) {
  std::vector<FFWNode> events;
  const uint32_t kinds[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  for (uint32_t k : kinds) events.push_back(ScriptableEvent(k, 0));
  FFWNode state = FFW_MakeNode(FFW_SCRIPTABLE_STATE_SIZE);
  state.scriptStrings[0] = "intact";
  state.scriptStrings[4] = "destroyed";
  // The count is a single byte taken from the list, 11 for the kinds above, which keeps count and
  // data in step up to 255 events.
  Set8(&state, 16, static_cast<uint8_t>(events.size()));
  Fill(&state, 17, 24, 0x23);
  FFW_NodeField(&state, 8).records = events;
  FFWNode part = FFW_MakeNode(FFW_SCRIPTABLE_PART_SIZE);
  part.scriptStrings[8] = "part_body";
  Set8(&part, 12, 1);
  FFW_NodeField(&part, 0).records = {state};
  std::vector<FFWNode> notes;
  // One note of each form: an effect with a tag, a sound by name, and plain bytes. The kind at 4
  // tells them apart.
  for (uint32_t kind : {0u, 1u, 2u}) {
    FFWNode note = FFW_MakeNode(FFW_SCRIPTABLE_NOTE_SIZE);
    note.scriptStrings[0] = "note_" + std::to_string(kind);
    Set32(&note, 4, kind);
    if (kind == 0) {
      AssetField(&note, 8, FxNode("note_fx"));
      note.scriptStrings[16] = "tag_note";
    } else if (kind == 1) {
      FFW_NodeField(&note, 8).text = "snd_event";
    } else {
      Fill(&note, 8, 24, 0x24);
    }
    notes.push_back(note);
  }
  FFWNode n = Named(FFW_SCRIPTABLE_SIZE, 0, name);
  AssetField(&n, 8, ModelNode("scriptable_model"));
  FFW_NodeString(&n, 16, "first_text");
  FFW_NodeString(&n, 24, "second_text");
  Fill(&n, 48, 64, 0x25);
  // Offsets 53 and 56 lie within the range filled just before, so the counts must be set after it.
  // They are 1 part and 3 notes, matching the two lists below.
  Set8(&n, 53, 1);
  Set8(&n, 56, static_cast<uint8_t>(notes.size()));
  FFW_NodeField(&n, 32).records = {part};
  FFW_NodeField(&n, 40).records = notes;
  return n;
}

// Nodes are made inside the functions, since labels such as the one in StringTableNode must belong
// to the zone that the test passes in.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"rawfile", [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_RAWFILE, RawFileNode("raw.cfg", 13)}}; },
                   nullptr});
  cases.push_back({"scriptfile",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_SCRIPTFILE_SIZE, 0, "maps/mp/script");
                     // The 7 at 8 and the 5 at 16 are the lengths of the two byte runs at 24 and
                     // 32. The 99 at 12 has no data of that size behind it.
                     Set32(&n, 8, 7);
                     Set32(&n, 12, 99);
                     Set32(&n, 16, 5);
                     Fill(&n, 20, 24, 0x31);
                     FFW_NodeBytes(&n, 24, Pattern(7, 0x32));
                     FFW_NodeBytes(&n, 32, Pattern(5, 0x33));
                     return std::vector<Asset>{{ASSET_TYPE_SCRIPTFILE, n}};
                   },
                   [](const uint8_t* h) {
                     // The two pieces follow each other in the script block.
                     EXPECT_EQ(Get64(h + 32), Get64(h + 24) + 7);
                   }});
  cases.push_back({"stringtable",
                   [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_STRINGTABLE, StringTableNode(z, "mp/table.csv", 3, 2)}}; },
                   nullptr});
  cases.push_back({"stringtable without cells",
                   [](FFWZone* z) {
                     // Four rows of no columns make 0 cells, so the product and not the row count
                     // decides that there is nothing to read.
                     FFWNode n = StringTableNode(z, "mp/empty.csv", 0, 4);
                     return std::vector<Asset>{{ASSET_TYPE_STRINGTABLE, n}};
                   },
                   nullptr});
  cases.push_back({"leaderboarddef",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_LEADERBOARDDEF_SIZE, 0, "lb");
                     Set32(&n, 8, 4);
                     // Must equal the number of columns that the loop below makes.
                     Set32(&n, 12, 2);
                     Fill(&n, 32, 40, 0x41);
                     std::vector<FFWNode> columns;
                     for (int i = 0; i < 2; ++i) {
                       FFWNode c = FFW_MakeNode(FFW_LEADERBOARD_COLUMN_SIZE);
                       Fill(&c, 8, 24, 0x42);
                       Fill(&c, 32, 56, 0x43);
                       FFW_NodeString(&c, 0, ("column_" + std::to_string(i)).c_str());
                       // The first column has the second string and the other leaves it null,
                       // which covers both forms of the pointer at 24.
                       if (i == 0) FFW_NodeString(&c, 24, "stat");
                       columns.push_back(c);
                     }
                     FFW_NodeField(&n, 24).records = columns;
                     return std::vector<Asset>{{ASSET_TYPE_LEADERBOARDDEF, n}};
                   },
                   nullptr});
  cases.push_back({"structureddatadef",
                   [](FFWZone*) {
                     FFWNode entry = FFW_MakeNode(FFW_STRUCTURED_DATA_ENTRY_SIZE);
                     entry.scriptStrings[0] = "entry";
                     Set32(&entry, 4, 3);
                     FFWNode anEnum = FFW_MakeNode(FFW_STRUCTURED_DATA_ENUM_SIZE);
                     Set32(&anEnum, 0, 2);
                     Set32(&anEnum, 4, 9);
                     // A copy that differs in its script string alone; the number 3 at 4 is
                     // carried over.
                     FFWNode other = entry;
                     other.scriptStrings[0] = "other";
                     FFW_NodeField(&anEnum, 8).records = {entry, other};
                     FFWNode member = FFW_MakeNode(FFW_STRUCTURED_DATA_MEMBER_SIZE);
                     member.scriptStrings[0] = "member";
                     Fill(&member, 4, 20, 0x51);
                     FFWNode aStruct = FFW_MakeNode(FFW_STRUCTURED_DATA_STRUCT_SIZE);
                     Set32(&aStruct, 0, 1);
                     Fill(&aStruct, 16, 24, 0x52);
                     FFW_NodeField(&aStruct, 8).records = {member};
                     FFWNode def = FFW_MakeNode(FFW_STRUCTURED_DATA_DEF_SIZE);
                     Fill(&def, 0, 8, 0x53);
                     // Each count stands 8 bytes before its pointer: 8 for 16, 24 for 32, 40 for
                     // 48 and 56 for 64. The last two lead to plain 16-byte entries, so counts 2
                     // and 1 go with 32 and 16 bytes.
                     Set32(&def, 8, 1);
                     Set32(&def, 24, 1);
                     Set32(&def, 40, 2);
                     Set32(&def, 56, 1);
                     Fill(&def, 72, 88, 0x54);
                     FFW_NodeField(&def, 16).records = {anEnum};
                     FFW_NodeField(&def, 32).records = {aStruct};
                     FFW_NodeBytes(&def, 48, Pattern(32, 0x55));
                     FFW_NodeBytes(&def, 64, Pattern(16, 0x56));
                     FFWNode n = Named(FFW_STRUCTUREDDATADEF_SIZE, 0, "mp/playerdata.def");
                     Set32(&n, 8, 2);
                     // The same definition is listed twice to match the count of 2, and its nested
                     // lists are described again with the second copy.
                     FFW_NodeField(&n, 16).records = {def, def};
                     return std::vector<Asset>{{ASSET_TYPE_STRUCTUREDDATADEF, n}};
                   },
                   nullptr});
  cases.push_back({"netconststrings",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_NETCONSTSTRINGS_SIZE, 0, "ncs");
                     Set32(&n, 8, 5);
                     // This is the number of strings, while the 5 at 8 is unrelated to the length
                     // of the list.
                     Set32(&n, 16, 3);
                     std::vector<FFWNode> strings;
                     for (int i = 0; i < 3; ++i) {
                       FFWNode s = FFW_MakeNode(8);
                       // The middle entry stays null, so a gap inside the list has to be carried
                       // through without moving its neighbours.
                       if (i != 1) FFW_NodeString(&s, 0, ("const_" + std::to_string(i)).c_str());
                       strings.push_back(s);
                     }
                     FFW_NodeField(&n, 24).records = strings;
                     return std::vector<Asset>{{ASSET_TYPE_NETCONSTSTRINGS, n}};
                   },
                   nullptr});
  cases.push_back({"scriptable",
                   [](FFWZone*) {
                     // The sound stands before the scriptable, which names it twice, once in an
                     // event and once in a note.
                     return std::vector<Asset>{{ASSET_TYPE_SOUND, SoundNode("snd_event")},
                                               {ASSET_TYPE_SCRIPTABLE, ScriptableNode("scriptable")}};
                   },
                   nullptr});
  return cases;
}

class GameDataRoundTripTest : public RoundTripTest {
 protected:
  // The base SetUp has to run first: the line below reads savedReaders_ and replaces the raw-file
  // entry that the base has put in place.
  void SetUp() override {
    RoundTripTest::SetUp();
    // The database's own raw-file reader, not the fixture's test layout.
    DB_XAssetStreamReaders[ASSET_TYPE_RAWFILE] = savedReaders_[ASSET_TYPE_RAWFILE];
  }
};

TEST_F(GameDataRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

TEST_F(GameDataRoundTripTest, CutsAndBadReferencesAreRefused) {
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

// The described string table and the writer's own table layout give the same stream.
TEST_F(GameDataRoundTripTest, DescribedStringTableMatchesTheTableWriter) {
  // Two by two cells with "a" in cells 0 and 2, so the writer meets a repeated text.
  FFWStringTable table{"mp/t.csv", 2, 2, {"a", "b", "a", "c"}};
  FFWZone written;
  std::string error;
  ASSERT_TRUE(FFW_AddStringTable(&written, table, &error)) << error;
  FFWZone described;
  FFWNode n = Named(FFW_STRINGTABLE_HEADER_SIZE, 0, "mp/t.csv");
  Set32(&n, 8, 2);
  Set32(&n, 12, 2);
  const FFWLabel a = FFW_NewLabel(&described);
  std::vector<FFWNode> cells;
  for (const char* text : {"a", "b", "a", "c"}) {
    FFWNode cell = FFW_MakeNode(FFW_STRINGTABLE_CELL_SIZE);
    // Here the true hash is needed, unlike in StringTableNode, because the bytes are compared with
    // those of the table writer.
    Set32(&cell, 8, static_cast<uint32_t>(FFW_StringTableHash(text)));
    // The first cell writes "a" and carries the label, the third refers to it, and "b" and "c" are
    // written in place. The comparison goes through std::string to compare contents and not
    // addresses.
    if (cells.empty()) {
      FFW_NodeString(&cell, 0, text, a);
    } else if (std::string(text) == "a") {
      FFW_NodeRef(&cell, 0, a);
    } else {
      FFW_NodeString(&cell, 0, text);
    }
    cells.push_back(cell);
  }
  FFW_NodeField(&n, 16).records = cells;
  ASSERT_TRUE(FFW_AddDescribedAsset(&described, ASSET_TYPE_STRINGTABLE, n, &error)) << error;
  FFWLayout one, two;
  ASSERT_TRUE(FFW_LayOutZone(written, &one, &error)) << error;
  ASSERT_TRUE(FFW_LayOutZone(described, &two, &error)) << error;
  // The finished streams are compared, so a difference in order, padding or the treatment of the
  // repeated text would show here.
  EXPECT_EQ(one.stream, two.stream);
}

}  // namespace
