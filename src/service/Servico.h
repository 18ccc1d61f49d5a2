#pragma once
// The service front end: the same scheduler and workers as the window, with no window. What the window would
// show in its activity log goes to standard output, one line per line, with the kind of run in front (the
// journal keeps it); what it would report in a message box goes to standard error. Signals stand in for the
// buttons, and a change of the settings file re-arms the intervals as closing the settings dialog does.
#include <QFileSystemWatcher>
#include <QObject>
#include <QTimer>
#include <cstdio>
#include <memory>
#include <string>

#include "platform/Sinais.h"
#include "scheduler/Agendador.h"

class Servico : public QObject, public IFrente {
public:
    // Lines go to `saida`, errors to `erros`; each starts with the local date and time when its stream is not
    // the journal (which stamps lines itself).
    Servico(std::FILE* saida, std::FILE* erros, QObject* pai = nullptr);
    ~Servico() override;

    // Arms the schedule (errors go to standard error, once) and starts watching the settings file.
    void Iniciar();
    // Takes the signals as commands: ending, an export now, an import now. They are read on a thread of their
    // own, so that an ending is seen even while the main thread waits for the pending-files alert.
    void ReceberSinais(SinaisDoServico& sinais);
    // Any thread.
    void Atender(PedidoDeSinal pedido);

    Agendador& Agendamento() { return agendador_; }

    // IFrente
    void AdicionarLog(const std::string& texto) override;
    void AtualizarTituloProgresso(const std::string&) override {}
    void DefinirStatus(const std::string& texto) override { status_ = texto; }
    void DefinirTituloProgresso(const std::string&) override {}
    void DefinirProgressoVisivel(bool) override {}
    void DefinirProgressoMaximo(int32_t maximo) override { progressoMaximo_ = maximo; }
    void DefinirProgressoPosicao(int32_t) override {}
    int32_t ProgressoMaximo() const override { return progressoMaximo_; }
    void PrepararTelaParaExecucao() override { status_.clear(); }
    void LiberarBotoes() override {}
    void AtualizarInformacoes() override;
    void MostrarIntervalos(const std::string&, const std::string&) override {}
    void ExecucaoConcluida() override;
    void RelatarErro(const std::string& mensagem) override;

private:
    void Escrever(std::FILE* destino, bool comHora, const std::string& prefixo, const std::string& texto);
    void VigiarConfiguracoes();
    void ConfiguracoesAlteradas();
    std::string IntervalosConfigurados() const;

    std::FILE* saida_;
    std::FILE* erros_;
    const bool horaNaSaida_;
    const bool horaNosErros_;
    Agendador agendador_;
    std::string status_;
    int32_t progressoMaximo_ = 100;
    QFileSystemWatcher vigia_;
    QTimer acomodacao_;  // an editor saves in several steps: look once they are done
    std::string intervalos_;
};
