// The stand-in web service itself: its scripts and its switches, driven by a plain HTTP client on loopback.
#include <gtest/gtest.h>
#include <httplib.h>

#include <fstream>
#include <sstream>

#include "ServidorQuorvane.h"

namespace {

// The content type of the url-encoded bodies Postar sends, so the server decodes them as form
// fields.
const char* const TipoFormulario = "application/x-www-form-urlencoded";

// Binary mode keeps CR LF and every other byte as written, so comparisons are byte-exact.
std::string LerArquivo(const std::filesystem::path& caminho) {
    std::ifstream arquivo(caminho, std::ios::binary);
    std::ostringstream conteudo;
    conteudo << arquivo.rdbuf();
    return conteudo.str();
}

// servidor_ is declared before cliente_, so it is built first and destroyed last. SetUp points the
// client at the port Iniciar returns.
class ServidorQuorvaneTest : public ::testing::Test {
protected:
    void SetUp() override { cliente_ = std::make_unique<httplib::Client>("127.0.0.1", servidor_.Iniciar()); }

    // The script name is appended to "/ws/". A name starting with "/" therefore gives "/ws//...",
    // with an empty segment.
    httplib::Result Postar(const std::string& script, const std::string& corpo) {
        return cliente_->Post(("/ws/" + script).c_str(), corpo, TipoFormulario);
    }

    httplib::Result Enviar(const std::string& nomeArquivo, const std::string& conteudo) {
        // The token holds '+', '/' and '=', which checks that multipart values are recorded as
        // sent, without url-decoding.
        const httplib::MultipartFormDataItems partes = {{"token", "a+b/c=", "", ""},
                                                        {"versao", "3.6", "", ""},
                                                        {"mac", "00-11-22-33-44-55", "", ""},
                                                        {"arquivo", conteudo, nomeArquivo, "text/txt"}};
        return cliente_->Post("/ws/zanth/importador/importador.php", partes);
    }

    // Path of a download address answered by the export script.
    std::string Caminho(const std::string& endereco) { return endereco.substr(endereco.find("/ws/")); }

