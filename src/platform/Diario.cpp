/*
 * Compares the descriptor's device and inode with the pair parsed from JOURNAL_STREAM.
 */
#include "platform/Diario.h"

#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>

bool EhODiario(int descritor) {
    const char* fluxo = std::getenv("JOURNAL_STREAM");
    unsigned long long dispositivo = 0, inode = 0;
    // An unset or malformed variable, such as one without the colon, means no journal.
    if (fluxo == nullptr || std::sscanf(fluxo, "%llu:%llu", &dispositivo, &inode) != 2) return false;
    struct stat estado {};
    if (::fstat(descritor, &estado) != 0) return false;
    return static_cast<unsigned long long>(estado.st_dev) == dispositivo &&
           static_cast<unsigned long long>(estado.st_ino) == inode;
}
