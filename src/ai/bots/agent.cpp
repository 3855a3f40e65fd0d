// The agent records.
#include "ai/bots/agent.h"

Agent g_agents[AGENT_COUNT];
