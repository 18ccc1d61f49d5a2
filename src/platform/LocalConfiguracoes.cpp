#include "platform/LocalConfiguracoes.h"

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <vector>

#include "platform/Sistema.h"
#include "util/Textos.h"

namespace {

std::string Variavel(const char* nome) {
    const char* valor = std::getenv(nome);
    return valor ? valor : "";
}

// HOME, or the account's home folder when the session did not set it (a service started without one).
std::string PastaPessoal(const std::string& home) {
    if (!home.empty()) return home;
    std::vector<char> buffer(16384);
    passwd conta{};
    passwd* resultado = nullptr;
    if (getpwuid_r(getuid(), &conta, buffer.data(), buffer.size(), &resultado) == 0 && resultado && conta.pw_dir)
        return conta.pw_dir;
    return {};
}

// A relative XDG_CONFIG_HOME is invalid by the base-directory rules and is ignored like an unset one.
std::string PastaConfiguracaoUsuario(const std::string& xdgConfigHome, const std::string& home) {
    if (!xdgConfigHome.empty() && xdgConfigHome.front() == '/') return xdgConfigHome;
    return PastaPessoal(home) + "/.config";
}

// Creates `pasta` and the missing folders above it, each readable by its owner only; existing folders keep
// their permissions. Failure is not reported here: the settings store reports the file it cannot write.
void CriarPastaPrivada(const std::string& pasta) {
    std::size_t barra = 0;
    do {
        barra = pasta.find('/', barra + 1);
        ::mkdir(pasta.substr(0, barra).c_str(), 0700);
    } while (barra != std::string::npos);
}

}  // namespace

std::string LocalizarArquivoConfiguracoes(const std::string& pastaExecutavel, const std::string& xdgConfigHome,
                                          const std::string& home) {
    const std::string aoLado = pastaExecutavel + txt::ArquivoConfiguracao;
    if (::access(aoLado.c_str(), F_OK) == 0 || ::access(pastaExecutavel.c_str(), W_OK) == 0) return aoLado;
    const std::string pasta = PastaConfiguracaoUsuario(xdgConfigHome, home) + "/quorvane";
    CriarPastaPrivada(pasta);
    return pasta + "/" + txt::ArquivoConfiguracao;
}

std::string LocalizarArquivoConfiguracoes() {
    const std::string executavel = CaminhoDoExecutavel();
    const std::string pasta = executavel.substr(0, executavel.rfind('/') + 1);
    return LocalizarArquivoConfiguracoes(pasta.empty() ? "/" : pasta, Variavel("XDG_CONFIG_HOME"), Variavel("HOME"));
}
