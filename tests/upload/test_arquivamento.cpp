// The archive move when the sent-files folder lies on another file system: a block copy that a stopped run
// breaks off without leaving a partial archive behind.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"

namespace fs = std::filesystem;

TEST(Arquivos, StoppedCopyToAnotherFileSystemLeavesNoPartialFileAndKeepsTheSource) {
    PastaTemporaria p;
    const fs::path outro = fs::path("/dev/shm") / ("quorvane-arquivamento-" + std::to_string(getpid()));
    std::error_code erro;
    fs::create_directory(outro, erro);
    struct stat a {
    }, b{};
    if (stat(outro.c_str(), &b) != 0 || stat(p.Caminho().c_str(), &a) != 0 || a.st_dev == b.st_dev) {
        fs::remove_all(outro, erro);
        GTEST_SKIP() << "no second file system at /dev/shm";
    }
    const std::string conteudo(3 << 20, 'x');
    p.Escrever("origem.txt", conteudo);
    const std::string destino = (outro / "destino.txt").string();

    int perguntas = 0;
    EXPECT_FALSE(MoverSemSobrescrever(p.Arquivo("origem.txt"), destino, [&] { return ++perguntas > 1; }));
    EXPECT_EQ(perguntas, 2) << "asked before every block; stopped before the second";
    EXPECT_FALSE(fs::exists(destino));
    EXPECT_TRUE(p.Ler("origem.txt") == conteudo);

    EXPECT_TRUE(MoverSemSobrescrever(p.Arquivo("origem.txt"), destino, [] { return false; }));
    EXPECT_EQ(fs::file_size(destino), conteudo.size());
    fs::remove_all(outro, erro);
}
