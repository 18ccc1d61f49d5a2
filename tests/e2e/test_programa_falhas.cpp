// The real program killed (SIGKILL) at random moments of its export and import runs and started again each
// time, then left to finish both runs: no export file is lost or archived twice, no import file is ever seen
// half-written, and nothing temporary stays behind.
#include <fstream>
#include <iterator>
#include <map>
#include <random>

#include "ProgramaSobXvfb.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

std::string Ler(const fs::path& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(arquivo), {});
}

// About `bytes` of CR LF text lines, different for every draw.
std::string Texto(std::mt19937& sorteio, std::size_t bytes) {
    std::uniform_int_distribution<int> letra('A', 'Z');
    std::string texto;
    while (texto.size() < bytes) {
        for (int i = 0; i < 78; ++i) texto += static_cast<char>(letra(sorteio));
        texto += "\r\n";
    }
    return texto;
}

std::string SemPrimeiraLinha(const std::string& texto) {
    return texto.substr(texto.find("\r\n") + 2);
}

class ProgramaInterrompido : public Programa {
protected:
    void SetUp() override {
        Programa::SetUp();
        if (IsSkipped() || HasFatalFailure()) return;
        std::ofstream(pasta.Arquivo("ConfigQuorvane.ini"), std::ios::app | std::ios::binary)
            << "RemoverPrimeiraLinhaDoArquivo=-1\r\n";
        // Slow enough that a kill lands inside a run: each upload waits for its answer, each download trickles.
        servidor.Alterar(Script::Upload, [](ComportamentoScript& c) { c.atraso = 300ms; });
        servidor.Alterar(Script::Download, [](ComportamentoScript& c) { c.bytesPorSegundo = 4'000'000; });
        // More than the import runs of the test take: every file the program may receive is known.
        for (int i = 10; i < 22; ++i) {
            const std::string nome = "imp" + std::to_string(i) + ".txt";
            importacoes[nome] =
                "H|" + std::to_string(i) + "|X|DATA-" + std::to_string(i) + "|\r\n" + Texto(sorteio, 1'500'000);
            servidor.EnfileirarExportacao(nome, importacoes[nome]);
        }
    }

    void NovosArquivosDeExportacao(int quantos) {
        for (int i = 0; i < quantos; ++i) {
            const std::string nome = "exp" + std::to_string(10 + exportacoes.size()) + ".txt";
            exportacoes[nome] = Texto(sorteio, 200'000);
            pasta.Escrever("exportacao/" + nome, exportacoes[nome]);
        }
    }

    // Clicks the run's button until the server sees the run's first request (clicks during a run are ignored).
    bool IniciarExecucao(const std::string& janela, Script primeiraRequisicao) {
        const int antes = servidor.Requisicoes(primeiraRequisicao);
        return Aguardar(
            [&] {
                primeiraRequisicao == Script::Upload ? ClicarEnviar(janela) : ClicarBuscar(janela);
                return Aguardar([&] { return servidor.Requisicoes(primeiraRequisicao) > antes; }, 1s);
            },
            30s);
    }

    // Every import file in place is one the server sent, whole: with its header line or without it.
    void VerificarImportacoesInteiras(const std::string& quando) {
        for (const std::string& nome : Arquivos(pasta.Arquivo("importacao"))) {
            if (nome.starts_with(".")) continue;  // a download in progress
            ASSERT_TRUE(importacoes.contains(nome)) << nome << " " << quando;
            const std::string conteudo = pasta.Ler("importacao/" + nome);
            EXPECT_TRUE(conteudo == importacoes[nome] || conteudo == SemPrimeiraLinha(importacoes[nome]))
                << nome << " is partial (" << conteudo.size() << " bytes) " << quando;
        }
    }

    std::mt19937 sorteio{20261217};
    std::map<std::string, std::string> importacoes, exportacoes;
};

TEST_F(ProgramaInterrompido, KillsDuringRunsLoseNoFileAndLeaveNothingTemporary) {
    for (int morte = 0; morte < 10; ++morte) {
        const bool envio = morte % 2 == 0;
        if (envio) NovosArquivosDeExportacao(3);
        auto programa = IniciarPrograma();
        const std::string janela = JanelaChamada("Quorvane Sincronizador 3.6");
        ASSERT_FALSE(janela.empty()) << "the main window did not show";
        ASSERT_TRUE(IniciarExecucao(janela, envio ? Script::Upload : Script::Exportacao)) << "run " << morte;
        std::this_thread::sleep_for(std::chrono::milliseconds(std::uniform_int_distribution(0, 1500)(sorteio)));
        programa->Matar();
        VerificarImportacoesInteiras("after kill " + std::to_string(morte));
    }

    // Started once more and left to finish both runs.
    auto programa = IniciarPrograma();
    const std::string janela = JanelaChamada("Quorvane Sincronizador 3.6");
    ASSERT_FALSE(janela.empty());
    ASSERT_TRUE(IniciarExecucao(janela, Script::Upload));
    ASSERT_TRUE(Aguardar([&] { return Arquivos(pasta.Arquivo("exportacao")).empty(); }, 60s));
    const std::size_t exportacoesAntes = servidor.Exportacoes().size();
    ASSERT_TRUE(IniciarExecucao(janela, Script::Exportacao));
    ASSERT_TRUE(Aguardar([&] { return servidor.Exportacoes().size() > exportacoesAntes; }, 30s));
    const std::string ultima = servidor.Exportacoes().back().nomeArquivo;
    ASSERT_TRUE(importacoes.contains(ultima)) << ultima;
    ASSERT_TRUE(Aguardar(
        [&] {
            return pasta.Existe("importacao/" + ultima) &&
                   pasta.Ler("importacao/" + ultima) == SemPrimeiraLinha(importacoes[ultima]);
        },
        60s));
    PedirFechamento(display_, janela);
    EXPECT_EQ(programa->Aguardar(10s), std::optional<int>(0));

    // Every export file reached the server whole at least once and sits in the archive exactly once.
    const auto uploads = servidor.Uploads();
    const std::vector<std::string> arquivados = Arquivos(pasta.Arquivo("enviados"));
    EXPECT_EQ(arquivados.size(), exportacoes.size());
    for (const auto& [nome, conteudo] : exportacoes) {
        EXPECT_TRUE(std::any_of(
            uploads.begin(), uploads.end(),
            [&](const UploadRecebido& u) { return u.nomeEnviado.ends_with("/" + nome) && Ler(u.caminho) == conteudo; }))
            << nome << " never reached the server whole";
        std::vector<std::string> copias;
        std::copy_if(arquivados.begin(), arquivados.end(), std::back_inserter(copias),
                     [&](const std::string& a) { return a.starts_with("bkp_") && a.ends_with("_" + nome); });
        ASSERT_EQ(copias.size(), 1u) << nome;
        EXPECT_TRUE(pasta.Ler("enviados/" + copias[0]) == conteudo) << nome << " archived with other bytes";
    }

    // No import file is partial, and nothing temporary is left anywhere.
    VerificarImportacoesInteiras("at the end");
    for (const std::string& nome : Arquivos(pasta.Arquivo("importacao"))) EXPECT_FALSE(nome.starts_with(".")) << nome;
    EXPECT_FALSE(pasta.Existe("importacao/temp/Novo.txt"));
    for (const std::string& nome : Arquivos(pasta.Caminho()))
        EXPECT_TRUE(nome == "SincronizadorQuorvane" || nome == "ConfigQuorvane.ini" ||
                    nome == "ConfigQuorvane.ini.lock")
            << nome;
}

}  // namespace
