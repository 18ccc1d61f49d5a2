// Export runs end to end: the worker on its own thread, the stand-in web service on loopback, real folders,
// and the recording window.
#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <optional>
#include <regex>
#include <thread>

#include "ServidorQuorvane.h"
#include "platform/EnderecoMAC.h"
#include "settings/uConfiguracoes.h"
#include "support/JanelaFalsa.h"
#include "support/LimitesDeTeste.h"
#include "support/PastaTemporaria.h"
#include "upload/uThreadEnvio.h"
#include "util/Textos.h"
#include "webservice/ClienteWeb.h"

namespace fs = std::filesystem;
using namespace std::chrono_literals;
using Nomes = std::vector<std::string>;

namespace {

const std::string Aceito = "Arquivo processado.";

// Each test gets a fresh temporary root holding the configuration file, the export folder and the
// sent-files folder, plus a server on loopback and a recording window; SetUp writes every
// configuration key the worker needs before any run starts.
class Envio : public testing::Test {
protected:
    void SetUp() override {
        // Limits are set before the server starts; FalhaEnvio sets them again to 500ms for its
        // never-answering case, so that the time limit fires long before Executar gives up at 60s.
        LimitesHttp::DefinirPadrao(LimitesDeTeste(20s));
        // Started first because its base address is written into the configuration two lines
        // below.
        servidor.Iniciar();
        // Points the configuration at a file inside the root before the keys below are written
        // into it.
        TConfiguracoes::DefinirArquivo(raiz.Arquivo("ConfigQuorvane.ini"));
        Configurar("token", "TOKEN-TESTE");
        Configurar("WebService", servidor.EnderecoBase());
        Configurar("PastaExportacao", Exportacao());
        Configurar("PastaExportados", raiz.Arquivo("enviados"));
        // Both folders exist for every test; tests that need a missing folder point the key at
        // "nao-existe" instead of deleting one.
        fs::create_directories(Exportacao());
        fs::create_directories(raiz.Arquivo("enviados"));
    }

    // Tests call this after SetUp, or between runs, to override a key; the worker reads the values
    // at run time, as NewRunWaitsForTheCancelledRunsPreSendCommand relies on.
    static void Configurar(const std::string& chave, const std::string& valor) {
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", chave, valor);
    }
    // No trailing slash, so an uploaded name is expected as Exportacao() + "/" + file name.
    std::string Exportacao() const { return raiz.Arquivo("exportar"); }

    // A file of the export folder, written `idade` ago.
    void Escrever(const std::string& nome, const std::string& conteudo, std::chrono::seconds idade = 100s) const {
        // Writes the content first and then backdates the file, because writing would reset its
        // modification time.
        raiz.Escrever("exportar/" + nome, conteudo);
        // The ages fix the sending order, oldest first: c.txt at 300s, a.txt at 200s and B.TXT at
        // 100s go as c, a, B.
        fs::last_write_time(raiz.Arquivo("exportar/" + nome), fs::file_time_type::clock::now() - idade);
    }

    // TThread::Iniciar runs the worker on its own thread; the returned state is the only handle to
    // stop it or await its end.
    std::shared_ptr<EstadoExecucao> Iniciar() { return TThread::Iniciar(std::make_unique<ThreadEnvio>(janela)); }
    void Executar() {
        auto estado = Iniciar();
        // Returns at once when the run ends within 60s; otherwise the worker is stopped before the
        // test fails.
        if (estado->AguardarTermino(60s)) return;
        estado->Parar();  // so that the worker ends before the window and the folders go away
        estado->AguardarTermino(10s);
        // FAIL() records a fatal failure and returns from this void helper, so the test body goes
        // on to its own checks.
        FAIL() << "the run did not end";
    }

    // Names of the uploaded files as the server received them, in order.
    Nomes NomesEnviados() const {
        Nomes nomes;
        // nomeEnviado is the full path the client sent, e.g. Exportacao() + "/c.txt", or Temp() +
        // "//0001.txt" for a part.
        for (const auto& upload : servidor.Uploads()) nomes.push_back(upload.nomeEnviado);
        return nomes;
    }
    std::string ConteudoEnviado(std::size_t i) const {
        // Read in binary so CR LF pairs compare byte for byte; at(i) throws when fewer than i + 1
        // uploads arrived, which fails the test instead of reading past the end.
        std::ifstream arquivo(servidor.Uploads().at(i).caminho, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(arquivo), {});
    }

