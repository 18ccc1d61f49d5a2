#include "ui/uFrmPrincipal.h"

#include <QApplication>
#include <QCloseEvent>
#include <QCoreApplication>
#include <QDesktopServices>
#include <QLayout>
#include <QMenu>
#include <QMouseEvent>
#include <QScrollBar>
#include <QSystemTrayIcon>
#include <QThread>
#include <QUrl>
#include <algorithm>

#include "download/uThreadBusca.h"
#include "platform/Arquivos.h"
#include "settings/uConfiguracoes.h"
#include "settings/uFrmConfiguracoes.h"
#include "ui/Aparencia.h"
#include "ui/RelatorioErro.h"
#include "ui/Temporizador.h"
#include "ui/TextoQt.h"
#include "ui_uFrmPrincipal.h"
#include "upload/uThreadEnvio.h"
#include "util/TThread.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"
#include "webservice/Requisicoes.h"

namespace {
template <class F>
class AoSair {
public:
    explicit AoSair(F f) : f_(std::move(f)) {}
    ~AoSair() { f_(); }
    AoSair(const AoSair&) = delete;
    AoSair& operator=(const AoSair&) = delete;

private:
    F f_;
};

// Intervals are minutes times 60000 in 32 bits; a value out of that range wraps, as it always has.
int32_t Produto32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) * b);
}

std::string MaiusculasAscii(std::string texto) {
    for (char& c : texto)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
    return texto;
}

// The alert runs on the main thread and freezes the window while it waits, so its request gets about
// 30 seconds at most in all: connect, first byte of the answer, then a short answer that must keep moving.
LimitesHttp LimitesAlerta() {
    LimitesHttp limites = LimitesHttp::Padrao();
    using std::chrono::seconds;
    limites.conexao = std::min<std::chrono::milliseconds>(limites.conexao, seconds(10));
    limites.primeiroByte = std::min<std::chrono::milliseconds>(limites.primeiroByte, seconds(15));
    limites.ociosidade = std::min<std::chrono::milliseconds>(limites.ociosidade, seconds(5));
    limites.janelaVazao = std::min<std::chrono::milliseconds>(limites.janelaVazao, seconds(5));
    return limites;
}
}  // namespace

std::string TokenMascarado(const std::string& token) {
    if (token == txt::TokenNaoConfigurado) return token;
    constexpr std::size_t visiveis = 4;
    // A fixed cap keeps the visible end inside the row however long the token is.
    constexpr std::size_t maximoMarcadores = 16;
    const std::size_t ocultos = token.size() > visiveis ? token.size() - visiveis : token.size();
    std::string resultado;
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
    layout()->setSizeConstraint(QLayout::SetFixedSize);
    setWindowTitle(ParaQString(txt::TituloJanela));
    setWindowIcon(IconePrograma());
    ui->Image1->setPixmap(Logotipo());
    ui->lblProcessamento->setText(ParaQString(txt::BemVindo));
    for (QLabel* clicavel : {ui->Image1, ui->labArquivosBaixados, ui->labArquivosParaEnvio, ui->labArquivosEnviados})
        clicavel->installEventFilter(this);

    // Every event handler runs behind the default error report.
    auto tratado = [this](void (TFrmPrincipal::*manipulador)()) {
        return [this, manipulador] { Tratar([this, manipulador] { (this->*manipulador)(); }); };
    };
    auto criarTimer = [this, tratado](const char* nome, int32_t intervalo, void (TFrmPrincipal::*manipulador)()) {
        auto* timer = new Temporizador(nome, intervalo, this);
        timer->OnTimer = tratado(manipulador);
        return timer;
    };
    TimerImportacao = criarTimer("TimerImportacao", 11000, &TFrmPrincipal::TimerImportacaoTimer);
    TimerExportacao = criarTimer("TimerExportacao", 10000, &TFrmPrincipal::TimerExportacaoTimer);
    timerProximaAcao = criarTimer("timerProximaAcao", 1000, &TFrmPrincipal::timerProximaAcaoTimer);

    PopupMenu = new QMenu(this);
    PopupMenu->setObjectName(QStringLiteral("PopupMenu"));
    PopupMenu->addAction(ui->Configuraes1);
    PopupMenu->addAction(ui->mnPopUpFechar);
    tryIcon = new QSystemTrayIcon(windowIcon(), this);
    tryIcon->setObjectName(QStringLiteral("tryIcon"));
    tryIcon->setToolTip(ParaQString(txt::DicaIcone));
    tryIcon->setContextMenu(PopupMenu);
    connect(tryIcon, &QSystemTrayIcon::activated, this, [this](QSystemTrayIcon::ActivationReason motivo) {
        if (motivo == QSystemTrayIcon::Trigger) Tratar([this] { tryIconClick(); });
    });

    auto ligar = [this, tratado](auto* origem, auto sinal, void (TFrmPrincipal::*manipulador)()) {
        connect(origem, sinal, this, tratado(manipulador));
    };
    ligar(ui->btnEnviar2, &QPushButton::clicked, &TFrmPrincipal::btnEnviar2Click);
    ligar(ui->btnBuscar, &QPushButton::clicked, &TFrmPrincipal::btnBuscarClick);
    ligar(ui->btnCancelarEnvio, &QPushButton::clicked, &TFrmPrincipal::btnCancelarEnvioClick);
    ligar(ui->Configuraes2, &QAction::triggered, &TFrmPrincipal::AbrirConfiguracoes);
    ligar(ui->Configuraes1, &QAction::triggered, &TFrmPrincipal::AbrirConfiguracoes);
    ligar(ui->mnPopUpFechar, &QAction::triggered, &TFrmPrincipal::mnPopUpFecharClick);

    CriarThread = [this](bool importacao) -> std::unique_ptr<TThread> {
        if (importacao) return std::make_unique<ThreadBusca>(*this);
        return std::make_unique<ThreadEnvio>(*this);
    };

    Tratar([this] { FormCreate(); });
}

