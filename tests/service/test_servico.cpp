// The service program as a child process with no display and no platform plug-in, on a settings file of each
// test's own, against the stand-in web service on loopback; and the settings watch of its front end in-process.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ServidorQuorvane.h"
#include "platform/InstanciaUnica.h"
#include "scheduler/Temporizador.h"
#include "service/Servico.h"
#include "settings/uConfiguracoes.h"
#include "support/AmbienteQtCore.h"
#include "support/LimitesDeTeste.h"
#include "support/PastaTemporaria.h"
#include "util/Texto.h"
#include "util/Textos.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

extern char** environ;

namespace {

// Polls `condicao` every 20 ms until it holds, returning false once the deadline has passed. The
// condition is always evaluated at least once, so a zero limit still makes one check, which
// `Termino(0ms)` relies on.
template <class F>
bool Aguardar(F condicao, std::chrono::milliseconds limite = 20s) {
    const auto prazo = std::chrono::steady_clock::now() + limite;
    while (!condicao()) {
        if (std::chrono::steady_clock::now() > prazo) return false;
        std::this_thread::sleep_for(20ms);
    }
    return true;
}

// The service started on a settings file, its standard output and error going to files; killed (SIGKILL) when
// the object goes if it has not ended by then.
class ProcessoServico {
public:
    // Copies the environment minus the display, platform plug-in and journal variables, then
    // spawns SERVICO with the settings path as its only argument.
    ProcessoServico(const std::string& configuracoes, const std::string& saida, const std::string& erros) {
        std::vector<std::string> variaveis;
        for (char** v = environ; *v; ++v) {
            const std::string variavel = *v;
            // No display, no platform plug-in, and not the journal: as on a server, run from a terminal.
            if (!variavel.starts_with("DISPLAY=") && !variavel.starts_with("WAYLAND_DISPLAY=") &&
                !variavel.starts_with("QT_QPA_PLATFORM=") && !variavel.starts_with("JOURNAL_STREAM="))
                variaveis.push_back(variavel);
        }
        // `envp` points into the strings of `variaveis`, which outlive the spawn. The list must
        // end with a null pointer.
        std::vector<char*> envp;
        for (auto& v : variaveis) envp.push_back(v.data());
        envp.push_back(nullptr);
        // Copied into local strings because `argv` needs non-const `char*`.
        std::string programa = SERVICO, argumento = configuracoes;
        char* argv[] = {programa.data(), argumento.data(), nullptr};
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // The child's descriptors 1 and 2 are opened before it runs. O_TRUNC makes each start
        // begin with empty files.
        posix_spawn_file_actions_addopen(&acoes, 1, saida.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        posix_spawn_file_actions_addopen(&acoes, 2, erros.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        EXPECT_EQ(posix_spawn(&pid_, programa.c_str(), &acoes, nullptr, argv, envp.data()), 0);
        posix_spawn_file_actions_destroy(&acoes);
    }
    // Kills and reaps only a child that was spawned and not yet reaped by `Termino`. Once
    // `codigo_` is set, the pid is no longer ours to signal.
    ~ProcessoServico() {
        if (pid_ > 0 && !codigo_) {
            ::kill(pid_, SIGKILL);
            ::waitpid(pid_, nullptr, 0);
        }
    }
    ProcessoServico(const ProcessoServico&) = delete;
    ProcessoServico& operator=(const ProcessoServico&) = delete;

    void Sinal(int sinal) const { ::kill(pid_, sinal); }

    // The exit status once it has ended within `limite`; nothing otherwise.
    std::optional<int> Termino(std::chrono::milliseconds limite) {
        // Reaps without blocking. An exit gives its status; a death by signal gives 128 plus the
        // signal number, so SIGKILL (9) gives 137. After reaping, a later `waitpid` no longer
        // returns `pid_`, so the stored code is kept and returned at once.
        Aguardar(
            [this] {
                int status = 0;
                if (::waitpid(pid_, &status, WNOHANG) == pid_)
                    codigo_ = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
                return codigo_.has_value();
            },
            limite);
        return codigo_;
    }

private:
    pid_t pid_ = -1;
    std::optional<int> codigo_;
};

class ProgramaServico : public ::testing::Test {
protected:
    // The server must be started before `EnderecoBase()` is read. `TConfiguracoes` is pointed at
    // this test's file before the settings are written into it.
    void SetUp() override {
        servidor.Iniciar();
        for (const char* nome : {"importacao", "exportacao", "enviados"}) fs::create_directory(pasta.Arquivo(nome));
        TConfiguracoes::DefinirArquivo(configuracoes);
        for (const auto& [chave, valor] : std::vector<std::pair<std::string, std::string>>{
                 {"token", "MTIzIC0gRW1wcmVzYSBUZXN0ZXx8eA=="},  // "123 - Empresa Teste||x"
                 {"PastaImportacao", pasta.Arquivo("importacao")},
                 {"PastaExportacao", pasta.Arquivo("exportacao")},
                 {"PastaExportados", pasta.Arquivo("enviados")},
                 {"TipoErp", "erpx"},
                 {"WebService", servidor.EnderecoBase()}})
            TConfiguracoes::GravarConfiguracao("CONFIGURACAO", chave, valor);
    }

    // The suffix gives a process its own output files. `Saida()` reads only the unsuffixed one.
    std::unique_ptr<ProcessoServico> Iniciar(const std::string& sufixo = "") {
        auto servico = std::make_unique<ProcessoServico>(configuracoes, pasta.Arquivo("saida" + sufixo),
                                                         pasta.Arquivo("erros" + sufixo));
        // Running once it holds the settings file's lock.
        EXPECT_TRUE(Aguardar([this] { return !InstanciaUnica(configuracoes + ".lock").Obtida(); }));
        return servico;
    }
    // Empty until the child has created its output file.
    std::string Saida() const { return pasta.Existe("saida") ? pasta.Ler("saida") : ""; }
    // Expected texts are in CP1252 and the output is UTF-8, so they are converted before
    // searching.
    bool SaidaContem(const std::string& cp1252) const {
        return Saida().find(Cp1252ParaUtf8(cp1252)) != std::string::npos;
    }
    // Directory order is unspecified. Callers compare only counts, emptiness, or a single name.
    std::vector<std::string> Arquivos(const char* subpasta) const {
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pasta.Arquivo(subpasta)))
            nomes.push_back(entrada.path().filename().string());
        return nomes;
    }

