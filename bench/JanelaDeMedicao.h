/*
 * Stands in for the main window during a benchmark. Sincronizar calls estado.VerificarParada and
 * then runs the function on the calling thread. Timers, titles and the progress bar do nothing.
 * Only the last log text, the last status text and the progress maximum are kept, so a benchmark
 * can read them after a run.
 */
#pragma once
// The main window as a benchmark needs it: every call runs inline, nothing is kept but the last texts.
#include <cstdint>
#include <functional>
#include <string>

#include "util/JanelaPrincipal.h"
#include "util/TThread.h"

class JanelaDeMedicao : public IJanelaPrincipal {
public:
    void Sincronizar(const std::function<void()>& funcao, EstadoExecucao& estado) override {
        estado.VerificarParada();
        funcao();
    }
    void PausarTimers() override {}
    void RetomarTimers() override {}
    void AdicionarLog(const std::string& texto) override { ultimoLog = texto; }
    void AtualizarTituloProgresso(const std::string&) override {}
    void DefinirStatus(const std::string& texto) override { ultimoStatus = texto; }
    void DefinirTituloProgresso(const std::string&) override {}
    void DefinirProgressoVisivel(bool) override {}
    void DefinirProgressoMaximo(int32_t maximo) override { maximo_ = maximo; }
    void DefinirProgressoPosicao(int32_t) override {}
    int32_t ProgressoMaximo() const override { return maximo_; }

    std::string ultimoLog, ultimoStatus;

private:
    // ProgressoMaximo reports this value until DefinirProgressoMaximo sets another one.
    int32_t maximo_ = 100;
};
