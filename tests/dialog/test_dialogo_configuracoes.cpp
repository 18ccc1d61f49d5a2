// The settings dialog, offscreen, on a settings file of each test's own: what it shows, what it writes,
// how it reports failures and how it drives the folder picker.
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QFileDialog>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <QTimer>
#include <QToolButton>
#include <filesystem>
#include <functional>
#include <memory>

#include "settings/uConfiguracoes.h"
#include "settings/uFrmConfiguracoes.h"
#include "support/AmbienteQt.h"
#include "support/LimiteDeTamanho.h"
#include "support/PastaTemporaria.h"
#include "util/Texto.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"

namespace {

// A settings file of section CONFIGURACAO, lines ended as the store ends them.
std::string Ini(std::initializer_list<std::string> linhas) {
    // Every line, the last included, ends in "\r\n", so an expected file compares byte for byte
    // with what the store writes.
    std::string texto = "[CONFIGURACAO]\r\n";
    for (const std::string& linha : linhas) texto += linha + "\r\n";
    return texto;
}

// One message box as the responder saw it, recorded before it is closed.
struct CaixaExibida {
    QString titulo;
    QString texto;
    QMessageBox::Icon icone;
};

class DialogoConfiguracoes : public ::testing::Test {
protected:
    // Points the settings store at this test's file before any dialog opens. `ini` is already set
    // because members are initialised before the constructor body runs.
    DialogoConfiguracoes() {
        TConfiguracoes::DefinirArquivo(ini);
        // Message boxes and the folder picker run their own event loop: answer them from a timer, as a
        // user would.
        respondedor.setInterval(5);
        // Ticks every 5 ms for the whole test, so a modal window opened inside click() or show()
        // is answered without the test itself returning to the event loop.
        QObject::connect(&respondedor, &QTimer::timeout, [this] { ResponderJanelaModal(); });
        respondedor.start();
    }

    // A message box is recorded and closed with Ok. A folder picker is counted and handed to
    // respostaSeletor. Any other widget, or no modal widget at all, is left alone.
    void ResponderJanelaModal() {
        QWidget* modal = QApplication::activeModalWidget();
        if (auto* caixa = qobject_cast<QMessageBox*>(modal)) {
            caixas.push_back({caixa->windowTitle(), caixa->text(), caixa->icon()});
            caixa->done(QMessageBox::Ok);
        } else if (auto* seletor = qobject_cast<QFileDialog*>(modal)) {
            ++seletoresAbertos;
            respostaSeletor(*seletor);
        }
    }

    void Abrir() {
        // Replacing the pointer destroys the previous dialog, so a test can reopen on the file it
        // has just written.
        dialogo = std::make_unique<TFrmConfiguracoes>();
        dialogo->show();
    }

    template <class T>
    T* C(const char* nome) const {
        // Throws with the object name instead of returning null, so a renamed control fails the
        // test with a readable message.
        T* controle = dialogo->findChild<T*>(nome);
        if (controle == nullptr) throw std::runtime_error(std::string("no control ") + nome);
        return controle;
    }
    QString Texto(const char* nome) const { return C<QLineEdit>(nome)->text(); }
    bool Vermelho(const char* nome) const {
        // True only for pure red text in the field's own palette.
        return C<QLineEdit>(nome)->palette().color(QPalette::Text) == QColor(Qt::red);
    }
    bool CorNormal(const char* nome) const {
        // Compares against the dialog's palette. Both this and Vermelho can be false at once,
        // which is why tests check both.
        return C<QLineEdit>(nome)->palette().color(QPalette::Text) == dialogo->palette().color(QPalette::Text);
    }
    void Gravar() const { C<QPushButton>("btnExecutar")->click(); }
    std::string Arquivo() const { return pasta.Ler("ConfigQuorvane.ini"); }

