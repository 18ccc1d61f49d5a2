#include "download/uThreadBusca.h"

#include <cerrno>
#include <cstdio>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string_view>
#include <system_error>
#include <vector>

#include "download/uProcessamentoArquivo.h"
#include "settings/uConfiguracoes.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"
#include "webservice/ClienteWeb.h"
#include "webservice/Requisicoes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t TamanhoMaximoNome = 255;  // bytes of one name on the usual Linux file systems
const std::string SufixoTemporario = ".part";

// The export answer was a refusal; its line is already in the log.
class ERecusaExportacao : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

bool EhDownloadParcial(std::string_view nome) {
    return nome.size() > 1 + SufixoTemporario.size() && nome.front() == '.' && nome.ends_with(SufixoTemporario);
}

// A name that is empty, "." or "..", or holds a separator, a drive colon or a NUL names no file directly
// inside the import folder.
bool NomeDeArquivoValido(std::string_view nome) {
    return !nome.empty() && nome != "." && nome != ".." &&
           nome.find_first_of(std::string_view("/\\:\0", 4)) == std::string_view::npos;
}

// Where a download goes. The bytes arrive in a hidden file beside the final one (".<name>.part", which no
// "*.txt" pattern takes), and only a complete transfer is put in place, in one rename over the final name.
// Until then an earlier file of that name stays as it was; a failed or cancelled download leaves nothing.
class ArquivoEmDownload {
public:
    // Folder and name as text. Throws when the file cannot be created, before anything is requested.
    ArquivoEmDownload(const std::string& pasta, const std::string& nome) {
        if (!NomeDeArquivoValido(nome)) throw std::runtime_error("Cannot create file \"" + nome + "\"");
        const std::string pastaNativa = TextoParaNativo(pasta);
        const std::string nomeNativo = TextoParaNativo(nome);
        caminho_ = pastaNativa + "/" + nomeNativo;
        VerificarDestino();
        const std::string nomeTemporario =
            nomeNativo.substr(0, TamanhoMaximoNome - 1 - SufixoTemporario.size()) + SufixoTemporario;
        temporario_ = pastaNativa + "/." + nomeTemporario;
        arquivo_ = std::fopen(temporario_.c_str(), "wb");
        if (!arquivo_) throw ErroDeArquivo(errno, caminho_);  // the name the user knows
    }
    // Also on a stop: the partial file goes before the run reports itself ended.
    ~ArquivoEmDownload() {
        if (arquivo_) std::fclose(arquivo_);
        if (!concluido_) {
            std::error_code ignorado;
            fs::remove(temporario_, ignorado);
        }
    }
    ArquivoEmDownload(const ArquivoEmDownload&) = delete;
    ArquivoEmDownload& operator=(const ArquivoEmDownload&) = delete;

    const std::string& Caminho() const { return caminho_; }

    void Escrever(std::string_view bloco) {
        if (std::fwrite(bloco.data(), 1, bloco.size(), arquivo_) != bloco.size())
            throw ErroDeArquivo(errno, temporario_);
    }

    // Puts the complete file in place under its final name.
    void Concluir() {
        const bool fechado = std::fclose(arquivo_) == 0;
        arquivo_ = nullptr;
        if (!fechado) throw ErroDeArquivo(errno, temporario_);
        if (std::rename(temporario_.c_str(), caminho_.c_str()) != 0) throw ErroDeArquivo(errno, caminho_);
        concluido_ = true;
    }

private:
    // The final name must be one the folder can take: not too long, not a folder already there.
    void VerificarDestino() const {
        std::error_code erro;
        const auto estado = fs::symlink_status(caminho_, erro);
        if (erro && erro != std::errc::no_such_file_or_directory) throw ErroDeArquivo(erro.value(), caminho_);
        if (fs::is_directory(estado)) throw ErroDeArquivo(EISDIR, caminho_);
    }

    std::string caminho_, temporario_;
    std::FILE* arquivo_ = nullptr;
    bool concluido_ = false;
};

}  // namespace

ThreadBusca::ThreadBusca(IJanelaPrincipal& janela) : TThread(janela) {}

ThreadBusca::~ThreadBusca() = default;

