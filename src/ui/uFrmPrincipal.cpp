/*
 * Builds the main window, passes the scheduler's display calls on to the widgets, and sends every
 * button, menu, tray and label click through Tratar, which hands it to the Agendador's own handler
 * wrapper. The Agendador is created before any signal is connected and before FormCreate arms it,
 * so every handler finds it in place. Closing the window either ends the program, by stopping the
 * scheduler and emitting TerminoSolicitado, or, in silent mode, sends the window to the tray
 * instead. Minimising and restoring swap the window for the tray icon, but only after the state
 * change has settled.
 */
#include "ui/uFrmPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QDesktopServices>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QUrl>
#include <algorithm>

#include "platform/Arquivos.h"
#include "scheduler/AoSair.h"
#include "settings/uConfiguracoes.h"
#include "settings/uFrmConfiguracoes.h"
#include "ui/Aparencia.h"
#include "ui/RelatorioErro.h"
#include "ui/TextoQt.h"
#include "ui_uFrmPrincipal.h"
#include "util/Textos.h"

namespace {
// Only a to z are raised, so bytes above 127 of the Windows-1252 text pass unchanged: "sáp"
// becomes "SáP".
std::string MaiusculasAscii(std::string texto) {
    for (char& c : texto)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

}  // namespace

std::string TokenMascarado(const std::string& token) {
    // Compared before masking, since masking would otherwise turn the placeholder text into
    // bullets.
    if (token == txt::TokenNaoConfigurado) return token;
    constexpr std::size_t visiveis = 4;
    // A fixed cap keeps the visible end inside the row however long the token is.
    constexpr std::size_t maximoMarcadores = 16;
    // A token of four characters or fewer is hidden whole: with 3 characters ocultos is 3, giving
    // three markers, and substr(3) is empty.
    const std::size_t ocultos = token.size() > visiveis ? token.size() - visiveis : token.size();
    std::string resultado;
    // A 10-character token gives 6 markers and then its last 4 characters; a 30-character token
    // gives 16 markers, not 26, then its last 4.
    for (std::size_t i = 0; i < std::min(ocultos, maximoMarcadores); ++i) resultado += txt::MarcadorOculto;
    return resultado + token.substr(ocultos);
}

TFrmPrincipal::TFrmPrincipal(QWidget* parent) : QMainWindow(parent), ui(std::make_unique<Ui::TFrmPrincipal>()) {
    PrepararFonte();
    ui->setupUi(this);
    QFont fonte(QStringLiteral("Tahoma"));
    fonte.setPixelSize(11);
    setFont(fonte);
    QPalette fundo = ui->centralwidget->palette();
    fundo.setColor(QPalette::Window, Qt::white);
    ui->centralwidget->setPalette(fundo);
    // Pins the window to its layout's size, so the user cannot resize it and it follows its
    // content.
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(ParaQString(txt::TituloJanela));
    setWindowIcon(IconePrograma());
    ui->Image1->setPixmap(Logotipo());
    ui->lblProcessamento->setText(ParaQString(txt::BemVindo));
    // Their clicks arrive in eventFilter: the logo opens the product site, and each folder label
    // opens its folder.
    for (QLabel* clicavel : {ui->Image1, ui->labArquivosBaixados, ui->labArquivosParaEnvio, ui->labArquivosEnviados})
        clicavel->installEventFilter(this);

    // Made before the connections and the FormCreate call below, because Tratar forwards to it.
    agendador_ = std::make_unique<Agendador>(*this);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui->Configuraes1);
    PopupMenu->addAction(ui->mnPopUpFechar);
    // The tray icon starts hidden; only MinimizarParaBandeja shows it.
    tryIcon = new QSystemTrayIcon(windowIcon(), this);
    tryIcon->setObjectName(QStringLiteral("tryIcon"));
    tryIcon->setToolTip(ParaQString(txt::DicaIcone));
    tryIcon->setContextMenu(PopupMenu);
    connect(tryIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        // Only a plain click restores the window; the other activations are left to the context
        // menu.
        if (motivo == QSystemTrayIcon::Trigger) Tratar([this] { tryIconClick(); });
    });

    // Every event handler runs behind the default error report.
    auto ligar = [this](auto* origem, auto sinal, void (TFrmPrincipal::*manipulador)()) {
        // The wrapper takes no arguments, so Qt drops the checked flag that clicked and triggered
        // carry.
        connect(origem, sinal, this, [this, manipulador] { Tratar([this, manipulador] { (this->*manipulador)(); }); });
    };
    ligar(ui->btnEnviar2, &QPushButton::clicked, &TFrmPrincipal::btnEnviar2Click);
    ligar(ui->btnBuscar, &QPushButton::clicked, &TFrmPrincipal::btnBuscarClick);
    ligar(ui->btnCancelarEnvio, &QPushButton::clicked, &TFrmPrincipal::btnCancelarEnvioClick);
    ligar(ui->Configuraes2, &QAction::triggered, &TFrmPrincipal::AbrirConfiguracoes);
    // The window's menu and the tray menu open the same dialog.
    ligar(ui->Configuraes1, &QAction::triggered, &TFrmPrincipal::AbrirConfiguracoes);
    ligar(ui->mnPopUpFechar, &QAction::triggered, &TFrmPrincipal::mnPopUpFecharClick);

    // Last, so the scheduler is armed only on a fully built window.
    Tratar([this] { FormCreate(); });
}

