#pragma once
// Files may grow no further than `bytes` while it lives: the one write limit that also holds for root.
// Process-wide, so every thread of the test meets it.
#include <sys/resource.h>

#include <csignal>

class LimiteDeTamanho {
public:
    explicit LimiteDeTamanho(rlim_t bytes) {
        getrlimit(RLIMIT_FSIZE, &anterior_);
        sinalAnterior_ = std::signal(SIGXFSZ, SIG_IGN);
        const rlimit limite{bytes, anterior_.rlim_max};
        setrlimit(RLIMIT_FSIZE, &limite);
    }
    ~LimiteDeTamanho() {
        setrlimit(RLIMIT_FSIZE, &anterior_);
        std::signal(SIGXFSZ, sinalAnterior_);
    }
    LimiteDeTamanho(const LimiteDeTamanho&) = delete;
    LimiteDeTamanho& operator=(const LimiteDeTamanho&) = delete;

private:
    rlimit anterior_{};
    void (*sinalAnterior_)(int);
};
