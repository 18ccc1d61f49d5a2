// The main window offscreen, on a settings file of each test's own: what it shows, the run scheduler driven
// through its handlers, cancel, the pending-files alert, closing, the error report, and whole runs against the
// stand-in web service on loopback.
#include <gtest/gtest.h>

#include <QAction>
#include <QApplication>
#include <QDialog>
#include <QGroupBox>
#include <QLabel>
#include <QMessageBox>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>
#include <QTimer>
#include <atomic>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>

#include "ServidorQuorvane.h"
#include "platform/InstanciaUnica.h"
#include "scheduler/Temporizador.h"
#include "settings/uConfiguracoes.h"
#include "support/AmbienteQt.h"
#include "support/LimitesDeTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ThreadControlada.h"
#include "ui/TextoQt.h"
#include "ui/uFrmPrincipal.h"
#include "util/Excecoes.h"
#include "util/TThread.h"
#include "util/Textos.h"
#include "webservice/ClienteWeb.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Standard Base64 with '=' padding, used to build the token. Example: the single byte "M" (0x4D)
// gives group 0x4D0000, whose top two 6-bit fields are 19 and 16, so the output is "TQ" followed
// by two '='.
std::string Base64(const std::string& bytes) {
    static const char alfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string saida;
    for (std::size_t i = 0; i < bytes.size(); i += 3) {
        // The first byte of each group of three always exists. The next two are added only when
        // present, and each missing one becomes '=' below.
        uint32_t grupo = static_cast<unsigned char>(bytes[i]) << 16;
        if (i + 1 < bytes.size()) grupo |= static_cast<unsigned char>(bytes[i + 1]) << 8;
        if (i + 2 < bytes.size()) grupo |= static_cast<unsigned char>(bytes[i + 2]);
        saida += alfabeto[(grupo >> 18) & 63];
        saida += alfabeto[(grupo >> 12) & 63];
        saida += i + 1 < bytes.size() ? alfabeto[(grupo >> 6) & 63] : '=';
        saida += i + 2 < bytes.size() ? alfabeto[grupo & 63] : '=';
    }
    return saida;
}

const std::string Empresa = "123 - Empresa Teste";
// The token is the Base64 of the company text plus "||x". The window shows that company text, as
// MostraAConfiguracaoEmVigor checks.
const std::string Token = Base64(Empresa + "||x");

// Turns Windows-1252 bytes, the encoding of the texts and settings, into the QString the widgets
// show.
QString Q(const std::string& cp1252) {
    return ParaQString(cp1252);
}

// One message box as the respondedor saw it just before closing it.
struct CaixaExibida {
    QString titulo;
    QString texto;
    QMessageBox::Icon icone;
    bool janelaVisivel;  // whether the main window was on screen when the box came up
};

class JanelaPrincipal : public ::testing::Test {
protected:
    void SetUp() override {
        // Each test gets its own HTTP limits, folders and settings file. The web service address
        // is a loopback one, which the fixtures that start a real server replace.
        LimitesHttp::DefinirPadrao(LimitesDeTeste());
        for (const char* nome : {"importacao", "exportacao", "enviados"}) fs::create_directory(pasta.Arquivo(nome));
        TConfiguracoes::DefinirArquivo(pasta.Arquivo("ConfigQuorvane.ini"));
        Configurar("token", Token);
        Configurar("PastaImportacao", pasta.Arquivo("importacao"));
        Configurar("PastaExportacao", pasta.Arquivo("exportacao"));
        Configurar("PastaExportados", pasta.Arquivo("enviados"));
        Configurar("TipoErp", "ErpX");
        Configurar("WebService", "http://127.0.0.1:9/ws/");
        // 60 and 30 minutes become the 3600000 and 1800000 ms intervals that
        // MostraAConfiguracaoEmVigor expects.
        Configurar("TimerImportacao", "60");
        Configurar("TimerExportacao", "30");

        // Message boxes run their own event loop: answer them from a timer, as a user would.
        respondedor.setInterval(5);
        // Checked every 5 ms. The box is recorded along with whether the window was visible, then
        // closed with Ok, which ends its nested event loop.
        QObject::connect(&respondedor, &QTimer::timeout, [this] {
            if (auto* caixa = qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) {
                caixas.push_back({caixa->windowTitle(), caixa->text(), caixa->icon(), JanelaVisivel()});
                caixa->done(QMessageBox::Ok);
            }
        });
        respondedor.start();
    }