    static Nomes Listar(const std::string& pasta) {
        Nomes nomes;
        std::error_code erro;
        // The error_code overload turns a missing folder into an empty list instead of an
        // exception, as needed for "nao-existe" and for Temp() before any split.
        for (const auto& entrada : fs::directory_iterator(pasta, erro)) nomes.push_back(entrada.path().filename());
        // Sorted by byte value, so "B.TXT" comes before "a.txt" because uppercase letters sort
        // first.
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    Nomes Restantes() const { return Listar(Exportacao()); }

    // The archived names without their "bkp_" + stamp + "_" prefix, whose form is checked here.
    Nomes Arquivados() const {
        // Requires the stamp as four digits, two, two, a space, then three pairs of digits joined
        // by hyphens, and captures everything after the following underscore.
        static const std::regex bkp(R"(bkp_\d{4}-\d\d-\d\d \d\d-\d\d-\d\d_(.+))");
        Nomes nomes;
        for (const auto& nome : Listar(raiz.Arquivo("enviados"))) {
            std::smatch m;
            // On a name that does not match, the failure is recorded and m[1] is an empty string,
            // so an entry is still pushed and the list keeps its length.
            EXPECT_TRUE(std::regex_match(nome, m, bkp)) << nome;
            nomes.push_back(m[1]);
        }
        // Sorted again after the prefix is removed, because the stamps decide the order of the
        // full names: a later stamp on "a.txt" would otherwise put it after an earlier one on
        // "c.txt".
        std::sort(nomes.begin(), nomes.end());
        return nomes;
    }
    std::string LerArquivado(const std::string& nome) const {
        // Takes the first archived name ending in "_" + nome; "<ausente>" makes a missing file
        // show up in the failure message.
        for (const auto& arquivado : Listar(raiz.Arquivo("enviados")))
            if (arquivado.ends_with("_" + nome)) return raiz.Ler("enviados/" + arquivado);
        return "<ausente>";
    }

    static std::string LinhaEnviando(const std::string& nome) {
        // Built from the same txt strings the worker logs with, so the comparisons follow any
        // change to those texts.
        return txt::EnviandoArquivoAspas + nome + txt::ParaOServidor;
    }
    // The default answer is Aceito, matching what the server replies when no behaviour has been
    // set, as FilesGoOldestFirstAndEachIsArchived expects.
    static std::string LinhaRetorno(const std::string& resposta = Aceito) { return txt::RetornoServidor + resposta; }
    bool Registrou(const std::string& linha) const {
        // Copies the log once and searches the copy.
        const auto log = janela.Log();
        return std::find(log.begin(), log.end(), linha) != log.end();
    }
    // Also called from a window hook during a run, as ParteRetida does, so the change takes effect
    // for the next upload request.
    void DefinirUpload(ComportamentoScript c) { servidor.DefinirComportamento(Script::Upload, std::move(c)); }

    // Members are destroyed in reverse order, window first, so the worker must have ended before
    // the test ends; that is why Executar stops it when it hangs.
    PastaTemporaria raiz;
    ServidorQuorvane servidor;
    JanelaFalsa janela;
};

// x.csv is the oldest file but is never sent, while B.TXT is, so the file type is matched without
// regard to letter case.
TEST_F(Envio, FilesGoOldestFirstAndEachIsArchived) {
    Escrever("c.txt", "H|c\r\n10c\r\n", 300s);
    Escrever("a.txt", "H|a\r\n10a\r\n", 200s);
    Escrever("B.TXT", std::string(5000, 'b'), 100s);
    Escrever("x.csv", "fora", 400s);
    Executar();

    const std::string e = Exportacao() + "/";
    EXPECT_EQ(NomesEnviados(), (Nomes{e + "c.txt", e + "a.txt", e + "B.TXT"}));
    EXPECT_EQ(ConteudoEnviado(0), "H|c\r\n10c\r\n");
    EXPECT_EQ(servidor.Uploads()[0].token, "TOKEN-TESTE");
    // Each upload carries the token and version from the configuration and this machine's MAC
    // address.
    EXPECT_EQ(servidor.Uploads()[0].versao, "3.6");
    EXPECT_EQ(servidor.Uploads()[0].mac, ObterEnderecoMAC());
    EXPECT_EQ(Arquivados(), (Nomes{"B.TXT", "a.txt", "c.txt"}));
    EXPECT_EQ(LerArquivado("B.TXT"), std::string(5000, 'b'));
    EXPECT_EQ(Restantes(), Nomes{"x.csv"});

    // Two log lines per file, the sending line and the server's answer, in sending order.
    EXPECT_EQ(janela.Log(), (Nomes{LinhaEnviando("c.txt"), LinhaRetorno(), LinhaEnviando("a.txt"), LinhaRetorno(),
                                   LinhaEnviando("B.TXT"), LinhaRetorno()}));
    const Nomes status = janela.Status();
    EXPECT_EQ(status.front(), txt::EnviandoArquivo);
    EXPECT_TRUE(std::any_of(status.begin(), status.end(), [](const std::string& s) {
        return s.starts_with(txt::Enviando) && s.find(txt::KbDe) != std::string::npos && s.ends_with(txt::Kb);
    }));
    EXPECT_EQ(std::count(status.begin(), status.end(), txt::UploadConcluido), 6) << "request and answer, per file";
    EXPECT_EQ(janela.UltimoStatus(), txt::TermineiProcessar);
    EXPECT_EQ(janela.TituloProgresso(), "");
    EXPECT_FALSE(janela.ProgressoVisivel());
    // One pause and one resume per completed run; the cancel test expects no resume at all.
    EXPECT_EQ(janela.Pausas(), 1);
    EXPECT_EQ(janela.Retomadas(), 1);
}

struct CasoResposta {
    const char* nome;
    std::string resposta;  // as the server sends it (UTF-8)
    // Whether the answer confirms the file, in which case both files are uploaded and archived.
    bool aceita;
};
void PrintTo(const CasoResposta& caso, std::ostream* os) {
    *os << caso.nome;
}

class RespostaUpload : public Envio, public testing::WithParamInterface<CasoResposta> {};

// A confirmed answer archives each file; an unconfirmed one leaves both files in place and ends
// the run after the first.
TEST_P(RespostaUpload, OnlyTheExactWordsConfirmAndARejectionStopsTheRun) {
    const CasoResposta& caso = GetParam();
    ComportamentoScript c;
    c.resposta = caso.resposta;
    DefinirUpload(c);
    Escrever("a.txt", "A", 200s);
    Escrever("b.txt", "B", 100s);
    Executar();

    const std::string resposta = W(caso.resposta);
    if (caso.aceita) {
        EXPECT_EQ(servidor.Uploads().size(), 2u);
        EXPECT_EQ(Arquivados(), (Nomes{"a.txt", "b.txt"}));
        EXPECT_TRUE(Registrou(LinhaRetorno(resposta)));
        EXPECT_EQ(janela.UltimoStatus(), txt::TermineiProcessar);
    } else {
        // a.txt, the older file, is the only one sent: the rejection ends the run before b.txt.
        EXPECT_EQ(servidor.Uploads().size(), 1u) << "later files wait for the next run";
        EXPECT_EQ(Restantes(), (Nomes{"a.txt", "b.txt"}));
        EXPECT_EQ(raiz.Ler("exportar/a.txt"), "A");
        EXPECT_EQ(Arquivados(), Nomes{});
        EXPECT_EQ(janela.Log().back(), txt::FalhaProcessarArquivo + resposta);
        EXPECT_NE(janela.UltimoStatus(), txt::TermineiProcessar);
    }
    EXPECT_EQ(janela.Retomadas(), 1);
}

// The first case holds the exact words inside a longer UTF-8 text and is accepted; lowercase words
// and an empty answer are not.
INSTANTIATE_TEST_SUITE_P(
    Respostas, RespostaUpload,
    testing::Values(CasoResposta{"WordsInsideLongerTextDecodedFromUtf8", "Importação: Arquivo processado. Fim", true},
                    CasoResposta{"OtherLetterCase", "arquivo processado.", false}, CasoResposta{"Empty", "", false}),
    [](const testing::TestParamInfo<CasoResposta>& info) { return std::string(info.param.nome); });

// A failure that leaves the file's delivery unknown keeps the file for the next run and ends this one; an
// error answer of the server itself is logged, the file archived, and the next file goes.
struct CasoFalhaEnvio {
    const char* nome;
    // Stops the server before the run, so no request ever arrives.
    bool portaFechada;
    int status;
    // Cut point handed to the server's behaviour: 0 for the cut before the body, 3 for the cut in
    // mid-answer, empty for no cut.
    std::optional<std::size_t> cortarApos;
    bool nuncaResponder;
    // True when delivery is unknown: both files stay and the run ends after the first attempt.
    bool entregaPendente;
};
void PrintTo(const CasoFalhaEnvio& caso, std::ostream* os) {
    *os << caso.nome;
}

class FalhaEnvio : public Envio, public testing::WithParamInterface<CasoFalhaEnvio> {};

TEST_P(FalhaEnvio, UndeliveredFileStaysAndEndsTheRunAnErrorAnswerIsArchived) {
    const CasoFalhaEnvio& caso = GetParam();
    // 500ms only when the server never answers, so the TimeLimit case fails quickly.
    LimitesHttp::DefinirPadrao(LimitesDeTeste(caso.nuncaResponder ? 500ms : 20s));
    ComportamentoScript c;
    c.status = caso.status;
    c.cortarApos = caso.cortarApos;
    c.nuncaResponder = caso.nuncaResponder;
    DefinirUpload(c);
    if (caso.portaFechada) servidor.Parar();
    Escrever("a.txt", "A", 200s);
    Escrever("b.txt", "B", 100s);
    Executar();
    servidor.Parar();

    const Nomes log = janela.Log();
    ASSERT_GE(log.size(), 2u);
    // log[0] is the sending line for a.txt; the next line reports the failed send in every case.
    EXPECT_TRUE(log[1].starts_with(txt::FalhaEnviarArquivo)) << log[1];
    if (caso.entregaPendente) {
        // Zero requests when the port was closed, otherwise exactly one: b.txt is never tried.
        EXPECT_EQ(servidor.Requisicoes(Script::Upload), caso.portaFechada ? 0 : 1);
        EXPECT_EQ(Restantes(), (Nomes{"a.txt", "b.txt"}));
        EXPECT_EQ(Arquivados(), Nomes{});
        EXPECT_EQ(log.size(), 2u) << "the run ends at the first file";
        EXPECT_NE(janela.UltimoStatus(), txt::TermineiProcessar);
    } else {
        // Error answers such as 500 and 404 archive each file and let the next one go: two
        // requests and two log lines per file.
        EXPECT_EQ(servidor.Requisicoes(Script::Upload), 2);
        EXPECT_EQ(Restantes(), Nomes{});
        EXPECT_EQ(Arquivados(), (Nomes{"a.txt", "b.txt"}));
        EXPECT_EQ(log.size(), 4u);
        EXPECT_EQ(janela.UltimoStatus(), txt::TermineiProcessar);
    }
    EXPECT_EQ(janela.Retomadas(), 1);
}

// Transport failures and the 502, 503 and 504 answers keep the files; 500 and 404 archive them.
INSTANTIATE_TEST_SUITE_P(Casos, FalhaEnvio,
                         testing::Values(CasoFalhaEnvio{"PortClosed", true, 200, std::nullopt, false, true},
                                         CasoFalhaEnvio{"CutMidAnswer", false, 200, 3, false, true},
                                         CasoFalhaEnvio{"CutBeforeTheBody", false, 200, 0, false, true},
                                         CasoFalhaEnvio{"TimeLimit", false, 200, std::nullopt, true, true},
                                         CasoFalhaEnvio{"BadGateway", false, 502, std::nullopt, false, true},
                                         CasoFalhaEnvio{"Unavailable", false, 503, std::nullopt, false, true},
                                         CasoFalhaEnvio{"GatewayTimeout", false, 504, std::nullopt, false, true},
                                         CasoFalhaEnvio{"ServerError", false, 500, std::nullopt, false, false},
                                         CasoFalhaEnvio{"NotFound", false, 404, std::nullopt, false, false}),
                         [](const testing::TestParamInfo<CasoFalhaEnvio>& info) {
                             return std::string(info.param.nome);
                         });

TEST_F(Envio, AFolderNamedTxtFailsToUploadAndIsArchived) {
    // A folder whose name ends in ".txt" is taken as a file to send, fails before any request
    // reaches the server, and is still moved to the sent-files folder.
    fs::create_directories(Exportacao() + "/pasta.txt");
    Executar();
    EXPECT_EQ(servidor.Uploads().size(), 0u);
    ASSERT_EQ(janela.Log().size(), 2u);
    EXPECT_TRUE(janela.Log()[1].starts_with(txt::FalhaEnviarArquivo));
    EXPECT_EQ(Arquivados(), Nomes{"pasta.txt"});
}

// Without the sent-files folder nothing can be archived: a confirmed file is deleted, an unconfirmed one stays
// (its content may not have reached the server) and the run does not take it again.
struct CasoSemEnviados {
    const char* nome;
    int status;
    Nomes restantes;
    // Empty when nothing beyond the two upload lines is logged for a.txt.
    std::string linhaA;  // what the log says about a.txt after its upload
};
void PrintTo(const CasoSemEnviados& caso, std::ostream* os) {
    *os << caso.nome;
}

class SemPastaEnviados : public Envio, public testing::WithParamInterface<CasoSemEnviados> {};

TEST_P(SemPastaEnviados, NothingIsLostAndTheRunEnds) {
    const CasoSemEnviados& caso = GetParam();
    // Points the sent-files key at a folder that is never created.
    Configurar("PastaExportados", raiz.Arquivo("nao-existe"));
    ComportamentoScript c;
    c.status = caso.status;
    DefinirUpload(c);
    Escrever("a.txt", "A", 200s);
    Escrever("b.txt", "B", 100s);
    Executar();

    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 2) << "each file once";
    EXPECT_EQ(Restantes(), caso.restantes);
    // Four lines when both files are confirmed and deleted; six when both stay, each getting one
    // extra line about the failed move, and log[2] is that line for a.txt, right after its two
    // upload lines.
    EXPECT_EQ(janela.Log().size(), caso.linhaA.empty() ? 4u : 6u);
    if (!caso.linhaA.empty()) {
        EXPECT_EQ(janela.Log()[2], caso.linhaA);
    }
    EXPECT_EQ(janela.UltimoStatus(), txt::TermineiProcessar);
    EXPECT_EQ(janela.Retomadas(), 1);
}

// With 200 both files are deleted and nothing remains; with 500 both remain.
INSTANTIATE_TEST_SUITE_P(Casos, SemPastaEnviados,
                         testing::Values(CasoSemEnviados{"ConfirmedIsDeleted", 200, {}, ""},
                                         CasoSemEnviados{"UnconfirmedStays",
                                                         500,
                                                         {"a.txt", "b.txt"},
                                                         txt::FalhaMoverArquivo + "a.txt" + txt::ParaPastaEnviados}),
                         [](const testing::TestParamInfo<CasoSemEnviados>& info) {
                             return std::string(info.param.nome);
                         });

TEST_F(Envio, ConfirmedFileThatCanNeitherMoveNorGoIsNotTakenAgain) {
    Configurar("PastaExportados", raiz.Arquivo("nao-existe"));
    Escrever("a.txt", "A", 200s);
    Escrever("b.txt", "B", 100s);
    // Once the server has taken a.txt, a folder of that name replaces it: it can be neither moved nor deleted.
    bool trocado = false;
    // The hook runs before each window call; after the server holds one upload, a.txt is replaced
    // by a folder of the same name, only once thanks to the flag.
    janela.AntesDeCadaChamada = [&] {
        if (!trocado && servidor.Uploads().size() == 1) {
            fs::remove(raiz.Arquivo("exportar/a.txt"));
            fs::create_directory(raiz.Arquivo("exportar/a.txt"));
            trocado = true;
        }
    };
    Executar();

    EXPECT_EQ(servidor.Uploads().size(), 2u);
    // The folder stays and is not sent again, so only a.txt and b.txt reach the server, two
    // uploads in all.
    EXPECT_EQ(Restantes(), Nomes{"a.txt"});
    EXPECT_EQ(janela.Log(), (Nomes{LinhaEnviando("a.txt"), LinhaRetorno(), txt::FalhaExcluirEnviado,
                                   LinhaEnviando("b.txt"), LinhaRetorno()}));
    EXPECT_EQ(janela.Retomadas(), 1);
}

TEST_F(Envio, FileAddedDuringTheRunIsSentInTheSameRun) {
    Escrever("a.txt", "A");
    bool adicionado = false;
    // novo.txt is written only after a.txt was uploaded, and unlike a.txt it is not backdated.
    janela.AntesDeCadaChamada = [&] {
        if (!adicionado && servidor.Uploads().size() == 1) {
            raiz.Escrever("exportar/novo.txt", "N");
            adicionado = true;
        }
    };
    Executar();
    const std::string e = Exportacao() + "/";
    EXPECT_EQ(NomesEnviados(), (Nomes{e + "a.txt", e + "novo.txt"}));
    EXPECT_EQ(Arquivados(), (Nomes{"a.txt", "novo.txt"}));
}

TEST_F(Envio, NameWithoutWindows1252FormIsSentArchivedAndNotLoopedOn) {
    // The name has two characters with no Windows-1252 form.
    Escrever("日本.txt", "J");
    Executar();
    EXPECT_EQ(NomesEnviados(), Nomes{Exportacao() + "/??.txt"});
    EXPECT_EQ(janela.Log().front(), LinhaEnviando("??.txt"));
    EXPECT_EQ(Arquivados(), Nomes{"日本.txt"});
    EXPECT_EQ(Restantes(), Nomes{});
}

// The sent-files folder named as the export folder, however spelt: nothing is sent, one line says why.
class MesmaPasta : public Envio, public testing::WithParamInterface<const char*> {};

TEST_P(MesmaPasta, RunSendsNothingAndSaysTheFoldersMustDiffer) {
    // The link makes a fourth spelling of the export folder; the other three differ only in a
    // trailing slash or a "./" segment.
    fs::create_directory_symlink(Exportacao(), raiz.Arquivo("atalho"));
    Configurar("PastaExportados", raiz.Arquivo(GetParam()));
    Escrever("a.txt", "A");
    Executar();
    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 0);
    EXPECT_EQ(Restantes(), Nomes{"a.txt"});
    // The only log line explains that the folders must differ; no upload is made and a.txt stays.
    EXPECT_EQ(janela.Log(), Nomes{txt::PastasEnvioIguais});
    EXPECT_EQ(janela.Retomadas(), 1);
}

