// Round trips of sound alias lists, curves, loaded sounds, driver globals, reverb and doppler
// presets and equipment sound tables.
#include "database/assets/sounds.h"
#include "fastfile_writer/zone_layouts_sounds.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// The name pointer is at offset 8 here, not at 0 as in the other assets of this file, so the fills
// go around it.
FFWNode CurveNode(const char* name) {
  FFWNode n = Named(FFW_SNDCURVE_SIZE, 8, name);
  Fill(&n, 0, 8, 0x11);
  Fill(&n, 16, FFW_SNDCURVE_SIZE, 0x12);
  return n;
}

// Both lengths are always stored, but a length of 0 adds no field and leaves that pointer null.
// The shared samples case in Cases relies on field 8 being there, which needs samples above 0.
FFWNode LoadedSoundNode(const char* name, size_t samples, size_t seek) {
  FFWNode n = Named(FFW_LOADED_SOUND_SIZE, 0, name);
  Fill(&n, 24, 48, 0x21);
  Set32(&n, 48, static_cast<uint32_t>(samples));
  Set32(&n, 52, static_cast<uint32_t>(seek));
  if (samples) FFW_NodeBytes(&n, 8, Pattern(samples, 0x22));
  if (seek) FFW_NodeBytes(&n, 16, Pattern(seek, 0x23));
  return n;
}

// sound/2 by its kind; a streamed head whose 16-bit value at +2 is 0 carries two names.
FFWNode SoundFileNode(uint8_t kind, bool names) {
  FFWNode n = FFW_MakeNode(FFW_SOUND_FILE_SIZE);
  Set8(&n, 0, kind);
  Fill(&n, 1, 8, 0x31);
  // Kind 1 has one pointer, to a loaded sound at offset 8. The names argument has no effect on it.
  if (kind == 1) {
    AssetField(&n, 8, LoadedSoundNode("loaded_a", 11, 3));
    Fill(&n, 16, 56, 0x32);
  } else if (kind == 2 || kind == 3) {
    Fill(&n, 8, 56, 0x33);
    // Offset 10 is byte 2 of the head that starts at 8. The fill above covers it, so the value has
    // to be set afterwards, or the pattern would decide whether names are read.
    Set16(&n, 10, names ? 0 : 7);
    if (names) {
      FFW_NodeString(&n, 16, "stream/file.wav");
      FFW_NodeString(&n, 24, "stream/other.wav");
    } else {
      std::fill(n.bytes.begin() + 16, n.bytes.begin() + 32, 0x5A);  // plain data: no names read
    }
    // Kind 3 is laid out like kind 2 and has a loaded sound at offset 32 in addition. With a seek
    // length of 0, this also covers a sound without a seek table.
    if (kind == 3) AssetField(&n, 32, LoadedSoundNode("loaded_primed", 4, 0));
  } else {
    // Any other kind is plain data up to the end, with no pointer to follow.
    Fill(&n, 8, 56, 0x34);
  }
  return n;
}

// The gaps between the fills are pointer slots. Without everything, only the alias name and the
// sound file are set and the other pointers stay null, so both the full and the sparse record get
// loaded.
FFWNode AliasNode(uint8_t kind, bool names, bool everything) {
  FFWNode n = FFW_MakeNode(FFW_SOUND_ALIAS_SIZE);
  Fill(&n, 48, 120, 0x41);
  Fill(&n, 144, 160, 0x42);
  Fill(&n, 168, 176, 0x43);
  Fill(&n, 184, 192, 0x44);
  FFW_NodeString(&n, 0, "alias");
  FFW_NodeRecord(&n, 40, SoundFileNode(kind, names));
  if (!everything) return n;
  FFW_NodeString(&n, 8, "subtitle");
  FFW_NodeString(&n, 16, "secondary");
  FFW_NodeString(&n, 24, "chain");
  FFW_NodeString(&n, 32, "mixer");
  AssetField(&n, 120, CurveNode("falloff"));
  AssetField(&n, 128, CurveNode("lpf"));
  AssetField(&n, 136, CurveNode("reverb_send"));
  FFWNode speakers = FFW_MakeNode(FFW_SOUND_EXTRA_SIZE);
  Fill(&speakers, 16, FFW_SOUND_EXTRA_SIZE, 0x45);
  FFW_NodeString(&speakers, 8, "speaker_map");
  FFW_NodeRecord(&n, 160, speakers);
  FFW_NodeBytes(&n, 176, Pattern(32, 0x46));
  FFWNode doppler = Named(FFW_DOPPLERPRESET_SIZE, 0, "doppler");
  Fill(&doppler, 8, FFW_DOPPLERPRESET_SIZE, 0x47);
  AssetField(&n, 192, doppler);
  return n;
}

