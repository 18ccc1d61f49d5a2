/*
 * Binds each INI key of the settings section to a dialog control through a list of Campo entries,
 * filled from the TConfiguracoes getters each time the program shows the dialog and written back
 * by the save button. A count of loaded entries and a per-control "changed by the user" test
 * decide what is written, so a load that fails partway never blanks the keys it did not reach. The
 * three folder fields are checked for Windows-1252 text before saving and turn red while they name
 * no existing folder; the token field can be hidden or revealed.
 */
#include "settings/uFrmConfiguracoes.h"

#include <QAction>
#include <QCheckBox>
#include <QDir>
#include <QFileDialog>
#include <QKeyEvent>
#include <QMessageBox>
#include <QScreen>
#include <QShowEvent>
#include <QStyle>
#include <exception>
#include <functional>

#include "platform/Arquivos.h"
#include "settings/uConfiguracoes.h"
#include "ui/Aparencia.h"
#include "ui/RelatorioErro.h"
#include "ui/TextoQt.h"
#include "ui_uFrmConfiguracoes.h"
#include "util/Texto.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"

namespace {

const std::string Secao = "CONFIGURACAO";

// The executable's folder as the picker wants it: no trailing separator (the root excepted).
QString PastaDoExecutavel() {
    // For example "/opt/app/" becomes "/opt/app", while "/" keeps its slash because its size is 1.
    std::string pasta = DiretorioDoExecutavel();
    if (pasta.size() > 1 && pasta.back() == '/') pasta.pop_back();
    return QString::fromStdString(pasta);
}

// The settings file holds Windows-1252 text: a folder name with another character would come back as a
// different, missing folder.
bool CabeNoArquivoDeConfiguracoes(const QString& pasta) {
    // The round trip gives back the same QString only when no character was lost in the
    // Windows-1252 conversion.
    return ParaQString(ParaTexto(pasta)) == pasta;
}

void AvisarPastaQueNaoCabe(QWidget* pai) {
    QMessageBox::warning(pai, ParaQString(txt::TituloAplicacao), ParaQString(txt::PastaComCaracteresInvalidos));
}

}  // namespace

void SelecionarPasta(QLineEdit* campo) {
    // An empty field opens the picker in the executable's folder; otherwise it starts at the
    // field's own text.
    const QString inicio = campo->text().isEmpty() ? PastaDoExecutavel() : campo->text();
    // Qt's own picker rather than the desktop's: it is the one that can be kept from creating folders
    // and from offering a box to type a path into.
    QFileDialog seletor(campo->window(), ParaQString(txt::SelecionarPasta), inicio);
    seletor.setFileMode(QFileDialog::Directory);
    seletor.setOptions(QFileDialog::ShowDirsOnly | QFileDialog::DontUseNativeDialog | QFileDialog::ReadOnly);
    // Hidden by object name; a name the dialog lacks gives a null pointer and is simply passed
    // over.
    for (const char* nome : {"newFolderButton", "fileNameLabel", "fileNameEdit"}) {
        if (auto* controle = seletor.findChild<QWidget*>(nome)) controle->hide();
    }
    // Cancelling, or accepting with no selection, leaves the field and its modified flag as they
    // were.
    if (seletor.exec() != QDialog::Accepted || seletor.selectedFiles().isEmpty()) return;
    campo->setText(QDir::toNativeSeparators(seletor.selectedFiles().constFirst()));
    // setText clears the modified flag; setting it again makes SalvarCampos treat the pick as a
    // change by the user.
    campo->setModified(true);
    // The text is kept even so; btnExecutarClick refuses to save until it is corrected.
    if (!CabeNoArquivoDeConfiguracoes(campo->text())) AvisarPastaQueNaoCabe(campo->window());
}

// One setting shown by the dialog: its key, how its control is filled and what is written back.
struct TFrmConfiguracoes::Campo {
    // The INI key under the CONFIGURACAO section.
    std::string chave;
    // Fills the control from its getter; may throw, which stops CarregarCampos at this entry.
    std::function<void()> carregar;
    // The text written back: a line edit's text as typed, or "-1"/"0" for a check box.
    std::function<std::string()> valor;
    // Decides, for an entry not reached by the last load, whether it is still written.
    std::function<bool()> alteradoPeloUsuario;
};

