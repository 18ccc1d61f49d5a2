// Export run throughput and memory:
//   - a whole export run of N small files (upload, answer check, archive) against the stand-in web service on
//     loopback, against `for f in *.txt; do curl -F ...; done` over the same files: goal >= 5x faster per file;
//   - runs of 500 and of 20,000 files (a backlog piled up during an outage; no curl loop, it would take many
//     minutes): the cost per file at 20,000 at most 1.25x that at 500, and peak memory under 64 MiB;
//   - the pending-files count of a folder of 20,000 entries, which runs on the main thread: under 50 ms.
// Each export run is a process of its own (this program started again with --corrida <settings file>), so
// its peak memory is the run's alone; the stand-in web service stays in this process.
// Usage: bench_envio [files (default 2000)] [bytes per file (default 2048)] [work folder (default: new, /tmp)]
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <memory>
#include <string>

#include "Bancada.h"
#include "JanelaDeMedicao.h"
#include "ServidorQuorvane.h"
#include "settings/uConfiguracoes.h"
#include "upload/uThreadEnvio.h"
#include "util/TThread.h"
#include "util/uFuncoesUtils.h"

namespace {

constexpr int Backlog = 20000, Pequeno = 500;

void GerarArquivos(const fs::path& pasta, int quantidade, std::size_t tamanho) {
    fs::create_directories(pasta);
    for (int i = 0; i < quantidade; ++i) {
        std::string conteudo = "H|" + std::to_string(i) + "|15-03-2016 10:20:30\r\n";
        while (conteudo.size() < tamanho) conteudo += "10|" + std::to_string(i) + "|PRODUTO|1,00|UN\r\n";
        char nome[32];
        std::snprintf(nome, sizeof nome, "exp%05d.txt", i);
        std::ofstream(pasta / nome, std::ios::binary) << conteudo;
    }
}

int Contar(const fs::path& pasta) {
    int n = 0;
    for (const auto& entrada : fs::directory_iterator(pasta)) n += entrada.is_regular_file();
    return n;
}

// The child's side: one export run with the given settings file; prints its seconds and peak memory.
int CorrerExportacao(const std::string& configuracao) {
    TConfiguracoes::DefinirArquivo(configuracao);
    JanelaDeMedicao janela;
    const double segundos = Cronometrar(
        [&] { TThread::Iniciar(std::make_unique<ThreadEnvio>(janela))->AguardarTermino(std::chrono::hours(1)); });
    std::printf("%f %ld\n", segundos, PicoRssKiB());
    return 0;
}

struct Medida {
    double segundos;
    double picoMiB;
};

class Bancada {
public:
    Bancada(const fs::path& trabalho, std::size_t tamanho) : trabalho_(trabalho), tamanho_(tamanho) {
        OpcoesServidor opcoes;
        opcoes.dados = trabalho / "servidor";
        servidor_ = std::make_unique<ServidorQuorvane>(opcoes);
        servidor_->Iniciar();
    }
    ~Bancada() { servidor_->Parar(); }

    std::string EnderecoUpload() const { return servidor_->EnderecoBase() + "zanth/importador/importador.php"; }
    std::size_t Uploads() const { return servidor_->Uploads().size(); }

    // `quantidade` new files in an export folder of their own, with a settings file that names it.
    struct Corrida {
        int quantidade;
        fs::path exportacao, enviados, configuracao;
    };
    Corrida Preparar(int quantidade) {
        const fs::path base = trabalho_ / ("run-" + std::to_string(++corridas_));
        const Corrida corrida{quantidade, base / "exportar", base / "enviados", base / "ConfigQuorvane.ini"};
        fs::create_directories(corrida.enviados);
        TConfiguracoes::DefinirArquivo(corrida.configuracao.string());
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "token", "TOKEN");
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "WebService", servidor_->EnderecoBase());
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "PastaExportacao", corrida.exportacao.string());
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "PastaExportados", corrida.enviados.string());
        GerarArquivos(corrida.exportacao, quantidade, tamanho_);
        return corrida;
    }

    // The export run in a child process.
    Medida Correr(const Corrida& corrida, const std::string& executavel) const {
        const std::size_t antes = Uploads();
        Medida medida{};
        long picoKiB = 0;
        const std::string comando = Aspas(executavel) + " --corrida " + Aspas(corrida.configuracao);
        {
            std::unique_ptr<FILE, int (*)(FILE*)> saida(popen(comando.c_str(), "r"), pclose);
            if (!saida || std::fscanf(saida.get(), "%lf %ld", &medida.segundos, &picoKiB) != 2)
                throw std::runtime_error("the export run gave no figures");
        }
        medida.picoMiB = static_cast<double>(picoKiB) / 1024.0;
        if (Contar(corrida.enviados) != corrida.quantidade ||
            Uploads() - antes != static_cast<std::size_t>(corrida.quantidade))
            throw std::runtime_error("the export run did not send and archive every file");
        return medida;
    }

    Medida Exportar(int quantidade, const std::string& executavel) { return Correr(Preparar(quantidade), executavel); }

