// Download and upload of one large file through ClienteWeb and through the curl program, against the same
// stand-in web service on loopback, in one run. Prints each side's throughput, the ratio and the peak
// resident memory. Goal: at least 0.9x curl's throughput each way, peak memory under 64 MiB.
//
//   bench_http [MiB (default 1024)] [folder for the files (default: a new temporary folder)]
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <stdexcept>
#include <string>
#include <vector>

#include "Bancada.h"
#include "webservice/ClienteWeb.h"

// Passed to posix_spawn and posix_spawnp so that curl and the server inherit this process's
// environment.
extern char** environ;

namespace {

constexpr int kRodadas = 3;  // each side's best of three

// Wall seconds, and peak resident memory in KiB, the unit Linux uses for ru_maxrss.
struct Medida {
    double segundos = 0;
    long picoKiB = 0;
};

// Runs a program to its end; its wall time and its peak resident memory.
Medida ExecutarPrograma(const std::vector<std::string>& argumentos, bool silencioso = true) {
    // These pointers point into the strings of argumentos, which outlive the spawn; the list is
    // null-terminated as the exec family requires.
    std::vector<char*> argv;
    for (const std::string& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawn_file_actions_t acoes;
    posix_spawn_file_actions_init(&acoes);
    // Only the child's stdout goes to /dev/null, so the errors that curl -sS prints on stderr
    // still show.
    if (silencioso) posix_spawn_file_actions_addopen(&acoes, 1, "/dev/null", O_WRONLY, 0);
    const auto inicio = Relogio::now();
    pid_t pid = 0;
    // posix_spawnp searches PATH, so a bare "curl" resolves the way a shell would resolve it.
    if (posix_spawnp(&pid, argv[0], &acoes, nullptr, argv.data(), environ) != 0)
        throw std::runtime_error("cannot start " + argumentos[0]);
    posix_spawn_file_actions_destroy(&acoes);
    int estado = 0;
    rusage uso{};
    // wait4 fills `uso` with the child's own usage, so ru_maxrss is the child's peak alone, not
    // this process's; the time includes the spawn and the wait.
    wait4(pid, &estado, 0, &uso);
    const std::chrono::duration<double> duracao = Relogio::now() - inicio;
    // A signal or a nonzero exit makes the figure worthless; the exception reaches main, which
    // returns 2.
    if (!WIFEXITED(estado) || WEXITSTATUS(estado) != 0) throw std::runtime_error(argumentos[0] + " failed");
    return {duracao.count(), uso.ru_maxrss};
}

// The stand-in web service as a child process on a free port of 127.0.0.1.
class Servidor {
public:
    explicit Servidor(const fs::path& dados) {
        int saida[2];
        if (pipe(saida) != 0) throw std::runtime_error("pipe");
        posix_spawn_file_actions_t acoes;
        posix_spawn_file_actions_init(&acoes);
        // The server's stdout becomes the pipe's write end, so the first line it prints can be
        // read here.
        posix_spawn_file_actions_adddup2(&acoes, saida[1], 1);
        posix_spawn_file_actions_addclose(&acoes, saida[0]);
        const std::string programa = SERVIDOR_QUORVANE, pasta = dados.string();
        const char* argv[] = {programa.c_str(), "--porta", "0", "--dados", pasta.c_str(), nullptr};
        if (posix_spawn(&pid_, argv[0], &acoes, nullptr, const_cast<char**>(argv), environ) != 0)
            throw std::runtime_error("cannot start " + programa);
        posix_spawn_file_actions_destroy(&acoes);
        // The parent closes its copy of the write end; otherwise read below would never see
        // end-of-file if the server died without printing a line.
        close(saida[1]);
        std::string linha;
        char c;
        while (read(saida[0], &c, 1) == 1 && c != '\n') linha += c;
        close(saida[0]);
        // rfind with position 0 is a prefix test: the line must begin with "PORTA ".
        if (linha.rfind("PORTA ", 0) != 0) throw std::runtime_error("the stand-in web service did not start");
        base_ = "http://127.0.0.1:" + linha.substr(6) + "/ws/";
    }
    ~Servidor() {
        // waitpid reaps the server after SIGTERM so that no zombie is left behind.
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    const std::string& Base() const { return base_; }

private:
    pid_t pid_ = 0;
    std::string base_;
};

void CriarArquivo(const fs::path& caminho, std::uint64_t bytes) {
    std::string bloco;
    // Data lines are appended past 1 MiB and then cut back to exactly 1 MiB, so the last line in
    // the block may be cut short.
    for (int i = 0; bloco.size() < 1024 * 1024; ++i) bloco += "D|" + std::to_string(i) + "|produto|12,50|UN\r\n";
    bloco.resize(1024 * 1024);
    std::ofstream arquivo(caminho, std::ios::binary);
    // The last write is trimmed to what remains, so the file is exactly `bytes` long: 2.5 MiB is
    // written as 1, 1 and 0.5 MiB.
    for (std::uint64_t escritos = 0; escritos < bytes; escritos += bloco.size())
        arquivo.write(bloco.data(),
                      static_cast<std::streamsize>(std::min<std::uint64_t>(bloco.size(), bytes - escritos)));
    if (!arquivo) throw std::runtime_error("cannot write " + caminho.string());
}

// Runs `acao` in this process; its wall time and the process's peak resident memory so far.
Medida Medir(const std::function<void()>& acao) {
    // The peak is the process's high-water mark since it started, so it also covers earlier rounds
    // and never goes down.
    return {Cronometrar(acao), PicoRssKiB()};
}

// Each side's best time of kRodadas and its highest peak; `depois` runs after each round, untimed.
Medida Melhor(
    const std::function<Medida()>& rodada, const std::function<void()>& depois = [] {}) {
    // Any first round's time beats 1e300.
    Medida melhor{1e300, 0};
    for (int i = 0; i < kRodadas; ++i) {
        const Medida m = rodada();
        // `depois` runs after the round has returned, so its cost is not in m.
        depois();
        melhor.segundos = std::min(melhor.segundos, m.segundos);
        melhor.picoKiB = std::max(melhor.picoKiB, m.picoKiB);
    }
    return melhor;
}

bool Relatar(const std::string& sentido, std::uint64_t bytes, const Medida& cliente, const Medida& curl) {
    const double mib = static_cast<double>(bytes) / (1024.0 * 1024.0);
    // The ratio is greater than 1 when ClienteWeb is faster: curl at 2.0 s against 2.2 s gives
    // 0.91, which meets the goal.
    const double razao = curl.segundos / cliente.segundos;
    const bool ok = razao >= 0.9 && cliente.picoKiB < 64 * 1024;
    std::printf(
        "%-8s %8.0f MiB  ClienteWeb %8.1f MiB/s  curl %8.1f MiB/s  ratio %.2f  peak RSS ClienteWeb %.1f MiB, "
        "curl %.1f MiB  %s\n",
        sentido.c_str(), mib, mib / cliente.segundos, mib / curl.segundos, razao, cliente.picoKiB / 1024.0,
        curl.picoKiB / 1024.0, ok ? "ok" : "BELOW GOAL");
    return ok;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        // The default of 1024 MiB is 1 GiB; stoull throws on a value that is not a number, and the
        // catch below then returns 2.
        const std::uint64_t bytes = (argc > 1 ? std::stoull(argv[1]) : 1024) * 1024 * 1024;
        const PastaDeTrabalho trabalho(argc, argv, 2, "bench-http");
        if (trabalho.Caminho().empty()) return 2;
        const fs::path& pasta = trabalho.Caminho();
        const fs::path dados = pasta / "dados", origem = pasta / "origem.txt", destino = pasta / "baixado.txt";
        fs::create_directories(dados / "downloads");
        CriarArquivo(origem, bytes);
        // The hard link lets the server hand out origem's bytes without a copy; it works because
        // both paths are inside `pasta`.
        fs::create_hard_link(origem, dados / "downloads" / "grande.txt");
        // It is declared after `trabalho`, so the server is stopped before the temporary folder is
        // removed.
        Servidor servidor(dados);

        LimitesHttp limites = LimitesHttp::Padrao();
        const std::string download = servidor.Base() + "downloads/grande.txt";
        const Medida baixarCliente = Melhor([&] {
            return Medir([&] {
                // A new client in each round puts connection setup in every timing, as each new
                // curl process does.
                ClienteWeb cliente(limites);
                std::FILE* arquivo = std::fopen(destino.c_str(), "wb");
                cliente.Get(download, [&](std::string_view bloco) {
                    if (std::fwrite(bloco.data(), 1, bloco.size(), arquivo) != bloco.size())
                        throw std::runtime_error("write failed");
                });
                std::fclose(arquivo);
                if (fs::file_size(destino) != bytes) throw std::runtime_error("incomplete download");
            });
        });
        const Medida baixarCurl = Melhor([&] {
            return ExecutarPrograma({"curl", "-sS", "--fail", "-o", destino.string(), download});
        });

        // Every upload is stored by the server: keep one at a time on disk.
        const auto limparRecebidos = [&] {
            // The comma operator empties the folder by removing it and then recreating it.
            fs::remove_all(dados / "recebidos"), fs::create_directories(dados / "recebidos");
        };
        const std::string upload = servidor.Base() + "zanth/importador/importador.php";
        const Medida enviarCliente = Melhor(
            [&] {
                return Medir([&] {
                    ClienteWeb cliente(limites);
                    // These are the same fields and content type that curl sends with -F below, so
                    // both sides upload the same form.
                    const FormularioMultipart formulario{
                        {{"token", "dG9rZW4="}, {"versao", "3.6"}, {"mac", "00-00-00-00-00-00"}},
                        "arquivo",
                        origem.string(),
                        origem.string(),
                        "text/txt"};
                    if (cliente.PostMultipart(upload, formulario).find("Arquivo processado.") == std::string::npos)
                        throw std::runtime_error("upload not confirmed");
                });
            },
            limparRecebidos);
        const Medida enviarCurl = Melhor(
            [&] {
                // An empty "Expect:" header stops curl from sending Expect: 100-continue and
                // waiting for the server's interim reply.
                return ExecutarPrograma({"curl", "-sS", "--fail", "-H", "Expect:", "-F", "token=dG9rZW4=", "-F",
                                         "versao=3.6", "-F", "mac=00-00-00-00-00-00", "-F",
                                         "arquivo=@" + origem.string() + ";type=text/txt", upload});
            },
            limparRecebidos);

        const bool ok =
            Relatar("download", bytes, baixarCliente, baixarCurl) & Relatar("upload", bytes, enviarCliente, enviarCurl);
        return ok ? 0 : 1;
    } catch (const std::exception& erro) {
        std::cerr << "bench_http: " << erro.what() << "\n";
        return 2;
    }
}
