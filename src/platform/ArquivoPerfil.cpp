#include "platform/ArquivoPerfil.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>
#include <optional>
#include <random>
#include <stdexcept>
#include <string_view>
#include <vector>

#include "platform/Arquivos.h"
#include "util/Texto.h"
#include "util/Textos.h"

namespace {

constexpr std::size_t kTamanhoMaximoValor = 2047;
constexpr std::string_view kBomUtf8 = "\xEF\xBB\xBF";

bool EhBranco(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\v' || c == '\f';
}

std::string_view Aparar(std::string_view texto) {
    while (!texto.empty() && EhBranco(texto.front())) texto.remove_prefix(1);
    while (!texto.empty() && EhBranco(texto.back())) texto.remove_suffix(1);
    return texto;
}

// The profile functions take C strings: a text ends at its first NUL.
std::string_view AteNulo(std::string_view texto) {
    return texto.substr(0, texto.find('\0'));
}

char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

bool MesmoNome(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (Minuscula(a[i]) != Minuscula(b[i])) return false;
    }
    return true;
}

// One line of the file, by byte offsets into its text. `fim` excludes the line break, `proxima` includes it.
struct Linha {
    std::size_t inicio, fim, proxima;
    enum class Tipo { Branca, Secao, Chave } tipo;
    std::string_view nome;                  // section or key name
    std::optional<std::string_view> valor;  // a key line without '=' has no value
};

Linha AnalisarLinha(std::string_view texto, std::size_t inicio, std::size_t fim, std::size_t proxima) {
    Linha linha{inicio, fim, proxima, Linha::Tipo::Branca, {}, std::nullopt};
    const std::string_view conteudo = Aparar(texto.substr(inicio, fim - inicio));
    if (conteudo.empty()) return linha;
    const std::size_t fecha = conteudo.rfind(']');
    if (conteudo.front() == '[' && fecha != std::string_view::npos) {
        linha.tipo = Linha::Tipo::Secao;
        linha.nome = conteudo.substr(1, fecha - 1);
        return linha;
    }
    linha.tipo = Linha::Tipo::Chave;
    const std::size_t igual = conteudo.find('=');
    linha.nome = Aparar(conteudo.substr(0, igual));
    if (igual != std::string_view::npos) linha.valor = Aparar(conteudo.substr(igual + 1));
    return linha;
}

std::vector<Linha> AnalisarArquivo(std::string_view texto) {
    std::vector<Linha> linhas;
    std::size_t inicio = texto.starts_with(kBomUtf8) ? kBomUtf8.size() : 0;
    while (inicio < texto.size()) {
        std::size_t quebra = texto.find('\n', inicio);
        const std::size_t proxima = quebra == std::string_view::npos ? texto.size() : quebra + 1;
        if (quebra == std::string_view::npos) quebra = texto.size();
        const std::size_t fim = (quebra > inicio && texto[quebra - 1] == '\r') ? quebra - 1 : quebra;
        linhas.push_back(AnalisarLinha(texto, inicio, fim, proxima));
        inicio = proxima;
    }
    return linhas;
}

// Where a key lives: the first section of that name, and within it the first line of that key.
struct Posicao {
    std::optional<std::size_t> secao;
    std::optional<std::size_t> chave;
    std::size_t ultimaDaSecao = 0;  // last non-blank line of the section
};

Posicao Localizar(const std::vector<Linha>& linhas, std::string_view secao, std::string_view chave) {
    Posicao pos;
    for (std::size_t i = 0; i < linhas.size(); ++i) {
        const Linha& linha = linhas[i];
        if (linha.tipo == Linha::Tipo::Secao) {
            if (pos.secao) break;
            if (MesmoNome(linha.nome, secao)) pos.secao = pos.ultimaDaSecao = i;
        } else if (pos.secao && linha.tipo == Linha::Tipo::Chave) {
            pos.ultimaDaSecao = i;
            if (MesmoNome(linha.nome, chave)) {
                pos.chave = i;
                break;
            }
        }
    }
    return pos;
}

std::string ValorLido(std::string_view valor) {
    valor = AteNulo(valor);
    if (valor.size() >= 2 && (valor.front() == '"' || valor.front() == '\'') && valor.back() == valor.front()) {
        valor = valor.substr(1, valor.size() - 2);
    }
    std::string texto = EhUtf8Multibyte(valor) ? Utf8ParaCp1252(valor) : std::string(valor);
    if (texto.size() > kTamanhoMaximoValor) texto.resize(kTamanhoMaximoValor);
    return texto;
}

class Descritor {
public:
    explicit Descritor(int fd) : fd_(fd) {}
    ~Descritor() {
        if (fd_ >= 0) close(fd_);
    }
    Descritor(const Descritor&) = delete;
    Descritor& operator=(const Descritor&) = delete;
    int get() const { return fd_; }
    bool Fechar() {
        const int fd = fd_;
        fd_ = -1;
        return close(fd) == 0;
    }

private:
    int fd_;
};

