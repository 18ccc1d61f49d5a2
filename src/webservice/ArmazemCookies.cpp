/*
 * Keeps the cookies a server sets and builds the Cookie header for later requests. Guardar parses
 * one Set-Cookie value against the address it came from and resolves its domain, path and expiry.
 * It then replaces any stored cookie with the same name, domain and path. Cabecalho first drops
 * expired cookies from cookies_, then picks those whose domain, path and secure flag fit the
 * destination. proximaOrdem_ numbers each cookie when it is first created, which orders the header
 * among equal path lengths.
 */
#include "webservice/ArmazemCookies.h"

#include <algorithm>
#include <cctype>
#include <charconv>

namespace {

// About 31,700 years in seconds; a larger Max-Age is clamped to it before being added to the
// current instant.
constexpr long long kMaiorMaxAge = 1'000'000'000'000;  // keeps the expiry representable

std::string_view Aparar(std::string_view texto) {
    const auto inicio = texto.find_first_not_of(" \t");
    if (inicio == std::string_view::npos) return {};
    return texto.substr(inicio, texto.find_last_not_of(" \t") - inicio + 1);
}

std::string Minusculas(std::string_view texto) {
    std::string resultado(texto);
    for (char& c : resultado) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return resultado;
}

bool EhEnderecoIp(const std::string& host) {
    return host.find(':') != std::string::npos || host.find_first_not_of("0123456789.") == std::string::npos;
}

bool DominioCorresponde(const std::string& host, const std::string& dominio) {
    if (host == dominio) return true;
    return !EhEnderecoIp(host) && host.size() > dominio.size() && host.ends_with(dominio) &&
           host[host.size() - dominio.size() - 1] == '.';
}

bool CaminhoCorresponde(const std::string& caminhoPedido, const std::string& caminhoCookie) {
    if (!caminhoPedido.starts_with(caminhoCookie)) return false;
    // Prefix match on a segment boundary: cookie path /docs fits /docs and /docs/a but not /docsx,
    // while /docs/ fits /docs/a.
    return caminhoPedido.size() == caminhoCookie.size() || caminhoCookie.ends_with('/') ||
           caminhoPedido[caminhoCookie.size()] == '/';
}

std::string CaminhoPadrao(const std::string& caminhoPedido) {
    const auto ultimaBarra = caminhoPedido.rfind('/');
    // /a/b/c gives /a/b, /a gives /, and an empty path or one not starting with '/' gives /.
    if (!caminhoPedido.starts_with('/') || ultimaBarra == 0) return "/";
    return caminhoPedido.substr(0, ultimaBarra);
}

// Cookie dates are split into tokens at any of these delimiters.
bool EhDelimitadorData(unsigned char c) {
    // Digits, ':' and letters are not delimiters, so 07:28:00 stays one token.
    return c == 0x09 || (c >= 0x20 && c <= 0x2F) || (c >= 0x3B && c <= 0x40) || (c >= 0x5B && c <= 0x60) ||
           (c >= 0x7B && c <= 0x7E);
}

// Reads 1 to `maximo` leading digits of `token`; the rest may not start with a digit.
std::optional<int> Digitos(std::string_view& token, int minimo, int maximo) {
    // All leading digits are counted, so a token with more than `maximo` digits fails instead of
    // being cut. The view advances only on success, and trailing non-digits stay in it.
    int valor = 0;
    int quantos = 0;
    while (quantos < static_cast<int>(token.size()) && std::isdigit(static_cast<unsigned char>(token[quantos]))) {
        valor = valor * 10 + (token[quantos] - '0');
        ++quantos;
    }
    if (quantos < minimo || quantos > maximo) return std::nullopt;
    token.remove_prefix(quantos);
    return valor;
}

struct Hora {
    int h, m, s;
};

std::optional<Hora> LerHora(std::string_view token) {
    const auto h = Digitos(token, 1, 2);
    if (!h || !token.starts_with(':')) return std::nullopt;
    token.remove_prefix(1);
    const auto m = Digitos(token, 1, 2);
    if (!m || !token.starts_with(':')) return std::nullopt;
    token.remove_prefix(1);
    const auto s = Digitos(token, 1, 2);
    if (!s) return std::nullopt;
    return Hora{*h, *m, *s};
}

std::optional<unsigned> LerMes(std::string_view token) {
    static constexpr std::string_view kMeses[] = {"jan", "feb", "mar", "apr", "may", "jun",
                                                  "jul", "aug", "sep", "oct", "nov", "dec"};
    if (token.size() < 3) return std::nullopt;
    const std::string prefixo = Minusculas(token.substr(0, 3));
    for (unsigned i = 0; i < 12; ++i)
        if (prefixo == kMeses[i]) return i + 1;
    return std::nullopt;
}

}  // namespace

