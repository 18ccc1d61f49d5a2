/*
 * An eventfd counter: each Acordar adds one and makes the descriptor readable, and Consumir reads
 * the sum back to zero.
 */
#include "platform/Despertador.h"

#include <sys/eventfd.h>
#include <unistd.h>

#include <cstdint>
#include <stdexcept>

Despertador::Despertador() : descritor_(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK)) {
    if (descritor_ < 0) throw std::runtime_error("eventfd");
}

Despertador::~Despertador() {
    ::close(descritor_);
}

void Despertador::Acordar() {
    const std::uint64_t um = 1;
    [[maybe_unused]] const auto escritos = ::write(descritor_, &um, sizeof um);
}

void Despertador::Consumir() {
    std::uint64_t contagem;
    // The descriptor is non-blocking, so with nothing pending the read fails at once instead of
    // waiting.
    [[maybe_unused]] const auto lidos = ::read(descritor_, &contagem, sizeof contagem);
}
