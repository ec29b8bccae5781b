#pragma once
// How far a long piece of work has come, told to whoever started it: done of total steps, after
// each step. An empty function is told nothing.

#include <cstdint>
#include <functional>

using ProgressSteps = std::function<void(std::int64_t done, std::int64_t total)>;
