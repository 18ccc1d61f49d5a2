// Import run throughput and memory, side by side with the usual tools on the same machine and files:
//   - a whole import run (export request, download, header, finalization) of one large file from the stand-in
//     web service on loopback, against `curl -o` of the same file: goal >= 0.9x curl, peak RSS < 64 MiB;
//   - removal of the first line of that file, against `tail -n +2`: goal >= parity.
// Usage: bench_importacao [MiB (default 1024)] [work folder (default: a new one under /tmp)]
#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <string>

#include "Bancada.h"
#include "JanelaDeMedicao.h"
#include "ServidorQuorvane.h"
#include "download/uProcessamentoArquivo.h"
#include "download/uThreadBusca.h"
#include "settings/uConfiguracoes.h"
#include "util/TThread.h"

namespace {

constexpr int Repeticoes = 3;
const std::string NomeArquivo = "importacao.txt";

// A header line, then data lines of about 100 bytes ending with `fimDeLinha`, up to `tamanho` bytes.
void GerarImportacao(const fs::path& caminho, std::uintmax_t tamanho, const std::string& fimDeLinha) {
    GerarArquivo(caminho, tamanho, fimDeLinha,
                 [&](std::string& bloco, long i) { AcrescentarLinhaDeProduto(bloco, "D", i, fimDeLinha); });
}

// Prints one comparison; a goal of 0 marks a figure shown for reference only.
bool Relatar(const std::string& medida, double nosso, double referencia, const std::string& nomeReferencia,
             std::uintmax_t bytes, double meta) {
    const double mib = static_cast<double>(bytes) / (1 << 20);
    const double razao = referencia / nosso;
    const bool atingida = razao >= meta;
    char avaliacao[64];
    if (meta > 0)
        std::snprintf(avaliacao, sizeof avaliacao, "(goal >= %.2f) %s", meta, atingida ? "ok" : "BELOW GOAL");
    else
        std::snprintf(avaliacao, sizeof avaliacao, "(reference)");
    std::printf("%-52s %6.2f s %7.1f MiB/s | %-10s %6.2f s %7.1f MiB/s | ratio %.2f %s\n", medida.c_str(), nosso,
                mib / nosso, nomeReferencia.c_str(), referencia, mib / referencia, razao, avaliacao);
    return atingida;
}

// Whole import runs against curl of the same file, best of several tries each.
bool MedirImportacao(const fs::path& trabalho, std::uintmax_t tamanho) {
    OpcoesServidor opcoes;
    opcoes.dados = trabalho / "servidor";
    ServidorQuorvane servidor(opcoes);
    servidor.Iniciar();
    const fs::path importacao = trabalho / "importacao";
    fs::create_directories(importacao);
    TConfiguracoes::DefinirArquivo((trabalho / "ConfigQuorvane.ini").string());
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "WebService", servidor.EnderecoBase());
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "PastaImportacao", importacao.string());
    TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "TipoErp", "erp");

    const fs::path naFila = servidor.PastaDados() / "fila" / NomeArquivo;
    const fs::path servido = servidor.PastaDados() / "downloads" / NomeArquivo;
    GerarImportacao(servidor.PastaDados() / "fila" / ("." + NomeArquivo), tamanho, "\r\n");
    fs::rename(servidor.PastaDados() / "fila" / ("." + NomeArquivo), naFila);
    tamanho = fs::file_size(naFila);
    const std::string endereco = servidor.EnderecoBase() + "downloads/" + NomeArquivo;

    double melhorRun = 1e9, melhorCurl = 1e9;
    JanelaDeMedicao janela;
    for (int i = 0; i < Repeticoes; ++i) {
        if (fs::exists(servido)) fs::rename(servido, naFila);
        fs::remove(importacao / NomeArquivo);
        melhorRun = std::min(melhorRun, Cronometrar([&] {
                                 auto estado = TThread::Iniciar(std::make_unique<ThreadBusca>(janela));
                                 estado->AguardarTermino(std::chrono::hours(1));
                             }));
        if (!fs::exists(importacao / NomeArquivo) || fs::file_size(importacao / NomeArquivo) != tamanho)
            throw std::runtime_error("the import run did not store the whole file (" + janela.ultimoLog + ")");

        fs::remove(trabalho / "curl.bin");
        melhorCurl = std::min(melhorCurl, Cronometrar([&] {
                                  Executar("curl -s -S -o " + Aspas(trabalho / "curl.bin") + " '" + endereco + "'");
                              }));
        if (fs::file_size(trabalho / "curl.bin") != tamanho) throw std::runtime_error("curl did not get the file");
    }
    fs::remove(trabalho / "curl.bin");
    const double rss = PicoRssMiB();
    const bool vazao = Relatar("import run (download " + std::to_string(tamanho >> 20) + " MiB)", melhorRun, melhorCurl,
                               "curl -o", tamanho, 0.9);
    std::printf("peak resident memory of the process (server included): %.1f MiB (goal < 64) %s\n", rss,
                rss < 64 ? "ok" : "ABOVE GOAL");
    servidor.Parar();
    fs::rename(importacao / NomeArquivo, trabalho / NomeArquivo);
    return vazao && rss < 64;
}