// The whole file; std::nullopt when it does not exist or cannot be read (then `ilegivel` is set).
std::optional<std::string> LerArquivo(const std::string& caminho, bool& ilegivel) {
    ilegivel = false;
    Descritor fd(open(caminho.c_str(), O_RDONLY | O_CLOEXEC));
    if (fd.get() < 0) {
        ilegivel = errno != ENOENT;
        return std::nullopt;
    }
    std::string texto;
    char bloco[65536];
    for (;;) {
        const ssize_t n = read(fd.get(), bloco, sizeof bloco);
        if (n == 0) return texto;
        if (n < 0) {
            if (errno == EINTR) continue;
            ilegivel = true;
            return std::nullopt;
        }
        texto.append(bloco, static_cast<std::size_t>(n));
    }
}

std::string QuebraDeLinha(std::string_view texto) {
    const std::size_t quebra = texto.find('\n');
    return (quebra == std::string_view::npos || (quebra > 0 && texto[quebra - 1] == '\r')) ? "\r\n" : "\n";
}

// The file's text with the key set: only that key's line changes, or new lines are added.
std::string TextoComValor(std::string texto, std::string_view secao, std::string_view chave, std::string_view valor) {
    const std::vector<Linha> linhas = AnalisarArquivo(texto);
    const Posicao pos = Localizar(linhas, secao, chave);
    const std::string quebra = QuebraDeLinha(texto);
    if (pos.chave) {
        // The key keeps its spelling and indentation; only what follows the name is rewritten.
        const Linha& linha = linhas[*pos.chave];
        const std::size_t nome = static_cast<std::size_t>(linha.nome.data() - texto.data());
        return texto.replace(nome + linha.nome.size(), linha.fim - nome - linha.nome.size(), "=" + std::string(valor));
    }
    const std::string linhaChave = std::string(chave) + "=" + std::string(valor);
    if (pos.secao) {
        const Linha& ultima = linhas[pos.ultimaDaSecao];
        const bool semQuebra = ultima.proxima == ultima.fim;
        return texto.insert(ultima.proxima, (semQuebra ? quebra : "") + linhaChave + quebra);
    }
    if (!texto.empty() && texto.back() != '\n') texto += quebra;
    if (!texto.empty()) texto += quebra;
    return texto + "[" + std::string(secao) + "]" + quebra + linhaChave + quebra;
}

std::string PastaDe(const std::string& caminho) {
    const std::size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? "." : caminho.substr(0, barra + 1);
}

std::string NomeDe(const std::string& caminho) {
    const std::size_t barra = caminho.rfind('/');
    return barra == std::string::npos ? caminho : caminho.substr(barra + 1);
}

// Temporaries are hidden names beside the file: "." + its name + "." + six characters. Only a program killed
// in the middle of a write can leave one behind.
constexpr std::size_t kSufixoTemporario = 6;

std::string PrefixoTemporario(const std::string& caminho) {
    const std::size_t barra = caminho.rfind('/');
    const std::size_t nome = barra == std::string::npos ? 0 : barra + 1;
    return caminho.substr(0, nome) + "." + caminho.substr(nome) + ".";
}

bool EhTemporarioDe(std::string_view nome, const std::string& nomeArquivo) {
    const std::string prefixo = "." + nomeArquivo + ".";
    return nome.size() == prefixo.size() + kSufixoTemporario && nome.starts_with(prefixo);
}

std::string SufixoAleatorio() {
    static constexpr std::string_view letras = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    thread_local std::mt19937 gerador(std::random_device{}());
    std::uniform_int_distribution<std::size_t> sorteio(0, letras.size() - 1);
    std::string sufixo(kSufixoTemporario, ' ');
    for (char& c : sufixo) c = letras[sorteio(gerador)];
    return sufixo;
}

// A new copy of the settings file, written beside it and then renamed over it. Where the file system allows
// it the copy has no name while it is written (O_TMPFILE): a kill at that moment leaves nothing, and it gets a
// hidden name only for the instant between its link and the rename. Elsewhere it is a hidden named file from
// the start. Either way it is created readable by its owner only, since it holds the company token.
class CopiaNova {
public:
    explicit CopiaNova(const std::string& caminho) : caminho_(caminho) {
        fd_ = open(PastaDe(caminho).c_str(), O_TMPFILE | O_WRONLY | O_CLOEXEC, 0600);
        if (fd_ >= 0 || (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL)) return;
        nome_ = PrefixoTemporario(caminho) + "XXXXXX";
        fd_ = mkostemp(nome_.data(), O_CLOEXEC);  // mode 0600
        if (fd_ < 0) nome_.clear();
    }
    ~CopiaNova() {
        if (fd_ >= 0) close(fd_);
        if (!nome_.empty()) unlink(nome_.c_str());
    }
    CopiaNova(const CopiaNova&) = delete;
    CopiaNova& operator=(const CopiaNova&) = delete;

