// The splitter on real files: which lines go to which part, the header in every part, the parts announced,
// and every byte of the source kept.
#include <gtest/gtest.h>

#include <filesystem>
#include <map>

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

TEST(QuebraArquivoNomes, PartNumbersKeepFourDigitsThenGrow) {
    EXPECT_EQ(TQuebraArquivo::NomeParte(1), "0001.txt");
    EXPECT_EQ(TQuebraArquivo::NomeParte(9999), "9999.txt");
    EXPECT_EQ(TQuebraArquivo::NomeParte(10000), "10000.txt");
}

}  // namespace
