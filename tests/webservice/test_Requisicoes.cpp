// The five requests of the web service, byte for byte as a raw server receives them, and the reading of the
// export and upload answers.
#include <gtest/gtest.h>

#include <regex>

#include "settings/uConfiguracoes.h"
#include "support/LimitesDeTeste.h"
#include "support/PastaTemporaria.h"
#include "support/ServidorBruto.h"
#include "util/Texto.h"
#include "webservice/Requisicoes.h"

namespace {

const std::string kCamposFixos =
    "Accept: text/html, */*\r\nAccept-Encoding: identity\r\n"
    "User-Agent: Mozilla/5.0 (compatible; MSIE 9.0; Windows NT 6.1; WOW64; Trident/5.0; MAAU)\r\n";
const std::string kFormulario = "Content-Type: application/x-www-form-urlencoded\r\n";

std::string Ok(const std::string& corpo, const std::string& campos = "") {
    return "HTTP/1.1 200 OK\r\n" + campos + "Content-Length: " + std::to_string(corpo.size()) + "\r\n\r\n" + corpo;
}

class RequisicoesTeste : public ::testing::Test {
protected:
    PastaTemporaria pasta;
    ServidorBruto servidor;
    ClienteWeb cliente{LimitesDeTeste()};
    void SetUp() override {
        TConfiguracoes::DefinirArquivo(pasta.Arquivo("ConfigQuorvane.ini"));
        Configurar("WebService", servidor.Base() + "/ws/");
        Configurar("TipoErp", "ABC");
        Configurar("token", "ab+c/d==");
    }
    static void Configurar(const std::string& chave, const std::string& valor) {
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", chave, valor);
    }

    std::string Host() const { return "Host: 127.0.0.1:" + std::to_string(servidor.Porta()) + "\r\n"; }
    std::string Post(const std::string& alvo, const std::string& tipo, const std::string& corpo,
                     const std::string& cookie = "") const {
        return "POST " + alvo + " HTTP/1.0\r\nConnection: keep-alive\r\n" + tipo +
               "Content-Length: " + std::to_string(corpo.size()) + "\r\n" + Host() + kCamposFixos + cookie + "\r\n" +
               corpo;
    }
};

TEST_F(RequisicoesTeste, ImportacaoExportacaoDownloadNaMesmaConexaoEFinalizacaoComCookie) {
    const std::string endereco = servidor.Base() + "/ws/downloads/exp_1.txt";
    servidor.Responder(Ok(endereco, "Set-Cookie: PHPSESSID=s1; path=/\r\n"));
    servidor.Responder(Ok("H|77|x|02-02-2020 10:00:00|\r\n"));
    servidor.Responder(Ok("OK"));

    const RespostaExportacao resposta = LerRespostaExportacao(RequisitarExportacao(cliente));
    ASSERT_TRUE(resposta.aceita);
    EXPECT_EQ(resposta.endereco, endereco);
    std::string arquivo;
    BaixarArquivoDoServidor(cliente, resposta.endereco, [&](std::string_view bloco) { arquivo.append(bloco); });
    EXPECT_EQ(arquivo, "H|77|x|02-02-2020 10:00:00|\r\n");
    RequisitarFinalizacao(cliente, "77");

    const std::string cookie = "Cookie: PHPSESSID=s1\r\n";
    const std::vector<std::string> esperado = {
        Post("/ws/zanth/exportacao_dados.php", kFormulario,
             "token=ab%2Bc/d==&versao=3.6&periodoInicial=01-01-2000%2001:00:00") +
            "GET /ws/downloads/exp_1.txt HTTP/1.1\r\nConnection: keep-alive\r\n" + kFormulario + Host() + kCamposFixos +
            cookie + "\r\n",
        Post("/ws/abc/finaliza_sincronizacao.php", kFormulario, "idLogIntegracao=77&versao=3.6", cookie),
    };
    EXPECT_EQ(servidor.Conexoes(), esperado);
}

TEST_F(RequisicoesTeste, EmailDePendenciasComAcentosEEComercial) {
    servidor.Responder(Ok("OK"));
    RequisitarEmailPendentes(cliente, 42, W("Padaria São João & Filhos"), 3, W("/dados/importação"));
    const std::string empresa = "Padaria%20S%E3o%20Jo%E3o%20%26%20Filhos";
    const std::string corpo = "idClienteZanth=42&idTipoEMail=1&nomeEmpresa=" + empresa + "&qtdeArquivos=3&assunto=%5B" +
                              empresa + "%5D%20-%20Existem%20arquivos%20n%E3o%20importados." +
                              "&mensagem=Existem%203%20arquivos%20n%E3o%20importados%20na%20pasta:%20"
                              "/dados/importa%E7%E3o";
    EXPECT_EQ(servidor.Conexoes(),
              std::vector<std::string>{Post("/ws/abc/enviar_email_sincronizador.php", kFormulario, corpo)});
}

// The alert runs on the main thread: an answer that keeps coming must not hold it past its deadline, and one
// that comes fast without end is read only a little.
TEST_F(RequisicoesTeste, EmailDePendenciasTerminaNoPrazoELeSoOComecoDaResposta) {
    using namespace std::chrono_literals;
    const std::string semFim = "HTTP/1.1 200 OK\r\nContent-Length: 1000000000\r\n\r\n";
    servidor.Responder(RespostaBruta{semFim + std::string(64 * 1024, 'x'), false, 16, 20ms});
    LimitesHttp limites = LimitesDeTeste();
    limites.prazoTotal = 1s;
    ClienteWeb comPrazo(limites);
    const auto inicio = std::chrono::steady_clock::now();
    try {
        RequisitarEmailPendentes(comPrazo, 42, "E", 3, "/p");
        ADD_FAILURE() << "the request outlived its deadline";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(),
                  W("Tempo esgotado: a requisição a 127.0.0.1:") + std::to_string(servidor.Porta()) + " passou de 1 s");
    }
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 3s);

    servidor.Responder(semFim + std::string(64 * 1024, 'y'));
    EXPECT_EQ(RequisitarEmailPendentes(cliente, 42, "E", 3, "/p"), std::string(4 * 1024, 'y'));
}

