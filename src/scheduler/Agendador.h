#pragma once
// The run scheduler, shared by the window and the service: the two schedule timers and the countdown, one run
// at a time, each kind keeping or restarting its time after the other kind's run, the pending-files alert and
// the start of each run, cancel. It is also what the workers see as the window: it carries out their
// synchronous calls on its event loop and hands what they show to its front end. Everything here runs on the
// main thread.
#include <QObject>
#include <QSocketNotifier>
#include <chrono>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "platform/Despertador.h"
#include "util/JanelaPrincipal.h"

class Temporizador;
class TThread;

// What a front end shows of the engine (the window: labels, log, buttons; the service: lines for the journal).
// Called on the main thread only.
class IFrente {
public:
    virtual ~IFrente() = default;

    virtual void AdicionarLog(const std::string& texto) = 0;
    virtual void AtualizarTituloProgresso(const std::string& nomeArquivo) = 0;
    virtual void DefinirStatus(const std::string& texto) = 0;
    virtual void DefinirTituloProgresso(const std::string& texto) = 0;
    virtual void DefinirProgressoVisivel(bool visivel) = 0;
    virtual void DefinirProgressoMaximo(int32_t maximo) = 0;
    virtual void DefinirProgressoPosicao(int32_t posicao) = 0;
    virtual int32_t ProgressoMaximo() const = 0;

    // A run begins: the log is cleared, the window shows, the buttons take the run-active state.
    virtual void PrepararTelaParaExecucao() = 0;
    // The buttons return to idle.
    virtual void LiberarBotoes() = 0;
    // Shows the settings in force; a getter's failure ("Token inválido") reaches the caller.
    virtual void AtualizarInformacoes() = 0;
    // The countdown, once a second.
    virtual void MostrarIntervalos(const std::string& importacao, const std::string& exportacao) = 0;
    // The run has reached its last step; its final status is set.
    virtual void ExecucaoConcluida() = 0;
    // The default error report of a failure that escaped an event handler.
    virtual void RelatarErro(const std::string& mensagem) = 0;
};

class Agendador : public QObject, public IJanelaPrincipal {
public:
    explicit Agendador(IFrente& frente, QObject* pai = nullptr);
    ~Agendador() override;

    // Worker side.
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

    // The engine's part of the start-up: both schedule timers armed, the settings shown, the buttons idle. An
    // error ends it at that step and reaches the caller.
    void Armar();
    // Both schedule timers from the settings; an interval that cannot be read stops its own kind of run only
    // (the first error reaches the caller).
    void ArmarTimers();
    void ReiniciarTimer(Temporizador& timer, bool importacao);
    void RetomarTimer(Temporizador& timer, int32_t segundosRestantes, bool manterTempo);
    void IniciarEnvio();
    void IniciarBusca();
    // True from a start request until the run's last step or its cancel. A manual start is then dropped; a
    // schedule timer of the other kind falling due has its run started when this one ends.
    bool ExecucaoAtiva() const;
    // Kind of the run in course, or of the last one.
    bool ExecucaoEhBusca() const { return execucaoEhBusca_; }
    void EnviarAlertaArquivosPendentes();

    // Event handlers.
    void TimerImportacaoTimer();
    void TimerExportacaoTimer();
    void timerProximaAcaoTimer();
    void CancelarAcao();

    // While the settings are being edited both schedule timers stand still; whoever edits them re-arms them
    // (ArmarTimers) when done.
    void PausarParaConfiguracoes();
    void ConfiguracoesFechadas();
    bool ConfiguracoesAbertas() const { return configuracoesAbertas_; }

    // The program ends: the run in course is stopped and no run starts any more.
    void Encerrar();
    // From any thread, even while the main thread is held by the pending-files alert: aborts the alert's
    // request and has Encerrar run on the main thread, then `depois`.
    void SolicitarEncerramento(std::function<void()> depois);
    // At exit: gives runs that were stopped up to `limite` to finish cleaning up after themselves. They take no
    // further step of their run, so this never waits for a run's work.
    void AguardarExecucoesParadas(std::chrono::milliseconds limite);

    // From any thread: runs `funcao` on the main thread, in the order posted.
    void Postar(std::function<void()> funcao);

    // Runs an event handler; an error that escapes it goes to the front end's error report and the program
    // goes on.
    void Tratar(const std::function<void()>& manipulador);

    Temporizador* TimerImportacao;
    Temporizador* TimerExportacao;
    Temporizador* timerProximaAcao;
    int32_t SegundosImportacao = 0;
    int32_t SegundosExportacao = 0;
    bool ManterTempoImportacao = false;
    bool ManterTempoExportacao = false;
    // The run in course: its stop flag and whether it still runs. Empty once the run has ended or was cancelled.
    std::shared_ptr<EstadoExecucao> ThreadAtual;

    // Creates the worker of a run (the import worker when `importacao`); tests put workers of their own here.
    std::function<std::unique_ptr<TThread>(bool importacao)> CriarThread;

private:
    void IniciarAgendada(bool importacao);
    void IniciarAdiada();
    void ExecucaoEncerrada();
    void IniciarAdiadaEmSeguida();
    // Stopped runs that have not ended yet: a new run waits for them before its first step.
    std::vector<std::shared_ptr<EstadoExecucao>> ExecucoesParadasEmCurso();
    int32_t LerMinutos(bool importacao);
    std::string TextoIntervalo(bool importacao);
    void PararThreadAtual();
    void ProcessarEventosPendentes();
    bool ChamadaInterrompida() const;
    void ExecutarPostadas();

    IFrente& frente_;
    bool encerrando_ = false;       // the program is ending: no run starts any more
    bool execucaoEhBusca_ = false;  // kind of the run in course
    bool buscaAdiada_ = false;      // scheduled runs waiting for the run in course
    bool envioAdiado_ = false;
    bool iniciando_ = false;             // inside a start request, before its worker exists (the alert runs there)
    bool configuracoesAbertas_ = false;  // the settings are being edited
    bool intervaloInvalido_[2] = {false, false};  // [0] import, [1] export: setting not a whole number
    bool processandoEventos_ = false;
    EstadoExecucao* chamadaAtual_ = nullptr;  // run whose synchronous call is being carried out
    std::vector<std::shared_ptr<EstadoExecucao>> execucoesParadas_;
    // Raised when the program is asked to end; the alert's request watches it.
    const std::shared_ptr<EstadoExecucao> encerramento_;
    // Functions posted from other threads (synchronous calls, signals), taken up by the event loop.
    std::mutex postadasMutex_;
    std::deque<std::function<void()>> postadas_;
    Despertador despertador_;
    QSocketNotifier* notificador_;
};
