// The pre-send command: split like a shell splits words, started without a shell, awaited, abandoned on stop.
#include <gtest/gtest.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <optional>

#include "platform/Processo.h"
#include "support/PastaTemporaria.h"

using namespace std::chrono_literals;
using Palavras = std::vector<std::string>;

namespace {

// A line and its expected words, or nullopt when the line cannot be split.
struct CasoDivisao {
    std::string linha;
    std::optional<Palavras> palavras;
};

void PrintTo(const CasoDivisao& caso, std::ostream* os) {
    *os << caso.linha;
}

class DivisaoLinha : public testing::TestWithParam<CasoDivisao> {};

TEST_P(DivisaoLinha, SplitsLikeAShell) {
    EXPECT_EQ(DividirLinhaDeComando(GetParam().linha), GetParam().palavras);
}

// Inside double quotes a backslash escapes only quote, backslash and dollar and otherwise stays;
// single quotes keep everything; $HOME and * stay literal; backslash-newline joins words; an
// unclosed quote, blank or empty line gives nullopt.
INSTANTIATE_TEST_SUITE_P(
    Casos, DivisaoLinha,
    testing::Values(CasoDivisao{"  prog  a\tb \n c ", Palavras{"prog", "a", "b", "c"}},
                    CasoDivisao{R"(prog "a b" 'c d')", Palavras{"prog", "a b", "c d"}},
                    CasoDivisao{R"(prog a\ b \"x \\)", Palavras{"prog", "a b", "\"x", "\\"}},
                    CasoDivisao{R"(prog "\"\\\$\a" '\n')", Palavras{"prog", R"("\$\a)", R"(\n)"}},
                    CasoDivisao{R"(pro"g"'s' '' $HOME *)", Palavras{"progs", "", "$HOME", "*"}},
                    CasoDivisao{"a\\\nb", Palavras{"ab"}},
                    CasoDivisao{"/opt/erp/exportação.sh --já", Palavras{"/opt/erp/exportação.sh", "--já"}},
                    CasoDivisao{R"(prog "aberto)", std::nullopt}, CasoDivisao{"prog 'aberto", std::nullopt},
                    CasoDivisao{"   ", std::nullopt}, CasoDivisao{"", std::nullopt}));

// A stop callback that never asks to stop.
auto Nunca = [] { return false; };

TEST(Processo, WaitsForTheCommandInItsOwnFolderAndEnvironment) {
    PastaTemporaria pasta;
    // Overwrites any existing value, so the child can only print "herdado" by inheriting the
    // environment.
    ASSERT_EQ(setenv("QUORVANE_TESTE_AMBIENTE", "herdado", 1), 0);
    const std::string saida = pasta.Arquivo("saida.txt");
    // Written only after a pause: found complete only if the call waited.
    EXPECT_TRUE(ExecutarProcessoEAguardar(
        "sh -c 'sleep 0.3; pwd > \"$1\"; echo \"$QUORVANE_TESTE_AMBIENTE\" >> \"$1\"' sh " + saida, Nunca));
    char cwd[4096];
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    // The child's directory must equal the test's own current directory.
    EXPECT_EQ(pasta.Ler("saida.txt"), std::string(cwd) + "\nherdado\n");
}

TEST(Processo, ExitStatusDoesNotMatterAndAMissingProgramReturnsAtOnce) {
    // Exit status 3 still counts as success, while a program that cannot start, or a line that
    // cannot be split, gives false.
    EXPECT_TRUE(ExecutarProcessoEAguardar("sh -c 'exit 3'", Nunca));
    EXPECT_FALSE(ExecutarProcessoEAguardar("programa-quorvane-inexistente --x", Nunca));
    EXPECT_FALSE(ExecutarProcessoEAguardar("'aspas abertas", Nunca));
}

TEST(Processo, OwnDescriptorsAreNotInherited) {
    PastaTemporaria pasta;
    int tubo[2];
    ASSERT_EQ(pipe(tubo), 0);  // without close-on-exec
    const std::string saida = pasta.Arquivo("fd.txt");
    // The child looks for the write end's number under /proc/self/fd; "fechado" means the
    // descriptor did not reach it.
    ExecutarProcessoEAguardar("sh -c 'if [ -e /proc/self/fd/" + std::to_string(tubo[1]) +
                                  " ]; then echo herdado; else echo fechado; fi > \"$1\"' sh " + saida,
                              Nunca);
    close(tubo[0]);
    close(tubo[1]);
    EXPECT_EQ(pasta.Ler("fd.txt"), "fechado\n");
}

TEST(Processo, StopFlagEndsTheWait) {
    std::atomic<bool> parar{false};
    const auto inicio = std::chrono::steady_clock::now();
    // The flag is raised after 200 ms, long before the 5-second sleep ends; a true result well
    // under 4 seconds shows the wait ended on the flag.
    std::thread sinal([&] {
        std::this_thread::sleep_for(200ms);
        parar = true;
    });
    // The command keeps running afterwards, away from the test's output.
    EXPECT_TRUE(ExecutarProcessoEAguardar("sh -c 'exec sleep 5 >/dev/null 2>&1'", [&] { return parar.load(); }));
    sinal.join();
    EXPECT_LT(std::chrono::steady_clock::now() - inicio, 4s);
}

}  // namespace
