#pragma once
// What a worker may do to the main window. Every operation here runs on the main thread, inside
// IJanelaPrincipal::Sincronizar; a worker never calls them directly from its own thread.
#include <cstdint>
#include <functional>
#include <string>

class EstadoExecucao;

class IJanelaPrincipal {
public:
    virtual ~IJanelaPrincipal() = default;

    // The synchronous call: runs `funcao` on the main thread and waits for it; an exception thrown there
    // is thrown again here. Once the run's stop flag is raised, nothing more runs and EAbortado is thrown
    // (also when the flag ends the wait).
    virtual void Sincronizar(const std::function<void()>& funcao, EstadoExecucao& estado) = 0;

    // First and last step of every run (stop/resume the schedule, clear the log, lock/unlock the buttons).
    virtual void PausarTimers() = 0;
    virtual void RetomarTimers() = 0;

    virtual void AdicionarLog(const std::string& texto) = 0;
    // Titles the progress group "Progresso do Envio - " + name and sets the bar's position to 0.
    virtual void AtualizarTituloProgresso(const std::string& nomeArquivo) = 0;

    virtual void DefinirStatus(const std::string& texto) = 0;        // lblProcessamento
    virtual void DefinirTituloProgresso(const std::string& texto) = 0;  // caption of gbEnvio
    virtual void DefinirProgressoVisivel(bool visivel) = 0;          // pgProgressoGeral
    virtual void DefinirProgressoMaximo(int32_t maximo) = 0;
    virtual void DefinirProgressoPosicao(int32_t posicao) = 0;
    virtual int32_t ProgressoMaximo() const = 0;
};