std::optional<std::chrono::sys_seconds> LerDataCookie(std::string_view texto) {
    std::optional<Hora> hora;
    std::optional<int> dia, ano;
    std::optional<unsigned> mes;
    std::size_t i = 0;
    // Each token fills the first still-empty field it parses as, tried as time, day, month, then
    // year. In 'Wed, 21 Oct 2015 07:28:00 GMT', Wed and GMT fit nothing, 21 is the day, Oct is
    // month 10, 2015 is the year and 07:28:00 is the time.
    while (i < texto.size()) {
        while (i < texto.size() && EhDelimitadorData(static_cast<unsigned char>(texto[i]))) ++i;
        const std::size_t inicio = i;
        while (i < texto.size() && !EhDelimitadorData(static_cast<unsigned char>(texto[i]))) ++i;
        std::string_view token = texto.substr(inicio, i - inicio);
        if (token.empty()) continue;
        // Digitos advances the view it reads, so day and year parse a copy and LerMes still sees
        // the whole token.
        std::string_view copia = token;
        if (!hora && (hora = LerHora(token))) continue;
        if (!dia && (dia = Digitos(copia, 1, 2))) continue;
        copia = token;
        if (!mes && (mes = LerMes(token))) continue;
        if (!ano && (ano = Digitos(copia, 2, 4))) continue;
    }
    if (!hora || !dia || !mes || !ano) return std::nullopt;
    int anoCompleto = *ano;
    // Two-digit years 70..99 become 1970..1999 and 0..69 become 2000..2069. Years before 1601 are
    // then rejected.
    if (anoCompleto >= 70 && anoCompleto <= 99) anoCompleto += 1900;
    if (anoCompleto <= 69) anoCompleto += 2000;
    if (*dia < 1 || *dia > 31 || anoCompleto < 1601 || hora->h > 23 || hora->m > 59 || hora->s > 59)
        return std::nullopt;
    using namespace std::chrono;
    const year_month_day data{year{anoCompleto}, month{*mes}, day{static_cast<unsigned>(*dia)}};
    // Rejects dates such as 31 Feb that pass the range checks above.
    if (!data.ok()) return std::nullopt;
    return sys_days{data} + hours{hora->h} + minutes{hora->m} + seconds{hora->s};
}

