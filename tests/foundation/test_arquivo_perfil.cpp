#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

#include "platform/ArquivoPerfil.h"
#include "support/PastaTemporaria.h"

namespace fs = std::filesystem;

namespace {

mode_t Modo(const std::string& caminho) {
    struct stat info {};
    EXPECT_EQ(stat(caminho.c_str(), &info), 0);
    return info.st_mode & 07777;
}

}  // namespace

TEST(ArquivoPerfil, RegrasDeLeitura) {
    using namespace std::string_literals;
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
    PastaTemporaria p;
    for (const auto& caso : casos) {
        p.Escrever("perfil.ini", caso.conteudo);
        EXPECT_EQ(LerValorPerfil(p.Arquivo("perfil.ini"), caso.secao, caso.chave, "padrao"), caso.esperado)
            << caso.conteudo.substr(0, 60);
    }
    EXPECT_EQ(LerValorPerfil(p.Arquivo("falta.ini"), "S", "k", "padrao  "), "padrao");
    EXPECT_EQ(LerValorPerfil(p.Caminho(), "S", "k", "padrao"), "padrao");  // a folder, not a file
}

TEST(ArquivoPerfil, ArquivoNovoEmCp1252ComCrLfSoParaODono) {
    PastaTemporaria p;
    const std::string arquivo = p.Arquivo("novo.ini");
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
    GravarValorPerfil(p.Arquivo("c.ini"), "CONFIGURACAO", "token", "novo");
    GravarValorPerfil(p.Arquivo("c.ini"), "configuracao", "TimerImportacao", "15");
    GravarValorPerfil(p.Arquivo("c.ini"), "SINCRONIZACAO", "data_inicial", "");
    EXPECT_EQ(p.Ler("c.ini"), esperado);
}

TEST(ArquivoPerfil, GravarEmArquivoComLfMantemOEstilo) {
    const struct {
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
    const std::string enorme(1 << 20, 'y');
    p.Escrever("grande.ini", "[S]\r\nk=" + enorme + "\r\nj=v\r\n");
    EXPECT_EQ(LerValorPerfil(p.Arquivo("grande.ini"), "S", "k", ""), enorme.substr(0, 2047));
    GravarValorPerfil(p.Arquivo("grande.ini"), "S", "j", "w");
    EXPECT_EQ(p.Ler("grande.ini"), "[S]\r\nk=" + enorme + "\r\nj=w\r\n");

    std::string lixo;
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
    const std::string impossivel = p.Arquivo("arquivo/config.ini");
    try {
        GravarValorPerfil(impossivel, "S", "k", "v");
        FAIL() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_EQ(e.what(), "Unable to write to " + impossivel);
    }

    if (geteuid() == 0) GTEST_SKIP() << "root writes to read-only folders";
    p.Escrever("ro/config.ini", "[S]\r\nk=v\r\n");
    chmod(p.Arquivo("ro").c_str(), 0500);
    EXPECT_THROW(GravarValorPerfil(p.Arquivo("ro/config.ini"), "S", "k", "w"), std::runtime_error);
    EXPECT_EQ(p.Ler("ro/config.ini"), "[S]\r\nk=v\r\n");
    chmod(p.Arquivo("ro/config.ini").c_str(), 0);
    chmod(p.Arquivo("ro").c_str(), 0700);
    // An existing file that cannot be read is never replaced by one that lacks its other values.
    EXPECT_THROW(GravarValorPerfil(p.Arquivo("ro/config.ini"), "S", "j", "w"), std::runtime_error);
    chmod(p.Arquivo("ro/config.ini").c_str(), 0600);
    EXPECT_EQ(p.Ler("ro/config.ini"), "[S]\r\nk=v\r\n");
}
