/*
 * Tests the profile-file functions LerValorPerfil, GravarValorPerfil and
 * RemoverTemporariosAbandonados, each test working in its own PastaTemporaria. Reading is checked
 * against a table of layouts: case-insensitive section and key names, trimming, quotes, comments,
 * encodings, length limits and NUL bytes. Writing is checked to change only the one key's line,
 * keep the file's line-ending style, survive huge lines and binary junk, and follow symlinks while
 * keeping permissions. Further tests cover how folder and file permissions decide between
 * replacing the file, rewriting it in place or failing, and a process killed mid-write.
 */
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <filesystem>
#include <functional>
#include <random>
#include <stdexcept>
#include <thread>

#include "platform/ArquivoPerfil.h"
#include "support/PastaTemporaria.h"

namespace fs = std::filesystem;

namespace {

// Keeps the permission, setuid, setgid and sticky bits and drops the file-type bits; if stat
// fails, the expectation fails and the zeroed struct gives 0.
mode_t Modo(const std::string& caminho) {
    struct stat info {};
    EXPECT_EQ(stat(caminho.c_str(), &info), 0);
    return info.st_mode & 07777;
}

}  // namespace

TEST(ArquivoPerfil, RegrasDeLeitura) {
    using namespace std::string_literals;
    // Longer than the read limit: 3000 characters in, and the cases expect the first 2047 back,
    // whether quoted or not.
    const std::string longo(3000, 'x');
    const struct {
        std::string conteudo, secao, chave, esperado;
    } casos[] = {
        {"[S]\r\nk=v\r\n", "S", "k", "v"},
        {"[configuracao]\r\nTOKEN=v", "CONFIGURACAO", "token", "v"},  // no final line break
        {"  [S]  \n  k  =  \t v w \t \n", "S", "k", "v w"},
        {"[S]\nk=\"abc\"", "S", "k", "abc"},
        {"[S]\nk='abc'", "S", "k", "abc"},
        {"[S]\nk=\"abc'", "S", "k", "\"abc'"},
        {"[S]\nk=\"", "S", "k", "\""},
        {"[S]\nk=\"\"", "S", "k", ""},
        {"[S]\nk= \" a \" ", "S", "k", " a "},
        {"[S]\nk=\"C:\\p q\\a.exe\" \"arg\"", "S", "k", "C:\\p q\\a.exe\" \"arg"},
        {"[S]\nk=", "S", "k", ""},  // present but empty: not the default
        {"[S]\nk=   ", "S", "k", ""},
        {"[S]\nk", "S", "k", "padrao"},  // no '=': no value
        {"[S]\nj=v", "S", "k", "padrao"},
        {"[T]\nk=v", "S", "k", "padrao"},
        {"k=v\n[S]\n", "S", "k", "padrao"},
        {"; comentario\n\n[S]\n;k=x\n\nk=v\n", "S", "k", "v"},
        {"[S]\nk=primeiro\nk=segundo\n", "S", "k", "primeiro"},
        {"[S]\nk=a\xC3\xA7\xC3\xA3o", "S", "k", "a\xE7\xE3o"},  // saved by a UTF-8 editor
        {"[S]\nk=a\xE7\xE3o", "S", "k", "a\xE7\xE3o"},          // copied from Windows
        {"\xEF\xBB\xBF[S]\r\nk=v", "S", "k", "v"},
        {"[S]\nk=" + longo, "S", "k", longo.substr(0, 2047)},
        {"[S]\nk=\"" + longo + "\"", "S", "k", longo.substr(0, 2047)},
        {"[S]\nk=a\0b\nj=v"s, "S", "k", "a"},  // NUL ends a value, as in the C strings of the profile functions
    };
    // One file is rewritten for each case, so no case can see an earlier case's contents.
    PastaTemporaria p;
    for (const auto& caso : casos) {
        p.Escrever("perfil.ini", caso.conteudo);
        EXPECT_EQ(LerValorPerfil(p.Arquivo("perfil.ini"), caso.secao, caso.chave, "padrao"), caso.esperado)
            << caso.conteudo.substr(0, 60);
    }
    // A missing file gives the default with its trailing spaces trimmed: "padrao  " comes back as
    // "padrao".
    EXPECT_EQ(LerValorPerfil(p.Arquivo("falta.ini"), "S", "k", "padrao  "), "padrao");
    EXPECT_EQ(LerValorPerfil(p.Caminho(), "S", "k", "padrao"), "padrao");  // a folder, not a file
}

