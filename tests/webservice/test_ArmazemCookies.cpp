// The cookie jar: which cookies go back to which host and path, and for how long.
#include <gtest/gtest.h>

#include "webservice/ArmazemCookies.h"

namespace {

using namespace std::chrono;

const sys_seconds kAgora = sys_days{year{2024} / 5 / 10} + hours{12};

TEST(ArmazemCookies, DominioCaminhoValidadeESeguranca) {
    struct Caso {
        std::string nome;
        std::vector<std::pair<std::string, std::string>> definidos;  // address of the answer, Set-Cookie
        std::string destino, esperado;
    };
    const std::string futuro = "; Expires=Sat, 01 Jan 2050 00:00:00 GMT";
    const std::string passado = "; Expires=Thu, 01 Jan 2015 00:00:00 GMT";
    const Caso casos[] = {
        {"host only, same host", {{"http://a.exemplo.com/", "x=1"}}, "http://a.exemplo.com/p", "x=1"},
        {"host only, other host", {{"http://a.exemplo.com/", "x=1"}}, "http://b.exemplo.com/", ""},
        {"host only, parent domain", {{"http://a.exemplo.com/", "x=1"}}, "http://exemplo.com/", ""},
        {"host name case", {{"http://A.Exemplo.com/", "x=1"}}, "http://a.exemplo.COM/", "x=1"},
        {"port does not matter", {{"http://a.exemplo.com:8080/", "x=1"}}, "http://a.exemplo.com/", "x=1"},
        {"domain, sibling", {{"http://a.exemplo.com/", "x=1; Domain=.exemplo.com"}}, "http://b.exemplo.com/", "x=1"},
        {"domain, itself", {{"http://a.exemplo.com/", "x=1; domain=exemplo.com"}}, "http://exemplo.com/", "x=1"},
        {"domain, look-alike", {{"http://a.exemplo.com/", "x=1; Domain=exemplo.com"}}, "http://outroexemplo.com/", ""},
        {"foreign domain refused", {{"http://a.exemplo.com/", "x=1; Domain=outro.com"}}, "http://outro.com/", ""},
        {"top-level domain refused", {{"http://a.com/", "x=1; Domain=com"}}, "http://b.com/", ""},
        {"IP host, exact", {{"http://127.0.0.1:8080/", "x=1"}}, "http://127.0.0.1:9000/", "x=1"},
        {"IP host, no suffix", {{"http://127.0.0.1/", "x=1; Domain=0.0.1"}}, "http://127.0.0.1/", ""},
        {"default path", {{"http://h/ws/zanth/exp.php?a=1", "x=1"}}, "http://h/ws/zanth/outro.php", "x=1"},
        {"default path, elsewhere", {{"http://h/ws/zanth/exp.php", "x=1"}}, "http://h/ws/erp/fim.php", ""},
        {"path prefix ends at a slash", {{"http://h/", "x=1; Path=/ws"}}, "http://h/wsx", ""},
        {"path itself", {{"http://h/", "x=1; Path=/ws"}}, "http://h/ws?x", "x=1"},
        {"path below", {{"http://h/", "x=1; Path=/ws"}}, "http://h/ws/a", "x=1"},
        {"secure over https", {{"https://h/", "x=1; Secure"}}, "https://h/", "x=1"},
        {"secure not over http", {{"https://h/", "x=1; Secure"}}, "http://h/", ""},
        {"expires in the future", {{"http://h/", "x=1" + futuro}}, "http://h/", "x=1"},
        {"expires in the past", {{"http://h/", "x=1" + passado}}, "http://h/", ""},
        {"past expiry removes", {{"http://h/", "x=1"}, {"http://h/", "x=2" + passado}}, "http://h/", ""},
        {"max-age 0 removes", {{"http://h/", "x=1"}, {"http://h/", "x=; Max-Age=0"}}, "http://h/", ""},
        {"max-age wins over expires", {{"http://h/", "x=1; Max-Age=60" + passado}}, "http://h/", "x=1"},
        {"max-age in the past", {{"http://h/", "x=1; Max-Age=-1" + futuro}}, "http://h/", ""},
        {"same name replaced in place",
         {{"http://h/", "a=1"}, {"http://h/", "b=2"}, {"http://h/", "a=3"}},
         "http://h/",
         "a=3; b=2"},
        {"longer path first",
         {{"http://h/", "a=1; Path=/"}, {"http://h/", "b=2; Path=/ws/zanth"}, {"http://h/", "c=3; Path=/ws"}},
         "http://h/ws/zanth/x",
         "b=2; c=3; a=1"},
        {"blanks trimmed, value kept", {{"http://h/", "  x =  a b=c ; HttpOnly"}}, "http://h/", "x=a b=c"},
        {"no name-value pair ignored", {{"http://h/", "semigual; Path=/"}, {"http://h/", "=v"}}, "http://h/", ""},
    };
    for (const Caso& c : casos) {
        ArmazemCookies jarra;
        for (const auto& [origem, setCookie] : c.definidos) jarra.Guardar(AnalisarEndereco(origem), setCookie, kAgora);
        EXPECT_EQ(jarra.Cabecalho(AnalisarEndereco(c.destino), kAgora), c.esperado) << c.nome;
    }
}

TEST(ArmazemCookies, CookieVenceComOTempo) {
    ArmazemCookies jarra;
    const EnderecoHttp h = AnalisarEndereco("http://h/");
    jarra.Guardar(h, "x=1; Max-Age=60", kAgora);
    EXPECT_EQ(jarra.Cabecalho(h, kAgora + seconds{59}), "x=1");
    EXPECT_EQ(jarra.Cabecalho(h, kAgora + seconds{60}), "");
}

TEST(LerDataCookie, FormasUsuaisEInvalidas) {
    const sys_seconds esperado = sys_days{year{1994} / 11 / 6} + hours{8} + minutes{49} + seconds{37};
    for (const std::string texto :
         {"Sun, 06 Nov 1994 08:49:37 GMT", "Sunday, 06-Nov-94 08:49:37 GMT", "Sun Nov  6 08:49:37 1994"})
        EXPECT_EQ(LerDataCookie(texto), esperado) << texto;
    for (const std::string texto : {"", "amanha", "Sun, 32 Nov 1994 08:49:37 GMT", "Sun, 06 Nov 1994 25:00:00 GMT",
                                    "Sun, 06 Xyz 1994 08:49:37 GMT", "Sun, 31 Feb 1994 08:49:37 GMT"})
        EXPECT_EQ(LerDataCookie(texto), std::nullopt) << texto;
}

}  // namespace