// Indexed by info.index, so it must keep the same order and length as the values passed below.
const char* const NomesGrafias[] = {"Same", "TrailingSlash", "DotSegment", "SymbolicLink"};
INSTANTIATE_TEST_SUITE_P(Grafias, MesmaPasta, testing::Values("exportar", "exportar/", "./exportar", "atalho"),
                         [](const testing::TestParamInfo<const char*>& info) {
                             return std::string(NomesGrafias[info.index]);
                         });

struct CasoPasta {
    const char* nome;
    bool existe;
};
void PrintTo(const CasoPasta& caso, std::ostream* os) {
    *os << caso.nome;
}

class PastaSemArquivos : public Envio, public testing::WithParamInterface<CasoPasta> {};

TEST_P(PastaSemArquivos, StatusSaysSoThenTheRunEnds) {
    // Missing case: the export key points at a folder that does not exist; in both cases only a
    // non-.txt file is present.
    if (!GetParam().existe) Configurar("PastaExportacao", raiz.Arquivo("nao-existe"));
    Escrever("a.csv", "fora");
    Executar();
    // Exactly two status lines and no log line, whether the folder is empty or missing.
    EXPECT_EQ(janela.Status(), (Nomes{txt::NenhumArquivoTxt, txt::TermineiProcessar}));
    EXPECT_EQ(janela.Log(), Nomes{});
    EXPECT_EQ(janela.Retomadas(), 1);
}