TEST(ArquivoPerfil, ArquivoNovoEmCp1252ComCrLfSoParaODono) {
    PastaTemporaria p;
    const std::string arquivo = p.Arquivo("novo.ini");
    // A new file gets CR LF line ends, a blank line between sections and mode 0600. The last call
    // matches section "S" and key "k" regardless of case, so it overwrites "k" in place instead of
    // adding a section.
    GravarValorPerfil(arquivo, "S", "k", "a\xE7\xE3o");
    GravarValorPerfil(arquivo, "S", "vazia", "");
    GravarValorPerfil(arquivo, "T", "x", "1");
    GravarValorPerfil(arquivo, "s", "K", "dois");
    EXPECT_EQ(p.Ler("novo.ini"), "[S]\r\nk=dois\r\nvazia=\r\n\r\n[T]\r\nx=1\r\n");
    EXPECT_EQ(Modo(arquivo), 0600u);
    EXPECT_EQ(LerValorPerfil(arquivo, "S", "vazia", "padrao"), "");
}

TEST(ArquivoPerfil, GravarMudaSoALinhaDaChave) {
    const std::string original =
        "; Configura\xE7\xE3o feita \xE0 m\xE3o\r\n"
        "\r\n"
        "[CONFIGURACAO]\r\n"
        "token=abc\r\n"
        "  PastaImportacao = /tmp/x  \r\n"
        "; comentario=1\r\n"
        "\r\n"
        "[SINCRONIZACAO]\r\n"
        "data_inicial=01-01-2000 01:00:00\r\n";
    const std::string esperado =
        "; Configura\xE7\xE3o feita \xE0 m\xE3o\r\n"
        "\r\n"
        "[CONFIGURACAO]\r\n"
        "token=novo\r\n"
        "  PastaImportacao = /tmp/x  \r\n"
        "; comentario=1\r\n"
        "TimerImportacao=15\r\n"
        "\r\n"
        "[SINCRONIZACAO]\r\n"
        "data_inicial=\r\n";
    PastaTemporaria p;
    p.Escrever("c.ini", original);
    // The new key TimerImportacao goes after the section's last line, including the comment, and
    // before the blank line that ends the section; the comment and indented lines stay byte for
    // byte.
    GravarValorPerfil(p.Arquivo("c.ini"), "CONFIGURACAO", "token", "novo");
    GravarValorPerfil(p.Arquivo("c.ini"), "configuracao", "TimerImportacao", "15");
    GravarValorPerfil(p.Arquivo("c.ini"), "SINCRONIZACAO", "data_inicial", "");
    EXPECT_EQ(p.Ler("c.ini"), esperado);
}

TEST(ArquivoPerfil, GravarEmArquivoComLfMantemOEstilo) {
    const struct {
        // Covers a file without a final line break, a new key placed before the next section, and
        // a value's CR LF turned into two spaces. A bare "k" line with no '=' is the line that
        // gets replaced.
        std::string antes, secao, chave, valor, depois;
    } casos[] = {
        {"[S]\nk=v", "S", "j", "w", "[S]\nk=v\nj=w\n"},
        {"[S]\nk=v\n[T]\nx=1\n", "S", "k", "", "[S]\nk=\n[T]\nx=1\n"},
        {"[S]\nk=v\n[T]\nx=1\n", "S", "j", "w", "[S]\nk=v\nj=w\n[T]\nx=1\n"},
        {"[S]\nk=v", "T", "x", "1", "[S]\nk=v\n\n[T]\nx=1\n"},
        {"[S]\r\nk=v\r\n", "S", "k", "linha\r\nquebrada", "[S]\r\nk=linha  quebrada\r\n"},
        {"[S]\r\nk\r\n", "S", "k", "v", "[S]\r\nk=v\r\n"},
    };
    PastaTemporaria p;
    for (const auto& caso : casos) {
        p.Escrever("lf.ini", caso.antes);
        GravarValorPerfil(p.Arquivo("lf.ini"), caso.secao, caso.chave, caso.valor);
        EXPECT_EQ(p.Ler("lf.ini"), caso.depois) << caso.antes;
    }
}

TEST(ArquivoPerfil, LinhaEnormeELixoBinarioNaoQuebramNada) {
    PastaTemporaria p;
    // A 1 MiB line is read back cut to 2047 bytes, yet a write to another key must copy it back in
    // full.
    const std::string enorme(1 << 20, 'y');
    p.Escrever("grande.ini", "[S]\r\nk=" + enorme + "\r\nj=v\r\n");
    EXPECT_EQ(LerValorPerfil(p.Arquivo("grande.ini"), "S", "k", ""), enorme.substr(0, 2047));
    GravarValorPerfil(p.Arquivo("grande.ini"), "S", "j", "w");
    EXPECT_EQ(p.Ler("grande.ini"), "[S]\r\nk=" + enorme + "\r\nj=w\r\n");

    std::string lixo;
    // A fixed byte sequence that is the same on every run. The write must keep every original byte
    // as a prefix and only append the new section after it.
    for (int i = 0; i < 4096; ++i) lixo += static_cast<char>((i * 7919 + 13) % 256);
    p.Escrever("lixo.ini", lixo);
    EXPECT_EQ(LerValorPerfil(p.Arquivo("lixo.ini"), "CONFIGURACAO", "token", "padrao"), "padrao");
    GravarValorPerfil(p.Arquivo("lixo.ini"), "CONFIGURACAO", "token", "t");
    EXPECT_EQ(p.Ler("lixo.ini").substr(0, lixo.size()), lixo);
    EXPECT_EQ(LerValorPerfil(p.Arquivo("lixo.ini"), "CONFIGURACAO", "token", "padrao"), "t");
}

