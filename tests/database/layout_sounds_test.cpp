// Stream layouts of sound alias lists, curves, loaded sounds, the sound driver's globals,
// presets and the equipment sound table: each loads from bytes in the loader's order, sounds
// named in the stream are looked up, and every cut or bad reference is refused.
#include "database/assets/sounds.h"
#include "database/layout2_test_support.h"
#include "database/layout_test_writer.h"

using namespace layouttest;
using fftest::Packed;

namespace {

// The eight 0x66 bytes must stay clear of the eight-byte name reference: with nameAt 8 they fill
// bytes 0 to 7, and with nameAt 0 they fill bytes 16 to 23. The named cases in Cases() read the
// first of them back, so the two choices of offset have to match.
void WriteNamed(LayoutWriter& lw, size_t size, size_t nameAt, const std::string& name) {
  lw.Emit(Rec(size).Ref(nameAt).Fill(nameAt == 0 ? 16 : 0, 8, 0x66));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  lw.Leave();
}

// Writes the 56-byte header, the name, the samples and then the seek bytes, which is the order the
// loader consumes them in. Callers pass an empty `samples` or `seek` to get a sound without that
// array.
void WriteLoadedSound(LayoutWriter& lw, const std::string& name, const Bytes& samples, const Bytes& seek) {
  // The reference, the size and the bytes written below must agree. An empty array gets a null
  // reference, size 0 and no bytes; a reference that promised data would make the loader take
  // whatever comes next in the stream for it.
  lw.Emit(Rec(56).Ref(0).Ref(8, samples.empty() ? 0 : STREAM_FOLLOWS).Ref(16, seek.empty() ? 0 : STREAM_FOLLOWS)
              .U32(48, static_cast<uint32_t>(samples.size()))
              .U32(52, static_cast<uint32_t>(seek.size())));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  if (!samples.empty()) {
    // The samples belong to the temporary block while the name and the seek bytes belong to the
    // main one, so the block is entered for the samples alone and left before the seek bytes.
    lw.Enter(ZONE_BLOCK_TEMP);
    lw.Emit(samples);
    lw.Leave();
  }
  if (!seek.empty()) lw.Emit(seek);
  lw.Leave();
}

// A sound alias list named `name` with the given entries written by `entries`.
void WriteSound(LayoutWriter& lw, const std::string& name, int32_t count,
                const std::function<void(LayoutWriter&)>& entries) {
  // With a count of 0 the entry reference is null and `entries` is not called. Otherwise `entries`
  // runs inside the main block, right after the name, and has to write exactly `count` records of
  // 200 bytes before anything they refer to.
  lw.Emit(Rec(24).Ref(0).Ref(8, count ? STREAM_FOLLOWS : 0).U32(16, static_cast<uint32_t>(count)));
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text(name);
  if (count) entries(lw);
  lw.Leave();
}

// A plain sound with one entry that carries only its alias name.
void WritePlainSound(LayoutWriter& lw, const std::string& name) {
  // The alias text differs from the list's name, as in "step" and "step_alias", so a lookup that
  // took the entry's alias for the asset's name would not find the sound.
  WriteSound(lw, name, 1, [&](LayoutWriter& w) {
    w.Align(4);
    w.Emit(Rec(200).Ref(0));
    w.Text(name + "_alias");
  });
}

// Two entries: the first with every field (a loaded sound, a curve, speaker data, extra bytes
// and a doppler preset), the second a streamed file (`head2` at its head's +2) or a primed one.
void WriteFullSound(LayoutWriter& lw, uint8_t kind, uint16_t head2) {
  WriteSound(lw, "snd", 2, [&](LayoutWriter& w) {
    w.Align(4);
    // Both 200-byte entries form one array and precede all the data they refer to. References
    // below 200 are the first entry's; 200 and 240 are the second entry's +0 and +40, its alias
    // and its file record. What follows is written in the order of these references, first entry
    // first.
    w.Emit(Rec(400).Ref(0).Ref(16).Ref(40).Ref(120).Ref(160).Ref(176).Ref(192).Ref(200).Ref(240));
    w.Text("alias");
    w.Text("secondary");
    w.Align(4);
    // The first entry's file record is the same in each variant: a loaded sound at +8, which
    // follows at once with six sample bytes and three seek bytes.
    w.Emit(Rec(56).U8(0, SOUND_FILE_LOADED).Ref(8));
    w.InlineAsset(ASSET_TYPE_LOADED_SOUND, [&] { WriteLoadedSound(w, "loaded", Pattern(6, 0x10), Pattern(3, 0x20)); });
    w.InlineAsset(ASSET_TYPE_SNDCURVE, [&] { WriteNamed(w, 152, 8, "curve"); });
    w.Align(4);
    // The speaker record carries its own name at +8, so that text comes directly after it and
    // before the 32 extra bytes that the entry's +176 refers to.
    w.Emit(Rec(416).Ref(8));
    w.Text("speakers");
    w.Data(4, Pattern(32, 0x30));
    w.InlineAsset(ASSET_TYPE_DOPPLERPRESET, [&] { WriteNamed(w, 32, 0, "doppler"); });
    // The second entry.
    w.Text("alias2");
    w.Align(4);
    Rec file(56);
    // The file's head starts at +8, which puts `head2` at byte 10. Zero means that two name texts
    // follow, referred to from +16 and +24; any other value leaves both references null.
    file.U8(0, kind).U16(10, head2);
    if (head2 == 0) file.Ref(16).Ref(24);
    if (kind == SOUND_FILE_PRIMED) file.Ref(32);
    w.Emit(file);
    // These two conditions repeat the ones that set the references above and must stay in step
    // with them. With kind 9 and `head2` 1 neither holds, so the 56-byte record is the last thing
    // the sound writes.
    if (head2 == 0) {
      w.Text("stream_a");
      w.Text("stream_b");
    }
    if (kind == SOUND_FILE_PRIMED) {
      w.InlineAsset(ASSET_TYPE_LOADED_SOUND, [&] { WriteLoadedSound(w, "primed", Pattern(2), {}); });
    }
  });
}

// An equipment table with one name, one entry and one pair per list; the pairs name `alias`.
void WriteEquipTable(LayoutWriter& lw, const std::string& alias) {
  // All three counts are 1. The loop then sets the eight fields from +24 to +80, and the rest of
  // the function writes their data in that same field order.
  Rec h(88);
  h.Ref(0).U32(8, 1).U32(12, 1).U32(16, 1);
  for (size_t at = 24; at <= 80; at += 8) h.Inline(at);
  lw.Emit(h);
  lw.Enter(ZONE_BLOCK_MAIN);
  lw.Text("equip");
  lw.Align(4);
  lw.Emit(Rec(8).Ref(0));
  lw.Text("equip_name");
  lw.Align(4);
  lw.Emit(Rec(16).Ref(0));
  lw.Text("equip_entry");
  // Two levels of indirection: an eight-byte record leads to another one, which leads to 12 bytes.
  // The check reaches them through P(P(h, 40), 0) and then +0.
  auto table = [&] {
    lw.Align(4);
    lw.Emit(Rec(8).Inline(0));
    lw.Align(4);
    lw.Emit(Rec(8).Inline(0));
    lw.Data(4, Pattern(12, 0x70));
  };
  // A pair is two sound references of eight bytes each. Without `second` the one at +8 is null and
  // no name is written for it; with it the same alias is written twice, once for each reference.
  auto pairs = [&](bool second) {
    lw.Align(4);
    lw.Emit(Rec(16).Ref(0).Ref(8, second ? STREAM_FOLLOWS : 0));
    WriteAliasName(lw, alias);
    if (second) WriteAliasName(lw, alias);
  };
  auto pairList = [&] {
    lw.Align(4);
    lw.Emit(Rec(8).Inline(0));
    pairs(false);
  };
  // The order of these calls is the order of the fields: +40 and +48 are tables, +56 and +64 lists
  // that lead to a pair, +72 a pair reached directly. Swapping calls of different kinds would
  // shift the stream under the loader.
  table();
  table();
  pairList();
  pairList();
  pairs(true);
  lw.Align(4);
  // Only the reference at +8 of this 224-byte record is set, so the check expects null at +0 and
  // the sound at +8.
  lw.Emit(Rec(224).Ref(8));
  WriteAliasName(lw, alias);
  lw.Leave();
}

// The three tests over Cases() share one list, so a layout added there is checked for loading, for
// refusal of damaged references and under random changes without further code.
class SoundLayoutTest : public LayoutTest {
 protected:
  // Gives the header the database holds under that name, or null when it has no such entry.
  // Comparing it with a loaded reference shows that the reference leads to the database's record
  // and not to another copy.
  static const uint8_t* Find(XAssetType type, const char* name) {
    XAssetEntry* entry = DB_FindXAssetEntry(type, name);
    return entry ? static_cast<const uint8_t*>(entry->header.data) : nullptr;
  }

