// The real program driven as a user would: both runs by clicks, a second start refused, a close.
#include "ProgramaSobXvfb.h"

using namespace std::chrono_literals;

namespace {

TEST_F(Programa, EnviarEBuscarArquivosPorCliquesEFechar) {
    pasta.Escrever("exportacao/pedido.txt", "H|1\r\nlinha\r\n");
    auto programa = IniciarPrograma();
    const std::string janela = JanelaChamada("Quorvane Sincronizador 3.6");
    ASSERT_FALSE(janela.empty()) << "the main window did not show";

    ClicarEnviar(janela);
    ASSERT_TRUE(Aguardar([&] { return Arquivos(pasta.Arquivo("enviados")).size() == 1; }, 30s));
    ASSERT_EQ(servidor.Uploads().size(), 1u);
    EXPECT_EQ(servidor.Uploads()[0].nomeEnviado, pasta.Arquivo("exportacao") + "/pedido.txt");
    EXPECT_TRUE(Arquivos(pasta.Arquivo("exportacao")).empty());

    // The buttons come back when the run has ended: click until the import run starts.
    ASSERT_TRUE(Aguardar(
        [&] {
            ClicarBuscar(janela);
            return Aguardar([&] { return !servidor.Exportacoes().empty(); }, 1s);
        },
        20s));
    ASSERT_TRUE(Aguardar([&] { return servidor.Finalizacoes().size() == 1; }, 30s));
    const std::string baixado = servidor.Exportacoes()[0].nomeArquivo;
    EXPECT_EQ(Arquivos(pasta.Arquivo("importacao")), std::vector<std::string>{baixado});

    // A second program on the same settings file says so and ends.
    auto segundo = IniciarPrograma();
    const std::string aviso = JanelaChamada("^Sincronizador Quorvane$");
    ASSERT_FALSE(aviso.empty()) << "no message from the second program";
    Xdotool("windowfocus --sync " + aviso);
    Xdotool("key --window " + aviso + " Return");
    EXPECT_EQ(segundo->Aguardar(10s), std::optional<int>(1));

    PedirFechamento(display_, janela);
    EXPECT_EQ(programa->Aguardar(10s), std::optional<int>(0));
}

}  // namespace
