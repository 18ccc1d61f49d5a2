// Export run throughput, side by side with a shell loop of curl uploads of the same files:
//   a whole export run of 2000 small files (upload, answer check, archive) against the stand-in web service
//   on loopback, against `for f in *.txt; do curl -F ...; done`: goal >= 3x faster per file.
// Usage: bench_envio [files (default 2000)] [bytes per file (default 2048)] [work folder (default: new, /tmp)]
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <string>

#include "Bancada.h"
#include "JanelaDeMedicao.h"
#include "ServidorQuorvane.h"
#include "settings/uConfiguracoes.h"
#include "upload/uThreadEnvio.h"
#include "util/TThread.h"

namespace {

void GerarArquivos(const fs::path& pasta, int quantidade, std::size_t tamanho) {
    fs::create_directories(pasta);
    for (int i = 0; i < quantidade; ++i) {
        std::string conteudo = "H|" + std::to_string(i) + "|15-03-2016 10:20:30\r\n";
        while (conteudo.size() < tamanho) conteudo += "10|" + std::to_string(i) + "|PRODUTO|1,00|UN\r\n";
        char nome[32];
        std::snprintf(nome, sizeof nome, "exp%05d.txt", i);
        std::ofstream(pasta / nome, std::ios::binary) << conteudo;
    }
}

int Contar(const fs::path& pasta) {
    int n = 0;
    for (const auto& entrada : fs::directory_iterator(pasta)) n += entrada.is_regular_file();
    return n;
}

}  // namespace

int main(int argc, char** argv) {
    const int quantidade = argc > 1 ? std::atoi(argv[1]) : 2000;
    const std::size_t tamanho = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 2048;
    const PastaDeTrabalho pasta(argc, argv, 3, "bench-envio");
    if (pasta.Caminho().empty()) return 2;
    const fs::path& trabalho = pasta.Caminho();
    bool ok = false;
    try {
        OpcoesServidor opcoes;
        opcoes.dados = trabalho / "servidor";
        ServidorQuorvane servidor(opcoes);
        servidor.Iniciar();
        const std::string endereco = servidor.EnderecoBase() + "zanth/importador/importador.php";
        const fs::path exportacao = trabalho / "exportar", enviados = trabalho / "enviados";
        fs::create_directories(enviados);
        TConfiguracoes::DefinirArquivo((trabalho / "ConfigQuorvane.ini").string());
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "token", "TOKEN");
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "WebService", servidor.EnderecoBase());
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "PastaExportacao", exportacao.string());
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", "PastaExportados", enviados.string());

        GerarArquivos(exportacao, quantidade, tamanho);
        JanelaDeMedicao janela;
        const double nosso = Cronometrar(
            [&] { TThread::Iniciar(std::make_unique<ThreadEnvio>(janela))->AguardarTermino(std::chrono::hours(1)); });
        if (Contar(enviados) != quantidade || servidor.Uploads().size() != static_cast<std::size_t>(quantidade))
            throw std::runtime_error("the export run did not send and archive every file (" + janela.ultimoLog + ")");

        const fs::path paraCurl = trabalho / "curl";
        GerarArquivos(paraCurl, quantidade, tamanho);
        const std::string laco =
            "sh -c 'for f in \"$1\"/*.txt; do curl -s -S -o /dev/null -F token=TOKEN -F "
            "versao=3.6 -F mac= -F \"arquivo=@$f;type=text/txt\" \"$2\" || exit 1; done' sh " +
            Aspas(paraCurl) + " '" + endereco + "'";
        const double referencia = Cronometrar([&] {
            if (!TerminouBem(laco)) throw std::runtime_error("the curl loop failed");
        });
        if (servidor.Uploads().size() != static_cast<std::size_t>(2 * quantidade))
            throw std::runtime_error("the curl loop did not send every file");
        servidor.Parar();

        const double razao = referencia / nosso;
        std::printf("%d files of %zu bytes\n", quantidade, tamanho);
        std::printf(
            "export run %7.2f s %7.2f ms/file | curl loop %7.2f s %7.2f ms/file | %.1fx faster (goal >= 3) %s\n", nosso,
            1000 * nosso / quantidade, referencia, 1000 * referencia / quantidade, razao,
            razao >= 3 ? "ok" : "BELOW GOAL");
        ok = razao >= 3;
    } catch (const std::exception& erro) {
        std::cerr << "bench_envio: " << erro.what() << "\n";
    }
    return ok ? 0 : 1;
}
