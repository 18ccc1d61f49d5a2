// The downloaded file as text lines: reading the header line and rewriting the file without it.
#include <gtest/gtest.h>

#include <filesystem>
#include <ostream>
#include <stdexcept>

#include "download/uProcessamentoArquivo.h"
#include "support/PastaTemporaria.h"

namespace {

// One mebibyte, the block size the boundary cases are built around: in cr_lf_across_blocks, "H\n"
// plus Mebibyte - 3 'x' bytes puts the CR at offset Mebibyte - 1, the last byte of the first
// block, and its LF at offset Mebibyte; in lf_opening_a_block, Mebibyte - 2 'x' bytes put the LF
// itself at offset Mebibyte.
const std::size_t Mebibyte = 1 << 20;

// One case: the file's bytes before the call and the exact bytes expected after it; descricao also
// names the generated test.
struct CasoRemocao {
    const char* descricao;
    std::string original;
    std::string esperado;
};
// Found by argument-dependent lookup, so failure messages show only the description and never dump
// the megabyte-long contents.
void PrintTo(const CasoRemocao& caso, std::ostream* saida) {
    *saida << caso.descricao;
}

class RemocaoDaPrimeiraLinha : public ::testing::TestWithParam<CasoRemocao> {};

// Every remaining line comes out ending in CR LF, whether it ended in LF, CR LF or nothing; the
// working file "temp/Novo.txt" must not survive a successful call.
TEST_P(RemocaoDaPrimeiraLinha, KeepsEveryOtherLineEndingWithCrLf) {
    PastaTemporaria pasta;
    pasta.Escrever("arquivo.txt", GetParam().original);
    RemoverPrimeiraLinhaDoArquivo(pasta.Arquivo("arquivo.txt"), pasta.Arquivo("temp"));
    EXPECT_EQ(pasta.Ler("arquivo.txt"), GetParam().esperado);
    EXPECT_FALSE(pasta.Existe("temp/Novo.txt"));
}

// In cr_before_end_of_file, "H\nx\r" becomes "x\r\r\n": a CR with no LF after it is line content,
// and CR LF is then appended. Each descricao becomes a test name, so it must be a unique
// identifier.
INSTANTIATE_TEST_SUITE_P(
    Arquivo, RemocaoDaPrimeiraLinha,
    ::testing::Values(CasoRemocao{"mixed_line_ends", "H|1|x|d\r\na\nb\r\nc\n", "a\r\nb\r\nc\r\n"},
                      CasoRemocao{"lone_cr_and_eof_byte_kept", "H\nc\rd\x1Az\r\nf", "c\rd\x1Az\r\nf\r\n"},
                      CasoRemocao{"no_final_line_end", "H\r\nultima", "ultima\r\n"},
                      CasoRemocao{"cr_before_end_of_file", "H\nx\r", "x\r\r\n"},
                      CasoRemocao{"empty_lines_kept", "H\r\n\n\r\nz\n", "\r\n\r\nz\r\n"},
                      CasoRemocao{"single_line", "H|1|x|d", ""}, CasoRemocao{"single_line_with_end", "H|1|x|d\n", ""},
                      CasoRemocao{"empty_file", "", ""},
                      // A CR LF split across two read blocks is still one line end.
                      CasoRemocao{"cr_lf_across_blocks", "H\n" + std::string(Mebibyte - 3, 'x') + "\r\ny\n",
                                  std::string(Mebibyte - 3, 'x') + "\r\ny\r\n"},
                      CasoRemocao{"lf_opening_a_block", "H\n" + std::string(Mebibyte - 2, 'x') + "\nz",
                                  std::string(Mebibyte - 2, 'x') + "\r\nz\r\n"},
                      CasoRemocao{"first_line_longer_than_a_block", std::string(Mebibyte + 5, 'H') + "\r\nz", "z\r\n"}),
    [](const auto& info) { return std::string(info.param.descricao); });

// Every missing folder on the temporary path is created, and the folder is still there afterwards.
TEST(RemocaoDaPrimeiraLinhaPasta, CreatesMissingTemporaryFolders) {
    PastaTemporaria pasta;
    pasta.Escrever("arquivo.txt", "H\nd\n");
    RemoverPrimeiraLinhaDoArquivo(pasta.Arquivo("arquivo.txt"), pasta.Arquivo("a/b/temp"));
    EXPECT_EQ(pasta.Ler("arquivo.txt"), "d\r\n");
    EXPECT_TRUE(std::filesystem::is_directory(pasta.Arquivo("a/b/temp")));
}

// A regular file named "temp" blocks creating the folder, so the call throws before the source is
// touched; a missing source also throws and leaves no Novo.txt.
TEST(RemocaoDaPrimeiraLinhaPasta, FailureLeavesTheFileAsItWas) {
    PastaTemporaria pasta;
    pasta.Escrever("arquivo.txt", "H\nd\n");
    pasta.Escrever("temp", "a file where the folder should be");
    EXPECT_ANY_THROW(RemoverPrimeiraLinhaDoArquivo(pasta.Arquivo("arquivo.txt"), pasta.Arquivo("temp")));
    EXPECT_EQ(pasta.Ler("arquivo.txt"), "H\nd\n");

    EXPECT_ANY_THROW(RemoverPrimeiraLinhaDoArquivo(pasta.Arquivo("nao_existe.txt"), pasta.Arquivo("temp2")));
    EXPECT_FALSE(pasta.Existe("temp2/Novo.txt"));
}

// A stop is checked before every block and before the rename: whichever check sees it, the file stays as it
// was and "Novo.txt" is gone.
TEST(RemocaoDaPrimeiraLinhaPasta, StopAtAnyBlockDeletesNovoTxtAndLeavesTheFile) {
    // A type of its own, so EXPECT_THROW proves the callback's exception leaves the call unchanged
    // rather than being turned into another error.
    struct Parada : std::runtime_error {
        Parada() : std::runtime_error("stopped") {}
    };
    PastaTemporaria pasta;
    // 2 + (2 * Mebibyte + 100) + 1 bytes span three blocks, so the callback runs three times
    // before blocks and once before the rename; pararNa 1 to 4 hits each of those checks.
    const std::string original = "H\n" + std::string(2 * Mebibyte + 100, 'x') + "\n";  // three blocks
    pasta.Escrever("arquivo.txt", original);
    for (int pararNa : {1, 2, 3, 4}) {  // 4: after the last block, before the rename
        // Reset for every pass, so each pass counts its own checks from one.
        int verificacoes = 0;
        EXPECT_THROW(RemoverPrimeiraLinhaDoArquivo(pasta.Arquivo("arquivo.txt"), pasta.Arquivo("temp"),
                                                   [&] {
                                                       if (++verificacoes == pararNa) throw Parada();
                                                   }),
                     Parada)
            << pararNa;
        EXPECT_TRUE(pasta.Ler("arquivo.txt") == original) << pararNa;
        EXPECT_FALSE(pasta.Existe("temp/Novo.txt")) << pararNa;
    }
}

// The line ends at the first LF, dropping only a CR directly before it; a CR elsewhere and a 0x1A
// byte are kept. An empty first line gives "", while an empty file gives std::nullopt.
TEST(PrimeiraLinha, EndsAtLfOrCrLfAndKeepsOtherBytes) {
    PastaTemporaria pasta;
    const auto primeira = [&](const std::string& conteudo) {
        pasta.Escrever("a.txt", conteudo);
        return LerPrimeiraLinha(pasta.Arquivo("a.txt"));
    };
    EXPECT_EQ(primeira("A|1|B|D\r\nx"), "A|1|B|D");
    EXPECT_EQ(primeira("A|1|B|D\nx"), "A|1|B|D");
    EXPECT_EQ(primeira("A\r|1\x1A|B|D"), "A\r|1\x1A|B|D");
    EXPECT_EQ(primeira("\r\nx"), "");
    EXPECT_EQ(primeira(""), std::nullopt);
    EXPECT_THROW(LerPrimeiraLinha(pasta.Arquivo("nao_existe.txt")), std::runtime_error);
}

}  // namespace
