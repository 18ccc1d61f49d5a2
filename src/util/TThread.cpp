/*
 * Holds a run's stop flag and end state, starts each worker on a detached thread, and runs worker
 * code on the main thread. Iniciar's thread waits for earlier stopped runs, calls Execute,
 * destroys the worker and only then marks the state ended. Synchronize checks the stop flag before
 * handing the function to the window. ChamadaSincrona keeps a phase under its mutex, so a call
 * abandoned while pending never runs and a started call finishes before its worker moves on.
 */
#include "util/TThread.h"

#include <algorithm>
#include <thread>

#include "util/Excecoes.h"
#include "util/Textos.h"

void EstadoExecucao::Parar() {
    parado_.store(true);
}

bool EstadoExecucao::Terminado() const {
    std::lock_guard lock(mutex_);
    return terminado_;
}

bool EstadoExecucao::AguardarTermino(std::chrono::milliseconds limite) const {
    std::unique_lock lock(mutex_);
    return terminou_.wait_for(lock, limite, [this] { return terminado_; });
}

void EstadoExecucao::VerificarParada() const {
    if (Parado()) throw EAbortado();
}

void EstadoExecucao::MarcarTerminado() {
    {
        std::lock_guard lock(mutex_);
        terminado_ = true;
    }
    terminou_.notify_all();
}

TThread::TThread(IJanelaPrincipal& janela) : Janela(janela), Estado(std::make_shared<EstadoExecucao>()) {}

std::shared_ptr<EstadoExecucao> TThread::Iniciar(std::unique_ptr<TThread> thread,
                                                 std::vector<std::shared_ptr<EstadoExecucao>> anteriores) {
    auto estado = thread->Estado;
    std::thread([t = std::move(thread), anteriores = std::move(anteriores)]() mutable {
        try {
            if (t->AguardarAnteriores(anteriores)) t->Execute();
        } catch (...) {
            // Absorbed: a failure that leaves a run is shown nowhere.
        }
        // The state is copied out first because the worker owns it; marking the end after
        // destruction means a run waiting on this one starts only once everything this one held is
        // released.
        auto estado = t->Estado;
        t.reset();
        estado->MarcarTerminado();
    }).detach();
    return estado;
}

bool TThread::AguardarAnteriores(const std::vector<std::shared_ptr<EstadoExecucao>>& anteriores) {
    const bool pendente =
        std::any_of(anteriores.begin(), anteriores.end(), [](const auto& anterior) { return !anterior->Terminado(); });
    if (!pendente) return true;
    try {
        Synchronize([this] {
            Janela.PausarTimers();
            Janela.DefinirStatus(txt::AguardandoTerminoAcaoCancelada);
        });
    } catch (const EAbortado&) {
        return false;
    }
    // Polled in 50 ms slices so that stopping this run ends the wait within about 50 ms.
    for (const auto& anterior : anteriores)
        while (!anterior->AguardarTermino(std::chrono::milliseconds(50)))
            if (Estado->Parado()) return false;
    return !Estado->Parado();
}

void TThread::Synchronize(const std::function<void()>& funcao) {
    Estado->VerificarParada();
    Janela.Sincronizar(funcao, *Estado);
}

void TThread::RelatarFalha(const std::string& erro) {
    const std::string texto = txt::PrefixoFalha + erro;
    Synchronize([this, &texto] {
        Janela.AdicionarLog(texto);
        Janela.DefinirStatus(texto);
    });
}

void ChamadaSincrona::Executar() {
    {
        std::lock_guard lock(mutex_);
        // Only a pending call runs: an abandoned or repeated Executar does nothing.
        if (fase_ != Fase::Pendente) return;
        fase_ = Fase::Executando;
    }
    std::exception_ptr erro;
    try {
        funcao_();
    } catch (...) {
        // Captured here and rethrown on the worker's thread by Aguardar.
        erro = std::current_exception();
    }
    {
        std::lock_guard lock(mutex_);
        erro_ = erro;
        fase_ = Fase::Concluida;
    }
    mudou_.notify_all();
}

void ChamadaSincrona::Aguardar(const EstadoExecucao& estado) {
    std::unique_lock lock(mutex_);
    while (fase_ != Fase::Concluida) {
        // Once Executando, the call is never abandoned, because it may read worker fields.
        if (fase_ == Fase::Pendente && estado.Parado()) {
            fase_ = Fase::Abandonada;
            throw EAbortado();
        }
        mudou_.wait_for(lock, std::chrono::milliseconds(50));
    }
    if (erro_) std::rethrow_exception(erro_);
    // A stop raised while the call ran still ends the run.
    if (estado.Parado()) throw EAbortado();
}