INSTANTIATE_TEST_SUITE_P(Casos, PastaSemArquivos,
                         testing::Values(CasoPasta{"Empty", true}, CasoPasta{"Missing", false}),
                         [](const testing::TestParamInfo<CasoPasta>& info) { return std::string(info.param.nome); });

// The pre-send command runs, and is awaited, before the folder is read.
struct CasoComando {
    const char* nome;
    std::string comando;  // "$E" stands for the export folder
    Nomes enviados;
};
void PrintTo(const CasoComando& caso, std::ostream* os) {
    *os << caso.nome;
}

class ComandoPreEnvio : public Envio, public testing::WithParamInterface<CasoComando> {};

TEST_P(ComandoPreEnvio, RunsBeforeTheUploadsAndNeverStopsThem) {
    std::string comando = GetParam().comando;
    // Only the first "$E" is replaced, by the export folder's path.
    if (const auto pos = comando.find("$E"); pos != std::string::npos) comando.replace(pos, 2, Exportacao());
    Configurar("ExecutarComandoPreEnvio", comando);
    Escrever("a.txt", "A");
    Executar();
    Nomes enviados;
    // Compares base names only, because the full paths include the temporary root.
    for (const auto& nome : NomesEnviados()) enviados.push_back(fs::path(nome).filename());
    EXPECT_EQ(enviados, GetParam().enviados);
    // Two log lines per sent file and nothing else.
    EXPECT_EQ(janela.Log().size(), 2 * enviados.size()) << "the command itself is never logged";
}