  std::vector<LayoutCase> Cases() {
    std::vector<LayoutCase> cases;
    struct Variant {
      const char* name;
      uint8_t kind;
      uint16_t head2;
    };
    // The table is static because the closures below keep references to its elements and run after
    // Cases() has returned; a plain local array would be gone by then.
    static const Variant kVariants[] = {
        {"sound, streamed with names", SOUND_FILE_STREAMED, 0},
        {"sound, streamed without names", SOUND_FILE_STREAMED, 5},
        {"sound, primed", SOUND_FILE_PRIMED, 0},
        {"sound, unknown file kind", 9, 1},
    };
    for (const Variant& v : kVariants) {
      cases.push_back({v.name, {}, {{ASSET_TYPE_SOUND, [&v](LayoutWriter& lw) { WriteFullSound(lw, v.kind, v.head2); }}},
                       [&v](const uint8_t* h) {
                         EXPECT_EQ(h, Find(ASSET_TYPE_SOUND, "snd"));
                         const uint8_t* first = P(h, 8);
                         EXPECT_EQ(Text(first, 0), "alias");
                         // The field at +8 lies between two set references and was written as
                         // null, so it must load as null and take nothing from the stream. The one
                         // at +128 below is checked for the same reason.
                         EXPECT_EQ(P(first, 8), nullptr);
                         EXPECT_EQ(Text(first, 16), "secondary");
                         const uint8_t* loaded = P(P(first, 40), 8);
                         EXPECT_EQ(loaded, Find(ASSET_TYPE_LOADED_SOUND, "loaded"));
                         // Only the seek bytes are compared here. The samples lie in the temporary
                         // block, and more data is read after them; the separate loaded_sound
                         // case, where nothing follows, compares those.
                         EXPECT_EQ(Data(loaded, 16, 3), Pattern(3, 0x20));
                         EXPECT_EQ(P(first, 120), Find(ASSET_TYPE_SNDCURVE, "curve"));
                         EXPECT_EQ(P(first, 128), nullptr);
                         EXPECT_EQ(Text(P(first, 160), 8), "speakers");
                         EXPECT_EQ(Data(first, 176, 32), Pattern(32, 0x30));
                         EXPECT_EQ(P(first, 192), Find(ASSET_TYPE_DOPPLERPRESET, "doppler"));
                         // The entries are contiguous, so the second starts 200 bytes after the
                         // first. Finding "alias2" there also shows that the loader consumed
                         // exactly the first entry's data.
                         const uint8_t* second = first + 200;
                         EXPECT_EQ(Text(second, 0), "alias2");
                         const uint8_t* file = P(second, 40);
                         if (v.head2 == 0) {
                           EXPECT_EQ(Text(file, 16), "stream_a");
                           EXPECT_EQ(Text(file, 24), "stream_b");
                         }
                         if (v.kind == SOUND_FILE_PRIMED) {
                           EXPECT_EQ(P(file, 32), Find(ASSET_TYPE_LOADED_SOUND, "primed"));
                         }
                       }});
    }
    struct Named {
      const char* name;
      XAssetType type;
      size_t size;
      size_t nameAt;
    };
    // Static for the same reason as the table of sound variants: the writer and the check hold a
    // reference to the element, not a copy.
    static const Named kNamed[] = {
        {"sndcurve", ASSET_TYPE_SNDCURVE, 152, 8},
        {"lpfcurve", ASSET_TYPE_LPFCURVE, 152, 8},
        {"reverbsendcurve", ASSET_TYPE_REVERBSENDCURVE, 152, 8},
        {"reverbpreset", ASSET_TYPE_REVERBPRESET, 72, 0},
        {"dopplerpreset", ASSET_TYPE_DOPPLERPRESET, 32, 0},
    };
    for (const Named& n : kNamed) {
      cases.push_back({n.name, {}, {{n.type, [&n](LayoutWriter& lw) { WriteNamed(lw, n.size, n.nameAt, n.name); }}},
                       [&n](const uint8_t* h) {
                         EXPECT_EQ(h, Find(n.type, n.name));
                         EXPECT_EQ(Text(h, n.nameAt), n.name);
                         EXPECT_EQ(h[n.nameAt == 0 ? 16 : 0], 0x66);
                       }});
    }
    cases.push_back({"loaded_sound", {}, {{ASSET_TYPE_LOADED_SOUND, [](LayoutWriter& lw) {
                                             WriteLoadedSound(lw, "ls", Pattern(5, 0x40), Pattern(4, 0x50));
                                           }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(h, Find(ASSET_TYPE_LOADED_SOUND, "ls"));
                       EXPECT_EQ(Data(h, 8, 5), Pattern(5, 0x40));  // nothing was read after them
                       EXPECT_EQ(Data(h, 16, 4), Pattern(4, 0x50));
                     }});
    cases.push_back({"snddriverglobals", {}, {{ASSET_TYPE_SNDDRIVERGLOBALS, [](LayoutWriter& lw) {
                                                 lw.Emit(Rec(24).Ref(0).Inline(16));
                                                 lw.Enter(ZONE_BLOCK_MAIN);
                                                 lw.Text("globals");
                                                 lw.Data(4, Pattern(1456, 0x01));
                                                 lw.Leave();
                                               }}},
                     [](const uint8_t* h) {
                       EXPECT_EQ(Text(h, 0), "globals");
                       EXPECT_EQ(Data(h, 16, 1456), Pattern(1456, 0x01));
                     }});
    // The sound stands before the table in the zone, so the name "step" is already in the database
    // when the table's references are resolved. The check is given the header of the later asset,
    // the table.
    cases.push_back({"equipsndtable", {}, {{ASSET_TYPE_SOUND, [](LayoutWriter& lw) { WritePlainSound(lw, "step"); }},
                                           {ASSET_TYPE_EQUIPSNDTABLE, [](LayoutWriter& lw) { WriteEquipTable(lw, "step"); }}},
                     [](const uint8_t* h) {
                       const uint8_t* step = Find(ASSET_TYPE_SOUND, "step");
                       ASSERT_NE(step, nullptr);
                       EXPECT_EQ(h, Find(ASSET_TYPE_EQUIPSNDTABLE, "equip"));
                       EXPECT_EQ(Text(P(h, 24), 0), "equip_name");
                       EXPECT_EQ(Text(P(h, 32), 0), "equip_entry");
                       EXPECT_EQ(Data(P(P(h, 40), 0), 0, 12), Pattern(12, 0x70));
                       EXPECT_EQ(Data(P(P(h, 48), 0), 0, 12), Pattern(12, 0x70));
                       // The lists at +56 and +64 need one step more than the pair at +72: field,
                       // list record, pair, sound. Their second reference is null because
                       // pairList() writes the pair without it.
                       EXPECT_EQ(P(P(P(h, 56), 0), 0), step);
                       EXPECT_EQ(P(P(P(h, 56), 0), 8), nullptr);
                       EXPECT_EQ(P(P(P(h, 64), 0), 0), step);
                       EXPECT_EQ(P(P(h, 72), 0), step);
                       EXPECT_EQ(P(P(h, 72), 8), step);
                       EXPECT_EQ(P(P(h, 80), 0), nullptr);
                       EXPECT_EQ(P(P(h, 80), 8), step);
                     }});
    return cases;
  }
};

TEST_F(SoundLayoutTest, EachTypeLoadsIntoItsRecords) {
  for (const LayoutCase& c : Cases()) ExpectLoads(c);
}

TEST_F(SoundLayoutTest, CutOrBadReferencesAreDamagedStreams) {
  for (const LayoutCase& c : Cases()) ExpectRefused(c);
}

TEST_F(SoundLayoutTest, RandomlyChangedStreamsStayInsideTheZone) {
  // The seed follows a case's position in the list, starting at 1. Inserting a case in the middle
  // therefore gives each later case different random changes.
  uint32_t seed = 1;
  for (const LayoutCase& c : Cases()) ExpectMutationsHandled(c, seed++);
}

// A name the zones do not hold yields the sound type's default; a name given by reference to
// an earlier name record is looked up like an inline one; a reference to bytes that hold no
// text of the zone is refused.
TEST_F(SoundLayoutTest, SoundAliasNamesAreLookedUp) {
  // Each build of the zone sets this again. The value of `secondPair` changes neither the size nor
  // the order of what is written, so the offset found by one build holds for the next.
  uint64_t nameRecord = 0;
  auto table = [&](LayoutWriter& lw, uint64_t secondPair) {
    Rec h(88);
    // Only the count at +16 and the field at +72 are set; the other counts are 0 and the other
    // lists null, so the single pair is the only data after the table's name.
    h.Ref(0).U32(16, 1).Inline(72);
    lw.Emit(h);
    lw.Enter(ZONE_BLOCK_MAIN);
    lw.Text("equip");
    lw.Align(4);
    lw.Emit(Rec(16).Ref(0).Ref(8, secondPair));
    // The alignment has to come before the offset is taken. Otherwise any padding would lie
    // between the recorded offset and the name record, and the packed reference would miss it.
    lw.Align(8);
    nameRecord = lw.Raw().Offset();
    lw.Emit(Rec(8).Ref(0));
    lw.Text("no_such_sound");
    lw.Leave();
  };
  auto zone = [&](uint64_t secondPair) {
    LayoutWriter lw;
    return WriteLayoutZone(lw, {}, {{ASSET_TYPE_SOUND, [](LayoutWriter& w) { WritePlainSound(w, "null"); }},
                                    {ASSET_TYPE_EQUIPSNDTABLE, [&](LayoutWriter& w) { table(w, secondPair); }}});
  };
  zone(0);  // finds where the name record lies
  Fresh();
  // Load() gives an empty text on success and the error's text otherwise. The packed reference is
  // computed from the earlier build before this call of zone() writes the offset again.
  ASSERT_EQ(Load(zone(Packed(ZONE_BLOCK_MAIN, nameRecord))), "");
  const uint8_t* pair = P(Find(ASSET_TYPE_EQUIPSNDTABLE, "equip"), 72);
  const uint8_t* missing = Find(ASSET_TYPE_SOUND, "no_such_sound");
  ASSERT_NE(missing, nullptr);
  // Both the inline name and the referenced name record must lead to the one entry made for the
  // missing name, and that entry carries the requested name.
  EXPECT_EQ(P(pair, 0), missing);
  EXPECT_EQ(P(pair, 8), missing);
  EXPECT_EQ(Text(missing, 0), "no_such_sound");
  // The sound's own first bytes (block 3's start) are the asset array, not a name record.
  Fresh();
  EXPECT_EQ(Load(zone(Packed(ZONE_BLOCK_MAIN, 0))), DiscReadError());
}

// The mark pass walks a sound into its samples, curves and preset, and an equipment table into
// its sounds; a sound that is only a default entry while zones load stays unmarked without
// holding the table back.
struct MarkedAsset {
  XAssetType type;
  const char* name;
};

TEST_F(SoundLayoutTest, MarkingASoundReachesItsSamplesCurvesAndPreset) {
  LayoutMarkWalks walks;
  Fresh();
  LayoutWriter lw;
  ASSERT_EQ(Load(WriteLayoutZone(lw, {}, {{ASSET_TYPE_SOUND, [](LayoutWriter& w) {
                                             // The primed variant is used because its second entry
                                             // brings a further loaded sound, so the pass has to
                                             // go through both entries to mark "loaded" as well as
                                             // "primed".
                                             WriteFullSound(w, SOUND_FILE_PRIMED, 0);
                                           }}})),
            "");
  const std::vector<MarkedAsset> reached = {{ASSET_TYPE_LOADED_SOUND, "loaded"},
                                            {ASSET_TYPE_LOADED_SOUND, "primed"},
                                            {ASSET_TYPE_SNDCURVE, "curve"},
                                            {ASSET_TYPE_DOPPLERPRESET, "doppler"},
                                            {ASSET_TYPE_SOUND, "snd"}};
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_SOUND, "snd", 1), 1);
  for (const MarkedAsset& a : reached) EXPECT_EQ(InUseMark(a.type, a.name), ASSET_ENTRY_IN_USE) << a.name;

