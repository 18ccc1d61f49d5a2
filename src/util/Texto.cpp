/*
 * Converts text between Windows-1252 bytes and UTF-8, and tells whether bytes are multi-byte
 * UTF-8. One direction maps each byte to a code point with CodigoDoByte and encodes it with
 * AnexarUtf8. The other decodes each sequence with LerSequencia and maps it back with
 * ByteDoCodigo. Both directions share kFaixa80, so each of the 256 bytes survives a round trip.
 */
#include "util/Texto.h"

#include <array>
#include <cstdint>

namespace {

// Code points of the bytes 0x80..0x9F; the five bytes Windows-1252 leaves undefined keep their own value,
// as Windows maps them.
constexpr std::array<char32_t, 32> kFaixa80 = {
    0x20AC, 0x0081, 0x201A, 0x0192, 0x201E, 0x2026, 0x2020, 0x2021, 0x02C6, 0x2030, 0x0160,
    0x2039, 0x0152, 0x008D, 0x017D, 0x008F, 0x0090, 0x2018, 0x2019, 0x201C, 0x201D, 0x2022,
    0x2013, 0x2014, 0x02DC, 0x2122, 0x0161, 0x203A, 0x0153, 0x009D, 0x017E, 0x0178,
};

char32_t CodigoDoByte(unsigned char byte) {
    // Only 0x80..0x9F differ from Latin-1; every other byte is its own code point, so 0xE9 gives
    // U+00E9.
    return (byte >= 0x80 && byte <= 0x9F) ? kFaixa80[byte - 0x80] : char32_t{byte};
}

// The Windows-1252 byte of a code point, or '?' when it has none.
char ByteDoCodigo(char32_t codigo) {
    if (codigo < 0x80 || (codigo >= 0xA0 && codigo <= 0xFF)) return static_cast<char>(codigo);
    // Other code points are looked up by a linear search of the 32 entries, and the index found
    // becomes the byte 0x80 + i.
    for (std::size_t i = 0; i < kFaixa80.size(); ++i) {
        if (kFaixa80[i] == codigo) return static_cast<char>(0x80 + i);
    }
    return '?';
}

void AnexarUtf8(std::string& saida, char32_t codigo) {
    // Three forms suffice because every value from CodigoDoByte is below 0x10000. U+00E9 becomes
    // C3 A9: 0xC0|(0xE9>>6) and 0x80|(0xE9&0x3F).
    if (codigo < 0x80) {
        saida += static_cast<char>(codigo);
    } else if (codigo < 0x800) {
        saida += static_cast<char>(0xC0 | (codigo >> 6));
        saida += static_cast<char>(0x80 | (codigo & 0x3F));
    } else {
        saida += static_cast<char>(0xE0 | (codigo >> 12));
        saida += static_cast<char>(0x80 | ((codigo >> 6) & 0x3F));
        saida += static_cast<char>(0x80 | (codigo & 0x3F));
    }
}

// Length of the well-formed UTF-8 sequence at `pos` (no overlong forms, no surrogates, at most U+10FFFF),
// or 0 when the bytes there are not one. The code point goes to `codigo`.
std::size_t LerSequencia(std::string_view texto, std::size_t pos, char32_t& codigo) {
    const auto b0 = static_cast<unsigned char>(texto[pos]);
    std::size_t tamanho;
    char32_t minimo;
    if (b0 < 0x80) {
        codigo = b0;
        return 1;
    } else if (b0 >= 0xC2 && b0 <= 0xDF) {
        tamanho = 2, minimo = 0x80, codigo = b0 & 0x1F;
    } else if (b0 >= 0xE0 && b0 <= 0xEF) {
        tamanho = 3, minimo = 0x800, codigo = b0 & 0x0F;
    } else if (b0 >= 0xF0 && b0 <= 0xF4) {
        tamanho = 4, minimo = 0x10000, codigo = b0 & 0x07;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is rejected instead of being read past it.
    if (texto.size() - pos < tamanho) return 0;
    for (std::size_t i = 1; i < tamanho; ++i) {
        const auto b = static_cast<unsigned char>(texto[pos + i]);
        if ((b & 0xC0) != 0x80) return 0;
        codigo = (codigo << 6) | (b & 0x3F);
    }
    // Overlong forms fail the minimum: E0 80 80 decodes to 0, which is below 0x800.
    if (codigo < minimo || codigo > 0x10FFFF || (codigo >= 0xD800 && codigo <= 0xDFFF)) return 0;
    return tamanho;
}

}  // namespace

std::string Cp1252ParaUtf8(std::string_view cp1252) {
    std::string saida;
    saida.reserve(cp1252.size());
    for (char c : cp1252) AnexarUtf8(saida, CodigoDoByte(static_cast<unsigned char>(c)));
    return saida;
}

std::string Utf8ParaCp1252(std::string_view utf8) {
    std::string saida;
    saida.reserve(utf8.size());
    for (std::size_t pos = 0; pos < utf8.size();) {
        char32_t codigo = 0;
        const std::size_t tamanho = LerSequencia(utf8, pos, codigo);
        // An invalid byte becomes one '?' and decoding resumes at the next byte, so a stray
        // Windows-1252 0xE9 yields '?'.
        saida += tamanho ? ByteDoCodigo(codigo) : '?';
        pos += tamanho ? tamanho : 1;
    }
    return saida;
}

bool EhUtf8Multibyte(std::string_view bytes) {
    bool multibyte = false;
    for (std::size_t pos = 0; pos < bytes.size();) {
        char32_t codigo = 0;
        const std::size_t tamanho = LerSequencia(bytes, pos, codigo);
        // One invalid sequence makes the whole text not UTF-8. Empty or pure ASCII text ends
        // false, since no sequence there is longer than one byte.
        if (tamanho == 0) return false;
        multibyte = multibyte || tamanho > 1;
        pos += tamanho;
    }
    return multibyte;
}