// Awaited: the shell sleeps 0.3s, writes gerado.txt into the export folder and exits with 4; the
// run waits, sends the new file after a.txt and ignores the exit code. MissingProgram: the command
// cannot start and a.txt is sent anyway.
INSTANTIATE_TEST_SUITE_P(Casos, ComandoPreEnvio,
                         testing::Values(CasoComando{"Awaited",
                                                     "sh -c 'sleep 0.3; printf G > \"$1\"/gerado.txt; exit 4' sh '$E'",
                                                     {"a.txt", "gerado.txt"}},
                                         CasoComando{
                                             "MissingProgram", "programa-quorvane-inexistente '$E'", {"a.txt"}}),
                         [](const testing::TestParamInfo<CasoComando>& info) { return std::string(info.param.nome); });

// A cancelled run takes no further step: the file stays as it was, nothing is archived or logged afterwards,
// and the window (not the worker) resumes the timers.
TEST_F(Envio, CancelDuringAnUploadLeavesTheFileAndEndsAtOnce) {
    ComportamentoScript c;
    // The 20s delay keeps the first upload in flight while the run is stopped.
    c.atraso = 20s;
    DefinirUpload(c);
    Escrever("a.txt", "A", 200s);
    Escrever("b.txt", "B", 100s);
    auto estado = Iniciar();
    // Polls for up to 400 × 25ms = 10s until the upload request arrives.
    for (int i = 0; i < 400 && servidor.Requisicoes(Script::Upload) == 0; ++i) std::this_thread::sleep_for(25ms);
    ASSERT_EQ(servidor.Requisicoes(Script::Upload), 1);
    estado->Parar();
    // The run must end within 5s although the server would answer only after 20s.
    ASSERT_TRUE(estado->AguardarTermino(5s));

    EXPECT_EQ(Restantes(), (Nomes{"a.txt", "b.txt"}));
    EXPECT_EQ(raiz.Ler("exportar/a.txt"), "A");
    EXPECT_EQ(Arquivados(), Nomes{});
    EXPECT_EQ(janela.Log(), Nomes{LinhaEnviando("a.txt")});
    // No resume: per the test's own note, the window resumes the timers after a cancel, not the
    // worker.
    EXPECT_EQ(janela.Retomadas(), 0);
    servidor.Parar();
    // Still one request after the server has stopped: the cancelled upload was not sent again.
    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 1);
}