    PastaTemporaria pasta;
    const std::string configuracoes = pasta.Arquivo("ConfigQuorvane.ini");
    ServidorQuorvane servidor;
};

TEST_F(ProgramaServico, LinksNoWindowLibrary) {
    std::string dependencias;
    std::FILE* ldd = ::popen(("ldd " + std::string(SERVICO)).c_str(), "r");
    ASSERT_NE(ldd, nullptr);
    char bloco[4096];
    // Reads the pipe until `fread` returns 0, at end of output or on error.
    for (std::size_t lidos; (lidos = std::fread(bloco, 1, sizeof bloco, ldd)) > 0;) dependencias.append(bloco, lidos);
    ::pclose(ldd);
    // QtCore must be linked, and neither the GUI nor the widget library may be.
    EXPECT_NE(dependencias.find("libQt6Core"), std::string::npos);
    EXPECT_EQ(dependencias.find("libQt6Gui"), std::string::npos);
    EXPECT_EQ(dependencias.find("libQt6Widgets"), std::string::npos);
}

TEST_F(ProgramaServico, Sigusr1ExportsEveryFileAndLogsEachLineWithItsKind) {
    pasta.Escrever("exportacao/a.txt", "H|1\r\nlinha a\r\n");
    pasta.Escrever("exportacao/b.txt", "H|2\r\nlinha b\r\n");
    auto servico = Iniciar();

    servico->Sinal(SIGUSR1);
    // Waits for the end-of-run message and prints the output if it never comes.
    ASSERT_TRUE(Aguardar([this] { return SaidaContem(txt::TermineiProcessar); })) << Saida();

    // Both files must be uploaded, leave the export folder and land in the sent folder.
    EXPECT_EQ(servidor.Uploads().size(), 2u);
    EXPECT_TRUE(Arquivos("exportacao").empty());
    EXPECT_EQ(Arquivos("enviados").size(), 2u);
    EXPECT_TRUE(SaidaContem(txt::EnviandoArquivoAspas + "a.txt" + txt::ParaOServidor));
    // The server's answer comes as "Retorno do Servidor:\r\n" + answer: one entry, several lines.
    EXPECT_TRUE(SaidaContem(txt::PrefixoExportacao + "Retorno do Servidor:\n"));
    // Not the journal: every line carries the local date and time, then the settings file in use, then the
    // run's lines with their kind.
    const std::string hora = "\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d ";
    // The first line is the settings-file header. Every later line, including continuation lines
    // of a multi-line entry, must carry the time stamp and the export kind.
    std::istringstream linhas(Saida());
    std::string l;
    ASSERT_TRUE(std::getline(linhas, l));
    EXPECT_TRUE(std::regex_match(l, std::regex(hora + ".*")) &&
                l.ends_with(Cp1252ParaUtf8(txt::ArquivoDeConfiguracoesEmUso) + pasta.Arquivo("ConfigQuorvane.ini")))
        << l;
    const std::regex linha(hora + Cp1252ParaUtf8(txt::PrefixoExportacao) + ".*");
    while (std::getline(linhas, l)) EXPECT_TRUE(std::regex_match(l, linha)) << l;
    // Nothing may be written to standard error.
    EXPECT_EQ(pasta.Ler("erros"), "");

    servico->Sinal(SIGTERM);
    EXPECT_EQ(servico->Termino(5s), 0);
}

TEST_F(ProgramaServico, Sigusr2ImportsTheServersFile) {
    auto servico = Iniciar();

    servico->Sinal(SIGUSR2);
    // On timeout, both the error and the standard output are printed.
    ASSERT_TRUE(Aguardar([this] { return servidor.Finalizacoes().size() == 1; })) << pasta.Ler("erros") << Saida();

    ASSERT_EQ(servidor.Exportacoes().size(), 1u);
    // The name of the server's export is the file the import must leave, alone, in the import
    // folder.
    const std::string nome = servidor.Exportacoes()[0].nomeArquivo;
    EXPECT_TRUE(Aguardar([&] { return Arquivos("importacao") == std::vector<std::string>{nome}; }));
    EXPECT_TRUE(Aguardar([&] { return SaidaContem(txt::PrefixoImportacao + txt::BaixandoArquivo + nome); }));
}

TEST_F(ProgramaServico, SigtermDuringAnUploadEndsAtOnceAndKeepsTheFile) {
    pasta.Escrever("exportacao/a.txt", "H|1\r\nlinha a\r\n");
    ComportamentoScript lento;
    // The upload answer is held for 20 s, far beyond the 2 s allowed for the ending below.
    lento.atraso = 20s;
    servidor.DefinirComportamento(Script::Upload, lento);
    auto servico = Iniciar();
    servico->Sinal(SIGUSR1);
    // SIGTERM is sent only once the server has the upload request in hand.
    ASSERT_TRUE(Aguardar([&] { return servidor.Requisicoes(Script::Upload) == 1; }));

    servico->Sinal(SIGTERM);

    EXPECT_EQ(servico->Termino(2s), 0);
    EXPECT_EQ(Arquivos("exportacao"), std::vector<std::string>{"a.txt"});  // not confirmed: it goes next time
    EXPECT_EQ(pasta.Ler("exportacao/a.txt"), "H|1\r\nlinha a\r\n");
    EXPECT_TRUE(Arquivos("enviados").empty());
}

// The alert holds the main thread while it waits for its request; the ending is seen all the same.
TEST_F(ProgramaServico, SigtermDuringThePendingFilesAlertEndsAtOnceWithNoRun) {
    // Two files left in the import folder, with support e-mail enabled, lead to the alert. The
    // e-mail script never answers, so the request stays pending.
    for (const char* nome : {"importacao/a.txt", "importacao/b.txt"}) pasta.Escrever(nome, "x");
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "EnviarEmailParaSuporte", "-1");
    servidor.Alterar(Script::Email, [](ComportamentoScript& c) { c.nuncaResponder = true; });
    auto servico = Iniciar();
    servico->Sinal(SIGUSR2);
    ASSERT_TRUE(Aguardar([&] { return servidor.Requisicoes(Script::Email) == 1; }));

