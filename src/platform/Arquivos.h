#pragma once
// File-system operations on native paths (UTF-8 bytes on Linux). None of them throws.
#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

struct EntradaPasta {
    std::string nome;            // native name, without folder
    std::int64_t ultimaEscrita;  // last-write time, seconds since the epoch
    bool pasta = false;          // a folder (not a link to one)
};

// True when `nome` matches `mascara`, where '*' stands for any run of characters and '?' for one; ASCII
// letters match regardless of case ("*.txt" takes "A.TXT").
bool NomeCorrespondeMascara(std::string_view nome, std::string_view mascara);

// Every entry of `pasta` whose name matches `mascara`, in the order the file system lists them: files,
// folders, links and hidden entries alike ("." and ".." excepted). Empty when the folder cannot be read.
std::vector<EntradaPasta> ListarPasta(const std::string& pasta, std::string_view mascara);

// How many entries ListarPasta would give, without reading each entry's details.
std::size_t ContarEntradas(const std::string& pasta, std::string_view mascara);

// Moves or renames a file; never replaces an existing `destino`. False on any failure. Across file systems the
// file is copied block by block and `parar` (when given) is asked before every block: once it says so, the
// partial copy is deleted, the source stays and the result is false.
bool MoverSemSobrescrever(const std::string& origem, const std::string& destino,
                          const std::function<bool()>& parar = {});

// Writes all of `dados` to the open descriptor, through short writes and interruptions. False on failure.
bool GravarTudo(int fd, std::string_view dados);

// True when both paths name the same existing folder or file (same device and inode), however spelt.
bool MesmoItem(const std::string& a, const std::string& b);

// Deletes a file (not a folder). False on failure.
bool ExcluirArquivo(const std::string& caminho);

// Creates the folder and every missing folder above it. True when it exists afterwards.
bool CriarPastas(const std::string& caminho);

bool EhPastaExistente(const std::string& caminho);
