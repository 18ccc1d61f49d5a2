#include "platform/VigiaPasta.h"

#include <fcntl.h>
#include <linux/magic.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <utility>

namespace {

// Every change that can alter an entry's presence or last-write time. A folder's own time also changes
// with its content, which no notice on this folder reports: the caller looks at folders itself.
constexpr uint32_t kEventos = IN_CREATE | IN_DELETE | IN_MOVED_FROM | IN_MOVED_TO | IN_MODIFY | IN_ATTRIB |
                              IN_DELETE_SELF | IN_MOVE_SELF | IN_ONLYDIR;

// Notices past which the followed folder is no longer what was listed.
constexpr uint32_t kPerdaDoAcompanhamento = IN_Q_OVERFLOW | IN_IGNORED | IN_DELETE_SELF | IN_MOVE_SELF | IN_UNMOUNT;

// File systems that only this kernel changes, so that every change to them is noticed. On a network or
// user-space file system another computer may add a file and no notice comes; it is listed at every pick.
bool SoEsteSistemaAltera(const std::string& pasta) {
    struct statfs info {};
    if (statfs(pasta.c_str(), &info) != 0) return false;
    constexpr unsigned long kZfs = 0x2FC12FC1, kNtfs3 = 0x7366746E, kJfs = 0x3153464A;
    switch (static_cast<unsigned long>(info.f_type)) {
        case EXT4_SUPER_MAGIC:
        case XFS_SUPER_MAGIC:
        case BTRFS_SUPER_MAGIC:
        case F2FS_SUPER_MAGIC:
        case TMPFS_MAGIC:
        case RAMFS_MAGIC:
        case OVERLAYFS_SUPER_MAGIC:
        case REISERFS_SUPER_MAGIC:
        case NILFS_SUPER_MAGIC:
        case MSDOS_SUPER_MAGIC:
        case EXFAT_SUPER_MAGIC:
        case kZfs:
        case kNtfs3:
        case kJfs:
            return true;
        default:
            return false;
    }
}

// Reads what stands at the path; false when it is not a folder.
bool EstadoDaPasta(const std::string& pasta, struct stat& info) {
    return stat(pasta.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

}  // namespace

VigiaPasta::VigiaPasta(std::string pasta, std::size_t limite) : pasta_(std::move(pasta)), limite_(limite) {}

VigiaPasta::~VigiaPasta() {
    Encerrar();
}

void VigiaPasta::Encerrar() {
    if (notificacoes_ >= 0) close(notificacoes_);
    notificacoes_ = -1;
}

bool VigiaPasta::Iniciar() {
    Encerrar();
    struct stat antes {};
    struct stat depois {};
    if (!EstadoDaPasta(pasta_, antes) || !SoEsteSistemaAltera(pasta_)) return false;
    notificacoes_ = inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    if (notificacoes_ < 0) return false;
    // The same folder at the path before and after: the watch is on the folder that the caller will list.
    if (inotify_add_watch(notificacoes_, pasta_.c_str(), kEventos) < 0 || !EstadoDaPasta(pasta_, depois) ||
        antes.st_dev != depois.st_dev || antes.st_ino != depois.st_ino) {
        Encerrar();
        return false;
    }
    dispositivo_ = depois.st_dev;
    inode_ = depois.st_ino;
    return true;
}

bool VigiaPasta::AindaNoMesmoLugar() const {
    // A watch follows the folder itself; its path may since lead elsewhere (a folder above renamed, a link
    // pointed at another folder), and the caller means the path.
    struct stat info {};
    return EstadoDaPasta(pasta_, info) && info.st_dev == dispositivo_ && info.st_ino == inode_;
}

std::optional<std::vector<std::string>> VigiaPasta::Mudancas() {
    if (notificacoes_ < 0 || !AindaNoMesmoLugar()) return std::nullopt;
    std::vector<std::string> nomes;
    alignas(inotify_event) char bloco[16 * 1024];
    for (;;) {
        const ssize_t lidos = read(notificacoes_, bloco, sizeof bloco);
        if (lidos < 0 && errno == EINTR) continue;
        if (lidos < 0 && errno == EAGAIN) break;
        if (lidos <= 0) {
            Encerrar();
            return std::nullopt;
        }
        for (const char* p = bloco; p < bloco + lidos;) {
            const auto* evento = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + evento->len;
            if (evento->mask & kPerdaDoAcompanhamento) {
                Encerrar();
                return std::nullopt;
            }
            if (evento->len > 0) nomes.emplace_back(evento->name);
        }
        // Writes to one file give a notice each; keep each name once, and no more names than the limit.
        std::sort(nomes.begin(), nomes.end());
        nomes.erase(std::unique(nomes.begin(), nomes.end()), nomes.end());
        if (nomes.size() > limite_) {
            Encerrar();
            return std::nullopt;
        }
    }
    return nomes;
}

std::optional<EntradaPasta> ConsultarEntrada(const std::string& pasta, const std::string& nome) {
    struct stat info {};
    if (fstatat(AT_FDCWD, (pasta + "/" + nome).c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0) return std::nullopt;
    return EntradaPasta{nome, static_cast<std::int64_t>(info.st_mtim.tv_sec), S_ISDIR(info.st_mode)};
}
