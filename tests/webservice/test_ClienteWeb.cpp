// The web client on the wire: every byte a raw server receives, the answers it accepts and refuses, the
// progress events, https, time limits and the stop flag.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <condition_variable>
#include <cstdlib>
#include <ctime>
#include <fstream>
#include <mutex>
#include <regex>
#include <thread>

#include "support/LimitesDeTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ProxyTeste.h"
#include "support/ServidorBruto.h"
#include "util/Excecoes.h"
#include "util/TThread.h"
#include "util/Texto.h"
#include "webservice/ClienteWeb.h"
#include "webservice/EnderecoHttp.h"
#include "webservice/Proxy.h"

namespace {

using namespace std::chrono_literals;

const std::string kCamposFixos =
    "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n"
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)\r\n";

// Wire tests turn the throughput floor off: their servers answer in small pieces on purpose.
LimitesHttp LimitesSemVazaoMinima() {
    LimitesHttp limites = LimitesDeTeste();
    limites.janelaVazao = 0ms;
    return limites;
}

// The progress events of a client as "B<expected>", "W<count>" and "E".
struct Eventos {
    std::vector<std::string> lista;
    explicit Eventos(ClienteWeb& cliente) {
        cliente.OnWorkBegin = [this](int32_t n) { lista.push_back("B" + std::to_string(n)); };
        cliente.OnWork = [this](int32_t n) { lista.push_back("W" + std::to_string(n)); };
        cliente.OnWorkEnd = [this] { lista.push_back("E"); };
    }
};

// The body written so far also stays in `corpo` when the download fails.
std::string Baixar(ClienteWeb& cliente, const std::string& endereco, std::string* corpo = nullptr) {
    std::string recebido;
    std::string& destino = corpo ? *corpo : recebido;
    cliente.Get(endereco, [&](std::string_view bloco) { destino.append(bloco); });
    return destino;
}

// A failure's text and its kind: "no answer", "status <code>" or "other" (empty without a failure).
struct Falha {
    std::string texto, tipo;
};

Falha FalhaDe(const std::function<void()>& acao) {
    try {
        acao();
    } catch (const ESemResposta& e) {
        return {e.what(), "no answer"};
    } catch (const ERespostaHttp& e) {
        return {e.what(), "status " + std::to_string(e.Status())};
    } catch (const std::exception& e) {
        return {e.what(), "other"};
    }
    return {"(no error)", ""};
}

std::string ErroDe(const std::function<void()>& acao) {
    return FalhaDe(acao).texto;
}

