// Release of device objects.
#include "renderer/scene/r_device_objects.h"

// The object must not be null, since its function table is read at once.
void R_ReleaseDeviceObject(DeviceObject* object) { object->functions->release(object); }

void R_ReleaseDeviceObjectSlot(DeviceObject** slot) {
  if (!*slot) return;
  R_ReleaseDeviceObject(*slot);
  *slot = nullptr;
}
