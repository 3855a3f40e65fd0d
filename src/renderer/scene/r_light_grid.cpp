// The light grid's lookups, caches and colour decoders.
#include "renderer/scene/r_light_grid.h"

#include <atomic>
#include <cmath>
#include <cstring>
#include <thread>

#include "core/dvar.h"
#include "renderer/backend/r_dvars.h"

// Direction d fills bytes 3d to 3d + 2 of an evaluated colour record, so the order of this table
// is part of that format.
float g_lightGridDirections[LIGHT_GRID_DIRECTIONS][3];

namespace {

// Positions from -131072 to 131072 are shifted by this to 0..262144 before they are divided into
// cells.
constexpr float GRID_HALF_RANGE = 131072.0f;

// The two mask tables of the leaf streams: 16 rows of a count byte and cell numbers. Nothing
// fills them, so a table-coded mask selects no cell (or all of them inverted).
uint8_t s_maskTableA[16][28];
uint8_t s_maskTableB[16][28];

// Maps (y & 3) * 4 + (x & 3) to the cell number used in the streams, which goes quad by quad: x =
// 2, y = 0 gives 4, and x = 0, y = 1 gives 2.
constexpr uint8_t kBlockCellOrder[16] = {0, 1, 4, 5, 2, 3, 6, 7, 8, 9, 12, 13, 10, 11, 14, 15};

// One decoded block of 4 by 4 cells in a single z layer. The flag words hold one bit per cell, and
// valid keeps a zeroed record from passing for block 0, 0, 0.
struct BlockRecord {
  uint16_t bx, by, bz;
  uint16_t lowFlags;
  uint16_t highFlags;
  uint8_t pad10[2];
  uint32_t colors[16];
  uint16_t lightSets[16];
  uint8_t valid;
  uint8_t pad[3];
};
static_assert(sizeof(BlockRecord) == 112, "light grid block cache record");

// The key is a position in steps of 8 units, so all points of such a cube share one byte of bits.
struct PointRecord {
  uint16_t qx, qy, qz;
  uint8_t bits;
  uint8_t valid;
};
static_assert(sizeof(PointRecord) == 8, "light grid point cache record");

template <typename Record>
struct Bucket {
  // 0 is free, 1 a reader, 2 a writer, 3 the clear. A claim succeeds only from 0, so readers shut
  // each other out too.
  std::atomic<uint32_t> lock;
  Record record;
};

Bucket<BlockRecord> s_blockCache[LIGHT_GRID_CACHE_BUCKETS];
Bucket<PointRecord> s_pointCache[LIGHT_GRID_CACHE_BUCKETS];

// A claim that fails is never retried: readers take it as a miss, writers skip the store.
template <typename Record>
bool Claim(Bucket<Record>& b, uint32_t as) {
  uint32_t expected = 0;
  return b.lock.compare_exchange_strong(expected, as, std::memory_order_acquire, std::memory_order_relaxed);
}
template <typename Record>
void Release(Bucket<Record>& b) {
  b.lock.exchange(0, std::memory_order_release);
}

// Different keys can land in one bucket, so a lookup must compare the full key, and a store
// replaces whatever was there.
uint32_t BucketOf(uint32_t x, uint32_t y, uint32_t z) { return (z ^ (y << 11) ^ (x << 22)) % LIGHT_GRID_CACHE_BUCKETS; }

// ---- row-and-column form ----

struct RowHeader {
  uint16_t firstColumn;
  uint16_t columnCount;
  uint16_t firstZ;
  uint16_t zCount;
  uint32_t firstEntry;
};

// Neighbouring columns with the same z span. Each column owns nz consecutive entries, so the run
// takes columns * nz of them, and none when nz is 0.
struct Run {
  uint32_t columns;
  uint32_t nz;
  int32_t firstZ;
  const uint8_t* next;
};

// An empty run is two bytes long because it has no first z; others take three, or four with a wide
// z.
Run ReadRun(const uint8_t* p, bool wideZ) {
  Run r{p[0], p[1], 0, p + 2};
  if (r.nz != 0) {
    if (wideZ) {
      r.firstZ = p[2] | (p[3] << 8);
      r.next = p + 4;
    } else {
      r.firstZ = p[2];
      r.next = p + 3;
    }
  }
  return r;
}

// The cast turns a negative zz into a huge number, so one comparison rejects both ends. The index
// is used only after that, as it may be meaningless otherwise.
const LightGridEntry* EntryIf(const LightGrid* g, uint32_t index, int32_t zz, uint32_t nz) {
  return static_cast<uint32_t>(zz) < nz ? &g->entries[index] : nullptr;
}

// ---- leaf bit streams ----

struct BitReader {
  const uint8_t* data;
  uint32_t size;  // bytes
  uint32_t bit;   // position

