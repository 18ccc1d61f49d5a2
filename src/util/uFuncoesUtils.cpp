#include "util/uFuncoesUtils.h"

#include <algorithm>
#include <clocale>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "platform/Arquivos.h"
#include "platform/Sistema.h"
#include "util/Excecoes.h"
#include "util/Texto.h"
#include "util/Textos.h"

namespace {

// Reads the quoted field that starts at `inicio` (on its opening quote) into `campo`; returns the position
// after the closing quote. A field whose closing quote is missing runs to the end of the text.
std::size_t LerCampoEntreAspas(std::string_view texto, std::size_t inicio, std::string& campo) {
    std::size_t pos = inicio + 1;
    for (;;) {
        const std::size_t aspas = texto.find('"', pos);
        if (aspas == std::string_view::npos) {
            campo.append(texto.substr(pos));
            return texto.size();
        }
        campo.append(texto.substr(pos, aspas - pos));
        if (aspas + 1 >= texto.size() || texto[aspas + 1] != '"') return aspas + 1;
        campo += '"';
        pos = aspas + 2;
    }
}

// Value of a base64 character: its place in the alphabet, 255 for anything else below 128.
unsigned ValorBase64(char c) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 127) throw std::runtime_error(txt::Base64Invalido);
    if (c >= 'A' && c <= 'Z') return static_cast<unsigned>(c - 'A');
    if (c >= 'a' && c <= 'z') return static_cast<unsigned>(c - 'a' + 26);
    if (c >= '0' && c <= '9') return static_cast<unsigned>(c - '0' + 52);
    if (c == '+') return 62;
    if (c == '/') return 63;
    return 255;
}

int ValorDigito(char c, int base) {
    int valor = -1;
    if (c >= '0' && c <= '9')
        valor = c - '0';
    else if (c >= 'a' && c <= 'f')
        valor = c - 'a' + 10;
    else if (c >= 'A' && c <= 'F')
        valor = c - 'A' + 10;
    return valor < base ? valor : -1;
}

[[noreturn]] void FalhaInteiro(std::string_view texto) {
    std::string mensagem = txt::ValorInteiroInvalido;
    mensagem.replace(mensagem.find("%s"), 2, texto);
    throw EConvertError(mensagem);
}

// "1234567" -> "1.234.567" with `separador` ('\0': no grouping).
std::string AgruparMilhares(std::string digitos, char separador) {
    if (separador == '\0') return digitos;
    for (std::size_t pos = digitos.size(); pos > 3; pos -= 3) digitos.insert(pos - 3, 1, separador);
    return digitos;
}

// A separator of the C locale as one Windows-1252 character; '\0' when it has none.
char SeparadorDoLocale(const char* texto) {
    const std::string separador = Utf8ParaCp1252(texto ? texto : "");
    return (separador.size() == 1 && separador != "?") ? separador[0] : '\0';
}

}  // namespace

void QuebrarTexto(char delimitador, std::string_view texto, std::vector<std::string>* lista) {
    if (lista == nullptr) throw std::logic_error(txt::FalhaAssercaoQuebrarTexto);
    lista->clear();
    std::size_t pos = 0;
    while (pos < texto.size()) {
        std::string campo;
        if (texto[pos] == '"') {
            pos = LerCampoEntreAspas(texto, pos, campo);
        } else {
            const std::size_t fim = std::min(texto.find(delimitador, pos), texto.size());
            campo = texto.substr(pos, fim - pos);
            pos = fim;
        }
        lista->push_back(std::move(campo));
        if (pos < texto.size() && texto[pos] == delimitador && ++pos == texto.size()) lista->emplace_back();
    }
}

std::string DecodificarBase64(std::string_view texto) {
    const std::size_t grupos = texto.size() / 4;
    std::string saida(grupos * 3, '\0');
    for (std::size_t g = 0; g < grupos; ++g) {
        const std::string_view grupo = texto.substr(g * 4, 4);
        const unsigned valor = ValorBase64(grupo[0]) << 18 | ValorBase64(grupo[1]) << 12 | ValorBase64(grupo[2]) << 6 |
                               ValorBase64(grupo[3]);
        saida[g * 3] = static_cast<char>(valor >> 16 & 0xFF);
        saida[g * 3 + 1] = static_cast<char>(valor >> 8 & 0xFF);
        saida[g * 3 + 2] = static_cast<char>(valor & 0xFF);
        const std::size_t descartados = grupo[2] == '=' ? 2 : grupo[3] == '=' ? 1 : 0;
        if (descartados > 0) {
            // The output was sized for every group: the places of the later groups stay zero.
            saida.erase(g * 3 + 3 - descartados, descartados);
            break;
        }
    }
    return saida;
}

