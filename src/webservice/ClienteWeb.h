#pragma once
// The web client: form post, get into a file and multipart post over HTTP/1.x (http and https), with
// the progress events of every body transfer. Every byte the server sees is fixed here (request line,
// header order and spelling, bodies). One client per import run, per uploaded file, per e-mail request.
#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

class EstadoExecucao;

// A name lookup: the numeric addresses of a host ("192.0.2.7", "::1"); throws std::runtime_error with the
// reason when there are none. It runs on a thread of its own that nothing waits for.
using LocalizadorNomes = std::function<std::vector<std::string>(const std::string& host)>;

// Time limits of every request; no request can hold a run or the window forever. A zero duration (or a
// zero `vazaoMinima`) turns that limit off.
struct LimitesHttp {
    std::chrono::milliseconds conexao{std::chrono::seconds(30)};       // connect (and TLS handshake)
    std::chrono::milliseconds primeiroByte{std::chrono::minutes(10)};  // from request sent to first answer byte
    std::chrono::milliseconds ociosidade{std::chrono::seconds(120)};   // no byte moves either way
    // Minimum throughput: over every window of `janelaVazao`, at least `vazaoMinima` bytes must move.
    std::chrono::milliseconds janelaVazao{std::chrono::seconds(60)};
    std::int64_t vazaoMinima = 16 * 1024;
    // One deadline for the whole request, from the name lookup to the last byte of the answer.
    std::chrono::milliseconds prazoTotal{0};
    std::string arquivoCA;       // empty: the system's CA store
    LocalizadorNomes localizar;  // empty: the system's resolver

    // Defaults for every client created afterwards (tests set short ones; the program keeps these).
    static void DefinirPadrao(const LimitesHttp& limites);
    static LimitesHttp Padrao();
};

// The multipart body of an upload: value parts in order, then the one file part.
struct FormularioMultipart {
    struct Campo {
        std::string nome;
        std::string valor;  // sent raw
    };
    std::vector<Campo> campos;
    std::string nomeCampoArquivo;  // "arquivo"
    std::string nomeArquivo;       // filename parameter as sent (Windows-1252)
    std::string caminhoArquivo;    // native path the file's bytes are read from
    std::string tipoConteudo;      // "text/txt"
};

// How much of a text answer is held in memory: past `maximo` bytes the request fails with a text saying the
// answer was too large or, with `ignorarExcesso`, the rest is left unread and the answer is what came so far.
struct LeituraTexto {
    std::size_t maximo = 1024 * 1024;
    bool ignorarExcesso = false;
};

// What a request raises: the export run keeps a file whose request never got a whole answer and goes on after
// an answer that refused it, so the two are told apart by type, never by text.
//
// No whole answer came from the server: an unusable address (the server's or the proxy's), a failed name lookup
// or connect (to the server or the proxy), a refused tunnel, a CA store that cannot be loaded, a TLS failure, a
// broken write or read, a connection closed before the answer ended, or any time limit. The text names host and
// port (and the proxy's, when one is in the way: see webservice/Proxy.h).
class ESemResposta : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

// An answer outside 2xx (and redirects), after its body was read: the text is the status line exactly as received
// (followed by " (proxy host:port)" when a proxy relayed it, since the proxy may be the one that answered).
class ERespostaHttp : public std::runtime_error {
public:
    ERespostaHttp(const std::string& texto, int status) : std::runtime_error(texto), status_(status) {}
    int Status() const { return status_; }

private:
    int status_;
};

// An answer too large or not HTTP, and a file to upload that cannot be read, raise std::runtime_error.
// A raised stop flag raises EAbortado.

class ClienteWeb {
public:
    explicit ClienteWeb(LimitesHttp limites = LimitesHttp::Padrao());
    ~ClienteWeb();
    ClienteWeb(const ClienteWeb&) = delete;
    ClienteWeb& operator=(const ClienteWeb&) = delete;

    // Progress of each body transfer (request bodies sent and answer bodies read).
    std::function<void(int32_t esperado)> OnWorkBegin;
    std::function<void(int32_t transferido)> OnWork;
    std::function<void()> OnWorkEnd;

    // A raised stop flag aborts the request in progress within a second.
    void DefinirEstado(std::shared_ptr<const EstadoExecucao> estado);

    // `entradas` are "name=value" texts; the value is percent-encoded byte by byte.
    std::string PostFormulario(const std::string& endereco, const std::vector<std::string>& entradas,
                               LeituraTexto leitura = {});
    // Writes the answer body block by block through `escrever` (which throws when it cannot write).
    void Get(const std::string& endereco, const std::function<void(std::string_view bloco)>& escrever);
    std::string PostMultipart(const std::string& endereco, const FormularioMultipart& formulario);

private:
    struct Impl;
    std::unique_ptr<Impl> impl_;
};

// Percent-encoding of a form value (Windows-1252 bytes).
std::string CodificarValorFormulario(std::string_view valor);
// The multipart boundary for the given local time: "--------" + MMDDYYhhmmss + milliseconds.
std::string LimiteMultipart(std::chrono::system_clock::time_point instante);
