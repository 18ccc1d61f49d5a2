/*
 * Tests the conversion between Windows-1252 and UTF-8 and the checks built on it. It covers a
 * round trip of all 256 bytes, the characters of the 0x80 range, '?' for whatever has no
 * Windows-1252 form or is not valid UTF-8, and when text counts as multibyte UTF-8.
 */
#include <gtest/gtest.h>

#include "util/Texto.h"
#include "util/uFuncoesUtils.h"

// Every byte must survive the round trip, including the five left undefined in 0x80..0x9F. Those
// map to the control code points of the same value, as the next test shows.
TEST(Texto, TodosOs256BytesVoltamIguaisDepoisDeIrParaUtf8) {
    std::string todos;
    for (int b = 0; b < 256; ++b) todos += static_cast<char>(b);
    const std::string utf8 = Cp1252ParaUtf8(todos);
    EXPECT_EQ(Utf8ParaCp1252(utf8), todos);
    EXPECT_TRUE(EhUtf8Multibyte(utf8));
}

TEST(Texto, BytesDaFaixa80ViramOsCaracteresDoWindows) {
    const struct {
        std::string cp1252, utf8;
    } casos[] = {
        {"\x80", "€"},        {"\x81", "\xC2\x81"}, {"\x8D", "\xC2\x8D"}, {"\x8F", "\xC2\x8F"},
        {"\x90", "\xC2\x90"}, {"\x9D", "\xC2\x9D"}, {"\x99", "™"},        {"\x9F", "Ÿ"},
        {"\xC2", "Â"},        {"\xA0", "\xC2\xA0"}, {"\xFF", "ÿ"},        {"a\xE7\xE3o", "ação"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(Cp1252ParaUtf8(caso.cp1252), caso.utf8) << caso.utf8;
        EXPECT_EQ(Utf8ParaCp1252(caso.utf8), caso.cp1252) << caso.utf8;
    }
}

TEST(Texto, SemFormaNoCp1252OuUtf8InvalidoViraInterrogacao) {
    const struct {
        std::string utf8, cp1252;
    } casos[] = {
        {"日本", "??"},           // no Windows-1252 form
        {"\xC2\x80", "?"},        // U+0080 is not one of the five undefined bytes
        {"😀", "?"},               // four-byte sequence, no form
        {"a\xE3o", "a?o"},        // a Windows-1252 byte where UTF-8 was expected
        {"\xC0\xAF", "??"},       // overlong form
        {"\xED\xA0\x80", "???"},  // surrogate
        {"\xE2\x82", "??"},       // cut short
    };
    for (const auto& caso : casos) EXPECT_EQ(Utf8ParaCp1252(caso.utf8), caso.cp1252) << caso.utf8;
}

// True only when every byte forms valid UTF-8 and at least one character is outside ASCII. Empty
// and pure ASCII give false.
TEST(Texto, EhUtf8MultibyteSoParaUtf8ValidoComCaracteresAcimaDoAscii) {
    const struct {
        std::string bytes;
        bool esperado;
    } casos[] = {
        {"", false}, {"abc", false}, {"ação", true}, {"a\xE7\xE3o", false}, {"ação\xE3", false}, {"😀", true},
    };
    for (const auto& caso : casos) EXPECT_EQ(EhUtf8Multibyte(caso.bytes), caso.esperado) << caso.bytes;
}

// DecodificarUTF8 turns valid UTF-8 into Windows-1252 and otherwise returns its input unchanged.
// DecodificarUTF8OuVazio returns empty in that case instead. Pure ASCII and empty input count as
// decodable for both, and a four-byte sequence counts as not decodable.
TEST(Texto, DecodificarUTF8DevolveOTextoQuandoNaoEhUtf8DeAteTresBytes) {
    const struct {
        std::string entrada, esperado, ouVazio;
    } casos[] = {
        {"", "", ""},
        {"Arquivo processado.", "Arquivo processado.", "Arquivo processado."},
        {"Arquivo n\xC3\xA3o processado", "Arquivo n\xE3o processado", "Arquivo n\xE3o processado"},
        {"pre\xE7o", "pre\xE7o", ""},                        // already Windows-1252: not UTF-8
        {"ok \xF0\x9F\x98\x80", "ok \xF0\x9F\x98\x80", ""},  // four-byte sequence
        {"\xE2\x82\xAC", "\x80", "\x80"},
    };
    for (const auto& caso : casos) {
        EXPECT_EQ(DecodificarUTF8(caso.entrada), caso.esperado) << caso.entrada;
        EXPECT_EQ(DecodificarUTF8OuVazio(caso.entrada), caso.ouVazio) << caso.entrada;
    }
}