TFrmPrincipal::~TFrmPrincipal() = default;

// ---- Start and end

void TFrmPrincipal::FormCreate() {
    agendador_->Armar();
    // In silent mode "Fechar" is hidden, and closing the window only sends it to the tray.
    ui->mnPopUpFechar->setVisible(!TConfiguracoes::GetModoSilencioso());
}

void TFrmPrincipal::closeEvent(QCloseEvent* evento) {
    // Starts false, so if FormCloseQuery throws, the error is reported and the window stays open.
    bool permitir = false;
    Tratar([&] { permitir = FormCloseQuery(); });
    if (!permitir) {
        evento->ignore();
        return;
    }
    evento->accept();
    // FormClose emits TerminoSolicitado, and main then leaves the event loop.
    Tratar([this] { FormClose(); });
}

bool TFrmPrincipal::FormCloseQuery() {
    if (!TConfiguracoes::GetModoSilencioso()) return true;
    // Minimised first, so that a later tray click (tryIconClick) finds the minimised flag to
    // clear. Without a notification area, the window just stays minimised.
    setWindowState(windowState() | Qt::WindowMinimized);
    MinimizarParaBandeja();
    return false;
}

void TFrmPrincipal::FormClose() {
    // The scheduler is stopped before the window hides and the end is requested.
    agendador_->Encerrar();
    hide();
    emit TerminoSolicitado();
}

void TFrmPrincipal::mnPopUpFecharClick() {
    // Skips FormCloseQuery; this is possible because FormCreate hides the item in silent mode, the
    // only mode in which the query refuses.
    FormClose();
}

void TFrmPrincipal::Tratar(const std::function<void()>& manipulador) {
    agendador_->Tratar(manipulador);
}

void TFrmPrincipal::RelatarErro(const std::string& mensagem) {
    // A hidden window, for example one in the tray, is not used as the box's parent, so the box
    // stands on its own.
    ExibirErro(isVisible() ? this : nullptr, mensagem);
}

// ---- Window, tray and log

void TFrmPrincipal::AtualizarInformacoes() {
    // The settings are read afresh on each call, so a value saved from the dialog shows at once.
    ui->labToken->setText(ParaQString(TokenMascarado(TConfiguracoes::GetToken())));
    ui->labEmpresa->setText(ParaQString(TConfiguracoes::GetNomeEmpresa()));
    ui->labLayout->setText(ParaQString(MaiusculasAscii(TConfiguracoes::GetTipoErp())));
    ui->labWebservice->setText(ParaQString(TConfiguracoes::GetWebService()));
    ui->labArquivosBaixados->setText(ParaQString(TConfiguracoes::GetPastaImportacao()));
    ui->labArquivosParaEnvio->setText(ParaQString(TConfiguracoes::GetPastaExportacao()));
    ui->labArquivosEnviados->setText(ParaQString(TConfiguracoes::GetPastaExportados()));
    for (QLabel* rotulo : {ui->labArquivosBaixados, ui->labArquivosParaEnvio, ui->labArquivosEnviados})
        ColorirRotuloPasta(rotulo);
}