    void TearDown() override {
        // Workers hold the window: every run ends before it goes.
        if (controle) controle->Liberar();
        for (const auto& estado : estados) {
            estado->Parar();
            EXPECT_TRUE(estado->AguardarTermino(10s));
        }
        // The window is destroyed only after every worker has ended.
        janela.reset();
    }

    static void Configurar(const std::string& chave, const std::string& valor) {
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", chave, valor);
    }

    // While TFrmPrincipal's constructor runs, janela is still empty, so a box shown then records
    // false.
    bool JanelaVisivel() const { return janela && janela->isVisible(); }
    Agendador& Agenda() { return janela->Agendamento(); }

    void CriarJanela() {
        janela = std::make_unique<TFrmPrincipal>();
        janela->show();
    }

    // Runs are paced by the test (ThreadControlada) and counted.
    void UsarThreadsControladas() {
        controle = std::make_shared<ThreadControlada::Controle>();
        // Each run is counted by its kind (true means a fetch). Every ThreadControlada shares
        // controle, so one Liberar releases all of them.
        Agenda().CriarThread = [this](bool importacao) -> std::unique_ptr<TThread> {
            ++(importacao ? buscasCriadas : enviosCriados);
            return std::make_unique<ThreadControlada>(Agenda(), controle);
        };
    }

    // Runs a handler as its event would, then notes the run it may have started.
    void Disparar(const std::function<void()>& manipulador) {
        // Tratar reports an exception thrown by the handler in an error box, as
        // RelatorioDeErroDeUmManipulador checks.
        janela->Tratar(manipulador);
        // A new ThreadAtual is noted only once, so TearDown and AguardarFimDaExecucao stop it and
        // wait for it.
        if (Agenda().ThreadAtual && std::find(estados.begin(), estados.end(), Agenda().ThreadAtual) == estados.end())
            estados.push_back(Agenda().ThreadAtual);
    }
    void Clicar(const char* botao) {
        Disparar([this, botao] { Elemento<QPushButton>(botao)->click(); });
    }

    // qWait keeps the event loop running, so queued Synchronize calls and box answers are handled
    // while polling every 10 ms. Returns false once `limite` has passed.
    static bool Aguardar(const std::function<bool()>& condicao, std::chrono::milliseconds limite = 20s) {
        const auto prazo = std::chrono::steady_clock::now() + limite;
        while (!condicao()) {
            if (std::chrono::steady_clock::now() > prazo) return false;
            QTest::qWait(10);
        }
        return true;
    }
    bool AguardarEmExecucao() {
        // The cancel button is enabled only while a run is active.
        return Aguardar([this] { return Elemento<QPushButton>("btnCancelarEnvio")->isEnabled(); });
    }
    bool AguardarFimDaExecucao() {
        // Waits for the scheduler to go idle, then for each noted thread to end, up to 5 s each.
        // Only the first wait decides the result.
        const bool fim = Aguardar([this] { return !Agenda().ExecucaoAtiva(); });
        for (const auto& estado : estados) estado->AguardarTermino(5s);
        return fim;
    }