// A cancel ends the wait for the pre-send command but not the command (it may be half-way through writing an
// export file): a new run waits for it before its first file step, and that wait can be cancelled too.
TEST_F(Envio, NewRunWaitsForTheCancelledRunsPreSendCommand) {
    // The command sleeps 3s before writing gerado.txt, so it is still running when the first run
    // is stopped.
    Configurar("ExecutarComandoPreEnvio", "sh -c 'sleep 3; printf G > \"$1\"/gerado.txt' sh '" + Exportacao() + "'");
    Escrever("a.txt", "A");
    auto primeira = Iniciar();
    // Gives the first run time to start the command before the stop.
    std::this_thread::sleep_for(300ms);
    primeira->Parar();
    ASSERT_TRUE(primeira->AguardarTermino(3s));
    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 0);
    // Cleared so later runs start no command of their own and can only wait for the earlier one.
    Configurar("ExecutarComandoPreEnvio", "");

    auto aguardando = [&] { return janela.UltimoStatus() == txt::AguardandoComandoAnterior; };
    auto cancelada = Iniciar();
    // Polls for up to 200 × 5ms = 1s until the status shows the wait for the earlier command.
    for (int i = 0; i < 200 && !aguardando(); ++i) std::this_thread::sleep_for(5ms);
    ASSERT_TRUE(aguardando());
    cancelada->Parar();
    ASSERT_TRUE(cancelada->AguardarTermino(3s));
    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 0);

    // The third run waits for the command to finish and then sends both a.txt and the file the
    // command wrote.
    Executar();
    const std::string e = Exportacao() + "/";
    EXPECT_EQ(NomesEnviados(), (Nomes{e + "a.txt", e + "gerado.txt"}));
    const Nomes status = janela.Status();
    // Two waiting statuses, one from the cancelled second run and one from the third.
    EXPECT_EQ(std::count(status.begin(), status.end(), txt::AguardandoComandoAnterior), 2);
    EXPECT_EQ(janela.Retomadas(), 1);
}

