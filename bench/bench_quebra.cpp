// Splitter throughput and memory, side by side with GNU split on the same export file:
//   splitting into parts of 4000 data lines (header in every part, children kept with their parent) against
//   `split -l 4000`: goal >= parity; peak resident memory < 32 MiB.
// Usage: bench_quebra [MiB (default 1024)] [lines per part (default 4000)] [work folder (default: new, /tmp)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "Bancada.h"
#include "upload/uQuebraArquivo.h"
#include "util/TThread.h"

namespace {

constexpr int Repeticoes = 3;

// An export file of about `tamanho` bytes with CR LF lines: a header, then records of type 10 with 0 to 3
// child lines (17, 31), now and then a 16 line followed by a 17.
void GerarExportacao(const fs::path& caminho, std::uintmax_t tamanho) {
    GerarArquivo(caminho, tamanho, "\r\n", [](std::string& bloco, long i) {
        const auto linha = [&](const char* tipo) { AcrescentarLinhaDeProduto(bloco, tipo, i, "\r\n"); };
        linha(i % 50 == 0 ? "16" : "10");
        if (i % 50 == 0) linha("17");
        for (long f = 0; f < i % 4; ++f) linha(f % 2 ? "31" : "17");
    });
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
    const PastaDeTrabalho pasta(argc, argv, 3, "bench-quebra");
    if (pasta.Caminho().empty()) return 2;
    const fs::path& trabalho = pasta.Caminho();
    bool ok = false;
    try {
        const fs::path fonte = trabalho / "exportacao.txt";
        GerarExportacao(fonte, mib << 20);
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
        const double rss = PicoRssMiB();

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
    return ok ? 0 : 1;
}