TFrmPrincipal::~TFrmPrincipal() = default;

// ---- Start and end

void TFrmPrincipal::FormCreate() {
    ArmarTimers();
    AtualizarInformacoes();
    LiberarBotoes();
    ui->mnPopUpFechar->setVisible(!TConfiguracoes::GetModoSilencioso());
}

void TFrmPrincipal::closeEvent(QCloseEvent* evento) {
    bool permitir = false;
    Tratar([&] { permitir = FormCloseQuery(); });
    if (!permitir) {
        evento->ignore();
        return;
    }
    evento->accept();
    Tratar([this] { FormClose(); });
}

bool TFrmPrincipal::FormCloseQuery() {
    if (!TConfiguracoes::GetModoSilencioso()) return true;
    setWindowState(windowState() | Qt::WindowMinimized);
    MinimizarParaBandeja();
    return false;
}

void TFrmPrincipal::FormClose() {
    encerrando_ = true;
    PararThreadAtual();
    hide();
    emit TerminoSolicitado();
}

void TFrmPrincipal::mnPopUpFecharClick() {
    FormClose();
}

void TFrmPrincipal::AguardarExecucoesParadas(std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (const auto& estado : execucoesParadas_) {
        const auto restante =
            std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
        if (restante.count() <= 0 || !estado->AguardarTermino(restante)) return;
    }
}

void TFrmPrincipal::Tratar(const std::function<void()>& manipulador) {
    try {
        manipulador();
    } catch (const std::exception& e) {
        RelatarErro(e.what());
    } catch (...) {
        RelatarErro(txt::ErroDesconhecido);
    }
}

void TFrmPrincipal::RelatarErro(const std::string& mensagem) {
    ExibirErro(isVisible() ? this : nullptr, mensagem);
}

// ---- Window, tray and log

void TFrmPrincipal::AtualizarInformacoes() {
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
    const bool existe = !rotulo->text().isEmpty() && EhPastaExistente(rotulo->text().toStdString());
    QPalette paleta = rotulo->palette();
    paleta.setColor(QPalette::WindowText,
                    existe ? QApplication::palette().color(QPalette::WindowText) : QColor(Qt::red));
    rotulo->setPalette(paleta);
}

void TFrmPrincipal::AdicionarLog(const std::string& texto) {
    if (ChamadaInterrompida()) return;
    try {
        QString linhas = ParaQString(texto);
        linhas.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        linhas.replace(QLatin1Char('\r'), QLatin1Char('\n'));
        ui->memoLog->appendPlainText(linhas);
        ui->memoLog->verticalScrollBar()->setValue(ui->memoLog->verticalScrollBar()->maximum());
        ProcessarEventosPendentes();
    } catch (...) {
        // The log never fails its caller; the line may then be missing.
    }
}

