/*
 * Takes a non-blocking exclusive flock on the lock file, and only a conflicting holder marks the
 * lock as not obtained.
 */
#include "platform/InstanciaUnica.h"

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>

InstanciaUnica::InstanciaUnica(const std::string& arquivoTrava) {
    descritor_ = ::open(arquivoTrava.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0644);
    if (descritor_ < 0) return;
    int resultado;
    do {
        resultado = ::flock(descritor_, LOCK_EX | LOCK_NB);
    } while (resultado != 0 && errno == EINTR);
    // Errors other than a held lock count as obtained.
    obtida_ = resultado == 0 || errno != EWOULDBLOCK;
}

InstanciaUnica::~InstanciaUnica() {
    if (descritor_ >= 0) ::close(descritor_);
}
