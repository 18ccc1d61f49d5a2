/*
 * Turns an address text into an EnderecoHttp. AnalisarEndereco checks the scheme, drops the
 * fragment and splits the authority from the path and query. It percent-encodes the target through
 * AlvoDoPedido and reads host and port through AnalisarAutoridade, which the proxy code also uses.
 * Autoridade and CampoHost rebuild the host text, with brackets around IPv6 literals.
 */
#include "webservice/EnderecoHttp.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <stdexcept>

#include "util/Textos.h"

namespace {

std::string Substituir(const std::string& modelo, std::string_view valor) {
    std::string texto = modelo;
    return texto.replace(texto.find("%s"), 2, valor);
}

// Builds the request-line target byte by byte. Blanks, controls and bytes from 0x7F up become %XX
// with upper-case digits, so "a b" gives "/a%20b" and the byte 0xE9 gives "%E9". A "%" already
// present is kept, so pre-encoded text is not encoded twice. An empty input, or one starting with
// "?", gets a leading "/".
std::string AlvoDoPedido(std::string_view caminhoEConsulta) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string alvo = caminhoEConsulta.empty() || caminhoEConsulta.front() != '/' ? "/" : "";
    for (const char c : caminhoEConsulta) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte <= 0x20 || byte >= 0x7F) {
            alvo += '%';
            alvo += kHex[byte >> 4];
            alvo += kHex[byte & 0x0F];
        } else {
            alvo += c;
        }
    }
    return alvo;
}

}  // namespace

bool IgualSemCaixa(std::string_view a, std::string_view b) {
    return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
    });
}

// Any colon is taken as the mark of an IPv6 literal, since hosts are stored without their port.
std::string HostComColchetes(const std::string& host) {
    return host.find(':') != std::string::npos ? "[" + host + "]" : host;
}

std::string HostEPorta::Autoridade() const {
    return HostComColchetes(host) + ":" + std::to_string(porta);
}

std::string EnderecoHttp::Autoridade() const {
    return HostEPorta{host, porta}.Autoridade();
}

std::string EnderecoHttp::CampoHost() const {
    // For example, https on 443 gives "exemplo.com" and https on 8443 gives "exemplo.com:8443".
    const std::uint16_t padrao = seguro ? 443 : 80;
    return porta == padrao ? HostComColchetes(host) : Autoridade();
}

std::string EnderecoHttp::Caminho() const {
    return alvo.substr(0, alvo.find('?'));
}

// Worked cases: "[::1]:8080" gives ::1 and 8080. "h" and "h:" both keep `portaPadrao`. "::1"
// without brackets leaves an empty host, so the result is nullopt.
std::optional<HostEPorta> AnalisarAutoridade(std::string_view autoridade, std::uint16_t portaPadrao) {
    HostEPorta resultado{{}, portaPadrao};
    std::string_view porta;
    if (autoridade.starts_with('[')) {
        const auto fecha = autoridade.find(']');
        if (fecha == std::string_view::npos) return std::nullopt;
        resultado.host = autoridade.substr(1, fecha - 1);
        const std::string_view depois = autoridade.substr(fecha + 1);
        if (!depois.empty() && !depois.starts_with(':')) return std::nullopt;
        porta = depois.empty() ? depois : depois.substr(1);
    } else {
        const auto doisPontos = autoridade.find(':');
        resultado.host = autoridade.substr(0, doisPontos);
        if (doisPontos != std::string_view::npos) porta = autoridade.substr(doisPontos + 1);
    }
    if (resultado.host.empty()) return std::nullopt;
    // from_chars into an unsigned rejects signs and non-digits, and the whole text must be
    // consumed. 0 and values above 65535 are refused before the narrowing cast.
    if (!porta.empty()) {
        unsigned numero = 0;
        const auto [fim, erro] = std::from_chars(porta.data(), porta.data() + porta.size(), numero);
        if (erro != std::errc() || fim != porta.data() + porta.size() || numero == 0 || numero > 65535)
            return std::nullopt;
        resultado.porta = static_cast<std::uint16_t>(numero);
    }
    return resultado;
}

EnderecoHttp AnalisarEndereco(std::string_view endereco) {
    const auto invalido = [&] { return std::runtime_error(Substituir(txt::EnderecoInvalido, endereco)); };
    const auto fimEsquema = endereco.find("://");
    if (fimEsquema == std::string_view::npos) throw invalido();
    const std::string_view esquema = endereco.substr(0, fimEsquema);

    EnderecoHttp resultado;
    if (IgualSemCaixa(esquema, "https")) {
        resultado.seguro = true;
        resultado.porta = 443;
    } else if (!IgualSemCaixa(esquema, "http")) {
        throw std::runtime_error(Substituir(txt::ProtocoloNaoSuportado, esquema));
    }

    std::string_view resto = endereco.substr(fimEsquema + 3);
    resto = resto.substr(0, resto.find('#'));
    const auto fimAutoridade = std::min(resto.find('/'), resto.find('?'));
    std::string_view autoridade = resto.substr(0, fimAutoridade);
    resultado.alvo = AlvoDoPedido(fimAutoridade == std::string_view::npos ? "" : resto.substr(fimAutoridade));

    // The scheme's default port (80, or the 443 set above) is passed in, so an address without a
    // port keeps it.
    const auto servidor = AnalisarAutoridade(autoridade, resultado.porta);
    if (!servidor) throw invalido();
    resultado.host = servidor->host;
    resultado.porta = servidor->porta;
    return resultado;
}