void TFrmPrincipal::AtualizarTituloProgresso(const std::string& nomeArquivo) {
    if (ChamadaInterrompida()) return;
    ui->gbEnvio->setTitle(ParaQString(txt::ProgressoDoEnvio + nomeArquivo));
    ui->pgProgressoGeral->setValue(0);
    ProcessarEventosPendentes();
}

void TFrmPrincipal::DefinirStatus(const std::string& texto) {
    if (!ChamadaInterrompida()) ui->lblProcessamento->setText(ParaQString(texto));
}

void TFrmPrincipal::DefinirTituloProgresso(const std::string& texto) {
    if (!ChamadaInterrompida()) ui->gbEnvio->setTitle(ParaQString(texto));
}

void TFrmPrincipal::DefinirProgressoVisivel(bool visivel) {
    if (!ChamadaInterrompida()) ui->pgProgressoGeral->setVisible(visivel);
}

void TFrmPrincipal::DefinirProgressoMaximo(int32_t maximo) {
    if (!ChamadaInterrompida()) ui->pgProgressoGeral->setRange(0, std::max<int32_t>(maximo, 0));
}

void TFrmPrincipal::DefinirProgressoPosicao(int32_t posicao) {
    // The bar ignores a value outside its range; a position beyond the ends shows as the end.
    if (!ChamadaInterrompida())
        ui->pgProgressoGeral->setValue(
            std::clamp(posicao, ui->pgProgressoGeral->minimum(), ui->pgProgressoGeral->maximum()));
}

int32_t TFrmPrincipal::ProgressoMaximo() const {
    return ui->pgProgressoGeral->maximum();
}

void TFrmPrincipal::ProcessarEventosPendentes() {
    // One level is enough: a handler that logs from in here has its line shown when it returns.
    if (processandoEventos_) return;
    processandoEventos_ = true;
    // Handlers that run here (a cancel, a timer tick) are not part of the worker's call.
    EstadoExecucao* chamada = std::exchange(chamadaAtual_, nullptr);
    AoSair restaurar([&] {
        chamadaAtual_ = chamada;
        processandoEventos_ = false;
    });
    QCoreApplication::processEvents();
}

bool TFrmPrincipal::ChamadaInterrompida() const {
    return chamadaAtual_ != nullptr && chamadaAtual_->Parado();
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
    tryIcon->show();
    hide();
}

void TFrmPrincipal::changeEvent(QEvent* evento) {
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
    if (isMinimized()) MinimizarParaBandeja();
}

void TFrmPrincipal::appEventsRestore() {
    MostrarJanela();
    activateWindow();
    tryIcon->hide();
}

void TFrmPrincipal::tryIconClick() {
    MostrarJanela();
    if (isMinimized())
        setWindowState((windowState() & ~Qt::WindowMinimized) | Qt::WindowActive);
    else
        activateWindow();
}

bool TFrmPrincipal::eventFilter(QObject* objeto, QEvent* evento) {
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
    QDesktopServices::openUrl(QUrl::fromLocalFile(rotulo->text()));
}

// ---- The synchronous call

void TFrmPrincipal::Sincronizar(const std::function<void()>& funcao, EstadoExecucao& estado) {
    // Runs only while the worker waits for it (a call it gave up never starts), so `funcao` and `estado` live.
    auto executar = [this, &funcao, &estado] {
        estado.VerificarParada();
        EstadoExecucao* anterior = std::exchange(chamadaAtual_, &estado);
        AoSair restaurar([&] { chamadaAtual_ = anterior; });
        funcao();
    };
    if (QThread::currentThread() == thread()) {
        executar();
        return;
    }
    auto chamada = std::make_shared<ChamadaSincrona>(executar);
    QMetaObject::invokeMethod(
        this, [chamada] { chamada->Executar(); }, Qt::QueuedConnection);
    chamada->Aguardar(estado);
}

// ---- Scheduler

void TFrmPrincipal::ArmarTimers() {
    // An interval that cannot be read stops its own kind of run only.
    std::exception_ptr erro;
    for (bool importacao : {true, false}) {
        try {
            ReiniciarTimer(importacao ? *TimerImportacao : *TimerExportacao, importacao);
        } catch (...) {
            if (!erro) erro = std::current_exception();
        }
    }
    if (erro) std::rethrow_exception(erro);
}

int32_t TFrmPrincipal::LerMinutos(bool importacao) {
    try {
        return importacao ? TConfiguracoes::GetTimerImportacao() : TConfiguracoes::GetTimerExportacao();
    } catch (...) {
        // That kind of run stops until the setting is mended (TextoIntervalo notices and re-arms).
        intervaloInvalido_[importacao ? 0 : 1] = true;
        (importacao ? TimerImportacao : TimerExportacao)->SetEnabled(false);
        throw;
    }
}

