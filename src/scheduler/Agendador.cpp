#include "scheduler/Agendador.h"

#include <QCoreApplication>
#include <QThread>
#include <algorithm>

#include "download/uThreadBusca.h"
#include "scheduler/AoSair.h"
#include "scheduler/Temporizador.h"
#include "settings/uConfiguracoes.h"
#include "upload/uThreadEnvio.h"
#include "util/Excecoes.h"
#include "util/TThread.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"
#include "webservice/ClienteWeb.h"
#include "webservice/Requisicoes.h"

namespace {
// Intervals are minutes times 60000 in 32 bits; a value out of that range wraps, as it always has.
int32_t Produto32(int32_t a, int32_t b) {
    return static_cast<int32_t>(static_cast<int64_t>(a) * b);
}

// The alert runs on the main thread and freezes the program while it waits, so its request gets about
// 30 seconds at most in all: connect, first byte of the answer, then a short answer that must keep moving.
LimitesHttp LimitesAlerta() {
    LimitesHttp limites = LimitesHttp::Padrao();
    using std::chrono::seconds;
    limites.conexao = std::min<std::chrono::milliseconds>(limites.conexao, seconds(10));
    limites.primeiroByte = std::min<std::chrono::milliseconds>(limites.primeiroByte, seconds(15));
    limites.ociosidade = std::min<std::chrono::milliseconds>(limites.ociosidade, seconds(5));
    limites.janelaVazao = std::min<std::chrono::milliseconds>(limites.janelaVazao, seconds(5));
    limites.prazoTotal = seconds(30);  // an answer that keeps trickling in would pass every limit above
    return limites;
}
}  // namespace

Agendador::Agendador(IFrente& frente, QObject* pai)
    : QObject(pai),
      frente_(frente),
      encerramento_(std::make_shared<EstadoExecucao>()),
      notificador_(new QSocketNotifier(despertador_.Descritor(), QSocketNotifier::Read, this)) {
    connect(notificador_, &QSocketNotifier::activated, this, [this] { ExecutarPostadas(); });
    auto criarTimer = [this](const char* nome, int32_t intervalo, void (Agendador::*manipulador)()) {
        auto* timer = new Temporizador(nome, intervalo, this);
        timer->OnTimer = [this, manipulador] { Tratar([this, manipulador] { (this->*manipulador)(); }); };
        return timer;
    };
    TimerImportacao = criarTimer("TimerImportacao", 11000, &Agendador::TimerImportacaoTimer);
    TimerExportacao = criarTimer("TimerExportacao", 10000, &Agendador::TimerExportacaoTimer);
    timerProximaAcao = criarTimer("timerProximaAcao", 1000, &Agendador::timerProximaAcaoTimer);
    CriarThread = [this](bool importacao) -> std::unique_ptr<TThread> {
        if (importacao) return std::make_unique<ThreadBusca>(*this);
        return std::make_unique<ThreadEnvio>(*this);
    };
}

Agendador::~Agendador() = default;

void Agendador::Tratar(const std::function<void()>& manipulador) {
    try {
        manipulador();
    } catch (const std::exception& e) {
        frente_.RelatarErro(e.what());
    } catch (...) {
        frente_.RelatarErro(txt::ErroDesconhecido);
    }
}

// ---- What the workers show

void Agendador::AdicionarLog(const std::string& texto) {
    if (ChamadaInterrompida()) return;
    try {
        frente_.AdicionarLog(texto);
        ProcessarEventosPendentes();
    } catch (...) {
        // The log never fails its caller; the line may then be missing.
    }
}

void Agendador::AtualizarTituloProgresso(const std::string& nomeArquivo) {
    if (ChamadaInterrompida()) return;
    frente_.AtualizarTituloProgresso(nomeArquivo);
    ProcessarEventosPendentes();
}

void Agendador::DefinirStatus(const std::string& texto) {
    if (!ChamadaInterrompida()) frente_.DefinirStatus(texto);
}

void Agendador::DefinirTituloProgresso(const std::string& texto) {
    if (!ChamadaInterrompida()) frente_.DefinirTituloProgresso(texto);
}

void Agendador::DefinirProgressoVisivel(bool visivel) {
    if (!ChamadaInterrompida()) frente_.DefinirProgressoVisivel(visivel);
}

void Agendador::DefinirProgressoMaximo(int32_t maximo) {
    if (!ChamadaInterrompida()) frente_.DefinirProgressoMaximo(maximo);
}

void Agendador::DefinirProgressoPosicao(int32_t posicao) {
    if (!ChamadaInterrompida()) frente_.DefinirProgressoPosicao(posicao);
}

int32_t Agendador::ProgressoMaximo() const {
    return frente_.ProgressoMaximo();
}

