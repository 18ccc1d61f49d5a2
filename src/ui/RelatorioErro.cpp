/*
 * Shows the failure's report text in a modal critical box over `pai` and waits until the user
 * dismisses it.
 */
#include "ui/RelatorioErro.h"

#include <QMessageBox>

#include "ui/TextoQt.h"
#include "util/Textos.h"

void ExibirErro(QWidget* pai, const std::string& mensagem) {
    QMessageBox caixa(QMessageBox::Critical, ParaQString(txt::TituloAplicacao),
                      ParaQString(TextoDoRelatorioDeErro(mensagem)), QMessageBox::Ok, pai);
    caixa.exec();
}