    PastaTemporaria pasta;
    // Declared after `pasta` because it is initialised from it; reordering the members would use
    // `pasta` before it exists.
    const std::string ini = pasta.Arquivo("ConfigQuorvane.ini");
    QTimer respondedor;
    std::vector<CaixaExibida> caixas;
    int seletoresAbertos = 0;
    // By default every picker is cancelled.
    std::function<void(QFileDialog&)> respostaSeletor = [](QFileDialog& seletor) { seletor.reject(); };
    std::unique_ptr<TFrmConfiguracoes> dialogo;
};

// The three folder fields, in the same order as the keys PastaImportacao, PastaExportacao and
// PastaExportados.
const char* const CamposDePasta[] = {"edtArquivosBaixadosQuorvane", "edtArquivosParaEnvio",
                                     "edtPastaArquivosJaEnviadoQuorvane"};

TEST_F(DialogoConfiguracoes, WithoutSettingsFileShowsDefaultsAndSavingWritesTheTwelveKeysInOrder) {
    Abrir();
    EXPECT_EQ(Texto("edtToken"), QString::fromUtf8("TOKEN NÂO CONFIGURADO"));
    // The default token is shown in plain text; only a stored token is hidden, as a later test
    // shows.
    EXPECT_EQ(C<QLineEdit>("edtToken")->echoMode(), QLineEdit::Normal);
    for (const char* nome : CamposDePasta) {
        EXPECT_EQ(Texto(nome), "") << nome;
        EXPECT_TRUE(CorNormal(nome)) << nome;
    }
    EXPECT_EQ(Texto("edtTimerImportacao"), "60");
    EXPECT_EQ(Texto("edtTimerExportacao"), "60");
    EXPECT_EQ(Texto("edtExecutarComandoPosDownload"), "");
    EXPECT_EQ(Texto("edtComandoPreEnvio"), "");
    EXPECT_EQ(Texto("edtQtdeLinhasArquivo"), "4000");
    // Disabled because the split box starts unchecked.
    EXPECT_FALSE(C<QLineEdit>("edtQtdeLinhasArquivo")->isEnabled());
    for (const char* nome : {"ckbQuebrarArquivoAntesEnviar", "cbEnviarEmail", "cbRemoverPrimeiraLinhaDoArquivo"}) {
        EXPECT_FALSE(C<QCheckBox>(nome)->isChecked()) << nome;
    }

    Gravar();

    // A successful save also closes the dialog.
    EXPECT_FALSE(dialogo->isVisible());
    // With no file, every key is appended in the dialog's order, and unchecked boxes are written
    // as 0.
    EXPECT_EQ(Arquivo(),
              Ini({"token=" + txt::TokenNaoConfigurado,
                   "PastaImportacao=", "PastaExportacao=", "PastaExportados=", "TimerImportacao=60",
                   "TimerExportacao=60", "ExecutarComandoPosDownload=", "ExecutarComandoPreEnvio=", "QuebrarArquivo=0",
                   "EnviarEmailParaSuporte=0", "QtdeRegistrosArquivo=4000", "RemoverPrimeiraLinhaDoArquivo=0"}));
    EXPECT_TRUE(caixas.empty());
}

TEST_F(DialogoConfiguracoes, FormTextsWindowAndKeyboard) {
    pasta.Escrever("ConfigQuorvane.ini", Ini({"QuebrarArquivo=-1"}));  // the lines field takes the focus
    Abrir();
    EXPECT_EQ(dialogo->windowTitle(), QString::fromUtf8("Configurações"));
    // Equal minimum and maximum sizes fix the window at 950 by 414.
    EXPECT_EQ(dialogo->minimumSize(), QSize(950, 414));
    EXPECT_EQ(dialogo->maximumSize(), QSize(950, 414));
    EXPECT_TRUE(dialogo->windowFlags() & Qt::WindowCloseButtonHint);
    EXPECT_FALSE(dialogo->windowFlags() & (Qt::WindowMinimizeButtonHint | Qt::WindowMaximizeButtonHint));

    QStringList rotulos;
    for (const QLabel* rotulo : dialogo->findChildren<QLabel*>()) rotulos << rotulo->text();
    for (const char* texto :
         {"Token da Empresa", "Pasta dos arquivos recebidos do Quorvane  WEB",
          "Pasta dos arquivos que serão enviados ao Quorvane WEB", "Pasta dos arquivos já enviados ao Quorvane WEB",
          "Intervalo de recebimento automático dos arquivos do Quorvane",
          "Intervalo de envio automático dos arquivos ao Quorvane", "Executar antes de iniciar o envio de arquivo",
          "Executar após baixar um novo arquivo", "linhas por arquivo"}) {
        EXPECT_EQ(rotulos.count(QString::fromUtf8(texto)), 1) << texto;
    }
    EXPECT_EQ(rotulos.count("Minutos"), 2);
    const std::pair<const char*, const char*> grupos[] = {{"gbPastas", "Configuração de pastas"},
                                                          {"gbTimer", "Configuração do Timer"},
                                                          {"gbComandos", "Execução de Comandos"},
                                                          {"gbDiversos", "Diversos"}};
    for (const auto& [nome, titulo] : grupos) {
        EXPECT_EQ(C<QGroupBox>(nome)->title(), QString::fromUtf8(titulo));
        EXPECT_TRUE(C<QGroupBox>(nome)->font().bold()) << nome;
    }
    EXPECT_FALSE(C<QLabel>("lblArquivosBaixadosQuorvane")->font().bold());
    EXPECT_EQ(C<QCheckBox>("cbEnviarEmail")->text(), "Habilitar envio de e-mail para suporte do Quorvane");
    EXPECT_EQ(C<QCheckBox>("ckbQuebrarArquivoAntesEnviar")->text(), "Quebrar arquivo antes de enviar");
    EXPECT_EQ(C<QCheckBox>("cbRemoverPrimeiraLinhaDoArquivo")->text(), "Remover primeira linha do arquivo baixado");
    EXPECT_EQ(C<QPushButton>("btnExecutar")->text(), "&Gravar");

    dialogo->activateWindow();
    // Keyboard focus and Tab handling need the window to be active, even offscreen.
    ASSERT_TRUE(QTest::qWaitForWindowActive(dialogo.get()));
    QStringList ordem;
    // Thirteen presses visit each focusable control once. The Gravar button comes second, right
    // after the token.
    for (int i = 0; i < 13; ++i) {
        ordem << QApplication::focusWidget()->objectName();
        QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
    }
    EXPECT_EQ(ordem,
              QStringList({"edtToken", "btnExecutar", "edtTimerImportacao", "edtTimerExportacao",
                           "edtArquivosBaixadosQuorvane", "edtArquivosParaEnvio", "edtPastaArquivosJaEnviadoQuorvane",
                           "edtExecutarComandoPosDownload", "edtComandoPreEnvio", "cbEnviarEmail",
                           "ckbQuebrarArquivoAntesEnviar", "edtQtdeLinhasArquivo", "cbRemoverPrimeiraLinhaDoArquivo"}));

    // No default and no cancel button: Enter and Escape neither save nor close.
    C<QLineEdit>("edtTimerImportacao")->setFocus();
    QTest::keyClick(C<QLineEdit>("edtTimerImportacao"), Qt::Key_Return);
    QTest::keyClick(C<QLineEdit>("edtTimerImportacao"), Qt::Key_Escape);
    C<QPushButton>("btnExecutar")->setFocus();
    QTest::keyClick(C<QPushButton>("btnExecutar"), Qt::Key_Return);
    QTest::keyClick(C<QPushButton>("btnExecutar"), Qt::Key_Escape);
    EXPECT_TRUE(dialogo->isVisible());
    // The file is exactly as written before the dialog opened.
    EXPECT_EQ(Arquivo(), Ini({"QuebrarArquivo=-1"}));

    // Alt+G is "&Gravar".
    QTest::keyClick(C<QLineEdit>("edtTimerImportacao"), Qt::Key_G, Qt::AltModifier);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !dialogo->isVisible(); }, 2000));  // a mnemonic clicks after a delay
    // The file now differs from its earlier content, so the mnemonic saved it.
    EXPECT_NE(Arquivo(), Ini({"QuebrarArquivo=-1"}));
}

