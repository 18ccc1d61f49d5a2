#pragma once
// A worker that makes one run on its own thread and frees itself when the run ends; nothing waits for it.
// Whoever started it keeps only the run's shared state, to stop it or to see whether it still runs.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "util/JanelaPrincipal.h"

// The shared state of one run: its stop flag and whether it has ended.
class EstadoExecucao {
public:
    // Raises the stop flag: from now on the run takes no further step; a transfer in progress is aborted.
    void Parar();
    bool Parado() const { return parado_.load(); }
    bool Terminado() const;
    // Waits until the run has ended (tests and benchmarks; the program itself never waits).
    bool AguardarTermino(std::chrono::milliseconds limite) const;
    // Throws EAbortado when the stop flag is raised.
    void VerificarParada() const;

    void MarcarTerminado();

private:
    std::atomic<bool> parado_{false};
    mutable std::mutex mutex_;
    mutable std::condition_variable terminou_;
    bool terminado_ = false;
};

class TThread {
public:
    explicit TThread(IJanelaPrincipal& janela);
    virtual ~TThread() = default;
    TThread(const TThread&) = delete;
    TThread& operator=(const TThread&) = delete;

    // Starts the run of `thread` at once on a new thread, which destroys the object when Execute returns.
    // An exception that leaves Execute is absorbed there. Runs that were stopped and may still be unwinding
    // (`anteriores`) are waited for before Execute: they may still hold a temporary file that this run is about
    // to write.
    static std::shared_ptr<EstadoExecucao> Iniciar(std::unique_ptr<TThread> thread,
                                                   std::vector<std::shared_ptr<EstadoExecucao>> anteriores = {});

protected:
    virtual void Execute() = 0;
    // Waits until every earlier run has ended, saying so on the status line, as the first step of this run
    // (so the window is in the run-active state and "Cancelar Ação" ends the wait). False when this run was
    // stopped meanwhile: it then takes no step at all.
    bool AguardarAnteriores(const std::vector<std::shared_ptr<EstadoExecucao>>& anteriores);
    // Runs `funcao` on the main thread and waits (throws EAbortado once the run is stopped).
    void Synchronize(const std::function<void()>& funcao);
    // The run's last line when it ends on an error that no other line reports: "Falha: " + the error, in the log
    // and on the status line.
    void RelatarFalha(const std::string& erro);

    IJanelaPrincipal& Janela;
    const std::shared_ptr<EstadoExecucao> Estado;
};

// One synchronous call as the main thread sees it: the window posts Executar() to its event loop and the
// worker waits in Aguardar(). A call that the worker has given up (stop flag) never runs; one that has begun
// runs to its end before Aguardar returns, so the worker's fields it reads stay alive.
class ChamadaSincrona {
public:
    explicit ChamadaSincrona(std::function<void()> funcao) : funcao_(std::move(funcao)) {}
    void Executar();  // main thread
    // Worker thread: waits until the call has run (rethrowing what it threw) or the stop flag ends the wait
    // before it began (throws EAbortado).
    void Aguardar(const EstadoExecucao& estado);

private:
    enum class Fase { Pendente, Executando, Concluida, Abandonada };
    std::function<void()> funcao_;
    std::mutex mutex_;
    std::condition_variable mudou_;
    Fase fase_ = Fase::Pendente;
    std::exception_ptr erro_;
};
