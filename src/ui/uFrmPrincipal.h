#pragma once
// The main window, the window front end of the scheduler: the settings in force, the progress and log of the run
// in course, the countdown to the next runs, the tray icon, and the program's start and end. It shows what the
// scheduler says and forwards its buttons to it. Everything here runs on the main thread.
#include <QMainWindow>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "scheduler/Agendador.h"

class QLabel;
class QMenu;
class QSystemTrayIcon;

namespace Ui {
class TFrmPrincipal;
}

// The token as the window shows it: a secret, so only its last four characters are shown, the rest as bullets
// (at most 16, so that the end stays within the row). The text shown when no token is stored shows as it is.
std::string TokenMascarado(const std::string& token);

class TFrmPrincipal : public QMainWindow, public IFrente {
    Q_OBJECT

public:
    // Runs FormCreate as the last act of its creation; an error there is reported before the window shows.
    explicit TFrmPrincipal(QWidget* parent = nullptr);
    ~TFrmPrincipal() override;

    // The scheduler behind the window: its timers, its runs, and what the workers see as the window.
    Agendador& Agendamento() { return *agendador_; }

    // What the engine shows here (IFrente).
    void AdicionarLog(const std::string& texto) override;
    void AtualizarTituloProgresso(const std::string& nomeArquivo) override;
    void DefinirStatus(const std::string& texto) override;
    void DefinirTituloProgresso(const std::string& texto) override;
    void DefinirProgressoVisivel(bool visivel) override;
    void DefinirProgressoMaximo(int32_t maximo) override;
    void DefinirProgressoPosicao(int32_t posicao) override;
    int32_t ProgressoMaximo() const override;
    void PrepararTelaParaExecucao() override;
    void LiberarBotoes() override;
    void AtualizarInformacoes() override;
    void MostrarIntervalos(const std::string& importacao, const std::string& exportacao) override;
    void ExecucaoConcluida() override {}
    void RelatarErro(const std::string& mensagem) override;

    void ColorirRotuloPasta(QLabel* rotulo);
    void AbrirConfiguracoes();

    // Event handlers, each behind the default error report (see Tratar).
    void btnEnviar2Click();
    void btnBuscarClick();
    void btnCancelarEnvioClick();
    void mnPopUpFecharClick();

    // Runs an event handler; an error that escapes it goes to the default error report (a modal box) and the
    // program goes on.
    void Tratar(const std::function<void()>& manipulador);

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

    void MostrarJanela();
    void MinimizarParaBandeja();

    std::unique_ptr<Ui::TFrmPrincipal> ui;
    QMenu* PopupMenu;
    QSystemTrayIcon* tryIcon;
    // Declared after `ui`, so it goes first: nothing it does outlives the elements it shows on.
    std::unique_ptr<Agendador> agendador_;
};
