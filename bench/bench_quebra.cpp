// Splitter throughput and memory, side by side with GNU split on the same export file:
//   splitting into parts of 4000 data lines (header in every part, children kept with their parent) against
//   `split -l 4000`: goal >= parity; peak resident memory < 32 MiB.
// Usage: bench_quebra [MiB (default 1024)] [lines per part (default 4000)] [work folder (default: new, /tmp)]
#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>

#include "upload/uQuebraArquivo.h"
#include "util/TThread.h"

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

namespace {

constexpr int Repeticoes = 3;

// An export file of about `tamanho` bytes with CR LF lines: a header, then records of type 10 with 0 to 3
// child lines (17, 31), now and then a 16 line followed by a 17.
void GerarArquivo(const fs::path& caminho, std::uintmax_t tamanho) {
    std::ofstream saida(caminho, std::ios::binary);
    std::string bloco = "H|1|x|15-03-2016 10:20:30|9\r\n";
    std::uintmax_t escritos = 0;
    auto linha = [&](const char* tipo, long i) {
        const std::string numero = std::to_string(i);
        bloco.append(tipo).append("|").append(numero).append("|PRODUTO ").append(numero);
        bloco.append("|DESCRICAO DO PRODUTO COM ALGUM TEXTO PARA OCUPAR A LINHA|").append(std::to_string(i % 997));
        bloco.append(",00|UN|0000000000\r\n");
    };
    for (long i = 1; escritos < tamanho; ++i) {
        linha(i % 50 == 0 ? "16" : "10", i);
        if (i % 50 == 0) linha("17", i);
        for (long f = 0; f < i % 4; ++f) linha(f % 2 ? "31" : "17", i);
        if (bloco.size() >= (1 << 20) || escritos + bloco.size() >= tamanho) {
            saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
            escritos += bloco.size();
            bloco.clear();
        }
    }
    if (!saida.flush()) throw std::runtime_error("cannot write " + caminho.string());
}

double Cronometrar(const std::function<void()>& acao) {
    const auto inicio = Relogio::now();
    acao();
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

void Executar(const std::string& comando) {
    const int status = std::system(comando.c_str());
    if (status == -1 || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
        throw std::runtime_error("command failed: " + comando);
}

std::string Aspas(const fs::path& caminho) {
    std::string texto(1, '\'');
    texto.append(caminho.string()).push_back('\'');
    return texto;
}

void Recriar(const fs::path& pasta) {
    fs::remove_all(pasta);
    fs::create_directories(pasta);
}

std::uintmax_t TamanhoDaPasta(const fs::path& pasta, int& arquivos) {
    std::uintmax_t total = 0;
    arquivos = 0;
    for (const auto& entrada : fs::directory_iterator(pasta)) total += entrada.file_size(), ++arquivos;
    return total;
}

}  // namespace

int main(int argc, char** argv) {
    const std::uintmax_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const int32_t limite = argc > 2 ? std::atoi(argv[2]) : 4000;
    fs::path trabalho;
    if (argc > 3) {
        trabalho = argv[3];
        fs::create_directories(trabalho);
    } else {
        std::string modelo = (fs::temp_directory_path() / "bench-quebra-XXXXXX").string();
        if (!mkdtemp(modelo.data())) return 2;
        trabalho = modelo;
    }
    bool ok = false;
    try {
        const fs::path fonte = trabalho / "exportacao.txt";
        GerarArquivo(fonte, mib << 20);
        const std::uintmax_t tamanho = fs::file_size(fonte);
        const fs::path partes = trabalho / "temp", partesSplit = trabalho / "split";

        EstadoExecucao estado;
        int anunciadas = 0;
        double nosso = 1e9, referencia = 1e9;
        for (int i = 0; i < Repeticoes; ++i) {
            Recriar(partesSplit);
            referencia = std::min(referencia, Cronometrar([&] {
                                      Executar("split -l " + std::to_string(limite) + " " + Aspas(fonte) + " " +
                                               Aspas(partesSplit / "x"));
                                  }));
            Recriar(partes);
            anunciadas = 0;
            nosso = std::min(nosso, Cronometrar([&] {
                                 TQuebraArquivo(
                                     limite, partes.string() + "/", [&](const std::string&) { ++anunciadas; }, estado)
                                     .Quebrar(fonte.string());
                             }));
        }
        int arquivos = 0, arquivosSplit = 0;
        const std::uintmax_t escritos = TamanhoDaPasta(partes, arquivos);
        TamanhoDaPasta(partesSplit, arquivosSplit);
        rusage uso{};
        getrusage(RUSAGE_SELF, &uso);
        const double rss = static_cast<double>(uso.ru_maxrss) / 1024.0;

        const double mibs = static_cast<double>(tamanho) / (1 << 20);
        const double razao = referencia / nosso;
        std::printf("source %.0f MiB, %d lines per part: %d parts (%d announced), %.0f MiB written; split: %d files\n",
                    mibs, limite, arquivos, anunciadas, static_cast<double>(escritos) / (1 << 20), arquivosSplit);
        std::printf("splitter %7.2f s %8.1f MiB/s | split -l %7.2f s %8.1f MiB/s | ratio %.2f (goal >= 1.00) %s\n",
                    nosso, mibs / nosso, referencia, mibs / referencia, razao, razao >= 1.0 ? "ok" : "BELOW GOAL");
        std::printf("peak resident memory of the process: %.1f MiB (goal < 32) %s\n", rss,
                    rss < 32 ? "ok" : "ABOVE GOAL");
        ok = razao >= 1.0 && rss < 32;
    } catch (const std::exception& erro) {
        std::cerr << "bench_quebra: " << erro.what() << "\n";
    }
    if (argc <= 3) fs::remove_all(trabalho);
    return ok ? 0 : 1;
}