  // A default entry among them while zones load: the sound stays unmarked, what came before
  // it keeps its mark.
  XAssetEntry* doppler = DB_FindXAssetEntry(ASSET_TYPE_DOPPLERPRESET, "doppler");
  uint32_t zone = doppler->zoneIndex;
  // A zone index of 0 makes the entry count as a default one. The real index is put back right
  // after the mark pass, so only that pass sees the changed value.
  doppler->zoneIndex = 0;
  // The pass starts from cleared marks: "snd" was marked by the call above, yet is expected to be
  // unmarked below. The result is 0 because the walk stopped before the sound itself was marked.
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_SOUND, "snd", 0), 0);
  doppler->zoneIndex = zone;
  // The curve at +120 is walked before the doppler preset at +192, so its mark is already set when
  // the pass stops.
  EXPECT_EQ(InUseMark(ASSET_TYPE_SNDCURVE, "curve"), ASSET_ENTRY_IN_USE);
  EXPECT_EQ(InUseMark(ASSET_TYPE_DOPPLERPRESET, "doppler"), 0u);
  EXPECT_EQ(InUseMark(ASSET_TYPE_SOUND, "snd"), 0u);
}

TEST_F(SoundLayoutTest, MarkingAnEquipmentTableReachesItsSoundsAndIsNotHeldBackByADefault) {
  LayoutMarkWalks walks;
  Fresh();
  LayoutWriter lw;
  ASSERT_EQ(Load(WriteLayoutZone(lw, {}, {{ASSET_TYPE_SOUND, [](LayoutWriter& w) { WritePlainSound(w, "step"); }},
                                         {ASSET_TYPE_EQUIPSNDTABLE, [](LayoutWriter& w) { WriteEquipTable(w, "step"); }}})),
            "");
  const std::vector<MarkedAsset> reached = {{ASSET_TYPE_SOUND, "step"}, {ASSET_TYPE_EQUIPSNDTABLE, "equip"}};
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_EQUIPSNDTABLE, "equip", 1), 1);
  for (const MarkedAsset& a : reached) EXPECT_EQ(InUseMark(a.type, a.name), ASSET_ENTRY_IN_USE) << a.name;

  XAssetEntry* step = DB_FindXAssetEntry(ASSET_TYPE_SOUND, "step");
  uint32_t zone = step->zoneIndex;
  step->zoneIndex = 0;
  // Unlike a sound with a default preset, the table is still marked and the result is 1, although
  // "step" itself stays without a mark.
  EXPECT_EQ(MarkFromUnmarked(ASSET_TYPE_EQUIPSNDTABLE, "equip", 0), 1);
  step->zoneIndex = zone;
  EXPECT_EQ(InUseMark(ASSET_TYPE_SOUND, "step"), 0u);
  EXPECT_EQ(InUseMark(ASSET_TYPE_EQUIPSNDTABLE, "equip"), ASSET_ENTRY_IN_USE);
}

}  // namespace
