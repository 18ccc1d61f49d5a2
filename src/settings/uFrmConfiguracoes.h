#pragma once
// The settings dialog: shows twelve settings, lets the user pick the three folders and writes the twelve
// keys back on "&Gravar". Also the folder picker it offers beside each folder field.
#include <QDialog>
#include <memory>
#include <string>
#include <vector>

class QAction;
class QKeyEvent;
class QLineEdit;
class QShowEvent;

namespace Ui {
class TFrmConfiguracoes;
}

// Lets the user choose a folder for `campo`, starting at the field's folder or, when it is empty, at the
// executable's. A confirmed choice replaces the field's text (and is reported at once when the settings file
// cannot hold its name); a cancelled one leaves it alone.
void SelecionarPasta(QLineEdit* campo);

class TFrmConfiguracoes : public QDialog {
    Q_OBJECT

public:
    explicit TFrmConfiguracoes(QWidget* parent = nullptr);
    ~TFrmConfiguracoes() override;

protected:
    void showEvent(QShowEvent* evento) override;
    void keyPressEvent(QKeyEvent* evento) override;

private:
    struct Campo;

    void FormShow();
    void btnExecutarClick();
    void ckbQuebrarArquivoAntesEnviarClick();
    void MarcarPastaInexistente(QLineEdit* campo);
    // The first folder field whose name the settings file cannot hold: nothing is saved while there is one.
    QLineEdit* PastaQueNaoCabe() const;
    void MostrarToken(bool mostrar);

    void CarregarCampos();
    void SalvarCampos();

    std::unique_ptr<Ui::TFrmConfiguracoes> ui;
    QAction* acaoMostrarToken;
    std::vector<Campo> campos;
    // How many of `campos` the last loading filled. A failed load leaves the rest in their initial state;
    // saving skips those the user has not touched, so a stored value is never replaced by a field the user
    // was never shown.
    std::size_t camposCarregados = 0;
};
