#pragma once
// A folder of its own for one test: created empty under the system's temporary folder, removed with
// everything in it when the object goes out of scope. Names and paths are native (UTF-8).
#include <string>

class PastaTemporaria {
public:
    PastaTemporaria();
    ~PastaTemporaria();
    PastaTemporaria(const PastaTemporaria&) = delete;
    PastaTemporaria& operator=(const PastaTemporaria&) = delete;

    // The folder's full path, without a final "/".
    const std::string& Caminho() const { return caminho_; }
    // Caminho() + "/" + nome.
    std::string Arquivo(const std::string& nome) const;

    // Writes (or replaces) a file with exactly these bytes; `nome` may hold subfolders, which are created.
    void Escrever(const std::string& nome, const std::string& conteudo) const;
    // The file's bytes; throws std::runtime_error when it cannot be read.
    std::string Ler(const std::string& nome) const;
    bool Existe(const std::string& nome) const;

private:
    std::string caminho_;
};
