// The match rules over an all-zero recipe: these tests spawn levels without recipe zones.
#include "common/empty_match_rules_env.h"