TEST_F(DialogoConfiguracoes, StoredValuesRoundTripUnchangedAndTextsAreWrittenAsTyped) {
    // Checked boxes are stored as -1; this file also holds a negative interval and a zero line
    // count, all of which must come back byte for byte.
    const std::string guardado =
        Ini({"token=QUJD", "PastaImportacao=" + W("/pasta/importação"), "PastaExportacao=/pasta/exp",
             "PastaExportados=/pasta/enviados", "TimerImportacao=15", "TimerExportacao=-5",
             "ExecutarComandoPosDownload=" + W("abrir \"ação\""), "ExecutarComandoPreEnvio=preparar.sh",
             "QuebrarArquivo=-1", "EnviarEmailParaSuporte=-1", "QtdeRegistrosArquivo=0",
             "RemoverPrimeiraLinhaDoArquivo=-1"});
    pasta.Escrever("ConfigQuorvane.ini", guardado);
    Abrir();
    EXPECT_EQ(Texto("edtArquivosBaixadosQuorvane"), QString::fromUtf8("/pasta/importação"));
    EXPECT_EQ(Texto("edtExecutarComandoPosDownload"), QString::fromUtf8("abrir \"ação\""));
    EXPECT_EQ(Texto("edtTimerExportacao"), "-5");
    EXPECT_TRUE(C<QCheckBox>("cbEnviarEmail")->isChecked());
    // Enabled because QuebrarArquivo is -1.
    EXPECT_TRUE(C<QLineEdit>("edtQtdeLinhasArquivo")->isEnabled());

    // A stored token is hidden until the user asks to see it.
    QLineEdit* token = C<QLineEdit>("edtToken");
    EXPECT_EQ(token->text(), "QUJD");
    EXPECT_EQ(token->echoMode(), QLineEdit::Password);
    // The single action on the token field is the show toggle that trigger() fires next.
    ASSERT_EQ(token->actions().size(), 1);
    token->actions().first()->trigger();
    EXPECT_EQ(token->echoMode(), QLineEdit::Normal);

    Gravar();
    // Nothing is reformatted: the saved file equals the stored one.
    EXPECT_EQ(Arquivo(), guardado);

    // Reopens on the file just saved.
    Abrir();
    C<QLineEdit>("edtTimerImportacao")->clear();
    // Spaces and a letter are kept, which shows the interval is not checked on save.
    QTest::keyClicks(C<QLineEdit>("edtTimerImportacao"), " 3x ");
    C<QLineEdit>("edtComandoPreEnvio")->clear();
    QTest::keyClicks(C<QLineEdit>("edtComandoPreEnvio"), "  ");
    // The accented letter is sent as a key event carrying its text, between the typed spaces.
    QTest::sendKeyEvent(QTest::Click, C<QLineEdit>("edtComandoPreEnvio"), Qt::Key_Eacute, QString::fromUtf8("é"),
                        Qt::NoModifier);
    QTest::keyClicks(C<QLineEdit>("edtComandoPreEnvio"), " ");
    Gravar();
    // Written as typed, with its leading and trailing spaces.
    EXPECT_NE(Arquivo().find("\r\nTimerImportacao= 3x \r\n"), std::string::npos);
    EXPECT_NE(Arquivo().find("\r\nExecutarComandoPreEnvio=" + W("  é ") + "\r\n"), std::string::npos);
}

