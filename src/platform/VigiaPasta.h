#pragma once
// Follows the changes to the entries of one folder through the kernel's change notices (inotify), so that a
// listing of it can be kept up to date without reading the whole folder again.
#include <sys/types.h>

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

#include "platform/Arquivos.h"

class VigiaPasta {
public:
    // Beyond this many changed names between two calls of Mudancas, listing the folder costs less than
    // looking at each name.
    static constexpr std::size_t kLimitePadrao = 4096;

    // `pasta` is a native path. `limite` bounds the changed names kept between two calls of Mudancas; more
    // count as lost, like an overflow of the kernel's own queue.
    explicit VigiaPasta(std::string pasta, std::size_t limite = kLimitePadrao);
    ~VigiaPasta();
    VigiaPasta(const VigiaPasta&) = delete;
    VigiaPasta& operator=(const VigiaPasta&) = delete;

    // (Re)starts following the folder, forgetting every change so far; the caller then lists the folder.
    // False when its changes cannot be followed: no notices to be had, the folder missing, or a file system
    // that other computers may change too (the kernel hears nothing of their changes).
    bool Iniciar();

    // Native names of the entries that may have changed since Iniciar or the previous call, each once; a
    // change to a folder's content is not among them. Empty optional when changes may have gone unreported
    // (not started, an overflow, more than `limite` names, the folder moved, deleted or replaced at its
    // path): call Iniciar again and list the folder.
    std::optional<std::vector<std::string>> Mudancas();

private:
    void Encerrar();
    bool AindaNoMesmoLugar() const;

    std::string pasta_;
    std::size_t limite_;
    int notificacoes_ = -1;
    dev_t dispositivo_ = 0;
    ino_t inode_ = 0;
};

// The entry `nome` of the folder `pasta` as ListarPasta gives it (its own time, a link not followed), or
// nothing when there is no such entry.
std::optional<EntradaPasta> ConsultarEntrada(const std::string& pasta, const std::string& nome);
