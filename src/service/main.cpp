// The service program: the synchronizer with no window, for a machine without a display (systemd starts it).
// Its one optional argument is the settings file to use instead of the window program's.
#include <sysexits.h>

#include <QCoreApplication>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>

#include "platform/InstanciaUnica.h"
#include "platform/LocalConfiguracoes.h"
#include "platform/Sinais.h"
#include "service/Servico.h"
#include "settings/uConfiguracoes.h"
#include "util/Texto.h"
#include "util/Textos.h"

int main(int argc, char* argv[]) {
    if (argc > 2) {
        std::fprintf(stderr, "%s\n", Cp1252ParaUtf8(txt::UsoServico).c_str());
        return EX_USAGE;
    }
    TConfiguracoes::DefinirArquivo(argc == 2 ? std::filesystem::absolute(argv[1]).string()
                                             : LocalizarArquivoConfiguracoes());
    // First of all: a signal sent right after the start must be a command, not the default end of the process.
    SinaisDoServico sinais;

    // Another program on the same settings file would send the same files twice. The status tells systemd not
    // to start it again and again (RestartPreventExitStatus).
    InstanciaUnica instancia(TConfiguracoes::Arquivo() + ".lock");
    if (!instancia.Obtida()) {
        std::fprintf(stderr, "%s\n", Cp1252ParaUtf8(txt::JaEmExecucao).c_str());
        return EX_UNAVAILABLE;
    }

    QCoreApplication aplicacao(argc, argv);
    QCoreApplication::setApplicationName(QString::fromStdString(Cp1252ParaUtf8(txt::TituloAplicacao)));
    Servico servico(stdout, stderr);
    servico.ReceberSinais(sinais);
    servico.Iniciar();
    const int codigo = QCoreApplication::exec();

    // A run stopped at the end takes no further step; it only gets a moment to tidy what it was writing. Then
    // the process ends at once, without the static destructors that a worker still unwinding might need.
    servico.Agendamento().AguardarExecucoesParadas(std::chrono::milliseconds(1500));
    std::fflush(nullptr);
    std::_Exit(codigo);
}
