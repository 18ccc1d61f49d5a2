/*
 * Serves queued raw answers on IPv4 loopback, plain or over TLS, and can write a self-signed
 * certificate for it. The constructor binds the listening socket and starts one accept thread.
 * Aceitar gives each connection its own Atender thread and a slot in recebido_. Atender records
 * every byte it reads, splits the stream into requests with TamanhoRequisicao, counts each request
 * and pops the next queued answer, which Enviar writes piece by piece. mutex_ guards the queue,
 * the records, the open sockets and parando_, while mudou_ wakes AguardarRequisicoes and the
 * pauses in Enviar.
 */
#include "support/ServidorBruto.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <openssl/err.h>
#include <openssl/evp.h>
#include <openssl/pem.h>
#include <openssl/ssl.h>
#include <openssl/x509v3.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <functional>
#include <memory>
#include <optional>
#include <stdexcept>

namespace {

// The size of the first complete request in `dados` (header block plus Content-Length body), 0 when incomplete.
std::size_t TamanhoRequisicao(const std::string& dados) {
    // Only the header block is searched, on a lowercased copy, so header names match in any case
    // and a body holding the same words is never read as a header. The slice keeps the last
    // header's CR LF, so searching for CR LF plus the name finds every header line except the
    // request line.
    const auto fimCabecalho = dados.find("\r\n\r\n");
    if (fimCabecalho == std::string::npos) return 0;
    std::string cabecalho = dados.substr(0, fimCabecalho + 2);
    std::transform(cabecalho.begin(), cabecalho.end(), cabecalho.begin(),
                   [](unsigned char c) { return std::tolower(c); });
    std::size_t corpo = 0;
    const auto campo = cabecalho.find("\r\ncontent-length:");
    if (campo != std::string::npos) corpo = std::stoull(cabecalho.substr(campo + 17));
    // Example: a header block of 40 bytes has its blank line at 40, and with Content-Length: 5 the
    // total is 49. With only 47 bytes buffered the result is 0, and the caller waits for more
    // bytes.
    const std::size_t total = fimCabecalho + 4 + corpo;
    return dados.size() >= total ? total : 0;
}

// Deleter that calls an OpenSSL free function, so Ptr frees the key and the certificate on every
// exit, including a throw from GravarPem.
template <class T, void (*Liberar)(T*)>
struct Liberador {
    void operator()(T* p) const { Liberar(p); }
};
template <class T, void (*Liberar)(T*)>
using Ptr = std::unique_ptr<T, Liberador<T, Liberar>>;

// The PEM writers return 0 on failure, which becomes an exception, as does a file that cannot be
// opened.
void GravarPem(const std::string& caminho, const std::function<int(FILE*)>& gravar) {
    FILE* arquivo = std::fopen(caminho.c_str(), "w");
    if (!arquivo || !gravar(arquivo)) throw std::runtime_error("cannot write " + caminho);
    std::fclose(arquivo);
}

}  // namespace

CertificadoTeste GerarCertificadoAutoassinado(const std::string& pasta, const std::string& nomes) {
    Ptr<EVP_PKEY, EVP_PKEY_free> chave(EVP_RSA_gen(2048));
    Ptr<X509, X509_free> certificado(X509_new());
    X509* x = certificado.get();
    // The version value 2 is X.509 v3, which the extensions added below need.
    X509_set_version(x, 2);
    ASN1_INTEGER_set(X509_get_serialNumber(x), 1);
    // Valid from an hour ago until a day from now, so a small clock difference does not make the
    // certificate not yet valid.
    X509_gmtime_adj(X509_getm_notBefore(x), -3600);
    X509_gmtime_adj(X509_getm_notAfter(x), 24 * 3600);
    X509_set_pubkey(x, chave.get());
    X509_NAME* nome = X509_get_subject_name(x);
    X509_NAME_add_entry_by_txt(nome, "CN", MBSTRING_ASC, reinterpret_cast<const unsigned char*>("Quorvane teste"), -1,
                               -1, 0);
    // The issuer is the subject itself, and below the certificate is signed with its own key,
    // which makes it self-signed.
    X509_set_issuer_name(x, nome);
    X509V3_CTX contexto;
    X509V3_set_ctx_nodb(&contexto);
    // The same certificate is given as issuer and subject, so the extensions are built against it.
    X509V3_set_ctx(&contexto, x, x, nullptr, nullptr, 0);
    // subjectAltName carries `nomes` for the host check, and CA:TRUE lets the same file act as the
    // CA file that trusts it.
    for (const auto& [nid, valor] :
         {std::pair{NID_subject_alt_name, nomes}, {NID_basic_constraints, "critical,CA:TRUE"}}) {
        X509_EXTENSION* extensao = X509V3_EXT_conf_nid(nullptr, &contexto, nid, valor.c_str());
        X509_add_ext(x, extensao, -1);
        X509_EXTENSION_free(extensao);
    }
    X509_sign(x, chave.get(), EVP_sha256());

    CertificadoTeste arquivos{pasta + "/certificado.pem", pasta + "/chave.pem"};
    GravarPem(arquivos.certificado, [&](FILE* f) { return PEM_write_X509(f, x); });
    GravarPem(arquivos.chave,
              [&](FILE* f) { return PEM_write_PrivateKey(f, chave.get(), nullptr, nullptr, 0, nullptr, nullptr); });
    return arquivos;
}