TEST(ArquivoPerfil, RegravarMantemPermissoesEVinculoSemDeixarTemporarios) {
    PastaTemporaria p;
    p.Escrever("real.ini", "[S]\nk=v\n");
    chmod(p.Arquivo("real.ini").c_str(), 0640);
    // Writing through the link must update the target and keep the link a link, the target's 0640
    // mode, and exactly the two entries in the folder.
    fs::create_symlink(p.Arquivo("real.ini"), p.Arquivo("link.ini"));
    GravarValorPerfil(p.Arquivo("link.ini"), "S", "k", "w");
    EXPECT_TRUE(fs::is_symlink(p.Arquivo("link.ini")));
    EXPECT_EQ(p.Ler("real.ini"), "[S]\nk=w\n");
    EXPECT_EQ(Modo(p.Arquivo("real.ini")), 0640u);
    int entradas = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(p.Caminho())) ++entradas;
    EXPECT_EQ(entradas, 2);
}

TEST(ArquivoPerfil, FalhaAoGravarDizOCaminhoEPreservaOArquivo) {
    PastaTemporaria p;
    p.Escrever("arquivo", "x");
    // The parent path is a regular file, so no file can be created beneath it.
    const std::string impossivel = p.Arquivo("arquivo/config.ini");
    try {
        GravarValorPerfil(impossivel, "S", "k", "v");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + impossivel);
    }
}

namespace {

// Runs `escrita` in a child process under an unprivileged user (root passes every permission check) and
// returns its error message, empty when it succeeded. Files the child must own are given to `Dono()`.
uid_t Dono() {
    // Root would pass the permission checks the test relies on, so root drops to this user; anyone
    // else is already unprivileged.
    return geteuid() == 0 ? 65534 : geteuid();  // "nobody"
}
// Pipe, then fork. The child drops to Dono(), runs escrita and writes any exception text to the
// pipe; the parent reads until EOF and reaps the child. A pipe failure returns "pipe".
std::string ComoUsuarioComum(const std::function<void()>& escrita) {
    int canal[2];
    if (pipe(canal) != 0) return "pipe";
    const pid_t filho = fork();
    if (filho == 0) {
        close(canal[0]);
        std::string erro;
        // The group goes first, because after setuid to a non-root user setgid would be refused.
        if (geteuid() == 0 && (setgid(Dono()) != 0 || setuid(Dono()) != 0)) erro = "setuid";
        try {
            if (erro.empty()) escrita();
        } catch (const std::exception& e) {
            erro = e.what();
        }
        const bool enviado = write(canal[1], erro.data(), erro.size()) == static_cast<ssize_t>(erro.size());
        // _exit leaves the forked copy of the test process without running exit handlers or
        // destructors it shares with the parent.
        _exit(enviado ? 0 : 1);
    }
    // The parent closes its own write end; otherwise read would never see EOF while the child is
    // gone.
    close(canal[1]);
    std::string erro;
    char bloco[256];
    for (ssize_t n; (n = read(canal[0], bloco, sizeof bloco)) > 0;) erro.append(bloco, static_cast<std::size_t>(n));
    close(canal[0]);
    waitpid(filho, nullptr, 0);
    return erro;
}

ino_t Inode(const std::string& caminho) {
    struct stat info {};
    EXPECT_EQ(stat(caminho.c_str(), &info), 0);
    return info.st_ino;
}

}  // namespace

