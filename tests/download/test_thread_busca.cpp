// Import runs against the stand-in web service on loopback, with the recording window.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <optional>
#include <ostream>
#include <thread>

#include "ServidorQuorvane.h"
#include "download/uThreadBusca.h"
#include "settings/uConfiguracoes.h"
#include "support/JanelaFalsa.h"
#include "support/LimiteDeTamanho.h"
#include "support/LimitesDeTeste.h"
#include "support/PastaTemporaria.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"
#include "webservice/ClienteWeb.h"

using namespace std::chrono_literals;
namespace fs = std::filesystem;

namespace {

// Default for reading the stored date, so "never written" stays apart from a stored empty date
// (see the empty_date case).
const std::string SemValor = "(sem valor)";
const std::string Arquivo = "arquivo.txt";

// Turns a brace list into a std::vector, so EXPECT_EQ compares two values of the same type.
std::vector<std::string> Linhas(std::initializer_list<std::string> linhas) {
    return linhas;
}

class Importacao : public ::testing::Test {
protected:
    // The server is started before its EnderecoBase is written to the settings, and the settings
    // file is pointed into this test's temporary folder before anything is written to it.
    void SetUp() override {
        LimitesHttp::DefinirPadrao(LimitesDeTeste());
        servidor.Iniciar();
        fs::create_directory(pastaImportacao);
        TConfiguracoes::DefinirArquivo(pasta.Arquivo("ConfigQuorvane.ini"));
        Configurar("WebService", servidor.EnderecoBase());
        Configurar("PastaImportacao", pastaImportacao);
        Configurar("TipoErp", "ERP");
        Configurar("token", "TOKEN-1");
    }

    // Every key the tests set goes into the CONFIGURACAO section.
    static void Configurar(const std::string& chave, const std::string& valor) {
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", chave, valor);
    }
    // The date a run stored in SINCRONIZACAO, or SemValor when nothing was written.
    static std::string DataInicialGravada() {
        return TConfiguracoes::LerConfiguracao("SINCRONIZACAO", "data_inicial", SemValor);
    }

    // One whole run, started as the main window starts it; returns its state once it has ended.
    std::shared_ptr<EstadoExecucao> Executar() {
        // If AguardarTermino gives up after 30 s the test fails, but the state is still returned.
        auto estado = TThread::Iniciar(std::make_unique<ThreadBusca>(janela));
        EXPECT_TRUE(estado->AguardarTermino(30s));
        return estado;
    }

    // Changes only how the download script answers; the export and finalization scripts keep their
    // behaviour.
    void DefinirDownload(const ComportamentoScript& comportamento) {
        servidor.DefinirComportamento(Script::Download, comportamento);
    }
    // Answers the export request with this text (no file is taken from the queue).
    void ResponderExportacao(const std::string& resposta) {
        ComportamentoScript c;
        c.resposta = resposta;
        servidor.DefinirComportamento(Script::Exportacao, c);
    }