void TFrmPrincipal::ReiniciarTimer(Temporizador& timer, bool importacao) {
    timer.SetEnabled(false);
    const int32_t intervalo = Produto32(LerMinutos(importacao), 60000);
    (importacao ? SegundosImportacao : SegundosExportacao) = Produto32(LerMinutos(importacao), 60);
    timer.SetInterval(intervalo);
    timer.IntervaloCompleto = intervalo;
    intervaloInvalido_[importacao ? 0 : 1] = false;
    timer.SetEnabled(true);
}

void TFrmPrincipal::RetomarTimer(Temporizador& timer, int32_t segundosRestantes, bool manterTempo) {
    timer.SetEnabled(false);
    const bool importacao = &timer != TimerExportacao;
    if (intervaloInvalido_[importacao ? 0 : 1]) return;
    if (manterTempo && segundosRestantes > 0) {
        timer.SetInterval(Produto32(segundosRestantes, 1000));
    } else {
        timer.SetInterval(timer.IntervaloCompleto);
        (importacao ? SegundosImportacao : SegundosExportacao) = Produto32(LerMinutos(importacao), 60);
    }
    timer.SetEnabled(true);
}

void TFrmPrincipal::PausarTimers() {
    if (ChamadaInterrompida()) return;
    TimerExportacao->SetEnabled(false);
    TimerImportacao->SetEnabled(false);
    PrepararTelaParaExecucao();
}

void TFrmPrincipal::PrepararTelaParaExecucao() {
    ui->memoLog->clear();
    MostrarJanela();
    ui->btnEnviar2->setEnabled(false);
    ui->btnCancelarEnvio->setEnabled(true);
    ui->btnBuscar->setEnabled(false);
}

void TFrmPrincipal::RetomarTimers() {
    if (ChamadaInterrompida()) return;
    // The run's last step: from here on it is over for the schedule, whatever fails below; a scheduled run that
    // waited for it starts next.
    if (chamadaAtual_ != nullptr && chamadaAtual_ == ThreadAtual.get()) {
        ThreadAtual.reset();
        if (buscaAdiada_ || envioAdiado_)
            QMetaObject::invokeMethod(
                this, [this] { Tratar([this] { IniciarAdiada(); }); }, Qt::QueuedConnection);
    }
    AtualizarInformacoes();
    LiberarBotoes();
    RetomarTimer(*TimerExportacao, SegundosExportacao, ManterTempoExportacao);
    RetomarTimer(*TimerImportacao, SegundosImportacao, ManterTempoImportacao);
}

void TFrmPrincipal::LiberarBotoes() {
    ui->btnEnviar2->setEnabled(true);
    ui->btnCancelarEnvio->setEnabled(false);
    ui->btnBuscar->setEnabled(true);
}

bool TFrmPrincipal::ExecucaoAtiva() const {
    return iniciando_ || (ThreadAtual && !ThreadAtual->Terminado());
}

void TFrmPrincipal::IniciarEnvio() {
    // One run at a time: a start while a run is starting or active is dropped (a second click), except for a
    // scheduled one (IniciarAgendada).
    if (encerrando_ || ExecucaoAtiva()) return;
    execucaoEhBusca_ = false;
    ManterTempoImportacao = true;
    ManterTempoExportacao = false;
    ThreadAtual = TThread::Iniciar(CriarThread(false));
}

void TFrmPrincipal::IniciarBusca() {
    if (encerrando_ || ExecucaoAtiva()) return;
    execucaoEhBusca_ = true;
    ManterTempoImportacao = false;
    ManterTempoExportacao = true;
    // The alert may let events run (its log line): a start requested there must find this one under way.
    iniciando_ = true;
    AoSair fim([this] { iniciando_ = false; });
    if (TConfiguracoes::GetEnviarEmailParaSuporte()) EnviarAlertaArquivosPendentes();
    ThreadAtual = TThread::Iniciar(CriarThread(true));
}

void TFrmPrincipal::PararThreadAtual() {
    buscaAdiada_ = envioAdiado_ = false;
    std::erase_if(execucoesParadas_, [](const auto& estado) { return estado->Terminado(); });
    if (!ThreadAtual) return;
    ThreadAtual->Parar();
    execucoesParadas_.push_back(std::move(ThreadAtual));
    ThreadAtual.reset();
}