    template <class T>
    T* Elemento(const char* nome) const {
        // A missing child fails the test through EXPECT_NE, which reports its name.
        T* elemento = janela->findChild<T*>(QString::fromUtf8(nome));
        EXPECT_NE(elemento, nullptr) << nome;
        return elemento;
    }
    QString Texto(const char* rotulo) const { return Elemento<QLabel>(rotulo)->text(); }
    QStringList Log() const {
        // The log is split on '\n' and empty pieces are dropped, so blank lines never count as
        // entries.
        return Elemento<QPlainTextEdit>("memoLog")->toPlainText().split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    std::string Botoes() const {
        std::string estado;
        // One character per button, in the order send, fetch, cancel.
        for (const char* nome : {"btnEnviar2", "btnBuscar", "btnCancelarEnvio"})
            estado += Elemento<QPushButton>(nome)->isEnabled() ? '1' : '0';
        return estado;  // "110" idle, "001" run active
    }
    void Tick() {
        // Each call is one tick of the one-second timer, so the first tick takes 3600 s left down
        // to 3599.
        janela->Tratar([this] { Agenda().timerProximaAcaoTimer(); });
    }

    PastaTemporaria pasta;
    QTimer respondedor;
    std::vector<CaixaExibida> caixas;
    std::unique_ptr<TFrmPrincipal> janela;
    std::shared_ptr<ThreadControlada::Controle> controle;
    // Every run seen so far, kept so that none outlives the window.
    std::vector<std::shared_ptr<EstadoExecucao>> estados;
    // Runs created through CriarThread, counted by kind.
    int enviosCriados = 0, buscasCriadas = 0;
};

TEST_F(JanelaPrincipal, MostraAConfiguracaoEmVigor) {
    // Without the sent-files folder, its label turns red while the downloaded-files label keeps
    // the normal color.
    fs::remove(pasta.Arquivo("enviados"));
    CriarJanela();

    EXPECT_TRUE(caixas.empty());
    EXPECT_EQ(janela->windowTitle(), Q(txt::TituloJanela));
    EXPECT_EQ(janela->centralWidget()->size(), QSize(809, 527));
    // The token label masks every character except the last four.
    EXPECT_EQ(Texto("labToken"), Q(TokenMascarado(Token)));
    EXPECT_TRUE(Texto("labToken").endsWith(QString::fromStdString(Token.substr(Token.size() - 4))));
    EXPECT_EQ(Texto("labEmpresa"), Q(Empresa));
    EXPECT_EQ(Texto("labLayout"), "ERPX");
    EXPECT_EQ(Texto("labWebservice"), "http://127.0.0.1:9/ws/");
    EXPECT_EQ(Texto("labArquivosParaEnvio"), QString::fromStdString(pasta.Arquivo("exportacao")));
    const auto cor = [this](const char* rotulo) {
        return Elemento<QLabel>(rotulo)->palette().color(QPalette::WindowText);
    };
    EXPECT_EQ(cor("labArquivosEnviados"), QColor(Qt::red));
    EXPECT_EQ(cor("labArquivosBaixados"), QApplication::palette().color(QPalette::WindowText));
    EXPECT_EQ(Texto("lblProcessamento"), "Bem vindo ao Quorvane Sincronizador");
    EXPECT_EQ(Botoes(), "110");
    EXPECT_FALSE(Elemento<QProgressBar>("pgProgressoGeral")->isVisible());
    EXPECT_TRUE(Elemento<QPlainTextEdit>("memoLog")->isReadOnly());
    EXPECT_TRUE(Elemento<QAction>("mnPopUpFechar")->isVisible());
    EXPECT_TRUE(Agenda().TimerImportacao->Enabled());
    // 60 minutes is 3600000 ms, and the countdown timer ticks every 1000 ms.
    EXPECT_EQ(Agenda().TimerImportacao->Interval(), 3600000);
    EXPECT_EQ(Agenda().TimerExportacao->Interval(), 1800000);
    EXPECT_EQ(Agenda().timerProximaAcao->Interval(), 1000);
}

// A short token is hidden whole ("abc" gives three markers), while the 104-character token shows
// 16 markers before its last four characters. The not-configured text is shown as it is.
TEST(TokenNaJanela, SoOsQuatroUltimosCaracteresAparecem) {
    const std::string b = txt::MarcadorOculto;
    EXPECT_EQ(TokenMascarado(txt::TokenNaoConfigurado), txt::TokenNaoConfigurado);
    EXPECT_EQ(TokenMascarado("MTIzIC0gRQ=="), b + b + b + b + b + b + b + b + "RQ==");
    EXPECT_EQ(TokenMascarado("abc"), b + b + b);
    EXPECT_EQ(TokenMascarado(""), "");
    EXPECT_EQ(TokenMascarado(std::string(100, 'A') + "wxyz"), [&] {
        std::string s;
        for (int i = 0; i < 16; ++i) s += b;
        return s + "wxyz";
    }());
}

TEST_F(JanelaPrincipal, SemTokenRelataTokenInvalidoAntesDeMostrarAJanela) {
    // Removes the token= line from the settings file, so the window starts without a token.
    std::string ini = pasta.Ler("ConfigQuorvane.ini");
    const auto linhaToken = ini.find("token=");
    ini.erase(linhaToken, ini.find('\n', linhaToken) + 1 - linhaToken);
    pasta.Escrever("ConfigQuorvane.ini", ini);
    // Even in silent mode, the invalid token is reported in a box.
    Configurar("ModoSilencioso", "TRUE");

    CriarJanela();

    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].titulo, "Sincronizador Quorvane");
    EXPECT_EQ(caixas[0].texto, QString::fromUtf8("Token inválido."));
    EXPECT_EQ(caixas[0].icone, QMessageBox::Critical);
    // The box came up while the window was being built, before it was shown.
    EXPECT_FALSE(caixas[0].janelaVisivel);
    EXPECT_EQ(Texto("labToken"), QString::fromUtf8("TOKEN NÂO CONFIGURADO"));
    EXPECT_EQ(Texto("labEmpresa"), "-----");
    EXPECT_EQ(Texto("labArquivosEnviados"), "-----");
    EXPECT_TRUE(Agenda().TimerImportacao->Enabled());
    EXPECT_TRUE(Agenda().TimerExportacao->Enabled());
    EXPECT_EQ(Botoes(), "111");  // the steps after the failing one did not run
    EXPECT_TRUE(Elemento<QAction>("mnPopUpFechar")->isVisible());
}

