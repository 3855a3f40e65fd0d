/*
 * Compares the wanted buffer, offset and stride of three vertex streams with the cached ones and
 * calls the device only on a difference. The two entry points pack their arguments into arrays for
 * one helper, which also unbinds streams an earlier draw left set. Two small functions beside them
 * remap a vertex kind.
 */
#include "renderer/backend/r_vertex_streams.h"

namespace {
// Sets streams 0..used-1 and clears the rest; the range from the lowest to the highest stream
// that changed goes to the device in one call.
void SetStreams(DeviceStateCache* s, int32_t used, DeviceObject* const* buffers, const uint32_t* offsets,
                const uint32_t* strides) {
  int32_t first = 3, last = 3;
  for (int32_t i = 0; i < 3; ++i) {
    DeviceObject* b = i < used ? buffers[i] : nullptr;
    const uint32_t o = i < used ? offsets[i] : 0, st = i < used ? strides[i] : 0;
    if (s->streamBuffers[i] == b && s->streamOffsets[i] == o && s->streamStrides[i] == st) continue;
    s->streamBuffers[i] = b;
    s->streamOffsets[i] = o;
    s->streamStrides[i] = st;
    if (i < first) first = i;
    last = i;
  }
  if (first == 3) return;
  // With changes in streams 0 and 2, first is 0 and the count is 3, so the unchanged stream 1 is
  // resent from the cache.
  s->context->functions->setVertexBuffers(s->context, static_cast<uint32_t>(first),
                                          static_cast<uint32_t>(last - first + 1), s->streamBuffers + first,
                                          s->streamStrides + first, s->streamOffsets + first);
}
}  // namespace

void R_SetVertexStream0(DeviceStateCache* s, DeviceObject* buffer, uint32_t offset, uint32_t stride) {
  SetStreams(s, 1, &buffer, &offset, &stride);
}

void R_SetVertexStreams01(DeviceStateCache* s, DeviceObject* buffer0, uint32_t offset0, uint32_t stride0,
                          DeviceObject* buffer1, uint32_t offset1, uint32_t stride1) {
  DeviceObject* const buffers[2] = {buffer0, buffer1};
  const uint32_t offsets[2] = {offset0, offset1}, strides[2] = {stride0, stride1};
  SetStreams(s, 2, buffers, offsets, strides);
}

// Kind 1 becomes 3 here and 4 below; other kinds pass through.
int32_t R_StaticModelVertexKindForLighting(int32_t kind) { return kind == 1 ? 3 : kind; }
int32_t R_StaticModelVertexKindForLightmap(int32_t kind) { return kind == 1 ? 4 : kind; }
