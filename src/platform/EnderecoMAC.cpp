/*
 * Picks the first usable hardware address from sysfs. Interface names are read and sorted, then
 * each interface's flags and address attributes are read until one has a non-loopback, non-zero
 * six-byte address, which is formatted as uppercase hex joined by dashes. Vanished interfaces are
 * skipped, and other read failures throw.
 */
#include "platform/EnderecoMAC.h"

#include <dirent.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <optional>
#include <stdexcept>
#include <vector>

namespace {

constexpr unsigned long FlagLoopback = 0x8;  // IFF_LOOPBACK

[[noreturn]] void FalhaLeitura(const std::string& caminho, int erro) {
    throw std::runtime_error("Falha ao ler " + caminho + ": " + std::strerror(erro));
}

// The first line of a sysfs attribute; nothing when the interface went away meanwhile (or has no such
// attribute), or when the entry is no interface at all (the bonding driver's "bonding_masters" file);
// throws on any other failure.
std::optional<std::string> LerAtributo(const std::string& caminho) {
    // Cleared first, so a failure that leaves errno untouched is reported as EIO rather than as a
    // stale code.
    errno = 0;
    std::ifstream arquivo(caminho);
    if (!arquivo) {
        if (errno == ENOENT || errno == ENODEV || errno == ENXIO || errno == ENOTDIR) return std::nullopt;
        FalhaLeitura(caminho, errno ? errno : EIO);
    }
    std::string linha;
    std::getline(arquivo, linha);
    if (arquivo.bad()) FalhaLeitura(caminho, errno ? errno : EIO);
    return linha;
}

std::vector<std::string> NomesDasInterfaces(const std::string& raiz) {
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(raiz.c_str()), closedir);
    if (!dir) FalhaLeitura(raiz, errno);
    std::vector<std::string> nomes;
    // readdir returns null both at the end and on error, and only a changed errno tells the two
    // apart.
    errno = 0;
    while (const dirent* entrada = readdir(dir.get())) {
        if (entrada->d_name[0] != '.') nomes.emplace_back(entrada->d_name);
    }
    if (errno != 0) FalhaLeitura(raiz, errno);
    std::sort(nomes.begin(), nomes.end());
    return nomes;
}

// "00:1a:2b:3c:4d:5e" -> six bytes; nothing for another length or form (no address, InfiniBand...).
std::optional<std::array<unsigned, 6>> LerEndereco(const std::string& texto) {
    std::array<unsigned, 6> bytes{};
    int lidos = 0;
    // Both checks are needed. "0:1a:2b:3c:4d:5ef" has 17 characters, but the last field stops
    // after two digits, so %n gives 16 and the text is rejected.
    if (texto.size() != 17 ||
        std::sscanf(texto.c_str(), "%2x:%2x:%2x:%2x:%2x:%2x%n", &bytes[0], &bytes[1], &bytes[2], &bytes[3], &bytes[4],
                    &bytes[5], &lidos) != 6 ||
        lidos != 17) {
        return std::nullopt;
    }
    return bytes;
}

}  // namespace

std::string ObterEnderecoMAC(const std::string& raiz) {
    for (const auto& nome : NomesDasInterfaces(raiz)) {
        const std::string pasta = raiz + "/" + nome + "/";
        const auto flags = LerAtributo(pasta + "flags");
        // A missing flags file means the interface vanished or the entry is no interface, and both
        // cases are skipped.
        if (!flags || (std::strtoul(flags->c_str(), nullptr, 16) & FlagLoopback)) continue;
        const auto texto = LerAtributo(pasta + "address");
        const auto bytes = texto ? LerEndereco(*texto) : std::nullopt;
        // An all-zero address counts as none, and the search goes on.
        if (!bytes || std::all_of(bytes->begin(), bytes->end(), [](unsigned b) { return b == 0; })) continue;
        char saida[18];
        std::snprintf(saida, sizeof saida, "%02X-%02X-%02X-%02X-%02X-%02X", (*bytes)[0], (*bytes)[1], (*bytes)[2],
                      (*bytes)[3], (*bytes)[4], (*bytes)[5]);
        return saida;
    }
    return "";
}