TEST_F(RequisicoesTeste, UploadMultipartComArquivoDoDisco) {
    pasta.Escrever("exportação/pedidos.txt", "P|1\r\nI|1|2\r\n");
    servidor.Responder(Ok("Arquivo processado."));
    const std::string nomeNoFio = W("/dados/exportação/pedidos.txt");
    EXPECT_EQ(RequisitarUpload(cliente, pasta.Arquivo("exportação/pedidos.txt"), nomeNoFio, "00-1A-2B-3C-4D-5E"),
              "Arquivo processado.");

    ASSERT_EQ(servidor.Conexoes().size(), 1u);
    const std::string recebido = servidor.Conexoes()[0];
    std::smatch limite;
    ASSERT_TRUE(std::regex_search(recebido, limite, std::regex("boundary=(-{8}[0-9]{15})\r\n")));
    const std::string b = limite[1];
    const auto parte = [&](const std::string& nome, const std::string& valor) {
        return "--" + b + "\r\nContent-Disposition: form-data; name=\"" + nome + "\"\r\n\r\n" + valor + "\r\n";
    };
    const std::string corpo = parte("token", "ab+c/d==") + parte("versao", "3.6") + parte("mac", "00-1A-2B-3C-4D-5E") +
                              "--" + b + "\r\nContent-Disposition: form-data; name=\"arquivo\"; filename=\"" +
                              nomeNoFio + "\"\r\nContent-Type: text/txt\r\n\r\nP|1\r\nI|1|2\r\n\r\n--" + b + "--\r\n";
    EXPECT_EQ(recebido, Post("/ws/zanth/importador/importador.php",
                             "Content-Type: multipart/form-data; boundary=" + b + "\r\n", corpo));
}

