// The post-download command: a program is started directly and left running on its own, a document goes to
// the desktop's opener, and nothing is reported when neither works.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <thread>

#include "platform/AbrirItem.h"
#include "support/PastaTemporaria.h"

using namespace std::chrono_literals;

namespace {

void CriarScript(const PastaTemporaria& pasta, const std::string& nome, const std::string& corpo) {
    pasta.Escrever(nome, "#!/bin/sh\n" + corpo);
    ::chmod(pasta.Arquivo(nome).c_str(), 0755);
}

// Polls until the file exists with content (the started process runs on its own).
std::string AguardarArquivo(const PastaTemporaria& pasta, const std::string& nome) {
    for (int i = 0; i < 200; ++i) {
        if (pasta.Existe(nome)) {
            const std::string conteudo = pasta.Ler(nome);
            if (!conteudo.empty() && conteudo.back() == '\n') return conteudo;
        }
        std::this_thread::sleep_for(50ms);
    }
    return "(not written)";
}

// PATH for one test, given back at its end.
class CaminhoDeBusca {
public:
    explicit CaminhoDeBusca(const std::string& pastas) : anterior_(std::getenv("PATH") ? std::getenv("PATH") : "") {
        ::setenv("PATH", pastas.c_str(), 1);
    }
    ~CaminhoDeBusca() { ::setenv("PATH", anterior_.c_str(), 1); }

private:
    std::string anterior_;
};

bool AguardarFimDoProcesso(const std::string& pid) {
    for (int i = 0; i < 200; ++i) {
        if (!std::filesystem::exists("/proc/" + pid)) return true;
        std::this_thread::sleep_for(50ms);
    }
    return false;
}

TEST(AbrirItem, StartsAProgramWithoutWaitingAndReapsIt) {
    PastaTemporaria pasta;
    const std::string vai = pasta.Arquivo("vai");
    const std::string marca = pasta.Arquivo("marca");
    // The program only finishes once the test has gone on after AbrirItem returned.
    CriarScript(pasta, "programa.sh",
                "i=0\nwhile [ ! -e '" + vai +
                    "' ] && [ $i -lt 200 ]; do sleep 0.05; i=$((i+1)); done\n"
                    "if [ -e '" +
                    vai + "' ]; then echo $$ > '" + marca + ".tmp'; else echo waited > '" + marca + ".tmp'; fi\nmv '" +
                    marca + ".tmp' '" + marca + "'\n");

    AbrirItem(pasta.Arquivo("programa.sh"));
    pasta.Escrever("vai", "");

    const std::string pid = AguardarArquivo(pasta, "marca");
    ASSERT_NE(pid, "waited\n");
    ASSERT_NE(pid, "(not written)");
    // A child nobody reaps stays in /proc as a zombie.
    EXPECT_TRUE(AguardarFimDoProcesso(pid.substr(0, pid.size() - 1)));
}

TEST(AbrirItem, FindsABareProgramNameOnPath) {
    PastaTemporaria pasta;
    CriarScript(pasta, "bin/meu-programa", "echo ok > '" + pasta.Arquivo("marca") + "'\n");
    CaminhoDeBusca path(pasta.Arquivo("bin") + ":/usr/bin:/bin");
    AbrirItem("meu-programa");
    EXPECT_EQ(AguardarArquivo(pasta, "marca"), "ok\n");
}

TEST(AbrirItem, RunsAnExecutableWithoutInterpreterLineWithTheShell) {
    PastaTemporaria pasta;
    pasta.Escrever("sem interpretador", "echo ok > '" + pasta.Arquivo("marca") + "'\n");
    ::chmod(pasta.Arquivo("sem interpretador").c_str(), 0755);
    AbrirItem(pasta.Arquivo("sem interpretador"));
    EXPECT_EQ(AguardarArquivo(pasta, "marca"), "ok\n");
}

TEST(AbrirItem, HandsADocumentToTheDesktopOpener) {
    PastaTemporaria pasta;
    CriarScript(pasta, "bin/xdg-open", "echo \"$1\" > '" + pasta.Arquivo("aberto") + "'\n");
    CaminhoDeBusca path(pasta.Arquivo("bin") + ":/usr/bin:/bin");
    pasta.Escrever("relatorio com espaço.pdf", "%PDF");
    pasta.Escrever("script sem permissao.sh", "#!/bin/sh\necho no\n");

    AbrirItem(pasta.Arquivo("relatorio com espaço.pdf"));
    EXPECT_EQ(AguardarArquivo(pasta, "aberto"), pasta.Arquivo("relatorio com espaço.pdf") + "\n");

    std::filesystem::remove(pasta.Arquivo("aberto"));
    AbrirItem(pasta.Arquivo("script sem permissao.sh"));
    EXPECT_EQ(AguardarArquivo(pasta, "aberto"), pasta.Arquivo("script sem permissao.sh") + "\n");
}

TEST(AbrirItem, ReportsNothingWhenNothingCanStart) {
    PastaTemporaria pasta;
    CaminhoDeBusca path(pasta.Caminho());  // no opener either
    EXPECT_NO_THROW(AbrirItem(pasta.Arquivo("nao_existe.exe")));
    EXPECT_NO_THROW(AbrirItem("programa -com argumentos"));
}

}  // namespace