TEST_F(DialogoConfiguracoes, StoredFolderIsRedAtOpeningExactlyWhenItIsNotAnExistingFolder) {
    // A real folder whose name is not plain ASCII.
    std::filesystem::create_directory(pasta.Arquivo("Pasta ção"));
    struct Caso {
        std::string guardado;
        bool vermelho;
    };
    // A missing path is red, an existing folder is normal, and the settings file's own path, which
    // exists as a file by the time the dialog opens, is red.
    const Caso casos[] = {
        {pasta.Arquivo("nao-existe"), true},
        {W(pasta.Arquivo("Pasta ção")), false},
        {ini, true},  // a file, not a folder
    };
    for (const Caso& caso : casos) {
        pasta.Escrever("ConfigQuorvane.ini", Ini({"PastaExportados=" + caso.guardado}));
        Abrir();
        EXPECT_EQ(Vermelho("edtPastaArquivosJaEnviadoQuorvane"), caso.vermelho) << caso.guardado;
        // Both checks, because a field can be neither red nor normal.
        EXPECT_EQ(CorNormal("edtPastaArquivosJaEnviadoQuorvane"), !caso.vermelho) << caso.guardado;
    }
}

TEST_F(DialogoConfiguracoes, EmptyFolderFieldIsNormalUntilTypedIntoAndErased) {
    Abrir();
    QLineEdit* campo = C<QLineEdit>("edtArquivosParaEnvio");
    // An empty field is not marked on opening.
    EXPECT_TRUE(CorNormal("edtArquivosParaEnvio"));
    QTest::keyClicks(campo, "x");
    QTest::keyClick(campo, Qt::Key_Backspace);
    EXPECT_EQ(campo->text(), "");
    // Once edited, an empty field is red.
    EXPECT_TRUE(Vermelho("edtArquivosParaEnvio"));
    // Typing the existing temporary folder into the now empty field clears the mark.
    QTest::keyClicks(campo, QString::fromStdString(pasta.Caminho()));
    EXPECT_TRUE(CorNormal("edtArquivosParaEnvio"));
}

