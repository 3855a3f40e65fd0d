#pragma once
// The render-device interface: a device, its contexts, the factory and swap chains, and the
// objects they make, each a record whose first field is its table of operations. This program
// creates no device: every renderer path tests the device first. A recording double for tests
// supplies the tables; the null tables below are what a context of this system would run.
#include <cstdint>

// Result codes: negative is a failure.
constexpr int32_t RENDER_OK = 0;
constexpr int32_t RENDER_FALSE = 1;  // a query whose data is not ready yet
constexpr int32_t RENDER_E_OUTOFMEMORY = static_cast<int32_t>(0x8007000Eu);
constexpr int32_t RENDER_E_FAIL = static_cast<int32_t>(0x80004005u);

struct DeviceObject;
struct DeviceObjectFunctions {
  void (*release)(DeviceObject* object);
  void (*addRef)(DeviceObject* object);
  uint32_t (*byteWidth)(const DeviceObject* object);  // buffers: their size in bytes
  uint32_t (*viewFormat)(const DeviceObject* object);  // views: the format of their description
};
// Buffers, views, states, shaders, layouts, queries and command lists.
struct DeviceObject {
  const DeviceObjectFunctions* functions;
};

struct RenderBufferDesc {
  uint32_t byteWidth;
  uint32_t usage;           // 2: dynamic
  uint32_t bindFlags;       // 4: constant buffer
  uint32_t cpuAccessFlags;  // 0x10000: write
  uint32_t miscFlags;
  uint32_t structureByteStride;
};

struct RenderRasterizerDesc {
  int32_t fillMode;  // 2 wireframe, 3 solid
  int32_t cullMode;  // 1 none, 2 front, 3 back
  int32_t frontCounterClockwise;
  int32_t depthBias;
  float depthBiasClamp;
  float slopeScaledDepthBias;
  int32_t depthClipEnable;
  int32_t scissorEnable;
  int32_t multisampleEnable;
  int32_t antialiasedLineEnable;
};

struct RenderSwapChainDesc {
  uint32_t width;
  uint32_t height;
  uint32_t refreshNumerator;
  uint32_t refreshDenominator;
  uint32_t format;  // 28: 8-bit RGBA
  uint32_t scanlineOrdering;
  uint32_t scaling;
  uint32_t sampleCount;
  uint32_t sampleQuality;
  uint32_t bufferUsage;  // 0x20: render-target output
  uint32_t bufferCount;
  void* outputWindow;
  int32_t windowed;
  uint32_t swapEffect;
  uint32_t flags;  // 2: mode switches allowed
};

struct RenderTextureDesc {
  uint32_t width;
  uint32_t height;
  uint32_t mipLevels;
  uint32_t format;
  uint32_t bindFlags;  // 0x8 shader resource, 0x20 render target, 0x40 depth stencil
};

// A view's format and mip level; a null description takes the resource's own.
struct RenderViewDesc {
  uint32_t format;
  uint32_t mipSlice;
};

struct RenderViewport {
  float x, y, width, height;
  float minDepth, maxDepth;
};
// Left, top, right, bottom.
struct RenderRect {
  int32_t left, top, right, bottom;
};

