/*
 * Computes the texels of a colour-blindness volume and a set of colour-grading volumes and writes
 * them into mapped textures. Both builders take the device lock, map through the s_textures
 * function table, fill, unmap and unlock. The colour-blindness table remembers the key of its last
 * build and skips the work when the key is unchanged, while a grading table is rebuilt from its
 * slot's parameters on every call. R_InitDaltonize has to create the texture before
 * R_BuildDaltonizeTable does anything.
 */
#include "renderer/scene/r_color_tables.h"

#include <cmath>
#include <cstring>

#include "core/worker_jobs.h"
#include "renderer/backend/r_loading_hooks.h"
#include "renderer/scene/r_device_lock.h"

namespace {
using Mat3 = float[3][3];
// One matrix per type, applied to cone responses (long, medium, short). Matrix i replaces response
// i with a mix of the other two and passes those through unchanged.
const Mat3 kSimulation[3] = {
    {{0, 2.02344f, -2.52581f}, {0, 1, 0}, {0, 0, 1}},
    {{1, 0, 0}, {0.494207f, 0, 1.24827f}, {0, 0, 1}},
    {{1, 0, 0}, {0, 1, 0}, {-0.395913f, 0.801109f, 0}},
};
// Moves the simulation error to the responses that still work. For type 1 the error is (e, 0, 0)
// and the shift is (0, e / 2, e / 2), so the first response keeps its value.
const Mat3 kErrorShift[3] = {
    {{0, 0, 0}, {0.5f, 1, 0}, {0.5f, 0, 1}},
    {{1, 0.5f, 0}, {0, 0, 0}, {0, 0.5f, 1}},
    {{1, 0, 0.5f}, {0, 1, 0.5f}, {0, 0, 0}},
};

void Mul(const Mat3& m, const float* v, float* out) {
  for (int i = 0; i < 3; ++i) out[i] = m[i][0] * v[0] + m[i][1] * v[1] + m[i][2] * v[2];
}

uint8_t ToByte(float v) {
  // Rounds to nearest and clamps before the cast, because converting an out-of-range float to
  // uint8_t is undefined. 0.5 becomes floor(128.0) = 128.
  const float f = std::floor(v * 255.0f + 0.5f);
  return static_cast<uint8_t>(f < 0 ? 0 : f > 255 ? 255 : f);
}

bool NoCreate(int32_t, const char*, int32_t) { return false; }
uint8_t* NoMap(int32_t, uint32_t*, uint32_t*) { return nullptr; }
void NoUnmap(int32_t) {}
void NoRelease(int32_t) {}
// Stands in when there is no device: create reports failure, so R_BuildDaltonizeTable returns
// early, and the callers never have to test the function pointers for null.
const ColorTableTextures kNoDevice{NoCreate, NoMap, NoUnmap, NoRelease};
ColorTableTextures s_textures = kNoDevice;

bool s_daltonizeTexture;
// -1 means no table has been written, so the next build is not skipped.
int32_t s_daltonizeKey = -1;
ColorGradingSlot s_slots[R_GRADING_SLOTS];

struct Lattice {
  float colours[R_GRADING_TEXELS][3];
  Lattice() {
    // Index 291 is 1 * 256 + 2 * 16 + 3, giving red 3/15, green 2/15 and blue 1/15. Dividing by
    // size - 1 makes the last texel of each axis exactly 1.
    for (int32_t i = 0; i < R_GRADING_TEXELS; ++i) {
      colours[i][0] = static_cast<float>(i % R_GRADING_SIZE) / (R_GRADING_SIZE - 1);
      colours[i][1] = static_cast<float>(i / R_GRADING_SIZE % R_GRADING_SIZE) / (R_GRADING_SIZE - 1);
      colours[i][2] = static_cast<float>(i / (R_GRADING_SIZE * R_GRADING_SIZE)) / (R_GRADING_SIZE - 1);
    }
  }
};
const Lattice s_lattice;

float Clamp01(float v) { return v < 0 ? 0 : v > 1 ? 1 : v; }
}  // namespace