// First-line removal against tail -n +2 of the same file. The removal replaces the file in one rename, and
// ext4 starts writing a file's data out when it is renamed over another (so that a crash cannot leave it
// empty): the same job done with tail is `tail -n +2 f > t && mv t f`, which is what the goal is judged on;
// tail writing its output alone is shown beside it.
bool MedirRemocao(const fs::path& trabalho, const std::string& descricao) {
    const fs::path arquivo = trabalho / NomeArquivo;
    const fs::path saida = trabalho / "tail.txt";
    const std::uintmax_t tamanho = fs::file_size(arquivo);
    double melhorNosso = 1e9, melhorTail = 1e9, melhorTailMv = 1e9;
    for (int i = 0; i < Repeticoes; ++i) {
        // Each removal takes one more line off: the file stays practically the same size.
        melhorNosso = std::min(melhorNosso, Cronometrar([&] {
                                   RemoverPrimeiraLinhaDoArquivo(arquivo.string(), (trabalho / "temp").string());
                               }));
        melhorTail =
            std::min(melhorTail, Cronometrar([&] { Executar("tail -n +2 " + Aspas(arquivo) + " > " + Aspas(saida)); }));
        fs::remove(saida);
        melhorTailMv = std::min(melhorTailMv, Cronometrar([&] {
                                    Executar("tail -n +2 " + Aspas(arquivo) + " > " + Aspas(saida) + " && mv " +
                                             Aspas(saida) + " " + Aspas(arquivo));
                                }));
    }
    Relatar("first-line removal (" + descricao + ")", melhorNosso, melhorTail, "tail only", tamanho, 0.0);
    return Relatar("first-line removal (" + descricao + ")", melhorNosso, melhorTailMv, "tail + mv", tamanho, 1.0);
}

}  // namespace

int main(int argc, char** argv) {
    const std::uintmax_t mib = argc > 1 ? std::strtoull(argv[1], nullptr, 10) : 1024;
    const PastaDeTrabalho pasta(argc, argv, 2, "bench-importacao");
    if (pasta.Caminho().empty()) return 2;
    const fs::path& trabalho = pasta.Caminho();
    bool ok = true;
    try {
        ok = MedirImportacao(trabalho, mib << 20) && ok;
        ok = MedirRemocao(trabalho, "CR LF lines") && ok;
        GerarImportacao(trabalho / NomeArquivo, mib << 20, "\n");
        ok = MedirRemocao(trabalho, "LF lines, rewritten with CR LF") && ok;
    } catch (const std::exception& erro) {
        std::cerr << "bench_importacao: " << erro.what() << "\n";
        ok = false;
    }
    return ok ? 0 : 1;
}