  // Bits come lowest first: from a byte 0xB4, Read(3) gives 4 and then Read(5) gives 22.
  uint32_t Read(uint32_t n) {
    // No field is wider than 32 bits; a wider one is damaged data.
    if (n > 32) n = 32;
    uint32_t v = 0;
    for (uint32_t i = 0; i < n; ++i, ++bit) {
      const uint32_t byte = bit >> 3;
      // Past the end reads as zero bits.
      if (byte < size && (data[byte] >> (bit & 7)) & 1) v |= 1u << i;
    }
    return v;
  }
  void Align() { bit = (bit + 7) & ~7u; }
};

// The count of leading zeros is undefined for 0, hence the separate case.
uint32_t BitsOf(uint32_t n) { return n ? 32u - static_cast<uint32_t>(__builtin_clz(n)) : 0u; }
// The bits needed to number w things from 0, at least one: 16 needs 4, 17 needs 5 and 1 still
// needs 1.
uint32_t WidthFor(uint32_t w) { return BitsOf(w > 1 ? w - 1 : 1); }

struct Channel {
  uint32_t base = 0;
  uint32_t width = 0;
  // Kept as read: with a list it is an index into it, without one a value still to be mapped by
  // base.
  uint32_t rawConst = 0;
  uint32_t list[16] = {};  // the leading 0 and up to 15 values: every 4-bit count fits
  uint32_t listLength = 0;
  uint32_t indexWidth = 0;
  uint32_t mappedConst = 0;
};

// Zero stays zero, and other values count up from the base: with base 100, 1 gives 100 and 3 gives
// 102.
uint32_t MapValue(uint32_t v, uint32_t base) { return v ? v + base - 1 : 0; }

// Flag bit 0 announces an own base and width, bit 1 a constant, bit 2 a list. The fields must be
// read in this order, since each one's width depends on those before it.
void ReadChannelHeader(BitReader& r, uint32_t flags, uint32_t fullWidth, uint32_t defaultWidth, Channel* c) {
  if (flags & 1) {
    c->base = r.Read(fullWidth);
    // The width is stored less one, so a full width of 16 needs only 4 bits to express 1..16.
    c->width = r.Read(WidthFor(fullWidth)) + 1;
  } else {
    c->base = 0;
    c->width = defaultWidth;
  }
  c->rawConst = (flags & 2) ? r.Read(c->width) : 0;
  if (flags & 4) {
    const uint32_t n = r.Read(4);
    c->list[0] = 0;
    for (uint32_t i = 0; i < n; ++i) c->list[1 + i] = r.Read(c->width);
    // The implied leading 0 counts, so even an empty list has length 1 and stays distinct from no
    // list.
    c->listLength = n + 1;
  }
}

// Turns the raw header values into final ones without reading from the stream. A list of 5 stored
// values has length 6 and so 3-bit indices; a constant index past the list gives 0.
void MapChannel(Channel* c) {
  if (c->listLength) {
    for (uint32_t i = 0; i < c->listLength; ++i) c->list[i] = MapValue(c->list[i], c->base);
    c->indexWidth = WidthFor(c->listLength);
    c->mappedConst = c->rawConst < c->listLength ? c->list[c->rawConst] : 0;
  } else {
    c->indexWidth = 0;
    c->mappedConst = MapValue(c->rawConst, c->base);
  }
}

// A leading 0 bit means a literal 16-bit mask. Otherwise a table row names the candidate cells,
// and the stream holds one bit for each of them, after the bit that inverts the result.
uint16_t ReadMaskA(BitReader& r) {
  if (r.Read(1) == 0) return static_cast<uint16_t>(r.Read(16));
  const uint32_t row = r.Read(4);
  const bool invert = r.Read(1) != 0;
  uint32_t mask = 0;
  const uint8_t count = s_maskTableA[row][0];
  for (uint32_t i = 0; i < count && i < 27; ++i)
    if (r.Read(1)) mask |= 1u << (s_maskTableA[row][1 + i] & 15);
  return static_cast<uint16_t>(invert ? ~mask : mask);
}

uint16_t ReadMaskB(BitReader& r) {
  // Kind 0 is a literal mask, 1 selects all cells, 2 is a table row and 3 the same row inverted.
  const uint32_t kind = r.Read(2);
  if (kind == 0) return static_cast<uint16_t>(r.Read(16));
  if (kind == 1) return 0xFFFF;
  const uint32_t row = r.Read(4);
  uint32_t mask = 0;
  const uint8_t count = s_maskTableB[row][0];
  for (uint32_t i = 0; i < count && i < 27; ++i)
    if (r.Read(1)) mask |= 1u << (s_maskTableB[row][1 + i] & 15);
  return static_cast<uint16_t>(kind == 3 ? ~mask : mask);
}

// Overwrites some or all of the 16 values, leaving the others at the constant the caller put
// there. Kinds 0 and 2 end the list; kinds 1 and 3 carry a bit that tells whether another follows.
// A stream that runs out reads as kind 0 and so ends the loop.
void ReadRuns(BitReader& r, uint32_t width, uint32_t values[16]) {
  for (;;) {
    const uint32_t kind = r.Read(2);
    if (kind == 0) {
      for (int32_t k = 0; k < 16; ++k) values[k] = r.Read(width);
      return;
    }
    if (kind == 1) {
      // Two or three cells share one value; their 4-bit numbers cannot leave the array.
      const uint32_t count = r.Read(1) + 2;
      uint32_t cells[3];
      for (uint32_t i = 0; i < count; ++i) cells[i] = r.Read(4);
      const uint32_t v = r.Read(width);
      for (uint32_t i = 0; i < count; ++i) values[cells[i]] = v;
      if (!r.Read(1)) return;
      continue;
    }
    const uint16_t mask = ReadMaskA(r);
    if (kind == 2) {
      for (int32_t k = 0; k < 16; ++k)
        if (mask & (1u << k)) values[k] = r.Read(width);
      return;
    }
    // Kind 3 gives all masked cells one value, where kind 2 reads one for each.
    const uint32_t v = r.Read(width);
    for (int32_t k = 0; k < 16; ++k)
      if (mask & (1u << k)) values[k] = v;
    if (!r.Read(1)) return;
  }
}

// One channel of a child's block: its values for the 16 cells.
void DecodeBlockChannel(BitReader& r, uint32_t blockFlags, const Channel& d, uint32_t values[16]) {
  // The block's values are coded in one of three ways: with its own base and width, as indices
  // into the channel's list, or with the channel's base and width.
  uint32_t blockBase, blockWidth;
  bool palette = false;
  if (blockFlags & 1) {
    blockBase = r.Read(d.width);
    blockWidth = r.Read(WidthFor(d.width)) + 1;
  } else if (d.listLength) {
    blockBase = 1;
    blockWidth = d.indexWidth;
    palette = true;
  } else {
    blockBase = d.base != 0 ? 1 : 0;
    blockWidth = d.width;
  }
  // Joins the two offsets into one: block base 3 on channel base 100 gives 102, which is also what
  // the channel would map 3 to.
  const uint32_t mappedBase = blockBase ? blockBase + d.base - 1 : 0;
  uint32_t blockConst;
  // Without its own constant the block inherits the channel's. That one is already mapped, so the
  // mapping is undone here for the loop at the end to redo: 105 with mapped base 102 becomes 4,
  // and 4 maps back to 105.
  if (blockFlags & 2)
    blockConst = r.Read(blockWidth);
  else if (palette)
    blockConst = d.rawConst;
  else
    blockConst = d.mappedConst ? d.mappedConst - mappedBase + 1 : 0;
  for (int32_t k = 0; k < 16; ++k) values[k] = blockConst;
  if (blockFlags & 4) ReadRuns(r, blockWidth, values);
  // A block whose own width is too narrow for a list index holds offsets from the mapped base
  // instead, even if the channel has a list.
  const bool paletteValues = d.indexWidth != 0 && blockWidth >= d.indexWidth;
  for (int32_t k = 0; k < 16; ++k) {
    const uint32_t c = values[k];
    if (paletteValues)
      values[k] = c < d.listLength ? d.list[c] : 0;
    else
      values[k] = MapValue(c, mappedBase);
  }
}

struct DecodedBlock {
  uint32_t colors[16];
  uint32_t lightSets[16];
  uint16_t lowFlags;
  uint16_t highFlags;
};

// A leaf holds a flag byte, a 6-bit size for each child present, the two channel headers and then
// the children's blocks in order. If there is no data at the offset the result stays zero, which
// the lookup takes as no colour.
void DecodeLeaf(const LightGridTree* tree, uint32_t offset, uint32_t childMask, uint32_t child, DecodedBlock* out) {
  std::memset(out, 0, sizeof(*out));
  if (offset >= tree->leafDataSize || !tree->leafData) return;
  BitReader r{tree->leafData + offset, tree->leafDataSize - offset, 0};
  r.Align();
  const uint32_t flags = r.Read(8);
  uint32_t sizes[8] = {};
  for (uint32_t o = 0; o < 8; ++o)
    if (childMask & (1u << o)) sizes[o] = r.Read(6);
  Channel colour, lightSet;
  ReadChannelHeader(r, flags, tree->colorBits, 16, &colour);
  ReadChannelHeader(r, flags >> 3, tree->lightSetBits, 1, &lightSet);
  r.Align();
  MapChannel(&colour);
  MapChannel(&lightSet);

  // Sizes are in bytes and absent children have size 0: with children 0, 2 and 5 of 10, 4 and 7
  // bytes, child 5 starts 14 bytes on.
  for (uint32_t o = 0; o < child; ++o) r.bit += sizes[o] * 8;
  r.Align();
  // A child of size 0 has no flag byte. With flags 0 the decoding reads no bits, and all its cells
  // take the channel constants.
  const uint32_t blockFlags = sizes[child] ? r.Read(8) : 0;
  DecodeBlockChannel(r, blockFlags, colour, out->colors);
  DecodeBlockChannel(r, blockFlags >> 3, lightSet, out->lightSets);
  if (blockFlags & 0x40) out->lowFlags |= ReadMaskB(r);
  if (blockFlags & 0x80) out->highFlags |= ReadMaskB(r);
}

// A plain cast would round negative values towards zero: -0.5 must give -1.
int32_t Floor(float v) { return static_cast<int32_t>(std::floor(v)); }

}  // namespace