TFrmConfiguracoes::TFrmConfiguracoes(QWidget* parent) : QDialog(parent), ui(std::make_unique<Ui::TFrmConfiguracoes>()) {
    ui->setupUi(this);
    PrepararFonte();  // Tahoma, named by the form's style sheet
    setWindowFlags(Qt::Dialog | Qt::CustomizeWindowHint | Qt::WindowTitleHint | Qt::WindowCloseButtonHint |
                   Qt::MSWindowsFixedSizeDialogHint);

    const QIcon iconePasta = style()->standardIcon(QStyle::SP_DirOpenIcon);
    for (QToolButton* botao : {ui->SpeedButton1, ui->SpeedButton2, ui->SpeedButton4}) botao->setIcon(iconePasta);
    ui->btnExecutar->setIcon(style()->standardIcon(QStyle::SP_DialogSaveButton));

    acaoMostrarToken = ui->edtToken->addAction(
        QIcon::fromTheme("view-reveal-symbolic", style()->standardIcon(QStyle::SP_FileDialogContentsView)),
        QLineEdit::TrailingPosition);
    acaoMostrarToken->setCheckable(true);
    acaoMostrarToken->setToolTip(ParaQString(txt::MostrarToken));
    connect(acaoMostrarToken, &QAction::toggled, this, &TFrmConfiguracoes::MostrarToken);

    // QLineEdit::isModified turns true only on edits by the user, so a value set by carregar does
    // not count as a change.
    const auto texto = [](const char* chave, QLineEdit* campo, std::string (*getter)()) {
        return Campo{chave, [=] { campo->setText(ParaQString(getter())); }, [=] { return ParaTexto(campo->text()); },
                     [=] { return campo->isModified(); }};
    };
    const auto inteiro = [](const char* chave, QLineEdit* campo, int32_t (*getter)()) {
        return Campo{chave, [=] { campo->setText(QString::number(getter())); },
                     [=] { return ParaTexto(campo->text()); }, [=] { return campo->isModified(); }};
    };
    // clicked is not emitted by setChecked, so the flag records only clicks; it is shared because
    // each copy of the Campo's lambdas must see the same flag.
    const auto booleano = [this](const char* chave, QCheckBox* caixa, bool (*getter)()) {
        auto clicada = std::make_shared<bool>(false);
        connect(caixa, &QCheckBox::clicked, this, [clicada] { *clicada = true; });
        return Campo{chave, [=] { caixa->setChecked(getter()); },
                     [=] { return std::string(caixa->isChecked() ? "-1" : "0"); }, [=] { return *clicada; }};
    };
    Campo token = texto("token", ui->edtToken, &TConfiguracoes::GetToken);
    // Wraps the plain text loader: after filling, the token shows in clear only when it is the
    // not-configured placeholder, and is masked otherwise.
    token.carregar = [this, carregarTexto = token.carregar] {
        carregarTexto();
        MostrarToken(ParaTexto(ui->edtToken->text()) == txt::TokenNaoConfigurado);  // nothing secret to hide
    };
    // SalvarCampos treats the first camposCarregados entries as loaded, so this order decides
    // which keys a partial load protects.
    campos = {
        token,
        texto("PastaImportacao", ui->edtArquivosBaixadosQuorvane, &TConfiguracoes::GetPastaImportacao),
        texto("PastaExportacao", ui->edtArquivosParaEnvio, &TConfiguracoes::GetPastaExportacao),
        texto("PastaExportados", ui->edtPastaArquivosJaEnviadoQuorvane, &TConfiguracoes::GetPastaExportados),
        inteiro("TimerImportacao", ui->edtTimerImportacao, &TConfiguracoes::GetTimerImportacao),
        inteiro("TimerExportacao", ui->edtTimerExportacao, &TConfiguracoes::GetTimerExportacao),
        texto("ExecutarComandoPosDownload", ui->edtExecutarComandoPosDownload, &TConfiguracoes::GetComandoPosDownload),
        texto("ExecutarComandoPreEnvio", ui->edtComandoPreEnvio, &TConfiguracoes::GetComandoPreEnvio),
        booleano("QuebrarArquivo", ui->ckbQuebrarArquivoAntesEnviar, &TConfiguracoes::GetQuebrarArquivo),
        booleano("EnviarEmailParaSuporte", ui->cbEnviarEmail, &TConfiguracoes::GetEnviarEmailParaSuporte),
        inteiro("QtdeRegistrosArquivo", ui->edtQtdeLinhasArquivo, &TConfiguracoes::GetQtdeRegistrosArquivo),
        booleano("RemoverPrimeiraLinhaDoArquivo", ui->cbRemoverPrimeiraLinhaDoArquivo,
                 &TConfiguracoes::GetRemoverPrimeiraLinha),
    };

    connect(ui->btnExecutar, &QPushButton::clicked, this, &TFrmConfiguracoes::btnExecutarClick);
    // Each box re-runs the same handler, which reads only the split box, so the other two just
    // refresh the quantity field's state.
    for (QCheckBox* caixa :
         {ui->ckbQuebrarArquivoAntesEnviar, ui->cbEnviarEmail, ui->cbRemoverPrimeiraLinhaDoArquivo}) {
        connect(caixa, &QCheckBox::stateChanged, this, &TFrmConfiguracoes::ckbQuebrarArquivoAntesEnviarClick);
    }
    const std::pair<QToolButton*, QLineEdit*> pastas[] = {
        {ui->SpeedButton1, ui->edtArquivosBaixadosQuorvane},
        {ui->SpeedButton2, ui->edtArquivosParaEnvio},
        {ui->SpeedButton4, ui->edtPastaArquivosJaEnviadoQuorvane},
    };
    for (const auto& [botao, campo] : pastas) {
        // Also runs for the setText of each load, so the colour is right as soon as the fields are
        // filled.
        connect(campo, &QLineEdit::textChanged, this, [this, campo] { MarcarPastaInexistente(campo); });
        connect(botao, &QToolButton::clicked, this, [campo] { SelecionarPasta(campo); });
    }
}

