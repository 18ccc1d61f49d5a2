#pragma once
// A recording stand-in for the main window: runs every synchronous call inline, on the worker's thread,
// and keeps what the window would show.
#include <functional>
#include <mutex>
#include <string>
#include <vector>

#include "util/JanelaPrincipal.h"

class JanelaFalsa : public IJanelaPrincipal {
public:
    void Sincronizar(const std::function<void()>& funcao, EstadoExecucao& estado) override;

    void PausarTimers() override;
    void RetomarTimers() override;
    void AdicionarLog(const std::string& texto) override;
    void AtualizarTituloProgresso(const std::string& nomeArquivo) override;
    void DefinirStatus(const std::string& texto) override;
    void DefinirTituloProgresso(const std::string& texto) override;
    void DefinirProgressoVisivel(bool visivel) override;
    void DefinirProgressoMaximo(int32_t maximo) override;
    void DefinirProgressoPosicao(int32_t posicao) override;
    int32_t ProgressoMaximo() const override;

    // Called inside every synchronous call, before the operation (a test may raise the stop flag here).
    std::function<void()> AntesDeCadaChamada;

    // Snapshot accessors (thread-safe).
    std::vector<std::string> Log() const;            // lines since the last PausarTimers
    std::vector<std::string> Status() const;         // every status text, in order
    std::string UltimoStatus() const;
    std::string TituloProgresso() const;
    int Pausas() const;
    int Retomadas() const;
    bool ProgressoVisivel() const;
    int32_t ProgressoPosicao() const;

private:
    mutable std::mutex mutex_;
    std::vector<std::string> log_, status_;
    std::string titulo_;
    int pausas_ = 0, retomadas_ = 0;
    bool visivel_ = false;
    int32_t maximo_ = 100, posicao_ = 0;
};
