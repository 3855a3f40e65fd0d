// Image mip reduction. The renderer's three mip-reduction levels are 0 on this system, since
// nothing sets them: only the fixed reduction of the reduced categories remains.
#include "renderer/backend/r_db_services.h"

void R_SetImagePicmip(void* image, uint8_t* mipReduction) {
  const uint8_t* bytes = static_cast<const uint8_t*>(image);
  uint8_t category = bytes[25];
  bool reduced = category == 2 || category == 3 || category == 5 || category == 8 || (category >= 10 && category <= 14);
  mipReduction[0] = 0;
  mipReduction[1] = (!(bytes[27] & 2) && reduced) ? 2 : 0;
}