void ThreadBusca::Execute() {
    std::optional<std::string> falha;
    try {
        ExecutarBusca();
    } catch (const ERecusaExportacao&) {
        // Its line is already in the log.
    } catch (const std::exception& erro) {
        falha = erro.what();
    }
    ClienteWeb.reset();
    // After a stop, Synchronize throws at once: a stopped run makes no further call into the window, and the
    // thread class absorbs that.
    if (falha) RelatarFalha(*falha);
    Synchronize([this] { Janela.RetomarTimers(); });
}

void ThreadBusca::ExecutarBusca() {
    Synchronize([this] { Janela.PausarTimers(); });
    RemoverRestosDeExecucaoInterrompida();
    ClienteWeb = std::make_unique<::ClienteWeb>();
    ClienteWeb->DefinirEstado(Estado);
    Synchronize([this] { Janela.DefinirStatus(txt::AguardeGerarArquivo); });

    const RespostaExportacao resposta = LerRespostaExportacao(RequisitarExportacao(*ClienteWeb));
    if (!resposta.aceita) {
        Mensagem = resposta.recusa;
        Synchronize([this] { Janela.AdicionarLog(Mensagem); });
        throw ERecusaExportacao(Mensagem);
    }
    BaixarArquivo(resposta.endereco);
}

// One run at a time, and a stopped run deletes its own files before it ends: whatever is found here was left
// by a program that was killed.
void ThreadBusca::RemoverRestosDeExecucaoInterrompida() {
    std::error_code ignorado;
    for (const auto& entrada :
         fs::directory_iterator(TextoParaNativo(TConfiguracoes::GetPastaImportacao()), ignorado)) {
        if (EhDownloadParcial(entrada.path().filename().native()) && entrada.is_regular_file(ignorado))
            fs::remove(entrada.path(), ignorado);
    }
    fs::remove(PastaTemporaria() + "/" + txt::ArquivoNovo, ignorado);
}

void ThreadBusca::BaixarArquivo(const std::string& endereco) {
    // Attached for the rest of the run, so the finalization request is shown like the download.
    ClienteWeb->OnWorkBegin = [this](int32_t esperado) { AoIniciarTransferencia(esperado); };
    ClienteWeb->OnWork = [this](int32_t transferido) { AoTransferir(transferido); };
    ClienteWeb->OnWorkEnd = [this] { AoConcluirTransferencia(); };

    std::vector<std::string> campos;
    QuebrarTexto('/', endereco, &campos);
    const std::string nome = campos.empty() ? std::string() : campos.back();
    Mensagem = nome;
    Synchronize([this] { Janela.AdicionarLog(txt::BaixandoArquivo + Mensagem); });

    ArquivoEmDownload arquivo(TConfiguracoes::GetPastaImportacao(), nome);
    BaixarArquivoDoServidor(*ClienteWeb, endereco, [this, &arquivo](std::string_view bloco) {
        Estado->VerificarParada();
        arquivo.Escrever(bloco);
    });
    Estado->VerificarParada();
    arquivo.Concluir();

    ProcessarCabecalho(arquivo.Caminho());
    if (TConfiguracoes::GetRemoverPrimeiraLinha()) RemoverPrimeiraLinha(arquivo.Caminho());
}

void ThreadBusca::AoIniciarTransferencia(int32_t esperado) {
    BytesTotal = esperado;
    Synchronize([this] {
        Janela.DefinirProgressoVisivel(true);
        Janela.DefinirProgressoMaximo(BytesTotal);
        Janela.DefinirProgressoPosicao(0);
        Janela.DefinirStatus(txt::EnviandoArquivo);
    });
}

void ThreadBusca::AoTransferir(int32_t transferido) {
    BytesTransferidos = transferido;
    Synchronize([this] {
        Janela.DefinirProgressoPosicao(BytesTransferidos);
        Janela.DefinirStatus(txt::Baixando + FormatarKB(BytesTransferidos) + txt::KbDe +
                             FormatarKB(Janela.ProgressoMaximo()) + txt::Kb);
    });
}

void ThreadBusca::AoConcluirTransferencia() {
    Synchronize([this] {
        Janela.DefinirProgressoVisivel(false);
        Janela.DefinirStatus(txt::DownloadConcluido);
        Janela.AdicionarLog(txt::DownloadConcluido);
    });
}