// With these two keys every .txt file is split into parts of at most 2 records before the parts
// are uploaded.
class Quebra : public Envio {
protected:
    void SetUp() override {
        Envio::SetUp();
        Configurar("QuebrarArquivo", "-1");
        Configurar("QtdeRegistrosArquivo", "2");
    }
    // The parts are written to a "temp" folder inside the export folder.
    std::string Temp() const { return Exportacao() + "/temp"; }
};

const std::string H = "H|1|2021-07-05\r\n";
// With limit 2 this source gives three parts, the same split the splitter's own test checks.
const std::string Exemplo = H + "10a\r\n16b\r\n17c\r\n17d\r\n20e\r\n31f\r\n20g\r\n";

TEST_F(Quebra, PartsAreSentInOrderThenEachPartAndTheSourceAreArchived) {
    Escrever("fonte.txt", Exemplo);
    Executar();

    // Part paths are received with a double slash between the folder and the part name.
    const std::string t = Temp() + "//";
    EXPECT_EQ(NomesEnviados(), (Nomes{t + "0001.txt", t + "0002.txt", t + "0003.txt"}));
    EXPECT_EQ(ConteudoEnviado(0), H + "10a\r\n16b\r\n17c\r\n17d\r\n");
    EXPECT_EQ(ConteudoEnviado(1), H + "20e\r\n31f\r\n");
    EXPECT_EQ(ConteudoEnviado(2), H + "20g\r\n");
    // Only 0001 and 0002 are announced while splitting, since the last part is not closed by a
    // following line; the uploads begin after the split ends.
    EXPECT_EQ(janela.Log(),
              (Nomes{txt::IniciandoQuebra + "fonte.txt", txt::ArquivoQuebrado + "0001.txt",
                     txt::ArquivoQuebrado + "0002.txt", LinhaEnviando("0001.txt"), LinhaRetorno(),
                     LinhaEnviando("0002.txt"), LinhaRetorno(), LinhaEnviando("0003.txt"), LinhaRetorno()}));
    // The source is archived once its three parts were sent, leaving the temp folder empty but
    // present.
    EXPECT_EQ(Arquivados(), (Nomes{"0001.txt", "0002.txt", "0003.txt", "fonte.txt"}));
    EXPECT_EQ(LerArquivado("fonte.txt"), Exemplo);
    EXPECT_EQ(Restantes(), Nomes{"temp"});
    EXPECT_EQ(Listar(Temp()), Nomes{});
    EXPECT_EQ(janela.UltimoStatus(), txt::TermineiProcessar);
}

// A part the server rejected, or that did not reach it, stays in the temporary folder with the parts after it;
// its source and every later file stay in the export folder.
struct CasoParteRetida {
    const char* nome;
    int status;
    std::optional<std::string> resposta;
    // Expected start of the last log line, naming the rejection or the failed send.
    std::string inicioUltimaLinha;
};
void PrintTo(const CasoParteRetida& caso, std::ostream* os) {
    *os << caso.nome;
}

class ParteRetida : public Quebra, public testing::WithParamInterface<CasoParteRetida> {};