// Cells are 32 units wide in x and y and 64 in z. For x = 100 the shifted position is 131172, so
// the cell is 4099 and the fraction 0.125.
void R_LightGridCell(const float* position, int32_t cell[3], float fraction[3]) {
  static constexpr int32_t shifts[3] = {5, 5, 6};
  static constexpr float scales[3] = {0.03125f, 0.03125f, 0.015625f};
  for (int32_t i = 0; i < 3; ++i) {
    float p = position[i];
    if (!(p >= -GRID_HALF_RANGE)) p = -GRID_HALF_RANGE;  // a NaN clamps low
    if (p > GRID_HALF_RANGE) p = GRID_HALF_RANGE;
    cell[i] = (Floor(p) + 131072) >> shifts[i];
    fraction[i] = (p + GRID_HALF_RANGE) * scales[i] - static_cast<float>(cell[i]);
  }
}

// Gives the entries around a cell: out[0] and out[1] are its own column at z and z + 1, out[2] and
// out[3] the next column at the same heights. A missing entry is null. inside is only ever
// cleared, so the caller must set it first.
void R_LightGridFetchRowEntries(const LightGrid* g, const int32_t v[3], const LightGridEntry* out[4], uint8_t* inside) {
  out[0] = out[1] = out[2] = out[3] = nullptr;
  const uint32_t R = g->rowAxis & 1, C = g->columnAxis & 1;
  // Unsigned, so a row below the minimum wraps to a large number and fails the same test as one
  // above the maximum.
  const uint32_t row = static_cast<uint32_t>(v[R] - g->minCell[R]);
  if (row >= static_cast<uint32_t>(g->maxCell[R] - g->minCell[R] + 1)) return;
  if (!g->rowTable || !g->rowData || !g->entries) return;
  // Row offsets count in units of four bytes, and 0xFFFF marks a row without data.
  const uint16_t at = g->rowTable[row];
  if (at == 0xFFFF) return;
  const uint8_t* p = g->rowData + 4u * at;
  RowHeader h;
  std::memcpy(&h.firstColumn, p, 2);
  std::memcpy(&h.columnCount, p + 2, 2);
  std::memcpy(&h.firstZ, p + 4, 2);
  std::memcpy(&h.zCount, p + 6, 2);
  std::memcpy(&h.firstEntry, p + 8, 4);
  const int32_t col = static_cast<int32_t>(static_cast<uint32_t>(v[C]) - h.firstColumn);
  const int32_t zr = static_cast<int32_t>(static_cast<uint32_t>(v[2]) - h.firstZ);
  // Column -1 passes on purpose: the cell is then just before the row, but its next column is the
  // row's first. The z test below does the same for the layer under the first.
  if (static_cast<uint32_t>(col + 1) > h.columnCount) return;
  if (static_cast<uint32_t>(zr + 1) > h.zCount) {
    if (v[2] < h.firstZ && g->openBelow == 0) *inside = 0;
    return;
  }
  const bool wideZ = h.zCount > 255;
  uint32_t base = h.firstEntry;
  Run run = ReadRun(p + 12, wideZ);
  if (col == -1) {
    const int32_t zz = zr - run.firstZ;
    out[2] = EntryIf(g, base + zz, zz, run.nz);
    out[3] = EntryIf(g, base + zz + 1, zz + 1, run.nz);
    if (zr < run.firstZ) *inside = 0;
    return;
  }
  uint32_t c = static_cast<uint32_t>(col);
  // A run of no columns never reaches the cell: such a row is damaged, and its walk stops
  // there rather than read on past the row.
  while (c >= run.columns) {
    if (run.columns == 0) return;
    c -= run.columns;
    // Keeps base at the run's first entry. With runs of 3 columns by 4 entries and 5 columns by 2,
    // column 4 becomes column 1 of the second run and base moves on by 12.
    base += run.columns * run.nz;
    run = ReadRun(run.next, wideZ);
  }
  if (run.nz == 0) {
    // This column has no entries to judge by, so the z span of the run after it decides whether
    // the cell still counts as inside.
    const Run next = ReadRun(run.next, wideZ);
    if (next.nz != 0 && zr < next.firstZ + static_cast<int32_t>(next.nz)) *inside = 0;
    if (c + 1 < run.columns) return;
  } else {
    const int32_t zz = zr - run.firstZ;
    if (zr < run.firstZ) *inside = 0;
    const uint32_t e = base + c * run.nz + zz;
    out[0] = EntryIf(g, e, zz, run.nz);
    out[1] = EntryIf(g, e + 1, zz + 1, run.nz);
    if (c + 1 < run.columns) {
      // One column further in the same run is nz entries further at the same height.
      out[2] = EntryIf(g, e + run.nz, zz, run.nz);
      out[3] = EntryIf(g, e + run.nz + 1, zz + 1, run.nz);
      return;
    }
  }
  // The next column lies in the next run, unless it is past the row's last column.
  if (v[C] + 1 == h.firstColumn + h.columnCount) return;
  base += run.columns * run.nz;
  run = ReadRun(run.next, wideZ);
  const int32_t zz = zr - run.firstZ;
  out[2] = EntryIf(g, base + zz, zz, run.nz);
  out[3] = EntryIf(g, base + zz + 1, zz + 1, run.nz);
}