TEST_F(DialogoConfiguracoes, HexadecimalIntervalIsShownAndSavedInDecimal) {
    // "$3C" is hexadecimal for 60.
    pasta.Escrever("ConfigQuorvane.ini", Ini({"TimerImportacao=$3C"}));
    Abrir();
    EXPECT_EQ(Texto("edtTimerImportacao"), "60");
    Gravar();
    // The file starts with the header and this line, so a key already in the file is rewritten in
    // its place.
    EXPECT_EQ(Arquivo().rfind(Ini({"TimerImportacao=60"}), 0), 0u) << Arquivo();
}

TEST_F(DialogoConfiguracoes, OnlyTheSplitBoxEnablesTheLinesField) {
    pasta.Escrever("ConfigQuorvane.ini", Ini({"QuebrarArquivo=-1"}));
    Abrir();
    QLineEdit* linhas = C<QLineEdit>("edtQtdeLinhasArquivo");
    EXPECT_TRUE(linhas->isEnabled());
    // Starts checked. Clicks make the split box false, true, false, and clicking the other two
    // boxes never changes the lines field.
    for (bool quebrar : {false, true, false}) {
        C<QCheckBox>("ckbQuebrarArquivoAntesEnviar")->click();
        EXPECT_EQ(linhas->isEnabled(), quebrar);
        for (const char* outra : {"cbEnviarEmail", "cbRemoverPrimeiraLinhaDoArquivo"}) {
            C<QCheckBox>(outra)->click();
            EXPECT_EQ(linhas->isEnabled(), quebrar) << outra;
        }
    }
    // A disabled lines field is saved all the same.
    Gravar();
    // The default 4000 is written even though the field is disabled.
    EXPECT_NE(Arquivo().find("\r\nQtdeRegistrosArquivo=4000\r\n"), std::string::npos);
}

TEST_F(DialogoConfiguracoes, CloseBoxWritesNothing) {
    const std::string guardado = Ini({"token=QUJD", "TimerImportacao=$3C", "QuebrarArquivo=-1"});
    pasta.Escrever("ConfigQuorvane.ini", guardado);
    Abrir();
    QTest::keyClicks(C<QLineEdit>("edtToken"), "novo");
    QTest::keyClicks(C<QLineEdit>("edtArquivosBaixadosQuorvane"), "/outra");
    C<QCheckBox>("ckbQuebrarArquivoAntesEnviar")->click();
    // Closes without pressing Gravar.
    dialogo->close();
    EXPECT_FALSE(dialogo->isVisible());
    // Typed text, the toggled box and even the hexadecimal "$3C" stay as stored.
    EXPECT_EQ(Arquivo(), guardado);
}

TEST_F(DialogoConfiguracoes, InvalidIntervalIsReportedAtOpeningAndLoadingStopsThere) {
    pasta.Escrever("ConfigQuorvane.ini",
                   Ini({"token=QUJD", "TimerExportacao=abc", "QuebrarArquivo=-1", "QtdeRegistrosArquivo=100"}));
    Abrir();
    ASSERT_EQ(caixas.size(), 1u);
    EXPECT_EQ(caixas[0].titulo, "Sincronizador Quorvane");
    // The only message shown on opening names the bad value.
    EXPECT_EQ(caixas[0].texto, "'abc' is not a valid integer value.");
    EXPECT_EQ(caixas[0].icone, QMessageBox::Critical);
    EXPECT_TRUE(dialogo->isVisible());

    EXPECT_EQ(Texto("edtToken"), "QUJD");
    // The token and this interval come before the bad key: the token is loaded and the interval
    // shows its default, while every field after the bad key stays empty.
    EXPECT_EQ(Texto("edtTimerImportacao"), "60");
    for (const char* nome :
         {"edtTimerExportacao", "edtExecutarComandoPosDownload", "edtComandoPreEnvio", "edtQtdeLinhasArquivo"}) {
        EXPECT_EQ(Texto(nome), "") << nome;
    }
    // Unchecked even though QuebrarArquivo is -1 in the file, because loading never reached it.
    EXPECT_FALSE(C<QCheckBox>("ckbQuebrarArquivoAntesEnviar")->isChecked());
    EXPECT_TRUE(C<QLineEdit>("edtQtdeLinhasArquivo")->isEnabled());  // the enabling rule never ran

    // Saving writes what was loaded and what the user changed; the keys never shown keep their values.
    QTest::keyClicks(C<QLineEdit>("edtComandoPreEnvio"), "cmd");
    C<QCheckBox>("cbRemoverPrimeiraLinhaDoArquivo")->click();
    Gravar();
    EXPECT_FALSE(dialogo->isVisible());
    // The four original keys keep their places and values, including TimerExportacao=abc and
    // QuebrarArquivo=-1. The keys shown before the failure and the two the user changed are
    // appended after them.
    EXPECT_EQ(Arquivo(), Ini({"token=QUJD", "TimerExportacao=abc", "QuebrarArquivo=-1", "QtdeRegistrosArquivo=100",
                              "PastaImportacao=", "PastaExportacao=", "PastaExportados=", "TimerImportacao=60",
                              "ExecutarComandoPreEnvio=cmd", "RemoverPrimeiraLinhaDoArquivo=-1"}));
}