TEST_F(JanelaPrincipal, ContagemRegressivaEPausaDuranteUmaExecucao) {
    CriarJanela();
    UsarThreadsControladas();
    // One tick after start: 60 min shows 3599 s left and 30 min shows 1799 s.
    Tick();
    EXPECT_EQ(Texto("labIntervaloImportacao"), QString::fromUtf8("60 min (Próxima execução em 3599 segundos)"));
    EXPECT_EQ(Texto("labIntervaloExportacao"), QString::fromUtf8("30 min (Próxima execução em 1799 segundos)"));

    Clicar("btnEnviar2");
    ASSERT_TRUE(AguardarEmExecucao());
    Configurar("TimerImportacao", "5");  // the minutes shown follow the setting at once
    // During a run the ticks do not count down. Both labels show Pausado and the seconds stay
    // where they were.
    Tick();
    Tick();
    EXPECT_EQ(Texto("labIntervaloImportacao"), "5 min (Pausado)");
    EXPECT_EQ(Texto("labIntervaloExportacao"), "30 min (Pausado)");
    EXPECT_EQ(Agenda().SegundosImportacao, 3599);
    EXPECT_EQ(Agenda().SegundosExportacao, 1799);
    EXPECT_EQ(Botoes(), "001");

    // Releasing lets ThreadControlada log "fim" and resume the timers, and the buttons go back to
    // idle.
    controle->Liberar();
    ASSERT_TRUE(AguardarFimDaExecucao());
    EXPECT_EQ(Botoes(), "110");
    EXPECT_EQ(Log(), QStringList{"fim"});
}

// One run at a time: a second click while a run starts is dropped; a timer of the other kind falling due then
// has its run started as soon as the run in course ends.
TEST_F(JanelaPrincipal, PedidosDeInicioDuranteOutraExecucao) {
    CriarJanela();
    UsarThreadsControladas();
    Clicar("btnEnviar2");
    // Still starting: the worker has not paused the timers yet.
    Clicar("btnBuscar");
    // The export timer's run is the same kind as the send run that is starting, so it is dropped.
    // The import timer's run is kept for later.
    Disparar([this] { Agenda().TimerExportacaoTimer(); });
    Disparar([this] { Agenda().TimerImportacaoTimer(); });
    EXPECT_TRUE(Agenda().ManterTempoImportacao);  // the run's own flags stay
    ASSERT_TRUE(AguardarEmExecucao());
    // Only the send run was created: the fetch click was dropped, and the import run is still
    // waiting.
    EXPECT_EQ(enviosCriados, 1);
    EXPECT_EQ(buscasCriadas, 0);

    controle->Liberar();
    // Once the send run ends, the waiting fetch run starts by itself.
    ASSERT_TRUE(Aguardar([this] { return buscasCriadas == 1; }));
    EXPECT_EQ(enviosCriados, 1);
    // An empty handler only notes the new ThreadAtual in estados, so the wait below also covers
    // the fetch run.
    Disparar([] {});
    ASSERT_TRUE(AguardarFimDaExecucao());
    EXPECT_EQ(enviosCriados, 1);
    EXPECT_EQ(buscasCriadas, 1);
}