ServidorBruto::ServidorBruto(std::uint16_t porta, const CertificadoTeste* tls) {
    // This setting holds for the whole process, because a TLS write to a peer that has closed
    // could otherwise raise SIGPIPE and end the test program.
    std::signal(SIGPIPE, SIG_IGN);
    if (tls) {
        SSL_CTX* contexto = SSL_CTX_new(TLS_server_method());
        // Both files must load. On failure the context is freed before the throw.
        if (SSL_CTX_use_certificate_file(contexto, tls->certificado.c_str(), SSL_FILETYPE_PEM) != 1 ||
            SSL_CTX_use_PrivateKey_file(contexto, tls->chave.c_str(), SSL_FILETYPE_PEM) != 1) {
            SSL_CTX_free(contexto);
            throw std::runtime_error("cannot load the test certificate");
        }
        contextoTls_ = contexto;
    }
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int sim = 1;
    ::setsockopt(escuta_, SOL_SOCKET, SO_REUSEADDR, &sim, sizeof sim);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(porta);
    socklen_t tamanho = sizeof endereco;
    // On failure the server is left with no listening socket and no accept thread, so Escutando()
    // returns false and the destructor skips the join.
    if (::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0 || ::listen(escuta_, 16) != 0 ||
        ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho) != 0) {
        ::close(escuta_);
        escuta_ = -1;
        return;
    }
    // getsockname gives the port the system picked when `porta` was 0.
    porta_ = ntohs(endereco.sin_port);
    aceitacao_ = std::thread([this] { Aceitar(); });
}

ServidorBruto::~ServidorBruto() {
    {
        // parando_ is set under the lock before the shutdowns. From then on Aceitar closes a new
        // connection instead of serving it, and shutting down each open socket makes its blocked
        // read return so that Atender ends.
        std::lock_guard trava(mutex_);
        parando_ = true;
        for (const int conexao : abertas_) ::shutdown(conexao, SHUT_RDWR);
    }
    // Wakes any pause in Enviar, which sees parando_ and gives up at once.
    mudou_.notify_all();
    // Shutting down the listening socket makes the blocked accept4 fail, so Aceitar returns and
    // the join can finish.
    if (escuta_ >= 0) {
        ::shutdown(escuta_, SHUT_RDWR);
        aceitacao_.join();
        ::close(escuta_);
    }
    // Once the accept thread has been joined, nothing adds to threads_, so it no longer changes
    // here.
    for (auto& thread : threads_) thread.join();
    if (contextoTls_) SSL_CTX_free(static_cast<SSL_CTX*>(contextoTls_));
}

std::string ServidorBruto::Base() const {
    return std::string(contextoTls_ ? "https" : "http") + "://127.0.0.1:" + std::to_string(porta_);
}

void ServidorBruto::Responder(RespostaBruta resposta) {
    std::lock_guard trava(mutex_);
    respostas_.push_back(std::move(resposta));
}

std::vector<std::string> ServidorBruto::Conexoes() const {
    std::lock_guard trava(mutex_);
    return recebido_;
}

bool ServidorBruto::AguardarRequisicoes(std::size_t n) const {
    std::unique_lock trava(mutex_);
    // requisicoes_ counts complete requests over all connections and is raised before any answer
    // is sent. The predicate is checked first, so the call returns at once when the count is
    // already reached.
    return mudou_.wait_for(trava, std::chrono::seconds(10), [&] { return requisicoes_ >= n; });
}