std::string DiretorioDoExecutavel() {
    const std::string caminho = CaminhoDoExecutavel();
    const std::size_t barra = caminho.rfind('/');
    std::string pasta = barra == std::string::npos ? std::string() : caminho.substr(0, barra + 1);
    if (pasta.empty() || pasta.back() != '/') pasta += '/';
    return pasta;
}

std::string DataHoraParaNomeArquivo() {
    const std::tm hora = HoraLocal(std::time(nullptr));
    char texto[80];
    std::snprintf(texto, sizeof texto, "%04d-%02d-%02d %02d-%02d-%02d", hora.tm_year + 1900, hora.tm_mon + 1,
                  hora.tm_mday, hora.tm_hour, hora.tm_min, hora.tm_sec);
    return texto;
}

int32_t ContarArquivos(const std::string& pasta, const std::string& mascara) {
    // The separator is added even after a folder that ends with one, as the search pattern always was.
    return static_cast<int32_t>(ContarEntradas(TextoParaNativo(pasta) + "/", TextoParaNativo(mascara)));
}

std::string DecodificarUTF8OuVazio(std::string_view texto) {
    const auto acima = [&texto](unsigned char limite) {
        return std::any_of(texto.begin(), texto.end(),
                           [limite](char c) { return static_cast<unsigned char>(c) >= limite; });
    };
    // Lead bytes from 0xF0 on start four-byte sequences, which this decoding does not accept.
    const bool valido = !acima(0xF0) && (!acima(0x80) || EhUtf8Multibyte(texto));
    return valido ? Utf8ParaCp1252(texto) : std::string();
}

std::string DecodificarUTF8(std::string_view texto) {
    std::string decodificado = DecodificarUTF8OuVazio(texto);
    return decodificado.empty() ? std::string(texto) : decodificado;
}

int32_t StrToInt(std::string_view texto) {
    std::size_t pos = 0;
    while (pos < texto.size() && texto[pos] == ' ') ++pos;
    bool negativo = false;
    if (pos < texto.size() && (texto[pos] == '+' || texto[pos] == '-')) negativo = texto[pos++] == '-';
    int base = 10;
    if (pos < texto.size() && (texto[pos] == '$' || texto[pos] == 'x' || texto[pos] == 'X')) {
        base = 16, pos += 1;
    } else if (texto.substr(pos, 2) == "0x" || texto.substr(pos, 2) == "0X") {
        base = 16, pos += 2;
    }
    if (pos == texto.size()) FalhaInteiro(texto);
    // Hexadecimal digits may fill all 32 bits (read as a signed value); a decimal number must fit in range.
    const uint64_t limite = base == 16 ? 0xFFFFFFFFu : negativo ? 0x80000000u : 0x7FFFFFFFu;
    uint64_t valor = 0;
    for (; pos < texto.size(); ++pos) {
        const int digito = ValorDigito(texto[pos], base);
        if (digito < 0) FalhaInteiro(texto);
        valor = valor * static_cast<uint64_t>(base) + static_cast<uint64_t>(digito);
        if (valor > limite) FalhaInteiro(texto);
    }
    const auto bits = static_cast<uint32_t>(negativo ? 0u - valor : valor);
    return static_cast<int32_t>(bits);
}

std::string FormatarKB(int64_t bytes, char separadorMilhar, char separadorDecimal) {
    // Hundredths of a KB, rounded half away from zero: bytes * 100 / 1024 = bytes * 25 / 256.
    const uint64_t absoluto = bytes < 0 ? 0u - static_cast<uint64_t>(bytes) : static_cast<uint64_t>(bytes);
    const uint64_t centesimos = (absoluto * 25 + 128) / 256;
    std::string texto =
        (bytes < 0 && centesimos > 0 ? "-" : "") + AgruparMilhares(std::to_string(centesimos / 100), separadorMilhar);
    const uint64_t fracao = centesimos % 100;
    if (fracao != 0) {
        texto += separadorDecimal;
        texto += static_cast<char>('0' + fracao / 10);
        if (fracao % 10 != 0) texto += static_cast<char>('0' + fracao % 10);
    }
    return texto;
}

std::string FormatarKB(int64_t bytes) {
    // localeconv() hands out one shared buffer: copy the separators out under a lock.
    static std::mutex mutex;
    char milhar, decimal;
    {
        std::lock_guard trava(mutex);
        const std::lconv* convencoes = std::localeconv();
        milhar = SeparadorDoLocale(convencoes->thousands_sep);
        decimal = SeparadorDoLocale(convencoes->decimal_point);
    }
    return FormatarKB(bytes, milhar, decimal == '\0' ? '.' : decimal);
}