FFWNode SoundNode(const char* name, std::vector<FFWNode> aliases) {
  FFWNode n = Named(FFW_SOUND_SIZE, 0, name);
  // The count must be taken before the vector is moved into the field below, since its size cannot
  // be relied on afterwards. An empty list gives a count of 0, as used for the sound named null.
  Set32(&n, 16, static_cast<uint32_t>(aliases.size()));
  Fill(&n, 20, 24, 0x51);
  FFW_NodeField(&n, 8).records = std::move(aliases);
  return n;
}

// An alias pair record at `at` of r: names looked up as sounds; the second may refer to
// the first one's name record.
void AliasPair(FFWNode* r, uint32_t at, const char* first, const char* second, FFWLabel* firstPlace = nullptr,
               FFWLabel refer = FFW_NO_LABEL) {
  FFWField& a = FFW_NodeField(r, at);
  a.text = first;
  if (firstPlace) a.label = *firstPlace;
  // A reference takes precedence over the second name. With neither of them the second slot stays
  // null.
  if (refer != FFW_NO_LABEL) {
    FFW_NodeRef(r, at + 8, refer);
  } else if (second) {
    FFW_NodeField(r, at + 8).text = second;
  }
}

FFWNode EquipNode(FFWZone* zone) {
  // These counts size all the tables below. Two of them are equal, so mixing up a and c would not
  // show in the lengths.
  const uint32_t a = 2, b = 1, c = 2;
  FFWNode n = Named(FFW_EQUIPSNDTABLE_SIZE, 0, "equip");
  Set32(&n, 8, a);
  Set32(&n, 12, b);
  Set32(&n, 16, c);
  Fill(&n, 20, 24, 0x61);
  FFWLabel place = FFW_NewLabel(zone);
  auto strings = [](size_t size, size_t count, const char* stem) {
    std::vector<FFWNode> out;
    for (size_t i = 0; i < count; ++i) {
      FFWNode s = FFW_MakeNode(size);
      // For records of 8 bytes this range is empty, as they consist of the string pointer alone.
      // Those of 16 bytes get 8 bytes of data.
      Fill(&s, 8, size, 0x62);
      FFW_NodeString(&s, 0, (std::string(stem) + std::to_string(i)).c_str());
      out.push_back(s);
    }
    return out;
  };
  FFW_NodeField(&n, 24).records = strings(8, a, "surface_");
  FFW_NodeField(&n, 32).records = strings(16, b, "equip_");
  auto pairs = [&](size_t count, bool first) {
    std::vector<FFWNode> out;
    for (size_t i = 0; i < count; ++i) {
      FFWNode p = FFW_MakeNode(16);
      // The label may be placed only once, so just the first pair of the first list defines it.
      // Later pairs store their own first name and refer to that place with their second slot.
      if (first && i == 0) {
        AliasPair(&p, 0, "snd_step", "snd_missing", &place);
      } else {
        AliasPair(&p, 0, "snd_step", nullptr, nullptr, place);
      }
      out.push_back(p);
    }
    return out;
  };
  auto six = [&] {
    std::vector<FFWNode> out;
    for (size_t i = 0; i < b; ++i) {
      FFWNode s = FFW_MakeNode(8);
      // Each of the b records points to 12 bytes for every c, which is 24 here.
      FFW_NodeBytes(&s, 0, Pattern(12 * c, static_cast<uint8_t>(0x63 + i)));
      out.push_back(s);
    }
    return out;
  };
  auto two = [&](size_t count) {
    std::vector<FFWNode> out;
    for (size_t i = 0; i < count; ++i) {
      FFWNode s = FFW_MakeNode(8);
      FFW_NodeField(&s, 0).records = six();
      out.push_back(s);
    }
    return out;
  };
  auto three = [&](size_t count, bool first) {
    std::vector<FFWNode> out;
    for (size_t i = 0; i < count; ++i) {
      FFWNode s = FFW_MakeNode(8);
      FFW_NodeField(&s, 0).records = pairs(c, first && i == 0);
      out.push_back(s);
    }
    return out;
  };
  FFW_NodeField(&n, 40).records = two(a);
  FFW_NodeField(&n, 48).records = two(a);
  // Only this call passes true, which puts the label in the table at offset 56, ahead of the
  // tables at 64 and 72 that refer to it. It makes 2 x 2 = 4 pairs, one defining the place and
  // three using it.
  FFW_NodeField(&n, 56).records = three(a, true);
  FFW_NodeField(&n, 64).records = three(b, false);
  FFW_NodeField(&n, 72).records = pairs(c, false);
  std::vector<FFWNode> fourteens;
  for (size_t i = 0; i < a; ++i) {
    FFWNode s = FFW_MakeNode(224);
    // A record holds 14 pairs of 16 bytes, 224 in all. Only the last pair, at offset 208, is set,
    // so the loader has to get past 13 empty pairs to find it.
    AliasPair(&s, 16 * 13, "snd_step", "snd_other");
    fourteens.push_back(s);
  }
  FFW_NodeField(&n, 80).records = fourteens;
  return n;
}

