#include "ui/RelatorioErro.h"

#include <QMessageBox>

#include "ui/TextoQt.h"
#include "util/Textos.h"

std::string TextoDoRelatorioDeErro(const std::string& mensagem) {
    if (!mensagem.empty() && static_cast<unsigned char>(mensagem.back()) > '.') return mensagem + ".";
    return mensagem;
}

void ExibirErro(QWidget* pai, const std::string& mensagem) {
    QMessageBox caixa(QMessageBox::Critical, ParaQString(txt::TituloAplicacao),
                      ParaQString(TextoDoRelatorioDeErro(mensagem)), QMessageBox::Ok, pai);
    caixa.exec();
}
