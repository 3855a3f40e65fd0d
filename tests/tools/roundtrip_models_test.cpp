// Round trips of physics presets, collision maps, animations, model surfaces, models and anim
// classes: written by the described layouts, read by the zone stream loader.
#include "database/assets/models.h"
#include "fastfile_writer/zone_collmap_builder.h"
#include "fastfile_writer/zone_layouts_effects.h"
#include "fastfile_writer/zone_layouts_materials.h"
#include "fastfile_writer/zone_layouts_models.h"
#include "tools/roundtrip_test_support.h"

using namespace roundtrip;

namespace {

// Bytes 0 to 8 and 32 to 40 are skipped by both fills because they hold the two string pointers,
// the name and the sound prefix. A different seed on each side of the prefix makes shifted data
// show up in a byte comparison.
FFWNode PhysPresetNode(const char* name) {
  FFWNode n = Named(FFW_PHYSPRESET_SIZE, 0, name);
  Fill(&n, 8, 32, 0x10);
  Fill(&n, 40, 88, 0x20);
  FFW_NodeString(&n, 32, "prefix_snd");
  return n;
}

// Builds one part whose geometry has two sides. Counts and array lengths have to agree: the 2 at
// offset 24 goes with two side records at 32, and the 5 at offset 72 with five bytes at 40. The 40
// bytes at 80 are two planes of 20 bytes, one for each side.
FFWNode CollmapNode(FFWZone* zone, const char* name) {
  FFWNode side0 = FFW_MakeNode(FFW_COLLMAP_SIDE_SIZE);
  // The label names the place of the 20 plane bytes below side 0, so side 1 can point there
  // without a second copy. The check in Cases compares the two pointers and fails if the loader
  // gives each side its own plane.
  const FFWLabel plane = FFW_NewLabel(zone);
  FFW_NodeBytes(&side0, 0, Pattern(20, 0x31), plane);
  FFWNode side1 = FFW_MakeNode(FFW_COLLMAP_SIDE_SIZE);
  FFW_NodeRef(&side1, 0, plane);  // the same plane as side 0
  FFWNode geometry = FFW_MakeNode(FFW_COLLMAP_GEOMETRY_SIZE);
  Fill(&geometry, 0, 24, 0x40);
  Set16(&geometry, 24, 2);
  Set32(&geometry, 72, 5);
  FFWField& sides = FFW_NodeField(&geometry, 24 + 8);
  sides.records = {side0, side1};
  FFW_NodeBytes(&geometry, 24 + 16, Pattern(5, 0x50));
  FFW_NodeBytes(&geometry, 80, Pattern(40, 0x60));
  FFWNode part = FFW_MakeNode(FFW_COLLMAP_PART_SIZE);
  Fill(&part, 8, 72, 0x70);
  FFW_NodeRecord(&part, 0, geometry);
  FFWNode n = Named(FFW_PHYS_COLLMAP_SIZE, 0, name);
  Set32(&n, 8, 1);
  Fill(&n, 24, 88, 0x11);
  FFW_NodeRecord(&n, 16, part);
  return n;
}

// A delta part of the given kind with k keys (kind 0 translation, 1 and 2 rotations).
FFWNode DeltaPart(int kind, unsigned k, unsigned frames, bool smallKeys) {
  // The record's size depends on kind, key count and frame count, so the fill below takes its end
  // from the node and not from a constant.
  FFWNode part = FFW_MakeNode(FFW_XAnimPartSize(kind, k, frames));
  Fill(&part, 2, part.bytes.size(), static_cast<uint8_t>(0x80 + kind));
  Set16(&part, 0, static_cast<uint16_t>(k));
  // Only a translation has this flag. It has to be set after the fill, which starts at byte 2 and
  // would overwrite it.
  if (kind == 0) Set8(&part, 2, smallKeys ? 1 : 0);
  // With k at 0 the part ends here and gets no key array. Cases uses this for its shape with one
  // translation frame, and XAnimNode for the first rotation.
  if (k == 0) return part;
  const uint32_t keysAt = kind == 0 ? FFW_XANIM_TRANSLATION_KEYS : FFW_XANIM_ROTATION_KEYS;
  // The stored k is one less than the number of keys in the array. A translation with k 2 and
  // small keys has 3 x 3 = 9 bytes, one with k 1 and large keys 2 x 6 = 12, and a kind 2 rotation
  // with k 3 has 4 x 8 = 32.
  const size_t keySize = kind == 0 ? (smallKeys ? 3 : 6) : (kind == 1 ? 4 : 8);
  FFW_NodeBytes(&part, keysAt, Pattern((k + 1) * keySize, static_cast<uint8_t>(0x90 + kind)));
  return part;
}

// The frame count decides the width of the indices and also goes into the size of each delta part.
// Two translation keys select the small key form, other counts the large one.
FFWNode XAnimNode(const char* name, unsigned frames, int translationKeys) {
  FFWNode n = Named(FFW_XANIM_SIZE, 0, name);
  Fill(&n, 20, 30, 0x22);
  Fill(&n, 44, 56, 0x23);
  // The counts set from here on fix the array lengths below. The 3 at offset 8 gives 3 bytes at
  // 64, the 2 at 10 gives 2 x 2 at 72, the 1 at 12 gives 4 at 80, the 5 at 14 gives 5 at 96 and
  // the 2 at 16 gives 2 x 4 at 104. Changing one side alone makes the reader run out of step with
  // the stream.
  Set16(&n, 8, 3);
  Set16(&n, 10, 2);
  Set16(&n, 12, 1);
  Set16(&n, 14, 5);
  Set16(&n, 16, 2);
  Set16(&n, 18, static_cast<uint16_t>(frames));
  Set8(&n, 30, 2);
  Set8(&n, 31, 1);
  // Three entries of two bytes make the 6 bytes at 88, and the 4 in the next count makes the four
  // indices at 112.
  Set32(&n, 36, 3);
  Set32(&n, 40, 4);
  FFW_NodeField(&n, 56).scriptStrings = {"tag_origin", "j_spine"};
  FFW_NodeBytes(&n, 64, Pattern(3, 1));
  FFW_NodeBytes(&n, 72, Pattern(4, 2));
  FFW_NodeBytes(&n, 80, Pattern(4, 3));
  FFW_NodeBytes(&n, 88, Pattern(6, 4));
  FFW_NodeBytes(&n, 96, Pattern(5, 5));
  FFW_NodeBytes(&n, 104, Pattern(8, 6));
  // Four indices take one byte each up to 255 frames and two bytes each from 256 on, hence 4 or 8
  // bytes. Cases has a shape on each side of that limit.
  FFW_NodeBytes(&n, 112, Pattern(frames >= 256 ? 8 : 4, 7));
  FFWNode notify = FFW_MakeNode(FFW_XANIM_NOTIFY_SIZE);
  // On a node, scriptStrings is keyed by byte offset, so this string belongs to the first four
  // bytes of the record. On a field, as for the bone names above, it is a list.
  notify.scriptStrings[0] = "end";
  Set32(&notify, 4, 0x3F800000u);
  FFW_NodeRecord(&n, 120, notify);
  FFWNode delta = FFW_MakeNode(FFW_XANIM_DELTA_SIZE);
  // The three parts cover a translation that varies by case, a rotation without a key array and a
  // rotation with four keys.
  FFW_NodeRecord(&delta, 0, DeltaPart(0, static_cast<unsigned>(translationKeys), frames, translationKeys == 2));
  FFW_NodeRecord(&delta, 8, DeltaPart(1, 0, frames, false));
  FFW_NodeRecord(&delta, 16, DeltaPart(2, 3, frames, false));
  FFW_NodeRecord(&n, 128, delta);
  return n;
}

// Nests leaf in tree, tree in surface and surface in the named asset, building from the inside out
// because a record is handed over complete. XModelNode uses the same function for its level of
// detail.
FFWNode SurfacesNode(FFWZone* zone, const char* name) {
  FFWNode leaf = FFW_MakeNode(FFW_XSURFACE_LEAF_SIZE);
  Fill(&leaf, 0, 24, 0x12);
  // The 2 goes with 32 bytes at offset 32, so 16 for each entry, and the 3 with 6 bytes at offset
  // 48, so 2 for each. The check in Cases reads the 3 back as leafCount.
  Set32(&leaf, 24, 2);
  Set32(&leaf, 40, 3);
  FFW_NodeBytes(&leaf, 32, Pattern(32, 0x13));
  FFW_NodeBytes(&leaf, 48, Pattern(6, 0x14));
  FFWNode tree = FFW_MakeNode(FFW_XSURFACE_TREE_SIZE);
  Fill(&tree, 0, 8, 0x15);
  FFW_NodeRecord(&tree, 8, leaf);
  FFWNode surface = FFW_MakeNode(FFW_XSURFACE_SIZE);
  Set8(&surface, 0, 3);
  // Two vertices of 32 bytes make the 64 bytes at offset 24. Three triangles with three 2-byte
  // indices each make the 18 bytes at offset 32.
  Set16(&surface, 2, 2);  // vertices
  Set16(&surface, 4, 3);  // triangles
  Set8(&surface, 6, 1);
  Set16(&surface, 8, 1);
  Set16(&surface, 10, 1);  // weighted: (1 + 3) x 2 bytes; plain: 2 x 4 bytes
  Fill(&surface, 40, 64, 0x16);  // device-object slots (cleared on load) among them
  Fill(&surface, 88, 104, 0x17);
  Fill(&surface, 120, 200, 0x18);
  // Offset 112 refers to this label further down, so after loading both pointers must be equal.
  // The check on tensionAccumTable depends on it.
  const FFWLabel verts = FFW_NewLabel(zone);
  FFW_NodeBytes(&surface, 24, Pattern(64, 0x19), verts);
  FFW_NodeBytes(&surface, 32, Pattern(18, 0x1A));
  FFW_NodeRecord(&surface, 64, tree);
  FFW_NodeBytes(&surface, 72, Pattern(8, 0x1B));
  FFW_NodeBytes(&surface, 80, Pattern(16, 0x1C));
  FFW_NodeBytes(&surface, 104, Pattern(8, 0x1D));
  FFW_NodeRef(&surface, 112, verts);  // 64 bytes again: the vertices' place
  FFWNode n = Named(FFW_XMODELSURFS_SIZE, 0, name);
  Set16(&n, 16, 1);
  Fill(&n, 18, 56, 0x33);
  FFW_NodeRecord(&n, 8, surface);
  return n;
}

FFWNode XModelNode(FFWZone* zone, const char* name) {
  FFWNode n = Named(FFW_XMODEL_SIZE, 0, name);
  // These counts rule the arrays below. Three bones less one give 2, 2 x 8 and 2 x 12 bytes at
  // offsets 64, 72 and 80, while all three give 3 and 3 x 32 bytes at 88 and 96. The 2 at offset
  // 10 goes with the two material references at 112.
  Set8(&n, 8, 3);
  Set8(&n, 9, 1);
  Set8(&n, 10, 2);
  Set8(&n, 11, 1);
  Fill(&n, 12, 56, 0x44);
  FFW_NodeField(&n, 56).scriptStrings = {"tag_origin", "j_mainroot", "j_gun"};
  FFW_NodeBytes(&n, 64, Pattern(2, 1));
  FFW_NodeBytes(&n, 72, Pattern(16, 2));
  FFW_NodeBytes(&n, 80, Pattern(24, 3));
  FFW_NodeBytes(&n, 88, Pattern(3, 4));
  FFW_NodeBytes(&n, 96, Pattern(96, 5));
  FFW_NodeBytes(&n, 104, Pattern(16, 6));
  // Two material references: the first shared, the second through its alias slot.
  const FFWLabel slot = FFW_NewLabel(zone);
  FFWNode first = FFW_MakeNode(8);
  // The returned field is changed in place: kind and label turn an ordinary nested material into a
  // shared one whose pointer slot the second reference can name.
  FFWField& shared = AssetField(&first, 0, Named(FFW_MATERIAL_SIZE, 0, "mtl_model"));
  shared.kind = FFW_FIELD_SHARED;
  shared.label = slot;
  FFWNode second = FFW_MakeNode(8);
  FFW_NodeRef(&second, 0, slot);
  FFW_NodeField(&n, 112).records = {first, second};
  // Level of detail 0 with its surfaces; the link step copies their part bits and surfaces.
  FFWNode surfaces = SurfacesNode(zone, "surfs_lod0");
  const size_t lod = FFW_XMODEL_LOD_OFFSET;
  Set32(&n, lod, 0x42C80000u);
  Set16(&n, lod + 4, 1);
  // Copies 32 bytes from offset 20 of the surfaces to offset 16 of the level of detail. Because
  // the link step writes the same values there, these bytes still match what was written. The
  // surfs pointer that follows at offset 48 cannot match, so SetUp lists it as rewritten.
  std::copy(surfaces.bytes.begin() + 20, surfaces.bytes.begin() + 52, n.bytes.begin() + static_cast<std::ptrdiff_t>(lod + 16));
  AssetField(&n, static_cast<uint32_t>(lod + 8), surfaces);
  // Starts behind all six level of detail slots. Slots 1 to 5 stay zero, and the check that
  // lod[1].modelSurfs is null relies on that.
  Fill(&n, FFW_XMODEL_LOD_OFFSET + 6 * FFW_XMODEL_LOD_SIZE, 460, 0x55);
  Set32(&n, 460, 1);
  FFW_NodeBytes(&n, 464, Pattern(36, 7));
  FFW_NodeBytes(&n, 480, Pattern(84, 8));
  Fill(&n, 488, 528, 0x66);
  AssetField(&n, 528, PhysPresetNode("preset_model"));
  Fill(&n, 544, 552, 0x67);
  return n;
}

FFWNode AnimClassNode(FFWZone* zone, const char* name) {
  FFWNode entry = FFW_MakeNode(FFW_ANIMCLASS_ENTRY_SIZE);
  entry.scriptStrings[0] = "idle";
  entry.scriptStrings[4] = "run";
  // Eight strings of four bytes fill offsets 8 to 40, which is where the plain data of the fill
  // below begins.
  for (uint32_t i = 0; i < 8; ++i) entry.scriptStrings[8 + 4 * i] = "alias_" + std::to_string(i);
  Fill(&entry, 40, 112, 0x71);
  FFWNode pair = FFW_MakeNode(8);
  pair.scriptStrings[0] = "left";
  pair.scriptStrings[4] = "right";
  FFWNode state = FFW_MakeNode(FFW_ANIMCLASS_STATE_SIZE);
  state.scriptStrings[0] = "stand";
  state.scriptStrings[4] = "crouch";
  Set8(&state, 8, 9);
  // This count rules two arrays: the two pairs at offset 24 and the 2 x 8 = 16 bytes of runtime
  // slots at offset 32.
  Set8(&state, 13, 2);
  // Marks the entry below the state, so that the set can point to the same record at its offset
  // 16.
  const FFWLabel entryPlace = FFW_NewLabel(zone);
  FFW_NodeRecord(&state, 16, entry, entryPlace);
  FFW_NodeField(&state, 24).records = {pair, pair};
  FFW_NodeBytes(&state, 32, Bytes(16, 0));  // runtime slots: zero-filled, not in the stream
  FFWNode set = FFW_MakeNode(FFW_ANIMCLASS_SET_SIZE);
  set.scriptStrings[0] = "default";
  Set16(&set, 4, 1);
  Set16(&set, 6, 1);
  FFW_NodeRecord(&set, 8, state);
  FFW_NodeRef(&set, 16, entryPlace);  // the state's entry again
  FFWNode n = Named(FFW_ANIMCLASS_SIZE, 0, name);
  n.scriptStrings[20] = "soldier";
  // The 2 matches the two strings in each of the lists at offsets 40, 48 and 56.
  Set16(&n, 32, 2);
  Set16(&n, 34, 1);
  Fill(&n, 36, 40, 0x72);
  FFW_NodeRecord(&n, 8, set);
  FFW_NodeField(&n, 40).scriptStrings = {"a0", "a1"};
  FFW_NodeField(&n, 48).scriptStrings = {"b0", ""};
  FFW_NodeField(&n, 56).scriptStrings = {"a0", "c1"};
  FFW_NodeField(&n, 64).scriptStrings = {"d0"};
  // The effect sits behind a list of 8-byte reference records, so the loader has to follow two
  // pointers to reach it.
  FFWNode fxRef = FFW_MakeNode(8);
  FFWNode fx = Named(FFW_FX_SIZE, 0, "fx_animclass");
  Fill(&fx, 8, 20, 0x73);
  AssetField(&fxRef, 0, fx);
  FFW_NodeRecord(&n, 72, fxRef);
  FFW_NodeField(&n, 80).scriptStrings = {"e0"};
  return n;
}

// A case has a name, a function that builds the assets and a function that inspects the loaded
// header. Building waits until a zone is handed in, since labels are made for a particular zone.
// The unnamed namespace lets each test file have its own Cases without a clash at link time.
std::vector<RoundTripCase> Cases() {
  std::vector<RoundTripCase> cases;
  cases.push_back({"physpreset",
                   [](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_PHYSPRESET, PhysPresetNode("preset")}}; },
                   [](const uint8_t* h) {
                     const auto* p = reinterpret_cast<const PhysPreset*>(h);
                     EXPECT_STREQ(p->name, "preset");
                     EXPECT_STREQ(p->sndAliasPrefix, "prefix_snd");
                   }});
  cases.push_back({"phys_collmap",
                   [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_PHYS_COLLMAP, CollmapNode(z, "collmap")}}; },
                   [](const uint8_t* h) {
                     const auto* c = reinterpret_cast<const PhysCollmap*>(h);
                     // The assertion ends this check function when the count is wrong, so parts[0]
                     // is not read from an empty list.
                     ASSERT_EQ(c->count, 1u);
                     const PhysCollmapGeometry* g = c->parts[0].geometry;
                     EXPECT_EQ(g->brush.numSides, 2);
                     EXPECT_EQ(g->adjacentSideCount, 5);
                     EXPECT_EQ(Bytes(g->planes, g->planes + 40), Pattern(40, 0x60));
                     // Both sides point at one plane record.
                     EXPECT_EQ(Get64(g->brush.sides), Get64(g->brush.sides + 16));
                   }});
  cases.push_back({"phys_collmap from its description",
                   [](FFWZone*) {
                     FFWCollmapDescription d;
                     d.name = "described_collmap";
                     FFWCollmapPart brush;
                     brush.brush = true;
                     brush.boundsMid = {1, 2, 3};
                     brush.boundsHalf = {4, 5, 6};
                     brush.material = 7;
                     FFWCollmapPart cylinder;
                     cylinder.shapeType = 2;
                     cylinder.orientation = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};
                     cylinder.centre = {0, 0, 10};
                     cylinder.sizes = {3, 3, 8};
                     d.parts = {brush, cylinder};
                     d.centreOfMass = {0, 0, 5};
                     d.inertiaDiag = {10, 20, 30};
                     d.inertiaProducts = {1, 2, 3};
                     FFWNode n;
                     std::string error;
                     // An EXPECT is needed here, because ASSERT macros return without a value and
                     // do not compile in a function that returns a vector.
                     EXPECT_TRUE(FFW_BuildPhysCollmap(d, &n, &error)) << error;
                     return std::vector<Asset>{{ASSET_TYPE_PHYS_COLLMAP, n}};
                   },
                   [](const uint8_t* h) {
                     const auto* c = reinterpret_cast<const PhysCollmap*>(h);
                     EXPECT_STREQ(c->name, "described_collmap");
                     ASSERT_EQ(c->count, 2u);
                     EXPECT_EQ(c->centreOfMass[2], 5.0f);
                     EXPECT_EQ(c->inertiaDiag[1], 20.0f);
                     EXPECT_EQ(c->inertiaProducts[2], 3.0f);
                     const PhysCollmapGeometry* g = c->parts[0].geometry;
                     ASSERT_NE(g, nullptr);
                     EXPECT_EQ(g->boundsMidPoint[1], 2.0f);
                     EXPECT_EQ(g->boundsHalfSize[2], 6.0f);
                     EXPECT_EQ(g->brush.numSides, 0);
                     // A box has six faces with four neighbours each, which gives 24. Its numSides
                     // is 0, as only sides beyond the box are counted there.
                     EXPECT_EQ(g->adjacentSideCount, 24);
                     // The top face (maximum of z) is bounded by +x, -y, -x, +y.
                     const uint8_t* offsets = g->brush.data24 + 12;
                     const uint8_t* edges = g->brush.data24 + 18;
                     EXPECT_EQ(edges[3 + 2], 4);
                     EXPECT_EQ(Bytes(g->brush.baseAdjacentSide + offsets[3 + 2], g->brush.baseAdjacentSide + offsets[3 + 2] + 4),
                               Bytes({1, 2, 0, 3}));
                     // Only a brush part gets a geometry. The cylinder is described by its shape
                     // type, orientation, centre and sizes alone.
                     EXPECT_TRUE(c->parts[1].geometry == nullptr);
                     EXPECT_EQ(c->parts[1].shapeType, 2);
                     EXPECT_EQ(c->parts[1].orientation[0][2], 1.0f);
                     EXPECT_EQ(c->parts[1].centre[2], 10.0f);
                     EXPECT_EQ(c->parts[1].sizes[2], 8.0f);
                   }});
  struct AnimShape {
    const char* name;
    unsigned frames;
    int translationKeys;
  };
  for (const AnimShape& a : {AnimShape{"xanim 255 frames, small keys", 255, 2}, AnimShape{"xanim 256 frames", 256, 1},
                             AnimShape{"xanim one translation frame", 10, 0}}) {
    // The shape is captured by value because the lambdas run after this loop, when the list it
    // iterates over no longer exists.
    cases.push_back({a.name,
                     [a](FFWZone*) { return std::vector<Asset>{{ASSET_TYPE_XANIM, XAnimNode("anim", a.frames, a.translationKeys)}}; },
                     [a](const uint8_t* h) {
                       const auto* x = reinterpret_cast<const XAnim*>(h);
                       EXPECT_EQ(x->numframes, a.frames);
                       // Two-byte indices must lie on an even address. For one-byte indices the
                       // divisor is 1 and the line holds for every address.
                       EXPECT_EQ(reinterpret_cast<uintptr_t>(x->indices) % (a.frames >= 256 ? 2 : 1), 0u);
                       EXPECT_EQ(x->boneCount, 2);
                       EXPECT_STREQ(ScrStr_ToText(x->names[1]), "j_spine");
                       EXPECT_STREQ(ScrStr_ToText(x->notify[0].name), "end");
                       ASSERT_NE(x->deltaPart, nullptr);
                       // The mask keeps the 16-bit key count and drops the next two bytes, of
                       // which the first is the small key flag.
                       EXPECT_EQ(Get32(x->deltaPart->trans) & 0xFFFF, static_cast<uint32_t>(a.translationKeys));
                     }});
  }
  cases.push_back({"xmodelsurfs",
                   [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_XMODELSURFS, SurfacesNode(z, "surfs")}}; },
                   [](const uint8_t* h) {
                     const auto* s = reinterpret_cast<const XModelSurfs*>(h);
                     ASSERT_EQ(s->numsurfs, 1);
                     const auto* surface = static_cast<const XSurface*>(s->surfs);
                     EXPECT_EQ(surface->vertCount, 2);
                     EXPECT_EQ(reinterpret_cast<uintptr_t>(surface->verts0) % 16, 0u);
                     EXPECT_EQ(reinterpret_cast<uintptr_t>(surface->triIndices) % 16, 0u);
                     EXPECT_EQ(surface->tensionAccumTable, surface->verts0);
                     // The vertex lists are 4-aligned in the stream: read them by bytes.
                     const auto* list = reinterpret_cast<const uint8_t*>(surface->vertList);
                     // The pointer at offset 8 of the list entry leads to the record that
                     // SurfacesNode calls leaf, with its count of 3 at offset 40.
                     const auto* tree = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(list + 8)));
                     EXPECT_EQ(Get32(tree + offsetof(XSurfaceCollisionTree, leafCount)), 3u);
                     const auto* bytes = reinterpret_cast<const uint8_t*>(surface);
                     // These ten offsets are the 8-byte slots within the three surface ranges in
                     // SetUp. SurfacesNode fills them with a pattern, so reading zero shows that
                     // the loader cleared them. Keep both lists the same.
                     for (size_t at : {40u, 48u, 56u, 88u, 96u, 120u, 128u, 136u, 144u, 152u})
                       EXPECT_EQ(Get64(bytes + at), 0u) << "device object at " << at;
                   }});
  cases.push_back({"xmodel",
                   [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_XMODEL, XModelNode(z, "model")}}; },
                   [](const uint8_t* h) {
                     const auto* m = reinterpret_cast<const XModel*>(h);
                     EXPECT_EQ(m->numBones, 3);
                     EXPECT_STREQ(ScrStr_ToText(m->boneNames[2]), "j_gun");
                     const auto* lod = reinterpret_cast<const XModelLodInfo*>(h + FFW_XMODEL_LOD_OFFSET);
                     ASSERT_NE(lod->modelSurfs, nullptr);
                     EXPECT_STREQ(lod->modelSurfs->name, "surfs_lod0");
                     EXPECT_EQ(lod->surfs, lod->modelSurfs->surfs);
                     EXPECT_EQ(lod[1].modelSurfs, nullptr);
                   }});
  cases.push_back({"animclass",
                   [](FFWZone* z) { return std::vector<Asset>{{ASSET_TYPE_ANIMCLASS, AnimClassNode(z, "class")}}; },
                   [](const uint8_t* h) {
                     EXPECT_STREQ(ScrStr_ToText(Get32(h + 20)), "soldier");
                     const uint8_t* set = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(h + 8)));
                     const uint8_t* state = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(set + 8)));
                     // The runtime slots are zero-filled space of their own.
                     const uint8_t* slots = reinterpret_cast<const uint8_t*>(static_cast<uintptr_t>(Get64(state + 32)));
                     ASSERT_NE(slots, nullptr);
                     EXPECT_EQ(Bytes(slots, slots + 16), Bytes(16, 0));
                   }});
  return cases;
}