TEST_F(DialogoConfiguracoes, WriteFailureIsReportedKeepsEarlierKeysAndDialogStaysOpen) {
    Abrir();
    // The size the file reaches with the first four keys: the fifth write cannot fit.
    const std::string rascunho = pasta.Arquivo("rascunho.ini");
    // Writes the first four keys, with the values the dialog saves by default, to a scratch file
    // to learn the size they take.
    TConfiguracoes::DefinirArquivo(rascunho);
    for (const char* chave : {"token", "PastaImportacao", "PastaExportacao", "PastaExportados"}) {
        TConfiguracoes::GravarConfiguracao("CONFIGURACAO", chave,
                                           chave == std::string("token") ? txt::TokenNaoConfigurado : "");
    }
    // Points the store back at the test's file before saving; the scratch file is only measured.
    TConfiguracoes::DefinirArquivo(ini);
    const auto tamanho = std::filesystem::file_size(rascunho);
    {
        // The limit lasts only for the save inside this block.
        LimiteDeTamanho limite(tamanho);
        Gravar();
    }
    ASSERT_EQ(caixas.size(), 1u);
    // The message names the file it could not write.
    EXPECT_EQ(caixas[0].texto, QString::fromStdString("Unable to write to " + ini + "."));
    EXPECT_EQ(caixas[0].icone, QMessageBox::Critical);
    EXPECT_TRUE(dialogo->isVisible());
    // The test's file holds exactly the four keys written before the fifth failed.
    EXPECT_EQ(Arquivo(), pasta.Ler("rascunho.ini"));

    // Once the file can be written again, the same dialog saves and closes.
    Gravar();
    EXPECT_FALSE(dialogo->isVisible());
    // After the retry, the file ends with the last key.
    EXPECT_NE(Arquivo().find("\r\nRemoverPrimeiraLinhaDoArquivo=0\r\n"), std::string::npos);
}

