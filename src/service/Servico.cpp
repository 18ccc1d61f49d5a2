#include "service/Servico.h"

#include <QCoreApplication>
#include <QDateTime>
#include <filesystem>
#include <thread>

#include "platform/Diario.h"
#include "scheduler/TextoRelatorioErro.h"
#include "settings/uConfiguracoes.h"
#include "util/Texto.h"
#include "util/Textos.h"

Servico::Servico(std::FILE* saida, std::FILE* erros, QObject* pai)
    : QObject(pai),
      saida_(saida),
      erros_(erros),
      horaNaSaida_(!EhODiario(fileno(saida))),
      horaNosErros_(!EhODiario(fileno(erros))),
      agendador_(*this) {
    acomodacao_.setSingleShot(true);
    acomodacao_.setInterval(500);
    connect(&acomodacao_, &QTimer::timeout, this, [this] { ConfiguracoesAlteradas(); });
}

Servico::~Servico() = default;

void Servico::Iniciar() {
    // The file depends on where the program is installed and who runs it: say which one is in use.
    Escrever(saida_, horaNaSaida_, "", txt::ArquivoDeConfiguracoesEmUso + NativoParaTexto(TConfiguracoes::Arquivo()));
    intervalos_ = IntervalosConfigurados();
    agendador_.Tratar([this] { agendador_.Armar(); });
    VigiarConfiguracoes();
}

void Servico::ReceberSinais(SinaisDoServico& sinais) {
    // It lives as long as the process, which ends with _Exit.
    std::thread([this, &sinais] {
        for (;;)
            for (PedidoDeSinal pedido : sinais.Aguardar()) Atender(pedido);
    }).detach();
}

void Servico::Atender(PedidoDeSinal pedido) {
    auto noLaco = [this](void (Agendador::*iniciar)()) {
        agendador_.Postar([this, iniciar] { agendador_.Tratar([this, iniciar] { (agendador_.*iniciar)(); }); });
    };
    switch (pedido) {
        case PedidoDeSinal::Encerrar:
            // As "Fechar": the run in course stops where it is and the program ends.
            agendador_.SolicitarEncerramento([] { QCoreApplication::exit(0); });
            break;
        case PedidoDeSinal::Exportar:
            noLaco(&Agendador::IniciarEnvio);
            break;
        case PedidoDeSinal::Importar:
            noLaco(&Agendador::IniciarBusca);
            break;
    }
}

// ---- Output

void Servico::Escrever(std::FILE* destino, bool comHora, const std::string& prefixo, const std::string& texto) {
    // One line per line of the text: the journal takes each output line as one entry.
    const std::string hora =
        comHora ? QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss ")).toStdString() : "";
    std::size_t inicio = 0;
    while (inicio <= texto.size()) {
        std::size_t fim = texto.find_first_of("\r\n", inicio);
        if (fim == std::string::npos) fim = texto.size();
        if (fim > inicio)
            std::fprintf(destino, "%s%s%s\n", hora.c_str(), Cp1252ParaUtf8(prefixo).c_str(),
                         Cp1252ParaUtf8(texto.substr(inicio, fim - inicio)).c_str());
        inicio = fim + 1;
    }
    std::fflush(destino);
}

void Servico::AdicionarLog(const std::string& texto) {
    Escrever(saida_, horaNaSaida_, agendador_.ExecucaoEhBusca() ? txt::PrefixoImportacao : txt::PrefixoExportacao,
             texto);
}

void Servico::ExecucaoConcluida() {
    if (!status_.empty()) AdicionarLog(status_);
}

void Servico::RelatarErro(const std::string& mensagem) {
    Escrever(erros_, horaNosErros_, "", TextoDoRelatorioDeErro(mensagem));
}

void Servico::AtualizarInformacoes() {
    // Nothing to show, but the same reading as the window's, so that a missing token fails here as it fails
    // there and the schedule behaves the same under both front ends.
    TConfiguracoes::GetNomeEmpresa();
}

// ---- Settings file

void Servico::VigiarConfiguracoes() {
    // The store replaces the file by a rename, which ends a watch on the file itself: the folder is watched
    // too, and the file's watch renewed at every change.
    const QString arquivo = QString::fromStdString(TConfiguracoes::Arquivo());
    const QString pasta = QString::fromStdString(std::filesystem::path(TConfiguracoes::Arquivo()).parent_path());
    vigia_.addPath(pasta);
    vigia_.addPath(arquivo);
    auto alterado = [this, arquivo] {
        if (!vigia_.files().contains(arquivo)) vigia_.addPath(arquivo);
        acomodacao_.start();
    };
    connect(&vigia_, &QFileSystemWatcher::fileChanged, this, alterado);
    connect(&vigia_, &QFileSystemWatcher::directoryChanged, this, alterado);
}

std::string Servico::IntervalosConfigurados() const {
    return TConfiguracoes::LerConfiguracao("CONFIGURACAO", "TimerImportacao", "") + "|" +
           TConfiguracoes::LerConfiguracao("CONFIGURACAO", "TimerExportacao", "");
}

void Servico::ConfiguracoesAlteradas() {
    // The program writes the file itself (the synchronisation date of every import run): only a change of an
    // interval re-arms, or every import run would restart the other kind's countdown.
    const std::string intervalos = IntervalosConfigurados();
    if (intervalos == intervalos_) return;
    intervalos_ = intervalos;
    agendador_.Tratar([this] {
        agendador_.ArmarTimers();
        AtualizarInformacoes();
    });
}