void TFrmPrincipal::ColorirRotuloPasta(QLabel* rotulo) {
    // An empty path counts as missing and shows in red, like a folder that does not exist.
    const bool existe = !rotulo->text().isEmpty() && EhPastaExistente(rotulo->text().toStdString());
    QPalette paleta = rotulo->palette();
    paleta.setColor(QPalette::WindowText,
                    existe ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
    rotulo->setPalette(paleta);
}

void TFrmPrincipal::AdicionarLog(const std::string& texto) {
    QString linhas = ParaQString(texto);
    // "\r\n" is replaced before a lone "\r", so a Windows line end becomes one line break and not
    // two.
    linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    linhas.replace(QLatin1Char('\r'), QLatin1Char('\n'));
    ui->memoLog->appendPlainText(linhas);
    // Scrolled to the end after each addition, so the newest line is always in view.
    ui->memoLog->verticalScrollBar()->setValue(ui->memoLog->verticalScrollBar()->maximum());
}

void TFrmPrincipal::AtualizarTituloProgresso(const std::string& nomeArquivo) {
    ui->gbEnvio->setTitle(ParaQString(txt::ProgressoDoEnvio + nomeArquivo));
    // Each new file starts the bar from 0.
    ui->pgProgressoGeral->setValue(0);
}

void TFrmPrincipal::DefinirStatus(const std::string& texto) {
    ui->lblProcessamento->setText(ParaQString(texto));
}

void TFrmPrincipal::DefinirTituloProgresso(const std::string& texto) {
    ui->gbEnvio->setTitle(ParaQString(texto));
}

void TFrmPrincipal::DefinirProgressoVisivel(bool visivel) {
    ui->pgProgressoGeral->setVisible(visivel);
}

void TFrmPrincipal::DefinirProgressoMaximo(int32_t maximo) {
    // A negative maximum becomes 0: -5 gives the range 0..0, which QProgressBar draws as a busy
    // indicator.
    ui->pgProgressoGeral->setRange(0, std::max<int32_t>(maximo, 0));
}

void TFrmPrincipal::DefinirProgressoPosicao(int32_t posicao) {
    // The bar ignores a value outside its range; a position beyond the ends shows as the end.
    ui->pgProgressoGeral->setValue(
        std::clamp(posicao, ui->pgProgressoGeral->minimum(), ui->pgProgressoGeral->maximum()));
}

int32_t TFrmPrincipal::ProgressoMaximo() const {
    // Reads back the range after DefinirProgressoMaximo's clamp, so a maximum set as -5 reads as
    // 0.
    return ui->pgProgressoGeral->maximum();
}

void TFrmPrincipal::MostrarIntervalos(const std::string& importacao, const std::string& exportacao) {
    ui->labIntervaloImportacao->setText(ParaQString(importacao));
    ui->labIntervaloExportacao->setText(ParaQString(exportacao));
}

void TFrmPrincipal::MostrarJanela() {
    // Visible and in front; a window that went to the tray minimised comes back minimised.
    show();
    raise();
}

void TFrmPrincipal::MinimizarParaBandeja() {
    // Without a notification area the window stays an ordinary minimised window: the user can always get it
    // back.
    if (!QSystemTrayIcon::isSystemTrayAvailable()) return;
    // The tray icon is shown before the window hides, so there is always a way back.
    tryIcon->show();
    hide();
}

void TFrmPrincipal::changeEvent(QEvent* evento) {
    // The base class runs first; only a move into or out of the minimised state acts here.
    QMainWindow::changeEvent(evento);
    if (evento->type() != QEvent::WindowStateChange) return;
    const bool estavaMinimizada = static_cast<QWindowStateChangeEvent*>(evento)->oldState() & Qt::WindowMinimized;
    // Hiding or showing from inside the state change confuses some window managers: do it right after.
    if (isMinimized() && !estavaMinimizada)
        QMetaObject::invokeMethod(
            this, [this] { Tratar([this] { appEventsMinimize(); }); }, Qt::QueuedConnection);
    else if (!isMinimized() && estavaMinimizada)
        QMetaObject::invokeMethod(
            this, [this] { Tratar([this] { appEventsRestore(); }); }, Qt::QueuedConnection);
}

void TFrmPrincipal::appEventsMinimize() {
    // Checked again, because this queued call runs later and the window may have been restored in
    // the meantime.
    if (isMinimized()) MinimizarParaBandeja();
}

void TFrmPrincipal::appEventsRestore() {
    MostrarJanela();
    activateWindow();
    // Once the window is back, the tray icon is hidden again.
    tryIcon->hide();
}

void TFrmPrincipal::tryIconClick() {
    MostrarJanela();
    // show() keeps the minimised state, so that flag is cleared here; a window that is not
    // minimised only needs activating.
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    else
        activateWindow();
}

bool TFrmPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
    // Only a left-button release counts; the event always goes on to the base filter.
    if (evento->type() == QEvent::MouseButtonRelease && static_cast<QMouseEvent*>(evento)->button() == Qt::LeftButton) {
        if (objeto == ui->Image1)
            Tratar([this] { Image1Click(); });
        else if (auto* rotulo = qobject_cast<QLabel*>(objeto))
            Tratar([this, rotulo] { labArquivosParaEnvioClick(rotulo); });
    }
    return QMainWindow::eventFilter(objeto, evento);
}

