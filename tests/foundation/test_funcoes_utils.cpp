/*
 * Table-driven tests of the string helpers: splitting on a delimiter with a quoting rule, strict
 * integer parsing with hex prefixes, lenient Base64 decoding, kilobyte formatting with chosen
 * separators, a date-time stamp for file names, and the executable's folder. Each row carries its
 * input and expected result, and the streamed input labels any failing row.
 */
#include <gtest/gtest.h>

#include <climits>
#include <filesystem>
#include <regex>
#include <stdexcept>

#include "util/Excecoes.h"
#include "util/uFuncoesUtils.h"

using Campos = std::vector<std::string>;

// Empty text gives no fields, but a lone delimiter gives two empty ones. A field that opens with a
// quote runs to the closing quote, with a doubled quote read as one. Text after the closing quote
// begins a new field, a quote inside an unquoted field is kept, and an unclosed quote takes the
// rest of the text.
TEST(QuebrarTexto, SeparaSoNoDelimitadorComARegraDasAspas) {
    const struct {
        char delimitador;
        std::string texto;
        Campos campos;
    } casos[] = {
        {'|', "", {}},
        {'|', "a", {"a"}},
        {'|', " a | b ", {" a ", " b "}},
        {'|', "a||b", {"a", "", "b"}},
        {'|', "|", {"", ""}},
        {'|', "|a", {"", "a"}},
        {'|', "a|", {"a", ""}},
        {'|', "\"a|b\"|c", {"a|b", "c"}},
        {'|', "\"a\"\"b\"|c", {"a\"b", "c"}},
        {'|', "\"ab\"cd|x", {"ab", "cd", "x"}},
        {'|', "\"\"|x", {"", "x"}},
        {'|', "x|\"y\"|", {"x", "y", ""}},
        {'|', "a\"b|c", {"a\"b", "c"}},
        {'|', "\"sem fim|x", {"sem fim|x"}},
        {'/', "http://host/pasta/arq.txt", {"http:", "", "host", "pasta", "arq.txt"}},
    };
    for (const auto& caso : casos) {
        // The list is filled beforehand to show that QuebrarTexto replaces old contents instead of
        // adding to them.
        Campos lista = {"restos de antes"};
        QuebrarTexto(caso.delimitador, caso.texto, &lista);
        EXPECT_EQ(lista, caso.campos) << caso.texto;
    }
}

// A null list fails an assertion that throws logic_error with a fixed message.
TEST(QuebrarTexto, SemListaFalhaComAAsercaoDaUnidade) {
    try {
        QuebrarTexto('|', "a|b", nullptr);
        FAIL() << "no exception";
    } catch (const std::logic_error& e) {
        EXPECT_STREQ(e.what(), "Assertion failure (uFuncoesUtils, line 128)");
    }
}

// Accepts leading spaces, one sign, leading zeros, and hex written with $, x or 0x in any case.
// Hex is read as 32 bits, so $FFFFFFFF becomes -1 and $80000000 becomes INT_MIN. Extra leading
// zeros do not count towards that width.
TEST(StrToInt, FormasAceitas) {
    const struct {
        std::string texto;
        int32_t valor;
    } casos[] = {
        {"0", 0},
        {"15", 15},
        {"   15", 15},
        {"+15", 15},
        {"-15", -15},
        {"007", 7},
        {"$3C", 60},
        {"$3c", 60},
        {"x3C", 60},
        {"X3C", 60},
        {"0x3C", 60},
        {"0X3c", 60},
        {"-$10", -16},
        {"$FFFFFFFF", -1},
        {"$80000000", INT_MIN},
        {"$000000010", 16},
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
    };
    for (const auto& caso : casos) EXPECT_EQ(StrToInt(caso.texto), caso.valor) << caso.texto;
}

// Every refused form throws EConvertError quoting the exact text. This covers trailing spaces or a
// leading tab, decimals, doubled signs, a sign after 0x, and values past 32 bits in decimal or
// hex.
TEST(StrToInt, FormasRecusadasDizemOTexto) {
    for (const std::string texto :
         {"",     " ",   "+",   "-",   "$",   "x",  "0x",   "abc",        "12 min",      "15 ",
          "\t15", "1.5", "1e3", "--1", "+-1", "$G", "0x-1", "2147483648", "-2147483649", "$100000000"}) {
        try {
            StrToInt(texto);
            ADD_FAILURE() << "accepted: " << texto;
        } catch (const EConvertError& e) {
            EXPECT_EQ(e.what(), "'" + texto + "' is not a valid integer value");
        }
    }
}

