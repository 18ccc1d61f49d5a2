#include "platform/Sinais.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>
#include <stdexcept>

namespace {
int tubo[2] = {-1, -1};
constexpr int sinais[] = {SIGTERM, SIGINT, SIGUSR1, SIGUSR2};

void AoSinal(int sinal) {
    const int erroAnterior = errno;
    const char byte = static_cast<char>(sinal);
    // A full pipe already holds a wake-up; the signal's byte may then be lost, never the event loop's wake-up.
    [[maybe_unused]] const auto escritos = ::write(tubo[1], &byte, 1);
    errno = erroAnterior;
}
}  // namespace

SinaisDoServico::SinaisDoServico() {
    // The handler never blocks on a full pipe; the reader waits on its end.
    if (::pipe2(tubo, O_CLOEXEC) != 0 || ::fcntl(tubo[1], F_SETFL, O_NONBLOCK) != 0) throw std::runtime_error("pipe2");
    struct sigaction acao {};
    acao.sa_handler = AoSinal;
    sigemptyset(&acao.sa_mask);
    acao.sa_flags = SA_RESTART;
    for (int sinal : sinais) ::sigaction(sinal, &acao, nullptr);
}

SinaisDoServico::~SinaisDoServico() {
    struct sigaction padrao {};
    padrao.sa_handler = SIG_DFL;
    sigemptyset(&padrao.sa_mask);
    for (int sinal : sinais) ::sigaction(sinal, &padrao, nullptr);
    ::close(tubo[0]);
    ::close(tubo[1]);
    tubo[0] = tubo[1] = -1;
}

std::vector<PedidoDeSinal> SinaisDoServico::Aguardar() {
    std::vector<PedidoDeSinal> pedidos;
    char bytes[64];
    const ssize_t lidos = ::read(tubo[0], bytes, sizeof bytes);
    for (ssize_t i = 0; i < lidos; ++i) {
        switch (bytes[i]) {
            case SIGUSR1:
                pedidos.push_back(PedidoDeSinal::Exportar);
                break;
            case SIGUSR2:
                pedidos.push_back(PedidoDeSinal::Importar);
                break;
            default:
                pedidos.push_back(PedidoDeSinal::Encerrar);
                break;
        }
    }
    return pedidos;
}
