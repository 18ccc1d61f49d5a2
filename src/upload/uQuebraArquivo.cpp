#include "upload/uQuebraArquivo.h"

#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <vector>

#include "platform/Arquivos.h"
#include "util/TThread.h"
#include "util/Texto.h"

namespace {

constexpr std::size_t TamanhoBloco = 1 << 20;

std::string TextoErro(int erro) {
    return std::strerror(erro ? erro : EIO);
}

[[noreturn]] void FalhaES(const char* acao, const std::string& caminho, int erro) {
    throw std::runtime_error(std::string(acao) + " " + NativoParaTexto(caminho) + ": " + TextoErro(erro));
}

struct FecharArquivo {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using Arquivo = std::unique_ptr<std::FILE, FecharArquivo>;

// Null when the file cannot be opened (errno tells why).
Arquivo Abrir(const std::string& caminho, const char* modo) {
    Arquivo arquivo(std::fopen(caminho.c_str(), modo));
    if (arquivo) std::setvbuf(arquivo.get(), nullptr, _IONBF, 0);  // we read and write whole blocks ourselves
    return arquivo;
}

Arquivo AbrirOrigem(const std::string& caminho) {
    Arquivo arquivo = Abrir(caminho, "rb");
    if (!arquivo) throw EOrigemIlegivel(TextoErro(errno));
    return arquivo;
}

// One line of the source. When `crlf` is set, the two bytes after `conteudo` in the read buffer are CR LF:
// the line's own bytes are already the bytes a part gets, and can be written from where they lie.
struct Linha {
    std::string_view conteudo;
    bool crlf = false;
};

// Lines of a file, block by block: a line ends at LF or CR LF, the end of the file ends the last line, and
// every other byte (a lone CR, 0x1A, NUL) belongs to the line. A line longer than the block grows the buffer.
class LeitorLinhas {
public:
    // `antesDeRecarregar` runs before the buffer is refilled, which invalidates every line returned so far.
    LeitorLinhas(const std::string& caminho, const EstadoExecucao& estado, std::function<void()> antesDeRecarregar)
        : arquivo_(AbrirOrigem(caminho)),
          estado_(estado),
          antesDeRecarregar_(std::move(antesDeRecarregar)),
          buffer_(TamanhoBloco) {}

    bool Proxima(Linha& linha) {
        for (;;) {
            const char* base = buffer_.data();
            if (const void* lf = std::memchr(base + varrido_, '\n', fim_ - varrido_)) {
                std::size_t fimLinha = static_cast<const char*>(lf) - base;
                const std::size_t proximo = fimLinha + 1;
                linha.crlf = fimLinha > inicio_ && base[fimLinha - 1] == '\r';
                if (linha.crlf) --fimLinha;
                linha.conteudo = std::string_view(base + inicio_, fimLinha - inicio_);
                inicio_ = varrido_ = proximo;
                return true;
            }
            varrido_ = fim_;
            if (fimArquivo_) {
                if (inicio_ == fim_) return false;
                linha = {std::string_view(base + inicio_, fim_ - inicio_), false};
                inicio_ = varrido_ = fim_;
                return true;
            }
            Encher();
        }
    }

private:
    void Encher() {
        estado_.VerificarParada();
        antesDeRecarregar_();
        if (inicio_ > 0) {
            std::memmove(buffer_.data(), buffer_.data() + inicio_, fim_ - inicio_);
            fim_ -= inicio_;
            varrido_ -= inicio_;
            inicio_ = 0;
        }
        if (fim_ == buffer_.size()) buffer_.resize(buffer_.size() * 2);
        const std::size_t lidos = std::fread(buffer_.data() + fim_, 1, buffer_.size() - fim_, arquivo_.get());
        if (lidos == 0) {
            if (std::ferror(arquivo_.get())) throw EOrigemIlegivel(TextoErro(errno));
            fimArquivo_ = true;
        }
        fim_ += lidos;
    }

    Arquivo arquivo_;
    const EstadoExecucao& estado_;
    std::function<void()> antesDeRecarregar_;
    std::vector<char> buffer_;
    std::size_t inicio_ = 0, varrido_ = 0, fim_ = 0;
    bool fimArquivo_ = false;
};

}  // namespace

// One part file being written: every line ends with CR LF. Consecutive CR LF lines of the source are written
// straight from the read buffer (a run of them is kept as one span); other lines are copied with their new
// line end. Bytes reach the file in order: a pending copy is written before a span begins and vice versa.
// A part that is not closed whole (the split stopped or failed) is deleted, so that no partial part is ever
// taken for a complete one.
class TQuebraArquivo::Escritor {
public:
    explicit Escritor(std::string caminho) : caminho_(std::move(caminho)), arquivo_(Abrir(caminho_, "wb")) {
        if (!arquivo_) FalhaES("Falha ao abrir", caminho_, errno);
        copia_.reserve(TamanhoBloco);
    }
    ~Escritor() {
        if (completo_) return;
        arquivo_.reset();
        unlink(caminho_.c_str());
    }
    Escritor(const Escritor&) = delete;
    Escritor& operator=(const Escritor&) = delete;