TEST_F(JanelaPrincipal, CancelarAcaoDevolveAJanelaAoRepouso) {
    CriarJanela();
    UsarThreadsControladas();
    // The step runs on the main thread: it shows the progress bar and writes one log line.
    controle->passo = [](IJanelaPrincipal& j) {
        j.DefinirProgressoVisivel(true);
        j.AdicionarLog("trabalhando");
    };
    // The remaining export seconds are set to 600, so the cancel should rearm the export timer at
    // 600000 ms.
    Agenda().SegundosExportacao = 600;
    Clicar("btnBuscar");
    ASSERT_TRUE(Aguardar([this] { return Log() == QStringList{"trabalhando"}; }));
    const auto estado = Agenda().ThreadAtual;

    Clicar("btnCancelarEnvio");

    // The cancel is handled during the click: the run is stopped and the window is idle before the
    // worker has finished.
    EXPECT_TRUE(estado->Parado());
    EXPECT_EQ(Log(), (QStringList{"trabalhando", QString::fromUtf8("Ação cancelada")}));
    EXPECT_EQ(Texto("lblProcessamento"), QString::fromUtf8("Ação cancelada"));
    EXPECT_FALSE(Elemento<QProgressBar>("pgProgressoGeral")->isVisible());
    EXPECT_EQ(Botoes(), "110");
    EXPECT_FALSE(Agenda().ExecucaoAtiva());
    EXPECT_EQ(Agenda().TimerExportacao->Interval(), 600000);
    EXPECT_EQ(Agenda().TimerImportacao->Interval(), 3600000);
    ASSERT_TRUE(estado->AguardarTermino(5s));
    // Gives any call the worker queued on its way out time to reach the window, so the check below
    // shows it changed nothing.
    QTest::qWait(50);
    // abortada is set only by ThreadControlada's EAbortado catch, so it shows that the worker's
    // last Synchronize was refused.
    EXPECT_TRUE(controle->abortada);
    EXPECT_EQ(Log().size(), 2);  // the stopped run wrote nothing more
}

// A click that waits while the log lets events run is handled there, and the rest of the interrupted call
// leaves the window alone.
TEST_F(JanelaPrincipal, CancelarProcessadoDentroDoLog) {
    CriarJanela();
    UsarThreadsControladas();
    controle->passo = [this](IJanelaPrincipal& j) {
        // A queued click runs only when an event loop turns, which happens while AdicionarLog
        // writes.
        QMetaObject::invokeMethod(Elemento<QPushButton>("btnCancelarEnvio"), "click", Qt::QueuedConnection);
        j.AdicionarLog("linha 1\r\nlinha 2");
        // These steps come after the cancel has been handled, and the checks below show they leave
        // no trace in the status or the log.
        j.DefinirStatus("depois");
        j.AdicionarLog("depois");
    };
    Clicar("btnEnviar2");
    // The run ends through EAbortado, without the test releasing it.
    ASSERT_TRUE(Aguardar([this] { return controle->abortada.load(); }));

    EXPECT_EQ(Log(), (QStringList{"linha 1", "linha 2", QString::fromUtf8("Ação cancelada")}));
    EXPECT_EQ(Texto("lblProcessamento"), QString::fromUtf8("Ação cancelada"));
    EXPECT_EQ(Botoes(), "110");
}

TEST_F(JanelaPrincipal, IntervaloQueNaoEhNumeroEhRelatadoUmaVezEParaSoAqueleTipo) {
    // A non-numeric export interval, while the import interval stays valid.
    Configurar("TimerExportacao", "abc");
    CriarJanela();
    Tick();
    Tick();
    Tick();

    // Three ticks produce a single box, so the error is reported only once.
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].texto, "'abc' is not a valid integer value.");
    EXPECT_FALSE(Agenda().TimerExportacao->Enabled());
    EXPECT_TRUE(Agenda().TimerImportacao->Enabled());
    EXPECT_EQ(Texto("labIntervaloExportacao"), "----- (Pausado)");
    EXPECT_EQ(Texto("labIntervaloImportacao"), "60 min");

    // A valid value later rearms the export timer at 5 minutes (300000 ms), with no new box.
    Configurar("TimerExportacao", "5");
    Tick();
    EXPECT_TRUE(Agenda().TimerExportacao->Enabled());
    EXPECT_EQ(Agenda().TimerExportacao->Interval(), 300000);
    EXPECT_EQ(caixas.size(), 1u);
}