// Finds the cell's block in the cache or by walking the tree, then picks the cell out of it. The
// result is false outside the bounds, where a node has no such child, and where the colour index
// is 0.
bool R_LightGridTreeLookup(const LightGridTree* tree, uint16_t x, uint16_t y, uint16_t z, LightGridTreeResult* out) {
  std::memset(out, 0, sizeof(*out));
  const int32_t c[3] = {x, y, z};
  for (int32_t i = 0; i < 3; ++i)
    if (c[i] < tree->minCell[i] || c[i] > tree->maxCell[i]) return false;
  const uint32_t bx = static_cast<uint32_t>(c[0] - tree->minCell[0]) >> 2;
  const uint32_t by = static_cast<uint32_t>(c[1] - tree->minCell[1]) >> 2;
  // Blocks span four cells in x and y but one in z, so z is not shifted.
  const uint32_t bz = static_cast<uint32_t>(c[2] - tree->minCell[2]);
  const uint32_t k = kBlockCellOrder[(y & 3) * 4 + (x & 3)];
  Bucket<BlockRecord>& bucket = s_blockCache[BucketOf(bx, by, bz)];

  if (Claim(bucket, 1)) {
    const BlockRecord& rec = bucket.record;
    const bool hit = rec.valid && rec.bx == static_cast<uint16_t>(bx) && rec.by == static_cast<uint16_t>(by) &&
                     rec.bz == static_cast<uint16_t>(bz);
    if (hit) {
      // Copied while the bucket is held, since another thread may replace the record right after
      // the release.
      out->colorIndex = rec.colors[k];
      out->lightSet = rec.lightSets[k];
      out->traceFlags = static_cast<uint8_t>(((rec.lowFlags >> k) & 1) | (((rec.highFlags >> k) & 1) << 1));
    }
    Release(bucket);
    if (hit) return out->colorIndex != 0;
  }

  // Block coordinates have at most 16 bits, so a deeper tree is damaged data.
  if (!tree->nodes || tree->depth > 15) return false;
  // Each level takes one bit of each block coordinate, highest first: depth 2 uses masks 4, 2 and
  // 1, so there are depth + 1 levels.
  uint32_t mask = 1u << tree->depth;
  uint32_t node = 0;
  uint32_t word = 0, child = 0;
  bool reached = false;
  for (uint32_t level = 0; level <= tree->depth; ++level, mask >>= 1) {
    child = ((bz & mask) ? 4u : 0u) | ((by & mask) ? 2u : 0u) | ((bx & mask) ? 1u : 0u);
    word = tree->nodes[node];
    // The top byte tells which children exist. They are stored without gaps, so the number of
    // present children below this one is its place: mask 0x2D and child 3 give the first index
    // plus 2. At the last level the low 24 bits are the leaf's data offset instead.
    const uint32_t children = word >> 24;
    if (!(children & (1u << child))) return false;
    if (level < tree->depth)
      node = (word & 0xFFFFFF) + static_cast<uint32_t>(__builtin_popcount(children & ((1u << child) - 1)));
    else
      reached = true;
  }
  if (!reached) return false;

  // Decoded before the bucket is claimed, so that it is held for the copy alone. If the claim
  // fails, the result is still returned and only the caching is lost.
  DecodedBlock block;
  DecodeLeaf(tree, word & 0xFFFFFF, word >> 24, child, &block);
  out->colorIndex = block.colors[k];
  out->lightSet = static_cast<uint16_t>(block.lightSets[k]);
  out->traceFlags = static_cast<uint8_t>(((block.lowFlags >> k) & 1) | (((block.highFlags >> k) & 1) << 1));

  if (Claim(bucket, 2)) {
    BlockRecord& rec = bucket.record;
    rec.valid = 1;
    rec.bx = static_cast<uint16_t>(bx);
    rec.by = static_cast<uint16_t>(by);
    rec.bz = static_cast<uint16_t>(bz);
    rec.lowFlags = block.lowFlags;
    rec.highFlags = block.highFlags;
    for (int32_t i = 0; i < 16; ++i) {
      rec.colors[i] = block.colors[i];
      rec.lightSets[i] = static_cast<uint16_t>(block.lightSets[i]);
    }
    Release(bucket);
  }
  return out->colorIndex != 0;
}

