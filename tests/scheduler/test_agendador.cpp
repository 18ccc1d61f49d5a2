// The run scheduler with no window at all: a recording front end, workers paced by the test, and the event loop
// of a plain QCoreApplication.
#include <gtest/gtest.h>

#include <QCoreApplication>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <thread>

#include "scheduler/Agendador.h"
#include "scheduler/Temporizador.h"
#include "settings/uConfiguracoes.h"
#include "support/AmbienteQtCore.h"
#include "support/PastaTemporaria.h"
#include "support/ThreadControlada.h"
#include "util/Textos.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Keeps what a front end would show.
struct FrenteFalsa : IFrente {
    void AdicionarLog(const std::string& texto) override { log.push_back(texto); }
    void AtualizarTituloProgresso(const std::string&) override {}
    void DefinirStatus(const std::string& texto) override { status = texto; }
    void DefinirTituloProgresso(const std::string&) override {}
    void DefinirProgressoVisivel(bool) override {}
    void DefinirProgressoMaximo(int32_t) override {}
    void DefinirProgressoPosicao(int32_t) override {}
    int32_t ProgressoMaximo() const override { return 100; }
    void PrepararTelaParaExecucao() override {
        log.clear();
        emExecucao = true;
    }
    void LiberarBotoes() override { emExecucao = false; }
    void AtualizarInformacoes() override {}
    void MostrarIntervalos(const std::string&, const std::string&) override {}
    void ExecucaoConcluida() override { ++concluidas; }
    void RelatarErro(const std::string& mensagem) override { erros.push_back(mensagem); }

    std::vector<std::string> log, erros;
    std::string status;
    bool emExecucao = false;
    int concluidas = 0;
};

class Agendamento : public ::testing::Test {
protected:
    void SetUp() override {
        TConfiguracoes::DefinirArquivo(pasta.Arquivo("ConfigQuorvane.ini"));
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "TimerImportacao", "60");
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "TimerExportacao", "30");
        agendador.CriarThread = [this](bool importacao) -> std::unique_ptr<TThread> {
            ++(importacao ? buscasCriadas : enviosCriados);
            return std::make_unique<ThreadControlada>(agendador, controle);
        };
        agendador.Armar();
    }
    void TearDown() override {
        controle->Liberar();
        for (const auto& estado : estados) {
            estado->Parar();
            EXPECT_TRUE(estado->AguardarTermino(10s));
        }
    }

    // Runs a handler as its event would, then notes the run it may have started.
    void Disparar(const std::function<void()>& manipulador) {
        agendador.Tratar(manipulador);
        if (agendador.ThreadAtual && std::find(estados.begin(), estados.end(), agendador.ThreadAtual) == estados.end())
            estados.push_back(agendador.ThreadAtual);
    }
    static bool Aguardar(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 20s) {
        const auto prazo = std::chrono::steady_clock::now() + limite;
        while (!condicao()) {
            if (std::chrono::steady_clock::now() > prazo) return false;
            QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
            std::this_thread::sleep_for(1ms);
        }
        return true;
    }
    bool AguardarFimDaExecucao() {
        const bool fim = Aguardar([this] { return !agendador.ExecucaoAtiva(); });
        for (const auto& estado : estados) estado->AguardarTermino(5s);
        return fim;
    }

    PastaTemporaria pasta;
    FrenteFalsa frente;
    Agendador agendador{frente};
    std::shared_ptr<ThreadControlada::Controle> controle = std::make_shared<ThreadControlada::Controle>();
    std::vector<std::shared_ptr<EstadoExecucao>> estados;
    int enviosCriados = 0, buscasCriadas = 0;
};

// After a run, the timer of the other kind goes on with the seconds it had left, and the timer of the run's
// kind restarts with its full interval; a counter at 0 or below restarts too.
TEST_F(Agendamento, TimersAoFimDeUmaExecucao) {
    struct Caso {
        void (Agendador::*iniciar)();
        int32_t importacaoAntes, exportacaoAntes;
        int32_t intervaloImportacao, segundosImportacao, intervaloExportacao, segundosExportacao;
    };
    const Caso casos[] = {
        {&Agendador::IniciarEnvio, 1800, 1000, 1800000, 1800, 1800000, 1800},
        {&Agendador::IniciarBusca, 1000, 1500, 3600000, 3600, 1500000, 1500},
        {&Agendador::IniciarEnvio, 0, 1000, 3600000, 3600, 1800000, 1800},  // import overdue
        {&Agendador::TimerExportacaoTimer, 1200, 1000, 1200000, 1200, 1800000, 1800},
        // The scheduled import resets its own counter before the run pauses the timers.
        {&Agendador::TimerImportacaoTimer, 5, 900, 3600000, 3600, 900000, 900},
    };
    for (const Caso& caso : casos) {
        SCOPED_TRACE(&caso - casos);
        agendador.SegundosImportacao = caso.importacaoAntes;
        agendador.SegundosExportacao = caso.exportacaoAntes;
        controle->Reter();
        Disparar([&] { (agendador.*caso.iniciar)(); });
        ASSERT_TRUE(Aguardar([this] { return frente.emExecucao; }));
        EXPECT_FALSE(agendador.TimerImportacao->Enabled());
        EXPECT_FALSE(agendador.TimerExportacao->Enabled());
        controle->Liberar();
        ASSERT_TRUE(AguardarFimDaExecucao());
        EXPECT_FALSE(frente.emExecucao);
        EXPECT_TRUE(agendador.TimerImportacao->Enabled());
        EXPECT_TRUE(agendador.TimerExportacao->Enabled());
        EXPECT_EQ(agendador.TimerImportacao->Interval(), caso.intervaloImportacao);
        EXPECT_EQ(agendador.SegundosImportacao, caso.segundosImportacao);
        EXPECT_EQ(agendador.TimerExportacao->Interval(), caso.intervaloExportacao);
        EXPECT_EQ(agendador.SegundosExportacao, caso.segundosExportacao);
    }
    EXPECT_EQ(frente.concluidas, 5);
}

