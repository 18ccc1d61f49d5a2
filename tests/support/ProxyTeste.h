#pragma once
// A small HTTP proxy on 127.0.0.1 for wire tests. It records every byte each client connection sends it and
// relays the connection: "CONNECT host:port" opens a tunnel to that address (after a 200 answer); any other
// request goes, exactly as received, to the host and port of the absolute address on its request line, and so
// does the rest of that connection. A destination it cannot reach (only IPv4 loopback ones are tried) gets a 502.
// (A proxy that refuses is a ServidorBruto with the refusal queued.)
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class ProxyTeste {
public:
    ProxyTeste();
    ~ProxyTeste();
    ProxyTeste(const ProxyTeste&) = delete;
    ProxyTeste& operator=(const ProxyTeste&) = delete;

    std::uint16_t Porta() const { return porta_; }
    // "127.0.0.1:<port>".
    std::string Autoridade() const;

    // The bytes each client connection has sent so far, in the order the connections were accepted.
    std::vector<std::string> Conexoes() const;

private:
    void Aceitar();
    void Atender(int cliente, std::size_t indice);
    void Retransmitir(int cliente, int servidor, std::size_t indice);
    void Registrar(std::size_t indice, const char* dados, std::size_t tamanho);

    int escuta_ = -1;
    std::uint16_t porta_ = 0;
    mutable std::mutex mutex_;
    bool parando_ = false;
    std::vector<std::string> recebido_;
    std::vector<int> abertas_;
    std::vector<std::thread> threads_;
    std::thread aceitacao_;
};
