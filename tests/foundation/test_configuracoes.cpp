/*
 * Tests TConfiguracoes, the settings read from and written to an INI file. The fixture points it
 * at a fresh file in a temporary folder before each test. The tests check defaults, parsing of
 * integers and booleans, hand edits, the removal of leftover copies, token decoding, and the
 * choice of the oldest file in a folder. kGetters keeps each getter as a text-returning function
 * with its section and key, so one loop can write any key and read it back. Base64 builds token
 * values, and DefinirHora sets file times for the oldest-file test.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <functional>
#include <optional>

#include "settings/uConfiguracoes.h"
#include "support/PastaTemporaria.h"
#include "util/Excecoes.h"
#include "util/uFuncoesUtils.h"

namespace {

// SetUp points TConfiguracoes at the settings file in this test's own temporary folder but does
// not create the file. Ini overwrites that file with raw text to act as a hand edit.
class Configuracoes : public ::testing::Test {
protected:
    void SetUp() override { TConfiguracoes::DefinirArquivo(p.Arquivo("ConfigQuorvane.ini")); }
    void Ini(const std::string& conteudo) { p.Escrever("ConfigQuorvane.ini", conteudo); }

    PastaTemporaria p;
};

using T = TConfiguracoes;
// Writes bools as text so that numeric, text and bool getters can all be compared as strings.
std::string Texto(bool b) {
    return b ? "true" : "false";
}

// Every getter as text, with its section and key.
struct Getter {
    std::string secao, chave;
    // Wraps the getter so its result is always a string, which lets int and bool getters sit in
    // the same table.
    std::function<std::string()> ler;
};
const std::string kConf = "CONFIGURACAO";
// The order matters: SemArquivoTodoGetterDaSeuPadrao pairs this vector with its list of defaults
// by index.
const std::vector<Getter> kGetters = {
    {kConf, "token", T::GetToken},
    {kConf, "PastaImportacao", T::GetPastaImportacao},
    {kConf, "PastaExportacao", T::GetPastaExportacao},
    {kConf, "PastaExportados", T::GetPastaExportados},
    {kConf, "TimerImportacao", [] { return std::to_string(T::GetTimerImportacao()); }},
    {kConf, "TimerExportacao", [] { return std::to_string(T::GetTimerExportacao()); }},
    {kConf, "ExecutarComandoPosDownload", T::GetComandoPosDownload},
    {kConf, "ExecutarComandoPreEnvio", T::GetComandoPreEnvio},
    {kConf, "QuebrarArquivo", [] { return Texto(T::GetQuebrarArquivo()); }},
    {kConf, "EnviarEmailParaSuporte", [] { return Texto(T::GetEnviarEmailParaSuporte()); }},
    {kConf, "QtdeRegistrosArquivo", [] { return std::to_string(T::GetQtdeRegistrosArquivo()); }},
    {kConf, "RemoverPrimeiraLinhaDoArquivo", [] { return Texto(T::GetRemoverPrimeiraLinha()); }},
    {kConf, "TipoErp", T::GetTipoErp},
    {kConf, "WebService", T::GetWebService},
    {kConf, "ModoSilencioso", [] { return Texto(T::GetModoSilencioso()); }},
    {"SINCRONIZACAO", "data_inicial", T::GetDataInicial},
};

// Finds a getter by key alone, since no key appears twice here. An unknown key throws
// invalid_argument, so a mistyped key in a case fails the test instead of passing.
const Getter& Chave(const std::string& chave) {
    for (const Getter& g : kGetters) {
        if (g.chave == chave) return g;
    }
    throw std::invalid_argument(chave);
}

}  // namespace

TEST_F(Configuracoes, SemArquivoTodoGetterDaSeuPadrao) {
    const std::vector<std::string> padroes = {
        "TOKEN N\xC2O CONFIGURADO", "", "", "", "60", "60", "", "", "false", "false", "4000", "false", "", "", "false",
        "01-01-2000 01:00:00"};
    // padroes follows kGetters' order, so index i is the default of kGetters[i].
    for (std::size_t i = 0; i < kGetters.size(); ++i) EXPECT_EQ(kGetters[i].ler(), padroes[i]) << kGetters[i].chave;
    // The version is compared as a fixed value with no file present.
    EXPECT_EQ(T::GetVersao(), "3.6");
    EXPECT_FALSE(p.Existe("ConfigQuorvane.ini"));
    // A file with other keys only gives the same.
    Ini("[CONFIGURACAO]\r\noutra=1\r\n[SINCRONIZACAO]\r\n");
    for (std::size_t i = 0; i < kGetters.size(); ++i) EXPECT_EQ(kGetters[i].ler(), padroes[i]) << kGetters[i].chave;
}

// Each case writes one value with GravarConfiguracao and reads it back through its getter. An
// empty value stays empty for text keys but gives the default for data_inicial, TimerImportacao,
// TimerExportacao and QtdeRegistrosArquivo. Spaces around an integer are trimmed, 0x10 is read as
// 16, 0 and -5 are accepted, ASCII letters of TipoErp come back in lowercase, and the first and
// last quote of the command value are stripped.
TEST_F(Configuracoes, ValoresVaziosEPresentes) {
    const struct {
        std::string chave, valor, esperado;
    } casos[] = {
        {"token", "", ""},
        {"token", "dG9rZW4=", "dG9rZW4="},
        {"PastaImportacao", "", ""},
        {"PastaImportacao", "/home/erp/importa\xE7\xE3o", "/home/erp/importa\xE7\xE3o"},
        {"PastaExportacao", "/e", "/e"},
        {"PastaExportados", "/x", "/x"},
        {"ExecutarComandoPosDownload", "\"/opt/erp/importar\" \"a b\"", "/opt/erp/importar\" \"a b"},
        {"ExecutarComandoPreEnvio", "exportar.sh", "exportar.sh"},
        {"WebService", "http://127.0.0.1/ws/", "http://127.0.0.1/ws/"},
        {"TipoErp", "", ""},
        {"TipoErp", "ABC_Xy\xC9", "abc_xy\xC9"},
        {"data_inicial", "", "01-01-2000 01:00:00"},
        {"data_inicial", "05-07-2021 09:04:33", "05-07-2021 09:04:33"},
        {"TimerImportacao", "", "60"},
        {"TimerImportacao", "  15  ", "15"},
        {"TimerImportacao", "$3C", "60"},
        {"TimerImportacao", "0", "0"},
        {"TimerExportacao", "", "60"},
        {"TimerExportacao", "-5", "-5"},
        {"QtdeRegistrosArquivo", "", "4000"},
        {"QtdeRegistrosArquivo", "0x10", "16"},
    };
    for (const auto& caso : casos) {
        const Getter& g = Chave(caso.chave);
        T::GravarConfiguracao(g.secao, g.chave, caso.valor);
        EXPECT_EQ(g.ler(), caso.esperado) << caso.chave << "=" << caso.valor;
    }
}

// Only -1, after trimming, turns on the three options set by the dialog. ModoSilencioso takes 1 or
// true in any case. Anything else, including yes and empty, is false for both.
TEST_F(Configuracoes, Booleanos) {
    const struct {
        std::string valor;
        bool dialogo, silencioso;  // "-1" booleans of the dialog; ModoSilencioso
    } casos[] = {
        {"-1", true, false},   {"1", false, true},    {"0", false, false}, {"True", false, true}, {"TRUE", false, true},
        {"true", false, true}, {"yes", false, false}, {"", false, false},  {" -1 ", true, false},
    };
    for (const auto& caso : casos) {
        for (const char* chave : {"QuebrarArquivo", "EnviarEmailParaSuporte", "RemoverPrimeiraLinhaDoArquivo"}) {
            T::GravarConfiguracao("CONFIGURACAO", chave, caso.valor);
            EXPECT_EQ(Chave(chave).ler(), Texto(caso.dialogo)) << chave << "=" << caso.valor;
        }
        T::GravarConfiguracao("CONFIGURACAO", "ModoSilencioso", caso.valor);
        EXPECT_EQ(T::GetModoSilencioso(), caso.silencioso) << caso.valor;
    }
}

// A value that does not parse throws EConvertError with the text quoted, instead of falling back
// to the default of 60. 2147483648 fails because it is one past the 32-bit limit.
TEST_F(Configuracoes, InteiroInvalidoFalhaSemCairNoPadrao) {
    for (const std::string valor : {"abc", "12 min", "2147483648"}) {
        T::GravarConfiguracao("CONFIGURACAO", "TimerImportacao", valor);
        try {
            T::GetTimerImportacao();
            ADD_FAILURE() << valor;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + valor + "' is not a valid integer value");
        }
    }
}

TEST_F(Configuracoes, EdicaoAMaoValeNaProximaLeitura) {
    Ini("[CONFIGURACAO]\ntoken=um\n");
    EXPECT_EQ(T::GetToken(), "um");
    // Each read sees the current file. The section name matches regardless of case, and the spaces
    // around '=', the single quotes and the tab before 7 are all dropped.
    Ini("[configuracao]\ntoken = 'dois'\nTimerExportacao=\t7\n");
    EXPECT_EQ(T::GetToken(), "dois");
    EXPECT_EQ(T::GetTimerExportacao(), 7);
    T::GravarConfiguracao("CONFIGURACAO", "token", "tres");
    T::GravarConfiguracao("CONFIGURACAO", "token", "quatro");
    // A write replaces only its key's line. It keeps the file's own section spelling, its \n line
    // endings and the other line untouched, and writes the new line as key=value.
    EXPECT_EQ(p.Ler("ConfigQuorvane.ini"), "[configuracao]\ntoken=quatro\nTimerExportacao=\t7\n");
}

// Copies a killed program left beside the settings file go at the program's first write; other files stay.
TEST_F(Configuracoes, FirstWriteRemovesCopiesAKilledProgramLeft) {
    Ini("[CONFIGURACAO]\ntoken=um\n");
    // Named like a leftover copy of the settings file. The next two names differ from it and must
    // survive the write.
    p.Escrever(".ConfigQuorvane.ini.aB3dE9", "[CONFIGURACAO]\ntoken=um\n");
    p.Escrever("ConfigQuorvane.ini.backup", "do usuario");
    p.Escrever(".ConfigQuorvane.ini.old", "do usuario");
    T::GravarConfiguracao("CONFIGURACAO", "token", "dois");
    EXPECT_FALSE(p.Existe(".ConfigQuorvane.ini.aB3dE9"));
    EXPECT_TRUE(p.Existe("ConfigQuorvane.ini.backup"));
    EXPECT_TRUE(p.Existe(".ConfigQuorvane.ini.old"));
}

TEST_F(Configuracoes, ArquivoPadraoFicaAoLadoDoExecutavel) {
    // Arquivo reports the path that the fixture's DefinirArquivo set.
    EXPECT_EQ(T::Arquivo(), p.Arquivo("ConfigQuorvane.ini"));
}

namespace {

// A standard Base64 encoder for building tokens. Each group of up to three bytes becomes a 24-bit
// value, cut into four 6-bit alphabet indices. For example, "A" (65) gives 0x410000, so the
// indices 16 and 16 give "QQ", followed by "==".
std::string Base64(const std::string& texto) {
    static const char* alfabeto = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string saida;
    for (std::size_t i = 0; i < texto.size(); i += 3) {
        const std::size_t n = std::min<std::size_t>(3, texto.size() - i);
        unsigned valor = 0;
        // Missing bytes in the last group are filled with zero, so the shifts below always span 24
        // bits.
        for (std::size_t j = 0; j < 3; ++j) valor = valor << 8 | (j < n ? static_cast<unsigned char>(texto[i + j]) : 0);
        // j <= n keeps n+1 characters for n real bytes. Three bytes give four characters, two
        // bytes give three plus '=', and one byte gives two plus '=='.
        for (std::size_t j = 0; j < 4; ++j) saida += j <= n ? alfabeto[valor >> (18 - 6 * j) & 63] : '=';
    }
    return saida;
}

}  // namespace

// Each case writes a token, or none, and then checks three getters. The first is the decoded text.
// The second is the name, the text before "||", which is empty when there is no "||". The third is
// the id, the integer before " - ", trimmed and also read in $ hex. An empty optional means the
// getter must throw. With no token key, all three fail.
TEST_F(Configuracoes, TokenDaEmpresa) {
    using Talvez = std::optional<std::string>;
    const Talvez falha;
    const struct {
        Talvez token;  // nullopt: no token key
        Talvez decodificado, nome, id;
    } casos[] = {
        {std::nullopt, falha, falha, falha},
        {"", "", "", falha},
        {Base64("123 - Empresa Ltda||ab|cd"), "123 - Empresa Ltda||ab|cd", "123 - Empresa Ltda", "123"},
        {Base64("  42 - Nome||x"), "  42 - Nome||x", "  42 - Nome", "42"},
        {Base64("$1F - Hexa||x"), "$1F - Hexa||x", "$1F - Hexa", "31"},
        {Base64("abc - Nome||x"), "abc - Nome||x", "abc - Nome", falha},
        {Base64("2147483648 - Nome||x"), "2147483648 - Nome||x", "2147483648 - Nome", falha},
        {Base64("1||2 - Nome"), "1||2 - Nome", "1", falha},
        {Base64("123 - Sem barras"), "123 - Sem barras", "", "123"},
        {Base64("sem hifen||x"), "sem hifen||x", "sem hifen", falha},
        {Base64("7 - ABC||") + "QU", "7 - ABC||", "7 - ABC", "7"},  // a last partial group is dropped
        {"Nz\nt", "\x37\x3F\xED", "", falha},                       // line break garbles its group
        {"N\xE3"
         "AtIA==",
         falha, falha, falha},  // a byte above 127
    };
    for (const auto& caso : casos) {
        // The file is reset for every case, so the previous case's token cannot leak into the case
        // without a token key.
        p.Escrever("ConfigQuorvane.ini", "[CONFIGURACAO]\r\n");
        if (caso.token) T::GravarConfiguracao("CONFIGURACAO", "token", *caso.token);
        // Accepts either outcome. A returned value must equal the expected one. A throw passes
        // only when the case expects failure, and its message must be exactly the given one.
        const auto conferir = [&](const Talvez& esperado, const std::function<std::string()>& ler,
                                  const std::string& mensagem) {
            try {
                const std::string valor = ler();
                EXPECT_EQ(esperado, valor) << caso.token.value_or("(none)");
            } catch (const std::exception& e) {
                EXPECT_FALSE(esperado) << caso.token.value_or("(none)") << ": " << e.what();
                EXPECT_EQ(e.what(), mensagem);
            }
        };
        conferir(caso.decodificado, T::GetTokenDecodificado, "Falha ao Descriptografar Token");
        conferir(caso.nome, T::GetNomeEmpresa, "Token inv\xE1lido");
        conferir(
            caso.id, [] { return std::to_string(T::GetIdCliente()); }, "IdClienteZanth inv\xE1lido");
    }
}

namespace {

// Sets both the access and modification times to a whole second. AT_SYMLINK_NOFOLLOW applies the
// change to the entry itself.
void DefinirHora(const std::string& caminho, std::time_t instante) {
    const timespec tempos[2] = {{instante, 0}, {instante, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, caminho.c_str(), tempos, AT_SYMLINK_NOFOLLOW), 0) << caminho;
}

}  // namespace

// GetArquivoMaisAntigo compares file times in two-second steps and breaks ties within a step by
// name. Names in the second argument are skipped. With t0 even, a.txt (t0+1) shares a step with
// b.TXT (t0), and e.txt (t0+2) shares one with f.txt (t0+3). d.csv is the oldest entry but is
// never returned.
TEST_F(Configuracoes, ArquivoMaisAntigoEmPassosDeDoisSegundos) {
    const std::time_t t0 = 1600000000;  // even, and local offsets are whole minutes
    const std::string pasta = "Exporta\xE7\xE3o";
    const std::string nativa = p.Arquivo("Exportação");
    const struct {
        std::string nome;
        std::time_t hora;
    } arquivos[] = {
        {"c.txt", t0 + 100},  {"b.TXT", t0},     {"a.txt", t0 + 1},
        {"d.csv", t0 - 1000}, {"e.txt", t0 + 2}, {"f.txt", t0 + 3},
    };
    for (const auto& a : arquivos) {
        if (a.nome == "e.txt") {
            // e.txt is made a folder, so its time is set on the folder.
            std::filesystem::create_directories(nativa + "/e.txt");
        } else {
            p.Escrever("Exportação/" + a.nome, "x");
        }
        DefinirHora(nativa + "/" + a.nome, a.hora);
    }
    const std::string caminho = p.Caminho() + "/" + pasta;
    EXPECT_EQ(T::GetArquivoMaisAntigo(caminho), "a.txt");  // same step as b.TXT, first in name order
    EXPECT_EQ(T::GetArquivoMaisAntigo(caminho, {"a.txt"}), "b.TXT");
    EXPECT_EQ(T::GetArquivoMaisAntigo(caminho, {"a.txt", "b.TXT"}), "e.txt");  // a folder counts too
    EXPECT_EQ(T::GetArquivoMaisAntigo(caminho, {"a.txt", "b.TXT", "e.txt", "f.txt"}), "c.txt");
    // When every candidate is excluded, or the folder is missing, the result is an empty string.
    EXPECT_EQ(T::GetArquivoMaisAntigo(caminho, {"a.txt", "b.TXT", "c.txt", "e.txt", "f.txt"}), "");
    EXPECT_EQ(T::GetArquivoMaisAntigo(p.Caminho() + "/falta"), "");
}

// IdadeArquivo pairs a name with a time. Its < puts an older two-second step first and, within one
// step, orders names naturally, comparing runs of digits as numbers of any length. Each pair is
// checked both ways within one step (t0 and t0+1), and across steps (t0 against t0+2), where the
// older step wins over name order.
TEST(IdadeArquivo, SameStepGoesInNaturalOrderAndAnOlderStepFirst) {
    const std::time_t t0 = 1600000000;
    const struct {
        std::string antes, depois;
    } pares[] = {
        {"9998.txt", "10000.txt"},  // split parts past 9999
        {"parte2.txt", "parte10.txt"},
        {"99999999999999999999.txt", "100000000000000000000.txt"},  // beyond any integer type
        {"01.txt", "1.txt"},                                        // the same number: the bytes decide
        {"x.txt", "x1.txt"},                                        // numbers sit among bytes where digits do
        {"x1.txt", "x_1.txt"},
        {"B.txt", "a.txt"},  // other bytes by value: no folding of case
        {"z.txt", "\xC3\xA7.txt"},
    };
    for (const auto& par : pares) {
        EXPECT_TRUE(IdadeArquivo(par.antes, t0) < IdadeArquivo(par.depois, t0 + 1)) << par.antes << " " << par.depois;
        EXPECT_FALSE(IdadeArquivo(par.depois, t0 + 1) < IdadeArquivo(par.antes, t0)) << par.antes << " " << par.depois;
        EXPECT_TRUE(IdadeArquivo(par.depois, t0) < IdadeArquivo(par.antes, t0 + 2)) << par.antes << " " << par.depois;
    }
}
