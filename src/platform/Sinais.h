#pragma once
// The signals a service answers, delivered as readable bytes on a descriptor (a pipe written by the handler),
// so that they are handled by the event loop like any other event and never inside the handler.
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

    // Readable when a signal has arrived.
    int Descritor() const;
    // The requests that arrived since the last call, in order; empty when none.
    std::vector<PedidoDeSinal> Ler();
};
