// The splitter on real files: which lines go to which part, the header in every part, the parts announced,
// and every byte of the source kept.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csignal>
#include <filesystem>
#include <map>
#include <thread>

#include "support/PastaTemporaria.h"
#include "upload/uQuebraArquivo.h"
#include "util/Excecoes.h"
#include "util/TThread.h"

namespace fs = std::filesystem;
using namespace std::string_literals;

namespace {

struct Resultado {
    std::map<std::string, std::string> partes;  // name -> content
    std::vector<std::string> anunciadas;
};

Resultado Quebrar(const std::string& fonte, int32_t limite) {
    PastaTemporaria pasta;
    pasta.Escrever("fonte.txt", fonte);
    EstadoExecucao estado;
    Resultado r;
    TQuebraArquivo quebra(
        limite, pasta.Arquivo("temp/"), [&](const std::string& parte) { r.anunciadas.push_back(parte); }, estado);
    quebra.Quebrar(pasta.Arquivo("fonte.txt"));
    for (const auto& entrada : fs::directory_iterator(pasta.Arquivo("temp"))) {
        const std::string nome = entrada.path().filename().string();
        r.partes[nome] = pasta.Ler("temp/" + nome);
    }
    EXPECT_EQ(pasta.Ler("fonte.txt"), fonte) << "the source is left untouched";
    return r;
}

struct Caso {
    const char* nome;
    std::string fonte;
    int32_t limite;
    std::map<std::string, std::string> partes;
    std::vector<std::string> anunciadas;
};

void PrintTo(const Caso& caso, std::ostream* os) {
    *os << caso.nome;
}

class QuebraArquivo : public testing::TestWithParam<Caso> {};

TEST_P(QuebraArquivo, PartsAndAnnouncements) {
    const Caso& caso = GetParam();
    const Resultado r = Quebrar(caso.fonte, caso.limite);
    EXPECT_EQ(r.partes, caso.partes);
    EXPECT_EQ(r.anunciadas, caso.anunciadas);
}

const std::string H = "H|1|2021-07-05\r\n";

INSTANTIATE_TEST_SUITE_P(
    Exemplos, QuebraArquivo,
    testing::Values(Caso{"FullPartStaysOpenAfter16AndTakesChildren",
                         H + "10a\r\n16b\r\n17c\r\n17d\r\n20e\r\n31f\r\n20g\r\n",
                         2,
                         {{"0001.txt", H + "10a\r\n16b\r\n17c\r\n17d\r\n"},
                          {"0002.txt", H + "20e\r\n31f\r\n"},
                          {"0003.txt", H + "20g\r\n"}},
                         {"0001.txt", "0002.txt"}},
                    Caso{"ChildAfterClosedPartOpensNext",
                         H + "10a\r\n20b\r\n31c\r\n",
                         2,
                         {{"0001.txt", H + "10a\r\n20b\r\n"}, {"0002.txt", H + "31c\r\n"}},
                         {"0001.txt"}},
                    Caso{"LastLineClosingThePartIsAnnounced",
                         H + "10a\r\n20b\r\n",
                         2,
                         {{"0001.txt", H + "10a\r\n20b\r\n"}},
                         {"0001.txt"}},
                    Caso{"LimitZero",
                         H + "10a\r\n17b\r\n16c\r\n17d\r\n20e\r\n",
                         0,
                         {{"0001.txt", H},
                          {"0002.txt", H + "10a\r\n"},
                          {"0003.txt", H + "17b\r\n"},
                          {"0004.txt", H + "16c\r\n17d\r\n"},
                          {"0005.txt", H + "20e\r\n"}},
                         {"0001.txt", "0002.txt", "0003.txt", "0004.txt", "0005.txt"}},
                    Caso{"LimitZeroChildFirstJoinsFirstPart",
                         H + "17a\r\n10b\r\n",
                         0,
                         {{"0001.txt", H + "17a\r\n"}, {"0002.txt", H + "10b\r\n"}},
                         {"0001.txt", "0002.txt"}},
                    // A full part already closed by its own line: the next line does not close anything again.
                    Caso{"NegativeLimitConsecutiveParents",
                         H + "10a\r\n20b\r\n",
                         -5,
                         {{"0001.txt", H}, {"0002.txt", H + "10a\r\n"}, {"0003.txt", H + "20b\r\n"}},
                         {"0001.txt", "0002.txt", "0003.txt"}},
                    Caso{"HeaderOnly", H, 2, {{"0001.txt", H}}, {}},
                    Caso{"EmptySource", "", 2, {{"0001.txt", "\r\n"}}, {}},
                    Caso{"ShortAndEmptyLinesMayBeginAPart",
                         H + "1\r\n\r\n17x\r\n",
                         1,
                         {{"0001.txt", H + "1\r\n"}, {"0002.txt", H + "\r\n"}, {"0003.txt", H + "17x\r\n"}},
                         {"0001.txt", "0002.txt"}},
                    // LF and CR LF end lines; a lone CR, 0x1A and NUL are data; the last line needs no line end.
                    Caso{"EveryByteKept",
                         "H\n10a\r\n1\x1a\rz\x00y\n\n20\r"s,
                         10,
                         {{"0001.txt", "H\r\n10a\r\n1\x1a\rz\x00y\r\n\r\n20\r\r\n"s}},
                         {}},
                    Caso{"NoLineEndAtAll", "H|sem fim", 10, {{"0001.txt", "H|sem fim\r\n"}}, {}}),
    [](const testing::TestParamInfo<Caso>& info) { return std::string(info.param.nome); });

TEST(QuebraArquivoBlocos, LinesAcrossAndBeyondTheReadBlock) {
    // A CR LF split across the first block boundary, then a line three blocks long.
    const std::size_t bloco = 1 << 20;
    std::string fonte = H;
    fonte += "10" + std::string(bloco - fonte.size() - 3, 'a') + "\r\n";
    ASSERT_EQ(fonte[bloco - 1], '\r');
    const std::string longa = "20" + std::string(3 * bloco, 'b');
    const Resultado r = Quebrar(fonte + longa + "\n20d\r\n", 2);
    ASSERT_EQ(r.partes.size(), 2u);
    EXPECT_EQ(r.partes.at("0001.txt"), fonte + longa + "\r\n");
    EXPECT_EQ(r.partes.at("0002.txt"), H + "20d\r\n");
    EXPECT_EQ(r.anunciadas, std::vector<std::string>{"0001.txt"});
}

TEST(QuebraArquivoFalhas, MissingSourceAndStoppedRunWriteNoPart) {
    PastaTemporaria pasta;
    EstadoExecucao estado;
    auto nada = [](const std::string&) {};
    EXPECT_THROW(TQuebraArquivo(2, pasta.Arquivo("temp/"), nada, estado).Quebrar(pasta.Arquivo("falta.txt")),
                 std::runtime_error);
    EXPECT_TRUE(fs::is_empty(pasta.Arquivo("temp")));

    pasta.Escrever("fonte.txt", H + "10a\r\n");
    estado.Parar();
    EXPECT_THROW(TQuebraArquivo(2, pasta.Arquivo("temp/"), nada, estado).Quebrar(pasta.Arquivo("fonte.txt")),
                 EAbortado);
    EXPECT_TRUE(fs::is_empty(pasta.Arquivo("temp")));
}

// The stop flag is tested before every block: a split stopped while a part is open deletes that part, so no
// partial part is ever sent later; the parts already closed stay. The source is a pipe, so that the test
// decides when the next block arrives.
TEST(QuebraArquivoFalhas, StoppedSplitDeletesThePartItWasWriting) {
    PastaTemporaria pasta;
    const std::string fonte = pasta.Arquivo("fonte.txt");
    ASSERT_EQ(mkfifo(fonte.c_str(), 0600), 0);
    std::signal(SIGPIPE, SIG_IGN);
    const std::size_t bloco = 1 << 20, linha = bloco / 16;
    auto linhas = [](std::size_t tamanho, std::size_t quantas) {
        std::string texto;
        for (std::size_t i = 0; i < quantas; ++i) texto += "10" + std::string(tamanho - 4, 'x') + "\r\n";
        return texto;
    };
    // Each write is exactly one read block of the splitter, made of whole lines; the second one is too short to
    // fill the part it continues.
    const std::string primeiro = H + linhas(linha - H.size(), 1) + linhas(linha, 15), segundo = linhas(bloco / 2, 2);

    EstadoExecucao estado;
    std::thread escritor([&] {
        const int fd = open(fonte.c_str(), O_WRONLY);
        auto gravar = [fd](const std::string& dados) { return write(fd, dados.data(), dados.size()) > 0; };
        if (gravar(primeiro)) {
            // Part 0001 is closed after 10 lines and part 0002 is being written when the block is used up.
            for (int i = 0; i < 1000 && !(fs::exists(pasta.Arquivo("temp/0002.txt")) &&
                                          fs::file_size(pasta.Arquivo("temp/0002.txt")) > 0);
                 ++i)
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            estado.Parar();
            gravar(segundo);
        }
        close(fd);
    });
    std::vector<std::string> anunciadas;
    TQuebraArquivo quebra(
        10, pasta.Arquivo("temp/"), [&](const std::string& parte) { anunciadas.push_back(parte); }, estado);
    EXPECT_THROW(quebra.Quebrar(fonte), EAbortado);
    escritor.join();

    EXPECT_EQ(anunciadas, std::vector<std::string>{"0001.txt"});
    EXPECT_FALSE(fs::exists(pasta.Arquivo("temp/0002.txt")));
    EXPECT_TRUE(pasta.Ler("temp/0001.txt") == primeiro.substr(0, 10 * linha)) << "a closed part stays whole";
}

TEST(QuebraArquivoNomes, PartNumbersKeepFourDigitsThenGrow) {
    EXPECT_EQ(TQuebraArquivo::NomeParte(1), "0001.txt");
    EXPECT_EQ(TQuebraArquivo::NomeParte(9999), "9999.txt");
    EXPECT_EQ(TQuebraArquivo::NomeParte(10000), "10000.txt");
}

}  // namespace
