/*
 * Splits a command line into words by shell quoting rules and runs it with posix_spawnp, passing
 * only the standard descriptors. It then polls waitpid every 50 ms until the process ends or the
 * caller's stop test says to give up. A process that is given up on is handed to a detached thread
 * that reaps it. A shared counter of running processes, guarded by a mutex, is raised after each
 * spawn and lowered when each process is reaped, so callers can ask whether any remain or wait for
 * them all.
 */
#include "platform/Processo.h"

#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

extern char** environ;

namespace {

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\n';
}

// Inside double quotes a backslash escapes only these.
bool EscapavelEntreAspas(char c) {
    return c == '$' || c == '`' || c == '"' || c == '\\' || c == '\n';
}

// posix_spawn inherits every descriptor without close-on-exec; the command gets only the standard three.
class AcoesDeArquivo {
public:
    AcoesDeArquivo() {
        posix_spawn_file_actions_init(&acoes_);
#if defined(__GLIBC__) && (__GLIBC__ > 2 || __GLIBC_MINOR__ >= 34)
        // Older glibc lacks this call, so there the command inherits every descriptor that is not
        // marked close-on-exec.
        posix_spawn_file_actions_addclosefrom_np(&acoes_, 3);
#endif
    }
    ~AcoesDeArquivo() {
        posix_spawn_file_actions_destroy(&acoes_);
    }
    AcoesDeArquivo(const AcoesDeArquivo&) = delete;
    AcoesDeArquivo& operator=(const AcoesDeArquivo&) = delete;
    const posix_spawn_file_actions_t* get() const {
        return &acoes_;
    }

private:
    posix_spawn_file_actions_t acoes_;
};

// Processes started here that have not ended yet, for the whole program (a wait given up leaves its process
// running).
struct EmExecucao {
    std::mutex mutex;
    std::condition_variable terminou;
    int processos = 0;
};

// Never destroyed: a reaper thread may still use it while the program exits.
EmExecucao& ProcessosEmExecucao() {
    static EmExecucao* const emExecucao = new EmExecucao;
    return *emExecucao;
}

void RegistrarInicio() {
    auto& emExecucao = ProcessosEmExecucao();
    const std::lock_guard trava(emExecucao.mutex);
    ++emExecucao.processos;
}

void RegistrarFim() {
    auto& emExecucao = ProcessosEmExecucao();
    {
        const std::lock_guard trava(emExecucao.mutex);
        --emExecucao.processos;
    }
    // Notified after unlocking, so woken waiters need not block on the mutex again.
    emExecucao.terminou.notify_all();
}

}  // namespace

std::optional<std::vector<std::string>> DividirLinhaDeComando(std::string_view linha) {
    std::vector<std::string> palavras;
    std::string palavra;
    bool emPalavra = false;
    for (std::size_t i = 0; i < linha.size(); ++i) {
        const char c = linha[i];
        if (EhBranco(c)) {
            if (emPalavra) palavras.push_back(std::move(palavra));
            palavra.clear();
            emPalavra = false;
        } else if (c == '\\') {
            if (++i == linha.size()) {
                palavra += '\\';  // a final backslash stands for itself
            } else if (linha[i] != '\n') {
                palavra += linha[i];
            } else {
                continue;  // line continuation: no word begins here
            }
            emPalavra = true;
        } else if (c == '\'') {
            const std::size_t fim = linha.find('\'', i + 1);
            if (fim == std::string_view::npos) return std::nullopt;
            // Single quotes take everything up to the next quote literally, backslashes included.
            palavra.append(linha.substr(i + 1, fim - i - 1));
            i = fim;
            emPalavra = true;
        } else if (c == '"') {
            for (++i;; ++i) {
                if (i >= linha.size()) return std::nullopt;
                if (linha[i] == '"') break;
                // Other backslashes are kept: "a\b" inside double quotes gives a\b, while "a\"b"
                // gives a"b.
                if (linha[i] == '\\' && i + 1 < linha.size() && EscapavelEntreAspas(linha[i + 1])) {
                    // An escaped newline inside quotes is dropped as a continuation.
                    if (linha[++i] != '\n') palavra += linha[i];
                } else {
                    palavra += linha[i];
                }
            }
            emPalavra = true;
        } else {
            palavra += c;
            emPalavra = true;
        }
    }
    if (emPalavra) palavras.push_back(std::move(palavra));
    // A blank line yields no command, so nothing is spawned; '' alone yields one empty word.
    if (palavras.empty()) return std::nullopt;
    return palavras;
}

bool ExecutarProcessoEAguardar(const std::string& linhaDeComando, const std::function<bool()>& parar) {
    auto palavras = DividirLinhaDeComando(linhaDeComando);
    if (!palavras) return false;
    std::vector<char*> argv;
    // argv points into palavras, which must outlive the spawn call.
    for (auto& palavra : *palavras) argv.push_back(palavra.data());
    argv.push_back(nullptr);

    AcoesDeArquivo acoes;
    pid_t pid = 0;
    // Searches PATH for the first word; a spawn failure returns false before the process is
    // counted.
    if (posix_spawnp(&pid, argv[0], acoes.get(), nullptr, argv.data(), environ) != 0) return false;
    RegistrarInicio();

    for (;;) {
        const pid_t r = waitpid(pid, nullptr, WNOHANG);
        // An error other than EINTR also ends the wait and counts the process as ended. The exit
        // status is never examined, so true means only that the command was started.
        if (r == pid || (r < 0 && errno != EINTR)) {
            RegistrarFim();
            return true;
        }
        // Reached only while the child still runs, and giving up still returns true.
        if (parar()) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // Left running: reap it whenever it ends, so it does not stay behind as a zombie.
    std::thread([pid] {
        while (waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
        RegistrarFim();
    }).detach();
    return true;
}

bool HaProcessoEmExecucao() {
    auto& emExecucao = ProcessosEmExecucao();
    const std::lock_guard trava(emExecucao.mutex);
    return emExecucao.processos > 0;
}

bool AguardarProcessosEmExecucao(const std::function<bool()>& parar) {
    auto& emExecucao = ProcessosEmExecucao();
    std::unique_lock trava(emExecucao.mutex);
    while (emExecucao.processos > 0) {
        if (parar()) return false;
        // A timed wait, so parar is checked at least every 50 ms even without a notification.
        emExecucao.terminou.wait_for(trava, std::chrono::milliseconds(50));
    }
    return true;
}