TEST_F(DialogoConfiguracoes, FolderPickerStartsAtTheFieldsFolderAndOnlyAConfirmedChoiceChangesIt) {
    std::filesystem::create_directory(pasta.Arquivo("escolhida"));
    pasta.Escrever("ConfigQuorvane.ini",
                   Ini({"PastaImportacao=" + pasta.Arquivo("nao-existe"), "PastaExportacao=" + pasta.Caminho()}));
    Abrir();
    QString pastaInicial;
    // Records where the picker starts and checks its title, its folders-only option and that the
    // new-folder and file-name controls are absent or hidden, then cancels.
    respostaSeletor = [&](QFileDialog& seletor) {
        pastaInicial = seletor.directory().absolutePath();
        EXPECT_EQ(seletor.windowTitle(), "Selecionar Pasta");
        EXPECT_TRUE(seletor.testOption(QFileDialog::ShowDirsOnly));
        for (const char* oculto : {"newFolderButton", "fileNameEdit"}) {
            const QWidget* controle = seletor.findChild<QWidget*>(oculto);
            EXPECT_TRUE(controle == nullptr || controle->isHidden()) << oculto;
        }
        seletor.reject();
    };

    // Cancelled: the field and its colour stay as they were.
    C<QToolButton>("SpeedButton1")->click();
    // SpeedButton1 opens the picker for the import field.
    EXPECT_EQ(seletoresAbertos, 1);
    EXPECT_EQ(Texto("edtArquivosBaixadosQuorvane"), QString::fromStdString(pasta.Arquivo("nao-existe")));
    // A cancelled picker leaves the missing folder red.
    EXPECT_TRUE(Vermelho("edtArquivosBaixadosQuorvane"));

    // An empty field starts at the executable's folder, given without a trailing separator.
    C<QToolButton>("SpeedButton4")->click();
    std::string executavel = DiretorioDoExecutavel();
    // Drops the trailing separator that DiretorioDoExecutavel ends with.
    executavel.pop_back();
    EXPECT_EQ(pastaInicial, QString::fromStdString(executavel));

    // A confirmed choice replaces the text and marks the field.
    respostaSeletor = [&](QFileDialog& seletor) {
        pastaInicial = seletor.directory().absolutePath();
        seletor.selectFile(QString::fromStdString(pasta.Arquivo("escolhida")));
        static_cast<QDialog&>(seletor).accept();  // what its "Choose" button does
    };
    C<QToolButton>("SpeedButton2")->click();
    // The export field's picker starts at its stored folder.
    EXPECT_EQ(pastaInicial, QString::fromStdString(pasta.Caminho()));
    EXPECT_EQ(Texto("edtArquivosParaEnvio"), QString::fromStdString(pasta.Arquivo("escolhida")));
    EXPECT_TRUE(CorNormal("edtArquivosParaEnvio"));
    // Accepting again, now for the exported-files field.
    C<QToolButton>("SpeedButton4")->click();
    EXPECT_EQ(Texto("edtPastaArquivosJaEnviadoQuorvane"), QString::fromStdString(pasta.Arquivo("escolhida")));
    EXPECT_TRUE(CorNormal("edtPastaArquivosJaEnviadoQuorvane"));
    // Four pickers opened: two cancelled and two accepted.
    EXPECT_EQ(seletoresAbertos, 4);
}

// A folder whose name has a character with no Windows-1252 form, typed or picked, is reported, stays red and
// is not saved; nothing is written until the field holds a folder the settings file can keep.
TEST_F(DialogoConfiguracoes, FolderNameTheSettingsFileCannotHoldIsRefused) {
    // A folder name made with two characters that have no Windows-1252 form.
    const QString nome = QString::fromUtf8("pasta \u4e2d\u6587");
    std::filesystem::create_directory(pasta.Arquivo(nome.toStdString()));
    const QString caminho = QString::fromStdString(pasta.Arquivo(nome.toStdString()));
    // The warning is kept in Windows-1252 and is converted here for comparison with the box text.
    const QString aviso = QString::fromStdString(Cp1252ParaUtf8(txt::PastaComCaracteresInvalidos));
    const std::function<void()> escolhas[] = {
        [&] { C<QLineEdit>("edtArquivosParaEnvio")->insert(caminho); },  // typed or pasted
        [&] {
            respostaSeletor = [&](QFileDialog& seletor) {
                seletor.selectFile(caminho);
                static_cast<QDialog&>(seletor).accept();
            };
            C<QToolButton>("SpeedButton2")->click();
            ASSERT_EQ(caixas.size(), 1u);  // said at once
            EXPECT_EQ(caixas[0].texto, aviso);
        },
    };
    // Each pass starts with no settings file: none exists at first, and the end of each pass
    // removes it.
    for (const auto& escolher : escolhas) {
        caixas.clear();
        Abrir();
        escolher();
        EXPECT_EQ(Texto("edtArquivosParaEnvio"), caminho);
        EXPECT_TRUE(Vermelho("edtArquivosParaEnvio"));

        const std::size_t antes = caixas.size();
        Gravar();
        // Each refused save shows the warning once more.
        ASSERT_EQ(caixas.size(), antes + 1);
        EXPECT_EQ(caixas.back().texto, aviso);
        EXPECT_TRUE(dialogo->isVisible());
        EXPECT_TRUE(Vermelho("edtArquivosParaEnvio"));
        // A refused save does not create the settings file at all.
        EXPECT_FALSE(pasta.Existe("ConfigQuorvane.ini"));

        // Replacing the text with a folder the file can hold lets the next save succeed.
        C<QLineEdit>("edtArquivosParaEnvio")->setText(QString::fromStdString(pasta.Caminho()));
        Gravar();
        EXPECT_FALSE(dialogo->isVisible());
        EXPECT_NE(Arquivo().find("\r\nPastaExportacao=" + pasta.Caminho() + "\r\n"), std::string::npos);
        // Removed so the next pass can again check that a refused save writes nothing.
        std::filesystem::remove(ini);
    }
}

}  // namespace
