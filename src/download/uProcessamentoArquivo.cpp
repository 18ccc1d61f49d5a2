#include "download/uProcessamentoArquivo.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <memory>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "download/uThreadBusca.h"
#include "platform/AbrirItem.h"
#include "settings/uConfiguracoes.h"
#include "util/Texto.h"
#include "util/Textos.h"
#include "util/uFuncoesUtils.h"
#include "webservice/Requisicoes.h"

namespace fs = std::filesystem;

namespace {

constexpr std::size_t TamanhoBloco = 1 << 20;
const std::string FimDeLinha = "\r\n";

struct FecharArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FecharArquivo>;

Arquivo Abrir(const std::string& caminho, const char* modo) {
    Arquivo arquivo(std::fopen(caminho.c_str(), modo));
    if (!arquivo) throw ErroDeArquivo(errno, caminho);
    return arquivo;
}

void FalharSeErroDeLeitura(std::FILE* arquivo, const std::string& caminho) {
    if (std::ferror(arquivo)) throw ErroDeArquivo(EIO, caminho);
}

// Writes through a large buffer of its own: the rewrite hands on many small pieces (a line, then its CR LF).
class SaidaEmBlocos {
public:
    SaidaEmBlocos(std::FILE* arquivo, const std::string& caminho) : arquivo_(arquivo), caminho_(caminho) {
        buffer_.reserve(TamanhoBloco);
    }
    void Escrever(const char* dados, std::size_t tamanho) {
        if (buffer_.size() + tamanho > TamanhoBloco) Descarregar();
        // Large pieces (whole blocks of lines that already end with CR LF) skip the copy.
        if (buffer_.empty() && tamanho >= TamanhoBloco / 2)
            GravarNoArquivo(dados, tamanho);
        else
            buffer_.insert(buffer_.end(), dados, dados + tamanho);
    }
    void Escrever(const std::string& texto) { Escrever(texto.data(), texto.size()); }
    void Descarregar() {
        GravarNoArquivo(buffer_.data(), buffer_.size());
        buffer_.clear();
    }

private:
    void GravarNoArquivo(const char* dados, std::size_t tamanho) {
        if (std::fwrite(dados, 1, tamanho, arquivo_) != tamanho) throw ErroDeArquivo(errno, caminho_);
    }
    std::FILE* arquivo_;
    const std::string& caminho_;
    std::vector<char> buffer_;
};

// Copies every line after the first, each ending with CR LF: an LF alone becomes CR LF, a CR LF stays,
// and a last line without a line end gets one. Any other byte, a lone CR included, goes on unchanged.
void CopiarLinhasAposAPrimeira(std::FILE* origem, const std::string& caminhoOrigem, SaidaEmBlocos& saida,
                               const std::function<void()>& aCadaBloco) {
    std::vector<char> bloco(TamanhoBloco);
    bool naPrimeiraLinha = true;
    bool ultimoFoiCR = false;  // the last byte handed on was a CR (it may pair with an LF in the next block)
    bool linhaAberta = false;  // bytes of the current line have been handed on without its line end
    std::size_t lidos;
    while ((lidos = std::fread(bloco.data(), 1, bloco.size(), origem)) > 0) {
        if (aCadaBloco) aCadaBloco();
        const char* inicio = bloco.data();
        const char* const fim = inicio + lidos;
        if (naPrimeiraLinha) {
            const auto* lf = static_cast<const char*>(std::memchr(inicio, '\n', lidos));
            if (!lf) continue;
            inicio = lf + 1;
            naPrimeiraLinha = false;
        }
        const char* const dados = inicio;  // this block's bytes after the first line
        for (const char* p = dados;;) {
            const auto* lf = static_cast<const char*>(std::memchr(p, '\n', fim - p));
            if (!lf) break;
            const bool antesCR = lf > dados ? lf[-1] == '\r' : ultimoFoiCR;
            if (!antesCR) {
                saida.Escrever(inicio, lf - inicio);
                saida.Escrever(FimDeLinha);
                inicio = lf + 1;
            }
            p = lf + 1;
        }
        saida.Escrever(inicio, fim - inicio);
        if (fim > dados) {
            ultimoFoiCR = fim[-1] == '\r';
            linhaAberta = fim[-1] != '\n';
        }
    }
    FalharSeErroDeLeitura(origem, caminhoOrigem);
    if (linhaAberta) saida.Escrever(FimDeLinha);
    saida.Descarregar();
}

void EscreverSemPrimeiraLinha(const std::string& caminho, const std::string& novo,
                              const std::function<void()>& aCadaBloco) {
    Arquivo origem = Abrir(caminho, "rb");
    Arquivo destino = Abrir(novo, "wb");
    SaidaEmBlocos saida(destino.get(), novo);
    CopiarLinhasAposAPrimeira(origem.get(), caminho, saida, aCadaBloco);
    if (std::fclose(destino.release()) != 0) throw ErroDeArquivo(errno, novo);
}

}  // namespace

