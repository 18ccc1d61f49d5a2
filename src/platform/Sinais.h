#pragma once
// The signals a service answers, delivered as bytes on a pipe written by the handler, so that they are handled
// by ordinary code on a thread that waits for them, never inside the handler.
#include <vector>

enum class PedidoDeSinal {
    Encerrar,  // SIGTERM, SIGINT
    Exportar,  // SIGUSR1
    Importar,  // SIGUSR2
};

// Installs the handlers for its lifetime (one object per process). A started command gets the default
// dispositions back when it executes, as every caught signal does.
class SinaisDoServico {
public:
    SinaisDoServico();
    ~SinaisDoServico();
    SinaisDoServico(const SinaisDoServico&) = delete;
    SinaisDoServico& operator=(const SinaisDoServico&) = delete;

    // Blocks until at least one signal has arrived; the requests since the last call, in order.
    std::vector<PedidoDeSinal> Aguardar();
};
