#pragma once
// What the program asks of the operating system about itself and the clock.
#include <cstdint>
#include <ctime>
#include <string>

// Full native path of the running executable; empty when it cannot be found.
std::string CaminhoDoExecutavel();

// Broken-down local time of a moment.
std::tm HoraLocal(std::time_t instante);

// The moment as seconds counted on the local clock (the moment plus the local offset from UTC then).
std::int64_t SegundosLocais(std::time_t instante);