std::optional<std::string> LerPrimeiraLinha(const std::string& caminho) {
    Arquivo arquivo = Abrir(caminho, "rb");
    std::string linha;
    char bloco[64 * 1024];
    std::size_t lidos;
    while ((lidos = std::fread(bloco, 1, sizeof bloco, arquivo.get())) > 0) {
        const auto* lf = static_cast<const char*>(std::memchr(bloco, '\n', lidos));
        linha.append(bloco, lf ? lf - bloco : lidos);
        if (lf) {
            if (!linha.empty() && linha.back() == '\r') linha.pop_back();
            return linha;
        }
    }
    FalharSeErroDeLeitura(arquivo.get(), caminho);
    if (linha.empty()) return std::nullopt;
    return linha;
}

std::system_error ErroDeArquivo(int codigo, const std::string& caminho) {
    return std::system_error(codigo, std::generic_category(), NativoParaTexto(caminho));
}

void RemoverPrimeiraLinhaDoArquivo(const std::string& caminho, const std::string& pastaTemporaria,
                                   const std::function<void()>& aCadaBloco) {
    std::error_code ignorado;
    fs::create_directories(pastaTemporaria, ignorado);  // a failure shows when Novo.txt cannot be created
    const std::string novo = pastaTemporaria + "/" + txt::ArquivoNovo;
    try {
        EscreverSemPrimeiraLinha(caminho, novo, aCadaBloco);
        if (aCadaBloco) aCadaBloco();
        if (std::rename(novo.c_str(), caminho.c_str()) != 0) throw ErroDeArquivo(errno, caminho);
    } catch (...) {
        fs::remove(novo, ignorado);
        throw;
    }
}

void ThreadBusca::ProcessarCabecalho(const std::string& caminho) {
    const std::optional<std::string> linha = LerPrimeiraLinha(caminho);
    if (!linha) return;
    std::vector<std::string> campos;
    QuebrarTexto('|', *linha, &campos);
    if (campos.size() < 4) throw std::runtime_error(txt::CabecalhoIncompleto);

    Estado->VerificarParada();
    // Stored before the server is told: the next export asks from this date even if the confirmation fails.
    TConfiguracoes::GravarConfiguracao(txt::SecaoSincronizacao, txt::ChaveDataInicial, campos[3]);
    FinalizarSincronizacao(campos[1]);

    Estado->VerificarParada();
    const std::string comando = TConfiguracoes::GetComandoPosDownload();
    if (!comando.empty()) AbrirItem(TextoParaNativo(comando));
}

void ThreadBusca::FinalizarSincronizacao(const std::string& idLogIntegracao) {
    RequisitarFinalizacao(*ClienteWeb, idLogIntegracao);
}

void ThreadBusca::RemoverPrimeiraLinha(const std::string& caminho) {
    Estado->VerificarParada();
    RemoverPrimeiraLinhaDoArquivo(caminho, PastaTemporaria(), [this] { Estado->VerificarParada(); });
}

std::string ThreadBusca::PastaTemporaria() {
    return TextoParaNativo(TConfiguracoes::GetPastaImportacao() + "/" + txt::PastaTemporariaImportacao);
}