void Agendador::ProcessarEventosPendentes() {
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

bool Agendador::ChamadaInterrompida() const {
    return chamadaAtual_ != nullptr && chamadaAtual_->Parado();
}

// ---- The synchronous call

void Agendador::Sincronizar(const std::function<void()>& funcao, EstadoExecucao& estado) {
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
    Postar([chamada] { chamada->Executar(); });
    chamada->Aguardar(estado);
}

void Agendador::Postar(std::function<void()> funcao) {
    {
        std::lock_guard lock(postadasMutex_);
        postadas_.push_back(std::move(funcao));
    }
    despertador_.Acordar();
}

void Agendador::ExecutarPostadas() {
    despertador_.Consumir();
    // One at a time: a function may let events run (a log line), and those may take up the next ones.
    for (;;) {
        std::function<void()> funcao;
        {
            std::lock_guard lock(postadasMutex_);
            if (postadas_.empty()) return;
            funcao = std::move(postadas_.front());
            postadas_.pop_front();
        }
        funcao();
    }
}

// ---- Timers

void Agendador::Armar() {
    ArmarTimers();
    frente_.AtualizarInformacoes();
    frente_.LiberarBotoes();
}

void Agendador::ArmarTimers() {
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

int32_t Agendador::LerMinutos(bool importacao) {
    try {
        return importacao ? TConfiguracoes::GetTimerImportacao() : TConfiguracoes::GetTimerExportacao();
    } catch (...) {
        // That kind of run stops until the setting is mended (TextoIntervalo notices and re-arms).
        intervaloInvalido_[importacao ? 0 : 1] = true;
        (importacao ? TimerImportacao : TimerExportacao)->SetEnabled(false);
        throw;
    }
}

void Agendador::ReiniciarTimer(Temporizador& timer, bool importacao) {
    timer.SetEnabled(false);
    const int32_t intervalo = Produto32(LerMinutos(importacao), 60000);
    (importacao ? SegundosImportacao : SegundosExportacao) = Produto32(LerMinutos(importacao), 60);
    timer.SetInterval(intervalo);
    timer.IntervaloCompleto = intervalo;
    intervaloInvalido_[importacao ? 0 : 1] = false;
    timer.SetEnabled(true);
}

void Agendador::RetomarTimer(Temporizador& timer, int32_t segundosRestantes, bool manterTempo) {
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

void Agendador::PausarTimers() {
    if (ChamadaInterrompida()) return;
    TimerExportacao->SetEnabled(false);
    TimerImportacao->SetEnabled(false);
    frente_.PrepararTelaParaExecucao();
}

void Agendador::RetomarTimers() {
    if (ChamadaInterrompida()) return;
    // The run's last step: from here on it is over for the schedule, whatever fails below.
    if (chamadaAtual_ != nullptr && chamadaAtual_ == ThreadAtual.get()) ExecucaoEncerrada();
    frente_.AtualizarInformacoes();
    frente_.LiberarBotoes();
    RetomarTimer(*TimerExportacao, SegundosExportacao, ManterTempoExportacao);
    RetomarTimer(*TimerImportacao, SegundosImportacao, ManterTempoImportacao);
}

void Agendador::ExecucaoEncerrada() {
    ThreadAtual.reset();
    frente_.ExecucaoConcluida();
    IniciarAdiadaEmSeguida();
}

void Agendador::IniciarAdiadaEmSeguida() {
    // A scheduled run that waited for the run that just ended (or was cancelled) starts once this handler is done.
    if (buscaAdiada_ || envioAdiado_)
        QMetaObject::invokeMethod(
            this, [this] { Tratar([this] { IniciarAdiada(); }); }, Qt::QueuedConnection);
}

std::string Agendador::TextoIntervalo(bool importacao) {
    const bool estavaInvalido = intervaloInvalido_[importacao ? 0 : 1];
    int32_t minutos;
    try {
        minutos = LerMinutos(importacao);
    } catch (const std::exception& e) {
        if (!estavaInvalido) frente_.RelatarErro(e.what());  // once, not on every tick
        return txt::ValorInicial;
    }
    if (estavaInvalido && !ExecucaoAtiva() && !configuracoesAbertas_)
        ReiniciarTimer(importacao ? *TimerImportacao : *TimerExportacao, importacao);
    return std::to_string(minutos) + txt::Minutos;
}

void Agendador::timerProximaAcaoTimer() {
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
    frente_.MostrarIntervalos(importacao, exportacao);
}

void Agendador::PausarParaConfiguracoes() {
    configuracoesAbertas_ = true;
    TimerImportacao->SetEnabled(false);
    TimerExportacao->SetEnabled(false);
}

void Agendador::ConfiguracoesFechadas() {
    configuracoesAbertas_ = false;
}

// ---- Runs

bool Agendador::ExecucaoAtiva() const {
    return iniciando_ || (ThreadAtual && !ThreadAtual->Terminado());
}

void Agendador::IniciarEnvio() {
    // One run at a time: a start while a run is starting or active is dropped (a second click), except for a
    // scheduled one (IniciarAgendada).
    if (encerrando_ || ExecucaoAtiva()) return;
    execucaoEhBusca_ = false;
    ManterTempoImportacao = true;
    ManterTempoExportacao = false;
    ThreadAtual = TThread::Iniciar(CriarThread(false), ExecucoesParadasEmCurso());
}

void Agendador::IniciarBusca() {
    if (encerrando_ || ExecucaoAtiva()) return;
    execucaoEhBusca_ = true;
    ManterTempoImportacao = false;
    ManterTempoExportacao = true;
    // The alert may let events run (its log line): a start requested there must find this one under way.
    iniciando_ = true;
    AoSair fim([this] { iniciando_ = false; });
    if (TConfiguracoes::GetEnviarEmailParaSuporte()) EnviarAlertaArquivosPendentes();
    // "Fechar" may have been handled inside the alert's log line.
    if (encerrando_) return;
    ThreadAtual = TThread::Iniciar(CriarThread(true), ExecucoesParadasEmCurso());
}

std::vector<std::shared_ptr<EstadoExecucao>> Agendador::ExecucoesParadasEmCurso() {
    std::erase_if(execucoesParadas_, [](const auto& estado) { return estado->Terminado(); });
    return execucoesParadas_;
}

void Agendador::PararThreadAtual() {
    if (!ThreadAtual) return;
    ThreadAtual->Parar();
    execucoesParadas_.push_back(std::move(ThreadAtual));
    ThreadAtual.reset();
}

void Agendador::TimerImportacaoTimer() {
    TimerImportacao->SetEnabled(false);
    IniciarAgendada(true);
    ReiniciarTimer(*TimerImportacao, true);
}

void Agendador::TimerExportacaoTimer() {
    IniciarAgendada(false);
}

void Agendador::IniciarAgendada(bool importacao) {
    // The two schedules often fall due together (equal intervals do every time): a scheduled run of the other
    // kind waits for the run in course instead of being lost, or the later timer would never get its turn.
    if (!ExecucaoAtiva())
        importacao ? IniciarBusca() : IniciarEnvio();
    else if (importacao != execucaoEhBusca_)
        (importacao ? buscaAdiada_ : envioAdiado_) = true;
}

void Agendador::IniciarAdiada() {
    if (ExecucaoAtiva()) return;  // taken up when that run ends
    if (std::exchange(buscaAdiada_, false))
        IniciarBusca();
    else if (std::exchange(envioAdiado_, false))
        IniciarEnvio();
}

void Agendador::CancelarAcao() {
    PararThreadAtual();
    // A scheduled run that waited for the cancelled one is not lost: it starts as after a normal end.
    IniciarAdiadaEmSeguida();
    frente_.AtualizarInformacoes();
    AdicionarLog(txt::AcaoCancelada);
    RetomarTimers();
    frente_.DefinirProgressoVisivel(false);
    frente_.DefinirStatus(txt::AcaoCancelada);
}

void Agendador::Encerrar() {
    encerrando_ = true;
    buscaAdiada_ = envioAdiado_ = false;
    PararThreadAtual();
}

void Agendador::SolicitarEncerramento(std::function<void()> depois) {
    encerramento_->Parar();
    Postar([this, depois = std::move(depois)] {
        Encerrar();
        depois();
    });
}

void Agendador::AguardarExecucoesParadas(std::chrono::milliseconds limite) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    for (const auto& estado : execucoesParadas_) {
        const auto restante =
            std::chrono::duration_cast<std::chrono::milliseconds>(prazo - std::chrono::steady_clock::now());
        if (restante.count() <= 0 || !estado->AguardarTermino(restante)) return;
    }
}

// ---- Pending-files alert

void Agendador::EnviarAlertaArquivosPendentes() {
    try {
        const int32_t pendentes = ContarArquivos(TConfiguracoes::GetPastaImportacao(), "*.txt");
        if (pendentes <= 1) return;
        ClienteWeb cliente(LimitesAlerta());
        cliente.DefinirEstado(encerramento_);
        const int32_t idCliente = TConfiguracoes::GetIdCliente();
        const std::string nomeEmpresa = TConfiguracoes::GetNomeEmpresa();
        RequisitarEmailPendentes(cliente, idCliente, nomeEmpresa, pendentes, TConfiguracoes::GetPastaImportacao());
    } catch (const EAbortado&) {
        // The program is ending: not a failure of the alert.
    } catch (const std::exception& e) {
        AdicionarLog(txt::ErroEnviarEmail + e.what());
    }
}