struct RenderContext;
struct RenderContextFunctions {
  // Map with discard (4) or no-overwrite (5): the address, or null.
  void* (*map)(RenderContext* context, DeviceObject* resource, uint32_t mapType);
  void (*unmap)(RenderContext* context, DeviceObject* resource);
  void (*flush)(RenderContext* context);
  void (*end)(RenderContext* context, DeviceObject* query);
  // RENDER_OK with the data, RENDER_FALSE while not ready.
  int32_t (*getData)(RenderContext* context, DeviceObject* query, void* data, uint32_t size, uint32_t flags);
  void (*release)(RenderContext* context);
  void (*copyResource)(RenderContext* context, DeviceObject* destination, DeviceObject* source);
  void (*generateMips)(RenderContext* context, DeviceObject* view);
  // Stage 0 vertex, 1 hull, 2 domain, 3 pixel; null unbinds.
  void (*setShader)(RenderContext* context, int32_t stage, DeviceObject* shader);
  void (*setInputLayout)(RenderContext* context, DeviceObject* layout);
  void (*setPrimitiveTopology)(RenderContext* context, int32_t topology);
  void (*setRasterizerState)(RenderContext* context, DeviceObject* state);
  void (*setDepthStencilState)(RenderContext* context, DeviceObject* state, uint32_t stencilRef);
  void (*setBlendState)(RenderContext* context, DeviceObject* state, const float* blendFactor, uint32_t sampleMask);
  void (*setViewport)(RenderContext* context, const RenderViewport* viewport);
  void (*setScissorRect)(RenderContext* context, const RenderRect* rect);
  // Views 0..count-1 and one depth-stencil view (null for none).
  void (*setRenderTargets)(RenderContext* context, uint32_t count, DeviceObject* const* views, DeviceObject* depthStencil);
  // The bound first render-target and depth-stencil views, each with a reference the caller releases.
  void (*getRenderTargets)(RenderContext* context, DeviceObject** view, DeviceObject** depthStencil);
  // Stage as for setShader.
  void (*setSamplers)(RenderContext* context, int32_t stage, uint32_t first, uint32_t count, DeviceObject* const* samplers);
  void (*setShaderResources)(RenderContext* context, int32_t stage, uint32_t first, uint32_t count,
                             DeviceObject* const* views);
  void (*setConstantBuffers)(RenderContext* context, int32_t stage, uint32_t first, uint32_t count,
                             DeviceObject* const* buffers);
  // Format 57: 16-bit indices.
  void (*setIndexBuffer)(RenderContext* context, DeviceObject* buffer, uint32_t format, uint32_t offset);
  void (*setVertexBuffers)(RenderContext* context, uint32_t first, uint32_t count, DeviceObject* const* buffers,
                           const uint32_t* strides, const uint32_t* offsets);
  void (*drawIndexed)(RenderContext* context, uint32_t indexCount, uint32_t startIndex, int32_t baseVertex);
  void (*drawIndexedInstanced)(RenderContext* context, uint32_t indexCount, uint32_t instanceCount, uint32_t startIndex,
                               int32_t baseVertex, uint32_t startInstance);
  void (*clearRenderTargetView)(RenderContext* context, DeviceObject* view, const float* colour);
  // Flags: 1 depth, 2 stencil.
  void (*clearDepthStencilView)(RenderContext* context, DeviceObject* view, uint32_t flags, float depth, uint8_t stencil);
  // A deferred context's recorded commands as a command list; state is not restored.
  int32_t (*finishCommandList)(RenderContext* context, int32_t restoreState, DeviceObject** out);
  // A multisampled resource into a plain one, subresource 0, in the format.
  void (*resolveSubresource)(RenderContext* context, DeviceObject* destination, DeviceObject* source, uint32_t format);
};
struct RenderContext {
  const RenderContextFunctions* functions;
};

struct RenderDevice;
struct RenderDeviceFunctions {
  int32_t (*createBuffer)(RenderDevice* device, const RenderBufferDesc* desc, const void* initialData, DeviceObject** out);
  int32_t (*createRasterizerState)(RenderDevice* device, const RenderRasterizerDesc* desc, DeviceObject** out);
  int32_t (*createEventQuery)(RenderDevice* device, DeviceObject** out);
  int32_t (*createDeferredContext)(RenderDevice* device, RenderContext** out);
  // The multi-GPU resource hints: a handle for the resource, then the hint on it.
  int32_t (*getObjectHandleForResource)(RenderDevice* device, DeviceObject* resource, void** handle);
  int32_t (*setResourceHint)(RenderDevice* device, void* handle, uint32_t category, uint32_t hint, uint32_t* value);
  int32_t (*beginResourceRendering)(RenderDevice* device, void* handle, uint32_t flags);
  int32_t (*endResourceRendering)(RenderDevice* device, void* handle, uint32_t flags);
  int32_t (*createTexture2D)(RenderDevice* device, const RenderTextureDesc* desc, DeviceObject** out);
  int32_t (*createRenderTargetView)(RenderDevice* device, DeviceObject* resource, const RenderViewDesc* desc,
                                    DeviceObject** out);
  int32_t (*createDepthStencilView)(RenderDevice* device, DeviceObject* resource, const RenderViewDesc* desc,
                                    DeviceObject** out);
  int32_t (*createShaderResourceView)(RenderDevice* device, DeviceObject* resource, const RenderViewDesc* desc,
                                      DeviceObject** out);
};
struct RenderDevice {
  const RenderDeviceFunctions* functions;
};

struct RenderSwapChain;
struct RenderSwapChainFunctions {
  int32_t (*getFullscreenState)(RenderSwapChain* chain, int32_t* fullscreen);
  int32_t (*setFullscreenState)(RenderSwapChain* chain, int32_t fullscreen);
  int32_t (*getBuffer)(RenderSwapChain* chain, uint32_t index, DeviceObject** out);
  void (*release)(RenderSwapChain* chain);
};
struct RenderSwapChain {
  const RenderSwapChainFunctions* functions;
};

struct RenderFactory;
struct RenderFactoryFunctions {
  int32_t (*createSwapChain)(RenderFactory* factory, RenderDevice* device, const RenderSwapChainDesc* desc,
                             RenderSwapChain** out);
  int32_t (*makeWindowAssociation)(RenderFactory* factory, void* window, uint32_t flags);
};
struct RenderFactory {
  const RenderFactoryFunctions* functions;
};

// The context tables of a system without a device: map gives no address, unmap does nothing.
const RenderContextFunctions* Plat_NullRenderContextFunctions();
