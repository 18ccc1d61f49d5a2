// The proxy taken from the environment: which variable applies, how its address and credentials are read, and
// which hosts no_proxy sends straight.
#include <gtest/gtest.h>

#include <map>

#include "util/Texto.h"
#include "webservice/Proxy.h"

namespace {

TEST(DispensaProxy, NomesDominiosIPsEAsterisco) {
    const struct {
        std::string noProxy, host;
        bool direto;
    } casos[] = {
        {"servidor.exemplo", "servidor.exemplo", true},
        {"exemplo.com", "ws.exemplo.com", true},
        {".exemplo.com", "ws.exemplo.com", true},
        {".exemplo.com", "exemplo.com", true},
        {"exemplo.com.", "ws.exemplo.com", true},
        {"EXEMPLO.com", "Ws.Exemplo.COM", true},
        {"exemplo.com", "outroexemplo.com", false},
        {"ws.exemplo.com", "exemplo.com", false},
        {"intranet, exemplo.com", "a.exemplo.com", true},
        {"intranet,,exemplo.com", "a.exemplo.com", true},
        {"192.168.0.10", "192.168.0.10", true},
        {"192.168.0.10", "192.168.0.11", false},
        {"192.168.0.0/16", "192.168.7.1", true},
        {"192.168.0.0/24", "192.168.7.1", false},
        {"0:0::1", "::1", true},
        {"192.168.0.10", "servidor", false},
        {"*", "qualquer.um", true},
        {" * ", "192.168.0.1", true},
        {"*.exemplo.com", "ws.exemplo.com", false},
        {"", "servidor", false},
        {"intranet", "servidor.exemplo", false},
    };
    for (const auto& c : casos) EXPECT_EQ(DispensaProxy(c.noProxy, c.host), c.direto) << c.noProxy << " / " << c.host;
}

TEST(AnalisarProxy, ServidorPortaECredenciaisDecodificadas) {
    const struct {
        std::string endereco, host;
        std::uint16_t porta;
        std::optional<std::string> credenciais;
    } casos[] = {
        {"http://proxy.empresa:3128", "proxy.empresa", 3128, std::nullopt},
        {"HTTP://proxy.empresa:3128/", "proxy.empresa", 3128, std::nullopt},
        {"proxy.empresa:8080", "proxy.empresa", 8080, std::nullopt},
        {"proxy.empresa", "proxy.empresa", 1080, std::nullopt},
        {"[::1]:3128", "::1", 3128, std::nullopt},
        {"http://us%40er:se%3Agredo@proxy:3128", "proxy", 3128, "us@er:se:gredo"},
        {"http://user@proxy:3128", "proxy", 3128, "user:"},
    };
    for (const auto& c : casos) {
        const ProxyHttp proxy = AnalisarProxy(c.endereco, "http_proxy");
        EXPECT_EQ(proxy.servidor.host, c.host) << c.endereco;
        EXPECT_EQ(proxy.servidor.porta, c.porta) << c.endereco;
        EXPECT_EQ(proxy.credenciais, c.credenciais) << c.endereco;
    }
    EXPECT_EQ(AnalisarProxy("http://us%40er:se%3Agredo@proxy:3128", "").Autorizacao(), "Basic dXNAZXI6c2U6Z3JlZG8=");
    EXPECT_EQ(AnalisarProxy("http://user@proxy:3128", "").Autorizacao(), "Basic dXNlcjo=");
}

TEST(AnalisarProxy, EnderecoInutilizavelNomeiaAVariavelSemOValor) {
    const struct {
        std::string endereco, variavel, erro;
    } casos[] = {
        {"http://user:segredo@proxy:99999", "https_proxy", W("Endereço de proxy inválido na variável https_proxy")},
        {"socks5://user:segredo@proxy:1080", "HTTP_PROXY", W("Proxy não suportado na variável HTTP_PROXY: socks5")},
    };
    for (const auto& c : casos) {
        try {
            AnalisarProxy(c.endereco, c.variavel);
            ADD_FAILURE() << c.endereco;
        } catch (const std::runtime_error& e) {
            EXPECT_EQ(e.what(), c.erro);
        }
    }
}

TEST(ProxyPara, VariavelDoEsquemaMinusculasPrimeiroENoProxy) {
    using Ambiente = std::map<std::string, std::string>;
    const struct {
        std::string nome;
        Ambiente ambiente;
        bool seguro;
        std::string proxy;  // host of the proxy taken, empty for none
    } casos[] = {
        {"none", {}, false, ""},
        {"http", {{"http_proxy", "p1:1"}}, false, "p1"},
        {"lower case first", {{"http_proxy", "p1:1"}, {"HTTP_PROXY", "p2:2"}}, false, "p1"},
        {"upper case", {{"HTTP_PROXY", "p2:2"}}, false, "p2"},
        {"empty is unset", {{"http_proxy", ""}, {"HTTP_PROXY", "p2:2"}}, false, "p2"},
        {"HTTP_PROXY under CGI", {{"HTTP_PROXY", "p2:2"}, {"REQUEST_METHOD", "GET"}}, false, ""},
        {"http_proxy under CGI", {{"http_proxy", "p1:1"}, {"REQUEST_METHOD", "GET"}}, false, "p1"},
        {"https_proxy not for http", {{"https_proxy", "p3:3"}}, false, ""},
        {"https", {{"https_proxy", "p3:3"}, {"http_proxy", "p1:1"}}, true, "p3"},
        {"HTTPS_PROXY under CGI", {{"HTTPS_PROXY", "p4:4"}, {"REQUEST_METHOD", "GET"}}, true, "p4"},
        {"no_proxy", {{"http_proxy", "p1:1"}, {"no_proxy", "ws.exemplo"}}, false, ""},
        {"NO_PROXY", {{"http_proxy", "p1:1"}, {"no_proxy", ""}, {"NO_PROXY", "exemplo"}}, false, ""},
        {"no_proxy elsewhere", {{"http_proxy", "p1:1"}, {"no_proxy", "outro.exemplo"}}, false, "p1"},
    };
    for (const auto& c : casos) {
        SCOPED_TRACE(c.nome);
        EnderecoHttp destino = AnalisarEndereco(c.seguro ? "https://ws.exemplo/ws/" : "http://ws.exemplo/ws/");
        const auto proxy = ProxyPara(destino, [&](const char* nome) -> const char* {
            const auto valor = c.ambiente.find(nome);
            return valor == c.ambiente.end() ? nullptr : valor->second.c_str();
        });
        EXPECT_EQ(proxy ? proxy->servidor.host : "", c.proxy);
    }
}

}  // namespace
