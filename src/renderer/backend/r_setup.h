#pragma once
// Renderer set-up steps that start-up and error recovery run (the server has no device).
#include <cstdint>

