/*
 * Asks the system for this executable's path, read through /proc/self/exe, and for a moment as
 * broken-down local time or as seconds on the local clock.
 */
#include "platform/Sistema.h"

#include <unistd.h>

#include <vector>

std::string CaminhoDoExecutavel() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t n = readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (n < 0) return {};
        // readlink gives no sign of a cut-short path, so a result that fills the buffer doubles it
        // and reads again.
        if (static_cast<std::size_t>(n) < buffer.size()) return std::string(buffer.data(), static_cast<std::size_t>(n));
        buffer.resize(buffer.size() * 2);
    }
}

std::tm HoraLocal(std::time_t instante) {
    std::tm hora{};
    localtime_r(&instante, &hora);
    return hora;
}

std::int64_t SegundosLocais(std::time_t instante) {
    return static_cast<std::int64_t>(instante) + HoraLocal(instante).tm_gmtoff;
}
