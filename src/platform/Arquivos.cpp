#include "platform/Arquivos.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <memory>

namespace {

char Minuscula(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c;
}

}  // namespace

bool NomeCorrespondeMascara(std::string_view nome, std::string_view mascara) {
    // Greedy match with backtracking to the last '*': linear for masks with a single star.
    std::size_t n = 0, m = 0, estrela = std::string_view::npos, retomada = 0;
    while (n < nome.size()) {
        if (m < mascara.size() && mascara[m] == '*') {
            estrela = m++;
            retomada = n;
        } else if (m < mascara.size() && (mascara[m] == '?' || Minuscula(mascara[m]) == Minuscula(nome[n]))) {
            ++m, ++n;
        } else if (estrela != std::string_view::npos) {
            m = estrela + 1;
            n = ++retomada;
        } else {
            return false;
        }
    }
    while (m < mascara.size() && mascara[m] == '*') ++m;
    return m == mascara.size();
}

namespace {

// Calls `cada` with the folder's descriptor and the name of every entry of `pasta` that matches `mascara`.
template <typename Acao>
void PercorrerPasta(const std::string& pasta, std::string_view mascara, Acao cada) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(pasta.c_str()), closedir);
    if (!dir) return;
    while (const dirent* entrada = readdir(dir.get())) {
        const std::string_view nome = entrada->d_name;
        if (nome == "." || nome == ".." || !NomeCorrespondeMascara(nome, mascara)) continue;
        cada(dirfd(dir.get()), nome);
    }
}

}  // namespace

std::vector<EntradaPasta> ListarPasta(const std::string& pasta, std::string_view mascara) {
    std::vector<EntradaPasta> entradas;
    PercorrerPasta(pasta, mascara, [&entradas](int descritor, std::string_view nome) {
        const std::string nativo(nome);
        struct stat info {};
        // The entry's own time, also for a link (a dangling link is listed too).
        if (fstatat(descritor, nativo.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return;
        entradas.push_back({nativo, static_cast<std::int64_t>(info.st_mtim.tv_sec), S_ISDIR(info.st_mode)});
    });
    return entradas;
}

std::size_t ContarEntradas(const std::string& pasta, std::string_view mascara) {
    std::size_t quantidade = 0;
    PercorrerPasta(pasta, mascara, [&quantidade](int, std::string_view) { ++quantidade; });
    return quantidade;
}

namespace {

// Copies all of `origem` into `destino`, asking `parar` before every block. False on a failure or a stop.
bool CopiarBlocos(int origem, int destino, const std::function<bool()>& parar) {
    std::vector<char> bloco(1 << 20);
    for (;;) {
        if (parar && parar()) return false;
        const ssize_t lidos = read(origem, bloco.data(), bloco.size());
        if (lidos < 0 && errno == EINTR) continue;
        if (lidos <= 0) return lidos == 0;
        if (!GravarTudo(destino, std::string_view(bloco.data(), static_cast<std::size_t>(lidos)))) return false;
    }
}

// Copies into a new `destino` (never over an existing file), with the source's permissions and last-write
// time. On any failure or stop the partial copy is deleted.
bool CopiarParaNovoArquivo(int origem, const struct stat& info, const std::string& destino,
                           const std::function<bool()>& parar) {
    const int saida = open(destino.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, info.st_mode & 07777);
    if (saida < 0) return false;
    const struct timespec tempos[2] = {info.st_atim, info.st_mtim};
    bool ok = CopiarBlocos(origem, saida, parar) && futimens(saida, tempos) == 0;
    ok = close(saida) == 0 && ok;  // a network share may report a write error only here
    if (!ok) unlink(destino.c_str());
    return ok;
}

// A move to another file system: copy, then delete the original. When the original cannot be deleted the
// copy goes again, so the move either happened whole or not at all; a stopped copy leaves no partial file.
bool MoverParaOutroSistemaDeArquivos(const std::string& origem, const std::string& destino,
                                     const std::function<bool()>& parar) {
    const int entrada = open(origem.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (entrada < 0) return false;
    struct stat info {};
    const bool copiado =
        fstat(entrada, &info) == 0 && S_ISREG(info.st_mode) && CopiarParaNovoArquivo(entrada, info, destino, parar);
    close(entrada);
    if (!copiado) return false;
    if (unlink(origem.c_str()) != 0) {
        unlink(destino.c_str());
        return false;
    }
    return true;
}

}  // namespace

bool MoverSemSobrescrever(const std::string& origem, const std::string& destino, const std::function<bool()>& parar) {
    if (renameat2(AT_FDCWD, origem.c_str(), AT_FDCWD, destino.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno == EXDEV) return MoverParaOutroSistemaDeArquivos(origem, destino, parar);
    if (errno != EINVAL && errno != ENOSYS) return false;
    // File systems without RENAME_NOREPLACE: link() also refuses an existing target.
    if (link(origem.c_str(), destino.c_str()) != 0) return false;
    if (unlink(origem.c_str()) != 0) {
        unlink(destino.c_str());
        return false;
    }
    return true;
}

bool ExcluirArquivo(const std::string& caminho) {
    struct stat info {};
    if (lstat(caminho.c_str(), &info) != 0 || S_ISDIR(info.st_mode)) return false;
    return unlink(caminho.c_str()) == 0;
}

bool CriarPastas(const std::string& caminho) {
    if (caminho.empty()) return false;
    for (std::size_t fim = caminho.find('/', 1);; fim = caminho.find('/', fim + 1)) {
        const std::string parte = caminho.substr(0, fim);
        if (mkdir(parte.c_str(), 0777) != 0 && errno != EEXIST) return false;
        if (fim == std::string::npos) break;
    }
    return EhPastaExistente(caminho);
}

bool EhPastaExistente(const std::string& caminho) {
    struct stat info {};
    return stat(caminho.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

bool GravarTudo(int fd, std::string_view dados) {
    while (!dados.empty()) {
        const ssize_t n = write(fd, dados.data(), dados.size());
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        dados.remove_prefix(static_cast<std::size_t>(n));
    }
    return true;
}

bool MesmoItem(const std::string& a, const std::string& b) {
    struct stat infoA {
    }, infoB{};
    return stat(a.c_str(), &infoA) == 0 && stat(b.c_str(), &infoB) == 0 && infoA.st_dev == infoB.st_dev &&
           infoA.st_ino == infoB.st_ino;
}
