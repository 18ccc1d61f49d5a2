/*
 * Decides from environment variables whether a request goes through an HTTP proxy, and which one.
 * ProxyPara first checks no_proxy through DispensaProxy, which matches each rule either as a name
 * suffix or as an IP prefix. It then reads the scheme's proxy variable and hands it to
 * AnalisarProxy. AnalisarProxy splits optional percent-encoded credentials from the authority and
 * defaults the port to 1080. Autorizacao turns those credentials into a Basic header value.
 */
#include "webservice/Proxy.h"

#include <arpa/inet.h>

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <stdexcept>

#include "util/Textos.h"

namespace {

// Fills up to two "%s" markers in order, first with `a`, then with `b`. Once no marker is left,
// the remaining value is dropped.
std::string Formatar(std::string modelo, std::string_view a, std::string_view b = {}) {
    for (const std::string_view valor : {a, b}) {
        const auto posicao = modelo.find("%s");
        if (posicao == std::string::npos) break;
        modelo.replace(posicao, 2, valor);
    }
    return modelo;
}

int ValorHex(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// "%40" becomes "@"; a "%" not followed by two hexadecimal digits stays as it is.
std::string DecodificarPercentual(std::string_view texto) {
    std::string decodificado;
    for (std::size_t i = 0; i < texto.size(); ++i) {
        // Both hex digits must lie inside the text. For a trailing "%4", i + 2 < size fails, and
        // the "%" is copied as it is.
        const int alto = texto[i] == '%' && i + 2 < texto.size() ? ValorHex(texto[i + 1]) : -1;
        const int baixo = alto >= 0 ? ValorHex(texto[i + 2]) : -1;
        if (baixo >= 0) {
            decodificado += static_cast<char>(alto * 16 + baixo);
            i += 2;
        } else {
            decodificado += texto[i];
        }
    }
    return decodificado;
}

// Each group of up to three bytes is packed into 24 bits and written as four 6-bit symbols. For a
// short last group, only n + 1 symbols are real and the rest are "=", so "ab" (0x616200) gives
// "YWI=".
std::string CodificarBase64(std::string_view dados) {
    static constexpr char kAlfabeto[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string codificado;
    for (std::size_t i = 0; i < dados.size(); i += 3) {
        std::uint32_t grupo = 0;
        const std::size_t n = std::min<std::size_t>(3, dados.size() - i);
        for (std::size_t j = 0; j < 3; ++j)
            grupo = grupo << 8 | (j < n ? static_cast<unsigned char>(dados[i + j]) : 0u);
        for (std::size_t j = 0; j < 4; ++j) codificado += j <= n ? kAlfabeto[grupo >> (18 - 6 * j) & 0x3F] : '=';
    }
    return codificado;
}

// The first of the variables that is set and not empty, with its name.
std::optional<std::pair<std::string, std::string>> PrimeiraVariavel(const LeitorAmbiente& ambiente,
                                                                    std::initializer_list<const char*> nomes) {
    for (const char* nome : nomes) {
        const char* valor = ambiente(nome);
        if (valor && *valor) return std::pair<std::string, std::string>{nome, valor};
    }
    return std::nullopt;
}

// An IP address as bytes (4 or 16), empty when the text is not one.
std::string BytesIP(const std::string& texto) {
    std::array<unsigned char, 16> bytes{};
    if (inet_pton(AF_INET, texto.c_str(), bytes.data()) == 1) return std::string(bytes.begin(), bytes.begin() + 4);
    if (inet_pton(AF_INET6, texto.c_str(), bytes.data()) == 1) return std::string(bytes.begin(), bytes.end());
    return {};
}

// Whether the first `bits` bits of two addresses of the same family agree.
bool MesmoPrefixo(const std::string& a, const std::string& b, std::size_t bits) {
    // Different sizes mean different families, so an IPv4 host never matches an IPv6 rule. For 20
    // bits, the first 2 bytes must be equal, and then the top 4 bits of the third byte under the
    // mask 0xF0.
    if (a.size() != b.size() || bits > a.size() * 8) return false;
    const std::size_t inteiros = bits / 8, resto = bits % 8;
    if (a.compare(0, inteiros, b, 0, inteiros) != 0) return false;
    if (resto == 0) return true;
    const auto mascara = static_cast<unsigned char>(0xFF << (8 - resto));
    return (static_cast<unsigned char>(a[inteiros]) & mascara) == (static_cast<unsigned char>(b[inteiros]) & mascara);
}

// A rule without "/" uses the full length, 32 or 128 bits. A rule that is not an IP gives empty
// bytes, which cannot match a host address because the sizes differ. A prefix length that is not a
// plain number gives false.
bool ConfereIP(const std::string& ipHost, std::string_view regra) {
    const auto barra = regra.find('/');
    const std::string ipRegra = BytesIP(std::string(regra.substr(0, barra)));
    std::size_t bits = ipRegra.size() * 8;
    if (barra != std::string_view::npos) {
        const std::string_view texto = regra.substr(barra + 1);
        const auto [fim, erro] = std::from_chars(texto.data(), texto.data() + texto.size(), bits);
        if (erro != std::errc() || fim != texto.data() + texto.size()) return false;
    }
    return MesmoPrefixo(ipHost, ipRegra, bits);
}

std::string_view SemPontoFinal(std::string_view nome) {
    return nome.ends_with('.') ? nome.substr(0, nome.size() - 1) : nome;
}

// "exemplo.com" and ".exemplo.com" both match exemplo.com and its sub-domains, never "outroexemplo.com".
bool ConfereNome(std::string_view host, std::string_view regra) {
    // Only the rule's trailing and leading dots are removed here; the caller removes the host's
    // trailing dot.
    regra = SemPontoFinal(regra);
    if (regra.starts_with('.')) regra.remove_prefix(1);
    if (regra.empty() || regra.size() > host.size()) return false;
    const std::string_view fim = host.substr(host.size() - regra.size());
    return IgualSemCaixa(fim, regra) && (fim.size() == host.size() || host[host.size() - regra.size() - 1] == '.');
}

}  // namespace

std::string ProxyHttp::Autorizacao() const {
    return "Basic " + CodificarBase64(credenciais.value_or(""));
}

ProxyHttp AnalisarProxy(std::string_view endereco, std::string_view variavel) {
    const auto fimEsquema = endereco.find("://");
    // A value without "://" is read as a bare authority. Any scheme other than http is refused,
    // and the message names the variable and the scheme.
    if (fimEsquema != std::string_view::npos) {
        const std::string_view esquema = endereco.substr(0, fimEsquema);
        if (!IgualSemCaixa(esquema, "http"))
            throw std::runtime_error(Formatar(txt::ProxyNaoSuportado, variavel, esquema));
        endereco.remove_prefix(fimEsquema + 3);
    }
    std::string_view autoridade = endereco.substr(0, endereco.find('/'));
    ProxyHttp proxy;
    // The last "@" ends the user part, so a raw "@" inside a password stays in the credentials.
    // User and password are percent-decoded separately, and a user without ":" gets an empty
    // password.
    const auto arroba = autoridade.rfind('@');
    if (arroba != std::string_view::npos) {
        const std::string_view usuario = autoridade.substr(0, arroba);
        const auto doisPontos = usuario.find(':');
        proxy.credenciais =
            DecodificarPercentual(usuario.substr(0, doisPontos)) + ":" +
            (doisPontos == std::string_view::npos ? "" : DecodificarPercentual(usuario.substr(doisPontos + 1)));
        autoridade.remove_prefix(arroba + 1);
    }
    const auto servidor = AnalisarAutoridade(autoridade, 1080);
    if (!servidor) throw std::runtime_error(Formatar(txt::ProxyInvalido, variavel));
    proxy.servidor = *servidor;
    return proxy;
}

bool DispensaProxy(std::string_view noProxy, std::string_view host) {
    constexpr std::string_view kSeparadores = ", \t";
    // A list that is just "*", apart from blanks and tabs, sends every host direct.
    const auto inicio = noProxy.find_first_not_of(" \t");
    if (inicio != std::string_view::npos && noProxy.substr(inicio, noProxy.find_last_not_of(" \t") + 1 - inicio) == "*")
        return true;
    // A host is matched by address prefix when it parses as an IP, and by name suffix otherwise.
    // Rules are split on commas, blanks and tabs, and runs of separators are skipped.
    const std::string ipHost = BytesIP(std::string(host));
    const std::string_view nome = SemPontoFinal(host);
    for (std::size_t posicao = 0; posicao < noProxy.size();) {
        const auto comeco = noProxy.find_first_not_of(kSeparadores, posicao);
        if (comeco == std::string_view::npos) break;
        const auto fim = std::min(noProxy.find_first_of(kSeparadores, comeco), noProxy.size());
        const std::string_view regra = noProxy.substr(comeco, fim - comeco);
        if (ipHost.empty() ? ConfereNome(nome, regra) : ConfereIP(ipHost, regra)) return true;
        posicao = fim;
    }
    return false;
}

std::optional<ProxyHttp> ProxyPara(const EnderecoHttp& destino, const LeitorAmbiente& ambiente) {
    const auto noProxy = PrimeiraVariavel(ambiente, {"no_proxy", "NO_PROXY"});
    if (noProxy && DispensaProxy(noProxy->second, destino.host)) return std::nullopt;
    // A set REQUEST_METHOD means a CGI run, where request headers reach the environment as HTTP_
    // variables. There, HTTP_PROXY could carry a client's Proxy header, so only the lower-case
    // http_proxy is read. The https variables have no such clash.
    const bool cgi = ambiente("REQUEST_METHOD") != nullptr;
    const auto proxy = destino.seguro ? PrimeiraVariavel(ambiente, {"https_proxy", "HTTPS_PROXY"})
                       : cgi          ? PrimeiraVariavel(ambiente, {"http_proxy"})
                                      : PrimeiraVariavel(ambiente, {"http_proxy", "HTTP_PROXY"});
    if (!proxy) return std::nullopt;
    return AnalisarProxy(proxy->second, proxy->first);
}