TEST_P(ParteRetida, StopsTheRunLeavingTheRestInPlace) {
    const CasoParteRetida& caso = GetParam();
    Escrever("fonte.txt", Exemplo, 200s);
    Escrever("outro.txt", "O", 100s);
    // After the first part was uploaded, every later upload gets the case's status and answer.
    janela.AntesDeCadaChamada = [&] {
        if (servidor.Uploads().size() == 1) {
            ComportamentoScript c;
            c.status = caso.status;
            c.resposta = caso.resposta;
            DefinirUpload(c);
        }
    };
    Executar();

    // 0001 is accepted, 0002 fails, 0003 is never sent.
    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 2);
    EXPECT_EQ(Arquivados(), Nomes{"0001.txt"});
    EXPECT_EQ(Listar(Temp()), (Nomes{"0002.txt", "0003.txt"}));
    // The source stays next to outro.txt, which was never tried.
    EXPECT_EQ(Restantes(), (Nomes{"fonte.txt", "outro.txt", "temp"}));
    EXPECT_TRUE(janela.Log().back().starts_with(caso.inicioUltimaLinha)) << janela.Log().back();
    EXPECT_EQ(janela.Retomadas(), 1);
}

// Rejected answers 200 with text lacking the confirming words; ServerDown answers 503.
INSTANTIATE_TEST_SUITE_P(
    Casos, ParteRetida,
    testing::Values(CasoParteRetida{"Rejected", 200, "Erro na linha 3", txt::FalhaProcessarArquivo + "Erro na linha 3"},
                    CasoParteRetida{"ServerDown", 503, std::nullopt, txt::FalhaEnviarArquivo + "HTTP/1.1 503"}),
    [](const testing::TestParamInfo<CasoParteRetida>& info) { return std::string(info.param.nome); });

// A failure no other line names ends the run with "Falha: " + the error, in the log and the status line,
// before any upload; the source stays.
struct CasoFalhaQuebra {
    const char* nome;
    std::string limite;
    // Set for the case where writing the first part must fail.
    bool parteSemEspaco;  // the first part's file is a link to /dev/full
    std::string erro;     // found in the last line
};
void PrintTo(const CasoFalhaQuebra& caso, std::ostream* os) {
    *os << caso.nome;
}

class FalhaQuebra : public Quebra, public testing::WithParamInterface<CasoFalhaQuebra> {};

TEST_P(FalhaQuebra, EndsTheRunSayingWhy) {
    const CasoFalhaQuebra& caso = GetParam();
    Configurar("QtdeRegistrosArquivo", caso.limite);
    if (caso.parteSemEspaco) {
        fs::create_directories(Temp());
        // Writes to /dev/full fail for lack of space, so writing part 0001 fails.
        fs::create_symlink("/dev/full", Temp() + "/0001.txt");
    }
    Escrever("fonte.txt", Exemplo);
    Executar();

    const Nomes log = janela.Log();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0], txt::IniciandoQuebra + "fonte.txt");
    // The error text appears in the second and last line, after the line announcing the split.
    EXPECT_TRUE(log[1].starts_with(txt::PrefixoFalha) && log[1].find(caso.erro) != std::string::npos) << log[1];
    EXPECT_EQ(janela.UltimoStatus(), log[1]);
    EXPECT_EQ(raiz.Ler("exportar/fonte.txt"), Exemplo);
    EXPECT_EQ(servidor.Requisicoes(Script::Upload), 0);
    EXPECT_EQ(Listar(Temp()), Nomes{}) << "no partial part is left to be sent later";
    EXPECT_EQ(janela.Retomadas(), 1);
}

// A limit that is not a number fails before any part is written; a part that cannot be written
// fails with an error naming the part.
INSTANTIATE_TEST_SUITE_P(
    Casos, FalhaQuebra,
    testing::Values(CasoFalhaQuebra{"LimitNotANumber", "muitas", false, "'muitas' is not a valid integer value"},
                    CasoFalhaQuebra{"PartCannotBeWritten", "2", true, "0001.txt: "}),
    [](const testing::TestParamInfo<CasoFalhaQuebra>& info) { return std::string(info.param.nome); });

TEST_F(Quebra, UnreadableSourceIsLoggedAndPassedOverTheNextIsSent) {
    // a.txt is a folder, so reading it as the source fails with EISDIR.
    fs::create_directories(Exportacao() + "/a.txt");
    // Backdated so it comes first and the run must go on past it to b.txt.
    fs::last_write_time(Exportacao() + "/a.txt", fs::file_time_type::clock::now() - 200s);
    Escrever("b.txt", H + "10b\r\n", 100s);
    Executar();

    const Nomes log = janela.Log();
    ASSERT_GE(log.size(), 2u);
    EXPECT_EQ(log[0], txt::IniciandoQuebra + "a.txt");
    EXPECT_EQ(log[1], txt::NaoFoiPossivelLerArquivo + "a.txt" + txt::AspasDoisPontos + std::strerror(EISDIR));
    // b.txt becomes a single part 0001, which is sent and then archived together with b.txt.
    EXPECT_EQ(NomesEnviados(), Nomes{Temp() + "//0001.txt"});
    EXPECT_EQ(Arquivados(), (Nomes{"0001.txt", "b.txt"}));
    // The unreadable a.txt is left in the export folder next to the empty temp folder.
    EXPECT_EQ(Restantes(), (Nomes{"a.txt", "temp"}));
    EXPECT_EQ(janela.UltimoStatus(), txt::TermineiProcessar);
}

}  // namespace