    servico->Sinal(SIGTERM);

    EXPECT_EQ(servico->Termino(2s), 0);
    // Ending while the alert waits must start neither run: no export request and no lines of
    // either kind.
    EXPECT_EQ(servidor.Requisicoes(Script::Exportacao), 0);
    EXPECT_FALSE(SaidaContem(txt::PrefixoImportacao)) << Saida();
    EXPECT_FALSE(SaidaContem(txt::PrefixoExportacao)) << Saida();
}

TEST_F(ProgramaServico, SecondStartOnTheSameSettingsIsRefused) {
    auto primeiro = Iniciar();
    // Started directly, with its own output files, so the first instance's output stays untouched.
    ProcessoServico segundo(configuracoes, pasta.Arquivo("saida2"), pasta.Arquivo("erros2"));

    EXPECT_EQ(segundo.Termino(10s), 69);  // EX_UNAVAILABLE: systemd does not restart it
    EXPECT_EQ(pasta.Ler("erros2"), Cp1252ParaUtf8(txt::JaEmExecucao) + "\n");
    // A single non-blocking check that the first instance is still running.
    EXPECT_FALSE(primeiro->Termino(0ms));
}

// In-process: the front end re-arms the intervals when the settings file's intervals change, and only then (the
// program's own writes, like the synchronisation date, leave the countdown alone).
TEST(FrenteServico, AnIntervalEditedInTheFileIsReArmed) {
    PastaTemporaria pasta;
    TConfiguracoes::DefinirArquivo(pasta.Arquivo("ConfigQuorvane.ini"));
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "token", "MTIzIC0gRW1wcmVzYSBUZXN0ZXx8eA==");
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "TimerExportacao", "30");
    // The in-process service writes to temporary files. They are closed only after the block has
    // destroyed the service.
    std::FILE* saida = std::tmpfile();
    std::FILE* erros = std::tmpfile();
    {
        Servico servico(saida, erros);
        servico.Iniciar();
        Agendador& agenda = servico.Agendamento();
        // "30" in the settings gives 30 × 60,000 = 1,800,000 ms.
        ASSERT_EQ(agenda.TimerExportacao->Interval(), 1800000);
        // Pumps Qt events on this thread in 20 ms slices, so the settings watch and the timers can
        // run.
        auto processar = [](std::chrono::milliseconds tempo) {
            const auto fim = std::chrono::steady_clock::now() + tempo;
            while (std::chrono::steady_clock::now() < fim) QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        };

        // The countdown is set to 100 before a write to another section. It must not be pushed
        // back up, only ticked down.
        agenda.SegundosExportacao = 100;
        TConfiguracoes::GravarConfiguracao("SINCRONIZACAO", "data_inicial", "01-02-2026 10:00:00");
        processar(1500ms);
        EXPECT_LE(agenda.SegundosExportacao, 100);

        // "7" gives 7 × 60,000 = 420,000 ms once the watch has noticed the edit.
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "TimerExportacao", "7");
        EXPECT_TRUE(Aguardar([&] {
            processar(20ms);
            return agenda.TimerExportacao->Interval() == 420000;
        }));
        EXPECT_TRUE(agenda.TimerExportacao->Enabled());
        // Re-arming restarts the countdown at about 420 s. 419 allows for one second already
        // counted.
        EXPECT_GE(agenda.SegundosExportacao, 419);
    }
    std::fclose(saida);
    std::fclose(erros);
}

}  // namespace