    // Names in the import folder, hidden ones and folders included.
    std::vector<std::string> NomesNaImportacao() const {
        // Sorted so the result compares with Linhas whatever order the directory is listed in.
        std::vector<std::string> nomes;
        for (const auto& entrada : fs::directory_iterator(pastaImportacao))
            nomes.push_back(entrada.path().filename().string());
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    std::string Importado(const std::string& nome) const { return pasta.Ler("importacao/" + nome); }

    // The run's log is `antes` and then one "Falha: " line holding `mensagem`, which the status line shows last.
    void EsperarFalha(const std::vector<std::string>& antes, const std::string& mensagem) const {
        // The size is asserted first, so slicing off the last line below never goes out of range;
        // rfind(prefix, 0) == 0 is a starts-with test.
        const auto log = janela.Log();
        ASSERT_EQ(log.size(), antes.size() + 1) << ::testing::PrintToString(log);
        EXPECT_EQ(std::vector<std::string>(log.begin(), log.end() - 1), antes);
        EXPECT_EQ(log.back().rfind(txt::PrefixoFalha, 0), 0u) << log.back();
        EXPECT_NE(log.back().find(mensagem), std::string::npos) << log.back();
        EXPECT_EQ(janela.UltimoStatus(), log.back());
        // Even a failed run resumes the window exactly once.
        EXPECT_EQ(janela.Retomadas(), 1);
    }

    // Declaration order matters: pastaImportacao is built from pasta, so pasta must come first.
    PastaTemporaria pasta;
    const std::string pastaImportacao = pasta.Arquivo("importacao");
    ServidorQuorvane servidor;
    JanelaFalsa janela;
};

// With no stored date, the first request asks from "01-01-2000 01:00:00". The header's second
// field ("123") becomes idLogIntegracao, and its fourth ("15-03-2016 10:20:30") becomes the stored
// date.
TEST_F(Importacao, CompleteRunStoresTheFileAndTheDateAndConfirmsTheIntegration) {
    const std::string conteudo = "A|123|B|15-03-2016 10:20:30|C\r\nD|1|PRODUTO\r\n";
    servidor.EnfileirarExportacao(Arquivo, conteudo);
    Executar();

    EXPECT_EQ(NomesNaImportacao(), Linhas({Arquivo}));
    EXPECT_EQ(Importado(Arquivo), conteudo);
    EXPECT_EQ(DataInicialGravada(), "15-03-2016 10:20:30");

    ASSERT_EQ(servidor.Exportacoes().size(), 1u);
    const auto exportacao = servidor.Exportacoes()[0].formulario;
    EXPECT_EQ(exportacao.Valor("token"), "TOKEN-1");
    EXPECT_EQ(exportacao.Valor("periodoInicial"), "01-01-2000 01:00:00");
    ASSERT_EQ(servidor.Finalizacoes().size(), 1u);
    EXPECT_EQ(servidor.Finalizacoes()[0].tipo, "erp");
    EXPECT_EQ(servidor.Finalizacoes()[0].Valor("idLogIntegracao"), "123");
    EXPECT_EQ(servidor.Finalizacoes()[0].Valor("versao"), "3.6");

    // The download, then the finalization request's body and its answer, each shown as a transfer.
    EXPECT_EQ(janela.Log(), Linhas({txt::BaixandoArquivo + Arquivo, txt::DownloadConcluido, txt::DownloadConcluido,
                                    txt::DownloadConcluido}));
    // Only the first two status lines have fixed positions; the transfer line may be anywhere,
    // with equal received and total sizes once the download is whole.
    const auto status = janela.Status();
    ASSERT_GE(status.size(), 4u);
    EXPECT_EQ(status[0], txt::AguardeGerarArquivo);
    EXPECT_EQ(status[1], txt::EnviandoArquivo);
    const std::string tamanho = FormatarKB(static_cast<int64_t>(conteudo.size()));
    EXPECT_NE(std::find(status.begin(), status.end(), "Baixando " + tamanho + " KB de " + tamanho + " KB"),
              status.end());
    EXPECT_EQ(status.back(), txt::DownloadConcluido);
    EXPECT_FALSE(janela.ProgressoVisivel());
    // One pause and one resume per run.
    EXPECT_EQ(janela.Pausas(), 1);
    EXPECT_EQ(janela.Retomadas(), 1);

    // The next run asks from the stored date on.
    servidor.EnfileirarExportacao("outro.txt", "A|124|B|16-03-2016 08:00:00|C\r\n");
    // The second export request must carry the first run's stored date, and the second run's
    // header then replaces it.
    Executar();
    ASSERT_EQ(servidor.Exportacoes().size(), 2u);
    EXPECT_EQ(servidor.Exportacoes()[1].formulario.Valor("periodoInicial"), "15-03-2016 10:20:30");
    EXPECT_EQ(DataInicialGravada(), "16-03-2016 08:00:00");
}

// The earlier "ANTIGO" file is overwritten. The script writes to comando.tmp and then renames it,
// so comando.ok only appears once it is complete.
TEST_F(Importacao, ReplacesAnEarlierFileAndStartsThePostDownloadCommand) {
    pasta.Escrever("importacao/" + Arquivo, "ANTIGO");
    pasta.Escrever("comando.sh", "#!/bin/sh\necho ok > '" + pasta.Arquivo("comando.tmp") + "'\nmv '" +
                                     pasta.Arquivo("comando.tmp") + "' '" + pasta.Arquivo("comando.ok") + "'\n");
    ::chmod(pasta.Arquivo("comando.sh").c_str(), 0755);
    Configurar("ExecutarComandoPosDownload", pasta.Arquivo("comando.sh"));
    servidor.EnfileirarExportacao(Arquivo, "A|7|B|D\r\nNOVO\r\n");
    Executar();

    EXPECT_EQ(Importado(Arquivo), "A|7|B|D\r\nNOVO\r\n");
    // The command may finish after the run has ended, so the file is polled for up to 200 × 50 ms
    // = 10 s.
    for (int i = 0; i < 200 && !pasta.Existe("comando.ok"); ++i) std::this_thread::sleep_for(50ms);
    EXPECT_TRUE(pasta.Existe("comando.ok"));
}

TEST_F(Importacao, RefusalIsLoggedAndEndsTheRun) {
    // The answer holds a two-byte UTF-8 sequence, while the expected log line holds a single byte
    // in its place: the refusal text is converted before it is logged.
    ResponderExportacao("Token inv\xC3\xA1lido");
    Executar();

    EXPECT_EQ(janela.Log(), Linhas({txt::ErroBuscarArquivo + "Token inv\xE1lido"}));
    EXPECT_EQ(janela.UltimoStatus(), txt::AguardeGerarArquivo);
    // A refused export never reaches the download script.
    EXPECT_EQ(servidor.Requisicoes(Script::Download), 0);
    EXPECT_EQ(janela.Retomadas(), 1);
}

// Names taken from the download address that name no file in the import folder: the run ends after the
// "Baixando arquivo " line, before the download is requested, and leaves nothing behind.
struct CasoNome {
    const char* descricao;
    // The name is whatever follows the last path segment's start, so "" comes from an address
    // ending in a slash.
    std::string fimDoEndereco;  // after "<base>downloads/"
    std::string nome;           // as logged
};
void PrintTo(const CasoNome& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class NomeQueNaoCria : public Importacao, public ::testing::WithParamInterface<CasoNome> {};

TEST_P(NomeQueNaoCria, EndsTheRunBeforeTheDownload) {
    ResponderExportacao(servidor.EnderecoBase() + "downloads/" + GetParam().fimDoEndereco);
    Executar();

    // The name appears both in the download line and in the Falha message.
    EsperarFalha({txt::BaixandoArquivo + GetParam().nome}, GetParam().nome);
    EXPECT_EQ(servidor.Requisicoes(Script::Download), 0);
    EXPECT_TRUE(NomesNaImportacao().empty());
    EXPECT_EQ(janela.Retomadas(), 1);
}

INSTANTIATE_TEST_SUITE_P(Importacao, NomeQueNaoCria,
                         ::testing::Values(CasoNome{"address_ending_in_slash", "", ""}, CasoNome{"dot_dot", "..", ".."},
                                           CasoNome{"dot", ".", "."}, CasoNome{"backslash", "a\\b.txt", "a\\b.txt"},
                                           CasoNome{"colon", "c:b.txt", "c:b.txt"},
                                           CasoNome{"too_long", std::string(300, 'n'), std::string(300, 'n')}),
                         [](const auto& info) { return std::string(info.param.descricao); });

// Removing the folder here makes the run fail when it opens the target. The message carries the
// system's error text for that path, and the run does not recreate the folder.
TEST_F(Importacao, MissingImportFolderEndsTheRunBeforeTheDownload) {
    fs::remove(pastaImportacao);
    servidor.EnfileirarExportacao(Arquivo, "A|1|B|D\r\n");
    Executar();

    EsperarFalha({txt::BaixandoArquivo + Arquivo}, pastaImportacao + "/" + Arquivo + ": No such file or directory");
    EXPECT_EQ(servidor.Requisicoes(Script::Download), 0);
    EXPECT_FALSE(fs::exists(pastaImportacao));
}

TEST_F(Importacao, QueryPartStaysInTheFileName) {
    // The file is served from baixar.php, but it is stored under the whole last segment, query
    // included. Its header's fourth field "D" becomes the stored date.
    std::ofstream(servidor.PastaDados() / "downloads" / "baixar.php") << "A|5|B|D\r\nlinha\r\n";
    ResponderExportacao(servidor.EnderecoBase() + "downloads/baixar.php?id=7");
    Executar();

    EXPECT_EQ(janela.Log().front(), txt::BaixandoArquivo + "baixar.php?id=7");
    EXPECT_EQ(Importado("baixar.php?id=7"), "A|5|B|D\r\nlinha\r\n");
    EXPECT_EQ(DataInicialGravada(), "D");
}

// However the body is framed, the file arrives whole; a body of length 0 gives an empty file, which has no
// header line, so nothing is stored or confirmed.
struct CasoEnquadramento {
    const char* descricao;
    Enquadramento enquadramento;
    std::string conteudo;
};
void PrintTo(const CasoEnquadramento& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class EnquadramentoDoCorpo : public Importacao, public ::testing::WithParamInterface<CasoEnquadramento> {};

// For length_zero, an empty body gives an empty file with no header, so no finalization request is
// sent.
TEST_P(EnquadramentoDoCorpo, StoresTheWholeBody) {
    ComportamentoScript c;
    c.enquadramento = GetParam().enquadramento;
    DefinirDownload(c);
    servidor.EnfileirarExportacao(Arquivo, GetParam().conteudo);
    Executar();

    EXPECT_EQ(NomesNaImportacao(), Linhas({Arquivo}));
    EXPECT_EQ(Importado(Arquivo), GetParam().conteudo);
    EXPECT_EQ(servidor.Finalizacoes().size(), GetParam().conteudo.empty() ? 0u : 1u);
    EXPECT_EQ(janela.Retomadas(), 1);
}

// About 300 KB after a valid four-field header, so the body must cross several transfers in every
// framing.
const std::string ConteudoGrande = "A|9|B|D\r\n" + std::string(300000, 'x') + "\r\n";

INSTANTIATE_TEST_SUITE_P(
    Importacao, EnquadramentoDoCorpo,
    ::testing::Values(CasoEnquadramento{"content_length", Enquadramento::ContentLength, ConteudoGrande},
                      CasoEnquadramento{"chunked", Enquadramento::Chunked, ConteudoGrande},
                      CasoEnquadramento{"until_close", Enquadramento::FechamentoDaConexao, ConteudoGrande},
                      CasoEnquadramento{"length_zero", Enquadramento::ContentLength, ""}),
    [](const auto& info) { return std::string(info.param.descricao); });

// With an empty body only the download line is logged and no date is stored, even with the
// first-line removal enabled.
TEST_F(Importacao, EmptyBodyLogsOnlyTheDownloadLine) {
    servidor.EnfileirarExportacao(Arquivo, "");
    Configurar("RemoverPrimeiraLinhaDoArquivo", "-1");
    Executar();

    EXPECT_EQ(janela.Log(), Linhas({txt::BaixandoArquivo + Arquivo}));
    EXPECT_EQ(Importado(Arquivo), "");
    EXPECT_EQ(DataInicialGravada(), SemValor);
}

// A failed download keeps an earlier file of the same name as it was and leaves no partial file.
struct CasoFalha {
    const char* descricao;
    ComportamentoScript comportamento;
    std::vector<std::string> log;  // before the "Falha: " line
};
void PrintTo(const CasoFalha& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

// Breaks the connection after 100000 bytes, well inside ConteudoGrande.
ComportamentoScript Cortado() {
    ComportamentoScript c;
    c.cortarApos = 100000;
    return c;
}
ComportamentoScript ComStatus(int status) {
    ComportamentoScript c;
    c.status = status;
    return c;
}
ComportamentoScript Redirecionado() {
    ComportamentoScript c;
    c.redirecionarPara = "http://127.0.0.1:1/outro.txt";
    return c;
}

class DownloadQueFalha : public Importacao, public ::testing::WithParamInterface<CasoFalha> {};

// The earlier file survives, and no partial file is left beside it.
TEST_P(DownloadQueFalha, KeepsTheEarlierFile) {
    pasta.Escrever("importacao/" + Arquivo, "ANTIGO");
    DefinirDownload(GetParam().comportamento);
    servidor.EnfileirarExportacao(Arquivo, ConteudoGrande);
    Executar();

    EXPECT_EQ(NomesNaImportacao(), Linhas({Arquivo}));
    EXPECT_EQ(Importado(Arquivo), "ANTIGO");
    // find("") always returns 0, so an empty message only checks that the last line starts with
    // "Falha: ".
    EsperarFalha(GetParam().log, "");
    EXPECT_TRUE(servidor.Finalizacoes().empty());
    EXPECT_EQ(DataInicialGravada(), SemValor);
}

INSTANTIATE_TEST_SUITE_P(Importacao, DownloadQueFalha,
                         ::testing::Values(CasoFalha{"cut_off_mid_body", Cortado(),
                                                     Linhas({txt::BaixandoArquivo + Arquivo, txt::DownloadConcluido})},
                                           // The error answer's body is read and shown like any other.
                                           CasoFalha{"status_500", ComStatus(500),
                                                     Linhas({txt::BaixandoArquivo + Arquivo, txt::DownloadConcluido})},
                                           CasoFalha{"redirect_without_body", Redirecionado(),
                                                     Linhas({txt::BaixandoArquivo + Arquivo})}),
                         [](const auto& info) { return std::string(info.param.descricao); });

// Errors that end a run without a line of their own are reported by one last "Falha: " line.
struct CasoFalhaSilenciosa {
    const char* descricao;
    Script script;
    ComportamentoScript comportamento;
    std::string conteudo;  // of the file the export request names
    bool limitarIni;       // the settings file cannot grow once the download has begun
    std::vector<std::string> logAntes;
    std::string mensagem;  // part of the message after "Falha: "
};
void PrintTo(const CasoFalhaSilenciosa& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class FalhaSilenciosa : public Importacao, public ::testing::WithParamInterface<CasoFalhaSilenciosa> {};

// The limit is created by the window hook on its first call after the log gains a line, which is
// the download line. It is reset after the run, so the settings read by EsperarFalha and by later
// tests are not affected.
TEST_P(FalhaSilenciosa, EndsTheRunWithAFalhaLine) {
    const CasoFalhaSilenciosa& caso = GetParam();
    servidor.DefinirComportamento(caso.script, caso.comportamento);
    servidor.EnfileirarExportacao(Arquivo, caso.conteudo);
    std::optional<LimiteDeTamanho> limite;
    if (caso.limitarIni) {
        // The lambda holds limite by reference; limite lives until the end of this test body,
        // longer than Executar.
        janela.AntesDeCadaChamada = [&] {
            if (!limite && !janela.Log().empty()) limite.emplace(fs::file_size(TConfiguracoes::Arquivo()));
        };
    }
    Executar();
    limite.reset();
    EsperarFalha(caso.logAntes, caso.mensagem);
}

const std::vector<std::string> LogDoDownload = {txt::BaixandoArquivo + Arquivo, txt::DownloadConcluido};

// export_request fails before any log line. settings_write fails when the date cannot be stored.
// header_with_three_fields fails on a header that is too short. finalization fails after the
// download line and the three completed transfers.
INSTANTIATE_TEST_SUITE_P(
    Importacao, FalhaSilenciosa,
    ::testing::Values(
        CasoFalhaSilenciosa{"export_request", Script::Exportacao, ComStatus(500), "", false, {}, "500"},
        CasoFalhaSilenciosa{"download_cut_off_mid_body", Script::Download, Cortado(), ConteudoGrande, false,
                            LogDoDownload, W("antes do fim da resposta")},
        CasoFalhaSilenciosa{
            "settings_write", Script::Download, {}, "A|1|B|D\r\n", true, LogDoDownload, "Unable to write to "},
        CasoFalhaSilenciosa{"header_with_three_fields",
                            Script::Download,
                            {},
                            "A|1|B\r\n",
                            false,
                            LogDoDownload,
                            "fewer than four fields"},
        CasoFalhaSilenciosa{
            "finalization",
            Script::Finalizacao,
            ComStatus(500),
            "A|1|B|D\r\n",
            false,
            {txt::BaixandoArquivo + Arquivo, txt::DownloadConcluido, txt::DownloadConcluido, txt::DownloadConcluido},
            "500"}),
    [](const auto& info) { return std::string(info.param.descricao); });

// The header line decides what is stored and confirmed; with the removal enabled the file then loses it.
struct CasoCabecalho {
    const char* descricao;
    std::string conteudo;
    // Empty means the header must not lead to a finalization request.
    std::optional<std::string> idLog;  // nothing: no finalization request
    std::string dataGravada;           // SemValor: nothing stored
    std::string arquivoFinal;
};
void PrintTo(const CasoCabecalho& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class LinhaDeCabecalho : public Importacao, public ::testing::WithParamInterface<CasoCabecalho> {};

// Removal is enabled, so the first line goes only when the header was valid and the finalization
// succeeded.
TEST_P(LinhaDeCabecalho, StoresTheDateConfirmsAndRemovesTheLine) {
    Configurar("RemoverPrimeiraLinhaDoArquivo", "-1");
    servidor.EnfileirarExportacao(Arquivo, GetParam().conteudo);
    Executar();

    const auto finalizacoes = servidor.Finalizacoes();
    if (GetParam().idLog) {
        ASSERT_EQ(finalizacoes.size(), 1u);
        EXPECT_EQ(finalizacoes[0].Valor("idLogIntegracao"), *GetParam().idLog);
    } else {
        EXPECT_TRUE(finalizacoes.empty());
    }
    EXPECT_EQ(DataInicialGravada(), GetParam().dataGravada);
    EXPECT_EQ(Importado(Arquivo), GetParam().arquivoFinal);
    EXPECT_FALSE(fs::exists(pastaImportacao + "/temp/Novo.txt"));
    EXPECT_EQ(janela.Retomadas(), 1);
}

// quoted_field shows a pipe inside quotes is not a separator and the quotes are dropped;
// blanks_kept shows fields are not trimmed. With three fields nothing is sent or stored and the
// file keeps its header. lf_line_ends comes out in CR LF, and single_line leaves an empty file.
INSTANTIATE_TEST_SUITE_P(Importacao, LinhaDeCabecalho,
                         ::testing::Values(CasoCabecalho{"five_fields", "A|123|B|15-03-2016 10:20:30|C\r\nD|1\r\n",
                                                         "123", "15-03-2016 10:20:30", "D|1\r\n"},
                                           CasoCabecalho{"empty_date", "A|123|B|\r\nD|1\r\n", "123", "", "D|1\r\n"},
                                           CasoCabecalho{"three_fields", "A|123|B\r\nD|1\r\n", std::nullopt, SemValor,
                                                         "A|123|B\r\nD|1\r\n"},
                                           CasoCabecalho{"blanks_kept", "A| 123 |B|D\r\n", " 123 ", "D", ""},
                                           CasoCabecalho{"quoted_field", "A|\"1|2\"|B|D\r\nx\r\n", "1|2", "D", "x\r\n"},
                                           CasoCabecalho{"lf_line_ends", "A|8|B|D\nx\ny", "8", "D", "x\r\ny\r\n"},
                                           CasoCabecalho{"single_line", "A|8|B|D", "8", "D", ""},
                                           CasoCabecalho{"empty_file", "", std::nullopt, SemValor, ""}),
                         [](const auto& info) { return std::string(info.param.descricao); });

// The date is stored before finalization, so it survives a failed finalization; the header is
// removed only after finalization succeeds, so here it stays.
TEST_F(Importacao, FailedFinalizationKeepsTheDateAndSkipsTheRewrite) {
    Configurar("RemoverPrimeiraLinhaDoArquivo", "-1");
    servidor.DefinirComportamento(Script::Finalizacao, ComStatus(500));
    servidor.EnfileirarExportacao(Arquivo, "A|1|B|D\r\nx\r\n");
    Executar();

    EXPECT_EQ(DataInicialGravada(), "D");
    EXPECT_EQ(Importado(Arquivo), "A|1|B|D\r\nx\r\n");
    EXPECT_EQ(janela.Retomadas(), 1);
}

// "Cancelar Ação" at each step of a run that lasts: the stopped run ends at once, changes no file after the
// stop and leaves no temporary; the next run, serving a small file, finds the folder as the stopped run left
// it and ends with exactly that small file.
struct CasoCancelamento {
    const char* descricao;
    Script scriptLento;
    ComportamentoScript lento;
    // Polled until true, to show the slow step has started before the stop is sent.
    std::function<bool(const ServidorQuorvane&, const JanelaFalsa&)> emAndamento;
    std::string arquivoAposParada;  // the import file once the stopped run has ended
    std::string dataAposParada;
};
void PrintTo(const CasoCancelamento& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

// 2,000,000 bytes at 20000 bytes per second would take 100 s, far beyond the 20 s allowed after
// the stop.
const std::string ConteudoLongo = "A|1|B|DATA-1\r\n" + std::string(2'000'000, 'x') + "\r\n";

ComportamentoScript SemResposta() {
    ComportamentoScript c;
    c.nuncaResponder = true;
    return c;
}
ComportamentoScript AConta(std::size_t bytesPorSegundo) {
    ComportamentoScript c;
    c.bytesPorSegundo = bytesPorSegundo;
    return c;
}
std::function<bool(const ServidorQuorvane&, const JanelaFalsa&)> Recebido(Script script) {
    return [script](const ServidorQuorvane& s, const JanelaFalsa&) { return s.Requisicoes(script) > 0; };
}
// True once any status line starts with txt::Baixando, meaning the transfer is under way.
bool Baixando(const ServidorQuorvane&, const JanelaFalsa& janela) {
    for (const auto& status : janela.Status())
        if (status.rfind(txt::Baixando, 0) == 0) return true;
    return false;
}

class Cancelamento : public Importacao, public ::testing::WithParamInterface<CasoCancelamento> {};

// The earlier "ANTIGO" file and removal being enabled show whether the stopped run touched the
// import file.
TEST_P(Cancelamento, StopsWithoutTouchingFilesAndTheNextRunStartsClean) {
    const CasoCancelamento& caso = GetParam();
    pasta.Escrever("importacao/" + Arquivo, "ANTIGO");
    Configurar("RemoverPrimeiraLinhaDoArquivo", "-1");
    servidor.DefinirComportamento(caso.scriptLento, caso.lento);
    servidor.EnfileirarExportacao(Arquivo, ConteudoLongo);

    auto estado = TThread::Iniciar(std::make_unique<ThreadBusca>(janela));
    // Up to 800 × 25 ms = 20 s for the slow step to start.
    for (int i = 0; i < 800 && !caso.emAndamento(servidor, janela); ++i) std::this_thread::sleep_for(25ms);
    ASSERT_TRUE(caso.emAndamento(servidor, janela));
    estado->Parar();
    // The slow step alone would take far longer: ending within this bound means it was aborted.
    ASSERT_TRUE(estado->AguardarTermino(20s));

    EXPECT_EQ(NomesNaImportacao(), Linhas({Arquivo}));
    EXPECT_TRUE(Importado(Arquivo) == caso.arquivoAposParada) << Importado(Arquivo).size() << " bytes";
    EXPECT_EQ(DataInicialGravada(), caso.dataAposParada);
    // A stop is not reported as a failure, and Retomadas stays 0: the stopped run never resumes
    // the window.
    for (const auto& linha : janela.Log()) EXPECT_NE(linha.rfind(txt::PrefixoFalha, 0), 0u) << linha;  // no report
    EXPECT_EQ(janela.Retomadas(), 0);

    // Without this the second run would be slow again.
    servidor.RestaurarComportamentos();
    servidor.EnfileirarExportacao("a0.txt", "A|2|B|DATA-2\r\nnova\r\n");  // first in the queue
    Executar();
    EXPECT_EQ(Importado("a0.txt"), "nova\r\n");
    EXPECT_TRUE(Importado(Arquivo) == caso.arquivoAposParada);
    EXPECT_EQ(DataInicialGravada(), "DATA-2");
    // The successful removal leaves the "temp" folder behind, empty.
    EXPECT_EQ(NomesNaImportacao(), Linhas({"a0.txt", Arquivo, "temp"}));
    EXPECT_TRUE(fs::is_empty(pastaImportacao + "/temp"));
}

// In the finalization case the file and the date were already stored when the stop came, and the
// header is still there, since removal waits for a finalization that never answered.
INSTANTIATE_TEST_SUITE_P(Importacao, Cancelamento,
                         ::testing::Values(CasoCancelamento{"export_request", Script::Exportacao, SemResposta(),
                                                            Recebido(Script::Exportacao), "ANTIGO", SemValor},
                                           CasoCancelamento{"download", Script::Download, AConta(20000), Baixando,
                                                            "ANTIGO", SemValor},
                                           CasoCancelamento{"finalization", Script::Finalizacao, SemResposta(),
                                                            Recebido(Script::Finalizacao), ConteudoLongo, "DATA-1"}),
                         [](const auto& info) { return std::string(info.param.descricao); });

// Only a killed program leaves temporaries behind; the next run removes them and nothing else.
TEST_F(Importacao, RunRemovesWhatAKilledProgramLeft) {
    // Of these four, only ".velho.txt.part", which both starts with a dot and ends in ".part", and
    // the file in temp are expected to go; ".oculto" and "dados.part" each match one rule only and
    // stay.
    pasta.Escrever("importacao/.velho.txt.part", "parcial");
    pasta.Escrever("importacao/temp/Novo.txt", "parcial");
    pasta.Escrever("importacao/.oculto", "do usuario");
    pasta.Escrever("importacao/dados.part", "do usuario");
    servidor.EnfileirarExportacao(Arquivo, "A|1|B|D\r\n");
    Executar();

    EXPECT_EQ(NomesNaImportacao(), Linhas({".oculto", Arquivo, "dados.part", "temp"}));
    EXPECT_TRUE(fs::is_empty(pastaImportacao + "/temp"));
}

}  // namespace
