#include <grp.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <ostream>
#include <string>

#include "platform/LocalConfiguracoes.h"
#include "support/PastaTemporaria.h"

namespace fs = std::filesystem;

namespace {

// Root may write to any folder, so under root each case runs in a child process as an ordinary user
// ("nobody"), which hands its result back through a pipe.
std::string ComoUsuarioComum(const std::function<std::string()>& passo) {
    if (::geteuid() != 0) return passo();
    int canal[2];
    if (::pipe(canal) != 0) return "pipe failed";
    const pid_t filho = ::fork();
    if (filho == 0) {
        ::close(canal[0]);
        if (::setgroups(0, nullptr) != 0 || ::setgid(65534) != 0 || ::setuid(65534) != 0) ::_exit(1);
        const std::string resultado = passo();
        const bool escrito =
            ::write(canal[1], resultado.data(), resultado.size()) == static_cast<ssize_t>(resultado.size());
        ::_exit(escrito ? 0 : 1);
    }
    ::close(canal[1]);
    std::string resultado;
    char bloco[256];
    for (ssize_t n; (n = ::read(canal[0], bloco, sizeof bloco)) > 0;) resultado.append(bloco, static_cast<size_t>(n));
    ::close(canal[0]);
    int status = 0;
    ::waitpid(filho, &status, 0);
    return WIFEXITED(status) && WEXITSTATUS(status) == 0 ? resultado : "the case's process failed";
}

struct Caso {
    const char* nome;
    bool arquivoAoLado;    // the executable's folder already holds ConfigQuorvane.ini
    bool pastaGravavel;    // the user can write to the executable's folder
    bool comXdg;           // XDG_CONFIG_HOME is set (to <base>/xdg)
    const char* esperado;  // the file found, under <base>, and the mode of a folder the rule made
};

void PrintTo(const Caso& caso, std::ostream* saida) {
    *saida << caso.nome;
}

// The case's outcome as text: the file found, relative to `base`; for a file in a configuration folder,
// that folder's mode; and every configuration folder made that the found file does not need.
std::string Executar(const Caso& caso) {
    PastaTemporaria base;
    const std::string programa = base.Arquivo("programa");
    fs::create_directory(programa);
    if (caso.arquivoAoLado) base.Escrever("programa/ConfigQuorvane.ini", "");
    if (!caso.pastaGravavel) fs::permissions(programa, fs::perms::owner_read | fs::perms::owner_exec);

    const std::string achado =
        LocalizarArquivoConfiguracoes(programa + "/", caso.comXdg ? base.Arquivo("xdg") : "", base.Arquivo("casa"));
    std::string resultado = achado.substr(base.Caminho().size() + 1);
    const fs::path pasta = fs::path(achado).parent_path();
    if (pasta != programa) {
        struct stat info {};
        ::stat(pasta.c_str(), &info);
        char modo[8];
        std::snprintf(modo, sizeof modo, " %04o", info.st_mode & 07777);
        resultado += modo;
    }
    for (const char* outra : {"xdg", "casa"})
        if (fs::exists(base.Arquivo(outra)) && !resultado.starts_with(outra)) resultado += std::string(" +") + outra;
    return resultado;
}

const Caso kCasos[] = {
    {"FileBesideReadOnlyExecutableFolderIsUsed", true, false, true, "programa/ConfigQuorvane.ini"},
    {"WritableExecutableFolderIsUsed", false, true, true, "programa/ConfigQuorvane.ini"},
    {"ReadOnlyFolderUsesXdgConfigHome", false, false, true, "xdg/quorvane/ConfigQuorvane.ini 0700"},
    {"ReadOnlyFolderWithoutXdgUsesHomeConfig", false, false, false, "casa/.config/quorvane/ConfigQuorvane.ini 0700"},
};

class LocalConfiguracoes : public ::testing::TestWithParam<Caso> {};

TEST_P(LocalConfiguracoes, FollowsTheLocationRule) {
    EXPECT_EQ(ComoUsuarioComum([] { return Executar(GetParam()); }), GetParam().esperado);
}

INSTANTIATE_TEST_SUITE_P(Regra, LocalConfiguracoes, ::testing::ValuesIn(kCasos),
                         [](const auto& info) { return std::string(info.param.nome); });

}  // namespace