TEST_F(RequisicoesTeste, EnderecosPorConcatenacaoSimples) {
    Configurar("WebService", servidor.Base() + "/ws");  // no final "/"
    Configurar("TipoErp", "");
    for (int i = 0; i < 3; ++i) servidor.Responder(Ok("OK"));
    RequisitarExportacao(cliente);
    RequisitarFinalizacao(cliente, "1");
    RequisitarEmailPendentes(cliente, 1, "E", 1, "/p");
    const auto conexoes = servidor.Conexoes();
    ASSERT_EQ(conexoes.size(), 3u);
    EXPECT_EQ(conexoes[0].rfind("POST /wszanth/exportacao_dados.php HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(conexoes[1].rfind("POST /ws/finaliza_sincronizacao.php HTTP/1.0\r\n", 0), 0u);
    EXPECT_EQ(conexoes[2].rfind("POST /ws/enviar_email_sincronizador.php HTTP/1.0\r\n", 0), 0u);
}

TEST(RequisicoesPortaPadrao, HostSemPortaNaPorta80) {
    ServidorBruto servidor(80);
    if (!servidor.Escutando()) GTEST_SKIP() << "port 80 is taken or needs privileges";
    PastaTemporaria pasta;
    TConfiguracoes::DefinirArquivo(pasta.Arquivo("ConfigQuorvane.ini"));
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "WebService", "http://127.0.0.1/");
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "token", "t");
    servidor.Responder(Ok("http://127.0.0.1/a.txt"));
    ClienteWeb cliente;
    RequisitarExportacao(cliente);
    const std::string corpo = "token=t&versao=3.6&periodoInicial=01-01-2000%2001:00:00";
    EXPECT_EQ(servidor.Conexoes(),
              std::vector<std::string>{"POST /zanth/exportacao_dados.php HTTP/1.0\r\nConnection: keep-alive\r\n" +
                                       kFormulario + "Content-Length: " + std::to_string(corpo.size()) +
                                       "\r\nHost: 127.0.0.1\r\n" + kCamposFixos + "\r\n" + corpo});
}

TEST(LerRespostaExportacao, HttpNoPrimeiroOuSegundoCaractereOuRecusaDecodificada) {
    const std::string erro = "Ocorreu o seguinte erro buscar o arquivo.";
    const struct {
        std::string resposta;
        bool aceita;
        std::string recusa;
    } casos[] = {
        {"http://s/ws/downloads/a.txt", true, ""},
        {"xhttp://s/a.txt", true, ""},
        {"http://s/a.txt\r\n", true, ""},
        {"https://s/a.txt", true, ""},
        {"  http://s/a.txt", false, erro + "  http://s/a.txt"},
        {"HTTP://s/a.txt", false, erro + "HTTP://s/a.txt"},
        {"\r\nhttp://s/a.txt", false, erro + "\r\nhttp://s/a.txt"},
        {"\xEF\xBB\xBFhttp://s/a.txt", false, erro + "?http://s/a.txt"},
        {"Token inv\xC3\xA1lido", false, erro + "Token inv\xE1lido"},
        {"Token inv\xE1lido", false, erro},
        {"", false, erro},
    };
    for (const auto& c : casos) {
        const RespostaExportacao lida = LerRespostaExportacao(c.resposta);
        EXPECT_EQ(lida.aceita, c.aceita) << c.resposta;
        EXPECT_EQ(lida.endereco, c.aceita ? c.resposta : "") << c.resposta;
        EXPECT_EQ(lida.recusa, c.recusa) << c.resposta;
    }
}

TEST(UploadConfirmado, ArquivoProcessadoEmQualquerPosicao) {
    EXPECT_TRUE(UploadConfirmado("Arquivo processado."));
    EXPECT_TRUE(UploadConfirmado("OK: Arquivo processado. 12 linhas"));
    EXPECT_FALSE(UploadConfirmado("arquivo processado."));
    EXPECT_FALSE(UploadConfirmado("Arquivo processado"));
    EXPECT_FALSE(UploadConfirmado(""));
}

}  // namespace