void TFrmPrincipal::Image1Click() {
    QDesktopServices::openUrl(QUrl(ParaQString(txt::SiteProduto)));
}

void TFrmPrincipal::labArquivosParaEnvioClick(QLabel* rotulo) {
    // The label's text is the folder path itself.
    QDesktopServices::openUrl(QUrl::fromLocalFile(rotulo->text()));
}

// ---- Run state and buttons

void TFrmPrincipal::PrepararTelaParaExecucao() {
    // The log holds only the current run: it is cleared at each start.
    ui->memoLog->clear();
    MostrarJanela();
    ui->btnEnviar2->setEnabled(false);
    ui->btnCancelarEnvio->setEnabled(true);
    ui->btnBuscar->setEnabled(false);
}

void TFrmPrincipal::LiberarBotoes() {
    ui->btnEnviar2->setEnabled(true);
    ui->btnCancelarEnvio->setEnabled(false);
    ui->btnBuscar->setEnabled(true);
}

void TFrmPrincipal::btnEnviar2Click() {
    agendador_->IniciarEnvio();
}

void TFrmPrincipal::btnBuscarClick() {
    agendador_->IniciarBusca();
}

void TFrmPrincipal::btnCancelarEnvioClick() {
    agendador_->CancelarAcao();
}

void TFrmPrincipal::AbrirConfiguracoes() {
    // The tray menu stays within reach while the dialog is open; one dialog at a time.
    if (agendador_->ConfiguracoesAbertas()) return;
    try {
        {
            // The pause comes before the guard, so ConfiguracoesFechadas is not called if the
            // pause itself fails.
            agendador_->PausarParaConfiguracoes();
            // The guard runs ConfiguracoesFechadas when this block ends, including when the dialog
            // throws.
            AoSair fechado([this] { agendador_->ConfiguracoesFechadas(); });
            TFrmConfiguracoes dialogo(this);
            dialogo.exec();
        }
        // Timers are re-armed only after the closing is reported, and only if the dialog ended
        // without an error.
        agendador_->ArmarTimers();
    } catch (...) {
        // The labels are refreshed even on failure, since some settings may already be saved; the
        // error then goes back to Tratar's report.
        AtualizarInformacoes();
        throw;
    }
    AtualizarInformacoes();
}