// Where the folder takes a new file, the file is replaced by a complete copy; where only the file itself is
// writable, it is rewritten in place; where neither is, the write fails and the file stays as it was.
TEST(ArquivoPerfil, WriteReplacesRewritesInPlaceOrFailsByFolderAndFilePermissions) {
    enum class Resultado { Substituido, ReescritoNoLugar, Falha };
    const struct {
        const char* descricao;
        mode_t pasta, arquivo;
        Resultado esperado;
    } casos[] = {
        {"writable folder", 0755, 0644, Resultado::Substituido},
        {"read-only folder, writable file", 0555, 0644, Resultado::ReescritoNoLugar},
        {"read-only folder and file", 0555, 0444, Resultado::Falha},
        // An existing file that cannot be read is never replaced by one that lacks its other values.
        {"unreadable file", 0755, 0200, Resultado::Falha},
    };
    for (const auto& caso : casos) {
        PastaTemporaria p;
        const std::string original = "[S]\r\nk=v\r\nlonga=" + std::string(500, 'x') + "\r\n";
        p.Escrever("cfg/config.ini", original);
        const std::string pasta = p.Arquivo("cfg"), arquivo = p.Arquivo("cfg/config.ini");
        chmod(p.Caminho().c_str(), 0755);  // the unprivileged user must reach the folder
        // Both the folder and the file belong to the unprivileged user, so only the mode bits
        // decide the outcome. The results are ORed, so any failed chown fails the assertion.
        ASSERT_EQ(chown(pasta.c_str(), Dono(), Dono()) | chown(arquivo.c_str(), Dono(), Dono()), 0);
        chmod(arquivo.c_str(), caso.arquivo);
        chmod(pasta.c_str(), caso.pasta);
        // A new inode after the write means the file was replaced; the same inode means it was
        // rewritten in place.
        const ino_t antes = Inode(arquivo);

        const std::string erro = ComoUsuarioComum([&] { GravarValorPerfil(arquivo, "S", "k", "w"); });

        // Writable modes come back before the checks so the test can read the file and remove the
        // folder.
        chmod(pasta.c_str(), 0755);
        chmod(arquivo.c_str(), 0644);
        const std::string esperado = "[S]\r\nk=w\r\nlonga=" + std::string(500, 'x') + "\r\n";
        switch (caso.esperado) {
            case Resultado::Substituido:
            case Resultado::ReescritoNoLugar:
                EXPECT_EQ(erro, "") << caso.descricao;
                EXPECT_EQ(p.Ler("cfg/config.ini"), esperado) << caso.descricao;
                EXPECT_EQ(Inode(arquivo) == antes, caso.esperado == Resultado::ReescritoNoLugar) << caso.descricao;
                break;
            case Resultado::Falha:
                EXPECT_EQ(erro, "Unable to write to " + arquivo) << caso.descricao;
                EXPECT_EQ(p.Ler("cfg/config.ini"), original) << caso.descricao;
                break;
        }
        // Exactly one entry means no temporary copy is left, whether the write succeeded or
        // failed.
        EXPECT_EQ(std::distance(fs::directory_iterator(pasta), fs::directory_iterator()), 1) << caso.descricao;
    }
}

// A program killed at any moment of a write leaves the file whole, and every copy beside it readable by its
// owner only; removing the abandoned copies leaves the file alone in its folder.
TEST(ArquivoPerfil, KillDuringWriteLeavesWholeFileAndOnlyOwnerReadableCopies) {
    PastaTemporaria p;
    const std::string arquivo = p.Arquivo("config.ini");
    const std::string valor(200000, 'a');
    GravarValorPerfil(arquivo, "S", "k", valor);
    // The file's 0644 mode lets the check below show that copies do not take on its group or other
    // read bits.
    chmod(arquivo.c_str(), 0644);
    std::mt19937 sorteio(20261217);
    for (int morte = 0; morte < 15; ++morte) {
        const pid_t filho = fork();
        if (filho == 0) {
            // The child never leaves this loop; it rewrites the key with a, b, ..., z, a, ...
            // until killed.
            for (char c = 'a';; c = c == 'z' ? 'a' : static_cast<char>(c + 1))
                GravarValorPerfil(arquivo, "S", "k", std::string(valor.size(), c));
        }
        // Kills land between 0 and 30 ms into the loop, at moments that repeat from run to run
        // because the seed is fixed.
        std::this_thread::sleep_for(std::chrono::microseconds(std::uniform_int_distribution(0, 30000)(sorteio)));
        kill(filho, SIGKILL);
        waitpid(filho, nullptr, 0);

        const std::string texto = p.Ler("config.ini");
        const std::string inicio = "[S]\r\nk=";
        // A whole file is 7 + 200000 + 2 = 200009 bytes. Every value byte must equal the first
        // one, so no mix of two writes can pass.
        ASSERT_EQ(texto.size(), inicio.size() + valor.size() + 2) << "after kill " << morte;
        EXPECT_TRUE(texto == inicio + std::string(valor.size(), texto[inicio.size()]) + "\r\n")
            << "after kill " << morte;
        for (const auto& entrada : fs::directory_iterator(p.Caminho())) {
            if (entrada.path() == arquivo) continue;
            // Copies abandoned by the kill must have no group or other bits set.
            EXPECT_EQ(Modo(entrada.path()) & 077, 0u) << entrada.path() << " after kill " << morte;
        }
    }
    // Cleanup must remove every abandoned copy and keep the profile file itself.
    RemoverTemporariosAbandonados(arquivo);
    EXPECT_EQ(std::distance(fs::directory_iterator(p.Caminho()), fs::directory_iterator()), 1);
}