// A run that, once stopped, takes its time to unwind (a transfer being aborted, a file being removed) until the
// test lets it end.
class ThreadQueDemoraAParar : public TThread {
public:
    ThreadQueDemoraAParar(IJanelaPrincipal& janela, std::shared_ptr<std::atomic<bool>> podeTerminar,
                          std::shared_ptr<std::atomic<bool>> emCurso)
        : TThread(janela), podeTerminar_(std::move(podeTerminar)), emCurso_(std::move(emCurso)) {}

protected:
    void Execute() override {
        Synchronize([this] { Janela.PausarTimers(); });
        // Past its first call: a cancel from here on finds it unwinding, not yet started.
        *emCurso_ = true;
        while (!Estado->Parado()) std::this_thread::sleep_for(5ms);
        while (!*podeTerminar_) std::this_thread::sleep_for(5ms);
    }

private:
    std::shared_ptr<std::atomic<bool>> podeTerminar_;
    std::shared_ptr<std::atomic<bool>> emCurso_;
};

// A new run never starts its work while a cancelled run still unwinds: it says what it waits for, with the
// window in the run-active state, and a cancel ends the wait.
TEST_F(Agendamento, NovaExecucaoAguardaAExecucaoCanceladaTerminar) {
    for (const bool cancelarAEspera : {false, true}) {
        SCOPED_TRACE(cancelarAEspera);
        auto podeTerminar = std::make_shared<std::atomic<bool>>(false);
        auto emCurso = std::make_shared<std::atomic<bool>>(false);
        int criadas = 0;
        agendador.CriarThread = [&](bool) -> std::unique_ptr<TThread> {
            if (criadas++ == 0) return std::make_unique<ThreadQueDemoraAParar>(agendador, podeTerminar, emCurso);
            return std::make_unique<ThreadControlada>(agendador, controle);
        };
        controle->Reter();
        controle->passo = [this](IJanelaPrincipal&) { frente.status = "trabalhando"; };
        Disparar([this] { agendador.IniciarBusca(); });
        ASSERT_TRUE(Aguardar([&] { return frente.emExecucao && *emCurso; }));
        const auto cancelada = agendador.ThreadAtual;
        Disparar([this] { agendador.CancelarAcao(); });

        Disparar([this] { agendador.IniciarEnvio(); });
        ASSERT_TRUE(Aguardar([this] { return frente.status == txt::AguardandoTerminoAcaoCancelada; }));
        EXPECT_TRUE(frente.emExecucao);
        const auto nova = agendador.ThreadAtual;
        if (cancelarAEspera) {
            Disparar([this] { agendador.CancelarAcao(); });
            *podeTerminar = true;
            ASSERT_TRUE(nova->AguardarTermino(5s));
            EXPECT_EQ(frente.status, txt::AcaoCancelada);  // the cancelled wait took no step
        } else {
            QCoreApplication::processEvents();
            EXPECT_NE(frente.status, "trabalhando");  // not while the cancelled run still unwinds
            *podeTerminar = true;
            ASSERT_TRUE(Aguardar([this] { return frente.status == "trabalhando"; }));
            controle->Liberar();
            ASSERT_TRUE(AguardarFimDaExecucao());
        }
        EXPECT_TRUE(cancelada->AguardarTermino(5s));
        EXPECT_FALSE(frente.emExecucao);
    }
}

// A scheduled run that waited for the run in course starts when that run is cancelled, as after a normal end.
TEST_F(Agendamento, CancelarNaoPerdeAExecucaoAgendadaQueAguardava) {
    controle->Reter();
    Disparar([this] { agendador.IniciarEnvio(); });
    Disparar([this] { agendador.TimerImportacaoTimer(); });  // falls due while the export starts
    ASSERT_TRUE(Aguardar([this] { return frente.emExecucao; }));
    EXPECT_EQ(buscasCriadas, 0);

    Disparar([this] { agendador.CancelarAcao(); });

    ASSERT_TRUE(Aguardar([this] { return buscasCriadas == 1; }));
    Disparar([] {});
    EXPECT_TRUE(agendador.ExecucaoEhBusca());
}

// "Fechar" handled inside the pending-files alert's log line: the import run it was starting never begins.
TEST_F(Agendamento, FecharDuranteOAlertaNaoCriaAExecucao) {
    for (const char* nome : {"importacao/a.txt", "importacao/b.txt"}) pasta.Escrever(nome, "x");
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "PastaImportacao", pasta.Arquivo("importacao"));
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "EnviarEmailParaSuporte", "-1");
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "WebService", "http://127.0.0.1:9/ws/");  // refused
    QMetaObject::invokeMethod(
        &agendador, [this] { agendador.Encerrar(); }, Qt::QueuedConnection);

    Disparar([this] { agendador.IniciarBusca(); });

    ASSERT_EQ(frente.log.size(), 1u);
    EXPECT_TRUE(frente.log[0].starts_with(txt::ErroEnviarEmail));
    EXPECT_EQ(buscasCriadas, 0);
    EXPECT_FALSE(agendador.ExecucaoAtiva());
}

}  // namespace