void TFrmPrincipal::TimerImportacaoTimer() {
    TimerImportacao->SetEnabled(false);
    IniciarAgendada(true);
    ReiniciarTimer(*TimerImportacao, true);
}

void TFrmPrincipal::TimerExportacaoTimer() {
    IniciarAgendada(false);
}

void TFrmPrincipal::IniciarAgendada(bool importacao) {
    // The two schedules often fall due together (equal intervals do every time): a scheduled run of the other
    // kind waits for the run in course instead of being lost, or the later timer would never get its turn.
    if (!ExecucaoAtiva())
        importacao ? IniciarBusca() : IniciarEnvio();
    else if (importacao != execucaoEhBusca_)
        (importacao ? buscaAdiada_ : envioAdiado_) = true;
}

void TFrmPrincipal::IniciarAdiada() {
    if (ExecucaoAtiva()) return;  // taken up when that run ends
    if (std::exchange(buscaAdiada_, false))
        IniciarBusca();
    else if (std::exchange(envioAdiado_, false))
        IniciarEnvio();
}

std::string TFrmPrincipal::TextoIntervalo(bool importacao) {
    const bool estavaInvalido = intervaloInvalido_[importacao ? 0 : 1];
    int32_t minutos;
    try {
        minutos = LerMinutos(importacao);
    } catch (const std::exception& e) {
        if (!estavaInvalido) RelatarErro(e.what());  // once, not on every tick
        return txt::ValorInicial;
    }
    if (estavaInvalido && !ExecucaoAtiva() && !dialogoAberto_)
        ReiniciarTimer(importacao ? *TimerImportacao : *TimerExportacao, importacao);
    return std::to_string(minutos) + txt::Minutos;
}

void TFrmPrincipal::timerProximaAcaoTimer() {
    std::string importacao = TextoIntervalo(true);
    std::string exportacao = TextoIntervalo(false);
    if (!TimerImportacao->Enabled()) importacao += txt::Pausado;
    if (!TimerExportacao->Enabled()) exportacao += txt::Pausado;
    if (TimerExportacao->Enabled()) {
        --SegundosImportacao;
        importacao += txt::ProximaExecucao + std::to_string(SegundosImportacao) + txt::Segundos;
        --SegundosExportacao;
        exportacao += txt::ProximaExecucao + std::to_string(SegundosExportacao) + txt::Segundos;
    }
    ui->labIntervaloImportacao->setText(ParaQString(importacao));
    ui->labIntervaloExportacao->setText(ParaQString(exportacao));
}

void TFrmPrincipal::btnEnviar2Click() {
    IniciarEnvio();
}

void TFrmPrincipal::btnBuscarClick() {
    IniciarBusca();
}

void TFrmPrincipal::btnCancelarEnvioClick() {
    PararThreadAtual();
    AtualizarInformacoes();
    AdicionarLog(txt::AcaoCancelada);
    RetomarTimers();
    ui->pgProgressoGeral->setVisible(false);
    ui->lblProcessamento->setText(ParaQString(txt::AcaoCancelada));
}

void TFrmPrincipal::AbrirConfiguracoes() {
    // The tray menu stays within reach while the dialog is open; one dialog at a time.
    if (dialogoAberto_) return;
    try {
        TimerImportacao->SetEnabled(false);
        TimerExportacao->SetEnabled(false);
        {
            dialogoAberto_ = true;
            AoSair fechado([this] { dialogoAberto_ = false; });
            TFrmConfiguracoes dialogo(this);
            dialogo.exec();
        }
        ArmarTimers();
    } catch (...) {
        AtualizarInformacoes();
        throw;
    }
    AtualizarInformacoes();
}

// ---- Pending-files alert

void TFrmPrincipal::EnviarAlertaArquivosPendentes() {
    try {
        const int32_t pendentes = ContarArquivos(TConfiguracoes::GetPastaImportacao(), "*.txt");
        if (pendentes <= 1) return;
        ClienteWeb cliente(LimitesAlerta());
        const int32_t idCliente = TConfiguracoes::GetIdCliente();
        const std::string nomeEmpresa = TConfiguracoes::GetNomeEmpresa();
        RequisitarEmailPendentes(cliente, idCliente, nomeEmpresa, pendentes, TConfiguracoes::GetPastaImportacao());
    } catch (const std::exception& e) {
        AdicionarLog(txt::ErroEnviarEmail + e.what());
    }
}