void ArmazemCookies::Guardar(const EnderecoHttp& origem, std::string_view setCookie, Instante agora) {
    // The name=value pair ends at the first ';'. A pair without '=', or with an empty name, stores
    // nothing.
    const std::string_view par = setCookie.substr(0, setCookie.find(';'));
    const auto igual = par.find('=');
    if (igual == std::string_view::npos) return;
    Cookie cookie;
    cookie.nome = Aparar(par.substr(0, igual));
    cookie.valor = Aparar(par.substr(igual + 1));
    if (cookie.nome.empty()) return;

    const std::string host = Minusculas(origem.host);
    std::optional<Instante> porExpires, porMaxAge;
    std::string dominio, caminho;
    std::string_view atributos = setCookie.substr(par.size());
    while (!atributos.empty()) {
        atributos.remove_prefix(1);  // the ';'
        const std::string_view atributo = atributos.substr(0, atributos.find(';'));
        atributos.remove_prefix(atributo.size());
        const auto sinal = atributo.find('=');
        const std::string chave = Minusculas(Aparar(atributo.substr(0, sinal)));
        const std::string_view valor = sinal == std::string_view::npos ? "" : Aparar(atributo.substr(sinal + 1));
        if (chave == "expires") {
            if (auto data = LerDataCookie(valor)) porExpires = data;
        } else if (chave == "max-age") {
            long long segundos = 0;
            const auto [fim, erro] = std::from_chars(valor.data(), valor.data() + valor.size(), segundos);
            // The whole value must be a decimal integer, so '+5' or '5s' leave Max-Age unset. Zero
            // or negative makes the cookie already expired.
            if (erro == std::errc() && fim == valor.data() + valor.size() && !valor.empty())
                porMaxAge =
                    segundos <= 0 ? Instante::min() : agora + std::chrono::seconds(std::min(segundos, kMaiorMaxAge));
        } else if (chave == "domain" && !valor.empty()) {
            dominio = Minusculas(valor.starts_with('.') ? valor.substr(1) : valor);
        } else if (chave == "path") {
            caminho = valor;
        } else if (chave == "secure") {
            cookie.seguro = true;
        }
    }

    if (dominio.empty()) {
        cookie.dominio = host;
    } else {
        // A single-label domain other than the host itself ("com") would reach every host under it.
        if (!DominioCorresponde(host, dominio) || (dominio != host && dominio.find('.') == std::string::npos)) return;
        cookie.dominio = dominio;
        cookie.somenteHost = false;
    }
    cookie.caminho = caminho.starts_with('/') ? caminho : CaminhoPadrao(origem.Caminho());
    // Max-Age wins over Expires. With neither, the cookie has no expiry and is never purged.
    cookie.expira = porMaxAge ? porMaxAge : porExpires;

    const auto existente = std::find_if(cookies_.begin(), cookies_.end(), [&](const Cookie& c) {
        return c.nome == cookie.nome && c.dominio == cookie.dominio && c.caminho == cookie.caminho;
    });
    if (existente != cookies_.end()) {
        // A replacement keeps the old creation number, so its place in the header order is
        // unchanged.
        cookie.ordem = existente->ordem;
        cookies_.erase(existente);
    } else {
        cookie.ordem = proximaOrdem_++;
    }
    // The old copy is already erased, so Max-Age=0 or a past Expires deletes the stored cookie.
    if (!cookie.expira || *cookie.expira > agora) cookies_.push_back(std::move(cookie));
}

std::string ArmazemCookies::Cabecalho(const EnderecoHttp& destino, Instante agora) {
    // Expired cookies are removed from the store itself, so building a header changes state.
    std::erase_if(cookies_, [&](const Cookie& c) { return c.expira && *c.expira <= agora; });
    const std::string host = Minusculas(destino.host);
    const std::string caminho = destino.Caminho();
    std::vector<const Cookie*> aplicaveis;
    for (const Cookie& c : cookies_) {
        // Host-only cookies need the exact host, and the others also reach subdomains. Secure
        // cookies go only to secure destinations.
        const bool dominioOk = c.somenteHost ? host == c.dominio : DominioCorresponde(host, c.dominio);
        if (dominioOk && CaminhoCorresponde(caminho, c.caminho) && (!c.seguro || destino.seguro))
            aplicaveis.push_back(&c);
    }
    std::stable_sort(aplicaveis.begin(), aplicaveis.end(), [](const Cookie* a, const Cookie* b) {
        return a->caminho.size() != b->caminho.size() ? a->caminho.size() > b->caminho.size() : a->ordem < b->ordem;
    });
    std::string campo;
    // Pairs are joined as 'a=1; b=2'; the result is empty when no cookie applies.
    for (const Cookie* c : aplicaveis) campo += (campo.empty() ? "" : "; ") + c->nome + "=" + c->valor;
    return campo;
}
