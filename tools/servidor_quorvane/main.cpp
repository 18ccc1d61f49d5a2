// servidor_quorvane: the stand-in web service as a program, for the demo and for tests of the real binary.
//   servidor_quorvane [--porta N] [--base /ws/] [--dados PASTA] [--registros N]
// Prints "PORTA <n>" once it accepts connections; stops on SIGTERM or SIGINT.
#include <csignal>
#include <cstdlib>
#include <iostream>
#include <string>
#include <string_view>

#include "ServidorQuorvane.h"

namespace {

[[noreturn]] void Uso(std::string_view erro) {
    std::cerr << "servidor_quorvane: " << erro << "\n"
              << "uso: servidor_quorvane [--porta N] [--base /ws/] [--dados PASTA] [--registros N]\n";
    std::exit(2);
}

int Numero(std::string_view opcao, const char* texto, int maximo) {
    char* fim = nullptr;
    const long valor = std::strtol(texto, &fim, 10);
    if (*texto == '\0' || *fim != '\0' || valor < 0 || valor > maximo) Uso("valor inválido para " + std::string(opcao));
    return static_cast<int>(valor);
}

OpcoesServidor LerOpcoes(int argc, char** argv) {
    OpcoesServidor opcoes;
    opcoes.dados = "dados_servidor";
    for (int i = 1; i < argc; ++i) {
        const std::string_view opcao = argv[i];
        if (i + 1 >= argc) Uso("falta o valor de " + std::string(opcao));
        const char* valor = argv[++i];
        if (opcao == "--porta") {
            opcoes.porta = static_cast<std::uint16_t>(Numero(opcao, valor, 65535));
        } else if (opcao == "--base") {
            opcoes.base = valor;
            if (opcoes.base.empty() || opcoes.base.front() != '/' || opcoes.base.back() != '/')
                Uso("--base deve começar e terminar com /");
        } else if (opcao == "--dados") {
            opcoes.dados = valor;
        } else if (opcao == "--registros") {
            opcoes.registrosGerados = Numero(opcao, valor, 10'000'000);
        } else {
            Uso("opção desconhecida " + std::string(opcao));
        }
    }
    return opcoes;
}

}  // namespace

int main(int argc, char** argv) {
    const OpcoesServidor opcoes = LerOpcoes(argc, argv);
    // Blocked before any thread starts, so that only sigwait below receives them.
    sigset_t sinais;
    sigemptyset(&sinais);
    sigaddset(&sinais, SIGTERM);
    sigaddset(&sinais, SIGINT);
    pthread_sigmask(SIG_BLOCK, &sinais, nullptr);
    try {
        ServidorQuorvane servidor(opcoes);
        std::cout << "PORTA " << servidor.Iniciar() << std::endl;
        std::cerr << "servidor_quorvane: " << servidor.EnderecoBase() << " (dados em " << servidor.PastaDados().string()
                  << ")" << std::endl;
        int sinal = 0;
        sigwait(&sinais, &sinal);
        servidor.Parar();
    } catch (const std::exception& erro) {
        std::cerr << "servidor_quorvane: " << erro.what() << std::endl;
        return 1;
    }
    return 0;
}