// Input is read in groups of four. Decoding stops at the first '=', but each later full group
// still takes its three output places, which stay zero: "QQ==QUJD" gives one byte plus three
// zeros.
TEST(DecodificarBase64, DecodificacaoTolerante) {
    using namespace std::string_literals;
    const struct {
        std::string entrada, saida;
    } casos[] = {
        {"", ""},
        {"QUJD", "ABC"},
        {"QUI=", "AB"},
        {"QQ==", "A"},
        {"QUJDRA", "ABC"},  // a last group of one to three characters is dropped
        {"QUJDR", "ABC"},
        {"QQ==QUJD", "A\0\0\0"s},  // stops at the pad; later places stay zero
        {"QUI=QUJDQUJD", "AB\0\0\0\0\0\0"s},
        {"Q UJ", "\x4F\xF5\x09"},  // a stray character garbles its group only
        {"QUJD\r\nQUJD", "ABC\xFF\xF4\x14"},
        {"QU-_QUJD",
         "\x41\x7F\xFF"
         "ABC"},
        {"QQ==\xE3\xE3\xE3\xE3", "A\0\0\0"s},  // never looked at after the pad
        {"QUJD\xE3", "ABC"},                   // in the dropped last group
    };
    for (const auto& caso : casos) EXPECT_EQ(DecodificarBase64(caso.entrada), caso.saida) << caso.entrada;
}

// A byte above 127 inside a group that gets read throws. The same byte in a dropped last group
// does not.
TEST(DecodificarBase64, CaractereAcimaDe127Falha) {
    EXPECT_THROW(DecodificarBase64("QUJ\xE3"), std::exception);
    EXPECT_THROW(DecodificarBase64("QUJDQ\xC2\x80J"), std::exception);
}

// Divides bytes by 1024 and rounds half up to two decimals, so 128 gives 0.125, which becomes
// 0,13. Trailing zeros are dropped, and the decimal separator goes too when nothing is left after
// it, so 1023 gives 1. Thousands are grouped with the given separator, and '\0' means no grouping.
TEST(FormatarKB, PadraoDeMilharesEDuasDecimais) {
    const struct {
        int64_t bytes;
        std::string brasil, semMilhar;
    } casos[] = {
        {0, "0", "0"},
        {3, "0", "0"},
        {5, "0", "0"},
        {10, "0,01", "0.01"},
        {35, "0,03", "0.03"},
        {128, "0,13", "0.13"},  // half rounds up
        {512, "0,5", "0.5"},
        {1023, "1", "1"},
        {1030, "1,01", "1.01"},
        {1536, "1,5", "1.5"},
        {2 * 1024 * 1024, "2.048", "2048"},
        {int64_t{1000} * 1024 * 1024 + 512, "1.024.000,5", "1024000.5"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(FormatarKB(caso.bytes, '.', ','), caso.brasil) << caso.bytes;
        EXPECT_EQ(FormatarKB(caso.bytes, '\0', '.'), caso.semMilhar) << caso.bytes;
    }
    // The program has not set a locale here: the C locale has '.' and no grouping.
    EXPECT_EQ(FormatarKB(2 * 1024 * 1024 + 512), "2048.5");
}

TEST(FuncoesUtils, CarimboDeDataHoraParaNomeDeArquivo) {
    // Only the shape is checked because the stamp comes from the clock. The pattern fixes a year
    // in the 2000s.
    EXPECT_TRUE(std::regex_match(DataHoraParaNomeArquivo(), std::regex(R"(20\d\d-\d\d-\d\d \d\d-\d\d-\d\d)")))
        << DataHoraParaNomeArquivo();
}

TEST(FuncoesUtils, DiretorioDoExecutavelTerminaComBarra) {
    const std::string pasta = DiretorioDoExecutavel();
    ASSERT_FALSE(pasta.empty());
    EXPECT_EQ(pasta.back(), '/');
    // Both sides pass through canonical, so links in either path do not change the comparison.
    EXPECT_EQ(std::filesystem::canonical(pasta), std::filesystem::canonical("/proc/self/exe").parent_path());
}