TEST_F(JanelaPrincipal, ConfiguracoesParamOsTimersEnquantoEstaoAbertas) {
    CriarJanela();
    // The export countdown is set to 5 s, to check that the open dialog holds it there.
    Agenda().SegundosExportacao = 5;
    bool pausados = false;
    QTimer fechador;
    fechador.setInterval(5);
    // Runs inside the settings dialog's own event loop. Message boxes are left to the respondedor.
    QObject::connect(&fechador, &QTimer::timeout, [&] {
        auto* dialogo = qobject_cast<QDialog*>(QApplication::activeModalWidget());
        if (!dialogo || qobject_cast<QMessageBox*>(dialogo)) return;
        Tick();
        // While the dialog is open, a tick should find both timers stopped, the export label
        // paused and the countdown still at 5.
        pausados = !Agenda().TimerImportacao->Enabled() && !Agenda().TimerExportacao->Enabled() &&
                   Texto("labIntervaloExportacao") == "30 min (Pausado)" && Agenda().SegundosExportacao == 5;
        // A new interval written while the dialog is open takes effect when it closes: 7 minutes
        // gives 420000 ms and 420 seconds.
        Configurar("TimerExportacao", "7");
        dialogo->reject();
    });
    fechador.start();

    // trigger() returns only after fechador has closed the dialog.
    Elemento<QAction>("Configuraes2")->trigger();

    EXPECT_TRUE(pausados);
    EXPECT_TRUE(Agenda().TimerExportacao->Enabled());
    EXPECT_EQ(Agenda().TimerExportacao->Interval(), 420000);
    EXPECT_EQ(Agenda().SegundosExportacao, 420);
    EXPECT_TRUE(Agenda().TimerImportacao->Enabled());
    EXPECT_TRUE(caixas.empty());
}

class AlertaPendentes : public JanelaPrincipal {
protected:
    // The server is started and its address written before the window is built, so the window
    // reads that address.
    void SetUp() override {
        JanelaPrincipal::SetUp();
        servidor.Iniciar();
        Configurar("WebService", servidor.EnderecoBase());
        Configurar("EnviarEmailParaSuporte", "-1");
        // A folder name beyond ASCII: the setting is Windows-1252, the name on disk UTF-8.
        fs::create_directory(pasta.Arquivo("importação"));
        Configurar("PastaImportacao", NativoParaTexto(pasta.Arquivo("importação")));
        CriarJanela();
        UsarThreadsControladas();
    }
    ServidorQuorvane servidor;
};

TEST_F(AlertaPendentes, UmArquivoNaoAlertaDoisAlertam) {
    // With one pending file, the fetch starts and no email is sent.
    pasta.Escrever("importação/a.txt", "x");
    Clicar("btnBuscar");
    EXPECT_EQ(servidor.Requisicoes(Script::Email), 0);
    EXPECT_EQ(buscasCriadas, 1);
    controle->Liberar();
    ASSERT_TRUE(AguardarFimDaExecucao());

    // A second file, with its extension in upper case, also counts as pending.
    pasta.Escrever("importação/b.TXT", "x");
    // Reter holds the second run so that it stays active while the email is checked.
    controle->Reter();
    Clicar("btnBuscar");
    // The email is sent during the click, before the run is created, so it is already recorded
    // here.
    ASSERT_EQ(servidor.Emails().size(), 1u);
    const FormularioRecebido email = servidor.Emails()[0];
    // The type segment is the lowercased TipoErp, and the client id and the company name match the
    // company text encoded in the token.
    EXPECT_EQ(email.tipo, "erpx");
    EXPECT_EQ(email.Valor("idClienteZanth"), "123");
    EXPECT_EQ(email.Valor("nomeEmpresa"), Empresa);
    EXPECT_EQ(email.Valor("qtdeArquivos"), "2");
    EXPECT_EQ(email.Valor("mensagem"),
              txt::MensagemEmailInicio + "2" + txt::MensagemEmailMeio + NativoParaTexto(pasta.Arquivo("importação")));
    EXPECT_EQ(buscasCriadas, 2);
}

