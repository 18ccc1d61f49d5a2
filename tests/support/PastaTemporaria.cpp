/*
 * Creates a uniquely named folder with mkdtemp and builds every path by joining the name to it.
 * Reads and writes are binary and throw on failure. The destructor gives owner permissions back to
 * the folder and each subfolder, then removes everything. It reports errors through `error_code`,
 * so it never throws.
 */
#include "support/PastaTemporaria.h"

#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <stdexcept>

namespace fs = std::filesystem;

PastaTemporaria::PastaTemporaria() {
    std::string modelo = (fs::temp_directory_path() / "quorvane-teste-XXXXXX").string();
    // `mkdtemp` replaces the X's in place, so `modelo` then holds the created path.
    if (mkdtemp(modelo.data()) == nullptr) throw std::runtime_error("mkdtemp failed: " + modelo);
    caminho_ = modelo;
}

PastaTemporaria::~PastaTemporaria() {
    // A test may have taken permissions away: give them back so that everything can be removed.
    std::error_code erro;
    // The top folder comes first so the iterator can enter it.
    fs::permissions(caminho_, fs::perms::owner_all, fs::perm_options::add, erro);
    for (auto it = fs::recursive_directory_iterator(caminho_, erro); !erro && it != fs::end(it); it.increment(erro)) {
        // Symlinks are skipped so that `permissions`, which follows links, does not change folders
        // outside.
        if (it->is_directory(erro) && !it->is_symlink(erro)) {
            fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, erro);
        }
    }
    fs::remove_all(caminho_, erro);
}

std::string PastaTemporaria::Arquivo(const std::string& nome) const {
    return caminho_ + "/" + nome;
}

void PastaTemporaria::Escrever(const std::string& nome, const std::string& conteudo) const {
    const fs::path caminho = Arquivo(nome);
    fs::create_directories(caminho.parent_path());
    std::ofstream arquivo(caminho, std::ios::binary | std::ios::trunc);
    arquivo.write(conteudo.data(), static_cast<std::streamsize>(conteudo.size()));
    if (!arquivo.flush()) throw std::runtime_error("cannot write " + caminho.string());
}

std::string PastaTemporaria::Ler(const std::string& nome) const {
    std::ifstream arquivo(Arquivo(nome), std::ios::binary);
    if (!arquivo) throw std::runtime_error("cannot read " + Arquivo(nome));
    return std::string(std::istreambuf_iterator<char>(arquivo), std::istreambuf_iterator<char>());
}

bool PastaTemporaria::Existe(const std::string& nome) const {
    std::error_code erro;
    // `symlink_status` makes a dangling link count as existing. An error makes the answer false.
    return fs::exists(fs::symlink_status(Arquivo(nome), erro));
}
