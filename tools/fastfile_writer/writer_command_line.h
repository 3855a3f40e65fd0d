#pragma once
// The command line of qz_fastfile_writer:
//   keys <private.der> <public.der>
//       makes a fresh RSA-2048 key pair (private half readable by its owner only)
//   zone <zone name> <output folder> (--key <private.der> | --unsigned) [--stored]
//        [--rawfile <asset name> <file>]... [--stringtable <asset name> <csv file>]...
//        [--clipmap <map path>]... (an empty collision map of that name)
//        [--stillanim <name> <frames> <looping 0|1>]... (an animation holding one pose, 30 frames a second)
//        [--structureddata <asset name> <description>]... (a structured-data definition, see
//        zone_structured_data.h)
//        [--databuffer <rawfile name> <description> <values>]... (a raw file of a buffer laid out
//        by a described definition)
//        [--localize <key> <text>]... (a localised text)
//        [--movinganim <name> <frames> <x> <y> <z>]... (an animation whose root moves by x y z)
//        [--equipsounds <asset name> <name:loudness,...>]... (an equipment sound table of named types)
//        [--weapon <name>]... (a weapon of the weapon builder's defaults)
//        [--vehicle <description file>]... (a vehicle definition, see zone_vehicle_builder.h)
//        [--vehiclemodel <name>]... (a model with the vehicle tags)
//        [--menu <name> <open script> <item,item,...|->]... (a menu whose open handler runs the
//        script, with plain text items of those names)
//       writes "<output folder>/<zone name>.ff" with the assets in the order given
#include <cstdio>

// Exit code: 0 done, 1 failed (reason on err), 2 usage.
int FFW_RunCommandLine(int argc, const char* const* argv, FILE* err);