TEST_F(AlertaPendentes, UmaFalhaVaiAoLogEAExecucaoComecaAssimMesmo) {
    pasta.Escrever("importação/a.txt", "x");
    pasta.Escrever("importação/b.txt", "x");
    ComportamentoScript erro;
    erro.status = 500;
    // The email script answers with status 500.
    servidor.DefinirComportamento(Script::Email, erro);

    Clicar("btnBuscar");

    ASSERT_EQ(Log().size(), 1);
    // The log line is the error text followed by the HTTP status line.
    EXPECT_TRUE(Log()[0].startsWith(Q(txt::ErroEnviarEmail) + "HTTP/1.1 500")) << Log()[0].toStdString();
    // The failure goes to the log, and the fetch run still starts.
    EXPECT_EQ(buscasCriadas, 1);
}

TEST_F(JanelaPrincipal, FecharEmModoSilenciosoSoMinimiza) {
    CriarJanela();
    UsarThreadsControladas();
    Clicar("btnEnviar2");
    ASSERT_TRUE(AguardarEmExecucao());
    const auto estado = Agenda().ThreadAtual;

    Configurar("ModoSilencioso", "1");  // read at every close request
    QSignalSpy terminoRecusado(janela.get(), &TFrmPrincipal::TerminoSolicitado);
    // The close is refused: no termination signal is sent, the window is minimised and the run
    // goes on.
    EXPECT_FALSE(janela->close());
    EXPECT_EQ(terminoRecusado.count(), 0);
    EXPECT_TRUE(janela->isMinimized());
    EXPECT_FALSE(estado->Parado());

    // With silent mode off, the close is accepted, the signal is emitted once and the running
    // worker is stopped.
    Configurar("ModoSilencioso", "0");
    QSignalSpy termino(janela.get(), &TFrmPrincipal::TerminoSolicitado);
    EXPECT_TRUE(janela->close());
    EXPECT_EQ(termino.count(), 1);
    EXPECT_TRUE(estado->Parado());
    EXPECT_TRUE(estado->AguardarTermino(5s));
    // abortada shows that the worker ended through EAbortado.
    EXPECT_TRUE(controle->abortada);
}

TEST_F(JanelaPrincipal, RelatorioDeErroDeUmManipulador) {
    CriarJanela();
    // A period is added only after a final character that sorts after '.'. So messages ending in
    // '!' or ',' are kept as they are, and an empty message stays empty.
    const std::pair<std::string, QString> casos[] = {
        {W("Token inválido"), QString::fromUtf8("Token inválido.")},
        {"Falhou!", "Falhou!"},  // '!' sorts before '.'
        {"Pronto.", "Pronto."},
        {"valor,", "valor,"},
        {W("ação"), QString::fromUtf8("ação.")},
        {"", ""},
    };
    for (const auto& [mensagem, esperado] : casos) {
        caixas.clear();
        bool depoisDoErro = false;
        // Tratar catches the exception, shows it in a critical box and returns. The throw leaves
        // the lambda, so depoisDoErro stays false.
        janela->Tratar([&] {
            throw std::runtime_error(mensagem);
            depoisDoErro = true;
        });
        ASSERT_EQ(caixas.size(), 1u);
        EXPECT_EQ(caixas[0].texto, esperado);
        EXPECT_EQ(caixas[0].titulo, "Sincronizador Quorvane");
        EXPECT_EQ(caixas[0].icone, QMessageBox::Critical);
        EXPECT_FALSE(depoisDoErro);
    }
}

TEST(InstanciaUnica, UmProgramaPorArquivoDeConfiguracao) {
    PastaTemporaria pasta;
    // The lock file is named after the settings file.
    const std::string trava = pasta.Arquivo("ConfigQuorvane.ini.lock");
    {
        InstanciaUnica primeira(trava);
        EXPECT_TRUE(primeira.Obtida());
        // A second holder of the same path fails while the first one is alive.
        InstanciaUnica segunda(trava);
        EXPECT_FALSE(segunda.Obtida());
    }
    // Leaving the block releases both holders, so the path can be taken again.
    InstanciaUnica depois(trava);
    EXPECT_TRUE(depois.Obtida());
}

// Whole runs, with the real workers, against the stand-in web service.
class ExecucoesReais : public JanelaPrincipal {
protected:
    // These fixtures use the real workers: there is no CriarThread override, and the server
    // address is set before the window reads the settings.
    void SetUp() override {
        JanelaPrincipal::SetUp();
        servidor.Iniciar();
        Configurar("WebService", servidor.EnderecoBase());
        CriarJanela();
    }
    // The sorted names of the regular files in a subfolder, so comparisons do not depend on
    // directory order.
    std::vector<std::string> Arquivos(const char* subpasta) const {
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta.Arquivo(subpasta)))
            if (entrada.is_regular_file()) nomes.push_back(entrada.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    ServidorQuorvane servidor;
};

