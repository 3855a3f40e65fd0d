// Placeholders for the network messaging parts that are not built yet.
#include "net/net_pump.h"