    void EscreverLinha(const Linha& linha) {
        if (linha.crlf) {
            const std::size_t tamanho = linha.conteudo.size() + 2;
            if (trecho_.data() + trecho_.size() != linha.conteudo.data()) {
                Descarregar();
                trecho_ = std::string_view(linha.conteudo.data(), tamanho);
            } else {
                trecho_ = std::string_view(trecho_.data(), trecho_.size() + tamanho);
            }
            return;
        }
        DescarregarTrecho();
        if (copia_.size() + linha.conteudo.size() + 2 > TamanhoBloco) DescarregarCopia();
        if (linha.conteudo.size() + 2 > TamanhoBloco) {
            Gravar(linha.conteudo);
        } else {
            copia_.append(linha.conteudo);
        }
        copia_.append("\r\n");
    }

    // Before the read buffer changes, and at the end.
    void Descarregar() {
        DescarregarCopia();
        DescarregarTrecho();
    }

    void Fechar() {
        Descarregar();
        if (std::fclose(arquivo_.release()) != 0) FalhaES("Falha ao gravar", caminho_, errno);
        completo_ = true;
    }

private:
    void DescarregarCopia() {
        Gravar(copia_);
        copia_.clear();
    }
    void DescarregarTrecho() {
        Gravar(trecho_);
        trecho_ = {};
    }
    void Gravar(std::string_view dados) {
        if (!dados.empty() && std::fwrite(dados.data(), 1, dados.size(), arquivo_.get()) != dados.size()) {
            FalhaES("Falha ao gravar", caminho_, errno);
        }
    }

    std::string caminho_;
    Arquivo arquivo_;
    std::string copia_;
    std::string_view trecho_;
    bool completo_ = false;
};

TQuebraArquivo::TQuebraArquivo(int32_t limite, std::string pastaTemporaria,
                               std::function<void(const std::string&)> aoFecharParte, const EstadoExecucao& estado)
    : limite_(limite),
      pastaTemporaria_(std::move(pastaTemporaria)),
      aoFecharParte_(std::move(aoFecharParte)),
      estado_(estado) {}

TQuebraArquivo::~TQuebraArquivo() = default;

bool TQuebraArquivo::PodeQuebrar(std::string_view tipo) {
    return tipo != "17" && tipo != "31" && tipo != "32" && tipo != "42" && tipo != "61" && tipo != "62";
}

std::string TQuebraArquivo::NomeParte(int32_t numero) {
    char nome[24];
    std::snprintf(nome, sizeof nome, "%04d.txt", static_cast<int>(numero));
    return nome;
}

void TQuebraArquivo::AbrirParte() {
    estado_.VerificarParada();
    if (parte_) parte_->Fechar();
    parte_.reset();
    parte_ = std::make_unique<Escritor>(pastaTemporaria_ + NomeParte(numeroParte_));
    parte_->EscreverLinha({cabecalho_});
}

void TQuebraArquivo::FecharParte() {
    // With a limit of 0 or below a full part may already be closed when the next line asks to close it.
    if (!parte_) return;
    auto parte = std::move(parte_);
    parte->Fechar();
    aoFecharParte_(NomeParte(numeroParte_));
    ++numeroParte_;
    linhasNaParte_ = 0;
}

void TQuebraArquivo::Quebrar(const std::string& origem) {
    try {
        QuebrarPartes(origem);
    } catch (...) {
        parte_.reset();
        throw;
    }
}

void TQuebraArquivo::QuebrarPartes(const std::string& origem) {
    estado_.VerificarParada();
    if (!CriarPastas(pastaTemporaria_)) FalhaES("Falha ao criar", pastaTemporaria_, errno);
    LeitorLinhas leitor(origem, estado_, [this] {
        if (parte_) parte_->Descarregar();
    });
    Linha linha;
    cabecalho_ = leitor.Proxima(linha) ? std::string(linha.conteudo) : std::string();
    linhasNaParte_ = 0;
    numeroParte_ = 1;
    AbrirParte();
    while (leitor.Proxima(linha)) {
        const std::string_view tipo = linha.conteudo.substr(0, 2);
        const bool podeQuebrar = PodeQuebrar(tipo);
        if (podeQuebrar && linhasNaParte_ >= limite_) FecharParte();
        if (linhasNaParte_ == 0) AbrirParte();
        parte_->EscreverLinha(linha);
        ++linhasNaParte_;
        if (linhasNaParte_ >= limite_ && podeQuebrar && tipo != "16") FecharParte();
    }
    if (parte_) parte_->Fechar();
    parte_.reset();
}