TEST_F(ExecucoesReais, EnviarSobeEArquivaCadaArquivo) {
    pasta.Escrever("exportacao/a.txt", "H|1\r\nlinha a\r\n");
    pasta.Escrever("exportacao/b.txt", "H|2\r\nlinha b\r\n");
    // b.txt is made an hour older, so it is sent first.
    fs::last_write_time(pasta.Arquivo("exportacao/b.txt"), fs::file_time_type::clock::now() - 1h);

    Clicar("btnEnviar2");
    ASSERT_TRUE(AguardarFimDaExecucao());

    ASSERT_EQ(servidor.Uploads().size(), 2u);
    EXPECT_EQ(servidor.Uploads()[0].nomeEnviado, pasta.Arquivo("exportacao") + "/b.txt");  // oldest first
    EXPECT_TRUE(Arquivos("exportacao").empty());
    const auto enviados = Arquivos("enviados");
    ASSERT_EQ(enviados.size(), 2u);
    // Each file is archived exactly once, under a name starting with "bkp_" and ending with "_"
    // plus its own name.
    for (const std::string nome : {"a.txt", "b.txt"})
        EXPECT_EQ(std::count_if(enviados.begin(), enviados.end(),
                                [&](const std::string& e) { return e.starts_with("bkp_") && e.ends_with("_" + nome); }),
                  1)
            << nome;
    const QStringList log = Log();
    ASSERT_FALSE(log.isEmpty());
    // The first log line names the oldest file.
    EXPECT_EQ(log[0], Q(txt::EnviandoArquivoAspas + "b.txt" + txt::ParaOServidor));
    EXPECT_EQ(log.filter("Arquivo processado.").size(), 2);
    EXPECT_EQ(Texto("lblProcessamento"), Q(txt::TermineiProcessar));
    EXPECT_EQ(Botoes(), "110");
    EXPECT_TRUE(Agenda().TimerExportacao->Enabled());
}

TEST_F(ExecucoesReais, BuscarArquivosBaixaParaAPastaDeImportacao) {
    Clicar("btnBuscar");
    ASSERT_TRUE(AguardarFimDaExecucao());

    ASSERT_EQ(servidor.Exportacoes().size(), 1u);
    const std::string nome = servidor.Exportacoes()[0].nomeArquivo;
    EXPECT_EQ(Arquivos("importacao"), std::vector<std::string>{nome});
    // One finalization follows the download.
    EXPECT_EQ(servidor.Finalizacoes().size(), 1u);
    ASSERT_FALSE(Log().isEmpty());
    EXPECT_EQ(Log()[0], Q(txt::BaixandoArquivo + nome));
    EXPECT_EQ(Botoes(), "110");
}

TEST_F(ExecucoesReais, CancelarUmEnvioEmCurso) {
    pasta.Escrever("exportacao/a.txt", "H|1\r\nlinha a\r\n");
    ComportamentoScript lento;
    // The upload answer is held for 20 s, far longer than the 3 s the cancel is allowed.
    lento.atraso = 20s;
    servidor.DefinirComportamento(Script::Upload, lento);

    Clicar("btnEnviar2");
    // Waits until the upload has reached the server, so the cancel hits a request that is in
    // flight.
    ASSERT_TRUE(Aguardar([&] { return servidor.Requisicoes(Script::Upload) == 1; }));
    const auto estado = Agenda().ThreadAtual;
    Clicar("btnCancelarEnvio");

    // The worker ends well before the 20 s delay is over.
    EXPECT_TRUE(estado->AguardarTermino(3s));
    EXPECT_EQ(Log().last(), QString::fromUtf8("Ação cancelada"));
    EXPECT_EQ(Texto("lblProcessamento"), QString::fromUtf8("Ação cancelada"));
    EXPECT_EQ(Botoes(), "110");
    EXPECT_EQ(Arquivos("exportacao"), std::vector<std::string>{"a.txt"});  // not archived: it goes next time
    EXPECT_TRUE(Arquivos("enviados").empty());
}

}  // namespace