void R_DaltonizeColor(const float* c, int32_t type, float strength, float* out) {
  float lms[3] = {17.8824f * c[0] + 43.5161f * c[1] + 4.11935f * c[2],
                  3.45565f * c[0] + 27.1554f * c[1] + 3.86714f * c[2],
                  0.0299566f * c[0] + 0.184309f * c[1] + 1.46709f * c[2]};
  // Any other type skips the correction, and the colour only makes the round trip to cone space
  // and back.
  if (type >= 1 && type <= 3) {
    float sim[3], err[3], shift[3];
    Mul(kSimulation[type - 1], lms, sim);
    for (int i = 0; i < 3; ++i) err[i] = lms[i] - sim[i];
    Mul(kErrorShift[type - 1], err, shift);
    for (int i = 0; i < 3; ++i) lms[i] += strength * shift[i];
  }
  out[0] = 0.08094445f * lms[0] - 0.13050441f * lms[1] + 0.116721064f * lms[2];
  out[1] = -0.010248533f * lms[0] + 0.05401933f * lms[1] - 0.11361471f * lms[2];
  out[2] = -0.00036529693f * lms[0] - 0.0041216146f * lms[1] + 0.6935114f * lms[2];
  out[3] = 1.0f;
}

// For type 1, variant 0 and strength 0.15 this is 1 + 38 * 16 + 0 = 609. Strength is cut to steps
// of 1/255, so a smaller change can leave the key the same and cause no rebuild.
int32_t R_DaltonizeKey(int32_t type, int32_t variant, float strength) {
  return type + static_cast<int32_t>(std::floor(strength * 255.0f)) * 16 + variant;
}

void R_FillDaltonizeTexels(uint8_t* texels, uint32_t rowPitch, uint32_t slicePitch, int32_t type, float strength) {
  for (int32_t z = 0; z < R_DALTONIZE_SIZE; ++z)
    for (int32_t y = 0; y < R_DALTONIZE_SIZE; ++y)
      for (int32_t x = 0; x < R_DALTONIZE_SIZE; ++x) {
        const float in[3] = {x / 32.0f, y / 32.0f, z / 32.0f};
        float out[4];
        R_DaltonizeColor(in, type, strength, out);
        // The pitches come from the mapping and may be larger than the packed 128 and 4096 bytes,
        // so they must not be replaced by the volume's size.
        uint8_t* t = texels + z * slicePitch + y * rowPitch + x * 4;
        for (int i = 0; i < 4; ++i) t[i] = ToByte(out[i]);
      }
}

void R_InitDaltonize() {
  s_daltonizeTexture = s_textures.create(R_IMAGE_SLOT_DALTONIZE, "<daltonize>", R_DALTONIZE_SIZE);
  // A key left from an earlier texture would make the build below return without filling the new
  // one.
  s_daltonizeKey = -1;
  R_BuildDaltonizeTable(1, 0, 0.15f);
}

void R_BuildDaltonizeTable(int32_t type, int32_t variant, float strength) {
  if (!s_daltonizeTexture) return;
  const int32_t key = R_DaltonizeKey(type, variant, strength);
  if (key == s_daltonizeKey) return;
  R_LockDevice();
  uint32_t rowPitch = 0, slicePitch = 0;
  uint8_t* texels = s_textures.map(R_IMAGE_SLOT_DALTONIZE, &rowPitch, &slicePitch);
  if (texels) {
    R_FillDaltonizeTexels(texels, rowPitch, slicePitch, type, strength);
    s_textures.unmap(R_IMAGE_SLOT_DALTONIZE);
    // Stored only after a successful map, so a failed attempt is tried again on the next call with
    // the same settings.
    s_daltonizeKey = key;
  }
  R_ReleaseDeviceLock();
}

void R_ShutdownDaltonize() {
  if (s_daltonizeTexture) s_textures.release(R_IMAGE_SLOT_DALTONIZE);
  s_daltonizeTexture = false;
  s_daltonizeKey = -1;
}

void R_ForgetDaltonizeImage() {
  s_daltonizeTexture = false;
  s_daltonizeKey = -1;
}

int32_t R_GetDaltonizeKey() { return s_daltonizeKey; }