    ServidorQuorvane servidor_;
    std::unique_ptr<httplib::Client> cliente_;
};

TEST_F(ServidorQuorvaneTest, ExportacaoDownloadEFinalizacao) {
    // %2B decodes to '+' and a bare '+' decodes to a space, so the token is recorded as "a+b c".
    // %20 gives the space in the date the same way.
    const auto exportacao =
        Postar("zanth/exportacao_dados.php", "token=a%2Bb+c&versao=3.6&periodoInicial=01-01-2000%2001:00:00");
    ASSERT_TRUE(exportacao);
    ASSERT_EQ(exportacao->status, 200);
    const std::string prefixo = servidor_.EnderecoBase() + "downloads/";
    // rfind at position 0 checks that the body starts with the downloads address.
    ASSERT_EQ(exportacao->body.rfind(prefixo, 0), 0u) << exportacao->body;

    const auto download = cliente_->Get(Caminho(exportacao->body).c_str());
    ASSERT_TRUE(download);
    // By default the download is framed by Content-Length, and that length matches the body
    // received.
    EXPECT_EQ(download->get_header_value("Content-Length"), std::to_string(download->body.size()));
    // Header line, then three data lines, every line ending with CR LF.
    const std::string& arquivo = download->body;
    EXPECT_EQ(arquivo.rfind("H|1|x|", 0), 0u) << arquivo;
    EXPECT_EQ(std::count(arquivo.begin(), arquivo.end(), '\n'), 4);
    EXPECT_EQ(std::count(arquivo.begin(), arquivo.end(), '\r'), 4);
    EXPECT_EQ(arquivo.substr(arquivo.size() - 2), "\r\n");

    const auto exportacoes = servidor_.Exportacoes();
    ASSERT_EQ(exportacoes.size(), 1u);
    EXPECT_EQ(exportacoes[0].formulario.Valor("token"), "a+b c");
    EXPECT_EQ(exportacoes[0].formulario.Valor("periodoInicial"), "01-01-2000 01:00:00");
    EXPECT_EQ(exportacoes[0].resposta, exportacao->body);
    // The file served is the one kept under downloads, with the name the export recorded.
    EXPECT_EQ(LerArquivo(servidor_.PastaDados() / "downloads" / exportacoes[0].nomeArquivo), arquivo);

    // Any ERP segment, the empty one too; values are Windows-1252 bytes.
    ASSERT_TRUE(Postar("erp/finaliza_sincronizacao.php", "idLogIntegracao=1&versao=3.6"));
    // The leading '/' makes the path /ws//finaliza_sincronizacao.php, whose type is recorded as
    // empty. %E3 decodes to the single byte 0xE3, which is not re-encoded.
    const auto finalizacao = Postar("/finaliza_sincronizacao.php", "idLogIntegracao=%201%20&versao=S%E3o");
    ASSERT_TRUE(finalizacao);
    EXPECT_EQ(finalizacao->body, "OK");
    const auto finalizacoes = servidor_.Finalizacoes();
    ASSERT_EQ(finalizacoes.size(), 2u);
    EXPECT_EQ(finalizacoes[0].tipo, "erp");
    EXPECT_EQ(finalizacoes[1].tipo, "");
    EXPECT_EQ(finalizacoes[1].Valor("idLogIntegracao"), " 1 ");
    EXPECT_EQ(finalizacoes[1].Valor("versao"), "S\xE3o");
    // corpo keeps the raw encoded body, and finalizacoes.txt stores that same text after two tabs.
    EXPECT_EQ(finalizacoes[1].corpo, "idLogIntegracao=%201%20&versao=S%E3o");
    EXPECT_NE(
        LerArquivo(servidor_.PastaDados() / "finalizacoes.txt").find("\t\tidLogIntegracao=%201%20&versao=S%E3o\n"),
        std::string::npos);
    // Each script counts its own requests, so the two finalizations are counted apart from the
    // export and the download.
    EXPECT_EQ(servidor_.Requisicoes(Script::Exportacao), 1);
    EXPECT_EQ(servidor_.Requisicoes(Script::Download), 1);
    EXPECT_EQ(servidor_.Requisicoes(Script::Finalizacao), 2);
}

TEST_F(ServidorQuorvaneTest, FilaDeExportacaoEmOrdemDeNome) {
    // Files are served in name order, not queue order. a.txt (H|10) comes before b.txt (H|20), and
    // the third request, with the queue empty, gets the default file (H|1).
    servidor_.EnfileirarExportacao("b.txt", "H|20|x|02-02-2020 00:00:00|\r\n");
    servidor_.EnfileirarExportacao("a.txt", "H|10|x|01-01-2020 00:00:00|\r\n");
    std::vector<std::string> corpos;
    for (int i = 0; i < 3; ++i) {
        const auto exportacao = Postar("zanth/exportacao_dados.php", "token=t");
        ASSERT_TRUE(exportacao);
        const auto download = cliente_->Get(Caminho(exportacao->body).c_str());
        ASSERT_TRUE(download);
        // Keeps the text up to the second '|'. Searching from index 2 gives "H|10" for a queued
        // file and "H|1" for the default file.
        corpos.push_back(download->body.substr(0, download->body.find('|', 2)));
    }
    EXPECT_EQ(corpos, (std::vector<std::string>{"H|10", "H|20", "H|1"}));
    // Each queued file leaves the fila folder once it has been served.
    EXPECT_TRUE(std::filesystem::is_empty(servidor_.PastaDados() / "fila"));
}

TEST_F(ServidorQuorvaneTest, UploadGuardadoComSeusCampos) {
    const std::string conteudo("linha 1\r\n\0\xE3--\r\nfim", 18);
    const auto primeiro = Enviar("C:\\pasta\\dados.txt", conteudo);
    ASSERT_TRUE(primeiro);
    EXPECT_EQ(primeiro->body, "Arquivo processado.");
    ASSERT_TRUE(Enviar("/outra/dados.txt", "x"));

    const auto uploads = servidor_.Uploads();
    ASSERT_EQ(uploads.size(), 2u);
    // nomeEnviado keeps the name exactly as the client sent it, backslashes included. The file
    // itself is stored under the last component of that name.
    EXPECT_EQ(uploads[0].nomeEnviado, "C:\\pasta\\dados.txt");
    EXPECT_EQ(uploads[0].token, "a+b/c=");
    EXPECT_EQ(uploads[0].versao, "3.6");
    EXPECT_EQ(uploads[0].mac, "00-11-22-33-44-55");
    EXPECT_EQ(uploads[0].tamanho, conteudo.size());
    EXPECT_EQ(uploads[0].caminho, servidor_.PastaDados() / "recebidos" / "dados.txt");
    EXPECT_EQ(LerArquivo(uploads[0].caminho), conteudo);
    // The same name again is kept apart, never written over.
    EXPECT_EQ(uploads[1].caminho, servidor_.PastaDados() / "recebidos" / "dados_2.txt");
    EXPECT_EQ(LerArquivo(uploads[1].caminho), "x");
    EXPECT_FALSE(uploads[0].recusado);
}

TEST_F(ServidorQuorvaneTest, RespostasDeRecusa) {
    // Alterar changes one script's behaviour. Here a refusal text, in UTF-8 bytes, is sent in
    // place of the normal answer.
    servidor_.Alterar(Script::Upload, [](auto& c) { c.resposta = "Token inv\xC3\xA1lido"; });
    servidor_.Alterar(Script::Exportacao, [](auto& c) { c.resposta = "Nenhum dado"; });
    const auto upload = Enviar("a.txt", "x");
    ASSERT_TRUE(upload);
    EXPECT_EQ(upload->body, "Token inv\xC3\xA1lido");
    ASSERT_EQ(servidor_.Uploads().size(), 1u);
    // A refused upload is still recorded, flagged as recusado.
    EXPECT_TRUE(servidor_.Uploads()[0].recusado);
    const auto exportacao = Postar("zanth/exportacao_dados.php", "token=t");
    ASSERT_TRUE(exportacao);
    EXPECT_EQ(exportacao->body, "Nenhum dado");
    // A refused export writes no download file.
    EXPECT_TRUE(std::filesystem::is_empty(servidor_.PastaDados() / "downloads"));
}

TEST_F(ServidorQuorvaneTest, StatusDeErroERedirecionamentoNaoExecutamOScript) {
    // A non-success status answers with "Erro <status>" and skips the script's work, but the
    // request is still counted.
    servidor_.Alterar(Script::Email, [](auto& c) { c.status = 500; });
    const auto erro = Postar("erp/enviar_email_sincronizador.php", "idClienteZanth=1");
    ASSERT_TRUE(erro);
    EXPECT_EQ(erro->status, 500);
    EXPECT_EQ(erro->body, "Erro 500");

    // httplib does not follow redirects unless asked, so the 302 itself comes back and port 1 is
    // never contacted.
    servidor_.Alterar(Script::Upload, [](auto& c) { c.redirecionarPara = "http://127.0.0.1:1/outro"; });
    const auto redirecionado = Enviar("a.txt", "x");
    ASSERT_TRUE(redirecionado);
    EXPECT_EQ(redirecionado->status, 302);
    EXPECT_EQ(redirecionado->get_header_value("Location"), "http://127.0.0.1:1/outro");

    EXPECT_TRUE(servidor_.Emails().empty());
    EXPECT_TRUE(servidor_.Uploads().empty());
    // Neither the failed email nor the redirected upload left any record or file.
    EXPECT_TRUE(std::filesystem::is_empty(servidor_.PastaDados() / "recebidos"));
    EXPECT_EQ(servidor_.Requisicoes(Script::Email), 1);

    // RestaurarComportamentos sets every script back to its normal behaviour, so the next email is
    // recorded.
    servidor_.RestaurarComportamentos();
    ASSERT_TRUE(Postar("erp/enviar_email_sincronizador.php", "idClienteZanth=1&idTipoEMail=1"));
    ASSERT_EQ(servidor_.Emails().size(), 1u);
    EXPECT_EQ(servidor_.Emails()[0].Valor("idTipoEMail"), "1");
}

TEST_F(ServidorQuorvaneTest, CookieDefinidoVoltaNaRequisicaoSeguinte) {
    // The server only adds the Set-Cookie header. The test then sends the cookie back by hand and
    // checks that the server recorded it.
    servidor_.Alterar(Script::Exportacao, [](auto& c) { c.setCookie = "sessao=abc; Path=/"; });
    const auto exportacao = Postar("zanth/exportacao_dados.php", "token=t");
    ASSERT_TRUE(exportacao);
    EXPECT_EQ(exportacao->get_header_value("Set-Cookie"), "sessao=abc; Path=/");
    ASSERT_TRUE(cliente_->Get(Caminho(exportacao->body).c_str(), {{"Cookie", "sessao=abc"}}));
    const auto recebida = servidor_.UltimaRequisicao(Script::Download);
    ASSERT_TRUE(recebida);
    EXPECT_EQ(recebida->metodo, "GET");
    // Header names are looked up in lowercase.
    EXPECT_EQ(recebida->Cabecalho("cookie"), "sessao=abc");
}

// Each framing, whole and cut after 10 bytes: a cut shows as a failure except when the end of the body is the
// end of the connection.
TEST_F(ServidorQuorvaneTest, EnquadramentoECorteDoDownload) {
    // A body of 300000 bytes means a cut after 10 bytes leaves almost all of it unsent.
    servidor_.EnfileirarExportacao("grande.txt", std::string(300'000, 'x'));
    const auto exportacao = Postar("zanth/exportacao_dados.php", "token=t");
    ASSERT_TRUE(exportacao);
    const std::string caminho = Caminho(exportacao->body);
    struct Caso {
        Enquadramento enquadramento;
        const char* cabecalho;
        const char* valor;
        bool corteDetectado;
    };
    for (const auto& caso : {Caso{Enquadramento::ContentLength, "Content-Length", "300000", true},
                             Caso{Enquadramento::Chunked, "Transfer-Encoding", "chunked", true},
                             Caso{Enquadramento::FechamentoDaConexao, "Connection", "close", false}}) {
        SCOPED_TRACE(caso.cabecalho);
        // `c = {}` first clears any cut left over from the previous case, then the framing is
        // chosen.
        servidor_.Alterar(Script::Download, [&](auto& c) {
            c = {};
            c.enquadramento = caso.enquadramento;
        });
        const auto inteiro = cliente_->Get(caminho.c_str());
        ASSERT_TRUE(inteiro);
        EXPECT_EQ(inteiro->body.size(), 300'000u);
        EXPECT_EQ(inteiro->get_header_value(caso.cabecalho), caso.valor);
        // Only the Content-Length framing sends that header. Chunked and close-delimited answers
        // carry none.
        EXPECT_EQ(inteiro->has_header("Content-Length"), caso.enquadramento == Enquadramento::ContentLength);

        // This lambda keeps the current behaviour and adds the cut. The next case's reset clears
        // the cut again.
        servidor_.Alterar(Script::Download, [&](auto& c) {
            c.cortarApos = 10;
            c.enquadramento = caso.enquadramento;
        });
        const auto cortado = cliente_->Get(caminho.c_str());
        // With Content-Length or chunked framing the client knows the body is short, so the call
        // fails. When the body ends with the connection, the 10 bytes form a whole answer.
        EXPECT_EQ(!cortado, caso.corteDetectado);
        if (cortado) {
            EXPECT_EQ(cortado->body, std::string(10, 'x'));
        }
    }
}

TEST_F(ServidorQuorvaneTest, NuncaRespondeAteParar) {
    servidor_.Alterar(Script::Exportacao, [](auto& c) { c.nuncaResponder = true; });
    // The read limit makes the held request fail quickly on the client side.
    cliente_->set_read_timeout(std::chrono::milliseconds(300));
    EXPECT_FALSE(Postar("zanth/exportacao_dados.php", "token=t"));
    // The request is counted when it arrives, but no export is recorded because the script never
    // answers.
    EXPECT_EQ(servidor_.Requisicoes(Script::Exportacao), 1);
    EXPECT_TRUE(servidor_.Exportacoes().empty());
    servidor_.Parar();  // must not wait for the held request's limit
}

}  // namespace
