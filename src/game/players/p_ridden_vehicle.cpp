// The vehicle a player or agent rides: the record of the vehicle entity its state names.
#include "game/players/p_client_life.h"
#include "game/world/g_entity.h"
#include "game/world/g_entity_services.h"
#include "vehicles/veh_instance.h"

VehicleInstance* G_GetRiddenVehicle(const gentity* ent) {
  const PlayerState* ps = G_EntityClientOrAgent(ent);
  if (!ps || ps->vehicleEnt < 0 || ps->vehicleEnt >= WorldEntityNumber) return nullptr;
  VehicleInstance* veh = g_entities[ps->vehicleEnt].vehicleInstance;
  // A record whose entity is another one belongs to a vehicle that has gone since.
  if (!veh || veh->entity != &g_entities[ps->vehicleEnt]) return nullptr;
  return veh;
}