TFrmConfiguracoes::~TFrmConfiguracoes() = default;

void TFrmConfiguracoes::showEvent(QShowEvent* evento) {
    QDialog::showEvent(evento);
    // Spontaneous show events come from the window system, such as a restore from minimised; only
    // a show by the program re-centres and reloads.
    if (evento->spontaneous()) return;
    if (QScreen* tela = screen()) move(tela->availableGeometry().center() - rect().center());
    FormShow();
}

void TFrmConfiguracoes::keyPressEvent(QKeyEvent* evento) {
    // There is no cancel button: Escape does not close the dialog.
    if (evento->matches(QKeySequence::Cancel)) {
        evento->accept();
        return;
    }
    QDialog::keyPressEvent(evento);
}

// A failed load is reported and the dialog stays open with the entries read before the failure.
void TFrmConfiguracoes::FormShow() {
    try {
        CarregarCampos();
    } catch (const std::exception& erro) {
        ExibirErro(this, erro.what());
    }
}

void TFrmConfiguracoes::btnExecutarClick() {
    // The first offending field takes the focus and nothing at all is written.
    if (QLineEdit* campo = PastaQueNaoCabe()) {
        AvisarPastaQueNaoCabe(this);
        campo->setFocus();
        return;
    }
    try {
        // Keys written before a failing write stay written; the dialog then stays open, and accept
        // runs only after every write succeeded.
        SalvarCampos();
    } catch (const std::exception& erro) {
        ExibirErro(this, erro.what());
        return;
    }
    accept();
}

void TFrmConfiguracoes::CarregarCampos() {
    // Reset first, so a reload that fails counts only the entries this load reached.
    camposCarregados = 0;
    for (const Campo& campo : campos) {
        campo.carregar();
        ++camposCarregados;
    }
    // Brings the quantity field's enabled state in line with the just-loaded split box.
    ckbQuebrarArquivoAntesEnviarClick();
}

void TFrmConfiguracoes::SalvarCampos() {
    for (std::size_t i = 0; i < campos.size(); ++i) {
        // An entry beyond a failed load is written only if the user changed it; otherwise its
        // control still holds the form's default.
        if (i < camposCarregados || campos[i].alteradoPeloUsuario()) {
            TConfiguracoes::GravarConfiguracao(Secao, campos[i].chave, campos[i].valor());
        }
    }
}

void TFrmConfiguracoes::ckbQuebrarArquivoAntesEnviarClick() {
    ui->edtQtdeLinhasArquivo->setEnabled(ui->ckbQuebrarArquivoAntesEnviar->isChecked());
}

QLineEdit* TFrmConfiguracoes::PastaQueNaoCabe() const {
    // Checked in the dialog's order, so the first unfit folder is the one reported.
    for (QLineEdit* campo :
         {ui->edtArquivosBaixadosQuorvane, ui->edtArquivosParaEnvio, ui->edtPastaArquivosJaEnviadoQuorvane}) {
        if (!CabeNoArquivoDeConfiguracoes(campo->text())) return campo;
    }
    return nullptr;
}

void TFrmConfiguracoes::MarcarPastaInexistente(QLineEdit* campo) {
    // Both conditions must hold; a folder name that does not fit is marked red even if it exists.
    if (CabeNoArquivoDeConfiguracoes(campo->text()) && EhPastaExistente(TextoParaNativo(ParaTexto(campo->text())))) {
        campo->setPalette(QPalette());  // back to the inherited, normal text colour
        return;
    }
    QPalette paleta = campo->palette();
    paleta.setColor(QPalette::Text, Qt::red);
    campo->setPalette(paleta);
}

void TFrmConfiguracoes::MostrarToken(bool mostrar) {
    // The action emits toggled only when its state changes, so the call back into this method from
    // that signal finds it already set and stops there.
    acaoMostrarToken->setChecked(mostrar);
    ui->edtToken->setEchoMode(mostrar ? QLineEdit::Normal : QLineEdit::Password);
}