void ServidorBruto::Aceitar() {
    for (;;) {
        const int conexao = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        std::lock_guard trava(mutex_);
        // A failed accept4 means the listening socket was shut down. A connection accepted after
        // parando_ was set is closed without being served.
        if (conexao < 0 || parando_) {
            if (conexao >= 0) ::close(conexao);
            return;
        }
        abertas_.push_back(conexao);
        recebido_.emplace_back();
        // The index is captured by value, and it stays valid because slots in recebido_ are only
        // ever appended.
        threads_.emplace_back([this, conexao, indice = recebido_.size() - 1] { Atender(conexao, indice); });
    }
}

void ServidorBruto::Atender(int conexao, std::size_t indice) {
    SSL* tls = nullptr;
    if (contextoTls_) {
        tls = SSL_new(static_cast<SSL_CTX*>(contextoTls_));
        SSL_set_fd(tls, conexao);
    }
    // Stays true unless the answer asks for cortarTls. In that case SSL_shutdown is skipped and no
    // close_notify is sent.
    bool notificarFim = true;
    // A failed TLS handshake skips the read loop and goes straight to cleanup.
    if (!tls || SSL_accept(tls) == 1) {
        std::string pendente;
        char bloco[64 * 1024];
        bool aberta = true;
        while (aberta) {
            // Zero or a negative count ends the connection. This covers a peer that closed, an
            // error, and the destructor's shutdown.
            const auto lidos = tls ? SSL_read(tls, bloco, sizeof bloco) : ::recv(conexao, bloco, sizeof bloco, 0);
            if (lidos <= 0) break;
            // pendente keeps only the bytes not yet split into requests, while recebido_ keeps
            // every byte.
            pendente.append(bloco, static_cast<std::size_t>(lidos));
            {
                std::lock_guard trava(mutex_);
                recebido_[indice].append(bloco, static_cast<std::size_t>(lidos));
            }
            // Pipelined requests are each handled here. Two complete requests arriving in one read
            // are counted twice and take two answers from the queue.
            while (const std::size_t tamanho = TamanhoRequisicao(pendente)) {
                pendente.erase(0, tamanho);
                std::optional<RespostaBruta> resposta;
                {
                    std::lock_guard trava(mutex_);
                    ++requisicoes_;
                    // With an empty queue the request is counted but gets no answer, and the
                    // connection stays open for more bytes.
                    if (!respostas_.empty()) {
                        resposta = std::move(respostas_.front());
                        respostas_.pop_front();
                    }
                }
                mudou_.notify_all();
                // A failed send or an answer with `fechar` ends the connection. Any requests still
                // in pendente stay unanswered.
                if (resposta && (!Enviar(tls, conexao, *resposta) || resposta->fechar)) {
                    notificarFim = !resposta->cortarTls;
                    aberta = false;
                    break;
                }
            }
        }
    }
    if (tls) {
        if (notificarFim) SSL_shutdown(tls);
        SSL_free(tls);
    }
    std::lock_guard trava(mutex_);
    // The descriptor leaves abertas_ under the lock before it is closed, so the destructor never
    // shuts down a descriptor number that has been closed and reused.
    std::erase(abertas_, conexao);
    ::close(conexao);
}

bool ServidorBruto::Enviar(void* tls, int conexao, const RespostaBruta& resposta) {
    // pedaco 0 sends everything as one piece, and the max with 1 keeps the step from being zero.
    // Example: 10 bytes with pedaco 4 go out as 4, 4 and 2 bytes, each after its pause.
    const std::size_t pedaco = resposta.pedaco ? resposta.pedaco : std::max<std::size_t>(resposta.bytes.size(), 1);
    for (std::size_t inicio = 0; inicio < resposta.bytes.size(); inicio += pedaco) {
        if (resposta.pausa.count() > 0) {
            std::unique_lock trava(mutex_);
            // The wait is on mudou_, so the destructor can cut the pause short. Returning false
            // makes Atender close the connection.
            if (mudou_.wait_for(trava, resposta.pausa, [&] { return parando_; })) return false;
        }
        const std::string_view parte = std::string_view(resposta.bytes).substr(inicio, pedaco);
        // This inner loop is needed because send and SSL_write may take fewer bytes than offered.
        for (std::size_t enviados = 0; enviados < parte.size();) {
            const auto n = tls ? SSL_write(static_cast<SSL*>(tls), parte.data() + enviados,
                                           static_cast<int>(parte.size() - enviados))
                               : ::send(conexao, parte.data() + enviados, parte.size() - enviados, MSG_NOSIGNAL);
            if (n <= 0) return false;
            enviados += static_cast<std::size_t>(n);
        }
    }
    return true;
}
