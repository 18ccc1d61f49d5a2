#pragma once
// A raw HTTP server on 127.0.0.1 for wire tests: it records every byte each connection receives and answers
// each request (its header block and its Content-Length body) with the next canned answer, in order of
// arrival. A request that finds no answer queued is never answered (the connection stays open). With a
// certificate it speaks TLS.
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct RespostaBruta {
    std::string bytes;    // sent as they are
    bool fechar = false;  // close the connection once they are sent
    // Sent in pieces of `pedaco` bytes with `pausa` before each; 0: all in one send.
    std::size_t pedaco = 0;
    std::chrono::milliseconds pausa{0};
    bool cortarTls = false;  // with TLS, close without the close_notify alert (a connection cut short)
};

// A self-signed certificate (PEM files) whose subjectAltName is `nomes` ("IP:127.0.0.1"), written into
// `pasta`; the certificate file is also the CA file that trusts it.
struct CertificadoTeste {
    std::string certificado;
    std::string chave;
};
CertificadoTeste GerarCertificadoAutoassinado(const std::string& pasta, const std::string& nomes);

class ServidorBruto {
public:
    // Port 0 takes any free port; a fixed one may be taken or need privileges: see Escutando().
    explicit ServidorBruto(std::uint16_t porta = 0, const CertificadoTeste* tls = nullptr);
    ~ServidorBruto();
    ServidorBruto(const ServidorBruto&) = delete;
    ServidorBruto& operator=(const ServidorBruto&) = delete;

    bool Escutando() const { return escuta_ >= 0; }
    std::uint16_t Porta() const { return porta_; }
    // "http://127.0.0.1:<port>" ("https://" with TLS).
    std::string Base() const;

    void Responder(RespostaBruta resposta);
    void Responder(std::string bytes) { Responder(RespostaBruta{std::move(bytes)}); }

    // The bytes each accepted connection has received so far, in the order the connections were accepted.
    std::vector<std::string> Conexoes() const;
    // Waits (up to 10 s) until `n` requests have arrived; false when they have not.
    bool AguardarRequisicoes(std::size_t n) const;

private:
    void Aceitar();
    void Atender(int conexao, std::size_t indice);
    bool Enviar(void* tls, int conexao, const RespostaBruta& resposta);

    int escuta_ = -1;
    std::uint16_t porta_ = 0;
    void* contextoTls_ = nullptr;  // SSL_CTX*
    mutable std::mutex mutex_;
    mutable std::condition_variable mudou_;
    bool parando_ = false;
    std::deque<RespostaBruta> respostas_;
    std::vector<std::string> recebido_;
    std::vector<int> abertas_;
    std::size_t requisicoes_ = 0;
    std::vector<std::thread> threads_;
    std::thread aceitacao_;
};