namespace {
// The clear takes each bucket as a lookup would, so that no lookup on another thread is reading
// or filling the record while it is zeroed; holders keep a bucket only for one copy.
template <typename Record>
void ClearBucket(Bucket<Record>& b) {
  uint32_t expected = 0;
  while (!b.lock.compare_exchange_weak(expected, 3, std::memory_order_acquire, std::memory_order_relaxed)) {
    // A failed exchange writes the holder's value here; without the reset the next try could take
    // a bucket that is in use.
    expected = 0;
    std::this_thread::yield();
  }
  std::memset(static_cast<void*>(&b.record), 0, sizeof(b.record));
  b.lock.store(0, std::memory_order_release);
}
}  // namespace

// The keys hold cell numbers but nothing about which tree they came from, so records kept across a
// change of tree would answer for the wrong one.
void R_ClearLightGridCaches() {
  for (auto& b : s_blockCache) ClearBucket(b);
  for (auto& b : s_pointCache) ClearBucket(b);
}

namespace {
void PointKey(const float* position, uint16_t q[3]) {
  for (int32_t i = 0; i < 3; ++i) {
    float p = position[i] + GRID_HALF_RANGE;
    // Keep the conversion defined for positions far outside the grid.
    if (!(p >= -2.0e9f)) p = -2.0e9f;
    if (p > 2.0e9f) p = 2.0e9f;
    // Position 100 gives 16396. The grid's own range reaches 32768 and fits; positions far outside
    // it wrap round and can share a key with one inside.
    q[i] = static_cast<uint16_t>(Floor(p) >> 3);
  }
}
}  // namespace

