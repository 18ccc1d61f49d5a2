#pragma once
// What the benchmarks share: their work folder, timing, running the reference tools, peak memory and the
// generated export-like files.
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <system_error>

namespace fs = std::filesystem;
using Relogio = std::chrono::steady_clock;

// The folder given as argument `indice`, kept afterwards; without that argument, a new folder `prefixo-XXXXXX`
// under the temporary folder, removed at the end. Caminho() is empty when that folder could not be made.
class PastaDeTrabalho {
public:
    PastaDeTrabalho(int argc, char** argv, int indice, const std::string& prefixo) : temporaria_(argc <= indice) {
        if (!temporaria_) {
            caminho_ = argv[indice];
            fs::create_directories(caminho_);
            return;
        }
        std::string modelo = (fs::temp_directory_path() / (prefixo + "-XXXXXX")).string();
        if (mkdtemp(modelo.data())) caminho_ = modelo;
    }
    ~PastaDeTrabalho() {
        std::error_code ignorado;
        if (temporaria_ && !caminho_.empty()) fs::remove_all(caminho_, ignorado);
    }
    PastaDeTrabalho(const PastaDeTrabalho&) = delete;
    PastaDeTrabalho& operator=(const PastaDeTrabalho&) = delete;

    const fs::path& Caminho() const { return caminho_; }

private:
    bool temporaria_;
    fs::path caminho_;
};

// Wall time of `acao`, in seconds.
inline double Cronometrar(const std::function<void()>& acao) {
    const auto inicio = Relogio::now();
    acao();
    return std::chrono::duration<double>(Relogio::now() - inicio).count();
}

// Runs a shell command; whether it ended normally with status 0.
inline bool TerminouBem(const std::string& comando) {
    const int status = std::system(comando.c_str());
    return status != -1 && WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

inline void Executar(const std::string& comando) {
    if (!TerminouBem(comando)) throw std::runtime_error("command failed: " + comando);
}

// A path quoted for the shell; the benchmarks' paths hold no single quote. Built by appending: GCC 12 gives a
// false -Wrestrict on "'" + string.
inline std::string Aspas(const fs::path& caminho) {
    std::string texto(1, '\'');
    texto.append(caminho.string()).push_back('\'');
    return texto;
}

// Peak resident memory of this process so far (children not included).
inline long PicoRssKiB() {
    rusage uso{};
    getrusage(RUSAGE_SELF, &uso);
    return uso.ru_maxrss;
}

inline double PicoRssMiB() {
    return static_cast<double>(PicoRssKiB()) / 1024.0;
}

// A product line of about 100 bytes, of type `tipo`, for record `i`.
inline void AcrescentarLinhaDeProduto(std::string& bloco, std::string_view tipo, long i, std::string_view fimDeLinha) {
    const std::string numero = std::to_string(i);
    bloco.append(tipo).append("|").append(numero).append("|PRODUTO ").append(numero);
    bloco.append("|DESCRICAO DO PRODUTO COM ALGUM TEXTO PARA OCUPAR A LINHA|").append(std::to_string(i % 997));
    bloco.append(",00|UN|0000000000").append(fimDeLinha);
}

// A file of about `tamanho` bytes: a header line, then the lines `registro` appends for records 1, 2, ... until
// the size is reached, written a MiB at a time.
inline void GerarArquivo(const fs::path& caminho, std::uintmax_t tamanho, std::string_view fimDeLinha,
                         const std::function<void(std::string& bloco, long i)>& registro) {
    std::ofstream saida(caminho, std::ios::binary);
    std::string bloco = "H|1|x|15-03-2016 10:20:30|9";
    bloco.append(fimDeLinha);
    std::uintmax_t escritos = 0;
    for (long i = 1; escritos < tamanho; ++i) {
        registro(bloco, i);
        if (bloco.size() >= (1 << 20) || escritos + bloco.size() >= tamanho) {
            saida.write(bloco.data(), static_cast<std::streamsize>(bloco.size()));
            escritos += bloco.size();
            bloco.clear();
        }
    }
    if (!saida.flush()) throw std::runtime_error("cannot write " + caminho.string());
}