    // Writes `texto`, puts the copy in place of the file and gives it the permissions of `anterior` (the old
    // file, when there was one).
    bool Substituir(std::string_view texto, const struct stat* anterior) {
        if (fd_ < 0 || !GravarTudo(fd_, texto) || fsync(fd_) != 0 || !Nomear()) return false;
        if (rename(nome_.c_str(), caminho_.c_str()) != 0) return false;
        nome_.clear();
        // Only now: until the rename it was a temporary, for its owner's eyes only.
        if (anterior) fchmod(fd_, anterior->st_mode & 07777);
        return true;
    }

private:
    // An unnamed copy is linked under a free hidden name.
    bool Nomear() {
        if (!nome_.empty()) return true;
        const std::string origem = "/proc/self/fd/" + std::to_string(fd_);
        for (int tentativa = 0; tentativa < 100; ++tentativa) {
            std::string nome = PrefixoTemporario(caminho_) + SufixoAleatorio();
            if (linkat(AT_FDCWD, origem.c_str(), AT_FDCWD, nome.c_str(), AT_SYMLINK_FOLLOW) == 0) {
                nome_ = std::move(nome);
                return true;
            }
            if (errno != EEXIST) return false;
        }
        return false;
    }

    const std::string& caminho_;
    int fd_ = -1;
    std::string nome_;  // empty while the copy has no name
};

// The file rewritten where it stands, for a folder that takes no new file while the file itself is writable
// (as the Windows profile functions do). The room the new text needs is reserved first, so that a full disk
// or a size limit fails before a byte is changed.
bool ReescreverNoLugar(const std::string& caminho, std::string_view texto) {
    Descritor fd(open(caminho.c_str(), O_WRONLY | O_CLOEXEC));
    if (fd.get() < 0) return false;
    const auto tamanho = static_cast<off_t>(texto.size());
    if (tamanho > 0 && posix_fallocate(fd.get(), 0, tamanho) != 0) return false;
    return GravarTudo(fd.get(), texto) && ftruncate(fd.get(), tamanho) == 0 && fsync(fd.get()) == 0 && fd.Fechar();
}

// Replaces the file by a complete new one through a temporary copy; when no copy can be put in place, an
// existing file is rewritten where it stands. False when neither works.
bool SubstituirArquivo(const std::string& caminho, std::string_view texto) {
    struct stat info {};
    const bool existe = stat(caminho.c_str(), &info) == 0;
    if (CopiaNova(caminho).Substituir(texto, existe ? &info : nullptr)) {
        Descritor pasta(open(PastaDe(caminho).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
        if (pasta.get() >= 0) fsync(pasta.get());
        return true;
    }
    return existe && ReescreverNoLugar(caminho, texto);
}

// A link is followed, so that the file it points to is rewritten and the link stays.
std::string Destino(const std::string& caminho) {
    std::unique_ptr<char, decltype(&std::free)> real(realpath(caminho.c_str(), nullptr), &std::free);
    return real ? std::string(real.get()) : caminho;
}

// A value is one line: a line break in it would make the lines after it into keys of their own.
std::string ValorGravado(std::string_view valor) {
    std::string texto(AteNulo(valor));
    for (char& c : texto) {
        if (c == '\r' || c == '\n') c = ' ';
    }
    return texto;
}

}  // namespace

std::string LerValorPerfil(const std::string& arquivo, const std::string& secao, const std::string& chave,
                           const std::string& padrao) {
    bool ilegivel = false;
    const std::optional<std::string> texto = LerArquivo(arquivo, ilegivel);
    if (texto) {
        const std::vector<Linha> linhas = AnalisarArquivo(*texto);
        const Posicao pos = Localizar(linhas, Aparar(AteNulo(secao)), Aparar(AteNulo(chave)));
        if (pos.chave && linhas[*pos.chave].valor) return ValorLido(*linhas[*pos.chave].valor);
    }
    std::string_view valorPadrao = AteNulo(padrao);
    while (!valorPadrao.empty() && valorPadrao.back() == ' ') valorPadrao.remove_suffix(1);
    return std::string(valorPadrao.substr(0, kTamanhoMaximoValor));
}

void GravarValorPerfil(const std::string& arquivo, const std::string& secao, const std::string& chave,
                       const std::string& valor) {
    const std::string destino = Destino(arquivo);
    bool ilegivel = false;
    const std::optional<std::string> texto = LerArquivo(destino, ilegivel);
    if (ilegivel || !SubstituirArquivo(destino, TextoComValor(texto.value_or(""), Aparar(AteNulo(secao)),
                                                              Aparar(AteNulo(chave)), ValorGravado(valor)))) {
        std::string mensagem = txt::FalhaAoGravar;
        mensagem.replace(mensagem.find("%s"), 2, NativoParaTexto(arquivo));
        throw std::runtime_error(mensagem);
    }
}

void RemoverTemporariosAbandonados(const std::string& arquivo) {
    const std::string destino = Destino(arquivo);
    const std::string nomeArquivo = NomeDe(destino);
    const std::string pasta = PastaDe(destino);
    struct FecharPasta {
        void operator()(DIR* pasta) const { closedir(pasta); }
    };
    std::unique_ptr<DIR, FecharPasta> listagem(opendir(pasta.c_str()));
    if (!listagem) return;
    while (const dirent* entrada = readdir(listagem.get())) {
        if (EhTemporarioDe(entrada->d_name, nomeArquivo)) unlinkat(dirfd(listagem.get()), entrada->d_name, 0);
    }
}