// On a miss, which includes a bucket in use, bits is left untouched.
bool R_GridPointVisCacheFind(const float* position, uint8_t* bits) {
  uint16_t q[3];
  PointKey(position, q);
  Bucket<PointRecord>& b = s_pointCache[BucketOf(q[0], q[1], q[2])];
  if (!Claim(b, 1)) return false;
  const PointRecord& r = b.record;
  const bool hit = r.valid && r.qx == q[0] && r.qy == q[1] && r.qz == q[2];
  if (hit) *bits = r.bits;
  Release(b);
  return hit;
}

void R_GridPointVisCacheStore(const float* position, uint8_t bits) {
  uint16_t q[3];
  PointKey(position, q);
  Bucket<PointRecord>& b = s_pointCache[BucketOf(q[0], q[1], q[2])];
  if (!Claim(b, 2)) return;
  b.record = PointRecord{q[0], q[1], q[2], bits, 1};
  Release(b);
}

const uint8_t* R_LightGridGetColorBytes(const LightGrid* grid, uint32_t colorIndex) {
  // An index past the records falls back to the first one rather than reading past them.
  if (grid->colorCount > 1 && colorIndex < grid->colorCount) return grid->colors + LIGHT_GRID_COLOR_BYTES * colorIndex;
  return grid->colors;
}

