// The program: one main window whose event loop is the program's life.
#include <QApplication>
#include <QMessageBox>
#include <QScreen>
#include <chrono>
#include <cstdio>
#include <cstdlib>

#include "platform/InstanciaUnica.h"
#include "platform/LocalConfiguracoes.h"
#include "settings/uConfiguracoes.h"
#include "ui/Aparencia.h"
#include "ui/TextoQt.h"
#include "ui/uFrmPrincipal.h"
#include "util/Textos.h"

int main(int argc, char* argv[]) {
    QApplication aplicacao(argc, argv);
    QApplication::setApplicationName(ParaQString(txt::TituloAplicacao));
    // The window may live in the tray, and an error report may be the last window to close: only FormClose
    // ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    PrepararFonte();
    QApplication::setWindowIcon(IconePrograma());
    QGuiApplication::setDesktopFileName(NomeDoIcone());  // ties the window to its desktop entry (Wayland)

    TConfiguracoes::DefinirArquivo(LocalizarArquivoConfiguracoes());
    InstanciaUnica instancia(TConfiguracoes::Arquivo() + ".lock");
    if (!instancia.Obtida()) {
        QMessageBox::warning(nullptr, ParaQString(txt::TituloAplicacao), ParaQString(txt::JaEmExecucao));
        return 1;
    }

    TFrmPrincipal janela;
    // exit(), not quit(): quit() would ask the window to close again, and silent mode may refuse.
    QObject::connect(&janela, &TFrmPrincipal::TerminoSolicitado, &aplicacao, [] { QCoreApplication::exit(0); });
    janela.adjustSize();
    if (const QScreen* tela = QGuiApplication::primaryScreen())
        janela.move(tela->availableGeometry().center() - janela.rect().center());
    janela.show();
    const int codigo = QApplication::exec();

    // A run stopped by the close takes no further step; it only gets a moment to tidy what it was writing.
    // Then the process ends at once, without the static destructors that a worker still unwinding might need.
    janela.Agendamento().AguardarExecucoesParadas(std::chrono::seconds(2));
    std::fflush(nullptr);
    std::_Exit(codigo);
}
