/*
 * Tests the file helpers against a real temporary folder: case-insensitive mask matching, counting
 * matching entries in a folder, moving a file without ever replacing the destination (also across
 * file systems), and creating, checking and deleting folders and files. Each test makes its own
 * PastaTemporaria, so no case depends on another's files.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "platform/Arquivos.h"
#include "support/PastaTemporaria.h"
#include "util/uFuncoesUtils.h"

namespace fs = std::filesystem;

TEST(Arquivos, MascaraSemDiferencaDeCaixa) {
    const struct {
        std::string nome, mascara;
        bool corresponde;
    } casos[] = {
        {"a.txt", "*.txt", true},
        {"A.TXT", "*.txt", true},
        {"b.Txt", "*.txt", true},
        {".txt", "*.txt", true},
        {"a.txt.bak", "*.txt", false},
        {"a.csv", "*.txt", false},
        {"atxt", "*.txt", false},
        {"x.txt.txt", "*.txt", true},
        {"0001.txt", "????.txt", true},
        {"001.txt", "????.txt", false},
        {"a\xC3\xA7\xC3\xA3o.TXT", "*.txt", true},
        {"qualquer", "*", true},
    };
    for (const auto& caso : casos) {
        // One loop runs every case, so the streamed name and mask show which case failed.
        EXPECT_EQ(NomeCorrespondeMascara(caso.nome, caso.mascara), caso.corresponde)
            << caso.nome << " " << caso.mascara;
    }
}

TEST(Arquivos, ContarArquivosContaTodoTipoDeEntrada) {
    PastaTemporaria p;
    const std::string pasta = "Importa\xE7\xE3o";  // a Windows-1252 setting; on disk its UTF-8 form
    for (const std::string nome : {"a.txt", "B.TXT", ".oculto.txt", "e.csv", "f.txt.bak"}) {
        p.Escrever("Importação/" + nome, "x");
    }
    // A folder and a dangling symlink, both named like *.txt, show that entries of any kind count.
    // a.txt, B.TXT, .oculto.txt, pasta.txt and quebrado.txt make 5, while e.csv and f.txt.bak are
    // left out.
    fs::create_directory(p.Arquivo("Importação/pasta.txt"));
    fs::create_symlink(p.Arquivo("nao-existe"), p.Arquivo("Importação/quebrado.txt"));
    EXPECT_EQ(ContarArquivos(p.Caminho() + "/" + pasta, "*.txt"), 5);
    // A trailing slash on the folder gives the same count.
    EXPECT_EQ(ContarArquivos(p.Caminho() + "/" + pasta + "/", "*.txt"), 5);
    // A missing folder, or a path that names a file instead of a folder, gives 0 rather than an
    // error.
    EXPECT_EQ(ContarArquivos(p.Caminho() + "/falta", "*.txt"), 0);
    EXPECT_EQ(ContarArquivos(p.Arquivo("Importação/a.txt"), "*.txt"), 0);
}

TEST(Arquivos, MoverNuncaSubstituiODestino) {
    PastaTemporaria p;
    p.Escrever("origem.txt", "novo");
    p.Escrever("existe.txt", "antigo");
    // A move onto an existing file is refused, and both files keep their contents.
    EXPECT_FALSE(MoverSemSobrescrever(p.Arquivo("origem.txt"), p.Arquivo("existe.txt")));
    EXPECT_EQ(p.Ler("existe.txt"), "antigo");
    EXPECT_EQ(p.Ler("origem.txt"), "novo");
    // A missing source and a destination whose folder does not exist both return false. origem.txt
    // stays in place for the successful move below.
    EXPECT_FALSE(MoverSemSobrescrever(p.Arquivo("falta.txt"), p.Arquivo("outro.txt")));
    EXPECT_FALSE(MoverSemSobrescrever(p.Arquivo("origem.txt"), p.Arquivo("sem-pasta/destino.txt")));
    // ASSERT is used because the checks after it read the moved file.
    ASSERT_TRUE(MoverSemSobrescrever(p.Arquivo("origem.txt"), p.Arquivo("destino.txt")));
    EXPECT_FALSE(p.Existe("origem.txt"));
    EXPECT_EQ(p.Ler("destino.txt"), "novo");
}

// The sent-files folder may sit on another file system (a network share, another disk).
TEST(Arquivos, MoverParaOutroSistemaDeArquivosCopiaEApagaAOrigem) {
    PastaTemporaria p;
    // The process id in the name keeps parallel test runs from sharing the folder. If the folder
    // cannot be made, the test is skipped.
    const fs::path outro = fs::path("/dev/shm") / ("quorvane-" + std::to_string(getpid()));
    std::error_code erro;
    if (!fs::create_directory(outro, erro) || fs::status(outro).type() != fs::file_type::directory)
        GTEST_SKIP() << "no second file system at /dev/shm";
    struct stat a {}, b {};
    stat(p.Caminho().c_str(), &a);
    stat(outro.c_str(), &b);
    // Equal st_dev means both paths are on one device, so a plain rename would work and the
    // cross-device copy would go untested. The folder is removed before skipping.
    if (a.st_dev == b.st_dev) {
        fs::remove_all(outro);
        GTEST_SKIP() << "/dev/shm is on the same file system";
    }
    p.Escrever("origem.txt", "conteudo");
    p.Escrever("outra.txt", "x");
    const std::string destino = (outro / "destino.txt").string();
    EXPECT_TRUE(MoverSemSobrescrever(p.Arquivo("origem.txt"), destino));
    EXPECT_FALSE(p.Existe("origem.txt"));
    // The second move would land on the file the first one created.
    EXPECT_FALSE(MoverSemSobrescrever(p.Arquivo("outra.txt"), destino));  // never over an existing file
    EXPECT_TRUE(p.Existe("outra.txt"));
    // The destination is read back in binary mode to show that the copy kept every byte.
    std::ifstream copia(destino, std::ios::binary);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(copia), {}), "conteudo");
    fs::remove_all(outro);
}

TEST(Arquivos, PastasExclusaoEExistencia) {
    PastaTemporaria p;
    const std::string funda = p.Arquivo("a/b/c");
    EXPECT_FALSE(EhPastaExistente(funda));
    // CriarPastas makes every missing level at once. Calling it again on an existing folder, even
    // with a trailing slash, still returns true.
    EXPECT_TRUE(CriarPastas(funda));
    EXPECT_TRUE(CriarPastas(funda + "/"));
    EXPECT_TRUE(EhPastaExistente(funda));
    p.Escrever("arquivo", "x");
    EXPECT_FALSE(EhPastaExistente(p.Arquivo("arquivo")));
    // A regular file in the middle of the path makes folder creation fail.
    EXPECT_FALSE(CriarPastas(p.Arquivo("arquivo/sub")));
    // ExcluirArquivo refuses a folder and returns false for a file that is already gone.
    EXPECT_FALSE(ExcluirArquivo(funda));
    EXPECT_TRUE(ExcluirArquivo(p.Arquivo("arquivo")));
    EXPECT_FALSE(p.Existe("arquivo"));
    EXPECT_FALSE(ExcluirArquivo(p.Arquivo("arquivo")));
}
