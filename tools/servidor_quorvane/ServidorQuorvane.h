#pragma once
// The project's own stand-in for the web service: the five scripts under a base path on 127.0.0.1, with
// real behaviour, and switches that make each script fail the ways the tests need. Tests start it
// in-process on port 0; main.cpp runs it as the program servidor_quorvane for the demo.
//
// Scripts, under the base path B (default "/ws/"):
//   POST B zanth/exportacao_dados.php            takes the next file of <dados>/fila/ (name order) or generates
//                                                 one, stores it in <dados>/downloads/, answers its address
//   GET  B downloads/<nome>                       serves a file of <dados>/downloads/
//   POST B <tipo>/finaliza_sincronizacao.php      appends to <dados>/finalizacoes.txt, answers "OK"
//   POST B zanth/importador/importador.php        multipart; streams the file to <dados>/recebidos/,
//                                                 answers "Arquivo processado."
//   POST B <tipo>/enviar_email_sincronizador.php  appends to <dados>/emails.txt, answers "OK"
// <tipo> is one path segment and may be empty.
#include <chrono>
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

enum class Script { Exportacao, Download, Finalizacao, Upload, Email };

// How an answer body is delimited on the wire.
enum class Enquadramento { ContentLength, Chunked, FechamentoDaConexao };

// Per-script switches. The default value is the script's normal behaviour.
struct ComportamentoScript {
    // A status outside 2xx answers "Erro <status>" without running the script (the request body is still
    // read). The reason phrase is the standard one for the code (the HTTP library writes it).
    int status = 200;
    // Answer text instead of the script's own: the export answers it instead of a download address (no file
    // is taken from the queue); the upload stores and records the file but answers this text; finalization and
    // e-mail are journaled as usual.
    std::optional<std::string> resposta;
    std::chrono::milliseconds atraso{0};    // wait before answering (after reading the request body)
    std::optional<std::size_t> cortarApos;  // close the connection after this many bytes of the answer body
    std::string setCookie;                  // value of a Set-Cookie header, when not empty
    std::string redirecionarPara;           // when not empty: 302 with this Location, script not run
    Enquadramento enquadramento = Enquadramento::ContentLength;
    // Accepts the request and never answers, until Parar() or OpcoesServidor::limiteSemResposta; then it
    // answers 503 (the HTTP library always writes a status line once a handler returns).
    bool nuncaResponder = false;
    std::size_t bytesPorSegundo = 0;  // trickles the answer body at about this rate (0 = full speed)
};

struct OpcoesServidor {
    std::string base = "/ws/";    // must begin and end with "/"
    std::filesystem::path dados;  // data folder; empty = a new temporary folder, removed by the destructor
    std::uint16_t porta = 0;      // 0 = any free port
    int registrosGerados = 3;     // data lines of each generated export file
    std::chrono::seconds limiteSemResposta{60};
};

// A form as received. Values are percent-decoded like a PHP server does ("+" becomes a blank, %XX a byte),
// so they are the raw bytes the client meant: Windows-1252 for the synchronizer.
struct FormularioRecebido {
    std::string tipo;   // the <tipo> path segment (finalization and e-mail; empty otherwise)
    std::string corpo;  // the body exactly as received
    std::vector<std::pair<std::string, std::string>> campos;  // in the order received

    // Value of the first field with this name; empty when absent.
    std::string Valor(std::string_view nome) const;
};

struct ExportacaoFeita {
    FormularioRecebido formulario;
    std::string nomeArquivo;  // under <dados>/downloads/; empty when the export was refused
    std::string resposta;     // the answer text (the download address, or the refusal)
};

struct UploadRecebido {
    std::string token, versao, mac;  // value parts, raw bytes
    std::string nomeEnviado;         // the filename parameter exactly as received
    std::filesystem::path caminho;   // where the file was stored
    std::uintmax_t tamanho = 0;      // bytes stored
    bool recusado = false;           // answered with ComportamentoScript::resposta
};

struct RequisicaoRecebida {
    std::string metodo, alvo, versao;  // alvo is the decoded path
    // Header fields; their order on the wire is not kept (the HTTP library sorts them), names as received.
    std::vector<std::pair<std::string, std::string>> cabecalhos;

    // Value of the first header with this name (case-insensitive); empty when absent.
    std::string Cabecalho(std::string_view nome) const;
};

class ServidorQuorvane {
public:
    explicit ServidorQuorvane(OpcoesServidor opcoes = {});
    ~ServidorQuorvane();  // stops the server
    ServidorQuorvane(const ServidorQuorvane&) = delete;
    ServidorQuorvane& operator=(const ServidorQuorvane&) = delete;

    // Binds 127.0.0.1 and starts serving; returns the port. Throws std::runtime_error when it cannot bind.
    std::uint16_t Iniciar();
    // Stops serving: wakes requests held by a delay or by nuncaResponder and waits for every connection.
    void Parar();

    std::uint16_t Porta() const;
    std::string EnderecoBase() const;  // "http://127.0.0.1:<porta><base>"
    const std::filesystem::path& PastaDados() const;

    // Switches may be changed at any time from any thread; a request uses those current when it arrives.
    void DefinirComportamento(Script script, ComportamentoScript comportamento);
    // Changes some switches in place, e.g. Alterar(Script::Upload, [](auto& c) { c.status = 500; }).
    void Alterar(Script script, const std::function<void(ComportamentoScript&)>& alteracao);
    ComportamentoScript Comportamento(Script script) const;
    void RestaurarComportamentos();

    // Puts a file in <dados>/fila/ for the next export request (the queue is taken in name order).
    void EnfileirarExportacao(const std::string& nome, std::string_view conteudo);

    // What was received, in order of arrival (snapshots).
    std::vector<ExportacaoFeita> Exportacoes() const;
    std::vector<FormularioRecebido> Finalizacoes() const;
    std::vector<FormularioRecebido> Emails() const;
    std::vector<UploadRecebido> Uploads() const;
    int Requisicoes(Script script) const;  // requests that reached the script, answered or not
    std::optional<RequisicaoRecebida> UltimaRequisicao(Script script) const;

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};