// Reads nine terms for each of three channels and returns the bytes used, rounded up to even. Each
// channel has a 5-bit exponent stored plus 8, so a field of 10 gives a scale of 4. Larger
// exponents get more precision: 9 bytes up to the first threshold, 18 above the second and 14
// between.
uint32_t R_DecodeSHColor(int8_t threshold8, int8_t threshold16, const uint8_t* block, LightGridSH* out) {
  std::memset(out, 0, sizeof(*out));
  const uint32_t header = block[0] | (block[1] << 8);
  const int32_t exponents[3] = {static_cast<int32_t>((header >> 10) & 31) - 8, static_cast<int32_t>((header >> 5) & 31) - 8,
                                static_cast<int32_t>(header & 31) - 8};
  uint32_t pos = 2;
  for (int32_t ch = 0; ch < 3; ++ch) {
    const int32_t e = exponents[ch];
    const float s = std::ldexp(1.0f, e);
    if (e <= threshold8) {
      const uint8_t* b = block + pos;
      out->v[0][ch] = b[0] * s / 256.0f;
      // Term 0 runs from 0 up to the scale, while the others are signed around it: at scale 4 a
      // byte of 128 gives 0 and 192 gives 2.
      for (int32_t j = 1; j < 9; ++j) out->v[j][ch] = b[j] * 2.0f * s / 256.0f - s;
      pos += 9;
    } else if (e > threshold16) {
      // The wider forms start at an even offset, so one byte is skipped after an odd number of
      // 9-byte channels.
      pos = (pos + 1) & ~1u;
      const uint8_t* b = block + pos;
      for (int32_t j = 0; j < 9; ++j) {
        const float u = static_cast<float>(b[2 * j] | (b[2 * j + 1] << 8));
        out->v[j][ch] = j == 0 ? u * s / 65536.0f : u * 2.0f * s / 65536.0f - s;
      }
      pos += 18;
    } else {
      pos = (pos + 1) & ~1u;
      const uint8_t* b = block + pos;
      out->v[0][ch] = static_cast<float>(b[0] | (b[1] << 8)) * s / 65536.0f;
      for (int32_t j = 1; j < 9; ++j) {
        const uint32_t nibble = (j & 1) ? (b[9 + (j - 1) / 2] >> 4) : (b[9 + j / 2] & 15);
        out->v[j][ch] = static_cast<float>(b[1 + j] * 16 + nibble) * 2.0f * s / 4096.0f - s;
      }
      pos += 14;
    }
  }
  return (pos + 1) & ~1u;
}

