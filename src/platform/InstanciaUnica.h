#pragma once
// One program per settings file: two programs on the same folder would send the same files twice.
#include <string>

// Holds an exclusive lock on `arquivoTrava` (a native path, created when missing) for its lifetime; the
// system releases it when the process ends, however it ends.
class InstanciaUnica {
public:
    explicit InstanciaUnica(const std::string& arquivoTrava);
    ~InstanciaUnica();
    InstanciaUnica(const InstanciaUnica&) = delete;
    InstanciaUnica& operator=(const InstanciaUnica&) = delete;

    // False when another process holds the lock. A lock file that cannot be opened (a read-only folder) does
    // not stop the program: it counts as obtained.
    bool Obtida() const { return obtida_; }

private:
    int descritor_ = -1;
    bool obtida_ = true;
};