std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  struct FileKind {
    const char* name;
    uint8_t kind;
    bool names;
    bool everything;
  };
  for (const FileKind& k : {FileKind{"sound: loaded file, every field", 1, false, true},
                            FileKind{"sound: streamed with names", 2, true, false},
                            FileKind{"sound: streamed without names", 2, false, false},
                            FileKind{"sound: primed", 3, true, false}, FileKind{"sound: other kind", 9, false, false}}) {
    cases.push_back({k.name,
                     [k](FFWZone*) {
                       return std::vector<Asset>{
                           {ASSET_TYPE_SOUND, SoundNode("snd", {AliasNode(k.kind, k.names, k.everything), AliasNode(9, false, false)})}};
                     },
                     [k](const uint8_t* h) {
                       const auto* list = reinterpret_cast<const SndAliasList*>(h);
                       ASSERT_EQ(list->count, 2);
                       // The alias entries are 4-aligned in the stream: read them by bytes.
                       const auto* alias = reinterpret_cast<const uint8_t*>(list->head);
                       EXPECT_STREQ(reinterpret_cast<const char*>(Get64(alias + offsetof(SndAlias, aliasName))), "alias");
                       const auto* file = reinterpret_cast<const uint8_t*>(Get64(alias + offsetof(SndAlias, soundFile)));
                       EXPECT_EQ(file[0], k.kind);
                       // The kind 1 case is the only one built with every field, so the curve
                       // pointer is set only here.
                       if (k.kind == 1) {
                         const auto* loaded = reinterpret_cast<const LoadedSound*>(Get64(file + 8));
                         EXPECT_STREQ(loaded->name, "loaded_a");
                         const auto* curve = reinterpret_cast<const SndCurve*>(Get64(alias + offsetof(SndAlias, volumeFalloffCurve)));
                         EXPECT_STREQ(curve->name, "falloff");
                       }
                     }});
  }
  // The three curve types share one layout. They have no check function and depend on the general
  // round trip comparison alone.
  for (XAssetType type : {ASSET_TYPE_SNDCURVE, ASSET_TYPE_LPFCURVE, ASSET_TYPE_REVERBSENDCURVE}) {
    cases.push_back({std::string("curve ") + std::to_string(type),
                     [type](FFWZone*) { return std::vector<Asset>{{type, CurveNode("curve")}}; }, nullptr});
  }
  cases.push_back({"loaded_sound",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_LOADED_SOUND, LoadedSoundNode("loaded", 40, 6)}}; },
                   [](const uint8_t* h) {
                     const auto* s = reinterpret_cast<const LoadedSound*>(h);
                     EXPECT_EQ(s->data.sampleSize, 40);
                     EXPECT_NE(s->data.samples, nullptr);
                     EXPECT_EQ(Bytes(s->data.seekTable, s->data.seekTable + 6), Pattern(6, 0x23));
                   }});
  cases.push_back({"loaded_sound samples shared, then through the slot",
                   [](FFWZone* z) {
                     const FFWLabel slot = FFW_NewLabel(z);
                     FFWNode first = LoadedSoundNode("loaded_a", 8, 0);
                     first.fields[8].kind = FFW_FIELD_SHARED;
                     first.fields[8].label = slot;
                     FFWNode second = LoadedSoundNode("loaded_b", 8, 2);
                     // Replaces the second sound's own samples with a reference to the first one's
                     // slot. Both are built with 8 samples, so the stored length fits the shared
                     // data.
                     FFW_NodeRef(&second, 8, slot);
                     return std::vector<Asset>{{ASSET_TYPE_LOADED_SOUND, first}, {ASSET_TYPE_LOADED_SOUND, second}};
                   },
                   nullptr});
  cases.push_back({"snddriverglobals",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_SNDDRIVERGLOBALS_SIZE, 0, "globals");
                     Fill(&n, 8, 16, 0x71);
                     // This block has a fixed size, so no count is stored for it.
                     FFW_NodeBytes(&n, 16, Pattern(FFW_SNDDRIVERGLOBALS_DATA_SIZE, 0x72));
                     return std::vector<Asset>{{ASSET_TYPE_SNDDRIVERGLOBALS, n}};
                   },
                   nullptr});
  cases.push_back({"reverbpreset",
                   [](FFWZone*) {
                     FFWNode n = Named(FFW_REVERBPRESET_SIZE, 0, "reverb");
                     Fill(&n, 8, FFW_REVERBPRESET_SIZE, 0x73);
                     return std::vector<Asset>{{ASSET_TYPE_REVERBPRESET, n}};
                   },
                   nullptr});
  cases.push_back({"equipsndtable",
                   [](FFWZone* z) {
                     // The sound type's default asset is the one named "null".
                     return std::vector<Asset>{{ASSET_TYPE_SOUND, SoundNode("null", {})},
                                               {ASSET_TYPE_SOUND, SoundNode("snd_step", {AliasNode(9, false, false)})},
                                               {ASSET_TYPE_EQUIPSNDTABLE, EquipNode(z)}};
                   },
                   [](const uint8_t*) {
                     // A name that no zone provides yields the sound type's default.
                     EXPECT_NE(DB_FindXAssetEntry(ASSET_TYPE_SOUND, "snd_missing"), nullptr);
                   }});
  return cases;
}

// Adds no rewritten ranges of its own, unlike the fixture for models.
class SoundRoundTripTest : public RoundTripTest {};

TEST_F(SoundRoundTripTest, EveryTypeLoadsAsWritten) {
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

TEST_F(SoundRoundTripTest, CutsAndBadReferencesAreRefused) {
  // Builds the cases afresh, so nothing is carried over from the round trip test.
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

}  // namespace
