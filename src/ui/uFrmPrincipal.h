#pragma once
// The main window: the settings in force, the progress and log of the run in course, the countdown to the next
// runs, the tray icon; and the run scheduler, the pending-files alert and the program's start and end.
// Everything here runs on the main thread; workers reach it only through Sincronizar.
#include <QMainWindow>
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "util/JanelaPrincipal.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;
class TThread;
class Temporizador;

namespace Ui {
class TFrmPrincipal;
}

// The token as the window shows it: a secret, so only its last four characters are shown, the rest as bullets
// (at most 16, so that the end stays within the row). The text shown when no token is stored shows as it is.
std::string TokenMascarado(const std::string& token);

class TFrmPrincipal : public QMainWindow, public IJanelaPrincipal {
    Q_OBJECT

public:
    // Runs FormCreate as the last act of its creation; an error there is reported before the window shows.
    explicit TFrmPrincipal(QWidget* parent = nullptr);
    ~TFrmPrincipal() override;

    // Worker side (IJanelaPrincipal).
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

    // Scheduler.
    void ReiniciarTimer(Temporizador& timer, bool importacao);
    void RetomarTimer(Temporizador& timer, int32_t segundosRestantes, bool manterTempo);
    void IniciarEnvio();
    void IniciarBusca();
    // True from a start request until the run's last step or its cancel. A click on a start button is then
    // dropped; a schedule timer of the other kind falling due has its run started when this one ends.
    bool ExecucaoAtiva() const;

    void EnviarAlertaArquivosPendentes();
    void AtualizarInformacoes();
    void ColorirRotuloPasta(QLabel* rotulo);
    void AbrirConfiguracoes();

    // Event handlers, each behind the default error report (see Tratar).
    void TimerImportacaoTimer();
    void TimerExportacaoTimer();
    void timerProximaAcaoTimer();
    void btnEnviar2Click();
    void btnBuscarClick();
    void btnCancelarEnvioClick();
    void mnPopUpFecharClick();

    // Runs an event handler; an error that escapes it goes to the default error report (a modal box) and the
    // program goes on.
    void Tratar(const std::function<void()>& manipulador);

    // At exit: gives runs that were stopped up to `limite` to finish cleaning up after themselves. They take no
    // further step of their run, so this never waits for a run's work.
    void AguardarExecucoesParadas(std::chrono::milliseconds limite);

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

signals:
    // The window asks to end the program (FormClose, "Fechar"); the main routine ends its event loop.
    void TerminoSolicitado();

protected:
    void changeEvent(QEvent* evento) override;
    void closeEvent(QCloseEvent* evento) override;
    bool eventFilter(QObject* objeto, QEvent* evento) override;

private:
    void FormCreate();
    bool FormCloseQuery();
    void FormClose();
    void appEventsMinimize();
    void appEventsRestore();
    void tryIconClick();
    void Image1Click();
    void labArquivosParaEnvioClick(QLabel* rotulo);

    void IniciarAgendada(bool importacao);
    void IniciarAdiada();
    void ArmarTimers();
    int32_t LerMinutos(bool importacao);
    std::string TextoIntervalo(bool importacao);
    void PrepararTelaParaExecucao();
    void LiberarBotoes();
    void MostrarJanela();
    void MinimizarParaBandeja();
    void PararThreadAtual();
    void ProcessarEventosPendentes();
    bool ChamadaInterrompida() const;
    void RelatarErro(const std::string& mensagem);

    std::unique_ptr<Ui::TFrmPrincipal> ui;
    QMenu* PopupMenu;
    QSystemTrayIcon* tryIcon;

    bool encerrando_ = false;       // the program is ending: no run starts any more
    bool execucaoEhBusca_ = false;  // kind of the run in course
    bool buscaAdiada_ = false;      // scheduled runs waiting for the run in course
    bool envioAdiado_ = false;
    bool iniciando_ = false;      // inside a start request, before its worker exists (the alert runs there)
    bool dialogoAberto_ = false;  // the settings dialog is open
    bool intervaloInvalido_[2] = {false, false};  // [0] import, [1] export: setting not a whole number
    bool processandoEventos_ = false;
    EstadoExecucao* chamadaAtual_ = nullptr;  // run whose synchronous call is being carried out
    std::vector<std::shared_ptr<EstadoExecucao>> execucoesParadas_;
};
