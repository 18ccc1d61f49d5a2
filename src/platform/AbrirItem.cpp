#include "platform/AbrirItem.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <string_view>
#include <thread>
#include <vector>

extern char** environ;

namespace {

bool EhExecutavel(const std::string& caminho) {
    struct stat info {};
    return ::stat(caminho.c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
           ::faccessat(AT_FDCWD, caminho.c_str(), X_OK, AT_EACCESS) == 0;
}

// The program `item` names: the path itself when it holds a "/", otherwise the first match on PATH
// (as a command line would find it). Empty when it names no executable file.
std::string ProgramaNomeado(const std::string& item) {
    if (item.find('/') != std::string::npos) return EhExecutavel(item) ? item : std::string();
    const char* path = std::getenv("PATH");
    std::string_view pastas = path ? path : "/usr/local/bin:/usr/bin:/bin";
    while (true) {
        const auto fim = pastas.find(':');
        std::string pasta(pastas.substr(0, fim));
        const std::string candidato = (pasta.empty() ? std::string(".") : pasta) + "/" + item;
        if (EhExecutavel(candidato)) return candidato;
        if (fim == std::string_view::npos) return {};
        pastas.remove_prefix(fim + 1);
    }
}

// Starts argv[0] detached from this process: own session, default signal handling, no inherited
// descriptors (the run's sockets and files must not outlive it in the child), standard input from
// /dev/null. A thread of its own reaps it, so it never lingers as a zombie and nobody waits for it.
// Returns 0, or the error that kept it from starting.
int Iniciar(const std::string& programa, const std::vector<std::string>& argumentos) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(programa.c_str()));
    for (const auto& a : argumentos) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);

    posix_spawn_file_actions_t acoes;
    posix_spawnattr_t atributos;
    posix_spawn_file_actions_init(&acoes);
    posix_spawnattr_init(&atributos);
    posix_spawn_file_actions_addopen(&acoes, STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_addclosefrom_np(&acoes, STDERR_FILENO + 1);
    sigset_t vazio, todos;
    sigemptyset(&vazio);
    sigfillset(&todos);
    posix_spawnattr_setsigmask(&atributos, &vazio);
    posix_spawnattr_setsigdefault(&atributos, &todos);
    posix_spawnattr_setflags(&atributos, POSIX_SPAWN_SETSID | POSIX_SPAWN_SETSIGMASK | POSIX_SPAWN_SETSIGDEF);

    pid_t pid = 0;
    const int erro = posix_spawnp(&pid, programa.c_str(), &acoes, &atributos, argv.data(), environ);
    posix_spawnattr_destroy(&atributos);
    posix_spawn_file_actions_destroy(&acoes);
    if (erro != 0) return erro;
    std::thread([pid] {
        while (::waitpid(pid, nullptr, 0) < 0 && errno == EINTR) {
        }
    }).detach();
    return 0;
}

}  // namespace

void AbrirItem(const std::string& item) {
    if (item.empty()) return;
    const std::string programa = ProgramaNomeado(item);
    if (programa.empty()) {
        Iniciar("xdg-open", {item});
        return;
    }
    // An executable file without a "#!" line (a script written by hand or on Windows) is a shell script, as
    // execvp and the shells take it; the kernel alone refuses it.
    if (Iniciar(programa, {}) == ENOEXEC) Iniciar("/bin/sh", {programa});
}
