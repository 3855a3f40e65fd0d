#pragma once
// Device objects (buffers, views, states, shaders, layouts). Each is released through its
// interface's function table; none is ever created on the server.
#include "platform/render_device.h"

void R_ReleaseDeviceObject(DeviceObject* object);
// Releases the object in the slot when there is one and clears the slot.
void R_ReleaseDeviceObjectSlot(DeviceObject** slot);