private:
    fs::path trabalho_;
    std::size_t tamanho_;
    int corridas_ = 0;
    std::unique_ptr<ServidorQuorvane> servidor_;
};

// The slowest of a few pending-files counts of `pasta`, in ms.
double MedirContagem(const fs::path& pasta, int esperado) {
    double maisLenta = 0;
    for (int i = 0; i < 3; ++i) {
        int32_t n = 0;
        maisLenta = std::max(maisLenta, 1000 * Cronometrar([&] { n = ContarArquivos(pasta.string(), "*.txt"); }));
        if (n != esperado) throw std::runtime_error("the pending-files count is wrong");
    }
    return maisLenta;
}

double MsPorArquivo(const Medida& medida, int quantidade) {
    return 1000 * medida.segundos / quantidade;
}

const char* Avaliacao(bool atingida) {
    return atingida ? "ok" : "BELOW GOAL";
}

}  // namespace

int main(int argc, char** argv) {
    if (argc == 3 && std::string(argv[1]) == "--corrida") return CorrerExportacao(argv[2]);
    const int quantidade = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::size_t tamanho = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
    const PastaDeTrabalho pasta(argc, argv, 3, "bench-envio");
    if (pasta.Caminho().empty()) return 2;
    const fs::path& trabalho = pasta.Caminho();
    const std::string executavel = fs::read_symlink("/proc/self/exe").string();
    bool ok = false;
    try {
        Bancada bancada(trabalho, tamanho);
        const Medida nossa = bancada.Exportar(quantidade, executavel);

        const fs::path paraCurl = trabalho / "curl";
        GerarArquivos(paraCurl, quantidade, tamanho);
        const std::string laco =
            "sh -c 'for f in \"$1\"/*.txt; do curl -s -S -o /dev/null -F token=TOKEN -F "
            "versao=3.6 -F mac= -F \"arquivo=@$f;type=text/txt\" \"$2\" || exit 1; done' sh " +
            Aspas(paraCurl) + " '" + bancada.EnderecoUpload() + "'";
        const std::size_t antes = bancada.Uploads();
        const double referencia = Cronometrar([&] {
            if (!TerminouBem(laco)) throw std::runtime_error("the curl loop failed");
        });
        if (bancada.Uploads() - antes != static_cast<std::size_t>(quantidade))
            throw std::runtime_error("the curl loop did not send every file");
        const double razao = referencia / nossa.segundos;
        std::printf("%d files of %zu bytes\n", quantidade, tamanho);
        std::printf(
            "export run %7.2f s %7.2f ms/file, peak %.1f MiB | curl loop %7.2f s %7.2f ms/file | "
            "%.1fx faster (goal >= 5) %s\n",
            nossa.segundos, MsPorArquivo(nossa, quantidade), nossa.picoMiB, referencia, 1000 * referencia / quantidade,
            razao, Avaliacao(razao >= 5));

        const Medida pequena = bancada.Exportar(Pequeno, executavel);
        const auto backlog = bancada.Preparar(Backlog);
        const double contagemMs = MedirContagem(backlog.exportacao, Backlog);
        const Medida grande = bancada.Correr(backlog, executavel);
        const double escala = MsPorArquivo(grande, Backlog) / MsPorArquivo(pequena, Pequeno);
        std::printf("backlog: %d files %7.2f ms/file | %d files %7.2f ms/file | %.2fx (goal <= 1.25) %s\n", Pequeno,
                    MsPorArquivo(pequena, Pequeno), Backlog, MsPorArquivo(grande, Backlog), escala,
                    Avaliacao(escala <= 1.25));
        std::printf("backlog: peak memory of the run of %d files %.1f MiB (goal < 64) %s\n", Backlog, grande.picoMiB,
                    Avaliacao(grande.picoMiB < 64));
        std::printf("pending-files count of %d entries: %.2f ms, slowest of 3 (goal < 50) %s\n", Backlog, contagemMs,
                    Avaliacao(contagemMs < 50));
        ok = razao >= 5 && escala <= 1.25 && grande.picoMiB < 64 && contagemMs < 50;
    } catch (const std::exception& erro) {
        std::cerr << "bench_envio: " << erro.what() << "\n";
    }
    return ok ? 0 : 1;
}