std::string Ok(const std::string& corpo, const std::string& campos = "") {
    return "HTTP/1.1 200 OK\r\n" + campos + "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

std::string ComPorta(std::string texto, std::uint16_t porta, const std::string& marca = "{P}") {
    for (auto p = texto.find(marca); p != std::string::npos; p = texto.find(marca))
        texto.replace(p, marca.size(), std::to_string(porta));
    return texto;
}

std::size_t Ocorrencias(const std::string& texto, const std::string& trecho) {
    std::size_t n = 0;
    for (auto p = texto.find(trecho); p != std::string::npos; p = texto.find(trecho, p + 1)) ++n;
    return n;
}

TEST(CodificarValorFormulario, EscapaOsBytesDaRegraEtambemEComercialEMais) {
    const std::pair<std::string, std::string> casos[] = {
        {"abcXYZ019", "abcXYZ019"},
        {"01-01-2000 01:00:00", "01-01-2000%2001:00:00"},
        {"*#%<> []", "%2A%23%25%3C%3E%20%5B%5D"},
        {"A&B+C", "A%26B%2BC"},
        {"=/:?;,'\"\\!$()-._~`{|}^@", "=/:?;,'\"\\!$()-._~`{|}^@"},
        {"\x7F\x80", "\x7F\x80"},
        {W("São"), "S%E3o"},
        {std::string("\x00\t\r\n\x81\xFF", 6), "%00%09%0D%0A%81%FF"},
    };
    for (const auto& [valor, esperado] : casos) EXPECT_EQ(CodificarValorFormulario(valor), esperado) << valor;
}

TEST(LimiteMultipart, MesDiaAnoHoraMinutoSegundoEMilissegundosLocais) {
    std::tm hora{};
    hora.tm_year = 2016 - 1900;
    hora.tm_mon = 2;
    hora.tm_mday = 23;
    hora.tm_hour = 14;
    hora.tm_min = 30;
    hora.tm_sec = 12;
    hora.tm_isdst = -1;
    const auto instante = std::chrono::system_clock::from_time_t(std::mktime(&hora)) + 345ms;
    EXPECT_EQ(LimiteMultipart(instante), "--------032316143012345");
}

TEST(AnalisarEndereco, SeparaServidorPortaEAlvo) {
    struct Caso {
        std::string endereco, host;
        std::uint16_t porta;
        std::string alvo, campoHost;
    };
    const Caso casos[] = {
        {"http://127.0.0.1:8080/ws/zanth/x.php", "127.0.0.1", 8080, "/ws/zanth/x.php", "127.0.0.1:8080"},
        {"http://servidor/ws/", "servidor", 80, "/ws/", "servidor"},
        {"http://servidor:80/a", "servidor", 80, "/a", "servidor"},
        {"HTTPS://servidor/a?b=1#parte", "servidor", 443, "/a?b=1", "servidor"},
        {"https://servidor:8443", "servidor", 8443, "/", "servidor:8443"},
        {"https://servidor:80/", "servidor", 80, "/", "servidor:80"},
        {"http://[::1]:8080/x", "::1", 8080, "/x", "[::1]:8080"},
        {"http://s?x=1", "s", 80, "/?x=1", "s"},
        {"http://s/arq.txt\r\n", "s", 80, "/arq.txt%0D%0A", "s"},
        {"http://s/a b\xE3", "s", 80, "/a%20b%E3", "s"},
    };
    for (const Caso& c : casos) {
        const EnderecoHttp e = AnalisarEndereco(c.endereco);
        EXPECT_EQ(e.host, c.host) << c.endereco;
        EXPECT_EQ(e.porta, c.porta) << c.endereco;
        EXPECT_EQ(e.alvo, c.alvo) << c.endereco;
        EXPECT_EQ(e.CampoHost(), c.campoHost) << c.endereco;
    }
    for (const std::string invalido : {"servidor/ws/", "http:///x", "http://s:0/", "http://s:70000/", "http://s:8a/",
                                       "http://[::1/", "http://[::1]x/"})
        EXPECT_EQ(ErroDe([&] { AnalisarEndereco(invalido); }), W("Endereço inválido: ") + invalido);
    EXPECT_EQ(ErroDe([] { AnalisarEndereco("ftp://s/"); }), W("Protocolo não suportado: ftp"));
}

class ClienteWebTeste : public ::testing::Test {
protected:
    ServidorBruto servidor;
    ClienteWeb cliente{LimitesSemVazaoMinima()};
    Eventos eventos{cliente};

    std::string Cabecalho(const std::string& linha, const std::string& campos) {
        return linha + "\r\nConnection: keep-alive\r\n" + campos +
               "Host: 127.0.0.1:" + std::to_string(servidor.Porta()) + "\r\n" + kCamposFixos;
    }
    std::string Post(const std::string& alvo, const std::string& corpo, const std::string& cookie = "") {
        return Cabecalho("POST " + alvo + " HTTP/1.0",
                         "Content-Type: application/x-www-form-urlencoded\r\n"
                         "Content-Length: " +
                             std::to_string(corpo.size()) + "\r\n") +
               cookie + "\r\n" + corpo;
    }
    std::string Get(const std::string& alvo, const std::string& cookie = "") {
        return Cabecalho("GET " + alvo + " HTTP/1.1", "Content-Type: application/x-www-form-urlencoded\r\n") + cookie +
               "\r\n";
    }
};

TEST_F(ClienteWebTeste, PostsEmConexoesNovasGetNaConexaoDoPostECookieNoFim) {
    servidor.Responder(Ok("http://x/a.txt", "Set-Cookie: sessao=abc; Path=/\r\n"));
    servidor.Responder(Ok("conteudo"));
    servidor.Responder(Ok("OK"));
    const std::string base = servidor.Base();

    EXPECT_EQ(cliente.PostFormulario(base + "/ws/zanth/x.php", {"token=a+b/c==", W("nome=São & Cia"), "vazio="}),
              "http://x/a.txt");
    EXPECT_EQ(Baixar(cliente, base + "/ws/downloads/a.txt"), "conteudo");
    EXPECT_EQ(cliente.PostFormulario(base + "/ws/erp/fim.php", {"id=7"}), "OK");

    const std::string cookie = "Cookie: sessao=abc\r\n";
    const std::vector<std::string> esperado = {
        Post("/ws/zanth/x.php", "token=a%2Bb/c==&nome=S%E3o%20%26%20Cia&vazio=") + Get("/ws/downloads/a.txt", cookie),
        Post("/ws/erp/fim.php", "id=7", cookie),
    };
    EXPECT_EQ(servidor.Conexoes(), esperado);
}

TEST_F(ClienteWebTeste, GetReconectaUmaVezQuandoOServidorFechouAConexaoGuardada) {
    servidor.Responder(RespostaBruta{Ok("http://x/a.txt"), true});
    servidor.Responder(Ok("conteudo"));
    cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"});
    EXPECT_EQ(Baixar(cliente, servidor.Base() + "/a.txt"), "conteudo");
    EXPECT_EQ(servidor.Conexoes(), (std::vector<std::string>{Post("/e.php", "a=1"), Get("/a.txt")}));
}

TEST_F(ClienteWebTeste, CorpoDoPostEDaRespostaSaoTransferenciasComProgresso) {
    servidor.Responder(Ok("ok"));
    cliente.PostFormulario(servidor.Base() + "/e.php", {"token=abc"});
    EXPECT_EQ(eventos.lista, (std::vector<std::string>{"B9", "W9", "E", "B2", "W2", "E"}));
}

TEST(ClienteWeb, HostSemPortaQuandoEla80) {
    ServidorBruto servidor(80);
    if (!servidor.Escutando()) GTEST_SKIP() << "port 80 is taken or needs privileges";
    servidor.Responder(Ok(""));
    ClienteWeb cliente(LimitesSemVazaoMinima());
    Baixar(cliente, "http://127.0.0.1/a.txt");
    ASSERT_EQ(servidor.Conexoes().size(), 1u);
    EXPECT_NE(servidor.Conexoes()[0].find("\r\nHost: 127.0.0.1\r\nAccept:"), std::string::npos);
}

// Answers to a download: what reaches the file, the error text and the progress events.
TEST(ClienteWeb, RespostasCorposErrosEProgresso) {
    struct Caso {
        std::string nome;
        RespostaBruta resposta;
        std::string corpo, erro;
        std::vector<std::string> eventos;
        std::string tipo = "";  // of the failure, as FalhaDe names it; empty when it succeeds
    };
    const std::string chunked = "HTTP/1.1 200 OK\r\nTransfer-Encoding: chunked\r\n\r\n";
    const Caso casos[] = {
        {"length", {Ok("abcde")}, "abcde", "", {"B5", "W5", "E"}},
        {"chunked",
         {chunked + "5\r\nabcde\r\n3;x=y\r\nfgh\r\n0\r\n\r\n"},
         "abcdefgh",
         "",
         {"B5", "W5", "E", "B3", "W3", "E"}},
        {"until close", {"HTTP/1.0 200 OK\r\n\r\nabc", true}, "abc", "", {"B0", "W3", "E"}},
        {"length 0", {"HTTP/1.1 200 OK\r\nContent-Length: 0\r\n\r\n"}, "", "", {}},
        {"204", {"HTTP/1.1 204 No Content\r\n\r\n"}, "", "", {}},
        {"201", {"HTTP/1.1 201 Created\r\nContent-Length: 2\r\n\r\nok"}, "ok", "", {"B2", "W2", "E"}},
        {"500",
         {"HTTP/1.1 500 Internal Server Error\r\nContent-Length: 4\r\n\r\nfail"},
         "",
         "HTTP/1.1 500 Internal Server Error",
         {"B4", "W4", "E"},
         "status 500"},
        {"302",
         {"HTTP/1.1 302 Found\r\nLocation: http://127.0.0.1:{P}/outro\r\nContent-Length: 0\r\n\r\n"},
         "",
         "HTTP/1.1 302 Found",
         {},
         "status 302"},
        {"200 with Location",
         {Ok("ok", "Location: /outro\r\n")},
         "",
         "HTTP/1.1 200 OK",
         {"B2", "W2", "E"},
         "status 200"},
        {"304", {"HTTP/1.1 304 Not Modified\r\n\r\n"}, "", "HTTP/1.1 304 Not Modified", {}, "status 304"},
        {"own reason",
         {"HTTP/1.0 503 Volte  mais tarde\r\nContent-Length: 0\r\n\r\n"},
         "",
         "HTTP/1.0 503 Volte  mais tarde",
         {},
         "status 503"},
        // The status line arrives before the rest of the header.
        {"header in pieces",
         {"HTTP/1.1 500 Erro interno\r\nContent-Length: 4\r\n\r\nfail", false, 30, 20ms},
         "",
         "HTTP/1.1 500 Erro interno",
         {"B4", "W4", "E"},
         "status 500"},
        {"truncated",
         {"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc", true},
         "abc",
         W("Conexão encerrada por 127.0.0.1:{P} antes do fim da resposta"),
         {"B10", "W3", "E"},
         "no answer"},
        {"truncated chunk",
         {chunked + "5\r\nab", true},
         "ab",
         W("Conexão encerrada por 127.0.0.1:{P} antes do fim da resposta"),
         {"B5", "W2", "E"},
         "no answer"},
        {"huge header",
         {"HTTP/1.1 200 OK\r\nX-Grande: " + std::string(200 * 1024, 'a') + "\r\nContent-Length: 0\r\n\r\n", true},
         "",
         W("Resposta inválida de 127.0.0.1:{P}: header limit exceeded"),
         {},
         "other"},
        {"no answer", {"", true}, "", W("Conexão encerrada por 127.0.0.1:{P} sem resposta"), {}, "no answer"},
        {"not http",
         {"ola mundo\r\n\r\n", true},
         "",
         W("Resposta inválida de 127.0.0.1:{P}: bad version"),
         {},
         "other"},
        // As real servers and proxies also send them.
        {"no reason phrase", {"HTTP/1.1 200\r\nContent-Length: 2\r\n\r\nok"}, "ok", "", {"B2", "W2", "E"}},
        {"bare LF", {"HTTP/1.1 200 OK\nContent-Length: 2\n\nok"}, "ok", "", {"B2", "W2", "E"}},
        {"100 Continue first", {"HTTP/1.1 100 Continue\r\n\r\n" + Ok("ok")}, "ok", "", {"B2", "W2", "E"}},
        {"404 without reason, bare LF", {"HTTP/1.1 404\nContent-Length: 0\n\n"}, "", "HTTP/1.1 404", {}, "status 404"},
        {"interim, then 500 in pieces",
         {"HTTP/1.1 100 Continue\r\n\r\nHTTP/1.1 500 Erro\nContent-Length: 0\n\n", false, 7, 10ms},
         "",
         "HTTP/1.1 500 Erro",
         {},
         "status 500"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorBruto servidor;
        RespostaBruta resposta = c.resposta;
        resposta.bytes = ComPorta(resposta.bytes, servidor.Porta());
        servidor.Responder(resposta);
        ClienteWeb cliente(LimitesSemVazaoMinima());
        Eventos eventos(cliente);
        std::string corpo;
        const Falha falha = FalhaDe([&] { Baixar(cliente, servidor.Base() + "/a.txt", &corpo); });
        EXPECT_EQ(falha.texto, c.erro.empty() ? "(no error)" : ComPorta(c.erro, servidor.Porta()));
        EXPECT_EQ(falha.tipo, c.tipo);
        EXPECT_EQ(corpo, c.corpo);
        EXPECT_EQ(eventos.lista, c.eventos);
        ASSERT_EQ(servidor.Conexoes().size(), 1u);
        EXPECT_EQ(Ocorrencias(servidor.Conexoes()[0], "GET "), 1u);  // a Location is never followed
    }
}

std::uint16_t PortaFechada() {
    const int s = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ::bind(s, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::getsockname(s, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    ::close(s);
    return ntohs(endereco.sin_port);
}

TEST(ClienteWeb, ConexaoRecusadaNomeiaServidorEPorta) {
    const std::uint16_t porta = PortaFechada();
    ClienteWeb cliente(LimitesSemVazaoMinima());
    const Falha falha =
        FalhaDe([&] { cliente.PostFormulario(ComPorta("http://127.0.0.1:{P}/e.php", porta), {"a=1"}); });
    EXPECT_EQ(falha.texto, ComPorta("Falha ao conectar a 127.0.0.1:{P}: Connection refused", porta));
    EXPECT_EQ(falha.tipo, "no answer");
}

TEST_F(ClienteWebTeste, MultipartByteAByteComOArquivoLidoDoDisco) {
    PastaTemporaria pasta;
    const std::string conteudo = "H|1|x\r\nD|2\r\n";
    pasta.Escrever("arq.txt", conteudo);
    servidor.Responder(Ok("Arquivo processado."));
    const FormularioMultipart formulario{{{"token", "a+b/c=="}, {"versao", "3.6"}, {"mac", ""}},
                                         "arquivo",
                                         W("/exportação/a\"b\r\n.txt"),
                                         pasta.Arquivo("arq.txt"),
                                         "text/txt"};
    EXPECT_EQ(cliente.PostMultipart(servidor.Base() + "/ws/imp.php", formulario), "Arquivo processado.");

    ASSERT_EQ(servidor.Conexoes().size(), 1u);
    const std::string recebido = servidor.Conexoes()[0];
    std::smatch limite;
    ASSERT_TRUE(std::regex_search(recebido, limite, std::regex("boundary=(-{8}[0-9]{15})\r\n")));
    const std::string b = limite[1];
    const std::string corpo = "--" + b + "\r\nContent-Disposition: form-data; name=\"token\"\r\n\r\na+b/c==\r\n" +
                              "--" + b + "\r\nContent-Disposition: form-data; name=\"versao\"\r\n\r\n3.6\r\n" + "--" +
                              b + "\r\nContent-Disposition: form-data; name=\"mac\"\r\n\r\n\r\n" + "--" + b +
                              "\r\nContent-Disposition: form-data; name=\"arquivo\"; filename=\"/exporta\xE7\xE3o/"
                              "a%22b%0D%0A.txt\"\r\nContent-Type: text/txt\r\n\r\n" +
                              conteudo + "\r\n--" + b + "--\r\n";
    EXPECT_EQ(recebido, Cabecalho("POST /ws/imp.php HTTP/1.0",
                                  "Content-Type: multipart/form-data; boundary=" + b +
                                      "\r\nContent-Length: " + std::to_string(corpo.size()) + "\r\n") +
                            "\r\n" + corpo);
    const std::string total = std::to_string(corpo.size());
    EXPECT_EQ(eventos.lista, (std::vector<std::string>{"B" + total, "W" + total, "E", "B19", "W19", "E"}));
}

TEST_F(ClienteWebTeste, MultipartDeArquivoInexistenteFalhaSemConectar) {
    const FormularioMultipart formulario{{}, "arquivo", "/nao/existe.txt", "/nao/existe.txt", "text/txt"};
    EXPECT_EQ(ErroDe([&] { cliente.PostMultipart(servidor.Base() + "/imp.php", formulario); }),
              "Falha ao ler o arquivo /nao/existe.txt");
    EXPECT_TRUE(servidor.Conexoes().empty());
}

// Counts are cumulative, rise, and the last one is the whole body.
void VerificarProgresso(const std::vector<std::string>& eventos, std::size_t total) {
    ASSERT_GE(eventos.size(), 3u);
    EXPECT_EQ(eventos.front(), "B" + std::to_string(total));
    EXPECT_EQ(eventos[eventos.size() - 2], "W" + std::to_string(total));
    EXPECT_EQ(eventos.back(), "E");
    long anterior = 0;
    for (std::size_t i = 1; i + 1 < eventos.size(); ++i) {
        ASSERT_EQ(eventos[i][0], 'W');
        const long atual = std::stol(eventos[i].substr(1));
        EXPECT_GT(atual, anterior);
        anterior = atual;
    }
}

TEST_F(ClienteWebTeste, CorposMaioresQueOLimitePadraoDoParserPassamInteiros) {
    std::string grande(9 * 1024 * 1024, '\0');
    for (std::size_t i = 0; i < grande.size(); ++i) grande[i] = static_cast<char>(i * 7 % 251);
    servidor.Responder(Ok(grande));
    std::string baixado;
    Baixar(cliente, servidor.Base() + "/grande.txt", &baixado);
    EXPECT_TRUE(baixado == grande);
    VerificarProgresso(eventos.lista, grande.size());

    PastaTemporaria pasta;
    pasta.Escrever("grande.txt", grande);
    eventos.lista.clear();
    servidor.Responder(Ok(""));
    cliente.PostMultipart(servidor.Base() + "/imp.php",
                          {{}, "arquivo", "g.txt", pasta.Arquivo("grande.txt"), "text/txt"});
    ASSERT_EQ(servidor.Conexoes().size(), 2u);
    EXPECT_NE(servidor.Conexoes()[1].find("\r\n\r\n" + grande + "\r\n--"), std::string::npos);
    const std::size_t corpo = servidor.Conexoes()[1].size() - servidor.Conexoes()[1].find("\r\n\r\n") - 4;
    VerificarProgresso(eventos.lista, corpo);
}

class ClienteWebHttps : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    CertificadoTeste certificado = GerarCertificadoAutoassinado(pasta.Caminho(), "IP:127.0.0.1");
    ServidorBruto servidor{0, &certificado};

    LimitesHttp ComCA() {
        LimitesHttp limites = LimitesSemVazaoMinima();
        limites.arquivoCA = certificado.certificado;
        return limites;
    }
    // The form post {"a=1"} to /e.php as the server receives it.
    std::string PostA1() const {
        return "POST /e.php HTTP/1.0\r\nConnection: keep-alive\r\n"
               "Content-Type: application/x-www-form-urlencoded\r\nContent-Length: 3\r\n"
               "Host: 127.0.0.1:" +
               std::to_string(servidor.Porta()) + "\r\n" + kCamposFixos + "\r\na=1";
    }
};

TEST_F(ClienteWebHttps, CertificadoForaDoRepositorioDoSistemaEhRecusado) {
    ClienteWeb cliente(LimitesSemVazaoMinima());
    const std::string erro = ErroDe([&] { Baixar(cliente, servidor.Base() + "/a.txt"); });
    EXPECT_EQ(
        erro.rfind(ComPorta(W("Não foi possível verificar o certificado de 127.0.0.1:{P}: "), servidor.Porta()), 0), 0u)
        << erro;
}

TEST_F(ClienteWebHttps, CertificadoConfiavelEhAceitoEOsBytesSaoOsMesmos) {
    servidor.Responder(Ok("seguro"));
    ClienteWeb cliente(ComCA());
    EXPECT_EQ(cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"}), "seguro");
    EXPECT_EQ(servidor.Conexoes(), std::vector<std::string>{PostA1()});
}

TEST_F(ClienteWebHttps, CorpoAteOFechamentoSoTerminaComOFimNotificado) {
    ClienteWeb cliente(ComCA());
    for (const bool cortada : {false, true}) {
        RespostaBruta resposta{"HTTP/1.1 200 OK\r\n\r\nparte", true};
        resposta.cortarTls = cortada;
        servidor.Responder(resposta);
        std::string baixado;
        const std::string erro = ErroDe([&] { Baixar(cliente, servidor.Base() + "/a.txt", &baixado); });
        if (cortada) {
            EXPECT_EQ(erro,
                      ComPorta(W("Conexão encerrada por 127.0.0.1:{P} antes do fim da resposta"), servidor.Porta()));
        } else {
            EXPECT_EQ(erro, "(no error)");
            EXPECT_EQ(baixado, "parte");
        }
    }
}

TEST_F(ClienteWebHttps, CertificadoDeOutroNomeEhRecusado) {
    ClienteWeb cliente(ComCA());
    const std::string erro =
        ErroDe([&] { Baixar(cliente, ComPorta("https://localhost:{P}/a.txt", servidor.Porta())); });
    EXPECT_EQ(erro, ComPorta(W("Não foi possível verificar o certificado de localhost:{P}: hostname mismatch"),
                             servidor.Porta()));
}

TEST(ClienteWeb, LimitesDeTempoEncerramOPedido) {
    struct Caso {
        std::string nome;
        std::function<void(LimitesHttp&)> limites;
        std::optional<RespostaBruta> resposta;
        std::string erro;
        std::vector<std::string> eventos;
    };
    const Caso casos[] = {
        {"first byte",
         [](LimitesHttp& l) { l.primeiroByte = 300ms; },
         std::nullopt,
         "Tempo esgotado aguardando a resposta de 127.0.0.1:{P}",
         {}},
        {"idle",
         [](LimitesHttp& l) { l.ociosidade = 300ms; },
         RespostaBruta{"HTTP/1.1 200 OK\r\nContent-Length: 10\r\n\r\nabc"},
         "Tempo esgotado: nenhum dado trocado com 127.0.0.1:{P} por 300 ms",
         {"B10", "W3", "E"}},
        {"overall deadline",
         [](LimitesHttp& l) { l.prazoTotal = 300ms; },
         std::nullopt,
         W("Tempo esgotado: a requisição a 127.0.0.1:{P} passou de 300 ms"),
         {}},
        {"throughput",
         [](LimitesHttp& l) {
             l.janelaVazao = 300ms;
             l.vazaoMinima = 1000;
         },
         RespostaBruta{Ok(std::string(100, 'x')), false, 1, 20ms},
         W("Transferência lenta demais com 127.0.0.1:{P}: menos de 1000 bytes em 300 ms"),
         {}},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorBruto servidor;
        if (c.resposta) servidor.Responder(*c.resposta);
        LimitesHttp limites = LimitesSemVazaoMinima();
        c.limites(limites);
        ClienteWeb cliente(limites);
        Eventos eventos(cliente);
        const Falha falha = FalhaDe([&] { Baixar(cliente, servidor.Base() + "/a.txt"); });
        EXPECT_EQ(falha.texto, ComPorta(c.erro, servidor.Porta()));
        EXPECT_EQ(falha.tipo, "no answer");
        EXPECT_EQ(eventos.lista, c.eventos);
    }
}

TEST(ClienteWeb, ServidorQueNaoAceitaEsgotaOTempoDeConexao) {
    // A listening socket whose accept queue is full drops further connection attempts.
    const int escuta = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t tamanho = sizeof endereco;
    ASSERT_EQ(::bind(escuta, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);
    ASSERT_EQ(::listen(escuta, 0), 0);
    ::getsockname(escuta, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    const int ocupante = ::socket(AF_INET, SOCK_STREAM, 0);
    ASSERT_EQ(::connect(ocupante, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco), 0);

    LimitesHttp limites = LimitesSemVazaoMinima();
    limites.conexao = 300ms;
    ClienteWeb cliente(limites);
    const std::uint16_t porta = ntohs(endereco.sin_port);
    EXPECT_EQ(ErroDe([&] { cliente.PostFormulario(ComPorta("http://127.0.0.1:{P}/e.php", porta), {"a=1"}); }),
              ComPorta("Tempo esgotado ao conectar a 127.0.0.1:{P}", porta));
    ::close(ocupante);
    ::close(escuta);
}

TEST(ClienteWeb, ParadaDeOutraThreadEncerraUmaEsperaSemFim) {
    ServidorBruto servidor;  // never answers
    ClienteWeb cliente;      // the program's own limits: ten minutes for the first byte
    auto estado = std::make_shared<EstadoExecucao>();
    cliente.DefinirEstado(estado);
    std::thread parada([&] {
        std::this_thread::sleep_for(200ms);
        estado->Parar();
    });
    const auto inicio = std::chrono::steady_clock::now();
    EXPECT_THROW(cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"}), EAbortado);
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 5s);
    parada.join();
}

TEST_F(ClienteWebTeste, ParadaDuranteATransferenciaEncerraComFimDeProgresso) {
    servidor.Responder(Ok(std::string(4 * 1024 * 1024, 'x')));
    auto estado = std::make_shared<EstadoExecucao>();
    cliente.DefinirEstado(estado);
    cliente.OnWork = [&](int32_t n) {
        eventos.lista.push_back("W" + std::to_string(n));
        estado->Parar();
    };
    EXPECT_THROW(Baixar(cliente, servidor.Base() + "/a.txt"), EAbortado);
    EXPECT_EQ(eventos.lista.front(), "B4194304");
    EXPECT_EQ(eventos.lista.back(), "E");

    EXPECT_THROW(Baixar(cliente, servidor.Base() + "/b.txt"), EAbortado);  // a stopped run sends nothing more
    EXPECT_EQ(servidor.Conexoes().size(), 1u);
}

TEST_F(ClienteWebTeste, RespostaDeTextoVaiAteUmMiBOuAteOQueOLeitorQuer) {
    constexpr std::size_t kMiB = 1024 * 1024;
    servidor.Responder(Ok(std::string(kMiB, 'a')));
    EXPECT_EQ(cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"}).size(), kMiB);

    servidor.Responder(Ok(std::string(kMiB + 1, 'a')));
    EXPECT_EQ(ErroDe([&] { cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"}); }),
              ComPorta("Resposta grande demais de 127.0.0.1:{P}: mais de 1048576 bytes", servidor.Porta()));

    // An answer that never ends: the reader takes what it wants and the rest is never read.
    servidor.Responder("HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\nabcdefgh");
    EXPECT_EQ(cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"}, {4, true}), "abcd");
}

// A lookup that blocks until the test releases it (at most 5 s), as a slow DNS server does.
struct ConsultaBloqueada {
    std::mutex mutex;
    std::condition_variable liberada;
    bool livre = false;
    bool terminou = false;
};

TEST(ClienteWeb, ConsultaDeNomeLentaEhAbandonadaSemEsperaNemNoDestrutor) {
    auto consulta = std::make_shared<ConsultaBloqueada>();
    LimitesHttp limites = LimitesSemVazaoMinima();
    limites.conexao = 300ms;
    limites.localizar = [consulta](const std::string&) {
        std::unique_lock trava(consulta->mutex);
        consulta->liberada.wait_for(trava, 5s, [&] { return consulta->livre; });
        consulta->terminou = true;
        consulta->liberada.notify_all();
        return std::vector<std::string>{"127.0.0.1"};
    };
    const auto inicio = std::chrono::steady_clock::now();
    {
        ClienteWeb cliente(limites);
        EXPECT_EQ(ErroDe([&] { cliente.PostFormulario("http://servidor.lento:8080/e.php", {"a=1"}); }),
                  "Tempo esgotado ao conectar a servidor.lento:8080");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 2s);

    std::unique_lock trava(consulta->mutex);
    consulta->livre = true;
    consulta->liberada.notify_all();
    EXPECT_TRUE(consulta->liberada.wait_for(trava, 5s, [&] { return consulta->terminou; }));
}

// Environment variables for one test; the earlier values come back at its end.
class Ambiente {
public:
    Ambiente() {
        for (const char* nome : {"http_proxy", "HTTP_PROXY", "https_proxy", "HTTPS_PROXY", "no_proxy", "NO_PROXY"})
            Definir(nome, std::nullopt);
    }
    ~Ambiente() {
        for (auto anterior = anteriores_.rbegin(); anterior != anteriores_.rend(); ++anterior)
            Aplicar(anterior->first, anterior->second);
    }
    void Definir(const std::string& nome, const std::optional<std::string>& valor) {
        const char* atual = std::getenv(nome.c_str());
        anteriores_.emplace_back(nome, atual ? std::optional<std::string>(atual) : std::nullopt);
        Aplicar(nome, valor);
    }

private:
    static void Aplicar(const std::string& nome, const std::optional<std::string>& valor) {
        if (valor)
            ::setenv(nome.c_str(), valor->c_str(), 1);
        else
            ::unsetenv(nome.c_str());
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> anteriores_;
};

// Credentials in the proxy address, percent-encoded; what the proxy receives decoded and in base64.
const std::string kCredenciais = "us%40er:se%3Agredo";
const std::string kAutorizacao = "Proxy-Authorization: Basic dXNAZXI6c2U6Z3JlZG8=\r\n";

class ClienteWebProxy : public ClienteWebTeste {
protected:
    Ambiente ambiente;
    ProxyTeste proxy;
};

TEST_F(ClienteWebProxy, HttpVaiAoProxyComOEnderecoInteiroNaLinhaDoPedido) {
    ambiente.Definir("http_proxy", "http://" + kCredenciais + "@" + proxy.Autoridade());
    servidor.Responder(Ok("http://x/a.txt", "Set-Cookie: sessao=abc; Path=/\r\n"));
    servidor.Responder(Ok("conteudo"));
    servidor.Responder(Ok("OK"));
    const std::string base = servidor.Base();

    EXPECT_EQ(cliente.PostFormulario(base + "/ws/x.php", {"a=1"}), "http://x/a.txt");
    EXPECT_EQ(Baixar(cliente, base + "/ws/a.txt"), "conteudo");
    EXPECT_EQ(cliente.PostFormulario(base + "/ws/fim.php", {"id=7"}), "OK");

    const std::string cookie = kAutorizacao + "Cookie: sessao=abc\r\n";
    const std::vector<std::string> esperado = {
        Post(base + "/ws/x.php", "a=1", kAutorizacao) + Get(base + "/ws/a.txt", cookie),
        Post(base + "/ws/fim.php", "id=7", cookie),
    };
    EXPECT_EQ(proxy.Conexoes(), esperado);
    EXPECT_EQ(servidor.Conexoes(), esperado);  // relayed as they are
}

TEST_F(ClienteWebProxy, NoProxyVaiDiretoAoServidor) {
    ambiente.Definir("HTTP_PROXY", proxy.Autoridade());
    ambiente.Definir("no_proxy", "localhost, 127.0.0.1");
    servidor.Responder(Ok("OK"));
    cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"});
    EXPECT_TRUE(proxy.Conexoes().empty());
    EXPECT_EQ(servidor.Conexoes(), std::vector<std::string>{Post("/e.php", "a=1")});
}

TEST_F(ClienteWebHttps, HttpsPeloTunelDoProxyComAsMesmasVerificacoes) {
    Ambiente ambiente;
    ProxyTeste proxy;
    ambiente.Definir("https_proxy", "http://" + kCredenciais + "@" + proxy.Autoridade() + "/");
    servidor.Responder(Ok("seguro"));
    ClienteWeb cliente(ComCA());
    EXPECT_EQ(cliente.PostFormulario(servidor.Base() + "/e.php", {"a=1"}), "seguro");
    EXPECT_EQ(servidor.Conexoes(), std::vector<std::string>{PostA1()});
    const std::string tunel =
        ComPorta("CONNECT 127.0.0.1:{P} HTTP/1.1\r\nHost: 127.0.0.1:{P}\r\n", servidor.Porta()) + kAutorizacao + "\r\n";
    ASSERT_EQ(proxy.Conexoes().size(), 1u);
    EXPECT_EQ(proxy.Conexoes()[0].substr(0, tunel.size()), tunel);

    // The name check is the server's, through the tunnel too.
    const std::string erro =
        ErroDe([&] { Baixar(cliente, ComPorta("https://localhost:{P}/a.txt", servidor.Porta())); });
    EXPECT_EQ(erro, ComPorta(W("Não foi possível verificar o certificado de localhost:{P} (proxy ") +
                                 proxy.Autoridade() + "): hostname mismatch",
                             servidor.Porta()));
}

// An address the client cannot use, the server's or the proxy's, reaches no server: the text is the parser's.
TEST(ClienteWeb, EnderecoInutilizavelNaoTemResposta) {
    ClienteWeb cliente(LimitesSemVazaoMinima());
    EXPECT_EQ(FalhaDe([&] { Baixar(cliente, "ftp://127.0.0.1/a.txt"); }).tipo, "no answer");
    Ambiente ambiente;
    ambiente.Definir("http_proxy", "socks5://127.0.0.1:1080");
    const Falha falha = FalhaDe([&] { Baixar(cliente, "http://127.0.0.1:8080/a.txt"); });
    EXPECT_EQ(falha.texto, ErroDe([] { AnalisarProxy("socks5://127.0.0.1:1080", "http_proxy"); }));
    EXPECT_EQ(falha.tipo, "no answer");
}

// A proxy that refuses, cannot reach the server, cannot be reached or keeps silent: the text names it (never
// its credentials). {S}: the server's port; {X}: the proxy's.
TEST(ClienteWeb, FalhasDoProxyONomeiam) {
    struct Caso {
        std::string nome;
        bool seguro;
        std::optional<std::string> resposta;  // nullopt: no proxy listens on that port
        std::string erro;
        std::string tipo;  // a refused tunnel never reached the server; a relayed status is an answer
    };
    const std::string recusa407 =
        "HTTP/1.1 407 Proxy Authentication Required\r\nProxy-Authenticate: Basic realm=\"x\"\r\nContent-Length: "
        "0\r\n\r\n";
    const std::string recusa502 = "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 5\r\n\r\nfalha";
    const Caso casos[] = {
        {"407 for http", false, recusa407, "HTTP/1.1 407 Proxy Authentication Required (proxy 127.0.0.1:{X})",
         "status 407"},
        {"502 for http", false, recusa502, "HTTP/1.1 502 Bad Gateway (proxy 127.0.0.1:{X})", "status 502"},
        {"407 for the tunnel", true, recusa407,
         W("O proxy 127.0.0.1:{X} recusou a conexão com 127.0.0.1:{S}: HTTP/1.1 407 Proxy Authentication Required"),
         "no answer"},
        {"504 for the tunnel", true, "HTTP/1.1 504 Gateway Timeout\r\n\r\n",
         W("O proxy 127.0.0.1:{X} recusou a conexão com 127.0.0.1:{S}: HTTP/1.1 504 Gateway Timeout"), "no answer"},
        {"silent on the tunnel", true, "", "Tempo esgotado ao conectar a 127.0.0.1:{S} (proxy 127.0.0.1:{X})",
         "no answer"},
        {"unreachable", false, std::nullopt, "Falha ao conectar ao proxy 127.0.0.1:{X}: Connection refused",
         "no answer"},
    };
    for (const Caso& c : casos) {
        SCOPED_TRACE(c.nome);
        ServidorBruto proxy;
        if (c.resposta && !c.resposta->empty()) proxy.Responder(*c.resposta);
        const std::uint16_t portaProxy = c.resposta ? proxy.Porta() : PortaFechada();
        Ambiente ambiente;
        ambiente.Definir(c.seguro ? "https_proxy" : "http_proxy",
                         "http://" + kCredenciais + "@127.0.0.1:" + std::to_string(portaProxy));
        LimitesHttp limites = LimitesSemVazaoMinima();
        limites.conexao = 1s;
        ClienteWeb cliente(limites);
        const std::uint16_t portaServidor = 8443;  // never reached
        const std::string endereco = (c.seguro ? "https" : "http") + ComPorta("://127.0.0.1:{P}/a.txt", portaServidor);
        const Falha falha = FalhaDe([&] { Baixar(cliente, endereco); });
        EXPECT_EQ(falha.texto, ComPorta(ComPorta(c.erro, portaServidor, "{S}"), portaProxy, "{X}"));
        EXPECT_EQ(falha.tipo, c.tipo);
    }
}

}  // namespace
