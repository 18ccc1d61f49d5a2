/*
 * Implements a loopback HTTP proxy on a port chosen by the system, with one thread per client.
 * Each thread reads the request head, recording every byte the client sends, and connects to the
 * loopback port named in the request target. A CONNECT is answered with 200 and tunnelled. Any
 * other method has its head forwarded and the rest relayed both ways. A target that is not a
 * loopback port gets a 502. `abertas_` lists the open sockets, so the destructor can shut them
 * down and wake every blocked thread before joining.
 */
#include "support/ProxyTeste.h"

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <string_view>

namespace {

bool EnviarTudo(int conexao, std::string_view dados) {
    while (!dados.empty()) {
        // MSG_NOSIGNAL keeps a closed peer from raising SIGPIPE. A partial send loops on the
        // remainder, and an error or zero fails.
        const auto n = ::send(conexao, dados.data(), dados.size(), MSG_NOSIGNAL);
        if (n <= 0) return false;
        dados.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

// The port of "127.0.0.1:<port>" or "http://127.0.0.1:<port>/..." ("localhost" too), 0 for any other destination.
std::uint16_t PortaDeLoopback(std::string_view alvo) {
    if (alvo.starts_with("http://")) alvo.remove_prefix(7);
    for (const std::string_view loopback : {"127.0.0.1:", "localhost:"})
        if (alvo.starts_with(loopback)) alvo.remove_prefix(loopback.size());
    if (alvo.empty() || alvo.front() < '0' || alvo.front() > '9') return 0;
    unsigned porta = 0;
    for (const char c : alvo.substr(0, alvo.find('/'))) porta = c >= '0' && c <= '9' ? porta * 10 + (c - '0') : 70000;
    return porta < 65536 ? static_cast<std::uint16_t>(porta) : 0;
}

int ConectarLoopback(std::uint16_t porta) {
    const int conexao = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    endereco.sin_port = htons(porta);
    // Port 0 is refused without connecting. The socket is closed on any failure and -1 is
    // returned.
    if (porta == 0 || ::connect(conexao, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco) != 0) {
        ::close(conexao);
        return -1;
    }
    return conexao;
}

}  // namespace

ProxyTeste::ProxyTeste() {
    // Ignored process-wide so writes to a closed socket return errors instead of killing the test.
    std::signal(SIGPIPE, SIG_IGN);
    escuta_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in endereco{};
    endereco.sin_family = AF_INET;
    endereco.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // The zeroed port makes `bind` take a free one, which `getsockname` then reads back.
    socklen_t tamanho = sizeof endereco;
    ::bind(escuta_, reinterpret_cast<sockaddr*>(&endereco), sizeof endereco);
    ::listen(escuta_, 16);
    ::getsockname(escuta_, reinterpret_cast<sockaddr*>(&endereco), &tamanho);
    porta_ = ntohs(endereco.sin_port);
    aceitacao_ = std::thread([this] { Aceitar(); });
}

ProxyTeste::~ProxyTeste() {
    {
        // Under the lock, `parando_` stops new relays. Shutting down the open sockets makes
        // blocked `recv` and `poll` calls return.
        std::lock_guard trava(mutex_);
        parando_ = true;
        for (const int conexao : abertas_) ::shutdown(conexao, SHUT_RDWR);
    }
    ::shutdown(escuta_, SHUT_RDWR);
    // The acceptor is joined before the listening socket is closed and before `threads_` is
    // walked. Only the acceptor adds to `threads_`.
    aceitacao_.join();
    ::close(escuta_);
    for (auto& thread : threads_) thread.join();
}

std::string ProxyTeste::Autoridade() const {
    return "127.0.0.1:" + std::to_string(porta_);
}

std::vector<std::string> ProxyTeste::Conexoes() const {
    std::lock_guard trava(mutex_);
    return recebido_;
}

void ProxyTeste::Aceitar() {
    for (;;) {
        const int cliente = ::accept4(escuta_, nullptr, nullptr, SOCK_CLOEXEC);
        // Locked after `accept`, so the stop check and the registration are atomic with the
        // destructor. A connection accepted after the stop is closed.
        std::lock_guard trava(mutex_);
        if (cliente < 0 || parando_) {
            if (cliente >= 0) ::close(cliente);
            return;
        }
        abertas_.push_back(cliente);
        recebido_.emplace_back();
        // The index is the position of this connection's record. `recebido_` only grows, so the
        // index stays valid.
        threads_.emplace_back([this, cliente, indice = recebido_.size() - 1] { Atender(cliente, indice); });
    }
}

void ProxyTeste::Registrar(std::size_t indice, const char* dados, std::size_t tamanho) {
    std::lock_guard trava(mutex_);
    recebido_[indice].append(dados, tamanho);
}

void ProxyTeste::Atender(int cliente, std::size_t indice) {
    std::string pedido;
    char bloco[16 * 1024];
    // Bytes past the blank line that arrive in the same read stay in `pedido` and are forwarded
    // with it.
    while (pedido.find("\r\n\r\n") == std::string::npos) {
        const auto lidos = ::recv(cliente, bloco, sizeof bloco, 0);
        if (lidos <= 0) break;
        pedido.append(bloco, static_cast<std::size_t>(lidos));
        Registrar(indice, bloco, static_cast<std::size_t>(lidos));
    }
    // The target is the request line's second word. Without one it is empty, which gives port 0
    // and a 502.
    const auto espaco = pedido.find(' ');
    const std::string_view metodo = std::string_view(pedido).substr(0, espaco);
    const std::string_view alvo =
        espaco == std::string::npos
            ? ""
            : std::string_view(pedido).substr(espaco + 1, pedido.find(' ', espaco + 1) - espaco - 1);
    const int servidor = ConectarLoopback(PortaDeLoopback(alvo));
    if (servidor < 0) {
        EnviarTudo(cliente, "HTTP/1.1 502 Bad Gateway\r\nContent-Length: 0\r\n\r\n");
    } else if (metodo == "CONNECT") {
        if (EnviarTudo(cliente, "HTTP/1.1 200 Connection established\r\n\r\n")) Retransmitir(cliente, servidor, indice);
    } else if (EnviarTudo(servidor, pedido)) {
        Retransmitir(cliente, servidor, indice);
    }
    // Both sockets leave `abertas_` before being closed, so the destructor never shuts down a
    // closed or reused descriptor.
    std::lock_guard trava(mutex_);
    if (servidor >= 0) {
        std::erase(abertas_, servidor);
        ::close(servidor);
    }
    std::erase(abertas_, cliente);
    ::close(cliente);
}

// Copies bytes both ways until either side closes.
void ProxyTeste::Retransmitir(int cliente, int servidor, std::size_t indice) {
    {
        std::lock_guard trava(mutex_);
        // When stopping, the caller closes the server socket. Otherwise it is registered so the
        // destructor can wake this relay.
        if (parando_) return;
        abertas_.push_back(servidor);
    }
    pollfd lados[2] = {{cliente, POLLIN, 0}, {servidor, POLLIN, 0}};
    char bloco[64 * 1024];
    for (;;) {
        if (::poll(lados, 2, -1) < 0) return;
        for (int i = 0; i < 2; ++i) {
            if (!lados[i].revents) continue;
            const auto lidos = ::recv(lados[i].fd, bloco, sizeof bloco, 0);
            if (lidos <= 0) return;
            // Only client-to-server bytes are recorded, matching what the head loop records.
            if (i == 0) Registrar(indice, bloco, static_cast<std::size_t>(lidos));
            if (!EnviarTudo(lados[1 - i].fd, std::string_view(bloco, static_cast<std::size_t>(lidos)))) return;
        }
    }
}