class ModelRoundTripTest : public RoundTripTest {
 protected:
  void SetUp() override {
    RoundTripTest::SetUp();
    // The surfs pointer of level of detail 0, which the link step sets from the loaded surfaces.
    rewritten_.push_back({ASSET_TYPE_XMODEL, FFW_XMODEL_LOD_OFFSET + 48, FFW_XMODEL_LOD_OFFSET + 56});
    // The surfaces' device-object references, cleared by the loader.
    rewritten_.push_back({ASSET_TYPE_COUNT, 40, 64, FFW_XSURFACE_SIZE});
    // Surfaces are records inside an asset and have no asset type of their own, so these entries
    // carry ASSET_TYPE_COUNT and the record size. The last range stops at 160, which leaves bytes
    // 160 to 200 of the surface under comparison.
    rewritten_.push_back({ASSET_TYPE_COUNT, 88, 104, FFW_XSURFACE_SIZE});
    rewritten_.push_back({ASSET_TYPE_COUNT, 120, 160, FFW_XSURFACE_SIZE});
  }
};

TEST_F(ModelRoundTripTest, EveryTypeLoadsAsWritten) {
  // A failed ASSERT ends only the function it stands in, so the loop still reaches the remaining
  // cases.
  for (const RoundTripCase& c : Cases()) ExpectRoundTrip(c);
}

TEST_F(ModelRoundTripTest, CutsAndBadReferencesAreRefused) {
  // Uses the same cases as the round trip, so a new entry in Cases is tested for refusal as well.
  for (const RoundTripCase& c : Cases()) ExpectRefused(c);
}

TEST(CollmapBuilderTest, AListWithoutPartsOrWithAFlatPartIsRefused) {
  // The builder needs no zone, so this test does without the fixture. The description starts with
  // an empty part list, which is the first thing to be refused.
  FFWCollmapDescription d;
  d.name = "bad";
  FFWNode n;
  std::string error;
  EXPECT_FALSE(FFW_BuildPhysCollmap(d, &n, &error));
  EXPECT_NE(error.find("no parts"), std::string::npos);
  FFWCollmapPart flat;
  // A single zero among the three sizes is enough for refusal. The description now has one part,
  // so the error must change from the missing parts to the sizes.
  flat.sizes = {4, 0, 4};
  d.parts = {flat};
  EXPECT_FALSE(FFW_BuildPhysCollmap(d, &n, &error));
  EXPECT_NE(error.find("positive sizes"), std::string::npos);
}

}  // namespace