void R_GradeColors(uint32_t* out, const float (*colours)[3], int32_t count, const ColorGradingParams& p) {
  for (int32_t n = 0; n < count; ++n) {
    const float* c = colours[n];
    const float y = 0.299f * c[0] + 0.587f * c[1] + 0.114f * c[2];
    float zone[3][3];
    for (int z = 0; z < 3; ++z) {
      const GradingZone& g = p.zones[z];
      for (int i = 0; i < 3; ++i) {
        const float v = c[i] * (1.0f - g.desaturation) + y * g.desaturation;
        // pow of a negative base with a fractional exponent is NaN, and 0 with a negative exponent
        // is infinite, so values at or below 0 give 0.
        const float e = v <= 0.0f ? 0.0f : std::pow(v, g.exponent[i]);
        zone[z][i] = e * g.gain[i] + g.offset[i];
      }
    }
    const float q = Clamp01(p.shadowScale * (y - p.shadowStart));
    const float r = Clamp01(p.midScale * (std::fabs(y - p.midCentre) - p.midHalfWidth));
    const float h = Clamp01(p.highlightScale * (y - p.highlightStart));
    // Smoothstep weights: shadows fall from 1 to 0 as q rises (0.5 at q = 0.5), midtones fall with
    // distance from their centre, and highlights rise with h. The 1.0001 keeps the midtone weight
    // above 0, so the sum is never 0 in the division below.
    float w[3] = {2 * q * q * q - 3 * q * q + 1.0f, 2 * r * r * r - 3 * r * r + 1.0001f, 3 * h * h - 2 * h * h * h};
    const float sum = w[0] + w[1] + w[2];
    for (float& x : w) x /= sum;
    uint32_t packed = 0;
    for (int i = 0; i < 3; ++i) {
      const float v = Clamp01(w[0] * zone[0][i] + w[1] * zone[1][i] + w[2] * zone[2][i]);
      // The value is clamped to 0..1 first, so each channel stays within its own byte and the top
      // byte stays 0.
      packed |= static_cast<uint32_t>(static_cast<int32_t>(v * 255.0f + 0.5f)) << (8 * i);
    }
    out[n] = packed;
  }
}

const float (*R_GetGradingLattice())[3] { return s_lattice.colours; }

ColorGradingSlot* R_GetColorGradingSlot(int32_t slot) {
  return slot >= 0 && slot < R_GRADING_SLOTS ? &s_slots[slot] : nullptr;
}

void R_BuildColorGradingTable(int32_t slot) {
  ColorGradingSlot* s = R_GetColorGradingSlot(slot);
  if (!s || !s->hasTexture) return;
  const int32_t image = R_IMAGE_SLOT_GRADING_FIRST + slot;
  R_LockDevice();
  uint32_t rowPitch = 0, slicePitch = 0;
  uint8_t* texels = s_textures.map(image, &rowPitch, &slicePitch);
  if (texels) {
    // 16 texels of 4 bytes make a 64-byte row and 16 rows a 1,024-byte slice. Only with that tight
    // layout can the colours go straight into the texture; otherwise they are built in scratch and
    // copied row by row.
    if (rowPitch == 64 && slicePitch == 1024) {
      R_GradeColors(reinterpret_cast<uint32_t*>(texels), s_lattice.colours, R_GRADING_TEXELS, s->params);
    } else {
      static thread_local uint32_t scratch[R_GRADING_TEXELS];
      R_GradeColors(scratch, s_lattice.colours, R_GRADING_TEXELS, s->params);
      for (int32_t z = 0; z < R_GRADING_SIZE; ++z)
        for (int32_t y = 0; y < R_GRADING_SIZE; ++y)
          std::memcpy(texels + z * slicePitch + y * rowPitch, scratch + (z * R_GRADING_SIZE + y) * R_GRADING_SIZE,
                      R_GRADING_SIZE * 4);
    }
    s_textures.unmap(image);
  }
  R_ReleaseDeviceLock();
}

// Releases the textures and marks the keys, but leaves each slot's params as they were.
void R_ResetColorGradingSlots() {
  for (int32_t i = 0; i < R_GRADING_SLOTS; ++i) {
    s_slots[i].key = 255;
    if (s_slots[i].hasTexture) s_textures.release(R_IMAGE_SLOT_GRADING_FIRST + i);
    s_slots[i].hasTexture = false;
  }
}

void R_SetColorTableTexturesForTest(const ColorTableTextures* textures) { s_textures = textures ? *textures : kNoDevice; }

// The command's first byte is the slot number; a slot out of range or without a texture is
// ignored.
void R_MacroClutJob(const void* cmd) { R_BuildColorGradingTable(*static_cast<const uint8_t*>(cmd)); }