void R_EvaluateSHDirections(const LightGridSH* sh, uint8_t out[LIGHT_GRID_COLOR_BYTES]) {
  const int32_t bands = r_lightGridSHBands ? r_lightGridSHBands->current.integer : 0;
  // One band is the constant term, two add the linear ones; any other setting, or no dvar, uses
  // all nine.
  const int32_t terms = bands == 1 ? 1 : bands == 2 ? 4 : 9;
  for (int32_t d = 0; d < LIGHT_GRID_DIRECTIONS; ++d) {
    const float x = g_lightGridDirections[d][0], y = g_lightGridDirections[d][1], z = g_lightGridDirections[d][2];
    const float basis[9] = {1.0f, x, y, z, x * z, y * z, x * y, 3.0f * z * z - 1.0f, x * x - y * y};
    for (int32_t ch = 0; ch < 3; ++ch) {
      float v = 0.0f;
      for (int32_t t = 0; t < terms; ++t) v += sh->v[t][ch] * basis[t];
      // The square root makes 1 come out as 127 and 4 as 255. The small floor keeps negative sums
      // out of the root and still ends as 0.
      const float level = std::sqrt(std::fmax(v, 0x1p-18f)) * 127.5f;
      // Limited before the cast, because converting a float beyond 255 to a byte is undefined.
      out[3 * d + ch] = static_cast<uint8_t>(std::fmin(level, 255.0f));
    }
  }
}
